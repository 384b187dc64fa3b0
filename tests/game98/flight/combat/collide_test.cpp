#include "game98/flight/combat/collide.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/motion/flight_math.h"
#include "game98/maths/math2.h"
#include "game98/opt/ks_opt.h"
#include "game98/opt/model_mesh.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"
#include "port/flight/collision_loop.h"
#include "port/flight/course_bonus.h"
#include "port/flight/flight_frame.h"
#include "port/flight/gate_collision.h"
#include "port/services/legacy_services.h"
#include "support/flight_types_stand_in.h"
#include "support/opt_writer.h"
#include "support/software_display.h"
#include "varnel/task.h"
#include "support/flight_session_stand_in.h"

namespace {

std::vector<std::string> g_calls;

void Call(const std::string& what) { g_calls.push_back(what); }

enum : uint8_t {
  kFighter = 10,   // size 400
  kCapital = 30,   // size 6000, genus 3
  kPlayerType = 1,
  kLaser = 144,
  kIon = 147,
  kWarhead = 149,
};

// A cleared flight with recording links, a few sized types and the player's
// craft in slot 0.
class Collisions : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    // A hit draws the message band, which takes the flight display's lock.
    ASSERT_TRUE(vantis_test::OpenSoftwareFlightDisplay());
    Clear();
    ModelTypes_Reset();
    g_modelTypeTable[kPlayerType].size = 400;
    g_modelTypeTable[kFighter].size = 400;
    g_modelTypeTable[kCapital].size = 6000;
    g_modelTypeTable[kLaser].size = 40;
    g_modelTypeTable[kWarhead].size = 80;
    types_ = {g_loadedModels, g_modelTypeTable};
    ModelMesh_BindTypes(&types_);
    ModelMesh_ClearCaches();
    Craft(0, kPlayerType, 0, 0);
    g_playerFlightState.slot = 0;
    g_playerFlightState.object = &g_objectTable[0];
    g_playerFlightState.craft = &g_craftTable[0];
    g_craftTable[0].flightGroup = 0;
  }
  void TearDown() override {
    ModelMesh_BindTypes(nullptr);
    ModelMesh_ClearCaches();
    if (model_) Memory_FreeHandle(model_);
    model_ = 0;
    g_loadedModels[kCapital] = 0;
    KsCourseBonus_SetServices(nullptr);
    KsCourseBonus_Reset();
    varnel_task_clear_all();
    ModelTypes_Reset();
    Clear();
    vantis_test::CloseSoftwareFlightDisplay();
  }
  // The capital ship type's model: one box mesh, its corners at +-`half`.
  void GiveCapitalBox(float half) {
    const std::vector<uint8_t> file = vantis_test::OptWriteOptimized(vantis_test::OptScaledBoxSpec({half, half, half}));
    int version = 0;
    uint32_t size = 0;
    model_ = KsOpt_ReadMemory(file.data(), file.size(), "box.opt", &version, &size);
    ASSERT_NE(model_, 0);
    g_loadedModels[kCapital] = model_;
    g_modelTypeTable[kCapital].flags |= 1;
    ModelMesh_BuildObjectTypeMeshCache();  // as the flight's loader does
    // The capital ships' components are intact.
    for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot)
      if (g_objectTable[slot].type == kCapital)
        std::memset(g_craftTable[slot].componentHealth, 255, sizeof g_craftTable[slot].componentHealth);
  }
  // The message band shows `event` of a craft alone in its group (the plain
  // template, the event its third argument).
  static bool CraftMessaged(uint16_t event) {
    return g_readyMessagePaneQueue[0].templateIndex == 96 && g_msgArgTable[2] == event;
  }
  // The course bonus counts up for `object`, whose course test began it, as
  // the finish gate begins it; FinishCountUp runs it to its end.
  static void BeginCountUp(uint16_t object) {
    static uint8_t minutes, seconds;
    static uint16_t bonus;
    static int32_t score, argument;
    minutes = 0, seconds = 2;
    static const KsCourseBonusServices kServices = [] {
      KsCourseBonusServices s = {};
      s.clock_minutes = &minutes;
      s.clock_seconds = &seconds;
      s.bonus_points = &bonus;
      s.score = &score;
      s.message_argument = &argument;
      // The count-up's messages, sound and next course are the course's
      // business, not the collisions': these tests read neither.
      s.message = [](int) {};
      s.load_next_course = [] {};
      s.trigger_sound = [](int, int) {};
      return s;
    }();
    KsCourseBonus_SetServices(&kServices);
    KsGateCollisionContext context = {};
    context.object = object;
    ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
  }
  // Each step the frame loop has gathered a step's ticks.
  static void FinishCountUp() {
    for (int guard = 0; guard < 1000 && varnel_task_depth() > 0; ++guard) {
      g_flightAccumulatedTicks = 4;
      varnel_task_step_once();
    }
    ASSERT_EQ(varnel_task_depth(), 0);
  }
  uint16_t model_ = 0;
  ModelMeshTypes types_ = {};
  // What a hit draws: the message band.
  vantis_test::FlightDrawing drawing_;
  static void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    std::memset(&g_missionRuntimeState, 0, sizeof g_missionRuntimeState);
    std::memset(g_missionFlightGroupStates, 0, sizeof g_missionFlightGroupStates);
    std::memset(g_flightGlobalCountdownTimers, 0, sizeof g_flightGlobalCountdownTimers);
    g_playerFlightState.target = KS_FLIGHT_WORLD_NO_OBJECT;
    g_flightInvulnerabilityEnabled = 0;
    g_flightCraftCollisionsEnabled = 1;
    g_flightAudioMode = 0;
    g_gameRandomSeed = 0;
    g_curCraft = nullptr;
    KsCollisionLoop_Reset();
    g_calls.clear();
    g_missionHeader.flags = 0;
    g_hudCachedTargetObjectIdx = 0xFFFF;
    ClearBand();
  }
  static void ClearBand() {
    std::memset(g_readyMessagePaneQueue, 0, sizeof g_readyMessagePaneQueue);
    g_readyMessagePaneQueue[0].templateIndex = MSG_EMPTY;
    g_readyMessageQueueCount = 0;
  }
  // A live craft at (x, 0, 0), standing still, facing +y.
  static KsCraftState& Craft(uint16_t slot, uint8_t type, uint8_t iff, int32_t x, uint8_t genus = 0) {
    KsFlightObject& o = g_objectTable[slot];
    KsCraftState& c = g_craftTable[slot];
    o.type = type;
    o.genus = genus;
    o.iff = iff;
    o.owner = slot;
    o.x = o.prevX = x;
    o.pitch = 0x4000;
    o.orientStale = o.moveStale = 1;
    o.state = &c;
    c.ionSystemFlags = 0xff;
    c.systemFlags = 0xff;
    c.attacker = COLLIDE_NO_ATTACKER;
    c.hullStrength = 1000;
    c.systemFailureThreshold = 500;
    c.flightGroup = static_cast<uint8_t>(slot + 1);
    return c;
  }
  // A projectile that moved from `from` to `to` along x this frame.
  static KsFlightObject& Shot(uint16_t slot, uint8_t type, uint16_t owner, int32_t from, int32_t to) {
    KsFlightObject& o = g_objectTable[slot];
    o.kind = 1;
    o.type = type;
    o.genus = owner == 0 ? 5 : 6;
    o.owner = owner;
    o.iff = g_objectTable[owner].iff;
    o.prevX = from;
    o.x = to;
    o.impactDamage = 300;
    return o;
  }
  // The next `n` draws of the game's generator, without using them up.
  static std::vector<uint16_t> Draws(int n) {
    const uint16_t seed = g_gameRandomSeed;
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint16_t>(math2_getrandom()));
    g_gameRandomSeed = seed;
    return out;
  }
  static bool Called(const std::string& what) {
    for (const std::string& c : g_calls)
      if (c == what) return true;
    return false;
  }
  // The flight's sounds and voices, in order with the other calls; no
  // voices are loaded.
  vantis_test::FlightCueLog cues_{Call, 0};
  vantis_test::QuietFlightModeBound flight_mode_;
};

void Path(int32_t sx, int32_t sy, int32_t sz, int32_t px, int32_t py, int32_t pz) {
  g_collisionSegmentStartWorldX = sx, g_collisionSegmentStartWorldY = sy, g_collisionSegmentStartWorldZ = sz;
  g_collisionProbeWorldX = px, g_collisionProbeWorldY = py, g_collisionProbeWorldZ = pz;
}

void Target(int32_t sx, int32_t sy, int32_t sz, int32_t ex, int32_t ey, int32_t ez) {
  g_collisionSweepStartX = sx, g_collisionSweepStartY = sy, g_collisionSweepStartZ = sz;
  g_collisionSweepEndX = ex, g_collisionSweepEndY = ey, g_collisionSweepEndZ = ez;
}

TEST(CollideBox, SweptCubeTable) {
  struct Case {
    const char* what;
    int32_t s[3], p[3], ts[3], te[3];
    int32_t half;
    int16_t hit;
    int32_t offset[3];
  };
  const Case cases[] = {
      {"starts inside: J 0, no offset", {10, 0, 0}, {500, 0, 0}, {0, 0, 0}, {0, 0, 0}, 100, 1, {0, 0, 0}},
      {"passes through from below", {-300, 0, 0}, {300, 0, 0}, {0, 0, 0}, {0, 0, 0}, 100, 1, {199, 0, 0}},
      {"passes through from above", {300, 0, 0}, {-300, 0, 0}, {0, 0, 0}, {0, 0, 0}, 100, 1, {-200, 0, 0}},
      {"moves away", {-300, 0, 0}, {-600, 0, 0}, {0, 0, 0}, {0, 0, 0}, 100, 0, {0, 0, 0}},
      {"parallel outside", {-300, 500, 0}, {300, 500, 0}, {0, 0, 0}, {0, 0, 0}, 100, 0, {0, 0, 0}},
      {"stops short", {-300, 0, 0}, {-150, 0, 0}, {0, 0, 0}, {0, 0, 0}, 100, 0, {0, 0, 0}},
      {"ends on the far face from above", {300, 0, 0}, {100, 0, 0}, {0, 0, 0}, {0, 0, 0}, 100, 0, {0, 0, 0}},
      {"the target runs into a still point", {0, 0, 0}, {0, 0, 0}, {-400, 0, 0}, {0, 0, 0}, 100, 1, {0, 0, 0}},
      {"diagonally through", {-300, -300, 0}, {300, 300, 0}, {0, 0, 0}, {0, 0, 0}, 50, 1, {248, 248, 0}},
      {"crosses the slabs at different times", {-300, 0, 0}, {300, 600, 0}, {0, 0, 0}, {0, 0, 0}, 100, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Path(c.s[0], c.s[1], c.s[2], c.p[0], c.p[1], c.p[2]);
    Target(c.ts[0], c.ts[1], c.ts[2], c.te[0], c.te[1], c.te[2]);
    g_collisionHitOffsetX = g_collisionHitOffsetY = g_collisionHitOffsetZ = -1;
    EXPECT_EQ(collide_checkboxcollision(c.half), c.hit) << c.what;
    if (!c.hit) continue;
    EXPECT_EQ(g_collisionHitOffsetX, c.offset[0]) << c.what;
    EXPECT_EQ(g_collisionHitOffsetY, c.offset[1]) << c.what;
    EXPECT_EQ(g_collisionHitOffsetZ, c.offset[2]) << c.what;
  }
}

TEST_F(Collisions, FarApartOnOneAxisNeverCollides) {
  Craft(1, kFighter, 1, 262145);
  Path(0, 0, 0, 0, 0, 0);
  Target(262145, 0, 0, 262145, 0, 0);
  EXPECT_EQ(collide_lasercraftcollide(0, 1), 0);
  EXPECT_EQ(g_collisionApproxDistance, uint32_t{COLLIDE_FAR});
  // Within range on every axis, the rough distance is kept.
  Target(1000, 400, 0, 1000, 400, 0);
  g_objectTable[1].x = 1000;
  EXPECT_EQ(collide_lasercraftcollide(0, 1), 0);
  EXPECT_EQ(g_collisionApproxDistance, 1100u);
}

TEST_F(Collisions, LargeShipsGoToTheirMeshesUnlessOverTheSurface) {
  // A path that passes the ship's centre 1,000 units to its side: inside
  // its size's cube, outside its 500-unit box mesh.
  Craft(1, kCapital, 1, 0, 3);
  GiveCapitalBox(500);
  Path(-2000, 0, 1000, 2000, 0, 1000);
  Target(0, 0, 0, 0, 0, 0);
  EXPECT_EQ(collide_lasercraftcollide(0, 1), 0) << "the mesh is missed";
  Path(-2000, 0, 0, 2000, 0, 0);
  EXPECT_EQ(collide_lasercraftcollide(0, 1), 1) << "the first mesh is hit";
  // Over the battle station's surface the cube alone decides.
  Path(-2000, 0, 1000, 2000, 0, 1000);
  g_grimholdSurfaceModeActive = 1;
  EXPECT_EQ(collide_lasercraftcollide(0, 1), 1);
  g_grimholdSurfaceModeActive = 0;
}

TEST_F(Collisions, ProjectilesHitByOwnerAndSide) {
  // An enemy at x 2000 and a wingman at x 4000 on the player's side.
  Craft(1, kFighter, 1, 2000);
  Craft(2, kFighter, 0, 4000);
  Craft(3, kFighter, 0, -2000);
  g_craftTable[1].shield[0] = 5000;
  g_craftTable[2].shield[0] = 5000;
  // The player's bolt hits the friendly craft; an AI bolt of side 0 passes
  // through it.
  Shot(30, kLaser, 0, 3500, 4500);
  Shot(50, kLaser, 3, 3500, 4500);
  collide_collisions();
  EXPECT_EQ(g_objectTable[30].genus, 13) << "the player's bolt became an impact";
  EXPECT_EQ(g_objectTable[30].type, 137);
  EXPECT_EQ(g_objectTable[50].genus, 6) << "the side-0 bolt flies on";
  EXPECT_EQ(g_craftTable[2].shield[0], 5000 - 300);
  EXPECT_EQ(g_craftTable[2].hitCount, 1);
  EXPECT_EQ(g_craftTable[2].attacker, 0);
  EXPECT_EQ(g_craftTable[0].statLaser[0], 1);
  EXPECT_EQ(g_playerFlightState.laserHits, 1);
  // The impact sits where the bolt met the cube: entry time 89/256 of the
  // 1,000-unit path.
  EXPECT_EQ(g_objectTable[30].x, 3500 + 347);
  EXPECT_TRUE(Called("sound 17 30"));
}

TEST_F(Collisions, APlayerBoltHittingAMissileExplodesItAndFliesOn) {
  Craft(1, kFighter, 1, 2000);
  g_objectTable[1].y = g_objectTable[1].prevY = 50000;  // off the bolt's path
  KsFlightObject& missile = Shot(50, kWarhead, 1, 2400, 2300);
  missile.y = missile.prevY = 0;
  Shot(30, kLaser, 0, 1500, 2600);
  collide_collisions();
  EXPECT_EQ(g_objectTable[50].genus, 13);
  EXPECT_TRUE(g_objectTable[50].type == 133 || g_objectTable[50].type == 134);
  EXPECT_EQ(g_objectTable[30].genus, 5) << "the bolt flies on";
  EXPECT_EQ(g_craftTable[1].hitCount, 0) << "nothing else is hit the same frame";
  EXPECT_TRUE(Called("sound 15 50"));
}

TEST_F(Collisions, WithCraftCollisionsOffCapitalShipsStillHitAndTargetsAreInspected) {
  g_flightCraftCollisionsEnabled = 0;
  Craft(1, kFighter, 1, 300);
  g_craftTable[1].identified = 0;
  g_craftTable[1].flightGroup = 4;
  g_playerFlightState.target = 1;
  KsFlightObject& player = g_objectTable[0];
  player.prevX = -100, player.x = 100;
  player.impactDamage = 1000;
  KsCraftState& ship = Craft(2, kCapital, 1, -20000, 3);
  ship.shield[0] = 30000;
  g_objectTable[2].x = -20000;
  collide_collisions();
  EXPECT_EQ(g_craftTable[1].hitCount, 0);
  EXPECT_EQ(g_craftTable[1].shield[0], 0) << "no ram with craft collisions off";
  EXPECT_EQ(g_craftTable[1].identified, 1) << "closer than twice its size";
  EXPECT_EQ(g_missionFlightGroupStates[4].craftIdentified, 1);
  EXPECT_EQ(g_hudCachedTargetObjectIdx, 0xFFFD) << "the target display draws the inspected craft afresh";
  EXPECT_TRUE(CraftMessaged(171));
  // Now the capital ship sits on the player's path: its mesh is rammed all
  // the same.
  GiveCapitalBox(500);
  g_objectTable[2].x = g_objectTable[2].prevX = 0;
  player.prevX = -1000, player.x = 1000;
  collide_collisions();
  EXPECT_LT(g_craftTable[2].shield[0], 30000);
}

TEST_F(Collisions, ACourseStopSuspendsAndResumesWithTheSameResult) {
  g_missionRuntimeState.courseActive = 1;
  Craft(1, kFighter, 1, 2000);
  Craft(2, kFighter, 1, 6000);
  g_craftTable[1].shield[0] = g_craftTable[2].shield[0] = 5000;
  Shot(30, kLaser, 0, 1500, 2500);
  Shot(31, kLaser, 0, 5500, 6500);
  // Unsuspended: the player's test, then each bolt's.
  collide_collisions();
  EXPECT_FALSE(KsCollisionLoop_IsPending());
  const int16_t first = g_craftTable[1].shield[0], second = g_craftTable[2].shield[0];
  EXPECT_EQ(first, 4700);
  EXPECT_EQ(second, 4700);

  // Again with the pass stopped at the second bolt, whose course test began
  // the bonus count-up: the pass waits while the count-up runs and then
  // goes on from that bolt.
  TearDown();
  SetUp();
  g_missionRuntimeState.courseActive = 1;
  Craft(1, kFighter, 1, 2000);
  Craft(2, kFighter, 1, 6000);
  g_craftTable[1].shield[0] = g_craftTable[2].shield[0] = 5000;
  Shot(30, kLaser, 0, 1500, 2500);
  const KsFlightObject& bolt = Shot(31, kLaser, 0, 5500, 6500);
  const KsCollisionLoopState stopped = {2, {31, bolt.genus, bolt.iff, bolt.owner}};
  KsCollisionLoop_Suspend(&stopped);
  BeginCountUp(31);
  collide_collisions();
  ASSERT_TRUE(KsCollisionLoop_IsPending());
  EXPECT_EQ(KsCollisionLoop_GetState()->resume_kind, 2u);
  EXPECT_EQ(KsCollisionLoop_GetState()->values[0], 31);
  EXPECT_EQ(g_craftTable[2].shield[0], 5000) << "stopped before the second bolt's targets";
  FinishCountUp();
  collide_collisions();
  EXPECT_FALSE(KsCollisionLoop_IsPending());
  EXPECT_EQ(g_craftTable[1].shield[0], 5000) << "the resumed pass tests nothing before the bolt again";
  EXPECT_EQ(g_craftTable[2].shield[0], second);
}

TEST_F(Collisions, APlayerCourseStopResumesThePlayersTest) {
  g_missionRuntimeState.courseActive = 1;
  const KsFlightObject& player = g_objectTable[0];
  const KsCollisionLoopState stopped = {1, {0, player.genus, player.iff, player.owner}};
  KsCollisionLoop_Suspend(&stopped);
  BeginCountUp(0);
  collide_collisions();
  ASSERT_TRUE(KsCollisionLoop_IsPending());
  EXPECT_EQ(KsCollisionLoop_GetState()->resume_kind, 1u);
  EXPECT_EQ(KsCollisionLoop_GetState()->values[0], 0);
  FinishCountUp();
  collide_collisions();
  EXPECT_FALSE(KsCollisionLoop_IsPending());
}

// ---------------------------------------------------------------------------
// Damage.

TEST_F(Collisions, AHitEqualToTheShieldEmptiesItWithoutHullDamage) {
  KsCraftState& target = Craft(1, kFighter, 1, 2000);
  target.shield[0] = 300;
  Shot(50, kLaser, 3, 0, 0);
  EXPECT_EQ(collide_damagecraft(1, 0, 50, 0), 1);
  EXPECT_EQ(target.shield[0], 0);
  EXPECT_EQ(target.hullDamage, 0);
  // The next one goes to the hull.
  EXPECT_EQ(collide_damagecraft(1, 0, 50, 0), 1);
  EXPECT_EQ(target.hullDamage, 300);
}

TEST_F(Collisions, IonDamageKnocksOutSystemsAndDisablesOnce) {
  KsCraftState& target = Craft(1, kFighter, 1, 2000);
  Shot(50, kIon, 3, 0, 0).impactDamage = 401;
  collide_damagecraft(1, 0, 50, 0);
  // Three subsystems in table order: flags 2, 128 and 16.
  EXPECT_EQ(target.ionSystemFlags, 0xff & ~(2 | 128 | 16));
  EXPECT_EQ(target.hullDamage, 0);
  EXPECT_FALSE(CraftMessaged(99));
  target.ionSystemFlags = 2;
  collide_damagecraft(1, 0, 50, 0);
  EXPECT_EQ(target.ionSystemFlags, 0);
  EXPECT_TRUE(CraftMessaged(99));
  EXPECT_TRUE(Called("sound 37 1"));
  g_calls.clear();
  ClearBand();
  collide_damagecraft(1, 0, 50, 0);
  EXPECT_FALSE(CraftMessaged(99)) << "the disabled message is sent once";
  EXPECT_EQ(target.hullDamage, 0);
}

TEST_F(Collisions, IonHitsOnThePlayerStartRepairs) {
  KsCraftState& player = g_craftTable[0];
  Craft(1, kFighter, 1, 2000);
  Shot(50, kIon, 1, 0, 0).impactDamage = 150;
  collide_damagecraft(0, 0, 50, 0);
  EXPECT_EQ(player.ionSystemFlags, 0xff & ~2);
  EXPECT_EQ(g_playerFlightState.subsystemHealth[0], 0);
  EXPECT_EQ(g_playerFlightState.repairTimers[0], 180);
  EXPECT_TRUE(Called("sound 21 0"));
}

TEST_F(Collisions, ACraftRammedByACapitalShipExplodesAtOnce) {
  KsCraftState& craft = Craft(1, kFighter, 1, 2000);
  g_objectTable[1].speed = 100;
  craft.hullStrength = 10;
  KsCraftState& ship = Craft(2, kCapital, 0, 0, 3);
  g_objectTable[2].impactDamage = 2000;
  (void)ship;
  collide_damagecraft(1, 0, 2, 0);
  EXPECT_EQ(craft.craftStatus, COLLIDE_STATUS_EXPLODING);
  EXPECT_EQ(g_objectTable[1].timer, 1);
  EXPECT_TRUE(Called("sound 13 1"));
  EXPECT_TRUE(CraftMessaged(98));
  EXPECT_EQ(g_missionFlightGroupStates[craft.flightGroup].craftDestroyed, 1);
  // Once dying or exploding it is never destroyed again.
  g_calls.clear();
  ClearBand();
  collide_damagecraft(1, 0, 2, 0);
  EXPECT_FALSE(CraftMessaged(98));
}

TEST_F(Collisions, ASmallCraftTumblesFromTheSeededSequence) {
  KsCraftState& craft = Craft(1, kFighter, 1, 2000);
  g_objectTable[1].speed = 100;
  craft.hullStrength = 10;
  craft.definition = 3;
  const uint16_t savedSpin = g_craftTypeDefs[3].maxRollRate;
  g_craftTypeDefs[3].maxRollRate = 5000;
  ASSERT_EQ(KsFlightTypes_ComponentCount(kFighter), 0) << "no component is blown off";
  Shot(50, kLaser, 0, 0, 0);
  g_gameRandomSeed = 0x1234;
  // Draws: the kill voice's chance, the instant-explosion chance (must be
  // above 16,383 for a tumble), the spin, the timer.
  std::vector<uint16_t> r = Draws(8);
  uint16_t seed = 0x1234;
  while (r[1] <= 16383) {
    g_gameRandomSeed = ++seed;
    r = Draws(8);
  }
  collide_damagecraft(1, 0, 50, 0);
  uint16_t spin = static_cast<uint16_t>(8192 + (r[2] & 16383));
  while (spin > 5000) spin >>= 1;
  EXPECT_EQ(craft.craftStatus, COLLIDE_STATUS_DYING);
  EXPECT_EQ(g_objectTable[1].rollRate, -spin);
  EXPECT_EQ(g_objectTable[1].timer, ((r[3] & 15) + 1) * 236);
  EXPECT_EQ(g_gameRandomSeed, [&] {
    g_gameRandomSeed = seed;
    for (int i = 0; i < 4; ++i) math2_getrandom();
    return g_gameRandomSeed;
  }()) << "exactly four draws";
  g_craftTypeDefs[3].maxRollRate = savedSpin;
}

TEST_F(Collisions, HullHitsMarkCockpitDisplaysFromBothDraws) {
  // The mask starts at 0; a hull hit marks the displays whose bits are clear
  // in both values drawn for it (after the shield sound's draw).
  KsCraftState& player = g_craftTable[0];
  Craft(1, kFighter, 1, 2000);
  Shot(50, kLaser, 1, 0, 0);
  g_gameRandomSeed = 0x4321;
  const std::vector<uint16_t> r = Draws(4);
  collide_damagecraft(0, 0, 50, 0);
  EXPECT_EQ(player.cockpitDamageMask, static_cast<uint16_t>(~(r[1] | r[2])));
  EXPECT_NE(player.cockpitDamageMask, 0);
  EXPECT_EQ(g_flightGlobalCountdownTimers[5], 59);
}

TEST_F(Collisions, ThePlayersDeathWithAndWithoutEjection) {
  // The flight's outcome is 2 less the pilot's fate (0 rescued, 1 captured,
  // 2 killed), and the eject camera takes the view.
  KsCraftState& player = g_craftTable[0];
  Craft(1, kFighter, 1, 2000);
  Shot(50, kLaser, 1, 0, 0).impactDamage = 2000;
  player.ionSystemFlags = 0xff & ~KS_CRAFT_SYSTEM_EJECTION;
  g_missionRuntimeState.flightEndState = 3;
  collide_damagecraft(0, 0, 50, 0);
  EXPECT_EQ(g_objectTable[0].genus, 13) << "a wreck";
  EXPECT_EQ(g_objectTable[0].effectScale, 24);
  EXPECT_EQ(player.craftStatus, COLLIDE_STATUS_EXPLODING);
  EXPECT_EQ(g_missionRuntimeState.flightEndState, 0);
  EXPECT_EQ(g_playerFlightState.ejected, 1);

  // An ejected pilot is rescued when a craft of the player's side is nearer
  // than half the nearest enemy's distance.
  struct Case {
    int32_t friend_x;
    uint8_t outcome;
  };
  for (const Case c : {Case{500, 2}, Case{100000, 1}}) {
    TearDown();
    SetUp();
    // A seed whose hull hit knocks out no subsystem (the fourth draw is
    // above 16,383), so the ejection system still works.
    while (Draws(4)[3] <= 16383) ++g_gameRandomSeed;
    Craft(1, kFighter, 1, 2000, 1);
    Craft(2, kFighter, 0, c.friend_x, 1);
    Shot(50, kLaser, 1, 0, 0).impactDamage = 2000;
    collide_damagecraft(0, 0, 50, 0);
    EXPECT_EQ(g_missionRuntimeState.flightEndState, c.outcome) << c.friend_x;
    EXPECT_NE(g_objectTable[0].genus, 13);
    EXPECT_EQ(g_playerFlightState.ejected, 1);
    EXPECT_EQ(g_flightCamera.externalView, 1);
  }
}

TEST_F(Collisions, KillsCreditTheShooter) {
  g_flightAudioMode = 1;
  KsCraftState& friendly = Craft(1, kFighter, 0, 2000);
  friendly.hullStrength = 10;
  g_objectTable[1].speed = 0;
  Shot(30, kLaser, 0, 0, 0);
  collide_damagecraft(1, 0, 30, 0);
  EXPECT_TRUE(Called("sound 38 -1"));
  const int32_t category = spec_getstatisticscategory(kFighter);
  EXPECT_EQ(g_craftTable[0].killsByCategory[category], 1);
  EXPECT_EQ(g_playerFlightState.killsByCategory[category], 1);
  // Kills without an object.
  collide_updatekills(0, KS_FLIGHT_WORLD_NO_OBJECT, 1);
  collide_updatekills(0, KS_FLIGHT_WORLD_NO_OBJECT, 0);
  collide_updatekills(40, KS_FLIGHT_WORLD_NO_OBJECT, 1);
  EXPECT_EQ(g_craftTable[0].killsNoObject[0], 1);
  EXPECT_EQ(g_craftTable[0].killsNoObject[1], 1);
  EXPECT_EQ(g_playerFlightState.spaceObjectKills, 1);
  EXPECT_EQ(g_playerFlightState.surfaceKills, 1);
}

TEST_F(Collisions, AProjectileNeverDamagesItsShooter) {
  KsCraftState& player = g_craftTable[0];
  player.shield[0] = 1000;
  Shot(30, kLaser, 0, 0, 0);
  collide_laserhitcraft(30, 0, 0);
  EXPECT_EQ(player.shield[0], 1000);
  EXPECT_EQ(g_objectTable[30].genus, 5);
}

TEST_F(Collisions, HitsAndMissesAreTalliedByWeapon) {
  struct Case {
    uint8_t type;
    uint16_t flag;
    uint16_t KsPlayerFlightState::*player;
  };
  const Case cases[] = {{143, 1, &KsPlayerFlightState::laserHits}, {146, 0, &KsPlayerFlightState::laserMisses},
                        {147, 1, &KsPlayerFlightState::ionHits}, {148, 0, &KsPlayerFlightState::ionMisses}};
  for (const Case& c : cases) {
    Shot(30, c.type, 0, 0, 0);
    collide_updatehits(30, c.flag);
    EXPECT_EQ(g_playerFlightState.*c.player, 1) << int{c.type};
  }
  EXPECT_EQ(g_craftTable[0].statLaser[0], 1);
  EXPECT_EQ(g_craftTable[0].statLaser[1], 1);
  EXPECT_EQ(g_craftTable[0].statIon[0], 1);
  EXPECT_EQ(g_craftTable[0].statIon[1], 1);
  Shot(30, kWarhead, 0, 0, 0);
  collide_updatehits(30, 1);
  EXPECT_EQ(g_playerFlightState.warheadHits, 1);
  EXPECT_EQ(g_craftTable[0].statWarhead[0], 1);
  Shot(30, 133, 0, 0, 0);
  collide_updatehits(30, 1);
  EXPECT_EQ(g_playerFlightState.warheadHits, 1) << "other types are not counted";
}

TEST_F(Collisions, ACraftAboutToFlyIntoACapitalShipIsNamed) {
  Craft(5, kCapital, 1, 0, 3);
  Craft(6, kCapital, 1, 0, 4);
  g_objectTable[6].x = g_objectTable[6].prevX = 100000;
  GiveCapitalBox(1500);
  KsFlightObject& mover = g_objectTable[0];
  mover.x = -20000;
  mover.heading = 0x4000;  // along +x
  mover.speed = 1000;
  g_simStepScale = 30;
  EXPECT_EQ(collide_craftstarshipcollision(0, 3), 5);
  g_objectTable[5].type = 0;
  EXPECT_EQ(collide_craftstarshipcollision(0, 3), -1) << "the second ship is out of reach";
  g_simStepScale = 0;
}

TEST_F(Collisions, AShotFiredNowWouldHitTheTargetInReach) {
  // The player's first weapon system fires type-143 bolts: 2 seconds, and
  // half as long again, at 30 frames a second along +y.
  KsCraftTypeDef& row = g_craftTypeDefs[9];
  const KsCraftTypeDef saved = row;
  row.weaponType[0] = 143;
  row.hardpoint[0] = {};
  g_playerFlightState.craftDefinition = 9;
  g_craftTable[0].definition = 9;
  g_simStepScale = 30;
  const int32_t step = KsFlightMath_PredictionStep(static_cast<int16_t>(math2_mphconvert(1000, 30)), 32767);
  const int32_t reach = 90 * step;
  Craft(1, kFighter, 1, 0);
  KsFlightObject& target = g_objectTable[1];
  target.y = target.prevY = reach - 1000;
  EXPECT_EQ(collide_targetinrange(0, 1, 0), 1);
  target.y = target.prevY = reach + 1000;
  EXPECT_EQ(collide_targetinrange(0, 1, 0), 0);
  // A target that moves into the path is met where it will be.
  target.x = target.prevX = -2700;
  target.y = target.prevY = reach / 2;
  target.heading = 0x4000;  // along +x
  target.speed = 100;
  target.moveStale = target.orientStale = 1;
  EXPECT_EQ(collide_targetinrange(0, 1, 0), 1);
  // A mission object goes to its own test with the same path: one just
  // short of the reach is hit, one past it is not.
  KsMissionObject& object = g_missionObjects[5];
  object.missionGenus = 1;
  object.missionType = kFighter;
  object.missionY = static_cast<int16_t>((reach - 1000) / 256);
  EXPECT_EQ(collide_targetinrange(0, 0x3805, 0), 1);
  object.missionY = static_cast<int16_t>((reach + 1000) / 256 + 1);
  EXPECT_EQ(collide_targetinrange(0, 0x3805, 0), 0);
  row = saved;
  g_simStepScale = 0;
}

TEST_F(Collisions, ARamHitsBothCraftOnTheSideTheOtherComesFrom) {
  // The player flies along +x (facing +y); the other craft crosses its path
  // moving along +y (from behind: the rear shield) or -y (the front).
  struct Case {
    int32_t from, to;
    int side;
  };
  for (const Case c : {Case{-300, 100, 1}, Case{300, -100, 0}}) {
    TearDown();
    SetUp();
    KsFlightObject& player = g_objectTable[0];
    player.prevX = -200, player.x = 200;
    player.impactDamage = 500;
    g_craftTable[0].shield[0] = g_craftTable[0].shield[1] = 1000;
    KsCraftState& other = Craft(1, kFighter, 1, 100);
    g_objectTable[1].prevY = c.from, g_objectTable[1].y = c.to;
    g_objectTable[1].impactDamage = 700;
    other.shield[0] = 1000;
    collide_collisions();
    EXPECT_EQ(other.shield[0], 500) << c.side;
    EXPECT_EQ(g_craftTable[0].shield[c.side], 300) << c.side;
    EXPECT_EQ(g_craftTable[0].shield[1 - c.side], 1000) << c.side;
  }
}

TEST_F(Collisions, NothingCollidesInHyperspaceOrAfterTheSpecialTargetIsHit) {
  Craft(1, kFighter, 1, 2000);
  g_craftTable[1].shield[0] = 5000;
  struct Case {
    uint8_t hyperspace, allowed, special;
    int16_t shield;
  };
  for (const Case c : {Case{1, 0, 0, 5000}, Case{1, 1, 0, 4700}, Case{0, 0, 1, 5000}}) {
    g_craftTable[1].shield[0] = 5000;
    Shot(30, kLaser, 0, 1500, 2500);
    g_hyperspaceflag = c.hyperspace;
    g_hyperspaceAbortAndCollisionsAllowed = c.allowed;
    g_surfaceSpecialTargetHit = c.special;
    collide_collisions();
    EXPECT_EQ(g_craftTable[1].shield[0], c.shield) << int{c.hyperspace} << int{c.allowed} << int{c.special};
  }
  g_hyperspaceflag = 0;
  g_hyperspaceAbortAndCollisionsAllowed = 0;
  g_surfaceSpecialTargetHit = 0;
}

}  // namespace
