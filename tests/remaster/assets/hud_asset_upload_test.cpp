/*
 * Checks how decoded HUD images become RGBA pixels: indexed frames go through a palette and a
 * mask, fonts become stacked rows of white or clear pixels. The images are built by hand and
 * converted in plain memory. The upload itself is called just with counts it must refuse, which is
 * why a null command buffer will do.
 */
#include "remaster/assets/hud_asset_upload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Red is i, green 255 - i and blue i / 2, so swapped channels show up: entry 10 is 0xAB0AF505,
// expected as 10, 245, 5. The top byte is filled to show that it does not become alpha.
uint32_t Palette(uint32_t i) { return 0xAB000000u | i << 16 | (255 - i) << 8 | (i / 2); }

// Owns the buffer that the conversion allocates and releases it with free; a null pointer is fine
// there.
struct Pixels {
  uint8_t* data = nullptr;
  int32_t width = 0, height = 0;
  ~Pixels() { std::free(data); }
  std::vector<uint8_t> At(int x, int y) const {
    const uint8_t* p = data + ((size_t)y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

TEST(HudAssetUpload, PalettedImagesTakeTheirColoursAndMaskAsAlpha) {
  // Three colours on white: no colour lies near the middle of two of them.
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i == 0 || i == 10 || i == 200 ? Palette(i) : 0xFFFFFFu;
  uint8_t indices[4] = {10, 200, 10, 0}, mask[4] = {255, 255, 0, 255};
  KsHudImage image = {};
  image.key.kind = KS_HUD_IMAGE_SPRITE;
  image.frame.indices = indices;
  image.frame.mask = mask;
  image.frame.width = 2;
  image.frame.height = 2;
  Pixels out;
  ASSERT_TRUE(KsHudAssetUpload_Convert(&image, palette, false, &out.data, &out.width, &out.height));
  ASSERT_EQ(out.width, 2);
  ASSERT_EQ(out.height, 2);
  EXPECT_EQ(out.At(0, 0), (std::vector<uint8_t>{10, 245, 5, 255})) << "the palette's top byte is ignored";
  EXPECT_EQ(out.At(1, 0), (std::vector<uint8_t>{200, 55, 100, 255}));
  // The index here is 10, but a mask of 0 clears the colour as well as the alpha.
  EXPECT_EQ(out.At(0, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(out.At(1, 1), (std::vector<uint8_t>{0, 255, 0, 255}));

  // Undithered: colours move towards their neighbours, alpha and the clear
  // pixel stay.
  Pixels blended;
  ASSERT_TRUE(KsHudAssetUpload_Convert(&image, palette, true, &blended.data, &blended.width, &blended.height));
  EXPECT_NE(blended.At(0, 0), out.At(0, 0));
  EXPECT_EQ(blended.At(0, 0)[3], 255);
  EXPECT_EQ(blended.At(0, 1), (std::vector<uint8_t>{0, 0, 0, 0}));

  image.frame.width = 0;
  Pixels refused;
  EXPECT_FALSE(KsHudAssetUpload_Convert(&image, palette, false, &refused.data, &refused.width, &refused.height));
}

TEST(HudAssetUpload, FontsBecomeGlyphShadowAndHelperRows) {
  uint8_t first[6] = {255, 0, 0, 0, 255, 0}, second[6] = {0, 0, 0, 0, 0, 255};
  KsHudImage image = {};
  image.key.kind = KS_HUD_IMAGE_FONT;
  image.font.first_plane = first;
  image.font.second_plane = second;
  image.font.atlas_width = 3;
  image.font.atlas_height = 2;
  // An all-zero palette with white expected below shows that fonts take no colour from it.
  uint32_t palette[256] = {};
  Pixels out;
  ASSERT_TRUE(KsHudAssetUpload_Convert(&image, palette, true, &out.data, &out.width, &out.height));
  ASSERT_EQ(out.width, 3);
  // Two glyph rows, two shadow rows and two helper rows, the first clear and the second white.
  ASSERT_EQ(out.height, 6);
  const std::vector<uint8_t> set(4, 255), clear(4, 0);
  EXPECT_EQ(out.At(0, 0), set);
  EXPECT_EQ(out.At(1, 1), set);
  EXPECT_EQ(out.At(1, 0), clear);
  EXPECT_EQ(out.At(2, 3), set) << "the shadow plane below the glyph plane";
  EXPECT_EQ(out.At(0, 2), clear);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(out.At(x, 4), clear);
    EXPECT_EQ(out.At(x, 5), set) << "the opaque white row";
  }
}

TEST(HudAssetUpload, RefusesBadCountsBeforeTouchingTheGpu) {
  uint32_t palette[256] = {};
  KsHudImage images[2] = {};
  OstrelRuntimeAtlas atlas = {};
  OstrelImageCoverage coverage = {};
  OstrelCommandBuffer* none = nullptr;
  EXPECT_FALSE(KsHudAssetUpload(none, images, 0, palette, false, &atlas, nullptr));
  // The array holds two images, so the count must be refused before any entry is read.
  EXPECT_FALSE(KsHudAssetUpload(none, images, KS_HUD_IMAGE_CAPACITY + 1, palette, false, &atlas, nullptr));
  EXPECT_FALSE(KsHudAssetUpload(none, images, 2, palette, false, &atlas, &coverage)) << "coverage is for one image";
  EXPECT_EQ(coverage.rects, nullptr);
}

}  // namespace
