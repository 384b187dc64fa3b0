#include "dos94/flight/dos94_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_draw.h"
#include "dos_view.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/maths/transfm2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/world/flight_world.h"
#include "support/dos_shape.h"

namespace {

constexpr uint32_t kSlot = 40;

// A cube craft in front of the camera, the camera looking down +z from the
// origin, and the sky's tables.
class DosWorldFrame : public vantis_test::DosViewTest {
 protected:
  void SetUp() override {
    DosViewTest::SetUp();
    W()->active = 1;
    // The camera is the test's own plain frame: the world's view step
    // leaves it as set.
    KsFlightWorld world = {};
    world.calc_view = [](int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, KsFlightObject*) {};
    KsFlightWorld_Install(&world);
    vantis_test::SetPlainWorldFrame(0);
    std::memset(W()->frame, 247, sizeof W()->frame);
    vantis_test::DosMeshSpec cube = vantis_test::DosCubeMesh(200);
    for (size_t i = 0; i < cube.faces.size(); ++i) {
      cube.faces[i].colour = static_cast<uint8_t>(10 + i);
      for (int16_t& n : cube.faces[i].normal) n = static_cast<int16_t>(-n);
    }
    ASSERT_TRUE(InstallModel(kSlot, "CPLX",
                             vantis_test::DosPolygonModel(false, {{0, 0, 0, 0, 0, 0, 0, 0}},
                                                          {vantis_test::DosLodTable(
                                                              {{DOS94_LOD_LAST, vantis_test::DosMeshBytes(cube)}})})));
    static const uint16_t kMesh[] = {0};
    row_ = {};
    row_.script = kMesh;
    row_.length = 1;
    Dos94ModelSlot* m = Dos94Assets_Model(kSlot);
    m->components = &row_;
    m->componentStates = m->damageableComponents = 1;
    m->size = 400;
    craft_ = {};
    Craft(5, 0, 0, 3000);
  }
  void TearDown() override {
    g_debrisEnabled = 0;
    g_backdropsEnabled = 1;
    KsFlightWorld_Install(nullptr);
    DosViewTest::TearDown();
  }
  void Craft(uint16_t index, int32_t x, int32_t y, int32_t z) {
    KsFlightObject& o = g_objectTable[index];
    o.type = kSlot;
    o.genus = 0;
    o.x = x, o.y = y, o.z = z;
    o.state = &craft_;
  }
  uint8_t Pixel(int x, int row) const { return W0()->frame[row * 320 + x]; }
  const Dos94DisplayWorkspace* W0() const { return Dos94_display; }
  uint64_t Hash() const {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : W0()->frame) h = (h ^ b) * 1099511628211ull;
    return h;
  }
  Dos94ComponentState row_;
  KsCraftState craft_;
};

TEST_F(DosWorldFrame, TheCraftCoversItsCentreInFrontOfTheSky) {
  Dos94_Ks_updatescreen();
  // The cube's near face (colour 10 .. 15) covers the projected centre.
  const uint8_t centre = Pixel(160, 95);
  EXPECT_GE(centre, 10);
  EXPECT_LE(centre, 15 + 64) << "a face colour, not the sky";
  EXPECT_TRUE(Pixel(5, 5) == 247 || Pixel(5, 5) >= 248) << "the sky around it";
  uint32_t stars = 0;
  for (int row = 0; row < 190; ++row)
    for (int x = 0; x < 320; ++x) stars += Pixel(x, row) >= 248;
  EXPECT_GT(stars, 0u);
  EXPECT_EQ(craft_.eyeZ, 2999) << "the craft keeps its eye position (x 32767 / 32768)";
  // Reviewed once: the cube's near face, 16 x 14 pixels in colour 10 at the
  // centre, over a dark sky of 60 stars in colours 252 .. 255.
  EXPECT_EQ(Hash(), 7003396763099849115ull) << "the reviewed picture";
}

TEST_F(DosWorldFrame, TheCockpitViewHidesTheCameraOwnCraft) {
  g_flightCamera.target = 5;
  Dos94_Ks_updatescreen();
  EXPECT_TRUE(Pixel(160, 95) == 247 || Pixel(160, 95) >= 248);
  g_flightCamera.chase = 1;
  std::memset(W()->frame, 247, sizeof W()->frame);
  Dos94_Ks_updatescreen();
  EXPECT_LT(Pixel(160, 95), 247);
}

TEST_F(DosWorldFrame, DebrisEntriesAreDrawnOnlyWithDebrisOutsideHyperspace) {
  g_objectTable[5] = {};
  Craft(110, 0, 0, 3000);
  g_objectTable[110].genus = 10;  // an inert piece, drawn as a simple object
  struct Case {
    uint16_t debris;
    uint8_t hyperspace;
    bool drawn;
  };
  for (const Case& c : {Case{0, 0, false}, Case{1, 1, false}, Case{1, 0, true}}) {
    g_debrisEnabled = c.debris;
    g_hyperspaceflag = c.hyperspace;
    std::memset(W()->frame, 247, sizeof W()->frame);
    Dos94_Ks_updatescreen();
    EXPECT_EQ(Pixel(160, 95) < 247, c.drawn) << c.debris << " " << int(c.hyperspace);
  }
}

TEST_F(DosWorldFrame, TheViewPyramidCullsBySize) {
  int32_t at[3] = {0, 0, 3000};
  EXPECT_EQ(Dos94Renderer_CheckEye(at, 400), 1);
  at[0] = 3000 + 900;  // beyond the 45-degree side by more than twice the size
  EXPECT_EQ(Dos94Renderer_CheckEye(at, 400), 0);
  at[0] = 3000 + 700;
  EXPECT_EQ(Dos94Renderer_CheckEye(at, 400), 1);
  at[0] = 0, at[2] = -500;
  EXPECT_EQ(Dos94Renderer_CheckEye(at, 400), 0) << "behind";
  at[2] = 400 * 256 + 1000;
  EXPECT_EQ(Dos94Renderer_CheckEye(at, 400), 0) << "too far for its size";
  // A capital ship of type 16 of size 64,000 is culled with radius 256,000.
  Dos94ModelSlot* m = Dos94Assets_Model(kSlot);
  m->size = 64000;
  g_objectTable[5].type = 16;
  ASSERT_TRUE(InstallModel(16, "CPLX", vantis_test::DosSmallPolygonModel(false)));
  Dos94Assets_Model(16)->size = 64000;
  Dos94Assets_Model(16)->components = &row_;
  g_objectTable[5].z = 256000 * 256 + 100000;  // depth / 256 beyond 256,000
  R().control.drawTag = 0;
  Dos94_Ks_updatescreen();
  EXPECT_NE(R().control.drawTag, 5 + 0x7000) << "culled";
  g_objectTable[5].z = 256000 * 200;
  Dos94_Ks_updatescreen();
  EXPECT_EQ(R().control.drawTag, 5 + 0x7000) << "within 256 x the radius";
}

// The simulation reads the player's eye-space and camera-relative values
// after the frame (the targeting and the HUD): drawing a craft, a mission
// object and a queued sprite leaves them as the simulation had set them.
TEST_F(DosWorldFrame, TheFrameLeavesTheSimulationsEyeValuesAsItFoundThem) {
  Craft(6, 500, 0, 4000);
  g_objectTable[6].genus = 10;  // a simple object, queued as a sprite when a bitmap
  g_missionObjects[0].missionType = static_cast<uint8_t>(kSlot);
  g_missionObjects[0].missionGenus = 7;
  g_missionObjects[0].missionZ = 12;
  const int32_t before[6] = {11, -22, 33, 44, -55, 66};
  g_objectViewX = before[0], g_objectViewY = before[1], g_objectViewZ = before[2];
  g_camRelWorldX = before[3], g_camRelWorldY = before[4], g_camRelWorldZ = before[5];
  Dos94_Ks_updatescreen();
  EXPECT_LT(Pixel(160, 95), 247) << "something was drawn";
  EXPECT_NE(W()->eyeRecord.eye[2], before[2]) << "the frame placed objects of its own";
  const int32_t after[6] = {g_objectViewX, g_objectViewY, g_objectViewZ, g_camRelWorldX, g_camRelWorldY, g_camRelWorldZ};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(after[k], before[k]) << k;
  g_missionObjects[0] = {};
}

TEST_F(DosWorldFrame, StreakingHyperspaceDrawsNoMissionObjectsAndNoStars) {
  g_objectTable[5] = {};
  g_missionObjects[0].missionType = static_cast<uint8_t>(kSlot);
  g_missionObjects[0].missionGenus = 7;
  g_missionObjects[0].missionZ = 12;  // 3072
  Dos94_Ks_updatescreen();
  EXPECT_LT(Pixel(160, 95), 247) << "the mission object";
  g_hyperspaceflag = 3;
  g_hyperspaceEffectObjectCount = 0;
  std::memset(W()->frame, 247, sizeof W()->frame);
  Dos94_Ks_updatescreen();
  uint32_t stars = 0, objects = 0;
  for (int row = 0; row < 190; ++row)
    for (int x = 0; x < 320; ++x) stars += Pixel(x, row) >= 248, objects += Pixel(x, row) < 247;
  EXPECT_EQ(stars, 0u);
  EXPECT_EQ(objects, 0u);
}

}  // namespace
