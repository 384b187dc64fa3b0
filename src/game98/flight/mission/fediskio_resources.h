// The flight's loads over the file access: the species loader, which loads
// the art of every object type a flight can show, and the flight's buffers,
// fonts and resources: set up when a flight begins (buffers, palette pack,
// fonts, the loading text and the blast sounds), completed when its
// mission's resources load (colour lookup table, object art, background
// colour) and freed when it ends.
//
// A fatal error raises the program's fatal request (fediskio_fatalerror).
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/world/fediskio.h"

// ---------------------------------------------------------------------------
// Craft species: the art of the object types a flight can show, named by the
// lines of four species lists (ivfiles\<list><320|640>.LST), each line an
// OPT model or an image set.

enum : uint32_t {
  FEDISKIO_SPECIES_LISTS = 4,
  FEDISKIO_LIST_LINE_CAPACITY = 256,  // a list is read 255 characters at a time
  FEDISKIO_LIST_LINES = 256,          // lines 0 to 255 can be named
  FEDISKIO_IMAGESET_HEADER = 52,      // bytes of an image set's header
  FEDISKIO_IMAGE_RECORD = 44,         // bytes of an image record
  FEDISKIO_MODEL_BOUNDS_LIMIT = 640,  // a bounded size above this is halved
};

// The list base names in the order they are read: SPEC, SPEC2, SPEC3, GRIMH.
extern const char g_speciesListNames[FEDISKIO_SPECIES_LISTS][9];

// Loads the art of every type the coming flight needs into its row of the
// object-type table and g_loadedModels, measures the loaded models and lets
// the renderer size its pools. Needs the display mode and depth, the
// mission's required-model bits and the flight's surface and course modes.
// A missing list or image set, an image set whose offsets or counts leave
// the file, or memory that runs out is a fatal file error; the loader then
// stops.
void fediskio_loadspecies(void);
// Stores a loaded OPT type's size and half size, and with a bounds slot
// below 69 the model's bounds in that slot.
void fediskio_fillinspec(uint8_t bounds_slot, int32_t type);

// ---------------------------------------------------------------------------
// Flight buffers, fonts and resources

// Allocates the buffers, loads the palette pack and the fonts, writes the
// loading text and loads the blast sounds. Memory that runs out, a missing
// palette pack or font, or one that does not fit its buffer is a fatal file
// error; nothing after it runs.
void fediskio_Init_Buffers_and_Fonts(void);
// The colour lookup table (8-bit displays), the object art and the
// background colour: returns the background's palette index.
uint8_t fediskio_InitResources(void);
// Frees everything of the two steps and the object art.
void fediskio_FreeFlightHandles(void);
