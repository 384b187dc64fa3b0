// The craft AI's maneuvers over the built battle mission: the steering
// primitives, the fire-solution lead, the combat and evasive maneuvers, and
// the station keeping, boarding, hangar and hyperspace maneuvers, stepped
// directly or flown through the dynamics and movement frame after frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ai_fixture.h"
#include "game98/flight/flight.h"
#include "game98/render/trig2.h"
#include "port/flight/flight_types.h"

using namespace vantis_test;

namespace {

// Slots in the object and craft tables: most tests steer kBlue, with kRed as its target or as the
// starship.
constexpr uint16_t kBlue = 1, kRed = 5;

class AiManeuvers : public AiTest {
 protected:
  // The base fixture comes first because the mission loads into what it sets up. A failed load is
  // fatal here, so no test body runs without its craft.
  void SetUp() override {
    AiTest::SetUp();
    ASSERT_EQ(LoadAndStart(BattleMission()), 1);
  }
  // Puts the real plan 66 back before the base teardown; a null pointer means Fly never replaced
  // it.
  void TearDown() override {
    if (saved_program_) g_planDataPtrs[66] = saved_program_;
    AiTest::TearDown();
  }
  // The craft flies `maneuver` under a plan that only steps it, so the
  // driver's runs go on with it.
  KsCraftState& Fly(uint16_t slot, uint8_t maneuver) {
    // Saved on the first call only: a second Fly would otherwise record kStepOnly as the original,
    // and TearDown would restore the wrong plan.
    if (!saved_program_) saved_program_ = g_planDataPtrs[66];
    g_planDataPtrs[66] = kStepOnly;
    KsCraftState& c = Select(slot);
    c.aiPlan = 66;
    c.aiManeuver = maneuver;
    // Takes no craft or maneuver, so Select and the write to aiManeuver have to come before it.
    paiman_initmaneuver();
    return c;
  }
  // trig2_ctop leaves its result in a global, which is read before another conversion can
  // overwrite it.
  static uint32_t Distance(int32_t x, int32_t y, int32_t z, uint16_t slot) {
    const KsFlightObject& o = g_objectTable[slot];
    trig2_ctop(o.x - x, o.y - y, o.z - z);
    return g_trig2PolarDistance;
  }
  // Static because g_planDataPtrs holds a pointer to it after Fly has returned.
  static constexpr uint8_t kStepOnly[5] = {255, 255, 1, 0, 0};
  const uint8_t* saved_program_ = nullptr;
};

// The limit is 768 units either way, measured in 16 bits: from 0x0100 to 0xFE00 is 256 + 512 = 768
// across north, so it still counts as near. A near heading is written straight to the object
// (state 3); at 769 the object stays put and the turn gets its rate (state 2).
TEST_F(AiManeuvers, ANearHeadingIsTakenAtOnceAFarOneTurnedTo) {
  const struct {
    uint16_t heading, desired;
    uint8_t mode;
  } cases[] = {
      {0x1000, 0x1000 + 768, 3}, {0x1000, 0x1000 + 769, 2}, {0x1000, 0x1000 - 768, 3},
      {0x0100, 0xFE00, 3},  // across north
      {0x0000, 0x8000, 2},
  };
  for (const auto& k : cases) {
    KsCraftState& c = Select(kBlue);
    Place(kBlue, 0, 0, 0, k.heading);
    c.headingTarget = k.desired;
    // A value unlike 0x9000, so the far cases prove that the rate was written.
    c.headingRate = 1;
    paiman_setturn(0x9000);
    EXPECT_EQ(c.headingState, k.mode) << k.heading << " to " << k.desired;
    if (k.mode == 3) {
      EXPECT_EQ(g_objectTable[kBlue].heading, k.desired);
      EXPECT_EQ(g_objectTable[kBlue].orientStale, 1);
    } else {
      EXPECT_EQ(g_objectTable[kBlue].heading, k.heading);
      EXPECT_EQ(c.headingRate, 0x9000);
    }
  }
}

TEST_F(AiManeuvers, TheLeadIsZeroAgainstAStoppedTargetAndAMissionObject) {
  KsCraftState& c = Select(kBlue);
  Place(kBlue, 0, 0, 0);
  Place(kRed, 5000, 90000, 300);
  g_objectTable[kRed].speed = 0;
  paiman_calcplanelead(kRed);
  EXPECT_EQ(c.aiTargetX, 5000);
  EXPECT_EQ(c.aiTargetY, 90000);
  EXPECT_EQ(c.aiTargetZ, 300);
  g_missionObjects[2].missionType = 9;
  g_missionObjects[2].missionX = 3, g_missionObjects[2].missionY = -4;
  // 0x3800 plus the index names a mission object, here number 2. Its coordinates are scaled by 256
  // into world units: 3 becomes 768 and -4 becomes -1024.
  paiman_calcplanelead(0x3802);
  EXPECT_EQ(c.aiTargetX, 3 * 256);
  EXPECT_EQ(c.aiTargetY, -4 * 256);
}

// At heading 0 the craft faces +y, so (40000, 0) lies a quarter turn off and (3000, 40000) only
// about 4 degrees. Only genus 4 with the large error cuts its throttle; the others get the order's
// half power, 0x8000.
TEST_F(AiManeuvers, AStarshipCruisingOffCourseStopsItsEnginesToTurn) {
  const struct {
    uint16_t bearing_x, bearing_y;  // aim point
    uint8_t genus;
    bool stopped;
  } cases[] = {{40000, 0, 4, true}, {40000, 0, 0, false}, {3000, 40000, 4, false}};
  for (const auto& k : cases) {
    KsCraftState& c = Select(kRed);
    Place(kRed, 0, 0, 0, 0);
    g_objectTable[kRed].genus = k.genus;
    c.orderParameter = 4;  // half power
    c.aiTargetX = k.bearing_x, c.aiTargetY = k.bearing_y, c.aiTargetZ = 0;
    // A timer that has run out lets the course check happen in this very call, which then sets it
    // to 1180 again.
    c.aiManeuverTimer2 = 0;
    paiman_cruisemaneuver();
    EXPECT_EQ(c.engineThrottle[0], k.stopped ? 0 : 0x8000) << k.bearing_x << " genus " << (int)k.genus;
    EXPECT_EQ(c.aiManeuverTimer2, 1180);
  }
}

TEST_F(AiManeuvers, CruisingReachesItsWaypointAndTakesTheNext) {
  // Home plan 9 loops the route: point 1, then 2 (disabled), back to 1.
  KsCraftState& c = Select(kBlue);
  c.aiWaypoint = 1;
  c.aiTarget = 0x8001;
  // Fills aiTargetX and aiTargetY from waypoint 1 (0x8000 plus its number), which the next line
  // needs to place the craft just short of the point.
  pai_settarget();
  Place(kBlue, c.aiTargetX, c.aiTargetY - 0x3FFF, 0);
  paiman_cruisemaneuver();
  EXPECT_EQ(c.aiWaypoint, 1);
  EXPECT_EQ(c.aiTarget, 0x8001) << "the second point is disabled: back to the first";
  // Home plans 1, 3 and 61 run their route once and leave by the exit point.
  c.aiOrderPlan = 3;
  c.aiWaypoint = 3;
  paiman_gonextwaypoint(kBlue);
  EXPECT_EQ(c.aiWaypoint, 6);
  EXPECT_EQ(c.aiTarget, PAI_EXIT_WAYPOINT);
}

// The distance limits are strict: 5120 holds the attack and 5119 ends it, and for this starship
// 0x4000 holds and 0x3FFF ends it. Four hits end it even at 50000. State 0 is the run in and state
// 1 the break-off, and the maneuver returns 1 only once the break-off's timer is empty.
TEST_F(AiManeuvers, AnAttackPassBreaksOffInsideItsDistanceOrAfterItsHits) {
  const struct {
    const char* what;
    int32_t distance;
    uint8_t genus;
    uint8_t hits;
    bool breaks;
  } cases[] = {
      {"a fighter at the break-off distance", 5120, 0, 0, false},
      {"a fighter inside it", 5119, 0, 0, true},
      {"hit too often", 50000, 0, 4, true},
      {"a starship seen end on, far", 0x4000, 4, 0, false},
      {"a starship inside its distance", 0x3FFF, 4, 0, true},
  };
  for (const auto& k : cases) {
    KsCraftState& c = Select(kBlue);
    Place(kBlue, 0, 0, 0, 0);
    Place(kRed, 0, k.distance, 0, 0);  // flying the same way
    g_objectTable[kRed].genus = k.genus;
    c.aiManeuver = PAIMAN_ATTACK;
    c.aiManeuverState = 0;
    c.aiTarget = kRed;
    c.hitCount = k.hits;
    // Pass counter, lock and warhead count start nonzero so that their change at the break-off can
    // be seen.
    c.passCounter = 1;
    c.lockTimer = 300;
    c.warheadsThisPass = 1;
    EXPECT_EQ(paiman_attackmaneuver(), 0) << k.what;
    EXPECT_EQ(c.aiManeuverState, k.breaks ? 1 : 0) << k.what;
    if (!k.breaks) continue;
    EXPECT_EQ(c.passCounter, 2) << k.what;
    EXPECT_EQ(c.lockTimer, 0);
    EXPECT_EQ(c.warheadsThisPass, 0);
    uint16_t turn = (uint16_t)(c.headingTarget - 0);
    // Folds a turn to either side into one size: 0xD000, a left turn, becomes 0x3000. The craft's
    // own heading is 0, so the target heading is itself the turn.
    uint16_t size = turn < 0x8000 ? turn : (uint16_t)(0x10000 - turn);
    EXPECT_GE(size, 0x3000) << k.what;
    EXPECT_LE(size, 0x6FFF) << k.what;
    // The timer is a base plus up to `steps` lots of 236: 472 to 1180 for a fighter, 4720 to 6372
    // for a starship.
    const uint16_t base = k.genus == 4 ? 4720 : 472, steps = k.genus == 4 ? 7 : 3;
    EXPECT_GE(c.aiManeuverTimer, base) << k.what;
    EXPECT_LE(c.aiManeuverTimer, base + steps * 236) << k.what;
    EXPECT_EQ(paiman_attackmaneuver(), 0) << "the break-off runs its timer";
    c.aiManeuverTimer = 0;
    EXPECT_EQ(paiman_attackmaneuver(), 1) << k.what;
  }
}

TEST_F(AiManeuvers, EvasiveManeuversFinishByTheirOwnRules) {
  // The two split-S dives are one maneuver.
  EXPECT_EQ(g_maneuverInitFunctions[PAIMAN_SPLIT_S_DIVE], g_maneuverInitFunctions[PAIMAN_EVASIVE_DIVE]);
  EXPECT_EQ(g_maneuverFunctions[PAIMAN_SPLIT_S_DIVE], g_maneuverFunctions[PAIMAN_EVASIVE_DIVE]);
  KsCraftState& c = Select(kBlue);
  Place(kBlue, 0, 0, 0);
  c.aiManeuver = PAIMAN_EVASIVE_DIVE;
  paiman_initmaneuver();
  EXPECT_EQ(c.rollTarget, 0x8000);
  EXPECT_EQ(c.pitchContinuous, 1) << "over the top";
  EXPECT_GE(c.pitchTarget, 0x4000);
  EXPECT_LE(c.pitchTarget, 0x7FFF);
  EXPECT_EQ(paiman_splitsmaneuver(), 0);
  // No dynamics run in this test, so the values of a finished roll (4) and a finished pitch (3)
  // are written by hand.
  c.rollState = 4, c.pitchState = 3;
  EXPECT_EQ(paiman_splitsmaneuver(), 1);

  c.aiManeuver = PAIMAN_SCISSORS;
  paiman_initmaneuver();
  EXPECT_EQ(c.rollState, 3) << "keeps rolling";
  uint16_t heading = c.headingTarget;
  // Two timers work here: aiManeuverTimer2 at 0 reverses the heading and starts again at 944,
  // while aiManeuverTimer at 0 ends the maneuver and its roll.
  c.aiManeuverTimer2 = 0;
  EXPECT_EQ(paiman_scissorsmaneuver(), 0);
  EXPECT_EQ(c.headingTarget, (uint16_t)(heading + 0x8000)) << "the scissors reverse";
  EXPECT_EQ(c.aiManeuverTimer2, 944);
  c.aiManeuverTimer = 0;
  EXPECT_EQ(paiman_scissorsmaneuver(), 1);
  EXPECT_EQ(c.rollState, 4);

  c.aiManeuver = PAIMAN_IMMELMANN;
  paiman_initmaneuver();
  // Each stage waits for one axis: a finished pitch starts the loop, a second finished pitch leads
  // to state 2, and a finished roll ends the maneuver.
  c.pitchState = 3;
  EXPECT_EQ(paiman_immelmannmaneuver(), 0);
  EXPECT_EQ(c.aiManeuverState, 1);
  EXPECT_EQ(c.pitchContinuous, 1) << "the loop";
  c.pitchState = 3;
  EXPECT_EQ(paiman_immelmannmaneuver(), 0);
  EXPECT_EQ(c.aiManeuverState, 2);
  c.rollState = 4;
  EXPECT_EQ(paiman_immelmannmaneuver(), 1);
}

// The push already in pushZ decides the next side: 0 gives a negative push, and a negative one
// gives a positive push, with a size from 50 to 81 both times.
TEST_F(AiManeuvers, AJinkAlternatesItsSideways) {
  KsCraftState& c = Select(kBlue);
  Place(kBlue, 0, 0, 0, 0x2000);
  c.pushZ = 0;
  paiman_setjink(kBlue);
  EXPECT_LE(c.pushZ, -50);
  EXPECT_GE(c.pushZ, -81);
  // Start minus target, so a turn to the left comes out positive: a target of 0x1E80 gives 384.
  uint16_t away = (uint16_t)(0x2000 - c.headingTarget);
  EXPECT_GE(away, 384);
  EXPECT_LE(away, 384 + 255);
  paiman_setjink(kBlue);
  EXPECT_GE(c.pushZ, 50);
  EXPECT_LE(c.pushZ, 81);
}

TEST_F(AiManeuvers, ACraftRunningAwayGetsFartherFromItsAimPoint) {
  KsCraftState& c = Fly(kBlue, PAIMAN_RUN_AWAY);
  (void)c;
  Place(kBlue, 0, 0, 0, 0x4000);
  KsCraftState& craft = Select(kBlue);
  craft.aiTargetX = 0, craft.aiTargetY = 20000, craft.aiTargetZ = 0;  // ahead and to the left
  // Fly initialised the maneuver before the craft and its aim point were in place, so it is done
  // again from the new positions.
  paiman_initmaneuver();
  uint32_t before = Distance(0, 20000, 0, kBlue);
  uint32_t last = before;
  for (int frame = 0; frame < 600; ++frame) {
    Frame();
    // The distance is compared every 100 frames, six times in all, and has to grow from each
    // sample to the next.
    if (frame % 100 == 99) {
      uint32_t now = Distance(0, 20000, 0, kBlue);
      EXPECT_GT(now, last) << frame;
      last = now;
    }
  }
  EXPECT_GT(last, before + 2000);
}

}  // namespace
