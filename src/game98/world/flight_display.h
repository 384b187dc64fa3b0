// The flight display: the DirectDraw object, the surface set and the 8-bit
// palette of the 1998 flight, for one of four display modes, with the small
// operations the flight loop and the screens call every frame. It creates the
// display once at start-up and rebuilds it when the mode changes; the
// surfaces, sizes and palette it sets are the shared display state of
// port/present/display.h, through which every lock, blit and flip
// goes. Main thread only.
#pragma once
#include <cstdint>

// Display modes (g_flightResolutionMode).
enum KsFlightDisplayMode : uint16_t {
  KS_FLIGHT_MODE_320x200 = 19,     // 8-bit, palette
  KS_FLIGHT_MODE_640x480 = 257,    // 8-bit, palette
  KS_FLIGHT_MODE_640x480x16 = 273,  // 16-bit, 5-6-5 or 5-5-5
  KS_FLIGHT_MODE_DIRECT3D = 511,   // 16-bit with Direct3D
};

// What the flight renderer reads of the locked picture: its first pixel, its
// pitch, how many rows it addresses, and the byte span of 480 rows. The
// display's surface lock fills it at every first lock.
struct FlightViewport {
  uint8_t* pixels;
  int32_t pitch;
  int32_t rows;
  int32_t span480;
};
extern FlightViewport g_flightViewport;

extern int32_t g_pixelFormatCode;  // 8, 555 or 565
extern uint16_t g_appliedDisplayMode;
extern uint16_t g_flightResolutionMode;
extern char g_flightDisplayDebugMessage[256];
// The display's window-procedure mode: non-zero while the framework front
// end owns the display, 0 while a flight draws into it.
extern int32_t g_frontendDisplayWndProcMode;

// The Direct3D layer of display mode 511: `start` brings it up on the
// display's back buffer (falling back to mode 273 when it cannot), `stop`
// takes it down before the surfaces go. The application fills both entries
// before a flight (the link table checks it at start).
struct FlightDisplayDirect3D {
  void (*start)(void);
  void (*stop)(void);
};
void FlightDisplay_BindDirect3D(const FlightDisplayDirect3D* links);  // null: none
const FlightDisplayDirect3D* FlightDisplay_Direct3D(void);          // null while unset

// Creates the display for the current settings; 1, or 0 after the failure
// was reported.
int FlightDisplay_Init(void);
// Takes the display down at the end of the game: the surfaces' locks are
// released, then the back buffer, offscreen, auxiliary and primary surfaces,
// the palette and the DirectDraw object, each when present; the main window
// handle and the render surface become null.
void FlightDisplay_Release(void);
// Switches to a display mode; nothing when it is the applied one or there
// is no display.
void FlightDisplay_RebuildForMode(uint16_t mode);

// The lock's report of the picture: the byte span of its 480 rows, and its
// first pixel, pitch and row count when they changed.
void FlightDisplay_SetViewport480ByteSpan(int32_t bytes);
void FlightDisplay_SetViewportPointers(uint8_t* pixels, uint16_t pitch, int32_t rows);

void FlightDisplay_LockSurface(void);
void FlightDisplay_UnlockSurface(void);
int FlightDisplay_GetSurfaceLockCount(void);
// 0, the quit flag when set, or -1.
int FlightDisplay_Flip(void);
// The back buffer onto the primary.
void FlightDisplay_PresentBackBuffer(void);
// The offscreen picture, centred, into the back buffer.
void FlightDisplay_BlitRenderSurface(void);
// Loads entries first .. first + count - 1 from a whole 256-entry table of
// 6-bit red, green, blue triples.
void FlightDisplay_SetPaletteEntries(const uint8_t* colours, int first, int count);
int FlightDisplay_IsPixelFormat555(void);
void FlightDisplay_ClearBackAndAuxiliarySurfaces(void);
void FlightDisplay_ClearOffscreenSurface(void);
