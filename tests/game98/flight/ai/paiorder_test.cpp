// The craft AI's orders over the built battle mission: threat reactions,
// the flight home and into the hangar, a lost leader, the player's
// assigned targets, starship avoidance and the group conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ai_fixture.h"
#include "game98/flight/ai/paifight.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/world/flight.h"
#include "port/edition/flight_types.h"

using namespace vantis_test;

namespace {

using AiOrders = AiTest;

// Slots of the battle mission: the player 0, blue 1..4 (1 leads), red 5..8 (5 leads).
constexpr uint16_t kBlue = 1, kRed = 5;

// The next draw of the game's generator, left undrawn.
uint16_t PeekRandom() {
  // Both generator words are saved and put back around the draw. The order run next therefore
  // draws this same value, and a test can predict a random choice from it without disturbing it.
  uint16_t seed = g_gameRandomSeed, output = g_gameRandomOutput;
  uint16_t h = pai_random();
  g_gameRandomSeed = seed, g_gameRandomOutput = output;
  return h;
}

// A homing projectile in slot 45 aimed at `target`.
void Projectile(uint16_t type, uint16_t target, int32_t x, int32_t y) {
  // Clearing the whole slot first keeps a position or type left by an earlier case from leaking
  // into this one.
  KsFlightObject& o = g_objectTable[45];
  o = {};
  o.kind = 1;
  o.type = (uint8_t)KsFlightTypes_ObjectType(type);
  o.x = x, o.y = y;
  // Guidance records are numbered from object slot 28, so slot 45 uses record 17. The object
  // reaches its target only through this record, so the state pointer must be set as well.
  KsWarheadGuidance& g = g_warheadGuidanceTable[45 - 28];
  g = {1, target};
  o.state = &g;
}

// Each test starts from a freshly loaded battle mission, so it may overwrite the global craft,
// object and mission tables freely. If the load fails, the fatal assertion in SetUp keeps the test
// body from running.
class AiOrdersBattle : public AiOrders {
 protected:
  void SetUp() override {
    AiOrders::SetUp();
    ASSERT_EQ(LoadAndStart(BattleMission()), 1);
  }
  // The craft flies its plan's maneuver, so the guarded orders act.
  KsCraftState& OnPlan(uint16_t slot, uint8_t maneuver = PAIMAN_CRUISE) {
    // Select makes the slot the current craft, which the orders work on without taking a
    // parameter. Setting its maneuver equal to the initial maneuver id marks it as not yet
    // reacting; a differing value reads as a reaction already under way.
    KsCraftState& c = Select(slot);
    c.aiManeuver = maneuver;
    g_paiInitialManeuverId = maneuver;
    return c;
  }
};

// The order returns 0 whether or not it reacts, so the reaction has to be read from the attacker
// and maneuver fields. For a missile the limit is 3 * 1024 = 3072: 3000 is noticed and 3100 is
// not. A torpedo at 1500 is already beyond its 1024.
TEST_F(AiOrdersBattle, AWarheadIsNoticedWithinItsRangeAndTurnedFrom) {
  // Tier 0 notices a warhead within 1,024, a missile within three times that.
  const struct {
    const char* what;
    uint16_t type;
    int32_t x, y;
    int expected;  // maneuver started, -1 none
  } cases[] = {
      {"missile ahead", 150, 0, 3000, PAIMAN_TURN_AWAY},
      {"missile abeam", 150, 3000, 0, PAIMAN_TURN_INSIDE},
      {"missile past three ranges", 150, 0, 3100, -1},
      {"torpedo at a missile's range", 149, 0, 1500, -1},
      {"torpedo behind", 149, 0, -1000, PAIMAN_TURN_INSIDE},
  };
  for (const auto& k : cases) {
    Place(kBlue, 0, 0, 0);
    KsCraftState& c = OnPlan(kBlue);
    c.skill = 0;
    g_paiSkillTier = 0;
    // 255 means no attacker. It is reset because a case that reacts leaves slot 45 here, which
    // would hide a later case that should notice nothing.
    c.attacker = 255;
    Projectile(k.type, kBlue, k.x, k.y);
    EXPECT_EQ(paiorder_underattackorder(), 0) << k.what;
    if (k.expected < 0) {
      EXPECT_EQ(c.attacker, 255) << k.what;
      EXPECT_EQ(c.aiManeuver, PAIMAN_CRUISE) << k.what;
    } else {
      EXPECT_EQ(c.attacker, 45) << k.what;
      EXPECT_EQ(c.aiManeuver, k.expected) << k.what;
    }
  }
}

// The expected maneuver is worked out from the same random draw the order will make, since two of
// the three bearings can end in a random pick from a table and the third can too. Each case lies
// on a single axis, so the bearing is exactly ahead, abeam or behind.
TEST_F(AiOrdersBattle, UnderAttackTheManeuverFollowsTheAttackersBearing) {
  const struct {
    const char* what;
    int32_t x, y;
    uint16_t own_rating;
  } cases[] = {
      {"ahead", 0, 0x6000, 1000},     {"abeam and close", 0x1000, 0, 1000}, {"abeam and far", 0x6000, 0, 1000},
      {"behind and close", 0, -0x7000, 1000}, {"behind and far, outflying it", 0, -0xA000, 2000},
      {"behind and far, outflown", 0, -0xA000, 100},
  };
  for (const auto& k : cases) {
    // Reseeding for each case makes the draw independent of how many numbers the earlier cases
    // consumed.
    Seed(0x4321, 1);
    Place(kBlue, 0, 0, 0);
    Place(kRed, k.x, k.y, 0);
    KsCraftState& c = OnPlan(kBlue);
    c.attacker = kRed;
    g_paiCraftTraits[c.definition].maneuverRating = k.own_rating;
    // Read after the write above: ratings belong to the craft definition, so if both craft shared
    // one, this would still be the value the order sees.
    const uint16_t theirs = g_paiCraftTraits[g_craftTable[kRed].definition].maneuverRating;
    const uint16_t h = PeekRandom();
    // With one axis zero, the larger absolute component is the exact distance, so no square root
    // or approximation enters the comparison.
    const uint32_t d = (uint32_t)std::max(std::abs(k.x), std::abs(k.y));
    uint8_t expected;
    // Ahead, a draw above 0x8000 gives the head-on run and the rest index a table of four. Abeam,
    // turning inside needs both a distance up to 0x1FFF and a draw up to 0x3FFF. Behind, speeding
    // away needs more than 0x8000 of distance and a rating no lower than the attacker's: 0x7000 is
    // too close, while 0xA000 with rating 100 is outflown.
    if (k.y > 0)
      expected = h > 0x8000 ? PAIMAN_HEAD_ON : g_aiUnderAttackFrontManeuverChoices[h & 3];
    else if (k.y == 0)
      expected = d <= 0x1FFF && h <= 0x3FFF ? PAIMAN_TURN_INSIDE : g_aiUnderAttackFrontManeuverChoices[h & 3];
    else
      expected = k.own_rating < theirs || d <= 0x8000 ? g_aiUnderAttackSideRearManeuverChoices[h & 7]
                                                      : PAIMAN_SPEED_AWAY;
    paiorder_underattackorder();
    EXPECT_EQ(c.aiManeuver, expected) << k.what;
  }
}

// For tier 0 an attacking craft stops being a threat at 32768, while 32767 still counts. Returning
// 1 goes with forgetting the attacker. While the craft still flies its plan's own maneuver, the
// order returns 0 and leaves the attacker alone.
TEST_F(AiOrdersBattle, AThreatIsOverWhenTheAttackerDropsBackOrTheWarheadIsGone) {
  Place(kBlue, 0, 0, 0);
  KsCraftState& c = OnPlan(kBlue);
  c.skill = 0;
  g_paiSkillTier = 0;
  c.attacker = kRed;
  Place(kRed, 0, 32767, 0);
  EXPECT_EQ(paiorder_stillattackorder(), 0) << "the plan's own maneuver";
  c.aiManeuver = PAIMAN_TURN_INSIDE;
  EXPECT_EQ(paiorder_stillattackorder(), 0) << "within the tier's range";
  Place(kRed, 0, 32768, 0);
  EXPECT_EQ(paiorder_stillattackorder(), 1);
  EXPECT_EQ(c.attacker, 255);
  // At 50000 the projectile is well past the 32768 that released the craft attacker, so only its
  // homing on this craft keeps the threat alive.
  Projectile(150, kBlue, 0, 50000);
  c.attacker = 45;
  EXPECT_EQ(paiorder_stillattackorder(), 0) << "a warhead homing on the craft, at any range";
  // Type 0 marks an empty object slot, which is how these tests remove a craft or warhead.
  g_objectTable[45].type = 0;
  EXPECT_EQ(paiorder_stillattackorder(), 1);
}

TEST_F(AiOrdersBattle, ThePlayersAssignedTargetIsTakenWithoutASwitch) {
  KsCraftState& c = Select(kBlue);
  // Joining the player's flight group puts the craft among those that take the player's
  // assignments.
  c.flightGroup = g_playerFlightState.flightGroup;
  c.aiTarget = 255;
  c.assignedTarget = kRed;
  EXPECT_EQ(paiorder_targetfromplayerorder(), 0);
  EXPECT_EQ(c.aiTarget, kRed);
  // Slot 6 is emptied to make it an unworthy target. The assignment is then cleared to 255, but
  // the craft keeps the target it already had instead of losing both.
  g_objectTable[6].type = 0;
  c.assignedTarget = 6;
  EXPECT_EQ(paiorder_targetfromplayerorder(), 0);
  EXPECT_EQ(c.assignedTarget, 255) << "an unworthy target is dropped";
  EXPECT_EQ(c.aiTarget, kRed);
  c.assignedTarget = PAI_EVADE_REQUEST;
  EXPECT_EQ(paiorder_targetfromplayerorder(), 0);
  EXPECT_EQ(c.assignedTarget, PAI_EVADE_REQUEST) << "the evade request is order 64's";
}

// The range is exclusive: at 0x3FFF plan 47 gives way to plan 48, and at 0x4000 it stays. The test
// goes through the plan update rather than the order itself, so it also covers the step to the
// next plan.
TEST_F(AiOrdersBattle, ARendezvousEndsWithinTheRangeOfThePointAndAwaitsBoarding) {
  for (int32_t distance : {0x3FFF, 0x4000}) {
    KsCraftState& c = Select(kBlue);
    Place(kBlue, 0, 0, 0);
    c.aiPlan = 47;
    c.aiManeuver = PAIMAN_CRUISE;
    // Waypoint targets are 0x8000 plus the point's index, so this is point 1. Its position is held
    // in the aim fields, which the loop sets directly.
    c.aiTarget = 0x8001;
    c.aiTargetX = 0, c.aiTargetY = distance, c.aiTargetZ = 0;
    pai_updatecraftplan();
    EXPECT_EQ(c.aiPlan, distance < 0x4000 ? 48 : 47) << distance;
  }
  EXPECT_EQ(g_craftTable[kBlue].aiManeuver, PAIMAN_CRUISE);
}

// Group 0 as mothership group counts as no mothership, so the craft heads for point 6, the exit,
// when that point is enabled and for an ordinary waypoint when it is not. Mission points are
// scaled by 256 on the way to world coordinates, so 77 becomes 19712.
TEST_F(AiOrdersBattle, FlyingHomeNeverFindsAMothershipInThePlayersGroup) {
  g_missionFlightGroups[1].mothershipGroup = 0;  // the player's group
  g_missionFlightGroups[1].pointEnabled[6] = 1;
  g_missionFlightGroups[1].pointX[6] = 77;
  KsCraftState& c = Select(kBlue);
  EXPECT_EQ(paiorder_flyhomeorder(), 0);
  EXPECT_EQ(c.aiTarget, PAI_EXIT_WAYPOINT);
  EXPECT_EQ(c.aiTargetX, 77 * 256);
  EXPECT_EQ(c.formationSpacing, 1);
  g_missionFlightGroups[1].pointEnabled[6] = 0;
  EXPECT_EQ(paiorder_flyhomeorder(), 0);
  EXPECT_EQ(c.aiTarget, PAI_WAYPOINT);
}

TEST_F(AiOrdersBattle, FlyingHomeSlowsNearTheHangarApproach) {
  g_missionFlightGroups[1].mothershipGroup = 2;  // red's leader is the mothership
  Place(kRed, 0, 0, 0);
  const PaiCraftTraits& ship = g_paiCraftTraits[g_craftTable[kRed].definition];
  // The hangar approach is stored relative to the ship, so it must be turned by the ship's
  // orientation first. The result comes back in the g_rotated globals.
  pai_calcrotatedpoint(&g_objectTable[kRed], ship.hangarApproach[0], ship.hangarApproach[1], ship.hangarApproach[2]);
  // Copied at once because the order under test may reuse those globals. The factor 4 brings the
  // approach offset to world scale, and with the ship at the origin the product is the world
  // position itself.
  const int32_t ax = 4 * g_rotatedX, ay = 4 * g_rotatedY, az = 4 * g_rotatedZ;
  const struct {
    int32_t off;
    uint16_t result, throttle;
  } cases[] = {{0x10000, 0, 7}, {0x8000, 0, 0x8000}, {0x3FFF, 0, 0x4000}, {2047, 1, 0x4000}};
  for (const auto& k : cases) {
    KsCraftState& c = Select(kBlue);
    Place(kBlue, ax, ay + k.off, az);
    // 7 is a marker the order does not produce in these cases, so finding it afterwards proves the
    // throttle was not written.
    for (uint16_t& t : c.engineThrottle) t = 7;
    EXPECT_EQ(paiorder_flyhomeorder(), k.result) << k.off;
    EXPECT_EQ(c.aiTarget, kRed);
    EXPECT_EQ(c.aiTargetY, ay) << k.off;
    EXPECT_EQ(c.engineThrottle[0], k.throttle) << k.off;
  }
}

// The leader's arrival at the hangar entry takes out every follower then flying in formation in
// the same call. At 600 from the entry nothing docks yet, but the group is already slowed and its
// spacing and wait are set; at 511 docking happens.
TEST_F(AiOrdersBattle, DockingTakesTheFollowersInFormationThenTheLeader) {
  g_missionFlightGroups[1].mothershipGroup = 2;
  g_missionFlightGroups[1].specialCraft = 2;
  Place(kRed, 0, 0, 0);
  const PaiCraftTraits& ship = g_paiCraftTraits[g_craftTable[kRed].definition];
  pai_calcrotatedpoint(&g_objectTable[kRed], ship.hangarEntry[0], ship.hangarEntry[1], ship.hangarEntry[2]);
  Place(kBlue, g_rotatedX, g_rotatedY + 600, g_rotatedZ);
  for (uint16_t s = 2; s <= 4; ++s) g_craftTable[s].aiManeuver = PAIMAN_FOLLOW_LEADER;
  // Slot 4 belongs to the group but is attacking, so it must be left behind. That is why the
  // counts below are three craft and not four.
  g_craftTable[4].aiManeuver = PAIMAN_ATTACK;  // not in formation
  KsCraftState& c = Select(kBlue);
  EXPECT_EQ(paiorder_enterhangarorder(), 0) << "600 from the entry";
  EXPECT_EQ(c.aiWait, 59);
  EXPECT_EQ(c.formationSpacing, 9);
  EXPECT_EQ(c.engineThrottle[0], 8192);
  // This reads the g_rotated globals again after an order call, so it depends on them still
  // holding the hangar entry point.
  Place(kBlue, g_rotatedX, g_rotatedY + 511, g_rotatedZ);
  EXPECT_EQ(paiorder_enterhangarorder(), 1);
  for (uint16_t s : {1, 2, 3}) EXPECT_EQ(g_objectTable[s].type, 0) << s;
  EXPECT_NE(g_objectTable[4].type, 0);
  const KsFlightGroupState& state = g_missionFlightGroupStates[1];
  // Slots 1, 2 and 3 docked. Each adds to the group's departure count and plays one sound, which
  // the fixture records as text in ai_calls_.
  EXPECT_EQ(state.craftDepartedOther, 3);
  EXPECT_EQ(state.specialDeparted, 1) << "craft 2 of the group is the marked craft";
  EXPECT_EQ(std::count(ai_calls_.begin(), ai_calls_.end(), "sound 37 -1"), 3);
}

// The craft that notices the loss becomes leader: it takes the old leader's spacing, waypoint and
// target, sets its own leader to 255 and points the remaining craft of its group at itself. The
// old record must still be readable after the object is gone, since the values come from it.
TEST_F(AiOrdersBattle, ALostLeadersGroupFollowsTheCraftThatTakesOver) {
  KsCraftState& lost = g_craftTable[kRed];
  // Recognisable values, so that each field checked later can be traced to the lost leader.
  lost.formationSpacing = 3, lost.aiWaypoint = 2, lost.aiTarget = 0x8002;
  KsCraftState& c = Select(6);
  EXPECT_EQ(paiorder_leaderdeadorder(), 0) << "the leader flies on";
  lost.aiPlan = PAI_PLAN_ENTER_HANGAR;
  EXPECT_EQ(paiorder_leaderdeadorder(), 0);
  EXPECT_EQ(c.aiWait, 59) << "the followers hurry after a leader entering the hangar";
  g_objectTable[kRed].type = 0;
  EXPECT_EQ(paiorder_leaderdeadorder(), 1);
  EXPECT_EQ(c.leaderSlot, 255);
  EXPECT_EQ(c.formationSpacing, 3);
  EXPECT_EQ(c.aiWaypoint, 2);
  EXPECT_EQ(c.aiTarget, 0x8002);
  EXPECT_EQ(g_craftTable[7].leaderSlot, 6);
  EXPECT_EQ(g_craftTable[8].leaderSlot, 6);
  EXPECT_EQ(g_craftTable[2].leaderSlot, kBlue) << "other groups keep their leaders";
  EXPECT_EQ(paiorder_leaderdeadorder(), 1) << "a leader has no leader to lose";
}

// A starship (genus 3) in slot 9 `distance` ahead of a craft at the origin
// flying along `heading` at speed 100: the collision look-ahead finds it.
void StarshipAhead(int32_t distance, uint16_t heading) {
  KsFlightObject& ship = g_objectTable[9];
  // Copying the red leader gives slot 9 a valid type and side. The state pointer is copied too, so
  // both objects share one craft record.
  ship = g_objectTable[kRed];
  ship.genus = 3;
  ship.speed = 0;
  // The move length is an unsigned 16-bit value, so a negative distance is passed as its magnitude
  // and the sign applied to the resulting offsets. For -2000 the ship lands 2000 behind the craft.
  trig2_movexyz(static_cast<uint16_t>(distance < 0 ? -distance : distance), heading, 0x4000);
  const int32_t sign = distance < 0 ? -1 : 1;
  // Previous and current positions are made equal, matching the zero speed, so the look-ahead sees
  // a ship that stands still.
  ship.x = ship.prevX = sign * g_moveDeltaX;
  ship.y = ship.prevY = sign * g_moveDeltaY;
  ship.z = ship.prevZ = sign * g_moveDeltaZ;
  // The orientation and motion data came from the red leader, so they are marked stale to be
  // worked out again for this object.
  ship.orientStale = ship.moveStale = 1;
}

// The turn is 0x3800 either way from heading 0x1000: odd gives 0x4800, and even gives -0x2800,
// which wraps to 0xD800 in 16 bits. The side depends on the ordinal, while climb or dive depends
// on the previous pitch target.
TEST_F(AiOrdersBattle, AStarshipInThePathTurnsOddAndEvenCraftToOppositeSides) {
  // Behind the craft it is no threat.
  {
    StarshipAhead(-2000, 0x1000);
    KsCraftState& c = OnPlan(6);
    Place(6, 0, 0, 0, 0x1000);
    g_objectTable[6].speed = 100;
    EXPECT_EQ(paiorder_avoidstarshiporder(), 0);
    EXPECT_EQ(c.aiManeuver, PAIMAN_CRUISE) << "a starship behind is not in the path";
  }
  StarshipAhead(2000, 0x1000);
  for (uint8_t ordinal : {0, 1}) {
    KsCraftState& c = OnPlan(6);
    Place(6, 0, 0, 0, 0x1000);
    g_objectTable[6].speed = 100;
    c.ordinal = ordinal;
    // A previous desired pitch of 12,289 or more turns the climb into a dive.
    c.pitchTarget = ordinal ? 12289 : 12288;
    EXPECT_EQ(paiorder_avoidstarshiporder(), 0);
    EXPECT_EQ(c.aiManeuver, PAIMAN_AVOID_STARSHIP);
    EXPECT_EQ(c.headingTarget, ordinal ? 0x4800 : 0xD800);
    EXPECT_EQ(c.pitchTarget, ordinal ? 0x1000 : 0x7000);
    EXPECT_EQ(c.pitchState, ordinal ? 1 : 2);
    // The timer has a random part, so only its range is checked: from 4720 up to 4720 + 1652 =
    // 6372.
    EXPECT_GE(c.aiManeuverTimer2, 4720);
    EXPECT_LE(c.aiManeuverTimer2, 4720 + 7 * 236);
    // Once the avoidance has started, the order returns 0 until its timer reaches zero and only
    // then reports 1, without needing the ship to have left the path.
    EXPECT_EQ(paiorder_avoidstarshiporder(), 0) << "running";
    c.aiManeuverTimer2 = 0;
    EXPECT_EQ(paiorder_avoidstarshiporder(), 1) << "ran out";
  }
  KsCraftState& c = OnPlan(6, PAIMAN_ATTACK);
  c.aiTarget = 9;
  EXPECT_EQ(paiorder_avoidstarshiporder(), 0);
  EXPECT_EQ(c.aiManeuver, PAIMAN_ATTACK) << "a fighter stays on its run at its own target";
  g_objectTable[9].type = 0;  // the starship is gone
  // The target is moved off slot 9 so that the exemption for a craft's own target cannot explain
  // the result; the empty slot alone must.
  c.aiTarget = 5;
  EXPECT_EQ(paiorder_avoidstarshiporder(), 0);
  EXPECT_EQ(c.aiManeuver, PAIMAN_ATTACK);
}

// With a hull strength of 1000 and no shields, order 20 begins at 750, three quarters, and order 9
// at 875, seven eighths.
TEST_F(AiOrdersBattle, DamageOrdersAtTheirFractionsOfTheDoomedLevel) {
  KsCraftState& c = OnPlan(kBlue);
  c.hullStrength = 1000;
  c.shield[0] = c.shield[1] = 0;
  // The last row has damage far below both limits, so only the assigned target value 254 can raise
  // order 9. It has no effect on order 20.
  const struct {
    uint16_t damage;
    uint16_t sentinel;
    uint16_t order9, order20;
  } cases[] = {{749, 255, 0, 0}, {750, 255, 0, 1}, {875, 255, 1, 1}, {100, 254, 1, 0}};
  for (const auto& k : cases) {
    c.hullDamage = k.damage;
    c.assignedTarget = k.sentinel;
    EXPECT_EQ(paiorder_CheckDamageOrTargetSentinel(), k.order9) << k.damage;
    EXPECT_EQ(paiorder_abortatkorder(), k.order20) << k.damage;
  }
  c.shield[0] = 1;
  EXPECT_EQ(paiorder_abortatkorder(), 0) << "shields left";
}

// Exhausted means no craft flying and no wave left, so emptying the slots is enough only while
// wavesLeft is zero. Arrival is a separate question answered by the created flag, which stays true
// after the craft are gone.
TEST_F(AiOrdersBattle, TargetGroupsAreExhaustedOnceAllTheirWavesAreGone) {
  OnPlan(kBlue);
  EXPECT_EQ(paiorder_TargetGroupsAreExhausted(), 0) << "red flies";
  for (uint16_t s = 5; s <= 8; ++s) g_objectTable[s].type = 0;
  EXPECT_EQ(paiorder_TargetGroupsAreExhausted(), 1);
  g_missionFlightGroupStates[2].wavesLeft = 1;
  EXPECT_EQ(paiorder_TargetGroupsAreExhausted(), 0) << "a wave still to come";
  EXPECT_EQ(paiorder_TargetGroupsHaveArrived(), 1);
  g_missionFlightGroupStates[2].created = 0;
  EXPECT_EQ(paiorder_TargetGroupsHaveArrived(), 0);
}

// Both orders look at the groups tied to the selected craft's own group. The create order is
// satisfied once no wave is left to launch; the return order also needs the launched craft to be
// gone.
TEST_F(AiOrdersBattle, WaitingForTheGroupsOfAMothership) {
  // Blue becomes red's carrier craft: it returns to red and launched from it.
  g_missionFlightGroups[1].mothershipGroup = 2;
  g_missionFlightGroups[1].departure = 0;
  g_missionFlightGroups[1].hyperspace = 0;
  Select(kRed);
  EXPECT_EQ(paiorder_waitforallcreateorder(), 1) << "blue is out";
  EXPECT_EQ(paiorder_waitforallreturnorder(), 0) << "blue still flies";
  for (uint16_t s = 1; s <= 4; ++s) g_objectTable[s].type = 0;
  EXPECT_EQ(paiorder_waitforallreturnorder(), 1);
  g_missionFlightGroupStates[1].wavesLeft = 2;
  EXPECT_EQ(paiorder_waitforallcreateorder(), 0);
  EXPECT_EQ(paiorder_waitforallreturnorder(), 0);
  // With no groups to examine, nothing can hold the order back, although blue's wavesLeft is still
  // 2.
  g_missionHeader.flightGroupCount = 0;
  EXPECT_EQ(paiorder_waitforallreturnorder(), 1) << "no groups at all";
}

// Plan 40 prefers a disabled craft and falls back on one awaiting boarding; plan 43 accepts only
// the disabled one here. A craft already targeted by another boarder is passed over, so taking
// slot 7 away leaves slot 8 for plan 40 and nothing for plan 43.
TEST_F(AiOrdersBattle, ABoarderChoosesAWaitingOrDisabledCraftNoOtherBoarderHas) {
  // Blue boards red; red's craft hold (5), fly on (6), are disabled (7),
  // or wait to be boarded (8).
  g_craftTable[kRed].aiOrderPlan = 9, g_craftTable[kRed].aiManeuver = PAIMAN_CRUISE;
  g_craftTable[6].aiOrderPlan = 9, g_craftTable[6].aiManeuver = PAIMAN_CRUISE;
  // Ion system flags of zero mean disabled.
  g_craftTable[7].aiOrderPlan = 9, g_craftTable[7].ionSystemFlags = 0;
  g_craftTable[8].aiOrderPlan = 9, g_craftTable[8].aiManeuver = PAIMAN_AWAIT_BOARDING;
  const struct {
    uint8_t home;
    uint16_t taken;  // a slot another boarder already has
    int result;
    uint16_t target;
  } cases[] = {
      {40, 255, 1, 7}, {40, 7, 1, 8},  // the disabled craft first, else the waiting one
      {43, 255, 1, 7}, {43, 7, 0, 255},  // a capture wants a disabled craft
  };
  for (const auto& k : cases) {
    // Slot 2 plays the other boarder. Its plan matters as well as its target, since it must be a
    // boarding plan for the claim to count.
    g_craftTable[2].aiOrderPlan = 41;
    g_craftTable[2].aiTarget = k.taken;
    KsCraftState& c = Select(kBlue);
    c.aiOrderPlan = k.home;
    c.aiTarget = 255;
    EXPECT_EQ(paiorder_lookforcrafttoboardorder(), k.result) << (int)k.home << " " << k.taken;
    EXPECT_EQ(c.aiTarget, k.target) << (int)k.home << " " << k.taken;
  }
  // The last case left slot 7 claimed by slot 2, so slot 5 is the candidate found, even for a
  // capture and without being disabled.
  g_craftTable[kRed].aiOrderPlan = 0;  // holding steady: always a candidate
  KsCraftState& c = Select(kBlue);
  c.aiOrderPlan = 43;
  EXPECT_EQ(paiorder_lookforcrafttoboardorder(), 1);
  EXPECT_EQ(c.aiTarget, kRed);
}

// Giving up a boarding also clears the push on the craft, so it does not keep drifting from the
// docking. It applies in maneuver state 2 but not in state 3, where the craft is already
// undocking.
TEST_F(AiOrdersBattle, ABoardingIsGivenUpWhenItsCraftIsGoneAndDoneWhenItsOperationEnds) {
  KsCraftState& c = Select(kBlue);
  c.aiTarget = kRed;
  c.aiManeuverState = 2;
  c.pushX = 40;
  EXPECT_EQ(paiorder_abortboardorder(), 0);
  // The type is still set here, so the object's kind alone is enough for the boarder to treat its
  // craft as gone.
  g_objectTable[kRed].kind = 5;
  EXPECT_EQ(paiorder_abortboardorder(), 1);
  EXPECT_EQ(c.aiTarget, PAI_WAYPOINT);
  EXPECT_EQ(c.pushX, 0);
  c.aiTarget = 6;
  c.aiManeuverState = 3;
  g_objectTable[6].type = 0;
  EXPECT_EQ(paiorder_abortboardorder(), 0) << "undocking is not given up";

  // Selecting slot 2 switches the orders to the waiting side. Its order holds until boardingState
  // reaches 2, then restores all ion system flags and announces it by voice.
  KsCraftState& waiting = Select(2);
  waiting.aiOrderPlan = 50;
  waiting.ionSystemFlags = 0;
  EXPECT_EQ(paiorder_awaitboardorder(), 0);
  waiting.boardingState = 2;
  EXPECT_EQ(paiorder_awaitboardorder(), 1);
  EXPECT_EQ(waiting.ionSystemFlags, 255) << "repaired";
  EXPECT_EQ(ai_calls_.back(), "voice 73");
}

// The order first looks at the target groups, then at the kind of craft the home plan names. Plan
// 10 stops after the groups, plan 9 goes on to transports, and plan 14 looks for starships.
TEST_F(AiOrdersBattle, NothingIsLeftToAttackOnceTheTargetsAndTheirKindAreGone) {
  KsCraftState& c = OnPlan(kBlue);
  EXPECT_EQ(paifight_OrderHasNoRemainingTargets(), 0) << "red flies";
  for (uint16_t s = 5; s <= 8; ++s) g_objectTable[s].type = 0;
  EXPECT_EQ(paifight_OrderHasNoRemainingTargets(), 1) << "home plan 10 looks no further";
  c.aiOrderPlan = 9;  // fighters, then transports
  EXPECT_EQ(paifight_OrderHasNoRemainingTargets(), 1);
  // An enemy transport of no target group.
  Place(6, 0, 0, 0);
  // Any non-zero type makes the emptied slot live again. Group 3 is outside the target groups, so
  // only the search by kind can find this craft.
  g_objectTable[6].type = g_objectTable[kBlue].type;
  g_objectTable[6].iff = 1;
  g_objectTable[6].genus = 1;
  g_craftTable[6].flightGroup = 3;
  EXPECT_EQ(paifight_OrderHasNoRemainingTargets(), 0) << "an enemy transport is left";
  g_craftTable[6].ionSystemFlags = 0;
  c.aiOrderPlan = 26;  // disabling: a disabled craft no longer counts
  EXPECT_EQ(paifight_OrderHasNoRemainingTargets(), 1);
  c.aiOrderPlan = 9;
  // The same disabled transport still counts under plan 9, which shows the exception belongs to
  // the disabling plan.
  EXPECT_EQ(paifight_OrderHasNoRemainingTargets(), 0);
  c.aiOrderPlan = 14;
  EXPECT_EQ(paifight_OrderHasNoRemainingTargets(), 1) << "no starships";
}

// The second pass moves the route from point 1 to point 2 and resets the counter, so the next leg
// needs two passes of its own. Point 2 has to be enabled first, or the route could not stop there.
TEST_F(AiOrdersBattle, TheRouteAdvancesAfterTwoPasses) {
  KsCraftState& c = Select(kBlue);
  g_missionFlightGroups[1].pointEnabled[2] = 1;
  g_missionFlightGroups[1].pointX[2] = 50;
  c.aiWaypoint = 1;
  c.passCounter = 1;
  EXPECT_EQ(paifight_AdvanceWaypointIfProgressComplete(), 0);
  c.passCounter = 2;
  EXPECT_EQ(paifight_AdvanceWaypointIfProgressComplete(), 1);
  EXPECT_EQ(c.passCounter, 0);
  EXPECT_EQ(c.aiTarget, 0x8002);
  EXPECT_EQ(c.aiTargetX, 50 * 256);
  EXPECT_EQ(paifight_AdvanceWaypoint(), 1);
  EXPECT_EQ(c.aiTarget, 0x8001) << "the route loops";
}

// The plain conditions, each from a state that holds and one that does not.
TEST_F(AiOrdersBattle, PlainConditions) {
  // The setups are plain function pointers, so they cannot capture anything. They reach the
  // mission only through the craft reference and the global tables.
  struct Case {
    const char* what;
    PaiOrderFn order;
    void (*setup)(KsCraftState& c, bool holds);
  };
  const Case cases[] = {
      {"4: the last distance measured is above 0x20000", paiorder_IsAimDistanceAbove131072,
       [](KsCraftState&, bool holds) { g_trig2PolarDistance = holds ? 0x20001 : 0x20000; }},
      {"14: the setup run reached its target", paiorder_waitrunorder,
       [](KsCraftState& c, bool holds) {
         c.aiTarget = kRed;
         Place(6, 0, 0, 0);
         // The limit grows with skill and is exclusive: at skill 2 a distance of 0x20001 satisfies
         // the order and 0x20002 does not.
         Place(kRed, 0, holds ? 0x20000 + c.skill - 1 : 0x20000 + c.skill, 0);
       }},
      {"15: the target is gone", paiorder_breakofforder,
       [](KsCraftState& c, bool holds) {
         c.aiTarget = kRed;
         g_objectTable[kRed].type = holds ? 0 : g_objectTable[kBlue].type;
       }},
      {"15: a disabling mission's target is disabled", paiorder_breakofforder,
       [](KsCraftState& c, bool holds) {
         c.aiTarget = kRed;
         c.aiOrderPlan = 27;
         // The target is kept alive in both variants, so the ion flags alone decide.
         g_objectTable[kRed].type = g_objectTable[kBlue].type;
         g_craftTable[kRed].ionSystemFlags = holds ? 0 : 0xFF;
       }},
      {"34: the craft explodes", paiorder_IsObjectKind4,
       [](KsCraftState& c, bool holds) { c.craftStatus = holds ? 4 : 3; }},
      {"35: the leader flies home", paiorder_leadergohomeorder,
       [](KsCraftState&, bool holds) { g_craftTable[kRed].aiPlan = holds ? 51 : 53; }},
      {"46: the group leaves by hyperspace", paiorder_hyperspaceorder,
       [](KsCraftState&, bool holds) { g_missionFlightGroups[2].departure = holds ? 1 : 0; }},
      {"46: a captured craft leaves by hyperspace when large", paiorder_hyperspaceorder,
       [](KsCraftState& c, bool holds) {
         c.capturedBy = 0x81;
         // The group's departure is set to hyperspace both times, so for a captured craft only the
         // genus tells the two variants apart.
         g_missionFlightGroups[2].departure = 1;
         g_objectTable[6].genus = holds ? 3 : 0;
       }},
      {"48: the leader heads for the exit point", paiorder_mothershiporder,
       [](KsCraftState&, bool holds) { g_craftTable[kRed].aiTarget = holds ? 0x8006 : 0x8005; }},
      {"52: the aim point is within 0xFFF", paiorder_returnboardorder,
       [](KsCraftState& c, bool holds) {
         Place(6, 0, 0, 0);
         c.aiTargetX = holds ? 0xFFF : 0x1000, c.aiTargetY = c.aiTargetZ = 0;
       }},
      {"56: a missile for a fighter", paiorder_rocketsonboardorder,
       [](KsCraftState& c, bool holds) {
         c.aiTarget = kBlue;
         c.launcherCount = 1;
         c.launcherType[0] = (uint8_t)KsFlightTypes_ObjectType(150);
         const KsCraftTypeDef* def = pai_definition(&c);
         // All hardpoints are emptied so that the one round on the launcher's last hardpoint is
         // all there is. The order must search the launcher's range to its end to find it.
         for (uint32_t h = 0; h < 12; ++h) c.hardpoint[h].count = 0;
         c.hardpoint[def->launcherLast[0]].count = holds ? 1 : 0;
       }},
      {"56: a torpedo for a starship", paiorder_rocketsonboardorder,
       [](KsCraftState& c, bool holds) {
         c.aiTarget = kBlue;
         g_objectTable[kBlue].genus = 4;
         c.launcherCount = 1;
         c.launcherType[0] = (uint8_t)KsFlightTypes_ObjectType(holds ? 149 : 150);
         // Ammunition is present in both variants, so the failing one proves that missiles do not
         // count against a starship.
         c.hardpoint[pai_definition(&c)->launcherFirst[0]].count = 2;
       }},
      {"64: the player asked for evasion", paiorder_evasiveorder,
       [](KsCraftState& c, bool holds) { c.assignedTarget = holds ? PAI_EVADE_REQUEST : kBlue; }},
      {"67: the target is the exit point", paiorder_IsFinalWaypointTarget,
       [](KsCraftState& c, bool holds) { c.aiTarget = holds ? 0x8006 : 0x8001; }},
      {"68: the group stays", paiorder_checkhyperorder,
       [](KsCraftState&, bool holds) { g_missionFlightGroups[2].departure = holds ? 0 : 1; }},
  };
  for (const Case& k : cases) {
    for (bool holds : {true, false}) {
      // Reloading for every variant keeps one setup's table edits from deciding the next result.
      ASSERT_EQ(LoadAndStart(BattleMission()), 1);
      KsCraftState& c = Select(6);  // a red follower
      c.aiManeuver = g_paiInitialManeuverId = PAIMAN_CRUISE;
      k.setup(c, holds);
      EXPECT_EQ(k.order() != 0, holds) << k.what << (holds ? "" : " (not)");
    }
  }
  KsCraftState& c = Select(6);
  c.assignedTarget = PAI_EVADE_REQUEST;
  c.aiTarget = kBlue;
  // Accepting the request uses it up: both the current and the assigned target go back to 255, so
  // the order does not fire again on the same request.
  EXPECT_EQ(paiorder_evasiveorder(), 1);
  EXPECT_EQ(c.aiTarget, 255);
  EXPECT_EQ(c.assignedTarget, 255);
  c.ionSystemFlags = 0xFF;
  EXPECT_EQ(paiorder_makedisabledorder(), 0);
  EXPECT_EQ(c.ionSystemFlags, 0);
}

}  // namespace
