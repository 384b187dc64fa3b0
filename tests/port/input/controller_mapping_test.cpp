// Controller models applied to hand-built controller slots: axes, the
// throttle table, actions from buttons, and the joystick the framework reads.
#include "port/input/controller_mapping.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bridge_fixture.h"
#include "port/bindings/input_actions.h"
#include "port/input/input.h"
#include "port/legacy/winmm_joystick.h"

using namespace vantis_test;

namespace {

// Bit n is gamepad button n, the same number that the digital entries of TestPadOptions use: bits
// 0, 1 and 3 fire, hold the rear view and select it.
enum : uint32_t { kSouth = 1u << 0, kEast = 1u << 1, kNorth = 1u << 3, kDpadUp = 1u << 11 };

class ControllerMapping : public BridgeTest {
 protected:
  // The bridge must be running before the profile is installed. Fly only sets flags, so gameplay
  // begins with the test's first Step.
  void SetUp() override {
    BridgeTest::SetUp();
    options_ = TestPadOptions();
    KsControllerMapping_Install(&options_);
    Fly();
  }
  OstrelControllerState& Pad(int slot, uint32_t instance) { return ConnectTestPad(&script_, slot, instance); }
  // Next frame with the pad's buttons held (edges left to the mapping).
  void Hold(int slot, uint32_t buttons) {
    // The buttons replace the whole mask, so Hold(0, 0) lets go of everything. Next comes first to
    // make this a new frame, in which the mapping can see the change.
    script_.Next();
    script_.Controller(slot).gamepad_buttons_down = buttons;
    Step();
  }

  KsControllerOptions options_;
};

}  // namespace

// Full deflection gives 127 in size on both sides: raw -32768 becomes 127 where the axis is
// inverted and -127 where it is not.
TEST_F(ControllerMapping, AxesWithDeadZoneAndInvert) {
  OstrelControllerState& pad = Pad(0, 7);
  pad.gamepad_axes[0] = 6000;     // inside the dead zone (0.18)
  pad.gamepad_axes[1] = -32768;   // full deflection, inverted
  Step();
  EXPECT_TRUE(KsControllerMapping_Present());
  EXPECT_EQ(KsControllerMapping_Axis(0), 0);
  EXPECT_EQ(KsControllerMapping_Axis(1), 127);
  EXPECT_EQ(KsControllerMapping_MenuAxis(1), 127);
  script_.Next();
  script_.Controller(0).gamepad_axes[0] = -32768;
  Step();
  EXPECT_EQ(KsControllerMapping_Axis(0), -127);
}

// Calls the conversion directly, so it needs no bridge. With layout 2, axes 4 and 5 count from 0,
// and a negative raw value gives 0; the other rows count from -32768 and give 32768 at the centre.
// A raw value 329 above that minimum is expected to give only 1, so the lowest part of the travel
// hardly moves the throttle. Inverting swaps the ends.
TEST(ControllerThrottle, PositionTable) {
  struct Case {
    int32_t raw, layout, axis, invert;
    uint16_t position;
  } cases[] = {
      {0, 2, 5, 0, 0},          {32767, 2, 5, 0, 65535}, {0, 2, 5, 1, 65535}, {32767, 2, 5, 1, 0},
      {-32768, 2, 4, 0, 0},     {0, 1, 0, 0, 32768},     {-32768, 1, 0, 0, 0}, {32767, 1, 0, 0, 65535},
      {-32768 + 329, 1, 0, 0, 1}, {0, 2, 0, 0, 32768},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KsControllerMapping_ThrottlePosition(c.raw, c.layout, c.axis, c.invert), c.position)
        << c.raw << " layout " << c.layout << " axis " << c.axis << " invert " << c.invert;
}

// The first step sees north already down and must send nothing. Only after a frame without it does
// a press give 50, the code of view_rear.
TEST_F(ControllerMapping, AButtonHeldAtConnectWaitsForItsRelease) {
  Pad(0, 7).gamepad_buttons_down = kNorth;
  Step();
  EXPECT_TRUE(DrainFlight().empty());
  Hold(0, 0);
  Hold(0, kNorth);
  EXPECT_EQ(DrainFlight(), (std::vector<int>{50}));
}

// Slot 0 holds instance 9 and slot 1 instance 4, so the steering pad is chosen by instance and not
// by slot. Both then hold east: 180 is sent for the first press, and 186 only when the second pad
// lets go as well.
TEST_F(ControllerMapping, TwoPadsOfOneModelBothActAndTheLowerInstanceSteers) {
  Pad(0, 9).gamepad_axes[0] = 32767;
  Pad(1, 4).gamepad_axes[0] = -32768;
  Step();
  EXPECT_EQ(KsControllerMapping_Axis(0), -127) << "instance 4 steers";
  EXPECT_EQ(KsControllerMapping_AnalogInstance(kTestPadGuid), 4u);
  script_.Next();
  script_.Controller(0).gamepad_buttons_down = kEast;
  Step();
  script_.Next();
  script_.Controller(1).gamepad_buttons_down = kEast;
  Step();
  EXPECT_EQ(DrainFlight(), (std::vector<int>{180})) << "one hold for both pads";
  script_.Next();
  script_.Controller(0).gamepad_buttons_down = 0;
  Step();
  EXPECT_TRUE(DrainFlight().empty());
  script_.Next();
  script_.Controller(1).gamepad_buttons_down = 0;
  Step();
  EXPECT_EQ(DrainFlight(), (std::vector<int>{186}));
}

// South sets bit 0 of the modifiers and sends no code, so east's 180 is the only one. After the
// focus returns, the buttons still down must be released before they act again.
TEST_F(ControllerMapping, LosingFocusClearsHoldsWithoutReleaseCodes) {
  Pad(0, 7);
  Step();
  Hold(0, kEast | kSouth);
  EXPECT_EQ(DrainFlight(), (std::vector<int>{180}));
  EXPECT_EQ(KsControllerMapping_Modifiers() & 1, 1);
  script_.Next().Focus(false);
  Step();
  EXPECT_EQ(KsControllerMapping_Modifiers(), 0);
  script_.Next().Focus(true);
  Step();
  EXPECT_TRUE(DrainFlight().empty()) << "no release code, and the held buttons do nothing";
  Hold(0, 0);
  Hold(0, kEast);
  EXPECT_EQ(DrainFlight(), (std::vector<int>{180}));
}

// Entry 1 is the action on the held east button. No Step lies between the install and the drain,
// so the release code 186 must arrive without a new frame.
TEST_F(ControllerMapping, ReplacingTheProfileReleasesHeldActions) {
  Pad(0, 7);
  Step();
  Hold(0, kEast);
  EXPECT_EQ(DrainFlight(), (std::vector<int>{180}));
  KsControllerOptions changed = options_;
  changed.models[0].profile.digital[1].action = KsInputActions_FromName("hold_view_forward");
  KsControllerMapping_Install(&changed);
  EXPECT_EQ(DrainFlight(), (std::vector<int>{186}));
}

// The stick's y is deflected at first, so the hat must not override it; once the stick is centred,
// the same held hat moves y to -128.
TEST_F(ControllerMapping, TheFrameworkJoystickReadsMenuAxesButtonsAndHat) {
  OstrelControllerState& pad = Pad(0, 7);
  pad.gamepad_axes[1] = -32768;  // pitch: inverted to 127
  pad.gamepad_axes[5] = 32767;   // throttle
  Step();
  Hold(0, kSouth | kDpadUp);
  int32_t x = 0, y = 0, z = 0;
  uint32_t buttons = KsInput_JoystickRead(&x, &y, &z, 0);
  EXPECT_EQ(x, 0) << "the hat leaves a centred x alone unless left or right";
  EXPECT_EQ(y, 127);
  EXPECT_EQ(z, 127);
  // Bit 0 is south and bit 28 the hat's up direction, so the hat shows among the buttons as well
  // as in the axes.
  EXPECT_EQ(buttons, 1u | (1u << 28)) << "south and the hat up";
  EXPECT_EQ(KsInput_JoystickRead(&x, &y, &z, 1), 0u);
  EXPECT_EQ(x, 32000) << "only joystick 0 exists";
  KsInputJoystickState state;
  EXPECT_EQ(KsInput_JoystickSource(&state, nullptr), 1);
  EXPECT_EQ(state.pov, 0);
  script_.Next();
  script_.Controller(0).gamepad_axes[1] = 0;
  Step();
  KsInput_JoystickRead(&x, &y, &z, 0);
  EXPECT_EQ(y, -128) << "a centred y takes the hat: up";
}
