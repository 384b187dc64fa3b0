/*
 * Exercises the pixel routines on a 320 x 200 frame held in the fixture and checks single pixels
 * or counts of a colour. Before each test the global display pointer is aimed at a zeroed
 * workspace with two synthetic fonts, and the clip window, cursor and text flags are set; a test
 * then changes some of these globals and calls a routine. Draw and remove, and save and restore,
 * run as ordered pairs, because the second call puts back what the first one kept. Several
 * expected values follow from 16-bit frame indices: 64,000 to 65,535 lie past the frame, and
 * larger ones wrap to its top.
 */
#include "dos94/flight/dos94_vga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "game98/render/rtsvga2_radar.h"
#include "game98/world/festring.h"

namespace {

// A display workspace of our own with the fixture fonts, for the pixel
// routines alone.
class DosVga : public ::testing::Test {
 protected:
  void SetUp() override {
    Dos94Assets_Select(0);
    Dos94_display = &workspace_;
    std::memset(&workspace_, 0, sizeof workspace_);
    const std::vector<uint8_t> tiny = Font(true), micro = Font(false);
    std::memcpy(workspace_.tinyFont, tiny.data(), tiny.size());
    std::memcpy(workspace_.microFont, micro.data(), micro.size());
    g_flightClipLeft = 0, g_flightClipTop = 0, g_flightClipRight = 320, g_flightClipBottom = 200;
    g_flightCursorX = 0, g_flightCursorY = 0;
    g_flightWordWrapEnabled = 0, g_flightClearLineBgEnabled = 0, g_flightTextShadowEnabled = 0;
    g_flightTextColorIndex = 15, g_flightTextBgColor = 1;
    Dos94_festring_setfontsize(1);
  }
  void TearDown() override {
    // The workspace is a member and dies with the fixture, so the global pointer to it must not
    // outlive the test.
    Dos94_display = nullptr;
    g_flightFontGlyphTableSw = nullptr;
  }
  // Fonts whose glyph g is g % 5 + 1 pixels wide and 3 rows of full width.
  static std::vector<uint8_t> Font(bool tiny) {
    // Glyph 0 is character 32, so 64 glyphs reach character 95 and 63 stop at 94. A record holds
    // width, height, then two bytes per row.
    const int glyphs = tiny ? 64 : 63, stride = tiny ? 16 : 12;
    std::vector<uint8_t> out(static_cast<size_t>(glyphs * stride), 0);
    for (int g = 0; g < glyphs; ++g) {
      uint8_t* p = &out[static_cast<size_t>(g * stride)];
      p[0] = static_cast<uint8_t>(g % 5 + 1);
      p[1] = 3;
      // The cast keeps the low byte, leaving the leftmost pixels set: width 4 gives 0xF0. The
      // second byte of each row stays 0.
      for (int r = 0; r < 3; ++r) p[2 + 2 * r] = static_cast<uint8_t>(0xFF << (8 - p[0]));
    }
    return out;
  }
  uint8_t At(int x, int y) const { return workspace_.frame[y * 320 + x]; }
  int Count(uint8_t colour) const {
    int n = 0;
    for (uint8_t v : workspace_.frame) n += v == colour;
    return n;
  }
  Dos94DisplayWorkspace workspace_;
};

TEST_F(DosVga, TheCrossAtTheCornerSavesZeroOutside) {
  // A value other than 0 under the cross tells restoring apart from clearing.
  workspace_.frame[1] = 50;
  Dos94_rtsvga2_drawcross(0, 0, 9);
  EXPECT_EQ(At(0, 0), 9);
  EXPECT_EQ(At(1, 0), 9);
  EXPECT_EQ(At(2, 0), 9);
  EXPECT_EQ(At(0, 1), 9);
  // (-1, 0) and (-2, 0) wrap to large indices and (0, -1) too: none is written.
  EXPECT_EQ(Count(9), 4);
  Dos94_rtsvga2_removecross(0, 0);
  EXPECT_EQ(At(1, 0), 50);
  EXPECT_EQ(Count(9), 0);
}

TEST_F(DosVga, TheBracketDrawsTenPixelsInOrder) {
  g_radarSelectedTargetScreenX = 100, g_radarSelectedTargetScreenY = 50;
  workspace_.frame[51 * 320 + 99] = 60;
  Dos94_rtsvga2_drawbracket();
  const int expect[10][2] = {{99, 51}, {98, 51}, {98, 50}, {98, 49}, {99, 49}, {101, 49}, {102, 49}, {102, 50}, {102, 51}, {101, 51}};
  for (const auto& p : expect) EXPECT_EQ(At(p[0], p[1]), 7) << p[0] << "," << p[1];
  // With the ten positions checked above, this count proves that nothing else was drawn, including
  // the gaps at (100, 49) and (100, 51).
  EXPECT_EQ(Count(7), 10);
  EXPECT_EQ(At(100, 50), 0) << "the centre stays";
  g_radarPreviousTargetScreenX = 100, g_radarPreviousTargetScreenY = 50;
  Dos94_rtsvga2_removebracket();
  EXPECT_EQ(Count(7), 0);
  EXPECT_EQ(At(99, 51), 60);
}

TEST_F(DosVga, FillBoxWrapsItsHeightToAByte) {
  g_flightTextBgColor = 5;
  // Equal left and right edges mean no columns, so nothing is drawn; equal top and bottom edges,
  // in the next call, mean 256 rows.
  Dos94_rtsvga2_fillboxVGA(10, 5, 10, 9);
  EXPECT_EQ(Count(5), 0);
  Dos94_rtsvga2_fillboxVGA(10, 5, 11, 5);
  // 256 rows from row 5: the column's 195 rows down to the bottom; rows 200
  // to 204 lie past the frame, and the 16-bit index of rows 205 on wraps
  // into the frame's top (row 205 is index 74).
  EXPECT_EQ(Count(5), 195 + 56);
  EXPECT_EQ(At(10, 199), 5);
  EXPECT_EQ(At(74, 0), 5);
  EXPECT_EQ(At(11, 5), 0);
  std::memset(workspace_.frame, 0, sizeof workspace_.frame);
  // Right and bottom edges are exclusive: columns 2 to 5 by rows 3 and 4 make 8 pixels, the last
  // at (5, 4).
  g_flightClipLeft = 2, g_flightClipTop = 3, g_flightClipRight = 6, g_flightClipBottom = 5;
  Dos94_rtsvga2_clearwindowVGA();
  EXPECT_EQ(Count(5), 8);
  EXPECT_EQ(At(5, 4), 5);
}

TEST_F(DosVga, SpritesRunSkipAndMirror) {
  // Row 0: a run of 3 of colour 253, then 2 pixels of colour 4 (code 4 x 4 + 1);
  // row 1: base 8, then 1 pixel of colour 9, then alternating 20/21 for 3.
  const std::vector<uint8_t> sprite = {253, 2, 253, 17, 254, 251, 8, 4, 252, 20, 2, 255};
  size_t size = 0;
  // The size includes the end code 255, so all 12 bytes count. Code 254 ends a row, and a run
  // stores its length less one: 253, 2, 253 is three pixels.
  ASSERT_EQ(Dos94Sprite_Size(sprite.data(), sprite.size(), &size), 1);
  EXPECT_EQ(size, sprite.size());
  EXPECT_EQ(Dos94Sprite_Size(sprite.data(), sprite.size() - 1, &size), 0) << "no end code";
  // A run code cut off before its colour byte must fail too, not read past the buffer.
  const std::vector<uint8_t> cut = {253, 2};
  EXPECT_EQ(Dos94Sprite_Size(cut.data(), cut.size(), &size), 0);

  // Colour 253 is passed as the transparent one, so the first run only moves the position from 10
  // to 13. In row 1, code 4 is colour 1 plus base 8, one pixel of 9.
  EXPECT_EQ(Dos94_rtsvga2_drawshapeVGA(sprite.data(), 10, 20, 253, 0), 255);
  EXPECT_EQ(At(10, 20), 0) << "transparent run";
  EXPECT_EQ(At(13, 20), 4);
  EXPECT_EQ(At(14, 20), 4);
  EXPECT_EQ(At(10, 21), 9);
  EXPECT_EQ(At(11, 21), 20);
  EXPECT_EQ(At(12, 21), 21);
  EXPECT_EQ(At(13, 21), 20);
  std::memset(workspace_.frame, 0, sizeof workspace_.frame);
  // Mirrored, x is the right edge and pixels run leftwards: the transparent run covers 319 to 317,
  // so colour 4 lands on 316 and 315.
  Dos94_rtsvga2_drawshapeVGA(sprite.data(), 319, 20, 253, 1);
  EXPECT_EQ(At(316, 20), 4);
  EXPECT_EQ(At(315, 20), 4);
  EXPECT_EQ(At(319, 21), 9);
  EXPECT_EQ(At(318, 21), 20);
  EXPECT_EQ(Count(253), 0);
}

TEST_F(DosVga, TextPrintsCapitalsInTheFontsRange) {
  // 'a' prints as 'A' (glyph 33: 4 wide) in both fonts.
  for (uint8_t size : {1, 2}) {
    std::memset(workspace_.frame, 0, sizeof workspace_.frame);
    Dos94_festring_setfontsize(size);
    g_flightCursorX = 0;
    Dos94_rtsvga2_outcharVGA('a');
    EXPECT_EQ(g_flightCursorX, 4) << (int)size;
    EXPECT_EQ(At(3, 0), 15);
    EXPECT_EQ(At(3, 2), 15);
    EXPECT_EQ(At(4, 0), 0);
    // Character 95 exists only in the tiny font; nothing above 95 prints.
    Dos94_rtsvga2_outcharVGA(95);
    // Character 95 is glyph 63, which is 63 % 5 + 1 = 4 wide; 64 % 5 gives the same 4, so the tiny
    // font ends at 8.
    EXPECT_EQ(g_flightCursorX, size == 1 ? 4 + 64 % 5 : 4) << (int)size;
    const uint16_t x = g_flightCursorX;
    // 96 lies just below 'a' and 127 above 'z', so neither is turned into a capital that would
    // print.
    for (uint8_t c : {96, 122 + 5, 200}) Dos94_rtsvga2_outcharVGA(c);
    EXPECT_EQ(g_flightCursorX, x);
  }
}

TEST_F(DosVga, WordWrapOffDropsWhatDoesNotFit) {
  g_flightClipRight = 10;
  g_flightCursorX = 7;
  Dos94_rtsvga2_outcharVGA('A');  // 4 wide: 7 + 4 passes 10
  EXPECT_EQ(g_flightCursorX, 7);
  EXPECT_EQ(Count(15), 0);
  // With wrapping on, the same character goes to column 0 of the next line and is drawn there,
  // leaving the cursor at 0 + 4.
  g_flightWordWrapEnabled = 1;
  Dos94_rtsvga2_outcharVGA('A');
  EXPECT_EQ(g_flightCursorX, 4);
  EXPECT_EQ(g_flightCursorY, 3) << "the line advances by the glyph's height";
  EXPECT_EQ(At(0, 3), 15);
}

TEST_F(DosVga, ShadowsAndLineEnds) {
  g_flightTextShadowEnabled = 1;
  g_flightTextShadowColor = 2;
  g_flightCursorY = 10;
  Dos94_rtsvga2_outcharVGA(32 + 1);  // '!' is 2 wide
  // The 1 is the background colour from SetUp: with shadows on, the column right of the 2-wide
  // glyph is painted as well.
  EXPECT_EQ(At(2, 10), 1) << "first row: nothing above";
  EXPECT_EQ(At(2, 11), 2) << "the row above, one to the right";
  g_flightClearLineBgEnabled = 1;
  g_flightTextBgColor = 6;
  // Character 10 ends the line. The clearing covers rows 10 to 16, but the cursor moves down only
  // 3, the glyph height, so the next line starts inside the cleared band.
  Dos94_rtsvga2_outcharVGA(10);
  EXPECT_EQ(At(319, 10), 6);
  EXPECT_EQ(At(319, 16), 6) << "the tiny font's line height is 7";
  EXPECT_EQ(At(319, 17), 0);
  EXPECT_EQ(g_flightCursorX, 0);
  EXPECT_EQ(g_flightCursorY, 13);
}

TEST_F(DosVga, BlipsDrawOnlyOnTheRadarBackground) {
  workspace_.frame[10 * 320 + 10] = 33;
  workspace_.frame[10 * 320 + 11] = 40;
  // Only the low byte is the pixel colour, so 0x1290 draws 0x90. Here 33 counts as background and
  // 40 does not; the third blip lies outside the frame.
  FlightRadarBlip blips[3] = {{10, 10, 0x1290}, {11, 10, 0x1291}, {400, 250, 92}};
  Dos94_rtsvga2_drawblips(blips, 3);
  EXPECT_EQ(At(10, 10), 0x90);
  EXPECT_EQ(At(11, 10), 40);
  EXPECT_EQ(blips[1].colour, 0x1200) << "the colour byte cleared, the caller's byte kept";
  EXPECT_EQ(blips[2].colour, 0);
  // The blips must be the same array that was drawn, since its cleared colour bytes tell which
  // ones never reached the frame.
  Dos94_rtsvga2_removeblips(blips, 3);
  EXPECT_EQ(At(10, 10), 33);
  EXPECT_EQ(At(11, 10), 40) << "the cockpit pixel is left alone";
}

TEST_F(DosVga, SavedBoxesComeBack) {
  // Multiplying by 7 gives neighbouring pixels different bytes, so a shifted copy would show.
  for (int i = 0; i < 64000; ++i) workspace_.frame[i] = static_cast<uint8_t>(i * 7);
  uint8_t saved[12];
  // Of the 12 pixels only indices 63,998 and 63,999 are in the frame. The other ten run from
  // 64,000 to 64,960, too low to wrap round to the top.
  Dos94_rtsvga2_saveboxVGA(saved, 318, 199, 3, 4);
  EXPECT_EQ(saved[0], static_cast<uint8_t>((199 * 320 + 318) * 7));
  EXPECT_EQ(saved[3], 0) << "past the frame reads as 0";
  std::vector<uint8_t> before(workspace_.frame, workspace_.frame + 64000);
  std::memset(workspace_.frame, 0, sizeof workspace_.frame);
  Dos94_rtsvga2_restoreboxVGA(saved, 318, 199, 3, 4);
  EXPECT_EQ(At(318, 199), before[199 * 320 + 318]);
  EXPECT_EQ(At(319, 199), before[199 * 320 + 319]);
  EXPECT_EQ(At(0, 0), 0) << "(320, 199) wraps to 64,000 and is not written";
}

}  // namespace
