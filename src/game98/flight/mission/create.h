// The flight's world, made: the records of the mission and of its making,
// the hooks into the rest of the flight and what the four parts share. The
// parts: the object table's free-slot search and secondary objects (loose
// components, embers, debris; create_table), the mission file and its
// loading (create_mission), craft creation in formation (create_craft), and
// the flight groups with the mission start and the arrivals during the
// flight (create_groups).
//
// A mission file (.KSI) is a 206-byte header, up to 16 flight-group records
// of 148 bytes and object records of 70 bytes, all little-endian; it is
// read into g_missionHeader, g_missionFlightGroups and g_missionObjects,
// which the rest of the flight reads for the whole mission. Object
// references: 0..115 a slot of the object table, 0x3800 + k mission object
// k, 0x8000 | k point k of a flight group (0x8000 alone its start point).
//
// Every random choice comes from the game's generator (math2_getrandom),
// taken as a 16-bit number, except the default backdrops, which draw from
// the C library's generator; the number and order of the draws are part of
// the recorded-flight contract. Main thread only.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "game98/render/backdrp2.h"
#include "game98/world/flightobj.h"

static_assert(std::endian::native == std::endian::little, "mission records are read as they lie in the file");

enum : uint32_t {
  CREATE_FLIGHT_GROUPS = 16,
  CREATE_POINTS = 7,
  CREATE_BACKDROPS = 22,
  CREATE_BACKDROP_BUCKETS = 6,
  CREATE_ROSTER = 16,
  CREATE_HEADER_BYTES = 206,
  CREATE_GROUP_BYTES = 148,
  CREATE_FILE_OBJECT_BYTES = 70,
  CREATE_SURFACE_CELLS = 64,
  CREATE_MISSION_OBJECT_BASE = 0x3800,
  CREATE_POINT_REFERENCE = 0x8000,
  CREATE_FORMATION_ENTRIES = 64,
  CREATE_ORDERS = 33,
  CREATE_SKILL_LEVELS = 5,
  CREATE_THROTTLE_PRESETS = 10,
  CREATE_SPACINGS = 10,
};

struct KsMissionHeader {
  uint16_t spare0;
  uint16_t timeLimit;  // minutes, 0 means 20
  uint16_t flags;      // 1: an ejected pilot is always rescued; 4: track the surface cells' damage
  uint16_t backdropSeed;
  uint16_t surfaceMode;  // nonzero: a battle-station surface mission (low byte)
  char text[3][64];      // shown when the goals are complete
  uint16_t flightGroupCount;
  uint16_t objectCount;
};
static_assert(sizeof(KsMissionHeader) == CREATE_HEADER_BYTES, "mission header is 206 bytes");
static_assert(offsetof(KsMissionHeader, text) == 10, "mission header layout");
static_assert(offsetof(KsMissionHeader, flightGroupCount) == 202, "mission header layout");

struct KsMissionFlightGroup {
  char name[16];
  char craftText[16];    // given to every craft of the group
  char specialText[16];  // given instead to the special craft
  int16_t specialCraft;  // its ordinal
  uint16_t craftType;    // position in the mission type list, 0 no craft
  uint16_t sideOverride;  // 0 the definition's side, else side + 1
  uint16_t status;        // 1 no warheads, 2 half, 3 shields down, 4 shields halved; 10 and up a variant type
  uint16_t craftCount;    // per wave
  uint16_t waves;         // further waves
  uint16_t arrivalEvent;  // 0..6
  uint16_t arrivalDelay;  // delay code
  int16_t eventGroup;     // the group the event refers to, -1 none
  int16_t mothershipGroup;
  uint16_t hyperspace;  // nonzero: arrives by hyperspace, 0 from the mothership
  uint16_t departure;
  int16_t pointX[CREATE_POINTS], pointY[CREATE_POINTS], pointZ[CREATE_POINTS];  // mission units
  uint16_t pointEnabled[CREATE_POINTS];
  uint16_t formation;
  uint16_t player;  // 0 not the player's group, else the player's ordinal + 1
  uint16_t aiSkill;
  uint16_t order;
  uint16_t orderParameter;
  uint16_t markings;
  uint16_t aiWord;
  uint16_t goal;
  int16_t targetGroup1, targetGroup2;
};
static_assert(sizeof(KsMissionFlightGroup) == CREATE_GROUP_BYTES, "flight group is 148 bytes");
static_assert(offsetof(KsMissionFlightGroup, craftType) == 50, "flight group layout");
static_assert(offsetof(KsMissionFlightGroup, status) == 54, "flight group layout");
static_assert(offsetof(KsMissionFlightGroup, arrivalEvent) == 60, "flight group layout");
static_assert(offsetof(KsMissionFlightGroup, pointX) == 72, "flight group layout");
static_assert(offsetof(KsMissionFlightGroup, pointEnabled) == 114, "flight group layout");
static_assert(offsetof(KsMissionFlightGroup, player) == 130, "flight group layout");
static_assert(offsetof(KsMissionFlightGroup, goal) == 142, "flight group layout");

struct KsMissionFileObject {
  uint8_t spare0[50];
  uint16_t type;   // position in the mission type list
  uint16_t spare52;
  uint16_t flags;  // bits 2-3 the object's flags; bits 0-1 a mine field's layout
  uint16_t count;
  int16_t x, y, z;  // a backdrop's z: its direction bucket 0..5
  uint16_t orient[3];  // low bytes used
};
static_assert(sizeof(KsMissionFileObject) == CREATE_FILE_OBJECT_BYTES, "object record is 70 bytes");
static_assert(offsetof(KsMissionFileObject, type) == 50, "object record layout");
static_assert(offsetof(KsMissionFileObject, x) == 58, "object record layout");
static_assert(offsetof(KsMissionFileObject, orient) == 64, "object record layout");

struct KsFlightGroupState {
  uint8_t created;
  uint8_t wavesLeft;
  uint16_t arrivalDelay;  // seconds still to wait
  uint8_t arrivalPending;
  uint8_t createdByte;  // 0 each time the group is created
  uint16_t startPoint;  // 0x8000 | 0, 4 or 5
  uint8_t craftCreated;
  uint8_t craftDeparted;
  uint8_t craftDepartedOther;
  uint8_t specialDeparted;
  uint8_t craftCapturedAway;
  uint8_t specialCapturedAway;
  uint8_t craftBoarded;
  uint8_t specialBoarded;
  uint8_t craftDestroyed;
  uint8_t specialDestroyed;
  uint8_t craftIdentified;
  uint8_t specialIdentified;
};
static_assert(sizeof(KsFlightGroupState) == 20, "flight group state is 20 bytes");
static_assert(offsetof(KsFlightGroupState, craftCreated) == 8, "flight group state layout");

// The damage record of one battle-station surface cell.
struct KsSurfaceCellDamage {
  uint16_t key;
  uint8_t counters[8];
  uint8_t health[6];
};
static_assert(sizeof(KsSurfaceCellDamage) == 16, "surface cell record is 16 bytes");

struct KsGenusSlotRange {
  uint16_t first, end;  // end exclusive
};

// The mission.
extern KsMissionHeader g_missionHeader;
extern KsMissionFlightGroup g_missionFlightGroups[CREATE_FLIGHT_GROUPS];
extern KsFlightGroupState g_missionFlightGroupStates[CREATE_FLIGHT_GROUPS];
extern uint8_t g_backdropModelTypes[CREATE_BACKDROPS];
extern uint8_t g_backdropPackedDirections[CREATE_BACKDROPS];
extern uint16_t g_backdropPositiveYCount, g_backdropNegativeYCount, g_backdropPositiveXCount,
    g_backdropNegativeXCount, g_backdropPositiveZCount, g_backdropNegativeZCount;
// The backdrop lists above in the form the backdrops read them.
void create_ReadBackdropLists(Backdrp2Lists* out);
extern uint8_t g_missionAutoInspectedIff;
extern int32_t g_resolvedWorldX, g_resolvedWorldY, g_resolvedWorldZ;

// The table's slot ranges by genus, and the debris cursor (108..115).
extern const KsGenusSlotRange g_objectSlotRangeByGenus[16];
extern uint16_t g_nextDebrisObjectSlot;

// The spawn parameters of the craft being created.
extern uint16_t g_currentFlightGroupIdx;
extern int32_t g_spawnWorldX, g_spawnWorldY, g_spawnWorldZ;
extern int16_t g_spawnYaw, g_spawnPitch;
extern uint16_t g_spawnCraftOrdinal;
extern uint8_t g_spawnFormation, g_spawnFormationSpacing, g_spawnFromMothershipFlag, g_spawnOutOfHyperspaceFlag;
extern uint8_t g_spawnIffOverride, g_spawnStatus, g_spawnGroupAI, g_spawnLeaderObjIdx, g_spawnObjectKind;
extern uint8_t g_spawnObjectType, g_spawnedObjectIff, g_spawnGenusId;
extern KsCraftState* g_curCraft;

// The briefing's launch roster: the pilots flying this mission.
extern char g_PilotSlotNames[CREATE_ROSTER][24];
extern uint8_t g_pilotSlotFlightGroupIndices[CREATE_ROSTER];
extern uint8_t g_pilotSlotCraftIndices[CREATE_ROSTER];
extern uint16_t g_pilotSlotSkillValues[CREATE_ROSTER];
extern uint8_t g_PilotObjectRefs[CREATE_ROSTER];  // each rostered pilot's slot, 255 none

// Creation tables.
extern const uint16_t g_aiSkillValueQ16ByLevel[CREATE_SKILL_LEVELS];
extern const uint16_t g_aiThinkIntervalBySkill[CREATE_SKILL_LEVELS];
extern const uint8_t g_orderLeaderPlanId[CREATE_ORDERS];
extern const uint8_t g_orderFollowerPlanId[CREATE_ORDERS];
extern const uint16_t g_aiThrottleByPreset[CREATE_THROTTLE_PRESETS];
extern const int16_t g_formationVerticalSpacing[CREATE_SPACINGS];
extern const int16_t g_formationHorizontalSpacing[CREATE_SPACINGS];
extern const int16_t g_formPosX[CREATE_FORMATION_ENTRIES], g_formPosY[CREATE_FORMATION_ENTRIES],
    g_formPosZ[CREATE_FORMATION_ENTRIES];

// The mission start's state of the rest of the flight.
extern uint16_t g_targetHighlightObjectAndBlinkBits;
extern uint8_t g_hyperspaceAbortAndCollisionsAllowed;
extern uint8_t g_textureCacheFlushPending;
extern uint16_t g_readyMessageQueueCount;
extern uint16_t g_messageDynamicStringCursor;
extern uint8_t g_missionCheatOptionsUsed;
extern KsSurfaceCellDamage g_surfaceCellDamageStates[CREATE_SURFACE_CELLS];
extern uint8_t g_surfaceSpecialTargetHit;
extern uint16_t g_surfaceGoalCellKeys[4];
extern uint8_t g_surfaceGoalCellHashSlots[4];
extern uint8_t g_trenchSpecialCellVoicePlayed;
extern uint8_t g_surfaceVictoryExitSecond;
extern KsFlightObject g_grimholdRenderObject;
extern KsCraftState g_grimholdRenderCraft;

// What the parts of the making share (create_table, create_mission,
// create_craft, create_groups).
enum : uint16_t {
  CREATE_NO_SLOT = 255,
  CREATE_COMPONENT_GENUS = 10,
};
struct KsCraftTypeDef;
struct KsModelTypeInfo;
uint16_t create_draw(void);  // the game's generator, taken as a 16-bit number
// Lookups by numbers a mission file gives: a type past the type table
// reads a zeroed row, an unknown craft definition a zeroed definition.
const KsModelTypeInfo* create_typerow(uint16_t type);
uint8_t create_typegenus(uint16_t type);
const KsCraftTypeDef* create_definition(int32_t definition);
KsCraftState* create_craftof(const KsFlightObject& object);  // the craft state an object points at, or null
// A slot about to be handed out: its motion integration and render object
// start again, without owner or effect scale.
void create_resetslot(uint16_t slot);
