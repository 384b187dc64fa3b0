/*
 * Owns the one DOS display workspace: it loads the fonts and palette, installs the DOS drawing
 * primitives as the flight callbacks and hands finished frames to the presentation. Drawing lands
 * in `frame`; Dos94Display_Publish copies it to `published` with an RGBA palette when something
 * changed, and Dos94Display_Submit sends that copy as an indexed layer. `palette` holds the
 * colours as built and `shownPalette` those on screen, so blanking and the engine glow touch only
 * the second. Dos94Display_Init comes first, and most functions do nothing while the workspace is
 * null.
 */
#include "dos94/flight/dos94_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_vga.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/picture/ks.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight_display.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/present/hud.h"
#include "port/present/presentation.h"
#include "port/present/render_assets.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

Dos94DisplayWorkspace* Dos94_display;

namespace {

// `counter` holds the microseconds left over within the current period, and `step` the row of the
// glow table.
struct PaletteCycle {
  uint32_t counter;
  uint32_t step;
};

PaletteCycle paletteCycles[2];  // the 1994 edition's, then the 1993 edition's
// Lives outside the workspace, so the numbering carries on when a new workspace replaces an old
// one. The workspace's own copy starts at 0, which forces its first publish.
int32_t publishedGeneration;

// Each row is three RGB triples, copied to palette entries 244 to 246 for one step of the cycle.
const uint8_t engineGlowColors94[DOS94_PALETTE_CYCLE_STEPS][9] = {
    {0, 63, 0, 63, 32, 31, 26, 57, 63}, {0, 48, 0, 63, 26, 21, 17, 50, 63}, {0, 34, 0, 63, 20, 14, 8, 41, 63},
    {0, 20, 0, 63, 26, 21, 17, 50, 63}, {0, 6, 0, 63, 32, 31, 26, 57, 63}};
const uint8_t engineGlowColors93[DOS94_PALETTE_CYCLE_STEPS][9] = {
    {0, 31, 0, 31, 15, 7, 7, 15, 31}, {0, 24, 0, 29, 7, 3, 3, 7, 29}, {0, 17, 0, 16, 3, 0, 0, 3, 16},
    {0, 10, 0, 8, 0, 0, 0, 0, 8},     {0, 3, 0, 16, 0, 0, 0, 0, 16}};

int Year(void) { return Dos94Assets_Year(); }

// Reads one display file of `minimum` .. `capacity` bytes into `destination`.
int ReadAsset(const char* name, uint8_t* destination, size_t capacity, size_t minimum, char* message,
              size_t message_capacity) {
  OstrelVfsFile* file = KsStorage_OpenFlight(name);
  bool ok = false;
  if (file) {
    const long length = KsFile_Length(file);
    // The sign is tested before the casts, because a negative length would turn into a huge
    // size_t. A short read fails just as a wrong size does.
    ok = length > 0 && (size_t)length >= minimum && (size_t)length <= capacity &&
         KsFile_Read(destination, 1, (size_t)length, file) == (size_t)length;
    const char* path = KsStorage_LastPath();
    const uint8_t year = static_cast<uint8_t>(KsGameVersion_Year(KsStorage_LastInstallation()) % 100);
    KsFile_Close(file);
    if (ok)
      KsRenderAssets_RegisterBytes(std::strstr(name, "FNT") ? KS_ASSET_FLIGHT_FONT : KS_ASSET_FLIGHT_DATA, 0,
                                   path ? path : name, year, destination, (uint64_t)length);
  }
  // A missing file, a size out of range and a short read all end here with the same message.
  if (!ok && message && message_capacity) {
    char where[1024];
    std::snprintf(message, message_capacity, "Kestra %d %s: missing or invalid resource", Year(),
                  Dos94Assets_FilePath(name, where, sizeof where));
  }
  return ok ? 1 : 0;
}

}  // namespace

void Dos94Display_SetModeGlobals(void) {
  g_flightScreenWidth = 320;
  g_flightScreenHeight = 200;
  g_flightResolutionMode = 19;
  // The 1998 code keeps no bytes-per-pixel global; its mode-19 row is 8-bit.
  g_useHardware3D = 0;
  g_modelTextureQuality = 0;
  g_sw3dSkipOddScanlines = 0;
  g_palettePackedMode = 0;
}

void Dos94Display_Free(void) {
  KsHud_ClearSurface(5);
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w) return;
  // The presentation is told before the memory goes, since submitted layers point into this block.
  KsPresentation_Invalidate();
  // The font global may point into the block, and would dangle after the free. A font from
  // elsewhere is left alone.
  if (g_flightFontGlyphTableSw == w->tinyFont || g_flightFontGlyphTableSw == w->microFont)
    g_flightFontGlyphTableSw = nullptr;
  // Cleared before the calls below, so that code testing Dos94_display already sees no display.
  Dos94_display = nullptr;
  Dos94Lighting_SetTables(nullptr);  // they lived in the workspace
  feinput_SetGraphicsPtrs(g_palettePackedMode);
  std::free(w);
}

int Dos94Display_Init(char* message, size_t capacity) {
  // Releasing the old workspace first makes a repeated call harmless to memory. The calloc below
  // also gives the zero generation and empty palettes that the rest relies on.
  Dos94Display_Free();
  Dos94DisplayWorkspace* w = static_cast<Dos94DisplayWorkspace*>(std::calloc(1, sizeof(Dos94DisplayWorkspace)));
  if (!w) {
    if (message && capacity)
      std::snprintf(message, capacity, "Kestra %d: cannot allocate display workspaces", Year());
    return 0;
  }
  Dos94_display = w;
  Dos94Raster_Init(w);
  uint8_t pack[577];
  // The tests stop at the first failure, so the message names that file. The half-built workspace
  // is then freed and the caller gets 0.
  if (!ReadAsset("TINY.FNT", w->tinyFont, DOS94_TINY_FONT_BYTES, 1024, message, capacity) ||
      !ReadAsset("MICRO.FNT", w->microFont, DOS94_MICRO_FONT_BYTES, 748, message, capacity) ||
      !ReadAsset("VGA.PAC", pack, sizeof pack, 576, message, capacity)) {
    Dos94Display_Free();
    return 0;
  }
  // 576 bytes are 192 colours, filling entries 64 to 255. Entries 0 to 63 stay black until
  // Dos94_rtsvga2_buildpaletteVGA or a restore supplies them.
  std::memcpy(w->palette + 64 * 3, pack, 576);
  w->active = 1;
  w->redraw = 1;
  Dos94Display_Restore();
  // The display starts dark: the loaded colours reach the screen palette when
  // Dos94_rtsvga2_unblankVGA runs.
  Dos94_rtsvga2_blankVGA();
  return 1;
}

// Takes the shared mode globals and callbacks back for the DOS display. It can run without a
// workspace; only the redraw request needs one.
void Dos94Display_Restore(void) {
  Dos94Display_SetModeGlobals();
  Dos94Display_BindCallbacks();
  Dos94_festring_setfontsize(1);
  if (Dos94_display) Dos94_display->redraw = 1;
  KsPresentation_SelectBaseSource(KS_BASE_DOS);
}

void Dos94Display_BindCallbacks(void) {
  g_flightInitLineBufferFn = Dos94Display_InitGraph;
  g_flightRenderTransitionHook = Dos94_rtsvga2_blankVGA;
  g_flightResetPaletteFn = Dos94_rtsvga2_unblankVGA;
  g_flightSetPaletteRangeFn = Dos94_rtsvga2_buildpaletteVGA;
  g_flightGetPaletteFn = Dos94_rtsvga2_savepaletteVGA;
  g_flightSetPaletteFn = Dos94_rtsvga2_restorepaletteVGA;
  // The callback types differ from the DOS primitives' parameters, so captureless lambdas convert
  // the arguments in between.
  g_flightComputePixelOffsetFn = [](int32_t x, int32_t y) {
    return static_cast<int32_t>(Dos94_rtsvga2_calcpositionVGA(static_cast<uint16_t>(x), static_cast<uint16_t>(y)));
  };
  g_flightBlitSpriteFn = [](const void* shape, int32_t x, int32_t y, int32_t transparent, int32_t mirrored) {
    Dos94_rtsvga2_drawshapeVGA(static_cast<const uint8_t*>(shape), x, y, static_cast<uint8_t>(transparent),
                               mirrored);
  };
  g_flightDrawCharFn = [](int32_t c) { Dos94_rtsvga2_outcharVGA(static_cast<uint8_t>(c)); };
  g_flightFillClipRectFn = Dos94_rtsvga2_clearwindowVGA;
  g_flightFillRectClippedFn = Dos94_rtsvga2_fillboxVGA;
  g_flightSaveScreenRectFn = [](void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
    Dos94_rtsvga2_saveboxVGA(static_cast<uint8_t*>(buffer), x, y, width, height);
  };
  g_flightRestoreScreenRectFn = [](const void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
    Dos94_rtsvga2_restoreboxVGA(static_cast<const uint8_t*>(buffer), x, y, width, height);
  };
}

void Dos94Display_Publish(void) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w || !w->active) return;
  // Generation 0 means this workspace has published nothing, so even an all-black first frame
  // counts as a change.
  bool changed = w->publishedGeneration == 0 || std::memcmp(w->frame, w->published, DOS94_FRAME_BYTES) != 0;
  for (int i = 0; i < 256; ++i) {
    uint8_t rgba[4];
    for (int c = 0; c < 3; ++c) {
      const uint8_t v = w->shownPalette[3 * i + c];
      // Widens 6 bits to 8 by repeating the top bits at the bottom, so full brightness stays full:
      // 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
      rgba[c] = static_cast<uint8_t>((v << 2) | (v >> 4));
    }
    rgba[3] = 255;
    if (std::memcmp(w->rgbaPalette + 4 * i, rgba, 4) != 0) {
      std::memcpy(w->rgbaPalette + 4 * i, rgba, 4);
      changed = true;
    }
  }
  // A palette change alone is enough to publish. With neither changed the generation stays, and
  // Submit sends the same content number again.
  if (!changed) return;
  std::memcpy(w->published, w->frame, DOS94_FRAME_BYTES);
  // 0 is kept for "nothing published", so the step from -1 lands on 1.
  publishedGeneration = publishedGeneration == -1 ? 1 : publishedGeneration + 1;
  w->publishedGeneration = publishedGeneration;
}

void Dos94Display_Submit(void) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w || w->publishedGeneration == 0 || Ostrel_FatalErrorRequested()) return;
  OstrelRect classic = {};
  KsPresentation_ClassicRect(&classic);
  OstrelPixelLayerDesc layer = {};
  // Sends the published copy and not `frame`, so drawing still in progress does not show.
  layer.pixels = w->published;
  layer.width = DOS94_FRAME_WIDTH;
  layer.height = DOS94_FRAME_HEIGHT;
  layer.pitch = DOS94_FRAME_WIDTH;
  layer.bits_per_pixel = 8;
  layer.format = OSTREL_PIXEL_INDEX8;
  layer.palette = w->rgbaPalette;
  layer.content_generation = static_cast<uint32_t>(w->publishedGeneration);
  layer.dest_x = classic.x;
  layer.dest_y = classic.y;
  layer.dest_width = classic.width;
  layer.dest_height = classic.height;
  layer.blend_mode = OSTREL_BLEND_OPAQUE;
  layer.filter = OSTREL_FILTER_SHARP;
  if (!Ostrel_SubmitPixelLayer(&layer)) {
    char text[64];
    std::snprintf(text, sizeof text, "Kestra %d VGA frame submission", Year());
    Ostrel_RequestFatalRendererError(text);
  }
}

const uint8_t* Dos94Display_Palette(void) {
  return Dos94_display && Dos94_display->active ? Dos94_display->rgbaPalette : nullptr;
}

void Dos94Display_RequestRedraw(void) {
  if (Dos94_display) Dos94_display->redraw = 1;
}

int32_t Dos94Display_PublishedGeneration(void) { return publishedGeneration; }

void Dos94Display_ResetPaletteCycle(void) { std::memset(paletteCycles, 0, sizeof paletteCycles); }

void Dos94Display_AdvancePalette(int64_t elapsed_us) {
  if (elapsed_us <= 0) return;
  for (int e = 0; e < 2; ++e) {
    const KsEditionId edition = e == 0 ? KS_EDITION_94 : KS_EDITION_93;
    const KsFlightProfile* profile = KsProfile_Flight(edition);
    // Without a profile the period is 18 * 4000 = 72000 microseconds.
    const uint64_t period = 18ull * (profile ? profile->timer_period_us : 4000);
    PaletteCycle& cycle = paletteCycles[e];
    const uint64_t total = cycle.counter + static_cast<uint64_t>(elapsed_us);
    // With a period of 72000, a counter of 70000 plus 5000 elapsed gives one whole period and
    // leaves 3000.
    const uint64_t whole = total / period;
    cycle.counter = static_cast<uint32_t>(total % period);
    const KsFlightProfile* active = KsProfile_HasActiveFlight() ? KsProfile_ActiveFlight() : nullptr;
    // Both editions' counters run, but only the active edition's step moves. Whole periods that
    // pass while the glow is off or the screen blanked are dropped, not caught up later.
    if (whole == 0 || !Dos94_display || !Dos94_display->active || !active ||
        active->edition != static_cast<uint32_t>(edition) || !g_engineGlowEnabled || !g_paletteCycleEnabled)
      continue;
    // Several periods may pass in one call: step 4 plus 3 periods gives 7 % 5 = 2.
    cycle.step = static_cast<uint32_t>((cycle.step + whole) % DOS94_PALETTE_CYCLE_STEPS);
    std::memcpy(Dos94_display->shownPalette + 244 * 3, (e == 0 ? engineGlowColors94 : engineGlowColors93)[cycle.step],
                9);
  }
}

uint32_t Dos94Display_PaletteStep(int32_t edition) { return paletteCycles[edition == 2 ? 1 : 0].step; }
uint32_t Dos94Display_PaletteCounter(int32_t edition) { return paletteCycles[edition == 2 ? 1 : 0].counter; }

// `base` is a byte offset into the 320-wide frame: 3210 means x 10, y 10. A rejected viewport
// changes nothing and returns `width` in place of the serial.
uint32_t Dos94_SetFlightViewport(uint16_t width, uint16_t height, uint16_t, uint32_t base) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w || width < 1 || width > 320 || height < 1 || height > 190 || base > 63999 || (base % 320) + width > 320 ||
      height + base / 320 > 200)
    return width;
  g_flightVpWidth = width;
  g_flightVpHeight = height;
  g_flightVpMaxX = static_cast<uint16_t>(width - 1);
  g_flightVpMaxY = static_cast<uint16_t>(height - 1);
  g_flightVpCenterX = static_cast<uint16_t>(width / 2);
  g_flightVpCenterY = static_cast<uint16_t>(height / 2);
  g_flightVpBaseOffset = static_cast<int32_t>(base);
  g_flightVpX = static_cast<int32_t>(base % 320);
  g_flightVpY = static_cast<int32_t>(base / 320);
  // Background rows use the width rounded down to even, so 319 gives a stride of 318. The largest
  // area, 320 * 190 = 60800, still fits 16 bits.
  w->evenWidth = static_cast<uint16_t>(width & ~1u);
  w->backgroundBytes = static_cast<uint16_t>(w->evenWidth * height);
  w->redraw = 1;
  w->viewportSerial = w->viewportSerial + 1 == 0 ? 1 : w->viewportSerial + 1;
  return w->viewportSerial;
}

// Clears just the current viewport's part; before any viewport is set that is zero bytes.
void Dos94_LOGBUF2_clearbuffer(uint8_t colour) {
  if (Dos94_display) std::memset(Dos94_display->background, colour, Dos94_display->backgroundBytes);
}

void Dos94Display_InitGraph(void) {
  if (Dos94_display) std::memset(Dos94_display->frame, 0, DOS94_FRAME_BYTES);
}

void Dos94_rtsvga2_blankVGA(void) {
  // The cycle is stopped too, or its next step would light three entries of the black screen.
  g_paletteCycleEnabled = 0;
  g_paletteBlankFlags |= 1;
  if (Dos94_display) std::memset(Dos94_display->shownPalette, 0, sizeof Dos94_display->shownPalette);
}

void Dos94_rtsvga2_unblankVGA(void) {
  g_paletteCycleEnabled = 1;
  g_paletteBlankFlags &= static_cast<uint8_t>(~1u);
  // Copies the whole built palette, so the glow entries show their built colours until the next
  // cycle step.
  if (Dos94_display) std::memcpy(Dos94_display->shownPalette, Dos94_display->palette, sizeof Dos94_display->palette);
}

void Dos94_rtsvga2_buildpaletteVGA(const uint8_t* colours, int32_t first, int32_t count) {
  // Comparing `count` with 256 - first avoids overflowing a sum. `first` 256 with `count` 0 passes
  // and copies nothing.
  if (!Dos94_display || !colours || first < 0 || count < 0 || first > 256 || count > 256 - first) return;
  std::memcpy(Dos94_display->palette + 3 * first, colours, 3 * static_cast<size_t>(count));
}

void Dos94_rtsvga2_savepaletteVGA(uint8_t* destination) {
  // Saves the built colours and not the shown ones, so a save made while blanked still keeps the
  // real palette.
  if (Dos94_display && destination) std::memcpy(destination, Dos94_display->palette, sizeof Dos94_display->palette);
}

void Dos94_rtsvga2_restorepaletteVGA(const uint8_t* source) {
  // Changes the built palette alone; Dos94_rtsvga2_unblankVGA brings it to the screen.
  if (Dos94_display && source) std::memcpy(Dos94_display->palette, source, sizeof Dos94_display->palette);
}
