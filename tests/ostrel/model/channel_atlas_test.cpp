/*
 * Checks the texture atlas from adding sub-rectangles through packing to writing the pixels. The
 * packing cases add images to an atlas held by AtlasGuard; packing then sorts the sub-rectangles,
 * places them and sets the atlas size and mip limit, which the cases read back. Materialising
 * comes after packing, since it copies texels to the places packing chose. The UV case needs none
 * of these steps and works on a structure filled by hand.
 */
#include "ostrel/model/channel_atlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An image whose every texel names its place and its image.
Bytes Tagged(int32_t w, int32_t h, uint8_t tag) {
  // Each coordinate is stored in one byte, so texels stay distinct only up to 256 on a side; the
  // largest image here is 40.
  Bytes rgba((size_t)w * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[((size_t)y * w + x) * 4];
      p[0] = (uint8_t)x;
      p[1] = (uint8_t)y;
      p[2] = tag;
      p[3] = 255;
    }
  return rgba;
}

// Ties the atlas to a scope: a failed ASSERT returns from the test early, and the destructor still
// frees.
struct AtlasGuard {
  ChannelAtlas atlas;
  explicit AtlasGuard(int32_t channel = 0) { channel_atlas_init(&atlas, channel); }
  ~AtlasGuard() { channel_atlas_free(&atlas); }
};

// Every sub-rectangle lies with its gutter inside the atlas and no two
// gutters overlap.
void ExpectPlacedApart(const ChannelAtlas& a) {
  // Gutters may touch but not overlap. With padding 4 a sub-rectangle 30 wide at x = 4 ends its
  // gutter at 38, so a neighbour to its right starts at 42 or later.
  const int32_t p = a.padding;
  for (int32_t i = 0; i < a.count; ++i) {
    const ChannelAtlasRect& r = a.rects[i];
    EXPECT_GE(r.x, p);
    EXPECT_GE(r.y, p);
    EXPECT_LE(r.x + r.width + p, a.width);
    EXPECT_LE(r.y + r.height + p, a.height);
    for (int32_t j = 0; j < i; ++j) {
      const ChannelAtlasRect& o = a.rects[j];
      const bool apart = r.x + r.width + p <= o.x - p || o.x + o.width + p <= r.x - p ||
                         r.y + r.height + p <= o.y - p || o.y + o.height + p <= r.y - p;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  }
}

TEST(ChannelAtlas, PaddingSetsMipLimitAndAlignment) {
  struct Case {
    int32_t padding, limit, step;
  };
  // Both expected values round the padding down to a power of two: 7 counts as 4, which gives
  // limit 3 (sizes 4, 2, 1) and step 4. Padding 0 counts as 1 for the limit, and the step does not
  // fall below 4.
  const Case cases[] = {{0, 1, 4}, {1, 1, 4}, {2, 2, 4}, {4, 3, 4}, {7, 3, 4}, {8, 4, 8}, {16, 5, 16}};
  const Bytes big = Tagged(30, 10, 1), small = Tagged(5, 7, 2), tall = Tagged(3, 21, 3);
  for (const Case& c : cases) {
    AtlasGuard g(2);
    ASSERT_EQ(channel_atlas_add_rect(&g.atlas, 0, 30, 10, big.data()), 1);
    ASSERT_EQ(channel_atlas_add_rect(&g.atlas, 1, 5, 7, small.data()), 1);
    ASSERT_EQ(channel_atlas_add_rect(&g.atlas, 2, 3, 21, tall.data()), 1);
    ASSERT_EQ(channel_atlas_pack(&g.atlas, 256, c.padding), 1) << c.padding;
    EXPECT_EQ(g.atlas.mipLevelLimit, c.limit) << c.padding;
    EXPECT_EQ(g.atlas.padding, c.padding);
    EXPECT_EQ(g.atlas.width % c.step, 0) << c.padding;
    EXPECT_EQ(g.atlas.height % c.step, 0) << c.padding;
    ExpectPlacedApart(g.atlas);
    // The empty atlas takes the same limit.
    AtlasGuard empty;
    ASSERT_EQ(channel_atlas_pack(&empty.atlas, 256, c.padding), 1);
    // With nothing to place, the size stays 4 x 4 even for padding 16, where a filled atlas is
    // aligned to 16.
    EXPECT_EQ(empty.atlas.width, 4);
    EXPECT_EQ(empty.atlas.height, 4);
    EXPECT_EQ(empty.atlas.mipLevelLimit, c.limit);
  }
}

TEST(ChannelAtlas, SortsByLargerSideThenArea) {
  AtlasGuard g;
  const Bytes pixels = Tagged(40, 40, 0);
  const int32_t sizes[][2] = {{4, 4}, {10, 3}, {3, 10}, {10, 10}, {2, 20}, {10, 3}};
  for (int32_t i = 0; i < 6; ++i) ASSERT_EQ(channel_atlas_add_rect(&g.atlas, i, sizes[i][0], sizes[i][1], pixels.data()), 1);
  ASSERT_EQ(channel_atlas_pack(&g.atlas, 2048, 4), 1);
  // 20 first; then the 10s by area (10 x 10, then the three of 30 in their
  // order); the 4 x 4 last.
  const int32_t order[] = {4, 3, 1, 2, 5, 0};
  // Packing reorders rects in place, so the material index, here the order of adding, identifies
  // each one afterwards.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(g.atlas.rects[i].materialIndex, order[i]) << i;
  ExpectPlacedApart(g.atlas);
}

TEST(ChannelAtlas, SizeLimits) {
  struct Case {
    int32_t side, max_size, padding;
    bool fits;
  };
  const Case cases[] = {
      {2048, 2048, 4, false},  // (2048 - 2048) / 2 < 4
      {2040, 2048, 4, true},
      {2048, 2048, 0, true},
      {2041, 2048, 4, false},  // (2048 - 2041) / 2 = 3
      {5, 4, 0, false},
  };
  for (const Case& c : cases) {
    AtlasGuard g;
    const Bytes pixels((size_t)c.side * c.side * 4, 9);
    ASSERT_EQ(channel_atlas_add_rect(&g.atlas, 0, c.side, c.side, pixels.data()), 1);
    EXPECT_EQ(channel_atlas_pack(&g.atlas, c.max_size, c.padding), c.fits ? 1 : 0) << c.side;
    if (c.fits) {
      // 2040 plus a gutter of 4 on both sides is 2048, so this texture takes the whole allowed
      // size.
      EXPECT_EQ(g.atlas.width, c.max_size);
      EXPECT_EQ(g.atlas.height, c.max_size);
    }
  }
  // Twenty 30 x 30 textures cannot share a 64 x 64 atlas; the sub-rectangles
  // are still all there for the caller to free.
  AtlasGuard crowded;
  const Bytes tile = Tagged(30, 30, 0);
  for (int32_t i = 0; i < 20; ++i) ASSERT_EQ(channel_atlas_add_rect(&crowded.atlas, i, 30, 30, tile.data()), 1);
  EXPECT_GE(crowded.atlas.capacity, 20);
  EXPECT_EQ(channel_atlas_pack(&crowded.atlas, 64, 4), 0);
  EXPECT_EQ(crowded.atlas.count, 20);
  // Arguments.
  EXPECT_EQ(channel_atlas_pack(&crowded.atlas, 3, 4), 0);
  EXPECT_EQ(channel_atlas_pack(&crowded.atlas, 64, -1), 0);
  EXPECT_EQ(channel_atlas_add_rect(&crowded.atlas, 0, 0, 4, tile.data()), 0);
  EXPECT_EQ(channel_atlas_add_rect(&crowded.atlas, 0, 4, 4, nullptr), 0);
  EXPECT_EQ(crowded.atlas.count, 20);
}

// Each texture lands at its place with its gutter wrapped from the opposite
// edges; everything else is zero.
TEST(ChannelAtlas, MaterializeBlitsWithWrappedGutters) {
  AtlasGuard g;
  const Bytes a = Tagged(6, 5, 10), b = Tagged(3, 3, 20);
  ASSERT_EQ(channel_atlas_add_rect(&g.atlas, 0, 6, 5, a.data()), 1);
  ASSERT_EQ(channel_atlas_add_rect(&g.atlas, 1, 3, 3, b.data()), 1);
  ASSERT_EQ(channel_atlas_pack(&g.atlas, 64, 2), 1);
  ASSERT_EQ(channel_atlas_materialize(&g.atlas), 1);
  const ChannelAtlas& at = g.atlas;
  std::vector<bool> covered((size_t)at.width * at.height, false);
  for (int32_t i = 0; i < at.count; ++i) {
    const ChannelAtlasRect& r = at.rects[i];
    for (int32_t dy = -2; dy < r.height + 2; ++dy)
      for (int32_t dx = -2; dx < r.width + 2; ++dx) {
        // Adding the size first keeps the remainder from going negative: for width 6, dx = -2
        // reads column 4 and dx = 6 reads column 0. This holds while the gutter is no wider than
        // the texture.
        const int32_t sx = (dx + r.width) % r.width, sy = (dy + r.height) % r.height;
        const uint8_t* p = at.pixels + ((size_t)(r.y + dy) * at.width + (r.x + dx)) * 4;
        EXPECT_EQ(p[0], sx);
        EXPECT_EQ(p[1], sy);
        EXPECT_EQ(p[2], r.materialIndex == 0 ? 10 : 20);
        covered[(size_t)(r.y + dy) * at.width + (r.x + dx)] = true;
      }
  }
  for (size_t i = 0; i < covered.size(); ++i) {
    if (!covered[i]) {
      EXPECT_EQ(std::memcmp(at.pixels + i * 4, "\0\0\0\0", 4), 0) << i;
    }
  }
}

TEST(ChannelAtlas, UvTransformOfASubRectangle) {
  // The transform needs only the atlas size and the sub-rectangle, so nothing is allocated and no
  // guard is used. The offsets are 4 / 128 and 4 / 64, the scales 64 / 128 and 32 / 64.
  ChannelAtlas atlas{};
  atlas.width = 128;
  atlas.height = 64;
  ChannelAtlasRect rect{0, 64, 32, nullptr, 4, 4};
  float offset[2], scale[2];
  channel_atlas_rect_uv_transform(&atlas, &rect, offset, scale);
  EXPECT_FLOAT_EQ(offset[0], 0.03125f);
  EXPECT_FLOAT_EQ(offset[1], 0.0625f);
  EXPECT_FLOAT_EQ(scale[0], 0.5f);
  EXPECT_FLOAT_EQ(scale[1], 0.5f);
  // A zero width clears all four results, the vertical ones too, although the height is still 64.
  atlas.width = 0;
  channel_atlas_rect_uv_transform(&atlas, &rect, offset, scale);
  EXPECT_EQ(offset[0] + offset[1] + scale[0] + scale[1], 0.0f);
}

}  // namespace
