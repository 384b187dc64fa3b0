/*
 * Drives mines, containers, buoys and large structures through the shared global tables and checks
 * what each call leaves there. A test puts its mission object in slot 3, adds craft or shots to
 * the object table, sets a collision path where one is needed, then calls one static_ function.
 * Results are read back from the same tables, from the billboard queue and from the recorded sound
 * lines. Since this state is global, the fixture clears the tables and resets the model types both
 * before and after each test.
 */
#include "game98/flight/combat/static.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/combat/collide.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/anim.h"
#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/ks_opt.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_scene_model.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/model_types.h"
#include "port/services/legacy_services.h"
#include "support/opt_writer.h"

using namespace vantis_test;

namespace {

// Filled by the callback in cues_ and emptied by Clear(). It sits at file scope so that the static
// helpers can reach it without a fixture object.
std::vector<std::string> g_calls;

enum : uint8_t {
  kSmallMine = 75,
  kLargeMine = 77,
  kContainer = 60,   // size 200
  kStructure = 100,  // size 6000, the box model
  kLaser = 144,
};

// A cleared flight with recording links; mission object 3 at the origin.
class MissionObjects : public ::testing::Test {
 protected:
  // The sizes are written after ModelTypes_Reset so that the reset cannot undo them. The tick
  // values come last because Clear() zeroes them; the reload figures in the tests count on 8 ticks
  // per call.
  void SetUp() override {
    Clear();
    ModelTypes_Reset();
    g_modelTypeTable[kContainer].size = 200;
    g_modelTypeTable[kSmallMine].size = 200;
    g_modelTypeTable[kLargeMine].size = 300;
    g_modelTypeTable[kStructure].size = 6000;
    // No type has an animation script unless a test gives it one.
    anim_ClearScripts();
    g_sceneBillboardQueueCount = 0;
    types_ = {g_loadedModels, g_modelTypeTable};
    ModelMesh_BindTypes(&types_);
    ModelMesh_ClearCaches();
    g_playerFlightState.slot = 0;
    g_elapsedTicks = 8;
    g_simStepScale = 29;
  }
  // The mesh bindings and caches go before the model handle is freed, so that neither can still
  // refer to it. Some tests also call this and SetUp() by hand between cases.
  void TearDown() override {
    anim_ClearScripts();
    g_sceneBillboardQueueCount = 0;
    ModelMesh_BindTypes(nullptr);
    ModelMesh_ClearCaches();
    if (model_) Memory_FreeHandle(model_);
    g_loadedModels[kStructure] = 0;
    ModelTypes_Reset();
    Clear();
  }
  // A zero type marks a slot as empty, so zeroing the tables leaves no craft, shot or mission
  // object. The fixed seed makes the random draws repeat from run to run.
  static void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_warheadGuidanceTable, 0, sizeof g_warheadGuidanceTable);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    g_gameRandomSeed = 0;
    g_elapsedTicks = 0;
    g_simStepScale = 0;
    g_calls.clear();
  }
  // Mission coordinates count 256 world units each: x = 10 puts the object at world x 2,560.
  // Fields not set here, such as missionParts and missionFrame, keep their values when a test
  // calls this again.
  static KsMissionObject& Object(uint8_t genus, uint8_t type, int16_t x = 0, int16_t y = 0, int16_t z = 0) {
    KsMissionObject& o = g_missionObjects[3];
    o.missionGenus = genus;
    o.missionType = type;
    o.missionX = x, o.missionY = y, o.missionZ = z;
    o.missionOrient[1] = 64;  // level
    return o;
  }
  // The previous position equals the current one, so the craft stands still and leading the target
  // leaves the aim on it. The state pointer leads to the craft record of the same slot, where the
  // kill count is later read.
  static KsFlightObject& Craft(uint16_t slot, uint8_t iff, int32_t x, int32_t y, int32_t z) {
    KsFlightObject& o = g_objectTable[slot];
    o.type = 1;
    o.iff = iff;
    o.x = o.prevX = x, o.y = o.prevY = y, o.z = o.prevZ = z;
    o.state = &g_craftTable[slot];
    return o;
  }
  // Sets what decides whose shot it is, but no position: the collision tests take the path from
  // the globals that Path() writes.
  static KsFlightObject& Shot(uint16_t slot, uint16_t owner, uint8_t iff) {
    KsFlightObject& o = g_objectTable[slot];
    o.kind = 1;
    o.genus = 6;
    o.type = kLaser;
    o.owner = owner;
    o.iff = iff;
    return o;
  }
  // Must run before static_laserstaticcollide, which takes no path as an argument. The values last
  // until the next call, since Clear() does not touch them.
  static void Path(int32_t sx, int32_t sy, int32_t sz, int32_t px, int32_t py, int32_t pz) {
    g_collisionSegmentStartWorldX = sx, g_collisionSegmentStartWorldY = sy, g_collisionSegmentStartWorldZ = sz;
    g_collisionProbeWorldX = px, g_collisionProbeWorldY = py, g_collisionProbeWorldZ = pz;
  }
  void GiveModel(OptVec3 half) {
    const std::vector<uint8_t> file = OptWriteOptimized(OptScaledBoxSpec(half));
    int version = 0;
    uint32_t size = 0;
    model_ = KsOpt_ReadMemory(file.data(), file.size(), "structure.opt", &version, &size);
    ASSERT_NE(model_, 0);
    g_loadedModels[kStructure] = model_;
    g_modelTypeTable[kStructure].flags |= 1;
  }
  // The next `n` draws of the game's generator, without using them up.
  static std::vector<uint16_t> Draws(int n) {
    // Putting the seed back lets the code under test draw the same numbers, so element i of the
    // result is its draw i.
    const uint16_t seed = g_gameRandomSeed;
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint16_t>(math2_getrandom()));
    g_gameRandomSeed = seed;
    return out;
  }
  uint16_t model_ = 0;
  ModelMeshTypes types_ = {};
  // The flight's sounds, in order with the other calls.
  vantis_test::FlightCueLog cues_{[](const std::string& line) { g_calls.push_back(line); }};
};

// The mine stands at the origin, so the shot's previous position is the muzzle itself: 150 out
// from a small mine and 170 from a large one, on the side facing the target.
TEST_F(MissionObjects, MineMuzzlesFaceTheTarget) {
  struct Case {
    const char* what;
    uint8_t type;
    int32_t target[3];
    bool fires;
    int32_t muzzle[3];
  };
  const Case cases[] = {
      {"ahead along +y", kSmallMine, {0, 20000, 0}, true, {0, 150, 0}},
      {"along +x", kSmallMine, {20000, 0, 0}, true, {150, 0, 0}},
      {"along -y", kSmallMine, {0, -20000, 0}, true, {0, -150, 0}},
      {"along -x", kLargeMine, {-20000, 0, 0}, true, {-170, 0, 0}},
      {"above", kLargeMine, {0, 0, 20000}, true, {0, 0, 170}},
      {"below a small mine", kSmallMine, {0, 0, -20000}, true, {0, 0, -150}},
      {"below a large mine", kLargeMine, {0, 0, -20000}, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh start: the gun's reload timer and the shot in slot 44 would
    // otherwise carry over and hide whether this case fired.
    TearDown();
    SetUp();
    Object(7, c.type);
    Craft(1, 0, c.target[0], c.target[1], c.target[2]);
    static_updatemineguns(3);
    const KsFlightObject& shot = g_objectTable[44];
    ASSERT_EQ(shot.type != 0, c.fires) << c.what;
    if (!c.fires) continue;
    EXPECT_EQ(shot.prevX, c.muzzle[0]) << c.what;
    EXPECT_EQ(shot.prevY, c.muzzle[1]) << c.what;
    EXPECT_EQ(shot.prevZ, c.muzzle[2]) << c.what;
    // Mission objects are referred to as 0x3800 plus their slot, here 3, which keeps them apart
    // from craft slots. The same number lets a mine's own shot pass through it.
    EXPECT_EQ(shot.owner, 0x3803) << c.what;
    EXPECT_EQ(shot.type, 146);
    EXPECT_EQ(shot.iff, 1);
    EXPECT_EQ(shot.speed, 900);
    EXPECT_EQ(shot.impactDamage, 400);
    EXPECT_EQ(shot.timer, 708);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"laser 44"})) << c.what;
  }
}

TEST_F(MissionObjects, SeededSpoilingTurnsTheShot) {
  // At 65,535 the accuracy is 0: every shot is spoiled by the four draws
  // after the lead and the accuracy draws.
  Object(7, kSmallMine);
  Craft(1, 0, 0, 65535, 0);
  g_gameRandomSeed = 0x2468;
  // In order: the lead, the accuracy, the yaw amount, the yaw sign, the pitch amount and the pitch
  // sign.
  const std::vector<uint16_t> r = Draws(6);
  // A draw of 0 would not lie above an accuracy of 0, so spoiling is certain only with another
  // value.
  ASSERT_NE(r[1], 0);
  static_updatemineguns(3);
  const KsFlightObject& shot = g_objectTable[44];
  // The mask keeps each turn within 0 to 1,023. A draw of 300 gives 44, and a draw of 0 gives -256
  // & 1023 = 768.
  const uint16_t dyaw = (r[2] - 256) & 1023, dpitch = (r[4] - 256) & 1023;
  // The sign draw's top bit turns the shot the other way, and the cast wraps the result into 16
  // bits: -44 becomes 65,492.
  EXPECT_EQ(shot.heading, static_cast<uint16_t>(static_cast<int16_t>(r[3]) < 0 ? -dyaw : dyaw));
  EXPECT_EQ(shot.pitch, static_cast<uint16_t>(0x4000 + (static_cast<int16_t>(r[5]) < 0 ? -dpitch : dpitch)));
  // Close and slow, a shot whose accuracy draw stays under the accuracy
  // flies straight.
  TearDown();
  SetUp();
  Object(7, kSmallMine);
  Craft(1, 0, 0, 100, 0);
  // The loop below steps the seed until the second draw, the one for accuracy, is at most 60,000,
  // low enough for a target only 100 away.
  g_gameRandomSeed = 1;
  while (Draws(2)[1] > 60000) ++g_gameRandomSeed;
  static_updatemineguns(3);
  EXPECT_EQ(g_objectTable[44].heading, 0);
  EXPECT_EQ(g_objectTable[44].pitch, 0x4000);
}

TEST_F(MissionObjects, MinesChooseTheirTargetsAndReload) {
  Object(7, kSmallMine);
  Craft(1, 1, 0, 1000, 0);     // side 1: never a target
  Craft(2, 0, 0, 70000, 0);    // too far
  static_updatemineguns(3);
  EXPECT_EQ(g_objectTable[44].type, 0);
  EXPECT_EQ(g_missionObjects[3].missionParts, 236) << "the gun reloaded all the same";
  // Reloading: 8 ticks take 4 off the timer.
  Craft(3, 0, 0, 2000, 0);
  // The target is in range now, but the timer still holds 236 from the first call.
  static_updatemineguns(3);
  EXPECT_EQ(g_missionObjects[3].missionParts, 232);
  EXPECT_EQ(g_objectTable[44].type, 0);
  // One step from ready: this call takes off the last 4 and fires at once.
  g_missionObjects[3].missionParts = 4;
  static_updatemineguns(3);
  EXPECT_EQ(g_objectTable[44].type, 146);
  EXPECT_EQ(g_objectTable[44].prevY, 150) << "at the nearest side-0 craft";
}

TEST_F(MissionObjects, WhoseShotsPassThrough) {
  struct Case {
    const char* what;
    uint8_t genus;
    uint16_t owner;
    uint8_t iff;
    int16_t hit;
  };
  const Case cases[] = {
      {"a hit", 8, 1, 0, 1},
      {"the mine's own shot", 7, 0x3803, 1, 0},
      {"a side-1 shot through a mine", 7, 1, 1, 0},
      {"a side-1 shot through genus 8", 8, 1, 1, 0},
      {"a side-1 shot into a container", 5, 1, 1, 1},
      {"genus 10 never collides", 10, 1, 0, 0},
      {"genus 14 never collides", 14, 1, 0, 0},
  };
  // Each case has the same size and a path straight through the centre, so a 0 can come only from
  // the genus, the owner or the side.
  for (const Case& c : cases) {
    Object(c.genus, kContainer);
    Shot(50, c.owner, c.iff);
    Path(-1000, 0, 0, 1000, 0, 0);
    EXPECT_EQ(static_laserstaticcollide(50, 3), c.hit) << c.what;
  }
  // Both ends must lie within 131,072 of the object.
  Object(5, kContainer);
  // The limit itself still counts: 131,072 hits and one unit more does not. Slot 50 still holds
  // the last case's side-0 shot.
  Path(-131073, 0, 0, 1000, 0, 0);
  EXPECT_EQ(static_laserstaticcollide(50, 3), 0);
  Path(-131072, 0, 0, 1000, 0, 0);
  EXPECT_EQ(static_laserstaticcollide(50, 3), 1);
}

// An object near one edge of the world, a path and a craft at the other:
// their differences pass 32 bits and are far, not wrapped.
TEST_F(MissionObjects, TheFarEdgeOfTheWorldIsFar) {
  // -32,000 is world x -8,192,000, so the gap to INT32_MAX is about 2,155,675,000. Wrapped to 32
  // bits it would turn negative and pass a plain upper limit.
  Object(5, kContainer, -32000, 0, 0);
  Shot(50, 1, 0);
  Path(INT32_MAX - 1000, 0, 0, INT32_MAX, 0, 0);
  EXPECT_EQ(static_laserstaticcollide(50, 3), 0);
  Object(7, kSmallMine, -32000, 0, 0);
  Craft(1, 0, INT32_MAX, 0, 0);
  static_updatemineguns(3);
  EXPECT_EQ(g_objectTable[44].type, 0) << "no target within range";
}

TEST_F(MissionObjects, LargeStructuresAreTestedInTheirModelsAxes) {
  // The model is long along its y (the structure's forward axis) and thin
  // along its z (up).
  GiveModel({500, 2000, 100});
  Object(5, kStructure);
  Shot(50, 1, 0);
  // The box reaches 500 along x, 2,000 along y and 100 along z. With x and y swapped, this path at
  // 1,500 would miss.
  Path(-3000, 1500, 0, 3000, 1500, 0);
  EXPECT_EQ(static_laserstaticcollide(50, 3), 1) << "1,500 along the long axis is inside";
  Path(-3000, 0, 300, 3000, 0, 300);
  EXPECT_EQ(static_laserstaticcollide(50, 3), 0) << "300 above is outside the thin one";
  Path(-3000, 2500, 0, 3000, 2500, 0);
  EXPECT_EQ(static_laserstaticcollide(50, 3), 0);
}

TEST_F(MissionObjects, ABuoyStaysAndAContainerBreaks) {
  Object(9, kContainer, 10, 20, 30);
  KsFlightObject& shot = Shot(50, 1, 0);
  shot.rollRate = 77;
  static_laserhitstatic(50, 3);
  EXPECT_EQ(g_missionObjects[3].missionType, kContainer) << "the buoy stays";
  EXPECT_EQ(shot.type, 137);
  EXPECT_EQ(shot.genus, 13);
  // The explosion takes over the shot's own slot and moves to the object's centre.
  EXPECT_EQ(shot.x, 10 * 256);
  EXPECT_EQ(shot.z, 30 * 256);
  EXPECT_EQ(shot.rollRate, 77);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sound 17 50"}));

  g_calls.clear();
  Object(5, kContainer, 10, 20, 30);
  // The shooter has to exist here, because breaking the container credits a kill to the shot's
  // owner.
  Craft(1, 0, 0, 0, 0);
  Shot(51, 1, 0);
  static_laserhitstatic(51, 3);
  EXPECT_EQ(g_missionObjects[3].missionType, 0) << "the container is gone";
  // The old type moves into the genus field while the type becomes 0, so what stood here can still
  // be told.
  EXPECT_EQ(g_missionObjects[3].missionGenus, kContainer);
  EXPECT_TRUE(g_objectTable[51].type == 133 || g_objectTable[51].type == 134);
  EXPECT_EQ(g_craftTable[1].killsNoObject[0], 1) << "a kill without an object for the shooter";
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sound 15 51"}));
}

TEST_F(MissionObjects, BillboardFramesAreQueuedInFrontOfTheEye) {
  KsMissionObject& o = Object(5, kContainer);
  // The container type's animation script, as the bitmap table.
  static const uint16_t kScript[] = {0x8005, 0xFF00};
  // The table keeps a pointer to the script until TearDown() clears it, after this function has
  // returned; hence the static array.
  g_objectTypeAnimationScripts[kContainer] = {kScript, 2};
  // Clear() does not reset the view depth, so the test puts it back itself.
  const int32_t savedZ = g_objectViewZ;
  g_objectViewZ = 1000;
  static_drawstaticobject(3);
  EXPECT_EQ(g_billboardObjectOrTypeIndex, 0x3803);
  ASSERT_EQ(g_sceneBillboardQueueCount, 1);
  const AnimBitmapDraw& queued = g_sceneBillboardQueue[0];
  EXPECT_EQ(queued.reference, 0x3803);
  EXPECT_EQ(queued.frame, 0x8005);
  EXPECT_EQ(queued.scale, 256);
  EXPECT_EQ(queued.depth, 1000);
  o.missionFrame = 1;  // above 0xFEFF: nothing
  static_drawstaticobject(3);
  o.missionFrame = 2;  // past the table
  static_drawstaticobject(3);
  o.missionFrame = 0;
  g_objectViewZ = -1;  // behind the eye
  static_drawstaticobject(3);
  // Still the one entry from the first draw: none of the last three calls queued anything.
  EXPECT_EQ(g_sceneBillboardQueueCount, 1);
  EXPECT_TRUE(g_calls.empty());
  g_objectViewZ = savedZ;
}

}  // namespace
