// The frame's local flight controls: commands collected from every source,
// stick, roll and buttons, and the throttle lever's baseline and hysteresis.
#include "port/input/flight_controls.h"

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "port/bindings/input_actions.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/flight/flight_fixture.h"
#include "port/input/controller_mapping.h"

using namespace vantis_test;

namespace {

enum : int { kR = 21, kSpace = 44 };
enum : uint32_t { kSouth = 1u << 0, kNorth = 1u << 3 };

class FlightControls : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    options_ = TestPadOptions();
    KsControllerMapping_Install(&options_);
    KsKeyboardMapping mapping = {};
    mapping.bindings[mapping.count++] = {(uint16_t)kR, 0, KsInputActions_FromName("view_left_wing")};
    mapping.bindings[mapping.count++] = {(uint16_t)kSpace, 0, KsInputActions_FromName("target_roll_modifier")};
    KsKeyboardMapping_Install(&mapping);
    ConnectTestPad(&script_, 0, 3);
    Fly();
    Pilot(0);
    Step();
    script_.Next();
  }
  // Moves the right trigger so that the throttle reads about the given
  // position, steps, and samples the lever.
  std::pair<int, int> Lever(int32_t raw) {
    script_.Next();
    script_.Controller(0).gamepad_axes[5] = (int16_t)raw;
    Step();
    uint8_t command = 9;
    uint16_t value = 9;
    KsFlightControls_SampleThrottle(&command, &value);
    return {command, value};
  }
  static uint16_t Position(int32_t raw) { return KsControllerMapping_ThrottlePosition(raw, 2, 5, 0); }
  // The player flies the craft in `slot`, whose throttle the lever sets.
  void Pilot(uint16_t slot) {
    flight_.Place(slot);
    flight_.player.slot = slot;
    flight_.player.object = &flight_.objects[slot];
    flight_.player.craft = &flight_.craft[slot];
  }

  KsControllerOptions options_;
  FakeFlightWorld flight_;
};

}  // namespace

TEST_F(FlightControls, KeyboardCommandsComeBeforeTheControllers) {
  script_.Press(kR);
  script_.Controller(0).gamepad_buttons_down = kNorth;
  Step();
  EXPECT_EQ(DrainFlight(), (std::vector<int>{52, 50}));
}

TEST_F(FlightControls, LocalControlsInGameplayOnly) {
  script_.Controller(0).gamepad_axes[0] = -32768;
  script_.Controller(0).gamepad_buttons_down = kSouth;
  script_.Press(kSpace);
  Step();
  script_.Next().Press(kR);
  Step();
  KsLocalControls c;
  EXPECT_EQ(KsFlightControls_ReadLocal(&c), 52);
  EXPECT_EQ(c.action_key, 52);
  EXPECT_EQ(c.joystick_x, -127);
  EXPECT_EQ(c.joystick_y, 0);
  EXPECT_EQ(c.buttons, 3u) << "fire from the pad, the modifier from the keyboard";
  world_.paused = 1;
  script_.Next();
  Step();
  KsFlightControls_ReadLocal(&c);
  EXPECT_EQ(c.joystick_x, 0);
  EXPECT_EQ(c.buttons, 0u);
}

TEST_F(FlightControls, ARestingLeverWaitsForHysteresisOrAnEnd) {
  EXPECT_EQ(Lever(-2000), std::make_pair(0, 0)) << "the first sample sets the baseline";
  uint16_t base = Position(-2000);
  int32_t raw = -2000;
  while (Position(raw) - base <= 65) raw++;
  EXPECT_EQ(Lever(raw - 1), std::make_pair(0, 0)) << "within the hysteresis";
  EXPECT_EQ(Lever(raw), std::make_pair(1, (int)Position(raw)));
  EXPECT_EQ(Lever(raw + 1), std::make_pair(0, 0)) << "measured from the new baseline";
  EXPECT_EQ(Lever(32767), std::make_pair(1, 65535));
  Pilot(4);  // another craft: a new baseline
  EXPECT_EQ(Lever(-32768), std::make_pair(0, 0));
  EXPECT_EQ(Lever(-32768 + 50), std::make_pair(0, 0));
  flight_.mission_end = 1;  // the throttle is no longer the player's to set
  EXPECT_EQ(Lever(32767), std::make_pair(0, 0));
}

namespace {

// A throttle command sets as many of the player's engines as the player's
// state counts, at most four; without the command nothing changes.
TEST(FlightControlsThrottle, ACommandSetsThePlayersEngines) {
  struct Case {
    uint8_t command, engines;
    int set;  // engines that take the value
  };
  const Case cases[] = {{0, 4, 0}, {1, 0, 0}, {1, 2, 2}, {1, 4, 4}, {1, 7, 4}};
  for (const Case& c : cases) {
    vantis_test::FakeFlightWorld world;
    world.player.craft = &world.craft[0];
    world.player.engineCount = c.engines;
    for (uint16_t& throttle : world.craft[0].engineThrottle) throttle = 0x1111;
    KsFlightControls_ApplyThrottle(c.command, 0x9000);
    for (int e = 0; e < 8; ++e)
      EXPECT_EQ(world.craft[0].engineThrottle[e], e < c.set ? 0x9000 : 0x1111) << (int)c.engines << " " << e;
  }
  KsFlightControls_ApplyThrottle(1, 5);  // no world: no player's craft, nothing happens
}

}  // namespace
