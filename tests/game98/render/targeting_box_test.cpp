#include "game98/render/targeting_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "game98/maths/transfm2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"
#include "port/present/display.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "support/flight_types_stand_in.h"
#include "support/ostrel_fixture.h"
#include "support/raster_scene.h"

namespace {

struct Box {
  int32_t x, y, width, height;
  bool operator==(const Box&) const = default;
};
std::vector<Box> g_corners;  // the corner brackets the cockpit was asked for
int g_consumed = 0;
std::array<int32_t, 3> g_position, g_resolved;
int g_rotations = 0;
constexpr uint16_t kBoxPixel = 0xBEEF;  // colour 59 in the 16-bit frame

// A camera at the origin looking along +z with an identity matrix; targets
// at world positions the test sets, and a 640 x 480 viewport over a 16-bit
// software frame that the box is drawn into.
class TargetBox : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_objects_ = {g_objectTable[2], g_objectTable[3], g_objectTable[60]};
    saved_mission_ = g_missionObjects[4];
    saved_width_ = g_surfaceWidth;
    saved_height_ = g_surfaceHeight;
    saved_mode_ = g_flightResolutionMode;
    saved_target_ = g_playerFlightState.target;
    saved_replay_ = g_replayviewmode;
    saved_eye_ = {g_flightCamera.eye[0], g_flightCamera.eye[1], g_flightCamera.eye[2]};
    saved_bounds_ = g_craftModelBounds[5];
    saved_colour_ = g_flightTextPalette[TARGETING_BOX_COLOUR];
    frame_ = std::make_unique<vantis_test::FrameSurface>(640, 480, 2);
    scene_ = std::make_unique<vantis_test::RasterScene>(640, 480, 512);
    g_flightTextPalette[TARGETING_BOX_COLOUR] = kBoxPixel;
    g_camMatR0_X = 32767, g_camMatR0_Y = 0, g_camMatR0_Z = 0;
    g_camMatR1_X = 0, g_camMatR1_Y = 32767, g_camMatR1_Z = 0;
    g_camMatR2_X = 0, g_camMatR2_Y = 0, g_camMatR2_Z = 32767;
    g_projPerspectiveShift = 9, g_projScaleHalfInt = 256, g_projScaleInt = 512, g_projOffsetY = 0;
    // Square pixels: an earlier test may leave the aspect factor set.
    saved_aspect_ = g_projAspectY;
    g_projAspectY = 0;
    g_flightVpCenterX = 320, g_flightVpCenterY = 240;
    g_surfaceWidth = 640;
    g_flightResolutionMode = KS_FLIGHT_MODE_640x480;
    rows_[20].size = 400, rows_[21].size = 1000, rows_[22].size = 7;
    rows_[21].definition = 5;
    ModelMeshTypes types = {nullptr, rows_};
    ModelMesh_BindTypes(&types);
    sim_.model_types = rows_;
    vantis_test::BindFlightTypesWithoutDos(&sim_);  // holds the record, not a copy
    g_objectTable[2] = {}, g_objectTable[2].type = 20, g_objectTable[2].genus = 0;
    g_objectTable[3] = {}, g_objectTable[3].type = 21, g_objectTable[3].genus = 1;
    g_objectTable[60] = {}, g_objectTable[60].type = 21, g_objectTable[60].genus = 1;
    g_missionObjects[4] = {}, g_missionObjects[4].missionType = 22;
    g_playerFlightState.target = 0xFFFF;
    g_replayviewmode = 0;
    g_flightCamera.eye[0] = g_flightCamera.eye[1] = g_flightCamera.eye[2] = 0;
    g_craftModelBounds[5] = {1, 30, 60, 90};  // (180 / 3) << 1 = 120
    KsRenderFlight links = {};
    links.ui_event_consumed = [] { return g_consumed; };
    links.world_position = [](uint16_t, int32_t p[3]) {
      p[0] = g_position[0], p[1] = g_position[1], p[2] = g_position[2];
    };
    links.set_resolved_position = [](const int32_t p[3]) { g_resolved = {p[0], p[1], p[2]}; };
    links.rotate_local_to_world = [](uint16_t, const int32_t*, int32_t world[3]) {
      ++g_rotations;
      world[0] = 7, world[1] = 8, world[2] = 9;
    };
    links.definition_max_speed = [](int) { return (int32_t)0; };
    links.draw_corners = [](int32_t x, int32_t y, int32_t w, int32_t h, uint8_t c) {
      EXPECT_EQ(c, TARGETING_BOX_COLOUR);
      g_corners.push_back({x, y, w, h});
    };
    KsRenderFlight_Register(&links);
    g_corners.clear();
    g_consumed = 0, g_rotations = 0;
    g_position = {0, 0, 0}, g_resolved = {0, 0, 0};
  }
  void TearDown() override {
    KsRenderFlight_Register(nullptr);
    scene_.reset();
    frame_.reset();
    ModelMesh_BindTypes(nullptr);
    KsFlightTypes_Bind(nullptr, nullptr);
    g_objectTable[2] = saved_objects_[0], g_objectTable[3] = saved_objects_[1], g_objectTable[60] = saved_objects_[2];
    g_missionObjects[4] = saved_mission_;
    g_surfaceWidth = saved_width_;
    g_surfaceHeight = saved_height_;
    g_flightResolutionMode = saved_mode_;
    g_projAspectY = saved_aspect_;
    g_playerFlightState.target = saved_target_;
    g_replayviewmode = saved_replay_;
    for (int i = 0; i < 3; ++i) g_flightCamera.eye[i] = saved_eye_[i];
    g_craftModelBounds[5] = saved_bounds_;
    g_flightTextPalette[TARGETING_BOX_COLOUR] = saved_colour_;
    g_corners.clear();
  }
  // Draws the box into a cleared frame; the rectangle its brackets span in
  // the picture (centred in the frame when narrower), none when no pixel
  // has the box's colour.
  std::optional<Box> Draw() {
    frame_->Clear(0);
    FlightDisplay_LockSurface();
    Targeting_w_DrawObjectBox();
    FlightDisplay_UnlockSurface();
    const std::vector<uint8_t> pixels = frame_->Read();
    int32_t left = 640, top = 480, right = -1, bottom = -1;
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 640; ++x) {
        const size_t at = 2 * ((size_t)y * 640 + x);
        if ((uint16_t)(pixels[at] | pixels[at + 1] << 8) != kBoxPixel) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    if (right < 0) return std::nullopt;
    const int32_t origin = (640 - g_surfaceWidth) / 2;
    return Box{left - origin, top, right - left + 1, bottom - top + 1};
  }
  // A face over the whole viewport at depth z, in front of the box's
  // brackets when nearer than the box.
  void FaceAt(float z) {
    scene_->BeginPicture();
    const float plane[3] = {0, 0, 1 / z};
    scene_->AddScreenFace({{0, 0, 0}, {640, 0, 0}, {640, 480, 0}, {0, 480, 0}}, plane);
  }

  KsModelTypeInfo rows_[MODEL_MESH_TYPES] = {};
  KsFlightTypesSim sim_ = {};
  std::array<KsFlightObject, 3> saved_objects_;
  KsMissionObject saved_mission_;
  int32_t saved_width_ = 640, saved_height_ = 480;
  uint16_t saved_mode_ = 0, saved_target_ = 0, saved_replay_ = 0;
  std::array<int32_t, 3> saved_eye_ = {};
  KsCraftModelBounds saved_bounds_ = {};
  uint16_t saved_colour_ = 0;
  std::unique_ptr<vantis_test::FrameSurface> frame_;
  std::unique_ptr<vantis_test::RasterScene> scene_;
  decltype(g_projAspectY) saved_aspect_ = 0;
};

}  // namespace

// Box sizes: the projected extent with a floor by resolution and a ceiling
// of three quarters of the picture's width, then 4 more; centred on the
// target's screen point and drawn at the target's depth.
TEST_F(TargetBox, TheBoxIsSizedFromExtentAndDepth) {
  struct Case {
    uint16_t target;
    int32_t z;  // world z; the eye depth is z - 1 for these (32767 / 32768)
    uint16_t mode;
    int32_t width;  // the picture's
    int32_t size;
  } cases[] = {
      {2, 101, KS_FLIGHT_MODE_640x480, 320, 244},       // 400 x 512 / 100 = 2,048: capped at 240
      {2, 20481, KS_FLIGHT_MODE_640x480, 640, 14},      // 400 x 512 / 20,480 = 10
      {0x3804, 1001, KS_FLIGHT_MODE_640x480, 640, 12},  // size word 7: 3, raised to 8
      {0x3804, 1001, KS_FLIGHT_MODE_320x200, 320, 8},   // raised to 4 at 320 x 200
      {3, 2049, KS_FLIGHT_MODE_640x480x16, 640, 34},    // model bounds 120: 120 x 512 / 2,048 = 30
      {60, 2049, KS_FLIGHT_MODE_640x480x16, 640, 254},  // past the craft slots: size word 1,000
  };
  for (const Case& c : cases) {
    g_playerFlightState.target = c.target;
    g_position = {0, 0, c.z};
    g_flightResolutionMode = c.mode;
    g_surfaceWidth = c.width;
    // The projection rounds by 256 / depth.
    const int32_t round = 256 / (c.z - 1);
    EXPECT_EQ(Draw(), (Box{320 + round - c.size / 2, 240 + round - c.size / 2, c.size, c.size})) << c.target;
  }
  EXPECT_TRUE(g_corners.empty());

  // At depth 2,048 the box hides behind a face at 1,000 and shows in front
  // of one at 4,000.
  g_playerFlightState.target = 3;
  g_position = {0, 0, 2049};
  FaceAt(1000);
  EXPECT_EQ(Draw(), std::nullopt);
  FaceAt(4000);
  EXPECT_NE(Draw(), std::nullopt);
}

TEST_F(TargetBox, ABoxNeedsATargetInFrontOutsideRecordings) {
  g_position = {0, 0, 500};
  EXPECT_EQ(Draw(), std::nullopt) << "no target";
  g_playerFlightState.target = 2;
  g_replayviewmode = 1;
  EXPECT_EQ(Draw(), std::nullopt) << "a recording is viewed";
  g_replayviewmode = 0;
  g_position = {0, 0, -500};
  EXPECT_EQ(Draw(), std::nullopt) << "behind the eye";
  EXPECT_TRUE(g_corners.empty());
  // An acted-on input asks for the corner brackets instead.
  g_consumed = 1;
  g_position = {0, 0, 1001};
  EXPECT_EQ(Draw(), std::nullopt);
  ASSERT_EQ(g_corners.size(), 1u);
  EXPECT_EQ(g_corners[0].width, g_corners[0].height);
  // A craft that cannot move is boxed by its size word.
  g_consumed = 0;
  g_objectTable[3].genus = 3;
  g_playerFlightState.target = 3;
  g_position = {0, 0, 2049};
  const std::optional<Box> box = Draw();
  ASSERT_NE(box, std::nullopt);
  EXPECT_EQ(box->width, 250 + 4);
}

// The capture gets the target with its extent, colour and corner style.
TEST_F(TargetBox, TheCaptureHoldsTheTarget) {
  vantis_test::ResetOstrelState();
  KsRenderSnapshot_Init();
  KsRenderCapture_BeginMission(98, 0);
  KsRenderCapture_BeginView(2);
  g_playerFlightState.target = 3;
  g_consumed = 1;
  g_position = {0, 0, 2049};
  Targeting_w_DrawObjectBox();
  const KsRenderTarget& target = KsRenderCapture_Pending()->world.target;
  EXPECT_EQ(target.present, 1);
  EXPECT_EQ(target.extent, 120);
  EXPECT_EQ(target.colour, 59);
  EXPECT_EQ(target.corners_only, 1);
  EXPECT_EQ(target.component, -1);
  KsRenderSnapshot_Shutdown();
  vantis_test::ResetOstrelState();
}

// A component's centre is turned into world axes and added to the resolved
// point, except for fighters, mission points and the whole object; a point
// behind the eye leaves the screen outputs as they were.
TEST_F(TargetBox, ComponentsMoveTheProjectedPoint) {
  g_position = {100, 0, 1000};
  int32_t x = -1, y = -1, depth = 0;
  Targeting_ProjectObjectOrMissionPoint(3, 4, &x, &y, &depth);
  EXPECT_EQ(g_rotations, 1);
  EXPECT_EQ(g_resolved, (std::array<int32_t, 3>{107, 8, 1009}));
  EXPECT_EQ(depth, 1008);
  EXPECT_EQ(x, 320 + (int32_t)(((int64_t)106 << 9) + 256) / 1008);
  for (uint16_t reference : {(uint16_t)2, (uint16_t)0x3804, (uint16_t)0x8001}) {
    Targeting_ProjectObjectOrMissionPoint(reference, 4, &x, &y, &depth);
    Targeting_ProjectObjectOrMissionPoint(3, TARGETING_NO_COMPONENT, &x, &y, &depth);
  }
  EXPECT_EQ(g_rotations, 1);
  g_position = {0, 0, -50};
  x = y = 12345;
  Targeting_ProjectObjectOrMissionPoint(2, TARGETING_NO_COMPONENT, &x, &y, &depth);
  EXPECT_LT(depth, 0);
  EXPECT_EQ(x, 12345);
  EXPECT_EQ(y, 12345);
}
