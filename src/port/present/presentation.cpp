/*
 * Chooses which classic picture lies at the bottom of the window and submits it, or holds it back
 * while an opaque modern picture covers the same world. KsPresentation_EndFrame drives this: it
 * selects the base source, which also settles the scene extent and the suppression flag, and then
 * calls that source's submitter. The pointer functions convert with the logical width and scene
 * extent kept here, so they follow whatever was set last. The host table has to be registered
 * before KsPresentation_Init and still be there for KsPresentation_Shutdown, because both call an
 * entry of it and a null entry ends the program.
 */
#include "port/present/presentation.h"

#include <cstdlib>

#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "port/config/profile.h"
#include "port/input/input.h"
#include "port/input/system_cursor.h"
#include "port/legacy/ddraw_present.h"
#include "port/legacy/startup_settings.h"
#include "port/present/cursor_layer.h"
#include "port/present/display.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "port/present/varnel_layer.h"
#include "varnel/xsurface.h"

static OstrelRect logical_frame = {0, 0, KS_LOGICAL_MIN_WIDTH, KS_LOGICAL_HEIGHT};
static int32_t base_source;
// This flag hides nothing by itself: the places that test it also require ModernCoversWorld, so a
// flag left over from one world cannot cover another.
static int modern_opaque;
static int32_t scene_width = 640, scene_height = 480;
static int pointer_suppressed = 1;
static KsPresentationHost host;

void KsPresentation_SetHost(const KsPresentationHost* table) { host = table ? *table : KsPresentationHost{}; }

const KsPresentationHost* KsPresentation_Host(void) { return &host; }

void KsPresentation_MissingHost(const char* entry) {
  Ostrel_LogError("ks.presentation", "The presentation asked for '%s' with no presentation host registered", entry);
  std::abort();
}

static bool DosFlightActive(void) { return KsProfile_HasActiveFlight() && KsProfile_DosFlight(); }

// The current snapshot shows the very world the capture is presenting.
static bool ModernCoversWorld(void) {
  const KsRenderSnapshot* slot = KsRenderSnapshot_Current();
  if (!slot || slot->capture_owner != KS_CAPTURE_PRESENTED || !slot->view_valid || !slot->hud_valid) return false;
  uint64_t pair[2] = {slot->mission_serial, slot->world_serial};
  return KsRenderCapture_IsCurrentWorld(pair) != 0;
}

// The modern picture replaces the classic 1998 picture only on the Direct3D
// path and only for the world it captured; the DOS frame is always replaced.
static void ApplySuppression(void) {
  // A DOS base is suppressed without further tests, while a DirectDraw base needs Direct3D, an
  // opaque modern picture and a matching world together. The answer depends on base_source,
  // modern_opaque and the current snapshot, so it has to be worked out again after a change to any
  // of them.
  bool suppress = base_source == KS_BASE_DOS ||
                  (base_source == KS_BASE_DIRECTDRAW && g_useHardware3D && modern_opaque && ModernCoversWorld());
  if (suppress) KsRenderCapture_ClassicSuppressed();
  OstrelDx5_SetClassicFlightRenderingSuppressed(suppress ? 1 : 0);
}

// What every change of the picture's source or extent does: nothing of the
// previous picture may be shown again.
static void ResetPicture(void) {
  // Cleared before ApplySuppression runs, so a DirectDraw base shows again until the modern
  // picture is reported opaque anew. A DOS base stays suppressed either way.
  modern_opaque = 0;
  KsRenderCapture_ResetSurfaces();
  ApplySuppression();
  OstrelDx5_ResetPresentationState();
  xsurface_Invalidate_Presentation();
}

void KsPresentation_Init(void) {
  logical_frame = {0, 0, KS_LOGICAL_MIN_WIDTH, KS_LOGICAL_HEIGHT};
  Ostrel_SetLogicalSize(KS_LOGICAL_MIN_WIDTH, KS_LOGICAL_HEIGHT);
  base_source = KS_BASE_FRAMEWORK;
  modern_opaque = 0;
  KsRenderCapture_SetOwner(KS_CAPTURE_FRONTEND);
  scene_width = 640;
  scene_height = 480;
  pointer_suppressed = 1;
  OstrelDx5_SetClassicFlightRenderingSuppressed(0);
  OstrelDx5_ResetPresentationState();
  KS_PRESENTATION(loading_end)();
  KsVarnelLayer_Init();
  KsCursorLayer_Init();
}

void KsPresentation_Shutdown(void) {
  KS_PRESENTATION(loading_end)();
  modern_opaque = 0;
  KsRenderCapture_SetOwner(KS_CAPTURE_NONE);
  KsCursorLayer_Shutdown();
  KsVarnelLayer_Shutdown();
  OstrelDx5_SetClassicFlightRenderingSuppressed(0);
}

int KsPresentation_SyncToWindow(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Rounds to the nearest width, clamps it and drops the lowest bit, which keeps the side margin
  // (width - 640) / 2 a whole number. A 1920x1080 window gives 853.33, rounded to 853 and evened
  // to 852, so each margin is 106.
  int64_t n = ((int64_t)width * KS_LOGICAL_HEIGHT + height / 2) / height;
  if (n > KS_LOGICAL_MAX_WIDTH) n = KS_LOGICAL_MAX_WIDTH;
  if (n < KS_LOGICAL_MIN_WIDTH) n = KS_LOGICAL_MIN_WIDTH;
  n &= ~(int64_t)1;
  if (n == logical_frame.width) return 0;
  // The stored width changes only once the platform has accepted the size. A refusal leaves the
  // pointer mapping on the old canvas, and the next call tries again.
  if (!Ostrel_SetLogicalSize((int32_t)n, KS_LOGICAL_HEIGHT)) return 0;
  logical_frame.width = (int32_t)n;
  return 1;
}

// Where the canvas lies in a W x H window: bars of at most 1/256 of the
// window are ignored, so a window a pixel off the canvas's aspect is used whole.
struct Content {
  int64_t x, y, width, height;
};

// Cross-multiplying compares the two aspects without fractions. For 1920x1080 and l = 852 the
// canvas is 1917 pixels wide; the 3 spare pixels times 256 make 768, less than 1920, so the whole
// window is used. For 1000x1000 and l = 640 the height is 750, with bars of 125 above and below.
static Content Letterbox(int64_t w, int64_t h, int64_t l) {
  Content c = {0, 0, w, h};
  if (l * h < w * KS_LOGICAL_HEIGHT) {
    int64_t cw = l * h / KS_LOGICAL_HEIGHT;
    if (w < (w - cw) * 256) {
      c.x = (w - cw) >> 1;
      c.width = cw;
    }
  } else {
    int64_t ch = w * KS_LOGICAL_HEIGHT / l;
    if (h < (h - ch) * 256) {
      c.y = (h - ch) >> 1;
      c.height = ch;
    }
  }
  return c;
}

void KsPresentation_MapHostPointer(OstrelInputSnapshot* input) {
  if (!input) return;
  int64_t w = input->window_width, h = input->window_height, l = logical_frame.width;
  Content c = w > 0 && h > 0 ? Letterbox(w, h, l) : Content{0, 0, 0, 0};
  if (c.width <= 0 || c.height <= 0) {
    input->pointer_x = input->pointer_y = 0;
    input->pointer_inside = 0;
    return;
  }
  int64_t dx = input->window_pointer_x - c.x, dy = input->window_pointer_y - c.y;
  // Inside is judged in window pixels because the divisions below truncate towards zero: one pixel
  // left of the canvas can still give a logical x of 0. The logical position is not clamped.
  input->pointer_inside = dx >= 0 && dx < c.width && dy >= 0 && dy < c.height;
  input->pointer_x = (int32_t)(l * dx / c.width);
  input->pointer_y = (int32_t)(dy * KS_LOGICAL_HEIGHT / c.height);
}

void KsPresentation_Frame(OstrelRect* out) {
  if (out) *out = logical_frame;
}

void KsPresentation_ClassicRect(OstrelRect* out) {
  if (out) *out = {(logical_frame.width - 640) / 2, 0, 640, 480};
}

// Worked out from the live state on each call, so it can differ from
// KsPresentation_SelectedBaseSource until the next selection.
int32_t KsPresentation_BaseSource(void) {
  if (KS_PRESENTATION(frontend_display)()) return KS_BASE_FRAMEWORK;
  return DosFlightActive() ? KS_BASE_DOS : KS_BASE_DIRECTDRAW;
}

int32_t KsPresentation_SelectedBaseSource(void) { return base_source; }

void KsPresentation_SetSceneExtent(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  bool changed = width != scene_width || height != scene_height;
  scene_width = width;
  scene_height = height;
  KS_PRESENTATION(legacy_mouse_extent)(width, height);
  // KsPresentation_EndFrame comes through here for every flight frame, so the resets must run only
  // on a real change; otherwise the pointer and the picture would be discarded each time.
  if (!changed) return;
  KsInput_ResetPointer();
  ResetPicture();
}

void KsPresentation_SceneExtent(int32_t* width, int32_t* height) {
  if (width) *width = scene_width;
  if (height) *height = scene_height;
}

void KsPresentation_SelectBaseSource(int32_t source) {
  if (source != base_source) {
    // Stored before ResetPicture, whose call to ApplySuppression reads it.
    base_source = source;
    if (source == KS_BASE_DOS) KS_PRESENTATION(dos_request_redraw)();
    ResetPicture();
    KsRenderCapture_SetOwner(source == KS_BASE_FRAMEWORK ? KS_CAPTURE_FRONTEND : KS_CAPTURE_AWAITED);
  }
  if (source == KS_BASE_DOS) {
    KsPresentation_SetSceneExtent(320, 200);
  } else if (source == KS_BASE_DIRECTDRAW) {
    // The flight picture's size is the screen size the flight code draws at.
    KsPresentation_SetSceneExtent(g_surfaceWidth, g_surfaceHeight);
  }
  ApplySuppression();
}

int KsPresentation_MouseToScene(const OstrelInputSnapshot* input, int32_t* x, int32_t* y) {
  int32_t sx = 0, sy = 0;
  int inside = 0;
  int64_t w = input ? input->window_width : 0, h = input ? input->window_height : 0, l = logical_frame.width;
  if (input && w > 0 && h > 0) {
    Content c = Letterbox(w, h, l);
    int64_t margin = (l - 640) / 2;
    // These are the pixel edges of the 640-unit rectangle within the canvas. For 1920x1080 and l =
    // 852, g is 238 and r is 1681, so 1443 columns span the scene and the last, 1442, gives 319 in
    // a 320-wide scene. The position is clamped before scaling, so the result stays within the
    // scene even when the pointer is outside.
    int64_t g = c.width * margin / l, r = c.width * (margin + 640) / l;
    if (r != g && c.height > 0) {
      int64_t hx = input->window_pointer_x - (c.x + g), hy = input->window_pointer_y - c.y;
      int64_t cx = hx < 0 ? 0 : hx > r - g - 1 ? r - g - 1 : hx;
      int64_t cy = hy < 0 ? 0 : hy > c.height - 1 ? c.height - 1 : hy;
      sx = (int32_t)(scene_width * cx / (r - g));
      sy = (int32_t)(cy * scene_height / c.height);
      inside = hx >= 0 && hx < r - g && hy >= 0 && hy < c.height;
    }
  }
  if (x) *x = sx;
  if (y) *y = sy;
  return inside;
}

void KsPresentation_WarpScene(int32_t x, int32_t y) {
  if (x < 0) x = 0;
  if (x > scene_width - 1) x = scene_width - 1;
  if (y < 0) y = 0;
  if (y > scene_height - 1) y = scene_height - 1;
  KS_PRESENTATION(legacy_mouse_position)(x, y);
  KsInput_SetPointer(x, y);
  // The centre of that scene pixel in logical units.
  int32_t lx = (logical_frame.width - 640) / 2 + (int32_t)(((int64_t)x * 1280 + 640) / ((int64_t)scene_width * 2));
  // Both lines compute (point + 0.5) * extent / scene size in whole numbers. In a 320x200 scene
  // the point (10, 10) lands 21 units into the classic rectangle and 25 down, the latter from
  // 10080 / 400.
  int32_t ly = (int32_t)(((int64_t)y * 960 + 480) / ((int64_t)scene_height * 2));
  Ostrel_WarpMouseLogical(lx, ly);
}

void KsPresentation_SetPointerSuppressed(int suppressed) {
  int flag = suppressed ? 1 : 0;
  if (flag != pointer_suppressed) KsInput_ResetPointer();
  pointer_suppressed = flag;
  KsSystemCursor_Refresh();
}

int KsPresentation_PointerSuppressed(void) { return pointer_suppressed; }

void KsPresentation_SetModernFlightOpaque(int opaque) {
  modern_opaque = opaque ? 1 : 0;
  ApplySuppression();
}

int KsPresentation_ClassicHardwareSuppressed(void) {
  if (KS_PRESENTATION(frontend_display)() || DosFlightActive() || !g_useHardware3D) return 0;
  return OstrelDx5_IsClassicFlightRenderingSuppressed();
}

void KsPresentation_Invalidate(void) { ResetPicture(); }

void KsPresentation_BeginFlightUi(void) {
  modern_opaque = 0;
  ApplySuppression();
  KsRenderCapture_SetOwner(KS_CAPTURE_AWAITED);
}

// 256 entries of red, green, blue, alpha bytes into 0xFF000000 | r << 16 | g << 8 | b.
static void HandOverDosPalette(const uint8_t* rgba) {
  uint32_t colours[256];
  // The source's alpha byte is not read, so each colour comes out opaque: red 255, green 128, blue
  // 0 become 0xFFFF8000.
  for (int i = 0; i < 256; ++i)
    colours[i] = 0xFF000000u | (uint32_t)rgba[4 * i] << 16 | (uint32_t)rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
  KsRenderCapture_DosPalette(colours);
}

void KsPresentation_EndFrame(void) {
  if (KS_PRESENTATION(frontend_display)()) {
    KsPresentation_SelectBaseSource(KS_BASE_FRAMEWORK);
    if (xsurface_Uses_Native_Vga_Presentation()) {
      KsVarnelLayer_Submit();
      return;
    }
    OstrelDx5_EndFrame();
    return;
  }
  if (DosFlightActive()) {
    KsPresentation_SelectBaseSource(KS_BASE_DOS);
    KS_PRESENTATION(dos_publish)();
    // The DOS display has no palette while its workspace is missing or idle.
    if (const uint8_t* palette = KS_PRESENTATION(dos_palette)()) HandOverDosPalette(palette);
    // An opaque modern picture of this world covers the whole DOS frame: it
    // is neither uploaded nor composed beneath it. The frame itself is still
    // drawn and published, so the moment the modern picture stops covering
    // it (Tab, a pause, a fade) it is submitted again.
    if (modern_opaque && ModernCoversWorld()) return;
    KS_PRESENTATION(dos_submit)();
    return;
  }
  // Selection precedes the cover test because a change of source or extent clears modern_opaque,
  // and the new base is then submitted at once.
  KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
  if (modern_opaque && ModernCoversWorld()) return;
  OstrelDx5_EndFrame();
}

void KsPresentation_SubmitCursor(void) {
  if (KS_PRESENTATION(loading_active)()) {
    KS_PRESENTATION(loading_submit)();
    return;
  }
  KsCursorLayer_Submit();
}
