#include "varnel/xio.h"

#include <gtest/gtest.h>

#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xjoy.h"
#include "varnel_test_fixture.h"

namespace {

class DeviceInput : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    xio_Reset_Module();
    xcursor_Create_Cursor_Module();
  }
  void TearDown() override {
    xio_Reset_Module();
    xcursor_Destroy_Cursor_Module();
    VarnelHosted::TearDown();
  }
  // One fast poll after `ticks` ticks of host time.
  void Fast(uint32_t ticks = 1) {
    host_.now_us += ticks * VARNEL_TICK_US;
    xio_Poll_Fast_Input();
  }
  void Move(int16_t dx, int16_t dy) {
    host_.mouse_dx = dx;
    host_.mouse_dy = dy;
  }
};

TEST_F(DeviceInput, ClickBetweenPollsIsReportedAtThePressedPosition) {
  xio_Create_IO_Module();
  Move(50, 40);
  host_.mouse_buttons = 1;
  Fast();
  Move(30, 0);
  host_.mouse_buttons = 0;
  Fast();
  xio_Poll_Input();
  EXPECT_EQ(xio_Left_Button(), 1);
  EXPECT_EQ(xio_Mouse_X(), 50);
  EXPECT_EQ(xio_Mouse_Y(), 40);
  EXPECT_EQ(xio_Any_Button_Release(), 0);
  xio_Poll_Input();
  EXPECT_EQ(xio_Any_Button(), 0);
  EXPECT_EQ(xio_Left_Button_Release(), 1);
  EXPECT_EQ(xio_Mouse_X(), 80);  // the live pointer
  EXPECT_TRUE(xio_Mouse_Moved());
  xio_Poll_Input();
  EXPECT_EQ(xio_Any_Button_Release(), 0);
}

TEST_F(DeviceInput, HeldButtonIsDownAtEveryPollAndReleasedOnce) {
  xio_Create_IO_Module();
  host_.mouse_buttons = 2;
  for (int i = 0; i < 3; ++i) {
    Fast();
    xio_Poll_Input();
    EXPECT_EQ(xio_Right_Button(), 2) << i;
    EXPECT_EQ(xio_Any_Button_Release(), 0) << i;
    EXPECT_EQ(xio_Button_Changed(), i == 0) << i;
  }
  host_.mouse_buttons = 0;
  Fast();
  xio_Poll_Input();
  EXPECT_EQ(xio_Any_Button(), 0);
  EXPECT_EQ(xio_Right_Button_Release(), 2);
  Fast();
  xio_Poll_Input();
  EXPECT_EQ(xio_Any_Button_Release(), 0);
}

TEST_F(DeviceInput, KeysWaitForTheButtonsToBeUpForAWholePoll) {
  xio_Create_IO_Module();
  host_.mouse_buttons = 1;
  host_.keys = {'a'};
  Fast();
  xio_Poll_Input();
  EXPECT_EQ(xio_Get_Free_Key(), 0);
  host_.mouse_buttons = 0;
  Fast();
  xio_Poll_Input();  // released at this poll: the previous poll had it down
  EXPECT_EQ(xio_Get_Free_Key(), 0);
  Fast();
  xio_Poll_Input();
  EXPECT_EQ(xio_Get_Free_Key(), 'a');
  EXPECT_TRUE(host_.keys.empty());
}

TEST_F(DeviceInput, KeyCodesRepeatsAndTakenKeys) {
  xio_Create_IO_Module();
  host_.keys = {0x1E61, 0x1E61, 0x1E61, 0x4800};
  // Three presses of one key waiting together are three keys, one a poll
  // (the host has coalesced the system's auto-repeat already).
  for (size_t left : {3u, 2u, 1u}) {
    xio_Poll_Input();
    EXPECT_EQ(xio_Get_Free_Key(), 0x61);  // the character's low byte
    EXPECT_EQ(host_.keys.size(), left);
  }
  EXPECT_TRUE(xio_Input_Changed());
  EXPECT_EQ(xio_Get_Key(), 0x61);
  EXPECT_TRUE(xio_Is_Key_Taken());
  xio_Poll_Input();  // an extended key: the scan code in the high byte
  EXPECT_EQ(xio_Get_Free_Key(), 0x4800);
  EXPECT_FALSE(xio_Is_Key_Taken());
  xio_Get_Key();
  xio_Poll_Input();  // nothing pending: the taken key is cleared
  EXPECT_EQ(xio_Get_Free_Key(), 0);
  host_.keys = {'x'};
  EXPECT_EQ(xio_Test_Key(), 'x');
  EXPECT_EQ(xio_Wait_For_Key(), 'x');
  // A 0 read is followed by the extended key's scan code.
  host_.keys = {0, 0x3B, 'z'};
  EXPECT_EQ(xio_Wait_For_Key(), 0x3B00);
  EXPECT_EQ(xio_Wait_Key(), 'z');
  EXPECT_EQ(xio_Get_Free_Key(), 0x3B00);  // Wait_Key leaves the current key alone
}

TEST_F(DeviceInput, WaitingOnAnEmptyQueueGivesNoKey) {
  xio_Create_IO_Module();
  EXPECT_EQ(xio_Wait_For_Key(), 0);
  EXPECT_EQ(xio_Get_Free_Key(), 0);
  EXPECT_EQ(xio_Wait_Key(), 0);
  // An extended key's 0 with no scan code after it is no key either.
  host_.keys = {0};
  EXPECT_EQ(xio_Wait_Key(), 0);
  // A host that says "none" while claiming a pending key gives no key at the poll.
  host_.MutableTable().key_pending = [](void*) { return (int)'p'; };
  ASSERT_EQ(varnel_set_host(host_.Table()), 1);
  xio_Poll_Input();
  EXPECT_EQ(xio_Get_Free_Key(), 0);
  // Without a host the reads give no key as well.
  varnel_clear_host();
  EXPECT_EQ(xio_Wait_For_Key(), 0);
  EXPECT_EQ(xio_Wait_Key(), 0);
}

TEST_F(DeviceInput, EnterAndEscapeKeys) {
  xio_Create_IO_Module();
  host_.keys = {13};
  xio_Poll_Input();
  EXPECT_EQ(xio_Get_Free_Key(), 13);  // keys are not buttons yet
  EXPECT_EQ(xio_Any_Button(), 0);
  xio_Set_Key_Buttons();
  host_.keys = {13};
  xio_Poll_Input();
  EXPECT_EQ(xio_Get_Free_Key(), 0);
  EXPECT_EQ(xio_Right_Button(), 2);  // Enter counts as the right button for this poll
  Fast();
  xio_Poll_Input();
  EXPECT_EQ(xio_Right_Button_Release(), 2);

  xerror_Set_Varnel_Escape(42);
  host_.keys = {27};
  Fast();
  xio_Poll_Input();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 42);

}

TEST_F(DeviceInput, InsertPausesAndDeleteRunsOneFrame) {
  xio_Create_IO_Module();
  VarnelView* view = xview_Get_Current_View();
  ASSERT_NE(view, nullptr);
  host_.keys = {VARNEL_KEY_INSERT};
  xio_Poll_Input();
  EXPECT_TRUE(view->paused);
  host_.keys = {VARNEL_KEY_DELETE};
  xio_Poll_Input();
  EXPECT_FALSE(view->paused);  // this frame runs
  xio_Poll_Input();
  EXPECT_TRUE(view->paused);  // and the next one is paused again
  xio_Poll_Input();
  EXPECT_TRUE(view->paused);
  host_.keys = {VARNEL_KEY_DELETE};
  view->paused = 0;
  xio_Poll_Input();  // not paused: Delete changes nothing
  xio_Poll_Input();
  EXPECT_FALSE(view->paused);
  host_.keys = {VARNEL_KEY_INSERT};
  xio_Poll_Input();
  host_.keys = {VARNEL_KEY_INSERT};
  xio_Poll_Input();
  EXPECT_FALSE(view->paused);
}

TEST_F(DeviceInput, MouseAndJoystickLimits) {
  host_.joysticks = 1;
  xio_Create_IO_Module();
  VarnelRect limits{0, 0, 480, 640};
  xio_Set_Mouse_Limits(&limits);
  VarnelRect back{};
  xio_Get_Mouse_Limits(&back);
  EXPECT_TRUE(xrect_Equal_Rect(&back, &limits));
  Move(2000, 2000);
  Fast();
  int16_t x, y;
  xio_Get_Live_Mouse_Position(&x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);
  // The stick is held right and down: it clamps one pixel further in.
  host_.joystick_axes[0][0] = 2000;
  host_.joystick_axes[0][1] = 2000;
  for (int i = 0; i < 6; ++i) Fast(8);
  xio_Get_Live_Mouse_Position(&x, &y);
  EXPECT_EQ(x, 638);
  EXPECT_EQ(y, 478);
  Move(-5000, -5000);
  Fast();
  xio_Get_Live_Mouse_Position(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST_F(DeviceInput, APlacedPointerMovesTheSnapshotAndTheLivePointerButNotTheHosts) {
  xio_Create_IO_Module();
  xio_Place_Mouse_Position(200, 150);
  int16_t x, y;
  xio_Get_Live_Mouse_Position(&x, &y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 150);
  EXPECT_EQ(xio_Mouse_X(), 200);
  EXPECT_EQ(xio_Mouse_Y(), 150);
  EXPECT_TRUE(host_.mouse_set_positions.empty());
  Move(5, -5);
  Fast();
  xio_Poll_Input();
  EXPECT_EQ(xio_Mouse_X(), 205) << "motion continues from there";
  EXPECT_EQ(xio_Mouse_Y(), 145);
}

TEST_F(DeviceInput, JoystickAccelerates) {
  host_.joysticks = 1;
  xio_Create_IO_Module();
  xio_Set_Mouse_Position(100, 100);
  // After the dead zone: x 100 (96 without the low bits), y -100 (-104).
  host_.joystick_axes[0][0] = 112;
  host_.joystick_axes[0][1] = -112;
  const int16_t want_x[] = {100, 100, 101, 102, 103, 105};
  const int16_t want_y[] = {100, 100, 100, 100, 99, 98};
  for (int i = 0; i < 6; ++i) {
    Fast(8);
    int16_t x, y;
    xio_Get_Live_Mouse_Position(&x, &y);
    EXPECT_EQ(x, want_x[i]) << i;
    EXPECT_EQ(y, want_y[i]) << i;
  }
  // Centred: acceleration starts again from nothing.
  host_.joystick_axes[0][0] = 10;
  host_.joystick_axes[0][1] = -10;
  Fast(8);
  host_.joystick_axes[0][0] = 112;
  Fast(8);
  Fast(8);
  int16_t x, y;
  xio_Get_Live_Mouse_Position(&x, &y);
  EXPECT_EQ(x, 105);
  // Fewer than the sample rate's ticks: the stick is not read.
  int reads = host_.calls[20];
  Fast(7);
  EXPECT_EQ(host_.calls[20], reads);
}

TEST_F(DeviceInput, JoystickButtonsAndDeadZone) {
  host_.joysticks = 2;
  EXPECT_EQ(xio_Create_IO_Module(), 2);
  host_.joystick_buttons[1] = 0x14;  // the second stick is read when two are present
  int16_t axes[3] = {};
  host_.joystick_axes[0][0] = -12;
  host_.joystick_axes[0][1] = -13;
  EXPECT_EQ(xjoy_Joystick_Read_Axes(axes, 3, 0), 0);
  EXPECT_EQ(axes[0], 0);
  EXPECT_EQ(axes[1], -1);
  EXPECT_EQ(axes[2], 0);
  Fast(8);
  xio_Poll_Input();
  EXPECT_EQ(xio_Any_Button(), 4);
  host_.joysticks = 5;
  Fast(8);
  EXPECT_EQ(xio_Is_Joystick_Input(), 2);
}

TEST_F(DeviceInput, FlushDropsPressesAndKeepsKeys) {
  xio_Create_IO_Module();
  host_.mouse_buttons = 1;
  host_.keys = {'q'};
  xio_Poll_Input();
  Fast();
  host_.mouse_buttons = 0;
  xio_Flush_Input();
  xio_Poll_Input();
  EXPECT_EQ(xio_Any_Button(), 0);
  EXPECT_EQ(xio_Any_Button_Release(), 0);
  EXPECT_EQ(xio_Get_Free_Key(), 'q');
}

TEST_F(DeviceInput, ModifiersBlinkAndSpeed) {
  xio_Create_IO_Module();
  host_.modifiers = VARNEL_MOD_LEFT_SHIFT | VARNEL_MOD_ALT | VARNEL_MOD_INSERT;
  EXPECT_FALSE(xio_Is_Shift_Key_Down());  // bits of the last poll
  xio_Poll_Input();
  EXPECT_TRUE(xio_Is_Shift_Key_Down());
  EXPECT_TRUE(xio_Is_Left_Shift_Key_Down());
  EXPECT_FALSE(xio_Is_Right_Shift_Key_Down());
  EXPECT_TRUE(xio_Is_Alt_Key_Down());
  EXPECT_TRUE(xio_Is_Insert_Key_Down());
  EXPECT_FALSE(xio_Is_Ctrl_Key_Down());
  EXPECT_EQ(xio_Blink(), 0);
  host_.now_us = 64 * VARNEL_TICK_US;
  EXPECT_EQ(xio_Blink(), 1);
  EXPECT_EQ(xio_Fast_Blink(), 0);
  EXPECT_TRUE(xio_Is_System_Fast_Enough(0x0102));
  EXPECT_FALSE(xio_Is_System_Fast_Enough(3));
  EXPECT_TRUE(xio_Is_System_Slower_Than(3));
}

TEST_F(DeviceInput, ShownCursorFollowsThePointer) {
  xio_Create_IO_Module();
  Move(17, 9);
  Fast(8);
  int16_t x, y;
  xcursor_Get_Cursor_Position(&x, &y);
  EXPECT_EQ(x, 17);
  EXPECT_EQ(y, 9);
  xcursor_Hide_Cursor();
  Move(1, 1);
  Fast(8);
  xcursor_Get_Cursor_Position(&x, &y);
  EXPECT_EQ(x, 17);
  xio_Set_Mouse_Position(5, 6);
  ASSERT_FALSE(host_.mouse_set_positions.empty());
  EXPECT_EQ(host_.mouse_set_positions.back().first, 5);
  EXPECT_EQ(host_.mouse_set_positions.back().second, 6);
}

}  // namespace
