// Whether the system cursor shows.
#include "port/input/system_cursor.h"

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "port/input/input.h"
#include "port/legacy/startup_settings.h"

using namespace vantis_test;

namespace {
class SystemCursor : public BridgeTest {};
}  // namespace

TEST_F(SystemCursor, FollowsTheDisplayCountTheGamesCursorAndThePresentation) {
  KsSystemCursor_SetDisplayCount(-1);
  EXPECT_FALSE(KsSystemCursor_Shown());
  KsSystemCursor_SetDisplayCount(0);
  EXPECT_TRUE(KsSystemCursor_Shown());
  g_SoftwareCursor = 1;
  KsSystemCursor_Refresh();
  EXPECT_FALSE(KsSystemCursor_Shown()) << "the game draws its own cursor";
  world_.pointer_suppressed = 1;
  KsSystemCursor_Refresh();
  EXPECT_TRUE(KsSystemCursor_Shown());
  KsSystemCursor_SetDisplayCount(0);
}

TEST_F(SystemCursor, ReadingThePositionStepsTheFrameOnce) {
  script_.Next().Pointer(30, 40).Click(1);
  int32_t x = 0, y = 0;
  EXPECT_EQ(KsSystemCursor_GetPosition(&x, &y), 1);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  Step();  // the port's own step for the same frame changes nothing
  uint16_t buttons = 0;
  KsInput_MousePosition(&buttons, nullptr, nullptr);
  EXPECT_EQ(buttons, 1);
}

// The position alone never counts as the game having seen a click: the
// click waits for a read of the buttons, then goes.
TEST_F(SystemCursor, ReadingThePositionLeavesAPendingClickForTheGame) {
  script_.Next().Pointer(30, 40).Click(1);
  int32_t x = 0, y = 0;
  ASSERT_EQ(KsSystemCursor_GetPosition(&x, &y), 1);
  script_.Next();  // no new click
  Step();
  uint16_t buttons = 0;
  KsInput_MousePosition(&buttons, nullptr, nullptr);
  EXPECT_EQ(buttons, 1);
  script_.Next();
  Step();
  KsInput_MousePosition(&buttons, nullptr, nullptr);
  EXPECT_EQ(buttons, 0) << "read once, the click is gone";
}
