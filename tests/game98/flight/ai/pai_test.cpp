// The craft AI's driver and plan programs: which craft think, how a plan
// starts and runs its orders, the plan data, and the AI's distance and
// target queries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai_fixture.h"
#include "game98/flight/ai/paifight.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/world/flight.h"
#include "port/world/flight_integration.h"

using namespace vantis_test;

namespace {

using AiDriver = AiTest;

// The metric folds in one axis at a time: the larger value plus half the smaller, with the half
// truncated. For (8, 8, 0) that is 8 + 4 = 12, and the third axis adds nothing.
TEST_F(AiDriver, RoughDistanceAddsHalfTheSmallerOfEachPair) {
  const struct {
    int32_t dx, dy, dz;
    uint32_t expected;
  } cases[] = {
      {3, 4, 12, 14},          // 4 + 3/2 = 5, then 12 + 5/2
      {-3, 4, -12, 14},        // signs do not matter
      {0, 0, 0, 0},
      {10, 0, 0, 10},
      {8, 8, 0, 12},
      {0, 0, 0x1000000, 0x1000000},
      {1, 1, 1, 1},            // halves are truncated
  };
  for (const auto& c : cases) EXPECT_EQ(pai_roughmetric(c.dx, c.dy, c.dz), c.expected) << c.dx << "," << c.dy;
  ASSERT_EQ(LoadAndStart(BattleMission()), 1);
  // The same separation as the first row, now taken from two objects' positions; the result
  // arrives in a global rather than as a return value.
  Place(1, 0, 0, 0);
  Place(5, -3, 4, 12);
  pai_roughdistancebetween(1, 5);
  EXPECT_EQ(g_targetRangeScore, 14u);
}

TEST_F(AiDriver, EveryPlanProgramNamesFilledOrdersAndExistingPlans) {
  // A program is a selector byte, a maneuver byte, then pairs of order code and next plan, ended
  // by a zero order code. Each index is checked against its table here, because the driver uses
  // these bytes to look up functions and plans.
  for (uint32_t plan = 0; plan < PAI_PLANS; ++plan) {
    const uint8_t* p = g_planDataPtrs[plan];
    ASSERT_NE(p, nullptr) << plan;
    EXPECT_TRUE(p[0] == 128 || p[0] >= 249) << "selector of plan " << plan;
    EXPECT_TRUE(p[1] < PAIMAN_MANEUVERS || p[1] == 255) << "maneuver of plan " << plan;
    int pairs = 0;
    for (const uint8_t* pair = p + 2; pair[0] != 0; pair += 2, ++pairs) {
      // Stops the walk at the twelfth pair, so a program without its zero byte fails here instead
      // of reading on through memory.
      ASSERT_LT(pairs, 12) << "plan " << plan << " never ends";
      EXPECT_LT(pair[0], 70) << plan;
      EXPECT_NE(g_orderTable[pair[0]], nullptr) << plan;
      EXPECT_LT(pair[1], PAI_PLANS) << plan;
    }
  }
  // The table has no gaps up to code 69, and the two entries after it are null.
  for (uint32_t code = 0; code < 70; ++code) EXPECT_NE(g_orderTable[code], nullptr) << code;
  EXPECT_EQ(g_orderTable[70], nullptr);
  EXPECT_EQ(g_orderTable[71], nullptr);
  // A table shifted by one entry would put these elsewhere.
  const struct {
    uint32_t code;
    PaiOrderFn fn;
  } named[] = {{1, paiorder_updatecourseorder},   {5, paiorder_flyhomeorder},
               {13, paifight_scanfortargetorder}, {24, paifight_checkescortorder},
               {32, Shared_ReturnOne},            {41, paifight_AdvanceWaypointIfProgressComplete},
               {47, paiorder_enterhangarorder},   {56, paiorder_rocketsonboardorder},
               {63, paifight_OrderHasNoRemainingTargets}, {66, paiorder_avoidstarshiporder},
               {69, paiorder_TargetGroupsHaveArrived}};
  // Spot checks spread from the start of the table to its end, so a shift beginning anywhere
  // before the last code shows up in at least one of them.
  for (const auto& n : named) EXPECT_EQ(g_orderTable[n.code], n.fn) << n.code;
  EXPECT_EQ(g_maneuverFunctions[PAIMAN_FOLLOW_LEADER], paiman_followleadermaneuver);
  EXPECT_EQ(g_maneuverFunctions[PAIMAN_WARHEAD_ATTACK], paiman_attackmaneuver);
  EXPECT_EQ(g_maneuverInitFunctions[PAIMAN_EVASIVE_DIVE], paiman_initsplitsdivemaneuver);
  EXPECT_EQ(g_maneuverInitFunctions[PAIMAN_AVOID_STARSHIP], paiman_initavoidstarshipmaneuver);
  EXPECT_EQ(g_aiPlanStatusMessageIds[43], 144);  // looking for craft to capture
  EXPECT_EQ(g_aiPlanStatusMessageIds[69], 154);
}

// Plan 19 (an evasive split-S dive) switches to plan 9 once its roll and
// pitch are done; only the craft the driver runs switch.
TEST_F(AiDriver, RunsOnlyLiveAiCraftWhoseCountdownRanOut) {
  ASSERT_EQ(LoadAndStart(BattleMission()), 1);
  // Every craft gets the same plan with its maneuver already finished: roll state 4 and pitch
  // state 3 are what the dive waits for. One run of the driver would therefore move any of them to
  // plan 9, and a craft still on plan 19 must have been skipped. Slots 2 to 6 then each get one
  // reason to be skipped, while slot 1 stays eligible.
  for (uint16_t slot = 1; slot <= 6; ++slot) {
    KsCraftState& c = g_craftTable[slot];
    c.aiPlan = 19;
    c.aiManeuver = PAIMAN_EVASIVE_DIVE;
    c.rollState = 4, c.pitchState = 3;
    c.aiCountdown = 0;
  }
  g_objectTable[2].type = 0;                         // free
  g_objectTable[3].kind = 1;                         // not run by the AI
  g_craftTable[4].craftStatus = PAI_MODE_DYING;      // spinning down
  g_craftTable[5].craftStatus = PAI_MODE_EXPLODING;  // exploding
  g_craftTable[6].aiCountdown = 5;                   // not yet
  pai_updateplaneai();
  EXPECT_EQ(g_craftTable[1].aiPlan, 9);
  // The countdown was zero before the run, so a nonzero think interval found here was loaded by
  // the driver.
  EXPECT_EQ(g_craftTable[1].aiCountdown, (uint16_t)g_craftTable[1].aiWait) << "reloaded after the run";
  for (uint16_t slot = 2; slot <= 6; ++slot) EXPECT_EQ(g_craftTable[slot].aiPlan, 19) << slot;
  EXPECT_EQ(g_craftTable[6].aiCountdown, 5) << "a waiting craft keeps its countdown";
  // The player's craft holds plan 0, which has no orders.
  EXPECT_EQ(g_craftTable[0].aiPlan, 0);
}

TEST_F(AiDriver, APairWithoutNextPlanRunsOnAndLaterPairsStillCount) {
  ASSERT_EQ(LoadAndStart(BattleMission()), 1);
  // Order 32 always holds: the first pair (next plan 0) does not switch,
  // the second does.
  uint8_t program[] = {255, 255, 32, 0, 32, 47, 0};
  // The program is a local array, so the table's own pointer is kept and put back right after the
  // call, before the array goes out of scope.
  const uint8_t* saved = g_planDataPtrs[66];
  g_planDataPtrs[66] = program;
  KsCraftState& c = Select(1);
  c.aiPlan = 66;
  pai_updatecraftplan();
  g_planDataPtrs[66] = saved;
  // Reaching plan 47 takes both steps: the first pair must hold without ending the walk, and the
  // second must still be evaluated.
  EXPECT_EQ(c.aiPlan, 47);
  EXPECT_EQ(c.aiManeuver, PAIMAN_CRUISE) << "plan 47 started";
}

TEST_F(AiDriver, PlanStartChoosesTheTargetBySelector) {
  MissionFile mission = BattleMission();
  MissionGroup& blue = mission.groups[1];
  // Each point gets its own x, so that the resolved target position tells which point was chosen.
  blue.x[2] = 10, blue.enabled[2] = 1;
  blue.x[4] = 20, blue.x[5] = 30, blue.x[6] = 40;
  ASSERT_EQ(LoadAndStart(mission), 1);
  // A waypoint target is 0x8000 plus the point number. Selector 252 takes the craft's current
  // waypoint, 253 takes point 4 and 254 point 6, each falling back to point 0 when the point is
  // not enabled. Selectors 249 and 250 take points 4 and 5 without looking at the enabled flag, as
  // their rows leave every flag in the table false.
  const struct {
    uint8_t selector;
    uint8_t waypoint;
    bool four, six;
    uint16_t expected;
  } cases[] = {
      {252, 2, false, false, 0x8002}, {252, 3, false, false, 0x8000},  // point 3 is not enabled
      {253, 1, true, false, 0x8004},  {253, 1, false, false, 0x8000},
      {254, 1, false, true, 0x8006},  {254, 1, false, false, 0x8000},
      {249, 1, false, false, 0x8004}, {250, 1, false, false, 0x8005},
      {255, 1, true, true, 0x1234},   // keeps the target
  };
  for (const auto& k : cases) {
    g_missionFlightGroups[1].pointEnabled[4] = k.four;
    g_missionFlightGroups[1].pointEnabled[6] = k.six;
    uint8_t program[] = {k.selector, 255, 0};
    const uint8_t* saved = g_planDataPtrs[66];
    g_planDataPtrs[66] = program;
    KsCraftState& c = Select(2);
    c.aiPlan = 66;
    // A value that no selector produces, so it survives only if the plan start leaves the target
    // alone.
    c.aiTarget = 0x1234;
    c.aiWaypoint = k.waypoint;
    // These start away from the values expected below, so the checks prove that the plan start
    // writes them.
    c.aiManeuverTimer2 = 99;
    c.attacker = 7;
    c.aiCountdown = 0;
    pai_initplan(2);
    g_planDataPtrs[66] = saved;
    EXPECT_EQ(c.aiTarget, k.expected) << (int)k.selector << " " << (int)k.waypoint;
    // With selector 255 the target is the made-up 0x1234, which has no position worth comparing.
    if (k.selector != 255) {
      create_getworldposition(k.expected, 1);
      EXPECT_EQ(c.aiTargetX, g_resolvedWorldX) << (int)k.selector;
    }
    EXPECT_EQ(c.aiManeuverTimer2, 0);
    EXPECT_EQ(c.attacker, 255);
    EXPECT_EQ(c.aiCountdown, (uint16_t)c.aiWait);
  }
}

TEST_F(AiDriver, WorthinessOfTargets) {
  ASSERT_EQ(LoadAndStart(BattleMission()), 1);
  // Mission objects are referred to as 0x3800 plus their index, so these two rows are 0x3803 and
  // 0x3804. An object type of zero means the entry is empty.
  g_missionObjects[3].missionType = 9;
  g_missionObjects[4].missionType = 0;
  g_objectTable[40].type = 143;  // a projectile
  // Damage equal to the full hull strength already counts as doomed. The player's craft gets the
  // same damage below to show that it is exempt.
  g_craftTable[5].hullDamage = g_craftTable[5].hullStrength;
  g_craftTable[0].hullDamage = g_craftTable[0].hullStrength;  // the player
  g_craftTable[6].craftStatus = PAI_MODE_UNTARGETABLE;
  // The craft is passed over once its jump has begun, which maneuver state 1 marks.
  g_craftTable[7].aiManeuver = PAIMAN_INTO_HYPERSPACE, g_craftTable[7].aiManeuverState = 1;
  const struct {
    uint16_t reference;
    int expected;
  } cases[] = {
      {255, 0},    {0x3803, 1}, {0x3804, 0}, {40, 1}, {41, 0},  // projectile slots: occupied or free
      {1, 1},      {5, 0},                                       // damage at the doomed level
      {0, 1},                                                    // the player's craft, whatever its damage
      {6, 0},      {7, 0},      {20, 0},                         // free craft slot
  };
  for (const auto& c : cases) EXPECT_EQ(pai_worthytarget(c.reference), c.expected) << c.reference;
}

TEST_F(AiDriver, AttackRangeGrowsWithSkillAndByAThirdWhenWide) {
  ASSERT_EQ(LoadAndStart(BattleMission()), 1);
  KsCraftState& c = Select(1);
  Place(1, 0, 0, 0);
  const struct {
    uint16_t skill;
    int wide;
    // The limit itself is out of range: 2,560 x 256 is 655,360, so 655,359 is the last distance to
    // pass. The extra third is truncated before scaling, 2,560 / 3 giving 853.
    int32_t inside;  // the last distance that passes
  } cases[] = {
      {0, 0, 655359},                   // 2,560 x 256
      {0, 1, (2560 + 853) * 256 - 1},  // a third more
      {0xFFFF, 0, 983039},              // up to 3,840 x 256
  };
  for (const auto& k : cases) {
    c.skill = k.skill;
    // The target lies on one axis, where the rough distance equals the coordinate, so a single
    // unit separates the two checks.
    Place(5, k.inside, 0, 0);
    EXPECT_EQ(pai_checktargetforattack(1, 5, k.wide), 1) << k.skill << " " << k.wide;
    Place(5, k.inside + 1, 0, 0);
    EXPECT_EQ(pai_checktargetforattack(1, 5, k.wide), 0) << k.skill << " " << k.wide;
  }
  g_craftTable[5].craftStatus = PAI_MODE_DYING;
  // Well inside every range above, so only the target's state can turn it down.
  Place(5, 100, 0, 0);
  EXPECT_EQ(pai_checktargetforattack(1, 5, 0), 0) << "unworthy at any range";
}

TEST_F(AiDriver, SkillTiers) {
  // The tiers are uneven: the lower half of the skill range is tier 0, and the upper half is split
  // into two equal quarters at 0xC000. Each row pair sits on the two sides of a boundary.
  const struct {
    uint16_t skill;
    uint8_t tier;
  } cases[] = {{0, 0}, {0x7FFF, 0}, {0x8000, 1}, {0xBFFF, 1}, {0xC000, 2}, {0xFFFF, 2}};
  for (const auto& c : cases) EXPECT_EQ(pai_getprof(c.skill), c.tier) << c.skill;
}

// ---------------------------------------------------------------------------
// The battle of the fixture mission, flown through the AI, the weapons, the
// dynamics and the movement.

uint64_t Hash(uint64_t hash, const void* bytes, size_t size) {
  // Mixes in one byte at a time, so both the values and their order count. Passing in an earlier
  // result continues that hash over a second block. The unsigned multiplication wraps on overflow,
  // which is well defined.
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

class AiBattle : public AiTest {
 protected:
  struct Flown {
    std::vector<uint64_t> hashes;  // the object table after every frame
    int attacking_frames = 0;      // frames in which some craft flew an attack
    int shots = 0;                 // projectile slots that came to life
    int plan_changes = 0;
  };
  Flown Fly(uint16_t seed) {
    Flown f;
    // The seed is set before the mission is loaded, so loading and flying both start from the same
    // random state.
    Seed(seed, 1);
    EXPECT_EQ(LoadAndStart(BattleMission()), 1);
    KsFlightIntegration_ClearAll();
    uint8_t plans[FLIGHTOBJ_CRAFT];
    // Taken after the start, so the plans the mission assigns do not count as changes.
    for (uint32_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) plans[s] = g_craftTable[s].aiPlan;
    for (int frame = 0; frame < 2000; ++frame) {
      bool live[FLIGHTOBJ_SLOTS];
      // Noted before the frame, so that a slot filled during it can be told from one already in
      // use. A slot freed and filled again within one frame is not counted.
      for (uint32_t s = 0; s < FLIGHTOBJ_SLOTS; ++s) live[s] = g_objectTable[s].type != 0;
      Frame();
      bool attacking = false;
      for (uint32_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
        uint8_t m = g_craftTable[s].aiManeuver;
        // A free slot can still hold the maneuver of the craft that left it, so the object must be
        // live too.
        attacking = attacking || (g_objectTable[s].type != 0 && (m == PAIMAN_ATTACK || m == PAIMAN_SETUP_ATTACK));
        f.plan_changes += g_craftTable[s].aiPlan != plans[s];
        plans[s] = g_craftTable[s].aiPlan;
      }
      for (uint32_t s = 28; s < 76; ++s) f.shots += !live[s] && g_objectTable[s].type != 0;
      f.attacking_frames += attacking;
      // Both tables go into one hash, the craft continuing from the objects. The object rows hold
      // pointers to their state, so the hashes are compared only with others from the same process
      // and are not kept as constants.
      uint64_t hash = Hash(14695981039346656037ull, g_objectTable, sizeof g_objectTable);
      f.hashes.push_back(Hash(hash, g_craftTable, sizeof g_craftTable));
    }
    return f;
  }
};

TEST_F(AiBattle, TwoFlightsFromOneSeedAreTheSameFrameByFrame) {
  const Flown first = Fly(0x2468);
  const Flown second = Fly(0x2468);
  // Guards the loop and the later back() call, and shows that no frame was left out.
  ASSERT_EQ(first.hashes.size(), 2000u);
  for (size_t frame = 0; frame < first.hashes.size(); ++frame)
    ASSERT_EQ(first.hashes[frame], second.hashes[frame]) << "frame " << frame;
  // A real battle: the groups switched plans, attacked and fired.
  EXPECT_GT(first.plan_changes, 40);
  // The thresholds are loose lower bounds. They guard against two identical flights in which
  // nothing happened, which would pass the frame comparison as well.
  EXPECT_GT(first.attacking_frames, 1000);
  EXPECT_GT(first.shots, 40);
  const Flown other = Fly(0x1357);
  // If the seed had no effect, the comparison above would prove nothing about it.
  EXPECT_NE(other.hashes.back(), first.hashes.back()) << "another seed, another battle";
}

}  // namespace
