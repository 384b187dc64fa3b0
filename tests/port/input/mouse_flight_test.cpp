// Mouse flight with the configuration loaded: the mouse capture with
// Ctrl+Alt+M and clicks, relative mode and its failure, the system cursor,
// and the motion turned into yaw and pitch in both modes. Relative mode needs
// a window, so most of these run with the engine library started.
#include "port/input/mouse_flight.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "bridge_fixture.h"
#include "ostrel/platform/window.h"
#include "port/config/config.h"
#include "port/input/flight_controls.h"
#include "port/input/input.h"
#include "port/input/input_capture.h"
#include "port/input/system_cursor.h"
#include "port/world/time.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

enum : int { kM = 16 };
constexpr uint16_t kCtrlAlt = OSTREL_MOD_CTRL | OSTREL_MOD_ALT;

class MouseFlightBase : public MouseFlightBridgeTest {
 protected:
  // Fails the test when the sample is refused, but still returns one with defined values, mode -1
  // and both axes at 0; an ASSERT cannot be used in a method that returns a value.
  KsMouseSample Sample() {
    KsMouseSample s = {-1, 0, 0};
    EXPECT_TRUE(KsMouseFlight_Sample(&s));
    return s;
  }
};

class MouseCapture : public MouseFlightBase {};

class ClassicMouse : public MouseFlightBase {
 protected:
  std::string Settings() override { return "  mouse_flight: true\n  mouse_mode: classic\n"; }
};

class StickMouse : public MouseFlightBase {};

class MouseWithoutWindow : public MouseFlightBase {
 protected:
  // Without a window relative mode cannot start, which is how the test gets a capture that fails.
  bool WithWindow() override { return false; }
};

}  // namespace

TEST_F(MouseCapture, CtrlAltMReleasesAndRecapturesAndAClickInThePictureRecapturesWithoutFiring) {
  EnterMouseFlight();
  script_.Next().Press(kM, kCtrlAlt);
  Step();
  EXPECT_FALSE(Ostrel_RelativeMouseMode());
  EXPECT_TRUE(KsInputCapture_MouseReleased());
  EXPECT_TRUE(KsSystemCursor_Shown()) << "the released mouse must be visible";
  script_.Next().Release(kM, kCtrlAlt);
  Step();
  script_.Next().Press(kM, kCtrlAlt);
  Step();
  // The capture is not taken in the frame of the key, so one more frame without input has to pass
  // before the check.
  script_.Next();
  Step();
  EXPECT_TRUE(Ostrel_RelativeMouseMode()) << "pressed again: captured again";

  script_.Next().Release(kM);
  Step();
  script_.Next().Press(kM, kCtrlAlt);
  Step();
  ASSERT_FALSE(Ostrel_RelativeMouseMode());
  // The button goes down and stays down, so it is still held when the controls are read: the 0
  // below shows that the recapturing press is kept from firing. The release and new press after it
  // set bit 0.
  script_.Next().Pointer(100, 100).ButtonDown(1);
  Step();
  script_.Next();
  Step();
  EXPECT_TRUE(Ostrel_RelativeMouseMode());
  KsLocalControls controls;
  KsFlightControls_ReadLocal(&controls);
  EXPECT_EQ(controls.buttons, 0u) << "the click that recaptured does not fire";
  script_.Next().ButtonUp(1);
  Step();
  script_.Next().ButtonDown(1);
  Step();
  KsFlightControls_ReadLocal(&controls);
  EXPECT_EQ(controls.buttons & 1u, 1u);
}

TEST_F(MouseCapture, PausingReleasesRelativeModeAndUnpausingTakesItBack) {
  EnterMouseFlight();
  world_.paused = 1;
  script_.Next();
  Step();
  EXPECT_FALSE(Ostrel_RelativeMouseMode());
  world_.paused = 0;
  script_.Next();
  Step();
  script_.Next();
  Step();
  EXPECT_TRUE(Ostrel_RelativeMouseMode());
}

TEST_F(MouseCapture, ChangedMouseSettingsDoNotCaptureInTheSameFrame) {
  UpdateSettings("  mouse_flight: false\n");
  Fly();
  Step();
  script_.Next();
  Step();
  ASSERT_FALSE(Ostrel_RelativeMouseMode());
  UpdateSettings("  mouse_flight: true\n  mouse_sensitivity: 7\n");
  script_.Next();
  Step();
  EXPECT_FALSE(Ostrel_RelativeMouseMode());
  script_.Next();
  Step();
  EXPECT_TRUE(Ostrel_RelativeMouseMode());
}

TEST_F(MouseWithoutWindow, AFailedCaptureIsReportedOnceAndRetriedWithCtrlAltM) {
  LogCapture log;
  Fly();
  Step();
  // With the frame before, four frames pass in flight, yet the message stays at one: a failed
  // capture counts as a released mouse and is not tried again frame after frame.
  for (int i = 0; i < 3; i++) {
    script_.Next();
    Step();
  }
  EXPECT_EQ(log.Count("Cannot capture flight mouse; retry with Ctrl+Alt+M"), 1);
  EXPECT_TRUE(KsInputCapture_MouseReleased());
  EXPECT_TRUE(KsSystemCursor_Shown());
  KsMouseSample sample;
  EXPECT_FALSE(KsMouseFlight_Sample(&sample));
  script_.Next().Press(kM, kCtrlAlt);
  Step();
  EXPECT_EQ(log.Count("Cannot capture flight mouse; retry with Ctrl+Alt+M"), 1) << "not in the frame of the key";
  script_.Next();
  Step();
  EXPECT_EQ(log.Count("Cannot capture flight mouse; retry with Ctrl+Alt+M"), 2) << "the key retried";
}

TEST_F(ClassicMouse, MotionOverTimeBecomesATurnRate) {
  EnterMouseFlight();
  Move(10, 0);
  EXPECT_EQ(Sample().x, 40) << "10 units in 16 ms at sensitivity 5";
  // Motion and time are both summed until the sample: 5 + 5 units over 8 + 8 ms is again 10 units
  // in 16 ms. Adding the two frames' rates would give 80.
  Move(5, 0, 8000);
  Move(5, 0, 8000);
  KsMouseSample s = Sample();
  EXPECT_EQ(s.mode, KS_MOUSE_MODE_CLASSIC);
  EXPECT_EQ(s.x, 40) << "the same motion over two 8 ms frames";
  // At 4 a unit this would be 4000, so both axes stop at their limits, which differ: 191 for yaw
  // and 127 for pitch.
  Move(1000, -1000);
  s = Sample();
  EXPECT_EQ(s.x, 191);
  EXPECT_EQ(s.y, 127) << "moving up pitches up with invert off";
  // The first 10 units are dropped with the gap too. Kept, 20 units over 316 ms would still give 4
  // at the rate above, not 0.
  Move(10, 0);
  Move(10, 0, 300000);
  EXPECT_EQ(Sample().x, 0) << "a gap over 250 ms discards the motion";
  int32_t hx, hy;
  EXPECT_FALSE(KsMouseFlight_GetHudMarker(&hx, &hy));
}

TEST_F(ClassicMouse, RemaindersCarryBetweenSamples) {
  UpdateSettings("  mouse_flight: true\n  mouse_mode: classic\n  mouse_sensitivity: 1\n");
  EnterMouseFlight();
  int sum = 0;
  for (int i = 0; i < 8; i++) {
    Move(1, 0);
    // Samples are whole numbers, so a quarter unit would be lost in each frame if the fraction
    // were not carried to the next sample.
    sum += Sample().x;
  }
  EXPECT_EQ(sum, 2) << "a quarter unit a frame";
}

TEST_F(StickMouse, TheStickStaysWhereItIsMoved) {
  EnterMouseFlight();
  Move(100, -10);
  KsMouseSample s = Sample();
  EXPECT_EQ(s.mode, KS_MOUSE_MODE_VIRTUAL_STICK);
  EXPECT_EQ(s.x, 50);
  EXPECT_EQ(s.y, 5);
  Move(0, 0);
  EXPECT_EQ(Sample().x, 50) << "no motion, no change";
  int32_t hx = 0, hy = 0;
  EXPECT_TRUE(KsMouseFlight_GetHudMarker(&hx, &hy));
  EXPECT_EQ(hx, 50);
  Move(-100, 10);
  EXPECT_EQ(Sample().x, 0);
  // The frame itself is on time; the clock moves on 150 ms before the sample is read, and that
  // wait is the gap. Kept, the motion would give 50.
  Move(100, 0);
  KsTime_AdvanceHostClock(150000);
  EXPECT_EQ(Sample().x, 0) << "a gap over 100 ms discards the motion";
}

TEST_F(StickMouse, HugeMotionPinsTheStickAndANaNLeavesItWhereItIs) {
  EnterMouseFlight();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float dx, dy;
    int32_t x, y;
  } cases[] = {
      {3e9f, 3e9f, 127, -127}, {nan, nan, 127, -127}, {-inf, -inf, -127, 127}, {nan, 20, -127, 117}};
  // The cases share one stick and depend on their order: the NaN row keeps the 127, -127 of the
  // row before, and the last row keeps x at -127 while y drops from 127 by half of 20 to 117. NaN
  // on one axis does not stop the other.
  for (const Case& c : cases) {
    Move(c.dx, c.dy);
    KsMouseSample s = Sample();
    EXPECT_EQ(s.x, c.x) << c.dx;
    EXPECT_EQ(s.y, c.y) << c.dy;
  }
}

TEST_F(StickMouse, MouseButtonsFireAndQueueCommands) {
  EnterMouseFlight();
  script_.Next().Click(1 | 2 | 8);
  Step();
  EXPECT_EQ(KsMouseFlight_ReadButtons(), 1) << "a left click within one frame";
  EXPECT_EQ(DrainFlight(), (std::vector<int>{114, 46}));
}
