/*
 * Flies a computer-controlled craft through its maneuvers. Each maneuver id selects an entry in
 * two parallel tables: paiman_initmaneuver runs the init function once, and the step function then
 * returns nonzero when the maneuver is over. Steps mostly do not move the craft but set wanted
 * heading, pitch, roll, throttle and a push, with small angle errors snapped shut directly. Phases
 * and durations live in aiManeuverState and two timers, so a maneuver has to be entered through
 * its init. Bearings and distances come back in the g_trig2 globals, and everything acts on the
 * craft in g_curCraft.
 */
#include "game98/flight/ai/paiman.h"

#include <cstring>

#include "game98/flight/ai/pai.h"
#include "game98/flight/ai/paiorder.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "port/world/flight_integration.h"
#include "port/world/reference_motion.h"

// Seconds between two heading updates while evading; TurnDelay multiplies them by 236, giving
// 2124, 1416 and 708 ticks.
const uint16_t g_aiTurnAwayStateDelayBySkill[3] = {9, 6, 3};
// The three station tables are read with one index, the escort's orderParameter. Station 2 sits at
// side -4096, up 2048 and forward 0.
const int16_t g_escortSideOffsets[PAIMAN_STATIONS] = {0, 0, -4096, 0, 4096, 0, -4096, -4096, 4096, 4096};
const int16_t g_escortUpOffsets[PAIMAN_STATIONS] = {2048, 2048, 2048, 2048, 2048, -2048, -2048, -2048, -2048, -2048};
const int16_t g_escortForwardOffsets[PAIMAN_STATIONS] = {0, 4096, 0, -4096, 0, 0, 4096, -4096, -4096, 4096};
const uint16_t g_hyperspaceExitSpeedByPhase[11] = {3600, 3600, 3600, 3600, 3600, 3600, 1800, 1800, 1800, 900, 900};

PaiManeuverFn g_currentManeuverInitFunction, g_currentManeuverFunction;

namespace {

// Channel numbers of the flight integration; they must agree with its own numbering, because
// paiman_setturn and paiman_setjink clear channels by them.
enum : uint32_t {
  kChannelPushZ = 3,
  kChannelHeading = 8,
  kChannelBank = 9,
};
enum : uint16_t {
  kTicksPerSecond = 236,
  // Pitch counts from 0x4000 as level: the zoom uses smaller values and the dive larger ones.
  kPitchLevel = 0x4000,
  kFastest = 0xFFFF,
};

KsCraftState& Craft() { return *g_curCraft; }
uint16_t Slot() { return g_paiObjectIndex; }
KsFlightObject& Self() { return g_objectTable[Slot() < FLIGHTOBJ_SLOTS ? Slot() : 0]; }

// Turn rates grow with skill from a base for the kind of flying. A skill of 0x8000 gives 0xC000 in
// combat, 0x8000 in travel and 0x5000 on station; even a skill of 0xFFFF stays within 16 bits.
uint16_t CombatRate() { return (uint16_t)(Craft().skill / 2 + 0x8000); }
uint16_t TravelRate() { return (uint16_t)(Craft().skill / 2 + 0x4000); }
uint16_t StationRate() { return (uint16_t)((Craft().skill / 8) | 0x4000); }

// Shorter way round between two angles, 0 to 0x8000. The widening before the negation matters for
// exactly half a turn, where -32768 has no positive 16-bit counterpart.
uint16_t AngleGap(uint16_t a, uint16_t b) {
  int16_t d = (int16_t)(uint16_t)(a - b);
  return d < 0 ? (uint16_t)(-(int32_t)d) : (uint16_t)d;
}

// State 2 raises the pitch value and state 1 lowers it. Clearing pitchContinuous also ends a loop
// that an earlier split-S or Immelmann left running.
void SetPitch(uint16_t desired) {
  KsCraftState& c = Craft();
  c.climbFlag = 0;
  c.pitchContinuous = 0;
  c.pitchFactor2 = kFastest;
  c.pitchTarget = desired;
  c.pitchState = c.aiPitch < desired ? 2 : 1;
}

void RollToward(uint16_t roll, uint16_t rate) {
  KsCraftState& c = Craft();
  c.rollState = 1;
  c.rollTarget = roll;
  c.rollFactor2 = rate;
}

void FullPower() { paiman_setpower(Slot(), PAIMAN_FULL_POWER); }

uint16_t Preset() {
  uint16_t p = Craft().orderParameter;
  return p < CREATE_THROTTLE_PRESETS ? g_aiThrottleByPreset[p] : g_aiThrottleByPreset[0];
}

uint8_t GenusOf(uint32_t reference) { return reference < FLIGHTOBJ_SLOTS ? g_objectTable[reference].genus : 0; }

// Leaders and followers of one group get different plans for the same mission order. A craft
// without a group is treated as having order 0.
uint8_t PlanForOrder(const KsCraftState& c) {
  const KsMissionFlightGroup* group = pai_group(c.flightGroup);
  uint16_t order = group ? group->order : 0;
  if (order >= CREATE_ORDERS) return 0;
  return c.leaderSlot == PAI_NO_TARGET ? g_orderLeaderPlanId[order] : g_orderFollowerPlanId[order];
}

void Sound(int32_t effect) {
  KsFlightCues_Sound(effect, -1);
}

void VoiceOr(int32_t voice, int32_t effect) {
  if (KsFlightCues_SpeakerAvailable())
    KsFlightCues_Voice(voice);
  else
    Sound(effect);
}

void SetPush(int32_t x, int32_t y, int32_t z) {
  KsCraftState& c = Craft();
  c.pushX = x, c.pushY = y, c.pushZ = z;
}

// The integration keeps push state of its own, so zeroing the craft's fields alone would not clear
// it.
void ClearPush() {
  SetPush(0, 0, 0);
  KsFlightIntegration_ClearPush(Slot());
}

// The aim point and the steering toward it, as when flying toward a craft.
void AimAt(const KsFlightObject& target) {
  KsCraftState& c = Craft();
  c.aiTargetX = target.x, c.aiTargetY = target.y, c.aiTargetZ = target.z;
}

// The heading of the attacker's object, or the fallback slot's heading -
// 0x8000 without one.
uint16_t AttackerHeading(uint16_t fallback, bool away) {
  uint16_t attacker = Craft().attacker;
  if (attacker < FLIGHTOBJ_SLOTS && pai_live(attacker)) {
    uint16_t h = g_objectTable[attacker].heading;
    // Flying away takes the attacker's own heading, so both run the same way; turning inside takes
    // the opposite one, to meet it.
    return away ? h : (uint16_t)(h - 0x8000);
  }
  uint16_t own = fallback < FLIGHTOBJ_SLOTS ? g_objectTable[fallback].heading : Self().heading;
  return (uint16_t)(own - 0x8000);
}

uint16_t TurnDelay() { return (uint16_t)(g_aiTurnAwayStateDelayBySkill[g_paiSkillTier < 3 ? g_paiSkillTier : 0] * kTicksPerSecond); }

// Station keeping beside another craft (the follower's and the escort's):
// its heading (its desired heading while it turns), a throttle matched to
// its speed, its pitch and its roll.
void MatchHeading(const KsFlightObject& other, const KsCraftState& otherCraft) {
  // While the other craft turns, its wanted heading is copied instead of its present one, so both
  // turn together and the follower does not trail behind.
  if (otherCraft.headingState != 2 && other.heading == Self().heading) return;
  Craft().headingTarget = otherCraft.headingState == 2 ? otherCraft.headingTarget : other.heading;
  paiman_setturn(StationRate());
}

// Corrects the throttle by 50 for each unit of speed difference, starting from the first engine:
// at 16384, a craft ahead that is 100 faster gives 21384. The result saturates at 0 and 0xFFFF.
void MatchSpeed(const KsFlightObject& other) {
  KsCraftState& c = Craft();
  uint16_t own = Self().speed, theirs = other.speed;
  uint16_t throttle = c.engineThrottle[0];
  if (theirs > own) {
    uint16_t more = (uint16_t)((theirs - own) * 50);
    uint32_t sum = (uint32_t)throttle + more;
    throttle = sum > 0xFFFF ? (uint16_t)0xFFFF : (uint16_t)sum;
  } else if (theirs < own) {
    uint16_t less = (uint16_t)((own - theirs) * 50);
    throttle = less > throttle ? (uint16_t)0 : (uint16_t)(throttle - less);
  }
  paiman_setpower(Slot(), throttle);
}

// Differences below 1024, about 5.6 degrees, are closed by copying the value and stopping the
// motion; larger ones are steered out.
void MatchAttitude(const KsFlightObject& other, const KsCraftState& otherCraft) {
  KsCraftState& c = Craft();
  if (AngleGap(c.aiPitch, otherCraft.aiPitch) < 1024) {
    c.aiPitch = otherCraft.aiPitch;
    c.pitchState = 0;
  } else {
    SetPitch(otherCraft.aiPitch);
  }
  KsFlightObject& self = Self();
  if (AngleGap(self.roll, other.roll) > 1023) {
    RollToward(other.roll, kFastest);
  } else {
    self.roll = other.roll;
    // The roll was written directly, so the stored orientation no longer matches it.
    self.orientStale = 1;
    c.rollState = 0;
  }
}

}  // namespace

// clang-format off
PaiManeuverFn const g_maneuverInitFunctions[PAIMAN_MANEUVERS] = {
    Shared_ReturnZero,                   paiman_initturninsidemaneuver,    paiman_initsplitsmaneuver,
    paiman_initimmelmannmaneuver,        paiman_initscissorsmaneuver,      paiman_initrendezvousmaneuver,
    paiman_initcruisemaneuver,           paiman_initheadtowardfullmaneuver, paiman_initrunawaymaneuver,
    paiman_initheadonattackmaneuver,     nullptr,                          paiman_initsetupattackmaneuver,
    paiman_initsetupattackmaneuver,      paiman_initzoommaneuver,          paiman_initdivemaneuver,
    paiman_initsplitsdivemaneuver,       paiman_initspeedawaymaneuver,     nullptr,
    paiman_initboardmaneuver,            paiman_initawaitboardmaneuver,    paiman_initheadtowardmaneuver,
    paiman_initintohyperspacemaneuver,   paiman_initoutofhyperspacemaneuver, paiman_initsetupattackmaneuver,
    paiman_initturnawaymaneuver,         paiman_initawaitboardmaneuver,    paiman_initoutofhangarmaneuver,
    paiman_initsplitsdivemaneuver,       paiman_initavoidstarshipmaneuver,
};
// Indexed by the same maneuver id as the init table, so a new maneuver needs an entry at the same
// place in both. Entries may share functions: 12 and 23 both set up with
// paiman_initsetupattackmaneuver and run paiman_attackmaneuver. The last entry's step returns
// zero, so that maneuver does not end by itself.
PaiManeuverFn const g_maneuverFunctions[PAIMAN_MANEUVERS] = {
    Shared_ReturnZero,                   paiman_turninsidemaneuver,        paiman_splitsmaneuver,
    paiman_immelmannmaneuver,            paiman_scissorsmaneuver,          paiman_rendezvousmaneuver,
    paiman_cruisemaneuver,               paiman_headtowardfullmaneuver,    paiman_runawaymaneuver,
    paiman_headonattackmaneuver,         paiman_followleadermaneuver,      paiman_setupattackmaneuver,
    paiman_attackmaneuver,               paiman_zoommaneuver,              paiman_zoommaneuver_2,
    paiman_splitsmaneuver,               paiman_speedawaymaneuver,         paiman_escortmaneuver,
    paiman_boardmaneuver,                paiman_awaitboardmaneuver,        paiman_headtowardmaneuver,
    paiman_intohyperspacemaneuver,       paiman_outofhyperspacemaneuver,   paiman_attackmaneuver,
    paiman_turnawaymaneuver,             paiman_awaitboardmaneuver,        paiman_outofhangarmaneuver,
    paiman_splitsmaneuver,               Shared_ReturnZero,
};
// clang-format on

// ---------------------------------------------------------------------------
// Primitives

void paiman_initmaneuver(void) {
  KsCraftState& c = Craft();
  // Everything left by the previous maneuver is cleared before the init runs, since the init may
  // set these fields itself. The zero hitCount makes paiman_attackmaneuver count only hits taken
  // since this start.
  KsFlightIntegration_ResetManeuver(Slot());
  c.pushX = c.pushY = c.pushZ = 0;
  c.hitCount = 0;
  c.aiManeuverState = 0;
  PaiManeuverFn init = c.aiManeuver < PAIMAN_MANEUVERS ? g_maneuverInitFunctions[c.aiManeuver] : nullptr;
  g_currentManeuverInitFunction = init;
  // A maneuver may have no init, as with following the leader and escorting; its step then starts
  // from the cleared state.
  if (init && init != Shared_ReturnZero) init();
}

// Expects headingTarget to be set beforehand. Within 768, about 4 degrees, it jumps to the heading
// and reports state 3; otherwise it starts a turn in state 2 at the given rate.
void paiman_setturn(uint16_t rate) {
  KsCraftState& c = Craft();
  KsFlightObject& self = Self();
  if (AngleGap(self.heading, c.headingTarget) < 769) {
    self.heading = c.headingTarget;
    self.orientStale = 1;
    self.moveStale = 1;
    c.headingState = 3;
    // What the integration had built up for heading and bank would otherwise carry the craft past
    // the heading just taken.
    KsFlightIntegration_Clear(Slot(), kChannelHeading);
    KsFlightIntegration_Clear(Slot(), kChannelBank);
  } else {
    c.headingState = 2;
    c.headingFactor2 = rate;
  }
}

void paiman_setpower(uint16_t slot, uint16_t throttle) {
  KsCraftState* c = slot < FLIGHTOBJ_CRAFT ? &g_craftTable[slot] : nullptr;
  // For the craft being run the current pointer wins over the table entry, so the change lands in
  // the state the other routines here work on.
  if (slot == Slot() && g_curCraft) c = g_curCraft;
  if (!c) return;
  uint32_t engines = pai_definition(c)->engineCount;
  if (engines > 4) engines = 4;
  for (uint32_t e = 0; e < engines; ++e) c->engineThrottle[e] = throttle;
}

// Levels pitch and roll and stops any turn. A craft already level gets pitch state 3 at once, the
// state paiman_immelmannmaneuver waits for before it begins its loop.
void paiman_controlplane(void) {
  KsCraftState& c = Craft();
  c.climbFlag = 0;
  c.pitchTarget = kPitchLevel;
  c.pitchFactor2 = kFastest;
  c.pitchContinuous = 0;
  c.pitchState = c.aiPitch < kPitchLevel ? 2 : c.aiPitch == kPitchLevel ? 3 : 1;
  RollToward(0, kFastest);
  c.headingState = 0;
}

// Steers by the bearing to the aim point plus an offset: 0 flies at it, 0x8000 directly away and
// 0x4000 across. Callers also read g_trig2PolarDistance afterwards, which the distance call in
// here has filled.
void paiman_setflighttotarget(uint16_t offset, int pitch) {
  pai_targetdistance();
  // Kept in a local so that a later use of the trigonometry globals cannot change it before the
  // pitch is set.
  uint16_t bearing_pitch = g_trig2Pitch;
  Craft().headingTarget = (uint16_t)(g_trig2Yaw + offset);
  paiman_setturn(TravelRate());
  if (pitch) SetPitch(bearing_pitch);
}

// Works on g_curCraft whatever slot is passed. Orders 1, 3 and 61 run through points up to 3 and
// end at point 6; the rest go round from 1 to 3. From point 3 the next is therefore 6 or 1, and a
// point that is not enabled leads to the same fallback without a further test.
void paiman_gonextwaypoint(uint16_t slot) {
  (void)slot;
  KsCraftState& c = Craft();
  const KsMissionFlightGroup* group = pai_group(c.flightGroup);
  auto enabled = [group](uint32_t k) { return group && k < CREATE_POINTS && group->pointEnabled[k] != 0; };
  uint32_t n = c.aiWaypoint + 1u;
  uint8_t home = c.aiOrderPlan;
  if (home == 1 || home == 3 || home == 61) {
    if (n > 3) n = 6;
    if (!enabled(n)) n = 6;
  } else {
    if (n > 3) n = 1;
    if (!enabled(n)) n = 1;
  }
  c.aiWaypoint = (uint8_t)n;
  c.aiTarget = (uint16_t)(PAI_WAYPOINT + n);
  pai_settarget();
}

void paiman_calcplanelead(uint16_t reference) {
  KsCraftState& c = Craft();
  // Waypoints and mission objects are resolved to a fixed position and get no lead.
  if (reference >= PAI_MISSION_OBJECT || reference >= FLIGHTOBJ_SLOTS) {
    create_getworldposition(reference, c.flightGroup);
    c.aiTargetX = g_resolvedWorldX, c.aiTargetY = g_resolvedWorldY, c.aiTargetZ = g_resolvedWorldZ;
    return;
  }
  const KsFlightObject& target = g_objectTable[reference];
  const KsFlightObject& self = Self();
  uint16_t lead = 0;
  if (target.speed != 0) {
    pai_distancebetween(Slot(), reference);
    uint32_t d = g_trig2PolarDistance;
    uint16_t a = AngleGap(target.heading, self.heading);
    bool disabling = c.aiOrderPlan >= 25 && c.aiOrderPlan <= 29;
    // Own speed plus 900, or 350 on the disabling orders, serves as the closing speed of the
    // shots, and the target's speed is capped at the same figure.
    uint16_t v = (uint16_t)(self.speed + (disabling ? 350 : 900));
    uint16_t cap = disabling ? 350 : 900;
    int16_t m = (int16_t)(target.speed < cap ? target.speed : cap);
    // The shots close faster on a target coming head on and slower on one
    // flying away: the target's share is added above a quarter turn of
    // heading difference and taken off below it.
    int16_t share = trig2_cosinewordmult(m, a);
    uint16_t part = (uint16_t)(share < 0 ? -share : share);
    uint16_t l = a > 0x3FFF ? (uint16_t)(v + part) : (uint16_t)(v - part);
    // Multiplies by about 18.2: a closing speed of 900 gives 16200 + 180 = 16380. The test below
    // keeps the division by it from meeting zero.
    uint16_t t = (uint16_t)(l * 18u + l / 5u);
    if (t == 0) t = 19;
    // The lead counts steps of the target's motion and is scaled by the craft's skill, so craft of
    // different skill aim at different points ahead of the same target.
    lead = math2_fraction((uint16_t)((d / t) * g_simStepScale), c.skill);
  }
  c.aiTargetX = target.x + (int32_t)lead * KsReferenceMotion_Axis(reference, 0);
  c.aiTargetY = target.y + (int32_t)lead * KsReferenceMotion_Axis(reference, 1);
  c.aiTargetZ = target.z + (int32_t)lead * KsReferenceMotion_Axis(reference, 2);
}

// A warhead attack aims at the target itself, a gun attack at the lead point. Full power may be
// set on the way, so a caller that wants another throttle must set it afterwards.
void paiman_attacktarget(uint16_t offset) {
  KsCraftState& c = Craft();
  if (c.aiManeuver == PAIMAN_WARHEAD_ATTACK)
    pai_settarget();
  else
    paiman_calcplanelead(c.aiTarget);
  pai_targetdistance();
  uint16_t bearing_pitch = g_trig2Pitch;
  c.headingTarget = (uint16_t)(g_trig2Yaw + offset);
  paiman_setturn(CombatRate());
  // State 3 is the free roll that the scissors and zoom maneuvers start; it is stopped here for
  // the attack.
  if (c.rollState == 3) c.rollState = 0;
  if (c.aiPitch != bearing_pitch) {
    SetPitch(bearing_pitch);
    FullPower();
    c.pitchContinuous = 0;
  }
}

// The slot passed in supplies the heading to reverse when there is no live attacker.
void paiman_setnewturninside(uint16_t fallback) {
  Craft().headingTarget = AttackerHeading(fallback, false);
  paiman_setturn(CombatRate());
}

void paiman_setnewturnaway(uint16_t fallback) {
  Craft().headingTarget = AttackerHeading(fallback, true);
  paiman_setturn(CombatRate());
}

// Each call pushes and turns the opposite way from the last, as told by the sign of pushZ. After
// paiman_initmaneuver has zeroed it, the first push is negative, with a size from 50 to 81.
void paiman_setjink(uint16_t slot) {
  KsCraftState& c = Craft();
  bool s = c.pushZ < 0;
  int32_t jolt = (pai_random() & 0x1F) + 50;
  c.pushZ = s ? jolt : -jolt;
  KsFlightIntegration_Clear(slot, kChannelPushZ);
  // The turn is 384 to 639, below the 769 at which paiman_setturn starts a gradual turn, so the
  // new heading is taken at once.
  uint16_t r = (uint16_t)((pai_random() & 0xFF) + 384);
  uint16_t heading = Self().heading;
  c.headingTarget = s ? (uint16_t)(heading + r) : (uint16_t)(heading - r);
  paiman_setturn(CombatRate());
}

// ---------------------------------------------------------------------------
// Travel and combat

uint16_t paiman_initsetupattackmaneuver(void) {
  FullPower();
  paiman_attacktarget(0);
  return 0;
}

uint16_t paiman_setupattackmaneuver(void) {
  paiman_attacktarget(0);
  KsCraftState& c = Craft();
  // The shift by 0x3000 folds both sides into one comparison: half power applies when the wanted
  // heading lies 67.5 degrees or more to either side. A difference of 0x1000 wraps to 0xE000,
  // above 40960, and keeps full power.
  uint16_t e = (uint16_t)(Self().heading - c.headingTarget - 0x3000);
  paiman_setpower(Slot(), e <= 40960 ? 0x8000 : PAIMAN_FULL_POWER);
  return 0;
}

// State 0 closes in on the target and state 1 flies off after the break. The maneuver is over when
// the timer of state 1 runs out, and a new run starts the next pass.
uint16_t paiman_attackmaneuver(void) {
  KsCraftState& c = Craft();
  if (c.aiManeuverState != 0) return c.aiManeuverTimer == 0;
  const KsFlightObject& self = Self();
  uint16_t target = c.aiTarget;
  pai_distancebetween(Slot(), target);
  uint32_t d = g_trig2PolarDistance;
  uint16_t bearing = g_trig2Yaw;
  uint8_t genus = GenusOf(target);
  bool large = genus == 3 || genus == 4;
  const KsFlightObject* other = target < FLIGHTOBJ_SLOTS ? &g_objectTable[target] : nullptr;
  uint32_t breakoff;
  if (large) {
    uint16_t rel = AngleGap(bearing, other ? other->heading : 0);
    // A large target met from the side, between about 56 and 124 degrees off its heading, is
    // approached to 8192; along its length the craft breaks off at twice that.
    breakoff = rel >= 10240 && rel <= 22528 ? 8192 : 0x4000;
  } else {
    uint16_t other_pitch = other ? other->pitch : uint16_t{kPitchLevel}, other_heading = other ? other->heading : 0;
    // Against a small target the break comes twice as far out when the headings or pitches differ
    // by more than a quarter turn, as in a head-on pass where the gap closes fast.
    breakoff = AngleGap(c.aiPitch, other_pitch) > 0x4000 || AngleGap(self.heading, other_heading) > 0x4000 ? 10240
                                                                                                           : 5120;
  }
  bool low = g_grimholdSurfaceModeActive && self.z < 0;
  // The pass ends at the break-off distance, once the hits taken reach the craft's tolerance, or
  // below height zero over the surface.
  if (d >= breakoff && c.hitCount < pai_traits(&c)->hitTolerance && !low) {
    paiman_attacktarget(0);
    // Comes after paiman_attacktarget, which may have set full power; a warhead attack runs at
    // 0xC000.
    paiman_setpower(Slot(), c.aiManeuver == PAIMAN_ATTACK ? 0xFFFF : 0xC000);
    return 0;
  }
  uint16_t r1 = pai_random(), r2 = pai_random();
  // Breaks away by 67.5 to 157.5 degrees to a random side.
  uint16_t turn = (uint16_t)(0x3000 + (r1 & 0x3FFF));
  c.headingTarget = (r2 & 0x8000) ? (uint16_t)(self.heading - turn) : (uint16_t)(self.heading + turn);
  paiman_setturn(CombatRate());
  uint16_t r3 = pai_random();
  // Over the surface the pitch stays between 11265 and 15360, above the horizon, so the break
  // cannot lead into the ground. Elsewhere it may go either way.
  SetPitch(g_grimholdSurfaceModeActive ? (uint16_t)(15360 - (r3 & 0xFFF)) : (uint16_t)(r3 & 0x7FFF));
  // Counts finished passes for paifight_AdvanceWaypointIfProgressComplete; the cap keeps it from
  // wrapping to 0.
  if (c.passCounter < 255) ++c.passCounter;
  // Lock and launch count belong to one pass. Without this reset the per-pass limit in
  // paifight_fightershootorder would block launches on later passes.
  c.lockTimer = 0;
  c.warheadsThisPass = 0;
  FullPower();
  uint16_t r4 = pai_random();
  // At 236 ticks a second the craft flies off for 20 to 27 seconds after a large target and 2 to 5
  // after a small one.
  c.aiManeuverTimer = large ? (uint16_t)(4720 + 236 * (r4 & 7)) : (uint16_t)(472 + 236 * (r4 & 3));
  c.aiManeuverState = 1;
  return 0;
}

uint16_t paiman_initheadonattackmaneuver(void) {
  KsCraftState& c = Craft();
  c.aiTarget = c.attacker;
  paiman_setflighttotarget(0, 1);
  FullPower();
  // Eight seconds, after which the step ends the maneuver however near the attacker is.
  c.aiManeuverTimer = 1888;
  return 0;
}

uint16_t paiman_headonattackmaneuver(void) {
  paiman_setflighttotarget(0, 1);
  FullPower();
  return Craft().aiManeuverTimer == 0;
}

uint16_t paiman_initheadtowardmaneuver(void) {
  paiman_setflighttotarget(0, 1);
  return 0;
}

uint16_t paiman_headtowardmaneuver(void) {
  paiman_setflighttotarget(0, 1);
  return 0;
}

// Steers heading only and leaves the pitch alone. The step refreshes the target position and
// course every 1180 ticks, or five seconds, and otherwise does nothing.
uint16_t paiman_initheadtowardfullmaneuver(void) {
  paiman_setflighttotarget(0, 0);
  FullPower();
  Craft().aiManeuverTimer2 = 1180;
  return 0;
}

uint16_t paiman_headtowardfullmaneuver(void) {
  KsCraftState& c = Craft();
  if (c.aiManeuverTimer2 != 0) return 0;
  pai_settarget();
  paiman_setflighttotarget(0, 0);
  FullPower();
  c.aiManeuverTimer2 = 1180;
  return 0;
}

uint16_t paiman_initcruisemaneuver(void) {
  paiman_controlplane();
  if (Self().roll < 0x8000) paiman_setflighttotarget(0, 1);
  // The first course correction comes after one second, later ones every five.
  Craft().aiManeuverTimer2 = 236;
  paiman_setpower(Slot(), Preset());
  return 0;
}

uint16_t paiman_cruisemaneuver(void) {
  KsCraftState& c = Craft();
  KsFlightObject& self = Self();
  pai_targetdistance();
  uint32_t close = self.genus == 4 ? 8192 : 0x4000;
  // Arrival is tested on every step, but the course to the new waypoint is taken up only when the
  // timer next runs out. Genus 4 must come twice as close as the rest.
  if (g_trig2PolarDistance < close) paiman_gonextwaypoint(Slot());
  if (c.aiManeuverTimer2 == 0) {
    paiman_setflighttotarget(0, 1);
    c.aiManeuverTimer2 = 1180;
    if (c.headingState == 3 && self.roll != 0) RollToward(0, kFastest);
  }
  // A genus 4 craft more than about 22 degrees off its course cuts its engines until it has
  // turned, rather than swinging wide.
  if (self.genus == 4 && c.headingState == 2 && AngleGap(self.heading, c.headingTarget) > 4095)
    paiman_setpower(Slot(), 0);
  else
    paiman_setpower(Slot(), Preset());
  return 0;
}

uint16_t paiman_initrendezvousmaneuver(void) {
  paiman_setflighttotarget(0, 1);
  paiman_setpower(Slot(), Preset());
  return 0;
}

uint16_t paiman_rendezvousmaneuver(void) { return paiman_initrendezvousmaneuver(); }

// Flies directly away from the aim point. Like the cruise and head-toward steps it always returns
// 0, so something else has to end it.
uint16_t paiman_initrunawaymaneuver(void) {
  paiman_controlplane();
  if (Self().roll < 0x8000) paiman_setflighttotarget(0x8000, 1);
  return 0;
}

uint16_t paiman_runawaymaneuver(void) {
  paiman_setflighttotarget(0x8000, 1);
  FullPower();
  return 0;
}

// ---------------------------------------------------------------------------
// Evasion

uint16_t paiman_initturninsidemaneuver(void) {
  // Turns against the attacker for 15 seconds and takes its heading afresh each time TurnDelay
  // runs out, sooner at higher skill tiers.
  KsCraftState& c = Craft();
  paiman_setnewturninside(Slot());
  c.aiManeuverTimer2 = TurnDelay();
  c.aiManeuverTimer = 3540;
  return 0;
}

uint16_t paiman_turninsidemaneuver(void) {
  KsCraftState& c = Craft();
  if (c.aiManeuverTimer2 == 0) {
    paiman_setnewturninside(Slot());
    c.aiManeuverTimer2 = TurnDelay();
  }
  return c.aiManeuverTimer == 0;
}

uint16_t paiman_initturnawaymaneuver(void) {
  KsCraftState& c = Craft();
  paiman_setnewturnaway(Slot());
  c.aiManeuverTimer2 = TurnDelay();
  c.aiManeuverTimer = 3540;
  return 0;
}

uint16_t paiman_turnawaymaneuver(void) {
  KsCraftState& c = Craft();
  if (c.aiManeuverTimer2 == 0) {
    paiman_setnewturnaway(Slot());
    c.aiManeuverTimer2 = TurnDelay();
  }
  return c.aiManeuverTimer == 0;
}

uint16_t paiman_initscissorsmaneuver(void) {
  KsCraftState& c = Craft();
  // The turn-inside init comes first because it sets both timers; the scissors then replace them
  // with 20 seconds in all and 2 until the first reversal.
  paiman_initturninsidemaneuver();
  c.rollState = 3;
  c.rollFactor2 = kFastest;
  c.rollTarget = pai_random();
  c.aiManeuverTimer = 4720;
  c.aiManeuverTimer2 = 472;
  return 0;
}

uint16_t paiman_scissorsmaneuver(void) {
  KsCraftState& c = Craft();
  if (c.aiManeuverTimer2 == 0) {
    // Heading and roll targets flip by half a turn, so the craft weaves from side to side every
    // four seconds after the first swing.
    c.headingTarget = (uint16_t)(c.headingTarget + 0x8000);
    c.rollTarget = (uint16_t)(c.rollTarget + 0x8000);
    c.headingState = 1;
    c.aiManeuverTimer2 = 944;
  }
  if (c.aiManeuverTimer != 0) return 0;
  // Ends the free roll, which would otherwise go on into the next maneuver.
  c.rollState = 4;
  return 1;
}

namespace {

// Rolls inverted and pulls through in one continuous pitch motion to the given pitch.
// paiman_splitsmaneuver sees the end when roll state 4 and pitch state 3 are both reached.
void SplitS(uint16_t pitch) {
  KsCraftState& c = Craft();
  RollToward(0x8000, kFastest);
  c.climbFlag = 0;
  c.pitchState = 2;
  c.pitchContinuous = 1;
  c.pitchTarget = pitch;
  c.pitchFactor2 = kFastest;
  c.headingState = 0;
}

}  // namespace

uint16_t paiman_initsplitsmaneuver(void) {
  SplitS(kPitchLevel);
  return 0;
}

uint16_t paiman_initsplitsdivemaneuver(void) {
  // The final pitch lies from 0x4000 to 0x7FFF, from level to nearly straight down.
  SplitS((uint16_t)((pai_random() & 0x3FFF) | 0x4000));
  return 0;
}

uint16_t paiman_splitsmaneuver(void) { return Craft().rollState == 4 && Craft().pitchState == 3; }

uint16_t paiman_initimmelmannmaneuver(void) {
  KsCraftState& c = Craft();
  FullPower();
  paiman_controlplane();
  c.aiManeuverTimer = 0;
  return 0;
}

// Runs in three stages, one change per step: wait until level, loop back round to level with
// pitchContinuous set, then roll upright. It is over only when the last roll and the pitch have
// both settled.
uint16_t paiman_immelmannmaneuver(void) {
  KsCraftState& c = Craft();
  if (c.aiManeuverState == 0 && c.pitchState == 3) {
    c.aiManeuverState = 1;
    c.climbFlag = 0;
    c.pitchState = 1;
    c.pitchContinuous = 1;
    c.pitchTarget = kPitchLevel;
    c.pitchFactor2 = kFastest;
  } else if (c.aiManeuverState == 1 && c.pitchState == 3) {
    RollToward(0, kFastest);
    c.headingState = 0;
    c.aiManeuverState = 2;
  }
  return c.aiManeuverState == 2 && c.rollState == 4 && c.pitchState == 3;
}

uint16_t paiman_initzoommaneuver(void) {
  KsCraftState& c = Craft();
  FullPower();
  c.rollState = 3;
  c.rollFactor2 = kFastest;
  c.rollTarget = pai_random();
  // Gives 4097 to 8192, at least 45 degrees above level; the timer below runs 3 to 6 seconds.
  SetPitch((uint16_t)(8192 - (pai_random() & 0xFFF)));
  c.aiManeuverTimer = (uint16_t)(708 + 236 * (pai_random() & 3));
  return 0;
}

uint16_t paiman_zoommaneuver(void) { return Craft().aiManeuverTimer == 0; }

uint16_t paiman_initdivemaneuver(void) {
  FullPower();
  // Gives about 34 to 56 degrees below level, held for five seconds.
  SetPitch((uint16_t)(0x5800 + (pai_random() & 0xFFF)));
  Craft().aiManeuverTimer = 1180;
  return 0;
}

uint16_t paiman_zoommaneuver_2(void) {
  KsCraftState& c = Craft();
  // Below 0x4000 over the surface the dive turns into a zoom on the spot. The zoom's init is
  // called directly, so push and hitCount are kept, and the new id makes later steps use the
  // zoom's table entry.
  if (g_grimholdSurfaceModeActive && Self().z < 0x4000) {
    paiman_initzoommaneuver();
    c.aiManeuver = PAIMAN_ZOOM;
  }
  return c.aiManeuverTimer == 0;
}

// Runs at full power for 20 seconds with a jink every half second.
uint16_t paiman_initspeedawaymaneuver(void) {
  KsCraftState& c = Craft();
  FullPower();
  c.aiManeuverTimer = 4720;
  paiman_setjink(Slot());
  c.aiManeuverTimer2 = 118;
  return 0;
}

uint16_t paiman_speedawaymaneuver(void) {
  KsCraftState& c = Craft();
  if (c.aiManeuverTimer2 == 0) {
    paiman_setjink(Slot());
    c.aiManeuverTimer2 = 118;
  }
  return c.aiManeuverTimer == 0;
}

// Takes the heading and pitch targets as they already stand, so they must be set before this
// maneuver starts. It only begins the turn and sets a timer of 20 to 27 seconds.
uint16_t paiman_initavoidstarshipmaneuver(void) {
  KsCraftState& c = Craft();
  c.aiManeuverTimer2 = (uint16_t)(4720 + 236 * (pai_random() & 7));
  paiman_setturn(CombatRate());
  c.climbFlag = 0;
  c.pitchContinuous = 0;
  c.pitchFactor2 = kFastest;
  c.pitchState = c.aiPitch < c.pitchTarget ? 2 : 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Station keeping

int32_t paiman_calcformation(void) {
  // Turns the gap between the craft and its formation place into the push. Without a valid leader
  // the old push stays.
  KsCraftState& c = Craft();
  uint16_t leader = g_paiLeaderObjectIndex;
  if (leader >= FLIGHTOBJ_CRAFT || !g_paiLeaderCraft) return c.pushZ;
  KsFlightObject& lead = g_objectTable[leader];
  // Each formation has six places in a row: formation 2 with ordinal 3 reads entry 15.
  uint32_t index = 6u * c.formation + c.ordinal;
  int32_t fx = 0, fy = 0, fz = 0;
  // A place past the tables (a wave larger than its formation) sits at the
  // leader's own point.
  if (index < CREATE_FORMATION_ENTRIES) fx = g_formPosX[index], fy = g_formPosY[index], fz = g_formPosZ[index];
  uint8_t k = g_paiLeaderCraft->formationSpacing;
  if (k >= PAIMAN_SPACINGS) k = 0;
  int32_t horizontal = g_formationHorizontalSpacing[k], vertical = g_formationVerticalSpacing[k];
  // The table's z goes into the up argument and its y into the forward one, each with its matching
  // spacing. The rotation by the leader's attitude makes the formation bank and turn with it.
  pai_calcrotatedpoint(&lead, horizontal * fx, vertical * fz, horizontal * fy);
  int32_t scale = pai_modelsize(Slot()) > PAIMAN_LARGE_MODEL ? 4 : 1;
  const KsFlightObject& self = Self();
  SetPush(lead.x + scale * g_rotatedX - self.x, lead.y + scale * g_rotatedY - self.y,
          lead.z + scale * g_rotatedZ - self.z);
  return c.pushZ;
}

uint16_t paiman_followleadermaneuver(void) {
  uint16_t leader = g_paiLeaderObjectIndex;
  const KsCraftState* leadCraft = pai_craft(leader);
  if (!leadCraft) return 0;
  const KsFlightObject& lead = g_objectTable[leader];
  pai_distancebetween(leader, Slot());
  // Beyond 0x10000 the craft simply flies to the leader. The push is cleared, as an old formation
  // offset would otherwise keep pulling it off course.
  if (g_trig2PolarDistance > 0x10000) {
    AimAt(lead);
    paiman_setflighttotarget(0, 1);
    FullPower();
    ClearPush();
    return 0;
  }
  MatchHeading(lead, *leadCraft);
  bool player = leader == pai_playerslot();
  // Behind the player the throttle is worked out from the speed difference; a computer-flown
  // leader's throttle is copied as it is.
  if (player)
    MatchSpeed(lead);
  else
    paiman_setpower(Slot(), leadCraft->engineThrottle[0]);
  MatchAttitude(lead, *leadCraft);
  // A player who is almost at rest gets no formation push, so the followers hold where they are.
  if (player && lead.speed <= 10)
    SetPush(0, 0, 0);
  else
    paiman_calcformation();
  return 0;
}

// Holds a station beside the leader of the escorted group, much like the follower, but with three
// other cases: no leader to escort, too great a distance, and a leader whose ion flags are zero.
uint16_t paiman_escortmaneuver(void) {
  KsCraftState& c = Craft();
  int32_t escorted = paiorder_groupleader(c.escortGroup == PAI_NO_TARGET ? -1 : c.escortGroup);
  if (escorted < 0) {
    paiman_setflighttotarget(0, 1);
    paiman_setpower(Slot(), 0x8000);
    return 0;
  }
  KsFlightObject& other = g_objectTable[escorted];
  const KsCraftState& otherCraft = *pai_craft((uint32_t)escorted);
  pai_distancebetween((uint16_t)escorted, Slot());
  uint32_t d = g_trig2PolarDistance;
  bool large = pai_modelsize((uint32_t)escorted) > PAIMAN_LARGE_MODEL;
  bool disabled = otherCraft.ionSystemFlags == 0;
  // A large craft may be up to 0x20000 away before the escort returns to it, a smaller one 0x8000.
  // For a disabled craft the course is a quarter turn off the bearing, so the escort circles it
  // instead of flying in.
  if (d > (large ? 0x20000u : 0x8000u) || disabled) {
    AimAt(other);
    paiman_setflighttotarget(disabled ? 0x4000 : 0, 1);
    paiman_setpower(Slot(), d > 0x10000 ? PAIMAN_FULL_POWER : 0x4000);
    ClearPush();
    return 0;
  }
  MatchHeading(other, otherCraft);
  MatchSpeed(other);
  MatchAttitude(other, otherCraft);
  uint16_t p = c.orderParameter < PAIMAN_STATIONS ? c.orderParameter : 0;
  pai_calcrotatedpoint(&other, g_escortSideOffsets[p], g_escortUpOffsets[p], g_escortForwardOffsets[p]);
  // Offsets grow sixteenfold round a large craft: station 2 becomes 65536 to the side and 32768
  // up.
  int32_t scale = large ? 16 : 1;
  const KsFlightObject& self = Self();
  SetPush(other.x + scale * g_rotatedX - self.x, other.y + scale * g_rotatedY - self.y,
          other.z + scale * g_rotatedZ - self.z);
  return 0;
}

namespace {

bool Small(uint8_t genus) { return genus <= 1; }

// The docking offsets of a boarding: along the boarded craft's forward
// axis, and its height above the port while approaching and when docked.
void DockingHeights(const KsCraftState& boarded, uint8_t boardedGenus, uint8_t boarderGenus, int32_t* approach,
                    int32_t* docked) {
  const PaiCraftTraits& b = *pai_traits(&boarded);
  const PaiCraftTraits& a = *pai_traits(g_curCraft);
  // The heights of both craft combine by size class. With two large craft, w = 1000 and v = 400
  // give h = 1600, an approach height of 2200 and a docked height of 600.
  int32_t w = b.portHeight[1], v = a.boarderHeight[1];
  int32_t h;
  if (!Small(boardedGenus) && !Small(boarderGenus))
    h = 2 * w - v;
  else if (!Small(boardedGenus))
    h = b.portHeight[0] + w - v;
  else
    h = b.portHeight[0] - a.boarderHeight[0];
  int32_t y = (w - v) + h;
  *approach = y < 0 ? 0x7000 : y;
  if (Small(boardedGenus))
    *docked = b.portHeight[0] - a.boarderHeight[0];
  else
    *docked = b.portHeight[Small(boarderGenus) ? 0 : 1] - a.boarderHeight[1];
}

// Carries out the exchange by order: 40 hands the name text over, 41 takes it, 42 swaps the two
// and 43 captures the craft. After 40 and 41 boardingState is 1 for the craft left empty and 2 for
// the one now holding the text.
void Cargo(KsCraftState& boarder, KsCraftState& boarded, uint16_t boardedSlot) {
  char held[sizeof boarder.name];
  switch (boarder.aiOrderPlan) {
    case 40:
      std::memcpy(boarded.name, boarder.name, sizeof held);
      boarder.name[0] = 0;
      boarder.boardingState = 1, boarded.boardingState = 2;
      msg_craftmessage(Slot(), &boarder, 119);
      break;
    case 41:
      std::memcpy(boarder.name, boarded.name, sizeof held);
      boarded.name[0] = 0;
      boarder.boardingState = 2, boarded.boardingState = 1;
      msg_craftmessage(Slot(), &boarder, 119);
      break;
    case 42:
      std::memcpy(held, boarder.name, sizeof held);
      std::memcpy(boarder.name, boarded.name, sizeof held);
      std::memcpy(boarded.name, held, sizeof held);
      boarder.boardingState = boarded.boardingState = 2;
      msg_craftmessage(Slot(), &boarder, 119);
      break;
    case 43: {
      // The high bit marks the craft as captured; paiman_intohyperspacemaneuver tests it to count
      // craft taken away.
      boarded.capturedBy = (uint8_t)(boarder.flightGroup | 0x80);
      g_objectTable[boardedSlot].iff = Self().iff;
      boarded.aiPlan = PAI_PLAN_HOME;
      boarded.ionSystemFlags = 255;
      // pai_initplan works on the current craft, so the boarded one is made current for the call.
      // Both globals must be restored, or the rest of the boarder's step would act on the wrong
      // craft.
      KsCraftState* savedCraft = g_curCraft;
      uint16_t savedSlot = g_paiObjectIndex;
      g_curCraft = &boarded;
      pai_initplan(boardedSlot);
      g_curCraft = savedCraft;
      g_paiObjectIndex = savedSlot;
      msg_craftmessage(boardedSlot, &boarded, 101);
      break;
    }
    default:
      break;
  }
}

void OperationDone(KsCraftState& boarded, uint16_t boardedSlot) {
  KsCraftState& c = Craft();
  Cargo(c, boarded, boardedSlot);
  const KsMissionFlightGroup* group = pai_group(boarded.flightGroup);
  KsFlightGroupState* state = pai_groupstate(boarded.flightGroup);
  bool marked = group && boarded.ordinal == group->specialCraft;
  // Mended: the boarded craft counts for its group's boarded counter and
  // marked flag whichever side the boarder is on; only a boarding by the
  // player's side was counted, so a goal on craft boarded by the other side
  // could never be met. The group state keeps a single boarded counter, so
  // a craft still counts only once there, however often it is boarded (a
  // counter past the group's total would never equal it).
  if (!boarded.boardedCounted && state) {
    boarded.boardedCounted = 1;
    if (state->craftBoarded < 255) ++state->craftBoarded;
    if (marked) state->specialBoarded = 1;
  }
  if (pai_playerside(Slot()))
    VoiceOr(c.aiOrderPlan == 43 ? 71 : 75, 37);
  else
    Sound(38);
  // State 3 is the lift-off, with ten seconds to get clear before the maneuver ends.
  c.aiManeuverState = 3;
  c.aiManeuverTimer = 2360;
  // The player's target display draws a boarded target afresh: it changed hands.
  if (boardedSlot == g_playerFlightState.target) g_hudCachedTargetObjectIdx = 0xFFFD;
}

}  // namespace

uint16_t paiman_initboardmaneuver(void) { return 0; }

// Goes through four states: fly to a point above the port, settle onto it, work through the
// operations, then lift off. If the boarded craft disappears, each step returns 0 without doing
// anything.
uint16_t paiman_boardmaneuver(void) {
  KsCraftState& c = Craft();
  uint16_t target = c.aiTarget;
  KsCraftState* boarded = pai_craft(target);
  if (!boarded) return 0;
  KsFlightObject& other = g_objectTable[target];
  const KsFlightObject& self = Self();
  int32_t forward = pai_traits(boarded)->portForward;
  int32_t approach, docked;
  DockingHeights(*boarded, other.genus, self.genus, &approach, &docked);
  switch (c.aiManeuverState) {
    case 0: {
      pai_calcrotatedpoint(&other, 0, approach, forward);
      c.aiTargetX = other.x + g_rotatedX, c.aiTargetY = other.y + g_rotatedY, c.aiTargetZ = other.z + g_rotatedZ;
      paiman_setflighttotarget(0, 1);
      // The distance was left behind by paiman_setflighttotarget and refers to the approach point,
      // not to the craft's centre. Within 2048 the engines stop and the push takes over.
      uint32_t d = g_trig2PolarDistance;
      if (d > 0x10000) {
        FullPower();
      } else if (d <= 2048) {
        paiman_setpower(Slot(), 0);
        c.aiManeuverState = 1;
      } else {
        paiman_setpower(Slot(), 0x4000);
      }
      return 0;
    }
    case 1: {
      pai_calcrotatedpoint(&other, 0, docked, forward);
      SetPush(other.x + g_rotatedX - self.x, other.y + g_rotatedY - self.y, other.z + g_rotatedZ - self.z);
      if (self.roll != other.roll) RollToward(other.roll, 0x8000);
      if (self.heading != other.heading) {
        c.headingTarget = other.heading;
        paiman_setturn(0x8000);
      }
      if (c.aiPitch != boarded->aiPitch) {
        SetPitch(boarded->aiPitch);
        // Follows SetPitch on purpose, because that call sets the fastest rate.
        c.pitchFactor2 = 0x8000;
      }
      // Sums the three remaining distances in 64 bits so that neither a negation nor the sum can
      // overflow; 15 or less in total counts as docked.
      int64_t gap = (int64_t)(c.pushX < 0 ? -(int64_t)c.pushX : c.pushX) + (c.pushY < 0 ? -(int64_t)c.pushY : c.pushY) +
                    (c.pushZ < 0 ? -(int64_t)c.pushZ : c.pushZ);
      if (gap > 15) return 0;
      SetPush(0, 0, 0);
      c.aiManeuverState = 2;
      // From here passCounter counts docking operations instead of attack passes.
      c.passCounter = (uint8_t)c.orderParameter;
      c.aiManeuverTimer = c.passCounter ? PAIMAN_OPERATION_TICKS : 0;
      msg_craftmessage(Slot(), &c, 102);
      Sound(pai_playerside(Slot()) ? 37 : 38);
      return 0;
    }
    case 2:
      if (c.aiManeuverTimer != 0) return 0;
      // With orderParameter 2, the first expiry leaves 1 and restarts the timer, and the second
      // leaves 0 and completes the boarding. With 0 the timer starts at zero and the next step
      // completes it.
      if (c.passCounter != 0) {
        --c.passCounter;
        c.aiManeuverTimer = PAIMAN_OPERATION_TICKS;
        if (c.passCounter != 0) return 0;
      }
      OperationDone(*boarded, target);
      return 0;
    default: {
      // Aims for a point 0x4000 above the boarded craft, measured along the boarder's own up axis.
      pai_calcrotatedpoint(&Self(), 0, 0x4000, 0);
      SetPush(other.x - self.x + g_rotatedX, other.y - self.y + g_rotatedY, other.z - self.z + g_rotatedZ);
      return c.aiManeuverTimer == 0;
    }
  }
}

// Stops all turning and cuts the engines. The step repeats this each time, so the craft stays
// still even if something sets it moving in between.
uint16_t paiman_initawaitboardmaneuver(void) {
  KsCraftState& c = Craft();
  c.headingState = c.pitchState = c.rollState = 0;
  paiman_setpower(Slot(), 0);
  return 0;
}

uint16_t paiman_awaitboardmaneuver(void) { return paiman_initawaitboardmaneuver(); }

uint16_t paiman_initoutofhangarmaneuver(void) {
  Craft().aiManeuverTimer = 2360;
  return 0;
}

uint16_t paiman_outofhangarmaneuver(void) {
  KsCraftState& c = Craft();
  if (c.aiManeuverTimer != 0) return 0;
  uint8_t next = PlanForOrder(c);
  c.formationSpacing = 0;
  // Writes the follow-up into the plan data, which is not kept per craft, so it has to happen just
  // before the return of 1 that ends the maneuver.
  g_paiPlanOutOfHangar[3] = next;
  return 1;
}

uint16_t paiman_initintohyperspacemaneuver(void) {
  paiman_setflighttotarget(0, 1);
  FullPower();
  Craft().aiManeuverState = 0;
  return 0;
}

// Flies to the departure point, then accelerates in a straight line and leaves once the speed
// reaches 3600.
uint16_t paiman_intohyperspacemaneuver(void) {
  KsCraftState& c = Craft();
  KsFlightObject& self = Self();
  if (c.aiManeuverState == 0) {
    paiman_setflighttotarget(0, 1);
    uint32_t d = g_trig2PolarDistance;
    if (d > 0x3FFF) {
      paiman_setpower(Slot(), self.genus == 0 && d <= 0xFFFF ? 0x8000 : PAIMAN_FULL_POWER);
      return 0;
    }
    c.aiManeuverTimer = 1652;
    c.aiManeuverTimer2 = 944;
    c.craftStatus = PAI_MODE_LEAVING;
    // Steering stops for the run-up, so the craft keeps the heading and attitude it has at this
    // moment.
    c.headingState = c.pitchState = c.rollState = 0;
    c.aiManeuverState = 1;
    FullPower();
    return 0;
  }
  c.craftStatus = PAI_MODE_LEAVING;
  if (self.speed <= 3599) return 0;
  const KsMissionFlightGroup* group = pai_group(c.flightGroup);
  KsFlightGroupState* state = pai_groupstate(c.flightGroup);
  bool marked = group && c.ordinal == group->specialCraft;
  if (pai_playerside(Slot())) {
    msg_craftmessage(Slot(), &c, 97);
    Sound(37);
  }
  if (state) {
    // A captured craft is counted twice, as taken away and as departed.
    if (c.capturedBy & 0x80) {
      if (state->craftCapturedAway < 255) ++state->craftCapturedAway;
      if (marked) state->specialCapturedAway = 1;
    }
    if (state->craftDeparted < 255) ++state->craftDeparted;
    if (marked) state->specialDeparted = 1;
  }
  // Must come before the type is cleared, since type 0 marks the slot as empty.
  fediskio_updatepilotrecord(Slot(), 0, 0);
  self.type = 0;
  return 0;
}

uint16_t paiman_initoutofhyperspacemaneuver(void) {
  KsCraftState& c = Craft();
  c.craftStatus = PAI_MODE_ARRIVING;
  Self().speed = 3600;
  c.aiManeuverTimer2 = 236;
  c.aiTarget = PAI_WAYPOINT;
  pai_settarget();
  c.aiManeuverState = 0;
  c.aiManeuverTimer = 2596;
  // assignedTarget serves as storage for the think interval while the craft arrives at 59 ticks, a
  // quarter of a second. The arrival step puts the interval back.
  c.assignedTarget = (uint16_t)c.aiWait;
  c.aiWait = 59;
  return 0;
}

uint16_t paiman_outofhyperspacemaneuver(void) {
  KsCraftState& c = Craft();
  KsFlightObject& self = Self();
  if (c.aiManeuverTimer2 == 0) {
    // Moves on one phase a second and stops at 8: the speed is 3600 up to phase 5 and 1800 from
    // phase 6.
    uint8_t phase = c.aiManeuverState < 8 ? (uint8_t)(c.aiManeuverState + 1) : (uint8_t)8;
    c.aiManeuverState = phase;
    self.speed = g_hyperspaceExitSpeedByPhase[phase];
    c.aiManeuverTimer2 = 236;
  }
  // A leader arrives when it is within 0x3FFF of its waypoint or its eleven seconds are over. A
  // follower waits for its leader to leave the arrival plan, or goes on if the leader is gone.
  if (c.leaderSlot == PAI_NO_TARGET) {
    pai_targetdistance();
    if (g_trig2PolarDistance > 0x3FFF && c.aiManeuverTimer != 0) return 0;
  } else {
    const KsCraftState* leader = pai_craft(c.leaderSlot);
    if (leader && leader->aiPlan == PAI_PLAN_OUT_OF_HYPERSPACE) return 0;
  }
  uint8_t next = PlanForOrder(c);
  g_paiPlanOutOfHyperspace[3] = next;
  // The think interval was parked in the assigned-target field when the
  // arrival began. A craft whose mission plan is 0 stays in this plan and
  // comes here again: the interval is restored only the first time, or it
  // would become the 255 left in the field.
  if (c.craftStatus == PAI_MODE_ARRIVING) {
    c.aiWait = (int16_t)c.assignedTarget;
    c.assignedTarget = PAI_NO_TARGET;
  }
  c.craftStatus = PAI_MODE_NORMAL;
  // Normal flight starts slowly at 250; a craft whose next plan is 0 stands still.
  self.speed = next ? 250 : 0;
  return 1;
}
