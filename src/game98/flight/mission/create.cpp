/*
 * Defines the mission's shared tables, spawn parameters and flags, with small helpers for looking
 * up types, definitions and craft records. create_typerow and create_definition answer a number
 * they cannot find with a zeroed row, so their results need no null test, while create_craftof can
 * return null and must be tested. The clock work in ks.cpp uses part of this state directly, such
 * as the highlight word, the flight groups' departure setting and the second of the surface
 * ending.
 */
#include "game98/flight/mission/create.h"

#include <cstdio>
#include <cstring>

#include "game98/flight/mission/species.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "ostrel/platform/log.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/legacy/crt_random.h"
#include "port/present/render_objects.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/world/flight_integration.h"

// ---------------------------------------------------------------------------
// State

KsMissionHeader g_missionHeader;
KsMissionFlightGroup g_missionFlightGroups[CREATE_FLIGHT_GROUPS];
KsFlightGroupState g_missionFlightGroupStates[CREATE_FLIGHT_GROUPS];
uint8_t g_backdropModelTypes[CREATE_BACKDROPS];
uint8_t g_backdropPackedDirections[CREATE_BACKDROPS];
uint16_t g_backdropPositiveYCount, g_backdropNegativeYCount, g_backdropPositiveXCount, g_backdropNegativeXCount,
    g_backdropPositiveZCount, g_backdropNegativeZCount;
uint8_t g_missionAutoInspectedIff;
int32_t g_resolvedWorldX, g_resolvedWorldY, g_resolvedWorldZ;

// The six counts go out in a fixed order: Y, X, then Z, the positive side before the negative, and
// a reader must keep to it. The other two copies take their size from the destination, so its
// arrays must be no longer than the globals; the assertion ties the two slot counts together.
void create_ReadBackdropLists(Backdrp2Lists* out) {
  static_assert((uint32_t)CREATE_BACKDROPS == (uint32_t)BACKDRP2_SLOTS, "one backdrop entry a slot");
  const uint16_t counts[6] = {g_backdropPositiveYCount, g_backdropNegativeYCount, g_backdropPositiveXCount,
                              g_backdropNegativeXCount, g_backdropPositiveZCount, g_backdropNegativeZCount};
  std::memcpy(out->counts, counts, sizeof counts);
  std::memcpy(out->directions, g_backdropPackedDirections, sizeof out->directions);
  std::memcpy(out->modelTypes, g_backdropModelTypes, sizeof out->modelTypes);
}

// Indexed by genus, each pair is the first slot and the one past the last: genus 5 gets 28..43.
// Genera 0 to 4 share the craft slots, and {0, 0} is an empty range. The debris slots from 108 up
// are in no range and have their own cursor below.
const KsGenusSlotRange g_objectSlotRangeByGenus[16] = {
    {0, 28},  {0, 28}, {0, 28}, {0, 28}, {0, 28}, {28, 44}, {44, 76}, {0, 0},
    {0, 0},   {0, 0},  {76, 92}, {0, 0}, {0, 0}, {92, 108}, {0, 0},  {0, 0},
};
uint16_t g_nextDebrisObjectSlot = FLIGHTOBJ_FIRST_DEBRIS;

uint16_t g_currentFlightGroupIdx;
int32_t g_spawnWorldX, g_spawnWorldY, g_spawnWorldZ;
int16_t g_spawnYaw, g_spawnPitch;
uint16_t g_spawnCraftOrdinal;
uint8_t g_spawnFormation, g_spawnFormationSpacing, g_spawnFromMothershipFlag, g_spawnOutOfHyperspaceFlag;
uint8_t g_spawnIffOverride, g_spawnStatus, g_spawnGroupAI, g_spawnLeaderObjIdx, g_spawnObjectKind;
uint8_t g_spawnObjectType, g_spawnedObjectIff, g_spawnGenusId;
KsCraftState* g_curCraft;

char g_PilotSlotNames[CREATE_ROSTER][24];
uint8_t g_pilotSlotFlightGroupIndices[CREATE_ROSTER];
uint8_t g_pilotSlotCraftIndices[CREATE_ROSTER];
uint16_t g_pilotSlotSkillValues[CREATE_ROSTER];
// 255 lies beyond the 116 object slots, so at the start no entry names an object.
uint8_t g_PilotObjectRefs[CREATE_ROSTER] = {255, 255, 255, 255, 255, 255, 255, 255,
                                             255, 255, 255, 255, 255, 255, 255, 255};

// Quarters of the 16-bit range; the top level is 65535 because 65536 would not fit.
const uint16_t g_aiSkillValueQ16ByLevel[CREATE_SKILL_LEVELS] = {0, 16384, 32768, 49152, 65535};
// Shorter for higher levels: from level 1 on, each interval is half the one before.
const uint16_t g_aiThinkIntervalBySkill[CREATE_SKILL_LEVELS] = {708, 472, 236, 118, 59};
const uint8_t g_orderLeaderPlanId[CREATE_ORDERS] = {0,  53, 5,  1,  7,  3,  30, 31, 11, 10, 9,
                                                    47, 50, 40, 41, 42, 43, 44, 25, 26, 12, 13,
                                                    14, 27, 28, 29, 60, 61, 62, 63, 64, 65, 69};
// Shares its index with the leader table: order 1 gives plan 53 to a leader and 54 to a follower,
// while order 13 gives 40 to both.
const uint8_t g_orderFollowerPlanId[CREATE_ORDERS] = {0,  54, 6,  2,  8,  4,  35, 36, 20, 20, 20,
                                                      49, 50, 40, 41, 42, 43, 44, 20, 20, 20, 20,
                                                      20, 20, 20, 20, 60, 68, 68, 63, 64, 65, 69};
// Fractions of 65536: presets 1 to 8 run from 20 to 90 percent in steps of ten, and both 0 and 9
// are full throttle.
const uint16_t g_aiThrottleByPreset[CREATE_THROTTLE_PRESETS] = {0xffff, 0x3334, 0x4cce, 0x6668, 0x8000,
                                                                0x999a, 0xb334, 0xccce, 0xe668, 0xffff};
const int16_t g_formationVerticalSpacing[CREATE_SPACINGS] = {500, 700, 1150, 1600, 2050, 2400, 2850, 2100, 3300, 75};
// Read with the vertical table at the same index: spacing 0 pairs 500 with 1000, and spacing 9 is
// the tightest in both.
const int16_t g_formationHorizontalSpacing[CREATE_SPACINGS] = {1000, 1350, 1800, 2250, 2600,
                                                               3000, 3250, 3400, 3500, 250};
// clang-format off
const int16_t g_formPosX[CREATE_FORMATION_ENTRIES] = {
    0, 2, -2, 0, 2, -2,   0, -2, 6, 7, -6, -7,   0, 0, 0, 0, 0, 0,    0, 1, -1, 2, -2, 3,
    0, 1, 2, 3, 4, 5,     0, -1, -2, -3, -4, -5, 0, 0, 0, -2, -2, -2, 0, 1, 0, -1, 0, 0,
    0, 0, 0, 0, 0, 0,     0, 1, -1, 1, -1, 0,    0, 0, 0, 0};
// One index across the X, Y and Z tables names one place: entry 1 is (2, -2, 1). Every sixth
// entry, counted from 0, is the origin, and no Y value is above 0.
const int16_t g_formPosY[CREATE_FORMATION_ENTRIES] = {
    0, -2, -2, -4, -6, -6, 0, -2, -6, -7, -6, -7, 0, -1, -2, -3, -4, -5, 0, 0, 0, 0, 0, 0,
    0, -1, -2, -3, -4, -5, 0, -1, -2, -3, -4, -5, 0, -1, -2, 0, -1, -2,  0, -1, -2, -1, -1, -1,
    0, 0, 0, 0, 0, 0,      0, 0, 0, 0, 0, -1,     0, 0, 0, 0};
const int16_t g_formPosZ[CREATE_FORMATION_ENTRIES] = {
    0, 1, 1, 4, 5, 5,   0, -1, 5, 4, 5, 4,  0, 1, 2, 3, 4, 5,  0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 1, -1,
    0, 1, 2, 3, 4, 5,   0, 1, 1, -1, -1, 0, 0, 0, 0, 0};
// clang-format on

uint16_t g_targetHighlightObjectAndBlinkBits;
uint8_t g_hyperspaceAbortAndCollisionsAllowed;
uint8_t g_textureCacheFlushPending;
uint16_t g_readyMessageQueueCount;
uint16_t g_messageDynamicStringCursor;
uint8_t g_missionCheatOptionsUsed;
KsSurfaceCellDamage g_surfaceCellDamageStates[CREATE_SURFACE_CELLS];
uint8_t g_surfaceSpecialTargetHit;
uint16_t g_surfaceGoalCellKeys[4];
uint8_t g_surfaceGoalCellHashSlots[4];
uint8_t g_trenchSpecialCellVoicePlayed;
// The elapsed clock's seconds run from 0 to 59, so 70 never matches and the surface ending stays
// off until a real second is stored here.
uint8_t g_surfaceVictoryExitSecond = 70;
KsFlightObject g_grimholdRenderObject;
KsCraftState g_grimholdRenderCraft;

// ---------------------------------------------------------------------------
// What the parts share

uint16_t create_draw(void) { return (uint16_t)math2_getrandom(); }

// The zeroed row is shared and constant, so an out-of-range type reads as 0 in every field.
const KsModelTypeInfo* create_typerow(uint16_t type) {
  static const KsModelTypeInfo kNoRow = {};
  return type < MODEL_TYPES_COUNT ? &g_modelTypeTable[type] : &kNoRow;
}

// An out-of-range type gives genus 0, whose slot range is that of the craft, so the result does
// not show that the type was bad.
uint8_t create_typegenus(uint16_t type) { return create_typerow(type)->class_pair[1]; }

const KsCraftTypeDef* create_definition(int32_t definition) {
  static const KsCraftTypeDef kNoDefinition = {};
  const KsCraftTypeDef* row = spec_definition(definition);
  return row ? row : &kNoDefinition;
}

// Null when the object's state pointer is not a record of the craft table, as for a projectile.
KsCraftState* create_craftof(const KsFlightObject& object) {
  int index = flightobj_craftindex(&object);
  return index < 0 ? nullptr : &g_craftTable[index];
}

// The slot must be below 116, as it indexes the table unchecked. In the record itself only these
// two fields are written here; type is not among them, so this is not what marks a slot free.
void create_resetslot(uint16_t slot) {
  KsFlightIntegration_Reset(slot);
  KsRenderObjects_ReplaceMobile(slot);
  g_objectTable[slot].owner = 0;
  g_objectTable[slot].effectScale = 0;
}
