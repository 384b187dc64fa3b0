// The front end's drawing utilities: the shade remap and its users, the
// scaled mask line and the typewriter line, on the shell's canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game98/frontend/shade.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/slant.h"
#include "game98/frontend/textext.h"
#include "game98/frontend/tooltip.h"
#include "shell_fixture.h"
#include "varnel/xcanvas.h"
#include "varnel/xfont.h"
#include "varnel/xpal.h"

using namespace vantis_test;

namespace {

// The nearest palette colour to each shaded colour, found the slow way.
std::vector<uint8_t> BruteForceShade(const uint8_t* palette, int amount, int r, int g, int b) {
  // The square distances are compared in full for each of the 256 entries, with no shortcut, so
  // the result can stand as the reference for g_shadePalette.
  std::vector<uint8_t> out(256);
  const int target[3] = {r, g, b};
  for (int j = 0; j < 256; ++j) {
    int shaded[3];
    for (int c = 0; c < 3; ++c) {
      int v = palette[3 * j + c], t = target[c];
      // Each component moves amount/256 of the way to the target. Both branches keep the product
      // non-negative, so truncation favours the original value: 63 towards 0 at 112 loses 7056 /
      // 256 = 27 and gives 36.
      shaded[c] = v < t ? v + amount * (t - v) / 256 : v - amount * (v - t) / 256;
    }
    // An entry with no candidate closer than 4095 keeps its own index.
    int best = j;
    long best_sum = 4095;
    for (int k = 0; k < 256; ++k) {
      // Low indices are not candidates: amount 112 rules out 0 to 2, amount 3 rules out 0 to 85,
      // and amount 0 rules out all of them, which leaves the identity table.
      if (amount * k / 256 == 0) continue;
      long sum = 0;
      for (int c = 0; c < 3; ++c) sum += (long)(shaded[c] - palette[3 * k + c]) * (shaded[c] - palette[3 * k + c]);
      // The strict comparison gives a tie to the lowest index.
      if (sum < best_sum) best_sum = sum, best = k;
    }
    out[j] = (uint8_t)best;
  }
  return out;
}

// Opens the shell on top of ShellHost and keeps the draw buffer's address and row length for
// direct pixel checks. The canvas is read only after the shell has opened, and the shell closes
// before the base fixture is torn down.
class Drawing : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    PutLibrary();
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    pixels_ = xcanvas_Get_Draw_Buffer();
    pitch_ = xcanvas_Get_Draw_Width();
    ASSERT_NE(pixels_, nullptr);
    // Starting from zero lets a test treat any other value as something drawn.
    std::memset(pixels_, 0, (size_t)pitch_ * xcanvas_Get_Draw_Height());
  }
  void TearDown() override {
    shellext_Close_Varnel();
    ShellHost::TearDown();
  }
  // There is no bounds check, so callers must pass coordinates inside the canvas.
  uint8_t& At(int x, int y) { return pixels_[y * pitch_ + x]; }
  uint8_t* pixels_ = nullptr;
  int pitch_ = 0;
};

}  // namespace

TEST_F(Drawing, TheShadeRemapIsTheNearestColourOfTheShadedOne) {
  std::mt19937 random(47);
  uint8_t palette[768];
  // Components stay in 0 to 63, and the fixed seed repeats the same palette on every run.
  for (uint8_t& c : palette) c = (uint8_t)(random() % 64);
  const struct {
    int amount, r, g, b;
  } cases[] = {{112, 0, 0, 0}, {255, 63, 0, 0}, {64, 32, 32, 32}, {3, 10, 50, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(shade_Set_Shaded_Palette(palette, c.amount, c.r, c.g, c.b), 1);
    EXPECT_EQ(std::vector<uint8_t>(g_shadePalette, g_shadePalette + 256),
              BruteForceShade(palette, c.amount, c.r, c.g, c.b))
        << c.amount;
  }
  // This reads the table left by the last case above, so the amount 0 case must stay last.
  for (int j = 0; j < 256; ++j) EXPECT_EQ(g_shadePalette[j], j) << "amount 0 remaps nothing";
}

TEST_F(Drawing, TheTooltipShadeUsesTheScreenPalette) {
  uint8_t colours[768];
  // A grey ramp with four equal entries per level, so ties matter: index 255 shades from 63 to 36
  // and lands on 144, the first entry of that grey.
  for (int i = 0; i < 256; ++i) colours[3 * i] = colours[3 * i + 1] = colours[3 * i + 2] = (uint8_t)(i / 4);
  VarnelPalette* screen = xpal_Get_Screen_Palette();
  ASSERT_NE(screen, nullptr);
  std::memcpy(xmemhdl_Lock_Handle(screen->colours), colours, sizeof colours);
  xmemhdl_Unlock_Handle(screen->colours);
  EXPECT_EQ(Tooltip_BuildScreenPaletteRemap(), 1);
  EXPECT_EQ(std::vector<uint8_t>(g_shadePalette, g_shadePalette + 256), BruteForceShade(colours, 112, 0, 0, 0));
}

TEST_F(Drawing, RectanglesAndBlocksAreRemappedInsideTheirBounds) {
  // Adding one makes a second pass over the same pixel visible, as 9 instead of 8, and would turn
  // an untouched 0 into 1.
  for (int j = 0; j < 256; ++j) g_shadePalette[j] = (uint8_t)(j + 1);
  VarnelRect clip;
  xcanvas_Get_Raster_Clip(&clip);
  At(clip.right - 1, 5) = 7;
  At(clip.right - 2, 5) = 7;
  VarnelRect rect;
  // Twelve columns wide, but only the first two lie inside the clip.
  xrect_Set_Rect(&rect, (int16_t)(clip.right - 2), 4, (int16_t)(clip.right + 10), 6);
  EXPECT_EQ(shade_RemapClippedRect(&rect), 1);
  EXPECT_EQ(At(clip.right - 2, 5), 8);
  EXPECT_EQ(At(clip.right - 1, 5), 8);
  EXPECT_EQ(At(clip.right - 3, 5), 0);
  xrect_Set_Rect(&rect, (int16_t)(clip.right + 5), 4, (int16_t)(clip.right + 10), 6);
  EXPECT_EQ(shade_RemapClippedRect(&rect), 0);

  uint8_t table[256];
  // Applying this table twice restores the pixel (10, 190, 10), so the zero-width call below would
  // show if it drew.
  for (int j = 0; j < 256; ++j) table[j] = (uint8_t)(200 - j);
  At(3, 3) = 10;
  shade_Shadow_Line_List(table, 3, 3, 2, 2);
  EXPECT_EQ(At(3, 3), 190);
  EXPECT_EQ(At(4, 4), 200);
  EXPECT_EQ(At(5, 3), 0);
  shade_Shadow_Line_List(table, 3, 3, 0, 5);
  EXPECT_EQ(At(3, 3), 190) << "no width, nothing";
  // A block over the canvas's corner stays inside the canvas.
  const int height = xcanvas_Get_Draw_Height();
  shade_Shadow_Line_List(table, pitch_ - 2, height - 2, 10, 10);
  EXPECT_EQ(At(pitch_ - 1, height - 1), 200);
  // Columns and rows -5 to 1 are covered, so only 0 and 1 reach the canvas.
  shade_Shadow_Line_List(table, -5, -5, 7, 7);
  EXPECT_EQ(At(0, 0), 200);
  EXPECT_EQ(At(1, 1), 200);
  EXPECT_EQ(At(2, 2), 0);
}

TEST_F(Drawing, TheScaledMaskLineStepsThroughTheMask) {
  std::vector<uint8_t> mask(320 * 2, 0);
  // Only the second 320-byte row holds set pixels, so reading the first row would draw nothing.
  for (int i = 0; i < 320; ++i) mask[320 + i] = i % 3 == 0;
  const struct {
    // Source columns skipped per pixel beyond the usual advance of one.
    int step;
    // Added to a 16-bit accumulator at each pixel; a carry moves the source one column further, so
    // 0x8000 advances by 1, 2, 1, 2.
    uint16_t fraction;
    int count;
    std::string drawn;
  } cases[] = {
      {0, 0x8000, 6, "c.c.c."},  // sources 0, 1, 3, 4, 6, 7
      {1, 0, 4, "c..c"},         // sources 0, 2, 4, 6
      {0, 0xFFFF, 4, "c.c."},    // 0, 1, 3, 5: the accumulator passes 65,535 from the second step on
      {2, 0, 3, "ccc"},          // 0, 3, 6
      {0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    std::memset(pixels_, 0, 64);
    slant_Scale_Line(mask.data(), mask.size(), 0, 1, c.step, c.fraction, 0, 0, c.count, 0x0C);
    std::string drawn;
    for (int x = 0; x < (int)c.drawn.size(); ++x) drawn += At(x, 0) == 0x0C ? 'c' : '.';
    EXPECT_EQ(drawn, c.drawn) << c.step << " " << c.fraction;
    EXPECT_EQ(At((int)c.drawn.size(), 0), 0) << "nothing past the count";
  }
  // The mask's end stops the line; off-canvas pixels are skipped.
  std::vector<uint8_t> ones(330, 1);
  // Row 1, column 318 is offset 638, already beyond the 330 bytes, so not even the first pixel is
  // drawn.
  slant_Scale_Line(ones.data(), ones.size(), 318, 1, 0, 0, 0, 2, 200, 0x0D);
  EXPECT_EQ(At(0, 2), 0) << "the mask ends after 330 bytes";
  slant_Scale_Line(ones.data(), ones.size(), 0, 0, 0, 0, pitch_ - 1, 2, 4, 0x0D);
  EXPECT_EQ(At(pitch_ - 1, 2), 0x0D);
}

TEST_F(Drawing, TheTypewriterLineGlowsAtItsEnd) {
  const int x = 20, y = 30;
  const int a_width = xfont_Get_String_Width_0(0, "A");
  // Subtracting the width of B from that of the pair gives B's left edge, including any spacing
  // between the letters.
  const int b_x = x + xfont_Get_String_Width_0(0, "AB") - xfont_Get_String_Width_0(0, "B");
  const struct {
    int shown;
    // A letter changes colour as the count moves past it: A is 60 at one shown and 62 from two on.
    int a, b;    // colour of each letter's first column, 0 when not drawn
    int cursor;  // the cursor's left edge from x, -1 none
  } cases[] = {
      {3, 62, 62, -1}, {9, 62, 62, -1}, {2, 62, 61, -1}, {1, 60, 0, a_width + 2}, {0, 0, 0, 2}, {-1, 0, 0, -1},
  };
  for (const auto& c : cases) {
    std::memset(pixels_, 0, (size_t)pitch_ * 60);
    textext_Draw_Typewriter_Line("AB", 0, x, y, c.shown);
    EXPECT_EQ(At(x, y), c.a) << c.shown;
    // The cursor may cover B's place while B is hidden, so the other branch rules out only the
    // letter colours 59 to 62 and does not demand 0.
    if (c.b)
      EXPECT_EQ(At(b_x, y), c.b) << c.shown;
    else
      EXPECT_FALSE(At(b_x, y) >= 59 && At(b_x, y) <= 62) << c.shown;
    int cursor_pixels = 0;
    for (int yy = y - 2; yy < y + 12; ++yy)
      for (int xx = x - 2; xx < x + 30; ++xx) cursor_pixels += At(xx, yy) == 2;
    if (c.cursor < 0) {
      EXPECT_EQ(cursor_pixels, 0) << c.shown;
      continue;
    }
    // Six columns, the font's eight rows.
    EXPECT_EQ(cursor_pixels, 6 * 8) << c.shown;
    // With the pixel total fixed at 48, the two opposite corners pin down where the block sits.
    EXPECT_EQ(At(x + c.cursor, y), 2) << c.shown;
    EXPECT_EQ(At(x + c.cursor + 5, y + 7), 2) << c.shown;
  }
}
