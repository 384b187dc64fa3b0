// The 1998 joystick layer over the winmm emulation with a scripted source:
// calibration, the scaled axes with their dead zone and wrap, buttons and
// the hat.
#include "game98/input/joystick.h"

#include <gtest/gtest.h>

#include "game98/world/feinput.h"
#include "port/legacy/winmm_joystick.h"
#include "port/session/startup.h"

namespace {

// Stands in for the device behind the winmm emulation. Read fills in the state even when ok is 0,
// so a failing source can be told only by its return value, not by an untouched buffer.
struct Source {
  int ok = 1;
  KsInputJoystickState state = {32768, 32768, 32768, 32768, 0, 6, -1, 0, "stick"};
  static int Read(KsInputJoystickState* out, void* user) {
    *out = static_cast<Source*>(user)->state;
    return static_cast<Source*>(user)->ok;
  }
};

class Joystick : public ::testing::Test {
 protected:
  // Calibration lives in globals and runs once per slot, so ranges from an earlier test would be
  // reused without this reset.
  void SetUp() override { Joystick_ResetCalibration(); }
  void TearDown() override {
    // The installed source points at a member of this fixture and has to be removed before the
    // fixture is destroyed.
    OstrelCompat_SetJoystickSource(nullptr, nullptr);
    Joystick_ResetCalibration();
    g_joystickPollingSuppressed = 0;
  }
  void Install() { OstrelCompat_SetJoystickSource(Source::Read, &source_); }
  struct Poll {
    int32_t x, y, z;
    uint32_t buttons;
  };
  static Poll Read(int32_t slot = 0) {
    // Odd starting values make an output that the poll failed to write stand out from a genuine
    // zero.
    Poll p = {-5, -5, -5, 0xDEAD};
    Joystick_PollRawAxes(slot, &p.x, &p.y, &p.z, &p.buttons);
    return p;
  }
  Source source_;
};

TEST_F(Joystick, WithoutADeviceCalibrationIsEmptyAndThePollUnread) {
  EXPECT_EQ(Joystick_GetButtonCount(), 2) << "before any poll";
  const Poll p = Read();
  EXPECT_EQ(p.x, 32000);
  EXPECT_EQ(p.y, 32000);
  EXPECT_EQ(p.z, 32000);
  EXPECT_EQ(p.buttons, 0u);
  EXPECT_EQ(g_joyAxisRangeX, 1);
  EXPECT_EQ(g_joyAxisRangeZ, 1);
  EXPECT_EQ(g_joystickAxisCalibration.dead_zone_x, 0);
  EXPECT_EQ(Joystick_GetButtonCount(), 0);
  EXPECT_EQ(Joystick_HasPov(), 0);
  // With no devices the id equals the device count, 0. With one unreadable device it becomes 1,
  // one past the only valid index, so an id equal to the count means that nothing usable was
  // found.
  EXPECT_EQ(g_joyDeviceId[0], 0u) << "the device count";

  // A source that fails: one device that cannot be read.
  Joystick_ResetCalibration();
  source_.ok = 0;
  Install();
  EXPECT_EQ(Joystick_GetDeviceId(0), 1u);
  EXPECT_EQ(Read().x, 32000);
  EXPECT_EQ(g_joyDeviceId[0], 1u);
  EXPECT_EQ(Joystick_GetButtonCount(), 0);
}

// The centre is 32767 and the dead zone 3276, so 29491 to 36043 reads 0. One step beyond, 36044
// gives 12 at once, because the scale runs from the centre and not from the edge of the dead zone.
// Negative results come back as 16-bit wraps in a 32-bit value: 65524 is -12 and 65409 is -127.
TEST_F(Joystick, AxesScaleAroundTheCentreWithADeadZone) {
  Install();
  Read();
  EXPECT_EQ(g_joyAxisRangeX, 65535);
  EXPECT_EQ(g_joyAxisCenterX, 32767);
  EXPECT_EQ(g_joystickAxisCalibration.offset_x, -32768);
  EXPECT_EQ(g_joystickAxisCalibration.dead_zone_x, 3276);
  EXPECT_EQ(Joystick_GetButtonCount(), 6);
  struct Case {
    uint32_t position;
    int32_t value;
  } cases[] = {
      {32767, 0},     {29491, 0},     {36043, 0},     {36044, 12},
      {65535, 127},   {29490, 65524}, {0, 65409},
  };
  for (const Case& c : cases) {
    source_.state.x = source_.state.y = source_.state.z = c.position;
    const Poll p = Read();
    EXPECT_EQ(p.x, c.value) << c.position;
    EXPECT_EQ(p.y, c.value) << c.position;
    EXPECT_EQ(p.z, c.value) << c.position;
  }
}

// A hat direction d sets bit 28 + d, so direction 2 gives 1 << 30. The source's own top four
// button bits are masked off first: 0xF0000001 with a centred hat (-1) leaves just 1.
TEST_F(Joystick, ButtonsKeepTheLowBitsAndTheHatTakesTheTopFour) {
  source_.state.has_pov = 1;
  Install();
  struct Case {
    uint32_t mask;
    int32_t pov;
    uint32_t buttons;
  } cases[] = {
      {0b0110, -1, 0b0110},
      {0xF0000001u, -1, 0x1},
      {0, 0, 1u << 28},
      {0b1, 2, (1u << 30) | 1},
      {0, 3, 1u << 31},
  };
  for (const Case& c : cases) {
    source_.state.buttons = c.mask;
    source_.state.pov = c.pov;
    EXPECT_EQ(Read().buttons, c.buttons) << c.mask << " hat " << c.pov;
  }
  EXPECT_EQ(Joystick_HasPov(), 1);
}

// Each slot owns one bit of g_joystickCalibrationInitialized, hence 0b11 after both have polled.
// Both slots settle on device 0, and the button count is shared, so the slot calibrated last
// decides it.
TEST_F(Joystick, BothSlotsCalibrateAgainstTheFirstReadableDevice) {
  Install();
  Read(0);
  source_.state.button_count = 9;  // the second slot's calibration reads again
  Read(1);
  EXPECT_EQ(g_joystickCalibrationInitialized, 0b11);
  EXPECT_EQ(g_joyDeviceId[0], 0u);
  EXPECT_EQ(g_joyDeviceId[1], 0u);
  EXPECT_EQ(Joystick_GetButtonCount(), 9);
  source_.state.button_count = 3;
  Read(1);
  EXPECT_EQ(Joystick_GetButtonCount(), 9) << "calibrated once per slot";
  // Clearing the bits makes the next poll of a slot calibrate again, which is how the count of 3
  // finally gets through.
  g_joystickCalibrationInitialized = 0;  // as the port does when controllers change
  Read(1);
  EXPECT_EQ(Joystick_GetButtonCount(), 3);
}

TEST_F(Joystick, SuppressedPollingLeavesTheCachedButtons) {
  Install();
  source_.state.buttons = 0b101;
  int32_t x = 0, y = 0, z = 0;
  Joystick_PollRawAxesIfEnabled(0, &x, &y, &z);
  EXPECT_EQ(g_joystickCachedButtons, 0b101u);
  g_joystickPollingSuppressed = 1;
  source_.state.buttons = 0b010;
  source_.state.x = 65535;
  Joystick_PollRawAxesIfEnabled(0, &x, &y, &z);
  EXPECT_EQ(g_joystickCachedButtons, 0b101u);
  // The source now sits at full deflection, which an active poll would report as 127.
  EXPECT_EQ(x, 0);
}

}  // namespace
