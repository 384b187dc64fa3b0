#include "game98/world/fediskio.h"

#include <cstdio>
#include <cstring>

#include "ostrel/platform/log.h"
#include "port/present/cockpit_assets.h"
#include "port/present/render_assets.h"
#include "port/services/legacy_services.h"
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
    char path[1024];
    KsStorage_InstallationPath(KS_EDITION_98, g_fileName, path, sizeof path);
    Ostrel_LogWarn("ks.files", "%s: a sprite record ends inside a code", path);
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
  // A file a flight's launch cannot read sends the player back to the
  // screen the launch came from (with a box naming it) when one is open.
  if (message == FEDISKIO_FILE_MISSING)
    KsStorage_FileFailure("It is missing or damaged, so the flight cannot start.", text);
  else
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
// Flight buffers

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
