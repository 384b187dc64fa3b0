/*
 * Loads the player's cockpit tables, sprites and panel files, and puts the panel of the chosen
 * pilot view on screen. panel_loadpaneldata has to succeed first: it fills the view descriptors,
 * finds where the craft's sprites begin in the sprite buffer and preloads panels, and the view
 * switch depends on all of these. panelrts_setnewpilotview and panel_forcenewviewdir select a
 * view; panel_dosetnewpilotview draws it, and leaves the panel alone when the loaded view already
 * matches. Panel bytes land wherever the write cursor and its remaining space point, either in a
 * view's own memory block or in the off-screen buffer.
 */
#include "game98/flight/cockpit/panel_view.h"

#include <cstdio>
#include <cstring>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/ks.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "ostrel/decode/pnl.h"
#include "ostrel/platform/log.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/present/capture_source.h"
#include "port/present/display.h"
#include "port/present/hud.h"
#include "port/present/render_assets.h"
#include "port/services/legacy_services.h"
#include "port/session/port.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

KsCockpitViewDef g_hudCockpitResourceDescriptors[PANEL_VIEWS];
KsCockpitElementLayout g_hudElementLayouts[PANEL_ELEMENTS];
KsPanelSpriteSet g_hudPanelSpriteFileInfo;
KsCockpitViewResources g_hudCockpitResources[PANEL_VIEWS];
uint8_t* g_hudCockpitResourceWriteCursor = nullptr;
size_t g_hudCockpitResourceWriteSpace = 0;
uint8_t* g_hudPanelSpriteCraftDataStart = nullptr;
uint8_t g_hudPanelSetId = 0;
// Starts different from the wanted set 0, so the first LoadCraftSprites reads the file and does
// not take an empty buffer for a loaded set.
uint8_t g_hudLoadedPanelSetId = PANEL_SET_RELOAD;
char g_hudCockpitBasePath[PANEL_BASE_PATH_CAPACITY] = "";
uint16_t g_hudLoadedCockpitView = PANEL_VIEW_NONE;
uint8_t g_hudCockpitMirrorHorizontal = 0;
uint8_t g_hudCockpitResourcesLoaded = 0;

namespace {


// Ends the flight over a cockpit file that fails a check.
void Refuse(const char* subject, const char* reason) {
  // Room for a path of up to 1,023 characters from RefuseFile plus the fixed words; snprintf cuts
  // a longer message and still terminates it.
  char message[1024 + 96];
  std::snprintf(message, sizeof message, "Cockpit file %s cannot be used: %s", subject, reason);
  KsRun_Fail(message);
}

// A cockpit file named in a message: its path in the player's installation
// folder.
const char* Shown(const char* path, char* out, size_t capacity) {
  KsStorage_InstallationPath(KS_EDITION_98, path, out, capacity);
  return out;
}

// Refuse for a file of the cockpit folder, by its path.
void RefuseFile(const char* path, const char* reason) {
  char shown[1024];
  Refuse(Shown(path, shown, sizeof shown), reason);
}

// folder + name + extension into `out`; false when it does not fit.
bool CockpitPath(char* out, size_t capacity, const char* name, const char* extension) {
  const int n = std::snprintf(out, capacity, "%s%s%s", g_hudCockpitResolutionDirectory, name, extension);
  // snprintf returns the length the full path needs, without the terminator, so a result equal to
  // capacity already means that the last character was lost.
  return n > 0 && (size_t)n < capacity;
}

size_t SpriteBufferEnd(void) { return FEDISKIO_PANEL_SPRITE_BYTES; }

// The flight's off-screen and auxiliary buffers hold the picture's rows.
size_t ScreenBufferBytes(void) {
  // An unset height or pitch gives 0 bytes; multiplying a negative value as size_t would instead
  // give a huge size that passes the bounds checks.
  return g_surfaceHeight > 0 && g_surfacePitch > 0 ? (size_t)g_surfaceHeight * (size_t)g_surfacePitch : 0;
}

int WidePicture(void) { return festring_screenwidth() >= (int32_t)PANEL_MAX_WIDTH; }

// A view's three resources through panel_loadcontrolpanel, checked for what
// the view switch needs of them: a picture whose rows end inside it and a
// palette of 64 colours.
int LoadViewPanel(int view, KsCockpitViewResources* out) {
  const uint8_t* resources[3] = {};
  uint32_t sizes[3] = {};
  const char* name = g_hudCockpitResourceDescriptors[view].name;
  // The output record is filled after all checks, so a failed load leaves it as it was.
  if (!panel_loadcontrolpanel(name, resources, sizes, 3)) return 0;
  char path[FEDISKIO_NAME_CAPACITY];
  CockpitPath(path, sizeof path, name, ".VRF");
  // The null outputs mean that only the verdict on the picture is wanted here, not its
  // measurements.
  if (!OstrelPnl_Measure(resources[0], sizes[0], nullptr, nullptr, nullptr, nullptr)) {
    RefuseFile(path, "its panel picture is damaged");
    return 0;
  }
  // ShowPanel passes the palette on without its length and asks for 64 entries, so a shorter one
  // would be read past its end.
  if (sizes[2] < PANEL_PALETTE_BYTES) {
    RefuseFile(path, "its palette holds fewer than 64 colours");
    return 0;
  }
  // These pointers lead into the block the write cursor pointed at. They hold while that block
  // lives or, for the off-screen buffer, until something else is written there.
  out->picture = resources[0], out->picture_bytes = sizes[0];
  out->mask = resources[1], out->mask_bytes = sizes[1];
  out->palette = resources[2], out->palette_bytes = sizes[2];
  return 1;
}

// Loads the craft's sprite set as records from 111 when it is not the one
// in the buffer.
int LoadCraftSprites(void) {
  if (g_hudPanelSetId == g_hudLoadedPanelSetId) return 1;
  if (!g_hudPanelSpriteDataBuffer || !g_hudPanelSpriteCraftDataStart) {
    KsRun_Fail("The cockpit's sprites have no buffer");
    return 0;
  }
  char path[FEDISKIO_NAME_CAPACITY];
  if (!CockpitPath(path, sizeof path, g_hudPanelSpriteFileInfo.name, ".PNL")) {
    Refuse(g_hudPanelSpriteFileInfo.name, "its path is too long");
    return 0;
  }
  // The sum is kept to nine bits: a sum of 520, for example, would become 8.
  uint32_t count = (uint32_t)(g_hudPanelSpriteFileInfo.countA + g_hudPanelSpriteFileInfo.countB) & 0x1FF;
  // The set's count may name up to 511 records, but only 63 entries of the
  // sprite table follow the shared set: the rest are not loaded.
  if (count > PANEL_CRAFT_SPRITES) {
    char shown[1024];
    Ostrel_LogWarn("ks.cockpit", "%s names %u sprites; the first %u are loaded", Shown(path, shown, sizeof shown),
                   count, (unsigned)PANEL_CRAFT_SPRITES);
    count = PANEL_CRAFT_SPRITES;
  }
  // Going back to the end of the shared sprites overwrites the previous craft's set and keeps the
  // shared records in front of it.
  g_hudPanelSpriteDataWriteCursor = g_hudPanelSpriteCraftDataStart;
  const size_t used = (size_t)(g_hudPanelSpriteCraftDataStart - g_hudPanelSpriteDataBuffer);
  if (!fediskio_loadbufferdata(path, PANEL_SHARED_SPRITES, (int)count, 0, SpriteBufferEnd() - used)) return 0;
  // Noted after a successful read, so a failed one is not mistaken for the wanted set on the next
  // call.
  g_hudLoadedPanelSetId = g_hudPanelSetId;
  return 1;
}

// The 3D window and mask of the cockpit-less view: the whole cockpit area.
void ShowBareView(void) {
  const int32_t width = festring_screenwidth();
  festring_setbound(0, 0, width, g_hudClearHeight);
  festring_setbackcolor(PANEL_CLEAR_COLOUR);
  g_flightFillClipRectFn();
  SetFlightViewport((uint16_t)width, g_hudClearHeight, g_flightViewportMode, 0);
  // The mask buffer can still hold the shape of the last panel's window; opening it lets the scene
  // show over the whole area.
  panel_clearmaskdata(width, g_hudClearHeight);
}

// Puts the source view's panel on screen; 0 after a fatal error.
int ShowPanel(int view, int source, int mirror) {
  KsCockpitViewResources& res = g_hudCockpitResources[source];
  // A handle of 0, or one that cannot be locked, means that the panel is not held in memory. It is
  // then read to the start of the off-screen buffer, over any panel read there before.
  if (!res.handle || !Memory_LockHandle(res.handle)) {
    g_hudCockpitResourceWriteCursor = g_flightOffscreenBuffer;
    g_hudCockpitResourceWriteSpace = g_flightOffscreenBuffer ? ScreenBufferBytes() : 0;
    if (!LoadViewPanel(source, &res)) return 0;
  }
  g_flightSetPaletteRangeFn(res.palette, 0, 64);
  festring_setbound(0, 0, festring_screenwidth(), g_hudClearHeight);
  festring_setbackcolor(PANEL_CLEAR_COLOUR);
  g_flightFillClipRectFn();
  // A mirrored picture is given column 639, the last of a 640-column picture, in place of column
  // 0.
  g_flightBlitSpriteFn(res.picture, mirror ? 639 : 0, 0, 0, mirror);
  // A mirrored view borrows the picture, palette and mask of its source but takes the 3D window
  // from its own entry, because flipping can move the window to another place.
  const KsCockpitViewDef& window = g_hudCockpitResourceDescriptors[mirror ? view : source];
  const int32_t offset = g_flightComputePixelOffsetFn(window.left, window.top);
  SetFlightViewport((uint16_t)window.width, (uint16_t)window.height, g_flightViewportMode, (uint32_t)offset);
  if (panel_copymaskdata(res.mask, res.mask_bytes, window.width, window.height, mirror) < 0) {
    char path[FEDISKIO_NAME_CAPACITY];
    CockpitPath(path, sizeof path, g_hudCockpitResourceDescriptors[source].name, ".VRF");
    RefuseFile(path, "its view mask does not cover its 3D window");
    return 0;
  }
  return 1;
}

void SetProjectionOffset(void) {
  const uint8_t panel = g_flightCamera.panelView;
  if (panel == PANEL_VIEW_SIGHT) {
    static const int32_t kSightOffsets[4] = {-64, -86, -70, -66};
    // Craft definitions 0 to 3 index the table, so definition 2 gets -70. A higher definition
    // keeps the offset that was set before.
    if (g_playerFlightState.craftDefinition < 4) g_projOffsetY = kSightOffsets[g_playerFlightState.craftDefinition];
    return;
  }
  const KsFlightObject* player = g_playerFlightState.object;
  // Type 2 in view 0 gets -10; every other case here, a missing player object included, goes back
  // to 0.
  g_projOffsetY = player && player->type == 2 && panel == 0 ? -10 : 0;
}

void DrawLabel(void) {
  const bool wide = WidePicture();
  if (wide)
    festring_setbound(282, 12, 362, 30);
  else
    festring_setbound(139, 6, 182, 12);
  festring_setbackcolor(64);
  g_flightFillClipRectFn();
  festring_settextcolor(73);
  const uint8_t panel = g_flightCamera.panelView;
  festring_setcursor(wide ? 282 : 139, wide ? 14 : 6);
  // panelView can hold 0xFF, which panel_forcenewviewdir uses for no view, so it is bounded before
  // it indexes the table.
  if (panel < PANEL_VIEWS) festring_outstringcenter(g_hudCockpitResourceDescriptors[panel].label);
}

}  // namespace


int panel_loadcontrolpanel(const char* name, const uint8_t** out, uint32_t* sizes, int count) {
  char path[FEDISKIO_NAME_CAPACITY];
  if (!name || !PanelFiles_SafeName(name, PANEL_NAME_BYTES) || !CockpitPath(path, sizeof path, name, ".VRF")) {
    // The name is printed only if it ends within PANEL_NAME_BYTES; an unterminated one would be
    // read past its field.
    Refuse(name && std::memchr(name, 0, PANEL_NAME_BYTES) ? name : "(unnamed panel)", "its name is not a file name");
    return 0;
  }
  if (!fediskio_tryopenfile(path, "rb", 1)) return 0;
  // Has to come while g_stream is still the open panel file, so before the close below.
  KsRenderAssets_RegisterStream(KS_ASSET_PANEL_ART, 0, g_stream, KsStorage_LastPath());
  // The reader carries no context and takes its bytes from g_stream, so the file must stay open
  // until PanelFiles_ReadResources returns.
  const PanelFileReader reader = {[](void*, void* destination, size_t bytes) {
                                    return fediskio_readfileblock(destination, 1, bytes, g_stream) != 0 ? 1 : 0;
                                  },
                                  nullptr};
  const char* reason = nullptr;
  const int64_t used = PanelFiles_ReadResources(reader, g_hudCockpitResourceWriteCursor, g_hudCockpitResourceWriteSpace,
                                                count, out, sizes, &reason);
  // Closed before the result is looked at, so the refused file is released too.
  fediskio_tryclosefile(0);
  if (used < 0) {
    RefuseFile(path, reason);
    return 0;
  }
  // Cursor and space move together, so a further call appends: 10,000 bytes read into a space of
  // 64,000 leave 54,000. After a refusal both stay where they were.
  g_hudCockpitResourceWriteCursor += used;
  g_hudCockpitResourceWriteSpace -= (size_t)used;
  return 1;
}

int panel_loadpanelviewdefs(const char* path) {
  char name[FEDISKIO_NAME_CAPACITY];
  const int n = std::snprintf(name, sizeof name, "%s.INT", path);
  if (n <= 0 || (size_t)n >= sizeof name) {
    Refuse(path, "its path is too long");
    return 0;
  }
  if (!fediskio_tryopenfile(name, "rb", 1)) return 0;
  KsRenderAssets_RegisterStream(KS_ASSET_PANEL_VIEWS, 0, g_stream, KsStorage_LastPath());
  uint8_t bytes[PANEL_INT_BYTES];
  const bool complete = fediskio_readfileblock(bytes, 1, sizeof bytes, g_stream) != 0;
  fediskio_tryclosefile(0);
  if (!complete) {
    RefuseFile(name, "it is shorter than 1,061 bytes");
    return 0;
  }

  // The file is parsed into a local copy first, so a refused one leaves the three tables
  // unchanged.
  PanelViewFile file;
  const char* reason = nullptr;
  if (!PanelFiles_ParseViews(bytes, sizeof bytes, &file, &reason)) {
    RefuseFile(name, reason);
    return 0;
  }
  std::memcpy(g_hudCockpitResourceDescriptors, file.views, sizeof file.views);
  std::memcpy(g_hudElementLayouts, file.layouts, sizeof file.layouts);
  g_hudPanelSpriteFileInfo = file.set;
  return 1;
}

namespace {

// 1, or 0 after a fatal error.
int PreloadPanels(void) {
  for (uint32_t j = 0; j < PANEL_VIEWS; ++j) {
    KsCockpitViewResources& res = g_hudCockpitResources[j];
    // Loading again first gives back the blocks of the earlier load; clearing the record without
    // this would lose their handles.
    Memory_FreeHandle(res.handle);
    res = {};
    // Kinds from 128 up borrow another view's panel and have none of their own to hold. The
    // remaining kinds are read when they are shown.
    if (g_hudCockpitResourceDescriptors[j].kind != 1) continue;
    char path[FEDISKIO_NAME_CAPACITY];
    if (!CockpitPath(path, sizeof path, g_hudCockpitResourceDescriptors[j].name, ".VRF")) {
      Refuse(g_hudCockpitResourceDescriptors[j].name, "its path is too long");
      return 0;
    }
    if (!fediskio_tryopenfile(path, "rb", 1)) return 0;
    // This first opening serves only to get the length, which becomes the size of the block;
    // LoadViewPanel opens the file again to read it.
    const long length = KsFile_Length(g_stream);
    fediskio_tryclosefile(0);
    // A panel that cannot be held is read each time it is shown.
    const uint16_t handle = length > 0 ? Memory_AllocHandle((size_t)length) : 0;
    uint8_t* memory = static_cast<uint8_t*>(Memory_LockHandle(handle));
    // The record was cleared above, and its handle of 0 is what sends ShowPanel to the file.
    if (!memory) continue;
    g_hudCockpitResourceWriteCursor = memory;
    g_hudCockpitResourceWriteSpace = (size_t)length;
    if (!LoadViewPanel((int)j, &res)) {
      // The record does not have the handle yet, so the local one must be freed here or the block
      // is lost.
      Memory_FreeHandle(handle);
      res = {};
      return 0;
    }
    // Set last: a handle in the record therefore means that its three resource pointers are filled
    // in.
    res.handle = handle;
  }
  return 1;
}

}  // namespace

void panel_tryEMSforpanels(void) { PreloadPanels(); }

void panel_loadpaneldata(void) {
  // Cleared first, so that each early return below leaves the cockpit marked as not loaded.
  g_hudCockpitResourcesLoaded = 0;
  const KsCraftTypeDef* craft = spec_definition(g_playerFlightState.craftDefinition);
  if (!craft || !PanelFiles_SafeName(craft->name, sizeof craft->name)) {
    Refuse("(cockpit definition)", "the craft's cockpit name is not a file name");
    return;
  }
  const int n = std::snprintf(g_hudCockpitBasePath, sizeof g_hudCockpitBasePath, "%s%s",
                              g_hudCockpitResolutionDirectory, craft->name);
  if (n <= 0 || (size_t)n >= sizeof g_hudCockpitBasePath) {
    g_hudCockpitBasePath[0] = 0;
    Refuse(craft->name, "its path is too long");
    return;
  }
  g_hudPanelSetId = 0;
  // The wanted set is number 0 for every craft, so the number alone cannot tell that the buffer
  // holds another craft's sprites.
  g_hudLoadedPanelSetId = PANEL_SET_RELOAD;
  if (!panel_loadpanelviewdefs(g_hudCockpitBasePath)) return;

  if (!g_hudPanelSpriteDataBuffer) {
    KsRun_Fail("The cockpit's sprites have no buffer");
    return;
  }
  char parts[FEDISKIO_NAME_CAPACITY];
  CockpitPath(parts, sizeof parts, "PARTS", ".PNL");
  g_hudPanelSpriteDataWriteCursor = g_hudPanelSpriteDataBuffer;
  if (!fediskio_loadbufferdata(parts, 0, PANEL_SHARED_SPRITES, 0, SpriteBufferEnd())) return;
  // The load has moved the write cursor past the shared set, and the craft's set starts there.
  // Loading in another order would put this point in the wrong place.
  g_hudPanelSpriteCraftDataStart = g_hudPanelSpriteDataWriteCursor;

  if (!PreloadPanels()) return;
  // A view number from the previous cockpit says nothing about the new panels; forgetting it
  // forces the next switch to draw.
  g_hudLoadedCockpitView = PANEL_VIEW_NONE;
  g_hudCockpitResourcesLoaded = 1;
}

int32_t panel_copymaskdata(const uint8_t* mask, size_t size, int width, int rows, int mirror) {
  const size_t total = ScreenBufferBytes();
  // The offset is checked against the total before the subtraction below, which would otherwise
  // wrap to a huge space. With 307,200 bytes in all and an offset of 1,000, 306,200 remain.
  if (!g_flightAuxBuffer || g_viewportSpanMaskOffset < 0 || (size_t)g_viewportSpanMaskOffset >= total) return -1;
  return PanelFiles_ConvertMask(mask, size, g_flightAuxBuffer + g_viewportSpanMaskOffset,
                           total - (size_t)g_viewportSpanMaskOffset, width, rows, mirror, WidePicture());
}

void panel_clearmaskdata(int width, int rows) {
  const size_t total = ScreenBufferBytes();
  if (!g_flightAuxBuffer || g_viewportSpanMaskOffset < 0 || (size_t)g_viewportSpanMaskOffset >= total) return;
  PanelFiles_OpenMask(g_flightAuxBuffer + g_viewportSpanMaskOffset, total - (size_t)g_viewportSpanMaskOffset, width,
                      rows);
}

void panel_dosetnewpilotview(int view) {
  if (view < 0 || view >= (int)PANEL_VIEWS) return;
  // The pane pushed here has to be popped on each way out below, the failed one included.
  const int saved_pane = KsHud_Push(PANEL_HUD_PANE);
  g_hudCockpitMirrorHorizontal = 0;
  const uint8_t kind = g_hudCockpitResourceDescriptors[view].kind;
  int source = view, target = view, mirror = 0;
  bool rebuild = true, label = true;
  if (view == PANEL_VIEW_BARE) {
    // The bare view is drawn only on arrival from some other view.
    rebuild = label = g_hudLoadedCockpitView != PANEL_VIEW_BARE;
  } else if (kind >= 192) {
    // Kind 194 shows the panel of view 2 mirrored, as 194 - 192 = 2. rebuild stays true, so a
    // mirrored view is drawn on each call.
    source = target = kind - 192;
    mirror = 1;
    g_hudCockpitMirrorHorizontal = 1;
    g_hudLoadedCockpitView = PANEL_VIEW_NONE;
  } else {
    // Kind 130 shows the panel of view 2 as it is, as 130 - 128 = 2; a kind below 128 shows the
    // view's own panel.
    source = target = kind < 128 ? view : kind - 128;
    // Views that share a panel have the same target, so going from one to the other keeps the
    // picture on screen.
    rebuild = g_hudLoadedCockpitView != target;
  }

  if (rebuild) {
    if (g_flightBytesPerPixel != 1) festring_hidescreen();
    bool shown = LoadCraftSprites() != 0;
    // The camera's selected view decides this, not the argument, so panelView must be set before
    // the call, as panelrts_setnewpilotview does.
    const bool bare = g_flightCamera.panelView == PANEL_VIEW_BARE;
    if (shown) {
      if (bare)
        ShowBareView();
      else
        shown = ShowPanel(view, source, mirror);
    }
    if (!shown) {
      KsHud_Pop(saved_pane);
      return;
    }
    SetProjectionOffset();
    // Recording a mirrored view under its source's number would make a later switch to the plain
    // panel skip the redraw.
    g_hudLoadedCockpitView = (uint16_t)(mirror ? (int)PANEL_VIEW_NONE : bare ? (int)PANEL_VIEW_BARE : target);
    // The view's name field counts its terminator, so four more bytes are enough for the
    // extension.
    char panel_name[PANEL_NAME_BYTES + 4] = "";
    const KsCockpitViewDef& window = g_hudCockpitResourceDescriptors[source];
    if (!bare) std::snprintf(panel_name, sizeof panel_name, "%s.VRF", window.name);
    const int32_t rect[4] = {window.left, window.top, window.width, window.height};
    KsHud_View((uint16_t)view, bare ? nullptr : panel_name, rect, (uint8_t)mirror);
    panel_initpanel();
    g_textureCacheFlushPending = 1;
    festring_showscreen();
    calcframerate = 0;
  }
  // Tested outside the rebuild because views that share this panel differ in their label: kind 145
  // (145 - 128 = 17) keeps the picture but needs its own name drawn.
  if (label && target == PANEL_VIEW_LABEL) DrawLabel();
  KsHud_Pop(saved_pane);
  KsHud_ViewSelection((uint16_t)view);
}

void panelrts_setnewpilotview(int view) {
  if (view < 0 || view >= (int)PANEL_VIEWS) return;
  if (g_hudCockpitResourceDescriptors[view].kind == 0 || g_flightCamera.panelView == view) return;
  g_flightCamera.panelView = (uint8_t)view;
  // The view number itself is stored, so view 0 reads as not manual where the field is tested, as
  // in replay_setreturnview.
  g_flightCamera.manual = (uint8_t)view;
  // In replay view mode the selection is stored but not applied to the flight.
  if (!g_replayviewmode) KsFlightMode_ApplyPanelView(view, 0);
}

void panel_forcenewviewdir(int view) {
  msg_messageinit();
  g_hudLoadedPanelSetId = PANEL_SET_RELOAD;
  g_hudLoadedCockpitView = PANEL_VIEW_NONE;
  // No view has this number, so the test for an already selected view in panelrts_setnewpilotview
  // cannot stop the rebuild.
  g_flightCamera.panelView = 0xFF;
  panelrts_setnewpilotview(view);
}

void panel_freepanelresources(void) {
  for (KsCockpitViewResources& res : g_hudCockpitResources) {
    Memory_FreeHandle(res.handle);
    // Clearing the record with its handle keeps a second call from freeing the same block again.
    res = {};
  }
  g_hudCockpitResourcesLoaded = 0;
  g_hudLoadedCockpitView = PANEL_VIEW_NONE;
  g_hudLoadedPanelSetId = PANEL_SET_RELOAD;
  // LoadCraftSprites fails on a null start, so the craft's set cannot be read again until
  // panel_loadpaneldata has run.
  g_hudPanelSpriteCraftDataStart = nullptr;
  g_hudCockpitResourceWriteCursor = nullptr;
  g_hudCockpitResourceWriteSpace = 0;
}

void panel_bindcapture(void) {
  // The current source is copied, changed and bound again, so its other fields keep their values.
  KsCaptureSource source = *KsCaptureSource_Get();
  source.panel_sprites = const_cast<const void* const*>(reinterpret_cast<void* const*>(g_hudPanelSpriteDataByIndex));
  source.element_layouts = reinterpret_cast<const uint8_t*>(g_hudElementLayouts);
  source.cockpit_descriptors = reinterpret_cast<const uint8_t*>(g_hudCockpitResourceDescriptors);
  KsCaptureSource_Bind(&source);
}

void panel_unbindcapture(void) {
  KsCaptureSource source = *KsCaptureSource_Get();
  // The three pointers are dropped only while they are still the cockpit's own; tables bound by
  // someone else stay.
  if (source.element_layouts == reinterpret_cast<const uint8_t*>(g_hudElementLayouts)) {
    source.panel_sprites = nullptr;
    source.element_layouts = nullptr;
    source.cockpit_descriptors = nullptr;
  }
  KsCaptureSource_Bind(&source);
}
