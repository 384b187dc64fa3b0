#include "game98/render/rtsvga2_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame_fixture.h"
#include "game98/render/rtsrgb.h"
#include "game98/world/festring.h"
#include "port/present/display.h"
#include "port/present/hud.h"
#include "support/display_stand_in.h"

namespace {

using vantis_test::TestFrame;
using W = TestFrame::Written;

// The text state a test changes, put back when it ends.
class TextState {
 public:
  TextState()
      : x_(g_flightCursorX),
        y_(g_flightCursorY),
        l_(g_flightClipLeft),
        t_(g_flightClipTop),
        r_(g_flightClipRight),
        b_(g_flightClipBottom),
        fg_(g_flightTextColorIndex),
        bg_(g_flightTextBgColor),
        sc_(g_flightTextShadowColor),
        se_(g_flightTextShadowEnabled),
        wrap_(g_flightWordWrapEnabled),
        fill_(g_flightClearLineBgEnabled),
        tier_(g_flightFontTier),
        line_(g_flightFontLineHeight),
        lower_(g_flightFontHasLowercase),
        table_(g_flightFontGlyphTableSw),
        stride_(g_flightFontGlyphStrideSw) {}
  ~TextState() {
    g_flightCursorX = x_, g_flightCursorY = y_;
    g_flightClipLeft = l_, g_flightClipTop = t_, g_flightClipRight = r_, g_flightClipBottom = b_;
    g_flightTextColorIndex = fg_, g_flightTextBgColor = bg_, g_flightTextShadowColor = sc_;
    g_flightTextShadowEnabled = se_, g_flightWordWrapEnabled = wrap_, g_flightClearLineBgEnabled = fill_;
    g_flightFontTier = tier_, g_flightFontLineHeight = line_, g_flightFontHasLowercase = lower_;
    g_flightFontGlyphTableSw = table_, g_flightFontGlyphStrideSw = stride_;
  }

 private:
  uint16_t x_, y_, l_, t_, r_, b_;
  uint8_t fg_, bg_, sc_, se_;
  uint16_t wrap_, fill_;
  uint8_t tier_, line_, lower_;
  const uint8_t* table_;
  uint16_t stride_;
};

// Glyph records of characters 32..127, all `width` wide and `height` rows
// high with blank rows, in the 8-pixel (2 bytes a row) or 32-pixel (8 bytes
// a row) layout.
struct TestFont {
  TestFont(int mask_bits, uint8_t width, uint8_t height)
      : bits(mask_bits), row_bytes(mask_bits == 8 ? 2 : 8), stride((uint16_t)(2 + height * row_bytes)) {
    bytes.assign((size_t)96 * stride, 0);
    for (int c = 32; c < 128; ++c)
      bytes[(size_t)(c - 32) * stride] = width, bytes[(size_t)(c - 32) * stride + 1] = height;
  }
  // Row r of character c; mask bit (bits - 1) is the leftmost column.
  void Row(int c, int r, uint32_t mask) {
    uint8_t* row = &bytes[(size_t)(c - 32) * stride + 2 + r * row_bytes];
    if (bits == 8)
      row[0] = (uint8_t)mask;
    else
      row[0] = (uint8_t)mask, row[1] = (uint8_t)(mask >> 8), row[2] = (uint8_t)(mask >> 16),
      row[3] = (uint8_t)(mask >> 24);
  }
  void Select(uint8_t tier = 1, uint8_t lowercase = 1, uint8_t line_height = 12) {
    g_flightFontGlyphTableSw = bytes.data();
    g_flightFontGlyphStrideSw = stride;
    g_flightFontTier = tier;
    g_flightFontHasLowercase = lowercase;
    g_flightFontLineHeight = line_height;
  }
  int bits, row_bytes;
  uint16_t stride;
  std::vector<uint8_t> bytes;
};

void Window(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
  g_flightClipLeft = left, g_flightClipTop = top, g_flightClipRight = right, g_flightClipBottom = bottom;
}

// The routines of one depth, as the callback rows bind them.
struct Depth {
  int bytes;
  void (*shape)(const void*, int32_t, int32_t, int32_t, int32_t);
  void (*fill_box)(int32_t, int32_t, int32_t, int32_t);
  void (*clear_window)(void);
  void (*out_char32)(int32_t);
};
const Depth kDepths[] = {
    {1, rtsvga2_drawshapeVGA, rtsvga2_fillboxVGA, rtsvga2_clearwindowVGA, rtsvga2_outchar32VGA},
    {2, rtsrgb_drawshapeRGB, rtsrgb_fillboxRGB, rtsrgb_clearwindowRGB, rtsrgb_outcharRGB},
};

}  // namespace

// The run-length codes, at both depths: which pixels each sequence writes,
// with which colour index.
TEST(CockpitShapes, RunLengthCodesWriteTheirPixels) {
  struct Case {
    const char* name;
    std::vector<uint8_t> codes;
    int16_t x, y, transparent, mirror;
    std::vector<W> pixels;  // values are palette indices
  } cases[] = {
      {"short runs over two rows", {8, 254, 9, 255}, 10, 20, -1, 0, {{10, 20, 2}, {10, 21, 2}, {11, 21, 2}}},
      {"transparent colour", {8, 254, 9, 255}, 10, 20, 2, 0, {}},
      {"colour offset", {251, 10, 4, 255}, 3, 1, -1, 0, {{3, 1, 11}}},
      {"offset persists across rows", {251, 10, 254, 4, 255}, 3, 1, -1, 0, {{3, 2, 11}}},
      {"long run, no offset", {251, 10, 253, 3, 4, 255}, 3, 1, -1, 0, {{3, 1, 4}, {4, 1, 4}, {5, 1, 4}, {6, 1, 4}}},
      {"dither run", {252, 7, 2, 255}, 0, 0, -1, 0, {{0, 0, 7}, {1, 0, 8}, {2, 0, 7}}},
      {"dither run of one", {252, 7, 0, 255}, 0, 0, -1, 0, {{0, 0, 7}}},
      {"dither wraps and is never transparent", {252, 255, 1, 255}, 0, 0, 255, 0, {{0, 0, 255}, {1, 0, 0}}},
      {"transparent run moves the pen", {8, 13, 255}, 5, 0, 2, 0, {{6, 0, 3}, {7, 0, 3}}},
      {"mirrored", {9, 255}, 100, 4, -1, 1, {{99, 4, 2}, {100, 4, 2}}},
      {"mirrored dither", {252, 7, 1, 255}, 100, 4, -1, 1, {{99, 4, 8}, {100, 4, 7}}},
      {"first code ends the sprite", {255, 9}, 1, 1, -1, 0, {}},
  };
  for (const Depth& depth : kDepths) {
    for (const Case& c : cases) {
      TestFrame frame(128, 32, depth.bytes);
      depth.shape(c.codes.data(), c.x, c.y, c.transparent, c.mirror);
      std::vector<W> expected = c.pixels;
      for (W& w : expected) w.value = frame.Pixel((uint8_t)w.value);
      EXPECT_EQ(frame.Changes(), expected) << c.name << " at " << depth.bytes << " bytes per pixel";
    }
  }
}

// A mirrored panel is anchored at column 639 on 320-wide pictures too: only
// the columns inside the picture are written, and nothing past its rows.
TEST(CockpitShapes, ShapesAreClippedToTheLockedPicture) {
  for (const Depth& depth : kDepths) {
    TestFrame frame(320, 4, depth.bytes, 320 * depth.bytes + 8);
    // Two rows of 512 pixels drawn leftwards from 639 (columns 639..128),
    // then a row below the picture and a run left of column 0.
    const uint8_t panel[] = {253, 255, 5, 253, 255, 6, 254, 253, 255, 5, 253, 255, 6, 254, 254, 254, 253, 9, 7, 255};
    depth.shape(panel, 639, 2, -1, 1);
    const uint8_t left[] = {253, 9, 3, 255};
    depth.shape(left, -5, 0, -1, 0);
    for (int32_t x = 0; x < 320; ++x) {
      EXPECT_EQ(frame.At(x, 0), x < 5 ? frame.Pixel(3) : frame.fill_ * (depth.bytes == 2 ? 0x101u : 1u)) << x;
      for (int32_t y = 2; y < 4; ++y)
        EXPECT_EQ(frame.At(x, y), x >= 128 ? frame.Pixel(6) : frame.fill_ * (depth.bytes == 2 ? 0x101u : 1u)) << x;
    }
    EXPECT_TRUE(frame.PaddingIntact());
  }
}

TEST(CockpitShapes, NothingIsWrittenWithoutALockedPicture) {
  TestFrame frame(16, 4, 1);
  uint8_t* base = g_flightSwFramebufferBase;
  g_flightSwFramebufferBase = nullptr;
  const uint8_t codes[] = {9, 255};
  rtsvga2_drawshapeVGA(codes, 0, 0, -1, 0);
  rtsvga2_drawdotVGA(1, 1, 5);
  g_flightSwFramebufferBase = base;
  EXPECT_TRUE(frame.Changes().empty());
}

TEST(CockpitShapes, TheDotWritesOneByteInsideThePicture) {
  TestFrame frame(16, 4, 1, 20);
  rtsvga2_drawdotVGA(3, 2, 9);
  rtsvga2_drawdotVGA(16, 0, 9);  // past the row
  rtsvga2_drawdotVGA(0, 4, 9);   // past the last row
  EXPECT_EQ(frame.Changes(), (std::vector<W>{{3, 2, 9}}));
  EXPECT_TRUE(frame.PaddingIntact());
}

// Fill box keeps to the text window; clear window fills all of it; both in
// the background colour, at both depths.
TEST(CockpitFills, FillsKeepToTheTextWindow) {
  for (const Depth& depth : kDepths) {
    TextState text;
    TestFrame frame(16, 8, depth.bytes);
    Window(2, 1, 6, 4);
    g_flightTextBgColor = 9;
    depth.fill_box(0, 0, 3, 2);  // cut to (2, 1)-(3, 2)
    depth.fill_box(6, 0, 9, 9);  // wholly right of the window
    EXPECT_EQ(frame.Changes(), (std::vector<W>{{2, 1, frame.Pixel(9)}}));
    depth.clear_window();
    EXPECT_EQ(frame.Changes().size(), 12u);
    EXPECT_EQ(frame.At(5, 3), frame.Pixel(9));
    // An inverted window fills nothing.
    TestFrame other(16, 8, depth.bytes);
    Window(6, 4, 2, 1);
    depth.clear_window();
    EXPECT_TRUE(other.Changes().empty());
  }
}

// The HUD capture is told of the rectangle actually filled, before the
// pixels; a fill box outside the window neither fills nor reports.
TEST(CockpitFills, TheCaptureHoldsTheFilledRectangle) {
  vantis_test::QuietDisplayRegistered hosts;  // the HUD asks the display which surface is drawn
  TextState text;
  TestFrame frame(64, 32, 1);
  KsHud_Reset();
  KsHud_Enable(1);
  int pane = KsHud_Push(3);
  // With no surface locked the draws go to the auxiliary surface's record.
  KsHudCapture* record = KsHud_Record(4);
  Window(10, 10, 40, 20);
  rtsvga2_fillboxVGA(0, 12, 50, 14);
  rtsvga2_fillboxVGA(45, 12, 50, 14);
  KsHud_Pop(pane);
  KsHud_Enable(0);
  ASSERT_EQ(record->shown.paint_count, 1u);
  const KsHudPaint& paint = record->shown.paints[0];
  EXPECT_EQ(paint.x0, 10);
  EXPECT_EQ(paint.y0, 12);
  EXPECT_EQ(paint.x1, 40);
  EXPECT_EQ(paint.y1, 14);
  KsHud_Reset();
}

// Saved boxes: the 8-bit rows lie a pitch apart in the buffer, the 16-bit
// ones are packed; a box that strays past the picture copies only what lies
// inside and writes nothing outside it, in either direction.
TEST(CockpitBoxes, SaveAndRestoreKeepTheirLayoutsAndThePicture) {
  {
    TestFrame frame(8, 4, 1, 10);
    frame.Set(1, 1, 5), frame.Set(3, 2, 6);
    std::vector<uint8_t> buffer(2 * 10 + 3, 0);
    rtsvga2_saveboxVGA(buffer.data(), 1, 1, 3, 2);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(buffer[10 + 2], 6);
    EXPECT_EQ(buffer[3], 0);  // only width bytes a row
    frame.Set(1, 1, 0xEE), frame.Set(3, 2, 0xEE);
    rtsvga2_restoreboxVGA(buffer.data(), 1, 1, 3, 2);
    EXPECT_EQ(frame.At(1, 1), 5u);
    EXPECT_EQ(frame.At(3, 2), 6u);
  }
  {
    TestFrame frame(8, 4, 2);
    frame.Set(1, 1, 0x1234), frame.Set(3, 2, 0x5678);
    std::vector<uint16_t> buffer(6 + 1, 0);
    rtsrgb_saveboxRGB(buffer.data(), 1, 1, 3, 2);
    EXPECT_EQ(buffer[0], 0x1234);
    EXPECT_EQ(buffer[5], 0x5678);
    EXPECT_EQ(buffer[6], 0);  // 3 x 2 pixels: 12 bytes
    frame.Set(1, 1, 0), frame.Set(3, 2, 0);
    rtsrgb_restoreboxRGB(buffer.data(), 1, 1, 3, 2);
    EXPECT_EQ(frame.At(1, 1), 0x1234u);
    EXPECT_EQ(frame.At(3, 2), 0x5678u);
  }
  for (int bytes : {1, 2}) {
    TestFrame frame(8, 4, bytes, 8 * bytes + 6);
    frame.Set(7, 3, 0x42);
    // A 4 x 3 box from (6, 2): only (6..7, 2..3) is inside.
    const int32_t row_bytes = bytes == 1 ? frame.pitch_ : 4 * 2;
    std::vector<uint8_t> buffer((size_t)3 * row_bytes, 0x11);
    if (bytes == 1)
      rtsvga2_saveboxVGA(buffer.data(), 6, 2, 4, 3);
    else
      rtsrgb_saveboxRGB(buffer.data(), 6, 2, 4, 3);
    EXPECT_EQ(buffer[(size_t)row_bytes + 1 * bytes], 0x42) << bytes;
    EXPECT_EQ(buffer[(size_t)row_bytes + 2 * bytes], 0x11) << bytes;  // outside: untouched
    std::fill(buffer.begin(), buffer.end(), 0x33);
    if (bytes == 1)
      rtsvga2_restoreboxVGA(buffer.data(), 6, 2, 4, 3);
    else
      rtsrgb_restoreboxRGB(buffer.data(), 6, 2, 4, 3);
    EXPECT_EQ(frame.Changes().size(), 4u) << bytes;
    EXPECT_TRUE(frame.PaddingIntact()) << bytes;
  }
}

// One glyph: the text colour on set bits, the background on the rest of the
// cell, the shadow one column right and one row below inside the cell; the
// pen moves by the width.
TEST(CockpitGlyphs, AGlyphPaintsItsWholeCell) {
  for (const Depth& depth : kDepths) {
    TextState text;
    TestFrame frame(32, 16, depth.bytes);
    TestFont font(32, 3, 2);
    font.Row('A', 0, 0x80000000u);  // column 0 of row 0
    font.Select();
    Window(0, 0, 32, 16);
    g_flightCursorX = 4, g_flightCursorY = 5;
    g_flightTextColorIndex = 1, g_flightTextBgColor = 2, g_flightTextShadowColor = 3;
    g_flightTextShadowEnabled = 0;
    depth.out_char32('A');
    EXPECT_EQ(frame.Changes(), (std::vector<W>{{4, 5, frame.Pixel(1)},
                                               {5, 5, frame.Pixel(2)},
                                               {6, 5, frame.Pixel(2)},
                                               {4, 6, frame.Pixel(2)},
                                               {5, 6, frame.Pixel(2)},
                                               {6, 6, frame.Pixel(2)}}));
    EXPECT_EQ(g_flightCursorX, 7);
    g_flightTextShadowEnabled = 1;
    depth.out_char32('A');  // at 7: one column wider, shadow at (8, 6)
    EXPECT_EQ(frame.At(7, 5), frame.Pixel(1));
    EXPECT_EQ(frame.At(8, 6), frame.Pixel(3));
    EXPECT_EQ(frame.At(10, 5), frame.Pixel(2));
    EXPECT_EQ(frame.At(10, 6), frame.Pixel(2));
    EXPECT_EQ(frame.Changes().size(), 6u + 8u);
  }
}

// The two mask layouts: the 8-pixel rows use the first of two bytes with
// bit 7 leftmost, the 32-pixel rows a little-endian word with bit 31
// leftmost; columns past the mask have no glyph pixels.
TEST(CockpitGlyphs, EachRoutineReadsItsRowLayout) {
  TextState text;
  TestFrame frame(64, 4, 1);
  Window(0, 0, 64, 4);
  g_flightTextColorIndex = 1, g_flightTextBgColor = 0, g_flightTextShadowEnabled = 0;
  TestFont narrow(8, 10, 1);
  narrow.Row('B', 0, 0x81);  // columns 0 and 7; 8 and 9 blank
  narrow.Select(2, 1);
  g_flightCursorX = 0, g_flightCursorY = 0;
  rtsvga2_outcharVGA('B');
  TestFont wide(32, 32, 1);
  wide.Row('B', 0, 0x80000001u);  // columns 0 and 31
  wide.Select();
  g_flightCursorX = 20, g_flightCursorY = 1;
  rtsvga2_outchar32VGA('B');
  std::vector<uint32_t> row0, row1;
  for (int32_t x = 0; x < 64; ++x) row0.push_back(frame.At(x, 0)), row1.push_back(frame.At(x, 1));
  for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(row0[x], x == 0 || x == 7 ? 1u : 0u) << x;
  for (int32_t x = 20; x < 52; ++x) EXPECT_EQ(row1[x], x == 20 || x == 51 ? 1u : 0u) << x;
}

// The character cases that move, fold, wrap or ignore.
TEST(CockpitGlyphs, ControlCharactersFoldingAndWrap) {
  TextState text;
  TestFrame frame(64, 64, 1);
  TestFont font(32, 4, 3);
  font.Row('Q', 0, 0xF0000000u);
  font.Select(2, 0, 9);
  Window(8, 0, 40, 64);
  g_flightTextColorIndex = 1, g_flightTextBgColor = 2, g_flightTextShadowEnabled = 0;
  g_flightWordWrapEnabled = 1, g_flightClearLineBgEnabled = 0;

  // Ignored characters change nothing at all.
  g_flightCursorX = 12, g_flightCursorY = 4;
  rtsvga2_outchar32VGA(200);
  rtsvga2_outchar32VGA(9);
  EXPECT_TRUE(frame.Changes().empty());
  EXPECT_EQ(g_flightCursorX, 12);
  // A line feed without autofill only moves the pen.
  rtsvga2_outchar32VGA(10);
  EXPECT_TRUE(frame.Changes().empty());
  EXPECT_EQ(g_flightCursorX, 8);
  EXPECT_EQ(g_flightCursorY, 13);
  // The small font has no lower case: 'q' draws 'Q'.
  rtsvga2_outchar32VGA('q');
  EXPECT_EQ(frame.At(8, 13), 1u);
  EXPECT_EQ(frame.At(11, 13), 1u);
  // Pen x + width exactly at the right edge wraps first, by the glyph's
  // height.
  g_flightCursorX = 36, g_flightCursorY = 20;
  rtsvga2_outchar32VGA('Q');
  EXPECT_EQ(frame.At(8, 23), 1u);
  EXPECT_EQ(frame.At(36, 20), 0xEEu);
  EXPECT_EQ(g_flightCursorX, 12);
  // With autofill, the line feed first clears the rest of the line.
  g_flightClearLineBgEnabled = 1;
  g_flightCursorX = 30, g_flightCursorY = 40;
  rtsvga2_outchar32VGA(10);
  for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(frame.At(x, 40), x >= 30 && x < 40 ? 2u : 0xEEu) << x;
  EXPECT_EQ(frame.At(39, 48), 2u);
  EXPECT_EQ(frame.At(39, 49), 0xEEu);
}

// Rows of a glyph straddling the window: cut at the left and right edges,
// skipped above the top, stopped at the bottom.
TEST(CockpitGlyphs, GlyphsAreClippedToTheTextWindow) {
  TextState text;
  TestFrame frame(32, 32, 1);
  TestFont font(32, 6, 6);
  for (int r = 0; r < 6; ++r) font.Row('M', r, 0xFC000000u);  // a solid 6 x 6 block
  font.Select();
  g_flightTextColorIndex = 1, g_flightTextShadowEnabled = 0, g_flightWordWrapEnabled = 0;
  Window(10, 10, 14, 13);
  g_flightCursorX = 8, g_flightCursorY = 8;
  rtsvga2_outchar32VGA('M');
  std::vector<W> expected;
  for (int32_t y = 10; y < 13; ++y)
    for (int32_t x = 10; x < 14; ++x) expected.push_back({x, y, 1});
  EXPECT_EQ(frame.Changes(), expected);
  EXPECT_EQ(g_flightCursorX, 14);
}
