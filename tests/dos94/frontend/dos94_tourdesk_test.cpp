#include "dos94/frontend/dos94_tourdesk.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dos_screen_fixture.h"
#include "varnel/xcanvas.h"
#include "varnel/xfont.h"

using namespace vantis_test;

namespace {

class Dos94TourDeskTest : public DosScreenHost {
 protected:
  static void ClearCanvas() {
    std::memset(xcanvas_Get_Draw_Buffer(), 0, (size_t)xcanvas_Get_Draw_Width() * 200);
  }
  static uint8_t At(int x, int y) { return xcanvas_Get_Draw_Buffer()[y * xcanvas_Get_Draw_Width() + x]; }
};

}  // namespace

// "ABC" typed character by character: the newest characters fade in
// (colours 59-61), the cursor block (6x6, colour 2) follows the typed part
// two pixels on, and past the length the whole text is settled in 62.
TEST_F(Dos94TourDeskTest, TheTypewriterLineFadesInItsNewestCharacters) {
  const int x = 40, y = 50;
  const int step = xfont_Get_String_Width_0(0, "AB") - xfont_Get_String_Width_0(0, "A");
  const int a = xfont_Get_String_Width_0(0, "A"), ab = xfont_Get_String_Width_0(0, "AB");
  const struct {
    int n;
    int colours[3];  // first column of A, B and C; 0 when not drawn
    int cursor;      // the cursor's left edge from x, -1 none
  } cases[] = {
      {-1, {0, 0, 0}, -1},
      {0, {0, 0, 0}, 2},
      {1, {59, 0, 0}, a + 2},
      {2, {61, 60, 0}, ab + 2},
      {3, {62, 62, 61}, -1},
      {4, {62, 62, 62}, -1},
      {9, {62, 62, 62}, -1},
  };
  for (const auto& c : cases) {
    ClearCanvas();
    Dos94_DrawTypewriterLine("ABC", 0, x, y, c.n);
    for (int i = 0; i < 3; ++i) {
      const uint8_t seen = At(x + i * step, y);
      if (c.colours[i])
        EXPECT_EQ(seen, c.colours[i]) << "n " << c.n << " letter " << i;
      else
        EXPECT_FALSE(seen >= 59 && seen <= 62) << "n " << c.n << " letter " << i << " is not typed yet";
    }
    const int cursor_pixels = Count(2, x - 2, y - 2, x + 40, y + 12);
    if (c.cursor < 0) {
      EXPECT_EQ(cursor_pixels, 0) << c.n;
      continue;
    }
    EXPECT_EQ(cursor_pixels, 36) << "a 6x6 block whatever the font's height, n " << c.n;
    EXPECT_EQ(At(x + c.cursor, y), 2) << c.n;
    EXPECT_EQ(At(x + c.cursor + 5, y + 5), 2) << c.n;
    EXPECT_EQ(At(x + c.cursor, y + 6), 0) << c.n;
  }
  ClearCanvas();
  Dos94_DrawTypewriterLine(nullptr, 0, x, y, 3);
  EXPECT_EQ(Count(0, 0, 0, 320, 200), 320 * 200) << "no text draws nothing";
}
