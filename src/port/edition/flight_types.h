// Flight object types: the one place that knows which numbering of object
// types is in force. The 1998 flight code numbers its types 0 to 210 and keeps
// per-type tables; the DOS engine that flies the 1993 and 1994 editions
// numbers its model slots 0 to 119. This module translates between the two
// (112 pairs), answers the per-type questions that differ by edition, and,
// while a DOS flight is selected, rebuilds the 1998 per-type tables from the
// DOS model slots so that code written against the 1998 tables reads DOS data
// in the 1998 layout. Selecting the 1998 edition again restores the 1998
// tables from a copy taken once at start.
//
// The tables and the calls belong to the two flight engines, which hand them
// over through KsFlightTypes_Bind; a table or entry asked for while unbound
// stops the program naming it (the numbering alone reads no table).
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/storage/game_version.h"

enum : uint16_t {
  KS_FLIGHT_TYPES_1998_COUNT = 211,  // 1998 object types 0 to 210
  KS_FLIGHT_TYPES_DOS_COUNT = 120,   // DOS model slots 0 to 119
  KS_FLIGHT_TYPES_PAIRS = 112,       // mapped pairs between the two
  KS_FLIGHT_TYPES_CRAFT_DEFS = 69,   // rows of the 1998 craft definitions
  KS_FLIGHT_TYPES_DOS_CRAFT_DEFS = 19,
  KS_FLIGHT_TYPES_CRAFT_DEF_BYTES = 224,  // bytes of one craft definition row
  KS_FLIGHT_TYPES_CRAFT_BOUNDS_BYTES = 8,  // bytes of one craft model bounds record
  KS_FLIGHT_TYPES_MISSION_1998 = 112,     // mission craft types of the 1998 table
  KS_FLIGHT_TYPES_MISSION_DOS = 109,      // mission craft types of the DOS table
  KS_FLIGHT_TYPES_CATEGORIES = 24,        // statistics categories 0 to 23
  KS_FLIGHT_TYPE_NONE = 0xFFFF,           // no such type (also -1 in 16 bits)
  KS_FLIGHT_TYPES_REQUIRED = 0x10,        // model flag: required by the current mission
};

// One row of the 1998 per-type table. This module writes the fields named
// here; the 1998 flight code gives the other bytes their meaning.
struct KsModelTypeInfo {
  uint8_t kind;           // listing flags; rows with kind 0 are never loaded
  uint8_t flags;          // model flags (KS_FLIGHT_TYPES_REQUIRED among them)
  uint8_t class_pair[2];  // the object kind a new craft gets, and the genus (slot range)
  uint16_t size;          // the type's size in world units
  uint16_t extent;        // half the size
  uint8_t model[20];      // art handle and further model and detail fields
  uint8_t marks;          // bit 0: targetable
  uint8_t definition;     // row of the craft definitions, 255 for none
  uint8_t tail[2];        // species list and line
};
static_assert(sizeof(KsModelTypeInfo) == 32, "model type row is 32 bytes");
static_assert(offsetof(KsModelTypeInfo, size) == 4, "model type row layout");
static_assert(offsetof(KsModelTypeInfo, extent) == 6, "model type row layout");
static_assert(offsetof(KsModelTypeInfo, marks) == 28, "model type row layout");
static_assert(offsetof(KsModelTypeInfo, definition) == 29, "model type row layout");

// The 1998 flight code's per-type tables and the calls into its model code.
struct KsFlightTypesSim {
  KsModelTypeInfo* model_types;  // 211 rows
  uint8_t* craft_type_defs;      // 69 rows of KS_FLIGHT_TYPES_CRAFT_DEF_BYTES bytes
  uint32_t score_weight_offset;  // byte of a craft definition row holding its score weight
  uint8_t* craft_model_bounds;   // 69 model bounds records of KS_FLIGHT_TYPES_CRAFT_BOUNDS_BYTES bytes
  uint8_t* hud_ship_ids;         // 211 HUD ship identifiers by type, 0 none
  const uint8_t* craft_type_to_object_type;  // 112: mission craft type -> 1998 type
  // Forgets the object-type mesh cache and the model-bounds cache.
  void (*clear_model_caches)(void);
  // The cached mesh count of a type's model.
  int (*mesh_count)(uint16_t type);
};

// A DOS model slot as this module reads it.
struct KsFlightTypesDosSlot {
  uint8_t alias;  // non-zero: the slot shares the model of slot `flags`
  uint8_t flags;  // KS_FLIGHT_TYPES_REQUIRED among them
  uint8_t class_pair[2];
  uint16_t size;
  uint8_t component_count;  // explodable components
  uint8_t targetable;
};

// The DOS engine's asset and world selection, its model slots and its data.
struct KsFlightTypesDos {
  // Selects the model templates of the edition (2 the 1993 ones, else the
  // 1994 ones) and refills the 120 slots.
  void (*select_assets)(KsEditionId edition);
  // Selects the DOS battle-station surface tables (1) or the 1998 ones (0).
  void (*select_world)(int dos);
  // Zeroes the engine's ion-exhaustion repair timer and health.
  void (*reset_ion_exhaustion)(void);
  // Reads slot 0 to 119 into *out; 0 above 119.
  int (*read_slot)(uint16_t slot, KsFlightTypesDosSlot* out);
  void (*write_slot_flags)(uint16_t slot, uint8_t flags);
  const uint8_t* craft_definitions;    // 19 rows of KS_FLIGHT_TYPES_CRAFT_DEF_BYTES bytes
  const uint8_t* score_weights;        // 24, by statistics category
  const uint8_t* mission_model_types;  // 109: mission craft type -> DOS slot
};

// Hands over the engines' tables and calls; null for both unbinds. A binding
// made while DOS types are in force first restores the 1998 tables of the
// old binding; the module then starts afresh under the 1998 numbering and
// saves the new tables' contents at the next Init or Select.
void KsFlightTypes_Bind(const KsFlightTypesSim* sim, const KsFlightTypesDos* dos);
// The bound tables; null while unbound.
const KsFlightTypesSim* KsFlightTypes_SimTables(void);
const KsFlightTypesDos* KsFlightTypes_DosTables(void);

// Selection. Init builds the two maps and saves the 1998 tables, once; later
// calls do nothing. Select makes an edition's types the ones in force and
// returns 1, or 0 for an edition that is not 0, 1 or 2.
void KsFlightTypes_Init(void);
int KsFlightTypes_Select(KsEditionId edition);
KsEditionId KsFlightTypes_Selected(void);
int KsFlightTypes_Dos(void);  // 1 while the DOS numbering is in force

// Numbering. ObjectType turns a 1998 type into the number the active engine
// uses for it, CanonicalType the engine's number into the 1998 type,
// MissionType a mission file's craft type into the engine's number (0 past
// the end of the table). Under the DOS numbering an unmapped or out-of-range
// number gives KS_FLIGHT_TYPE_NONE; under the 1998 numbering the first two
// return their argument.
uint16_t KsFlightTypes_ObjectType(uint16_t type);
uint16_t KsFlightTypes_CanonicalType(uint16_t number);
uint16_t KsFlightTypes_MissionType(uint16_t craft_type);

// The pairing itself, whatever numbering is in force: the DOS slot of a 1998
// type and the 1998 type of a DOS slot (KS_FLIGHT_TYPE_NONE when unpaired).
uint16_t KsFlightTypes_PairedSlot(uint16_t type);
uint16_t KsFlightTypes_PairedType(uint16_t slot);

// Per-type queries; each takes the active engine's number.
int KsFlightTypes_Definition(uint16_t number);
int KsFlightTypes_StatisticsCategory(uint16_t number);
uint16_t KsFlightTypes_ScoreWeight(uint16_t category);
int KsFlightTypes_ProjectileIndex(uint16_t number);  // 0-7, or -1 for no projectile
int KsFlightTypes_ProjectileSound(uint16_t number);  // 4-11, or -1
int KsFlightTypes_IsWarhead(uint16_t number);
int KsFlightTypes_IsMine(uint16_t number);
int KsFlightTypes_IsFlybyCraft(uint16_t number);
int KsFlightTypes_Targetable(uint16_t number);
uint8_t KsFlightTypes_ModelFlags(uint16_t number);
void KsFlightTypes_SetModelFlags(uint16_t number, uint8_t flags);
// The models a mission needs: the mission loader clears the mark on every
// model and then marks those of its craft.
void KsFlightTypes_ClearRequiredModels(void);
void KsFlightTypes_RequireModel(uint16_t number);
int KsFlightTypes_ComponentCount(uint16_t number);
