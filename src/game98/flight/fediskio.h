// The flight code's file access: one open stream at a time, names in the
// 1998 edition's own spelling (":" the disc folder, ";" or "+" the data
// folder), block and 64-byte transfers, the two fatal file messages and two
// loaders that read a whole file into memory: plain files (fonts, the
// palette pack) and cockpit data files of 0xFF-terminated records. On top of
// them the species loader, which loads the art of every object type a
// flight can show.
//
// A fatal error raises the program's fatal request, which ends the run at
// the end of the frame; the call that raised it returns its failure result.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/frontend/pilot.h"
#include "ostrel/files/vfs.h"

enum : uint32_t {
  FEDISKIO_NAME_CAPACITY = 256,
  FEDISKIO_PIECE_SIZE = 64,
  FEDISKIO_LOAD_BLOCK = 512,
  FEDISKIO_BUFFERED_LIMIT = 65535,  // bytes one buffered transfer may move
  FEDISKIO_PANEL_SPRITE_COUNT = 174,
};

enum : int16_t {
  FEDISKIO_NOT_ENOUGH_MEMORY = 0,
  FEDISKIO_FILE_MISSING = 1,
};

// The path formed by the last open.
extern char g_fileName[FEDISKIO_NAME_CAPACITY];
// The layer's one stream; null while no file of this layer is open.
extern OstrelVfsFile* g_stream;
// 1 when the last block transfer moved fewer bytes than asked, else 0.
extern int16_t g_fileBlockError;
extern const char* const g_diskFatalErrorMessages[2];

// The cockpit record loader's output: where the next record byte goes (the
// cockpit code points it into the panel sprite buffer before a panel loads)
// and the start of each loaded record.
extern uint8_t* g_hudPanelSpriteDataWriteCursor;
extern uint8_t* g_hudPanelSpriteDataByIndex[FEDISKIO_PANEL_SPRITE_COUNT];

// The flight fonts' buffers and their memory handles, as the flight buffers'
// set-up allocates them: a whole-file load into one of them registers the
// file as that font for the modern renderer.
struct FeDiskIoFontBuffers {
  const void* tiny;
  uint16_t tiny_handle;
  const void* micro;
  uint16_t micro_handle;
};
void fediskio_SetFontBuffers(const FeDiskIoFontBuffers* fonts);  // null: none

// Opens `name` with mode "rb", "wb", "r" or "ab" into g_stream: 1 when open.
// On failure 0; with `fatal_if_missing` set the failure is fatal error 1.
int fediskio_tryopenfile(const char* name, const char* mode, int16_t fatal_if_missing);
// Closes g_stream; a nonzero flag removes a file whose writing failed.
// Nonzero when the stream had failed or closing it failed.
int32_t fediskio_tryclosefile(int16_t remove_on_failure);

// Whole-item transfers: the count when every item moved, else 0.
size_t fediskio_readfileblock(void* destination, size_t item_size, size_t item_count, OstrelVfsFile* stream);
size_t fediskio_writefileblock(const void* source, size_t item_size, size_t item_count, OstrelVfsFile* stream);
// Transfers of size x count bytes (at most 65,535) in pieces of 64: 1 when
// every piece was complete, else 0.
int16_t fediskio_ReadFileBlockBuffered(void* destination, uint16_t item_size, uint16_t item_count,
                                       OstrelVfsFile* stream);
int16_t fediskio_WriteFileBlockBuffered(const void* source, uint16_t item_size, uint16_t item_count,
                                        OstrelVfsFile* stream);

// Shows message 0 or 1 with the last path storage tried and raises the
// fatal request.
void fediskio_fatalerror(int16_t message);

// Reads the whole file into `destination`, which holds `capacity` bytes:
// the number of bytes read. A file that is missing or larger than the
// capacity is fatal error 1 with `fatal_if_missing` set; either way it
// answers -1 and the destination is left alone.
int32_t fediskio_readfiletofarmemory(const char* name, void* destination, uint32_t capacity,
                                     int16_t fatal_if_missing);

// Loads `count` records of a cockpit data file, after skipping `skip` of
// them, to g_hudPanelSpriteDataWriteCursor, each with its 0xFF terminator
// and its start in g_hudPanelSpriteDataByIndex from entry `first` on.
// `capacity` is the number of bytes free at the cursor. 1 when loaded; a
// missing file, or records that do not fit the bytes or the table, are
// fatal error 1 and answer 0.
int fediskio_loadbufferdata(const char* name, int first, int count, int skip, size_t capacity);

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

// What the loaders reach outside the file layer: the model runtime and mesh
// queries, the renderer's pools and palette conversions, and the flight
// state that decides which art a flight needs. An empty entry leaves its
// step out (a model that cannot be loaded keeps handle 0; a query reads 0).
struct FeDiskIoLinks {
  uint16_t (*load_model)(const char* path);  // the runtime model's handle, 0 on failure
  int32_t (*model_max_extent)(int32_t type);
  int32_t (*model_size_x)(int32_t type);
  int32_t (*model_size_y)(int32_t type);
  int32_t (*model_size_z)(int32_t type);
  void (*reset_pool_capacities)(void);    // the edge-flag and vertex-remap pools back to 0
  void (*allocate_render_buffers)(void);  // the renderer's work pools for the loaded art
  // Converts the 24-bit palettes of a loaded image set in place, into the
  // tail behind the file's bytes: palette indices or 16-bit colours. `size`
  // is the bytes of the set's buffer, tail included.
  void (*convert_palettes_8bpp)(void* image_set, uint32_t size);
  void (*convert_palettes_16bpp)(void* image_set, uint32_t size);
  int (*surface_mode)(void);   // the flight takes place over the battle-station surface
  int (*course_active)(void);  // the proving-ground course runs
  // The flight buffers and fonts: the rotated sprites' destination, the
  // flight palette (256 6-bit triples) and the text's 16-bit palette (256
  // entries), the palette shown at the current brightness, and the flight
  // text output.
  void (*set_rotated_sprite_buffer)(void* buffer, size_t bytes);  // null and 0 when freed
  uint8_t* (*software_palette)(void);
  uint16_t* (*text_palette)(void);
  void (*unblank)(void);
  void (*set_back_color)(int colour);
  void (*set_font_size)(int size);  // 1 large, 2 small
  void (*set_bound)(int left, int top, int right, int bottom);
  void (*set_text_color)(int colour);
  void (*set_drop_shadow)(int colour, int on);
  void (*set_cursor)(int x, int y);
  void (*out_string_center)(const char* text);
  int (*line_height)(void);  // of the selected font
  // The mission's resources: the colour lookup table built from palette
  // entries first..end-1, the palette entry nearest a 6-bit triple, the
  // object types' mesh cache.
  void (*build_palette_lut)(uint8_t* table, int first, int end);
  int (*nearest_palette_index)(const uint8_t* triple, const uint8_t* palette, int first, int end);
  void (*build_mesh_cache)(void);
  // The flight's sound effects, loaded from a resource library and unloaded.
  void (*load_effects)(const char* path, int32_t type);
  void (*unload_effects)(void);
  // The end of a flight: the cockpit's resource handles and the renderer's
  // work pools.
  void (*free_cockpit_resources)(void);
  void (*free_render_buffers)(void);
};
void fediskio_Bind(const FeDiskIoLinks* links);  // null: none
const FeDiskIoLinks* fediskio_Links(void);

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
// Flight buffers, fonts and resources: set up when a flight begins (buffers,
// palette pack, fonts, the loading text and the blast sounds), completed
// when its mission's resources load (colour lookup table, object art,
// background colour) and freed when it ends.

enum : uint32_t {
  FEDISKIO_TINY_FONT_BYTES = 33000,
  FEDISKIO_MICRO_FONT_BYTES = 14356,
  FEDISKIO_PANEL_SPRITE_BYTES = 204800,
  FEDISKIO_REPLAY_BUFFER_BYTES = 13312,
  FEDISKIO_RENDER_LIST_BYTES = 2880,
  FEDISKIO_PALETTE_PACK_BYTES = 576,  // 192 triples for entries 64 to 255
  FEDISKIO_LUT_BYTES = 65536,         // one palette index per 5-6-5 colour
};

// The buffers, each a flight memory handle and the address it is held at
// (0 and null between flights).
extern uint16_t g_flightTinyFontHandle;
extern uint8_t* gTinyFntBuf;
extern uint16_t g_flightMicroFontHandle;
extern uint8_t* gMicroFntBuf;
extern uint16_t g_flightOffscreenBufferHandle;
extern uint8_t* g_flightOffscreenBuffer;
extern uint16_t g_flightAuxBufferHandle;
extern uint8_t* g_flightAuxBuffer;
extern uint8_t* g_FileLoadBuffer;  // the auxiliary buffer
extern uint16_t g_hudPanelSpriteDataHandle;
extern uint8_t* g_hudPanelSpriteDataBuffer;
extern uint16_t g_replayBufferHandle;
extern uint8_t* g_ReplayBufferStart;
extern uint16_t g_renderObjectListHandle;
extern uint8_t* g_renderObjectListEntries;

// The colour lookup table of 8-bit flight displays.
extern uint8_t* g_rgb565ToPaletteIndexLut;
extern uint8_t g_rgb565ToPaletteIndexStorage[FEDISKIO_LUT_BYTES];
// The background colour's palette index (the software frame's), which the
// resources also give the text layer's background bypass colour.
extern uint8_t g_flightBackgroundPaletteIndex;
extern int32_t g_loadingModel;  // 1 while the object art loads
// The folder of the flight's resource libraries.
extern const char* g_flightResourcePrefix;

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
// The pilot record after a flight

// What one flown object's pilot brings home, as the flight keeps it.
struct FediskioFlightState {
  uint8_t course_mode;    // a training course was flown
  uint8_t course_craft;   // its craft, from 1
  uint8_t course_level;   // the level reached, from 1
  uint32_t mission_score; // the runtime state's score (the course score on a course)
  uint8_t mission_kind;   // 1 historic combat, 3 tour
  uint8_t fate;           // 0 killed, 1 captured, 2 rescued, 3 returned
  uint8_t outcome;        // 1 success
  uint8_t surface_mode;   // the battle-station surface mission
  uint8_t cheats_used;
  uint8_t player;         // the object is the player's
  PilotTallies tallies;   // its craft's, with the counts of the side it flew for
};

// What the update reads of the running flight; the application fills it
// once the simulation exists. Without it no pilot record is updated.
struct FediskioPilotLinks {
  int (*update_allowed)(void);        // the flight display is up and no recording plays back
  uint8_t* (*pilot_objects)(void);    // the 16 pilot slots' objects, 255 for none
  const char* (*pilot_name)(int slot);  // up to 24 characters
  int (*read_flight)(uint16_t object, FediskioFlightState* out);  // 0: nothing known of it
  void (*read_news)(PilotNews* out);  // the runtime state's announcements and score
  void (*write_news)(const PilotNews* news);
};
void fediskio_BindPilotLinks(const FediskioPilotLinks* links);  // null: none
const FediskioPilotLinks* fediskio_PilotLinks(void);
// The pilot slot's object (255 for none or without the flight).
uint8_t fediskio_pilotobject(int slot);

// Adds the flight of `object` to its pilot's file: reads the file, applies
// the flight (pilot_ApplyFlight), tells the debriefing through the runtime
// state and writes the file back whole (not for the player after cheats).
// 1 when the slot was handled; 0 when nothing was done: no slot flies the
// object, the file is not a pilot file, its indexes are out of range
// (logged), or it could not be saved (the old file is kept and the fatal
// file error raised).
int fediskio_updatepilotrecord(uint16_t object, int status, int craft_lost);
