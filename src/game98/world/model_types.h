// The 1998 flight's per-type tables: one row per object type (0 to 210) with
// the type's art listing, model flags, size and loaded art, the loaded art
// handles by type, and the model bounds of the craft definitions. The rows
// start as fixed data of the program; the species loader fills in the art
// and the model sizes for a flight, and the object-type interface rebuilds
// the rows while a DOS flight is selected.
//
// Of each row the fixed data here gives the species listing (listing flag,
// list and line), the model flags, the bounds slot, the kind and genus of a
// new object of the type (type bytes 2 and 3), the targetable mark and the
// size of each image-set type (the loader measures only models); the other
// bytes are the concern of the code that reads them. The craft
// definitions, HUD ship identifiers and mission craft types that go with
// these rows are the species module's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/edition/flight_types.h"

enum : uint32_t {
  MODEL_TYPES_COUNT = KS_FLIGHT_TYPES_1998_COUNT,  // 211
  MODEL_TYPES_BOUNDS = KS_FLIGHT_TYPES_CRAFT_DEFS,  // 69 bounds slots
  MODEL_TYPES_NO_BOUNDS = 255,
};

// Listing flags (the row's first byte).
enum : uint8_t { MODEL_TYPES_LISTED = 0x02 };  // the type has a line in a species list

// Type flags (the row's marks byte).
enum : uint8_t {
  MODEL_TYPES_TARGETABLE = 0x01,     // may be targeted and shown on the radar
  MODEL_TYPES_FLIGHT_OBJECT = 0x40,  // its records are flight objects (the craft types)
};

// Model flags (the row's second byte).
enum : uint8_t {
  MODEL_TYPES_OPT = 0x01,        // the art is an OPT model
  MODEL_TYPES_IMAGES = 0x02,     // the art is an image set
  MODEL_TYPES_RESIDENT = 0x08,   // loaded in every space flight
  MODEL_TYPES_REQUIRED = KS_FLIGHT_TYPES_REQUIRED,  // 0x10, by the current mission
  MODEL_TYPES_COURSE = 0x40,     // a proving-ground course object
  MODEL_TYPES_SURFACE = 0x80,    // a battle-station surface object
};

// The species lists a row can name.
enum : uint8_t {
  MODEL_TYPES_LIST_SPEC = 0,
  MODEL_TYPES_LIST_SPEC2 = 1,
  MODEL_TYPES_LIST_SPEC3 = 2,
  MODEL_TYPES_LIST_GRIMH = 3,
  MODEL_TYPES_LISTS = 4,
};

// A craft model's extent for the targeting box: the sizes halved `shift`
// times until none is above 640.
struct KsCraftModelBounds {
  uint16_t shift;
  uint16_t size_x, size_y, size_z;
};
static_assert(sizeof(KsCraftModelBounds) == KS_FLIGHT_TYPES_CRAFT_BOUNDS_BYTES, "a bounds record is four words");

extern KsModelTypeInfo g_modelTypeTable[MODEL_TYPES_COUNT];
extern uint16_t g_loadedModels[MODEL_TYPES_COUNT];  // the art handle of each type, 0 none
extern KsCraftModelBounds g_craftModelBounds[MODEL_TYPES_BOUNDS];

// The fields of a row by their role (the row's record names its bytes after
// what the object-type interface writes).
inline uint8_t ModelTypes_ListingFlags(const KsModelTypeInfo& row) { return row.kind; }
inline uint16_t ModelTypes_ArtHandle(const KsModelTypeInfo& row) { return (uint16_t)(row.model[0] | row.model[1] << 8); }
inline void ModelTypes_SetArtHandle(KsModelTypeInfo* row, uint16_t handle) {
  row->model[0] = (uint8_t)handle;
  row->model[1] = (uint8_t)(handle >> 8);
}
inline uint8_t ModelTypes_BoundsSlot(const KsModelTypeInfo& row) { return row.definition; }
inline uint8_t ModelTypes_List(const KsModelTypeInfo& row) { return row.tail[0]; }
inline uint8_t ModelTypes_Line(const KsModelTypeInfo& row) { return row.tail[1]; }

// Puts every row back to the program's fixed data, with no art, model
// sizes, bounds or mission bits.
void ModelTypes_Reset(void);
