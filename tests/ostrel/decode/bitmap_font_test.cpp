/*
 * Checks the decoder that turns a cockpit font, a run of equal-sized glyph records, into two atlas
 * planes plus a table of glyph positions. The tests describe glyphs as rows of text, let
 * BuildCockpitFont pack them into bytes, decode those and read parts of the planes back as text.
 * The caller releases a decoded font with OstrelDecodedFont_Free, while a refused one comes back
 * zeroed and holds nothing to free. The last test goes through the error codes one rule at a time.
 */
#include "ostrel/decode/bitmap_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/cockpit_font_writer.h"

namespace {

using vantis_test::BuildCockpitFont;
using vantis_test::CockpitGlyph;

// A rectangle of one atlas plane as text rows: '#' for 255, '.' for 0.
std::string AtlasRows(const OstrelDecodedFont& font, const uint8_t* plane, int x, int y, int width, int height) {
  std::string text;
  for (int row = 0; row < height; ++row) {
    if (row) text += '|';
    for (int col = 0; col < width; ++col) {
      // atlas_width is the row stride of both planes, so x and y are atlas coordinates. The cast
      // makes the whole index a size_t calculation.
      const uint8_t value = plane[(size_t)(y + row) * font.atlas_width + x + col];
      // Any other value would also print as '#', so it has to be caught here.
      EXPECT_TRUE(value == 0 || value == 255);
      text += value ? '#' : '.';
    }
  }
  return text;
}

// Counts over the whole plane, so a total equal to the number of drawn pixels rules out stray ones
// in margins and neighbouring cells.
size_t SetPixels(const OstrelDecodedFont& font, const uint8_t* plane) {
  size_t count = 0;
  for (size_t i = 0; i < (size_t)font.atlas_width * font.atlas_height; ++i) count += plane[i] != 0;
  return count;
}

TEST(BitmapFont, Decodes640PixelFontIntoAtlases) {
  // 95 glyphs for codes 32 to 126, height 9; glyph 'A' (index 33) has a
  // pattern that spans all four bytes of a row.
  std::vector<CockpitGlyph> glyphs(95);
  // These glyphs have a width but no rows, so they take up cells without setting a pixel.
  for (CockpitGlyph& glyph : glyphs) glyph.width = 5;
  glyphs[33].width = 32;
  // Columns 0, 7, 15, 23 and 31 make the row 0x81 0x01 0x01 0x01, so swapped bytes or reversed
  // bits would show.
  glyphs[33].first = {"#......#.......#.......#.......#", "", "##"};
  // Row 8, column 31 is the very last pixel of the plane, which catches a row or column loop that
  // stops early.
  glyphs[33].second = {"", ".#", "", "", "", "", "", "", "...............................#"};
  glyphs[94].width = 12;
  glyphs[94].first = {"", "", "", "", "", "", "", "", "###########"};
  const std::vector<uint8_t> data = BuildCockpitFont(4, 9, glyphs);
  // A record is 2 bytes followed by two planes of height rows, each row variant bytes long: 2 + 2
  // * 9 * 4 = 74.
  ASSERT_EQ(data.size(), 95u * 74);
  ASSERT_EQ(OstrelBitmapFont_RecordSize(4, 9), 74u);

  OstrelDecodedFont font;
  OstrelDecodeError error{};
  ASSERT_EQ(OstrelBitmapFont_Decode(data.data(), data.size(), 4, 32, &font, &error), 1) << error.message;
  EXPECT_EQ(font.first_char, 32);
  EXPECT_EQ(font.glyph_count, 95);
  // One more than the widest glyph, which is 32.
  EXPECT_EQ(font.cell_width, 33);
  EXPECT_EQ(font.font_height, 9);
  EXPECT_EQ(font.line_height, 9);
  // Sixteen cells across, each 33 + 4 = 37 wide. 95 glyphs need 6 rows of cells, each 9 + 4 = 13
  // high. Half of the extra 4 lies before the glyph, hence the + 2 in the positions below.
  EXPECT_EQ(font.atlas_width, 37 * 16);
  EXPECT_EQ(font.atlas_height, 13 * 6);

  const OstrelDecodedFontGlyph& a = font.glyphs[33];
  // Glyph 33 is 2 * 16 + 1, so it lies in cell row 2, column 1.
  EXPECT_EQ(a.x, 1 * 37 + 2);
  EXPECT_EQ(a.y, 2 * 13 + 2);
  EXPECT_EQ(a.width, 32);
  EXPECT_EQ(a.cell_width, 33);
  EXPECT_EQ(a.height, 9);
  EXPECT_EQ(a.source_offset, 33u * 74);
  EXPECT_EQ(AtlasRows(font, font.first_plane, a.x, a.y, 32, 3),
            "#......#.......#.......#.......#|................................|##..............................");
  EXPECT_EQ(AtlasRows(font, font.second_plane, a.x, a.y, 32, 2),
            "................................|.#..............................");
  EXPECT_EQ(AtlasRows(font, font.second_plane, a.x + 31, a.y + 8, 1, 1), "#");

  const OstrelDecodedFontGlyph& last = font.glyphs[94];
  EXPECT_EQ(last.x, 14 * 37 + 2);
  EXPECT_EQ(last.y, 5 * 13 + 2);
  // Reads from one pixel left of the glyph to one pixel past its 12 columns, so a shift either way
  // would show. The glyph's own last column is unset.
  EXPECT_EQ(AtlasRows(font, font.first_plane, last.x - 1, last.y + 8, 14, 1), ".###########..");
  // Nothing outside the glyphs' pixels: 5 + 2 + 11 set in the first plane, 2 in the second.
  EXPECT_EQ(SetPixels(font, font.first_plane), 18u);
  EXPECT_EQ(SetPixels(font, font.second_plane), 2u);
  OstrelDecodedFont_Free(&font);
  // Freeing also resets the pointers and counts. A null font is accepted.
  EXPECT_EQ(font.first_plane, nullptr);
  EXPECT_EQ(font.glyph_count, 0);
  OstrelDecodedFont_Free(nullptr);
}

// The width, not the bitmap, decides what is drawn: glyph 0 has bits but no width and stays empty,
// and glyph 2 has four bits in its first row but width 3, so three appear.
TEST(BitmapFont, Decodes320PixelFontAndLeavesZeroWidthCellsEmpty) {
  std::vector<CockpitGlyph> glyphs(3);
  glyphs[0].width = 0;
  glyphs[0].first = {"########", "########"};  // bits past the width are not drawn
  glyphs[1].width = 8;
  glyphs[1].first = {"#......#", ".#.#"};
  glyphs[1].second = {"", "########"};
  glyphs[2].width = 3;
  glyphs[2].first = {"####", "#"};
  const std::vector<uint8_t> data = BuildCockpitFont(1, 2, glyphs);
  ASSERT_EQ(data.size(), 3u * 6);
  // Record 1 starts at byte 6 and its first plane 2 bytes later, so byte 8 is glyph 1's top row.
  EXPECT_EQ(data[8], 0x81);  // one byte per plane row, leftmost pixel in the top bit

  OstrelDecodedFont font;
  ASSERT_EQ(OstrelBitmapFont_Decode(data.data(), data.size(), 1, 65, &font, nullptr), 1);
  EXPECT_EQ(font.cell_width, 9);
  // Cells are 8 + 1 + 4 = 13 wide and 2 + 4 = 6 high. The atlas keeps its 16 columns even for
  // three glyphs.
  EXPECT_EQ(font.atlas_width, 13 * 16);
  EXPECT_EQ(font.atlas_height, 6);
  EXPECT_EQ(font.glyphs[2].x, 2 * 13 + 2);
  EXPECT_EQ(font.glyphs[2].source_offset, 12u);
  EXPECT_EQ(AtlasRows(font, font.first_plane, 0, 0, 13, 6), std::string(13, '.') + "|" + std::string(13, '.') +
                                                                "|" + std::string(13, '.') + "|" +
                                                                std::string(13, '.') + "|" + std::string(13, '.') +
                                                                "|" + std::string(13, '.'));
  EXPECT_EQ(AtlasRows(font, font.first_plane, 13 + 2, 2, 8, 2), "#......#|.#.#....");
  EXPECT_EQ(AtlasRows(font, font.second_plane, 13 + 2, 2, 8, 2), "........|########");
  EXPECT_EQ(AtlasRows(font, font.first_plane, 26 + 2, 2, 4, 2), "###.|#...");
  OstrelDecodedFont_Free(&font);
}

// The expected codes also pin the order of the checks. A font of height 65 would need records of 2
// + 2 * 65 = 132 bytes, which its 10 bytes cannot fill, yet code 81 is expected and not 82, so the
// height is judged before the size.
TEST(BitmapFont, RefusesDamagedFonts) {
  auto glyphs = [](size_t count, uint8_t width) { return std::vector<CockpitGlyph>(count, CockpitGlyph{width, {}, {}}); };
  std::vector<CockpitGlyph> wide = glyphs(4, 8);
  wide[2].width = 9;
  std::vector<CockpitGlyph> wide640 = glyphs(2, 32);
  wide640[1].width = 33;
  std::vector<CockpitGlyph> mixed = glyphs(3, 4);
  mixed[1].height_override = 4;
  std::vector<CockpitGlyph> zero_height = glyphs(1, 4);
  zero_height[0].height_override = 0;
  std::vector<CockpitGlyph> tall = glyphs(1, 4);
  tall[0].height_override = 65;
  // Three records of 2 + 2 * 4 = 10 bytes and one stray byte: 31 is not a multiple of 10.
  std::vector<uint8_t> uneven = BuildCockpitFont(1, 4, glyphs(3, 4));
  uneven.push_back(0);
  // One byte above 64 MiB. The buffer passed with it is far smaller, so the size must be refused
  // before the data is read.
  constexpr size_t kHuge = (size_t)64 * 1024 * 1024 + 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    size_t size;  // 0: the data's size
    // Bytes in one plane row: 1 allows glyphs up to 8 pixels wide, 4 up to 32. Three variant 1
    // records make 30 bytes, which do not fit the 2 + 2 * 4 * 4 = 34 byte records of variant 4.
    uint32_t variant;
    // The last code is first_char + glyphs - 1 and may not pass 65535: 65500 + 39 = 65539 is
    // refused.
    uint16_t first_char;
    bool null_data;
    uint32_t code;
    const char* message;
  } cases[] = {
      {"null data", BuildCockpitFont(1, 4, glyphs(2, 4)), 0, 1, 32, true, 80, "invalid cockpit font input"},
      {"variant 2", BuildCockpitFont(2, 4, glyphs(2, 4)), 0, 2, 32, false, 80, "invalid cockpit font input"},
      {"one byte", BuildCockpitFont(1, 4, glyphs(2, 4)), 1, 1, 32, false, 80, "invalid cockpit font input"},
      {"huge", BuildCockpitFont(1, 4, glyphs(2, 4)), kHuge, 1, 32, false, 80, "invalid cockpit font input"},
      {"height 0", BuildCockpitFont(1, 4, zero_height), 0, 1, 32, false, 81, "invalid cockpit font height"},
      {"height 65", BuildCockpitFont(1, 4, tall), 0, 1, 32, false, 81, "invalid cockpit font height"},
      {"partial record", uneven, 0, 1, 32, false, 82, "cockpit font size does not match its variant"},
      {"320 font read as 640", BuildCockpitFont(1, 4, glyphs(3, 4)), 0, 4, 32, false, 82,
       "cockpit font size does not match its variant"},
      {"257 glyphs", BuildCockpitFont(1, 4, glyphs(257, 4)), 0, 1, 0, false, 83, "invalid cockpit font glyph count"},
      {"codes past 65535", BuildCockpitFont(1, 4, glyphs(40, 4)), 0, 1, 65500, false, 83,
       "invalid cockpit font glyph count"},
      {"glyph wider than 8", BuildCockpitFont(1, 4, wide), 0, 1, 32, false, 84, "cockpit font glyph 2 is invalid"},
      {"glyph wider than 32", BuildCockpitFont(4, 4, wide640), 0, 4, 32, false, 84,
       "cockpit font glyph 1 is invalid"},
      {"glyph of another height", BuildCockpitFont(1, 5, mixed), 0, 1, 32, false, 84,
       "cockpit font glyph 1 is invalid"},
      {"all widths 0", BuildCockpitFont(4, 9, glyphs(5, 0)), 0, 4, 32, false, 85, "cockpit font is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OstrelDecodedFont font;
    // Both outputs start as junk, so the zeros and the message checked below can only come from
    // the call.
    std::memset(&font, 0x7F, sizeof font);
    OstrelDecodeError error;
    std::memset(&error, 0x7F, sizeof error);
    // Keeps the string comparison inside the array if no message is written.
    error.message[sizeof error.message - 1] = 0;
    const size_t size = c.size ? c.size : c.data.size();
    EXPECT_EQ(OstrelBitmapFont_Decode(c.null_data ? nullptr : c.data.data(), size, c.variant, c.first_char, &font,
                                      &error),
              0);
    OstrelDecodedFont zero;
    std::memset(&zero, 0, sizeof zero);
    // Comparing raw bytes includes any padding, so the struct has to be cleared as a whole and not
    // field by field.
    EXPECT_EQ(std::memcmp(&font, &zero, sizeof font), 0);
    EXPECT_EQ(error.code, c.code);
    EXPECT_STREQ(error.message, c.message);
  }

  // The last code point fits; one glyph more does not.
  const std::vector<uint8_t> two = BuildCockpitFont(1, 4, glyphs(2, 4));
  OstrelDecodedFont font;
  EXPECT_EQ(OstrelBitmapFont_Decode(two.data(), two.size(), 1, 65534, &font, nullptr), 1);
  OstrelDecodedFont_Free(&font);
  EXPECT_EQ(OstrelBitmapFont_Decode(two.data(), two.size(), 1, 65535, &font, nullptr), 0);
  OstrelDecodeError error{};
  EXPECT_EQ(OstrelBitmapFont_Decode(two.data(), two.size(), 1, 32, nullptr, &error), 0);
  EXPECT_EQ(error.code, 80u);
}

}  // namespace
