/*
 * Turns the cockpit resource files into the picture, palette, mask, viewport and sprite table in
 * use, and remembers what is loaded so that a view change redraws only when it must.
 * Dos94_panel_loadpaneldata has to succeed first: until then view changes and the replay panel
 * return at once. A view change resolves the requested view to a picture, and Rebuild then brings
 * in the craft's sprites if needed, draws the picture and records it as loaded. The sprites share
 * one store in the display workspace, the shared set first and behind it either the craft's set or
 * the replay set.
 */
#include "dos94/flight/dos94_panel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_vga.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/transfm2.h"
#include "game98/world/fediskio.h"
#include "game98/world/festring.h"
#include "game98/world/flightobj.h"
#include "ostrel/platform/core.h"
#include "port/flight/flight_frame.h"
#include "port/present/cockpit_assets.h"
#include "port/present/hud.h"
#include "port/present/render_assets.h"
#include "port/run/run.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

namespace {

// Marks "no craft sprite set loaded", so the next Rebuild reads the set again.
enum : uint8_t { kNoSet = 255 };
// kNoView matches no view number, so storing it as the loaded view forces the next selection to
// redraw.
enum : uint16_t { kNoView = 0xFFFF, kBareView = 18, kTitleView = 17, kSightView = 19 };

// One view file kept in memory. The bytes are a malloc buffer owned by viewSizes and released by
// FreeViewFiles; null means the view is read from disk each time it is rebuilt.
struct ViewFile {
  uint8_t* bytes;
  size_t size;
};

ViewFile viewSizes[DOS94_PANEL_VIEWS];
// Length of the shared sprites in the store, which is also the offset where the craft's or the
// replay set begins.
size_t sharedBytes;
size_t maskBytes;

// The player's craft definition's 8-character cockpit name (not necessarily
// 0-terminated), or null.
const char* CockpitName(void) {
  const KsCraftTypeDef* craft = spec_definition(g_playerFlightState.craftDefinition);
  return craft ? reinterpret_cast<const char*>(craft->spare68) : nullptr;
}

// The player's object type, or -1 when there is no player object, which equals no type tested
// here.
int PlayerObjectType(void) {
  const KsFlightObject* player = g_playerFlightState.object;
  return player ? static_cast<int>(player->type) : -1;
}

void Fail(const char* path) {
  char where[1024], message[1200];
  std::snprintf(message, sizeof message, "Kestra %d %s: missing or invalid cockpit resource", Dos94Assets_Year(),
                Dos94Assets_FilePath(path, where, sizeof where));
  KsRun_Fail(message);
}

// Reads a whole panel file of 1 .. capacity bytes into `into` (or a new heap
// buffer when null); registers a copy with the capture. Null after KsRun_Fail.
uint8_t* ReadFile(const char* path, size_t* out_size, size_t capacity, uint8_t* into = nullptr) {
  OstrelVfsFile* file = KsStorage_OpenFlight(path);
  uint8_t* bytes = nullptr;
  long length = -1;
  if (file) {
    length = KsFile_Length(file);
    // The length must be known to fit before anything is read, because `into` may be a fixed
    // workspace buffer of exactly `capacity` bytes.
    if (length > 0 && (size_t)length <= capacity) {
      bytes = into ? into : static_cast<uint8_t*>(std::malloc((size_t)length));
      if (bytes && KsFile_Read(bytes, 1, (size_t)length, file) != (size_t)length) {
        // Only a buffer allocated here is freed; one passed in stays the caller's.
        if (!into) std::free(bytes);
        bytes = nullptr;
      }
    }
    const char* served = KsStorage_LastPath();
    const uint8_t year = static_cast<uint8_t>(KsGameVersion_Year(KsStorage_LastInstallation()) % 100);
    KsFile_Close(file);
    if (bytes) {
      const KsRenderAssetKind kind = std::strstr(path, ".INT") ? 6 : std::strstr(path, ".PNL") ? 5 : 7;
      KsRenderAssets_RegisterBytes(kind, 0, served ? served : path, year, bytes, (uint64_t)length);
    }
  }
  if (!bytes) {
    Fail(path);
    return nullptr;
  }
  *out_size = (size_t)length;
  return bytes;
}

void FreeViewFiles(void) {
  for (ViewFile& v : viewSizes) {
    std::free(v.bytes);
    v = {};
  }
}

// The sprite pointers lead into the workspace's store, so they are dropped, not freed.
void ClearSprites(void) {
  std::memset(g_hudPanelSpriteDataByIndex, 0, sizeof g_hudPanelSpriteDataByIndex);
  g_hudPanelSpriteDataBuffer = nullptr;
  g_hudPanelSpriteDataWriteCursor = nullptr;
  g_hudPanelSpriteCraftDataStart = nullptr;
  sharedBytes = 0;
}

// Loads sprite set `name` as sprites first .. first + count - 1 at `offset`
// of the workspace's sprite store.
int LoadSprites(const char* name, uint32_t first, uint32_t count, size_t offset) {
  char path[64];
  std::snprintf(path, sizeof path, "CP/%.8s.PNL", name);
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w) return 0;
  size_t size = 0;
  uint8_t* file = ReadFile(path, &size, DOS94_PANEL_SPRITE_BYTES);
  if (!file) return 0;
  const char* slash = std::strrchr(path, '/');
  KsCockpitAssets_Panel(KsRenderAssets_Find(5, slash ? slash + 1 : path), first, count, 0);
  // Sprite numbers must stay below 175: the replay set, for example, ends at 111 + 38 = 149. The
  // offset test also keeps the subtraction from the store size in the loop from wrapping.
  int ok = first + count < 175 && offset <= DOS94_PANEL_SPRITE_BYTES;
  size_t at = 0;
  // Sprites lie back to back with no index, so each one's computed size gives the start of the
  // next, both in the file and in the store.
  for (uint32_t i = 0; ok && i < count; ++i) {
    size_t sprite = 0;
    if (!Dos94Sprite_Size(file + at, size - at, &sprite) || sprite > DOS94_PANEL_SPRITE_BYTES - offset) {
      ok = 0;
      break;
    }
    std::memcpy(w->panelSprites + offset, file + at, sprite);
    g_hudPanelSpriteDataByIndex[first + i] = w->panelSprites + offset;
    offset += sprite;
    at += sprite;
  }
  std::free(file);
  if (!ok) {
    Fail(path);
    return 0;
  }
  g_hudPanelSpriteDataBuffer = w->panelSprites;
  // The cursor is left just past the last sprite; the loader takes the length of the shared set
  // from it.
  g_hudPanelSpriteDataWriteCursor = w->panelSprites + offset;
  return 1;
}

// Loads the craft's set from sprite 111 on, directly behind the shared sprites, overwriting
// whichever craft or replay set was there. The shared set must already be loaded, since
// sharedBytes comes from it.
int LoadCraftSprites(void) {
  const uint32_t count = (uint32_t)g_hudPanelSpriteFileInfo.countA + g_hudPanelSpriteFileInfo.countB;
  return LoadSprites(g_hudPanelSpriteFileInfo.name, DOS94_PANEL_SHARED_SPRITES, count, sharedBytes);
}

// Reads a little-endian 32-bit value. The top byte is made unsigned before its shift, so a value
// of 128 or more does not overflow a signed int.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// Builds the cockpit mask of `height` rows of `width` from the view file's
// mask resource; the mask's length, or 0 when the mask is refused.
size_t BuildMask(const uint8_t* runs, size_t size, uint16_t width, uint16_t height, bool mirrored, uint8_t* mask) {
  // Each row is a state byte followed by run lengths that must add up to exactly `width`. A run
  // above 255 is written as 0 and then the length less 256, so 300 is stored as 0, 44. The output
  // keeps this form.
  size_t at = 0, out = 0;
  for (uint32_t row = 0; row < height; ++row) {
    if (at >= size) return 0;
    uint8_t state = runs[at++];
    uint32_t lengths[DOS94_PANEL_MASK_RUNS];
    uint32_t count = 0, sum = 0;
    while (sum < width) {
      if (at >= size || count == DOS94_PANEL_MASK_RUNS) return 0;
      uint32_t run = runs[at++];
      if (run == 0) {
        if (at >= size) return 0;
        run = 256u + runs[at++];
      }
      if (sum + run > width) return 0;
      sum += run;
      lengths[count++] = run;
    }
    // Mirroring reverses the runs, whose state alternates along the row. With an even count the
    // old last run has the opposite state to the first, so the starting state is negated: state 1
    // with runs 100, 220 becomes state -1 (byte 255) with runs 220, 100. With an odd count both
    // ends agree and the state stays.
    if (mirrored && count % 2 == 0) state = static_cast<uint8_t>(-state);
    // Reserves the worst case, one state byte and two bytes per run, before the row is written.
    if (out + 1 + 2 * count > DOS94_COCKPIT_MASK_BYTES) return 0;
    mask[out++] = state;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t run = lengths[mirrored ? count - 1 - i : i];
      if (run > 255) mask[out++] = 0;
      mask[out++] = static_cast<uint8_t>(run);
    }
  }
  return out;
}

// Draws the label of the view that was asked for, which can differ from the view whose picture is
// shown.
void Title(int view) {
  g_flightClipLeft = 139, g_flightClipTop = 6, g_flightClipRight = 182, g_flightClipBottom = 12;
  g_flightTextBgColor = 64;
  Dos94_rtsvga2_clearwindowVGA();
  g_flightTextColorIndex = 73;
  g_flightCursorX = 0, g_flightCursorY = 6;
  festring_outstringcenter(g_hudCockpitResourceDescriptors[view].label);
}

// Rebuilds the picture for view f of pilot view v.
void Rebuild(int v, int f, bool mirrored) {
  Dos94DisplayWorkspace* w = Dos94_display;
  Dos94_rtsvga2_blankVGA();
  // The set is read only when it differs from the loaded one; the loader, a forced view and the
  // replay panel store kNoSet to make them differ.
  if (g_hudPanelSetId != g_hudLoadedPanelSetId) {
    if (!LoadCraftSprites()) return;
    g_hudLoadedPanelSetId = g_hudPanelSetId;
  }
  // The host asked to quit (a failure or the window's close): stop here.
  if (g_quitRequested || Ostrel_QuitRequested()) return;
  const KsCockpitViewDef& def = g_hudCockpitResourceDescriptors[f];
  char name[16] = "";
  if (f == kBareView) {
    g_flightClipLeft = 0, g_flightClipTop = 0, g_flightClipRight = 320, g_flightClipBottom = 189;
    g_flightTextBgColor = 0;
    Dos94_rtsvga2_clearwindowVGA();
    Dos94_SetFlightViewport(320, 189, 0, 0);
    // Every row is open across the full width: state 1, then one run coded 0, 64, which is 256 +
    // 64 = 320 pixels.
    for (uint32_t r = 0; r < 189; ++r) {
      w->cockpitMask[3 * r] = 1;
      w->cockpitMask[3 * r + 1] = 0;
      w->cockpitMask[3 * r + 2] = 64;
    }
    maskBytes = 3 * 189;
    g_projOffsetY = 0;
  } else {
    std::snprintf(name, sizeof name, "%.8s.VRF", def.name);
    const uint8_t* file = viewSizes[f].bytes;
    size_t size = viewSizes[f].size;
    char path[32];
    std::snprintf(path, sizeof path, "CP/%s", name);
    // A view that was not preloaded is read into the workspace's background buffer, so there is
    // nothing to free afterwards.
    if (!file) {
      file = ReadFile(path, &size, DOS94_PANEL_VIEW_FILE_BYTES, w->background);
      if (!file) return;
    }
    const uint16_t x = static_cast<uint16_t>(def.left), y = static_cast<uint16_t>(def.top);
    if (!Dos94Panel_DrawView(file, size, static_cast<uint16_t>(def.width), static_cast<uint16_t>(def.height),
                             x + 320u * y, mirrored)) {
      Fail(path);
      return;
    }
    if (f == kSightView)
      g_projOffsetY = g_playerFlightState.craftDefinition == 1 ? -38 : -30;
    else if (f == 0 && PlayerObjectType() == 2)
      g_projOffsetY = -5;
    else
      g_projOffsetY = 0;
  }
  // The loaded view is recorded only after drawing succeeded. A mirrored picture is recorded as
  // kNoView, because its number f would otherwise pass for the unmirrored picture of the same
  // view.
  g_hudLoadedCockpitView = mirrored ? static_cast<uint16_t>(kNoView) : static_cast<uint16_t>(f);
  g_hudCockpitMirrorHorizontal = mirrored ? 1 : 0;
  const int32_t rect[4] = {f == kBareView ? 0 : def.left, f == kBareView ? 0 : def.top,
                           f == kBareView ? 320 : def.width, f == kBareView ? 189 : def.height};
  KsHud_View(static_cast<uint16_t>(v), f == kBareView ? nullptr : name, rect, mirrored ? 1 : 0);
  panel_initpanel();
  w->redraw = 1;
  Dos94_rtsvga2_unblankVGA();
  calcframerate = 0;
}

}  // namespace

size_t Dos94Panel_MaskBytes(void) { return maskBytes; }

// The file holds three resources in order: picture, mask runs and palette. Each has a 16-byte
// header with its payload length in the last four bytes. `base` is the top left corner as an
// offset into the 320-pixel-wide frame.
int Dos94Panel_DrawView(const uint8_t* file, size_t size, uint16_t width, uint16_t height, uint32_t base,
                        int mirrored) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w || !file) return 0;
  const uint8_t* payload[3];
  size_t lengths[3];
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // `at` never passes `size`, because each length is checked before it is added, so the
    // subtraction cannot wrap.
    if (size - at < 16) return 0;
    const uint32_t length = U32(file + at + 12);
    at += 16;
    if (length > size - at) return 0;
    payload[i] = file + at;
    lengths[i] = length;
    at += length;
  }
  size_t picture = 0;
  // The palette payload needs at least 194 bytes: 2 that are skipped, then 64 colours of 3 bytes.
  if (lengths[2] <= 193 || !Dos94Sprite_Size(payload[0], lengths[0], &picture)) return 0;
  // `base` splits into column base % 320 and row base / 320. For example, 5440 is column 0, row
  // 17, and a height of 135 ends at row 152, within the 200 allowed.
  if (width < 1 || width > 320 || height < 1 || height > 190 || width + base % 320 > 320 || height + base / 320 > 200)
    return 0;
  // Build the mask first into a scratch copy, so that a refused view leaves
  // the screen and the viewport as they were.
  uint8_t mask[DOS94_COCKPIT_MASK_BYTES];
  const size_t bytes = BuildMask(payload[1], lengths[1], width, height, mirrored != 0, mask);
  if (!bytes) return 0;
  uint8_t colours[64 * 3];
  // VGA palette components have 6 bits, so 255 in the file becomes 63.
  for (int i = 0; i < 64 * 3; ++i) colours[i] = payload[2][2 + i] >> 2;
  Dos94_rtsvga2_buildpaletteVGA(colours, 0, 64);
  Dos94_rtsvga2_drawshapeVGA(payload[0], mirrored ? 319 : 0, 0, 253, mirrored);
  Dos94_SetFlightViewport(width, height, 0, base);
  std::memcpy(w->cockpitMask, mask, bytes);
  maskBytes = bytes;
  return 1;
}

// Clearing the loaded flag makes view changes and the replay panel return early until the next
// successful load.
void Dos94Panel_Free(void) {
  FreeViewFiles();
  ClearSprites();
  g_hudCockpitResourcesLoaded = 0;
}

// Drops the previous cockpit, then reads the description, the shared sprites and the views of kind
// 1. The craft's own sprites wait for the first Rebuild. A failure after the shared sprites have
// been started releases everything again.
int Dos94_panel_loadpaneldata(void) {
  Dos94Panel_Free();
  std::memset(g_hudCockpitResources, 0, sizeof g_hudCockpitResources);
  const char* cockpit = CockpitName();
  if (!cockpit) {
    Fail("CP/(cockpit).INT");
    return 0;
  }
  char path[32];
  std::snprintf(path, sizeof path, "CP/%.8s.INT", cockpit);
  size_t size = 0;
  uint8_t* file = ReadFile(path, &size, DOS94_PANEL_INT_BYTES);
  if (!file) return 0;
  // ReadFile accepts shorter files, but the fixed offsets below reach byte 1060, so the size must
  // match exactly.
  if (size != DOS94_PANEL_INT_BYTES) {
    std::free(file);
    Fail(path);
    return 0;
  }
  static_assert(sizeof g_hudCockpitResourceDescriptors == 20 * 30, "twenty 30-byte view entries");
  std::memcpy(g_hudCockpitResourceDescriptors, file, sizeof g_hudCockpitResourceDescriptors);
  // Names and labels may fill their fields, so a terminator is forced before they are used as
  // strings.
  for (KsCockpitViewDef& v : g_hudCockpitResourceDescriptors) {
    v.name[8] = 0;
    v.label[11] = 0;
  }
  for (uint32_t i = 0; i < 75; ++i) {
    // The 75 layout entries of 6 bytes follow the 600 bytes of views and end at 1050, where the
    // sprite file name starts.
    const uint8_t* e = file + 600 + 6 * i;
    g_hudElementLayouts[i].x = static_cast<int16_t>(e[0] | e[1] << 8);
    g_hudElementLayouts[i].y = e[2];
    g_hudElementLayouts[i].sprite = e[3];
    g_hudElementLayouts[i].extra = e[4];
  }
  std::memcpy(g_hudPanelSpriteFileInfo.name, file + 1050, 8);
  g_hudPanelSpriteFileInfo.name[8] = 0;
  g_hudPanelSpriteFileInfo.countA = file[1059];
  g_hudPanelSpriteFileInfo.countB = file[1060];
  std::free(file);

  if (!LoadSprites("PARTS", 0, DOS94_PANEL_SHARED_SPRITES, 0)) {
    Dos94Panel_Free();
    return 0;
  }
  sharedBytes = static_cast<size_t>(g_hudPanelSpriteDataWriteCursor - g_hudPanelSpriteDataBuffer);
  g_hudPanelSpriteCraftDataStart = g_hudPanelSpriteDataWriteCursor;
  // Set 0 is wanted while none is marked as loaded, so the first Rebuild reads the craft's
  // sprites.
  g_hudPanelSetId = 0;
  g_hudLoadedPanelSetId = kNoSet;
  g_hudLoadedCockpitView = kNoView;
  for (uint32_t v = 0; v < DOS94_PANEL_VIEWS; ++v) {
    if (g_hudCockpitResourceDescriptors[v].kind != 1) continue;
    char view[32];
    std::snprintf(view, sizeof view, "CP/%.8s.VRF", g_hudCockpitResourceDescriptors[v].name);
    viewSizes[v].bytes = ReadFile(view, &viewSizes[v].size, DOS94_PANEL_VIEW_FILE_BYTES);
    if (!viewSizes[v].bytes) {
      Dos94Panel_Free();
      return 0;
    }
  }
  g_hudCockpitResourcesLoaded = 1;
  return 1;
}

// Forgets both the loaded picture and the loaded sprite set before selecting the view, so that
// even the view already on screen is rebuilt in full.
void Dos94_panel_forcenewviewdir(int view) {
  msg_messageinit();
  g_hudLoadedCockpitView = kNoView;
  g_flightCamera.panelView = 0xFF;
  g_hudLoadedPanelSetId = kNoSet;
  panelrts_setnewpilotview(view);
}

// The view's kind chooses the picture. Kinds 128 to 147 borrow the picture of view kind - 128, so
// 130 shows view 2. Kinds 148 to 191 leave the screen alone. From 192 on the picture of view kind
// - 192 is shown mirrored, so 195 is view 3 mirrored; a result above 19 shows nothing. Any other
// kind uses the view's own picture, and view 18 does so whatever its kind.
void Dos94_panel_dosetnewpilotview(int v) {
  if (v < 0 || v > 19 || !Dos94_display || !g_hudCockpitResourcesLoaded) return;
  KsHud_Push(PANEL_HUD_PANE);
  const uint8_t kind = g_hudCockpitResourceDescriptors[v].kind;
  int f = v;
  bool mirrored = false, shown = true;
  if (v == kBareView) {
    f = kBareView;
  } else if (kind >= 128 && kind <= 147) {
    f = kind - 128;
  } else if (kind >= 148 && kind <= 191) {
    shown = false;
  } else if (kind >= 192) {
    f = kind - 192;
    mirrored = true;
    shown = f <= 19;
  }
  if (shown) {
    if (!(v == kBareView && g_hudLoadedCockpitView == kBareView) && (mirrored || f != g_hudLoadedCockpitView))
      Rebuild(v, f, mirrored);
    // Runs even when no rebuild was needed, because several views can share this picture under
    // different labels.
    if (f == kTitleView) Title(v);
    KsHud_ViewSelection(static_cast<uint16_t>(v));
  }
  KsHud_Pop(PANEL_HUD_PANE);
}

// Draws the replay panel over the current screen. Its sprites take the place of the craft's set,
// so that set is marked as not loaded until Dos94Panel_RestoreCraftSprites or the next Rebuild
// brings it back.
void Dos94Panel_Replay(int film_mode) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w || !g_hudCockpitResourcesLoaded) return;
  if (!LoadSprites("CAMERAP", DOS94_PANEL_SHARED_SPRITES, DOS94_PANEL_REPLAY_SPRITES, sharedBytes)) return;
  g_hudLoadedPanelSetId = kNoSet;
  const char* name = film_mode ? "FILM.VRF" : "CAMERA.VRF";
  char path[32];
  std::snprintf(path, sizeof path, "CP/%s", name);
  size_t size = 0;
  if (!ReadFile(path, &size, DOS94_PANEL_VIEW_FILE_BYTES, w->background)) return;
  // The film panel covers rows 8 to 130 (2560 / 320 = 8) and the camera panel rows 17 to 151.
  const uint16_t height = film_mode ? 123 : 135;
  const uint32_t base = film_mode ? 2560 : 5440;
  if (!Dos94Panel_DrawView(w->background, size, 320, height, base, 0)) {
    Fail(path);
    return;
  }
  g_projOffsetY = 0;
  const int32_t rect[4] = {0, static_cast<int32_t>(base / 320), 320, height};
  KsHud_View(kBareView, name, rect, 0);
}

// Puts the craft's sprites back after the replay set; the set counts as loaded only if the read
// succeeded.
void Dos94Panel_RestoreCraftSprites(void) {
  if (LoadCraftSprites()) g_hudLoadedPanelSetId = g_hudPanelSetId;
}

uint16_t Dos94_ionExhaustedHealth = 0;
uint16_t Dos94_ionExhaustedRepairTimer = 0;

void Dos94Panel_IonExhausted(void) {
  Dos94_ionExhaustedHealth = 0;
  Dos94_ionExhaustedRepairTimer = 2;
}

void Dos94Panel_ResetIonExhaustion(void) {
  Dos94_ionExhaustedHealth = 0;
  Dos94_ionExhaustedRepairTimer = 0;
}
