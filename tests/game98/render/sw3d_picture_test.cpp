// Whole pictures of built craft through the model walk, the software
// rasteriser and the emulated display's surface.
#include <gtest/gtest.h>

#include <vector>

#include "game98/opt/opt_model.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/sw3d_setup.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight_display.h"
#include "support/craft_scene.h"
#include "support/raster_scene.h"

using namespace vantis_test;

namespace {

class Sw3dPicture : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    saved_mode_ = g_flightResolutionMode;
    g_flightResolutionMode = GetParam() == 1 ? KS_FLIGHT_MODE_640x480 : KS_FLIGHT_MODE_640x480x16;
    // The 8-bit frame's colours: entries 64 to 255 spread over the colour
    // cube, and the table of the nearest entry to each 16-bit colour that
    // the models' shade tables are built through.
    for (int i = 64; i < 256; ++i) {
      const uint8_t c[3] = {(uint8_t)((i & 7) * 9), (uint8_t)(((i >> 3) & 7) * 9), (uint8_t)((i >> 6) * 21)};
      rtsvga2_buildpaletteVGA(c, i, 1);
    }
    lut_.resize(65536);
    rtsvga2_BuildRgb565ToPaletteIndexLut(lut_.data(), 64, 256);
    saved_lut_ = g_rgb565ToPaletteIndexLut;
    g_rgb565ToPaletteIndexLut = lut_.data();
  }
  void TearDown() override {
    g_flightResolutionMode = saved_mode_;
    g_rgb565ToPaletteIndexLut = saved_lut_;
    std::memset(g_swPalette, 0, sizeof g_swPalette);
  }
  uint16_t saved_mode_ = 0;
  std::vector<uint8_t> lut_;
  uint8_t* saved_lut_ = nullptr;
};

TEST_P(Sw3dPicture, APictureOfBuiltCraftIsTheSameEveryTimeAndLeavesTheCockpitAlone) {
  const int bytes = GetParam();
  FrameSurface frame(640, 480, bytes);
  CraftScene scene;
  ASSERT_TRUE(scene.ok());
  auto draw = [&] {
    frame.Clear(0);
    scene.Queue();
    sw3d_DrawVisibleFacesToSurface();
    RenderScene_UnlockBuffers();
    return frame.Read();
  };
  const std::vector<uint8_t> first = draw();
  const int faces = g_visFaceCount;
  EXPECT_GT(faces, 500);
  EXPECT_EQ(draw(), first);

  int drawn = 0, over_cockpit = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      bool set = false;
      for (int b = 0; b < bytes; ++b) set |= first[(y * 640 + x) * bytes + b] != 0;
      drawn += set;
      over_cockpit += set && y >= 360 && (x < 160 || x >= 480);
    }
  EXPECT_GT(drawn, 20000);
  EXPECT_EQ(over_cockpit, 0);
}

INSTANTIATE_TEST_SUITE_P(EightAndSixteenBitFrames, Sw3dPicture, ::testing::Values(1, 2));

}  // namespace
