// The battle station's picture pass: which tiles, trench segments, plates
// and placed objects it draws, read back from the picture the software
// rasteriser makes of them. The placed objects are boxes of one colour per
// kind (the gun of type 167 shows one colour at its first level of detail
// and another at its second), written as OPT models and drawn through the
// renderer's model entry points, as in a flight.
#include "game98/flight/station/grimhold_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/course/course_models.h"
#include "game98/flight/station/grimhold_models.h"
#include "game98/opt/opt_fixture.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/model_types.h"
#include "support/raster_scene.h"
#include "support/station_scene.h"

using namespace vantis_test;

namespace {

constexpr uint16_t kGunNear = Rgb565(248, 248, 0), kGunFar = Rgb565(0, 248, 248);
constexpr uint16_t kPlate = Rgb565(248, 0, 248), kSurfaceObject = Rgb565(248, 128, 0);
constexpr uint16_t kTrenchObject = Rgb565(248, 248, 248);
constexpr int kGunType = 167, kPlateType = 182;

// Every placed object's model: a box 2,000 across around its point, one
// mesh for the surface's kinds (167 to 182), four for the trench's (183 to
// 201). Type 143 is the slot the built-in models
// borrow.
void StationObjects(CourseBoxes* boxes, CourseLooks* looks) {
  (*boxes)[{GRIMHOLD_SLOT_TYPE, 0}] = {{-1, -1, -1}, {1, 1, 1}, {0, 0, 0}};
  for (int type = kGunType; type <= kPlateType; ++type) {
    (*boxes)[{type, 0}] = {{-1000, -1000, -1000}, {1000, 1000, 1000}, {0, 0, 0}};
    (*looks)[{type, 0}] = type == kGunType     ? CourseLook{{kGunNear}, kGunFar}
                          : type == kPlateType ? CourseLook{{kPlate}, 0}
                                               : CourseLook{{kSurfaceObject}, 0};
  }
  for (int type = 183; type <= 201; ++type)
    for (int mesh = 0; mesh < 4; ++mesh) {
      (*boxes)[{type, mesh}] = {{-1000, -1000, -1000}, {1000, 1000, 1000}, {0, 0, 0}};
      (*looks)[{type, mesh}] = {{kTrenchObject}, 0};
    }
}

class StationPicture : public OptRuntime {
 protected:
  void SetUp() override {
    OptRuntime::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Put(kStationSurfaceFile, StationSurfaceTextureFile()));
    ASSERT_TRUE(Put(kStationTrenchFile, StationTrenchTextureFile()));
    saved_mode_ = g_flightResolutionMode;
    g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
    saved_preset_ = g_flightGraphicsDetailPreset;
    saved_mip_ = g_textureMipScale;
    saved_polygons_ = g_shipDetailPolyCount;
    std::memcpy(saved_sizes_, g_modelTypeTable, sizeof saved_sizes_);
    g_flightGraphicsDetailPreset = 3;
    g_textureMipScale = 1.0f;
    std::memset(g_surfaceCellDamageStates, 0, sizeof(KsSurfaceCellDamage) * CREATE_SURFACE_CELLS);
    for (int t = 160; t < 211; ++t) g_modelTypeTable[t].size = 3000;
    frame_ = std::make_unique<FrameSurface>(640, 480, 2);
    scene_ = std::make_unique<StationScene>();
    ASSERT_TRUE(scene_->ok());
  }
  void TearDown() override {
    models_.Free();
    scene_.reset();
    frame_.reset();
    g_flightResolutionMode = saved_mode_;
    g_flightGraphicsDetailPreset = saved_preset_;
    g_textureMipScale = saved_mip_;
    g_shipDetailPolyCount = saved_polygons_;
    std::memcpy(g_modelTypeTable, saved_sizes_, sizeof saved_sizes_);
    std::memset(g_surfaceCellDamageStates, 0, sizeof(KsSurfaceCellDamage) * CREATE_SURFACE_CELLS);
    OptRuntime::TearDown();
  }
  // The placed objects' models (after the scene, which binds its own slot).
  void LoadObjects() {
    CourseBoxes boxes;
    CourseLooks looks;
    StationObjects(&boxes, &looks);
    ASSERT_TRUE(models_.Load(boxes, looks));
  }
  // The station's picture from an eye at (x, y, z) looking along +y with +z
  // up: the 5-6-5 pixels row by row.
  std::vector<uint16_t> Picture(int32_t x, int32_t y, int32_t z) {
    g_flightCamera.eye[0] = x, g_flightCamera.eye[1] = y, g_flightCamera.eye[2] = z;
    frame_->Clear(0);
    RenderScene_Initialize(1);
    Grimhold_DrawSurfaceAndTrench();
    sw3d_DrawVisibleFacesToSurface();
    RenderScene_UnlockBuffers();
    const std::vector<uint8_t> bytes = frame_->Read();
    std::vector<uint16_t> pixels(bytes.size() / 2);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return pixels;
  }
  static int Count(const std::vector<uint16_t>& pixels, uint16_t colour) {
    int n = 0;
    for (uint16_t p : pixels) n += p == colour;
    return n;
  }

  std::unique_ptr<FrameSurface> frame_;
  std::unique_ptr<StationScene> scene_;
  CourseModels models_;
  uint16_t saved_mode_ = 0;
  uint8_t saved_preset_ = 0;
  float saved_mip_ = 0;
  uint16_t saved_polygons_ = 0;
  KsModelTypeInfo saved_sizes_[MODEL_TYPES_COUNT] = {};
};

TEST_F(StationPicture, TheGridAndTheDetailRadiusGrowWithAltitude) {
  EXPECT_EQ(Grimhold_Halvings(0x40000, 0x10000), 2) << "a grid of (2 x 2 + 3) squared = 49 tiles";
  EXPECT_EQ(Grimhold_Halvings(0x10000, 0x10000), 0);
  EXPECT_EQ(Grimhold_Halvings(-5, 0x10000), 0);
  struct Case {
    int32_t z;
    uint8_t preset;
    int32_t radius;
  } cases[] = {{0x4000, 3, 3}, {0x8000, 3, 5}, {0x10000, 3, 7}, {0, 0, 1}, {0x10000, 0, 2}, {0x8000, 1, 2}};
  for (const Case& c : cases) EXPECT_EQ(Grimhold_DetailRadius(c.z, c.preset), c.radius) << c.z << " " << (int)c.preset;
  EXPECT_TRUE(Grimhold_InView(-100, 50, 0, 100));
  EXPECT_FALSE(Grimhold_InView(101, 0, 0, 100));
  EXPECT_FALSE(Grimhold_InView(0, 0, -101, 100));
}

// The variant follows the model's meshes: each case loads a model of the
// type with that many meshes.
TEST_F(StationPicture, TrenchObjectsUseTheirWallsVariants) {
  struct Case {
    uint8_t position, type;
    int32_t meshes, variant;
  } cases[] = {
      {0x00, 193, 4, 1}, {0x01, 193, 4, 0}, {0x00, 193, 1, 0}, {0x40, 193, 4, 3}, {0x40, 193, 2, 1},
      {0x81, 193, 4, 2}, {0x81, 193, 2, 0}, {0x02, 185, 4, 2}, {0x02, 185, 2, 0}, {0x41, 185, 4, 0},
      {0x00, 185, 4, 1},
  };
  for (const Case& c : cases) {
    CourseBoxes boxes;
    for (int mesh = 0; mesh < c.meshes; ++mesh) boxes[{c.type, mesh}] = {{-10, -10, -10}, {10, 10, 10}, {0, 0, 0}};
    ASSERT_TRUE(models_.Load(boxes));
    EXPECT_EQ(Grimhold_TrenchDrawVariant(c.position, c.type), c.variant)
        << std::hex << (int)c.position << " " << std::dec << (int)c.type << " " << c.meshes;
  }
}

// Over the trench the tile is cut open and the trench's floor shows through
// the cut between the surface to either side; beside the trench the tiles
// around the camera leave no gap below the horizon. 256 above the ground, a
// row 10 below the horizon sees the ground 13,107 ahead, where a column 300
// from the centre is 7,680 aside.
TEST_F(StationPicture, TheTileOverTheTrenchIsCutOpen) {
  // The trench's thirds are red, green and blue, the surface grey.
  auto green = [](uint16_t p) {
    const int r = (p >> 11) * 8, g = ((p >> 5) & 63) * 4, b = (p & 31) * 8;
    return 2 * g > 3 * r && 2 * g > 3 * b;
  };
  auto grey = [](uint16_t p) {
    const int r = (p >> 11) * 8, g = ((p >> 5) & 63) * 4, b = (p & 31) * 8;
    const int high = std::max({r, g, b}), low = std::min({r, g, b});
    return high > 0 && 2 * (high - low) <= high;
  };
  const std::vector<uint16_t> over = Picture(0, 0x8000, 0x100);
  const size_t row = (size_t)250 * 640;
  EXPECT_TRUE(green(over[row + 320])) << "the floor through the cut: " << std::hex << over[row + 320];
  EXPECT_TRUE(grey(over[row + 20])) << std::hex << over[row + 20];
  EXPECT_TRUE(grey(over[row + 620])) << std::hex << over[row + 620];

  const std::vector<uint16_t> aside = Picture(0x8000, 0x8000, 0x100);
  int gaps = 0;
  for (int y = 250; y < 480; ++y)
    for (int x = 0; x < 640; ++x) gaps += aside[(size_t)y * 640 + x] == 0;
  EXPECT_EQ(gaps, 0);
  EXPECT_EQ(g_textureMipScale, 1.0f) << "restored after the pass";
}

// Just under the surface in the trench the trench's objects show, and the
// surface's (whose tops would show over the walls) are not drawn; beside
// the trench's line, under the ground, no trench object is drawn.
TEST_F(StationPicture, InTheTrenchOnlyTheTrenchsObjectsAreDrawn) {
  LoadObjects();
  const std::vector<uint16_t> in = Picture(0, 0x18100, -100);
  EXPECT_GT(Count(in, kTrenchObject), 0);
  EXPECT_EQ(Count(in, kSurfaceObject) + Count(in, kGunNear) + Count(in, kGunFar) + Count(in, kPlate), 0)
      << "no surface details below 0";
  EXPECT_EQ(g_textureMipScale, 1.0f);
  // From above the surface those objects show.
  const std::vector<uint16_t> above = Picture(0, 0x18100, 100);
  EXPECT_GT(Count(above, kSurfaceObject) + Count(above, kGunNear), 0);

  EXPECT_EQ(Count(Picture(0x9000, 0x18100, -3000), kTrenchObject), 0) << "beside the trench line";
}

// The nearest of the vent cell's objects is drawn with the renderer's
// polygon budget at 50; the player's budget is given back after it.
TEST_F(StationPicture, TheVentsNearestObjectDrawsWithItsOwnPolygonBudget) {
  LoadObjects();
  g_shipDetailPolyCount = 300;
  ASSERT_EQ(Grimhold_TrenchClass(Grimhold_CellOf(0x8000)), GRIMHOLD_VENT_CLASS);
  // In the trench, at the start of the vent's cell.
  EXPECT_GT(Count(Picture(0, 0x100, -3000), kTrenchObject), 0);
  EXPECT_EQ(g_shipDetailPolyCount, 300);
}

// Over cell (1, 1), looking into cell (1, 2) of low ground, whose first
// placement is the gun of type 167 at raster (15, 3): it shows at its first
// level of detail whatever its depth, and its wreck shows until it is gone.
TEST_F(StationPicture, PlatesAndPlacedObjectsDrawUntilTheyAreGone) {
  LoadObjects();
  const std::vector<uint16_t> intact = Picture(0x18000, 0x10000, 0x800);
  const int guns = Count(intact, kGunNear);
  EXPECT_GT(guns, 0);
  EXPECT_EQ(Count(intact, kGunFar), 0) << "every placed object at its first level";
  EXPECT_GT(Count(intact, kPlate), 0) << "the plates of the raised cells";
  EXPECT_EQ(g_textureMipScale, 1.0f);

  const uint8_t home = (uint8_t)((2 << 3) | 1);
  KsSurfaceCellDamage* entry = Grimhold_DamageEntry(Grimhold_SurfaceKey(1, 2), home, 1, g_surfaceHealthLists[1]);
  ASSERT_NE(entry, nullptr);
  for (uint8_t health : {(uint8_t)GRIMHOLD_DESTROYED, (uint8_t)255}) {
    Grimhold_HealthBytes(entry)[0] = health;
    EXPECT_EQ(Count(Picture(0x18000, 0x10000, 0x800), kGunNear), guns) << "the wreck, health " << (int)health;
  }
  Grimhold_HealthBytes(entry)[0] = 0;
  EXPECT_LT(Count(Picture(0x18000, 0x10000, 0x800), kGunNear), guns) << "gone";
}

}  // namespace
