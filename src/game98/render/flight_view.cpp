/*
 * Puts the software-drawn picture into the back buffer while leaving the pixels already there
 * alone where the mask marks the 3D view. Both surfaces are locked first; rows outside the
 * viewport are copied whole, rows inside it only at the sides and in the mask's copied runs. Every
 * way out tells the capture whether the view was completed or cancelled.
 */
#include "game98/render/flight_view.h"

#include <algorithm>
#include <cstring>

#include "game98/render/render_scene.h"
#include "port/present/display.h"
#include "port/present/render_capture.h"

static HRESULT Lock(DDSurface* surface, DDSURFACEDESC* description) {
  std::memset(description, 0, sizeof *description);
  // DirectDraw checks dwSize on Lock, so it has to be set after the clearing.
  description->dwSize = sizeof *description;
  if (!surface) return DDERR_GENERIC;
  return surface->lpVtbl->Lock(surface, nullptr, description, DDLOCK_WAIT, nullptr);
}

static void CopyPixels(uint8_t* destination, const uint8_t* source, int32_t first, int32_t end, int32_t bytes) {
  if (end > first) std::memcpy(destination + first * bytes, source + first * bytes, (size_t)(end - first) * bytes);
}

int32_t FlightView_CompositeMaskedSoftwareSurface(void) {
  DDSURFACEDESC back, offscreen;
  HRESULT result = Lock(g_flightBackBuffer, &back);
  if (result != DD_OK) {
    KsRenderCapture_CancelView();
    return (int32_t)result;
  }
  result = Lock(g_flightOffscreenSurface, &offscreen);
  if (result != DD_OK) {
    // The back buffer is already locked: it is released, so that the next
    // picture can lock it again.
    g_flightBackBuffer->lpVtbl->Unlock(g_flightBackBuffer, back.lpSurface);
    KsRenderCapture_CancelView();
    return (int32_t)result;
  }

  const int32_t bytes = g_flightBytesPerPixel > 0 ? g_flightBytesPerPixel : 1;
  const int32_t width = g_surfaceWidth, height = g_surfaceHeight;
  // Centres the picture: 640 by 480 on an 800 by 600 display starts 60 rows down and 80 pixels in.
  uint8_t* destination = (uint8_t*)back.lpSurface + (int64_t)back.lPitch * ((g_flightDisplayHeight - height) / 2) +
                         (int64_t)((g_flightDisplayWidth - width) / 2) * bytes;
  const uint8_t* source = (const uint8_t*)offscreen.lpSurface;
  const int32_t top = std::clamp(g_flightVpY, 0, height);
  const int32_t bottom = std::clamp(g_flightVpY + g_flightVpHeight, top, height);
  const int32_t left = std::clamp(g_flightVpX, 0, width);
  const int32_t right = std::min(g_flightVpX + (int32_t)g_flightVpWidth, width);
  const uint8_t* mask = g_flightAuxBuffer ? g_flightAuxBuffer + g_viewportSpanMaskOffset : nullptr;

  for (int32_t y = 0; y < height; ++y) {
    uint8_t* to = destination + (int64_t)back.lPitch * y;
    const uint8_t* from = source + (int64_t)offscreen.lPitch * y;
    if (y < top || y >= bottom) {
      CopyPixels(to, from, 0, width, bytes);
      continue;
    }
    CopyPixels(to, from, 0, left, bytes);
    int32_t x = left;
    if (mask) {
      // Each viewport row opens with a sign byte for its first run, negative for copied, and the
      // sign flips from run to run: runs of 40, 200 and 80 starting negative copy the first 40 and
      // last 80 pixels.
      int8_t state = (int8_t)*mask++;
      // Goes on to the unclamped width, so that the mask pointer ends at the next row's sign byte
      // even when the viewport reaches past the surface.
      while (x < left + g_flightVpWidth) {
        int32_t run = RenderScene_NextMaskRun(&mask);
        if (state < 0) CopyPixels(to, from, x, std::min(x + run, right), bytes);
        x += run;
        state = (int8_t)-state;
      }
    } else {
      x = left + g_flightVpWidth;  // no cockpit: the whole viewport shows the 3D view
    }
    CopyPixels(to, from, std::min(x, right), width, bytes);  // a last run past the viewport ends at it
  }

  // Both surfaces are unlocked even if the first unlock fails.
  HRESULT unlockOffscreen = g_flightOffscreenSurface->lpVtbl->Unlock(g_flightOffscreenSurface, offscreen.lpSurface);
  HRESULT unlockBack = g_flightBackBuffer->lpVtbl->Unlock(g_flightBackBuffer, back.lpSurface);
  result = unlockOffscreen != DD_OK ? unlockOffscreen : unlockBack;
  KsRenderCapture_CompleteHudComposite(result == DD_OK);
  return (int32_t)result;
}
