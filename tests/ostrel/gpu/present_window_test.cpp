// The real present: the compositor's swapchain image read back from the X
// server's copy of the window.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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
    // Where the device presents screens of pixels through the window
    // surface, each change went there (and what the window shows is
    // compared below all the same).
    EXPECT_EQ(after.window_surface - before.window_surface, g_ostrelGpu.window_surface_presents ? count : 0u);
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

// Frames that go back and forth between the two ways to the window (a
// texture layer goes through the swapchain; a screen of pixels, where the
// device does so, through the window surface): each shows in the window
// whole, nothing left over from a frame the other way drew. The last case
// is the one to fear: a surface present of a small change after a
// swapchain frame would leave that frame's texture in the corner.
TEST_F(PresentToWindow, EachFrameShowsWholeWhicheverWayItReachesTheWindow) {
  vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
  const vantis_test::Rgba orange{200, 100, 50, 255}, green{0, 255, 0, 255}, red{255, 0, 0, 255},
      blue{0, 0, 255, 255};
  vantis_test::PixelFrame frame(OSTREL_PIXEL_INDEX8, 320, 200), square(OSTREL_PIXEL_INDEX8, 4, 4);
  frame.SetPaletteEntry(5, orange);
  frame.SetPaletteEntry(6, green);
  frame.SetPaletteEntry(7, red);
  square.SetPaletteEntry(5, blue);
  square.Fill(5);
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(16, 16, OSTREL_TEXTURE_RGBA8_SRGB);
  ASSERT_NE(target, nullptr) << Ostrel_RenderLastError();
  const OstrelPixelLayerDesc square_layer = square.Layer(0, 0, 16, 16);
  ASSERT_EQ(Ostrel_ComposePixelLayerToRenderTarget(target, &square_layer, 1, nullptr), 1) << Ostrel_RenderLastError();
  OstrelTextureLayerDesc texture = {};
  texture.texture = Ostrel_RenderTargetGetTexture(target);
  texture.dest_width = 128;  // the frame's top-left 64x40 pixels
  texture.dest_height = 96;
  OstrelPixelLayerDesc base = frame.Layer(0, 0, 640, 480);
  base.partial_updates = 1;
  auto change = [&](int x, int y, uint32_t index) {
    frame.FillRect(x, y, 20, 20, index);
    base.changed_since = base.content_generation;
    base.content_generation = ++frame.generation;
    base.changed_x = x;
    base.changed_y = y;
    base.changed_width = base.changed_height = 20;
  };
  // Frame pixels looked at: the middle, a changed square, the corner the
  // texture covers.
  struct Probe {
    int x, y;
  };
  const Probe middle = {240, 150}, changed = {160, 100}, corner = {20, 15};
  struct Step {
    const char* name;
    std::function<void()> before;
    bool with_texture;
    vantis_test::Rgba middle, changed, corner;
    bool through_surface;  // where the device presents screens of pixels so
  } steps[] = {
      {"the first frame", [&] {
         frame.Fill(5);
         base.content_generation = ++frame.generation;  // anew on each attempt, naming no region
         base.changed_width = base.changed_height = 0;
       }, false, orange, orange, orange, true},
      {"a small change", [&] { change(150, 90, 6); }, false, orange, green, orange, true},
      {"a texture over the corner", [] {}, true, orange, green, blue, false},
      {"the texture gone and a small change", [&] { change(150, 90, 7); }, false, orange, red, orange, true},
      {"a small change again", [&] { change(150, 90, 6); }, false, orange, green, orange, true},
  };
  std::string seen;
  bool shown = false;
  // Another test's window may still pass over this one: present and look again.
  for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
    SDL_RaiseWindow(g_ostrel.window.window);
    shown = true;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      step.before();
      OstrelPresentStats before = {}, after = {};
      Ostrel_GetPresentStats(&before);
      Ostrel_BeginFrame();
      ASSERT_NE(Ostrel_SubmitPixelLayer(&base), 0);
      if (step.with_texture) {
        ASSERT_NE(Ostrel_SubmitTextureLayer(&texture), 0);
      }
      ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
      Ostrel_GetPresentStats(&after);
      EXPECT_EQ(after.compositions - before.compositions, 1u);
      EXPECT_EQ(after.window_surface - before.window_surface,
                step.through_surface && g_ostrelGpu.window_surface_presents ? 1u : 0u);
      vantis_test::WindowImage image;
      bool skip = false;
      if (!ReadPresented(&image, &seen, &skip)) {
        if (skip) GTEST_SKIP() << seen;
        shown = false;
        break;
      }
      OstrelRect content;
      Ostrel_ComputePresentationRect(image.width, image.height, &content);
      auto at = [&](Probe p) {
        return image.At(content.x + (2 * p.x + 1) * content.width / 640,
                        content.y + (2 * p.y + 1) * content.height / 400);
      };
      const vantis_test::Rgba got[3] = {at(middle), at(changed), at(corner)};
      const vantis_test::Rgba want[3] = {step.middle, step.changed, step.corner};
      for (int i = 0; i < 3 && shown; ++i) {
        shown = vantis_test::Near(got[i], want[i]);
        seen = std::string(step.name) + ": probe " + std::to_string(i) + " shows " + std::to_string(got[i].r) + "," +
               std::to_string(got[i].g) + "," + std::to_string(got[i].b);
      }
      if (!shown) break;
    }
  }
  EXPECT_TRUE(shown) << seen;
  Ostrel_DestroyRenderTarget(target);
}

}  // namespace
