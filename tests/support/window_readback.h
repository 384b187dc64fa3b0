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

// ReadWindow for a test that judges what the window shows: a window that
// cannot be read never lets the test pass without looking. A read that
// fails fails the test. Where the environment cannot show the window at
// all (ReadWindow's `skip`), the test is skipped with the reason, except in
// CI (the environment variable CI set, as the CI run sets it): every test
// runs on an Xvfb server of its own there, so a window that cannot be read
// is a broken run, which fails. False when the window was not read; the
// caller then returns. `skipped` (optional) says whether the test was
// marked skipped.
bool ReadWindowForTest(SDL_Window* window, WindowImage* out, bool* skipped = nullptr);
// Its verdict on a window that was not read, `why`, where `environment`
// says the environment cannot show one: true when the test was marked
// skipped, false when it was failed.
bool ReportUnreadWindow(const std::string& why, bool environment);

}  // namespace vantis_test
