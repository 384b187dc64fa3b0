// The DOS engine's 120 model slots: each pairs the edition's fixed per-model
// template with what the catalogue loader found for the model. Holders never
// keep raw pointers into the engine's buffers across frames: they keep a
// Dos94AssetRef (buffer, byte range and the store's generation) and resolve
// it when they need the bytes, so a reference taken before the store was
// released resolves to nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/edition/flight_types.h"

enum : uint32_t {
  DOS94_MODEL_SLOTS = 120,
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

struct Dos94DecodedModel;

struct Dos94ModelSlot {
  // The template fields, copied from the selected edition's row.
  uint8_t alias;     // 1: shares the model of the slot named by `flags`
  uint8_t flags;     // model flags; 0x10 required by the mission
  uint8_t category;  // with `klass`, the class pair of the host's type table
  uint8_t klass;
  uint16_t size;
  const Dos94ComponentState* components;
  uint8_t componentStates;
  uint8_t damageableComponents;
  const uint8_t* remap;  // 16-byte colour remap, or none
  uint8_t targetable;
  // What the catalogue loader found.
  Dos94AssetRef entry;
  Dos94AssetRef alternate;
  Dos94DecodedModel* decoded;
  uint8_t type[5];  // archive entry type as read, then 0
  char name[9];     // entry name as stored, then 0
};
static_assert(offsetof(Dos94ModelSlot, components) == 8, "model slot layout");
static_assert(offsetof(Dos94ModelSlot, remap) == 24, "model slot layout");
static_assert(offsetof(Dos94ModelSlot, entry) == 40, "model slot layout");
static_assert(offsetof(Dos94ModelSlot, decoded) == 88, "model slot layout");
static_assert(offsetof(Dos94ModelSlot, name) == 101, "model slot layout");
static_assert(sizeof(Dos94ModelSlot) == 112, "model slot is 112 bytes");

// Slot 0..119, or null above.
Dos94ModelSlot* Dos94Assets_Model(uint32_t slot);

// The DOS engine's mission craft types (a mission file's craft type -> model
// slot) and the kill score weight of each statistics category.
extern const uint8_t Dos94_missionModelTypes[KS_FLIGHT_TYPES_MISSION_DOS];
extern const uint8_t Dos94_scoreWeights[KS_FLIGHT_TYPES_CATEGORIES];
// The model slots and tables as the object-type interface binds them. The
// engine's own calls (the edition's templates, its battle-station tables,
// its ion repair state) and its craft definitions join it with the engine.
KsFlightTypesDos Dos94Assets_FlightTypes(void);
// The DOS assets in use: 0 the 1994 edition's, 2 the 1993 edition's (the
// edition whose object types are in force).
int32_t Dos94Assets_Version(void);
