/*
 * Checks the view state behind the four view frames, and the film drawing and fade counters that
 * work with it. The tests drive the code through its public functions, then read the results back
 * through getters or straight from the shared current view and fade objects. State builds up
 * within a test, so the order of calls matters: a scroll position, a refresh flag or a fade step
 * left by one call decides what the next should give.
 */
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

#include <gtest/gtest.h>

#include <cstring>

#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xpal.h"
#include "varnel_test_fixture.h"

using Views = VarnelHosted;

TEST_F(Views, InitialFramesAndIndexesOutsideTheFourAreIgnored) {
  VarnelView* view = xview_Get_Current_View();
  ASSERT_NE(view, nullptr);
  VarnelRect frame;
  xview_Get_View_Frame(0, &frame);
  EXPECT_EQ(frame.right, 640);
  EXPECT_EQ(frame.bottom, 480);
  int16_t low = 0, high = 0;
  xview_Get_View_ZPlane(0, &low, &high);
  EXPECT_EQ(low, -32000);
  EXPECT_EQ(high, 32000);
  // Frame 3 starts with its range shrunk to the single value -32767, so an object at an ordinary
  // depth such as 100 matches frame 0 but not this one.
  xview_Get_View_ZPlane(3, &low, &high);
  EXPECT_EQ(low, -32767);
  EXPECT_EQ(high, -32767);
  EXPECT_EQ(view->global_erase, 1);
  EXPECT_TRUE(xview_Is_View_Erase(2));
  EXPECT_TRUE(xview_Is_View_Copy(2));

  // A copy of the whole view, taken before the bad calls, lets one comparison catch a stray write
  // to any field.
  VarnelView before = *view;
  VarnelRect r;
  xrect_Set_Rect(&r, 1, 2, 3, 4);
  // 4 is the first index past the end; the negative values would reach memory before the arrays if
  // only the upper bound were tested.
  for (int16_t bad : {4, -1, 100, -32768}) {
    xview_Set_View_Frame(bad, &r);
    xview_Set_View_ZPlane(bad, 1, 2);
    xview_Set_View_Pos(bad, 5, 5);
    xview_Set_View_Speed(bad, 5, 5);
    xview_Enable_View_Erase(bad);
    xview_Disable_View_Copy(bad);
    // The non-zero start value shows that a rejected index still writes 0 to the output instead of
    // leaving it alone.
    int16_t x = 7, y = 7;
    xview_Get_View_Pos(bad, &x, &y);
    EXPECT_EQ(x, 0);
    xview_Origin_To_View(bad, &x, &y);
    EXPECT_EQ(xview_Get_View_Clip_Frame(bad, &r), 0);
    EXPECT_EQ(xviewadd_Clip_Object_To_View(bad, 0, &r, &r, &r), 0);
  }
  EXPECT_EQ(std::memcmp(&before, view, sizeof before), 0);
  EXPECT_TRUE(host_.LogContains("view frame index 4 ignored"));
  EXPECT_TRUE(host_.LogContains("view frame index -32768 ignored"));
}

TEST_F(Views, ScrollingPlacingAndFlags) {
  VarnelRect frame;
  xrect_Set_Rect(&frame, 100, 50, 300, 250);
  xview_Set_View_Frame(1, &frame);
  xview_Set_View_ZPlane(1, 0, 10);
  xview_Set_View_Pos(1, 10, 20);
  xview_Set_View_Speed(1, 1, -1);
  xview_Move_View();
  int16_t x = 0, y = 0;
  xview_Get_View_Pos(1, &x, &y);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 19);
  // A held frame keeps its position though its speed is still 1, so the second move leaves x at
  // 11.
  xview_Get_Current_View()->scroll_hold[1] = 1;
  xview_Move_View();
  xview_Get_View_Pos(1, &x, &y);
  EXPECT_EQ(x, 11);

  VarnelRect object, placed, clipped;
  xrect_Set_Rect(&object, 0, 0, 400, 50);
  EXPECT_EQ(xviewadd_Clip_Object_To_View(1, 11, &object, &placed, &clipped), 0);  // z outside 0..10
  ASSERT_EQ(xviewadd_Clip_Object_To_View(1, 5, &object, &placed, &clipped), 1);
  // Placing adds the frame's corner and subtracts the scroll position: left is 100 - 11 = 89 and
  // top is 50 - 19 = 31. Clipping then raises these to the frame's own 100 and 50.
  EXPECT_EQ(placed.left, 100 - 11);
  EXPECT_EQ(placed.top, 50 - 19);
  EXPECT_EQ(clipped.left, 100);
  EXPECT_EQ(clipped.right, 300);
  EXPECT_EQ(clipped.top, 50);

  xview_Disable_All_View_Erase();
  xview_Enable_View_Erase(2);
  EXPECT_FALSE(xview_Is_View_Erase(0));
  EXPECT_TRUE(xview_Is_View_Erase(2));
  EXPECT_EQ(xview_Get_Current_View()->global_erase, 0);
}

TEST_F(Views, FilmsOutsideAFramesZRangeAreNotDrawn) {
  static int draws = 0;
  draws = 0;
  VarnelFilm* near = xfilm_Alloc_Film(0);
  VarnelFilm* far = xfilm_Alloc_Film(0);
  VarnelRect frame;
  xrect_Set_Rect(&frame, 0, 0, 10, 10);
  xfilm_Init_Film(near, 0, &frame, 0, 0, 100);
  // One above frame 0's upper limit of 32000, so no frame's range takes this film in.
  xfilm_Init_Film(far, 0, &frame, 0, 0, 32001);
  for (VarnelFilm* f : {near, far}) {
    xfilm_Show_Film(f);
    // A draw with the refresh flag adds 10 and one without adds 1, so the total tells both how
    // many films were drawn and in which state.
    xfilm_Set_Film_Draw_Function(f, [](VarnelFilm*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                       int16_t refresh) { draws += refresh ? 10 : 1; });
  }
  xfilm_Draw_System_Films();
  EXPECT_EQ(draws, 10);  // only the near film, with its initial refresh flag
  xfilm_Draw_System_Films();
  EXPECT_EQ(draws, 11);  // the refresh flag was cleared after the pass
  xfilm_Free_Films(xfilm_Ask_Film_List());
}

TEST_F(Views, PaletteFadeStepsTowardsTheFadeColourAndBack) {
  VarnelPalette* screen = xpal_Get_Screen_Palette();
  xpal_Set_Palette_RGB(screen, 63, 63, 63, 0, 256);
  xfade_Set_Fade_Color(0, 0, 0);
  xfade_Start_Full_Fade(2, 2, 0, 0, 1);  // the sudden scene fade: 16 steps
  VarnelFade* fade = xfade_Get_Fade();
  ASSERT_EQ(fade->palette_length, 16);
  // Factors 1, 32, 64 ... 224 from the source towards black.
  const int expected_down[8] = {63, 56, 48, 40, 32, 24, 16, 8};  // truncated toward zero
  // The change is truncated, not the result: at factor 32 it is -63 * 32 / 256 = -7.875, cut to
  // -7, which gives 56. At factor 1 it is cut to 0, so the first entry is still 63.
  for (int s = 0; s < 8; ++s) {
    xfade_Fade_To_Video_Palette(100 + s, 100);
    EXPECT_EQ(xpal_Palette_Entry(screen, 0)[0], expected_down[s]) << s;
  }
  xfade_Fade_To_Video_Palette(108, 100);  // the middle: factor 1 from black
  EXPECT_EQ(xpal_Palette_Entry(screen, 0)[0], 0);
  // These eight calls bring the total to seventeen for a fade of length 16; the last one clears
  // the kind.
  for (int s = 9; s <= 16; ++s) xfade_Fade_To_Video_Palette(100 + s, 100);
  EXPECT_EQ(xpal_Palette_Entry(screen, 9)[2], 63);  // the destination again
  EXPECT_EQ(fade->palette_kind, 0);                 // step 17 ends it
}

TEST_F(Views, FadeDelaysCountDownOnTheFirstFrameOfEachTask) {
  xfade_Start_Full_Fade(12, 0, 0, 2, 0);
  VarnelFade* fade = xfade_Get_Fade();
  EXPECT_EQ(xfade_Fade_Active(), 0);  // delayed
  // Equal arguments count as synchronous. These two calls use up the delay of 2 without moving the
  // step.
  xfade_Step_Wipe_Counters(10, 10);
  xfade_Step_Wipe_Counters(11, 11);
  EXPECT_EQ(fade->full_delay, 0);
  EXPECT_EQ(fade->full_step, 0);
  xfade_Step_Wipe_Counters(12, 11);  // a later frame of a task: not synchronous, no step
  EXPECT_EQ(fade->full_step, 0);
  xfade_Step_Wipe_Counters(12, 12);  // the third task steps it
  EXPECT_EQ(fade->full_step, 1);
  EXPECT_EQ(xfade_Fade_Active(), 1);
}
