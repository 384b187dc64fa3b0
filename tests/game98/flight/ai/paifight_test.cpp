// The craft AI's target choice and weapon use over the built battle
// mission: the nearest search and its ties, the attacker limits, turret
// targets, spreading over the leader's target group, and the fire requests
// for lasers and warheads.
#include <gtest/gtest.h>

#include <cstring>

#include "ai_fixture.h"
#include "game98/flight/ai/paifight.h"
#include "game98/maths/math2.h"
#include "game98/world/flight.h"
#include "port/edition/flight_types.h"

using namespace vantis_test;

namespace {

// Blue is flight group 1 in slots 1 to 4, red is group 2 in slots 5 to 8. Each constant is the
// slot of its group's leader.
constexpr uint16_t kBlue = 1, kRed = 5;

class AiFight : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    ASSERT_EQ(LoadAndStart(BattleMission()), 1);
    // Everybody starts at least 400,000 units from the origin, beyond the turret and escort ranges
    // tested below. A test then brings in only the craft it needs, so no other craft can be picked
    // by accident.
    for (uint16_t s = 0; s < 9; ++s) Place(s, 0, -400000 - 10000 * s, 0);  // all far apart
  }
  // Sets the craft's maneuver and the plan's own maneuver to the same value. The target scan gives
  // up when the two differ, so orders called directly need both.
  KsCraftState& OnPlan(uint16_t slot, uint8_t maneuver) {
    KsCraftState& c = Select(slot);
    c.aiManeuver = maneuver;
    g_paiInitialManeuverId = maneuver;
    return c;
  }
  // A live warhead of `type` in projectile slot `slot`, homing on `target`.
  static void Warhead(uint16_t slot, uint16_t type, uint16_t target) {
    KsFlightObject& o = g_objectTable[slot];
    o = {};
    o.kind = 1;
    o.type = (uint8_t)KsFlightTypes_ObjectType(type);
    // Guidance rows run parallel to the projectile slots, which begin at 28: slot 50 uses row 22.
    // The slot must be from 28 to 75.
    KsWarheadGuidance& g = g_warheadGuidanceTable[slot - 28];
    g = {1, target};
    o.state = &g;
  }
  static int LiveWarheadsAt(uint16_t target) {
    int n = 0;
    // A guidance row can keep the target of a warhead that is gone, so the slot must also be live
    // to count.
    for (uint16_t s = 28; s < 76; ++s)
      n += g_objectTable[s].type != 0 && g_warheadGuidanceTable[s - 28].target == target;
    return n;
  }
};

TEST_F(AiFight, TheNearestCandidateWinsAndATieGoesToTheLowerSlot) {
  KsCraftState& c = Select(kBlue);
  Place(kBlue, 0, 0, 0);
  const struct {
    int32_t six, seven;
    uint16_t expected;
  } cases[] = {{10000, 10000, 6}, {10001, 10000, 7}, {-9000, 10000, 6}};
  for (const auto& k : cases) {
    // The two candidates lie on different axes, so each distance is a single coordinate and the
    // tie at 10,000 is exact. The last row shows that the sign does not matter.
    Place(6, 0, k.six, 0);
    Place(7, k.seven, 0, 0);
    c.aiTarget = 255;
    EXPECT_EQ(paifight_findtargetingroup(2, 0), 1);
    EXPECT_EQ(c.aiTarget, k.expected) << k.six << " " << k.seven;
  }
  // Clearing the ion system flags disables the craft. Slot 6 is still the nearer one at 9,000
  // against 20,000, so choosing slot 7 proves that it was skipped.
  g_craftTable[6].ionSystemFlags = 0;
  Place(7, 0, 20000, 0);
  EXPECT_EQ(paifight_findtargetingroup(2, 1), 1);
  EXPECT_EQ(c.aiTarget, 7) << "alive only: a disabled craft is passed over";
  EXPECT_EQ(paifight_findtargetingroup(-1, 0), 0) << "no group";
}

TEST_F(AiFight, AttackersAreLimitedByTheTargetsSizeAndSide) {
  const struct {
    const char* what;
    uint16_t target;
    uint8_t genus;
    uint32_t limit;
  } cases[] = {
      {"a starship", kRed, 4, 6},
      {"a freighter", kRed, 3, 4},
      {"a fighter of the player's side", kBlue, 0, 3},
      {"a fighter of the other side", kRed, 0, 2},
  };
  for (const auto& k : cases) {
    // Takes every craft out of the attack, including those left over from the previous case.
    for (uint16_t s = 0; s < 28; ++s) g_craftTable[s].aiManeuver = PAIMAN_CRUISE;
    g_objectTable[k.target].genus = k.genus;
    // Attackers from slots 9 up, live craft of no group.
    for (uint32_t n = 0; n <= k.limit; ++n) {
      // Checked before each attacker is added, so n is the number already attacking. A fighter of
      // the other side accepts another with 0 or 1 on it and refuses with 2.
      EXPECT_EQ(paifight_countattackers(k.target), n < k.limit ? 1 : 0) << k.what << " with " << n;
      const uint16_t s = (uint16_t)(9 + n);
      g_objectTable[s] = g_objectTable[kBlue];
      // The copied object still points at blue's craft row and must be given its own, or all the
      // attackers would share one state.
      g_objectTable[s].state = &g_craftTable[s];
      g_craftTable[s] = g_craftTable[kBlue];
      g_craftTable[s].aiTarget = k.target;
      // Rotates through the three attack maneuvers, so the limit is reached only if all of them
      // count.
      g_craftTable[s].aiManeuver = n % 3 == 0 ? PAIMAN_SETUP_ATTACK : n % 3 == 1 ? PAIMAN_ATTACK : PAIMAN_WARHEAD_ATTACK;
    }
    for (uint32_t n = 0; n <= k.limit; ++n) g_objectTable[9 + n].type = 0;
    g_objectTable[k.target].genus = 0;
  }
}

TEST_F(AiFight, TurretsAimAtTheNearestStarshipFirstAndALostTurretNever) {
  KsCraftState& c = Select(kRed);
  Place(kRed, 0, 0, 0);
  // The guns at the craft's centre, so that the ranges are measured from
  // there (the craft's own row mounts its guns off the centre).
  KsCraftTypeDef& row = g_craftTypeDefs[c.definition];
  const KsCraftTypeDef saved = row;
  // The row is shared by every craft of this definition, so it is saved above and put back at the
  // end of the test.
  for (KsCraftHardpointDef& gun : row.hardpoint) gun.x = gun.y = gun.z = 0;
  c.gunCount = 3;
  // For a turret this field holds its target: the slot plus one, -1 for none, and 0 for a turret
  // that is lost.
  c.hardpoint[0].recharge = 0;   // out of action
  c.hardpoint[1].recharge = -1;  // no target yet
  c.hardpoint[2].recharge = 7;   // aiming at slot 6
  Place(kBlue, 30000, 0, 0);     // an enemy fighter
  // Three times as far away as the fighter, so choosing it shows that a starship goes before a
  // nearer craft.
  Place(2, 0, 90000, 0);         // an enemy starship within 98,303
  g_objectTable[2].genus = 4;
  paifight_SelectTurretTargets();
  EXPECT_EQ(c.hardpoint[0].recharge, 0);
  EXPECT_EQ(c.hardpoint[1].recharge, 2 + 1);
  EXPECT_EQ(c.hardpoint[2].recharge, 2 + 1);
  // One unit past the starship range.
  Place(2, 0, 98304, 0);
  paifight_SelectTurretTargets();
  EXPECT_EQ(c.hardpoint[1].recharge, kBlue + 1) << "the starship is out of range: the fighter";
  Place(kBlue, 0x10000, 0, 0);
  paifight_SelectTurretTargets();
  EXPECT_EQ(c.hardpoint[1].recharge, -1) << "nothing in range";
  // Disabled while the fighter is only 100 units away, so range cannot be the reason the turret
  // has no target.
  c.ionSystemFlags = 0;
  Place(kBlue, 100, 0, 0);
  paifight_SelectTurretTargets();
  EXPECT_EQ(c.hardpoint[1].recharge, -1) << "a disabled craft's turrets hold";
  EXPECT_EQ(c.hardpoint[0].recharge, 0);
  row = saved;
}

TEST_F(AiFight, FollowersSpreadOverTheLeadersTargetGroup) {
  KsCraftState& leader = g_craftTable[kBlue];
  leader.aiManeuver = PAIMAN_ATTACK;
  leader.aiTarget = kRed;
  // Seen from the followers at the origin, slot 5 is the nearest at a rough 22,500 and slot 8 the
  // farthest at 24,000. A nearest search would send all three to slot 5, so the expected targets
  // can only come from the followers' numbers.
  for (uint16_t s = 5; s <= 8; ++s) Place(s, 1000 * s, 20000, 0);
  for (uint16_t s = 2; s <= 4; ++s) Place(s, 0, 0, 0);
  const struct {
    uint16_t follower;
    uint16_t expected;
  } cases[] = {{2, 6}, {3, 7}, {4, 8}};  // numbers in group 1..3, from slot 5
  for (const auto& k : cases) {
    KsCraftState& c = Select(k.follower);
    c.aiTarget = 255;
    EXPECT_EQ(paifight_followleadatkorder(), 1) << k.follower;
    EXPECT_EQ(c.aiTarget, k.expected) << k.follower;
  }
  // The followers' order depends on what the leader is doing now, not on the target it still
  // holds.
  leader.aiManeuver = PAIMAN_CRUISE;
  Select(2);
  EXPECT_EQ(paifight_followleadatkorder(), 0) << "the leader is not attacking";
}

TEST_F(AiFight, LasersFireWhenTheTargetIsInTheGuns) {
  const struct {
    const char* what;
    // The home plan decides which weapons may fire: plan 25 disables its target, so the laser
    // stays silent and the ion weapon fires at the same distance.
    uint8_t home;
    int32_t x, y;
    uint8_t mode0, mode1;  // a laser and an ion weapon
  } cases[] = {
      {"close ahead", 9, 0, 5000, 3, 0},
      {"ahead", 9, 0, 12000, 2, 0},
      {"far ahead", 9, 0, 30000, 1, 0},
      {"beyond the tier's range", 9, 0, 60000, 0, 0},
      {"off the nose", 9, 8000, 12000, 0, 0},
      {"disabling: only the ion weapon", 25, 0, 5000, 0, 3},
  };
  for (const auto& k : cases) {
    KsCraftState& c = OnPlan(kBlue, PAIMAN_ATTACK);
    Place(kBlue, 0, 0, 0, 0);
    Place(kRed, k.x, k.y, 0, 0x8000);  // coming head on
    c.aiOrderPlan = k.home;
    c.aiTarget = kRed;
    c.laserSystemCount = 2;
    c.weaponSystemType[0] = (uint8_t)KsFlightTypes_ObjectType(143);
    c.weaponSystemType[1] = (uint8_t)KsFlightTypes_ObjectType(147);
    // A mode that no case expects, so a 0 below shows that the order wrote it and did not just
    // leave it alone.
    c.fireMode[0] = c.fireMode[1] = 9;
    paifight_fightershootorder();
    EXPECT_EQ(c.fireMode[0], k.mode0) << k.what;
    EXPECT_EQ(c.fireMode[1], k.mode1) << k.what;
    // The burst is compared only when something fires.
    if (k.mode0 || k.mode1) {
      EXPECT_EQ(c.burstCounter[0], 5) << "the top tier's burst";
    }
  }
  g_objectTable[kRed].type = 0;
  KsCraftState& c = Select(kBlue);
  // A request left from an earlier run must be withdrawn once the target's slot is free, or the
  // craft would go on shooting at nothing.
  c.fireMode[0] = 2;
  paifight_fightershootorder();
  EXPECT_EQ(c.fireMode[0], 0) << "no target, no fire";
}

TEST_F(AiFight, WarheadsRespectTheLimitsInFlightAndPerPass) {
  const struct {
    const char* what;
    uint8_t genus;
    uint16_t type;  // of the warheads already flying and of the bank
    // Both limits depend on the target: a fighter draws two missiles at a time and one per pass,
    // while a starship draws six torpedoes and still gets one after a launch in the same pass.
    int in_flight;
    uint8_t this_pass;
    uint8_t home;
    bool launch;
  } cases[] = {
      {"a fighter, one missile flying", 0, 150, 1, 0, 9, true},
      {"a fighter, two missiles flying", 0, 150, 2, 0, 9, false},
      {"a fighter, one missile this pass", 0, 150, 0, 1, 9, false},
      {"a starship, five torpedoes flying", 4, 149, 5, 1, 9, true},
      {"a starship, six torpedoes flying", 4, 149, 6, 0, 9, false},
      {"a disabling mission", 0, 150, 0, 0, 25, false},
  };
  for (const auto& k : cases) {
    // Clears the warheads of the previous case, including the one it may have launched, since they
    // would count toward the limit.
    for (uint16_t s = 28; s < 76; ++s) g_objectTable[s].type = 0;
    KsCraftState& c = OnPlan(kBlue, PAIMAN_WARHEAD_ATTACK);
    Place(kBlue, 0, 0, 0, 0);
    Place(kRed, 0, 40000, 0, 0);
    g_objectTable[kRed].genus = k.genus;
    c.aiOrderPlan = k.home;
    c.aiTarget = kRed;
    c.launcherCount = 1;
    c.launcherType[0] = (uint8_t)KsFlightTypes_ObjectType(k.type);
    c.warheadDelay[0] = 0;
    c.warheadsThisPass = k.this_pass;
    // The top tier needs 472 x 3 = 1,416, so the lock cannot be what holds a launch back.
    c.lockTimer = 2000;  // locked at any tier
    for (int h = 4; h <= 5; ++h) c.hardpoint[h].count = 3;
    for (int n = 0; n < k.in_flight; ++n) Warhead((uint16_t)(50 + n), k.type, kRed);
    paifight_fightershootorder();
    EXPECT_EQ(LiveWarheadsAt(kRed), k.in_flight + (k.launch ? 1 : 0)) << k.what;
    EXPECT_EQ(c.warheadsThisPass, k.this_pass + (k.launch ? 1 : 0)) << k.what;
    if (k.launch) {
      // After a launch at a fighter the lock must be built again from zero. Against a starship it
      // is kept and goes on growing by three quarters of the think interval.
      EXPECT_EQ(c.lockTimer, k.genus == 0 ? 0 : 2000 + math2_fraction((uint16_t)c.aiWait, 0xC000)) << k.what;
    }
  }
}

TEST_F(AiFight, TheLockBuildsWhileTheTargetStaysInTheWarheadWindow) {
  KsCraftState& c = OnPlan(kBlue, PAIMAN_WARHEAD_ATTACK);
  Place(kBlue, 0, 0, 0, 0);
  Place(kRed, 0, 40000, 0, 0);
  c.aiTarget = kRed;
  c.aiWait = 118;
  c.launcherCount = 1;
  c.launcherType[0] = (uint8_t)KsFlightTypes_ObjectType(150);
  c.lockTimer = 0;
  int runs = 0;
  // The cap ends the loop if no launch ever comes; the count below then fails.
  while (LiveWarheadsAt(kRed) == 0 && runs < 40) {
    paifight_fightershootorder();
    ++runs;
  }
  // Three quarters of the interval a run, up to 472 x (tier 2 + 1).
  const int gain = math2_fraction(118, 0xC000);
  // The division rounds up, because a run that ends just short of the lock does not launch. With a
  // gain of 88, for example, 16 runs reach only 1,408 and the seventeenth launches.
  EXPECT_EQ(runs, (1416 + gain - 1) / gain);
  Place(kRed, 0, 101805, 0);
  c.lockTimer = 500;
  c.warheadsThisPass = 0;
  paifight_fightershootorder();
  // The lock decays by the whole interval but builds by only three quarters of it, so it is lost
  // faster than it is gained.
  EXPECT_EQ(c.lockTimer, 500 - 118) << "out of the missile's range the lock decays";
}

TEST_F(AiFight, APatrolPicksItsKindOfEnemyWhenTheTargetGroupsAreGone) {
  g_missionFlightGroups[1].targetGroup1 = -1;
  Place(kRed, 0, 20000, 0);
  // Nearer than the red leader, so home plan 9 choosing the leader shows that it picks by kind and
  // not by distance alone.
  Place(6, 0, 15000, 0);
  g_objectTable[6].genus = 1;  // a transport
  const struct {
    uint8_t home;
    int result;
    uint16_t target;
  } cases[] = {{9, 1, kRed}, {12, 1, 6}, {13, 0, 255}, {10, 0, 255}};
  for (const auto& k : cases) {
    KsCraftState& c = OnPlan(kBlue, PAIMAN_CRUISE);
    Place(kBlue, 0, 0, 0);
    c.aiOrderPlan = k.home;
    c.aiTarget = 255;
    c.assignedTarget = 255;
    EXPECT_EQ(paifight_scanfortargetorder(), k.result) << (int)k.home;
    EXPECT_EQ(c.aiTarget, k.target) << (int)k.home;
  }
  KsCraftState& c = Select(kBlue);
  // The plan's own maneuver is still the cruise set by the last OnPlan, since Select does not
  // change it, so the two now differ.
  c.aiManeuver = PAIMAN_ATTACK;
  EXPECT_EQ(paifight_scanfortargetorder(), 0) << "only on the plan's own maneuver";
}

TEST_F(AiFight, AWingmanCoversItsLeaderAgainstItsAttacker) {
  KsCraftState& c = Select(2);  // a blue follower of craft 1
  Place(kRed, 0, 5000, 0);
  g_craftTable[kBlue].attacker = kRed;
  EXPECT_EQ(paifight_coverleaderorder(), 1);
  EXPECT_EQ(c.aiTarget, kRed);
  g_objectTable[kRed].genus = 3;
  // Cleared so that the target found above cannot pass for a new one.
  c.aiTarget = 255;
  EXPECT_EQ(paifight_coverleaderorder(), 0) << "a freighter is no fighter's attacker";
  // Home plan 9 looks further: a craft aiming at the leader, then the player.
  c.aiOrderPlan = 9;
  // The leader's attacker is still the freighter turned down above, so the order has to move on to
  // a craft that aims at the leader.
  g_craftTable[7].aiTarget = kBlue;
  EXPECT_EQ(paifight_coverleaderorder(), 1);
  EXPECT_EQ(c.aiTarget, 7);
  // A red wingman with home plan 9 goes for the player close by.
  g_craftTable[kBlue].aiTarget = 0;  // nobody aims at red's leader
  g_craftTable[7].aiTarget = 255;
  KsCraftState& r = Select(6);
  r.aiOrderPlan = 9;
  Place(6, 0, 0, 0);
  // The last distance at which the player counts as close by; one unit more, below, and the order
  // finds nobody.
  Place(0, 0, 0xFFFF, 0);
  EXPECT_EQ(paifight_coverleaderorder(), 1);
  EXPECT_EQ(r.aiTarget, 0);
  Place(0, 0, 0x10000, 0);
  r.aiTarget = 255;
  EXPECT_EQ(paifight_coverleaderorder(), 0);
}

TEST_F(AiFight, AnEscortGoesForThoseAimingAtItsGroupWithinItsReach) {
  // A red craft guards blue's group (as if blue were a captured group) and
  // goes for red's enemies that aim at it.
  KsCraftState& c = OnPlan(6, PAIMAN_ESCORT);
  c.aiOrderPlan = 30;  // close escort: within 0x10000
  c.escortGroup = 1;
  Place(6, 0, 0, 0);
  // Twice the close escort's reach from the guard, yet the order works below: the reach is
  // measured from the escort to the enemy, not to the group it guards.
  Place(kBlue, 0, 0x20000, 0);
  EXPECT_EQ(paifight_escorttargetorder(), 0) << "nobody aims at blue";
  g_craftTable[2].aiTarget = kBlue;
  Place(2, 0, 0xFFFF, 0);
  EXPECT_EQ(paifight_escorttargetorder(), 1);
  EXPECT_EQ(c.aiTarget, 2);
  Place(2, 0, 0x10000, 0);
  c.aiTarget = 255;
  EXPECT_EQ(paifight_escorttargetorder(), 0) << "beyond a close escort's reach";
  // The enemy has not moved, so only the home plan's wider reach lets the order take it.
  c.aiOrderPlan = 31;  // loose escort: 0x40000
  EXPECT_EQ(paifight_escorttargetorder(), 1);
  // The escort group comes from the group's first target group.
  g_missionFlightGroups[2].targetGroup1 = 1;
  // 255 means that no group is chosen yet. The order fills it in and still returns 0, so finding
  // the group does not switch the plan by itself.
  c.escortGroup = 255;
  EXPECT_EQ(paifight_checkescortorder(), 0);
  EXPECT_EQ(c.escortGroup, 1);
}

TEST_F(AiFight, ALowFlyingEnemyIsFoundFromARandomSlot) {
  KsCraftState& c = OnPlan(kBlue, PAIMAN_CRUISE);
  Place(kBlue, 0, 0, 5000);
  // The whole red group starts high up. The two craft moved next stand on either side of the
  // limit, leaving slot 6 as the only match, so the result is the same from whichever slot the
  // search begins.
  for (uint16_t s = 5; s <= 8; ++s) Place(s, 0, 3000 * s, 9000);
  Place(6, 1000, 0, 1279);
  Place(7, 2000, 0, 1280);
  EXPECT_EQ(paifight_SelectLowAltitudeTarget(), 1);
  EXPECT_EQ(c.aiTarget, 6);
  EXPECT_EQ(c.aiTargetX, 1000) << "resolved";
  // One unit higher and nobody is low enough.
  Place(6, 1000, 0, 1280);
  c.aiTarget = 255;
  EXPECT_EQ(paifight_SelectLowAltitudeTarget(), 0);
}

}  // namespace
