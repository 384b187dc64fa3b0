// The real present: the compositor's swapchain image read back from the X
// server's copy of the window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// Waits for the GPU and the X server, then reads the window; false (with
// the reason in `why`) when it cannot be read, `skip` when it never can.
bool ReadPresented(vantis_test::WindowImage* image, std::string* why, bool* skip) {
  SDL_WaitForGPUIdle(g_ostrelGpu.device);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return vantis_test::ReadWindow(g_ostrel.window.window, image, why, skip);
}

// An animated frame presented change by change, each change drawn in its
// region alone, shows in the window exactly what the whole frame drawn
// afresh shows: every window pixel equal, through the sharp filter's
// blended seams at a scale that is not a whole number, at the frame's edges
// and under a blended layer above it.
TEST_F(PresentToWindow, ChangesDrawnInTheirRegionAloneShowWhatTheWholeFrameShows) {
  vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
  struct Change {
    int x, y, w, h;
    uint32_t index;
  };
  const Change changes[] = {
      {150, 90, 6, 5, 9},  {0, 0, 3, 2, 10},    {317, 197, 3, 3, 11},
      {100, 85, 4, 4, 12}, {60, 150, 1, 1, 13}, {101, 86, 1, 1, 9},  // the last two under the pointer
  };
  std::string seen;
  int mismatched = -1, changed_pixels = 0;
  for (int attempt = 0; attempt < 5 && mismatched != 0; ++attempt) {
    SDL_RaiseWindow(g_ostrel.window.window);
    vantis_test::PixelFrame frame(OSTREL_PIXEL_INDEX8, 320, 200);
    for (int i = 1; i < 16; ++i)
      frame.SetPaletteEntry(i, {(uint8_t)(i * 16), (uint8_t)(255 - i * 13), (uint8_t)(i * 37 % 256), 255});
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) frame.Set(x, y, 1 + (x / 3 + y / 2) % 7);
    vantis_test::PixelFrame pointer(OSTREL_PIXEL_INDEX8, 8, 8);
    pointer.SetPaletteEntry(3, {250, 250, 250, 128});
    pointer.Fill(3);
    OstrelPixelLayerDesc base = frame.Layer(0, 0, 640, 480), over = pointer.Layer(200, 170, 20, 20);
    base.filter = OSTREL_FILTER_SHARP;
    base.partial_updates = 1;
    over.blend_mode = OSTREL_BLEND_ALPHA;
    auto present = [&] {
      Ostrel_BeginFrame();
      ASSERT_NE(Ostrel_SubmitPixelLayer(&base), 0);
      ASSERT_NE(Ostrel_SubmitPixelLayer(&over), 0);
      ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
    };
    present();
    vantis_test::WindowImage first, partial, whole;
    bool skip = false;
    if (!ReadPresented(&first, &seen, &skip)) {
      if (skip) GTEST_SKIP() << seen;
      continue;
    }
    OstrelPresentStats before = {}, after = {};
    Ostrel_GetPresentStats(&before);
    const uint32_t partial_uploads = g_ostrelLayers.slots[0].partial_uploads;
    for (const Change& c : changes) {
      frame.FillRect(c.x, c.y, c.w, c.h, c.index);
      base.changed_since = base.content_generation;
      base.content_generation = ++frame.generation;
      base.changed_x = c.x;
      base.changed_y = c.y;
      base.changed_width = c.w;
      base.changed_height = c.h;
      present();
    }
    Ostrel_GetPresentStats(&after);
    const uint64_t count = sizeof changes / sizeof changes[0];
    EXPECT_EQ(after.partial - before.partial, count);
    EXPECT_EQ(after.compositions - before.compositions, count);
    EXPECT_EQ(g_ostrelLayers.slots[0].partial_uploads - partial_uploads, count);
    if (!ReadPresented(&partial, &seen, &skip)) continue;
    // The same frame drawn whole from a whole upload: a new generation
    // that names no changed region.
    base.content_generation = ++frame.generation;
    base.changed_width = base.changed_height = 0;
    present();
    Ostrel_GetPresentStats(&before);
    EXPECT_EQ(before.partial, after.partial);
    if (!ReadPresented(&whole, &seen, &skip)) continue;
    if (partial.width != whole.width || partial.height != whole.height || first.width != whole.width ||
        first.height != whole.height) {
      seen = "the window changed size";
      continue;
    }
    mismatched = changed_pixels = 0;
    for (size_t i = 0; i < whole.pixels.size(); ++i) {
      mismatched += !vantis_test::Near(partial.pixels[i], whole.pixels[i], 0);
      changed_pixels += !vantis_test::Near(first.pixels[i], whole.pixels[i], 0);
    }
    seen = std::to_string(mismatched) + " window pixels differ";
  }
  EXPECT_EQ(mismatched, 0) << seen;
  EXPECT_GT(changed_pixels, 60) << "the changes did not show in the window";
}

}  // namespace
