// The real present: the compositor's swapchain image read back from the X
// server's copy of the window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"
#include "support/window_readback.h"

namespace {

// A small window in the bottom-right corner of the screen, where the
// windows of tests running beside this one do not reach.
class PresentToWindow : public vantis_test::OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(300, 200); }
};

TEST_F(PresentToWindow, TheWindowShowsTheLetterboxedFrame) {
  vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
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
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vantis_test::WindowImage image;
    bool skip = false;
    if (!vantis_test::ReadWindow(g_ostrel.window.window, &image, &seen, &skip)) {
      if (skip) GTEST_SKIP() << seen;
      ADD_FAILURE() << seen;
      return;
    }
    int w = image.width, h = image.height;
    OstrelRect content;
    Ostrel_ComputePresentationRect(w, h, &content);
    ASSERT_GT(content.x, 0) << "the test window is wider than 4:3";
    vantis_test::Rgba middle = image.At(content.x + content.width / 2, h / 2), edge = image.At(content.x, h / 2);
    vantis_test::Rgba bar = image.At(content.x - 1, h / 2), corner = image.At(0, 0);
    // The bars show the clear colour (stored through the sRGB swapchain).
    shown = vantis_test::Near(middle, orange) && vantis_test::Near(edge, orange) && vantis_test::Near(bar, corner, 0) &&
            !vantis_test::Near(bar, orange, 20);
    seen = std::to_string(middle.r) + "," + std::to_string(middle.g) + "," + std::to_string(middle.b) + " bar " +
           std::to_string(bar.r) + "," + std::to_string(bar.g) + "," + std::to_string(bar.b);
  }
  EXPECT_TRUE(shown) << "last read: " << seen;
}

}  // namespace
