/*
 * Keeps the served files in one map by name; opening one copies its bytes into a second map keyed
 * by a newly allocated handle, and the read, seek, length and close calls find their stream
 * through that handle. Both maps and the last opened name are static and outlive a single input,
 * so a target clears or replaces the files before it loads. The globals start at zero or null,
 * except the clip's right and bottom edges, and the remaining functions do nothing or give fixed
 * answers.
 */
#include "dos_fuzz_links.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_renderer.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/ks.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_radar.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/flight/flight_frame.h"
#include "port/present/cockpit_assets.h"
#include "port/present/hud.h"
#include "port/present/presentation.h"
#include "port/present/render_assets.h"
#include "port/present/render_dos_assets.h"
#include "port/run/run.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

// --- Files from memory ----------------------------------------------------------

namespace {
// An open file: the stream record stands for it, its bytes and position here.
struct Stream {
  std::vector<uint8_t> bytes;
  // Never passes bytes.size(): a stream opens at 0, reads advance by whole items that fit, and a
  // seek past the end is cut back to it. KsFile_Read's unsigned subtraction relies on this.
  size_t at;
};
std::map<std::string, std::vector<uint8_t>> files;
// The handle's address is the whole key; the OstrelVfsFile itself records nothing about the file.
std::map<OstrelVfsFile*, Stream> streams;
std::string lastPath;

OstrelVfsFile* Open(const char* path) {
  // A null path is looked up as an empty name, because a std::string must not be built from a null
  // pointer.
  auto it = files.find(path ? path : "");
  if (it == files.end()) return nullptr;
  // Set only when the open succeeds, so a failed open leaves the previous name for
  // KsStorage_LastPath.
  lastPath = it->first;
  OstrelVfsFile* handle = new OstrelVfsFile();
  // The stream owns a copy, so replacing or clearing the files does not disturb a handle that is
  // already open.
  streams[handle] = {it->second, 0};
  return handle;
}

Stream* Find(OstrelVfsFile* handle) {
  auto it = streams.find(handle);
  return it == streams.end() ? nullptr : &it->second;
}
}  // namespace

void DosFuzz_SetFile(const char* name, const uint8_t* data, size_t size) {
  // Non-null data of size 0 still makes a file: it opens, reports length 0 and yields no items,
  // unlike a removed one, which fails to open.
  if (data)
    files[name] = std::vector<uint8_t>(data, data + size);
  else
    files.erase(name);
}
void DosFuzz_ClearFiles(void) { files.clear(); }

// The edition is ignored and KsStorage_OpenFlight searches the same map, so one name serves the
// same bytes through either call.
OstrelVfsFile* KsStorage_OpenInstallation(KsEditionId, const char* path) { return Open(path); }
OstrelVfsFile* KsStorage_OpenFlight(const char* path) { return Open(path); }
// The pointer is into lastPath, so a later successful open can invalidate it; copy the text to
// keep it.
const char* KsStorage_LastPath(void) { return lastPath.c_str(); }
KsEditionId KsStorage_LastInstallation(void) { return KS_EDITION_94; }
// Gives the name back without a directory, cut to fit `capacity`, and answers 1 even when it was
// cut.
int KsStorage_InstallationPath(KsEditionId, const char* name, char* out, size_t capacity) {
  std::snprintf(out, capacity, "%s", name ? name : "");
  return 1;
}
int KsGameVersion_Year(KsEditionId edition) { return edition == KS_EDITION_93 ? 1993 : edition == KS_EDITION_98 ? 1998 : 1994; }

// Hands out whole items only. With 10 bytes left, an item size of 4 and a count of 3, it copies
// two items, moves on by 8 and leaves the last 2 bytes unread. An unknown handle or an item size
// of 0 gives 0.
size_t KsFile_Read(void* buffer, size_t item_size, size_t item_count, OstrelVfsFile* handle) {
  Stream* f = Find(handle);
  if (!f || item_size == 0) return 0;
  size_t items = 0;
  while (items < item_count && f->bytes.size() - f->at >= item_size) {
    std::memcpy(static_cast<uint8_t*>(buffer) + items * item_size, f->bytes.data() + f->at, item_size);
    f->at += item_size;
    ++items;
  }
  return items;
}
// A target past the end stops at the end: in a 100-byte file, seeking to 150 lands on 100, and a
// further seek of -10 from there lands on 90. A target before the start returns -1 and leaves the
// position alone.
int KsFile_Seek(OstrelVfsFile* handle, int32_t offset, int origin) {
  Stream* f = Find(handle);
  if (!f) return -1;
  // Any origin other than 0 or 1 counts from the end. The sum is done in 64 bits so that a large
  // offset cannot wrap.
  const int64_t base = origin == 0 ? 0 : origin == 1 ? (int64_t)f->at : (int64_t)f->bytes.size();
  const int64_t target = base + offset;
  if (target < 0) return -1;
  f->at = (size_t)target > f->bytes.size() ? f->bytes.size() : (size_t)target;
  return 0;
}
long KsFile_Length(OstrelVfsFile* handle) {
  Stream* f = Find(handle);
  return f ? (long)f->bytes.size() : -1;
}
// The handle must come from Open or be null, which both the erase and the delete accept. Its
// stream goes with it, so Find no longer knows the address.
int KsFile_Close(OstrelVfsFile* handle) {
  streams.erase(handle);
  delete handle;
  return 0;
}

// --- The simulation's globals ---------------------------------------------------

uint16_t g_flightCursorX, g_flightCursorY;
uint16_t g_flightClipLeft, g_flightClipTop, g_flightClipRight = 320, g_flightClipBottom = 200;
uint8_t g_flightTextColorIndex, g_flightTextBgColor, g_flightTextShadowColor, g_flightTextShadowEnabled;
uint16_t g_flightWordWrapEnabled, g_flightClearLineBgEnabled;
uint8_t g_flightFontTier, g_flightFontLineHeight, g_flightFontHasLowercase;
const uint8_t* g_flightFontGlyphTableSw;
uint16_t g_flightFontGlyphStrideSw;
uint8_t g_paletteBlankFlags, g_paletteCycleEnabled, g_engineGlowEnabled;
uint16_t g_flightVpWidth, g_flightVpHeight, g_flightVpMaxX, g_flightVpMaxY;
int32_t g_flightVpBaseOffset, g_flightVpX, g_flightVpY;
int32_t g_projOffsetY;
uint16_t g_flightVpCenterX, g_flightVpCenterY;
uint16_t g_radarSelectedTargetScreenX, g_radarSelectedTargetScreenY;
uint16_t g_radarPreviousTargetScreenX, g_radarPreviousTargetScreenY;
int32_t g_flightScreenWidth, g_flightScreenHeight;
uint16_t g_flightResolutionMode;
int g_useHardware3D;
uint8_t g_modelTextureQuality;
int32_t g_sw3dSkipOddScanlines;
uint8_t g_palettePackedMode;
// The function pointers from here on start null, so each must be set before anything calls through
// it.
void (*g_flightInitLineBufferFn)(void);
void (*g_flightRenderTransitionHook)(void);
// The display hands the rasteriser's lighting tables over and back; the
// lighting is not under test here.
void Dos94Lighting_SetTables(const Dos94LightingTables*) {}
void (*g_flightResetPaletteFn)(void);
void (*g_flightSetPaletteRangeFn)(const uint8_t*, int32_t, int32_t);
void (*g_flightGetPaletteFn)(uint8_t*);
void (*g_flightSetPaletteFn)(const uint8_t*);
int32_t (*g_flightComputePixelOffsetFn)(int32_t, int32_t);
void (*g_flightBlitSpriteFn)(const void*, int32_t, int32_t, int32_t, int32_t);
void (*g_flightDrawCharFn)(int32_t);
void (*g_flightFillClipRectFn)(void);
void (*g_flightFillRectClippedFn)(int32_t, int32_t, int32_t, int32_t);
void (*g_flightSaveScreenRectFn)(void*, int32_t, int32_t, int32_t, int32_t);
void (*g_flightRestoreScreenRectFn)(const void*, int32_t, int32_t, int32_t, int32_t);
void feinput_SetGraphicsPtrs(int32_t) {}
KsCockpitViewDef g_hudCockpitResourceDescriptors[PANEL_VIEWS];
KsCockpitElementLayout g_hudElementLayouts[PANEL_ELEMENTS];
KsPanelSpriteSet g_hudPanelSpriteFileInfo;
KsCockpitViewResources g_hudCockpitResources[PANEL_VIEWS];
uint8_t* g_hudPanelSpriteCraftDataStart;
uint8_t g_hudPanelSetId, g_hudLoadedPanelSetId;
uint16_t g_hudLoadedCockpitView;
uint8_t g_hudCockpitMirrorHorizontal, g_hudCockpitResourcesLoaded;
uint8_t* g_hudPanelSpriteDataBuffer;
uint8_t* g_hudPanelSpriteDataWriteCursor;
// The cockpit target requires each non-null entry to point inside its workspace's panelSprites
// once a cockpit has loaded.
uint8_t* g_hudPanelSpriteDataByIndex[FEDISKIO_PANEL_SPRITE_COUNT];
uint8_t calcframerate;
// Raised by KsRun_Fail and not lowered in this unit, so the cockpit target resets it for each
// input and again before each pilot view.
int g_quitRequested;
// The player flies craft definition 0, whose cockpit is KESTRA; the message
// band, the view switch, the instruments and the text answer nothing.
KsPlayerFlightState g_playerFlightState;
KsFlightCameraState g_flightCamera;
// The definition is built on the first call and shared afterwards; the pointer is not const, so a
// change made through it would carry over into later inputs.
KsCraftTypeDef* spec_definition(int32_t definition) {
  static KsCraftTypeDef kestra = [] {
    KsCraftTypeDef d = {};
    // Copies six letters and two zeros, eight bytes in all, without the literal's own terminator.
    std::memcpy(d.spare68, "KESTRA\0\0", 8);
    return d;
  }();
  return definition == 0 ? &kestra : nullptr;
}
void msg_messageinit(void) {}
void panel_initpanel(void) {}
void panelrts_setnewpilotview(int) {}
void festring_outstringcenter(const char*) {}
// The rasteriser and the renderer are not under test here.
void Dos94Raster_Init(Dos94DisplayWorkspace*) {}
void Dos94Renderer_InvalidateAssets(void) {}

// --- The port, presentation, capture and platform -----------------------------

void KsRun_Fail(const char*) { g_quitRequested = 1; }
void KsHud_ClearSurface(int) {}
void KsHud_Fill(int32_t, int32_t, int32_t, int32_t) {}
void KsHud_Glyph(uint16_t, uint16_t, uint16_t) {}
int KsHud_Push(int) { return 1; }
void KsHud_Pop(int) {}
void KsHud_Restore(const void*) {}
void KsHud_Save(const void*, int32_t, int32_t, int32_t, int32_t) {}
void KsHud_Sprite(const void*, int32_t, int32_t, uint16_t, uint8_t) {}
void KsHud_View(uint16_t, const char*, const int32_t[4], uint8_t) {}
void KsHud_ViewSelection(uint16_t) {}
// Always the same rectangle, so results do not depend on a real window.
void KsPresentation_ClassicRect(OstrelRect* out) { *out = {0, 0, 640, 480}; }
void KsPresentation_Invalidate(void) {}
void KsPresentation_SelectBaseSource(int32_t) {}
const KsFlightProfile* KsProfile_ActiveFlight(void) { return nullptr; }
const KsFlightProfile* KsProfile_Flight(KsEditionId) { return nullptr; }
// Agrees with the null from KsProfile_ActiveFlight; change the two together.
int KsProfile_HasActiveFlight(void) { return 0; }
void KsRenderAssets_ClearDosModels(void) {}
uint64_t KsRenderAssets_Find(KsRenderAssetKind, const char*) { return 0; }
uint64_t KsRenderAssets_RegisterBytes(KsRenderAssetKind, uint16_t, const char*, uint8_t, const void*, uint64_t) { return 0; }
void KsRenderDosAssets_Alias(uint32_t, uint32_t) {}
void KsRenderDosAssets_Register(uint32_t, const char*, uint8_t) {}
void KsRenderDosAssets_Resident(void) {}
int KsCockpitAssets_Panel(uint64_t, uint32_t, uint32_t, uint32_t) { return 1; }
int Ostrel_FatalErrorRequested(void) { return 0; }
int Ostrel_QuitRequested(void) { return 0; }
// Answers 1 but, unlike KsRun_Fail, does not raise g_quitRequested, and Ostrel_FatalErrorRequested
// goes on answering 0.
int Ostrel_RequestFatalRendererError(const char*) { return 1; }
int Ostrel_SubmitPixelLayer(const OstrelPixelLayerDesc*) { return 1; }
