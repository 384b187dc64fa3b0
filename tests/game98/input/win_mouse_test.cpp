// The 1998 Windows mouse over the input bridge with a scripted pointer: the
// virtual position moved and clamped, scaled reads, button edges collected
// until read, and the quit request.
#include "game98/input/win_mouse.h"

#include <gtest/gtest.h>

#include "ostrel/platform/core.h"
#include "port/input/input.h"
#include "port/input/system_cursor.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "support/input_services_stand_in.h"
#include "support/input_snapshots.h"
#include "support/ostrel_fixture.h"
#include "varnel/xerror.h"

namespace {

// The snapshot callback takes no user argument, so the running fixture's script is reached through
// this pointer. It is valid only between SetUp and TearDown.
const vantis_test::SnapshotScript* g_script;
const OstrelInputSnapshot* ScriptSnapshot() { return g_script ? g_script->get() : nullptr; }
// Scene and window coordinates are made equal, so the expected positions below need no conversion.
int SceneIsWindow(const OstrelInputSnapshot* s, int32_t* x, int32_t* y) {
  *x = s->pointer_x;
  *y = s->pointer_y;
  return 1;
}
WinMousePoint g_warped;
void RecordWarp(int32_t x, int32_t y) { g_warped = {x, y}; }

class WinMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    g_script = &script_;
    KsInputServices services = vantis_test::QuietInputServices();
    services.snapshot = ScriptSnapshot;
    services.mouse_to_scene = SceneIsWindow;
    services.warp_scene = RecordWarp;
    // The services go in before the reset and the first position, because setting the position
    // warps the pointer through RecordWarp; the first test reads that warp back as 100.
    KsInput_SetServices(&services);
    KsInput_Reset();
    WinMouse_SetPosition(100, 100);
  }
  void TearDown() override {
    KsInput_Reset();
    g_script = nullptr;
    // Scale, upper limit, quit flag and cursor state are globals that single tests change, so each
    // is put back for the next one.
    g_winMouseScaleX = g_winMouseScaleY = 1;
    g_winMouseMinY = 0;
    g_quitRequested = 0;
    g_SoftwareCursor = 0;
    KsSystemCursor_SetDisplayCount(0);
    KsInput_SetServices(nullptr);
    xerror_Clear_Varnel_Exit();
    vantis_test::ResetOstrelState();
  }
  void Move(int32_t x, int32_t y, uint32_t buttons = 0) {
    script_.Next().Pointer(x, y);
    script_.mutable_snapshot()->buttons_down = buttons;
  }
  vantis_test::SnapshotScript script_;
};

// Reads add the pointer's movement to a virtual position and then clamp it. From (130, 90), a move
// to (900, 10) would give (900, 10), held to x 640 and the minimum y 50. The next move, to (800,
// 20), is -100 and +10 from the last pointer, which gives (540, 60).
TEST_F(WinMouse, TheVirtualPositionFollowsThePointerInsideItsLimits) {
  EXPECT_EQ(g_warped.x, 100);
  Move(100, 100);
  int32_t buttons = -1, x = 0, y = 0;
  WinMouse_GetPositionAndButtons(&buttons, &x, &y);
  Move(130, 90);
  WinMouse_GetPositionAndButtons(&buttons, &x, &y);
  EXPECT_EQ(x, 130);
  EXPECT_EQ(y, 90);
  EXPECT_EQ(buttons, 0);
  g_winMouseMinY = 50;
  Move(900, 10);
  WinMouse_GetPositionAndButtons(&buttons, &x, &y);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 50);
  Move(800, 20);
  WinMouse_GetPositionAndButtons(&buttons, &x, &y);
  EXPECT_EQ(x, 540) << "moved back by the pointer's movement, not to the pointer";
  EXPECT_EQ(y, 60);

  // The scale applies to what is reported and not to the stored position: +5 and +2 make it (545,
  // 62), read as (1090, 186) with deltas 10 and 6.
  g_winMouseScaleX = 2;
  g_winMouseScaleY = 3;
  int32_t dx = 0, dy = 0;
  Move(805, 22);
  WinMouse_PollState(&x, &y, &dx, &dy, nullptr, nullptr, nullptr);
  EXPECT_EQ(x, 545 * 2);
  EXPECT_EQ(y, 62 * 3);
  EXPECT_EQ(dx, 5 * 2);
  EXPECT_EQ(dy, 2 * 3);
}

// Host bits 0, 2 and 1 map to the game's buttons 0, 1 and 2, so the host's middle button, mask 2,
// comes back as 0b100. Down is the current state, while pressed and released gather edges that a
// read hands over and clears.
TEST_F(WinMouse, PressesAndReleasesCollectUntilRead) {
  uint8_t down[3], pressed[3], released[3];
  int32_t x, y, dx, dy;
  // The bridge withholds a button already held in its first frame, so the
  // script starts with every button up.
  Move(100, 100);
  WinMouse_PollState(&x, &y, &dx, &dy, down, pressed, released);
  Move(100, 100, 1);  // host left
  WinMouse_PollState(&x, &y, &dx, &dy, down, pressed, released);
  EXPECT_EQ(down[0], 1);
  EXPECT_EQ(pressed[0], 1);
  EXPECT_EQ(released[0], 0);
  // Left goes up in the same frame as right goes down, so one read has to report both edges.
  Move(100, 100, 4);  // host right: the game's second button
  WinMouse_PollState(&x, &y, &dx, &dy, down, pressed, released);
  EXPECT_EQ(down[0], 0);
  EXPECT_EQ(down[1], 1);
  EXPECT_EQ(pressed[0], 0) << "cleared by the read before";
  EXPECT_EQ(pressed[1], 1);
  EXPECT_EQ(released[0], 1);
  int32_t buttons = 0;
  Move(100, 100, 2);  // host middle
  // This read returns only the mask, yet it consumes the edges too: the middle press and the right
  // release are both gone from the globals afterwards.
  WinMouse_GetPositionAndButtons(&buttons, &x, &y);
  EXPECT_EQ(buttons, 0b100);
  EXPECT_EQ(g_winMousePressed[2], 0) << "read and cleared";
  EXPECT_EQ(g_winMouseReleased[1], 0);
}

TEST_F(WinMouse, ACloseRequestEndsTheFrameworkScreen) {
  Ostrel_RequestQuit();
  // Sentinel values show that the read returns on a close request before it writes the position.
  int32_t buttons = 7, x = 7, y = 7;
  WinMouse_GetPositionAndButtons(&buttons, &x, &y);
  EXPECT_EQ(g_quitRequested, 1);
  EXPECT_EQ(xerror_Is_Varnel_Exit(), 1);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 0);
  EXPECT_EQ(x, 7) << "nothing else happens";
}

// Windows shows the cursor while its display count is 0 or more, so the drop to -1 hides it. With
// the software cursor flag set the count is not touched, which keeps later show and hide calls
// balanced.
TEST_F(WinMouse, HidingTheCursorLeavesASoftwareCursorAlone) {
  g_SoftwareCursor = 1;
  WinMouse_HideSystemCursor();
  EXPECT_EQ(KsSystemCursor_DisplayCount(), 0);
  g_SoftwareCursor = 0;
  WinMouse_HideSystemCursor();
  EXPECT_EQ(KsSystemCursor_DisplayCount(), -1);
}

}  // namespace
