// The battle station's picture pass: which tiles, trench segments, plates
// and placed objects it draws, and where.
#include "game98/flight/station/grimhold_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/render_scene_model.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/model_types.h"

using namespace vantis_test;

namespace {

std::vector<std::string>* g_log = nullptr;
int32_t g_meshes = 4;

void Note(const std::string& line) {
  if (g_log) g_log->push_back(line);
}

std::string At(const KsFlightObject* o) {
  return std::to_string(o->type) + "@" + std::to_string(o->x) + "," + std::to_string(o->y) + "," +
         std::to_string(o->z);
}

GrimholdDrawLinks RecordingDraws() {
  GrimholdDrawLinks l = {};
  l.draw_model = [](void* record) {
    Note("model " + At(static_cast<KsFlightObject*>(record)) + " #" + std::to_string(g_billboardObjectOrTypeIndex) +
         " lod " + std::to_string(g_forcedLodLevel) + (g_textureMipScale == 0 ? "" : " mip"));
  };
  l.draw_mesh = [](void* record, int32_t variant) {
    Note("mesh " + At(static_cast<KsFlightObject*>(record)) + " /" + std::to_string(variant) +
         (g_textureMipScale == 0 ? "" : " mip") + " budget " + std::to_string(g_shipDetailPolyCount));
  };
  l.draw_built_in = [](int which, const int32_t centre[3], int32_t min_x, int32_t max_x) {
    std::string line = which == GRIMHOLD_SURFACE_TILE ? "tile " : "segment ";
    line += std::to_string(centre[0]) + "," + std::to_string(centre[1]);
    if (min_x <= max_x) line += " [" + std::to_string(min_x) + ", " + std::to_string(max_x) + "]";
    line += g_textureMipScale == 0 ? "" : " mip";
    Note(line);
  };
  return l;
}

class StationPicture : public FlightWorldTest {
 protected:
  void SetUp() override {
    FlightWorldTest::SetUp();
    g_log = &log_;
    g_meshes = 4;
    static const GrimholdDrawLinks kDraws = RecordingDraws();
    Grimhold_SetDrawLinks(&kDraws);
    GrimholdLinks links = {};
    links.mesh_count = [](uint16_t) { return g_meshes; };
    Grimhold_SetLinks(&links);
    saved_render_ = g_grimholdRenderObject;
    saved_preset_ = g_flightGraphicsDetailPreset;
    saved_scale_ = g_projScaleInt;
    saved_number_ = g_billboardObjectOrTypeIndex;
    saved_mip_ = g_textureMipScale;
    saved_view_[0] = g_objectViewX, saved_view_[1] = g_objectViewY, saved_view_[2] = g_objectViewZ;
    saved_rel_[0] = g_camRelWorldX, saved_rel_[1] = g_camRelWorldY, saved_rel_[2] = g_camRelWorldZ;
    const int32_t* rows[9] = {&g_camMatR0_X, &g_camMatR0_Y, &g_camMatR0_Z, &g_camMatR1_X, &g_camMatR1_Y,
                              &g_camMatR1_Z, &g_camMatR2_X, &g_camMatR2_Y, &g_camMatR2_Z};
    for (int i = 0; i < 9; ++i) saved_camera_[i] = *rows[i];
    // Looking along +y: eye x is world x, eye y world z, the depth world y.
    g_camMatR0_X = 32767, g_camMatR0_Y = 0, g_camMatR0_Z = 0;
    g_camMatR1_X = 0, g_camMatR1_Y = 0, g_camMatR1_Z = 32767;
    g_camMatR2_X = 0, g_camMatR2_Y = 32767, g_camMatR2_Z = 0;
    g_flightGraphicsDetailPreset = 3;
    g_projScaleInt = 1000000;
    g_textureMipScale = 1.0f;
    std::memset(g_surfaceCellDamageStates, 0, sizeof(KsSurfaceCellDamage) * CREATE_SURFACE_CELLS);
    for (int t = 160; t < 211; ++t) g_modelTypeTable[t].size = 3000;
  }
  void TearDown() override {
    Grimhold_SetDrawLinks(nullptr);
    Grimhold_SetLinks(nullptr);
    g_grimholdRenderObject = saved_render_;
    g_flightGraphicsDetailPreset = saved_preset_;
    g_projScaleInt = saved_scale_;
    g_billboardObjectOrTypeIndex = saved_number_;
    g_textureMipScale = saved_mip_;
    g_objectViewX = saved_view_[0], g_objectViewY = saved_view_[1], g_objectViewZ = saved_view_[2];
    g_camRelWorldX = saved_rel_[0], g_camRelWorldY = saved_rel_[1], g_camRelWorldZ = saved_rel_[2];
    int32_t* rows[9] = {&g_camMatR0_X, &g_camMatR0_Y, &g_camMatR0_Z, &g_camMatR1_X, &g_camMatR1_Y,
                        &g_camMatR1_Z, &g_camMatR2_X, &g_camMatR2_Y, &g_camMatR2_Z};
    for (int i = 0; i < 9; ++i) *rows[i] = saved_camera_[i];
    g_log = nullptr;
    FlightWorldTest::TearDown();
  }
  static void Camera(int32_t x, int32_t y, int32_t z) {
    g_flightCamera.eye[0] = x, g_flightCamera.eye[1] = y, g_flightCamera.eye[2] = z;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : log_) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  bool Has(const std::string& line) const {
    for (const std::string& l : log_)
      if (l == line) return true;
    return false;
  }

  std::vector<std::string> log_;
  KsFlightObject saved_render_ = {};
  uint8_t saved_preset_ = 0;
  int32_t saved_scale_ = 0;
  uint16_t saved_number_ = 0;
  float saved_mip_ = 0;
  int32_t saved_view_[3] = {}, saved_rel_[3] = {}, saved_camera_[9] = {};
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
    g_meshes = c.meshes;
    EXPECT_EQ(Grimhold_TrenchDrawVariant(c.position, c.type), c.variant)
        << std::hex << (int)c.position << " " << std::dec << (int)c.type << " " << c.meshes;
  }
}

TEST_F(StationPicture, TheTileOverTheTrenchIsCutOpen) {
  Camera(0x8000, 0x8000, 0x100);
  Grimhold_DrawSurfaceAndTrench();
  EXPECT_TRUE(Has("tile 0,0 [-1049088, -3072]"));
  EXPECT_TRUE(Has("tile 0,0 [3072, 1049088]"));
  EXPECT_TRUE(Has("tile 2097152,0"));
  EXPECT_TRUE(Has("tile 2097152,2097152"));
  EXPECT_FALSE(Has("tile -2097152,-2097152")) << "behind and beside the camera";
  EXPECT_EQ(Count("segment"), 3);
  EXPECT_EQ(Count("tile -2097152,0"), 1);
  for (const std::string& l : log_)
    if (l.rfind("tile", 0) == 0 || l.rfind("segment", 0) == 0) {
      EXPECT_EQ(l.find("mip"), std::string::npos) << l;
    }
  EXPECT_EQ(g_textureMipScale, 1.0f) << "restored after the pass";
}

TEST_F(StationPicture, InTheTrenchOnlyTheTrenchsObjectsAreDrawn) {
  Camera(0, 0x18100, -3000);
  Grimhold_DrawSurfaceAndTrench();
  EXPECT_EQ(Count("model"), 0) << "no surface details below 0";
  EXPECT_GT(Count("mesh"), 0);
  for (const std::string& l : log_) EXPECT_EQ(l.find("mip"), std::string::npos) << l;
  EXPECT_EQ(g_textureMipScale, 1.0f);
  for (const std::string& l : log_) {
    if (l.rfind("mesh", 0) != 0) continue;
    // Every trench object stands on a wall or the floor, in cells 1 to 4.
    EXPECT_TRUE(l.find("@3072,") != std::string::npos || l.find("@-3072,") != std::string::npos ||
                l.find("@0,") != std::string::npos)
        << l;
  }

  log_.clear();
  Camera(0x9000, 0x18100, -3000);
  Grimhold_DrawSurfaceAndTrench();
  EXPECT_EQ(Count("mesh"), 0) << "beside the trench line";
}

// The nearest of the vent cell's objects is drawn with the renderer's
// polygon budget at 50, and the budget is given back after it; the other
// objects keep the player's.
TEST_F(StationPicture, TheVentsNearestObjectDrawsWithItsOwnPolygonBudget) {
  const uint16_t saved = g_shipDetailPolyCount;
  g_shipDetailPolyCount = 300;
  ASSERT_EQ(Grimhold_TrenchClass(Grimhold_CellOf(0x8000)), GRIMHOLD_VENT_CLASS);
  Camera(0, 0x100, -3000);  // in the trench, at the start of the vent's cell
  Grimhold_DrawSurfaceAndTrench();
  std::vector<std::string> meshes;
  for (const std::string& l : log_)
    if (l.rfind("mesh", 0) == 0) meshes.push_back(l);
  ASSERT_GE(meshes.size(), 2u);
  EXPECT_EQ(meshes[0].substr(meshes[0].rfind(" budget")), " budget 50") << meshes[0];
  for (size_t i = 1; i < meshes.size(); ++i)
    EXPECT_EQ(meshes[i].substr(meshes[i].rfind(" budget")), " budget 300") << meshes[i];
  EXPECT_EQ(g_shipDetailPolyCount, 300);
  g_shipDetailPolyCount = saved;
}

TEST_F(StationPicture, PlatesAndPlacedObjectsDrawUntilTheyAreGone) {
  // Over cell (1, 1), looking into cell (1, 2) of low ground: its first
  // placement, type 167 at raster (15, 3).
  Camera(0x18000, 0x10000, 0x800);
  const std::string gun = "model 167@126976,143360,0";
  Grimhold_DrawSurfaceAndTrench();
  bool drawn = false;
  for (const std::string& l : log_) drawn = drawn || (l.rfind(gun, 0) == 0 && l.find("lod 1") != std::string::npos);
  EXPECT_TRUE(drawn);
  // The plate of cell (2, 2), class 0, at its centre, numbered past 22528.
  bool plate = false;
  for (const std::string& l : log_) {
    if (l.rfind("model 182@163840,163840,0", 0) != 0) continue;
    plate = true;
    EXPECT_GE(std::stoi(l.substr(l.find('#') + 1)), GRIMHOLD_SURFACE_NUMBERS + GRIMHOLD_PLATE_NUMBER_OFFSET);
  }
  EXPECT_TRUE(plate);
  // The whole station pass, its plates and placed objects included, draws
  // with the mip scale at 0, and the scene's comes back after it.
  for (const std::string& l : log_) EXPECT_EQ(l.find("mip"), std::string::npos) << l;
  EXPECT_EQ(g_textureMipScale, 1.0f);

  const uint8_t home = (uint8_t)((2 << 3) | 1);
  KsSurfaceCellDamage* entry = Grimhold_DamageEntry(Grimhold_SurfaceKey(1, 2), home, 1, g_surfaceHealthLists[1]);
  ASSERT_NE(entry, nullptr);
  for (uint8_t health : {(uint8_t)GRIMHOLD_DESTROYED, (uint8_t)255, (uint8_t)0}) {
    Grimhold_HealthBytes(entry)[0] = health;
    log_.clear();
    Grimhold_DrawSurfaceAndTrench();
    bool seen = false;
    for (const std::string& l : log_) seen = seen || l.rfind(gun, 0) == 0;
    EXPECT_EQ(seen, health != 0) << (int)health;
  }
}

}  // namespace
