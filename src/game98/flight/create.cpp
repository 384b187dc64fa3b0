/*
 * Reads a mission file into the mission tables and turns its flight groups into craft, at the
 * start and later when their arrival events fire; it also makes the loose pieces, embers and
 * debris around them. create_loadmission must succeed first, then create_createmission builds the
 * starting groups and resets the flight's state, and create_updatefgstatus brings in later groups
 * and waves. The g_spawn values carry the arguments from the group level down to
 * create_createcraft. Slots are found by genus through create_findslot, except for debris, which
 * cycles through its own slots. Work that depends on other modules goes through optional hooks.
 */
#include "game98/flight/create.h"

#include "game98/flight/grimhold.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game98/flight/collide.h"
#include "game98/flight/fediskio.h"
#include "game98/flight/feinput.h"
#include "game98/flight/flight.h"
#include "game98/flight/fview.h"
#include "game98/flight/species.h"
#include "game98/render/math2.h"
#include "game98/render/trig2.h"
#include "ostrel/platform/log.h"
#include "port/flight/flight_frame.h"
#include "port/world/flight_integration.h"
#include "port/flight/flight_mode.h"
#include "port/edition/flight_types.h"
#include "port/legacy/crt_random.h"
#include "port/present/render_objects.h"
#include "port/session/port.h"
#include "port/session/startup.h"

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

// Half-open slot ranges. Genera 0 to 4 share the 28 craft slots, whose numbers also index the
// craft table; an empty range such as {0, 0} makes create_findslot fail for that genus.
const KsGenusSlotRange g_objectSlotRangeByGenus[16] = {
    {0, 28},  {0, 28}, {0, 28}, {0, 28}, {0, 28}, {28, 44}, {44, 76}, {0, 0},
    {0, 0},   {0, 0},  {76, 92}, {0, 0}, {0, 0}, {92, 108}, {0, 0},  {0, 0},
};
uint16_t g_nextDebrisObjectSlot = FLIGHTOBJ_FIRST_DEBRIS;

// These stand in for parameters of create_createcraft. create_createflightgroup sets them for the
// group and advances the ordinal; the first craft created writes its own slot into
// g_spawnLeaderObjIdx for those after it.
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
uint8_t g_PilotObjectRefs[CREATE_ROSTER] = {255, 255, 255, 255, 255, 255, 255, 255,
                                             255, 255, 255, 255, 255, 255, 255, 255};

const uint16_t g_aiSkillValueQ16ByLevel[CREATE_SKILL_LEVELS] = {0, 16384, 32768, 49152, 65535};
// In ticks, at 236 to the second: the lowest level waits 3 seconds, the highest a quarter of a
// second.
const uint16_t g_aiThinkIntervalBySkill[CREATE_SKILL_LEVELS] = {708, 472, 236, 118, 59};
// Indexed by the group's order. The first craft of a group takes its plan from this table and the
// others take theirs from the follower table, so the two must stay in step row by row. CheckGroups
// refuses an order past the end.
const uint8_t g_orderLeaderPlanId[CREATE_ORDERS] = {0,  53, 5,  1,  7,  3,  30, 31, 11, 10, 9,
                                                    47, 50, 40, 41, 42, 43, 44, 25, 26, 12, 13,
                                                    14, 27, 28, 29, 60, 61, 62, 63, 64, 65, 69};
const uint8_t g_orderFollowerPlanId[CREATE_ORDERS] = {0,  54, 6,  2,  8,  4,  35, 36, 20, 20, 20,
                                                      49, 50, 40, 41, 42, 43, 44, 20, 20, 20, 20,
                                                      20, 20, 20, 20, 60, 68, 68, 63, 64, 65, 69};
// Fractions of full throttle in 1/65536. Entry 0 is full; entries 1 to 9 run from 20 to 100
// percent in steps of 10, so preset 4 is 0x8000, one half.
const uint16_t g_aiThrottleByPreset[CREATE_THROTTLE_PRESETS] = {0xffff, 0x3334, 0x4cce, 0x6668, 0x8000,
                                                                0x999a, 0xb334, 0xccce, 0xe668, 0xffff};
const int16_t g_formationVerticalSpacing[CREATE_SPACINGS] = {500, 700, 1150, 1600, 2050, 2400, 2850, 2100, 3300, 75};
const int16_t g_formationHorizontalSpacing[CREATE_SPACINGS] = {1000, 1350, 1800, 2250, 2600,
                                                               3000, 3250, 3400, 3500, 250};
// clang-format off
const int16_t g_formPosX[CREATE_FORMATION_ENTRIES] = {
    0, 2, -2, 0, 2, -2,   0, -2, 6, 7, -6, -7,   0, 0, 0, 0, 0, 0,    0, 1, -1, 2, -2, 3,
    0, 1, 2, 3, 4, 5,     0, -1, -2, -3, -4, -5, 0, 0, 0, -2, -2, -2, 0, 1, 0, -1, 0, 0,
    0, 0, 0, 0, 0, 0,     0, 1, -1, 1, -1, 0,    0, 0, 0, 0};
// Six entries per formation, in units of the spacing tables, and four zeros at the end: craft n of
// formation f reads entry 6f + n of the X, Y and Z tables.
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
uint8_t g_surfaceVictoryExitSecond = 70;
KsFlightObject g_grimholdRenderObject;
KsCraftState g_grimholdRenderCraft;

namespace {

enum : uint16_t {
  kNoSlot = 255,
  kNoReference = 0xffff,
  kComponentType = 89,
  kEmberType = 139,
  kDebrisType = 110,
  kMineGenus = 7,
  kAsteroidGenus = 9,
  kCourseGenus = 14,
  kComponentGenus = 10,
  kEmberGenus = 13,
  kOtherProjectileGenus = 6,
  kCourseTimerType = 202,
  kSurfaceTargetType = 83,
  kPlayerSpeedCap = 3600,
};

KsCreateHooks s_hooks = {};
char s_loadError[160] = "";

// The game's generator, taken as a 16-bit number.
uint16_t Draw() { return (uint16_t)math2_getrandom(); }

int Quit() { return g_quitRequested != 0; }

// A table indexed by a number from a mission file: an index past its end
// reads entry 0 (the files name at most the table's entries, but a damaged
// one would read past it).
template <typename T, size_t N>
T Entry(const T (&table)[N], uint32_t index) {
  return index < N ? table[index] : table[0];
}

// A type past the table gets a row of zeros, so callers can read its fields without a null check.
// Definition does the same for craft definitions.
const KsModelTypeInfo* TypeRow(uint16_t type) {
  static const KsModelTypeInfo kNoRow = {};
  return type < MODEL_TYPES_COUNT ? &g_modelTypeTable[type] : &kNoRow;
}
uint8_t TypeKind(uint16_t type) { return TypeRow(type)->class_pair[0]; }
uint8_t TypeGenus(uint16_t type) { return TypeRow(type)->class_pair[1]; }

const KsCraftTypeDef* Definition(int32_t definition) {
  static const KsCraftTypeDef kNoDefinition = {};
  const KsCraftTypeDef* row = spec_definition(definition);
  return row ? row : &kNoDefinition;
}

// The craft state an object points at, or null.
KsCraftState* CraftOf(const KsFlightObject& object) {
  int index = flightobj_craftindex(&object);
  return index < 0 ? nullptr : &g_craftTable[index];
}

// Clears what is kept per slot outside the object record, and two of its fields, before another
// object moves in. The type is left alone, so this does not mark the slot as taken.
void ResetSlot(uint16_t slot) {
  KsFlightIntegration_Reset(slot);
  KsRenderObjects_ReplaceMobile(slot);
  g_objectTable[slot].owner = 0;
  g_objectTable[slot].effectScale = 0;
}

void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Keeps the reason of a failed load for create_loaderror, cut to the buffer's 160 bytes, and logs
// it with the mission's file name. It does not undo anything: the caller returns 0 and
// create_loadmission empties the tables.
void Refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(s_loadError, sizeof s_loadError, format, args);
  va_end(args);
  Ostrel_LogError("ks.flight", "Mission %s: %s", g_currentMissionFile, s_loadError);
}

}  // namespace

// The structure is copied, so the caller's need not outlive the call. Null removes the hooks, and
// the code here tests a hook before calling it.
void create_SetHooks(const KsCreateHooks* hooks) { s_hooks = hooks ? *hooks : KsCreateHooks{}; }

const KsCreateHooks* create_Hooks(void) { return &s_hooks; }

// ---------------------------------------------------------------------------
// The object table

int32_t create_findslot(uint16_t genus) {
  // A slot is free when its type is 0. The slot found is not reserved: until the caller writes a
  // type other than 0, the next search of the same range returns it again.
  if (genus >= 16) return -1;
  const KsGenusSlotRange& range = g_objectSlotRangeByGenus[genus];
  for (uint16_t slot = range.first; slot < range.end; ++slot) {
    if (g_objectTable[slot].type != 0) continue;
    ResetSlot(slot);
    return slot;
  }
  return -1;
}

int32_t create_createcomponent(uint16_t parent, uint16_t component) {
  if (parent >= FLIGHTOBJ_SLOTS) return -1;
  int32_t slot = create_findslot(kComponentGenus);
  if (slot < 0) return -1;
  KsFlightObject& piece = g_objectTable[slot];
  // The piece starts as a copy of its parent, which gives it the parent's position, attitude and
  // speed; the lines below replace what makes it a piece.
  piece = g_objectTable[parent];
  piece.kind = 3;
  piece.genus = kComponentGenus;
  piece.effectScale = 0;
  piece.type = (uint8_t)KsFlightTypes_ObjectType(kComponentType);
  piece.ownerType = g_objectTable[parent].type;
  piece.age = 0;
  uint16_t r = Draw();
  piece.frame = (uint8_t)(2 * component);
  piece.frame2 = 0;
  // Lives 944 to 2596 ticks, 4 to 11 seconds in whole seconds. create_blowoffcomponent shortens
  // this for the pieces it throws off.
  piece.timer = (int16_t)((r & 7) * 236 + 944);
  return slot;
}

// Throws off the first component that is still in state 0, or with `all` those that can get a
// slot. Component 0 stays on, and canonical type 4 starts at component 3. An object without a
// craft state or with too few components is left as it is.
void create_blowoffcomponent(uint16_t slot, int16_t all) {
  if (slot >= FLIGHTOBJ_SLOTS) return;
  KsFlightObject& object = g_objectTable[slot];
  KsCraftState* craft = CraftOf(object);
  if (!craft) return;
  int32_t count = KsFlightTypes_ComponentCount(object.type);
  if (count <= 1) return;
  int32_t start = 1;
  if (KsFlightTypes_CanonicalType(object.type) == 4) {
    if (count < 4) return;
    start = 3;
  }
  int dos = KsFlightTypes_Dos();
  // The components end at the table's 50 entries, whatever a model says.
  int32_t last = count < (int32_t)FLIGHTOBJ_COMPONENTS ? count : (int32_t)FLIGHTOBJ_COMPONENTS;
  for (int32_t c = start; c < last; ++c) {
    if (craft->componentState[c] != 0) continue;
    int32_t piece_slot = create_createcomponent(slot, (uint16_t)c);
    // With no slot free the component keeps its state, so it stays on the craft and can come off
    // at a later call.
    if (piece_slot < 0) continue;
    KsFlightObject& piece = g_objectTable[piece_slot];
    uint16_t d1 = Draw(), d2 = Draw(), d3 = Draw(), d4 = Draw(), d5 = Draw();
    int16_t roll = (int16_t)((d1 & 0x3fff) | 0x4000);
    // The roll is 0x4000 to 0x7fff in size: d1 = 0x1234 gives 0x5234 or -0x5234. Bit 0 of d4 picks
    // the side for roll and heading together, so a piece rolls and turns the matching way.
    piece.rollRate = (d4 & 1) ? (int16_t)(-(d1 & 0x3fff) - 0x4000) : roll;
    uint16_t turn = (uint16_t)((d2 & 0x7ff) + 1024);
    piece.heading = (uint16_t)((d4 & 1) ? piece.heading - turn : piece.heading + turn);
    uint16_t climb = (uint16_t)((d3 & 0xfff) + 1024);
    uint16_t p = (uint16_t)((d5 & 1) ? piece.pitch - climb : piece.pitch + climb);
    // A pitch with the top bit set has gone over the pole. It is mirrored and the heading turned
    // by half a circle, which is the same direction: 0x0400 - 0x0c00 = 0xf800 becomes 0x0800 with
    // the heading reversed.
    if (p & 0x8000) {
      piece.pitch = (uint16_t)-p;
      piece.heading = (uint16_t)(piece.heading + 0x8000);
    } else {
      piece.pitch = p;
    }
    piece.orientStale = 1;
    piece.moveStale = 1;
    piece.frame2 = 2;
    piece.timer = (Draw() & 1) ? 472 : 236;
    int assets_1993 = dos && s_hooks.dos_assets_1993 && s_hooks.dos_assets_1993();
    // Both values differ from 0, so the component is not thrown off a second time.
    craft->componentState[c] = assets_1993 ? 4 : 2;
    // The entry past the last component marks that one came off. A model
    // of 50 components has no such entry: the index would name the first
    // component angle.
    int32_t end = dos && s_hooks.dos_component_end ? s_hooks.dos_component_end(object.type) : count;
    if (end >= 0 && end < (int32_t)FLIGHTOBJ_COMPONENTS) craft->componentState[end] = 2;
    if (!all) return;
  }
}

// Copies the parent into an ember slot and scatters it: type 139 or 140, heading and pitch turned
// by 256 to 2303 units either way, 50 to 305 faster than the parent, living 1 to 4 seconds.
// Returns the slot, or -1 when the parent is out of range or no slot is free.
int32_t create_createember(uint16_t parent) {
  if (parent >= FLIGHTOBJ_SLOTS) return -1;
  int32_t slot = create_findslot(kEmberGenus);
  if (slot < 0) return -1;
  KsFlightObject& ember = g_objectTable[slot];
  ember = g_objectTable[parent];
  ember.kind = 5;
  ember.genus = kEmberGenus;
  ember.effectScale = 0;
  uint16_t r = Draw();
  ember.type = (uint8_t)KsFlightTypes_ObjectType((uint16_t)(kEmberType + (r & 1)));
  ember.ownerType = g_objectTable[parent].type;
  uint16_t d1 = Draw(), d2 = Draw(), d3 = Draw(), d4 = Draw();
  uint16_t turn = (uint16_t)((d1 & 0x7ff) + 256), climb = (uint16_t)((d2 & 0x7ff) + 256);
  ember.heading = (uint16_t)((d3 & 1) ? ember.heading - turn : ember.heading + turn);
  ember.pitch = (uint16_t)((d4 & 1) ? ember.pitch - climb : ember.pitch + climb);
  // The same mirroring at the pole as for blown-off components.
  if (ember.pitch & 0x8000) {
    ember.pitch = (uint16_t)-ember.pitch;
    ember.heading = (uint16_t)(ember.heading + 0x8000);
  }
  ember.orientStale = 1;
  ember.moveStale = 1;
  ember.speed = (uint16_t)(ember.speed + (Draw() & 0xff) + 50);
  ember.age = 0;
  ember.frame = 0;
  ember.timer = (int16_t)((Draw() & 3) * 236 + 236);
  return slot;
}

// Looks at one debris slot per call, in turn, so its cost stays constant. A piece within a rough
// distance of 2048 of the player is kept; one further off is replaced by a fresh piece ahead of
// the player, and so a small set of slots follows the player through space.
void create_checkdebris(void) {
  // The cursor comes back with a restored flight; one outside the debris
  // slots starts over at the first.
  uint16_t slot = g_nextDebrisObjectSlot;
  if (slot < FLIGHTOBJ_FIRST_DEBRIS || slot >= FLIGHTOBJ_SLOTS) slot = FLIGHTOBJ_FIRST_DEBRIS;
  g_nextDebrisObjectSlot = slot + 1u < FLIGHTOBJ_SLOTS ? (uint16_t)(slot + 1) : (uint16_t)FLIGHTOBJ_FIRST_DEBRIS;
  const KsFlightObject* player = g_playerFlightState.object;
  if (!player) return;
  KsFlightObject& piece = g_objectTable[slot];
  // Two 32-bit positions can lie further apart than a signed 32-bit number holds. The subtraction
  // is done in 64 bits, and its size then fits the unsigned result.
  auto distance = [](int32_t a, int32_t b) { return (uint32_t)(a > b ? (int64_t)a - b : (int64_t)b - a); };
  if (collide_roughdistance3du(distance(piece.x, player->x), distance(piece.y, player->y),
                               distance(piece.z, player->z)) <= 2048)
    return;
  ResetSlot(slot);
  piece.type = (uint8_t)KsFlightTypes_ObjectType((uint16_t)(kDebrisType + (Draw() & 3)));
  piece.kind = 3;
  piece.genus = kComponentGenus;
  // The placement below uses the player's axes, so a stale orientation has to be rebuilt before
  // they are read.
  if (player->orientStale && s_hooks.rebuild_orientation)
    s_hooks.rebuild_orientation(g_playerFlightState.slot);
  int32_t h = (int32_t)(Draw() & 0x3ff) - 512;
  int32_t t = (int32_t)(Draw() & 0x3ff) - 512;
  // The offsets across the view run from -512 to 511 along two Q15 axes. The forward vector
  // shifted by 4 adds up to about 2048 units ahead: 32767 >> 4 = 2047.
  piece.x = player->x + ((player->axis3X * t) >> 15) + ((player->axis2X * h) >> 15) + (player->forwardX >> 4);
  piece.y = player->y + ((player->axis3Y * t) >> 15) + ((player->axis2Y * h) >> 15) + (player->forwardY >> 4);
  piece.z = player->z + ((player->axis3Z * t) >> 15) + ((player->axis2Z * h) >> 15) + (player->forwardZ >> 4);
  piece.frame = 2;
}

// ---------------------------------------------------------------------------
// The mission file

namespace {

// First slot of each of the six direction buckets. The starts must agree with the counts of 4, 4,
// 4, 4, 3 and 3 that create_createbackdrop sets.
const uint8_t kBucketStart[CREATE_BACKDROP_BUCKETS] = {0, 4, 8, 12, 16, 19};

uint16_t MissionTypeCount() {
  return KsFlightTypes_Dos() ? (uint16_t)KS_FLIGHT_TYPES_MISSION_DOS : (uint16_t)KS_FLIGHT_TYPES_MISSION_1998;
}

// Text fields of the file need not end in a zero: each copy is ended at its
// last byte, so every reader stops inside the field.
void EndTexts() {
  for (auto& line : g_missionHeader.text) line[sizeof line - 1] = 0;
  for (KsMissionFlightGroup& group : g_missionFlightGroups) {
    group.name[sizeof group.name - 1] = 0;
    group.craftText[sizeof group.craftText - 1] = 0;
    group.specialText[sizeof group.specialText - 1] = 0;
  }
}

// Empties the tables before a load, and again after a failed one so that no half-read mission
// remains. The course flag is cleared here because CourseObject sets it again while the objects
// are read. Unused craft slots get side 255.
void ResetTables() {
  std::memset(g_objectTable, 0, sizeof g_objectTable);
  std::memset(g_warheadGuidanceTable, 0, sizeof g_warheadGuidanceTable);
  std::memset(g_missionObjects, 0, sizeof g_missionObjects);
  g_missionAutoInspectedIff = 0;
  g_playerFlightState.slot = kNoSlot;
  // No player yet: nothing may reach the last flight's records through the
  // player's state.
  g_playerFlightState.object = nullptr;
  g_playerFlightState.craft = nullptr;
  g_missionRuntimeState.courseActive = 0;
  for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) g_objectTable[slot].iff = 255;
  KsFlightTypes_ClearRequiredModels();
}

// Follows the type change of create_createcraft, where a status of 10 or more turns type 2 into 4
// and 53 into 51, so that the model asked for is the one that will fly. The two must change
// together.
void RequireGroupModels(const KsMissionFlightGroup& group) {
  uint16_t type = KsFlightTypes_MissionType(group.craftType);
  if (group.status >= 10) {
    if (type == 2)
      KsFlightTypes_RequireModel(KsFlightTypes_ObjectType(4));
    else if (type == KsFlightTypes_ObjectType(53))
      KsFlightTypes_RequireModel(KsFlightTypes_ObjectType(51));
  } else {
    KsFlightTypes_RequireModel(type);
  }
}

// Picks point 0, 4 or 5 among those enabled; point 0 needs no flag. With both extras the 16-bit
// number is split in thirds: 0 to 21844, 21845 to 43689, and the rest. The top bit marks the
// result as a point reference.
uint16_t StartPoint(const KsMissionFlightGroup& group, uint16_t r) {
  int four = group.pointEnabled[4] != 0, five = group.pointEnabled[5] != 0;
  if (four && five) return r <= 21844 ? 0x8000 : r <= 43689 ? 0x8004 : 0x8005;
  if (four) return r < 0x8000 ? 0x8004 : 0x8000;
  if (five) return r < 0x8000 ? 0x8005 : 0x8000;
  return 0x8000;
}

void FillObject(KsMissionObject& object, uint16_t type, int32_t x, int32_t y, int32_t z, const uint8_t orient[3],
                uint8_t flags) {
  // The whole record is cleared first, so a null orientation leaves zeros. The genus comes from
  // the type's row; the field builders overwrite it afterwards.
  object = {};
  object.missionGenus = TypeGenus(type);
  object.missionType = (uint8_t)type;
  object.missionX = (int16_t)x;
  object.missionY = (int16_t)y;
  object.missionZ = (int16_t)z;
  if (orient) std::memcpy(object.missionOrient, orient, 3);
  object.missionFlags = flags;
}

// An asteroid field: `count` asteroids around the record's point, never two
// at one place; the objects used.
uint32_t PlaceAsteroids(uint32_t k, const KsMissionFileObject& record, uint16_t type, const uint8_t orient[3],
                        uint8_t flags) {
  uint32_t placed = 0;
  for (; placed < record.count && k + placed < FLIGHTOBJ_MISSION_OBJECTS; ++placed) {
    uint32_t index = k + placed;
    int16_t x, y, z;
    bool taken;
    // Redraws until the place differs from those of the earlier mission objects. The offsets run
    // from -256 to 255 on three axes, over 134 million places, so a clash is rare and the loop
    // ends quickly.
    do {
      uint16_t d1 = Draw(), d2 = Draw(), d3 = Draw();
      x = (int16_t)(record.x + (d1 & 0x1ff) - 256);
      y = (int16_t)(record.y + (d2 & 0x1ff) - 256);
      z = (int16_t)(record.z + (d3 & 0x1ff) - 256);
      taken = false;
      for (uint32_t earlier = 0; earlier < index && !taken; ++earlier) {
        const KsMissionObject& other = g_missionObjects[earlier];
        taken = other.missionX == x && other.missionY == y && other.missionZ == z;
      }
    } while (taken);
    uint16_t kind = type;
    // With flags at 1 the asteroids keep the record's type. Otherwise each gets one of the types
    // 100 to 105, whose model has to be asked for here because the record did not name it.
    if (record.flags != 1) {
      kind = KsFlightTypes_ObjectType((uint16_t)(100 + Draw() % 6));
      KsFlightTypes_RequireModel(kind);
    }
    FillObject(g_missionObjects[index], kind, x, y, z, placed == 0 ? orient : nullptr, flags);
    g_missionObjects[index].missionGenus = kAsteroidGenus;
    KsRenderObjects_ReplaceMission(index);
  }
  return placed;
}

// A mine field: a count x count grid centred on the record's point; the
// objects used.
uint32_t PlaceMines(uint32_t k, const KsMissionFileObject& record, uint16_t type, const uint8_t orient[3],
                    uint8_t flags) {
  // Steps per object and per row along x, y, z, by layout.
  static const int32_t kObjectStep[4][3] = {{64, 0, 0}, {0, 0, 64}, {64, 0, 0}, {0, 0, 0}};
  static const int32_t kRowStep[4][3] = {{0, 64, 0}, {0, 64, 0}, {0, 0, 64}, {0, 0, 0}};
  uint32_t layout = record.flags & 3, count = record.count;
  int32_t origin[3];
  const int32_t point[3] = {record.x, record.y, record.z};
  for (int axis = 0; axis < 3; ++axis) {
    int32_t step = kObjectStep[layout][axis] + kRowStep[layout][axis];
    // Half the grid's length is taken off so that the record's point is its middle: four mines at
    // steps of 64 start at -96 and stand at -96, -32, 32 and 96.
    origin[axis] = point[axis] - (int32_t)((int64_t)step * ((int64_t)count - 1) / 2);
  }
  uint32_t placed = 0;
  for (uint32_t row = 0; row < count && k + placed < FLIGHTOBJ_MISSION_OBJECTS; ++row) {
    // Both loops test the table's limit, so a grid too large for the free entries is cut short and
    // the count returned stays true.
    for (uint32_t column = 0; column < count && k + placed < FLIGHTOBJ_MISSION_OBJECTS; ++column) {
      int32_t at[3];
      for (int axis = 0; axis < 3; ++axis)
        at[axis] = origin[axis] + (int32_t)column * kObjectStep[layout][axis] + (int32_t)row * kRowStep[layout][axis];
      uint32_t index = k + placed;
      FillObject(g_missionObjects[index], type, at[0], at[1], at[2], placed == 0 ? orient : nullptr, flags);
      g_missionObjects[index].missionGenus = kMineGenus;
      KsRenderObjects_ReplaceMission(index);
      ++placed;
    }
  }
  return placed;
}

void CourseObject(KsMissionObject& object, const KsMissionFileObject& record, uint16_t type) {
  KsMissionRuntimeState& course = g_missionRuntimeState;
  course.courseActive = 1;
  size_t length = strnlen(g_currentMissionFile, 128);
  // The level is the character before the first dot of the file name, less '0': a name ending in 3
  // before the dot gives level 3 and a starting score of 20000. Without a dot the level stays as
  // it was.
  const char* dot = static_cast<const char*>(std::memchr(g_currentMissionFile, '.', length));
  if (dot && dot > g_currentMissionFile) course.courseLevel = (uint8_t)(dot[-1] - '0');
  // The course logic owns these counters; a course starts from its level's
  // score base with no gate reached.
  course.courseGateIndex = 0xffff;
  course.courseScore = ((int32_t)course.courseLevel - 1) * 10000;
  course.courseGatesPassed = course.courseGatesMissed = course.courseTargetHits = course.courseBonus = 0;
  course.courseGatesRemaining = 110;
  // Type 202 is the finish gate. Its record holds the starting countdown, seconds in the flags and
  // minutes in the count, and its component mask stays 0.
  if (type == KsFlightTypes_ObjectType(kCourseTimerType)) {
    g_missionCountdownClock.seconds = (uint8_t)(record.flags & 0xff);
    g_missionCountdownClock.minutes = (uint8_t)(record.count & 0xff);
  } else {
    // The low flag byte is the mask of standing components, and a count above 1 arms the guns
    // through bit 7: flags 0x3f with count 2 gives 0xbf.
    object.missionFrame = (uint8_t)((record.flags & 0xff) | (record.count > 1 ? 0x80 : 0));
  }
  // The angles are bytes that wrap at 256, a full circle. The first is turned by half a circle and
  // the other two change direction: 0, 32, 16 becomes 128, 96, 240.
  object.missionOrient[0] = (uint8_t)(object.missionOrient[0] + 128);
  object.missionOrient[1] = (uint8_t)(128 - object.missionOrient[1]);
  object.missionOrient[2] = (uint8_t)(0 - object.missionOrient[2]);
}

// Reads the object records: 1, or 0 when one is short or names a backdrop
// bucket below 0.
int ReadObjects(OstrelVfsFile* stream) {
  // A bucket's cursor stops past the last slot, where further backdrops are
  // dropped: a byte cursor that ran on wrapped after a long run of backdrops
  // in one bucket and wrote over slot 0 and the slots after it.
  uint32_t cursor[CREATE_BACKDROP_BUCKETS];
  for (uint32_t b = 0; b < CREATE_BACKDROP_BUCKETS; ++b) cursor[b] = kBucketStart[b];
  uint32_t k = 0;
  for (uint32_t n = 0; n < g_missionHeader.objectCount && k < FLIGHTOBJ_MISSION_OBJECTS; ++n) {
    KsMissionFileObject record;
    if (!fediskio_ReadFileBlockBuffered(&record, sizeof record, 1, stream)) {
      Refuse("object record %u is short", (unsigned)n);
      return 0;
    }
    uint16_t type = KsFlightTypes_MissionType(record.type);
    KsFlightTypes_RequireModel(type);
    const uint8_t orient[3] = {(uint8_t)record.orient[0], (uint8_t)record.orient[1], (uint8_t)record.orient[2]};
    uint16_t canonical = KsFlightTypes_CanonicalType(type);
    // These types are backdrops. They go to the backdrop tables and take no mission object, which
    // is why the loop moves on without advancing k.
    if (canonical >= 114 && canonical <= 122) {
      // The bucket is min(z, 5); a negative z would name a cursor before
      // the six and write before the backdrop slots, so the mission is
      // refused instead.
      if (record.z < 0) {
        Refuse("object record %u places a backdrop in direction %d", (unsigned)n, (int)record.z);
        return 0;
      }
      uint32_t bucket = record.z < 5 ? (uint32_t)record.z : 5;
      const uint32_t slot = cursor[bucket];
      if (slot < CREATE_BACKDROPS) {
        ++cursor[bucket];
        g_backdropModelTypes[slot] = (uint8_t)type;
        // Two 4-bit coordinates share the byte, x low and y high: x = 3 and y = 5 give 0x53.
        g_backdropPackedDirections[slot] = (uint8_t)((record.x & 0xf) | (record.y << 4));
      }
      continue;
    }
    uint8_t flags = (uint8_t)(record.flags & 0xc);
    KsMissionObject& object = g_missionObjects[k];
    // Filled before the branch below because this is what finds the genus. A field then overwrites
    // the entry with its first member; an asteroid record with count 0 remains a single object.
    FillObject(object, type, record.x, record.y, record.z, orient, flags);
    KsRenderObjects_ReplaceMission(k);
    uint8_t genus = object.missionGenus;
    if (genus == kAsteroidGenus && record.count > 0) {
      k += PlaceAsteroids(k, record, type, orient, flags);
    } else if (genus == kMineGenus) {
      uint32_t placed = PlaceMines(k, record, type, orient, flags);
      if (placed == 0) object = {};  // an empty field lays no mine
      k += placed;
    } else {
      if (genus == kCourseGenus) CourseObject(object, record, type);
      ++k;
    }
  }
  return 1;
}

// The flight groups of a read header: 1, or 0 with the reason.
int CheckGroups(uint16_t r) {
  // The count was checked against the table before the groups were read. One random number serves
  // the whole loop, so groups with the same extra points enabled choose the same one and start
  // together.
  uint16_t count = g_missionHeader.flightGroupCount;
  uint8_t player = kNoSlot;
  for (uint16_t j = 0; j < count; ++j) {
    KsMissionFlightGroup& group = g_missionFlightGroups[j];
    if (group.craftType != 0 && group.craftType >= MissionTypeCount()) {
      Refuse("flight group %u names craft type %u", (unsigned)j, (unsigned)group.craftType);
      return 0;
    }
    // The craft AI indexes its 33-entry order tables with the group's order
    // and its 10-entry preset, station and formation tables with the order
    // parameter and the formation: a group naming a row past them is
    // refused here rather than read past a table in flight.
    if (group.order >= CREATE_ORDERS) {
      Refuse("flight group %u has order %u", (unsigned)j, (unsigned)group.order);
      return 0;
    }
    if (group.orderParameter >= CREATE_THROTTLE_PRESETS) {
      Refuse("flight group %u has order parameter %u", (unsigned)j, (unsigned)group.orderParameter);
      return 0;
    }
    if (group.formation >= CREATE_SPACINGS) {
      Refuse("flight group %u has formation %u", (unsigned)j, (unsigned)group.formation);
      return 0;
    }
    // The last group that names a player wins if several do.
    if (group.player != 0) player = (uint8_t)j;
    RequireGroupModels(group);
    g_missionFlightGroupStates[j].startPoint = StartPoint(group, r);
    // A target group that does not exist becomes -1, so later code does not look up a group past
    // the mission's own.
    if (group.targetGroup1 >= (int16_t)count) group.targetGroup1 = -1;
    if (group.targetGroup2 >= (int16_t)count) group.targetGroup2 = -1;
  }
  g_playerFlightState.flightGroup = player;
  // The two refusals the player can meet in a damaged or hand-made mission:
  // logged and handed back as the reason of the failed load.
  if (player == kNoSlot || g_missionFlightGroups[player].craftType == 0) {
    Refuse("ERROR! No player in mission");
    return 0;
  }
  const KsMissionFlightGroup& group = g_missionFlightGroups[player];
  // create_createmission creates at the start only groups with neither event nor delay, so a
  // player's group with either would leave the flight without a player craft.
  if (group.arrivalEvent != 0 || group.arrivalDelay != 0) {
    Refuse("ERROR! Player not created at start of mission");
    return 0;
  }
  return 1;
}

// Reads the surface mode, so ReadMission must set that from the header first.
void SetLight() {
  g_modelLightDirectionX = 18000;
  g_modelLightDirectionY = 18000;
  g_modelLightDirectionZ = 18000;
  if (KsFlightTypes_Dos()) {
    g_modelLightDirectionY = g_modelLightDirectionZ = -18000;
  } else if (g_grimholdSurfaceModeActive) {
    g_modelLightDirectionY = -18000;
  }
}

void SetClocks() {
  std::memset(&g_missionElapsedClock, 0, sizeof g_missionElapsedClock);
  g_missionCountdownClock.tickByte = 0;
  // In a course the countdown was set by the finish gate's record, so just its tick byte is
  // cleared above. The first group is given the chosen craft; craft 4 is written as type 2 with
  // status 10, which create_createcraft turns back into type 4 with status 0.
  if (g_missionRuntimeState.courseActive) {
    KsMissionFlightGroup& first = g_missionFlightGroups[0];
    uint8_t craft = g_missionRuntimeState.courseCraft;
    if (craft == 4) {
      first.craftType = 2;
      first.status = 10;
      KsFlightTypes_RequireModel(KsFlightTypes_ObjectType(4));
    } else {
      first.craftType = craft;
      KsFlightTypes_RequireModel(KsFlightTypes_MissionType(craft));
    }
    return;
  }
  g_missionCountdownClock.seconds = 0;
  g_missionCountdownClock.minutes = (uint8_t)(g_missionHeader.timeLimit ? g_missionHeader.timeLimit : 20);
}

// Everything after the open: 1 when the whole mission was read.
int ReadMission(OstrelVfsFile* stream) {
  if (!fediskio_ReadFileBlockBuffered(&g_missionHeader, sizeof g_missionHeader, 1, stream)) {
    Refuse("the header is short");
    return 0;
  }
  // Must come before the groups are read, since they are read straight into a table of fixed size.
  if (g_missionHeader.flightGroupCount > CREATE_FLIGHT_GROUPS) {
    Refuse("%u flight groups", (unsigned)g_missionHeader.flightGroupCount);
    return 0;
  }
  if (g_missionHeader.flightGroupCount &&
      !fediskio_ReadFileBlockBuffered(g_missionFlightGroups, sizeof(KsMissionFlightGroup),
                                      g_missionHeader.flightGroupCount, stream)) {
    Refuse("the flight groups are short");
    return 0;
  }
  EndTexts();
  uint16_t r = Draw();
  g_playerFlightState.flightGroup = kNoSlot;
  if (!CheckGroups(r)) return 0;
  g_grimholdSurfaceModeActive = (uint8_t)(g_missionHeader.surfaceMode & 0xff);
  SetLight();
  // Fills the backdrops at random first; the objects read next overwrite the slots that the file
  // names.
  create_createbackdrop();
  return ReadObjects(stream);
}

}  // namespace

const char* create_loaderror(void) { return s_loadError; }

// Returns 1 with the mission in the tables, or 0. When the file does not open the reason here
// stays blank. The file is closed before the result is judged, so a failed read closes it too. The
// clocks come last because they need to know whether the objects made this a course.
int32_t create_loadmission(const char* path) {
  s_loadError[0] = 0;
  ResetTables();
  OstrelVfsFile* stream = nullptr;
  if (!KsFlightMode_OpenMission(path, &stream)) return 0;
  g_stream = stream;
  int read = ReadMission(stream);
  int close_failed = fediskio_tryclosefile(0) != 0;
  if (!read) {
    ResetTables();
    return 0;
  }
  if (close_failed) {
    Refuse("the file could not be closed");
    ResetTables();
    return 0;
  }
  SetClocks();
  return 1;
}

// Turns a reference into a world position in g_resolvedWorld. The low range names object slots,
// the next mission objects, the top one points of the given group. A reference that matches
// nothing gives 0, 0, 0. Mission objects and points are stored in units of 256 world units.
void create_getworldposition(uint16_t reference, uint16_t group) {
  int32_t x = 0, y = 0, z = 0;
  if (reference < CREATE_MISSION_OBJECT_BASE) {
    if (reference < FLIGHTOBJ_SLOTS) {
      const KsFlightObject& object = g_objectTable[reference];
      x = object.x, y = object.y, z = object.z;
    }
  } else if (reference < CREATE_POINT_REFERENCE) {
    uint16_t index = (uint16_t)(reference - CREATE_MISSION_OBJECT_BASE);
    if (index < FLIGHTOBJ_MISSION_OBJECTS) {
      const KsMissionObject& object = g_missionObjects[index];
      x = object.missionX * 256, y = object.missionY * 256, z = object.missionZ * 256;
    }
  } else if (group < CREATE_FLIGHT_GROUPS) {
    uint16_t point = reference & 0x7fff;
    // The bare point reference means the start point chosen at load: a stored 0x8004 reads point
    // 4.
    if (reference == CREATE_POINT_REFERENCE) point = g_missionFlightGroupStates[group].startPoint & 0x7fff;
    if (point < CREATE_POINTS) {
      const KsMissionFlightGroup& fg = g_missionFlightGroups[group];
      x = fg.pointX[point] * 256, y = fg.pointY[point] * 256, z = fg.pointZ[point] * 256;
    }
  }
  g_resolvedWorldX = x, g_resolvedWorldY = y, g_resolvedWorldZ = z;
}

void create_createbackdrop(void) {
  g_backdropPositiveYCount = g_backdropNegativeYCount = g_backdropPositiveXCount = g_backdropNegativeXCount = 4;
  g_backdropPositiveZCount = g_backdropNegativeZCount = 3;
  // Yields 4, 6, 8, 10 or 12. Larger results are drawn again instead of clamped, which keeps the
  // five values equally likely.
  auto nibble = [] {
    int32_t a;
    do a = KsCrtRandom_Next();
    while ((a & 0xe) + 4 > 12);
    return (a & 0xe) + 4;
  };
  for (uint8_t& packed : g_backdropPackedDirections) {
    int32_t low = nibble();
    int32_t high = nibble();
    packed = (uint8_t)(low | (high << 4));
  }
  for (uint8_t& type : g_backdropModelTypes) {
    int32_t v = KsCrtRandom_Next() & 0x1f;
    // Of 32 draws, 3 give type 123, 9 give 124 to 126 in equal parts, and 20 give 131 or 132. A
    // draw of 7 gives 123 + 2 = 125.
    type = (uint8_t)(v <= 2 ? 123 : v <= 11 ? 123 + v / 3 : 131 + (v & 1));
    if (KsFlightTypes_Dos()) type = (uint8_t)KsFlightTypes_ObjectType(type);
  }
}

// ---------------------------------------------------------------------------
// Craft

namespace {

int IsPlayerCraft(const KsMissionFlightGroup& group) {
  // The group counts its player craft from 1, with 0 for none, while the ordinal counts from 0: a
  // value of 2 means the second craft.
  return group.player != 0 && group.player == g_spawnCraftOrdinal + 1;
}

// The craft's place in its group's formation, relative to the spawn point.
void Place(KsFlightObject& object, uint8_t genus) {
  // Craft of a genus other than 0 use row 4 and are spread four times as wide below; those
  // launched from a mothership use the tight row 9.
  uint32_t spacing = genus != 0 ? 4 : g_spawnFromMothershipFlag ? 9 : g_spawnFormationSpacing;
  int32_t vertical = Entry(g_formationVerticalSpacing, spacing);
  int32_t horizontal = Entry(g_formationHorizontalSpacing, spacing);
  // A formation index past the tables' 64 entries (formation 9 with more
  // than ten craft in a wave, or a damaged file) reads as 0: the craft
  // sits at the formation's reference point.
  uint32_t index = 6u * g_spawnFormation + g_spawnCraftOrdinal;
  int32_t fx = Entry(g_formPosX, index), fy = Entry(g_formPosY, index), fz = Entry(g_formPosZ, index);
  if (index >= CREATE_FORMATION_ENTRIES) fx = fy = fz = 0;
  // Turns the offset from the formation's axes to the group's heading. At yaw 0, craft 3 of
  // formation 3 reads entry 21, an X of 2, and with a horizontal spacing of 1000 stands 2000 units
  // to the side.
  uint16_t a = (uint16_t)(0 - (uint16_t)g_spawnYaw);
  int32_t dx = trig2_cosinedwordmult(horizontal * fx, a) - trig2_sinedwordmult(horizontal * fy, a);
  int32_t dy = trig2_cosinedwordmult(horizontal * fy, a) + trig2_sinedwordmult(horizontal * fx, a);
  int32_t dz = (int16_t)(vertical * fz);
  if (genus != 0) dx *= 4, dy *= 4, dz *= 4;
  // The previous position is set to the same place, so the craft's first segment has no length.
  object.x = object.prevX = g_spawnWorldX + dx;
  object.y = object.prevY = g_spawnWorldY + dy;
  object.z = object.prevZ = g_spawnWorldZ + dz;
}

// The pilot of the launch roster flying this craft, -1 for none.
int32_t RosterSlot(uint16_t group, uint16_t ordinal) {
  // An empty name marks an unused roster entry; the first match wins.
  for (uint32_t i = 0; i < CREATE_ROSTER; ++i)
    if (g_PilotSlotNames[i][0] != 0 && g_pilotSlotFlightGroupIndices[i] == group && g_pilotSlotCraftIndices[i] == ordinal)
      return (int32_t)i;
  return -1;
}

void ArmCraft(KsCraftState& craft, const KsCraftTypeDef& def, int player, uint8_t status) {
  craft.laserSystemCount = 0;
  uint32_t guns = 0;
  for (int k = 0; k < 4; ++k) {
    craft.weaponSystemType[k] = def.weaponType[k];
    craft.fireMode[k] = player ? 1 : 0;
    craft.burstCounter[k] = 0;
    craft.nextGun[k] = 0;
    craft.laserDelay[k] = 0;
    if (def.weaponType[k] == 0) continue;
    guns += def.weaponLinks[k];
    // Turret guns get -1 as their hardpoint's first value and are not counted as a laser system,
    // though their links still count as guns.
    int turret = def.weaponKind[k] == 2;
    for (uint32_t h = def.weaponFirst[k]; h <= def.weaponLast[k] && h < FLIGHTOBJ_HARDPOINTS; ++h)
      craft.hardpoint[h] = {(int16_t)(turret ? -1 : 0), 127, def.hardpoint[h].capacity};
    if (!turret) {
      ++craft.laserSystemCount;
      craft.nextGun[k] = def.weaponFirst[k];
    }
  }
  craft.laserRecharge = 2;
  craft.gunCount = (uint8_t)guns;
  craft.launcherCount = 0;
  for (int k = 0; k < 2; ++k) {
    craft.launcherMode[k] = 1;
    craft.launcherType[k] = def.launcherType[k];
    craft.warheadDelay[k] = 0;
    if (def.launcherType[k] == 0) continue;
    ++craft.launcherCount;
    for (uint32_t h = def.launcherFirst[k]; h <= def.launcherLast[k] && h < FLIGHTOBJ_HARDPOINTS; ++h) {
      uint8_t capacity = def.hardpoint[h].capacity;
      // Status 1 empties the launchers and status 2 halves them, rounding down: 9 becomes 4.
      // Statuses 3 and 4 act on the shields instead.
      if (status == 1) capacity = 0;
      if (status == 2) capacity = (uint8_t)(capacity >> 1);
      craft.hardpoint[h] = {0, 127, capacity};
    }
  }
}

void Shields(KsCraftState& craft, const KsCraftTypeDef& def, int player, uint8_t status) {
  int16_t front = def.frontShield, rear = def.rearShield;
  if (player) {
    craft.shieldMode = 1;
    craft.shield[0] = front, craft.shield[1] = rear;
    if (status == 3) craft.shield[0] = craft.shield[1] = 0;
    if (status == 4) craft.shield[0] = (int16_t)(front >> 1), craft.shield[1] = (int16_t)(rear >> 1);
  } else {
    // Other craft than the player's keep the whole shield in the front.
    craft.shieldMode = 0;
    int16_t whole = (int16_t)(front + rear);
    craft.shield[0] = whole, craft.shield[1] = 0;
    if (status == 3) craft.shield[0] = 0;
    if (status == 4) craft.shield[0] = (int16_t)(whole >> 1);
  }
  // Clears bit 0 of the flags. create_createcraft sets them to 0xff, so it has to do that before
  // calling this.
  if (status == 3 || status == 4) craft.ionSystemFlags = 254;
}

void Components(KsCraftState& craft, uint16_t type) {
  if (KsFlightTypes_Dos()) {
    if (s_hooks.dos_init_components) s_hooks.dos_init_components(&craft, type);
    return;
  }
  std::memset(craft.componentState, 0, sizeof craft.componentState);
  std::memset(craft.componentAngle, 0, sizeof craft.componentAngle);
  std::memset(craft.componentHealth, 255, sizeof craft.componentHealth);
  if (type != 40) {
    int32_t meshes = s_hooks.mesh_count ? s_hooks.mesh_count(type) : 0;
    if (meshes > (int32_t)FLIGHTOBJ_COMPONENTS) meshes = FLIGHTOBJ_COMPONENTS;
    for (int32_t j = 0; j < meshes; ++j) {
      int32_t kind = s_hooks.mesh_type ? s_hooks.mesh_type(type, j) : 0;
      // Meshes of these kinds start in state 1. create_blowoffcomponent takes components in state
      // 0, so these do not come off.
      if (kind == 4 || kind == 5 || kind == 21 || kind == 22) craft.componentState[j] = 1;
    }
  }
  if (type == 53) craft.componentHealth[6] = craft.componentHealth[7] = 90;
  if (type == 40) craft.componentHealth[0] = craft.componentHealth[2] = 80;
}

}  // namespace

// Creates one craft of the current group from the g_spawn values and returns its slot, or -1 when
// the group is out of range, the DOS model cannot be loaded or the genus has no free slot. These
// failures come before a record is written, so the tables are left without a partial craft.
int32_t create_createcraft(void) {
  if (g_currentFlightGroupIdx >= CREATE_FLIGHT_GROUPS) return -1;
  const KsMissionFlightGroup& group = g_missionFlightGroups[g_currentFlightGroupIdx];
  uint16_t type = KsFlightTypes_MissionType(group.craftType & 0xff);
  uint8_t status = g_spawnStatus;
  // A status above 9 also names another type: type 2 with status 12 becomes type 4 with status 2,
  // and so has half its warheads.
  if (type == 2 && status > 9) {
    type = KsFlightTypes_ObjectType(4);
    status = (uint8_t)(status - 10);
  } else if (type == KsFlightTypes_ObjectType(53) && status > 9) {
    type = KsFlightTypes_ObjectType(51);
    status = (uint8_t)(status - 10);
  }
  if (KsFlightTypes_Dos()) {
    char message[256] = "";
    if (!s_hooks.dos_model_ensure || !s_hooks.dos_model_ensure(type, message, sizeof message)) {
      KsRun_Fail(message[0] ? message : "Cannot load the DOS model of a mission craft");
      return -1;
    }
  }
  g_spawnObjectType = (uint8_t)type;
  uint8_t genus = TypeGenus(type);
  int32_t found = create_findslot(genus);
  if (found < 0) return -1;
  uint16_t slot = (uint16_t)found;
  int player = IsPlayerCraft(group);
  if (player) {
    g_playerFlightState.slot = slot;
    g_playerFlightState.object = &g_objectTable[slot];
  }
  ResetSlot(slot);
  KsFlightObject& object = g_objectTable[slot];
  KsCraftState& craft = g_craftTable[slot];
  // The whole of both records is this craft's: nothing of a slot's earlier
  // occupant (a running timer, an AI maneuver) carries over.
  object = {};
  craft = {};
  object.state = &craft;
  g_curCraft = &craft;
  object.type = (uint8_t)type;
  uint16_t size = TypeRow(type)->size;
  // Four times the size, held at the 16-bit maximum: 8191 gives 32764, while 8192 would give 32768
  // and turn negative.
  object.impactDamage = size < 8192 ? (int16_t)(4 * size) : (int16_t)0x7fff;

  int32_t definition = spec_getspecnum(type);
  const KsCraftTypeDef& def = *Definition(definition);
  craft.definition = (uint8_t)definition;
  // The override counts from 1 so that 0 can mean the definition's own side: 1 is side 0.
  uint8_t side = g_spawnIffOverride ? (uint8_t)(g_spawnIffOverride - 1) : def.defaultSide;
  g_spawnedObjectIff = side;
  object.iff = side;
  g_spawnGenusId = genus;
  object.kind = TypeKind(type);
  object.genus = genus;
  object.owner = slot;
  object.ownerType = (uint8_t)type;
  object.markings = (uint8_t)group.markings;

  craft.flightGroup = (uint8_t)g_currentFlightGroupIdx;
  craft.identity = 3;
  // The first craft of the group finds no leader here and keeps 255, which marks it as the leader;
  // its slot then goes to the craft created after it.
  craft.leaderSlot = g_spawnLeaderObjIdx;
  if (g_spawnLeaderObjIdx == kNoSlot) g_spawnLeaderObjIdx = (uint8_t)slot;

  craft.formation = g_spawnFormation;
  craft.ordinal = (uint8_t)g_spawnCraftOrdinal;
  craft.formationSpacing = genus != 0 ? 4 : g_spawnFromMothershipFlag ? 9 : g_spawnFormationSpacing;
  Place(object, genus);

  const char* text = (int32_t)g_spawnCraftOrdinal == group.specialCraft ? group.specialText : group.craftText;
  std::memcpy(craft.name, text, sizeof craft.name);
  craft.name[sizeof craft.name - 1] = 0;
  craft.boardingState = 0;

  object.heading = (uint16_t)g_spawnYaw;
  // The AI's wanted heading and pitch start equal to the actual ones, so the craft does not begin
  // with a turn.
  craft.aiHeading = (uint16_t)g_spawnYaw;
  object.pitch = (uint16_t)g_spawnPitch;
  craft.aiPitch = (uint16_t)g_spawnPitch;
  object.roll = 0;
  object.rollRate = 0;
  object.orientStale = 1;
  object.moveStale = 1;

  craft.maxSpeed = def.maxSpeed;
  craft.spare76 = 0xffff;
  craft.climbFlag = craft.pullOutWatch = 0;
  craft.pitchRate = (uint16_t)def.pitchRate;
  craft.pitchFactor1 = 0xffff;
  craft.pitchState = craft.pitchContinuous = 0;
  craft.rollRate = (uint16_t)def.rollRate;
  craft.rollFactor1 = 0xffff;
  craft.rollState = 0;
  craft.headingRate = (uint16_t)def.headingRate;
  craft.headingFactor1 = 0xffff;
  craft.headingState = 0;

  uint16_t group_skill = Entry(g_aiSkillValueQ16ByLevel, g_spawnGroupAI);
  int32_t pilot = RosterSlot(g_currentFlightGroupIdx, g_spawnCraftOrdinal);
  if (pilot >= 0) {
    uint16_t own = g_pilotSlotSkillValues[pilot];
    // A roster pilot can raise the group's skill but not lower it.
    craft.skill = own > group_skill ? own : group_skill;
    g_PilotObjectRefs[pilot] = (uint8_t)slot;
  } else {
    craft.skill = group_skill;
  }

  ArmCraft(craft, def, player, status);
  if (player) {
    KsPlayerFlightState& p = g_playerFlightState;
    p.laserShots = p.laserHits = p.laserMisses = 0;
    p.ionShots = p.ionHits = p.ionMisses = 0;
    p.warheadsFired = p.warheadHits = p.warheadMisses = 0;
    std::memset(p.killsByCategory, 0, sizeof p.killsByCategory);
    p.spaceObjectKills = p.surfaceKills = 0;
  }

  craft.hullStrength = (uint16_t)def.hullStrength;
  craft.systemFailureThreshold = (uint16_t)def.systemFailureThreshold;
  craft.hullDamage = 0;
  craft.systemFlags = 0xff;
  craft.ionSystemFlags = 0xff;
  craft.cockpitDamageMask = 0;
  craft.spare162 = 0xffff;
  craft.spare164 = 0;
  craft.boardedCounted = 0;
  craft.capturedBy = 0;
  craft.spare32 = 0;
  craft.foldState = 0;
  craft.identified = side == g_missionAutoInspectedIff || genus == 0 ? 1 : 0;

  Shields(craft, def, player, status);
  craft.shieldRecharge = 2;
  object.frame = object.frame2 = 0;
  Components(craft, type);

  craft.aiWaypoint = 1;
  uint8_t plan = Entry(g_orderLeaderPlanId, group.order);
  craft.aiOrderPlan = plan;
  int leader = craft.leaderSlot == kNoSlot;
  // An arrival plan comes before the group's order: 58 out of hyperspace, 56 from a mothership.
  // The order's plan is kept in aiOrderPlan in the meantime. The player's craft gets plan 0
  // further down.
  craft.aiPlan = g_spawnOutOfHyperspaceFlag  ? 58
                 : g_spawnFromMothershipFlag ? 56
                 : leader                    ? plan
                                             : Entry(g_orderFollowerPlanId, group.order);

  uint16_t preset = Entry(g_aiThrottleByPreset, group.orderParameter);
  uint16_t throttle;
  // Plans 0 and 50 leave a craft at rest unless it is the player's, and plans 30 and 31 use half
  // throttle. The starting speed below is that fraction of the maximum, so the craft enters
  // already moving.
  if (plan != 0 && plan != 50)
    throttle = plan == 30 || plan == 31 ? 0x8000 : preset;
  else
    throttle = player ? preset : 0;
  craft.craftStatus = g_spawnObjectKind;
  uint32_t engines = def.engineCount < 8 ? def.engineCount : 8;
  for (uint32_t e = 0; e < 8; ++e) craft.engineThrottle[e] = e < engines ? throttle : 0xffff;
  object.speed = math2_fraction((uint16_t)craft.maxSpeed, throttle);
  object.speedFraction = 0;

  if (player) {
    g_playerFlightState.weaponSystem = 0;
    g_playerFlightState.warheadsSelected = 0;
    g_playerFlightState.craftDefinition = (uint8_t)definition;
    g_playerFlightState.engineCount = (uint8_t)engines;
    g_playerFlightState.craft = &craft;
    craft.aiPlan = 0;
  }

  craft.aiTarget = 0x00ff;
  craft.aiTargetX = 0;
  craft.assignedTarget = 0x00ff;
  craft.escortGroup = 255;
  craft.orderParameter = group.orderParameter;
  // Nobody has hit the new craft. The plan start says so too; saying it
  // here keeps a craft whose plan has not started from counting as attacked.
  craft.attacker = 0x00ff;
  craft.passCounter = 0;
  craft.aiWait = (int16_t)Entry(g_aiThinkIntervalBySkill, g_spawnGroupAI);
  // Called last, so the hook sees a finished record.
  if (s_hooks.init_plan) s_hooks.init_plan(slot);
  return slot;
}

// ---------------------------------------------------------------------------
// Flight groups, the mission start and arrivals

namespace {

enum : uint16_t { kArrivalCheckTicks = 1180, kSecondTicks = 236, kRangeLimit = 0x7fff };

int AtStart() {
  return g_missionElapsedClock.hours == 0 && g_missionElapsedClock.minutes == 0 && g_missionElapsedClock.seconds == 0;
}

// The live craft of a group in slots 0..27, one after the other.
template <typename Visit>
bool AnyCraftOf(int32_t group, Visit visit) {
  // Stops at the first craft for which the visitor returns true and reports that. A visitor can
  // therefore also pick out a craft, as LaunchFromMothership does.
  for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& object = g_objectTable[slot];
    const KsCraftState* craft = CraftOf(object);
    if (object.type != 0 && craft && craft->flightGroup == group && visit(slot, *craft)) return true;
  }
  return false;
}

bool GroupAlive(int32_t group) {
  return AnyCraftOf(group, [](uint32_t, const KsCraftState&) { return true; });
}

// Seconds of an arrival delay code.
uint16_t DelaySeconds(uint16_t code) {
  // Codes up to 20 are minutes; above that they are steps of 6 seconds, so 21 is 6 seconds and 30
  // is 60.
  if (code == 0) return 0;
  if (code <= 20) return (uint16_t)(code * 60);
  return (uint16_t)(code * 6 - 120);
}

// Whether the group's arrival event has fired; `delay` gets its delay.
bool EventFired(uint16_t c, uint16_t* delay) {
  const KsMissionFlightGroup& group = g_missionFlightGroups[c];
  *delay = DelaySeconds(group.arrivalDelay);
  uint16_t event = group.arrivalEvent;
  if (event == 0) return true;
  int32_t g = group.eventGroup;
  // Events 1 to 6 refer to another group, and none of them fires before that group has been
  // created.
  if (event > 6 || g < 0 || g >= (int32_t)CREATE_FLIGHT_GROUPS || !g_missionFlightGroupStates[g].created) return false;
  switch (event) {
    case 1:
      // Fires as soon as the other group has been created. Without a delay of its own, the new
      // group waits 15 seconds after one that comes by hyperspace.
      if (group.arrivalDelay == 0) *delay = g_missionFlightGroups[g].hyperspace ? 15 : 0;
      return true;
    case 2:
      // Needs a loss as well as no live craft, so a group that merely has nobody present does not
      // count as destroyed.
      return g_missionFlightGroupStates[g].craftDestroyed != 0 && !GroupAlive(g);
    case 3: {
      if (AnyCraftOf(g, [](uint32_t, const KsCraftState& craft) { return craft.attacker != 255; })) return true;
      // The player can also fire the attack event without a hit, by targeting a craft of that
      // group on another side within the range limit.
      uint16_t target = g_playerFlightState.target;
      const KsFlightObject* player = g_playerFlightState.object;
      if (target >= FLIGHTOBJ_CRAFT || !player) return false;
      const KsFlightObject& object = g_objectTable[target];
      const KsCraftState* craft = CraftOf(object);
      if (object.type == 0 || !craft || craft->flightGroup != g || object.iff == player->iff) return false;
      return s_hooks.rough_range && s_hooks.rough_range(g_playerFlightState.slot, target) <= kRangeLimit;
    }
    case 4:
      return AnyCraftOf(g, [](uint32_t, const KsCraftState& craft) { return craft.capturedBy != 0; });
    case 5:
      return AnyCraftOf(g, [](uint32_t, const KsCraftState& craft) { return craft.identified != 0; });
    default:
      return AnyCraftOf(g, [](uint32_t, const KsCraftState& craft) { return craft.ionSystemFlags == 0; });
  }
}

void CreateGroup(uint16_t c) {
  g_currentFlightGroupIdx = c;
  create_createflightgroup();
}

// The spawn point and direction of a group that is not launched from a
// mothership.
void PlaceGroup(uint16_t c, const KsMissionFlightGroup& group, int start) {
  create_getworldposition(CREATE_POINT_REFERENCE, c);
  g_spawnWorldX = g_resolvedWorldX, g_spawnWorldY = g_resolvedWorldY, g_spawnWorldZ = g_resolvedWorldZ;
  // With point 1 enabled the group faces from its start towards that point; otherwise it takes yaw
  // 0 and the level pitch 0x4000.
  if (group.pointEnabled[1]) {
    trig2_ctop(group.pointX[1] * 256 - g_spawnWorldX, group.pointY[1] * 256 - g_spawnWorldY,
               group.pointZ[1] * 256 - g_spawnWorldZ);
    g_spawnYaw = (int16_t)g_trig2Yaw;
    g_spawnPitch = (int16_t)g_trig2Pitch;
  } else {
    g_spawnYaw = 0;
    g_spawnPitch = 0x4000;
  }
  if (group.hyperspace && !start && !g_missionRuntimeState.courseActive) {
    // From far back along the arrival line, at hyperspace speed. The
    // reversed direction only finds the point back along the line: the
    // craft keep facing along it, into the battle. (Given the reversed
    // direction as well, the group flew out at hyperspace speed away from
    // its start point and came back from some 1,500,000 units off, most of
    // a minute later.)
    const uint16_t backYaw = (uint16_t)(g_spawnYaw - 0x8000);
    // Pitch is counted from the pole, so the opposite of level is level again: 0x4000 maps to
    // 0x4000 and just the yaw turns, while 0x3000 maps to 0x5000.
    const uint16_t backPitch = (uint16_t)(-g_spawnPitch - 0x8000);
    trig2_movexyz(0xffff, backYaw, backPitch);
    // Eight moves of 0xffff put the group about 524,280 units back along the line.
    g_spawnWorldX += 8 * g_moveDeltaX;
    g_spawnWorldY += 8 * g_moveDeltaY;
    g_spawnWorldZ += 8 * g_moveDeltaZ;
    g_spawnOutOfHyperspaceFlag = 1;
  }
}

// The launch bay of the group's mothership: 0 when no live leader of the
// mothership group is found.
int LaunchFromMothership(const KsMissionFlightGroup& group) {
  int32_t mothership = -1;
  AnyCraftOf(group.mothershipGroup, [&](uint32_t slot, const KsCraftState& craft) {
    // Craft with a leader are passed over: the launch comes from the mothership group's own
    // leader.
    if (craft.leaderSlot != kNoSlot) return false;
    mothership = (int32_t)slot;
    return true;
  });
  if (mothership < 0) return 0;
  const KsFlightObject& ship = g_objectTable[mothership];
  const KsCraftTypeDef& def = *Definition(g_craftTable[mothership].definition);
  int32_t launch[3] = {}, aim[3] = {};
  if (s_hooks.rotated_point) {
    // Both points come back turned with the ship and relative to it. Their difference is the
    // launch direction, and the ship's position is added for the spawn point alone.
    s_hooks.rotated_point((uint16_t)mothership, def.launchX, def.launchY, def.launchZ, launch);
    s_hooks.rotated_point((uint16_t)mothership, def.aimX, def.aimY, def.aimZ, aim);
  }
  g_spawnWorldX = ship.x + launch[0];
  g_spawnWorldY = ship.y + launch[1];
  g_spawnWorldZ = ship.z + launch[2];
  trig2_ctop(aim[0] - launch[0], aim[1] - launch[1], aim[2] - launch[2]);
  g_spawnYaw = (int16_t)g_trig2Yaw;
  g_spawnPitch = (int16_t)g_trig2Pitch;
  g_spawnFromMothershipFlag = 1;
  return 1;
}

void ResetPlayerState() {
  KsPlayerFlightState& p = g_playerFlightState;
  for (uint16_t& health : p.subsystemHealth) health = 100;
  p.ejected = 0;
  p.commandToggle = 1;
  p.target = p.previousTarget = kNoReference;
  for (uint16_t& preset : p.targetPresets) preset = kNoReference;
  for (uint8_t i = 0; i < 8; ++i) p.repairOrder[i] = i;
  p.lockState = 0;
  std::memset(p.repairTimers, 0, sizeof p.repairTimers);
  // The cockpit eye starts at the craft: the collisions of the first frame
  // add the eye of the frame before, which must not be the last flight's.
  p.eyeNow = p.eyeBefore = {};
}

void ResetRuntimeRecord() {
  // Leaves the course's level, score, gate index and remaining gates alone: CourseObject set those
  // during the load, before this runs.
  KsMissionRuntimeState& r = g_missionRuntimeState;
  r.courseGatesPassed = r.courseGatesMissed = r.courseTargetHits = r.courseBonus = 0;
  std::memset(r.groupGoalResult, 0, sizeof r.groupGoalResult);
  r.protectOtherResult = r.destroyOtherResult = r.protect70Result = r.destroy70Result = 0;
  r.protect80Result = r.destroy80Result = 0;
  std::memset(r.courseTimeOver, 0, sizeof r.courseTimeOver);
  std::memset(r.categoryTallies, 0, sizeof r.categoryTallies);
  r.exitByte0 = 0xff;
  r.exitByte1 = 255;
  r.missionComplete = 0;
  r.missionFailedShown = 0;
  r.failureWord = 0;
  r.failureByte = 0xff;
  // The end state and its request are one word: state 3 (the goals are
  // evaluated in state 3 only) with no end requested, so a new flight does
  // not inherit the last one's end.
  r.flightEndState = 3;
  r.flightEndRequested = 0;
}

// The damage record key of a surface cell and its index among the 64.
// The key is the station's own, so that the shots' damage lands in the
// record the goals read.
uint16_t CellKey(int32_t x, int32_t y) { return Grimhold_SurfaceKey(Grimhold_CellOf(x), Grimhold_CellOf(y)); }
// The low three bits of the cell numbers in an 8 x 8 table, with cells of 65536 units: cell x 3, y
// 2 gives 2 * 8 + 3 = 19. Cells eight apart share an entry, and the stored key tells which one it
// holds.
uint8_t CellIndex(int32_t x, int32_t y) { return (uint8_t)(((y >> 16) & 7) * 8 + ((x >> 16) & 7)); }

// A surface mission keeps no mission objects: its surface targets become
// objects of the table, and with header flag 4 every object's cell a fresh
// damage record.
void SetUpSurface() {
  uint16_t target_type = KsFlightTypes_ObjectType(kSurfaceTargetType);
  int32_t x = 0, y = 0;
  for (uint32_t n = 0; n < FLIGHTOBJ_MISSION_OBJECTS; ++n) {
    KsMissionObject& mission = g_missionObjects[n];
    if (mission.missionType == target_type) {
      // Searched under genus 6 although the object becomes genus 10, because its state points into
      // the guidance table, which is indexed from the first projectile slot.
      int32_t found = create_findslot(kOtherProjectileGenus);
      if (found >= 0) {
        KsFlightObject& object = g_objectTable[found];
        object.kind = 3;
        object.genus = kComponentGenus;
        object.type = (uint8_t)target_type;
        object.effectScale = 0;
        object.x = object.prevX = mission.missionX * 256;
        object.y = object.prevY = mission.missionY * 256;
        object.z = object.prevZ = mission.missionZ * 256;
        object.frame = 0;
        object.timer = object.age = 0;
        object.speed = 0;
        object.heading = object.pitch = object.roll = 0;
        object.rollRate = 0;
        object.moveStale = object.orientStale = 1;
        KsWarheadGuidance& guidance = g_warheadGuidanceTable[found - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
        guidance = {0, kNoReference};
        object.state = &guidance;
        x = object.x, y = object.y;
      }
    }
    mission.missionType = 0;
    if (g_missionHeader.flags & 4) {
      KsSurfaceCellDamage& cell = g_surfaceCellDamageStates[CellIndex(x, y)];
      cell = {};
      cell.key = CellKey(x, y);
      std::memset(cell.health, 125, sizeof cell.health);
      if (n < 4) {
        g_surfaceGoalCellKeys[n] = cell.key;
        g_surfaceGoalCellHashSlots[n] = CellIndex(x, y);
      }
    }
  }
  g_grimholdRenderObject = g_objectTable[0];
  g_grimholdRenderCraft = g_craftTable[0];
  // The copy gets type 0 and its own craft record, so changes made through it do not reach the
  // craft in slot 0.
  g_grimholdRenderObject.type = 0;
  g_grimholdRenderObject.state = &g_grimholdRenderCraft;
}

}  // namespace

int create_playerarrivesbyhyperspace(void) {
  uint8_t group = g_playerFlightState.flightGroup;
  return group < CREATE_FLIGHT_GROUPS && g_missionFlightGroups[group].hyperspace != 0;
}

// Creates one wave of the current group. Returns 1 when the whole wave was made; 0 when there is
// no mothership to launch from or a craft could not be made, in which case those made before it
// stay and remain counted.
int32_t create_createflightgroup(void) {
  uint16_t c = g_currentFlightGroupIdx;
  if (c >= CREATE_FLIGHT_GROUPS) return 0;
  const KsMissionFlightGroup& group = g_missionFlightGroups[c];
  KsFlightGroupState& state = g_missionFlightGroupStates[c];
  // Cleared before the placement, which sets the one that applies; create_createcraft reads both
  // for the spacing and the plan.
  g_spawnOutOfHyperspaceFlag = 0;
  g_spawnFromMothershipFlag = 0;
  int start = AtStart();
  // At the mission's start and in a course a group stands at its start point. Later on, a group
  // without hyperspace has to come out of a mothership.
  if (group.hyperspace || start || g_missionRuntimeState.courseActive)
    PlaceGroup(c, group, start);
  else if (!LaunchFromMothership(group))
    return 0;
  g_spawnObjectKind = 0;
  g_spawnCraftOrdinal = 0;
  g_spawnFormationSpacing = 0;
  g_spawnLeaderObjIdx = kNoSlot;
  g_spawnIffOverride = (uint8_t)group.sideOverride;
  g_spawnStatus = (uint8_t)group.status;
  g_spawnFormation = (uint8_t)group.formation;
  g_spawnGroupAI = (uint8_t)group.aiSkill;
  for (; g_spawnCraftOrdinal < group.craftCount; ++g_spawnCraftOrdinal) {
    if (create_createcraft() < 0) return 0;
    ++state.craftCreated;
  }
  state.createdByte = 0;
  // Groups present from the start are neither announced nor given arrival music.
  if (start) return 1;
  if (s_hooks.report_arrival) s_hooks.report_arrival(c, spec_getspecnum(g_spawnObjectType));
  if (g_flightAudioMode && s_hooks.dispatch_music_event) {
    int32_t event = 0xffff;
    // Side 0 sends 13 or 14 and side 1 sends 15 or 16, the higher number for genus 4. Other sides
    // send 0xffff.
    if (g_spawnedObjectIff == 0) event = g_spawnGenusId == 4 ? 14 : 13;
    if (g_spawnedObjectIff == 1) event = g_spawnGenusId == 4 ? 16 : 15;
    s_hooks.dispatch_music_event(event);
  }
  return 1;
}

void create_createmission(void) {
  if (Quit()) return;
  std::memset(g_PilotObjectRefs, 0xff, sizeof g_PilotObjectRefs);
  uint16_t count = g_missionHeader.flightGroupCount < CREATE_FLIGHT_GROUPS ? g_missionHeader.flightGroupCount
                                                                         : (uint16_t)CREATE_FLIGHT_GROUPS;
  for (uint16_t i = 0; i < count; ++i) {
    KsFlightGroupState& state = g_missionFlightGroupStates[i];
    const KsMissionFlightGroup& group = g_missionFlightGroups[i];
    state.created = state.wavesLeft = state.arrivalPending = 0;
    // Clears the record from craftCreated to its end. Fields declared before it, other than the
    // three set above, keep their values, so the order of the fields in the structure matters.
    std::memset(&state.craftCreated, 0, sizeof state - offsetof(KsFlightGroupState, craftCreated));
    if (group.craftType != 0 && group.arrivalEvent == 0 && group.arrivalDelay == 0) {
      state.created = 1;
      CreateGroup(i);
      // Set after the first wave exists, so it counts the waves still to come.
      state.wavesLeft = (uint8_t)group.waves;
    }
  }
  if (KsFlightTypes_Dos() || !(s_hooks.cockpit_loaded && s_hooks.cockpit_loaded())) KsFlightMode_LoadPanel();
  if (Quit()) return;

  g_nextDebrisObjectSlot = FLIGHTOBJ_FIRST_DEBRIS;
  if (s_hooks.set_detail_level) s_hooks.set_detail_level(g_flightGraphicsDetailPreset);
  g_targetHighlightObjectAndBlinkBits = 0xffff;
  g_hyperspaceflag = 0;
  g_hyperspaceAbortAndCollisionsAllowed = 1;
  ResetPlayerState();
  // Zero timers make both passes of create_updatefgstatus run at its first call.
  std::memset(g_flightGlobalCountdownTimers, 0, sizeof g_flightGlobalCountdownTimers);
  g_flightCamera.chase = 0;
  g_flightCamera.chaseDistance = 1280;
  g_flightCamera.externalView = 0;
  g_flightCamera.zoomSpeed = 0;
  g_flightCamera.viewWords[0] = 0;
  KsFlightMode_SetPanelView(0);
  if (Quit()) return;

  g_flightCamera.target = g_playerFlightState.slot;
  std::memset(g_playerFlightState.slewWords, 0, sizeof g_playerFlightState.slewWords);
  g_playerFlightState.targetButtonTicks = 0;
  g_actionKey = 0;
  g_textureCacheFlushPending = 1;
  g_simStepScale = 15;  // measured anew
  calcframerate = 1;
  g_flightAccumulatedTicks = 0;
  g_readyMessageQueueCount = 0;
  g_messageDynamicStringCursor = 0;

  ResetRuntimeRecord();
  g_missionCheatOptionsUsed = 0;
  if (s_hooks.apply_preferences) s_hooks.apply_preferences();

  std::memset(g_surfaceCellDamageStates, 0, sizeof g_surfaceCellDamageStates);
  g_surfaceSpecialTargetHit = 0;
  std::memset(g_surfaceGoalCellKeys, 0, sizeof g_surfaceGoalCellKeys);
  g_trenchSpecialCellVoicePlayed = 0;
  g_surfaceVictoryExitSecond = 70;
  Grimhold_ResetGuns();
  // Comes after the cell table is cleared, since it writes into it, and after the craft exist,
  // since it copies slot 0.
  if (g_grimholdSurfaceModeActive) SetUpSurface();
}

// Builds the whole mission and then strips it down to the player's craft, flying straight and
// level. With the group count set to 0 no group can arrive, so the mission has to be loaded again
// before it is flown.
void create_createhyperin(void) {
  create_createmission();
  if (Quit()) return;
  uint16_t player = g_playerFlightState.slot;
  for (uint32_t slot = 0; slot < FLIGHTOBJ_SLOTS; ++slot) {
    if (slot == player) continue;
    g_objectTable[slot].type = 0;
    g_objectTable[slot].timer = 0;
    g_objectTable[slot].age = 0;
  }
  for (KsMissionObject& object : g_missionObjects) object.missionType = 0;
  KsFlightObject* object = player < FLIGHTOBJ_SLOTS ? &g_objectTable[player] : nullptr;
  KsCraftState* craft = object ? CraftOf(*object) : nullptr;
  if (object && craft) {
    if (KsFlightTypes_Dos()) {
      if (s_hooks.dos_init_closed_folds) s_hooks.dos_init_closed_folds(craft, object->type);
    } else if (object->type == 1) {
      // State 2 goes with the component angles set here for types 1 and 4; in a DOS flight the
      // hook sets up the folds instead.
      craft->foldState = 2;
      const uint8_t angles[4] = {8, 12, 8, 12};
      std::memcpy(&craft->componentAngle[1], angles, sizeof angles);
    } else if (object->type == 4) {
      craft->componentAngle[0] = craft->componentAngle[3] = craft->componentAngle[5] = 64;
      craft->foldState = 2;
    }
    object->pitch = 0x4000;
    object->roll = 0;
    craft->aiPitch = 0x4000;
    object->heading = 0;
  }
  g_missionHeader.flightGroupCount = 0;
}

// Works in two stages with a timer each: the first notices that an arrival event has fired and
// stores the delay, the second counts the delay down and creates the group. The timers are only
// read and restarted here.
void create_updatefgstatus(void) {
  uint16_t* timers = g_flightGlobalCountdownTimers;
  if (timers[FLIGHT_TIMER_ARRIVAL_CHECK] == 0) {
    timers[FLIGHT_TIMER_ARRIVAL_CHECK] = kArrivalCheckTicks;
    // The count is read again after each creation.
    for (uint16_t c = 0; c < g_missionHeader.flightGroupCount && c < CREATE_FLIGHT_GROUPS; ++c) {
      KsFlightGroupState& state = g_missionFlightGroupStates[c];
      if (state.created || state.arrivalPending) {
        // A group that has arrived sends its next wave once none of its craft is alive, checked
        // every 1180 ticks, which is 5 seconds.
        if (state.wavesLeft && !GroupAlive(c)) {
          CreateGroup(c);
          --state.wavesLeft;
        }
        continue;
      }
      uint16_t delay;
      if (EventFired(c, &delay)) {
        state.arrivalDelay = delay;
        // The event is latched: from here on the group arrives even if the condition stops
        // holding.
        state.arrivalPending = 1;
      }
    }
  }
  if (timers[FLIGHT_TIMER_ARRIVAL_DELAY] == 0) {
    timers[FLIGHT_TIMER_ARRIVAL_DELAY] = kSecondTicks;
    for (uint16_t c = 0; c < g_missionHeader.flightGroupCount && c < CREATE_FLIGHT_GROUPS; ++c) {
      KsFlightGroupState& state = g_missionFlightGroupStates[c];
      if (state.created || state.arrivalPending != 1) continue;
      // A delay of 2 is counted down in two passes, one second apart, and the group is created in
      // the third.
      if (state.arrivalDelay) {
        --state.arrivalDelay;
        continue;
      }
      state.created = 1;
      CreateGroup(c);
      state.wavesLeft = (uint8_t)g_missionFlightGroups[c].waves;
    }
  }
}
