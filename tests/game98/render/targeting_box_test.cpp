#include "game98/render/targeting_box.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game98/maths/transfm2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_scene.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "port/edition/flight_types.h"
#include "port/present/display.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "support/ostrel_fixture.h"

namespace {

struct Box {
  int32_t x, y, width, height;
  uint8_t colour;
  int32_t depth;  // -1 for the corner brackets
  bool operator==(const Box&) const = default;
};
std::vector<Box> g_boxes;
uint16_t g_target = 0xFFFF;
int g_replay = 0, g_consumed = 0;
std::array<int32_t, 3> g_position, g_resolved;
int g_rotations = 0;
const int16_t kBounds[4] = {1, 30, 60, 90};  // (180 / 3) << 1 = 120

// A camera at the origin looking along +z with an identity matrix; targets
// at world positions the test sets, and a 640-wide picture.
class TargetBox : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_objects_ = {g_objectTable[2], g_objectTable[3], g_objectTable[60]};
    saved_mission_ = g_missionObjects[4];
    saved_width_ = g_surfaceWidth;
    saved_mode_ = g_flightResolutionMode;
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
    KsFlightTypes_Bind(&sim_, nullptr);  // holds the record, not a copy
    g_objectTable[2] = {}, g_objectTable[2].type = 20, g_objectTable[2].genus = 0;
    g_objectTable[3] = {}, g_objectTable[3].type = 21, g_objectTable[3].genus = 1;
    g_objectTable[60] = {}, g_objectTable[60].type = 21, g_objectTable[60].genus = 1;
    g_missionObjects[4] = {}, g_missionObjects[4].missionType = 22;
    TargetingBoxLinks links = {};
    links.player_target = [] { return g_target; };
    links.replay_view = [] { return g_replay; };
    links.ui_event_consumed = [] { return g_consumed; };
    links.world_position = [](uint16_t, int32_t p[3]) {
      p[0] = g_position[0], p[1] = g_position[1], p[2] = g_position[2];
    };
    links.set_resolved_position = [](const int32_t p[3]) { g_resolved = {p[0], p[1], p[2]}; };
    links.camera_position = [](int32_t eye[3]) { eye[0] = eye[1] = eye[2] = 0; };
    links.rotate_local_to_world = [](uint16_t, const int32_t*, int32_t world[3]) {
      ++g_rotations;
      world[0] = 7, world[1] = 8, world[2] = 9;
    };
    links.definition_max_speed = [](int) { return (int32_t)0; };
    links.craft_model_bounds = [](int definition) { return definition == 5 ? kBounds : nullptr; };
    links.draw_corners = [](int32_t x, int32_t y, int32_t w, int32_t h, uint8_t c) {
      g_boxes.push_back({x, y, w, h, c, -1});
    };
    links.draw_box = [](int32_t x, int32_t y, int32_t w, int32_t h, uint8_t c, int32_t d) {
      g_boxes.push_back({x, y, w, h, c, d});
    };
    Targeting_BindBoxLinks(&links);
    g_boxes.clear();
    g_target = 0xFFFF, g_replay = 0, g_consumed = 0, g_rotations = 0;
    g_position = {0, 0, 0}, g_resolved = {0, 0, 0};
  }
  void TearDown() override {
    Targeting_BindBoxLinks(nullptr);
    ModelMesh_BindTypes(nullptr);
    KsFlightTypes_Bind(nullptr, nullptr);
    g_objectTable[2] = saved_objects_[0], g_objectTable[3] = saved_objects_[1], g_objectTable[60] = saved_objects_[2];
    g_missionObjects[4] = saved_mission_;
    g_surfaceWidth = saved_width_;
    g_flightResolutionMode = saved_mode_;
    g_projAspectY = saved_aspect_;
    g_boxes.clear();
  }

  KsModelTypeInfo rows_[MODEL_MESH_TYPES] = {};
  KsFlightTypesSim sim_ = {};
  std::array<KsFlightObject, 3> saved_objects_;
  KsMissionObject saved_mission_;
  int32_t saved_width_ = 640;
  uint16_t saved_mode_ = 0;
  decltype(g_projAspectY) saved_aspect_ = 0;
};

}  // namespace

// Box sizes: the projected extent with a floor by resolution and a ceiling
// of three quarters of the picture's width, then 4 more; centred on the
// target's screen point.
TEST_F(TargetBox, TheBoxIsSizedFromExtentAndDepth) {
  struct Case {
    uint16_t target;
    int32_t z;  // world z; the eye depth is z - 1 for these (32767 / 32768)
    uint16_t mode;
    int32_t width;  // the picture's
    int32_t size;
  } cases[] = {
      {2, 101, KS_FLIGHT_MODE_640x480, 640, 484},       // 400 x 512 / 100 = 2,048: capped at 480
      {2, 20481, KS_FLIGHT_MODE_640x480, 640, 14},      // 400 x 512 / 20,480 = 10
      {0x3804, 1001, KS_FLIGHT_MODE_640x480, 640, 12},  // size word 7: 3, raised to 8
      {0x3804, 1001, KS_FLIGHT_MODE_320x200, 320, 8},   // raised to 4 at 320 x 200
      {3, 2049, KS_FLIGHT_MODE_640x480x16, 640, 34},    // model bounds 120: 120 x 512 / 2,048 = 30
      {60, 2049, KS_FLIGHT_MODE_640x480x16, 640, 254},  // past the craft slots: size word 1,000
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    g_target = c.target;
    g_position = {0, 0, c.z};
    g_flightResolutionMode = c.mode;
    g_surfaceWidth = c.width;
    Targeting_w_DrawObjectBox();
    ASSERT_EQ(g_boxes.size(), 1u) << c.target;
    // The projection rounds by 256 / depth.
    const int32_t round = 256 / (c.z - 1);
    EXPECT_EQ(g_boxes[0], (Box{320 + round - c.size / 2, 240 + round - c.size / 2, c.size, c.size, 59, c.z - 1}))
        << c.target;
  }
}

TEST_F(TargetBox, ABoxNeedsATargetInFrontOutsideRecordings) {
  g_position = {0, 0, 500};
  Targeting_w_DrawObjectBox();  // no target
  g_target = 2;
  g_replay = 1;
  Targeting_w_DrawObjectBox();
  g_replay = 0;
  g_position = {0, 0, -500};
  Targeting_w_DrawObjectBox();
  EXPECT_TRUE(g_boxes.empty());
  // An acted-on input asks for the corner brackets.
  g_consumed = 1;
  g_position = {0, 0, 1001};
  Targeting_w_DrawObjectBox();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].depth, -1);
  // A craft that cannot move is boxed by its size word.
  g_consumed = 0;
  g_objectTable[3].genus = 3;
  g_target = 3;
  g_position = {0, 0, 2049};
  Targeting_w_DrawObjectBox();
  EXPECT_EQ(g_boxes[1].width, 250 + 4);
}

// The capture gets the target with its extent, colour and corner style.
TEST_F(TargetBox, TheCaptureHoldsTheTarget) {
  vantis_test::ResetOstrelState();
  KsRenderSnapshot_Init();
  KsRenderCapture_BeginMission(98, 0);
  KsRenderCapture_BeginView(2);
  g_target = 3;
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
