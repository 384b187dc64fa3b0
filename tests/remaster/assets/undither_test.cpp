#include "remaster/assets/undither.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An indexed picture with its RGBA conversion under a table.
struct Picture {
  Picture(int w, int h) : width(w), height(h), indices(w * h, 0), mask(w * h, 255) {}
  int width, height;
  std::vector<uint8_t> indices, mask;
  OstrelIndexedFrame Frame() {
    OstrelIndexedFrame frame = {};
    frame.indices = indices.data();
    frame.mask = mask.data();
    frame.width = (uint16_t)width;
    frame.height = (uint16_t)height;
    return frame;
  }
  std::vector<uint8_t> Convert(const uint8_t (*table)[4]) const {
    std::vector<uint8_t> rgba(indices.size() * 4, 0);
    for (size_t i = 0; i < indices.size(); ++i)
      if (mask[i]) std::memcpy(&rgba[i * 4], table[indices[i]], 3), rgba[i * 4 + 3] = mask[i];
    return rgba;
  }
};

// The variance of the red channel over columns [x0, x1) of every row.
double RedVariance(const std::vector<uint8_t>& rgba, int width, int height, int x0, int x1) {
  double sum = 0, squares = 0;
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = x0; x < x1; ++x) {
      const double v = rgba[(size_t)(y * width + x) * 4];
      sum += v, squares += v * v, ++n;
    }
  const double mean = sum / n;
  return squares / n - mean * mean;
}

TEST(Undither, ADitheredPatternBlendsAndFlatAreasStay) {
  // Left half a checkerboard of black and light grey (no palette colour near
  // their middle), right half a flat blue-grey.
  const uint8_t table[4][4] = {{255, 0, 0, 255}, {0, 0, 0, 255}, {200, 200, 200, 255}, {0, 0, 255, 255}};
  Picture picture(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) picture.indices[y * 16 + x] = x < 8 ? (uint8_t)(1 + ((x + y) & 1)) : 3;
  std::vector<uint8_t> source = picture.Convert(table), rgba = source;
  OstrelIndexedFrame frame = picture.Frame();
  ASSERT_TRUE(KsUndither_Apply(&frame, table, 4, rgba.data()));
  const double before = RedVariance(source, 16, 8, 0, 7), after = RedVariance(rgba, 16, 8, 0, 7);
  EXPECT_GT(before, 9000.0);
  EXPECT_LT(after, before / 10) << "the dither becomes one colour";
  // Away from the checkerboard the flat area keeps its colour exactly.
  for (int y = 0; y < 8; ++y)
    for (int x = 9; x < 16; ++x)
      EXPECT_EQ(0, std::memcmp(&rgba[(size_t)(y * 16 + x) * 4], &source[(size_t)(y * 16 + x) * 4], 4)) << x << "," << y;
}

TEST(Undither, APairWithoutAThirdColourWeighsEightAndEdgesAreClamped) {
  const uint8_t table[2][4] = {{0, 0, 0, 255}, {240, 120, 60, 255}};
  Picture picture(3, 3);
  picture.indices[4] = 1;
  std::vector<uint8_t> rgba = picture.Convert(table);
  OstrelIndexedFrame frame = picture.Frame();
  ASSERT_TRUE(KsUndither_Apply(&frame, table, 2, rgba.data()));
  // Centre: 8 x its own colour and 8 x each of eight black neighbours.
  EXPECT_EQ(rgba[4 * 4 + 0], 1920 / 72);
  EXPECT_EQ(rgba[4 * 4 + 1], 960 / 72);
  EXPECT_EQ(rgba[4 * 4 + 2], 480 / 72);
  // Corner: seven clamped black neighbours at weight 7, the centre at 8.
  EXPECT_EQ(rgba[0], 1920 / 65);
  EXPECT_EQ(rgba[1], 960 / 65);
  EXPECT_EQ(rgba[2], 480 / 65);
  EXPECT_EQ(rgba[3], 255) << "alpha stays";
}

TEST(Undither, PairWeightsFollowTheNearestColourToTheMidpoint) {
  // Two pixels side by side: the left one (black) sees three clamped
  // neighbours of the right one's colour (200, 0, 0) and five of its own, so
  // its red is 600 w / (43 + 3 w) for the pair weight w.
  const struct {
    uint8_t third[3];
    uint32_t count;
    int weight;
  } cases[] = {
      {{0, 0, 0}, 2, 8},        // no third colour
      {{100, 0, 150}, 3, 8},    // G = 22,500 >= 2F (F = 10,000)
      {{100, 0, 100}, 3, 6},    // G = F
      {{100, 0, 90}, 3, 1},     // 3G >= 2F, G < F
      {{100, 0, 50}, 3, 0},     // a real colour between them: an edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    const uint8_t table[3][4] = {{0, 0, 0, 255}, {200, 0, 0, 255}, {c.third[0], c.third[1], c.third[2], 255}};
    Picture picture(2, 1);
    picture.indices = {0, 1};
    std::vector<uint8_t> rgba = picture.Convert(table);
    OstrelIndexedFrame frame = picture.Frame();
    ASSERT_TRUE(KsUndither_Apply(&frame, table, c.count, rgba.data()));
    EXPECT_EQ(rgba[0], 600 * c.weight / (43 + 3 * c.weight));
  }
}

TEST(Undither, TransparentPixelsAndBadInput) {
  const uint8_t table[2][4] = {{0, 0, 0, 255}, {240, 120, 60, 255}};
  Picture picture(3, 1);
  picture.indices = {1, 7, 0};  // the middle one is transparent: its index is not looked at
  picture.mask = {255, 0, 255};
  std::vector<uint8_t> rgba = picture.Convert(table);
  OstrelIndexedFrame frame = picture.Frame();
  ASSERT_TRUE(KsUndither_Apply(&frame, table, 2, rgba.data()));
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 4, rgba.begin() + 8), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(rgba[3], 255);
  EXPECT_EQ(rgba[11], 255);

  const std::vector<uint8_t> kept = rgba;
  picture.mask[1] = 255;  // now an opaque index 7 with two colours
  frame = picture.Frame();
  EXPECT_FALSE(KsUndither_Apply(&frame, table, 2, rgba.data()));
  EXPECT_EQ(rgba, kept) << "a refused picture is untouched";
  EXPECT_FALSE(KsUndither_Apply(&frame, table, 0, rgba.data()));
  EXPECT_FALSE(KsUndither_Apply(&frame, table, 257, rgba.data()));
  EXPECT_FALSE(KsUndither_Apply(nullptr, table, 2, rgba.data()));
  EXPECT_FALSE(KsUndither_Apply(&frame, nullptr, 2, rgba.data()));
  EXPECT_FALSE(KsUndither_Apply(&frame, table, 2, nullptr));
  frame.width = 0;
  EXPECT_FALSE(KsUndither_Apply(&frame, table, 2, rgba.data()));
}

}  // namespace
