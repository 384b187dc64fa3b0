// The library's one resizable window and the presentation rectangle: the
// part of an area in which the logical image is shown.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

struct OstrelInitDesc;
struct OstrelInputSnapshot;

struct OstrelWindowState {
  SDL_Window* window;
  int32_t logical_width, logical_height;
  int32_t presentation_mode;  // 1 keep the logical aspect ratio, 0 stretch
  int32_t pixel_width, pixel_height;  // presentation rectangle in window pixels
  int32_t relative_mouse;
  int32_t aspect_numerator, aspect_denominator;
  int32_t aspect_pending;
};

struct OstrelRect {
  int32_t x, y, width, height;
};

int Ostrel_WindowInit(const OstrelInitDesc* desc);
void Ostrel_WindowShutdown(void);

// The presentation rectangle of a W x H area for a logical size and mode.
void Ostrel_PresentationRectFor(int32_t mode, int32_t logical_w, int32_t logical_h, int32_t width, int32_t height,
                                OstrelRect* out);
void Ostrel_ComputePresentationRect(int32_t width, int32_t height, OstrelRect* out);

// Window size for a logical base size fitted to a display's usable area.
void Ostrel_FitWindowSize(int32_t base_w, int32_t base_h, int32_t usable_w, int32_t usable_h, int32_t* out_w,
                          int32_t* out_h);

void Ostrel_UpdatePresentationPixelSize(void);
int Ostrel_GetLogicalSize(int32_t* width, int32_t* height);
int Ostrel_SetLogicalSize(int32_t width, int32_t height);
int Ostrel_GetWindowSize(int32_t* width, int32_t* height);
int Ostrel_GetPresentationPixelSize(int32_t* width, int32_t* height);
int Ostrel_Fullscreen(void);
int Ostrel_SetFullscreen(int on);
void Ostrel_RaiseWindow(void);
int Ostrel_SetHostCursorVisible(int visible);
int Ostrel_SetRelativeMouseMode(int on);
int Ostrel_RelativeMouseMode(void);
int Ostrel_WarpMouseLogical(int32_t x, int32_t y);
int Ostrel_SetWindowAspectRatio(int32_t numerator, int32_t denominator);
int Ostrel_ResizeWindowToAspect(int32_t numerator, int32_t denominator);

// Retries a pending aspect-ratio lock (window restored or left fullscreen).
void Ostrel_ApplyPendingAspectRatio(void);

// Frame start: window size, focus and the logical pointer into the snapshot.
void Ostrel_RefreshWindowInput(OstrelInputSnapshot* snapshot);

// Maps a window-point pointer into logical coordinates and applies the
// clearing rules; `in_window` is 0 when the pointer is outside the window.
void Ostrel_MapPointer(OstrelInputSnapshot* snapshot, int32_t window_x, int32_t window_y, int in_window);
