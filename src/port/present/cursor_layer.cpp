/*
 * Submits up to two overlay layers on each call: a small green marker for mouse flight, then the
 * arrow pointer of the front end. Each has its own conditions and quietly draws nothing when one
 * is not met, while a refused layer requests a fatal error. The marker is a constant bitmap placed
 * from the current render snapshot. The arrow is drawn in code and cached in `cursor`, which is
 * rebuilt when the output size calls for another bitmap size.
 */
#include "port/present/cursor_layer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "port/input/input.h"
#include "port/input/mouse_flight.h"
#include "port/legacy/startup_settings.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "varnel/xcursor.h"
#include "varnel/xsurface.h"

// Owns its malloc'd pixels. A new generation goes with each redrawn bitmap, and 0 means none has
// been drawn since Init.
struct PointerImage {
  uint8_t* pixels;  // red, green, blue, alpha
  int32_t width, height;
  uint32_t generation;
};

static PointerImage cursor;

// A hollow green square, red, green, blue, alpha per pixel.
static const uint8_t kMarker[4 * 4 * 4] = {
    0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255,  //
    0, 255, 0, 255, 0, 0,   0, 0,   0, 0,   0, 0,   0, 255, 0, 255,  //
    0, 255, 0, 255, 0, 0,   0, 0,   0, 0,   0, 0,   0, 255, 0, 255,  //
    0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255,
};

void KsCursorLayer_Init(void) {
  // Freeing null is harmless, and the memset drops the freed pointer, so Init and Shutdown may be
  // repeated in any order.
  std::free(cursor.pixels);
  std::memset(&cursor, 0, sizeof cursor);
}

void KsCursorLayer_Shutdown(void) { KsCursorLayer_Init(); }

// Returns null with zero sizes until the arrow is first drawn. The pixels stay owned here and are
// freed by the next rebuild or Init, so callers must not keep the pointer.
const uint8_t* KsCursorLayer_Pointer(int32_t* width, int32_t* height, uint32_t* generation) {
  if (width) *width = cursor.width;
  if (height) *height = cursor.height;
  if (generation) *generation = cursor.generation;
  return cursor.pixels;
}

static void CommonLayer(OstrelPixelLayerDesc* layer, const void* pixels, int32_t width, int32_t height) {
  std::memset(layer, 0, sizeof *layer);
  layer->pixels = pixels;
  layer->width = width;
  layer->height = height;
  layer->pitch = width * 4;
  layer->bits_per_pixel = 32;
  layer->format = OSTREL_PIXEL_ABGR8888;  // bytes red, green, blue, alpha
  layer->blend_mode = OSTREL_BLEND_PREMULTIPLIED;
  layer->filter = OSTREL_FILTER_NEAREST;
  OstrelRect classic;
  KsPresentation_ClassicRect(&classic);
  layer->clip_x = classic.x;
  layer->clip_y = classic.y;
  layer->clip_width = classic.width;
  layer->clip_height = classic.height;
}

static void SubmitMarker(void) {
  const KsRenderSnapshot* slot = KsRenderSnapshot_Current();
  if (!slot || slot->capture_owner != KS_CAPTURE_PRESENTED || !slot->view_valid || !slot->hud_valid ||
      !slot->focused || slot->paused)
    return;
  // A snapshot can outlast the world it was taken in; the two serials must still match.
  uint64_t pair[2] = {slot->mission_serial, slot->world_serial};
  if (!KsRenderCapture_IsCurrentWorld(pair)) return;
  if (!KS_PRESENTATION(player_control)()) return;
  if (KsPresentation_SelectedBaseSource() == KS_BASE_FRAMEWORK) return;
  const KsRenderCamera& camera = slot->camera;
  if (camera.chase_view != 0 || slot->hud.player_view != 0 || (camera.panel_view != 0 && camera.panel_view != 19))
    return;
  int32_t mx = 0, my = 0;
  if (!KsMouseFlight_GetHudMarker(&mx, &my)) return;
  // Screen width and height are divisors below.
  if (camera.screen_width == 0 || camera.screen_height == 0 || camera.viewport_height <= 0) return;
  OstrelRect classic;
  KsPresentation_ClassicRect(&classic);
  float sx = (float)classic.width / (float)camera.screen_width;
  float sy = (float)classic.height / (float)camera.screen_height;
  // A marker value of 127 moves it a sixth of the viewport height on either axis. With a 480-line
  // viewport and sy = 2, that is 160 pixels; positive my moves up.
  float scale = (float)camera.viewport_height * sy / 6.0f;
  float x = sx * (float)(camera.centre_x + camera.viewport_x) + (float)classic.x + (float)mx * scale / 127.0f;
  float y = sy * (float)(camera.centre_y + camera.viewport_y + camera.projection_offset_y) + (float)classic.y -
            (float)my * scale / 127.0f;
  OstrelPixelLayerDesc layer;
  CommonLayer(&layer, kMarker, 4, 4);
  layer.content_generation = 1;
  // Minus 2 centres the 4 x 4 square on the point.
  layer.dest_x = (int32_t)std::lround(x) - 2;
  layer.dest_y = (int32_t)std::lround(y) - 2;
  layer.dest_width = 4;
  layer.dest_height = 4;
  if (!Ostrel_SubmitPixelLayer(&layer)) Ostrel_RequestFatalRendererError("Flight mouse marker submission");
}

// The arrow, point at the top left, 8 x 8 samples a pixel: a dark blue
// outline around a white body, premultiplied.
static void DrawPointer(uint8_t* pixels, int32_t n, int32_t m) {
  for (int32_t i = 0; i < m; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      // Of the 64 samples, d counts those inside the whole arrow and e those inside its white
      // body.
      int d = 0, e = 0;
      for (int ky = 0; ky < 8; ++ky) {
        // The sample is mapped to a 21 x 30 design whatever the bitmap size. Taking off 1 puts the
        // arrow's tip at (1, 1), the margin that SubmitPointer takes off again when placing the
        // layer.
        float v = ((((float)ky + 0.5f) * 0.125f + (float)i) * 30.0f / (float)m - 1.0f) / 2.4f * 9.0f;
        for (int kx = 0; kx < 8; ++kx) {
          float u = ((((float)kx + 0.5f) * 0.125f + (float)j) * 21.0f / (float)n - 1.0f) * 0.5f;
          if (!(u >= 0.0f && v - 8.0f * u >= 0.0f && 99.0f - 3.0f * u - v >= 0.0f)) continue;
          ++d;
          // The same three edges moved inwards; samples between the two triangles form the
          // outline.
          if (u >= 0.8f && v - 8.0f * u >= 9.633276f && 99.0f - 3.0f * u - v >= 7.589466f) ++e;
        }
      }
      uint8_t* p = pixels + ((size_t)i * n + j) * 4;
      // Counts become bytes by rounded division by 64, which also premultiplies them: d = 32, e =
      // 0 gives red and green 0, blue 51 and alpha 128.
      p[0] = p[1] = (uint8_t)((e * 255 + 32) >> 6);
      p[2] = (uint8_t)(((d - e) * 102 + e * 255 + 32) >> 6);
      p[3] = (uint8_t)((d * 1020 + 128) >> 8);
    }
  }
}

static void SubmitPointer(void) {
  if (!KS_PRESENTATION(frontend_active)() || !KS_PRESENTATION(frontend_display)()) return;
  if (!g_SoftwareCursor) return;
  if (KsPresentation_PointerSuppressed() || Ostrel_RelativeMouseMode() || Ostrel_FatalErrorRequested()) return;
  VarnelSoftwareCursor software;
  if (!xcursor_Get_Software_Cursor(&software)) return;
  VarnelRect bounds;
  xsurface_Get_Logical_Bounds(&bounds);
  int32_t bounds_w = bounds.right - bounds.left, bounds_h = bounds.bottom - bounds.top;
  if (bounds_w <= 0 || bounds_h <= 0) return;
  int32_t pw = 0, ph = 0;
  if (!Ostrel_GetPresentationPixelSize(&pw, &ph)) return;
  OstrelRect frame, classic;
  KsPresentation_Frame(&frame);
  KsPresentation_ClassicRect(&classic);
  // The bitmap is sized in output pixels though it is shown at 21 x 30: an output of 1920 x 1440
  // with a frame width of 640 gives 63 x 90.
  int32_t n = (int32_t)((int64_t)pw * 21 / frame.width), m = (int32_t)((int64_t)ph * 30 / 480);
  if (n < 1 || m < 1) return;
  if (!cursor.pixels || cursor.width != n || cursor.height != m) {
    auto* pixels = static_cast<uint8_t*>(std::malloc((size_t)n * (size_t)m * 4));
    if (!pixels) {
      Ostrel_RequestFatalError("Frontend cursor", "Could not allocate the cursor bitmap.");
      return;
    }
    DrawPointer(pixels, n, m);
    // Freed only once the new bitmap exists, so a failed allocation leaves the old one intact.
    std::free(cursor.pixels);
    cursor.pixels = pixels;
    cursor.width = n;
    cursor.height = m;
    // Wraps to 1, because 0 stands for no bitmap.
    cursor.generation = cursor.generation == 0xFFFFFFFFu ? 1 : cursor.generation + 1;
  }
  int32_t px = 0, py = 0;
  KsInput_CursorPosition(&px, &py);
  OstrelPixelLayerDesc layer;
  CommonLayer(&layer, cursor.pixels, n, m);
  layer.content_encoding = OSTREL_CONTENT_LINEAR;
  layer.content_generation = cursor.generation;
  // Scales the position from logical bounds to the classic rectangle; minus 1 puts the tip, not
  // the bitmap's corner, on it.
  layer.dest_x = (int32_t)((int64_t)px * classic.width / bounds_w) + classic.x - 1;
  layer.dest_y = (int32_t)((int64_t)py * classic.height / bounds_h) + classic.y - 1;
  layer.dest_width = 21;
  layer.dest_height = 30;
  if (!Ostrel_SubmitPixelLayer(&layer)) Ostrel_RequestFatalRendererError("Frontend cursor submission");
}

void KsCursorLayer_Submit(void) {
  if (KsPresentation_PointerSuppressed() || Ostrel_FatalErrorRequested()) return;
  SubmitMarker();
  SubmitPointer();
}
