/*
 * Gives the flight code one counted lock on the surface it draws into, and carries its blits,
 * flips and palette loads to DirectDraw while reporting surface changes to the capture. A frame
 * takes the lock, draws through g_surfacePixels and releases it; KsDisplay_Flip then adds the
 * software cursor where needed and shows the back buffer by page flip or through KsDisplay_Blit.
 * The surface globals and the host entries have to be in place before the first lock. Palette
 * loads and surface rebuilds drop the whole lock depth and put it back afterwards, so callers keep
 * their own lock and unlock calls paired.
 */
#include "port/present/display.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "port/legacy/ddraw_present.h"
#include "port/legacy/startup_settings.h"
#include "port/present/hud.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/run/run.h"
#include "varnel/xcursor.h"
#include "varnel/xsurface.h"
#include "varnel/xvesa.h"

DDDevice* g_flightDirectDraw = nullptr;
DDSurface* g_flightPrimarySurface = nullptr;
DDSurface* g_flightBackBuffer = nullptr;
DDSurface* g_flightOffscreenSurface = nullptr;
DDSurface* g_flightAuxiliarySurface = nullptr;
DDSurface* g_flightRenderSurface = nullptr;
DDPalette* g_ddPalette = nullptr;
// Holds the last loaded colours even while g_ddPalette is null, so that KsDisplay_RestorePalette
// can send them again later.
PALETTEENTRY g_directDrawPaletteEntries[256] = {};
int32_t g_surfaceWidth = 640;
int32_t g_surfaceHeight = 480;
int32_t g_flightDisplayWidth = 640;
int32_t g_flightDisplayHeight = 480;
int32_t g_flightBytesPerPixel = 1;
int32_t g_surfacePitch = 640;
int32_t g_flightSurfacePitchBytes = 640;

uint8_t* g_surfacePixels = nullptr;
uint8_t* g_swFramebufferBase = nullptr;
uint8_t* g_flightSwFramebufferBase = nullptr;
// DirectDraw is reached on the step from 0 to 1 and on the step back from 1 to 0; deeper levels
// change this number alone.
int32_t g_surfaceLockCount = 0;

namespace {

KsDisplayHost s_host = {};
// Remembered at lock time because the host switches that chose the surface may have changed by the
// time it is unlocked.
DDSurface* s_lockedSurface = nullptr;
void* s_lockedPixels = nullptr;
// The picture handed to the renderer at the last first lock.
uint8_t* s_boundPixels = nullptr;
// Outlives the unlock together with s_boundPixels, so a later lock that yields the same address
// and pitch does not bind the renderer's frame again.
int32_t s_boundPitch = 0;

const char* const kCategory = "ks.display";
const uint32_t kNoCode = 0xFFFFFFFFu;
// DDLOCK_WAIT keeps trying while the surface is busy instead of returning an error, and
// DDLOCK_NOSYSLOCK asks DirectDraw not to hold its system lock, which matters for a lock that can
// last a whole frame.
const DWORD kLockFlags = DDLOCK_WAIT | DDLOCK_NOSYSLOCK;
const DWORD kExclusiveLevel = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;

// A lock that cannot be had. The message box and the end of the run go
// through the platform's fatal request: the run still ends with exit code 1,
// but through the orderly shutdown rather than an exit from inside the
// display code, and the caller returns with no lock.
void FatalStop(const char* operation, uint32_t code) {
  char text[160];
  std::snprintf(text, sizeof text, "%s failed (0x%08x)", operation, code);
  Ostrel_LogError(kCategory, "%s", text);
  Ostrel_RequestFatalError("Vantis display", text);
}

// Unlike FatalStop this also raises g_quitRequested and cancels the capture's view, so the next
// KsDisplay_Flip returns early. It does return here, and each caller still has to leave with its
// own failure value or carry on deliberately.
void RendererFailure(const char* operation, uint32_t code) {
  Ostrel_LogError(kCategory, "%s failed (0x%08x)", operation, code);
  Ostrel_RequestFatalRendererError(operation);
  g_quitRequested = 1;
  KsRenderCapture_CancelView();
}

bool ReplayOrFlightView(void) {
  return KS_DISPLAY(replay_view)() || KS_DISPLAY(display_surface_mode)() || KS_DISPLAY(replay_reenter)();
}

// KsDisplay_RenderSurface repeats this choice as a number: auxiliary (4) outside a view, offscreen
// (3) or back buffer (2) inside one. Change both together, or the HUD draws are recorded against a
// surface other than the one being drawn.
DDSurface* SurfaceToLock(void) {
  if (!ReplayOrFlightView()) return g_flightAuxiliarySurface;
  return KS_DISPLAY(lock_offscreen)() ? g_flightOffscreenSurface : g_flightBackBuffer;
}

int SourceKind(void) { return g_useHardware3D ? 2 : 1; }

void ReselectBaseSource(void) { KsPresentation_SelectBaseSource(KsPresentation_BaseSource()); }

void RebindVarnelVideo(void) {
  // The pitch is narrowed to int16_t below, hence the limit of 32767; a 16-bit display leaves the
  // framework's buffer as it was.
  if (g_flightBytesPerPixel != 1 || !g_surfacePixels || g_surfacePitch < 1 || g_surfacePitch > 32767) return;
  xvesa_Set_Video_Buffer(g_surfacePixels);
  xvesa_Set_Platform_Pitch((int16_t)g_surfacePitch);
}

// Releases every nested lock and returns how many there were.
int ReleaseLocks(void) {
  // The depth is read before the loop because each unlock lowers it. With a depth of 3, the first
  // two calls only count down and the third releases the surface; RetakeLocks(3) then locks on its
  // first call and counts on the other two.
  int count = g_surfaceLockCount > 0 ? g_surfaceLockCount : 0;
  for (int i = 0; i < count; ++i) KsDisplay_UnlockSurface();
  return count;
}

void RetakeLocks(int count) {
  for (int i = 0; i < count; ++i) KsDisplay_LockSurface();
}

HRESULT Restore(DDSurface* surface) { return surface->lpVtbl->Restore(surface); }

// The captured cockpits of an 8-bit display follow its palette.
void CaptureIndexedPalette(void) {
  if (g_flightBytesPerPixel != 1) return;
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY& entry = g_directDrawPaletteEntries[i];
    // Packs alpha, red, green and blue from the high byte down, with alpha full: red 252, green 0,
    // blue 4 gives 0xFFFC0004.
    colours[i] = 0xFF000000u | (uint32_t)entry.peRed << 16 | (uint32_t)entry.peGreen << 8 | entry.peBlue;
  }
  KsHud_IndexedPalette(colours);
}

}  // namespace

// A null host clears every entry, so the next KS_DISPLAY use stops the program in
// KsDisplay_MissingHost.
void KsDisplay_SetHost(const KsDisplayHost* host) { s_host = host ? *host : KsDisplayHost{}; }
const KsDisplayHost* KsDisplay_Host(void) { return &s_host; }

void KsDisplay_MissingHost(const char* entry) {
  Ostrel_LogError(kCategory, "The display asked for '%s' with no display host registered", entry);
  std::abort();
}

// Nothing is unlocked here; a lock still held is merely forgotten. Clearing the bound picture
// makes the next first lock call bind_frame again.
void KsDisplay_Reset(void) {
  s_lockedSurface = nullptr;
  s_lockedPixels = nullptr;
  s_boundPixels = nullptr;
  s_boundPitch = 0;
  g_surfacePixels = g_swFramebufferBase = g_flightSwFramebufferBase = nullptr;
  g_surfaceLockCount = 0;
}

int KsDisplay_SurfaceIndex(const DDSurface* surface) {
  // Tested first because the surface globals are null until created: a null surface would
  // otherwise match an absent back buffer and be reported as 2.
  if (!surface) return 0;
  if (surface == g_flightBackBuffer) return 2;
  if (surface == g_flightPrimarySurface) return 1;
  if (surface == g_flightOffscreenSurface) return 3;
  if (surface == g_flightAuxiliarySurface) return 4;
  return 0;
}

int KsDisplay_RenderSurface(void) {
  // While a lock is held the answer comes from the surface really locked, whatever the switches
  // say by now.
  if (s_lockedSurface) return KsDisplay_SurfaceIndex(s_lockedSurface);
  if (!ReplayOrFlightView()) return 4;
  return KS_DISPLAY(lock_offscreen)() ? 3 : 2;
}

int32_t KsDisplay_LockRaw(DDSurface* surface, DDSURFACEDESC* description) {
  if (!surface) {
    FatalStop("Lock missing surface", kNoCode);
    return 0;
  }
  std::memset(description, 0, sizeof *description);
  // DirectDraw checks dwSize to recognise the structure, so it has to be set again after the
  // clearing and before the Lock call.
  description->dwSize = sizeof *description;
  HRESULT result = surface->lpVtbl->Lock(surface, nullptr, description, kLockFlags, nullptr);
  if (result == DDERR_SURFACELOST) {
    if (Restore(surface) != DD_OK) {
      FatalStop("Lock surface", (uint32_t)result);
      return 0;
    }
    result = surface->lpVtbl->Lock(surface, nullptr, description, kLockFlags, nullptr);
  }
  // The pitch doubles as the success value, so a zero or negative pitch has to count as a failure
  // even when Lock itself reported success.
  if (result != DD_OK || !description->lpSurface || description->lPitch <= 0) {
    FatalStop("Lock surface", (uint32_t)result);
    return 0;
  }
  return description->lPitch;
}

int KsDisplay_UnlockRaw(DDSurface* surface, void* pixels) {
  if (!surface) return 0;
  HRESULT result = surface->lpVtbl->Unlock(surface, pixels);
  if (result != DD_OK) {
    RendererFailure("Unlock surface", (uint32_t)result);
    return 0;
  }
  return 1;
}

// This lock stands outside g_surfaceLockCount, so each successful call needs its own
// KsDisplay_UnlockBackBuffer. Any of the three outputs may be null, and on failure none of them is
// written.
uint8_t* KsDisplay_LockBackBuffer(int32_t* width, int32_t* height, int32_t* pitch) {
  DDSURFACEDESC description;
  int32_t locked_pitch = KsDisplay_LockRaw(g_flightBackBuffer, &description);
  if (locked_pitch <= 0) return nullptr;
  if (width) *width = (int32_t)description.dwWidth;
  if (height) *height = (int32_t)description.dwHeight;
  if (pitch) *pitch = locked_pitch;
  return static_cast<uint8_t*>(description.lpSurface);
}

void KsDisplay_UnlockBackBuffer(void) { KsDisplay_UnlockRaw(g_flightBackBuffer, nullptr); }

// Takes the real lock on the first call and only counts on nested ones. On failure the depth stays
// 0 and the pixel pointers stay null, so callers must check g_surfacePixels before drawing.
void KsDisplay_LockSurface(void) {
  if (KsPresentation_BaseSource() == KS_BASE_DOS) return;
  if (g_surfaceLockCount >= 1) {
    if (g_surfaceLockCount == INT32_MAX) {
      FatalStop("Surface lock nesting overflow", kNoCode);
      return;
    }
    ++g_surfaceLockCount;
    // Repeated on nested locks as well, so the framework draws into the locked picture again even
    // if its buffer was pointed elsewhere in between.
    RebindVarnelVideo();
    return;
  }

  // Until a lock succeeds nothing points into a surface, so a renderer that
  // runs on after a failed lock cannot write into a released one.
  g_surfacePixels = g_swFramebufferBase = g_flightSwFramebufferBase = nullptr;
  DDSurface* surface = SurfaceToLock();
  DDSURFACEDESC description;
  int32_t pitch = KsDisplay_LockRaw(surface, &description);
  if (pitch <= 0) return;
  s_lockedSurface = surface;
  s_lockedPixels = description.lpSurface;

  int32_t width = (int32_t)description.dwWidth, height = (int32_t)description.dwHeight;
  // The pitch is compared in bytes: a picture 640 pixels wide at 2 bytes per pixel needs a pitch
  // of at least 1280.
  if (width < g_surfaceWidth || height < g_surfaceHeight || pitch < g_surfaceWidth * g_flightBytesPerPixel) {
    // The renderer would write past the surface; the lock is given back so
    // that nothing is left held after the fatal request.
    surface->lpVtbl->Unlock(surface, s_lockedPixels);
    s_lockedSurface = nullptr;
    s_lockedPixels = nullptr;
    FatalStop("Invalid surface extent", kNoCode);
    return;
  }

  uint8_t* base = static_cast<uint8_t*>(description.lpSurface);
  g_swFramebufferBase = base;
  uint8_t* picture = base;
  // The back buffer and the auxiliary surface may be larger than the flight
  // picture, which is centred in them; the offscreen surface is its size.
  if (surface != g_flightOffscreenSurface)
    picture += (std::ptrdiff_t)pitch * ((height - g_surfaceHeight) / 2) +
               (std::ptrdiff_t)g_flightBytesPerPixel * ((width - g_surfaceWidth) / 2);
  // With a 320 x 200 picture in a 640 x 480 surface of 1 byte per pixel and pitch 640, the picture
  // starts 140 rows down and 160 pixels in: 140 * 640 + 160 = 89760 bytes after the base.
  g_flightSwFramebufferBase = picture;
  g_surfacePitch = g_flightSurfacePitchBytes = pitch;
  g_surfacePixels = picture;
  // Set only after the checks above, so a lock that was refused leaves nothing for
  // KsDisplay_UnlockSurface to release.
  g_surfaceLockCount = 1;
  // Worked out in 64 bits because a pitch above 4473924 would overflow 32 bits; the usual pitch of
  // 640 gives 307200. The row count is fixed at 480, whatever g_surfaceHeight holds.
  const int64_t span = (int64_t)pitch * 480;
  KS_DISPLAY(viewport_span)(span > INT32_MAX ? INT32_MAX : (int32_t)span);
  if (picture != s_boundPixels || pitch != s_boundPitch) {
    s_boundPixels = picture;
    s_boundPitch = pitch;
    KS_DISPLAY(bind_frame)(picture, (uint16_t)pitch, 480);
  }
  RebindVarnelVideo();
}

// A surplus call at depth 0 does nothing. The pixel pointers keep their old values after the last
// unlock and are cleared at the next first lock or surface change, so a non-null g_surfacePixels
// does not prove that a lock is held.
void KsDisplay_UnlockSurface(void) {
  if (KsPresentation_BaseSource() == KS_BASE_DOS) return;
  if (g_surfaceLockCount < 1) {
    g_surfaceLockCount = 0;
    return;
  }
  if (--g_surfaceLockCount > 0) return;
  if (s_lockedSurface) {
    DDSurface* surface = s_lockedSurface;
    // The write is reported once, when the outermost lock has been released successfully, not for
    // each nested unlock.
    if (KsDisplay_UnlockRaw(surface, s_lockedPixels)) KsRenderCapture_SurfaceWrite(KsDisplay_SurfaceIndex(surface));
  }
  s_lockedSurface = nullptr;
  s_lockedPixels = nullptr;
}

void KsDisplay_BindVarnelVideo(void) { RebindVarnelVideo(); }

int KsDisplay_Blit(DDSurface* destination, RECT* destination_rect, DDSurface* source, RECT* source_rect,
                   uint32_t flags, DDBLTFX* effects) {
  if (!destination) {
    RendererFailure("Blit missing surface", kNoCode);
    return 0;
  }
  ReselectBaseSource();
  // Read before the blit so that a frame completed during the call shows up as a changed serial
  // below.
  uint64_t serial = OstrelDx5_GetClassicFlightFrameSerial();
  HRESULT result = destination->lpVtbl->Blt(destination, destination_rect, source, source_rect, flags, effects);
  if (result == DDERR_SURFACELOST) {
    // Either surface may be the lost one, so both are restored before the retry; a colour fill has
    // no source, and a surface blitted onto itself is restored once.
    if (Restore(destination) != DD_OK || (source && source != destination && Restore(source) != DD_OK)) {
      RendererFailure("Blit surface", (uint32_t)DDERR_SURFACELOST);
      return 0;
    }
    result = destination->lpVtbl->Blt(destination, destination_rect, source, source_rect, flags, effects);
  }
  if (result != DD_OK) {
    RendererFailure("Blit surface", (uint32_t)result);
    return 0;
  }
  // A fatal request can be pending although the blit returned DD_OK; the capture is then told
  // nothing and the caller sees a failure.
  if (Ostrel_FatalErrorRequested()) return 0;
  if (KsPresentation_BaseSource() != KS_BASE_DIRECTDRAW) return 1;

  bool whole = !destination_rect && !source_rect;
  if (!whole && destination_rect && source_rect && destination == g_flightBackBuffer &&
      source == g_flightOffscreenSurface) {
    // The other form of a whole copy is the offscreen picture placed centred in the back buffer.
    // For a 320 x 200 picture on a 640 x 480 display the destination must be exactly 160, 140,
    // 480, 340.
    int32_t left = (g_flightDisplayWidth - g_surfaceWidth) / 2, top = (g_flightDisplayHeight - g_surfaceHeight) / 2;
    const RECT& s = *source_rect;
    const RECT& d = *destination_rect;
    whole = s.left == 0 && s.top == 0 && s.right == g_surfaceWidth && s.bottom == g_surfaceHeight &&
            d.left == left && d.top == top && d.right == left + g_surfaceWidth && d.bottom == top + g_surfaceHeight;
  }
  int new_frame = OstrelDx5_GetClassicFlightFrameSerial() != serial;
  // A blit that brought no new frame is still reported as shown on the Direct3D path while its
  // rendering is suppressed; on the software path it is not.
  int report = new_frame ? 1 : (g_useHardware3D ? OstrelDx5_IsClassicFlightRenderingSuppressed() : 0);

  // A full copy of the back buffer to the primary surface is a presentation of surface 2 and is
  // not also reported as a copy.
  if (destination == g_flightPrimarySurface && source == g_flightBackBuffer && whole) {
    if (report) KsRenderCapture_Presented(2, SourceKind(), new_frame, 0);
    return 1;
  }
  // A colour fill passes no rectangles and therefore counts as whole; the source test keeps it
  // from being reported as a copy.
  KsRenderCapture_CopySurface(KsDisplay_SurfaceIndex(destination), KsDisplay_SurfaceIndex(source),
                              whole && source != nullptr);
  if (destination == g_flightPrimarySurface && report) KsRenderCapture_Presented(1, SourceKind(), new_frame, 0);
  return 1;
}

void KsDisplay_ClearSurface(DDSurface* surface) {
  if (!surface) return;
  DDBLTFX effects;
  // The fill colour lives in this structure, so clearing it is what selects colour 0.
  std::memset(&effects, 0, sizeof effects);
  effects.dwSize = sizeof effects;
  KsDisplay_Blit(surface, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &effects);
}

int KsDisplay_Flip(void) {
  ReselectBaseSource();
  if (KsPresentation_BaseSource() == KS_BASE_DOS) {
    if (!g_quitRequested && g_windowActive) KsRenderCapture_Presented(5, 0, 0, 0);
    return 0;
  }
  if (g_quitRequested) return g_quitRequested;
  // An inactive window is not an error: nothing is shown and the caller gets 0.
  if (!g_windowActive) return 0;
  if (!g_flightPrimarySurface || !g_flightBackBuffer) {
    RendererFailure("Present missing surface", kNoCode);
    return -1;
  }

  // The cursor is drawn into the 8-bit back buffer right before it is shown, through a lock of its
  // own that leaves the nesting count alone.
  if (!KS_PRESENTATION(frontend_active)() && g_SoftwareCursor && g_flightBytesPerPixel == 1 &&
      xcursor_Get_Display_Count() >= 0 && !xsurface_Uses_Native_Vga_Presentation() &&
      !KsPresentation_PointerSuppressed()) {
    DDSURFACEDESC description;
    int32_t pitch = KsDisplay_LockRaw(g_flightBackBuffer, &description);
    if (pitch <= 0) return -1;
    xcursor_Draw_Software_Cursor_To_Surface(static_cast<uint8_t*>(description.lpSurface), pitch,
                                            (int32_t)description.dwHeight);
    // The surface has to be unlocked before the blit or flip below, since DirectDraw refuses both
    // on a locked surface.
    HRESULT result = g_flightBackBuffer->lpVtbl->Unlock(g_flightBackBuffer, description.lpSurface);
    if (result != DD_OK) {
      RendererFailure("Unlock cursor surface", (uint32_t)result);
      return -1;
    }
  }

  if (!g_flightPageFlip)
    return KsDisplay_Blit(g_flightPrimarySurface, nullptr, g_flightBackBuffer, nullptr, DDBLT_WAIT, nullptr) ? 0 : -1;

  uint64_t serial = OstrelDx5_GetClassicFlightFrameSerial();
  DDSurface* primary = g_flightPrimarySurface;
  HRESULT result = primary->lpVtbl->Flip(primary, nullptr, DDFLIP_WAIT);
  if (result == DDERR_SURFACELOST) {
    // The depth surface can be lost along with the flip chain, so it is restored too when the
    // Direct3D path has one.
    DDSurface* depth = KS_DISPLAY(depth_surface)();
    if (Restore(primary) != DD_OK || Restore(g_flightBackBuffer) != DD_OK || (depth && Restore(depth) != DD_OK)) {
      RendererFailure("Flip surface", (uint32_t)DDERR_SURFACELOST);
      return -1;
    }
    result = primary->lpVtbl->Flip(primary, nullptr, DDFLIP_WAIT);
  } else if (result == DDERR_NOEXCLUSIVEMODE) {
    // Exclusive mode has been lost: the cooperative level is set again and the flip tried once
    // more. Without a DirectDraw object E_FAIL leads into the same failure path.
    void* window = KS_DISPLAY(main_window)();
    HRESULT level = g_flightDirectDraw
                        ? g_flightDirectDraw->lpVtbl->SetCooperativeLevel(g_flightDirectDraw, window, kExclusiveLevel)
                        : E_FAIL;
    if (level != DD_OK) {
      RendererFailure("Flip surface", (uint32_t)level);
      return -1;
    }
    result = primary->lpVtbl->Flip(primary, nullptr, DDFLIP_WAIT);
  }
  if (result != DD_OK) {
    RendererFailure("Flip surface", (uint32_t)result);
    return -1;
  }
  if (Ostrel_FatalErrorRequested()) return -1;

  // The last argument is 1 on the Direct3D path and 0 for software frames. A software flip without
  // a new serial is not reported at all.
  if (OstrelDx5_GetClassicFlightFrameSerial() != serial)
    KsRenderCapture_Presented(2, SourceKind(), 1, g_useHardware3D ? 1 : 0);
  else if (g_useHardware3D && OstrelDx5_IsClassicFlightRenderingSuppressed())
    KsRenderCapture_Presented(2, SourceKind(), 0, 1);
  return 0;
}

void KsDisplay_SetPalette(const uint8_t* triples, int first, int count) {
  // A negative first entry or count is refused like an empty range.
  if (!triples || first < 0 || first > 255 || count <= 0) return;
  // Subtracting from 256 cannot overflow as first + count could: first 250 with count 10 becomes 6
  // entries, 250 to 255.
  if (count > 256 - first) count = 256 - first;
  int locks = ReleaseLocks();
  // The 6-bit components are only shifted: their low two bits stay clear.
  for (int i = first; i < first + count; ++i) {
    // The table is indexed by entry number, not from the start of the range, so entry 10 comes
    // from bytes 30 to 32. A full component of 63 becomes 252.
    PALETTEENTRY& entry = g_directDrawPaletteEntries[i];
    entry.peRed = (uint8_t)(triples[i * 3] << 2);
    entry.peGreen = (uint8_t)(triples[i * 3 + 1] << 2);
    entry.peBlue = (uint8_t)(triples[i * 3 + 2] << 2);
    entry.peFlags = 0;
  }
  if (g_SoftwareCursor) xcursor_Select_Contrast_Colors(triples);
  if (g_ddPalette) {
    HRESULT result =
        g_ddPalette->lpVtbl->SetEntries(g_ddPalette, 0, (DWORD)first, (DWORD)count, &g_directDrawPaletteEntries[first]);
    // There is no early return on failure, because the locks released above still have to be taken
    // again.
    if (result != DD_OK) RendererFailure("Update palette", (uint32_t)result);
  }
  RetakeLocks(locks);
  CaptureIndexedPalette();
}

void KsDisplay_RestorePalette(void) {
  int locks = ReleaseLocks();
  if (g_ddPalette) {
    HRESULT result = g_ddPalette->lpVtbl->SetEntries(g_ddPalette, 0, 0, 256, g_directDrawPaletteEntries);
    if (result != DD_OK) RendererFailure("Restore palette", (uint32_t)result);
  }
  RetakeLocks(locks);
  CaptureIndexedPalette();
}

// Call this while the old surfaces still exist, since releasing the locks reaches into them.
// Afterwards the video buffer, the pixel pointers and the render surface are null, so nothing
// refers to memory about to be released; hand the returned depth to KsDisplay_EndSurfaceChange.
int KsDisplay_BeginSurfaceChange(void) {
  KsHud_Reset();
  int count = ReleaseLocks();
  xvesa_Set_Video_Buffer(nullptr);
  g_swFramebufferBase = g_flightSwFramebufferBase = g_surfacePixels = nullptr;
  g_flightRenderSurface = nullptr;
  KsPresentation_Invalidate();
  return count;
}

void KsDisplay_EndSurfaceChange(int count) {
  // New surfaces come without the palette, so it is attached to each one that exists; a 16-bit
  // display has no use for it.
  if (g_ddPalette && g_flightBytesPerPixel == 1) {
    DDSurface* surfaces[] = {g_flightPrimarySurface, g_flightBackBuffer, g_flightAuxiliarySurface,
                             g_flightOffscreenSurface};
    for (DDSurface* surface : surfaces) {
      if (!surface) continue;
      HRESULT result = surface->lpVtbl->SetPalette(surface, g_ddPalette);
      if (result != DD_OK) RendererFailure("Attach palette", (uint32_t)result);
    }
  }
  // The lock is taken even for a depth of 0 and then given back, because it is what sets the pitch
  // and pixel pointers and binds the renderer to the new surface. For a depth of 3 one real lock
  // is taken and the count is simply set to 3.
  KsDisplay_LockSurface();
  if (count > 0)
    g_surfaceLockCount = count;
  else
    KsDisplay_UnlockSurface();
}
