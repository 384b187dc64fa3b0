#include "game98/render/rotscale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "port/present/display.h"
#include "support/raster_scene.h"
#include "support/species_bitmaps.h"

namespace {

using vantis_test::ColourRun;
using vantis_test::SpeciesBitmapFields;

// What reached the frame since the test last cleared it: (column,
// viewport row) -> pixel (index or 16-bit), read back from the frame the
// blitter copies into.
std::map<std::pair<int32_t, int32_t>, uint32_t> g_blitted;
int g_bytes = 1;

// A byte no pixel of these tests takes: 8-bit colours stay below 250 and
// 16-bit ones have a high byte of 0x00, 0x20 or 0x80.
constexpr uint8_t kUntouched = 0xFF;

// A viewport and sprite buffer of the test's size and depth over a frame
// of the same size with an empty span buffer (nothing covers the bitmaps);
// the globals come back at the end.
class Blitter : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {g_flightVpWidth, g_flightVpHeight, g_flightVpMaxX, g_flightVpMaxY, g_projAspectY};
    saved_bytes_ = g_flightBytesPerPixel;
    saved_z_ = g_objectViewZ;
    g_objectViewZ = 0x7FFFFFFF;
    Viewport(16, 12, 1, true);
  }
  void TearDown() override {
    rotscale_SetRotatedSpriteDestBuffer(nullptr, 0);
    scene_.reset();
    frame_.reset();
    std::tie(g_flightVpWidth, g_flightVpHeight, g_flightVpMaxX, g_flightVpMaxY, g_projAspectY) = saved_;
    g_flightBytesPerPixel = saved_bytes_;
    g_objectViewZ = saved_z_;
    g_blitted.clear();
    g_flightSwRotSpriteCoeffStorage.valid = 0;
  }
  void Viewport(uint16_t width, uint16_t height, int bytes, bool square) {
    scene_.reset();
    frame_.reset();
    frame_ = std::make_unique<vantis_test::FrameSurface>(width, height, bytes);
    frame_->Clear(kUntouched);
    scene_ = std::make_unique<vantis_test::RasterScene>(width, height, 256);
    g_flightVpWidth = width, g_flightVpHeight = height;
    g_flightVpMaxX = (uint16_t)(width - 1), g_flightVpMaxY = (uint16_t)(height - 1);
    g_projAspectY = square ? 0 : 0xD555;
    g_flightBytesPerPixel = g_bytes = bytes;
    buffer_.assign((size_t)width * height * bytes, ROTSPRITE_EMPTY_8BPP);
    rotscale_SetRotatedSpriteDestBuffer(buffer_.data(), buffer_.size());
  }
  // Adds what the last draw wrote to the frame to g_blitted and clears the
  // frame for the next.
  void ReadFrame() {
    const std::vector<uint8_t> pixels = frame_->Read();
    const int32_t width = g_flightVpWidth;
    for (size_t i = 0; i + g_bytes <= pixels.size(); i += g_bytes) {
      const uint32_t pixel = g_bytes == 1 ? pixels[i] : (uint32_t)(pixels[i] | pixels[i + 1] << 8);
      if (pixel == (g_bytes == 1 ? kUntouched : (uint32_t)(kUntouched * 0x101))) continue;
      const int32_t n = (int32_t)(i / g_bytes);
      g_blitted[{n % width, n / width}] = pixel;
    }
    frame_->Clear(kUntouched);
  }
  // Draws a bitmap whose palette maps index i to 100 + i (8-bit) or to
  // 0x2000 + i (16-bit).
  void Draw(SpeciesBitmapFields fields, uint16_t angle, int16_t x, int16_t y, uint16_t scale = 256) {
    if (fields.palette_count == 0) {
      fields.palette_count = 256;
      for (int i = 0; i < 256; ++i) {
        if (g_bytes == 1)
          fields.converted_palette.push_back((uint8_t)(100 + i % 150));
        else
          fields.converted_palette.insert(fields.converted_palette.end(), {(uint8_t)i, 0x20});
      }
    }
    const std::vector<uint8_t> bitmap = vantis_test::SpeciesBitmapBytes(fields);
    rotscale_preparefastdraw(angle);
    rotscale_preparecolor(bitmap.data());
    rotscale_rotatescaleimage(x, y, scale, bitmap.data());
    ReadFrame();
  }
  bool BufferEmpty() const {
    for (uint8_t b : buffer_)
      if (b != ROTSPRITE_EMPTY_8BPP) return false;
    return true;
  }

  std::tuple<uint16_t, uint16_t, uint16_t, uint16_t, uint16_t> saved_;
  int32_t saved_bytes_ = 1, saved_z_ = 0;
  std::vector<uint8_t> buffer_;
  std::unique_ptr<vantis_test::FrameSurface> frame_;
  std::unique_ptr<vantis_test::RasterScene> scene_;
};

SpeciesBitmapFields Bitmap(uint32_t width, uint32_t height, std::vector<uint8_t> codes, uint32_t format = 0) {
  SpeciesBitmapFields fields;
  fields.width = width, fields.height = height, fields.format = format, fields.codes = std::move(codes);
  return fields;
}

}  // namespace

TEST(RotSpriteTables, TangentsKeepTheirOddEntries) {
  EXPECT_EQ(g_rotSpriteTangent91[127], 58852);
  EXPECT_EQ(g_rotSpriteTangent100[8], 2927);
  const uint16_t low[8] = {0, 402, 804, 1206, 1608, 2011, 2414, 2817};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(g_rotSpriteTangent100[k], low[k]) << k;
  EXPECT_EQ(g_rotSpriteTangent100[100], g_rotSpriteTangent91[100]);
  EXPECT_LT(g_rotSpriteTangent110[120], 65535);
  EXPECT_EQ(g_rotSpriteTangent110[121], 65535);
  EXPECT_LT(g_rotSpriteTangent91[135], 65535);
  EXPECT_EQ(g_rotSpriteTangent91[136], 65535);
}

TEST(RotSpriteTables, CalcScale) {
  struct Case {
    int32_t depth;
    uint16_t size, factor, scale;
  } cases[] = {{300, 64, 1024, 256}, {255, 64, 1024, 0},  {0, 64, 1024, 0},      {-300, 64, 1024, 256},
               {256, 600, 256, 512}, {512, 100, 256, 50}, {INT32_MIN, 9, 256, 0}};
  for (const Case& c : cases) EXPECT_EQ(rotscale_calcscale(c.depth, c.size, c.factor), c.scale) << c.depth;
}

// Which of the eight line cases an angle takes; at 45 degrees the axis
// swap depends on the pixel aspect.
TEST_F(Blitter, AnglesPickTheirLineCase) {
  struct Case {
    uint16_t angle;
    bool square;
    uint16_t line_case;
  } cases[] = {{0x0000, true, 0}, {0xF000, true, 1},  {0x7000, true, 2}, {0x9000, true, 3}, {0x3000, true, 4},
               {0xD000, true, 5}, {0x5000, true, 6},  {0xB000, true, 7}, {0x2000, true, 4}, {0x2000, false, 0},
               {0x1FFF, true, 0}, {0x21FF, false, 0}, {0x2200, false, 4}};
  for (const Case& c : cases) {
    Viewport(16, 12, 1, c.square);
    rotscale_preparefastdraw(c.angle);
    EXPECT_EQ(g_flightSwRotSpriteCoeffStorage.lineCase, c.line_case) << std::hex << c.angle << " " << c.square;
  }
}

// The visible index range of every line a walk visits equals a scan of the
// line's points against the viewport, for lines starting inside and outside
// it, at many angles and both aspects.
TEST_F(Blitter, VisibleRangesMatchAScanOfThePoints) {
  int lines = 0;
  for (bool square : {true, false}) {
    Viewport(24, 18, 1, square);
    for (uint32_t angle = 0; angle < 0x10000; angle += 0x0D37) {
      rotscale_preparefastdraw((uint16_t)angle);
      const RotSpriteLineData& d = g_flightSwRotSpriteCoeffStorage;
      const bool y_major = d.major != 0;
      for (auto [sx, sy] : {std::pair{5, 7}, {-30, 2}, {40, -9}, {12, 30}, {-3, -25}}) {
        int steps = 0;
        for (int go = rotscale_SetStartLine(sx, sy); go && steps < 200; go = rotscale_StepLine(), ++steps, ++lines) {
          const int32_t m0 = g_flightSwRotSpritePrimaryEdge;
          int32_t lo = -1, hi = -1;
          for (int32_t i = 0; i < d.pointCount; ++i) {
            const int32_t px = d.points[i].x, py = d.points[i].y;
            int32_t x, y;
            if (!y_major) {
              x = d.flipX ? 23 - px : px;
              y = d.flipY ? m0 - py : m0 + py;
            } else {
              y = d.flipY ? 17 - py : py;
              x = d.flipX ? m0 - px : m0 + px;
            }
            if (x >= 0 && x < 24 && y >= 0 && y < 18) {
              if (lo < 0) lo = i;
              hi = i;
            }
          }
          ASSERT_EQ(g_flightSwRotSpriteClipMinX, lo) << angle << " line " << steps;
          ASSERT_EQ(g_flightSwRotSpriteClipMaxX, hi) << angle << " line " << steps;
        }
        EXPECT_LT(steps, 200);
      }
    }
  }
  EXPECT_GT(lines, 1000);
}

// Angle 0 at scale 256 on square pixels: the position and line steps are
// 255/256, so the first pixel of a row and the first row fall under their
// neighbours; rows stack upwards from the hot spot's row.
TEST_F(Blitter, AnUnturnedBitmapLosesItsFirstRowAndColumn) {
  Draw(Bitmap(3, 3, {1, 2, 3, 254, 4, 5, 6, 254, 7, 8, 9, 255}), 0, 5, 4);
  const std::map<std::pair<int32_t, int32_t>, uint32_t> expected = {{{5, 7}, 105}, {{6, 7}, 106}, {{7, 7}, 106},
                                                                    {{5, 6}, 108}, {{6, 6}, 109}, {{7, 6}, 109}};
  EXPECT_EQ(g_blitted, expected);
  EXPECT_TRUE(BufferEmpty());
}

// The same picture coded in each run-code format, with colour bases, gaps
// and runs of several pixels, draws the same pixels.
TEST_F(Blitter, EveryRunCodeFormatDrawsTheSamePicture) {
  const std::vector<std::vector<ColourRun>> rows = {
      {{12, 3}, {40, 1}, {20, 2}}, {{7, 1}, {7, 4}}, {{13, 2}, {50, 2}, {51, 1}}, {{25, 6}}};
  Draw(Bitmap(6, 4, vantis_test::LongRunCodes(rows)), 0x1234, 8, 6);
  const auto reference = g_blitted;
  ASSERT_GT(reference.size(), 10u);
  for (uint32_t k = 0; k <= 8; ++k) {
    const uint32_t mask = (1u << k) - 1;
    std::vector<uint8_t> codes;
    for (const auto& row : rows) {
      for (const ColourRun& run : row) {
        codes.insert(codes.end(), {251, run.colour, 0});  // the base carries the colour
        for (uint32_t left = run.length; left;) {
          const uint32_t n = std::min({left, mask + 1, 251u});
          codes.push_back((uint8_t)(n - 1));
          left -= n;
        }
      }
      codes.push_back(254);
    }
    codes.push_back(255);
    g_blitted.clear();
    Draw(Bitmap(6, 4, codes, k), 0x1234, 8, 6);
    EXPECT_EQ(g_blitted, reference) << "format " << k;
  }
  // A gap leaves its positions to what lies behind (the first row, all gap,
  // falls under the second).
  g_blitted.clear();
  Draw(Bitmap(6, 2, {252, 5, 254, 253, 1, 30, 252, 1, 253, 1, 31, 255}), 0, 2, 2);
  EXPECT_EQ(g_blitted.size(), 5u);
  EXPECT_FALSE(g_blitted.count({4, 9}));
  EXPECT_EQ((g_blitted[{5, 9}]), 131u);
}

TEST_F(Blitter, EmptyBitmapsAndHighColoursReachNothing) {
  Draw(Bitmap(4, 4, {255}), 0x4000, 8, 6);
  EXPECT_TRUE(g_blitted.empty());
  EXPECT_TRUE(BufferEmpty());
  // An 8-bit run colour of 64 or more is not an index the copy converts.
  Draw(Bitmap(4, 2, vantis_test::LongRunCodes({{{70, 4}}, {{70, 4}}, {{70, 4}}})), 0, 4, 4);
  EXPECT_TRUE(g_blitted.empty());
  EXPECT_TRUE(BufferEmpty());
}

// A turned and scaled bitmap lands in the frame in display colours and
// leaves the sprite buffer empty, at both depths.
TEST_F(Blitter, TurnedBitmapsLandConvertedAndLeaveTheBufferEmpty) {
  for (int bytes : {1, 2}) {
    Viewport(40, 30, bytes, bytes == 1);
    g_blitted.clear();
    SpeciesBitmapFields fields =
        Bitmap(5, 5, vantis_test::LongRunCodes({{{3, 5}}, {{4, 5}}, {{5, 5}}, {{6, 5}}, {{7, 5}}}));
    fields.origin_x = -2, fields.origin_y = -2;
    Draw(fields, 0x6000, 20, 15, 400);
    EXPECT_GT(g_blitted.size(), 25u) << bytes;
    for (const auto& [at, pixel] : g_blitted) {
      EXPECT_TRUE(bytes == 1 ? pixel >= 103 && pixel <= 107 : pixel >= 0x2003 && pixel <= 0x2007) << pixel;
      EXPECT_LE(std::abs(at.first - 20) + std::abs(at.second - 14), 9) << at.first << "," << at.second;
    }
    EXPECT_TRUE(BufferEmpty()) << bytes;
  }
}

// A 16-bit colour whose high byte is 128 reads as an unconverted index once
// written back; it must not be copied again by the next bitmap.
TEST_F(Blitter, SixteenBitPixelsLeaveNoGhosts) {
  Viewport(32, 24, 2, true);
  SpeciesBitmapFields first = Bitmap(3, 3, vantis_test::LongRunCodes({{{9, 3}}, {{9, 3}}, {{9, 3}}}));
  first.palette_count = 256;
  for (int i = 0; i < 256; ++i) first.converted_palette.insert(first.converted_palette.end(), {(uint8_t)i, 0x80});
  Draw(first, 0, 10, 10);
  ASSERT_FALSE(g_blitted.empty());
  g_blitted.clear();
  // An empty bitmap whose copy box covers the first one's pixels.
  SpeciesBitmapFields second = Bitmap(6, 6, {255});
  second.origin_x = -3, second.origin_y = -3;
  Draw(second, 0, 11, 11);
  EXPECT_TRUE(g_blitted.empty());
}

// The line data is kept for the same angle and viewport, and built again
// when the viewport, the pitch or the aspect changes under the same angle:
// offsets of a wider viewport would write past a narrower one's rows.
TEST_F(Blitter, TheLineDataFollowsTheViewport) {
  Viewport(64, 48, 1, true);
  rotscale_preparefastdraw(0x0900);
  g_flightSwRotSpriteCoeffStorage.rowFactor = 0xBEEF;  // a mark the next build would overwrite
  rotscale_preparefastdraw(0x0900);
  EXPECT_EQ(g_flightSwRotSpriteCoeffStorage.rowFactor, 0xBEEF);
  struct Change {
    uint16_t width, height;
    int bytes;
    bool square;
  } changes[] = {{16, 12, 1, true}, {16, 12, 2, true}, {16, 12, 2, false}};
  for (const Change& c : changes) {
    Viewport(c.width, c.height, c.bytes, c.square);
    g_flightSwRotSpriteCoeffStorage.rowFactor = 0xBEEF;
    rotscale_preparefastdraw(0x0900);
    EXPECT_NE(g_flightSwRotSpriteCoeffStorage.rowFactor, 0xBEEF) << c.width << " " << c.bytes << " " << c.square;
  }
  // A draw right after the change matches one from freshly built data.
  const SpeciesBitmapFields block =
      Bitmap(8, 8, vantis_test::LongRunCodes(std::vector<std::vector<ColourRun>>(8, {{5, 8}})));
  Viewport(64, 48, 1, true);
  Draw(block, 0x0900, 30, 20);
  Viewport(16, 12, 1, true);
  g_blitted.clear();
  Draw(block, 0x0900, 4, 3);
  const auto after_change = g_blitted;
  Draw(block, 0x3000, 4, 3);
  g_blitted.clear();
  Draw(block, 0x0900, 4, 3);
  EXPECT_GT(after_change.size(), 30u);
  EXPECT_EQ(after_change, g_blitted);
}

// Only the entries the palette conversion wrote are read, however many the
// bitmap's palette count names (the converted palette here ends the
// bitmap's bytes); colours past them show as 0, not as an earlier bitmap's.
TEST_F(Blitter, OnlyTheConvertedColoursAreRead) {
  for (int bytes : {1, 2}) {
    SCOPED_TRACE(bytes);
    Viewport(16, 12, bytes, true);
    const SpeciesBitmapFields picture = Bitmap(3, 3, {1, 2, 3, 254, 4, 5, 6, 254, 7, 8, 9, 255});
    Draw(picture, 0, 5, 4);  // every colour converted: the tables are full
    g_blitted.clear();
    SpeciesBitmapFields fields = picture;
    fields.palette_count = 256;
    fields.converted_count = 6;
    for (uint8_t i = 0; i < 6; ++i) {
      if (bytes == 1)
        fields.converted_palette.push_back((uint8_t)(100 + i));
      else
        fields.converted_palette.insert(fields.converted_palette.end(), {i, 0x20});
    }
    Draw(fields, 0, 5, 4);
    const uint32_t five = bytes == 1 ? 105u : 0x2005u;
    const std::map<std::pair<int32_t, int32_t>, uint32_t> expected = {{{5, 7}, five}, {{6, 7}, 0}, {{7, 7}, 0},
                                                                      {{5, 6}, 0},    {{6, 6}, 0}, {{7, 6}, 0}};
    EXPECT_EQ(g_blitted, expected);
  }
}

// A row of more than 512 runs keeps its first 512; a palette of more than
// 256 entries its first 256.
TEST_F(Blitter, RunsAndColoursAreCutAtTheirTables) {
  Viewport(640, 4, 1, true);
  // Two rows (the first falls under the second) of 600 one-pixel runs.
  std::vector<uint8_t> codes;
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 600; ++i) codes.push_back((uint8_t)(10 + i % 2));
    codes.push_back(254);
  }
  codes.push_back(255);
  SpeciesBitmapFields fields = Bitmap(600, 2, codes);
  fields.palette_count = 300;
  for (int i = 0; i < 300; ++i) fields.converted_palette.push_back((uint8_t)(64 + i % 150));
  Draw(fields, 0, 0, 1);
  EXPECT_TRUE(g_blitted.count({100, 2}));
  EXPECT_FALSE(g_blitted.count({520, 2}));
  EXPECT_EQ((g_blitted[{100, 2}]), 64u + 10 + ((100 + 1) % 2));
  EXPECT_TRUE(BufferEmpty());
}
