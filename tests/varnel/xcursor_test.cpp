/*
 * Tests the cursor's visibility count, its software drawing and its redraw requests. Hide and show
 * move one shared count, and the cursor is visible only while that count is exactly zero. Drawing
 * uses the built-in 16 by 16 shape, in two colours picked from a palette, at a given or a stored
 * position. Presenting the cursor clears the redraw request, so tests do that before checking what
 * raises it.
 */
#include "varnel/xcursor.h"

#include <gtest/gtest.h>

#include <vector>

#include "varnel/xio.h"
#include "varnel_test_fixture.h"

namespace {

class Cursor : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    xio_Reset_Module();
    xcursor_Create_Cursor_Module();
  }
  void TearDown() override {
    xcursor_Destroy_Cursor_Module();
    VarnelHosted::TearDown();
  }
};

TEST_F(Cursor, HideAndShowNestAndTellTheHostAtTheEdges) {
  EXPECT_TRUE(xcursor_Is_Cursor_Visible());
  xcursor_Hide_Cursor();
  xcursor_Hide_Cursor();
  xcursor_Show_Cursor();
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
  EXPECT_EQ(xcursor_Get_Hide_Count(), 1);
  EXPECT_EQ(xcursor_Get_Display_Count(), -1);
  // Two hides and one show produced a single host call: only leaving zero is reported, not the
  // nested levels.
  EXPECT_EQ(host_.mouse_shows, std::vector<int>{0});
  xcursor_Show_Cursor();
  EXPECT_TRUE(xcursor_Is_Cursor_Visible());
  EXPECT_EQ(host_.mouse_shows, (std::vector<int>{0, 1}));
  // A show without a hide makes the cursor invisible, silently.
  xcursor_Show_Cursor();
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
  EXPECT_EQ(xcursor_Get_Hide_Count(), -1);
  EXPECT_EQ(host_.mouse_shows.size(), 2u);
  xcursor_Hide_Cursor();
  EXPECT_TRUE(xcursor_Is_Cursor_Visible());
}

TEST_F(Cursor, DisabledCursorIgnoresHideAndShowAndIsNotDrawn) {
  VarnelSoftwareCursor record{};
  EXPECT_EQ(xcursor_Get_Software_Cursor(&record), 1);
  EXPECT_EQ(record.width, 16);
  EXPECT_EQ(xcursor_Disable_Cursor(), -1);
  EXPECT_EQ(xcursor_Get_Hide_Count(), 1);  // disabling hid it one level
  // Both shows are ignored while disabled; otherwise the count would fall to -1.
  xcursor_Show_Cursor();
  xcursor_Show_Cursor();
  EXPECT_EQ(xcursor_Get_Hide_Count(), 1);
  EXPECT_EQ(xcursor_Get_Software_Cursor(&record), 0);
  xcursor_Enable_Cursor();
  EXPECT_TRUE(xcursor_Is_Cursor());
  EXPECT_TRUE(xcursor_Is_Cursor_Visible());
  EXPECT_EQ(xcursor_Get_Display_Count(), 0);
  EXPECT_EQ(xcursor_Get_Software_Cursor(&record), 1);
  // TearDown destroys the module again after this, so a repeated destroy must be harmless.
  xcursor_Destroy_Cursor_Module();
  EXPECT_EQ(xcursor_Get_Software_Cursor(&record), 0);
}

TEST_F(Cursor, SoftwareCursorDrawingIsClampedToTheSurface) {
  // Entries are three components from 0 to 63. All are mid-grey except 0 and 255, so darkest and
  // brightest are unambiguous.
  std::vector<uint8_t> palette(768, 30);
  for (int c = 0; c < 3; ++c) {
    palette[c] = 0;
    palette[255 * 3 + c] = 63;
  }
  xcursor_Select_Contrast_Colors(palette.data());
  VarnelSoftwareCursor record{};
  ASSERT_EQ(xcursor_Get_Software_Cursor(&record), 1);
  EXPECT_EQ(record.dark_colour, 0);
  EXPECT_EQ(record.bright_colour, 255);

  const int w = 40, h = 30;
  std::vector<uint8_t> surface(w * h, 7);
  // The negative position is clamped to (0, 0), so the whole shape shows with its tip in the
  // corner.
  xcursor_Draw_Software_Cursor_At(surface.data(), w, h, -4, -4);
  EXPECT_EQ(surface[0], 0);          // the tip, dark
  EXPECT_EQ(surface[w + 1], 255);    // bright inside
  EXPECT_EQ(surface[2], 7);          // left alone
  EXPECT_EQ(surface[15 * w + 6], 0);
  EXPECT_EQ(surface[16 * w], 7);     // 16 rows only

  std::fill(surface.begin(), surface.end(), 7);
  // Clamping puts x at 39, the last column, so only the shape's first column fits. It is dark in
  // rows 0 to 13 and leaves rows 14 and 15 alone.
  xcursor_Draw_Software_Cursor_At(surface.data(), w, h, w + 10, 0);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(surface[y * w + w - 1], y <= 13 ? 0 : 7) << y;  // bitmap column 0
  EXPECT_EQ(surface[w - 2], 7);
  // A null surface or zero width must simply return; these calls pass by not crashing.
  xcursor_Draw_Software_Cursor_At(nullptr, w, h, 0, 0);
  xcursor_Draw_Software_Cursor_At(surface.data(), 0, h, 0, 0);

  // This stores the position that the call without coordinates uses, so the tip appears at column
  // 3, row 4.
  xcursor_Cursor_To_Screen(3, 4);
  std::fill(surface.begin(), surface.end(), 7);
  xcursor_Draw_Software_Cursor_To_Surface(surface.data(), w, h);
  EXPECT_EQ(surface[4 * w + 3], 0);
}

TEST_F(Cursor, ContrastColoursOfPlainPalettes) {
  std::vector<uint8_t> black(768, 0), white(768, 63);
  VarnelSoftwareCursor record{};
  // When all entries are equal, none stands out and both colours stay at index 0, for white as for
  // black.
  xcursor_Select_Contrast_Colors(black.data());
  xcursor_Get_Software_Cursor(&record);
  EXPECT_EQ(record.bright_colour, 0);
  EXPECT_EQ(record.dark_colour, 0);
  xcursor_Select_Contrast_Colors(white.data());
  xcursor_Get_Software_Cursor(&record);
  EXPECT_EQ(record.dark_colour, 0);
  EXPECT_EQ(record.bright_colour, 0);
}

TEST_F(Cursor, HotSpotRedrawAndExternalPresentation) {
  xcursor_Cursor_To_Screen(1, 1);
  EXPECT_FALSE(xcursor_Is_Redraw_Requested());
  // The hot spot is already (0, 0), and setting the same value requests no redraw.
  xcursor_Set_Cursor_HotSpot(0, 0);
  EXPECT_FALSE(xcursor_Is_Redraw_Requested());
  xcursor_Set_Cursor_HotSpot(10, 5);
  EXPECT_TRUE(xcursor_Is_Redraw_Requested());
  int16_t x, y;
  xcursor_Get_Cursor_HotSpot(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 5);
  // Clears the request left by the hot spot change, so the one seen below comes from switching the
  // presentation.
  xcursor_Cursor_To_Screen(1, 1);
  xcursor_port_Set_External_Presentation(1);
  EXPECT_TRUE(xcursor_Is_External_Presentation());
  EXPECT_TRUE(xcursor_Is_Redraw_Requested());
}

}  // namespace
