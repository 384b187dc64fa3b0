// The real present: the compositor's swapchain image read back from the X
// server's copy of the window.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ostrel/compositor.h"
#include "ostrel/core.h"
#include "ostrel/gpu.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

// Xlib's macros clash with the test framework's names: include it last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class PresentToWindow : public vantis_test::OstrelRunning {};

TEST_F(PresentToWindow, TheWindowShowsTheLetterboxedFrame) {
  SDL_PropertiesID props = SDL_GetWindowProperties(g_ostrel.window.window);
  auto* display = static_cast<Display*>(SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
  auto window = (::Window)SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  if (!display || !window) GTEST_SKIP() << "not an X11 window";

  vantis_test::PixelFrame frame(OSTREL_PIXEL_INDEX8, 320, 200);
  frame.SetPaletteEntry(5, {200, 100, 50, 255});
  frame.Fill(5);
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 640, 480);
  for (int i = 0; i < 4; ++i) {  // a few frames: the window has been mapped and sized
    Ostrel_BeginFrame();
    ASSERT_NE(Ostrel_SubmitPixelLayer(&layer), 0);
    ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
  }
  SDL_WaitForGPUIdle(g_ostrel.gpu.device);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XSync(display, False);

  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(g_ostrel.window.window, &w, &h);
  OstrelRect content;
  Ostrel_ComputePresentationRect(w, h, &content);
  ASSERT_GT(content.x, 0) << "the test window is wider than 4:3";
  XImage* image = XGetImage(display, window, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  auto rgb = [image](int x, int y) {
    unsigned long p = XGetPixel(image, x, y);
    return vantis_test::Rgba{(uint8_t)((p >> 16) & 0xff), (uint8_t)((p >> 8) & 0xff), (uint8_t)(p & 0xff), 255};
  };
  EXPECT_TRUE(vantis_test::Near(rgb(content.x + content.width / 2, h / 2), {200, 100, 50, 255}));
  EXPECT_TRUE(vantis_test::Near(rgb(content.x, h / 2), {200, 100, 50, 255}));
  // The bars show the clear colour, stored through the sRGB swapchain.
  vantis_test::Rgba bar = rgb(content.x - 1, h / 2);
  EXPECT_TRUE(vantis_test::Near(bar, rgb(w - 1, 0), 0));
  EXPECT_FALSE(vantis_test::Near(bar, {200, 100, 50, 255}, 20));
  XDestroyImage(image);
}

}  // namespace
