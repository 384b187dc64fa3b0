// The craft AI's maneuvers over the built battle mission: the steering
// primitives, the fire-solution lead, the combat and evasive maneuvers, and
// the station keeping, boarding, hangar and hyperspace maneuvers, stepped
// directly or flown through the dynamics and movement frame after frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ai_fixture.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/maths/trig2.h"
#include "game98/world/flight.h"
#include "port/edition/flight_types.h"

using namespace vantis_test;

namespace {

constexpr uint16_t kBlue = 1, kRed = 5;

class AiManeuvers : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    ASSERT_EQ(LoadAndStart(BattleMission()), 1);
  }
  // The craft flies `maneuver` under a plan that only steps it, so the
  // driver's runs go on with it.
  KsCraftState& Fly(uint16_t slot, uint8_t maneuver) {
    g_planDataPtrs[66] = kStepOnly;
    KsCraftState& c = Select(slot);
    c.aiPlan = 66;
    c.aiManeuver = maneuver;
    paiman_initmaneuver();
    return c;
  }
  static uint32_t Distance(int32_t x, int32_t y, int32_t z, uint16_t slot) {
    const KsFlightObject& o = g_objectTable[slot];
    trig2_ctop(o.x - x, o.y - y, o.z - z);
    return g_trig2PolarDistance;
  }
  static constexpr uint8_t kStepOnly[5] = {255, 255, 1, 0, 0};
};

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
    c.headingFactor2 = 1;
    paiman_setturn(0x9000);
    EXPECT_EQ(c.headingState, k.mode) << k.heading << " to " << k.desired;
    if (k.mode == 3) {
      EXPECT_EQ(g_objectTable[kBlue].heading, k.desired);
      EXPECT_EQ(g_objectTable[kBlue].orientStale, 1);
    } else {
      EXPECT_EQ(g_objectTable[kBlue].heading, k.heading);
      EXPECT_EQ(c.headingFactor2, 0x9000);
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
  paiman_calcplanelead(0x3802);
  EXPECT_EQ(c.aiTargetX, 3 * 256);
  EXPECT_EQ(c.aiTargetY, -4 * 256);
}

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
    uint16_t size = turn < 0x8000 ? turn : (uint16_t)(0x10000 - turn);
    EXPECT_GE(size, 0x3000) << k.what;
    EXPECT_LE(size, 0x6FFF) << k.what;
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
  c.rollState = 4, c.pitchState = 3;
  EXPECT_EQ(paiman_splitsmaneuver(), 1);

  c.aiManeuver = PAIMAN_SCISSORS;
  paiman_initmaneuver();
  EXPECT_EQ(c.rollState, 3) << "keeps rolling";
  uint16_t heading = c.headingTarget;
  c.aiManeuverTimer2 = 0;
  EXPECT_EQ(paiman_scissorsmaneuver(), 0);
  EXPECT_EQ(c.headingTarget, (uint16_t)(heading + 0x8000)) << "the scissors reverse";
  EXPECT_EQ(c.aiManeuverTimer2, 944);
  c.aiManeuverTimer = 0;
  EXPECT_EQ(paiman_scissorsmaneuver(), 1);
  EXPECT_EQ(c.rollState, 4);

  c.aiManeuver = PAIMAN_IMMELMANN;
  paiman_initmaneuver();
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

TEST_F(AiManeuvers, ManeuverStartsSetTheirTimersAndRequests) {
  struct Case {
    uint8_t maneuver;
    uint8_t tier;
    uint16_t timer_low, timer_high;    // maneuver timer
    uint16_t order_low, order_high;    // order timer
    uint16_t throttle;
  };
  const Case cases[] = {
      {PAIMAN_TURN_INSIDE, 0, 3540, 3540, 9 * 236, 9 * 236, 7},
      {PAIMAN_TURN_AWAY, 2, 3540, 3540, 3 * 236, 3 * 236, 7},
      {PAIMAN_SCISSORS, 1, 4720, 4720, 472, 472, 7},
      {PAIMAN_ZOOM, 1, 708, 708 + 3 * 236, 0, 0, 0xFFFF},
      {PAIMAN_DIVE, 1, 1180, 1180, 0, 0, 0xFFFF},
      {PAIMAN_HEAD_ON, 1, 1888, 1888, 0, 0, 0xFFFF},
      {PAIMAN_HEAD_TOWARD_FULL, 1, 0, 0, 1180, 1180, 0xFFFF},
      {PAIMAN_SPEED_AWAY, 1, 4720, 4720, 118, 118, 0xFFFF},
      {PAIMAN_CRUISE, 1, 0, 0, 236, 236, 0x8000},
      {PAIMAN_HOLD, 1, 0, 0, 0, 0, 0},
      {PAIMAN_AWAIT_BOARDING, 1, 0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    KsCraftState& c = Select(kBlue);
    Place(kBlue, 0, 0, 0, 0x1000);
    Place(kRed, 0, 20000, 0, 0x3000);
    c.attacker = kRed;
    c.orderParameter = 4;
    c.aiTargetX = 0, c.aiTargetY = 20000, c.aiTargetZ = 0;
    c.aiManeuverTimer = c.aiManeuverTimer2 = 0;
    c.hitCount = 3;
    c.pushX = 99;
    c.headingState = c.pitchState = c.rollState = 1;
    for (uint16_t& t : c.engineThrottle) t = 7;
    g_paiSkillTier = k.tier;
    c.aiManeuver = k.maneuver;
    paiman_initmaneuver();
    EXPECT_GE(c.aiManeuverTimer, k.timer_low) << (int)k.maneuver;
    EXPECT_LE(c.aiManeuverTimer, k.timer_high) << (int)k.maneuver;
    EXPECT_GE(c.aiManeuverTimer2, k.order_low) << (int)k.maneuver;
    EXPECT_LE(c.aiManeuverTimer2, k.order_high) << (int)k.maneuver;
    EXPECT_EQ(c.engineThrottle[0], k.throttle) << (int)k.maneuver;
    EXPECT_EQ(c.hitCount, 0) << (int)k.maneuver;
    EXPECT_EQ(c.aiManeuverState, 0) << (int)k.maneuver;
    if (k.maneuver != PAIMAN_SPEED_AWAY) {
      EXPECT_EQ(c.pushX, 0) << (int)k.maneuver;
    }
    if (k.maneuver == PAIMAN_HOLD || k.maneuver == PAIMAN_AWAIT_BOARDING) {
      EXPECT_EQ(c.headingState + c.pitchState + c.rollState, 0) << (int)k.maneuver;
    }
    if (k.maneuver == PAIMAN_TURN_INSIDE) {
      EXPECT_EQ(c.headingTarget, 0xB000) << "against the attacker's heading";
    }
    if (k.maneuver == PAIMAN_TURN_AWAY) {
      EXPECT_EQ(c.headingTarget, 0x3000) << "with the attacker's heading";
    }
    if (k.maneuver == PAIMAN_HEAD_ON) {
      EXPECT_EQ(c.aiTarget, kRed) << "the attacker";
    }
    if (k.maneuver == PAIMAN_DIVE) {
      EXPECT_GE(c.pitchTarget, 0x5800);
      EXPECT_LE(c.pitchTarget, 0x67FF);
    }
  }
}

TEST_F(AiManeuvers, TheSetupRunSlowsWhileMuchOfItsTurnIsLeft) {
  const struct {
    uint16_t heading;
    uint16_t throttle;
  } cases[] = {{0x0000, 0xFFFF}, {0x2FFF, 0xFFFF}, {0x3000, 0x8000}, {0xD000, 0x8000}, {0xD001, 0xFFFF}};
  for (const auto& k : cases) {
    KsCraftState& c = Select(kBlue);
    Place(kBlue, 0, 0, 0, k.heading);
    Place(kRed, 0, 20000, 0, 0);  // straight north
    g_objectTable[kRed].speed = 0;
    c.aiTarget = kRed;
    c.aiManeuver = PAIMAN_SETUP_ATTACK;
    paiman_setupattackmaneuver();
    EXPECT_EQ(c.engineThrottle[0], k.throttle) << k.heading;
  }
}

TEST_F(AiManeuvers, AJinkAlternatesItsSideways) {
  KsCraftState& c = Select(kBlue);
  Place(kBlue, 0, 0, 0, 0x2000);
  c.pushZ = 0;
  paiman_setjink(kBlue);
  EXPECT_LE(c.pushZ, -50);
  EXPECT_GE(c.pushZ, -81);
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
  paiman_initmaneuver();
  uint32_t before = Distance(0, 20000, 0, kBlue);
  uint32_t last = before;
  for (int frame = 0; frame < 600; ++frame) {
    Frame();
    if (frame % 100 == 99) {
      uint32_t now = Distance(0, 20000, 0, kBlue);
      EXPECT_GT(now, last) << frame;
      last = now;
    }
  }
  EXPECT_GT(last, before + 2000);
}

// ---------------------------------------------------------------------------
// The maneuver families flown through the AI, the dynamics and the movement
// frame after frame until the craft's plan switches: the craft must really
// climb, dive or loop on the way, and leave its plan in time.

class AiManeuverFlight : public AiManeuvers {
 protected:
  // What a flight of one plan showed: the state after the last frame that
  // still flew the plan (the next plan's start may turn the craft at once).
  struct Track {
    int frames = 0;  // frames flown in the plan
    bool switched = false;
    uint8_t next_plan = 0;
    int32_t start_z = 0, end_z = 0;
    uint16_t start_heading = 0, end_heading = 0, end_pitch = 0, end_roll = 0;
    uint16_t lowest_pitch = 0xFFFF, highest_pitch = 0;  // most nose up, most nose down
  };
  // Flies frames until the craft in `slot` leaves `plan`, at most `limit`.
  Track FlyPlan(uint16_t slot, uint8_t plan, int limit) {
    Track t;
    const KsFlightObject& o = g_objectTable[slot];
    const KsCraftState& c = g_craftTable[slot];
    t.start_z = t.end_z = o.z;
    t.start_heading = t.end_heading = o.heading;
    t.end_pitch = o.pitch, t.end_roll = o.roll;
    for (; t.frames < limit; ++t.frames) {
      Frame();
      if (c.aiPlan != plan) {
        t.switched = true;
        t.next_plan = c.aiPlan;
        break;
      }
      t.end_z = o.z, t.end_heading = o.heading, t.end_pitch = o.pitch, t.end_roll = o.roll;
      t.lowest_pitch = std::min(t.lowest_pitch, o.pitch);
      t.highest_pitch = std::max(t.highest_pitch, o.pitch);
    }
    return t;
  }
  // Only the craft in `keep` stay in the battle.
  static void Clear(std::initializer_list<uint16_t> keep) {
    for (uint16_t s = 1; s < FLIGHTOBJ_CRAFT; ++s)
      if (std::find(keep.begin(), keep.end(), s) == keep.end()) g_objectTable[s].type = 0;
  }
  // A craft level at (x, 0, z), heading north at its top speed.
  static KsCraftState& Level(uint16_t slot, int32_t x, int32_t z) {
    Place(slot, x, 0, z, 0);
    KsCraftState& c = Select(slot);
    g_objectTable[slot].speed = (uint16_t)c.maxSpeed;
    return c;
  }
  // Every maneuver below ends well inside this: its timers are at most 1,416
  // ticks (177 frames of 8 ticks) and its pitch and roll turns take a few
  // seconds at the craft's turn rates; the AI looks every 118 ticks.
  static constexpr int kSwitchFrames = 600;
};

// The evasive plans (a split-S dive: roll over and pull the nose down
// through the vertical) end once the roll and the pitch turn are done, and
// hand the craft back to the plan it evaded from. The dive passes straight
// down, loses height, and comes out on the reversed heading.
TEST_F(AiManeuverFlight, EvasivePlansDiveThroughTheVerticalAndSwitchBack) {
  const struct {
    uint8_t plan, back;
  } cases[] = {{19, 9}, {24, 20}, {34, 30}, {39, 35}};
  for (const auto& k : cases) {
    SCOPED_TRACE("plan " + std::to_string(k.plan));
    ASSERT_EQ(LoadAndStart(BattleMission()), 1);
    Clear({kBlue});
    KsCraftState& c = Level(kBlue, 0, 100000);
    c.aiPlan = k.plan;
    pai_initplan(kBlue);
    ASSERT_EQ(c.aiManeuver, PAIMAN_EVASIVE_DIVE);
    const uint16_t target = c.pitchTarget;
    const Track t = FlyPlan(kBlue, k.plan, kSwitchFrames);
    ASSERT_TRUE(t.switched) << "still in the plan after " << t.frames << " frames, pitch " << g_objectTable[kBlue].pitch;
    EXPECT_EQ(t.next_plan, k.back);
    EXPECT_GE(t.highest_pitch, 0x7800) << "nearly straight down";
    EXPECT_EQ(t.end_pitch, target) << "out of the dive at its pitch";
    EXPECT_EQ(t.end_heading, (uint16_t)(t.start_heading + 0x8000)) << "the heading reversed";
    EXPECT_LT(t.end_z, t.start_z - 2000) << "height lost";
  }
}

// The maneuvers the under-attack order picks (zoom, dive, Immelmann), flown
// as that order starts them inside the patrol plan 10 with the attacker
// still near, end by their own rules; order 1 then switches the craft to
// plan 9. The zoom climbs, the dive dives and the Immelmann half loop
// climbs over the top and comes out level on the reversed heading.
TEST_F(AiManeuverFlight, ClimbDiveAndLoopChangeHeightAndEndThePlan) {
  enum Family { kClimb, kDive, kLoop };
  const struct {
    const char* family;
    uint8_t maneuver;
    Family kind;
  } cases[] = {
      {"climb", PAIMAN_ZOOM, kClimb},
      {"dive", PAIMAN_DIVE, kDive},
      {"loop", PAIMAN_IMMELMANN, kLoop},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.family);
    ASSERT_EQ(LoadAndStart(BattleMission()), 1);
    Clear({kBlue, kRed});
    // The attacker holds station behind, inside the distance at which it
    // still counts as a threat, so order 3 does not end the maneuver early.
    Place(kRed, 0, -20000, 100000, 0);
    KsCraftState& red = Select(kRed);
    red.aiPlan = 60;
    pai_initplan(kRed);
    KsCraftState& c = Level(kBlue, 0, 100000);
    ASSERT_EQ(c.aiPlan, 10) << "the blue leader patrols";
    c.attacker = kRed;
    c.aiManeuver = k.maneuver;
    paiman_initmaneuver();
    const Track t = FlyPlan(kBlue, 10, kSwitchFrames);
    ASSERT_TRUE(t.switched) << "still in the plan after " << t.frames << " frames, pitch " << g_objectTable[kBlue].pitch;
    EXPECT_EQ(t.next_plan, 9);
    EXPECT_EQ(c.aiManeuver, PAIMAN_CRUISE) << "the next plan flies on";
    EXPECT_NE(c.attacker, kRed) << "a new plan forgets the attacker";
    switch (k.kind) {
      case kClimb:
        EXPECT_LE(t.lowest_pitch, 0x2000) << "the nose well up";
        EXPECT_GT(t.end_z, t.start_z + 2000) << "height gained";
        break;
      case kDive:
        EXPECT_GE(t.highest_pitch, 0x5800) << "the nose well down";
        EXPECT_LT(t.end_z, t.start_z - 2000) << "height lost";
        break;
      case kLoop:
        EXPECT_LT(t.lowest_pitch, 0x0800) << "over the top";
        EXPECT_EQ(t.end_pitch, 0x4000) << "out of the loop level";
        EXPECT_EQ(t.end_heading, (uint16_t)(t.start_heading + 0x8000)) << "the heading reversed";
        EXPECT_EQ(t.end_roll, 0) << "rolled upright";
        EXPECT_GT(t.end_z, t.start_z + 2000) << "height gained";
        break;
    }
  }
}

// The player's evade request reaches a wingman in formation: its plan hands
// it to the evasive plan, which it flies to the end and then follows its
// leader again.
TEST_F(AiManeuverFlight, AWingmanToldToEvadeDivesAndRejoinsItsLeader) {
  // The enemy is far beyond attack range, so nothing else moves the wingman.
  for (uint16_t s = kRed; s < kRed + 4; ++s) Place(s, 0, 3000000, 0, 0);
  Level(kBlue, 0, 100000);
  KsCraftState& c = Level(2, 2000, 100000);
  ASSERT_EQ(c.aiPlan, 20) << "a blue wingman follows its leader";
  c.assignedTarget = PAI_EVADE_REQUEST;
  c.aiCountdown = 0;
  Frame();
  ASSERT_EQ(c.aiPlan, 24) << "the request starts the evasive plan";
  EXPECT_EQ(c.assignedTarget, PAI_NO_TARGET);
  const int32_t z = g_objectTable[2].z;
  const Track t = FlyPlan(2, 24, kSwitchFrames);
  ASSERT_TRUE(t.switched) << "still evading after " << t.frames << " frames";
  EXPECT_EQ(t.next_plan, 20);
  EXPECT_GE(t.highest_pitch, 0x7800);
  EXPECT_LT(t.end_z, z - 2000);
  EXPECT_EQ(c.aiManeuver, PAIMAN_FOLLOW_LEADER);
}

// ---------------------------------------------------------------------------
// Station keeping, boarding, hangar and hyperspace

TEST_F(AiManeuvers, AFollowersStationIsItsFormationPlaceFourTimesWiderForALargeCraft) {
  for (uint16_t size : {2999, 3000}) {
    Place(kBlue, 1000, 2000, 300);  // the leader, heading north, level
    Place(2, 0, 0, 0);
    g_modelTypeTable[g_objectTable[2].type].size = size;
    KsCraftState& c = Select(2);
    c.formation = 0, c.ordinal = 1;
    g_craftTable[kBlue].formationSpacing = 0;  // 1,000 across, 500 up
    pai_calcrotatedpoint(&g_objectTable[kBlue], 2 * 1000, 1 * 500, -2 * 1000);
    const int32_t scale = size > 2999 ? 4 : 1;
    EXPECT_EQ(paiman_calcformation(), 300 + scale * g_rotatedZ) << size;
    EXPECT_EQ(c.pushX, 1000 + scale * g_rotatedX) << size;
    EXPECT_EQ(c.pushY, 2000 + scale * g_rotatedY) << size;
    EXPECT_GT(c.pushX, 2000) << "the second place is to the leader's right";
  }
}

TEST_F(AiManeuvers, AFollowerKeepsItsPlaceInTheLeadersFormation) {
  for (uint16_t s : {1, 2, 3, 4, 7, 8}) g_objectTable[s].type = 0;
  Place(kRed, 0, 0, 0, 0x1000);
  KsCraftState& red = Fly(kRed, PAIMAN_CRUISE);
  red.aiTargetX = 30000 * 256 / 4, red.aiTargetY = 30000 * 256, red.aiTargetZ = 0;
  red.orderParameter = 4;
  red.formationSpacing = 2;  // 1,800 across, 1,150 up
  paiman_initmaneuver();
  KsCraftState& c = Fly(6, PAIMAN_FOLLOW_LEADER);
  ASSERT_EQ(c.leaderSlot, kRed);
  ASSERT_EQ(c.ordinal, 1);
  auto place = [&] {
    pai_calcrotatedpoint(&g_objectTable[kRed], 2 * 1800, 1 * 1150, -2 * 1800);
    const KsFlightObject& lead = g_objectTable[kRed];
    const KsFlightObject& self = g_objectTable[6];
    return pai_roughmetric(lead.x + g_rotatedX - self.x, lead.y + g_rotatedY - self.y, lead.z + g_rotatedZ - self.z);
  };
  Place(6, 2000, -1000, 0, 0);  // out of place and heading elsewhere
  uint32_t worst = 0;
  for (int frame = 0; frame < 1500; ++frame) {
    Frame();
    if (frame > 300) worst = std::max(worst, place());
  }
  EXPECT_GT(g_objectTable[kRed].y, 20000) << "the leader flew on";
  EXPECT_EQ(g_objectTable[6].heading, g_objectTable[kRed].heading);
  EXPECT_LT(worst, 1024u) << "in its place once it settled";
}

TEST_F(AiManeuvers, AnEscortKeepsItsStationBesideTheEscortedCraft) {
  for (uint16_t s : {1, 3, 4, 6, 7, 8}) g_objectTable[s].type = 0;
  // Red cruises toward a point far ahead at half power: the escort can keep up.
  Place(kRed, 0, 0, 0, 0x1000);
  KsCraftState& red = Fly(kRed, PAIMAN_CRUISE);
  red.aiTargetX = 30000 * 256 / 4, red.aiTargetY = 30000 * 256, red.aiTargetZ = 0;
  red.orderParameter = 4;
  paiman_initmaneuver();
  KsCraftState& c = Fly(2, PAIMAN_ESCORT);
  c.escortGroup = 2;
  c.orderParameter = 1;  // 2,048 up and 4,096 ahead
  c.aiWait = 59;
  pai_calcrotatedpoint(&g_objectTable[kRed], 0, 2048, 4096);
  Place(2, g_rotatedX, g_rotatedY, g_rotatedZ, 0x1000);
  uint32_t worst = 0;
  for (int frame = 0; frame < 1500; ++frame) {
    Frame();
    const KsFlightObject& escorted = g_objectTable[kRed];
    pai_calcrotatedpoint(&g_objectTable[kRed], 0, 2048, 4096);
    const KsFlightObject& self = g_objectTable[2];
    uint32_t off = pai_roughmetric(escorted.x + g_rotatedX - self.x, escorted.y + g_rotatedY - self.y,
                                   escorted.z + g_rotatedZ - self.z);
    if (frame > 100 && off > worst) worst = off;
    ASSERT_EQ(c.aiManeuver, PAIMAN_ESCORT);
  }
  EXPECT_GT(g_objectTable[kRed].y, 20000) << "the escorted craft flew on";
  // Never near the 0x8000 at which it would break station, and within a
  // few hundred units of its place once it settled.
  EXPECT_LT(worst, 1024u);
}

TEST_F(AiManeuvers, ACraftSentHomeDocksInItsMothershipsHangar) {
  for (uint16_t s : {2, 3, 4, 6, 7, 8}) g_objectTable[s].type = 0;
  g_missionFlightGroups[1].mothershipGroup = 2;
  KsCraftState& ship = g_craftTable[kRed];
  ship.aiPlan = 60;  // holding station
  Select(kRed);
  pai_initplan(kRed);
  Place(kRed, 0, 0, 0, 0x2000);
  Place(kBlue, -30000, -20000, 0, 0);
  KsCraftState& c = Select(kBlue);
  c.aiPlan = PAI_PLAN_HOME;
  pai_initplan(kBlue);
  int frames = 0;
  bool hangar = false;
  for (; frames < 8000 && g_objectTable[kBlue].type != 0; ++frames) {
    Frame();
    hangar = hangar || c.aiPlan == PAI_PLAN_ENTER_HANGAR;
  }
  EXPECT_EQ(g_objectTable[kBlue].type, 0) << "docked after " << frames << " frames, plan " << (int)c.aiPlan;
  EXPECT_TRUE(hangar) << "through the plan entering the hangar";
  EXPECT_EQ(g_missionFlightGroupStates[1].craftDepartedOther, 1);
  EXPECT_NE(g_objectTable[kRed].type, 0);
}

// The boarded craft counts for its group's boarded counter whichever side
// boards it, and only once however often it is boarded.
TEST_F(AiManeuvers, ABoardingOperationWaitsItsCountOfOperationsThenActs) {
  const struct {
    uint16_t boarder;  // blue is the player's side, red the other
    uint8_t home;
    uint16_t operations;
    const char* heard;  // on docking, then when the operation is done
    const char* done;
  } cases[] = {
      {kBlue, 40, 3, "sound 37 -1", "voice 75"},
      {kBlue, 43, 0, "sound 37 -1", "voice 71"},
      {kRed + 1, 41, 1, "sound 38 -1", "sound 38 -1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("home plan " + std::to_string(k.home));
    ASSERT_EQ(LoadAndStart(BattleMission()), 1);
    ai_calls_.clear();
    std::strcpy(g_craftTable[k.boarder].name, "Supplies");
    std::strcpy(g_craftTable[kRed].name, "Nothing");
    Place(kRed, 5000, 5000, 0, 0);
    const PaiCraftTraits& boarded = g_paiCraftTraits[g_craftTable[kRed].definition];
    const PaiCraftTraits& boarder = g_paiCraftTraits[g_craftTable[k.boarder].definition];
    pai_calcrotatedpoint(&g_objectTable[kRed], 0, boarded.portHeight[0] - boarder.boarderHeight[0], 0);
    Place(k.boarder, 5000 + g_rotatedX, 5000 + g_rotatedY, g_rotatedZ, 0);
    KsCraftState& c = Select(k.boarder);
    c.aiOrderPlan = k.home;
    c.orderParameter = k.operations;
    c.aiTarget = kRed;
    c.aiManeuver = PAIMAN_BOARD;
    paiman_initmaneuver();
    c.aiManeuverState = 1;
    // The boarded craft is the player's target, its display drawn.
    g_playerFlightState.target = kRed;
    g_hudCachedTargetObjectIdx = kRed;
    EXPECT_EQ(paiman_boardmaneuver(), 0);
    ASSERT_EQ(c.aiManeuverState, 2) << "docked";
    EXPECT_EQ(ai_calls_.back(), k.heard);
    uint32_t ticks = 0;
    while (c.aiManeuverState == 2 && ticks < 10 * 14160) {
      RunClock(236);
      Select(k.boarder);
      paiman_boardmaneuver();
      ticks += 236;
    }
    EXPECT_EQ(ticks, k.operations * 14160u + (k.operations ? 0u : 236u));
    ASSERT_EQ(c.aiManeuverState, 3);
    EXPECT_EQ(c.aiManeuverTimer, 2360);
    EXPECT_EQ(ai_calls_.back(), k.done);
    EXPECT_EQ(g_hudCachedTargetObjectIdx, 0xFFFD) << "the target display draws the boarded craft afresh";
    const KsCraftState& red = g_craftTable[kRed];
    if (k.home == 40) {
      EXPECT_STREQ(red.name, "Supplies") << "delivered";
      EXPECT_EQ(c.name[0], 0);
      EXPECT_EQ(c.boardingState, 1);
      EXPECT_EQ(red.boardingState, 2);
    } else if (k.home == 41) {
      EXPECT_STREQ(c.name, "Nothing") << "picked up";
      EXPECT_EQ(red.name[0], 0);
      EXPECT_EQ(c.boardingState, 2);
      EXPECT_EQ(red.boardingState, 1);
    } else {
      EXPECT_EQ(red.capturedBy, 1 | 0x80) << "captured by blue";
      EXPECT_EQ(g_objectTable[kRed].iff, g_objectTable[kBlue].iff);
      EXPECT_EQ(red.aiPlan, PAI_PLAN_HOME);
      EXPECT_EQ(red.ionSystemFlags, 255);
    }
    EXPECT_EQ(g_missionFlightGroupStates[2].craftBoarded, 1);
    EXPECT_EQ(g_missionFlightGroupStates[2].specialBoarded, red.ordinal == g_missionFlightGroups[2].specialCraft);
    EXPECT_EQ(g_missionFlightGroupStates[1].craftBoarded, 0) << "the boarder's group is not counted";
    c.aiManeuverTimer = 0;
    EXPECT_EQ(paiman_boardmaneuver(), 1) << "undocked";
    // A second operation on the same craft does not count it again.
    c.aiManeuverState = 2;
    c.passCounter = 0;
    Select(k.boarder);
    paiman_boardmaneuver();
    EXPECT_EQ(c.aiManeuverState, 3);
    EXPECT_EQ(g_missionFlightGroupStates[2].craftBoarded, 1);
  }
}

TEST_F(AiManeuvers, ABoardingApproachThatComesOutBelowThePortRisesTo0x7000) {
  Place(kRed, 0, 0, 0, 0);
  Place(kBlue, 50000, 0, 0, 0);
  g_objectTable[kRed].genus = 3, g_objectTable[kBlue].genus = 3;
  PaiCraftTraits& boarded = g_paiCraftTraits[g_craftTable[kRed].definition];
  PaiCraftTraits& boarder = g_paiCraftTraits[g_craftTable[kBlue].definition];
  boarded.portHeight[1] = 100;
  boarder.boarderHeight[1] = 1000;  // 3 x 100 - 2 x 1,000 is below 0
  KsCraftState& c = Select(kBlue);
  c.aiTarget = kRed;
  c.aiManeuver = PAIMAN_BOARD;
  paiman_initmaneuver();
  paiman_boardmaneuver();
  pai_calcrotatedpoint(&g_objectTable[kRed], 0, 0x7000, boarded.portForward);
  EXPECT_EQ(c.aiTargetZ, g_rotatedZ);
  EXPECT_GT(c.aiTargetZ, 0x6F00);
}

TEST_F(AiManeuvers, LeavingAHangarTakesTheGroupsPlan) {
  KsCraftState& c = Select(6);  // a red follower
  g_missionFlightGroups[2].order = 8;
  c.aiManeuver = PAIMAN_OUT_OF_HANGAR;
  paiman_initmaneuver();
  EXPECT_EQ(paiman_outofhangarmaneuver(), 0);
  c.aiManeuverTimer = 0;
  EXPECT_EQ(paiman_outofhangarmaneuver(), 1);
  EXPECT_EQ(g_paiPlanOutOfHangar[3], g_orderFollowerPlanId[8]);
  EXPECT_EQ(c.formationSpacing, 0);
}

TEST_F(AiManeuvers, LeavingByHyperspaceCountsTheCraftAndFreesItsSlot) {
  g_missionFlightGroups[2].specialCraft = 0;
  KsCraftState& c = Select(kRed);
  Place(kRed, 0, 0, 0, 0);
  c.aiTargetX = 0, c.aiTargetY = 0x3FFF, c.aiTargetZ = 0;
  c.aiManeuver = PAIMAN_INTO_HYPERSPACE;
  paiman_initmaneuver();
  EXPECT_EQ(paiman_intohyperspacemaneuver(), 0);
  EXPECT_EQ(c.craftStatus, PAI_MODE_LEAVING);
  EXPECT_EQ(c.aiManeuverState, 1);
  EXPECT_EQ(c.aiManeuverTimer, 1652);
  EXPECT_FALSE(pai_worthytarget(kRed)) << "no longer worth attacking";
  g_objectTable[kRed].speed = 3599;
  EXPECT_EQ(paiman_intohyperspacemaneuver(), 0);
  EXPECT_NE(g_objectTable[kRed].type, 0);
  g_objectTable[kRed].speed = 3600;
  EXPECT_EQ(paiman_intohyperspacemaneuver(), 0);
  EXPECT_EQ(g_objectTable[kRed].type, 0);
  EXPECT_EQ(g_missionFlightGroupStates[2].craftDeparted, 1);
  EXPECT_EQ(g_missionFlightGroupStates[2].specialDeparted, 1);
  EXPECT_TRUE(ai_calls_.empty()) << "the other side's departure is not announced";
}

// A group whose order has no plan arrives and stays in the arrival plan,
// brought to a stop at every step; its think interval comes back once.
TEST_F(AiManeuvers, AnArrivalWithoutAMissionPlanStaysStoppedAndKeepsItsThinkInterval) {
  g_missionFlightGroups[2].order = 0;
  KsCraftState& c = Select(kRed);
  Place(kRed, 0, 0, 0, 0);
  c.aiWait = 236;
  c.aiPlan = PAI_PLAN_OUT_OF_HYPERSPACE;
  pai_initplan(kRed);
  EXPECT_EQ(c.craftStatus, PAI_MODE_ARRIVING);
  EXPECT_EQ(g_objectTable[kRed].speed, 3600);
  EXPECT_EQ(c.aiWait, 59);
  c.aiTargetX = c.aiTargetY = c.aiTargetZ = 0;  // at its point
  for (int run = 0; run < 3; ++run) {
    Select(kRed);
    pai_updatecraftplan();
    EXPECT_EQ(c.aiPlan, PAI_PLAN_OUT_OF_HYPERSPACE) << run;
    EXPECT_EQ(g_objectTable[kRed].speed, 0) << run;
    EXPECT_EQ(c.craftStatus, PAI_MODE_NORMAL) << run;
    EXPECT_EQ(c.aiWait, 236) << run;
    EXPECT_EQ(c.assignedTarget, 255) << run;
    g_objectTable[kRed].speed = 40;
  }
}

// The think interval a craft parks in its assigned-target field while it
// arrives from hyperspace survives the player's orders to the group: a craft
// still arriving takes no assigned target, and thinks at its own interval
// once it has arrived (the target would have become its interval).
TEST_F(AiManeuvers, AnArrivingWingmanKeepsItsThinkIntervalThroughTheGroupsOrders) {
  g_playerFlightState.flightGroup = 1;  // the player flies with blue
  KsCraftState& c = Select(2);          // a blue wingman
  const int16_t interval = c.aiWait;
  ASSERT_NE(interval, 59);
  c.aiPlan = PAI_PLAN_OUT_OF_HYPERSPACE;
  pai_initplan(2);
  ASSERT_EQ(c.aiWait, 59);
  ASSERT_EQ(c.assignedTarget, (uint16_t)interval);
  user_assigntarget(kRed, 117);
  EXPECT_EQ(c.assignedTarget, (uint16_t)interval) << "the parked interval stays";
  EXPECT_EQ(g_craftTable[3].assignedTarget, kRed) << "the rest of the group takes the target";
  int frames = 0;
  for (; frames < 200 && c.aiPlan == PAI_PLAN_OUT_OF_HYPERSPACE; ++frames) Frame();
  ASSERT_EQ(c.aiPlan, g_orderFollowerPlanId[9]) << "arrived after " << frames << " frames";
  EXPECT_EQ(c.aiWait, interval);
  EXPECT_EQ(c.aiCountdown, (uint16_t)interval) << "the next look comes after the craft's own interval";
  EXPECT_EQ(c.assignedTarget, PAI_NO_TARGET);
  user_assigntarget(kRed, 117);
  EXPECT_EQ(c.assignedTarget, kRed) << "once arrived it takes orders";
}

TEST_F(AiManeuvers, AnArrivalSlowsByPhasesAndTakesTheGroupsPlan) {
  KsCraftState& c = Select(kRed);
  Place(kRed, 0, 0, 0, 0);
  c.aiPlan = PAI_PLAN_OUT_OF_HYPERSPACE;
  pai_initplan(kRed);
  c.aiTargetX = 0, c.aiTargetY = 0x10000, c.aiTargetZ = 0;
  for (int phase = 1; phase <= 9; ++phase) {
    c.aiManeuverTimer2 = 0;
    EXPECT_EQ(paiman_outofhyperspacemaneuver(), 0) << phase;
    EXPECT_EQ(g_objectTable[kRed].speed, phase < 6 ? 3600 : 1800) << phase;
  }
  EXPECT_EQ(c.aiManeuverState, 8);
  c.aiManeuverTimer = 0;
  EXPECT_EQ(paiman_outofhyperspacemaneuver(), 1);
  EXPECT_EQ(g_paiPlanOutOfHyperspace[3], g_orderLeaderPlanId[9]);
  EXPECT_EQ(g_objectTable[kRed].speed, 250);
  // A follower waits while its leader still arrives.
  KsCraftState& f = Select(6);
  f.aiManeuver = PAIMAN_OUT_OF_HYPERSPACE;
  paiman_initmaneuver();
  g_craftTable[kRed].aiPlan = PAI_PLAN_OUT_OF_HYPERSPACE;
  EXPECT_EQ(paiman_outofhyperspacemaneuver(), 0);
  g_craftTable[kRed].aiPlan = 10;
  EXPECT_EQ(paiman_outofhyperspacemaneuver(), 1);
  EXPECT_EQ(g_paiPlanOutOfHyperspace[3], g_orderFollowerPlanId[9]);
}

}  // namespace
