// The 1998 flight code's craft tables and its two lookups on the object
// types (the spec_ calls): one craft definition per craft kind (69 rows of
// 224 bytes), the HUD ship identifier of each type and the list of craft
// types a mission file may name. With the type rows and the craft model
// bounds of the model-type tables they are what the object-type interface
// of the port reads and, during DOS flights, rewrites (KsFlightTypes_Bind).
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"

enum : uint32_t {
  SPECIES_TYPES = KS_FLIGHT_TYPES_1998_COUNT,
  SPECIES_CRAFT_DEFS = KS_FLIGHT_TYPES_CRAFT_DEFS,
  SPECIES_MISSION_TYPES = KS_FLIGHT_TYPES_MISSION_1998,
  SPECIES_DEF_HARDPOINTS = 12,
  SPECIES_NO_DEFINITION = 255,
};

struct KsCraftHardpointDef {
  int16_t x, y, z;  // launch offset in the craft's local axes
  uint8_t capacity;
  uint8_t spare7;
};

// One craft definition (224 bytes). Fields the flight reads carry a name;
// the spans between them are left to the parts that will give them meaning.
struct KsCraftTypeDef {
  char name[34];  // the short name, zero-terminated
  uint8_t defaultSide;
  uint8_t scoreWeight;  // the kill score of the craft kind
  uint8_t engineCount;  // 1, 2 or 4
  uint8_t spare37[3];
  int16_t frontShield, rearShield;
  int16_t spare44;
  int16_t hullStrength;
  int16_t systemFailureThreshold;
  int16_t maxSpeed;
  uint16_t acceleration;  // per second
  uint16_t deceleration;  // fraction
  int16_t headingRate;    // the steering rates a new craft starts with
  uint16_t bankFactor;    // fraction, 0 for craft that do not bank
  int16_t rollRate;
  int16_t pitchRate;
  uint16_t maxRollRate;
  uint16_t pushDecay;  // the most push applied per second
  uint8_t spare68[9];
  uint8_t weaponType[4];  // projectile type of each weapon system, 0 none
  uint8_t weaponFirst[4];
  uint8_t weaponLast[4];
  uint8_t weaponLinks[4];  // guns of the system
  uint8_t weaponKind[4];   // kind 2 systems are turrets
  uint8_t launcherType[2];
  uint8_t launcherFirst[2];
  uint8_t launcherLast[2];
  uint8_t spare103[3];
  KsCraftHardpointDef hardpoint[SPECIES_DEF_HARDPOINTS];
  uint8_t spare202[10];
  int16_t launchX, launchY, launchZ;  // a mothership's launch bay and the point it aims at
  int16_t aimX, aimY, aimZ;
};
static_assert(sizeof(KsCraftTypeDef) == KS_FLIGHT_TYPES_CRAFT_DEF_BYTES, "craft definition is 224 bytes");
static_assert(offsetof(KsCraftTypeDef, defaultSide) == 34, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, engineCount) == 36, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, frontShield) == 40, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, hullStrength) == 46, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, maxSpeed) == 50, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, headingRate) == 56, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, bankFactor) == 58, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, rollRate) == 60, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, pitchRate) == 62, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, pushDecay) == 66, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, weaponType) == 77, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, weaponLinks) == 89, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, weaponKind) == 93, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, launcherType) == 97, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, launcherLast) == 101, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, hardpoint) == 106, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, launchX) == 212, "craft definition layout");
static_assert(offsetof(KsCraftTypeDef, aimX) == 218, "craft definition layout");

extern KsCraftTypeDef g_craftTypeDefs[SPECIES_CRAFT_DEFS];
extern uint8_t g_objectTypeHudShipIds[SPECIES_TYPES];
// Mission craft type -> 1998 object type.
extern const uint8_t g_craftTypeToObjectType[SPECIES_MISSION_TYPES];

// The tables and model-code calls as the object-type interface binds them.
KsFlightTypesSim spec_typetables(void);

// The craft definition of a type, and the statistics category of its kills.
int32_t spec_getspecnum(uint16_t type);
int32_t spec_getstatisticscategory(uint16_t type);
// The row of a definition number, null past the table.
KsCraftTypeDef* spec_definition(int32_t definition);

// A definition's name field holds its short name (the target display's),
// zero-terminated, and may hold its long name (the messages') after that
// terminator. The long name is the short one where the row holds none.
const char* spec_longname(const KsCraftTypeDef* def);
// Writes both names into the field, the long one cut to what is left of it.
void spec_setnames(KsCraftTypeDef* def, const char* short_name, const char* long_name);
