#include "support/window_readback.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

// Xlib's macros clash with the test framework's names: include it last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vantis_test {

namespace {

// X errors (a read of a rectangle the server cannot give) are recorded
// instead of ending the process, so the test fails with a message.
int g_xError = 0;
int RecordXError(Display*, XErrorEvent* event) {
  g_xError = event->error_code;
  return 0;
}

// Where the window really is on the screen, after the window manager (or
// its absence) had its say.
bool WindowOnScreen(Display* display, ::Window window, int w, int h, std::string* why) {
  XWindowAttributes root;
  ::Window child;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(display, DefaultRootWindow(display), &root) ||
      !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    *why = "cannot place the window on the screen";
    return false;
  }
  if (x < 0 || y < 0 || x + w > root.width || y + h > root.height) {
    *why = "window at " + std::to_string(x) + "," + std::to_string(y) + " is not wholly on the " +
           std::to_string(root.width) + "x" + std::to_string(root.height) + " screen";
    return false;
  }
  return true;
}

// With VANTIS_WINDOW_SHOTS naming a folder, every window read back is kept
// there as a numbered PPM picture (shot-0001-<test>.ppm), so a person can
// look at what the tests saw.
void KeepShot(const WindowImage& image) {
  const char* folder = std::getenv("VANTIS_WINDOW_SHOTS");
  if (!folder || !*folder) return;
  static int count = 0;
  std::string test = "window";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    test = std::string(info->test_suite_name()) + "." + info->name();
  // A parameterised test's names hold slashes ("Editions/...", ".../ks94"):
  // kept in the file's name they named folders that do not exist, and the
  // shot was lost.
  std::replace(test.begin(), test.end(), '/', '_');
  char number[16];
  std::snprintf(number, sizeof number, "%04d", ++count);
  const std::string path = std::string(folder) + "/shot-" + number + "-" + test + ".ppm";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
  for (const Rgba& p : image.pixels) {
    const unsigned char rgb[3] = {p.r, p.g, p.b};
    std::fwrite(rgb, 1, 3, file);
  }
  std::fclose(file);
}

}  // namespace

void PlaceWindowInCorner(SDL_Window* window) {
  SDL_Rect bounds = {};
  if (!SDL_GetDisplayBounds(SDL_GetDisplayForWindow(window), &bounds)) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_SetWindowPosition(window, bounds.x + bounds.w - w - 10, bounds.y + bounds.h - h - 10);
  SDL_SyncWindow(window);
  SDL_RaiseWindow(window);
}

bool ReadWindow(SDL_Window* window, WindowImage* out, std::string* why, bool* skip) {
  *skip = false;
  SDL_PropertiesID props = SDL_GetWindowProperties(window);
  auto* display = static_cast<Display*>(SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
  auto x_window = (::Window)SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  if (!display || !x_window) {
    *skip = true;
    *why = "not an X11 window";
    return false;
  }
  if (DefaultDepth(display, DefaultScreen(display)) < 24) {
    *skip = true;
    *why = "the X screen has no true-colour visual";
    return false;
  }
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  XSync(display, False);
  if (!WindowOnScreen(display, x_window, w, h, why)) return false;
  XErrorHandler previous_handler = XSetErrorHandler(RecordXError);
  g_xError = 0;
  XImage* image = XGetImage(display, x_window, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous_handler);
  if (!image) {
    *why = "X error " + std::to_string(g_xError);
    return false;
  }
  out->width = w;
  out->height = h;
  out->pixels.resize((size_t)w * (size_t)h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      out->pixels[(size_t)y * (size_t)w + (size_t)x] =
          Rgba{(uint8_t)((p >> 16) & 0xff), (uint8_t)((p >> 8) & 0xff), (uint8_t)(p & 0xff), 255};
    }
  XDestroyImage(image);
  KeepShot(*out);
  return true;
}

bool ReportUnreadWindow(const std::string& why, bool environment) {
  const char* ci = std::getenv("CI");
  if (!environment || (ci && *ci)) {
    ADD_FAILURE() << "the window could not be read: " << why;
    return false;
  }
  [&why] { GTEST_SKIP() << "no window can be shown here: " << why; }();
  return true;
}

bool ReadWindowForTest(SDL_Window* window, WindowImage* out, bool* skipped) {
  std::string why;
  bool skip = false;
  const bool read = ReadWindow(window, out, &why, &skip);
  const bool skip_marked = !read && ReportUnreadWindow(why, skip);
  if (skipped) *skipped = skip_marked;
  return read;
}

bool WindowChanges::Read(std::string* why, bool* skip) {
  WindowImage image;
  if (!ReadWindow(window_, &image, why, skip)) return false;
  const bool same = image.pixels.size() == last_.pixels.size() &&
                    std::equal(image.pixels.begin(), image.pixels.end(), last_.pixels.begin(),
                               [](Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b; });
  ++reads_;
  changes_ += !same && !last_.pixels.empty();
  last_ = std::move(image);
  return true;
}

void SendCloseRequest(Display* display, ::Window window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace vantis_test
