#include "game98/flight/combat/starship.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/math2.h"
#include "game98/opt/ks_opt.h"
#include "game98/opt/model_mesh.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/model_types.h"
#include "port/services/legacy_services.h"
#include "support/opt_writer.h"

using namespace vantis_test;

namespace {

std::vector<std::string> g_calls;

enum : uint8_t {
  kShipType = 100,  // a large ship with the box model
  kCorvette = 40,
  kOther = 31,
  kShip = 5,        // its slot
};

// A cleared flight with recording links and a ship in slot 5 at the origin,
// its model axes the world's (x side, y forward, z up).
class Starships : public ::testing::Test {
 protected:
  void SetUp() override {
    Clear();
    ModelTypes_Reset();
    types_ = {g_loadedModels, g_modelTypeTable};
    ModelMesh_BindTypes(&types_);
    ModelMesh_ClearCaches();
    Ship(kShipType);
  }
  void TearDown() override {
    ModelMesh_BindTypes(nullptr);
    ModelMesh_ClearCaches();
    if (model_) Memory_FreeHandle(model_);
    g_loadedModels[kShipType] = 0;
    ModelTypes_Reset();
    Clear();
  }
  static void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_warheadGuidanceTable, 0, sizeof g_warheadGuidanceTable);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    std::memset(&g_missionRuntimeState, 0, sizeof g_missionRuntimeState);
    g_playerFlightState.slot = 0;
    g_gameRandomSeed = 0;
    g_elapsedTicks = 0;
    g_simStepScale = 0;
    g_craftExplosionSpawnThreshold = 0;
    g_calls.clear();
  }
  static KsCraftState& Ship(uint8_t type, uint8_t iff = 1) {
    KsFlightObject& o = g_objectTable[kShip];
    KsCraftState& c = g_craftTable[kShip];
    o.type = type;
    o.genus = 3;
    o.iff = iff;
    o.pitch = 0x4000;
    o.orientStale = o.moveStale = 1;
    o.state = &c;
    c.ionSystemFlags = 0xff;
    std::memset(c.componentHealth, 255, sizeof c.componentHealth);
    return c;
  }
  // The box model, its corners at +-`half`, as the ship type's model.
  void GiveBox(float half) { Give(OptWriteOptimized(OptScaledBoxSpec({half, half, half}))); }
  void Give(const std::vector<uint8_t>& file) {
    int version = 0;
    uint32_t size = 0;
    model_ = KsOpt_ReadMemory(file.data(), file.size(), "box.opt", &version, &size);
    ASSERT_NE(model_, 0);
    g_loadedModels[kShipType] = model_;
    g_modelTypeTable[kShipType].flags |= 1;
  }
  static void Path(int32_t sx, int32_t sy, int32_t sz, int32_t px, int32_t py, int32_t pz) {
    g_collisionSegmentStartWorldX = sx, g_collisionSegmentStartWorldY = sy, g_collisionSegmentStartWorldZ = sz;
    g_collisionProbeWorldX = px, g_collisionProbeWorldY = py, g_collisionProbeWorldZ = pz;
  }
  static int Embers() {
    int n = 0;
    for (int slot = 92; slot < 108; ++slot) n += g_objectTable[slot].type != 0;
    return n;
  }
  // The generator's state after `n` draws from `seed`.
  static uint16_t After(uint16_t seed, int n) {
    const uint16_t saved = g_gameRandomSeed;
    g_gameRandomSeed = seed;
    for (int i = 0; i < n; ++i) math2_getrandom();
    const uint16_t out = g_gameRandomSeed;
    g_gameRandomSeed = saved;
    return out;
  }
  uint16_t model_ = 0;
  ModelMeshTypes types_ = {};
  // The flight's sounds, in order with the other calls.
  FlightCueLog cues_{[](const std::string& line) { g_calls.push_back(line); }};
};

TEST(StarshipPlane, TheTenUnitBandSnapsToAnEnd) {
  const float normal[3] = {0, 0, 1}, point[3] = {0, 0, 0};
  struct Case {
    const char* what;
    float start, end;
    int hit;
    float fraction;
  };
  const Case cases[] = {
      {"ends 5 in front", -100, 5, 1, 1.0f},
      {"starts 5 behind", -5, 100, 1, 0.0f},
      {"crosses from behind", -100, 300, 1, 0.25f},
      {"crosses from in front", 300, -100, 1, 0.75f},
      {"both in front", 20, 300, 0, 0.0f},
      {"both behind", -20, -300, 0, 0.0f},
      {"ends exactly 10 in front", -30, 10, 1, 0.75f},
  };
  for (const Case& c : cases) {
    const float s[3] = {0, 0, c.start}, e[3] = {0, 0, c.end};
    float t = -1.0f;
    EXPECT_EQ(starship_IntersectSegmentWithFacePlane(normal, point, s, e, &t), c.hit) << c.what;
    if (c.hit) {
      EXPECT_FLOAT_EQ(t, c.fraction) << c.what;
    }
  }
}

TEST(StarshipPlane, PointsInQuadsAndTriangles) {
  const float vertices[] = {0, 0, 0, 100, 0, 0, 100, 100, 0, 0, 100, 0};
  const float up[3] = {0, 0, 1}, side[3] = {1, 0, 0};
  const int32_t quad[4] = {0, 1, 2, 3}, triangle[4] = {0, 1, 2, -1};
  const float inside[3] = {50, 40, 0}, above[3] = {20, 60, 0}, out[3] = {150, 50, 0}, edge[3] = {100, 50, 0};
  EXPECT_EQ(starship_PointInFacePolygon(up, vertices, quad, inside), 1);
  EXPECT_EQ(starship_PointInFacePolygon(up, vertices, quad, out), 0);
  EXPECT_EQ(starship_PointInFacePolygon(up, vertices, quad, edge), 1) << "on an edge counts as inside";
  EXPECT_EQ(starship_PointInFacePolygon(up, vertices, triangle, inside), 1);
  EXPECT_EQ(starship_PointInFacePolygon(up, vertices, triangle, above), 0) << "beyond the diagonal";
  // Projected on (y, z) the square collapses onto a line.
  EXPECT_EQ(starship_PointInFacePolygon(side, vertices, quad, out), 1);
}

TEST_F(Starships, APathThroughTheBoxMeshHitsItsNearerFace) {
  GiveBox(500);
  Path(-2000, 0, 0, 2000, 0, 0);
  EXPECT_EQ(starship_checkstarshiphit(1, kShip), 1);
  EXPECT_NEAR(g_collideSweepHitFraction, 0.375, 0.001) << "the face at x -500, not the one at +500";
  EXPECT_NEAR(g_collisionHitOffsetX, 4000 * 0.275, 1.0);
  EXPECT_EQ(g_collisionHitOffsetY, 0);
  // The ship's forward axis is model -y: a path along world y meets the
  // faces at y -+500 in model space.
  Path(0, 3000, 100, 0, -1000, 100);
  EXPECT_EQ(starship_checkstarshiphit(1, kShip), 1);
  EXPECT_NEAR(g_collideSweepHitFraction, 0.625, 0.001);
  // Beside the box, and ending short of it.
  Path(-2000, 800, 0, 2000, 800, 0);
  EXPECT_EQ(starship_checkstarshiphit(1, kShip), 0);
  Path(-2000, 0, 0, -700, 0, 0);
  EXPECT_EQ(starship_checkstarshiphit(1, kShip), 0);
}

TEST_F(Starships, DestroyedAndRotatingComponents) {
  GiveBox(500);
  KsCraftState& ship = g_craftTable[kShip];
  Path(-2000, 0, 0, 2000, 0, 0);
  ship.componentHealth[0] = 0;
  EXPECT_EQ(starship_checkstarshiphit(1, kShip), 0) << "a destroyed component is not hit";
  ship.componentHealth[0] = 255;
  // A rotating mesh is walked without its box check and is still hit; the
  // player's own path skips it outside course missions.
  ship.componentAngle[0] = 64;
  EXPECT_EQ(starship_checkstarshiphit(1, kShip), 1);
  EXPECT_EQ(starship_checkstarshiphit(0, kShip), 0);
  g_missionRuntimeState.courseActive = 1;
  EXPECT_EQ(starship_checkstarshiphit(0, kShip), 1);
}

TEST_F(Starships, OneMeshInModelSpace) {
  GiveBox(500);
  EXPECT_EQ(starship_CheckSweptMeshCollision(kShipType, 0, 0, 0, 2000, 0, 0, -2000), 1);
  EXPECT_FLOAT_EQ(g_collideSweepHitFraction, 0.375f);
  EXPECT_EQ(starship_CheckSweptMeshCollision(kShipType, 0, 900, 0, 2000, 900, 0, -2000), 0);
  EXPECT_EQ(starship_CheckSweptMeshCollision(kShipType, 1, 0, 0, 2000, 0, 0, -2000), 0) << "no second mesh";
}

TEST_F(Starships, ComponentsAbsorbTheirShareOfAHit) {
  KsCraftState& ship = g_craftTable[kShip];
  ship.componentHealth[2] = 10;
  EXPECT_EQ(starship_damagecomponent(kShip, 3, 100), 0);
  EXPECT_EQ(ship.componentHealth[2], 4);
  EXPECT_EQ(Embers(), 0);
  ship.componentHealth[2] = 10;
  EXPECT_EQ(starship_damagecomponent(kShip, 3, 200), 32) << "(12 - 10) x 16";
  EXPECT_EQ(ship.componentHealth[2], 0);
  EXPECT_EQ(ship.componentState[2], 2);
  EXPECT_EQ(Embers(), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sound 15 92"}));
  // Destroyed, indestructible and no mesh at all pass the damage on.
  EXPECT_EQ(starship_damagecomponent(kShip, 3, 200), 200);
  EXPECT_EQ(starship_damagecomponent(kShip, 4, 200), 200);
  EXPECT_EQ(starship_damagecomponent(kShip, 0, 200), 200);
}

TEST_F(Starships, ACorvetteLosesTheGunsOfItsDestroyedTurret) {
  KsCraftState& ship = Ship(kCorvette);
  for (KsCraftHardpoint& h : ship.hardpoint) h = {1, 50, 0};
  ship.componentHealth[2] = 1;
  starship_damagecomponent(kShip, 3, 16);
  EXPECT_EQ(ship.hardpoint[0].recharge, 0);
  EXPECT_EQ(ship.hardpoint[1].charge, 0);
  EXPECT_EQ(ship.hardpoint[2].recharge, 1);
}

TEST(StarshipArc, ArcCodeTenFiresWithinAnEighthTurn) {
  struct Case {
    uint16_t yaw, pitch;
    int inside;
  };
  const Case cases[] = {{0x2000, 0x6000, 1}, {0x2001, 0x6000, 0}, {0xE000, 0x2000, 1},
                        {0x0000, 0x6001, 0}, {0xDFFF, 0x4000, 0}, {0x0000, 0x4000, 1}};
  for (const Case& c : cases) EXPECT_EQ(starship_withinarc(0x10, c.yaw, c.pitch), c.inside) << c.yaw << " " << c.pitch;
  // Code 0x06: centre yaw a half turn, half-width two eighths.
  EXPECT_EQ(starship_withinarc(0x06, 0x4000, 0x0000), 1);
  EXPECT_EQ(starship_withinarc(0x06, 0x3FFF, 0x0000), 0);
}

TEST_F(Starships, AGunnerFiresAtATargetInItsArc) {
  KsCraftState& ship = g_craftTable[kShip];
  ship.definition = 7;
  const KsCraftHardpointDef saved = g_craftTypeDefs[7].hardpoint[0];
  g_craftTypeDefs[7].hardpoint[0] = {0, 0, 0, 0x10, 0};
  g_objectTable[20].type = 1;
  g_objectTable[20].y = 20000;
  g_elapsedTicks = 8;
  g_simStepScale = 29;
  starship_firelasergunner(kShip, 0, 20);
  const KsFlightObject& shot = g_objectTable[44];
  EXPECT_EQ(shot.genus, 6);
  EXPECT_EQ(shot.type, 146) << "a side-1 ship's gun";
  EXPECT_EQ(shot.owner, kShip);
  EXPECT_EQ(shot.speed, 900);
  EXPECT_EQ(shot.impactDamage, 400);
  EXPECT_EQ(shot.prevY, 0);
  EXPECT_GT(shot.y, 2000) << "launched along the aim";
  EXPECT_EQ(ship.hardpoint[0].charge & 0x7f, 59);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"laser 44"}));
  // Reloading: 8 ticks at the lowest skill are one step of the timer.
  g_calls.clear();
  starship_firelasergunner(kShip, 0, 20);
  EXPECT_EQ(ship.hardpoint[0].charge & 0x7f, 58);
  EXPECT_TRUE(g_calls.empty());
  // Behind the ship the gun does not fire; a disabled ship does nothing.
  ship.hardpoint[0].charge = 0;
  g_objectTable[20].y = -20000;
  starship_firelasergunner(kShip, 0, 20);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(ship.hardpoint[0].charge, 59);
  ship.hardpoint[0].charge = 0;
  ship.ionSystemFlags = 0;
  starship_firelasergunner(kShip, 0, 20);
  EXPECT_EQ(ship.hardpoint[0].charge, 0);
  g_craftTypeDefs[7].hardpoint[0] = saved;
}

TEST_F(Starships, TheFinalExplosionSetByShipType) {
  struct Case {
    uint8_t type;
    int embers;
  };
  for (const Case c : {Case{kCorvette, 5}, Case{42, 3}, Case{53, 5}, Case{49, 2}, Case{kOther, 1}}) {
    TearDown();
    SetUp();
    Ship(c.type);
    for (int slot = 92; slot < 97; ++slot) g_objectTable[slot].type = 77;  // the first five are taken back
    starship_createstarshipexplo(kShip);
    EXPECT_EQ(Embers(), c.embers) << int{c.type};
    EXPECT_EQ(g_calls.back(), "sound 12 5");
  }
}

TEST_F(Starships, ExplosionsOnMeshesWithoutVerticesOrModels) {
  // A vertex choice on a mesh without vertices draws its value all the same
  // and explodes at the centre.
  g_gameRandomSeed = 0x0777;
  EXPECT_EQ(starship_makestarshipcompexplo(kShip, 0, 640, 1), 92);
  EXPECT_EQ(g_objectTable[92].type, 135);
  EXPECT_EQ(g_objectTable[92].effectScale, 10);
  EXPECT_EQ(g_gameRandomSeed, After(0x0777, 1));
  // A partial explosion on a type without meshes makes nothing, after its
  // two draws; below the threshold it takes one.
  g_craftExplosionSpawnThreshold = 0xFFFF;
  g_gameRandomSeed = 0x0777;
  starship_createstarshipexplo__partial(kShip);
  EXPECT_EQ(Embers(), 1);
  EXPECT_EQ(g_gameRandomSeed, After(0x0777, 2));
  g_craftExplosionSpawnThreshold = 0;
  starship_createstarshipexplo__partial(kShip);
  EXPECT_EQ(g_gameRandomSeed, After(0x0777, 3));
  // With the box model: mesh 0 of 1, at a vertex or the centre.
  GiveBox(500);
  g_craftExplosionSpawnThreshold = 0xFFFF;
  starship_createstarshipexplo__partial(kShip);
  EXPECT_EQ(Embers(), 2);
  EXPECT_EQ(g_calls.back(), "sound 15 93");
}

// A turret: one mesh turning about the model's z axis through the origin,
// its plate in the plane z = 0 at model y 900 to 1,100.
std::vector<uint8_t> Turret() {
  OptWriter w;
  const int vertices =
      w.Vertices({{-100, 900, 0}, {100, 900, 0}, {100, 1100, 0}, {-100, 1100, 0}, {-100, 900, 0}, {100, 1100, 0}});
  std::vector<uint8_t> turn(48, 0);
  const float axis[3] = {0, 0, 32767};
  std::memcpy(turn.data() + 12, axis, sizeof axis);
  const int rotation = w.Add(OPT_NODE_ROTATION_SCALE, "", 1, turn);
  OptFace plate = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1}, {}};
  const int coordinates = w.TexCoords({{0, 0}});
  const int faces = w.Faces(4, {plate});
  w.SetRoots({w.Group("turret", {vertices, coordinates, rotation, faces})});
  return w.Build();
}

TEST_F(Starships, ARotatingTurretIsHitWhereItPoints) {
  Give(Turret());
  KsCraftState& ship = g_craftTable[kShip];
  // World y -1000 is model y +1000 (the ship's forward axis is model -y).
  ship.componentAngle[0] = 128;  // half a turn
  Path(0, -1000, 2000, 0, -1000, -2000);
  EXPECT_EQ(starship_checkstarshiphit(1, kShip), 0) << "where the model file puts the plate";
  Path(0, 1000, 2000, 0, 1000, -2000);
  EXPECT_EQ(starship_checkstarshiphit(1, kShip), 1) << "where the turned plate is";
  EXPECT_NEAR(g_collideSweepHitFraction, 0.5, 0.001);
}

}  // namespace
