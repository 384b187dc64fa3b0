// RGBA8 image utilities: premultiplication, nearest upscaling and mip reduction.
#include "ostrel/gpu/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using Pixels = std::vector<uint8_t>;

// Lets the tests write pixels as a braced list of bytes, four to a pixel in the order red, green,
// blue, alpha.
Pixels Image(std::initializer_list<uint8_t> bytes) { return Pixels(bytes); }

TEST(ImagePremultiply, ScalesColourByAlphaWithRounding) {
  // Each colour byte becomes (c * a + 127) / 255: 128 at alpha 128 gives 16511 / 255 = 64, and 10
  // gives 1407 / 255 = 5. Alpha 0 blacks out the colour, and alpha 255 leaves it as it was.
  Pixels p = Image({255, 128, 10, 128, 200, 100, 50, 0, 7, 8, 9, 255});
  Ostrel_ImagePremultiplyRgba8(p.data(), 3);
  EXPECT_EQ(p, Image({128, 64, 5, 128, 0, 0, 0, 0, 7, 8, 9, 255}));
  Ostrel_ImagePremultiplyRgba8(p.data(), 0);  // nothing to do
  // Exact for every channel and alpha pair (the vector path must match).
  Pixels all(256 * 256 * 4);
  for (int c = 0; c < 256; ++c)
    for (int a = 0; a < 256; ++a) {
      // Colour c and alpha a meet in pixel c * 256 + a, so the check below can work out from the
      // index alone what went in.
      uint8_t* px = &all[(size_t)(c * 256 + a) * 4];
      px[0] = px[1] = px[2] = (uint8_t)c;
      px[3] = (uint8_t)a;
    }
  Ostrel_ImagePremultiplyRgba8(all.data(), 256 * 256);
  // Adding 127 before the division rounds to nearest: 3 * 42 = 126 gives 253 / 255 = 0, while 3 *
  // 43 = 129 gives 256 / 255 = 1.
  for (int c = 0; c < 256; ++c)
    for (int a = 0; a < 256; ++a) ASSERT_EQ(all[(size_t)(c * 256 + a) * 4 + 1], (c * a + 127) / 255) << c << " " << a;
}

TEST(ImageUpscale, RepeatsEachPixelAsABlock) {
  Pixels p = Image({1, 2, 3, 4, 5, 6, 7, 8});
  int32_t w = 0, h = 0;
  uint8_t* out = Ostrel_ImageUpscaleNearestRgba8(p.data(), 2, 1, 3, &w, &h);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 3);
  // The output rows are packed, 6 pixels each with no padding. Columns 0 to 2 repeat the first
  // source pixel (red 1), columns 3 to 5 the second (red 5).
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(out[(y * 6 + x) * 4], x < 3 ? 1 : 5) << x << "," << y;
  std::free(out);
  EXPECT_EQ(Ostrel_ImageUpscaleNearestRgba8(p.data(), 2, 1, 0, &w, &h), nullptr);
  // A width of 2 * 2^30 = 2^31 is one more than an int32_t can hold.
  EXPECT_EQ(Ostrel_ImageUpscaleNearestRgba8(p.data(), 2, 1, 1 << 30, &w, &h), nullptr);  // would overflow
  EXPECT_EQ(Ostrel_ImageUpscaleNearestRgba8(nullptr, 2, 1, 2, &w, &h), nullptr);
}

struct ReductionCase {
  int32_t width, height, out_width, out_height;
};

TEST(ImageDownsample, SizesHalveAndOddEdgesAreDropped) {
  // Each side becomes max(1, side / 2): 5 x 3 gives 2 x 1, and a side of 1 stays 1.
  const ReductionCase cases[] = {{5, 3, 2, 1}, {1, 8, 1, 4}, {1, 1, 1, 1}, {8, 1, 4, 1}, {4, 4, 2, 2}};
  for (const ReductionCase& c : cases) {
    Pixels p((size_t)c.width * c.height * 4, 100);
    int32_t w = 0, h = 0;
    // Both reductions share one signature and must agree on sizes. In an image where every byte is
    // 100 they also agree on the colour, as weighting equal pixels by alpha changes nothing.
    for (auto reduce : {Ostrel_ImageDownsampleRgba8, Ostrel_ImageDownsampleStraightAlphaRgba8}) {
      uint8_t* out = reduce(p.data(), c.width, c.height, &w, &h);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(w, c.out_width) << c.width << "x" << c.height;
      EXPECT_EQ(h, c.out_height);
      EXPECT_EQ(out[0], 100);
      std::free(out);
    }
  }
  int32_t w, h;
  EXPECT_EQ(Ostrel_ImageDownsampleRgba8(nullptr, 2, 2, &w, &h), nullptr);
  Pixels p(16);
  EXPECT_EQ(Ostrel_ImageDownsampleRgba8(p.data(), 0, 2, &w, &h), nullptr);
}

TEST(ImageDownsample, BoxAveragesEveryChannelWithRounding) {
  // 2 x 2 -> 1 x 1: (10 + 11 + 12 + 13 + 2) >> 2 = 12, alpha (255 * 3 + 0 + 2) >> 2 = 191
  Pixels p = Image({10, 0, 0, 255, 11, 0, 0, 255, 12, 0, 0, 255, 13, 0, 0, 0});
  int32_t w, h;
  uint8_t* out = Ostrel_ImageDownsampleRgba8(p.data(), 2, 2, &w, &h);
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(out[3], 191);
  std::free(out);
  // A 1-wide column: the pixel of each row counts twice.
  Pixels column = Image({0, 0, 0, 0, 255, 255, 255, 255});
  out = Ostrel_ImageDownsampleRgba8(column.data(), 1, 2, &w, &h);
  // (0 + 0 + 255 + 255 + 2) >> 2 = 128.
  EXPECT_EQ(out[0], 128);
  std::free(out);
}

TEST(ImageDownsample, StraightAlphaKeepsTransparentColourOut) {
  // Only the opaque red pixel has weight, so the colour stays pure red and alpha is (255 + 2) >> 2
  // = 64. A plain average would let the transparent white in, with green at (3 * 255 + 2) >> 2 =
  // 191.
  Pixels p = Image({255, 0, 0, 255, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0});
  int32_t w, h;
  uint8_t* out = Ostrel_ImageDownsampleStraightAlphaRgba8(p.data(), 2, 2, &w, &h);
  EXPECT_EQ(Pixels(out, out + 4), Image({255, 0, 0, 64}));
  std::free(out);
  // With a total alpha of 0 there is no weight to divide by, so the result is all zero and not the
  // hidden 9s.
  Pixels clear = Image({9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0});
  out = Ostrel_ImageDownsampleStraightAlphaRgba8(clear.data(), 2, 2, &w, &h);
  EXPECT_EQ(Pixels(out, out + 4), Image({0, 0, 0, 0}));
  std::free(out);
  // A 2 x 1 row: two distinct pixels, alpha (255 + 51 + 1) / 2 = 153.
  Pixels row = Image({200, 0, 0, 255, 0, 0, 200, 51});
  out = Ostrel_ImageDownsampleStraightAlphaRgba8(row.data(), 2, 1, &w, &h);
  // The weights sum to 255 + 51 = 306, and adding half of that, 153, rounds the division: red is
  // 51153 / 306 = 167 and blue 10353 / 306 = 33.
  EXPECT_EQ(Pixels(out, out + 4), Image({(uint8_t)((200 * 255 + 153) / 306), 0, (uint8_t)((200 * 51 + 153) / 306), 153}));
  std::free(out);
}

}  // namespace
