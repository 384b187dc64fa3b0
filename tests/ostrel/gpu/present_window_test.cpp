// The real present: the compositor's swapchain image read back from the X
// server's copy of the window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

// Xlib's macros clash with the test framework's names: include it last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// A small window in the bottom-right corner of the screen, where the
// windows of tests running beside this one do not reach.
class PresentToWindow : public vantis_test::OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(300, 200); }
};

TEST_F(PresentToWindow, TheWindowShowsTheLetterboxedFrame) {
  SDL_PropertiesID props = SDL_GetWindowProperties(g_ostrel.window.window);
  auto* display = static_cast<Display*>(SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
  auto window = (::Window)SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  if (!display || !window) GTEST_SKIP() << "not an X11 window";
  if (DefaultDepth(display, DefaultScreen(display)) < 24) GTEST_SKIP() << "the X screen has no true-colour visual";
  SDL_Rect bounds = {};
  ASSERT_TRUE(SDL_GetDisplayBounds(SDL_GetDisplayForWindow(g_ostrel.window.window), &bounds)) << SDL_GetError();
  int window_w = 0, window_h = 0;
  SDL_GetWindowSize(g_ostrel.window.window, &window_w, &window_h);
  SDL_SetWindowPosition(g_ostrel.window.window, bounds.x + bounds.w - window_w - 10, bounds.y + bounds.h - window_h - 10);
  SDL_SyncWindow(g_ostrel.window.window);
  XErrorHandler previous_handler = XSetErrorHandler(RecordXError);
  g_xError = 0;

  vantis_test::PixelFrame frame(OSTREL_PIXEL_INDEX8, 320, 200);
  frame.SetPaletteEntry(5, {200, 100, 50, 255});
  frame.Fill(5);
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 640, 480);
  const vantis_test::Rgba orange{200, 100, 50, 255};
  bool shown = false;
  std::string seen;
  // Another test's window may still pass over this one: present and look again.
  for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
    SDL_RaiseWindow(g_ostrel.window.window);
    for (int i = 0; i < 2; ++i) {
      Ostrel_BeginFrame();
      ASSERT_NE(Ostrel_SubmitPixelLayer(&layer), 0);
      ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
    }
    SDL_WaitForGPUIdle(g_ostrel.gpu.device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XSync(display, False);
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(g_ostrel.window.window, &w, &h);
    OstrelRect content;
    Ostrel_ComputePresentationRect(w, h, &content);
    ASSERT_GT(content.x, 0) << "the test window is wider than 4:3";
    std::string why;
    ASSERT_TRUE(WindowOnScreen(display, window, w, h, &why)) << why;
    XImage* image = XGetImage(display, window, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    XSync(display, False);
    ASSERT_NE(image, nullptr) << "X error " << g_xError;
    auto rgb = [image](int x, int y) {
      unsigned long p = XGetPixel(image, x, y);
      return vantis_test::Rgba{(uint8_t)((p >> 16) & 0xff), (uint8_t)((p >> 8) & 0xff), (uint8_t)(p & 0xff), 255};
    };
    vantis_test::Rgba middle = rgb(content.x + content.width / 2, h / 2), edge = rgb(content.x, h / 2);
    vantis_test::Rgba bar = rgb(content.x - 1, h / 2), corner = rgb(0, 0);
    // The bars show the clear colour (stored through the sRGB swapchain).
    shown = vantis_test::Near(middle, orange) && vantis_test::Near(edge, orange) && vantis_test::Near(bar, corner, 0) &&
            !vantis_test::Near(bar, orange, 20);
    seen = std::to_string(middle.r) + "," + std::to_string(middle.g) + "," + std::to_string(middle.b) + " bar " +
           std::to_string(bar.r) + "," + std::to_string(bar.g) + "," + std::to_string(bar.b);
    XDestroyImage(image);
  }
  XSetErrorHandler(previous_handler);
  EXPECT_TRUE(shown) << "last read: " << seen;
}

}  // namespace
