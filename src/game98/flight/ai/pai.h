// The craft AI's driver and plan programs, and the geometry the AI shares
// with the rest of the flight.
//
// Every computer-flown craft runs one plan at a time: a short byte program
// that names how the craft's aim point is chosen, the maneuver it flies
// (paiman), and a list of orders (paiorder) tested in turn; an order that
// holds switches the craft to another plan. pai_updateplaneai runs each
// craft whose think countdown has run out, once per reference period.
//
// Target references: 0..115 an object slot (0..27 craft), 0x3800 + k
// mission object k, 0x8000 | k point k of the craft's flight group (0x8000
// alone its current point), 255 none.
//
// The working state below describes the craft being run; callers from other
// modules set g_curCraft (create.h) and g_paiObjectIndex before they call a
// routine that reads them. Main thread only.
#pragma once
#include <cstdint>

#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "port/world/flight_world.h"

constexpr uint32_t PAI_PLANS = 70;
constexpr uint16_t PAI_NO_TARGET = 255;
constexpr uint16_t PAI_EVADE_REQUEST = 251;  // assigned target: the player asked for evasion
constexpr uint16_t PAI_TARGET_SENTINEL = 254;  // assigned target tested by order 9
constexpr uint16_t PAI_MISSION_OBJECT = 0x3800;
constexpr uint16_t PAI_WAYPOINT = 0x8000;
constexpr uint16_t PAI_EXIT_WAYPOINT = 0x8006;
constexpr uint32_t PAI_FIRST_PAIR = 2;  // byte of a plan program where its pairs begin

// Plan ids the rest of the flight names.
constexpr uint8_t PAI_PLAN_HOLD = 0;
constexpr uint8_t PAI_PLAN_HOME = 53;
constexpr uint8_t PAI_PLAN_ENTER_HANGAR = 55;
constexpr uint8_t PAI_PLAN_OUT_OF_HANGAR = 56;
constexpr uint8_t PAI_PLAN_OUT_OF_HYPERSPACE = 58;
constexpr uint8_t PAI_PLAN_WAIT = 66;
constexpr uint8_t PAI_PLAN_WAIT_LARGE = 67;

// AI modes (the craft state's craftStatus).
constexpr uint8_t PAI_MODE_NORMAL = 0;
constexpr uint8_t PAI_MODE_UNTARGETABLE = 1;
constexpr uint8_t PAI_MODE_DYING = 3;
constexpr uint8_t PAI_MODE_EXPLODING = 4;
constexpr uint8_t PAI_MODE_LEAVING = 5;
constexpr uint8_t PAI_MODE_ARRIVING = 6;

// What the AI reads of each craft kind besides the definition row: the
// hyperdrive, how many laser hits an attack run takes, the maneuver rating
// that decides whether to turn and fight, and the hangar and docking
// geometry (local offsets: side, up, forward).
struct PaiCraftTraits {
  uint8_t hyperdrive;
  uint8_t hitTolerance;
  uint16_t maneuverRating;
  int16_t hangarApproach[3];  // scaled by 4
  int16_t hangarEntry[3];
  int16_t portForward;        // docking port, along the forward axis
  int16_t portHeight[2];      // of a boarded craft: for boarders of genus 0..1, for larger ones
  int16_t boarderHeight[2];   // of a boarder: against boarded craft of genus 0..1, against larger ones
};
extern PaiCraftTraits g_paiCraftTraits[SPECIES_CRAFT_DEFS];

// The working state of the craft being run.
extern uint16_t g_paiObjectIndex;
extern uint16_t g_paiLeaderObjectIndex;  // 255 when the craft leads
extern KsCraftState* g_paiLeaderCraft;   // null for a leader slot above 27
extern uint8_t g_paiSkillTier;           // 0..2
extern const uint8_t* g_paiPlanCursor;
extern uint8_t g_paiInitialManeuverId;   // the maneuver the running plan prescribes
extern uint32_t g_targetRangeScore;      // the last rough distance measured
extern int32_t g_rotatedX, g_rotatedY, g_rotatedZ;

// The plan programs: selector, maneuver, {order, next plan} pairs, 0. The
// programs of plans 56 and 58 are written at run time (their first pair's
// next plan).
extern const uint8_t* g_planDataPtrs[PAI_PLANS];
extern uint8_t g_paiPlanOutOfHangar[5];
extern uint8_t g_paiPlanOutOfHyperspace[5];
// The in-flight message template of each plan's status report.
extern const uint8_t g_aiPlanStatusMessageIds[PAI_PLANS];

// The driver, once per reference period.
void pai_updateplaneai(void);
// Starts the plan in g_curCraft's plan field for the craft in `slot`.
KsCraftState* pai_initplan(uint16_t slot);
// Runs the current plan's order list once.
void pai_updatecraftplan(void);
// Resolves the current craft's target into its aim point.
void pai_settarget(void);
uint8_t pai_getprof(uint16_t skill);
int pai_worthytarget(uint16_t reference);
int pai_checktargetforattack(uint16_t own, uint16_t reference, int wide);
int pai_roughproximitycheck(uint16_t slot, uint32_t range);
// Rough distance of two axis differences: each pair's larger plus half the
// smaller, first x with y, then that with z.
uint32_t pai_roughmetric(int32_t dx, int32_t dy, int32_t dz);
void pai_roughdistancebetween(uint16_t from, uint16_t to);
// Bearing and distance from the current craft to its aim point, in the
// polar result words (g_trig2Yaw, g_trig2Pitch, g_trig2PolarDistance).
void pai_targetdistance(void);
uint16_t pai_getcraftdoomedlevel(uint16_t slot);

// Rebuilds a stale orientation first, then turns the local point (x side,
// y up, z forward) into world axes in g_rotatedX, g_rotatedY, g_rotatedZ;
// each Q15 product is truncated on its own before the sum.
void pai_calcrotatedpoint(KsFlightObject* object, int32_t x, int32_t y, int32_t z);
// The same for 32-bit components, each product taken in 64 bits.
void pai_RotateLocalVectorToWorldScratch(KsFlightObject* object, int32_t x, int32_t y, int32_t z);
// The vector from one reference to another in polar form: g_trig2PolarDistance,
// g_trig2Yaw and g_trig2Pitch.
void pai_distancebetween(uint16_t from, uint16_t to);

// Small queries the AI modules share.
// The craft state of a live craft slot 0..27, else null.
KsCraftState* pai_craft(uint32_t slot);
// The slot holds an object (type nonzero).
int pai_live(uint32_t slot);
// The game's generator as a 16-bit number.
uint16_t pai_random(void);
// The craft's traits row (a zeroed row for a definition past the table).
const PaiCraftTraits* pai_traits(const KsCraftState* craft);
const KsCraftTypeDef* pai_definition(const KsCraftState* craft);
// The player's slot (0xFFFF none) and whether an object is on the player's side.
uint16_t pai_playerslot(void);
int pai_playerside(uint32_t slot);
// The model size of the object's type.
uint16_t pai_modelsize(uint32_t slot);
// While a craft arrives from hyperspace its think interval is parked in its
// assigned-target field: nothing else may write that field until it arrives.
int pai_thinkintervalparked(const KsCraftState* craft);
// A flight group's field by number: null for a group past the mission's.
const KsMissionFlightGroup* pai_group(int32_t group);
KsFlightGroupState* pai_groupstate(int32_t group);
