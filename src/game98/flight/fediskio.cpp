#include "game98/flight/fediskio.h"

#include <cstdio>
#include <cstring>

#include "game98/flight/anim.h"
#include "game98/flight/feinput.h"
#include "game98/flight/festring.h"
#include "game98/flight/flight_display.h"
#include "game98/flight/model_types.h"
#include "game98/flight/shell_flight.h"
#include "game98/render/image_set.h"
#include "ostrel/platform/log.h"
#include "port/config/preferences.h"
#include "ostrel/platform/log.h"
#include "port/services/legacy_services.h"
#include "port/present/cockpit_assets.h"
#include "port/present/display.h"
#include "port/present/render_assets.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/edition/flight_types.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

char g_fileName[FEDISKIO_NAME_CAPACITY] = "";
OstrelVfsFile* g_stream = nullptr;
int16_t g_fileBlockError = 0;
const char* const g_diskFatalErrorMessages[2] = {
    "Error! Not Enough Memory!\n",
    "Error! The following file is missing or inaccessible: ",
};

uint8_t* g_hudPanelSpriteDataWriteCursor = nullptr;
uint8_t* g_hudPanelSpriteDataByIndex[FEDISKIO_PANEL_SPRITE_COUNT] = {};

namespace {

FeDiskIoFontBuffers s_fonts = {};

// Registers a whole-file load with the render assets by what it fills: one
// of the flight fonts, the palette pack, or nothing the renderer needs.
void RegisterWholeFile(const char* name, const void* destination) {
  if (destination && destination == s_fonts.tiny)
    KsRenderAssets_RegisterStream(KS_ASSET_FLIGHT_FONT, s_fonts.tiny_handle, g_stream, KsStorage_LastPath());
  else if (destination && destination == s_fonts.micro)
    KsRenderAssets_RegisterStream(KS_ASSET_FLIGHT_FONT, s_fonts.micro_handle, g_stream, KsStorage_LastPath());
  else if (std::strstr(name, "vga.pac"))
    KsRenderAssets_RegisterStream(KS_ASSET_FLIGHT_DATA, 0, g_stream, KsStorage_LastPath());
}

// The operand bytes that follow a sprite's code: a colour base (251) takes
// one, an alternating run (252) and a long run (253) two.
int SpriteOperands(int code) { return code == 251 ? 1 : code == 252 || code == 253 ? 2 : 0; }

// Copies one record to the cursor, or skips it when `store` is 0. The
// record always keeps a byte for its terminator: a record that does not fit
// is cut there and answers 0. A record ends at its first 0xFF, so a stored
// record whose last code still waits for operands there is damaged: the
// sprite drawer would take the terminator and the bytes behind it (the next
// record, or the end of the buffer) for them. It is refused (0) as well.
int MoveRecord(int store, const uint8_t* end) {
  int pending = 0;
  for (;;) {
    int c = KsFile_Getc(g_stream);
    if (c < 0 || c == 0xFF) break;
    if (!store) continue;
    if (end - g_hudPanelSpriteDataWriteCursor <= 1) {
      *g_hudPanelSpriteDataWriteCursor++ = 0xFF;
      return 0;
    }
    *g_hudPanelSpriteDataWriteCursor++ = (uint8_t)c;
    pending = pending ? pending - 1 : SpriteOperands(c);
  }
  if (!store) return 1;
  *g_hudPanelSpriteDataWriteCursor++ = 0xFF;
  if (pending) {
    Ostrel_LogWarn("ks.files", "%s: a sprite record ends inside a code", g_fileName);
    return 0;
  }
  return 1;
}

}  // namespace

void fediskio_SetFontBuffers(const FeDiskIoFontBuffers* fonts) { s_fonts = fonts ? *fonts : FeDiskIoFontBuffers{}; }

int fediskio_tryopenfile(const char* name, const char* mode, int16_t fatal_if_missing) {
  g_stream = nullptr;
  int length = -1;
  if (name) {
    // Bit 0x10 cleared, ";" (0x3B) becomes "+" (0x2B): both name the data folder.
    if (name[0] == ':')
      length = std::snprintf(g_fileName, sizeof g_fileName, "%c:\\KestraCD\\%s", g_installDriveLetter, name + 1);
    else if ((name[0] & ~0x10) == '+')
      length = std::snprintf(g_fileName, sizeof g_fileName, "Kestra Data\\%s", name + 1);
    else
      length = std::snprintf(g_fileName, sizeof g_fileName, "%s", name);
  }
  if (length >= 0 && length <= (int)FEDISKIO_NAME_CAPACITY - 1) g_stream = KsStorage_Open(g_fileName, mode);
  if (g_stream) return 1;
  if (fatal_if_missing) fediskio_fatalerror(FEDISKIO_FILE_MISSING);
  return 0;
}

int32_t fediskio_tryclosefile(int16_t remove_on_failure) {
  int32_t failed = KsStorage_CloseGlobalStream(g_stream, remove_on_failure);
  g_stream = nullptr;
  return failed;
}

size_t fediskio_readfileblock(void* destination, size_t item_size, size_t item_count, OstrelVfsFile* stream) {
  size_t moved = KsFile_Read(destination, item_size, item_count, stream);
  g_fileBlockError = moved != item_count;
  return moved == item_count ? item_count : 0;
}

size_t fediskio_writefileblock(const void* source, size_t item_size, size_t item_count, OstrelVfsFile* stream) {
  size_t moved = KsFile_Write(source, item_size, item_count, stream);
  g_fileBlockError = moved != item_count;
  return moved == item_count ? item_count : 0;
}

namespace {

// The buffered transfers move at most 65,535 bytes a call. A larger total
// once wrapped to its low 16 bits and answered success after moving that
// remainder (or nothing); it is refused as a failed transfer instead.
int16_t MoveBuffered(uint8_t* destination, const uint8_t* source, uint32_t total, OstrelVfsFile* stream) {
  if (total > FEDISKIO_BUFFERED_LIMIT) {
    g_fileBlockError = 1;
    return 0;
  }
  int16_t error = 0;
  for (uint32_t offset = 0; offset < total; offset += FEDISKIO_PIECE_SIZE) {
    uint32_t piece = total - offset < FEDISKIO_PIECE_SIZE ? total - offset : FEDISKIO_PIECE_SIZE;
    size_t moved = destination ? KsFile_Read(destination + offset, 1, piece, stream)
                               : KsFile_Write(source + offset, 1, piece, stream);
    if (moved != piece) error = 1;  // a short piece is reported, the rest still moves
  }
  g_fileBlockError = error;
  return !error;
}

}  // namespace

int16_t fediskio_ReadFileBlockBuffered(void* destination, uint16_t item_size, uint16_t item_count,
                                       OstrelVfsFile* stream) {
  return MoveBuffered(static_cast<uint8_t*>(destination), nullptr, (uint32_t)item_size * item_count, stream);
}

int16_t fediskio_WriteFileBlockBuffered(const void* source, uint16_t item_size, uint16_t item_count,
                                        OstrelVfsFile* stream) {
  return MoveBuffered(nullptr, static_cast<const uint8_t*>(source), (uint32_t)item_size * item_count, stream);
}

void fediskio_fatalerror(int16_t message) {
  const char* text = message == 0 || message == 1 ? g_diskFatalErrorMessages[message] : nullptr;
  KsStorage_Fatal(text, -1);
}

int32_t fediskio_readfiletofarmemory(const char* name, void* destination, uint32_t capacity,
                                     int16_t fatal_if_missing) {
  if (!fediskio_tryopenfile(name, "rb", fatal_if_missing)) return -1;
  // Files in the user's folder are found before the installation's, so the
  // size of a file is never known in advance: one larger than its buffer is
  // refused before anything is read, and the reads below stop at the
  // capacity whatever the length said.
  long length = KsFile_Length(g_stream);
  int fits = length >= 0 && (uint64_t)length <= capacity;
  if (fits) RegisterWholeFile(name, destination);
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint32_t total = 0;
  uint8_t block[FEDISKIO_LOAD_BLOCK];
  while (fits) {
    size_t got = KsFile_Read(block, 1, sizeof block, g_stream);
    if (got > capacity - total) {
      fits = 0;
      break;
    }
    if (got) std::memcpy(out + total, block, got);
    total += (uint32_t)got;
    if (got < sizeof block) break;
  }
  fediskio_tryclosefile(0);
  if (fits) return (int32_t)total;
  if (fatal_if_missing) fediskio_fatalerror(FEDISKIO_FILE_MISSING);
  return -1;
}

int fediskio_loadbufferdata(const char* name, int first, int count, int skip, size_t capacity) {
  if (!fediskio_tryopenfile(name, "rb", 1)) return 0;
  uint64_t panel = KsRenderAssets_RegisterStream(KS_ASSET_BUFFER_DATA, 0, g_stream, KsStorage_LastPath());
  KsCockpitAssets_Panel(panel, (uint32_t)first, (uint32_t)count, (uint32_t)skip);
  // The records' bytes and table entries are bounded by the caller's
  // capacity and the table's size: a panel file with longer or more records
  // than its panel allows is refused rather than written past the buffer.
  const uint8_t* end = g_hudPanelSpriteDataWriteCursor ? g_hudPanelSpriteDataWriteCursor + capacity : nullptr;
  int index = first;
  int seen = 0;
  int fits = 1;
  while (count != 0) {
    int store = seen >= skip;
    if (index < 0 || index >= (int)FEDISKIO_PANEL_SPRITE_COUNT || (store && g_hudPanelSpriteDataWriteCursor == end)) {
      fits = 0;
      break;
    }
    g_hudPanelSpriteDataByIndex[index] = g_hudPanelSpriteDataWriteCursor;
    if (!MoveRecord(store, end)) {
      fits = 0;
      break;
    }
    ++seen;
    if (store) {
      --count;
      ++index;
    }
  }
  fediskio_tryclosefile(0);
  if (!fits) fediskio_fatalerror(FEDISKIO_FILE_MISSING);
  return fits;
}

// ---------------------------------------------------------------------------
// Craft species

const char g_speciesListNames[FEDISKIO_SPECIES_LISTS][9] = {"SPEC", "SPEC2", "SPEC3", "GRIMH"};

namespace {

FeDiskIoLinks s_links = {};

int Ask(int (*query)(void)) { return query ? query() : 0; }
int32_t Ask(int32_t (*query)(int32_t), int32_t type) { return query ? query(type) : 0; }

// Which rows the flight needs, by their model flags.
int Selected(uint8_t flags, int surface, int course) {
  if (surface) return (flags & 0x98) && (!(flags & MODEL_TYPES_COURSE) || course);
  if (course) return (flags & 0x58) != 0;
  return (flags & 0x18) && !(flags & MODEL_TYPES_COURSE);
}

int Matches(const KsModelTypeInfo& row, int list, int line, int surface, int course) {
  return (ModelTypes_ListingFlags(row) & MODEL_TYPES_LISTED) && ModelTypes_List(row) == list &&
         ModelTypes_Line(row) == line && Selected(row.flags, surface, course);
}

uint32_t Word(const uint8_t* at) { return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24; }

// Reads an image set into a handle with room behind it for the converted
// palettes, and converts them for the display's depth: the handle, or 0
// after a fatal error.
uint16_t LoadImageSet(const char* name) {
  if (!fediskio_tryopenfile(name, "rb", 1)) return 0;
  uint8_t head[8];
  const long length = KsFile_Length(g_stream);
  const int read = fediskio_readfileblock(head, sizeof head, 1, g_stream) == 1;
  const uint64_t total = Word(head), entries = Word(head + 4);
  // The sizes are the file's own: computed in 64 bits and held to the
  // file, so that a header cannot ask for a block its bytes do not fill.
  if (!read || total < FEDISKIO_IMAGESET_HEADER || length < 0 || total > (uint64_t)length || entries * 4 > total) {
    fediskio_tryclosefile(0);
    fediskio_fatalerror(FEDISKIO_FILE_MISSING);
    return 0;
  }
  const uint64_t bytes = total + (uint64_t)(g_flightBytesPerPixel == 2 ? 2 : 1) * entries;
  const uint16_t handle = Memory_AllocHandle((size_t)bytes);
  uint8_t* set = static_cast<uint8_t*>(Memory_LockHandle(handle));
  if (!set) {
    fediskio_tryclosefile(0);
    fediskio_fatalerror(FEDISKIO_NOT_ENOUGH_MEMORY);
    return 0;
  }
  KsRenderAssets_RegisterStream(KS_ASSET_IMAGE, handle, g_stream, KsStorage_LastPath());
  std::memcpy(set, head, sizeof head);
  const int complete = fediskio_readfileblock(set + sizeof head, (size_t)total - sizeof head, 1, g_stream) == 1;
  fediskio_tryclosefile(0);
  // The set's palettes, table, records and frames must lie inside its
  // bytes, every frame's run codes must end inside them, and its converted
  // palettes must fit the tail its header asks for: the conversion writes
  // where the file says, and the decoders read a frame to its end code.
  const char* damage = nullptr;
  if (!complete || !ImageSet_Check(set, total, entries, &damage)) {
    if (complete) Ostrel_LogWarn("ks.files", "%s: %s", g_fileName, damage);
    Memory_FreeHandle(handle);
    fediskio_fatalerror(FEDISKIO_FILE_MISSING);
    return 0;
  }
  if (g_flightBytesPerPixel == 2) {
    if (s_links.convert_palettes_16bpp) s_links.convert_palettes_16bpp(set, (uint32_t)bytes);
  } else if (s_links.convert_palettes_8bpp) {
    s_links.convert_palettes_8bpp(set, (uint32_t)bytes);
  }
  // The conversion writes into the records; in a file whose records
  // overlap a frame or one another, that can undo what was checked, so the
  // drawing's promises are checked once more.
  if (!ImageSet_CheckConverted(set, total, bytes, g_flightBytesPerPixel == 2 ? 2 : 1, &damage)) {
    Ostrel_LogWarn("ks.files", "%s: %s", g_fileName, damage);
    Memory_FreeHandle(handle);
    fediskio_fatalerror(FEDISKIO_FILE_MISSING);
    return 0;
  }
  return handle;
}

// The non-empty lines of a list, numbered from 0; a line ends at its first
// carriage return or line feed, and one longer than 255 characters counts
// as two. Only the first 256 lines can be named, so no more are kept.
struct SpeciesList {
  char lines[FEDISKIO_LIST_LINES][FEDISKIO_LIST_LINE_CAPACITY];
  int count;
};
SpeciesList s_list;

// Reads a whole list and closes it, so that the files its lines name can
// be opened through the same stream: 1, or 0 after a fatal error.
int ReadList(int list) {
  char name[64];
  std::snprintf(name, sizeof name, "ivfiles\\%s%s.LST", g_speciesListNames[list],
                g_flightResolutionMode == KS_FLIGHT_MODE_320x200 ? "320" : "640");
  if (!fediskio_tryopenfile(name, "rb", 1)) return 0;
  s_list.count = 0;
  char line[FEDISKIO_LIST_LINE_CAPACITY];
  while (s_list.count < (int)FEDISKIO_LIST_LINES && KsFile_Gets(line, sizeof line, g_stream)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    if (line[0]) std::memcpy(s_list.lines[s_list.count++], line, sizeof line);
  }
  fediskio_tryclosefile(0);
  return 1;
}

// Loads the art one list line names for the rows that match it: 1, or 0
// after a fatal error.
int LoadLine(int list, int line, int surface, int course) {
  int highest = -1;
  for (int type = 0; type < (int)MODEL_TYPES_COUNT; ++type)
    if (Matches(g_modelTypeTable[type], list, line, surface, course)) highest = type;
  if (highest < 0) return 1;
  const char* name = s_list.lines[line];
  const uint8_t flags = g_modelTypeTable[highest].flags;
  uint16_t handle = 0;
  if (flags & MODEL_TYPES_OPT) {
    handle = s_links.load_model ? s_links.load_model(name) : 0;
    if (!handle && g_quitRequested) return 0;  // the model's load failed for good
  } else if (flags & MODEL_TYPES_IMAGES) {
    handle = LoadImageSet(name);
    if (!handle) return 0;
  } else {
    return 1;
  }
  for (int type = 0; type <= highest; ++type) {
    KsModelTypeInfo& row = g_modelTypeTable[type];
    if (!Matches(row, list, line, surface, course)) continue;
    ModelTypes_SetArtHandle(&row, handle);
    g_loadedModels[type] = handle;
    if ((flags & MODEL_TYPES_OPT) && handle) fediskio_fillinspec(ModelTypes_BoundsSlot(row), type);
  }
  return 1;
}

}  // namespace

void fediskio_Bind(const FeDiskIoLinks* links) { s_links = links ? *links : FeDiskIoLinks{}; }
const FeDiskIoLinks* fediskio_Links(void) { return &s_links; }

void fediskio_loadspecies(void) {
  std::memset(g_loadedModels, 0, sizeof g_loadedModels);
  for (KsModelTypeInfo& row : g_modelTypeTable) ModelTypes_SetArtHandle(&row, 0);
  if (s_links.reset_pool_capacities) s_links.reset_pool_capacities();
  const int surface = Ask(s_links.surface_mode), course = Ask(s_links.course_active);
  for (int list = 0; list < (int)FEDISKIO_SPECIES_LISTS; ++list) {
    if (!ReadList(list)) return;
    for (int line = 0; line < s_list.count; ++line)
      if (!LoadLine(list, line, surface, course)) return;
  }
  // The effect types' animation scripts step through the images just loaded.
  anim_BuildScripts();
  if (s_links.allocate_render_buffers) s_links.allocate_render_buffers();
}

void fediskio_fillinspec(uint8_t bounds_slot, int32_t type) {
  if (type < 0 || type >= (int32_t)MODEL_TYPES_COUNT) return;
  KsModelTypeInfo& row = g_modelTypeTable[type];
  const uint16_t extent = (uint16_t)Ask(s_links.model_max_extent, type);
  row.size = extent;
  row.extent = (uint16_t)(extent >> 1);
  if (bounds_slot >= MODEL_TYPES_BOUNDS) return;
  uint32_t x = (uint32_t)Ask(s_links.model_size_x, type), y = (uint32_t)Ask(s_links.model_size_y, type),
           z = (uint32_t)Ask(s_links.model_size_z, type);
  uint16_t shift = 0;
  while (x > FEDISKIO_MODEL_BOUNDS_LIMIT || y > FEDISKIO_MODEL_BOUNDS_LIMIT || z > FEDISKIO_MODEL_BOUNDS_LIMIT) {
    x >>= 1, y >>= 1, z >>= 1;
    ++shift;
  }
  g_craftModelBounds[bounds_slot] = {shift, (uint16_t)x, (uint16_t)y, (uint16_t)z};
}

// ---------------------------------------------------------------------------
// Flight buffers, fonts and resources

uint16_t g_flightTinyFontHandle = 0;
uint8_t* gTinyFntBuf = nullptr;
uint16_t g_flightMicroFontHandle = 0;
uint8_t* gMicroFntBuf = nullptr;
uint16_t g_flightOffscreenBufferHandle = 0;
uint8_t* g_flightOffscreenBuffer = nullptr;
uint16_t g_flightAuxBufferHandle = 0;
uint8_t* g_flightAuxBuffer = nullptr;
uint8_t* g_FileLoadBuffer = nullptr;
uint16_t g_hudPanelSpriteDataHandle = 0;
uint8_t* g_hudPanelSpriteDataBuffer = nullptr;
uint16_t g_replayBufferHandle = 0;
uint8_t* g_ReplayBufferStart = nullptr;
uint16_t g_renderObjectListHandle = 0;
uint8_t* g_renderObjectListEntries = nullptr;

uint8_t* g_rgb565ToPaletteIndexLut = nullptr;
uint8_t g_rgb565ToPaletteIndexStorage[FEDISKIO_LUT_BYTES];
// The background colour indices are defined with the software frame (251 at start).
int32_t g_loadingModel = 0;
const char* g_flightResourcePrefix = ";RESOURCE\\";

namespace {

// The blast sound bank's resource type, "BLAS" as one word.
constexpr int32_t kBlastType = 'B' << 24 | 'L' << 16 | 'A' << 8 | 'S';

// A buffer of the table, in the order it is allocated.
struct FlightBuffer {
  uint16_t* handle;
  uint8_t** address;
};
const FlightBuffer kBuffers[] = {
    {&g_flightTinyFontHandle, &gTinyFntBuf},
    {&g_flightMicroFontHandle, &gMicroFntBuf},
    {&g_flightOffscreenBufferHandle, &g_flightOffscreenBuffer},
    {&g_flightAuxBufferHandle, &g_flightAuxBuffer},
    {&g_hudPanelSpriteDataHandle, &g_hudPanelSpriteDataBuffer},
    {&g_replayBufferHandle, &g_ReplayBufferStart},
    {&g_renderObjectListHandle, &g_renderObjectListEntries},
};
constexpr size_t kBufferCount = sizeof kBuffers / sizeof kBuffers[0];

// The flight screen's bytes: its rows at the surface's pitch.
size_t ScreenBytes(void) {
  return g_surfaceHeight > 0 && g_surfacePitch > 0 ? (size_t)g_surfaceHeight * (size_t)g_surfacePitch : 0;
}

int LineHeight(void) { return s_links.line_height ? s_links.line_height() : 0; }
void Cursor(int x, int y) {
  if (s_links.set_cursor) s_links.set_cursor(x, y);
}
void Centre(const char* text) {
  if (s_links.out_string_center) s_links.out_string_center(text);
}

void FreeBuffer(const FlightBuffer& buffer) {
  Memory_FreeHandle(*buffer.handle);
  *buffer.handle = 0;
  *buffer.address = nullptr;
}

// A colour lookup table file: 1 when it held exactly 65,536 bytes and was
// read; 0 when it is missing or of another size, which is logged and passed
// over, so that the table is built again rather than used in part.
int ReadColourTable(const char* name) {
  if (!fediskio_tryopenfile(name, "rb", 0)) return 0;
  const long length = KsFile_Length(g_stream);
  fediskio_tryclosefile(0);
  if (length == (long)FEDISKIO_LUT_BYTES &&
      fediskio_readfiletofarmemory(name, g_rgb565ToPaletteIndexStorage, FEDISKIO_LUT_BYTES, 0) ==
          (int32_t)FEDISKIO_LUT_BYTES)
    return 1;
  Ostrel_LogWarn("ks.flight", "Colour table %s is not %u bytes; it is built again", name,
                 (unsigned)FEDISKIO_LUT_BYTES);
  return 0;
}

// The mission's colour lookup table, the shared one, or one built from the
// palette and kept under the mission's name for the next flight.
void LoadColourTable(void) {
  g_rgb565ToPaletteIndexLut = g_rgb565ToPaletteIndexStorage;
  char mission[sizeof g_currentMissionFile] = "";
  const size_t length = strnlen(g_currentMissionFile, sizeof g_currentMissionFile - 1);
  if (length >= 3) std::snprintf(mission, sizeof mission, "%.*sinv", (int)(length - 3), g_currentMissionFile);
  if (mission[0] && ReadColourTable(mission)) return;
  if (ReadColourTable("newpal.inv")) return;
  if (s_links.build_palette_lut) s_links.build_palette_lut(g_rgb565ToPaletteIndexStorage, 64, 256);
  if (!mission[0] || !fediskio_tryopenfile(mission, "wb", 0)) return;
  for (uint32_t block = 0; block < 256; ++block)
    fediskio_writefileblock(g_rgb565ToPaletteIndexStorage + block * 256, 256, 1, g_stream);
  fediskio_tryclosefile(1);
}

}  // namespace

void fediskio_Init_Buffers_and_Fonts(void) {
  const size_t screen = ScreenBytes();
  const size_t sizes[kBufferCount] = {FEDISKIO_TINY_FONT_BYTES,     FEDISKIO_MICRO_FONT_BYTES,
                                      screen,                       screen,
                                      FEDISKIO_PANEL_SPRITE_BYTES,  FEDISKIO_REPLAY_BUFFER_BYTES,
                                      FEDISKIO_RENDER_LIST_BYTES};
  int all = 1;
  for (size_t i = 0; i < kBufferCount; ++i) {
    *kBuffers[i].handle = Memory_AllocHandle(sizes[i]);
    *kBuffers[i].address = static_cast<uint8_t*>(Memory_LockHandle(*kBuffers[i].handle));
    if (!*kBuffers[i].handle) all = 0;
  }
  g_FileLoadBuffer = g_flightAuxBuffer;
  if (!all) {
    fediskio_fatalerror(FEDISKIO_NOT_ENOUGH_MEMORY);
    return;
  }
  const FeDiskIoFontBuffers fonts = {gTinyFntBuf, g_flightTinyFontHandle, gMicroFntBuf, g_flightMicroFontHandle};
  fediskio_SetFontBuffers(&fonts);

  if (s_links.set_rotated_sprite_buffer) s_links.set_rotated_sprite_buffer(g_flightOffscreenBuffer, screen);
  // The fill covers width x depth bytes of each row; it never runs past the
  // buffer, whatever the surface reports.
  const size_t fill = (size_t)(g_surfaceWidth > 0 ? g_surfaceWidth : 0) * (size_t)g_flightBytesPerPixel *
                      (size_t)(g_surfaceHeight > 0 ? g_surfaceHeight : 0);
  std::memset(g_flightOffscreenBuffer, 64, fill < screen ? fill : screen);

  if (uint8_t* palette = s_links.software_palette ? s_links.software_palette() : nullptr) std::memset(palette, 0, 192);
  if (uint16_t* text = s_links.text_palette ? s_links.text_palette() : nullptr) text[0] = 0;
  if (s_links.set_back_color) s_links.set_back_color(g_flightBytesPerPixel == 1 ? 16 : 0);

  // The palette pack gives the colours of entries 64 to 255; a shorter one
  // would hand the palette bytes that were never read.
  const int32_t pack = fediskio_readfiletofarmemory(";vga.pac", g_flightAuxBuffer, (uint32_t)screen, 1);
  if (pack < 0) return;
  if (pack < (int32_t)FEDISKIO_PALETTE_PACK_BYTES) {
    fediskio_fatalerror(FEDISKIO_FILE_MISSING);
    return;
  }
  if (g_flightSetPaletteRangeFn) g_flightSetPaletteRangeFn(g_flightAuxBuffer, 64, 192);
  if (s_links.unblank) s_links.unblank();

  const int small = g_flightResolutionMode == KS_FLIGHT_MODE_320x200;
  if (fediskio_readfiletofarmemory(small ? ";TINY.FNT" : ";TINY64.FNT", gTinyFntBuf, FEDISKIO_TINY_FONT_BYTES, 1) < 0)
    return;
  if (fediskio_readfiletofarmemory(small ? ";MICRO.FNT" : ";MICRO64.FNT", gMicroFntBuf, FEDISKIO_MICRO_FONT_BYTES,
                                   1) < 0)
    return;

  const int width = g_surfaceWidth, height = g_surfaceHeight;
  if (s_links.set_font_size) s_links.set_font_size(1);
  if (s_links.set_bound) s_links.set_bound(0, 0, width, height);
  if (s_links.set_text_color) s_links.set_text_color(250);
  if (s_links.set_drop_shadow) s_links.set_drop_shadow(0, 0);
  const int line = LineHeight();
  Cursor(0, height / 2 - 5 * line);
  const int resuming = g_flightEntryMode == 1;
  Centre(g_flightLoadingReplayFilm ? "Loading Film..."
         : resuming                ? "Re-Entering Combat"
                                   : "Initializing Combat Sequence...");

  if (!resuming && g_shellPreferences.resolution_index == 3 && !g_flightLoadingReplayFilm && !g_useHardware3D) {
    Cursor(0, height / 2 + line / 2 - 4 * line);
    Centre("Cannot find 3D hardware, using Software mode");
    if (g_flightResolutionMode == KS_FLIGHT_MODE_640x480)
      g_shellPreferences.resolution_index = 1;
    else if (g_flightResolutionMode == KS_FLIGHT_MODE_640x480x16)
      g_shellPreferences.resolution_index = 2;
    else if (g_flightResolutionMode == KS_FLIGHT_MODE_320x200)
      g_shellPreferences.resolution_index = 0;
    std::memcpy(&g_savedShellPreferences, &g_shellPreferences, 64);
    KsPreferences_Save(&g_savedShellPreferences);
  }

  char bank[128];
  std::snprintf(bank, sizeof bank, "%sBLAST.VRF", g_flightResourcePrefix);
  if (s_links.load_effects) s_links.load_effects(bank, kBlastType);
  Cursor(0, height / 2 - 4 * line);
}

uint8_t fediskio_InitResources(void) {
  if (g_flightBytesPerPixel == 1) LoadColourTable();
  g_loadingModel = 1;
  fediskio_loadspecies();
  g_loadingModel = 0;
  if (s_links.build_mesh_cache) s_links.build_mesh_cache();
  static const uint8_t kBackground[3] = {0, 0, 2};
  uint8_t* palette = s_links.software_palette ? s_links.software_palette() : nullptr;
  const int nearest =
      s_links.nearest_palette_index && palette ? s_links.nearest_palette_index(kBackground, palette, 0, 256) : 0;
  g_flightBackgroundPaletteIndex = g_flightColorEscapeBypassChar = (uint8_t)nearest;
  return g_flightBackgroundPaletteIndex;
}

void fediskio_FreeFlightHandles(void) {
  if (s_links.unload_effects) s_links.unload_effects();
  // The object list first, then the fonts, the screen buffers, the panel
  // data and the recording buffer.
  FreeBuffer(kBuffers[kBufferCount - 1]);
  for (size_t i = 0; i + 1 < kBufferCount; ++i) FreeBuffer(kBuffers[i]);
  g_FileLoadBuffer = nullptr;
  fediskio_SetFontBuffers(nullptr);
  // The text layer kept the freed fonts and the last cockpit's text window
  // and pen; a later flight in this run drew its loading screen through
  // them. It starts again as at the program's start, and so does the
  // background index the flight's resources chose.
  festring_Reset();
  g_flightBackgroundPaletteIndex = g_flightColorEscapeBypassChar;
  // The palettes too: the next flight's loading screen clears only part of
  // them, and the message band it fills before its cockpit colours are
  // read came out in the last flight's grey rather than in black.
  if (uint8_t* palette = s_links.software_palette ? s_links.software_palette() : nullptr)
    std::memset(palette, 0, 256 * 3);
  if (uint16_t* text = s_links.text_palette ? s_links.text_palette() : nullptr)
    std::memset(text, 0, 256 * sizeof(uint16_t));
  // Nothing may point into the freed panel data or off-screen buffer.
  g_hudPanelSpriteDataWriteCursor = nullptr;
  for (uint8_t*& entry : g_hudPanelSpriteDataByIndex) entry = nullptr;
  if (s_links.set_rotated_sprite_buffer) s_links.set_rotated_sprite_buffer(nullptr, 0);
  if (s_links.free_cockpit_resources) s_links.free_cockpit_resources();

  // Art shared by several types is freed once.
  for (int type = 0; type < (int)MODEL_TYPES_COUNT; ++type) {
    const uint16_t handle = ModelTypes_ArtHandle(g_modelTypeTable[type]);
    if (!handle) continue;
    int earlier = 0;
    for (int before = 0; before < type && !earlier; ++before)
      earlier = ModelTypes_ArtHandle(g_modelTypeTable[before]) == handle;
    if (!earlier) Memory_FreeHandle(handle);
  }
  std::memset(g_loadedModels, 0, sizeof g_loadedModels);
  for (KsModelTypeInfo& row : g_modelTypeTable) ModelTypes_SetArtHandle(&row, 0);
  anim_ClearScripts();
  if (s_links.free_render_buffers) s_links.free_render_buffers();
}
// The pilot record after a flight

namespace {
FediskioPilotLinks s_pilotLinks;
}

void fediskio_BindPilotLinks(const FediskioPilotLinks* links) {
  s_pilotLinks = links ? *links : FediskioPilotLinks{};
}

const FediskioPilotLinks* fediskio_PilotLinks(void) { return &s_pilotLinks; }

uint8_t fediskio_pilotobject(int slot) {
  uint8_t* objects = s_pilotLinks.pilot_objects ? s_pilotLinks.pilot_objects() : nullptr;
  return objects && slot >= 0 && slot < 16 ? objects[slot] : 255;
}

int fediskio_updatepilotrecord(uint16_t object, int status, int craft_lost) {
  const FediskioPilotLinks& links = s_pilotLinks;
  if (!links.update_allowed || !links.update_allowed() || !links.pilot_objects || !links.pilot_name ||
      !links.read_flight || !links.read_news || !links.write_news)
    return 0;
  uint8_t* objects = links.pilot_objects();
  int slot = 0;
  while (slot < 16 && !(objects && objects[slot] == object)) ++slot;
  if (slot == 16) return 0;

  // The name goes to storage as a file name of the user folder, where
  // storage keeps it (no folders, no way out of the folder).
  char path[40];
  const char* name = links.pilot_name(slot);
  std::snprintf(path, sizeof path, "%.24s.PLT", name ? name : "");
  KsPilotRecord record;
  if (!fediskio_tryopenfile(path, "rb", 1)) return 0;
  int read = KsPilot_Read(g_stream, &record);
  fediskio_tryclosefile(0);
  if (!read) {
    // A file that is there but is not a pilot file is kept as it is.
    Ostrel_LogError("ks.files", "Pilot file %s is damaged; the flight is not added to it and it is kept", path);
    return 0;
  }

  FediskioFlightState state = {};
  if (!links.read_flight(object, &state)) return 0;
  PilotFlight flight = {};
  if (state.course_mode)
    flight.kind = PILOT_FLIGHT_COURSE;
  else
    flight.kind = state.mission_kind == 3 ? PILOT_FLIGHT_TOUR : state.mission_kind == 1 ? PILOT_FLIGHT_COMBAT
                                                                                      : PILOT_FLIGHT_OTHER;
  flight.own = state.player;
  flight.status = (uint8_t)status;
  flight.fate = state.fate;
  flight.completed = state.outcome == 1;
  flight.craft_lost = craft_lost != 0;
  flight.cheats_used = state.cheats_used;
  flight.course = state.course_craft;
  flight.course_level = state.course_level;
  flight.course_score = state.mission_score;
  flight.tallies = state.tallies;
  if (!state.course_mode) {
    uint8_t weights[PILOT_CATEGORIES];
    for (int i = 0; i < PILOT_CATEGORIES; ++i) weights[i] = (uint8_t)KsFlightTypes_ScoreWeight((uint16_t)i);
    flight.score = pilot_MissionScore(&state.tallies, weights, flight.craft_lost, flight.completed, state.surface_mode);
  }

  PilotNews news = {};
  links.read_news(&news);
  char message[160] = "";
  if (!pilot_ApplyFlight(&record, &flight, &news, message, sizeof message)) {
    Ostrel_LogWarn("ks.files", "%s: %s", path, message);
    return 0;
  }
  links.write_news(&news);

  if (!(state.cheats_used && state.player)) {
    // The file is replaced whole or not at all; a failed save keeps the old
    // file and ends the run with the file error.
    if (!KsStorage_WriteAtomic(path, &record, sizeof record)) {
      fediskio_fatalerror(FEDISKIO_FILE_MISSING);
      return 0;
    }
  }
  objects[slot] = 255;
  return 1;
}
