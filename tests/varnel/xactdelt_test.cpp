#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varnel/xscale.h"
#include "varnel_actor_fixture.h"

using vantis_test::DeltFromPicture;
using vantis_test::DeltWriter;

using DeltDrawTest = VarnelActorTest;

TEST_F(DeltDrawTest, MirroringInsideTheBounds) {
  // A line at x 2 to 4 inside bounds 0..10 lands at x + 5 to x + 7.
  VarnelActor* a = Delt(DeltWriter(0, 0, 9, 9).Plain(2, 0, {1, 2, 3}).Build(), 100, 100);
  ASSERT_NE(a, nullptr);
  a->bounds = VarnelRect{0, 0, 10, 10};
  xactor_Set_Actor_Flip(a, 1, 0);
  Draw();
  EXPECT_EQ(Screen(100, 100, 10, 1), (std::vector<std::string>{".....321.."}));
  // Vertically too: row 0 goes to row 9.
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  xactor_Set_Actor_Flip(a, 1, 1);
  Draw();
  EXPECT_EQ(Screen(100, 109, 10, 1), (std::vector<std::string>{".....321.."}));
  EXPECT_EQ(ChangedPixels(), 3);
}

TEST_F(DeltDrawTest, MirroredCrossingTheClipSkipsColourZero) {
  // Runs with a 0 in the middle.
  std::vector<uint8_t> image = DeltWriter(0, 0, 4, 0).Runs(0, 0, {1, 0, 2, 2, 2}).Build();
  VarnelActor* a = Delt(image, 0, 0);
  ASSERT_NE(a, nullptr);
  a->bounds = VarnelRect{0, 0, 1, 5};
  xactor_Set_Actor_Flip(a, 1, 0);
  // Wholly inside: every pixel, the 0 included.
  xactdelt_Draw_Flipped_Clipped_Delta(a, a->data, 50, 50, 0);
  EXPECT_EQ(Screen(50, 50, 5, 1), (std::vector<std::string>{"22201"}));
  // Crossing the clip's right edge: the last clip column gets its pixel, the 0 stays undrawn.
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  SetClip(0, 0, 54, 480);
  EXPECT_EQ(xactdelt_Draw_Flipped_Clipped_Delta(a, a->data, 50, 50, 1), 1);
  EXPECT_EQ(Screen(50, 50, 5, 1), (std::vector<std::string>{"222.."}));
  EXPECT_EQ(xdirty_Get_Working_Count(), 1);
  EXPECT_EQ(xdirty_Get_Working_List()[0].right, 54);
  SetClip(60, 0, 640, 480);
  EXPECT_EQ(xactdelt_Draw_Flipped_Clipped_Delta(a, a->data, 50, 50, 0), 0);
}

TEST_F(DeltDrawTest, ScalingByTablesAndClipping) {
  // A 4x4 picture of distinct columns and rows.
  const std::vector<std::string> picture = {"1234", "5678", "9abc", "def1"};
  VarnelActor* a = Delt(DeltFromPicture(0, 0, picture, true), 20, 20);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->width, 4);
  // 256 by 128 keeps the width and halves the height: rows 1 and 3 remain,
  // centred one row lower.
  xactor_Set_Actor_Scale(a, 256, 128);
  Draw();
  EXPECT_EQ(Screen(20, 20, 4, 4), (std::vector<std::string>{"....", "5678", "def1", "...."}));
  // 512 by 512: every pixel becomes 2x2, centred (2 pixels up and left).
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  xactor_Set_Actor_Scale(a, 512, 512);
  Draw();
  EXPECT_EQ(Screen(18, 18, 8, 2), (std::vector<std::string>{"11223344", "11223344"}));
  EXPECT_EQ(ChangedPixels(), 64);
  // Cut exactly at the clip's left column.
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  SetClip(21, 0, 640, 480);
  xactdelt_Draw_Scaled_Clipped_Delta(a, a->data, 20, 20, 0);
  EXPECT_EQ(Screen(18, 18, 8, 1), (std::vector<std::string>{"...23344"}));
  xcanvas_Max_Drawing_Canvas_Clip();
  // Scale 0 draws nothing; scale beats flip.
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  xactor_Set_Actor_Scale(a, 0, 256);
  Draw();
  EXPECT_EQ(ChangedPixels(), 0);
  xactor_Set_Actor_Scale(a, 128, 256);
  a->bounds = VarnelRect{0, 0, 4, 4};
  xactor_Set_Actor_Flip(a, 1, 0);
  Draw();
  EXPECT_EQ(Screen(20, 20, 4, 1), (std::vector<std::string>{".24."}));
}

TEST_F(DeltDrawTest, ImagesPastTheScaleTablesAreNeverScaled) {
  std::vector<uint8_t> wide = DeltWriter(0, 0, 320, 0).Runs(0, 0, std::vector<uint8_t>(321, 6)).Build();
  VarnelActor* a = Delt(wide, 0, 100);
  ASSERT_NE(a, nullptr);
  for (int scale : {64, 256 + 1, 1024}) {
    xactor_Set_Actor_Scale(a, (int16_t)scale, 256);
    Draw();
    EXPECT_EQ(ChangedPixels(), 0) << scale;
  }
  // Unscaled, it draws plainly.
  xactor_Set_Actor_Scale(a, 256, 256);
  Draw();
  EXPECT_EQ(ChangedPixels(), 321);
}

TEST_F(DeltDrawTest, SilhouettesInOneColour) {
  VarnelActor* a = Delt(DeltFromPicture(0, 0, {"1.2", ".0."}, true), 30, 30);
  ASSERT_NE(a, nullptr);
  xactor_Set_Actor_Remap_Color(a, 9);
  Draw();
  EXPECT_EQ(Screen(30, 30, 3, 2), (std::vector<std::string>{"9.9", ".9."}));
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  SetClip(31, 0, 640, 480);
  xactdelt_Draw_Color_Clipped_Delta(a->data, 30, 9, 30, 0);
  EXPECT_EQ(Screen(30, 30, 3, 2), (std::vector<std::string>{"..9", ".9."}));
}

// The dirty rectangles of a frame of actors, copied to a separate video
// buffer: only they are copied, and the copied pixels match the screen.
TEST_F(DeltDrawTest, OnlyDirtyRectanglesAreCopied) {
  xdirty_Set_Dirty_Merge();
  VarnelActor* a = Delt(DeltFromPicture(0, 0, std::vector<std::string>(10, "1111111111")), 10, 10);
  VarnelActor* b = Delt(DeltFromPicture(0, 0, std::vector<std::string>(10, "2222222222")), 15, 10);  // merges
  VarnelActor* c = Delt(DeltFromPicture(0, 0, {"33", "33"}), 300, 200);
  VarnelActor* quiet = Delt(DeltFromPicture(0, 0, {"4"}), 500, 400);
  ASSERT_TRUE(a && b && c && quiet);
  xactor_Non_Dirty_Actor(quiet);
  std::vector<uint8_t> video(640 * 480, 0xEE);
  auto copy = [&]() {
    int copied = 0;
    xdirty_Prepare_Dirty_List();
    VarnelRect r;
    while (xdirty_Next_Dirty_Rect(&r)) {
      int w = r.right - r.left, h = r.bottom - r.top;
      Raster_BlitIndexed8Clipped(video.data(), 640, 480, xcanvas_Get_Screen_Buffer() + r.top * 640 + r.left, w, h,
                                 640, r.left, r.top, VARNEL_RASTER_PLAIN);
      copied += w * h;
    }
    return copied;
  };
  Draw();
  EXPECT_EQ(copy(), 15 * 10 + 2 * 2);
  EXPECT_EQ(video[10 * 640 + 10], 1);
  EXPECT_EQ(video[10 * 640 + 24], 2);
  EXPECT_EQ(video[200 * 640 + 301], 3);
  EXPECT_EQ(video[400 * 640 + 500], 0xEE);  // drawn, but not dirty
  // Next frame: c moves away; its old place is copied too (merged lists).
  xcanvas_Erase_Canvas();
  xactor_Set_Actor_Pos(c, 310, 200, 0, 0);
  xactor_Non_Dirty_Actor(a);
  xactor_Non_Dirty_Actor(b);
  Draw();
  EXPECT_EQ(copy(), 2 * 2 + 15 * 10 + 2 * 2);
  EXPECT_EQ(video[200 * 640 + 300], 0);  // the old place, erased
  EXPECT_EQ(video[200 * 640 + 310], 3);
}
