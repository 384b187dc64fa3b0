#include "game98/flight/mission/fediskio_resources.h"

#include <cstdio>
#include <cstring>

#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/station/grimhold.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/render_scene.h"
#include "game98/render/rotscale.h"
#include "game98/render/rtsvga2.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/image_set.h"
#include "game98/world/model_types.h"
#include "ostrel/platform/log.h"
#include "port/config/preferences.h"
#include "port/edition/flight_types.h"
#include "port/present/cockpit_assets.h"
#include "port/present/display.h"
#include "port/present/render_assets.h"
#include "port/services/legacy_services.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

// ---------------------------------------------------------------------------
// Craft species

const char g_speciesListNames[FEDISKIO_SPECIES_LISTS][9] = {"SPEC", "SPEC2", "SPEC3", "GRIMH"};

namespace {

// A damaged image set, named by its path in the 1998 installation.
void WarnDamage(const char* damage) {
  char path[1024];
  KsStorage_InstallationPath(KS_EDITION_98, g_fileName, path, sizeof path);
  Ostrel_LogWarn("ks.files", "%s: %s", path, damage);
}


// A 640 flight font is glyph records one after another from the space on,
// each `stride` bytes (its width, its height, then two bit planes of its
// rows) and each of the font's height. A file cut short or of another
// build would draw garbage or read past what it holds: it must be whole
// records, every one of that height and no wider than the record allows,
// and reach at least '_' (64 glyphs, all the text without lower case).
// Returns null, or what is wrong, in one sentence.
const char* FlightFontDamage(const uint8_t* bytes, int32_t length, int stride, int height) {
  const int kFewestGlyphs = '_' - ' ' + 1;
  if (length <= 0 || length % stride != 0)
    return "It is damaged: its length is not a whole number of glyphs, so the flight cannot start.";
  if (length / stride < kFewestGlyphs)
    return "It is damaged: it holds too few glyphs for the flight's text, so the flight cannot start.";
  const int widest = 8 * ((stride - 2) / (2 * height));
  for (int32_t at = 0; at < length; at += stride)
    if (bytes[at + 1] != height || bytes[at] > widest)
      return "It is damaged: its glyphs are not of the flight font's size, so the flight cannot start.";
  return nullptr;
}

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
    if (complete) WarnDamage(damage);
    Memory_FreeHandle(handle);
    fediskio_fatalerror(FEDISKIO_FILE_MISSING);
    return 0;
  }
  if (g_flightBytesPerPixel == 2)
    rtsvga2_Convert24BppPalettesTo16Bpp(set, (uint32_t)bytes);
  else
    rtsvga2_Convert24BppPalettesTo8Bpp(set, (uint32_t)bytes);
  // The conversion writes into the records; in a file whose records
  // overlap a frame or one another, that can undo what was checked, so the
  // drawing's promises are checked once more.
  if (!ImageSet_CheckConverted(set, total, bytes, g_flightBytesPerPixel == 2 ? 2 : 1, &damage)) {
    WarnDamage(damage);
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
    handle = OptModel_LoadHandle(name);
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


void fediskio_loadspecies(void) {
  std::memset(g_loadedModels, 0, sizeof g_loadedModels);
  for (KsModelTypeInfo& row : g_modelTypeTable) ModelTypes_SetArtHandle(&row, 0);
  // The models raise the renderer's pools from zero while they load.
  g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0;
  const int surface = Grimhold_SurfaceActive(), course = g_missionRuntimeState.courseActive ? 1 : 0;
  for (int list = 0; list < (int)FEDISKIO_SPECIES_LISTS; ++list) {
    if (!ReadList(list)) return;
    for (int line = 0; line < s_list.count; ++line)
      if (!LoadLine(list, line, surface, course)) return;
  }
  // The effect types' animation scripts step through the images just loaded.
  anim_BuildScripts();
  RenderScene_AllocateBuffers();
}

void fediskio_fillinspec(uint8_t bounds_slot, int32_t type) {
  if (type < 0 || type >= (int32_t)MODEL_TYPES_COUNT) return;
  KsModelTypeInfo& row = g_modelTypeTable[type];
  const uint16_t extent = (uint16_t)ModelMesh_GetModelMaxExtent(type);
  row.size = extent;
  row.extent = (uint16_t)(extent >> 1);
  if (bounds_slot >= MODEL_TYPES_BOUNDS) return;
  uint32_t x = (uint32_t)ModelMesh_GetModelSizeX(type), y = (uint32_t)ModelMesh_GetModelSizeY(type),
           z = (uint32_t)ModelMesh_GetModelSizeZ(type);
  uint16_t shift = 0;
  while (x > FEDISKIO_MODEL_BOUNDS_LIMIT || y > FEDISKIO_MODEL_BOUNDS_LIMIT || z > FEDISKIO_MODEL_BOUNDS_LIMIT) {
    x >>= 1, y >>= 1, z >>= 1;
    ++shift;
  }
  g_craftModelBounds[bounds_slot] = {shift, (uint16_t)x, (uint16_t)y, (uint16_t)z};
}

// ---------------------------------------------------------------------------
// Flight buffers, fonts and resources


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
  // Named where it was found: the user folder's copy comes before the
  // installation's.
  char shown[1024];
  Ostrel_LogWarn("ks.flight", "Colour table %s is not %u bytes; it is built again",
                 KsStorage_LastFilePath(shown, sizeof shown), (unsigned)FEDISKIO_LUT_BYTES);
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
  rtsvga2_BuildRgb565ToPaletteIndexLut(g_rgb565ToPaletteIndexStorage, 64, 256);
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

  rotscale_SetRotatedSpriteDestBuffer(g_flightOffscreenBuffer, screen);
  // The fill covers width x depth bytes of each row; it never runs past the
  // buffer, whatever the surface reports.
  const size_t fill = (size_t)(g_surfaceWidth > 0 ? g_surfaceWidth : 0) * (size_t)g_flightBytesPerPixel *
                      (size_t)(g_surfaceHeight > 0 ? g_surfaceHeight : 0);
  std::memset(g_flightOffscreenBuffer, 64, fill < screen ? fill : screen);

  std::memset(g_swPalette, 0, 192);
  g_flightTextPalette[0] = 0;
  festring_setbackcolor(g_flightBytesPerPixel == 1 ? 16 : 0);

  // The palette pack gives the colours of entries 64 to 255; a shorter one
  // would hand the palette bytes that were never read.
  const int32_t pack = fediskio_readfiletofarmemory(";vga.pac", g_flightAuxBuffer, (uint32_t)screen, 1);
  if (pack < 0) return;
  if (pack < (int32_t)FEDISKIO_PALETTE_PACK_BYTES) {
    fediskio_fatalerror(FEDISKIO_FILE_MISSING);
    return;
  }
  g_flightSetPaletteRangeFn(g_flightAuxBuffer, 64, 192);
  rtsvga2_unblankVGA();

  const int small = g_flightResolutionMode == KS_FLIGHT_MODE_320x200;
  const int32_t tiny =
      fediskio_readfiletofarmemory(small ? ";TINY.FNT" : ";TINY64.FNT", gTinyFntBuf, FEDISKIO_TINY_FONT_BYTES, 1);
  if (tiny < 0) return;
  // The 640 fonts are checked as they are read, each named while it is the
  // last file storage opened (the strides and heights are festring's).
  if (const char* damage = small ? nullptr : FlightFontDamage(gTinyFntBuf, tiny, 170, 21)) {
    KsStorage_FileFailure(damage, "The flight font TINY64.FNT is damaged.");
    return;
  }
  const int32_t micro = fediskio_readfiletofarmemory(small ? ";MICRO.FNT" : ";MICRO64.FNT", gMicroFntBuf,
                                                     FEDISKIO_MICRO_FONT_BYTES, 1);
  if (micro < 0) return;
  if (const char* damage = small ? nullptr : FlightFontDamage(gMicroFntBuf, micro, 74, 9)) {
    KsStorage_FileFailure(damage, "The flight font MICRO64.FNT is damaged.");
    return;
  }

  const int width = g_surfaceWidth, height = g_surfaceHeight;
  festring_setfontsize(1);
  festring_setbound(0, 0, width, height);
  festring_settextcolor(250);
  festring_setdropcolor(0);
  g_flightTextShadowEnabled = 0;
  const int line = g_flightFontLineHeight;
  festring_setcursor(0, height / 2 - 5 * line);
  const int resuming = g_flightEntryMode == 1;
  festring_outstringcenter(g_flightLoadingReplayFilm ? "Loading Film..."
                           : resuming                ? "Re-Entering Combat"
                                                     : "Initializing Combat Sequence...");

  if (!resuming && g_shellPreferences.resolution_index == 3 && !g_flightLoadingReplayFilm && !g_useHardware3D) {
    festring_setcursor(0, height / 2 + line / 2 - 4 * line);
    festring_outstringcenter("Cannot find 3D hardware, using Software mode");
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
  KsFlightCues_LoadEffects(bank, kBlastType);
  festring_setcursor(0, height / 2 - 4 * line);
}

uint8_t fediskio_InitResources(void) {
  if (g_flightBytesPerPixel == 1) LoadColourTable();
  g_loadingModel = 1;
  fediskio_loadspecies();
  g_loadingModel = 0;
  ModelMesh_BuildObjectTypeMeshCache();
  static const uint8_t kBackground[3] = {0, 0, 2};
  const int nearest = rtsvga2_FindNearestRgbTripletIndex(kBackground, g_swPalette, 0, 256);
  g_flightBackgroundPaletteIndex = g_flightColorEscapeBypassChar = (uint8_t)nearest;
  return g_flightBackgroundPaletteIndex;
}

void fediskio_FreeFlightHandles(void) {
  KsFlightCues_UnloadEffects();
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
  std::memset(g_swPalette, 0, 256 * 3);
  std::memset(g_flightTextPalette, 0, 256 * sizeof(uint16_t));
  // Nothing may point into the freed panel data or off-screen buffer.
  g_hudPanelSpriteDataWriteCursor = nullptr;
  for (uint8_t*& entry : g_hudPanelSpriteDataByIndex) entry = nullptr;
  rotscale_SetRotatedSpriteDestBuffer(nullptr, 0);
  panel_freepanelresources();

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
  RenderScene_FreeBuffers();
}
