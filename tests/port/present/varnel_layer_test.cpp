#include "port/present/varnel_layer.h"

#include <gtest/gtest.h>

#include "ostrel/gpu/compositor.h"
#include "presentation_fixture.h"
#include "support/native_vga_framework.h"

namespace {

class VarnelLayer : public PresentationTest {
 protected:
  void SetUp() override {
    PresentationTest::SetUp();
    ASSERT_EQ(framework_.Open(), 1);
    calls_.frontend_display = 1;
  }
  void TearDown() override {
    framework_.Close();
    PresentationTest::TearDown();
  }
  static void Submit() {
    Ostrel_ClearRenderSubmissions();
    KsPresentation_EndFrame();
  }
  NativeVgaFramework framework_;
};

TEST_F(VarnelLayer, TheNativeFrameIsTheBaseLayerInTheClassicRectangle) {
  // A 1998 picture the emulated display still holds is not shown under the
  // framework's frame.
  PresentClassicPicture();
  Submit();
  EXPECT_EQ(LayerCount(), 0);  // nothing presented yet
  NativeVgaFramework::Paint(10, 20, 30, 40, 42);
  NativeVgaFramework::Colour(42, 63, 1, 32);
  NativeVgaFramework::Present();
  ASSERT_EQ(KsPresentation_SyncToWindow(1000, 500), 1);  // logical width 960
  Submit();
  ASSERT_EQ(LayerCount(), 1);
  const OstrelPixelLayerDesc& layer = Layer(0).pixel;
  EXPECT_EQ(layer.width, 320);
  EXPECT_EQ(layer.height, 200);
  EXPECT_EQ(layer.pitch, 320);
  EXPECT_EQ(layer.format, OSTREL_PIXEL_INDEX8);
  EXPECT_EQ(layer.dest_x, 160);
  EXPECT_EQ(layer.dest_y, 0);
  EXPECT_EQ(layer.dest_width, 640);
  EXPECT_EQ(layer.dest_height, 480);
  EXPECT_EQ(layer.blend_mode, OSTREL_BLEND_OPAQUE);
  EXPECT_EQ(layer.filter, OSTREL_FILTER_SHARP);
  EXPECT_EQ(static_cast<const uint8_t*>(layer.pixels)[20 * 320 + 10], 42);
  // 6-bit components widened with their top bits: 63 255, 1 4, 32 130.
  EXPECT_EQ(layer.palette[42 * 4 + 0], 255);
  EXPECT_EQ(layer.palette[42 * 4 + 1], 4);
  EXPECT_EQ(layer.palette[42 * 4 + 2], 130);
  EXPECT_EQ(layer.palette[42 * 4 + 3], 255);
  EXPECT_EQ(KsPresentation_SelectedBaseSource(), KS_BASE_FRAMEWORK);

  // Without the front end owning the display there is no framework layer.
  calls_.frontend_display = 0;
  Submit();
  EXPECT_EQ(LayerCount(), 0);
}

TEST_F(VarnelLayer, ThePaletteIsConvertedOnlyWhenItChanges) {
  NativeVgaFramework::Colour(1, 10, 20, 30);
  NativeVgaFramework::Present();
  Submit();
  uint32_t generation = KsVarnelLayer_Generation();
  EXPECT_NE(generation, 0u);
  EXPECT_EQ(KsVarnelLayer_PaletteConversions(), 1u);
  Submit();  // nothing new: same generation, the compositor keeps its upload
  EXPECT_EQ(KsVarnelLayer_Generation(), generation);
  EXPECT_EQ(KsVarnelLayer_PaletteConversions(), 1u);

  NativeVgaFramework::Paint(0, 0, 4, 4, 1);  // new pixels, same palette
  NativeVgaFramework::Present();
  Submit();
  EXPECT_EQ(KsVarnelLayer_Generation(), generation + 1);
  EXPECT_EQ(KsVarnelLayer_PaletteConversions(), 1u);

  NativeVgaFramework::Colour(1, 11, 20, 30);  // a new palette
  Submit();
  EXPECT_EQ(KsVarnelLayer_Generation(), generation + 2);
  EXPECT_EQ(KsVarnelLayer_PaletteConversions(), 2u);
  EXPECT_EQ(Layer(0).pixel.palette[4 + 0], 11 << 2);
}

// A view frame that redraws the picture it drew before (the DOS concourse's
// bystanders choosing the frames they showed) presents a new frame of the
// same pixels: it keeps the generation, so the window is not composed
// again; one changed pixel, or a palette alone, still moves it.
TEST_F(VarnelLayer, ARedrawOfTheSamePictureKeepsItsGenerationAndAnyChangeMovesIt) {
  NativeVgaFramework::Colour(1, 10, 20, 30);
  NativeVgaFramework::Paint(100, 100, 102, 102, 1);
  NativeVgaFramework::Present();
  Submit();
  const uint32_t generation = KsVarnelLayer_Generation();
  for (int frame = 0; frame < 3; ++frame) {
    NativeVgaFramework::Paint(100, 100, 102, 102, 1);
    NativeVgaFramework::Present();
    Submit();
    EXPECT_EQ(KsVarnelLayer_Generation(), generation) << "redraw " << frame;
  }
  // The compositor is told what changed since which generation, so that it
  // uploads and draws that region alone.
  auto expect_change = [](uint32_t since, OstrelRect region) {
    const OstrelPixelLayerDesc& layer = Layer(0).pixel;
    EXPECT_EQ(layer.partial_updates, 1);
    EXPECT_EQ(layer.changed_since, since);
    EXPECT_EQ(layer.changed_x, region.x);
    EXPECT_EQ(layer.changed_y, region.y);
    EXPECT_EQ(layer.changed_width, region.width);
    EXPECT_EQ(layer.changed_height, region.height);
  };
  NativeVgaFramework::Paint(101, 101, 102, 102, 2);  // one pixel of the bystanders' block
  NativeVgaFramework::Present();
  Submit();
  EXPECT_EQ(KsVarnelLayer_Generation(), generation + 1);
  EXPECT_EQ(static_cast<const uint8_t*>(Layer(0).pixel.pixels)[101 * 320 + 101], 2);
  expect_change(generation, OstrelRect{101, 101, 1, 1});
  NativeVgaFramework::Present();  // the same again: the change named stays
  Submit();
  EXPECT_EQ(KsVarnelLayer_Generation(), generation + 1);
  expect_change(generation, OstrelRect{101, 101, 1, 1});
  NativeVgaFramework::Paint(101, 101, 102, 102, 1);  // and back, with a pixel elsewhere: one box holds both
  NativeVgaFramework::Paint(310, 7, 312, 8, 3);
  NativeVgaFramework::Present();
  Submit();
  EXPECT_EQ(KsVarnelLayer_Generation(), generation + 2);
  expect_change(generation + 1, OstrelRect{101, 7, 211, 95});
  NativeVgaFramework::Colour(1, 10, 20, 31);  // a fade step alone: every pixel may change
  NativeVgaFramework::Present();
  Submit();
  EXPECT_EQ(KsVarnelLayer_Generation(), generation + 3);
  expect_change(generation + 2, OstrelRect{0, 0, 0, 0});
}

}  // namespace
