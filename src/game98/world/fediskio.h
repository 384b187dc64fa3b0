// The flight code's file access: one open stream at a time, names in the
// 1998 edition's own spelling (":" the disc folder, ";" or "+" the data
// folder), block and 64-byte transfers, the two fatal file messages and two
// loaders that read a whole file into memory: plain files (fonts, the
// palette pack) and cockpit data files of 0xFF-terminated records. Also the
// flight's buffers and their memory handles, which the renderer and the
// cockpit draw into; the flight's loads (flight/mission/fediskio_resources)
// allocate and fill them.
//
// A fatal error raises the program's fatal request, which ends the run at
// the end of the frame; the call that raised it returns its failure result.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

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
// Flight buffers: allocated when a flight begins, filled when its mission's
// resources load and freed when it ends (fediskio_resources).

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
