/*
 * Builds, rebuilds and takes down the DirectDraw surfaces, display mode and palette that a flight
 * draws with. FlightDisplay_Init creates the DirectDraw object and the first surface set,
 * FlightDisplay_RebuildForMode replaces the surfaces but keeps that object, and
 * FlightDisplay_Release drops everything. All three work on shared globals, and the order matters:
 * the cooperative level and mode come first, then the primary surface, whose reported pitch and
 * format decide the depth, then the remaining surfaces, the palette and Direct3D. The short
 * functions at the end pass per-frame work such as locking, blitting and clearing to the KsDisplay
 * layer.
 */
#include "game98/world/flight_display.h"

#include <cstdio>
#include <cstring>

#include "game98/world/flight.h"
#include "port/legacy/ddraw.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/session/port.h"
#include "port/session/startup.h"

FlightViewport g_flightViewport = {};
// Read back from the primary surface after each creation, so it follows what DirectDraw delivered
// and not just the mode that was requested.
int32_t g_pixelFormatCode = 8;
// The mode that FlightDisplay_RebuildForMode last applied and compares new requests with.
// FlightDisplay_Init does not set it.
uint16_t g_appliedDisplayMode = KS_FLIGHT_MODE_640x480;
uint16_t g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
int32_t g_frontendDisplayWndProcMode = 0;
char g_flightDisplayDebugMessage[256] = "";

namespace {

FlightDisplayDirect3D s_direct3d = {};
// Tells an unbound layer from a bound one, because s_direct3d itself is a plain copy that is
// zeroed when nothing is bound.
bool s_direct3dSet = false;

// Runs as the last step before a surface change ends, since the layer needs the finished back
// buffer. The pointer is called without a check, so the links must be bound before g_useHardware3D
// is set.
void StartDirect3D(void) {
  if (g_useHardware3D) s_direct3d.start();
}

const DWORD kExclusiveLevel = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;
// DDPCAPS_ALLOW256 makes all 256 entries definable; without it DirectDraw keeps entry 0 black and
// entry 255 white.
const DWORD kPaletteCaps = DDPCAPS_8BIT | DDPCAPS_INITIALIZE | DDPCAPS_ALLOW256;

// Takes the pointer by reference and nulls it, so a second release of the same global does nothing
// and later null tests can be relied on. Another global holding the same surface is not cleared by
// this.
template <typename T>
void Release(T*& object) {
  if (!object) return;
  object->lpVtbl->Release(object);
  object = nullptr;
}

HRESULT SetCooperativeLevel(DWORD flags) {
  return g_flightDirectDraw->lpVtbl->SetCooperativeLevel(g_flightDirectDraw, g_flightMainWindowHandle, flags);
}

HRESULT SetDisplayMode(int32_t width, int32_t height, int32_t bits) {
  return g_flightDirectDraw->lpVtbl->SetDisplayMode(g_flightDirectDraw, (DWORD)width, (DWORD)height, (DWORD)bits, 0,
                                                    0);
}

// DirectDraw reads just the fields that `flags` names, so callers pass 0 for a size or back buffer
// count they do not flag. The result is null on failure, and the caller owns the one reference it
// gets.
DDSurface* CreateSurface(DWORD flags, DWORD caps, int32_t width, int32_t height, DWORD back_buffers) {
  DDSURFACEDESC description;
  std::memset(&description, 0, sizeof description);
  // DirectDraw rejects a description whose dwSize does not match the structure, so this has to
  // follow the memset.
  description.dwSize = sizeof description;
  description.dwFlags = flags;
  description.ddsCaps.dwCaps = caps;
  description.dwWidth = (DWORD)width;
  description.dwHeight = (DWORD)height;
  description.dwBackBufferCount = back_buffers;
  DDSurface* surface = nullptr;
  if (g_flightDirectDraw->lpVtbl->CreateSurface(g_flightDirectDraw, &description, &surface, nullptr) != DD_OK)
    return nullptr;
  return surface;
}

DDSurface* CreatePlainSurface(DWORD caps, int32_t width, int32_t height) {
  return CreateSurface(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH, caps, width, height, 0);
}

bool ReadDescription(DDSurface* surface, DDSURFACEDESC* description) {
  std::memset(description, 0, sizeof *description);
  description->dwSize = sizeof *description;
  return surface->lpVtbl->GetSurfaceDesc(surface, description) == DD_OK;
}

// Bit 0x400 is the top green bit of 5-6-5 (mask 0x07E0) and lies outside the green of 5-5-5 (mask
// 0x03E0), so this one bit tells the two apart.
int32_t FormatFromGreenMask(const DDPIXELFORMAT& format) { return (format.dwGBitMask & 0x400) ? 565 : 555; }

// Pitch and format of a windowed primary: RGB without a palette is 16-bit,
// anything else 8-bit.
void ReadWindowedFormat(DDSurface* primary) {
  DDSURFACEDESC description;
  // If the description cannot be read, the pitch, depth and format keep their earlier values.
  if (!ReadDescription(primary, &description)) return;
  g_flightSurfacePitchBytes = description.lPitch;
  const DDPIXELFORMAT& format = description.ddpfPixelFormat;
  // An 8-bit palette surface also carries DDPF_RGB, so the RGB flag alone would not prove 16-bit
  // pixels.
  if ((format.dwFlags & DDPF_RGB) && !(format.dwFlags & DDPF_PALETTEINDEXED8)) {
    g_flightBytesPerPixel = 2;
    g_pixelFormatCode = FormatFromGreenMask(format);
  } else {
    g_flightBytesPerPixel = 1;
    g_pixelFormatCode = 8;
  }
}

// Pitch and format of a full-screen (or flipping) primary: a palette means
// 8-bit, RGB 16-bit, anything else leaves the values as they are.
void ReadFlippingFormat(DDSurface* primary) {
  // A default taken from the requested depth, which stands when the description cannot be read or
  // names neither a palette nor RGB.
  g_pixelFormatCode = g_flightBytesPerPixel == 2 ? 565 : 8;
  DDSURFACEDESC description;
  if (!ReadDescription(primary, &description)) return;
  g_flightSurfacePitchBytes = g_surfacePitch = description.lPitch;
  const DDPIXELFORMAT& format = description.ddpfPixelFormat;
  // The palette flag is tested before RGB because 8-bit surfaces set both.
  if (format.dwFlags & DDPF_PALETTEINDEXED8) {
    g_flightBytesPerPixel = 1;
    g_pixelFormatCode = 8;
  } else if (format.dwFlags & DDPF_RGB) {
    g_flightBytesPerPixel = 2;
    g_pixelFormatCode = FormatFromGreenMask(format);
  }
}

// Direct3D can render only to surfaces created with this capability, so it has to be requested
// when the primary is created and cannot be added later.
DWORD Direct3DCaps(void) { return g_useHardware3D ? (DWORD)DDSCAPS_3DDEVICE : 0u; }

// Errors 1 to 6: one report, the display's surfaces released, 0.
int ReportFailure(int error) {
  KsDisplay_BeginSurfaceChange();
  // The numbers mean: 1 no DirectDraw object, 2 cooperative level or windowed mode refused, 3 no
  // full-screen mode, 4 no primary, 5 no back buffer, 6 another surface missing.
  std::snprintf(g_flightDisplayDebugMessage, sizeof g_flightDisplayDebugMessage, "___CleanupAndExit  err = %d\n",
                error);
  KsPort_WriteStartupDiagnostic(g_flightDisplayDebugMessage);
  Release(g_flightPrimarySurface);
  Release(g_ddPalette);
  Release(g_flightOffscreenSurface);
  Release(g_flightAuxiliarySurface);
  KsPort_ShowStartupDialog(nullptr, "Game could not start", "ERROR", 0);
  // The constant 0 lets FlightDisplay_Init return the report directly as its own failure result.
  return 0;
}

// The flipping primary with one back buffer, cleared, its format read;
// 0, or 4 (no primary) or 5 (no back buffer).
int CreateFlippingPrimary(DWORD extra_caps) {
  // Width and height are not flagged, so the primary takes the size of the current display mode.
  // That is why the mode must be set before this call.
  g_flightPrimarySurface = CreateSurface(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                         DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | extra_caps, 0, 0, 1);
  if (!g_flightPrimarySurface) return 4;
  ReadFlippingFormat(g_flightPrimarySurface);
  KsDisplay_ClearSurface(g_flightPrimarySurface);
  DDSCAPS caps = {DDSCAPS_BACKBUFFER};
  // The back buffer was created together with the primary as one complex surface, so it is looked
  // up here and not created separately.
  if (g_flightPrimarySurface->lpVtbl->GetAttachedSurface(g_flightPrimarySurface, &caps, &g_flightBackBuffer) !=
      DD_OK) {
    g_flightBackBuffer = nullptr;
    return 5;
  }
  return 0;
}

// The flipping primary with its back buffer, then the offscreen and
// auxiliary surfaces of the picture size; 0 or the error number.
int CreateFlippingSet(void) {
  if (int error = CreateFlippingPrimary(Direct3DCaps())) return error;
  // With Direct3D the offscreen picture is forced into system memory; otherwise DirectDraw chooses
  // where to place it. The auxiliary surface is in system memory in both cases.
  g_flightOffscreenSurface = CreatePlainSurface(DDSCAPS_OFFSCREENPLAIN | (g_useHardware3D ? (DWORD)DDSCAPS_SYSTEMMEMORY : 0u),
                                                g_surfaceWidth, g_surfaceHeight);
  g_flightAuxiliarySurface =
      CreatePlainSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, g_surfaceWidth, g_surfaceHeight);
  if (!g_flightOffscreenSurface || !g_flightAuxiliarySurface) return 6;
  KsDisplay_ClearSurface(g_flightBackBuffer);
  // Drawing goes to the back buffer, so a picture stays hidden until it is flipped or blitted.
  g_flightRenderSurface = g_flightBackBuffer;
  KsDisplay_ClearSurface(g_flightOffscreenSurface);
  KsDisplay_ClearSurface(g_flightAuxiliarySurface);
  return 0;
}

// The windowed set after the primary: a back buffer as wide as the
// primary's pitch and the offscreen and auxiliary surfaces, all plain
// surfaces in system memory; 0 or 6.
int CreateWindowedSurfaces(void) {
  const DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  // Needs the pitch and depth that ReadWindowedFormat has just stored. The pitch is in bytes, so
  // 1280 bytes at 2 bytes per pixel give a width of 640.
  g_flightBackBuffer = CreatePlainSurface(caps, g_flightSurfacePitchBytes / g_flightBytesPerPixel, g_flightDisplayHeight);
  g_flightOffscreenSurface = CreatePlainSurface(caps, g_surfaceWidth, g_surfaceHeight);
  g_flightAuxiliarySurface = CreatePlainSurface(caps, g_surfaceWidth, g_surfaceHeight);
  return g_flightBackBuffer && g_flightOffscreenSurface && g_flightAuxiliarySurface ? 0 : 6;
}

// With 8-bit pixels: the palette from the stored entries, attached to the
// primary; otherwise none.
void CreatePalette(void) {
  if (g_flightBytesPerPixel != 1) return;
  // The palette goes through a local first, so a failed creation leaves g_ddPalette as it was.
  DDPalette* palette = nullptr;
  if (g_flightDirectDraw->lpVtbl->CreatePalette(g_flightDirectDraw, kPaletteCaps, g_directDrawPaletteEntries, &palette,
                                                nullptr) != DD_OK)
    return;
  g_ddPalette = palette;
  if (g_flightPrimarySurface) g_flightPrimarySurface->lpVtbl->SetPalette(g_flightPrimarySurface, g_ddPalette);
}

// Sets the display mode for the current size and depth, trying larger sizes
// and then the other depth when it is refused; 1 when one was set.
bool SetModeWithFallbacks(void) {
  const int32_t width = g_flightDisplayWidth, height = g_flightDisplayHeight;
  struct Size {
    int32_t width, height;
  };
  // A width of 320 gives three sizes to try: the requested one, 512x384 and 640x480. A width of
  // 512 gives itself and 640x480, and any other width only itself.
  Size sizes[3] = {{width, height}};
  int count = 1;
  if (width == 320) sizes[count++] = {512, 384};
  if (width == 320 || width == 512) sizes[count++] = {640, 480};
  for (int depth = 0; depth < 2; ++depth) {
    // The second pass swaps 8-bit and 16-bit and tries the same sizes again, so every size is
    // tried at the wanted depth before the depth is given up. The new depth stays in the global
    // for the caller to test.
    if (depth == 1) g_flightBytesPerPixel = g_flightBytesPerPixel == 1 ? 2 : 1;
    for (int i = 0; i < count; ++i) {
      if (SetDisplayMode(sizes[i].width, sizes[i].height, 8 * g_flightBytesPerPixel) != DD_OK) continue;
      g_flightDisplayWidth = sizes[i].width;
      g_flightDisplayHeight = sizes[i].height;
      return true;
    }
  }
  g_flightDisplayWidth = width;
  g_flightDisplayHeight = height;
  return false;
}

struct ModeValues {
  int32_t width, height, bytes_per_pixel;
};

// Returns false and leaves *out untouched for a mode number it does not know. Modes 273 and 511
// give the same values; only g_useHardware3D separates them.
bool ModeValuesFor(uint16_t mode, ModeValues* out) {
  switch (mode) {
    case KS_FLIGHT_MODE_320x200: *out = {320, 200, 1}; return true;
    case KS_FLIGHT_MODE_640x480: *out = {640, 480, 1}; return true;
    case KS_FLIGHT_MODE_640x480x16:
    case KS_FLIGHT_MODE_DIRECT3D: *out = {640, 480, 2}; return true;
    default: return false;
  }
}

}  // namespace

// The two pointers are copied, so the caller's structure need not outlive the call. Null clears
// the copy as well as the flag.
void FlightDisplay_BindDirect3D(const FlightDisplayDirect3D* links) {
  s_direct3d = links ? *links : FlightDisplayDirect3D{};
  s_direct3dSet = links != nullptr;
}

const FlightDisplayDirect3D* FlightDisplay_Direct3D(void) { return s_direct3dSet ? &s_direct3d : nullptr; }

// Each step depends on the one before it, and the first failure is reported and ends the call. A
// refused mode is retried with other sizes and depths only in full screen.
int FlightDisplay_Init(void) {
  if (DirectDrawCreate_Compat(nullptr, &g_flightDirectDraw) != DD_OK) {
    g_flightDirectDraw = nullptr;
    return ReportFailure(1);
  }
  if (SetCooperativeLevel(kExclusiveLevel) != DD_OK) return ReportFailure(2);
  // A windowed display sets its mode while it still holds the exclusive level, then drops to the
  // normal level before its surfaces are created.
  if (!g_flightFullscreen && (SetDisplayMode(g_flightDisplayWidth, g_flightDisplayHeight, 8 * g_flightBytesPerPixel) !=
                                  DD_OK ||
                              SetCooperativeLevel(DDSCL_NORMAL) != DD_OK))
    return ReportFailure(2);

  if (g_useHardware3D) g_flightBytesPerPixel = 2;
  if (g_flightFullscreen && !SetModeWithFallbacks()) return ReportFailure(3);
  // SetModeWithFallbacks may have settled for 8-bit, which rules out Direct3D. This comes before
  // the surfaces because their capabilities depend on the flag.
  if (g_flightBytesPerPixel != 2) g_useHardware3D = 0;

  if (!g_flightFullscreen) {
    g_flightPrimarySurface = CreateSurface(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE, 0, 0, 0);
    if (!g_flightPrimarySurface) return ReportFailure(4);
    ReadWindowedFormat(g_flightPrimarySurface);
    if (int error = CreateWindowedSurfaces()) return ReportFailure(error);
  } else if (g_flightPageFlip) {
    if (int error = CreateFlippingSet()) return ReportFailure(error);
  } else {
    g_flightPrimarySurface = CreateSurface(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE | Direct3DCaps(), 0, 0, 0);
    if (!g_flightPrimarySurface) return ReportFailure(4);
    ReadFlippingFormat(g_flightPrimarySurface);
    KsDisplay_ClearSurface(g_flightPrimarySurface);
    // Without page flipping, three globals name one surface that holds a single reference, so
    // drawing goes straight to the screen.
    g_flightBackBuffer = g_flightRenderSurface = g_flightPrimarySurface;
  }

  // The first palette is all black; a later rebuild starts from a grey ramp instead.
  if (g_flightBytesPerPixel == 1) std::memset(g_directDrawPaletteEntries, 0, sizeof g_directDrawPaletteEntries);
  CreatePalette();
  StartDirect3D();
  KsDisplay_EndSurfaceChange(0);
  return 1;
}

void FlightDisplay_Release(void) {
  KsDisplay_BeginSurfaceChange();
  // Without page flipping the primary is its own back buffer: it is
  // released once, as the primary.
  if (g_flightBackBuffer == g_flightPrimarySurface) g_flightBackBuffer = nullptr;
  Release(g_flightBackBuffer);
  Release(g_flightOffscreenSurface);
  Release(g_flightAuxiliarySurface);
  Release(g_flightPrimarySurface);
  Release(g_ddPalette);
  // The DirectDraw object goes last because the surfaces and the palette were created from it.
  Release(g_flightDirectDraw);
  g_flightRenderSurface = nullptr;
  g_flightMainWindowHandle = nullptr;
}

void FlightDisplay_RebuildForMode(uint16_t mode) {
  if (mode == g_appliedDisplayMode || !g_flightDirectDraw) return;
  // The returned value is kept and handed to KsDisplay_EndSurfaceChange once the new surfaces
  // exist.
  int locks = KsDisplay_BeginSurfaceChange();
  // The flag still describes the old mode here, as it is updated only after the new mode is set.
  // Direct3D has to stop before the surfaces it draws on are released.
  if (g_useHardware3D) s_direct3d.stop();

  Release(g_flightOffscreenSurface);
  Release(g_flightAuxiliarySurface);
  if (g_flightBackBuffer != g_flightPrimarySurface) {
    KsDisplay_ClearSurface(g_flightBackBuffer);
    Release(g_flightBackBuffer);
  }
  g_flightBackBuffer = nullptr;
  KsDisplay_ClearSurface(g_flightPrimarySurface);
  Release(g_flightPrimarySurface);
  Release(g_ddPalette);

  // A refused cooperative level or windowed primary fails the port, which
  // ends the run through the program's shutdown with exit code 1 (the
  // program's codes are 0, 1 and 2).
  if (!g_flightFullscreen && SetCooperativeLevel(kExclusiveLevel) != DD_OK) {
    KsRun_Fail("Flight display: the exclusive display level was refused while switching modes");
    return;
  }

  ModeValues values;
  if (ModeValuesFor(mode, &values)) {
    if (SetDisplayMode(values.width, values.height, 8 * values.bytes_per_pixel) == DD_OK) {
      // The globals change only after DirectDraw has accepted the mode, so a refusal leaves the
      // old size and depth in force for the surfaces created below.
      g_appliedDisplayMode = g_flightResolutionMode = mode;
      g_flightDisplayWidth = g_surfaceWidth = values.width;
      g_flightDisplayHeight = g_surfaceHeight = values.height;
      g_flightBytesPerPixel = values.bytes_per_pixel;
      g_useHardware3D = mode == KS_FLIGHT_MODE_DIRECT3D;
    } else {
      // The refused request is replaced by the mode still applied, and the surfaces are then
      // rebuilt for that one.
      g_flightResolutionMode = g_appliedDisplayMode;
      if (g_flightBytesPerPixel == 1) g_useHardware3D = 0;
    }
  } else {
    // An unknown mode number is only recorded. The surfaces are recreated at the current size and
    // depth, and g_appliedDisplayMode stays as it was.
    g_flightResolutionMode = mode;
  }

  if (g_flightFullscreen) {
    if (int error = CreateFlippingSet()) {
      ReportFailure(error);
      return;
    }
  } else if (!g_useHardware3D) {
    if (SetCooperativeLevel(DDSCL_NORMAL) != DD_OK) {
      KsRun_Fail("Flight display: the windowed display level was refused while switching modes");
      return;
    }
    g_flightPrimarySurface = CreateSurface(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE, 0, 0, 0);
    if (!g_flightPrimarySurface) {
      KsRun_Fail("Flight display: the windowed primary surface could not be created while switching modes");
      return;
    }
    ReadWindowedFormat(g_flightPrimarySurface);
    if (int error = CreateWindowedSurfaces()) {
      ReportFailure(error);
      return;
    }
  } else {
    // DirectDraw grants a flipping primary only at the exclusive level, so it is created before
    // the drop to the normal level just below.
    if (int error = CreateFlippingPrimary(DDSCAPS_3DDEVICE)) {
      ReportFailure(error);
      return;
    }
    g_flightRenderSurface = g_flightBackBuffer;
    if (SetCooperativeLevel(DDSCL_NORMAL) != DD_OK) {
      KsRun_Fail("Flight display: the windowed display level was refused while switching modes");
      return;
    }
    const DWORD plain = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    g_flightOffscreenSurface = CreatePlainSurface(plain, g_surfaceWidth, g_surfaceHeight);
    g_flightAuxiliarySurface = CreatePlainSurface(plain, g_surfaceWidth, g_surfaceHeight);
    if (!g_flightOffscreenSurface || !g_flightAuxiliarySurface) {
      ReportFailure(6);
      return;
    }
  }

  // Entry i becomes the grey (i, i, i), for example entry 128 is (128, 128, 128), so 8-bit
  // pictures are visible until real colours are loaded.
  if (g_flightBytesPerPixel == 1)
    for (int i = 0; i < 256; ++i)
      g_directDrawPaletteEntries[i] = PALETTEENTRY{(BYTE)i, (BYTE)i, (BYTE)i, 0};
  CreatePalette();
  StartDirect3D();
  KsDisplay_EndSurfaceChange(locks);
}

void FlightDisplay_SetViewport480ByteSpan(int32_t bytes) { g_flightViewport.span480 = bytes; }

void FlightDisplay_SetViewportPointers(uint8_t* pixels, uint16_t pitch, int32_t rows) {
  g_flightViewport.pixels = pixels;
  g_flightViewport.pitch = pitch;
  g_flightViewport.rows = rows;
}

void FlightDisplay_LockSurface(void) { KsDisplay_LockSurface(); }
void FlightDisplay_UnlockSurface(void) { KsDisplay_UnlockSurface(); }
int FlightDisplay_GetSurfaceLockCount(void) { return g_surfaceLockCount; }
int FlightDisplay_Flip(void) { return KsDisplay_Flip(); }

// Holds back the two blits below while the DOS picture is the base source or once quitting has
// been requested.
static bool CanPresent(void) { return KsPresentation_BaseSource() != KS_BASE_DOS && !g_quitRequested; }

void FlightDisplay_PresentBackBuffer(void) {
  if (!CanPresent()) return;
  KsDisplay_Blit(g_flightPrimarySurface, nullptr, g_flightBackBuffer, nullptr, DDBLT_WAIT, nullptr);
}

void FlightDisplay_BlitRenderSurface(void) {
  if (!CanPresent()) return;
  RECT source = {0, 0, g_surfaceWidth, g_surfaceHeight};
  // Half of the spare space goes on each side: a 320x200 picture on a 640x480 display gets left
  // 160 and top 140. Source and destination have the same size, so nothing is stretched.
  LONG left = (g_flightDisplayWidth - g_surfaceWidth) / 2, top = (g_flightDisplayHeight - g_surfaceHeight) / 2;
  RECT destination = {left, top, left + g_surfaceWidth, top + g_surfaceHeight};
  DDBLTFX effects;
  std::memset(&effects, 0, sizeof effects);
  effects.dwSize = sizeof effects;
  // With DDBLT_ROP the blit takes its operation from this field, and SRCCOPY makes it a plain
  // copy.
  effects.dwROP = SRCCOPY;
  KsDisplay_Blit(g_flightBackBuffer, &destination, g_flightOffscreenSurface, &source, DDBLT_ROP, &effects);
}

void FlightDisplay_SetPaletteEntries(const uint8_t* colours, int first, int count) {
  KsDisplay_SetPalette(colours, first, count);
}

// Gives 0 for 8-bit pixels as well as for 5-6-5, so a 0 does not by itself mean a 16-bit picture.
int FlightDisplay_IsPixelFormat555(void) { return g_pixelFormatCode == 555; }

void FlightDisplay_ClearBackAndAuxiliarySurfaces(void) {
  KsDisplay_ClearSurface(g_flightBackBuffer);
  KsDisplay_ClearSurface(g_flightAuxiliarySurface);
}

void FlightDisplay_ClearOffscreenSurface(void) { KsDisplay_ClearSurface(g_flightOffscreenSurface); }
