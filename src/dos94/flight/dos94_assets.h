// The DOS engine's asset store and its 120 model slots.
//
// Every byte the engine loads from a DOS installation (catalogue entries,
// decoded model tables, the resident meshes) lives in one small store of
// heap buffers that is released as a whole. Holders never keep raw pointers
// into the store across frames: they keep a Dos94AssetRef (buffer, byte range
// and the store's generation) and resolve it when they need the bytes, so a
// reference taken before a release resolves to nothing. Each model slot pairs
// the selected edition's fixed template row with what the catalogue loader
// (dos94_models) found for the model. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/files/vfs.h"
#include "port/edition/flight_types.h"

enum : uint32_t {
  DOS94_MODEL_SLOTS = 120,
  DOS94_ASSET_BUFFERS = 360,
  DOS94_EXPANSION_SLOT = 118,
};

// Model flags of a template row whose alias byte is 0.
enum : uint8_t {
  DOS94_MODEL_POLYGON = 0x01,   // "CPLX"/"CRFT" entry; clear: "BMAP"/"BTMP"
  DOS94_MODEL_BITMAP = 0x02,    // a bitmap model with an archive entry
  DOS94_MODEL_ALWAYS = 0x08,    // needed whenever its other conditions hold
  DOS94_MODEL_REQUIRED = 0x10,  // needed by the mission (set at run time)
  DOS94_MODEL_NOT_SURFACE = 0x20,
  DOS94_MODEL_COURSE_ONLY = 0x40,
  DOS94_MODEL_SURFACE_ONLY = 0x80,
};

struct Dos94AssetRef {
  int32_t generation;  // 0 never names a live generation
  uint16_t buffer;     // below 360
  uint64_t offset;
  uint64_t size;
};
static_assert(sizeof(Dos94AssetRef) == 24, "asset reference is 24 bytes");
static_assert(offsetof(Dos94AssetRef, offset) == 8, "asset reference layout");

struct Dos94ComponentState {
  const uint16_t* script;  // state script codes
  uint16_t length;
  uint8_t children;  // row 0 of a craft: further shape components (1..8)
  uint8_t root;      // 1 on row 0 of a craft
  uint8_t zero;
  uint8_t one;
  float value;
  int16_t word;
};
static_assert(sizeof(Dos94ComponentState) == 24, "component state row is 24 bytes");
static_assert(offsetof(Dos94ComponentState, value) == 16, "component state row layout");

// One row of an edition's fixed per-model table.
struct Dos94ModelTemplate {
  uint8_t alias;     // 1: shares the model of the slot named by `flags`
  uint8_t flags;     // model flags; for an alias row the slot it shares
  uint8_t category;  // with `klass`, the class pair of the host's type table
  uint8_t klass;
  uint16_t size;
  const Dos94ComponentState* components;
  uint8_t componentStates;
  uint8_t damageableComponents;
  const uint8_t* remap;  // 16-byte colour remap, or none
  uint8_t targetable;
};

struct Dos94DecodedModel;

struct Dos94ModelSlot {
  // The template fields, copied from the selected edition's row.
  uint8_t alias;
  uint8_t flags;
  uint8_t category;
  uint8_t klass;
  uint16_t size;
  const Dos94ComponentState* components;
  uint8_t componentStates;
  uint8_t damageableComponents;
  const uint8_t* remap;
  uint8_t targetable;
  // What the catalogue loader found.
  Dos94AssetRef entry;
  Dos94AssetRef alternate;  // never filled; readers fall back to `entry`
  Dos94DecodedModel* decoded;
  uint8_t type[5];  // archive entry type as read, then 0
  char name[9];     // entry name as stored, then 0
};
static_assert(offsetof(Dos94ModelSlot, components) == offsetof(Dos94ModelTemplate, components), "template head");
static_assert(offsetof(Dos94ModelSlot, remap) == offsetof(Dos94ModelTemplate, remap), "template head");
static_assert(offsetof(Dos94ModelSlot, targetable) == offsetof(Dos94ModelTemplate, targetable), "template head");
static_assert(offsetof(Dos94ModelSlot, components) == 8, "model slot layout");
static_assert(offsetof(Dos94ModelSlot, remap) == 24, "model slot layout");
static_assert(offsetof(Dos94ModelSlot, entry) == 40, "model slot layout");
static_assert(offsetof(Dos94ModelSlot, decoded) == 88, "model slot layout");
static_assert(offsetof(Dos94ModelSlot, name) == 101, "model slot layout");
static_assert(sizeof(Dos94ModelSlot) == 112, "model slot is 112 bytes");

// The two editions' template tables, 120 rows each.
extern const Dos94ModelTemplate* const Dos94_modelTemplates;
extern const Dos94ModelTemplate* const Dos93_modelTemplates;

// --- The store -------------------------------------------------------------
// Each returns 1 on success and 0 without effect on failure.
int Dos94Assets_Allocate(uint64_t size, Dos94AssetRef* out);
int Dos94Assets_Read(OstrelVfsFile* stream, uint64_t size, Dos94AssetRef* out);
// The first byte of the range, or null for a stale or out-of-range reference.
uint8_t* Dos94Assets_Data(Dos94AssetRef ref);
// Narrows *ref in place to `size` bytes from `offset` and copies it to *out.
int Dos94Assets_Subview(Dos94AssetRef* ref, uint64_t offset, uint64_t size, Dos94AssetRef* out);
uint16_t Dos94Assets_BufferCount(void);
int32_t Dos94Assets_Generation(void);
// Sets the generation (0 is refused), so that tests can reach its wrap.
void Dos94Assets_SetGeneration(int32_t value);

// --- Slots and editions ------------------------------------------------------
// The selected asset edition as stored: 2 means the 1993 edition's templates
// and code paths; anything else (0, or 1 for a 1998 flight) the 1994 ones.
int32_t Dos94Assets_Version(void);
const Dos94ModelTemplate* Dos94Assets_Template(uint32_t index);
// Slot 0..119, or null above.
Dos94ModelSlot* Dos94Assets_Model(uint32_t slot);
void Dos94Assets_Select(int32_t edition);
void Dos94Assets_Reset(void);
void Dos94Assets_ReleaseModels(void);
int Dos94Assets_Alias(uint32_t slot, uint32_t source);
// "Kestra Data/RESOURCE/SPECIES.VRF" of the selected edition's installation.
OstrelVfsFile* Dos94Assets_OpenSpecies(void);
// The selected edition's year (1994 or 1993), for messages.
int Dos94Assets_Year(void);
// A file of the selected edition named in a message: its path in the
// player's installation folder, written into `out`, which is returned.
const char* Dos94Assets_FilePath(const char* name, char* out, size_t capacity);
// The model selection rule: the slot's flags wanted for a mission.
int Dos94Assets_Selected(uint8_t flags, int surface_mission, int course_mission);

// The DOS engine's mission craft types (a mission file's craft type -> model
// slot) and the kill score weight of each statistics category.
extern const uint8_t Dos94_missionModelTypes[KS_FLIGHT_TYPES_MISSION_DOS];
extern const uint8_t Dos94_scoreWeights[KS_FLIGHT_TYPES_CATEGORIES];
// The model slots and tables as the object-type interface binds them. The
// engine's battle-station tables, its ion repair state and its craft
// definitions join it with the engine.
KsFlightTypesDos Dos94Assets_FlightTypes(void);
