// The classic display surfaces: the layer through which the 1998 flight
// display reaches the emulated DirectDraw surfaces. It keeps the nested lock
// of the surface the software renderer draws into (held across a frame and
// released around palette changes and display rebuilds, with its depth put
// back afterwards), blits and the flip with one retry after a lost surface,
// the palette, and the bracket around a change of display surfaces. Every
// operation tells the capture what happened to which surface (1 primary,
// 2 back buffer, 3 offscreen, 4 auxiliary, 0 any other or none), so the HUD
// records follow the pictures. While the DOS engine's frame is the base
// source the lock calls do nothing, so the two engines never hold a lock at
// the same time. Main thread only.
#pragma once
#include <cstdint>

#include "port/legacy/ddraw.h"
#include "port/legacy/win_compat.h"

// ---------------------------------------------------------------------------
// The 1998 flight display's shared state. The flight display creates and
// releases the DirectDraw object, surfaces and palette and sets the sizes;
// this layer reads them (and they live here because it sits below the
// flight code). The lock results and the nesting count are this layer's own;
// the flight renderer reads them.

extern DDDevice* g_flightDirectDraw;
extern DDSurface* g_flightPrimarySurface;
extern DDSurface* g_flightBackBuffer;
extern DDSurface* g_flightOffscreenSurface;
extern DDSurface* g_flightAuxiliarySurface;
extern DDSurface* g_flightRenderSurface;
extern DDPalette* g_ddPalette;
extern PALETTEENTRY g_directDrawPaletteEntries[256];
extern int32_t g_surfaceWidth;  // the flight picture, offscreen and auxiliary surfaces
extern int32_t g_surfaceHeight;
extern int32_t g_flightDisplayWidth;  // the display mode
extern int32_t g_flightDisplayHeight;
extern int32_t g_flightBytesPerPixel;  // 1 or 2
extern int32_t g_surfacePitch;
extern int32_t g_flightSurfacePitchBytes;

extern uint8_t* g_surfacePixels;  // the locked picture (centred in the surface)
extern uint8_t* g_swFramebufferBase;  // the locked surface's first pixel
extern uint8_t* g_flightSwFramebufferBase;  // as g_surfacePixels
extern int32_t g_surfaceLockCount;

// What this layer reads of neighbours above it that keep it elsewhere: the
// flight session's and the recording's switches, the flight's window and the
// Direct3D path's depth surface. The application fills every entry before
// the port starts; an entry asked for while null is a binding fault that
// stops the program, naming it.
struct KsDisplayHost {
  int (*lock_offscreen)(void);        // the flight draws into the offscreen surface (replay views)
  int (*display_surface_mode)(void);  // the flight display switch of a running 1998 flight
  int (*replay_view)(void);           // a recording is being viewed or played back
  int (*replay_reenter)(void);        // a replay re-enters the simulation
  void* (*main_window)(void);
  DDSurface* (*depth_surface)(void);  // null while the Direct3D path has none
  // The flight renderer's view of the picture, told at every first lock: the
  // byte span of its 480 rows, and, when the picture's first pixel or pitch
  // changed since the lock before, its first pixel, pitch and row count.
  void (*viewport_span)(int32_t bytes);
  void (*bind_frame)(uint8_t* pixels, uint16_t pitch, int32_t rows);
};
void KsDisplay_SetHost(const KsDisplayHost* host);  // copies the host in (null: none)
const KsDisplayHost* KsDisplay_Host(void);
// Logs the entry asked for with no such host entry registered and stops the
// program.
[[noreturn]] void KsDisplay_MissingHost(const char* entry);
template <typename Entry>
Entry KsDisplay_CheckHost(Entry entry, const char* name) {
  if (!entry) KsDisplay_MissingHost(name);
  return entry;
}
// An entry of the registered host, to be called: KS_DISPLAY(replay_view)().
#define KS_DISPLAY(entry) (KsDisplay_CheckHost(KsDisplay_Host()->entry, #entry))

// Forgets the lock and the lock results (the surfaces are the flight
// display's); for start-up and tests.
void KsDisplay_Reset(void);

// The capture number of a surface (0 for none or any other surface).
int KsDisplay_SurfaceIndex(const DDSurface* surface);
// The capture number of the locked surface, or of the one a lock would take.
int KsDisplay_RenderSurface(void);

// One lock of a surface: fills the description and returns the pitch; 0
// after a failure, which is a fatal request.
int32_t KsDisplay_LockRaw(DDSurface* surface, DDSURFACEDESC* description);
// 1 when unlocked; 0 for a missing surface or a failed unlock (a renderer
// failure).
int KsDisplay_UnlockRaw(DDSurface* surface, void* pixels);

// The back buffer locked for writing: its pixels (null on failure) with its
// width, height and pitch in bytes; released by KsDisplay_UnlockBackBuffer.
uint8_t* KsDisplay_LockBackBuffer(int32_t* width, int32_t* height, int32_t* pitch);
void KsDisplay_UnlockBackBuffer(void);

// The nested lock of the surface the software renderer draws into.
void KsDisplay_LockSurface(void);
void KsDisplay_UnlockSurface(void);
// Points the framework's video buffer at the locked 8-bit surface.
void KsDisplay_BindVarnelVideo(void);

// A blit with one retry after a lost surface, and the capture's reports; 1 or 0.
int KsDisplay_Blit(DDSurface* destination, RECT* destination_rect, DDSurface* source, RECT* source_rect,
                   uint32_t flags, DDBLTFX* effects);
// Fills a surface with colour 0.
void KsDisplay_ClearSurface(DDSurface* surface);
// Presents the back buffer: 0, the quit flag when it is set, or -1.
int KsDisplay_Flip(void);

// Loads entries first .. first + count - 1 from a whole 256-entry table of
// 6-bit red, green, blue triples (the software cursor picks its contrast
// colours from the whole table).
void KsDisplay_SetPalette(const uint8_t* triples, int first, int count);
// Re-applies all 256 stored entries.
void KsDisplay_RestorePalette(void);

// Around a rebuild of the display surfaces: the begin call releases every
// nested lock and returns how many there were; the end call attaches the
// palette to the new surfaces and takes the lock again to that depth.
int KsDisplay_BeginSurfaceChange(void);
void KsDisplay_EndSurfaceChange(int count);
