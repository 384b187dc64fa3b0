/*
 * Flies computer-controlled craft by interpreting short byte programs. Once a craft's countdown
 * reaches zero, pai_updateplaneai publishes it in g_curCraft and the g_pai globals, and
 * pai_updatecraftplan tests the program's orders from first to last. The first order that holds
 * and names a next plan hands over to pai_initplan, which picks the target, resolves the aim point
 * and starts the maneuver. Distance and rotation helpers return their results in globals too, so a
 * caller must set the current craft first and read a result before the next call replaces it.
 */
#include "game98/flight/ai/pai.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "game98/flight/ai/paifight.h"
#include "game98/flight/ai/paiman.h"
#include "game98/flight/ai/paiorder.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/world/fview.h"

// Both rotation routines below write these, so a caller that needs two rotated points must copy
// the first before asking for the second.
int32_t g_rotatedX, g_rotatedY, g_rotatedZ;
uint16_t g_paiObjectIndex;
uint16_t g_paiLeaderObjectIndex = PAI_NO_TARGET;
KsCraftState* g_paiLeaderCraft;
uint8_t g_paiSkillTier;
// Set before each order is called, so an order can look at its own pair: byte 0 is the order code,
// byte 1 the next plan.
const uint8_t* g_paiPlanCursor;
uint8_t g_paiInitialManeuverId;
uint32_t g_targetRangeScore;

namespace {

// Traits of this program's own for every craft kind, beside the craft
// definitions (species.cpp), whose rows they follow: each kind that can move
// has a hyperdrive; fighters break off a run after four hits, bombers and
// gunships after six, larger craft after eight; the maneuver rating falls
// with the kind's agility; all dock with the same geometry. The motherships'
// hangar is the launch bay of their definition, and the approach a quarter
// of the bay's aim point (the AI scales it by 4), so that craft fly home
// along the line on which they were launched.
PaiCraftTraits Traits(uint16_t rating, uint8_t tolerance = 4, uint8_t hyperdrive = 1) {
  // Starting from zeroes keeps fields not set here defined. The approach is stored at a quarter of
  // its real size, so (0, -200, 1500) stands for (0, -800, 6000), while the entry point is stored
  // unscaled.
  PaiCraftTraits t = {};
  t.hyperdrive = hyperdrive;
  t.hitTolerance = tolerance;
  t.maneuverRating = rating;
  t.hangarApproach[0] = 0, t.hangarApproach[1] = -200, t.hangarApproach[2] = 1500;
  t.hangarEntry[0] = 0, t.hangarEntry[1] = -50, t.hangarEntry[2] = 300;
  t.portForward = 0;
  t.portHeight[0] = 300, t.portHeight[1] = 600;
  t.boarderHeight[0] = 150, t.boarderHeight[1] = 300;
  return t;
}

// A mothership whose bay lies `bay_y` below its centre and whose craft head
// for the point `aim_z` ahead of the bay.
PaiCraftTraits Mothership(uint16_t rating, int16_t bay_y, int16_t aim_z) {
  PaiCraftTraits t = Traits(rating, 8);
  t.hangarEntry[0] = 0, t.hangarEntry[1] = bay_y, t.hangarEntry[2] = 0;
  // The division drops remainders, so bay and aim values should be multiples of 4 to survive the
  // later scaling: -3600 and 14400 are stored as -900 and 3600 and come back exactly. Storing the
  // quarter also leaves more room in the 16-bit fields.
  t.hangarApproach[0] = 0, t.hangarApproach[1] = (int16_t)(bay_y / 4), t.hangarApproach[2] = (int16_t)(aim_z / 4);
  return t;
}

std::array<PaiCraftTraits, SPECIES_CRAFT_DEFS> BuildTraits() {
  // Rows are matched to craft definitions by index alone. An index not assigned below stays
  // zeroed, which reads as no hyperdrive and no hit tolerance, so a new craft kind needs its own
  // row here.
  std::array<PaiCraftTraits, SPECIES_CRAFT_DEFS> t = {};
  t[0] = Traits(1100);     // Kestra
  t[1] = Traits(800, 6);   // Palisk
  t[2] = Traits(1200);     // Teslin
  t[3] = Traits(900, 6);   // Dorvan
  t[4] = Traits(1000);     // VORR fighter
  t[5] = Traits(1150);     // VORR interceptor
  t[6] = Traits(700, 6);   // VORR bomber
  t[7] = Traits(1250);     // VORR advanced
  t[15] = Traits(850, 6);  // assault lancer
  t[16] = Traits(500, 8);  // shuttle
  t[20] = Traits(500, 8);  // transport
  t[23] = Traits(400, 8);  // tug
  t[25] = Traits(0, 8, 0);  // container: it does not move
  t[31] = Traits(300, 8);   // freighter
  t[39] = Traits(200, 8);   // corvette
  t[41] = Mothership(150, -1000, 4000);   // Quellan frigate
  t[48] = Mothership(100, -3600, 14400);  // Marovian cruiser
  t[50] = t[52] = Mothership(100, -4000, 16000);  // Gravemast
  return t;
}

// clang-format off
const uint8_t kPlan0[] = {128, 0, 0};
// Read as selector 252, maneuver 6, then the pairs order 1 to plan 5, order 20 to plan 51 and
// order 48 to plan 51, then the closing 0. Pairs must stay complete: one missing byte would make
// the reader take plan numbers for order codes and could carry it past the end.
const uint8_t kPlan1[] = {252, 6, 1, 5, 20, 51, 48, 51, 0};
const uint8_t kPlan2[] = {252, 10, 1, 6, 17, 5, 20, 51, 35, 52, 0};
// The pair 2, 0 shows an order with no next plan: the order is still called for what it does, but
// its result cannot switch the plan. Plan 0 therefore cannot be reached through a pair.
const uint8_t kPlan3[] = {252, 6, 66, 5, 1, 5, 2, 0, 3, 5, 20, 53, 48, 53, 0};
const uint8_t kPlan4[] = {252, 10, 66, 6, 1, 6, 17, 5, 2, 0, 3, 6, 20, 53, 35, 54, 0};
const uint8_t kPlan9[] = {252, 6, 66, 9, 1, 9, 13, 16, 63, 53, 2, 0, 3, 9, 20, 53, 64, 19, 0};
const uint8_t kPlan16[] = {255, 11, 56, 18, 1, 16, 30, 0, 15, 9, 14, 17, 16, 0, 20, 53, 64, 19, 65, 9, 0};
const uint8_t kPlan17[] = {255, 12, 66, 17, 16, 0, 1, 17, 58, 0, 15, 9, 20, 53, 64, 19, 65, 9, 0};
const uint8_t kPlan18[] = {255, 23, 66, 18, 16, 0, 1, 18, 58, 0, 15, 9, 20, 53, 64, 19, 65, 9, 0};
// Selector 255 keeps the target and aim point the craft already had, so this plan carries on with
// whatever the previous one chose.
const uint8_t kPlan19[] = {255, 27, 1, 9, 0};
const uint8_t kPlan20[] = {252, 10, 66, 20, 1, 20, 17, 9, 18, 21, 19, 21, 2, 0, 3, 20, 20, 53, 35, 54, 64, 24, 0};
const uint8_t kPlan21[] = {255, 11, 56, 18, 1, 21, 15, 20, 14, 22, 2, 0, 3, 20, 20, 53, 64, 24, 65, 20, 0};
const uint8_t kPlan22[] = {255, 12, 66, 22, 1, 20, 15, 20, 16, 0, 20, 53, 64, 24, 65, 20, 0};
const uint8_t kPlan23[] = {255, 23, 66, 23, 1, 20, 30, 0, 15, 20, 20, 53, 64, 24, 65, 20, 0};
const uint8_t kPlan24[] = {255, 27, 1, 20, 0};
const uint8_t kPlan30[] = {255, 17, 66, 30, 24, 53, 1, 30, 49, 32, 2, 0, 3, 30, 20, 53, 64, 34, 0};
const uint8_t kPlan32[] = {255, 11, 1, 32, 30, 0, 15, 30, 14, 33, 16, 0, 20, 53, 64, 34, 65, 30, 0};
const uint8_t kPlan33[] = {255, 12, 66, 33, 16, 0, 1, 33, 15, 30, 20, 53, 64, 34, 65, 30, 0};
const uint8_t kPlan34[] = {255, 27, 1, 30, 0};
const uint8_t kPlan35[] = {252, 10, 66, 35, 1, 35, 17, 30, 18, 37, 19, 37, 2, 0, 3, 35, 20, 53, 35, 54, 64, 39, 0};
const uint8_t kPlan37[] = {255, 11, 1, 37, 15, 35, 14, 38, 2, 0, 3, 35, 20, 53, 64, 39, 65, 35, 0};
const uint8_t kPlan38[] = {255, 12, 66, 38, 1, 35, 15, 35, 16, 0, 20, 53, 64, 39, 65, 35, 0};
const uint8_t kPlan39[] = {255, 27, 1, 35, 0};
const uint8_t kPlan40[] = {255, 25, 50, 45, 62, 53, 58, 0, 0};
const uint8_t kPlan45[] = {255, 18, 1, 53, 51, 46, 0};
const uint8_t kPlan46[] = {255, 7, 1, 0, 52, 40, 50, 45, 58, 0, 0};
const uint8_t kPlan47[] = {252, 6, 66, 47, 55, 48, 1, 0, 58, 0, 0};
const uint8_t kPlan48[] = {255, 19, 1, 0, 53, 53, 0};
const uint8_t kPlan49[] = {252, 10, 55, 48, 1, 0, 58, 0, 0};
const uint8_t kPlan50[] = {255, 19, 54, 0, 53, 53, 0};
const uint8_t kPlan51[] = {255, 5, 46, 57, 1, 51, 5, 55, 0};
const uint8_t kPlan52[] = {255, 10, 46, 57, 1, 54, 17, 51, 0};
const uint8_t kPlan53[] = {255, 5, 46, 57, 1, 53, 5, 55, 58, 0, 3, 53, 0};
const uint8_t kPlan54[] = {255, 10, 46, 57, 1, 54, 17, 53, 58, 0, 3, 54, 0};
const uint8_t kPlan55[] = {255, 20, 47, 0, 1, 55, 0};
const uint8_t kPlan57[] = {254, 21, 1, 0, 0};
const uint8_t kPlan59[] = {254, 21, 68, 60, 1, 0, 12, 0, 0};
const uint8_t kPlan60[] = {255, 25, 12, 0, 0};
const uint8_t kPlan61[] = {252, 6, 1, 0, 12, 0, 48, 59, 0};
const uint8_t kPlan63[] = {255, 25, 12, 0, 59, 59, 0};
const uint8_t kPlan64[] = {255, 25, 12, 0, 60, 59, 0};
const uint8_t kPlan65[] = {255, 25, 12, 0, 61, 59, 0};
const uint8_t kPlan66[] = {255, 25, 2, 0, 3, 66, 0};
const uint8_t kPlan67[] = {255, 25, 12, 0, 0};
const uint8_t kPlan68[] = {252, 10, 1, 0, 12, 0, 48, 59, 17, 61, 0};
const uint8_t kPlan69[] = {255, 25, 12, 0, 69, 59, 0};
// clang-format on

uint32_t Magnitude(int32_t a, int32_t b) {
  // The subtraction is done in 64 bits because two 32-bit coordinates can lie up to 4294967295
  // apart, which overflows int32_t but still fits the unsigned result.
  int64_t d = (int64_t)a - b;
  return (uint32_t)(d < 0 ? -d : d);
}

void Resolve(uint16_t reference, const KsCraftState* craft, int32_t out[3]) {
  // The flight group is passed along because a point reference such as 0x8004 means nothing
  // without one; with no craft, group 0 is used. Copying the globals out lets a caller hold two
  // positions at once.
  create_getworldposition(reference, craft ? craft->flightGroup : 0);
  out[0] = g_resolvedWorldX, out[1] = g_resolvedWorldY, out[2] = g_resolvedWorldZ;
}

// Multiplies by a Q15 fraction, where 32768 would be 1.0: 1000 times 16384 gives 500. The 64-bit
// product prevents overflow, and the shift rounds down, so -3 times 16384 gives -2, not -1.
int32_t Term32(int32_t a, int16_t b) { return (int32_t)(((int64_t)a * b) >> 15); }

void RebuildIfStale(KsFlightObject* object) {
  if (!object->orientStale) return;
  fview_calcrotatemove(object->pitch, object->heading, object);
  fview_calcrotateorient(object->roll, 0, object);
}

// Turns a program's first byte into a target reference. Selectors 253 and 254 ask for point 4 or 6
// and fall back to 0x8000 if the group has not enabled it; 249 and 250 take points 4 and 5 without
// that test. Other values, 252 and 128 among them, follow the craft's own waypoint: aiWaypoint 2
// gives 0x8002 when enabled, else 0x8000.
uint16_t SelectTarget(const KsCraftState& craft, uint8_t selector) {
  const KsMissionFlightGroup* group = pai_group(craft.flightGroup);
  // A missing group or a point number past the table counts as not enabled, so aiWaypoint can be
  // passed in without a check of its own.
  auto enabled = [group](uint32_t k) { return group && k < CREATE_POINTS && group->pointEnabled[k] != 0; };
  switch (selector) {
    case 253:
      return enabled(4) ? 0x8004 : PAI_WAYPOINT;
    case 254:
      return enabled(6) ? PAI_EXIT_WAYPOINT : PAI_WAYPOINT;
    case 249:
      return 0x8004;
    case 250:
      return 0x8005;
    default:
      return enabled(craft.aiWaypoint) ? (uint16_t)(PAI_WAYPOINT | craft.aiWaypoint) : (uint16_t)PAI_WAYPOINT;
  }
}

// A plan number past the table runs plan 0, so callers can read the header bytes without testing
// for null.
const uint8_t* Program(uint8_t plan) { return plan < PAI_PLANS ? g_planDataPtrs[plan] : kPlan0; }

}  // namespace

PaiCraftTraits g_paiCraftTraits[SPECIES_CRAFT_DEFS];
// This variable exists only so that its initialiser fills the table during start-up. Static
// initialisers in other source files must not count on the rows, since the order between files is
// not fixed.
static const int s_traitsFilled = [] {
  const std::array<PaiCraftTraits, SPECIES_CRAFT_DEFS> traits = BuildTraits();
  std::copy(traits.begin(), traits.end(), g_paiCraftTraits);
  return 1;
}();

// Byte 3 is the next plan of the single pair; while it is 0, order 1 runs but the craft stays in
// this plan. The array is shared, so a value written there applies to each craft running plan 56,
// not just one.
uint8_t g_paiPlanOutOfHangar[5] = {255, 26, 1, 0, 0};
uint8_t g_paiPlanOutOfHyperspace[5] = {255, 22, 1, 0, 0};

// clang-format off
const uint8_t* g_planDataPtrs[PAI_PLANS] = {
    kPlan0,  kPlan1,  kPlan2,  kPlan3,  kPlan4,  kPlan1,  kPlan2,  kPlan3,  kPlan4,  kPlan9,   // 0-9
    kPlan9,  kPlan9,  kPlan9,  kPlan9,  kPlan9,  kPlan9,  kPlan16, kPlan17, kPlan18, kPlan19,  // 10-19
    kPlan20, kPlan21, kPlan22, kPlan23, kPlan24, kPlan9,  kPlan9,  kPlan9,  kPlan9,  kPlan9,   // 20-29
    kPlan30, kPlan30, kPlan32, kPlan33, kPlan34, kPlan35, kPlan35, kPlan37, kPlan38, kPlan39,  // 30-39
    kPlan40, kPlan40, kPlan40, kPlan40, kPlan40, kPlan45, kPlan46, kPlan47, kPlan48, kPlan49,  // 40-49
    kPlan50, kPlan51, kPlan52, kPlan53, kPlan54, kPlan55, g_paiPlanOutOfHangar, kPlan57,
    g_paiPlanOutOfHyperspace, kPlan59,                                                         // 50-59
    kPlan60, kPlan61, kPlan61, kPlan63, kPlan64, kPlan65, kPlan66, kPlan67, kPlan68, kPlan69,  // 60-69
};
// Indexed by plan number rather than by program, so plans that share a program can report
// differently: plans 9 and 11 both run kPlan9 but give 125 and 126.
const uint8_t g_aiPlanStatusMessageIds[PAI_PLANS] = {
    122, 123, 124, 123, 124, 123, 124, 123, 124, 125,  // 0-9
    125, 126, 127, 128, 129, 130, 131, 132, 132, 133,  // 10-19
    134, 131, 132, 132, 133, 135, 135, 136, 137, 138,  // 20-29
    139, 140, 131, 132, 133, 141, 142, 131, 132, 133,  // 30-39
    143, 143, 143, 144, 143, 145, 143, 146, 147, 146,  // 40-49
    148, 149, 149, 149, 149, 150, 151, 152, 153, 152,  // 50-59
    154, 155, 155, 156, 157, 158, 159, 159, 124, 154,  // 60-69
};
// clang-format on

// ---------------------------------------------------------------------------
// Shared queries

KsCraftState* pai_craft(uint32_t slot) {
  if (slot >= FLIGHTOBJ_CRAFT || g_objectTable[slot].type == 0) return nullptr;
  // A live object may still have no craft state, which a negative index signals, so callers have
  // to test for null even after pai_live succeeds.
  int index = flightobj_craftindex(&g_objectTable[slot]);
  return index < 0 ? nullptr : &g_craftTable[index];
}

int pai_live(uint32_t slot) { return slot < FLIGHTOBJ_SLOTS && g_objectTable[slot].type != 0; }

// The arrival parks the interval and sets the arriving mode together, and
// gives both back together when it ends.
int pai_thinkintervalparked(const KsCraftState* craft) {
  return craft && craft->craftStatus == PAI_MODE_ARRIVING ? 1 : 0;
}

uint16_t pai_random(void) { return (uint16_t)math2_getrandom(); }

const PaiCraftTraits* pai_traits(const KsCraftState* craft) {
  // The shared zero row means callers never get null; a missing craft simply reads as one without
  // a hyperdrive.
  static const PaiCraftTraits kNone = {};
  return craft && craft->definition < SPECIES_CRAFT_DEFS ? &g_paiCraftTraits[craft->definition] : &kNone;
}

const KsCraftTypeDef* pai_definition(const KsCraftState* craft) {
  static const KsCraftTypeDef kNone = {};
  const KsCraftTypeDef* row = craft ? spec_definition(craft->definition) : nullptr;
  return row ? row : &kNone;
}

uint16_t pai_playerslot(void) { return g_playerFlightState.slot; }

int pai_playerside(uint32_t slot) {
  const KsFlightObject* player = g_playerFlightState.object;
  return slot < FLIGHTOBJ_SLOTS && player && g_objectTable[slot].iff == player->iff;
}

uint16_t pai_modelsize(uint32_t slot) {
  if (slot >= FLIGHTOBJ_SLOTS) return 0;
  uint8_t type = g_objectTable[slot].type;
  return type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].size : 0;
}

const KsMissionFlightGroup* pai_group(int32_t group) {
  // Tests both the array's capacity and the mission's own count, since entries past the count are
  // not part of this mission.
  if (group < 0 || group >= (int32_t)CREATE_FLIGHT_GROUPS || group >= (int32_t)g_missionHeader.flightGroupCount)
    return nullptr;
  return &g_missionFlightGroups[group];
}

KsFlightGroupState* pai_groupstate(int32_t group) {
  // pai_group serves only as the range check here; the state lives in a parallel array under the
  // same index.
  return pai_group(group) ? &g_missionFlightGroupStates[group] : nullptr;
}

// ---------------------------------------------------------------------------
// Driver and plans

void pai_updateplaneai(void) {
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& object = g_objectTable[slot];
    if (object.type == 0 || object.kind != 0) continue;
    KsCraftState* craft = pai_craft(slot);
    if (!craft || craft->craftStatus == PAI_MODE_DYING || craft->craftStatus == PAI_MODE_EXPLODING) continue;
    // The loop only tests the countdown and does not lower it. A craft with time left is skipped
    // before the globals are touched.
    if (craft->aiCountdown != 0) continue;
    // Orders and maneuvers take no arguments and find their craft through these globals, so the
    // whole set must be in place before the plan runs.
    g_curCraft = craft;
    g_paiObjectIndex = slot;
    g_paiLeaderObjectIndex = craft->leaderSlot;
    // A craft that leads has leader slot 255, which fails the range test and leaves the pointer
    // null.
    g_paiLeaderCraft = craft->leaderSlot < FLIGHTOBJ_CRAFT ? &g_craftTable[craft->leaderSlot] : nullptr;
    pai_updatecraftplan();
    // Reloaded after the plan has run, so a wait changed by an order or a new maneuver takes
    // effect at once.
    craft->aiCountdown = (uint16_t)craft->aiWait;
  }
}

void pai_updatecraftplan(void) {
  KsCraftState* craft = g_curCraft;
  if (!craft) return;
  const uint16_t slot = g_paiObjectIndex;
  g_paiSkillTier = pai_getprof(craft->skill);
  const uint8_t* program = Program(craft->aiPlan);
  g_paiInitialManeuverId = program[1];
  if (slot == pai_playerslot() && (craft->aiOrderPlan == 30 || craft->aiOrderPlan == 31)) paifight_checkescortorder();
  // List order is priority: earlier pairs are tested first, and a code of 0 ends the list.
  for (const uint8_t* pair = program + PAI_FIRST_PAIR; pair[0] != 0; pair += 2) {
    g_paiPlanCursor = pair;
    // A code past the table, or one of the codes the table leaves empty
    // (70, 71), is an order that never holds.
    PaiOrderFn order = pair[0] < PAIORDER_CODES ? g_orderTable[pair[0]] : nullptr;
    uint16_t result = order ? order() : 0;
    // An order that docked the craft or sent it through hyperspace freed
    // its slot: nothing more of its plan runs.
    if (g_objectTable[slot].type == 0) return;
    // Only a holding order with a next plan switches. In plan 1, if order 1 fails and order 20
    // holds, the craft moves to plan 51 and order 48 is not tested. The new plan's own orders wait
    // for a later think, so a craft changes plan at most once per pass here.
    if (result != 0 && pair[1] != 0) {
      craft->aiPlan = pair[1];
      pai_initplan(slot);
      return;
    }
  }
}

KsCraftState* pai_initplan(uint16_t slot) {
  // The slot is only recorded; the craft changed is the one in g_curCraft, so a caller must set
  // that to the same craft beforehand.
  g_paiObjectIndex = slot;
  KsCraftState* craft = g_curCraft;
  if (!craft) return nullptr;
  g_paiSkillTier = pai_getprof(craft->skill);
  const uint8_t* program = Program(craft->aiPlan);
  // The target is chosen and resolved before the maneuver starts, so paiman_initmaneuver finds the
  // new aim point in place.
  if (program[0] != 255) {
    craft->aiTarget = SelectTarget(*craft, program[0]);
    pai_settarget();
  }
  craft->aiManeuverTimer2 = 0;
  if (program[1] != 255) {
    craft->aiManeuver = program[1];
    paiman_initmaneuver();
  }
  // Forgets who attacked during the previous plan, so the new one starts without an attacker on
  // record.
  craft->attacker = PAI_NO_TARGET;
  craft->aiCountdown = (uint16_t)craft->aiWait;
  return craft;
}

void pai_settarget(void) {
  KsCraftState* craft = g_curCraft;
  if (!craft) return;
  int32_t at[3];
  Resolve(craft->aiTarget, craft, at);
  // The aim point is a snapshot. It does not follow a moving target until this routine is called
  // again.
  craft->aiTargetX = at[0], craft->aiTargetY = at[1], craft->aiTargetZ = at[2];
}

// The lower half of the skill range gives tier 0, the next quarter tier 1 and the top quarter tier
// 2: 32767 gives 0, 40000 gives 1 and 49152 gives 2.
uint8_t pai_getprof(uint16_t skill) { return skill < 0x8000 ? 0 : skill < 0xC000 ? 1 : 2; }

int pai_worthytarget(uint16_t reference) {
  if (reference == PAI_NO_TARGET) return 0;
  // Point references from 0x8000 up also land in this branch, as k of 0x4800 or more, so the bound
  // on k must be tested before the table is read.
  if (reference >= PAI_MISSION_OBJECT) {
    uint32_t k = (uint32_t)reference - PAI_MISSION_OBJECT;
    return k < FLIGHTOBJ_MISSION_OBJECTS && g_missionObjects[k].missionType != 0;
  }
  if (!pai_live(reference)) return 0;
  if (reference >= FLIGHTOBJ_CRAFT) return 1;
  const KsCraftState* craft = pai_craft(reference);
  if (!craft) return 1;
  // A craft whose jump has progressed beyond its first state is given up as a target; in state 0
  // it can still be chosen.
  if (craft->aiManeuver == PAIMAN_INTO_HYPERSPACE && craft->aiManeuverState != 0) return 0;
  uint8_t mode = craft->craftStatus;
  if (mode == PAI_MODE_UNTARGETABLE || mode == PAI_MODE_DYING || mode == PAI_MODE_EXPLODING) return 0;
  // The player's craft skips the hull test below, but only after the mode tests above have had
  // their say.
  if (reference == pai_playerslot()) return 1;
  // Damage counts upward toward the strength: with strength 100, a craft at 99 is still worth
  // attacking and one at 100 is not.
  return craft->hullDamage < craft->hullStrength;
}

int pai_checktargetforattack(uint16_t own, uint16_t reference, int wide) {
  if (!pai_worthytarget(reference)) return 0;
  const KsCraftState* self = pai_craft(own);
  if (!self) self = g_curCraft;
  // The range is built in steps of 256 units: the base of 2560 becomes 655360, skill adds a share
  // of 1280, and a wide check adds a share of the sum. The own slot supplies only the skill;
  // distance is measured from g_paiObjectIndex, so both should name the same craft.
  uint32_t range = math2_fraction(1280, self ? self->skill : 0) + 2560u;
  if (wide) range += math2_fraction((uint16_t)range, 21845);
  return pai_roughproximitycheck(reference, range * 256u);
}

uint32_t pai_roughmetric(int32_t dx, int32_t dy, int32_t dz) {
  // Negating in 64 bits keeps the most negative 32-bit value valid. For (300, -400, 100) the steps
  // give 400 + 150 = 550, then 550 + 50 = 600, against a true length of about 510, without needing
  // a square root.
  uint32_t x = (uint32_t)(dx < 0 ? -(int64_t)dx : dx), y = (uint32_t)(dy < 0 ? -(int64_t)dy : dy);
  uint32_t z = (uint32_t)(dz < 0 ? -(int64_t)dz : dz);
  uint32_t a = (x > y ? x : y) + ((x > y ? y : x) >> 1);
  return (a > z ? a : z) + ((a > z ? z : a) >> 1);
}

namespace {

uint32_t RoughBetween(uint16_t from, uint16_t to) {
  int32_t a[3], b[3];
  Resolve(from, g_curCraft, a);
  Resolve(to, g_curCraft, b);
  // Same estimate as pai_roughmetric, but fed by Magnitude, because subtracting two far-apart
  // positions in 32 bits could overflow before that routine ever saw them.
  uint32_t x = Magnitude(a[0], b[0]), y = Magnitude(a[1], b[1]), z = Magnitude(a[2], b[2]);
  uint32_t m = (x > y ? x : y) + ((x > y ? y : x) >> 1);
  return (m > z ? m : z) + ((m > z ? z : m) >> 1);
}

}  // namespace

int pai_roughproximitycheck(uint16_t slot, uint32_t range) {
  // The distance stays in g_targetRangeScore whether or not the check passes, so a caller can
  // compare it further. A distance equal to the range counts as outside.
  g_targetRangeScore = RoughBetween(g_paiObjectIndex, slot);
  return g_targetRangeScore < range;
}

void pai_roughdistancebetween(uint16_t from, uint16_t to) { g_targetRangeScore = RoughBetween(from, to); }

void pai_targetdistance(void) {
  const KsCraftState* craft = g_curCraft;
  const KsFlightObject* object = g_paiObjectIndex < FLIGHTOBJ_SLOTS ? &g_objectTable[g_paiObjectIndex] : nullptr;
  if (!craft || !object) {
    // Converting a zero vector replaces the polar results, so a caller does not read the bearing
    // of some earlier craft.
    trig2_ctop(0, 0, 0);
    return;
  }
  // Measures to the stored aim point, not to the target's present position; call pai_settarget
  // first when the target may have moved.
  trig2_ctop(craft->aiTargetX - object->x, craft->aiTargetY - object->y, craft->aiTargetZ - object->z);
}

uint16_t pai_getcraftdoomedlevel(uint16_t slot) {
  // Gives the damage level at which pai_worthytarget gives up on a craft. The slot indexes the
  // craft table directly, without asking whether it is live.
  const KsCraftState* craft = slot < FLIGHTOBJ_CRAFT ? &g_craftTable[slot] : nullptr;
  return craft ? craft->hullStrength : 0;
}

// ---------------------------------------------------------------------------
// Geometry

void pai_calcrotatedpoint(KsFlightObject* object, int32_t x, int32_t y, int32_t z) {
  if (!object) {
    g_rotatedX = g_rotatedY = g_rotatedZ = 0;
    return;
  }
  // Has to come before the sums, which read the axis vectors that a stale object has not yet
  // brought up to date.
  RebuildIfStale(object);
  // Each local component is scaled along its own world-space axis and the three are added. The
  // object's position is not included, so the result is an offset; add x, y and z of the object to
  // get a world point.
  g_rotatedX = Term32(x, object->axis2X) + Term32(y, object->axis3X) + Term32(z, object->forwardX);
  g_rotatedY = Term32(x, object->axis2Y) + Term32(y, object->axis3Y) + Term32(z, object->forwardY);
  g_rotatedZ = Term32(x, object->axis2Z) + Term32(y, object->axis3Z) + Term32(z, object->forwardZ);
}

void pai_RotateLocalVectorToWorldScratch(KsFlightObject* object, int32_t x, int32_t y, int32_t z) {
  if (!object) {
    g_rotatedX = g_rotatedY = g_rotatedZ = 0;
    return;
  }
  RebuildIfStale(object);
  g_rotatedX = Term32(x, object->axis2X) + Term32(y, object->axis3X) + Term32(z, object->forwardX);
  g_rotatedY = Term32(x, object->axis2Y) + Term32(y, object->axis3Y) + Term32(z, object->forwardY);
  g_rotatedZ = Term32(x, object->axis2Z) + Term32(y, object->axis3Z) + Term32(z, object->forwardZ);
}

void pai_distancebetween(uint16_t from, uint16_t to) {
  create_getworldposition(from, 0);
  // The first position must be copied before the second lookup, which overwrites the same globals.
  // Both lookups pass flight group 0, unlike Resolve, so a point reference is not read from the
  // current craft's group.
  int32_t x = g_resolvedWorldX, y = g_resolvedWorldY, z = g_resolvedWorldZ;
  create_getworldposition(to, 0);
  trig2_ctop(g_resolvedWorldX - x, g_resolvedWorldY - y, g_resolvedWorldZ - z);
}
