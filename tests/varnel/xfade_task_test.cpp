#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xfade.h"
#include "varnel/xio.h"
#include "varnel/xvesa.h"
#include "varnel_test_fixture.h"

namespace {

std::string Wipe(int16_t type, int16_t step, int16_t length = 32, int16_t not_last = 1) {
  VarnelRect screen{0, 0, 480, 640}, out;
  int16_t vx = -1, vy = -1;
  int16_t result = compute_wipe_rect(&out, &screen, type, step, length, not_last, &vx, &vy);
  if (result) return "none";
  if (xrect_Empty_Rect(&out)) return "empty";
  return std::to_string(out.left) + "," + std::to_string(out.top) + "-" + std::to_string(out.right) + "," +
         std::to_string(out.bottom) + "@" + std::to_string(vx) + "," + std::to_string(vy);
}

TEST(WipeGeometry, RectanglesByTypeAndStep) {
  struct Case {
    int16_t type, step, not_last;
    const char* want;
  } cases[] = {
      {12, 0, 1, "empty"},
      {12, 16, 1, "0,0-320,480@0,0"},
      {12, 32, 1, "0,0-640,480@0,0"},
      {4, 8, 1, "480,0-640,480@0,0"},        // slides in from the left
      {5, 8, 1, "0,0-160,480@480,0"},        // from the right
      {6, 8, 1, "0,0-640,120@0,360"},        // from the bottom
      {10, 16, 1, "0,0-320,240@320,240"},    // from the bottom right
      {20, 0, 1, "empty"},
      {20, 16, 1, "160,0-480,480@160,0"},
      {20, 32, 1, "0,0-640,480@0,0"},
      {22, 16, 1, "160,120-480,360@160,120"},
      {17, 8, 1, "480,360-640,480@480,360"},
      {2, 7, 1, "empty"},                     // cut at mid-fade only
      {2, 16, 1, "0,0-640,480@0,0"},
      {2, 3, 0, "0,0-640,480@0,0"},           // or on the task's last frame
      {0, 5, 1, "0,0-640,480@0,0"},
      {26, 5, 1, "0,0-640,480@0,0"},
      {24, 5, 1, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Wipe(c.type, c.step, 32, c.not_last), c.want) << "type " << c.type << " step " << c.step;
  EXPECT_EQ(Wipe(12, 3, 0), "0,0-640,480@0,0");  // no length: everything at once
  EXPECT_EQ(xfade_Calc_Fade_Length(0), 32);
  EXPECT_EQ(xfade_Calc_Fade_Length(1), 1);
  EXPECT_EQ(xfade_Calc_Fade_Length(2), 16);
  EXPECT_EQ(xfade_Calc_Fade_Length(9), 32);
}

// Fades over a canvas, dirty lists and platform video on the recording host.
class Fades : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    xio_Reset_Module();
    ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
    ASSERT_EQ(xdirty_Create_Dirty_List_Module(16), 1);
    host_.on_video_lock = [this] {
      xvesa_Set_Video_Buffer(surface_.data());
      xvesa_Set_Platform_Pitch(640);
    };
    ASSERT_EQ(xvesa_Create_Vesa_Module(VARNEL_MODE_VESA), 1);
    xcursor_Create_Cursor_Module();
    view_ = xview_Get_Current_View();
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    xcursor_Destroy_Cursor_Module();
    xvesa_Destroy_VESA_Module();
    xdirty_Destroy_Dirty_List_Module();
    xcanvas_Destroy_Canvas_Module();
    VarnelHosted::TearDown();
  }
  // Runs the task stack until it is empty; returns the steps.
  int RunAll() {
    int steps = 0;
    for (int frame = 0; frame < 200 && !varnel_task_stack_empty(); ++frame) {
      host_.now_us += 20000;
      steps += varnel_task_run_frame();
    }
    return steps;
  }
  uint8_t Red(int index) { return xpal_Palette_Entry(xpal_Get_Screen_Palette(), (int16_t)index)[0]; }
  std::vector<uint8_t> surface_ = std::vector<uint8_t>(640 * 480, 0);
  VarnelView* view_ = nullptr;
};

TEST_F(Fades, PaletteKind2DarkensCutsAndComesBack) {
  xpal_Set_Screen_RGB(0, 255, 63, 0, 0);
  xfade_Set_Fade_Color(0, 0, 0);
  xfade_Start_Color_Fade(2, 0, 16, 0, 0);
  const int want[] = {63, 56, 48, 40, 32, 24, 16, 8};  // factors 1, 32, 64 ... 224 towards black
  int presents = host_.calls[31];
  for (int step = 0; step < 8; ++step) {
    xfade_Fade_To_Video_Palette(0, 0);
    EXPECT_EQ(Red(7), want[step]) << step;
  }
  EXPECT_EQ(host_.calls[31], presents);
  xfade_Fade_To_Video_Palette(0, 0);  // step 8: one frame presented, then factor 1 from black
  EXPECT_EQ(host_.calls[31], presents + 1);
  EXPECT_EQ(Red(7), 0);
  for (int step = 9; step <= 16; ++step) xfade_Fade_To_Video_Palette(0, 0);
  EXPECT_EQ(Red(7), 63);
  EXPECT_EQ(xfade_Get_Fade()->palette_kind, 0);
  xfade_Fade_To_Video_Palette(0, 0);  // nothing more
  EXPECT_EQ(host_.calls[31], presents + 1);
}

// What each palette fade shows, step by step, on a colour of the picture:
// out to the fade colour, in from it, out and back in, and from the source
// palette to the destination (here the same, so the picture holds); the
// delay's frame sends no palette.
TEST_F(Fades, EachPaletteFadeKindTakesThePictureToAndFromItsColour) {
  using Rgb = std::vector<int>;
  const Rgb picture = {0, 40, 60}, colour = {63, 10, 0};
  auto shown = [] {
    const uint8_t* e = xpal_Palette_Entry(xpal_Get_Screen_Palette(), 7);
    return Rgb{e[0], e[1], e[2]};
  };
  struct Case {
    int16_t kind;
    int middle_is_colour;  // the third of five steps shows the fade colour alone
    Rgb last;              // what the last step leaves
    int red_rises;         // 1: the red climbs towards the colour over the first steps; -1 falls; 0 holds
  } cases[] = {
      {3, 0, colour, 1},
      {4, 0, picture, -1},
      {2, 1, picture, 1},
      {5, 0, picture, 0},
  };
  xfade_Set_Fade_Color(63, 10, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    xpal_Set_Screen_RGB(7, 7, 0, 40, 60);
    xfade_Start_Color_Fade(c.kind, 0, 4, 1, 0);
    xfade_Fade_To_Video_Palette(0, 0);  // the delay counts down: the picture as it is
    EXPECT_EQ(shown(), picture);
    std::vector<Rgb> steps;
    for (int step = 0; step <= 4; ++step) {
      xfade_Fade_To_Video_Palette(0, 0);
      steps.push_back(shown());
    }
    EXPECT_EQ(steps.back(), c.last);
    if (c.middle_is_colour) {
      EXPECT_EQ(steps[2], colour);
    }
    for (int step = 1; step < 3; ++step) {
      const int rise = steps[step][0] - steps[step - 1][0];
      EXPECT_EQ(rise > 0 ? 1 : rise < 0 ? -1 : 0, c.red_rises) << step;
    }
    if (c.red_rises == 0) {
      for (const Rgb& rgb : steps) EXPECT_EQ(rgb, picture);
    }
    EXPECT_EQ(xfade_Get_Fade()->palette_kind, 0);
  }
}

TEST_F(Fades, DelayCountsDownOncePerPushedTask) {
  xfade_Start_Full_Fade(12, 0, 0, 2, 0);
  VarnelRect screen{0, 0, 480, 640};
  for (int task = 0; task < 3; ++task) {
    ASSERT_EQ(xfade_Push_Fade_To_Video_Screen_Task(&screen, 0, 0, 0), 1);
    RunAll();
    EXPECT_EQ(xfade_Get_Fade()->full_step, task == 2 ? 1 : 0) << task;
    EXPECT_EQ(xfade_Get_Fade()->full_delay, task == 0 ? 1 : 0) << task;
  }
}

TEST_F(Fades, SynchronousFullFadeLocksTheViewUntilItsEnd) {
  view_->view_time = 100;
  xfade_Get_Fade()->slot_type[2] = 13;
  xfade_Start_Full_Fade(2, 0, 0, 0, 1);
  int32_t end = 0, start = 0;
  xfade_Calc_Fade_Lock_Time(&end, &start);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(end, 116);
  EXPECT_EQ(xfade_Get_Fade()->slot_type[2], 0);  // the full fade replaces the view wipes
  int presents = host_.calls[31];
  VarnelRect screen{0, 0, 480, 640};
  ASSERT_EQ(xfade_Push_Fade_To_Video_Screen_Task(&screen, 0, 0, 0), 1);
  int frames = 0;
  while (!varnel_task_stack_empty() && frames < 100) {
    host_.now_us += 20000;
    varnel_task_run_frame();
    ++frames;
  }
  EXPECT_TRUE(varnel_task_stack_empty());
  // Type 2 presents at its middle step and on the last frame; the fade ran
  // steps 0 to 16 and ended.
  EXPECT_EQ(xfade_Get_Fade()->full_type, 0);
  EXPECT_EQ(host_.calls[31] - presents, 2);
  EXPECT_GE(frames, 2);
}

TEST_F(Fades, SynchronousViewWipeLocksForItsOwnLength) {
  // A synchronous view wipe reaching past the lock holds the view for its
  // own length, whatever the last full-screen fade left in the record.
  struct Case {
    const char* what;
    int16_t type, delay, sync, full_length;
    int32_t end;
  } cases[] = {
      {"synchronous wipe of 32 steps after a full fade of 16", 12, 0, 1, 16, 132},
      {"a one-step wipe locks for one frame", 1, 0, 1, 16, 101},
      {"no full fade yet: still its own length", 12, 0, 1, 0, 132},
      {"not synchronous: no lock", 12, 0, 0, 16, 100},
      {"delayed: no lock yet", 12, 1, 1, 16, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_->view_time = 100;
    xfade_Get_Fade()->full_length = c.full_length;
    xfade_Start_Fade(3, c.type, 0, 0, c.delay, c.sync);
    int32_t end = 0, start = 0;
    xfade_Calc_Fade_Lock_Time(&end, &start);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(xfade_Get_Fade()->slot_type[3], c.type);  // a view wipe is not cleared by the lock
  }
}

TEST_F(Fades, SynchronousViewWipeStepsOncePerFrameOfItsLock) {
  std::memset(xcanvas_Get_Draw_Buffer(), 9, 640 * 480);
  VarnelRect screen{0, 0, 480, 640};
  xfade_Get_Fade()->full_length = 16;
  xfade_Start_Fade(0, 12, 0, 0, 0, 1);  // wipe from the left over 32 steps
  ASSERT_EQ(xfade_Push_Fade_To_Video_Screen_Task(&screen, 0, 0, 0), 1);
  RunAll();
  EXPECT_TRUE(varnel_task_stack_empty());
  // All 33 steps ran during the lock, which ended the wipe; the last one
  // copied the whole width.
  EXPECT_EQ(xfade_Get_Fade()->slot_step[0], 33);
  EXPECT_EQ(xfade_Get_Fade()->slot_type[0], 0);
  EXPECT_EQ(surface_[240 * 640 + 639], 9);
  EXPECT_EQ(view_->refresh, 1);  // a locking task refreshes the view when it ends
}

TEST_F(Fades, ViewSlotsThatPresentResumeWithTheNextSlot) {
  // Two view frames with a one-step wipe each: every wipe presents a frame,
  // which ends the host frame; the next host frame carries on with the next
  // slot instead of starting the slots over.
  VarnelRect left{0, 0, 480, 320}, right{0, 320, 480, 640}, screen{0, 0, 480, 640};
  xview_Set_View_Frame(0, &left);
  xview_Set_View_Frame(2, &right);
  std::memset(xcanvas_Get_Draw_Buffer(), 6, 640 * 480);
  xdirty_Dirty_Rect(&screen);
  xfade_Start_Fade(0, 1, 0, 0, 0, 0);
  xfade_Start_Fade(2, 1, 0, 0, 0, 0);
  ASSERT_EQ(xfade_Push_Fade_To_Video_Screen_Task(&screen, 0, 0, 0), 1);
  const int presents = host_.calls[31];
  varnel_task_run_frame();
  EXPECT_EQ(host_.calls[31] - presents, 1);
  EXPECT_EQ(surface_[100 * 640 + 10], 6);
  EXPECT_EQ(surface_[100 * 640 + 330], 0);  // slot 2 waits for the next host frame
  EXPECT_FALSE(varnel_task_stack_empty());
  varnel_task_run_frame();
  EXPECT_EQ(host_.calls[31] - presents, 2);
  EXPECT_EQ(surface_[100 * 640 + 330], 6);
  varnel_task_run_frame();
  EXPECT_TRUE(varnel_task_stack_empty());
  // Each slot stepped once: slot 0 was not run again on the second call.
  EXPECT_EQ(xfade_Get_Fade()->slot_step[0], 1);
  EXPECT_EQ(xfade_Get_Fade()->slot_step[2], 1);
  EXPECT_EQ(host_.calls[31] - presents, 2);
}

TEST_F(Fades, FullStackRefusesThePushAndCopiesNothing) {
  static const VarnelTaskOps idle = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                     nullptr, nullptr};
  for (int i = 0; i < VARNEL_TASK_CAPACITY; ++i) ASSERT_NE(varnel_task_push(&idle), nullptr);
  EXPECT_EQ(xcanvas_Push_Fade_Screen_To_Video_Task(0), 0);
  EXPECT_EQ(host_.calls[28], 0);
}

TEST_F(Fades, DirtyChangesReachVideoThroughTheTask) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  canvas[10 * 640 + 10] = 5;
  VarnelRect dirty{0, 0, 20, 20};
  xdirty_Dirty_Rect(&dirty);
  ASSERT_EQ(xcanvas_Push_Fade_Screen_To_Video_Task(0), 1);
  RunAll();
  EXPECT_EQ(surface_[10 * 640 + 10], 5);
}

TEST_F(Fades, CursorHidesForTransitionFadesAndComesBack) {
  xfade_Start_Full_Fade(12, 0, 0, 0, 1);  // a wipe: transitional
  ASSERT_EQ(xcanvas_Push_Fade_Screen_To_Video_Task(0), 1);
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
  EXPECT_TRUE(xcursor_Is_Fade_Hidden());
  RunAll();
  EXPECT_TRUE(xcursor_Is_Cursor_Visible());
  EXPECT_FALSE(xcursor_Is_Fade_Hidden());
  EXPECT_EQ(host_.mouse_shows, (std::vector<int>{0, 1}));
  // Without a transition the cursor stays as it is.
  ASSERT_EQ(xcanvas_Push_Fade_Screen_To_Video_Task(0), 1);
  EXPECT_TRUE(xcursor_Is_Cursor_Visible());
  RunAll();
  EXPECT_EQ(host_.mouse_shows.size(), 2u);
}

}  // namespace
