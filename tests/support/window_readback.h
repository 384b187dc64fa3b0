// The real window read back from the X server's copy of it, for tests that
// check what a present put on the screen (run under Xvfb).
#pragma once
#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "support/gpu_frames.h"

namespace vantis_test {

// Moves the window into the bottom-right corner of its display, where the
// windows of tests running beside this one do not reach, and raises it.
void PlaceWindowInCorner(SDL_Window* window);

struct WindowImage {
  int width = 0, height = 0;
  std::vector<Rgba> pixels;
  Rgba At(int x, int y) const { return pixels[(size_t)y * (size_t)width + (size_t)x]; }
};

// 1 with the window's pixels; 0 with the reason (not an X11 window, no
// true-colour visual, the window not wholly on the screen, an X error).
// `skip` is set when the environment cannot show the window at all.
bool ReadWindow(SDL_Window* window, WindowImage* out, std::string* why, bool* skip);

// Asks the X window `window` to close as a window manager's close button
// does (WM_DELETE_WINDOW), on the connection `display` (an Xlib Display).
void SendCloseRequest(struct _XDisplay* display, unsigned long window);

}  // namespace vantis_test
