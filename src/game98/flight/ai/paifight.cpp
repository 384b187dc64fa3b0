/*
 * Gives a computer-flown craft its target and works its guns and launchers. The searches walk the
 * craft slots, filter them by traits such as group, genus, side and number of attackers, and write
 * the winner into aiTarget; a failed search leaves that field as it was. The target orders chain
 * these searches by priority and return 1 once a target is stored, while the shooting and turret
 * orders act through the weapon fields and return 0. Distance helpers leave their results in
 * globals such as g_targetRangeScore, so a result has to be read before the next call.
 */
#include "game98/flight/ai/paifight.h"

#include "game98/flight/ai/pai.h"
#include "game98/flight/ai/paiman.h"
#include "game98/flight/ai/paiorder.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/world/flight.h"
#include "port/edition/flight_types.h"

// Gun range by skill tier, before paifight_fightershootorder shortens it for the target's heading.
// The largest cut is 16384, so tier 0 still keeps 16384 and the unsigned subtraction cannot wrap.
const uint16_t g_aiFighterShootMaxRangeBySkill[3] = {32768, 45056, 57344};
const uint8_t g_aiFighterShootBurstCountBySkill[3] = {3, 4, 5};

namespace {

// These numbers pass through KsFlightTypes_ObjectType before being compared with an object's type
// or a weapon system's type.
enum : uint16_t { kIonType = 147, kTorpedoType = 149, kMissileType = 150 };

KsCraftState& Craft() { return *g_curCraft; }
uint16_t Slot() { return g_paiObjectIndex; }
KsFlightObject& Self() { return g_objectTable[Slot() < FLIGHTOBJ_SLOTS ? Slot() : 0]; }
uint8_t Tier() { return g_paiSkillTier < 3 ? g_paiSkillTier : 0; }
// True while the craft still flies the maneuver held in g_paiInitialManeuverId. Several orders
// return 0 otherwise, so a craft busy with a different maneuver is not given a new target by them.
bool OnPlan() { return Craft().aiManeuver == g_paiInitialManeuverId; }
// For orders 25 to 29 the scans pass over craft whose ionSystemFlags are already zero, the guns
// fire only the ion type and no warhead is launched.
bool Disabling(const KsCraftState& c) { return c.aiOrderPlan >= 25 && c.aiOrderPlan <= 29; }

// The signed 16-bit cast takes the shorter way round the circle: 0x0100 against 0xFF00 gives
// 0x0200, not 0xFE00. The result runs from 0 to 0x8000.
uint16_t Gap(uint16_t a, uint16_t b) {
  int32_t d = (int16_t)(uint16_t)(a - b);
  return (uint16_t)(d < 0 ? -d : d);
}

bool Enemy(uint32_t slot) { return g_objectTable[slot].iff != Self().iff; }

const KsMissionFlightGroup* OwnGroup() { return pai_group(Craft().flightGroup); }
int32_t GroupA() { return OwnGroup() ? OwnGroup()->targetGroup1 : -1; }
int32_t GroupB() { return OwnGroup() ? OwnGroup()->targetGroup2 : -1; }

// The nearest candidate by rough distance (the lower slot on a tie) that
// passes the attack test and the attacker limit, stored as the target.
template <typename Accept>
int Nearest(int alive_only, Accept accept) {
  int32_t best = -1;
  uint32_t best_distance = 0;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsCraftState* other = pai_craft(s);
    if (s == Slot() || !other || !accept(s, *other)) continue;
    if (alive_only && other->ionSystemFlags == 0) continue;
    // The cheap filters have run by now; the attacker limit walks all craft slots again for each
    // candidate that gets this far.
    if (!pai_checktargetforattack(Slot(), s, 0) || !paifight_countattackers(s)) continue;
    pai_roughdistancebetween(Slot(), s);
    if (best < 0 || g_targetRangeScore < best_distance) best = s, best_distance = g_targetRangeScore;
  }
  if (best < 0) return 0;
  Craft().aiTarget = (uint16_t)best;
  return 1;
}

// An assigned target of the player's commands: 1 when it became the target;
// an unworthy one is dropped.
int Assigned() {
  KsCraftState& c = Craft();
  uint16_t a = c.assignedTarget;
  // Neither value is a slot. Both stay in the field, so a pending evade request is not lost by
  // looking for a target.
  if (a == PAI_EVADE_REQUEST || a == PAI_NO_TARGET) return 0;
  if (!pai_worthytarget(a)) {
    c.assignedTarget = PAI_NO_TARGET;
    return 0;
  }
  c.aiTarget = a;
  return 1;
}

// Gives 0xFF for an empty or out-of-table type, which equals none of the genera the orders ask for
// (0, 1, 3 and 4).
uint8_t GenusOfType(uint16_t craft_type) {
  if (craft_type == 0) return 0xFF;
  uint16_t type = KsFlightTypes_MissionType(craft_type);
  return type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].class_pair[1] : 0xFF;
}

// Turret search from a point: the nearest craft accepted within `limit`
// (inclusive when `inclusive`), or -1.
template <typename Accept>
int32_t NearestFrom(const int32_t at[3], uint32_t limit, bool inclusive, Accept accept) {
  int32_t best = -1;
  uint32_t best_distance = 0;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    if (s == Slot() || !pai_craft(s) || !accept(s)) continue;
    const KsFlightObject& o = g_objectTable[s];
    uint32_t d = collide_roughdistance3d(o.x - at[0], o.y - at[1], o.z - at[2]);
    if (inclusive ? d > limit : d >= limit) continue;
    if (best < 0 || d < best_distance) best = s, best_distance = d;
  }
  return best;
}

}  // namespace

// Answers yes or no, not a count. Only craft in one of the three attack maneuvers count, so a
// craft that merely holds the slot as its target takes up no place; the calling craft counts too
// if it is already attacking. A reference beyond the object slots has no limit.
int paifight_countattackers(uint16_t target) {
  if (target >= FLIGHTOBJ_SLOTS) return 1;
  uint32_t n = 0;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsCraftState* c = pai_craft(s);
    if (s == target || !c || c->aiTarget != target) continue;
    uint8_t m = c->aiManeuver;
    if (m == PAIMAN_SETUP_ATTACK || m == PAIMAN_ATTACK || m == PAIMAN_WARHEAD_ATTACK) ++n;
  }
  uint8_t genus = g_objectTable[target].genus;
  // Genus decides first, then side. For a genus 0 craft outside the player's side the limit is 2:
  // one attacker leaves room (1 < 2), two do not.
  uint32_t limit = genus == 4 ? 6 : genus == 3 ? 4 : pai_playerside(target) ? 3 : 2;
  return n < limit;
}

// A negative group means that the order names none, as GroupA and GroupB report with -1.
// Membership of the group is the only filter added here; unlike the genus search it compares no
// sides.
int paifight_findtargetingroup(int32_t group, int alive_only) {
  if (group < 0) return 0;
  return Nearest(alive_only, [group](uint16_t, const KsCraftState& c) { return c.flightGroup == group; });
}

int paifight_FindNearestTargetOfGenus(uint8_t genus, int alive_only) {
  return Nearest(alive_only, [genus](uint16_t s, const KsCraftState&) {
    return Enemy(s) && g_objectTable[s].genus == genus;
  });
}

// Finds the craft guarding a group rather than the group itself: those on order 30 or 31 whose
// escortGroup, filled in by paifight_checkescortorder, is the given one.
int paifight_findescorterofgroup(int32_t group) {
  if (group < 0) return 0;
  return Nearest(0, [group](uint16_t, const KsCraftState& c) {
    return (c.aiOrderPlan == 30 || c.aiOrderPlan == 31) && c.escortGroup == group;
  });
}

int paifight_HasLiveOpponentsOrPendingGenus(uint8_t genus, int alive_only) {
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsCraftState* c = pai_craft(s);
    if (s == Slot() || !c || !Enemy(s) || g_objectTable[s].genus != genus) continue;
    if (alive_only && c->ionSystemFlags == 0) continue;
    return 1;
  }
  // With no matching craft in flight, a group of this genus that is not yet created or still has
  // waves left also counts, so an order does not end in the gap between two waves.
  for (int32_t g = 0; g < (int32_t)g_missionHeader.flightGroupCount && g < (int32_t)CREATE_FLIGHT_GROUPS; ++g) {
    if (GenusOfType(g_missionFlightGroups[g].craftType) != genus) continue;
    const KsFlightGroupState& state = g_missionFlightGroupStates[g];
    if (!state.created || state.wavesLeft != 0) return 1;
  }
  return 0;
}

// Works like the genus test but for a single group: waves still to come count as remaining craft
// even while no slot holds one. A group without a state has nothing remaining.
int paiorder_FlightGroupHasRemainingCraft(int32_t group, int alive_only) {
  const KsFlightGroupState* state = pai_groupstate(group);
  if (!state) return 0;
  if (!state->created || state->wavesLeft != 0) return 1;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsCraftState* c = pai_craft(s);
    if (c && c->flightGroup == group && (!alive_only || c->ionSystemFlags != 0)) return 1;
  }
  return 0;
}

int32_t paifight_FindEscortableFlightGroupLeader(int32_t group) {
  if (group < 0) return -1;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsCraftState* c = pai_craft(s);
    // A group's leader is the craft that has no leader of its own.
    if (c && c->flightGroup == group && c->leaderSlot == PAI_NO_TARGET && c->aiPlan != PAI_PLAN_ENTER_HANGAR)
      return s;
  }
  return -1;
}

// Tries the sources in falling priority: the assigned target, the two target groups of the mission
// order, then the nearest enemy of the genus that belongs to the order. Order 27, for example,
// skips craft with zero ion flags and ends with genus 1 alone.
uint16_t paifight_scanfortargetorder(void) {
  KsCraftState& c = Craft();
  if (!OnPlan()) return 0;
  if (Assigned()) return 1;
  uint8_t home = c.aiOrderPlan;
  // Order 11 goes for the escorts of the target groups and never falls through to the groups
  // themselves.
  if (home == 11) return paifight_findescorterofgroup(GroupA()) || paifight_findescorterofgroup(GroupB());
  int alive = Disabling(c);
  if (paifight_findtargetingroup(GroupA(), alive) || paifight_findtargetingroup(GroupB(), alive)) return 1;
  switch (home) {
    case 9:
    case 26:
      return paifight_FindNearestTargetOfGenus(0, alive) || paifight_FindNearestTargetOfGenus(1, alive);
    case 12:
    case 27:
      return paifight_FindNearestTargetOfGenus(1, alive);
    case 13:
    case 28:
      return paifight_FindNearestTargetOfGenus(3, alive);
    case 14:
    case 29:
      return paifight_FindNearestTargetOfGenus(4, alive);
    default:
      return 0;
  }
}

// Picks the nearest enemy that threatens the escorted group, within a limit that is four times as
// wide for orders other than 30. It applies the attacker limit but not pai_checktargetforattack.
uint16_t paifight_escorttargetorder(void) {
  KsCraftState& c = Craft();
  if (!OnPlan()) return 0;
  if (Assigned()) return 1;
  uint32_t limit = c.aiOrderPlan == 30 ? 0x10000 : 0x40000;
  const uint8_t player_group = g_playerFlightState.flightGroup;
  // With -1 the test for craft aiming at the escorted group can never match, which leaves only the
  // player and the followers in the player's group as threats.
  const int32_t escorted = c.escortGroup == PAI_NO_TARGET ? -1 : c.escortGroup;
  int32_t best = -1;
  uint32_t best_distance = 0;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsCraftState* other = pai_craft(s);
    if (s == Slot() || !other || !Enemy(s)) continue;
    const KsCraftState* aimed = pai_craft(other->aiTarget);
    // An enemy counts as a threat if it is the player, a follower in the player's flight group, or
    // a craft whose own target belongs to the escorted group.
    bool threat = s == pai_playerslot() || (other->flightGroup == player_group && other->leaderSlot != PAI_NO_TARGET) ||
                  (aimed && escorted >= 0 && aimed->flightGroup == escorted);
    if (!threat || !paifight_countattackers(s)) continue;
    pai_roughdistancebetween(Slot(), s);
    if (g_targetRangeScore >= limit) continue;
    if (best < 0 || g_targetRangeScore < best_distance) best = s, best_distance = g_targetRangeScore;
  }
  if (best < 0) return 0;
  c.aiTarget = (uint16_t)best;
  return 1;
}

// Defends the leader in three steps: the craft that attacks it, then, on order 9 only, the lowest
// slot aiming at it, and last the player within 0xFFFF. Only genus 0 and 1 are taken in the first
// two steps.
uint16_t paifight_coverleaderorder(void) {
  KsCraftState& c = Craft();
  const KsCraftState* leader = g_paiLeaderCraft;
  uint16_t leader_slot = g_paiLeaderObjectIndex;
  if (!leader || !pai_craft(leader_slot)) return 0;
  uint16_t a = leader->attacker;
  if (a < FLIGHTOBJ_SLOTS && pai_live(a) && leader->craftStatus == PAI_MODE_NORMAL && g_objectTable[a].genus <= 1) {
    c.aiTarget = a;
    return 1;
  }
  if (c.aiOrderPlan != 9) return 0;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsCraftState* other = pai_craft(s);
    if (s == Slot() || !other || g_objectTable[s].genus > 1 || other->aiTarget != leader_slot) continue;
    c.aiTarget = s;
    return 1;
  }
  uint16_t player = pai_playerslot();
  if (pai_playerside(Slot()) || !pai_craft(player)) return 0;
  pai_distancebetween(Slot(), player);
  if (g_trig2PolarDistance > 0xFFFF || !pai_worthytarget(player)) return 0;
  c.aiTarget = player;
  return 1;
}

// Joins the leader's attack. Behind a computer-flown leader this works only while that leader is
// in one of the two attack maneuvers; behind the player there is no such condition.
uint16_t paifight_followleadatkorder(void) {
  KsCraftState& c = Craft();
  const KsCraftState* leader = g_paiLeaderCraft;
  uint16_t leader_slot = g_paiLeaderObjectIndex;
  if (!leader || !pai_craft(leader_slot)) return 0;
  bool player = leader_slot == pai_playerslot();
  if (!player && leader->aiManeuver != PAIMAN_ATTACK && leader->aiManeuver != PAIMAN_WARHEAD_ATTACK) return 0;
  uint16_t a = c.assignedTarget;
  if (a != PAI_EVADE_REQUEST && a != PAI_NO_TARGET) {
    if (pai_worthytarget(a)) {
      pai_roughdistancebetween(Slot(), a);
      // Too far from the player's wing: the order gives up for now but keeps the assignment, so it
      // takes effect once the target is within 0x50000.
      if (player && g_targetRangeScore > 0x50000) return 0;
      c.aiTarget = a;
      return 1;
    }
    c.assignedTarget = PAI_NO_TARGET;
  }
  bool disabling = Disabling(c);
  int32_t e = -1;
  if (player) {
    for (int32_t s = FLIGHTOBJ_CRAFT - 1; s >= 0 && e < 0; --s) {
      const KsCraftState* other = pai_craft((uint32_t)s);
      if (!other || pai_playerside((uint32_t)s) || other->attacker != player) continue;
      if (disabling && other->ionSystemFlags == 0) continue;
      e = s;
    }
  } else {
    e = leader->aiTarget;
  }
  const KsCraftState* reference = e >= 0 && e != PAI_NO_TARGET ? pai_craft((uint32_t)e) : nullptr;
  if (!reference) return 0;
  // Followers start at different slots so that they spread over the target's flight group. If the
  // leader aims at slot 4, ordinal 1 starts at slot 5 and ordinal 2 at slot 6; the loop then wraps
  // and takes the first fitting craft of that group.
  uint32_t start = (uint32_t)c.ordinal + (uint32_t)e;
  if (start >= FLIGHTOBJ_CRAFT) start = 0;
  for (uint32_t i = 0; i < FLIGHTOBJ_CRAFT; ++i) {
    uint16_t s = (uint16_t)((start + i) % FLIGHTOBJ_CRAFT);
    const KsCraftState* other = pai_craft(s);
    if (!other || other->flightGroup != reference->flightGroup) continue;
    if (disabling && other->ionSystemFlags == 0) continue;
    if (!pai_checktargetforattack(Slot(), s, 1)) continue;
    c.aiTarget = s;
    return 1;
  }
  return 0;
}

// Copies the order's first target group into escortGroup, where paifight_escorttargetorder and
// paiman_escortmaneuver read it. PAI_NO_TARGET stands for no group.
uint16_t paifight_checkescortorder(void) {
  KsCraftState& c = Craft();
  c.escortGroup = 128;
  int32_t a = GroupA();
  c.escortGroup = a >= 0 ? (uint8_t)a : (uint8_t)PAI_NO_TARGET;
  return 0;
}

// Takes the first fitting enemy at a z of 1279 or less, not the nearest one. The random starting
// slot varies the choice between calls, and pai_settarget follows at once, which the other target
// orders leave out.
uint16_t paifight_SelectLowAltitudeTarget(void) {
  KsCraftState& c = Craft();
  if (!OnPlan()) return 0;
  uint32_t start = pai_random() & 15;
  for (uint32_t i = 0; i < FLIGHTOBJ_CRAFT; ++i) {
    uint16_t s = (uint16_t)((start + i) % FLIGHTOBJ_CRAFT);
    if (s == Slot() || !pai_live(s) || !Enemy(s) || g_objectTable[s].z > 1279) continue;
    if (!pai_checktargetforattack(Slot(), s, 0)) continue;
    c.aiTarget = s;
    pai_settarget();
    return 1;
  }
  return 0;
}

// Moves on after two attack passes. paiman_attackmaneuver raises passCounter at each break-off,
// and the reset starts the count afresh for the next waypoint.
uint16_t paifight_AdvanceWaypointIfProgressComplete(void) {
  KsCraftState& c = Craft();
  if (c.passCounter < 2) return 0;
  paiman_gonextwaypoint(Slot());
  c.passCounter = 0;
  return 1;
}

uint16_t paifight_AdvanceWaypoint(void) {
  paiman_gonextwaypoint(Slot());
  return 1;
}

// Answers turret requests in the recharge words. Zero means no request and is left alone;
// otherwise the word becomes the chosen slot plus one, so slot 0 stays distinct from zero, or -1
// for no target.
uint16_t paifight_SelectTurretTargets(void) {
  KsCraftState& c = Craft();
  const KsCraftTypeDef* def = pai_definition(&c);
  uint32_t guns = c.gunCount < FLIGHTOBJ_HARDPOINTS ? uint32_t{c.gunCount} : uint32_t{FLIGHTOBJ_HARDPOINTS};
  int32_t a = GroupA(), b = GroupB();
  uint8_t home = c.aiOrderPlan;
  for (uint32_t g = 0; g < guns; ++g) {
    int16_t& word = c.hardpoint[g].recharge;
    if (word == 0) continue;
    word = -1;
    // The word is already -1 here, so the guns of a dying craft or one without ion flags hold no
    // target.
    if (c.craftStatus == PAI_MODE_DYING || c.ionSystemFlags == 0) continue;
    KsFlightObject& self = Self();
    // The search starts from the gun's own mount in world space, so two turrets on one large craft
    // can choose different targets.
    pai_calcrotatedpoint(&self, def->hardpoint[g].x, def->hardpoint[g].y, def->hardpoint[g].z);
    const int32_t at[3] = {self.x + g_rotatedX, self.y + g_rotatedY, self.z + g_rotatedZ};
    int32_t chosen =
        NearestFrom(at, 0x17FFF, true, [](uint16_t s) { return Enemy(s) && g_objectTable[s].genus == 4; });
    // Genus 4 is preferred even when another enemy is nearer, and reaches out to 0x17FFF; other
    // enemies must be closer than 0x10000.
    if (chosen < 0)
      chosen = NearestFrom(at, 0x10000, false, [](uint16_t s) { return Enemy(s) && g_objectTable[s].genus != 4; });
    // Orders 60 to 62 may also aim at craft of their target groups, whichever side those are on.
    if (chosen < 0 && home >= 60 && home <= 62)
      chosen = NearestFrom(at, 0xFFFF, true, [a, b](uint16_t s) {
        int32_t group = g_craftTable[s].flightGroup;
        const KsCraftState* other = pai_craft(s);
        if (other) group = other->flightGroup;
        return (a >= 0 && group == a) || (b >= 0 && group == b);
      });
    if (chosen >= 0) word = (int16_t)(chosen + 1);
  }
  return 0;
}

// Sets the guns first, then handles lock and launch for a warhead attack. The return value is 0 on
// every path; the effects lie in fireMode, burstCounter, lockTimer and the launcher fields.
uint16_t paifight_fightershootorder(void) {
  KsCraftState& c = Craft();
  uint32_t lasers = c.laserSystemCount < 4 ? c.laserSystemCount : 4;
  uint16_t t = c.aiTarget;
  if (t >= FLIGHTOBJ_CRAFT || !pai_worthytarget(t)) {
    for (uint32_t k = 0; k < lasers; ++k) c.fireMode[k] = 0;
    return 0;
  }
  const KsFlightObject& self = Self();
  const KsFlightObject& target = g_objectTable[t];
  uint32_t range = g_aiFighterShootMaxRangeBySkill[Tier()];
  uint16_t apart = Gap(self.heading, target.heading);
  // A target flying roughly the same way shortens the range: 16384 less up to about 45 degrees of
  // heading difference, 8192 less up to about 112. Tier 1 straight behind a target thus fires
  // below 45056 - 16384 = 28672.
  if (apart <= 0x1FFF)
    range -= 16384;
  else if (apart <= 20479)
    range -= 8192;
  pai_distancebetween(Slot(), t);
  uint32_t d = g_trig2PolarDistance;
  uint16_t e1 = Gap(g_trig2Yaw, self.heading), e2 = Gap(g_trig2Pitch, c.aiPitch);
  bool disabling = Disabling(c);
  uint16_t ion = KsFlightTypes_ObjectType(kIonType);
  // As 0x7FF is all ones in its low bits, the combined value passes only if both angles do, each
  // within about 11 degrees.
  bool in_guns = (e1 | e2) <= 0x7FF && d < range;
  for (uint32_t k = 0; k < lasers; ++k) {
    if (!in_guns) {
      c.fireMode[k] = 0;
      continue;
    }
    bool may = disabling ? c.weaponSystemType[k] == ion : c.weaponSystemType[k] != ion;
    // The mode rises as the target gets nearer: at a distance of 5000 it is 3, at 10000 it is 2
    // and at 20000, if still in range, it is 1.
    c.fireMode[k] = !may ? 0 : d < 8192 ? 3 : d < 0x4000 ? 2 : 1;
    c.burstCounter[k] = g_aiFighterShootBurstCountBySkill[Tier()];
  }
  if (disabling) return 0;
  bool large = target.genus == 3 || target.genus == 4;
  uint16_t wanted = KsFlightTypes_ObjectType(large ? kTorpedoType : kMissileType);
  uint32_t warhead_range = large ? 203610 : 101805;
  uint32_t most_in_flight = large ? 6 : 2, most_per_pass = large ? 2 : 1;
  uint16_t torpedo = KsFlightTypes_ObjectType(kTorpedoType), missile = KsFlightTypes_ObjectType(kMissileType);
  uint32_t in_flight = 0;
  // Guidance entries run parallel to the projectile slots, so entry 0 belongs to the first
  // projectile. Warheads from all craft count towards the limit on one target.
  for (uint16_t s = KS_FLIGHT_WORLD_FIRST_PROJECTILE; s < uint32_t{KS_FLIGHT_WORLD_FIRST_PROJECTILE} + FLIGHTOBJ_GUIDANCE; ++s) {
    const KsFlightObject& o = g_objectTable[s];
    const KsWarheadGuidance& g = g_warheadGuidanceTable[s - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
    if (o.type != 0 && (o.type == torpedo || o.type == missile) && g.tier != 0 && g.target == t) ++in_flight;
  }
  if (in_flight >= most_in_flight || c.aiManeuver != PAIMAN_WARHEAD_ATTACK || c.warheadsThisPass >= most_per_pass)
    return 0;
  int32_t w = c.aiWait;
  // Off the aim the lock decays by the whole wait, where holding the aim adds only a fraction of
  // it. Both angles must stay within about 4 degrees.
  if (e1 > 767 || e2 > 767 || d >= warhead_range) {
    int32_t lock = c.lockTimer - w;
    c.lockTimer = (int16_t)(lock < 0 ? 0 : lock);
    return 0;
  }
  int32_t lock = c.lockTimer + math2_fraction((uint16_t)w, 0xC000);
  c.lockTimer = (int16_t)(lock > INT16_MAX ? INT16_MAX : lock);
  // Higher tiers hold the aim longer before launching: 472, 944 and 1416 for tiers 0, 1 and 2.
  if (c.lockTimer < 472 * (Tier() + 1)) return 0;
  const KsCraftTypeDef* def = pai_definition(&c);
  uint32_t banks = c.launcherCount < 2 ? c.launcherCount : 2;
  for (uint32_t bank = 0; bank < banks; ++bank) {
    if (c.warheadDelay[bank] != 0 || c.launcherType[bank] != wanted) continue;
    uint32_t first = def->launcherFirst[bank];
    // A launcher draws on two neighbouring hardpoints; one past the end of the array counts as
    // empty. The mode turns to the second when it holds more, so the pair empties evenly.
    uint8_t here = first < FLIGHTOBJ_HARDPOINTS ? c.hardpoint[first].count : 0;
    uint8_t next = first + 1 < FLIGHTOBJ_HARDPOINTS ? c.hardpoint[first + 1].count : 0;
    c.launcherMode[bank] = here < next ? 0x81 : 1;
    laser_firerocketsystem(Slot(), (uint16_t)bank);
    if (c.warheadsThisPass < 255) ++c.warheadsThisPass;
    // A small target needs a fresh lock for another launch. The lock on a large one is kept, so a
    // second torpedo of the same pass need not wait.
    if (!large) c.lockTimer = 0;
  }
  return 0;
}

// Mirrors paifight_scanfortargetorder: the order is finished when neither its target groups nor
// its genera have anything left, waves to come included. On orders 25 to 29 craft with zero ion
// flags no longer count, so the order can end while they are still in flight.
uint16_t paifight_OrderHasNoRemainingTargets(void) {
  KsCraftState& c = Craft();
  if (!OnPlan()) return 0;
  int alive = Disabling(c);
  if (paiorder_FlightGroupHasRemainingCraft(GroupA(), alive) || paiorder_FlightGroupHasRemainingCraft(GroupB(), alive))
    return 0;
  switch (c.aiOrderPlan) {
    case 9:
    case 26:
      if (paifight_HasLiveOpponentsOrPendingGenus(0, alive)) return 0;
      return !paifight_HasLiveOpponentsOrPendingGenus(1, alive);
    case 12:
    case 27:
      return !paifight_HasLiveOpponentsOrPendingGenus(1, alive);
    case 11:
      return !paifight_HasLiveOpponentsOrPendingGenus(0, alive);
    case 13:
    case 28:
      return !paifight_HasLiveOpponentsOrPendingGenus(3, alive);
    case 14:
    case 29:
      return !paifight_HasLiveOpponentsOrPendingGenus(4, alive);
    default:
      return 1;
  }
}
