/*
 * These routines test the situation of the craft in g_curCraft, and many of them also change it
 * while testing. The craft's attacker field links the defensive ones: WarheadScan and
 * AttackerSearch fill it, the under-attack, on-tail and avoid-hit orders react to it, and the
 * still-attack order clears it and ends the evasion. Distances and bearings come back through
 * globals such as g_trig2PolarDistance and g_trig2Yaw, so they must be read before another
 * measurement overwrites them. The hangar orders aim at a point on the mothership and finally dock
 * the craft, while the group orders at the end wait on the state of other flight groups.
 * g_orderTable ties the order codes to the routines by position.
 */
#include "game98/flight/ai/paiorder.h"

#include <initializer_list>

#include "game98/flight/ai/pai.h"
#include "game98/flight/ai/paifight.h"
#include "game98/flight/ai/paiman.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "port/edition/flight_types.h"
#include "port/world/flight_integration.h"

// Indexed by skill tier and compared with the rough distance; WarheadScan triples the value for
// missiles, so tier 0 reacts to one inside 3072.
const uint16_t g_aiWarheadThreatRangeBySkill[3] = {1024, 2048, 4096};
const uint16_t g_aiAttackerSearchRangeBySkill[3] = {8192, 12288, 16384};
// Each entry is larger than the search range of the same tier, so an attacker found at 8192 by
// tier 0 is not dropped until it reaches 32768.
const uint16_t g_aiStillAttackLastAttackerRangeBySkill[3] = {32768, 49152, 57344};
// One entry for each 0x2000 of relative bearing. Octants 0 and 7 lie either side of the nose, 3
// and 4 either side of the tail: 0x7000 falls in octant 3, class 2.
const uint8_t g_aiThreatBearingClassByOctant[8] = {0, 1, 1, 2, 2, 1, 1, 0};
// Picked with the low two bits of a random number, so the length must stay 4.
const uint8_t g_aiUnderAttackFrontManeuverChoices[4] = {13, 14, 15, 3};
// Picked with the low three bits of a random number; the repeats are weights, giving maneuvers 1
// and 4 three chances in eight each.
const uint8_t g_aiUnderAttackSideRearManeuverChoices[8] = {1, 4, 1, 3, 1, 4, 15, 4};

namespace {

// These numbers go through KsFlightTypes_ObjectType before they are compared with an object's or
// launcher's type.
enum : uint16_t { kMissileType = 150, kTorpedoType = 149 };

KsCraftState& Craft() { return *g_curCraft; }
uint16_t Slot() { return g_paiObjectIndex; }
// An index past the object table falls back to slot 0, which keeps the reference valid.
KsFlightObject& Self() { return g_objectTable[Slot() < FLIGHTOBJ_SLOTS ? Slot() : 0]; }
// A tier past 2 reads as 0, which keeps the three-entry range tables in bounds.
uint8_t Tier() { return g_paiSkillTier < 3 ? g_paiSkillTier : 0; }

// The size of a 16-bit angle difference, 0..0x8000.
uint16_t Gap(uint16_t a, uint16_t b) {
  // The signed 16-bit cast takes the shorter way round the circle: 0x0100 and 0xFF00 are 0x0200
  // apart. Negating in 32 bits lets a difference of exactly half a turn come out as 0x8000.
  int32_t d = (int16_t)(uint16_t)(a - b);
  return (uint16_t)(d < 0 ? -d : d);
}

// The plan-maneuver guard: the craft still flies its plan's maneuver.
bool OnPlan() { return Craft().aiManeuver == g_paiInitialManeuverId; }

// The maneuver number is stored before the init call, which takes no argument. Unless the new
// number equals the plan's own, OnPlan is false from here on, and the orders guarded by it stay
// quiet.
void Start(uint8_t maneuver) {
  Craft().aiManeuver = maneuver;
  paiman_initmaneuver();
}

// The measurement is returned through g_targetRangeScore, which the next call overwrites.
uint32_t Rough(uint16_t from, uint16_t to) {
  pai_roughdistancebetween(from, to);
  return g_targetRangeScore;
}

// The class of the threat's bearing relative to the craft's heading: 0
// ahead, 1 abeam, 2 behind; the exact distance stays in g_trig2PolarDistance.
uint8_t BearingClass(uint16_t threat) {
  // Measures from the craft to the threat and leaves yaw and distance in the globals. The
  // subtraction wraps at 16 bits, so the octant is within 0..7: yaw 0x1000 with heading 0xF000
  // gives 0x2000, octant 1, abeam.
  pai_distancebetween(Slot(), threat);
  uint16_t relative = (uint16_t)(g_trig2Yaw - Self().heading);
  return g_aiThreatBearingClassByOctant[relative / 8192];
}

// Guidance entries run parallel to the projectile slots, the first projectile slot using entry 0.
// Slots outside that span have no guidance and give null.
KsWarheadGuidance* Guidance(uint32_t slot) {
  if (slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE || slot >= uint32_t{KS_FLIGHT_WORLD_FIRST_PROJECTILE} + FLIGHTOBJ_GUIDANCE)
    return nullptr;
  return &g_warheadGuidanceTable[slot - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
}

// A live projectile homing on the slot.
bool HomesOn(uint32_t projectile, uint16_t slot) {
  if (!pai_live(projectile)) return false;
  const KsWarheadGuidance* g = Guidance(projectile);
  // A guidance tier of 0 counts as not homing, whatever target the entry still holds.
  return g && g->tier != 0 && g->target == slot;
}

// The first warhead homing on the craft within the tier's range becomes the
// last attacker and the craft turns from it: 1 when one was found.
bool WarheadScan() {
  // On success the attacker field holds a projectile slot, not a craft slot;
  // paiorder_stillattackorder tells the two apart by their range.
  KsCraftState& c = Craft();
  uint32_t range = g_aiWarheadThreatRangeBySkill[Tier()];
  uint8_t missile = (uint8_t)KsFlightTypes_ObjectType(kMissileType);
  for (uint16_t s = KS_FLIGHT_WORLD_FIRST_PROJECTILE; s < uint32_t{KS_FLIGHT_WORLD_FIRST_PROJECTILE} + FLIGHTOBJ_GUIDANCE; ++s) {
    if (!HomesOn(s, Slot())) continue;
    uint32_t reach = g_objectTable[s].type == missile ? 3 * range : range;
    if (Rough(Slot(), s) >= reach) continue;
    c.attacker = s;
    // A warhead ahead makes the craft turn away; one abeam or behind makes it turn inside.
    Start(BearingClass(s) == 0 ? PAIMAN_TURN_AWAY : PAIMAN_TURN_INSIDE);
    return true;
  }
  return false;
}

// The first enemy fighter near the craft that points at it becomes the
// last attacker: 1 when one was found.
bool AttackerSearch(bool skip_player) {
  // Unlike WarheadScan this records the attacker without starting a maneuver; the caller chooses
  // the reaction.
  KsCraftState& c = Craft();
  if (c.craftStatus != PAI_MODE_NORMAL) return false;
  const KsFlightObject& self = Self();
  uint32_t range = g_aiAttackerSearchRangeBySkill[Tier()];
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    if (s == Slot() || !pai_live(s)) continue;
    const KsFlightObject& other = g_objectTable[s];
    if (other.iff == self.iff || other.genus != 0) continue;
    if (skip_player && s == pai_playerslot()) continue;
    if (Rough(Slot(), s) > range) continue;
    // Measured from the other craft to this one, so yaw and pitch are the direction it would have
    // to face to point straight at us.
    pai_distancebetween(s, Slot());
    uint16_t off_heading = Gap(g_trig2Yaw, other.heading), off_pitch = Gap(g_trig2Pitch, other.pitch);
    // Since 0x1FFF is a solid run of low bits, the OR stays within it exactly when both angles do:
    // 0x1000 and 0x0FFF pass, while 0x2000 in either fails.
    if ((off_heading | off_pitch) > 0x1FFF) continue;
    c.attacker = s;
    return true;
  }
  return false;
}

// The player, objects whose kind is not 0 and slots outside the table get a fixed 900 instead of a
// rating from the craft's traits.
uint16_t Rating(uint16_t slot) {
  const KsFlightObject* object = slot < FLIGHTOBJ_SLOTS ? &g_objectTable[slot] : nullptr;
  if (!object || object->kind != 0 || slot == pai_playerslot()) return 900;
  return pai_traits(pai_craft(slot))->maneuverRating;
}

// The group whose mothership a craft flies home to: the capturing group
// of a captured craft.
int32_t HomeGroup(const KsCraftState& c) { return (c.capturedBy & 0x80) ? (c.capturedBy & 0x7F) : c.flightGroup; }

// Gives -1 when the home group is unknown, names no mothership, names the player's own group, or
// has no live leader. Callers must test for this before using the slot.
int32_t Mothership(const KsCraftState& c) {
  const KsMissionFlightGroup* group = pai_group(HomeGroup(c));
  if (!group || group->mothershipGroup < 0) return -1;
  if (group->mothershipGroup == (int32_t)g_playerFlightState.flightGroup) return -1;
  return paiorder_groupleader(group->mothershipGroup);
}

// The aim point at an offset of the mothership's hangar.
void AimAtHangar(int32_t ship, const int16_t offset[3], int32_t scale) {
  KsCraftState& c = Craft();
  KsFlightObject& object = g_objectTable[ship];
  c.aiTarget = (uint16_t)ship;
  pai_calcrotatedpoint(&object, offset[0], offset[1], offset[2]);
  // The scale multiplies the rotated offset: flying home uses the approach offset times 4,
  // entering uses the hangar entry offset times 1.
  c.aiTargetX = object.x + scale * g_rotatedX;
  c.aiTargetY = object.y + scale * g_rotatedY;
  c.aiTargetZ = object.z + scale * g_rotatedZ;
}

void Sound(int32_t effect) {
  KsFlightCues_Sound(effect, -1);
}

// Books the craft's departure in its own flight group, even when another group has captured it,
// and then gives up its object slot.
void Dock(uint16_t slot) {
  KsCraftState* c = pai_craft(slot);
  if (!c) return;
  const KsMissionFlightGroup* group = pai_group(c->flightGroup);
  KsFlightGroupState* state = pai_groupstate(c->flightGroup);
  bool marked = group && c->ordinal == group->specialCraft;
  if (pai_playerside(slot)) {
    msg_craftmessage(slot, c, 109);
    Sound(37);
  }
  if (state) {
    // A captured craft is counted twice, as captured away and as departed. The counters stop at
    // 255 instead of wrapping to 0.
    if (c->capturedBy & 0x80) {
      if (state->craftCapturedAway < 255) ++state->craftCapturedAway;
      if (marked) state->specialCapturedAway = 1;
    }
    if (state->craftDepartedOther < 255) ++state->craftDepartedOther;
    if (marked) state->specialDeparted = 1;
  }
  // The pilot record is updated while the slot still has its type; clearing the type comes last
  // because it ends the object.
  fediskio_updatepilotrecord(slot, 0, 0);
  g_objectTable[slot].type = 0;
}

// A negative target group is an unused entry and matches no craft.
bool InGroup(const KsCraftState& c, const KsMissionFlightGroup& group) {
  return (group.targetGroup1 >= 0 && c.flightGroup == group.targetGroup1) ||
         (group.targetGroup2 >= 0 && c.flightGroup == group.targetGroup2);
}

// Stops at the first live craft of the group that the visitor accepts, so a visitor with side
// effects may not see the rest.
template <typename Visit>
bool AnyLiveCraft(int32_t group, Visit visit) {
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    KsCraftState* c = pai_craft(s);
    if (c && c->flightGroup == group && visit(s, *c)) return true;
  }
  return false;
}

}  // namespace

int paiorder_groupisout(int32_t group) {
  const KsFlightGroupState* state = pai_groupstate(group);
  // An unknown group has no state and counts as not out, which keeps the waiting orders waiting.
  return state && state->created && state->wavesLeft == 0;
}

int32_t paiorder_groupleader(int32_t group) {
  if (group < 0) return -1;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsCraftState* c = pai_craft(s);
    // A leader is recognised by having no leader of its own.
    if (c && c->flightGroup == group && c->leaderSlot == PAI_NO_TARGET) return s;
  }
  return -1;
}

// Fills table codes that have no condition, so those codes never cause a plan switch.
uint16_t Shared_ReturnZero(void) { return 0; }
// An unconditional switch to the next plan, used for code 32.
uint16_t Shared_ReturnOne(void) { return 1; }

// Runs one step of the craft's current maneuver and passes the step's own result on as the order's
// answer.
uint16_t paiorder_updatecourseorder(void) {
  KsCraftState& c = Craft();
  // A manoeuvre number past the table has no step (and none is current).
  PaiManeuverFn step = c.aiManeuver < PAIMAN_MANEUVERS ? g_maneuverFunctions[c.aiManeuver] : nullptr;
  g_currentManeuverFunction = step;
  return step ? step() : 0;
}

// Picks an evasive maneuver against the recorded or newly found attacker. It returns 0 even after
// acting: the plan stays, and the OnPlan guard keeps a started evasion from being rerolled on the
// next pass.
uint16_t paiorder_underattackorder(void) {
  KsCraftState& c = Craft();
  const KsFlightObject& self = Self();
  if (self.genus > 1 || !OnPlan()) return 0;
  // An attacker that has died is forgotten first, so the searches below can find a new one in the
  // same pass.
  if (c.attacker != PAI_NO_TARGET && !pai_live(c.attacker)) c.attacker = PAI_NO_TARGET;
  if (c.attacker == PAI_NO_TARGET) {
    // Warheads come before fighters, and WarheadScan has already started its own turn. The fighter
    // search skips the player here.
    if (WarheadScan()) return 0;
    if (!AttackerSearch(true)) return 0;
  }
  uint8_t k = BearingClass(c.attacker);
  // BearingClass has just filled this distance, so it is taken before further calls can measure
  // something else.
  uint32_t d = g_trig2PolarDistance;
  uint16_t h = pai_random();
  uint16_t own = pai_traits(&c)->maneuverRating, theirs = Rating(c.attacker);
  uint8_t choice;
  // One random number serves both the threshold and the table index. Abeam, an attacker within
  // 8191 is met by an inside turn when h is at most 0x3FFF. Ahead, h above 0x8000 goes head-on.
  // Behind, the craft speeds away only if it is rated at least as high and the gap exceeds 0x8000:
  // rated 100 against 90 at 40000 it runs, at 30000 it draws from the table.
  if (k == 1)
    choice = d <= 0x1FFF && h <= 0x3FFF ? PAIMAN_TURN_INSIDE : g_aiUnderAttackFrontManeuverChoices[h & 3];
  else if (k == 0)
    choice = h > 0x8000 ? PAIMAN_HEAD_ON : g_aiUnderAttackFrontManeuverChoices[h & 3];
  else
    choice = own < theirs || d <= 0x8000 ? g_aiUnderAttackSideRearManeuverChoices[h & 7] : PAIMAN_SPEED_AWAY;
  // In surface mode a diving choice at a height of 0x3FFF or less is replaced by a zoom, which
  // keeps the craft from being sent downward near the ground.
  if (g_grimholdSurfaceModeActive && (choice == PAIMAN_DIVE || choice == PAIMAN_SPLIT_S_DIVE) && self.z <= 0x3FFF)
    choice = PAIMAN_ZOOM;
  Start(choice);
  return 0;
}

// Returns 1 once the threat that drove the craft off its plan is over, clearing the attacker so
// that the next one can be recorded.
uint16_t paiorder_stillattackorder(void) {
  KsCraftState& c = Craft();
  if (OnPlan()) return 0;
  uint16_t a = c.attacker;
  // Slots below FLIGHTOBJ_CRAFT are craft and are judged by life and range; higher ones are
  // projectiles and count for as long as they home on this craft.
  if (a < FLIGHTOBJ_CRAFT) {
    if (pai_live(a) && Rough(Slot(), a) < g_aiStillAttackLastAttackerRangeBySkill[Tier()]) return 0;
  } else if (a != PAI_NO_TARGET && HomesOn(a, Slot())) {
    return 0;
  }
  c.attacker = PAI_NO_TARGET;
  return 1;
}

// Measures nothing itself: it judges whatever distance the last measurement left in the global, so
// the result depends on what ran before it.
uint16_t paiorder_IsAimDistanceAbove131072(void) { return g_trig2PolarDistance > 0x20000; }

// Steers for the mothership's approach point and returns 1 within 2048 of it. Without a usable
// mothership it heads for a waypoint and always returns 0.
uint16_t paiorder_flyhomeorder(void) {
  KsCraftState& c = Craft();
  c.formationSpacing = 1;
  int32_t ship = Mothership(c);
  if (ship < 0) {
    const KsMissionFlightGroup* group = pai_group(c.flightGroup);
    c.aiTarget = group && group->pointEnabled[6] ? (uint16_t)PAI_EXIT_WAYPOINT : (uint16_t)PAI_WAYPOINT;
    pai_settarget();
    return 0;
  }
  AimAtHangar(ship, pai_traits(pai_craft((uint32_t)ship))->hangarApproach, 4);
  pai_targetdistance();
  uint32_t d = g_trig2PolarDistance;
  // From 0x10000 outward the throttle is left alone. Closer in it is set to 0x8000, and to 0x4000
  // from 0x3FFF inward: at 20000 the craft still uses 0x8000.
  if (d >= 0x10000) return 0;
  paiman_setpower(Slot(), d <= 0x3FFF ? 0x4000 : 0x8000);
  return d < 2048;
}

uint16_t paiorder_CheckDamageOrTargetSentinel(void) {
  KsCraftState& c = Craft();
  if (!OnPlan()) return 0;
  // Heavy hull damage ends the plan at once; otherwise the sentinel in assignedTarget decides.
  if (c.hullDamage >= math2_fraction(c.hullStrength, 0xE000)) return 1;
  return c.assignedTarget == PAI_TARGET_SENTINEL;
}

uint16_t paiorder_waitrunorder(void) {
  KsCraftState& c = Craft();
  if (!OnPlan()) return 0;
  // The reach is 131072 plus the craft's skill value, measured to its current target.
  return (uint16_t)pai_roughproximitycheck(c.aiTarget, 0x20000u + c.skill);
}

// Ends the attack when the target is no longer worth pursuing, clearing it so that the next plan
// does not inherit it.
uint16_t paiorder_breakofforder(void) {
  KsCraftState& c = Craft();
  if (!pai_worthytarget(c.aiTarget)) {
    c.aiTarget = PAI_NO_TARGET;
    return 1;
  }
  // Order plans 25 to 29 also end when the target's ion flags reach 0, the state this code treats
  // as disabled. Other plans carry on against a disabled target.
  if (c.aiOrderPlan < 25 || c.aiOrderPlan > 29) return 0;
  const KsCraftState* target = pai_craft(c.aiTarget);
  return target && target->ionSystemFlags == 0;
}

// Returns 1 when the craft has no leader, or when its leader is lost and this craft takes over the
// formation.
uint16_t paiorder_leaderdeadorder(void) {
  KsCraftState& c = Craft();
  uint8_t leader = c.leaderSlot;
  if (leader == PAI_NO_TARGET) return 1;
  if (leader >= FLIGHTOBJ_CRAFT) return 0;
  KsCraftState& lost = g_craftTable[leader];
  // The leader must be live, below its system failure threshold and in normal mode; otherwise it
  // is replaced.
  if (pai_craft(leader) && lost.hullDamage < lost.systemFailureThreshold && lost.craftStatus == PAI_MODE_NORMAL) {
    if (lost.aiPlan == PAI_PLAN_ENTER_HANGAR) c.aiWait = 59;
    return 0;
  }
  // The first follower to run this order becomes leader. It inherits the lost craft's spacing,
  // waypoint and target, and the remaining followers are pointed at its slot, so they find a
  // working leader when their turn comes.
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    KsCraftState* other = pai_craft(s);
    if (!other || other->leaderSlot != leader) continue;
    if (s == Slot()) {
      other->leaderSlot = PAI_NO_TARGET;
      other->formationSpacing = lost.formationSpacing;
      other->aiWaypoint = lost.aiWaypoint;
      other->aiTarget = lost.aiTarget;
      pai_settarget();
    } else {
      other->leaderSlot = (uint8_t)Slot();
    }
  }
  // The cached leader still names the lost craft; orders that read g_paiLeaderCraft must see none
  // from now on.
  g_paiLeaderObjectIndex = PAI_NO_TARGET;
  g_paiLeaderCraft = nullptr;
  return 1;
}

// Applies to genus 0 alone, and only with both shield values down to zero; hull damage then has to
// reach the 0xC000 fraction of strength.
uint16_t paiorder_abortatkorder(void) {
  KsCraftState& c = Craft();
  if (Self().genus != 0 || c.shield[0] + c.shield[1] != 0) return 0;
  return c.hullDamage >= math2_fraction(c.hullStrength, 0xC000);
}

// Reacts to an attacker already recorded and now behind; it does not search for one. Like the
// under-attack order it returns 0 after acting.
uint16_t paiorder_ontailorder(void) {
  KsCraftState& c = Craft();
  if (!OnPlan() || c.attacker == PAI_NO_TARGET || !pai_live(c.attacker)) return 0;
  if (BearingClass(c.attacker) != 2) return 0;
  uint16_t h = pai_random();
  // Over the full 16-bit range this gives about 37% inside turns, 24% zooms and 39% scissors.
  uint8_t choice = h < 24000 ? PAIMAN_TURN_INSIDE : h < 40000 ? PAIMAN_ZOOM : PAIMAN_SCISSORS;
  const KsFlightObject& self = Self();
  // High craft of side 1 get a second draw that can override the first choice with a dive.
  if (self.iff == 1 && self.z > 0x8000 && pai_random() < 24000) choice = PAIMAN_DIVE;
  Start(choice);
  return 0;
}

// The test is on the craft's status, not on its object's kind.
uint16_t paiorder_IsObjectKind4(void) { return Craft().craftStatus == PAI_MODE_EXPLODING; }

uint16_t paiorder_leadergohomeorder(void) { return g_paiLeaderCraft && g_paiLeaderCraft->aiPlan == 51; }

uint16_t paiorder_hyperspaceorder(void) {
  KsCraftState& c = Craft();
  if (!pai_traits(&c)->hyperdrive) return 0;
  // For a captured craft the group's departure setting is ignored; genus 3 and 4 leave by
  // hyperspace, others do not.
  if (c.capturedBy & 0x80) return Self().genus == 3 || Self().genus == 4;
  const KsMissionFlightGroup* group = pai_group(c.flightGroup);
  return group && group->departure == 1;
}

// Flies to the hangar entry and, within 511 of it, docks the formation. With no mothership it
// returns 0 and the craft stays in this plan.
uint16_t paiorder_enterhangarorder(void) {
  KsCraftState& c = Craft();
  c.aiWait = 59;
  c.formationSpacing = 9;
  int32_t ship = Mothership(c);
  if (ship < 0) return 0;
  AimAtHangar(ship, pai_traits(pai_craft((uint32_t)ship))->hangarEntry, 1);
  pai_targetdistance();
  uint32_t d = g_trig2PolarDistance;
  // Power drops from 21845 to 8192 once the entry is 2047 away or nearer.
  paiman_setpower(Slot(), d > 2047 ? 21845 : 8192);
  if (d > 511) return 0;
  // The followers flying in formation go in first, then the craft itself.
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsCraftState* other = pai_craft(s);
    if (s == Slot() || !other || other->flightGroup != c.flightGroup) continue;
    if (other->leaderSlot != PAI_NO_TARGET && other->aiManeuver == PAIMAN_FOLLOW_LEADER) Dock(s);
  }
  Dock(Slot());
  return 1;
}

// A follower answers by its leader's target, so the formation decides together; a craft without a
// leader uses its own.
uint16_t paiorder_mothershiporder(void) {
  const KsCraftState* leader = g_paiLeaderCraft ? g_paiLeaderCraft : g_curCraft;
  return leader->aiTarget == PAI_EXIT_WAYPOINT;
}

// Takes the first suitable craft in slot order from the group's two target groups, and returns 1
// with it as the target.
uint16_t paiorder_lookforcrafttoboardorder(void) {
  KsCraftState& c = Craft();
  const KsMissionFlightGroup* group = pai_group(c.flightGroup);
  if (!group) return 0;
  // Order plans 43 and 44 require a disabled craft, whereas the other plans also accept one that
  // is holding or awaiting boarding. A candidate with order plan 0 fits either way.
  bool capture = c.aiOrderPlan == 43 || c.aiOrderPlan == 44;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsCraftState* other = pai_craft(s);
    if (s == Slot() || !other || !InGroup(*other, *group)) continue;
    bool disabled = other->ionSystemFlags == 0;
    bool waiting = other->aiManeuver == PAIMAN_AWAIT_BOARDING || other->aiManeuver == PAIMAN_HOLD;
    bool fits = other->aiOrderPlan == 0 || (capture ? disabled : disabled || waiting);
    if (!fits) continue;
    bool taken = false;
    // A candidate is passed over when another live craft with order plan 40 to 44 already targets
    // it, so two boarders do not go for the same craft.
    for (uint16_t b = 0; b < FLIGHTOBJ_CRAFT && !taken; ++b) {
      const KsCraftState* boarder = pai_craft(b);
      taken = b != Slot() && boarder && boarder->aiOrderPlan >= 40 && boarder->aiOrderPlan <= 44 &&
              boarder->aiTarget == s;
    }
    if (taken) continue;
    c.aiTarget = s;
    return 1;
  }
  return 0;
}

uint16_t paiorder_abortboardorder(void) {
  KsCraftState& c = Craft();
  // Past maneuver state 2 the boarding is no longer abandoned, even if the target is lost.
  if (c.aiManeuverState > 2) return 0;
  uint16_t t = c.aiTarget;
  bool gone = !pai_live(t) || (t < FLIGHTOBJ_SLOTS && g_objectTable[t].kind == 5);
  // The order also aborts when the boarder itself has been disabled, that is, when its own ion
  // flags are 0.
  if (!gone && c.ionSystemFlags != 0) return 0;
  // The push is cleared both in the craft and in the integration layer, so no leftover drift
  // carries the craft on after the abort.
  c.pushX = c.pushY = c.pushZ = 0;
  KsFlightIntegration_ClearPush(Slot());
  c.aiTarget = PAI_WAYPOINT;
  pai_settarget();
  return 1;
}

uint16_t paiorder_returnboardorder(void) {
  pai_targetdistance();
  return g_trig2PolarDistance <= 0xFFF;
}

// Waits for boarding state 2, then sets the ion flags nonzero again so that other orders stop
// treating the craft as disabled.
uint16_t paiorder_awaitboardorder(void) {
  KsCraftState& c = Craft();
  if (c.boardingState != 2) return 0;
  c.ionSystemFlags = 255;
  // Order plan 50 alone is announced. On the player's side a voice is used when a speaker is
  // available, with a plain sound as fallback.
  if (c.aiOrderPlan == 50) {
    msg_craftmessage(Slot(), &c, 100);
    if (!pai_playerside(Slot()))
      Sound(38);
    else if (KsFlightCues_SpeakerAvailable())
      KsFlightCues_Voice(73);
    else
      Sound(37);
  }
  return 1;
}

// Holds the ion flags at 0 on each pass and returns 0, so this order never ends the plan by
// itself.
uint16_t paiorder_makedisabledorder(void) {
  Craft().ionSystemFlags = 0;
  return 0;
}

uint16_t paiorder_returnboardorder_2(void) {
  pai_targetdistance();
  return g_trig2PolarDistance <= 0x3FFF;
}

// Returns 1 if a launcher bank holds at least one warhead suited to the target: torpedoes for
// genus 3 or 4, missiles otherwise, including when the target is not an object.
uint16_t paiorder_rocketsonboardorder(void) {
  KsCraftState& c = Craft();
  uint8_t genus = c.aiTarget < FLIGHTOBJ_SLOTS ? g_objectTable[c.aiTarget].genus : 0;
  uint16_t wanted = KsFlightTypes_ObjectType(genus == 3 || genus == 4 ? kTorpedoType : kMissileType);
  const KsCraftTypeDef* def = pai_definition(&c);
  uint32_t banks = c.launcherCount < 2 ? c.launcherCount : 2;
  for (uint32_t b = 0; b < banks; ++b) {
    if (c.launcherType[b] != wanted) continue;
    // Both ends of the bank are included: first 2 and last 5 check hardpoints 2, 3, 4 and 5.
    for (uint32_t h = def->launcherFirst[b]; h <= def->launcherLast[b] && h < FLIGHTOBJ_HARDPOINTS; ++h)
      if (c.hardpoint[h].count != 0) return 1;
  }
  return 0;
}

// Gives the craft a random sideways push when an enemy is pointing at it, without leaving the
// plan's maneuver.
uint16_t paiorder_avoidhitorder(void) {
  KsCraftState& c = Craft();
  KsFlightObject& self = Self();
  if (self.genus > 2 || !OnPlan()) return 0;
  if (c.attacker == PAI_NO_TARGET && WarheadScan()) return 0;
  if (c.aiManeuver == PAIMAN_ATTACK || c.aiManeuver == PAIMAN_WARHEAD_ATTACK) {
    pai_targetdistance();
    // During an attack run the push is withheld within 0x6000 of the target, or when no attacker
    // is recorded, so the aim is not disturbed.
    if (g_trig2PolarDistance < 0x6000 || c.attacker == PAI_NO_TARGET) return 0;
  }
  // The player counts as a threat here, unlike in the under-attack order.
  if (!AttackerSearch(false)) return 0;
  uint16_t share = math2_percentage(self.speed, (uint16_t)c.maxSpeed);
  int32_t* axes[3] = {&c.pushX, &c.pushY, &c.pushZ};
  for (int32_t* axis : axes) {
    // Each axis gets 256 to 511, scaled by the craft's share of top speed: a low byte of 0x34
    // gives 0x134, or 308, before scaling. A second draw chooses the sign.
    int32_t e = math2_fraction((uint16_t)((pai_random() & 0xFF) | 0x100), share);
    *axis = (pai_random() & 0x8000) ? -e : e;
  }
  return 0;
}

// A mothership's wait: returns 1 when the groups based on it with departure 0 have no waves left
// and no live craft.
uint16_t paiorder_waitforallreturnorder(void) {
  uint16_t count = g_missionHeader.flightGroupCount;
  if (count == 0) return 1;
  int32_t own = Craft().flightGroup;
  for (int32_t g = 0; g < (int32_t)count && g < (int32_t)CREATE_FLIGHT_GROUPS; ++g) {
    const KsMissionFlightGroup& group = g_missionFlightGroups[g];
    if (g == own || group.mothershipGroup != own || group.departure != 0) continue;
    if (!paiorder_groupisout(g)) return 0;
    if (AnyLiveCraft(g, [](uint16_t, const KsCraftState&) { return true; })) return 0;
  }
  return 1;
}

// The launching counterpart of the wait above: groups arriving from this mothership must have sent
// their last wave, but their craft may still be flying.
uint16_t paiorder_waitforallcreateorder(void) {
  uint16_t count = g_missionHeader.flightGroupCount;
  if (count == 0) return 1;
  int32_t own = Craft().flightGroup;
  for (int32_t g = 0; g < (int32_t)count && g < (int32_t)CREATE_FLIGHT_GROUPS; ++g) {
    const KsMissionFlightGroup& group = g_missionFlightGroups[g];
    if (g == own || group.mothershipGroup != own || group.hyperspace != 0) continue;
    if (!paiorder_groupisout(g)) return 0;
  }
  return 1;
}

uint16_t paiorder_TargetGroupsBoardingAndArrivalComplete(void) {
  const KsMissionFlightGroup* group = pai_group(Craft().flightGroup);
  if (!group) return 1;
  for (int32_t target : {(int32_t)group->targetGroup1, (int32_t)group->targetGroup2}) {
    if (target < 0) continue;
    if (!paiorder_groupisout(target)) return 0;
    // A working craft in plan 56, 58 or 40 to 46 keeps the order waiting; a disabled one does not
    // hold it up.
    bool busy = AnyLiveCraft(target, [](uint16_t, const KsCraftState& c) {
      uint8_t p = c.aiPlan;
      return c.ionSystemFlags != 0 && (p == 56 || p == 58 || (p >= 40 && p <= 46));
    });
    if (busy) return 0;
  }
  return 1;
}

// Stricter than the order above: one live craft in either target group, whatever its plan, keeps
// the result at 0.
uint16_t paiorder_TargetGroupsAreExhausted(void) {
  const KsMissionFlightGroup* group = pai_group(Craft().flightGroup);
  if (!group) return 1;
  for (int32_t target : {(int32_t)group->targetGroup1, (int32_t)group->targetGroup2}) {
    if (target < 0) continue;
    if (!paiorder_groupisout(target)) return 0;
    if (AnyLiveCraft(target, [](uint16_t, const KsCraftState&) { return true; })) return 0;
  }
  return 1;
}

// The request is consumed when it is honoured, so it triggers a single plan switch.
uint16_t paiorder_evasiveorder(void) {
  KsCraftState& c = Craft();
  if (!OnPlan() || c.assignedTarget != PAI_EVADE_REQUEST) return 0;
  c.aiTarget = PAI_NO_TARGET;
  c.assignedTarget = PAI_NO_TARGET;
  return 1;
}

// Keeps retargeting wingmen in the player's group to the assigned craft, returning 0 in every
// case. When the assignment stops being worthy it is dropped and the current target stays.
uint16_t paiorder_targetfromplayerorder(void) {
  KsCraftState& c = Craft();
  if (c.flightGroup != g_playerFlightState.flightGroup) return 0;
  uint16_t assigned = c.assignedTarget;
  if (assigned == PAI_EVADE_REQUEST || assigned == PAI_NO_TARGET) return 0;
  if (pai_worthytarget(assigned))
    c.aiTarget = assigned;
  else
    c.assignedTarget = PAI_NO_TARGET;
  return 0;
}

uint16_t paiorder_avoidstarshiporder(void) {
  KsCraftState& c = Craft();
  // While the avoidance is running this order only watches its timer, and returns 1 when that
  // reaches 0.
  if (c.aiManeuver == PAIMAN_AVOID_STARSHIP) return c.aiManeuverTimer2 == 0;
  const int32_t ship = collide_craftstarshipcollision(Slot(), 6);
  if (ship < 0) return 0;
  const KsFlightObject& self = Self();
  // A craft attacking the very ship it is about to hit keeps its run, except for the two listed
  // types, which still turn off.
  if (ship == c.aiTarget && (c.aiManeuver == PAIMAN_ATTACK || c.aiManeuver == PAIMAN_WARHEAD_ATTACK)) {
    if (self.type != KsFlightTypes_ObjectType(49) && self.type != KsFlightTypes_ObjectType(53)) return 0;
  }
  // Odd and even ordinals break to opposite sides: from heading 0x4000 an even craft takes 0x0800
  // and an odd one 0x7800. Pitch moves 0x3000 off aiPitch, downward in value if the old pitch
  // target was above 0x3000.
  c.headingTarget = (uint16_t)(self.heading + 0x7000 * (c.ordinal & 1) - 0x3800);
  c.pitchTarget = c.pitchTarget >= 12289 ? (uint16_t)(c.aiPitch - 0x3000) : (uint16_t)(c.aiPitch + 0x3000);
  Start(PAIMAN_AVOID_STARSHIP);
  return 0;
}

uint16_t paiorder_IsFinalWaypointTarget(void) { return Craft().aiTarget == PAI_EXIT_WAYPOINT; }

// Departure 0 is the mothership way out; paiorder_hyperspaceorder looks for departure 1.
uint16_t paiorder_checkhyperorder(void) {
  const KsMissionFlightGroup* group = pai_group(Craft().flightGroup);
  return group && group->departure == 0;
}

// Being created is enough here; later waves may still be due, unlike with paiorder_groupisout.
uint16_t paiorder_TargetGroupsHaveArrived(void) {
  const KsMissionFlightGroup* group = pai_group(Craft().flightGroup);
  if (!group) return 1;
  for (int32_t target : {(int32_t)group->targetGroup1, (int32_t)group->targetGroup2}) {
    if (target < 0) continue;
    const KsFlightGroupState* state = pai_groupstate(target);
    if (!state || !state->created) return 0;
  }
  return 1;
}

// clang-format off
PaiOrderFn const g_orderTable[PAIORDER_CODES] = {
    Shared_ReturnZero,                        paiorder_updatecourseorder,         // 0, 1
    paiorder_underattackorder,                paiorder_stillattackorder,          // 2, 3
    paiorder_IsAimDistanceAbove131072,        paiorder_flyhomeorder,              // 4, 5
    Shared_ReturnZero, Shared_ReturnZero, Shared_ReturnZero,                      // 6-8
    paiorder_CheckDamageOrTargetSentinel,     Shared_ReturnZero, Shared_ReturnZero,  // 9-11
    paifight_SelectTurretTargets,             paifight_scanfortargetorder,        // 12, 13
    paiorder_waitrunorder,                    paiorder_breakofforder,             // 14, 15
    paifight_fightershootorder,               paiorder_leaderdeadorder,           // 16, 17
    paifight_coverleaderorder,                paifight_followleadatkorder,        // 18, 19
    paiorder_abortatkorder,                   Shared_ReturnZero, Shared_ReturnZero, Shared_ReturnZero,  // 20-23
    paifight_checkescortorder,                                                    // 24
    Shared_ReturnZero, Shared_ReturnZero, Shared_ReturnZero, Shared_ReturnZero, Shared_ReturnZero,  // 25-29
    paiorder_ontailorder,                     Shared_ReturnZero,                  // 30, 31
    Shared_ReturnOne,                         paifight_SelectLowAltitudeTarget,   // 32, 33
    paiorder_IsObjectKind4,                   paiorder_leadergohomeorder,         // 34, 35
    Shared_ReturnZero, Shared_ReturnZero, Shared_ReturnZero, Shared_ReturnZero, Shared_ReturnZero,  // 36-40
    paifight_AdvanceWaypointIfProgressComplete, Shared_ReturnZero, Shared_ReturnZero,  // 41-43
    paifight_AdvanceWaypoint,                 Shared_ReturnZero,                  // 44, 45
    paiorder_hyperspaceorder,                 paiorder_enterhangarorder,          // 46, 47
    paiorder_mothershiporder,                 paifight_escorttargetorder,         // 48, 49
    paiorder_lookforcrafttoboardorder,        paiorder_abortboardorder,           // 50, 51
    paiorder_returnboardorder,                paiorder_awaitboardorder,           // 52, 53
    paiorder_makedisabledorder,               paiorder_returnboardorder_2,        // 54, 55
    paiorder_rocketsonboardorder,             Shared_ReturnZero,                  // 56, 57
    paiorder_avoidhitorder,                   paiorder_waitforallreturnorder,     // 58, 59
    paiorder_waitforallcreateorder,           paiorder_TargetGroupsBoardingAndArrivalComplete,  // 60, 61
    paiorder_TargetGroupsAreExhausted,        paifight_OrderHasNoRemainingTargets,  // 62, 63
    paiorder_evasiveorder,                    paiorder_targetfromplayerorder,     // 64, 65
    paiorder_avoidstarshiporder,              paiorder_IsFinalWaypointTarget,     // 66, 67
    paiorder_checkhyperorder,                 paiorder_TargetGroupsHaveArrived,   // 68, 69
    nullptr,                                  nullptr,                            // 70, 71
};
// clang-format on
