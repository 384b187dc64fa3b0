/*
 * Paints shapes on the canvas and reads the pixels back from the draw buffer, one at a time
 * through At or as a text picture through Rows. The expected pictures fix which colour argument
 * lands on which edge, how shapes are cut at the clip, and what the calls return when nothing is
 * drawn. SetUp makes a new canvas for each test, so untouched pixels read 0.
 */
#include "varnel/xpaint.h"

#include <gtest/gtest.h>

#include <string>

#include "varnel/xcanvas.h"
#include "varnel_test_fixture.h"

namespace {

class Paint : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
  }
  void TearDown() override {
    xcanvas_Destroy_Canvas_Module();
    VarnelHosted::TearDown();
  }
  // One byte a pixel and 640 to a row, without a range check: x and y must lie on the canvas.
  uint8_t At(int x, int y) { return xcanvas_Get_Draw_Buffer()[y * 640 + x]; }
  // Rows of a small area as digits (0 to 9, '.' for 0).
  std::string Rows(int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
      // Only the last decimal digit is shown, so 15 prints as 5, while 10 prints as 0 and stays
      // distinct from the dot for colour 0.
      for (int x = 0; x < w; ++x) out += At(x, y) ? (char)('0' + At(x, y) % 10) : '.';
      out += '\n';
    }
    return out;
  }
};

TEST_F(Paint, BevelsRaisedAndSunken) {
  VarnelRect r;
  xrect_Set_Rect(&r, 0, 0, 10, 10);
  // The first colour is the top row, the second the bottom and both sides, the third the fill.
  // Sunken swaps top and bottom only, so the sides stay 8.
  ASSERT_EQ(xpaint_Paint_Clipped_Bevel(&r, 15, 8, 7, 0), 1);
  EXPECT_EQ(At(0, 0), 15);
  EXPECT_EQ(At(9, 0), 15);   // the top row covers the corners
  EXPECT_EQ(At(5, 9), 8);
  EXPECT_EQ(At(0, 5), 8);
  EXPECT_EQ(At(9, 8), 8);
  EXPECT_EQ(At(1, 1), 7);
  EXPECT_EQ(At(8, 8), 7);
  EXPECT_EQ(At(10, 5), 0);
  ASSERT_EQ(xpaint_Paint_Clipped_Bevel(&r, 15, 8, 7, 1), 1);
  EXPECT_EQ(At(5, 0), 8);
  EXPECT_EQ(At(5, 9), 15);
  EXPECT_EQ(At(0, 5), 8);
}

TEST_F(Paint, OutlinesOfSmallHeights) {
  VarnelRect r;
  xrect_Set_Rect(&r, 0, 0, 4, 1);
  xpaint_Frame_Clipped_Rect(&r, 1);
  xrect_Set_Rect(&r, 0, 2, 4, 4);
  xpaint_Frame_Clipped_Rect(&r, 2);
  xrect_Set_Rect(&r, 0, 5, 4, 9);
  xpaint_Frame_Clipped_Rect(&r, 3);
  // Outlines one or two rows high have no inside and come out solid; the box of four rows is
  // hollow.
  EXPECT_EQ(Rows(5, 10), "1111.\n.....\n2222.\n2222.\n.....\n3333.\n3..3.\n3..3.\n3333.\n.....\n");
}

TEST_F(Paint, DoubleBevelRingsAndFill) {
  VarnelRect r;
  xrect_Set_Rect(&r, 0, 0, 6, 6);
  ASSERT_EQ(xpaint_Paint_Clipped_DBevel(&r, 1, 2, 3, 4, 5, 0), 1);
  // In order, the colours are outer top, inner top, outer sides and bottom, inner sides and
  // bottom, and fill.
  EXPECT_EQ(Rows(6, 6), "111111\n322223\n345543\n345543\n344443\n333333\n");
  // Sunken: the rows swap colours, the columns stay.
  ASSERT_EQ(xpaint_Frame_Clipped_DBevel(&r, 1, 2, 3, 4, 9, 1), 1);
  // The centre still holds 5 from the paint above: framing leaves the inside alone, so the 9
  // appears nowhere.
  EXPECT_EQ(Rows(6, 6), "333333\n344443\n345543\n345543\n322223\n111111\n");
}

TEST_F(Paint, ClippingLinesPixelsAndEmptyShapes) {
  VarnelRect clip;
  xrect_Set_Rect(&clip, 0, 0, 8, 8);
  xcanvas_Set_Drawing_Canvas_Clip(&clip);
  // Ten pixels from -5 end at 4, so columns 0 to 4 remain.
  EXPECT_EQ(xpaint_Horiz_Clipped_Line(-5, 0, 10, 4), 1);
  EXPECT_EQ(Rows(8, 1), "44444...\n");
  EXPECT_EQ(xpaint_Vert_Clipped_Line(8, 0, 5, 4), 0);  // column outside the clip
  EXPECT_EQ(xpaint_Vert_Clipped_Line(7, 6, 5, 6), 1);
  EXPECT_EQ(At(7, 7), 6);
  EXPECT_EQ(At(7, 8), 0);
  EXPECT_EQ(xpaint_Plot_Clipped_Pixel(8, 1, 3), 0);
  EXPECT_EQ(xpaint_Plot_Clipped_Pixel(2, 2, 3), 1);
  EXPECT_EQ(At(2, 2), 3);
  VarnelRect empty;
  // Left equals right, so the width is zero although the height is not.
  xrect_Set_Rect(&empty, 3, 3, 3, 9);
  EXPECT_EQ(xpaint_Paint_Clipped_Rect(&empty, 9), 0);
  EXPECT_EQ(xpaint_Frame_Clipped_Rect(&empty, 9), 0);
  VarnelRect big;
  xrect_Set_Rect(&big, 4, 4, 100, 100);
  EXPECT_EQ(xpaint_Paint_Clipped_Rect(&big, 9), 1);
  EXPECT_EQ(At(7, 5), 9);
  EXPECT_EQ(At(8, 5), 0);
}

TEST_F(Paint, XorTwiceRestoresAndUnknownCommandsAreSteppedOver) {
  VarnelRect r;
  xrect_Set_Rect(&r, 0, 0, 3, 2);
  xpaint_Paint_Clipped_Rect(&r, 0x0F);
  xpaint_XOR_Clipped_Rect(&r, 0xFF);
  EXPECT_EQ(At(2, 1), 0xF0);
  xpaint_XOR_Clipped_Rect(&r, 0xFF);
  EXPECT_EQ(At(2, 1), 0x0F);
  // The 7 is stepped over as a single word, so the line command after it is still read from its
  // start.
  const int16_t list[] = {7, VARNEL_PAINT_HLINE, 0, 5, 2, 3, VARNEL_PAINT_END};
  xpaint_Paint_Draw_List(list);
  EXPECT_EQ(At(1, 5), 3);
}

// An XOR over a bevel turns each of its colours by the value, ring and fill alike.
TEST_F(Paint, AnXorOverABevelTurnsEveryColourOfIt) {
  VarnelRect r;
  xrect_Set_Rect(&r, 0, 0, 5, 5);
  ASSERT_EQ(xpaint_Paint_Clipped_Bevel(&r, 1, 2, 3, 0), 1);
  EXPECT_EQ(Rows(6, 5), "11111.\n23332.\n23332.\n23332.\n22222.\n");
  ASSERT_EQ(xpaint_XOR_Clipped_Rect(&r, 1), 1);
  // By the value 1, colour 1 turns to 0 and prints as a dot, 2 turns to 3, and 3 turns to 2.
  EXPECT_EQ(Rows(6, 5), "......\n32223.\n32223.\n32223.\n33333.\n");
}

}  // namespace
