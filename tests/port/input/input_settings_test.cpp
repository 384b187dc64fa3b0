// The input bridge with the configuration loaded: bindings and controller
// models follow the settings, newly connected gamepads are recorded in the
// user's configuration, and bindings round-trip through config.yaml.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bridge_fixture.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/input.h"
#include "port/bindings/input_actions.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/config/config.h"
#include "port/input/controller_mapping.h"
#include "port/input/input.h"
#include "support/virtual_controllers.h"

using namespace vantis_test;

namespace {

enum : int { kTab = 43 };

// A key without modifiers that the mapping leaves free.
uint16_t FreeKey(const KsKeyboardMapping& mapping) {
  // Walks upward from key 4, the A key, and takes the first key that makes a valid source and for
  // which the lookup gives a negative index, meaning no binding. The tests therefore need no
  // knowledge of which keys the default bindings occupy.
  for (int key = 4; key < 100; key++) {
    uint32_t source = KsKeyboardMapping_MakeSource((uint16_t)key, 0);
    if (KsKeyboardMapping_SourceValid(source) && KsKeyboardMapping_Find(&mapping, source) < 0) return (uint16_t)key;
  }
  // A fatal assertion cannot be used in a function that returns a value, so this records the
  // failure and hands back 0; the calling test runs on with that key and is still reported as
  // failed.
  ADD_FAILURE() << "no free key";
  return 0;
}

class InputSettings : public ConfiguredBridgeTest {
 protected:
  // Nonzero on success. On failure message_ is what the tests print, so the reason shows up in the
  // test output.
  int Load() { return KsConfig_Load(folders_.vfs(), message_, sizeof message_); }
};

// The platform's controllers feed the script's frames: a virtual gamepad
// travels through SDL into the snapshot, the settings and the bridge.
class LiveGamepad : public InputSettings {
 protected:
  bool WithWindow() override { return true; }
  void SetUp() override {
    InputSettings::SetUp();
    // The test below expects exactly one recorded model and finds its own pad at index 0, which an
    // attached real controller could upset. Skipping in SetUp keeps the test body from running at
    // all.
    for (const OstrelControllerState& state : Ostrel_InputSnapshot()->controllers)
      if (state.connected) GTEST_SKIP() << "a real controller is attached";
  }
  // Pumps the platform's frame and steps the bridge with its controllers.
  void PlatformTick() {
    // The order matters: the platform's frame is pumped first so that its snapshot is current, the
    // script then opens its own frame to receive the controllers, and the settings are applied
    // before the step so that the bridge already works with the profile of a pad that has just
    // appeared.
    Ostrel_BeginFrame();
    script_.Next();
    // Only the controllers come from the platform; keyboard, pointer and focus stay as the script
    // has them, so real input on the machine does not reach the test through them.
    std::memcpy(script_.mutable_snapshot()->controllers, Ostrel_InputSnapshot()->controllers,
                sizeof script_.get()->controllers);
    KsInput_ApplySettings(script_.get());
    Step();
  }
  VirtualControllers devices_;
};

}  // namespace

TEST_F(LiveGamepad, AVirtualGamepadIsRecordedAndSteersWithTheDefaultProfile) {
  SDL_JoystickID pad = devices_.Attach(VirtualGamepad("Virtual Pad"));
  ASSERT_NE(pad, 0u) << SDL_GetError();
  PlatformTick();
  ASSERT_EQ(KsConfig_Settings()->controllers.count, 1u);
  EXPECT_STREQ(KsConfig_Settings()->controllers.models[0].name, "Virtual Pad");
  // Looks in the file itself, since the settings in memory would show the model even if it had
  // never been written.
  EXPECT_NE(folders_.UserFile().find(KsConfig_Settings()->controllers.models[0].guid), std::string::npos);
  EXPECT_TRUE(KsControllerMapping_Present());
  Fly();
  ASSERT_TRUE(devices_.SetAxis(pad, SDL_GAMEPAD_AXIS_LEFTX, -32768));
  // The first tick takes the bridge from the menus into gameplay; the second is an ordinary
  // gameplay frame with the stick still held over.
  PlatformTick();
  PlatformTick();
  EXPECT_EQ(KsControllerMapping_Axis(0), -127);
  int32_t x = 0, y = 0, z = 0;
  KsInput_JoystickRead(&x, &y, &z, 0);
  EXPECT_EQ(x, -127);
  ASSERT_TRUE(devices_.SetButton(pad, SDL_GAMEPAD_BUTTON_NORTH, true));
  PlatformTick();
  // 114 is what the default profile gives for the north button. The test pad options of the flight
  // controls tests give 50 for the same button, so the number also tells which profile is in
  // force.
  EXPECT_EQ(DrainFlight(), (std::vector<int>{114}));
}

TEST_F(InputSettings, ANewGamepadGetsTheDefaultProfileInTheUsersFile) {
  world_.settings_open = 1;
  ConnectTestPad(&script_, 0, 5);
  Tick();
  EXPECT_EQ(KsConfig_Settings()->controllers.count, 0u) << "not while the settings overlay is open";
  // The pad is gone for one tick before the overlay closes, so the model recorded afterwards comes
  // from a connection made with the overlay shut.
  script_.Controller(0).connected = 0;
  Tick();
  world_.settings_open = 0;
  ConnectTestPad(&script_, 0, 6);
  Tick();
  ASSERT_EQ(KsConfig_Settings()->controllers.count, 1u);
  const KsControllerProfile& profile = KsConfig_Settings()->controllers.models[0].profile;
  const KsControllerProfile& defaults = KsConfig_Settings()->gamepad_defaults;
  // The number of entries and the source of one axis stand for the whole profile in this
  // comparison.
  EXPECT_EQ(profile.count, defaults.count);
  EXPECT_EQ(profile.axes[KS_AXIS_PITCH].source, defaults.axes[KS_AXIS_PITCH].source);
  EXPECT_NE(folders_.UserFile().find(kTestPadGuid), std::string::npos) << folders_.UserFile();
  EXPECT_TRUE(KsControllerMapping_Present());
  Fly();
  Tick();
  Tick();
  script_.Next();
  script_.Controller(0).gamepad_buttons_down = 1u << 3;  // north: nearest fighter in the defaults
  KsInput_ApplySettings(script_.get());
  Step();
  EXPECT_EQ(DrainFlight(), (std::vector<int>{114}));
}

// A controller connected or lost after start-up has the 1998 joystick
// calibrate again. The framework's joystick read keeps the 1998 code's
// cached buttons, and while the 1998 code holds its polling it answers what
// it answered last.
TEST_F(InputSettings, TheJoystickReadAndControllerPresenceReachThe1998Joystick) {
  int32_t x = 0, y = 0, z = 0;
  // A stale value that no controller produced: the read has to overwrite the cache with its own
  // answer, 0, and not merely return it.
  world_.legacy_buttons = 0x77;
  EXPECT_EQ(KsInput_JoystickRead(&x, &y, &z, 0), 0u);
  EXPECT_EQ(world_.legacy_buttons, 0u) << "no controller: no buttons, cached so";
  ConnectTestPad(&script_, 0, 6);
  Tick();
  ASSERT_TRUE(KsControllerMapping_Present());
  EXPECT_EQ(world_.legacy_joystick_resets, 1);
  Tick();
  Tick();
  EXPECT_EQ(world_.legacy_joystick_resets, 1) << "only when presence changes";
  script_.Next();
  script_.Controller(0).gamepad_axes[0] = -32768;
  script_.Controller(0).gamepad_buttons_down = 1u << 0 | 1u << 11;  // south and the pad's up
  KsInput_ApplySettings(script_.get());
  Step();
  // South stays at bit 0, while the pad's up, bit 11 among the gamepad buttons, is expected at bit
  // 28, giving 0x10000001.
  const uint32_t pressed = 1u | 1u << 28;
  EXPECT_EQ(KsInput_JoystickRead(&x, &y, &z, 0), pressed);
  EXPECT_EQ(x, -127);
  EXPECT_EQ(world_.legacy_buttons, pressed);

  world_.joystick_suppressed = 1;
  // Differs from the buttons read last, so the 0x5 returned below can only come from the 1998
  // code's cache, although south and up are still held on the pad.
  world_.legacy_buttons = 0x5;
  script_.Next();
  script_.Controller(0).gamepad_axes[0] = 0;
  KsInput_ApplySettings(script_.get());
  Step();
  EXPECT_EQ(KsInput_JoystickRead(&x, &y, &z, 0), 0x5u);
  EXPECT_EQ(x, -127) << "the cached axes";
  EXPECT_EQ(world_.legacy_buttons, 0x5u) << "left as the 1998 code has them";
  // No new frame is stepped here: the centred stick was already in the bridge, and lifting the
  // suppression is enough for the next read to report it.
  world_.joystick_suppressed = 0;
  KsInput_JoystickRead(&x, &y, &z, 0);
  EXPECT_EQ(x, 0);

  // Losing the pad is a change of presence as well, so the count goes from 1 to 2.
  script_.Controller(0).connected = 0;
  Tick();
  EXPECT_EQ(world_.legacy_joystick_resets, 2);
}

TEST_F(InputSettings, ChangedBindingsAreInstalledAtTheNextTick) {
  Fly();
  Tick();
  // A copy, so the edits stay apart from the live settings until KsConfig_SetKeyboard takes them
  // over.
  KsKeyboardMapping mapping = KsConfig_Settings()->keyboard;
  // Whichever key the loaded bindings leave free, not a fixed one; the same holds in the
  // round-trip test.
  const uint16_t kF5 = FreeKey(mapping);
  mapping.bindings[mapping.count++] = {(uint16_t)kF5, 0, KsInputActions_FromName("eject")};
  KsKeyboardMapping_Sort(&mapping);
  ASSERT_TRUE(KsConfig_SetKeyboard(&mapping, message_, sizeof message_)) << message_;
  script_.Next().Press(kF5);
  // This is the first time the settings are applied since the change, and the key goes down in
  // that very frame. The new binding must not fire for it; a release and a second press, each in
  // its own frame, are needed before eject, code 132, arrives.
  KsInput_ApplySettings(script_.get());
  Step();
  EXPECT_TRUE(DrainFlight().empty()) << "F5 was held when the bindings changed";
  script_.Next().Release(kF5);
  KsInput_ApplySettings(script_.get());
  Step();
  script_.Next().Press(kF5);
  KsInput_ApplySettings(script_.get());
  Step();
  EXPECT_EQ(DrainFlight(), (std::vector<int>{132}));
}

// The reader keeps a plain Tab binding (it never acts); a later save of
// other bindings writes it back instead of failing.
TEST_F(InputSettings, BindingsRoundTripThroughTheUsersFileWithAPlainTabBinding) {
  // The fixture starts with a configuration loaded. It is shut down before the user's file is
  // replaced, so that Load reads the new text.
  KsConfig_Shutdown();
  folders_.WriteUser("version: 1\ninput:\n  keyboard:\n    throttle_full: Tab\n");
  ASSERT_TRUE(Load()) << message_;
  KsKeyboardMapping mapping = KsConfig_Settings()->keyboard;
  ASSERT_GE(KsKeyboardMapping_Find(&mapping, KsKeyboardMapping_MakeSource(kTab, 0)), 0);
  const uint16_t kF5 = FreeKey(mapping);
  mapping.bindings[mapping.count++] = {(uint16_t)kF5, 0, KsInputActions_FromName("eject")};
  KsKeyboardMapping_Sort(&mapping);
  ASSERT_TRUE(KsConfig_SetKeyboard(&mapping, message_, sizeof message_)) << message_;
  ASSERT_TRUE(KsConfig_Save(message_, sizeof message_)) << message_;
  // Dropping the settings and loading again makes the comparison below one with what was read from
  // the file, not with what was still in memory.
  KsConfig_Shutdown();
  ASSERT_TRUE(Load()) << message_;
  EXPECT_TRUE(KsKeyboardMapping_Equal(&KsConfig_Settings()->keyboard, &mapping));
  std::string file = folders_.UserFile();
  // The key is written by its name in quotes, not by its number.
  EXPECT_NE(file.find(std::string("key: \"") + OstrelKey_Name(kF5) + "\""), std::string::npos) << file;
  EXPECT_NE(file.find("Tab"), std::string::npos) << file;
  EXPECT_EQ(file.find("mouse_flight"), std::string::npos) << "only what differs from the defaults:\n" << file;
  EXPECT_EQ(file.find("presentation"), std::string::npos) << file;
}
