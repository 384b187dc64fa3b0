/*
 * Checks how the logical frame is placed in a window and how pointer positions are carried back
 * into it. The geometry is tested from tables, the pointer mapping on hand-filled state without a
 * window, and the remaining calls on a window opened by the running fixture or with no library at
 * all. The presentation rectangle links these: its offset and scale decide the expected pointer,
 * warp and resize values. g_ostrel is global, so the tests that work without a window reset it
 * first.
 */
#include "ostrel/platform/window.h"

#include <gtest/gtest.h>

#include "ostrel/platform/core.h"
#include "support/ostrel_fixture.h"

TEST(PresentationRect, LetterboxAndStretchCases) {
  // Mode 1 keeps the 4:3 shape and centres it, mode 0 fills the window. At 1920 x 1080 the frame
  // is 1080 * 4 / 3 = 1440 wide, and the 480 columns left over give 240 on each side. A size that
  // is not positive gives an empty rectangle, while a 1 x 1000 window still gets a height of 1.
  struct Case {
    int32_t mode, w, h;
    OstrelRect expected;
  } cases[] = {
      {1, 1920, 1080, {240, 0, 1440, 1080}},
      {1, 642, 480, {0, 0, 642, 480}},  // under 1/256 left over: stretched
      {1, 644, 480, {2, 0, 640, 480}},
      {1, 1280, 1024, {0, 32, 1280, 960}},
      {1, 640, 480, {0, 0, 640, 480}},
      {0, 1920, 1080, {0, 0, 1920, 1080}},
      {1, 0, 480, {0, 0, 0, 0}},
      {1, 640, -1, {0, 0, 0, 0}},
      {1, 1, 1000, {0, 499, 1, 1}},
  };
  for (const Case& c : cases) {
    OstrelRect r;
    Ostrel_PresentationRectFor(c.mode, 640, 480, c.w, c.h, &r);
    EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.expected.height) << c.w << "x" << c.h;
  }
}

TEST(WindowSize, FitsNineTenthsOfTheUsableArea) {
  // The tighter side decides. For 1920 x 1040 the height is 1040 * 0.9 = 936 and the width 936 * 4
  // / 3 = 1248. For 1000 x 2000 the width is 900, and the exact height of 675 is expected as 674.
  struct Case {
    int32_t usable_w, usable_h, w, h;
  } cases[] = {{1920, 1040, 1248, 936}, {1000, 2000, 900, 674}, {1920, 1080, 1296, 972}};
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    Ostrel_FitWindowSize(640, 480, c.usable_w, c.usable_h, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

class PointerMapping : public ::testing::Test {
 protected:
  // With these sizes the presentation rectangle is 1440 x 1080 at x = 240, so one logical pixel
  // covers 2.25 window pixels.
  void SetUp() override {
    vantis_test::ResetOstrelState();
    g_ostrel.window.logical_width = 640;
    g_ostrel.window.logical_height = 480;
    g_ostrel.window.presentation_mode = 1;
    s_.window_width = 1920;
    s_.window_height = 1080;
    s_.focused = 1;
  }
  void TearDown() override { vantis_test::ResetOstrelState(); }
  OstrelInputSnapshot s_{};
};

TEST_F(PointerMapping, MapsIntoLogicalCoordinates) {
  Ostrel_MapPointer(&s_, 240, 0, 1);
  EXPECT_EQ(s_.pointer_inside, 1);
  EXPECT_EQ(s_.pointer_x, 0);
  EXPECT_EQ(s_.pointer_y, 0);
  // The last pixel inside the rectangle: 1439 / 2.25 and 1079 / 2.25 are cut down to 639 and 479,
  // so the result stays below the logical size.
  Ostrel_MapPointer(&s_, 1679, 1079, 1);
  EXPECT_EQ(s_.pointer_x, 639);
  EXPECT_EQ(s_.pointer_y, 479);
  Ostrel_MapPointer(&s_, 960, 540, 1);
  EXPECT_EQ(s_.pointer_x, 320);
  EXPECT_EQ(s_.pointer_y, 240);
  // The window position is kept unmapped beside the logical one.
  EXPECT_EQ(s_.window_pointer_x, 960);
}

TEST_F(PointerMapping, OutsideTheRectangleClearsButtonsAndKeepsThePosition) {
  Ostrel_MapPointer(&s_, 960, 540, 1);
  // Everything is set beforehand so that the checks below can tell what is cleared from what is
  // kept.
  s_.buttons_down = s_.buttons_pressed = s_.buttons_released = s_.buttons_double_clicked = 1;
  s_.relative_x = 4.0f;
  s_.wheel_y = 2;
  Ostrel_MapPointer(&s_, 100, 500, 1);  // left bar
  EXPECT_EQ(s_.pointer_inside, 0);
  EXPECT_EQ(s_.buttons_down | s_.buttons_pressed | s_.buttons_released | s_.buttons_double_clicked, 0u);
  EXPECT_EQ(s_.relative_x, 0.0f);
  // The wheel survives outside the rectangle, unlike buttons and relative motion.
  EXPECT_EQ(s_.wheel_y, 2);
  // Still the logical position from the last call inside, although the window position has moved
  // on to 100.
  EXPECT_EQ(s_.pointer_x, 320);
  EXPECT_EQ(s_.pointer_y, 240);
  EXPECT_EQ(s_.window_pointer_x, 100);
  Ostrel_MapPointer(&s_, 960, 540, 0);  // outside the window altogether
  EXPECT_EQ(s_.pointer_inside, 0);
}

TEST_F(PointerMapping, RelativeModeFollowsFocus) {
  g_ostrel.window.relative_mouse = 1;
  s_.buttons_down = 1;
  s_.relative_x = 3.0f;
  // Neither the negative position nor the outside flag matters in relative mode; only the loss of
  // focus below clears the input.
  Ostrel_MapPointer(&s_, -50, -50, 0);
  EXPECT_EQ(s_.pointer_inside, 1);
  EXPECT_EQ(s_.buttons_down, 1u);
  EXPECT_EQ(s_.relative_x, 3.0f);
  s_.focused = 0;
  Ostrel_MapPointer(&s_, -50, -50, 0);
  EXPECT_EQ(s_.pointer_inside, 0);
  EXPECT_EQ(s_.buttons_down, 0u);
  EXPECT_EQ(s_.relative_x, 0.0f);
}

class LiveWindow : public vantis_test::OstrelRunning {};

TEST_F(LiveWindow, OpensWithTitleSizeAndPresentationSize) {
  ASSERT_NE(g_ostrel.window.window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(g_ostrel.window.window), "Vantis test");
  int32_t w = 0, h = 0;
  ASSERT_EQ(Ostrel_GetWindowSize(&w, &h), 1);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 600);
  ASSERT_EQ(Ostrel_GetPresentationPixelSize(&w, &h), 1);
  // 600 lines at 4:3 are 800 pixels wide, centred in the 960 of the window.
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  ASSERT_EQ(Ostrel_GetLogicalSize(&w, &h), 1);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST_F(LiveWindow, LogicalSizeChangesOnlyToPositiveSizes) {
  EXPECT_EQ(Ostrel_SetLogicalSize(0, 480), 0);
  int32_t w = 0, h = 0;
  Ostrel_GetLogicalSize(&w, &h);
  // The refused call left the old size in place.
  EXPECT_EQ(w, 640);
  EXPECT_EQ(Ostrel_SetLogicalSize(800, 600), 1);
  Ostrel_GetLogicalSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  // A 2:1 frame is limited by the window's width instead: 960 wide and 480 high.
  EXPECT_EQ(Ostrel_SetLogicalSize(960, 480), 1);
  Ostrel_GetPresentationPixelSize(&w, &h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 480);
}

TEST_F(LiveWindow, WarpMovesThePointerToALogicalPosition) {
  ASSERT_EQ(Ostrel_WarpMouseLogical(320, 240), 1);
  const OstrelInputSnapshot* s = Ostrel_InputSnapshot();
  EXPECT_EQ(s->pointer_x, 320);
  EXPECT_EQ(s->pointer_y, 240);
  // The left bar is (960 - 800) / 2 = 80 and the scale 800 / 640 = 1.25, so logical 320 lies 400
  // pixels into the frame.
  EXPECT_EQ(s->window_pointer_x, 80 + 400);
  EXPECT_EQ(s->window_pointer_y, 300);
  EXPECT_EQ(s->pointer_inside, 1);
}

TEST_F(LiveWindow, AspectLockAndResize) {
  EXPECT_EQ(Ostrel_SetWindowAspectRatio(0, 3), 0);
  EXPECT_EQ(Ostrel_SetWindowAspectRatio(4, 3), 1);
  EXPECT_EQ(g_ostrel.window.aspect_pending, 0);
  EXPECT_EQ(Ostrel_ResizeWindowToAspect(-1, 3), 0);
  EXPECT_EQ(Ostrel_ResizeWindowToAspect(4, 3), 1);
  // The height of 600 is kept and the width comes down from 960 to 800.
  EXPECT_EQ(Ostrel_InputSnapshot()->window_width, 800);
  EXPECT_EQ(Ostrel_InputSnapshot()->window_height, 600);
}

TEST_F(LiveWindow, CannotShrinkBelowAQuarterOfTheLogicalFrame) {
  int min_w = 0, min_h = 0;
  ASSERT_TRUE(SDL_GetWindowMinimumSize(g_ostrel.window.window, &min_w, &min_h));
  EXPECT_EQ(min_w, 160);
  EXPECT_EQ(min_h, 120);
  SDL_SetWindowSize(g_ostrel.window.window, 30, 22);
  // Window systems may apply a size change later, so wait for it before reading the size back.
  SDL_SyncWindow(g_ostrel.window.window);
  int32_t w = 0, h = 0;
  ASSERT_EQ(Ostrel_GetWindowSize(&w, &h), 1);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
}

TEST_F(LiveWindow, RelativeModeAndRepeatedRequests) {
  EXPECT_EQ(Ostrel_SetRelativeMouseMode(0), 1);  // already off
  EXPECT_EQ(Ostrel_SetRelativeMouseMode(1), 1);
  EXPECT_EQ(Ostrel_RelativeMouseMode(), 1);
  EXPECT_EQ(Ostrel_SetRelativeMouseMode(0), 1);
  EXPECT_EQ(Ostrel_RelativeMouseMode(), 0);
}

TEST(WindowWithoutLibrary, CallsFailQuietly) {
  vantis_test::ResetOstrelState();
  int32_t w = 5, h = 5;
  EXPECT_EQ(Ostrel_GetWindowSize(&w, &h), 0);
  EXPECT_EQ(Ostrel_SetFullscreen(1), 0);
  EXPECT_EQ(Ostrel_Fullscreen(), 0);
  EXPECT_EQ(Ostrel_WarpMouseLogical(1, 1), 0);
  EXPECT_EQ(Ostrel_SetWindowAspectRatio(4, 3), 0);
  EXPECT_EQ(Ostrel_ResizeWindowToAspect(4, 3), 0);
  EXPECT_EQ(Ostrel_SetRelativeMouseMode(1), 0);
  Ostrel_UpdatePresentationPixelSize();
  EXPECT_EQ(Ostrel_GetPresentationPixelSize(&w, &h), 0);
  // w started at 5, so a failing size call has written the 0 rather than left the variable alone.
  EXPECT_EQ(w, 0);
}
