/*
 * Owns the SDL window and the mapping between its area, the logical coordinates and the picture
 * rectangle inside it. The state sits in g_ostrel.window. Start-up settles the presentation mode
 * and logical size before it computes the cached picture size in pixels, and changes to logical
 * size, fullscreen state or window size compute it again. One aspect fit serves the picture
 * rectangle, pointer mapping and mouse warping, so they share a single rule for the bars. The
 * input refresh rereads window and mouse state, then maps the pointer into logical coordinates.
 */
#include "ostrel/platform/window.h"

#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

static const int32_t kDefaultLogicalWidth = 640;
static const int32_t kDefaultLogicalHeight = 480;

// The smallest window a user can drag to, in points: a quarter of the game's
// 640 x 480 in each direction. Below it the picture is a few unreadable pixels
// and a window shrunk by accident is hard to grab again; above it a player can
// still park a small window beside other work. Small layers still map to 0
// pixels at this size, which the compositor skips.
static const int32_t kMinimumWindowWidth = 160;
static const int32_t kMinimumWindowHeight = 120;

// Returns a reference, so assignments through W() change the shared state.
static OstrelWindowState& W() { return g_ostrel.window; }

// Finds the largest size of the base shape within nine tenths of the usable area, trying the full
// height first and the full width if that is too wide. For 640 x 480 in 1920 x 1080 the limits are
// 1728 x 972, and 972 * 640 / 480 gives 1296 x 972. Results are rounded down to even numbers. Both
// base sides must be above zero, as they are divisors.
void Ostrel_FitWindowSize(int32_t base_w, int32_t base_h, int32_t usable_w, int32_t usable_h, int32_t* out_w,
                          int32_t* out_h) {
  int64_t available_w = (int64_t)usable_w * 9 / 10;
  int64_t available_h = (int64_t)usable_h * 9 / 10;
  int64_t width = available_h * base_w / base_h;
  int64_t height;
  if (width > available_w) {
    width = available_w;
    height = available_w * base_h / base_w;
  } else {
    height = available_h;
  }
  *out_w = (int32_t)(width & ~(int64_t)1);
  *out_h = (int32_t)(height & ~(int64_t)1);
}

// A requested window size counts only when both sides are positive. Otherwise the logical size
// supplies just the shape: 320 x 240 opens the same window as 640 x 480.
static void InitialWindowSize(const OstrelInitDesc* desc, int32_t* width, int32_t* height) {
  if (desc && desc->window_width > 0 && desc->window_height > 0) {
    *width = desc->window_width;
    *height = desc->window_height;
    return;
  }
  int32_t base_w = desc && desc->logical_width > 0 ? desc->logical_width : kDefaultLogicalWidth;
  int32_t base_h = desc && desc->logical_height > 0 ? desc->logical_height : kDefaultLogicalHeight;
  *width = kDefaultLogicalWidth;
  *height = kDefaultLogicalHeight;
  SDL_DisplayID primary = SDL_GetPrimaryDisplay();
  SDL_Rect usable = {};
  // Without usable bounds the 640 x 480 stored above stands, whatever the logical shape.
  if (primary == 0 || !SDL_GetDisplayUsableBounds(primary, &usable) || usable.w <= 0 || usable.h <= 0) return;
  Ostrel_FitWindowSize(base_w, base_h, usable.w, usable.h, width, height);
}

static void SetIcon(const OstrelInitDesc* desc) {
  if (!desc || !desc->icon || desc->icon_size == 0) return;
  SDL_IOStream* io = SDL_IOFromConstMem(desc->icon, (size_t)desc->icon_size);
  // Passing true makes SDL close the stream even when decoding fails, so only the surface is left
  // to release.
  SDL_Surface* surface = io ? SDL_LoadBMP_IO(io, true) : nullptr;
  if (!surface) {
    Ostrel_LogWarn("ostrel", "window icon decode failed: %s", SDL_GetError());
    return;
  }
  if (!SDL_SetWindowIcon(W().window, surface)) Ostrel_LogWarn("ostrel", "SDL_SetWindowIcon failed: %s", SDL_GetError());
  // SDL_SetWindowIcon does not take over the surface, so it is released here whether or not the
  // call worked.
  SDL_DestroySurface(surface);
}

int Ostrel_WindowInit(const OstrelInitDesc* desc) {
  // Any mode but 1 becomes 0, so a null description or an unknown mode stretches the picture over
  // the whole window.
  W().presentation_mode = desc && desc->presentation_mode == 1 ? 1 : 0;
  const char* title = desc && desc->window_title ? desc->window_title : "Ostrel";
  int32_t width, height;
  InitialWindowSize(desc, &width, &height);
  // Each logical side falls back on its own to the window's side, so with neither given one
  // logical unit starts as one window point.
  W().logical_width = desc && desc->logical_width > 0 ? desc->logical_width : width;
  W().logical_height = desc && desc->logical_height > 0 ? desc->logical_height : height;

  W().window = SDL_CreateWindow(title, width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
  if (!W().window) {
    Ostrel_LogError("ostrel", "SDL_CreateWindow failed: %s", SDL_GetError());
    return 0;
  }
  // From here on failures only warn; a window without a minimum size or an icon still counts as
  // started.
  if (!SDL_SetWindowMinimumSize(W().window, kMinimumWindowWidth, kMinimumWindowHeight))
    Ostrel_LogWarn("ostrel", "SDL_SetWindowMinimumSize failed: %s", SDL_GetError());
  SetIcon(desc);
  // Needs the window, mode and logical size set above, as the cached size is worked out from all
  // three.
  Ostrel_UpdatePresentationPixelSize();
  int pixel_w = 0, pixel_h = 0;
  SDL_GetWindowSizeInPixels(W().window, &pixel_w, &pixel_h);
  Ostrel_LogInfo("ostrel", "window %dx%d pt, %dx%d px (logical %dx%d)", width, height, pixel_w, pixel_h,
                 W().logical_width, W().logical_height);
  return 1;
}

void Ostrel_WindowShutdown(void) {
  if (W().window) SDL_DestroyWindow(W().window);
  // Clearing the pointer makes a second shutdown do nothing, and lets the functions that test for
  // a window refuse.
  W().window = nullptr;
}

// Fits the logical aspect into an area; bars appear only when more than
// 1/256 of the extent would be left over, smaller mismatches are stretched.
static void FitAspect(int32_t logical_w, int32_t logical_h, int32_t* width, int32_t* height) {
  int64_t w = *width, h = *height;
  // Cross products tell whether the area is wider than the logical shape without dividing. For 640
  // x 480 in 1920 x 1080, 480 * 1920 = 921,600 exceeds 640 * 1080 = 691,200, so the width shrinks
  // to 640 * 1080 / 480 = 1440.
  if ((int64_t)logical_h * w > (int64_t)logical_w * h) {
    int64_t fitted = (int64_t)logical_w * h / logical_h;
    // With a fitted width of 1440, an area 1444 wide is stretched, as 4 * 256 = 1024 is not above
    // 1444; at 1446, 6 * 256 = 1536 is, and bars appear.
    if ((w - fitted) * 256 > w) w = fitted;
  } else {
    int64_t fitted = (int64_t)logical_h * w / logical_w;
    if ((h - fitted) * 256 > h) h = fitted;
  }
  *width = (int32_t)w;
  *height = (int32_t)h;
}

void Ostrel_PresentationRectFor(int32_t mode, int32_t logical_w, int32_t logical_h, int32_t width, int32_t height,
                                OstrelRect* out) {
  *out = OstrelRect{0, 0, 0, 0};
  if (width < 1 || height < 1) return;
  // This also keeps zero logical sides away from FitAspect, which divides by them.
  if (mode != 1 || logical_w < 1 || logical_h < 1) {
    *out = OstrelRect{0, 0, width, height};
    return;
  }
  int32_t w = width, h = height;
  FitAspect(logical_w, logical_h, &w, &h);
  // Extreme shapes can round a side down to 0: logical 1000 x 1 in 500 x 500 gives a height of 0.
  // Pointer mapping divides by these sides.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  *out = OstrelRect{(width - w) / 2, (height - h) / 2, w, h};
}

void Ostrel_ComputePresentationRect(int32_t width, int32_t height, OstrelRect* out) {
  Ostrel_PresentationRectFor(W().presentation_mode, W().logical_width, W().logical_height, width, height, out);
}

void Ostrel_UpdatePresentationPixelSize(void) {
  int w = 0, h = 0;
  if (!W().window || !SDL_GetWindowSizeInPixels(W().window, &w, &h)) {
    // Zeros make Ostrel_GetPresentationPixelSize return 0 until a later update succeeds.
    W().pixel_width = W().pixel_height = 0;
    return;
  }
  OstrelRect rect;
  Ostrel_ComputePresentationRect(w, h, &rect);
  W().pixel_width = rect.width;
  W().pixel_height = rect.height;
}

int Ostrel_GetLogicalSize(int32_t* width, int32_t* height) {
  // Either output may be null. They are written even when the result is 0, unlike in
  // Ostrel_GetWindowSize, which leaves them alone if there is no window or the query fails.
  if (width) *width = W().logical_width;
  if (height) *height = W().logical_height;
  return W().logical_width > 0 && W().logical_height > 0;
}

int Ostrel_SetLogicalSize(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  W().logical_width = width;
  W().logical_height = height;
  Ostrel_UpdatePresentationPixelSize();
  return 1;
}

int Ostrel_GetWindowSize(int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (!W().window || !SDL_GetWindowSize(W().window, &w, &h)) return 0;
  if (width) *width = w;
  if (height) *height = h;
  return w > 0 && h > 0;
}

int Ostrel_GetPresentationPixelSize(int32_t* width, int32_t* height) {
  if (width) *width = W().pixel_width;
  if (height) *height = W().pixel_height;
  return W().pixel_width > 0 && W().pixel_height > 0;
}

int Ostrel_Fullscreen(void) {
  return W().window && (SDL_GetWindowFlags(W().window) & SDL_WINDOW_FULLSCREEN) != 0;
}

int Ostrel_SetFullscreen(int on) {
  if (!W().window) return 0;
  if ((Ostrel_Fullscreen() != 0) == (on != 0)) return 1;
  if (!SDL_SetWindowFullscreen(W().window, on != 0)) {
    Ostrel_LogWarn("ostrel", "SDL_SetWindowFullscreen failed: %s", SDL_GetError());
    return 0;
  }
  Ostrel_UpdatePresentationPixelSize();
  // The switch can bring another display mode, so the refresh rate is measured again; this also
  // restarts the half-rate deadline.
  Ostrel_RefreshPresentationTiming();
  return 1;
}

void Ostrel_RaiseWindow(void) {
  if (!SDL_RaiseWindow(W().window)) Ostrel_LogWarn("ostrel", "SDL_RaiseWindow failed: %s", SDL_GetError());
}

int Ostrel_SetHostCursorVisible(int visible) { return visible ? SDL_ShowCursor() : SDL_HideCursor(); }

int Ostrel_SetRelativeMouseMode(int on) {
  // Tested before the window, so asking for the mode already in force succeeds even without one.
  if ((W().relative_mouse != 0) == (on != 0)) return 1;
  if (!W().window) return 0;
  if (!SDL_SetWindowRelativeMouseMode(W().window, on != 0)) {
    Ostrel_LogWarn("ostrel", "SDL_SetWindowRelativeMouseMode failed: %s", SDL_GetError());
    return 0;
  }
  W().relative_mouse = on != 0;
  // Hides the cursor on leaving relative mode as well as on entering it; showing it again is up to
  // Ostrel_SetHostCursorVisible.
  SDL_HideCursor();
  return 1;
}

int Ostrel_RelativeMouseMode(void) { return W().relative_mouse; }

// Works in window points rather than pixels, since SDL places the mouse in points.
int Ostrel_WarpMouseLogical(int32_t x, int32_t y) {
  if (!W().window || W().logical_width < 1 || W().logical_height < 1) return 0;
  int32_t win_w = 0, win_h = 0;
  if (!Ostrel_GetWindowSize(&win_w, &win_h)) return 0;
  int32_t w = win_w, h = win_h;
  if (W().presentation_mode == 1) FitAspect(W().logical_width, W().logical_height, &w, &h);
  // The left bar plus the scaled position: in a 1920 x 1080 window with a 1440 x 1080 picture,
  // logical x 320 of 640 lands at 240 + 320 * 1440 / 640 = 960.
  float wx = (float)((win_w - w) / 2 + (int64_t)x * w / W().logical_width);
  float wy = (float)((win_h - h) / 2 + (int64_t)y * h / W().logical_height);
  SDL_WarpMouseInWindow(W().window, wx, wy);
  // The snapshot takes the new position at once instead of at the next refresh, and its relative
  // motion is zeroed so the jump does not read as movement.
  OstrelInputSnapshot& input = g_ostrel.input;
  input.pointer_inside = 1;
  input.relative_x = input.relative_y = 0.0f;
  input.pointer_x = x;
  input.pointer_y = y;
  input.window_pointer_x = (int32_t)wx;
  input.window_pointer_y = (int32_t)wy;
  input.window_width = win_w;
  input.window_height = win_h;
  return 1;
}

static int FullscreenOrMaximised(void) {
  return (SDL_GetWindowFlags(W().window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0;
}

static int LockAspectNow(void) {
  // Cleared before the attempt, so a ratio SDL refuses is logged once and not tried again by
  // Ostrel_ApplyPendingAspectRatio.
  W().aspect_pending = 0;
  float ratio = (float)W().aspect_numerator / (float)W().aspect_denominator;
  // Equal minimum and maximum ratios pin the shape while the user resizes.
  if (!SDL_SetWindowAspectRatio(W().window, ratio, ratio)) {
    Ostrel_LogWarn("ostrel", "SDL_SetWindowAspectRatio failed: %s", SDL_GetError());
    return 0;
  }
  return 1;
}

int Ostrel_SetWindowAspectRatio(int32_t numerator, int32_t denominator) {
  if (!W().window || numerator < 1 || denominator < 1) return 0;
  W().aspect_numerator = numerator;
  W().aspect_denominator = denominator;
  W().aspect_pending = 1;
  // Returns success with the lock still pending; Ostrel_ApplyPendingAspectRatio sets it once the
  // window is neither fullscreen nor maximised.
  if (FullscreenOrMaximised()) return 1;
  return LockAspectNow();
}

void Ostrel_ApplyPendingAspectRatio(void) {
  if (!W().window || !W().aspect_pending || FullscreenOrMaximised()) return;
  LockAspectNow();
}

// Keeps the height and changes the width, then shrinks to the display's usable area if either side
// is too large. For 16:9, a 640 x 480 window becomes 853 x 480. With only 800 x 600 usable, the
// full height would need a width of 1067, so the width is held to 800 and the height becomes 450.
int Ostrel_ResizeWindowToAspect(int32_t numerator, int32_t denominator) {
  if (!W().window || numerator <= 0 || denominator <= 0) return 0;
  if (FullscreenOrMaximised()) return 1;
  int w = 0, h = 0;
  if (!SDL_GetWindowSize(W().window, &w, &h) || w <= 0 || h <= 0) {
    Ostrel_LogWarn("ostrel", "SDL_GetWindowSize failed while applying window aspect: %s", SDL_GetError());
    return 0;
  }
  // Adding half the divisor rounds to the nearest point, and 64 bits keep the product from
  // overflowing.
  int64_t new_w = ((int64_t)numerator * h + denominator / 2) / denominator;
  int64_t new_h = h;
  if (new_w < 1 || new_w > INT32_MAX) return 0;
  SDL_Rect usable = {};
  SDL_DisplayID display = SDL_GetDisplayForWindow(W().window);
  if (display && SDL_GetDisplayUsableBounds(display, &usable) && usable.w > 0 && usable.h > 0 &&
      (new_w > usable.w || new_h > usable.h)) {
    new_w = ((int64_t)numerator * usable.h + denominator / 2) / denominator;
    if (new_w < 1 || new_w > INT32_MAX) return 0;
    new_h = usable.h;
    if (new_w > usable.w) {
      new_h = ((int64_t)denominator * usable.w + numerator / 2) / numerator;
      if (new_h <= 0) return 0;
      new_w = usable.w;
    }
  }
  if (new_w != w || new_h != h) {
    if (!SDL_SetWindowSize(W().window, (int)new_w, (int)new_h)) {
      Ostrel_LogWarn("ostrel", "SDL_SetWindowSize failed while applying window aspect: %s", SDL_GetError());
      return 0;
    }
    // Some window systems resize later than the call; waiting lets the pixel size read below
    // belong to the new window size.
    if (!SDL_SyncWindow(W().window)) {
      Ostrel_LogWarn("ostrel", "SDL_SyncWindow failed while applying window aspect: %s", SDL_GetError());
      return 0;
    }
  }
  // Ostrel_MapPointer takes the window size from the snapshot, so it is brought up to date here
  // too.
  g_ostrel.input.window_width = (int32_t)new_w;
  g_ostrel.input.window_height = (int32_t)new_h;
  Ostrel_UpdatePresentationPixelSize();
  return 1;
}

// Drops motion and buttons, held ones included, but leaves pointer_x and pointer_y at their last
// values.
static void ClearPointerFrame(OstrelInputSnapshot* s) {
  s->relative_x = s->relative_y = 0.0f;
  s->buttons_down = s->buttons_pressed = s->buttons_released = s->buttons_double_clicked = 0;
}

void Ostrel_MapPointer(OstrelInputSnapshot* s, int32_t window_x, int32_t window_y, int in_window) {
  s->window_pointer_x = window_x;
  s->window_pointer_y = window_y;
  if (W().relative_mouse) {
    // In relative mode the position has no meaning for hit testing, so focus alone decides and the
    // logical position is left as it was.
    s->pointer_inside = s->focused;
    if (!s->focused) ClearPointerFrame(s);
    return;
  }
  OstrelRect rect;
  // Computed from the window size in points, to match the pointer, and not from the cached pixel
  // size.
  Ostrel_ComputePresentationRect(s->window_width, s->window_height, &rect);
  int inside = in_window && rect.width > 0 && rect.height > 0 && window_x >= rect.x &&
               window_x < rect.x + rect.width && window_y >= rect.y && window_y < rect.y + rect.height;
  if (!inside) {
    s->pointer_inside = 0;
    ClearPointerFrame(s);
    return;
  }
  int32_t lw = W().logical_width, lh = W().logical_height;
  int64_t x = window_x - rect.x, y = window_y - rect.y;
  // Reverses the scaling in Ostrel_WarpMouseLogical: window x 960 with the picture at 240 and 1440
  // wide gives 720 * 640 / 1440 = 320.
  if (rect.width != lw) x = x * lw / rect.width;
  if (rect.height != lh) y = y * lh / rect.height;
  s->pointer_inside = 1;
  s->pointer_x = (int32_t)SDL_clamp(x, (int64_t)0, (int64_t)lw - 1);
  s->pointer_y = (int32_t)SDL_clamp(y, (int64_t)0, (int64_t)lh - 1);
}

// Size and focus go into the snapshot before the pointer is mapped, because Ostrel_MapPointer
// reads them from there.
void Ostrel_RefreshWindowInput(OstrelInputSnapshot* s) {
  Ostrel_UpdatePresentationPixelSize();
  SDL_Window* window = W().window;
  int w = 0, h = 0;
  if (window) SDL_GetWindowSize(window, &w, &h);
  s->window_width = w;
  s->window_height = h;
  s->focused = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  float gx = 0.0f, gy = 0.0f;
  // The global position is in desktop coordinates and is known outside the window too; subtracting
  // the window's corner makes it window-relative.
  SDL_GetGlobalMouseState(&gx, &gy);
  int wx = 0, wy = 0;
  int have_position = window && SDL_GetWindowPosition(window, &wx, &wy);
  int32_t px = (int32_t)(gx - (float)wx);
  int32_t py = (int32_t)(gy - (float)wy);
  // If the window's position cannot be read, px and py mean nothing, so the pointer counts as
  // outside.
  int in_window = have_position && w > 0 && h > 0 && px >= 0 && px < w && py >= 0 && py < h;
  Ostrel_MapPointer(s, px, py, in_window);
}
