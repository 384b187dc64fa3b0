/*
 * Builds the 8-bit emulated display that the display tests draw on, and takes it down again.
 * Opening creates the DirectDraw object, the flipping primary, its back buffer and the palette,
 * then the two picture-sized surfaces, and stores them all in the shared flight globals. A failed
 * step returns false and leaves what was already made for the close call to release.
 */
#include "display_fixture.h"

#include "port/legacy/ddraw_present.h"
#include "port/present/display.h"

namespace vantis_test {

namespace {

// Returns null when creation is refused; the opening function checks for that only at its end.
DDSurface* Plain(int32_t width, int32_t height) {
  DDSURFACEDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  description.dwWidth = (DWORD)width;
  description.dwHeight = (DWORD)height;
  description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  DDSurface* surface = nullptr;
  if (g_flightDirectDraw->lpVtbl->CreateSurface(g_flightDirectDraw, &description, &surface, nullptr) != DD_OK)
    return nullptr;
  return surface;
}

// Clears the caller's pointer as well, so releasing twice or after a partial opening does nothing.
template <typename T>
void Release(T*& object) {
  if (object) object->lpVtbl->Release(object);
  object = nullptr;
}

}  // namespace

bool OpenEmulatedDisplay(int32_t width, int32_t height) {
  if (DirectDrawCreate_Compat(nullptr, &g_flightDirectDraw) != DD_OK) return false;
  if (g_flightDirectDraw->lpVtbl->SetDisplayMode(g_flightDirectDraw, (DWORD)width, (DWORD)height, 8, 0, 0) != DD_OK)
    return false;
  DDSURFACEDESC primary = {};
  primary.dwSize = sizeof primary;
  primary.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  primary.dwBackBufferCount = 1;
  primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  if (g_flightDirectDraw->lpVtbl->CreateSurface(g_flightDirectDraw, &primary, &g_flightPrimarySurface, nullptr) != DD_OK)
    return false;
  // The back buffer comes with the primary's flip chain and is fetched from it, not created.
  DDSCAPS caps = {DDSCAPS_BACKBUFFER};
  if (g_flightPrimarySurface->lpVtbl->GetAttachedSurface(g_flightPrimarySurface, &caps, &g_flightBackBuffer) != DD_OK)
    return false;
  // The 8-bit display always has its palette on the primary.
  if (g_flightDirectDraw->lpVtbl->CreatePalette(g_flightDirectDraw, DDPCAPS_8BIT | DDPCAPS_ALLOW256,
                                                g_directDrawPaletteEntries, &g_ddPalette, nullptr) != DD_OK)
    return false;
  g_flightPrimarySurface->lpVtbl->SetPalette(g_flightPrimarySurface, g_ddPalette);
  SetEmulatedPictureSize(width, height);
  g_flightDisplayWidth = width;
  g_flightDisplayHeight = height;
  g_flightBytesPerPixel = 1;
  KsDisplay_Reset();
  return g_flightOffscreenSurface && g_flightAuxiliarySurface;
}

// The old surfaces are released first, so pointers to them must not be kept across a size change.
void SetEmulatedPictureSize(int32_t width, int32_t height) {
  Release(g_flightOffscreenSurface);
  Release(g_flightAuxiliarySurface);
  g_surfaceWidth = width;
  g_surfaceHeight = height;
  g_flightOffscreenSurface = Plain(width, height);
  g_flightAuxiliarySurface = Plain(width, height);
}

void CloseEmulatedDisplay() {
  KsDisplay_Reset();
  Release(g_flightOffscreenSurface);
  Release(g_flightAuxiliarySurface);
  Release(g_flightBackBuffer);
  Release(g_flightPrimarySurface);
  // The palette and surfaces go before the DirectDraw object that created them.
  Release(g_ddPalette);
  Release(g_flightDirectDraw);
}

}  // namespace vantis_test
