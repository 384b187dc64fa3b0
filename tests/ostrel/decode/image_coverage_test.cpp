/*
 * Checks the routine that covers the visible pixels of an RGBA image with rectangles built from 4
 * by 4 pixel cells. Images go in as text rows and the resulting rectangles are compared as text,
 * which pins their order too. A built coverage is released with Ostrel_ImageFreeCoverage, which
 * also resets it.
 */
#include "ostrel/decode/image_coverage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An RGBA image drawn as text rows: '#' opaque (alpha 1), '.' clear (colour but alpha 0).
std::vector<uint8_t> Image(const std::vector<std::string>& rows) {
  std::vector<uint8_t> pixels;
  for (const std::string& row : rows) {
    // Alpha 1 is the smallest value above clear, so the cases show that it is enough to mark a
    // cell.
    for (char c : row) pixels.insert(pixels.end(), {0xFF, 0xFF, 0xFF, (uint8_t)(c == '#' ? 1 : 0)});
  }
  return pixels;
}

std::string Rects(const OstrelImageCoverage& coverage) {
  std::string text;
  for (uint32_t i = 0; i < coverage.rect_count; ++i) {
    const OstrelCoverageRect& r = coverage.rects[i];
    text += "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
            std::to_string(r.height) + "}";
  }
  return text;
}

// A rectangle takes a run of marked cells across, then grows down while the whole run stays
// marked. In the block case a run of 2 cells holds for 2 rows, giving 8 by 8 pixels, and stops at
// row 2, where only column 0 is marked and gets its own rectangle.
TEST(ImageCoverage, BuildsRectanglesOverOpaqueCells) {
  const std::string clear12(12, '.');
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    // Each is x, y, width, height in pixels, cut off at the image edge. The pixel at (5, 5) marks
    // the cell at (4, 4), of which only 2 rows exist in an image 6 high, hence {4,4,4,2}.
    const char* rects;
  } cases[] = {
      {"fully opaque 10 x 6", std::vector<std::string>(6, std::string(10, '#')), "{0,0,10,6}"},
      {"one pixel at (5, 5)", {"..........", "..........", "..........", "..........", "..........", ".....#...."},
       "{4,4,4,2}"},
      {"fully clear", std::vector<std::string>(5, std::string(7, '.')), ""},
      // Cells: row 0 all three, rows 1-2 only the first: the run across comes first.
      {"L shape",
       {"#....#.....#", clear12, clear12, clear12, "#...........", clear12, clear12, clear12, clear12, clear12,
        clear12, "...#........"},
       "{0,0,12,4}{0,4,4,8}"},
      // Cells: rows 0-1 columns 0-1, row 2 column 0.
      {"block then remainder",
       {"#...#...", "........", "........", "........", "...#...#", "........", "........", "........", "#.......",
        "........", "........", "........"},
       "{0,0,8,8}{0,8,4,4}"},
      {"one pixel image", {"#"}, "{0,0,1,1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> pixels = Image(c.rows);
    OstrelImageCoverage coverage;
    // The first row supplies the width, so the rows of a case must be equally long.
    ASSERT_EQ(Ostrel_ImageBuildCoverageRgba8(pixels.data(), (int32_t)c.rows[0].size(), (int32_t)c.rows.size(),
                                             &coverage),
              1);
    EXPECT_EQ(Rects(coverage), c.rects);
    EXPECT_EQ(coverage.image_width, c.rows[0].size());
    EXPECT_EQ(coverage.image_height, c.rows.size());
    Ostrel_ImageFreeCoverage(&coverage);
    EXPECT_EQ(coverage.rects, nullptr);
    EXPECT_EQ(coverage.rect_count, 0u);
  }
  Ostrel_ImageFreeCoverage(nullptr);
}

TEST(ImageCoverage, RefusesBadArguments) {
  // Exactly 2 by 2 pixels of 4 bytes, so the 65536 pixel width must be refused before pixels are
  // read.
  const std::vector<uint8_t> pixels(16, 0xFF);
  OstrelImageCoverage coverage;
  EXPECT_EQ(Ostrel_ImageBuildCoverageRgba8(nullptr, 2, 2, &coverage), 0);
  // The struct was never initialised, so this null shows that a refusal clears it.
  EXPECT_EQ(coverage.rects, nullptr);
  EXPECT_EQ(Ostrel_ImageBuildCoverageRgba8(pixels.data(), 0, 2, &coverage), 0);
  EXPECT_EQ(Ostrel_ImageBuildCoverageRgba8(pixels.data(), 2, -1, &coverage), 0);
  EXPECT_EQ(Ostrel_ImageBuildCoverageRgba8(pixels.data(), 65536, 1, &coverage), 0);
  EXPECT_EQ(Ostrel_ImageBuildCoverageRgba8(pixels.data(), 2, 2, nullptr), 0);
  EXPECT_EQ(coverage.rect_count, 0u);
}

}  // namespace
