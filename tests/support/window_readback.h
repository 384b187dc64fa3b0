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

// The pictures the window showed: each read compares the window with the
// read before it, so reads taken once a frame count how often the picture
// the player sees changed.
class WindowChanges {
 public:
  explicit WindowChanges(SDL_Window* window) : window_(window) {}
  // Reads the window once; false with the reason when it cannot be read.
  bool Read(std::string* why, bool* skip);
  // Forgets the counts (the last picture stays the one to compare with).
  void Restart() { reads_ = changes_ = 0; }
  int reads() const { return reads_; }
  int changes() const { return changes_; }

 private:
  SDL_Window* window_;
  WindowImage last_;
  int reads_ = 0, changes_ = 0;
};

// Asks the X window `window` to close as a window manager's close button
// does (WM_DELETE_WINDOW), on the connection `display` (an Xlib Display).
void SendCloseRequest(struct _XDisplay* display, unsigned long window);

}  // namespace vantis_test
