/*
 * Checks controller reading at two levels. The first tests feed hand-built states and selectors to
 * the pure functions for axes, digital sources, selection and gamepad names, so they need no
 * device. The LiveControllers tests plug virtual devices into a running library: a device is
 * attached or a control is set, Ostrel_BeginFrame brings the change into the shared input
 * snapshot, and the test then reads the slots and the captured log. That order matters, because a
 * slot read before the frame call still shows the previous frame. The last test attaches devices
 * before Ostrel_Init instead.
 */
#include "ostrel/platform/controllers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "support/ostrel_fixture.h"
#include "support/virtual_controllers.h"

namespace {

// Axis 2 unavailable; buttons 0-14 available except 3; bit 26 lies beyond
// the table even when set.
OstrelControllerState GamepadState() {
  OstrelControllerState s{};
  s.connected = 1;
  s.kind = OSTREL_CONTROLLER_KIND_GAMEPAD;
  // Binary 111011: bit 2 is clear although axis 2 holds 30000 below, so a lookup that skipped the
  // mask would return 30000 instead of 0.
  s.gamepad_axis_available = 0x3b;
  // The values sit beside the limits tested later. With 32767 as full deflection, 0.5 is 16383.5,
  // so 16384 reaches it and 16383 does not; 0.4 is 13106.8, so 13107 is just above it.
  const int16_t axes[6] = {16384, -16384, 30000, 13107, 16383, 32767};
  std::memcpy(s.gamepad_axes, axes, sizeof axes);
  s.gamepad_button_available = (0x7fffu & ~(1u << 3)) | (1u << 26);
  // Buttons 3 and 20 are down but not available. Button 26 is both down and available, so nothing
  // but the table bound can refuse it.
  s.gamepad_buttons_down = 1u << 0 | 1u << 3 | 1u << 20 | 1u << 26;
  // Set so that a hat source on a gamepad has something to find; it must still read as not down.
  s.hats[0] = SDL_HAT_UP;
  return s;
}

// Four axes, ten buttons and two hats; values beyond the counts must be ignored.
OstrelControllerState RawState() {
  OstrelControllerState s{};
  s.connected = 1;
  s.kind = OSTREL_CONTROLLER_KIND_JOYSTICK;
  s.axis_count = 4;
  s.button_count = 10;
  s.hat_count = 2;
  // Four axes count, so 7777 at index 4 must stay hidden. 13106 is one step below 0.4 of full
  // deflection, where a source held at threshold 0.5 lets go.
  const int16_t axes[5] = {16384, -16384, 13106, 0, 7777};
  std::memcpy(s.raw_axes, axes, sizeof axes);
  // With ten buttons, bit 9 is the last that counts and bit 12 must be ignored.
  s.raw_buttons_down = 1u << 0 | 1u << 9 | 1u << 12;
  s.hats[0] = SDL_HAT_UP | SDL_HAT_RIGHT;
  s.hats[1] = SDL_HAT_LEFT;
  s.hats[2] = SDL_HAT_DOWN;
  s.gamepad_axis_available = 0x3f;  // ignored for a plain joystick
  return s;
}

// Works on a copy and clears just the flag. The controls keep their values, so a zero result has
// to come from the connection check.
OstrelControllerState Disconnected(OstrelControllerState s) {
  s.connected = 0;
  return s;
}

// Swaps the kind and leaves connected and the controls as they were. Kind 0 stands for a free slot
// in the tables below.
OstrelControllerState Kind(OstrelControllerState s, int32_t kind) {
  s.kind = kind;
  return s;
}

// The initialisers go in the order kind, index, hat direction, threshold; a button uses neither of
// the last two.
OstrelDigitalSource Button(int index) { return {OSTREL_DIGITAL_BUTTON, (uint8_t)index, 0, 0.0f}; }
OstrelDigitalSource Plus(int axis, float threshold) {
  return {OSTREL_DIGITAL_AXIS_POSITIVE, (uint8_t)axis, 0, threshold};
}
// The threshold is a positive size in the negative direction: -16384 engages at 0.5, not at -0.5.
OstrelDigitalSource Minus(int axis, float threshold) {
  return {OSTREL_DIGITAL_AXIS_NEGATIVE, (uint8_t)axis, 0, threshold};
}
OstrelDigitalSource Hat(int hat, int direction) { return {OSTREL_DIGITAL_HAT, (uint8_t)hat, (uint8_t)direction, 0.0f}; }

// One row drives both axis functions. An unavailable axis is expected to read as 0 even where the
// state holds another value.
struct AxisCase {
  const char* what;
  OstrelControllerState state;
  int axis;
  int available;
  int16_t value;
};

TEST(ControllerAxes, AvailabilityAndValueByKind) {
  const AxisCase cases[] = {
      {"gamepad stick", GamepadState(), 0, 1, 16384},
      {"gamepad axis without its bit", GamepadState(), 2, 0, 0},
      {"gamepad right trigger", GamepadState(), 5, 1, 32767},
      {"gamepad axis beyond the table", GamepadState(), 6, 0, 0},
      {"negative axis", GamepadState(), -1, 0, 0},
      {"raw first axis", RawState(), 0, 1, 16384},
      {"raw last counted axis", RawState(), 3, 1, 0},
      {"raw axis beyond the count", RawState(), 4, 0, 0},
      {"raw axis beyond the record", RawState(), 16, 0, 0},
      {"raw negative axis", RawState(), -1, 0, 0},
      {"disconnected", Disconnected(GamepadState()), 0, 0, 0},
      {"free kind", Kind(RawState(), 0), 0, 0, 0},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ostrel_ControllerAxisAvailable(&c.state, c.axis), c.available);
    EXPECT_EQ(Ostrel_ControllerAxisValue(&c.state, c.axis), c.value);
  }
  // A null state counts as a controller without axes.
  EXPECT_EQ(Ostrel_ControllerAxisAvailable(nullptr, 0), 0);
  EXPECT_EQ(Ostrel_ControllerAxisValue(nullptr, 0), 0);
}

// held is the answer from before, passed back in by the caller; down is the answer expected now.
// The function under test is given its history this way.
struct SourceCase {
  const char* what;
  OstrelControllerState state;
  OstrelDigitalSource source;
  int held;
  int down;
};

// The rows show hysteresis. At threshold 0.5, axis value 13107 does not engage a source that is up
// but keeps one that is held, while 13106 releases it. A held source with threshold 0.05 must also
// release at rest, so the lower release point may not let a value of 0 count as deflected.
TEST(ControllerDigitalSources, ButtonsAxesAndHats) {
  // Comparisons with NaN are false, so a range check written as "below or equal to 0, or above 1"
  // would let it through; it has to be refused like the other thresholds out of range.
  const float nan = std::nanf("");
  const SourceCase cases[] = {
      {"gamepad button down", GamepadState(), Button(0), 0, 1},
      {"gamepad button up", GamepadState(), Button(1), 0, 0},
      {"gamepad button down but unavailable", GamepadState(), Button(3), 0, 0},
      {"gamepad button outside availability", GamepadState(), Button(20), 0, 0},
      {"gamepad button beyond the table", GamepadState(), Button(26), 0, 0},
      {"raw button down", RawState(), Button(0), 0, 1},
      {"raw last counted button", RawState(), Button(9), 0, 1},
      {"raw button up", RawState(), Button(1), 0, 0},
      {"raw button beyond the count", RawState(), Button(12), 0, 0},
      {"half deflection engages at 0.5", GamepadState(), Plus(0, 0.5f), 0, 1},
      {"just below half does not engage", GamepadState(), Plus(4, 0.5f), 0, 0},
      {"0.4 does not engage at 0.5", GamepadState(), Plus(3, 0.5f), 0, 0},
      {"0.4 keeps a held source", GamepadState(), Plus(3, 0.5f), 1, 1},
      {"below 0.4 releases a held source", RawState(), Plus(2, 0.5f), 1, 0},
      {"full deflection at threshold 1", GamepadState(), Plus(5, 1.0f), 0, 1},
      {"negative half", GamepadState(), Minus(1, 0.5f), 0, 1},
      {"negative value in the positive direction", GamepadState(), Plus(1, 0.1f), 0, 0},
      {"positive value in the negative direction", GamepadState(), Minus(0, 0.1f), 0, 0},
      {"unavailable gamepad axis", GamepadState(), Plus(2, 0.5f), 0, 0},
      {"raw negative axis", RawState(), Minus(1, 0.5f), 0, 1},
      {"raw axis beyond the count", RawState(), Plus(4, 0.1f), 0, 0},
      {"threshold 0", GamepadState(), Plus(0, 0.0f), 0, 0},
      {"threshold above 1", GamepadState(), Plus(5, 1.5f), 0, 0},
      {"negative threshold", GamepadState(), Plus(0, -0.5f), 0, 0},
      {"threshold not a number", GamepadState(), Plus(0, nan), 0, 0},
      {"held small threshold on an axis at rest", RawState(), Plus(3, 0.05f), 1, 0},
      {"held small threshold, negative, at rest", RawState(), Minus(3, 0.05f), 1, 0},
      {"hat up", RawState(), Hat(0, SDL_HAT_UP), 0, 1},
      {"hat right of up-right", RawState(), Hat(0, SDL_HAT_RIGHT), 0, 1},
      {"hat down not pressed", RawState(), Hat(0, SDL_HAT_DOWN), 0, 0},
      {"hat two directions at once", RawState(), Hat(0, SDL_HAT_UP | SDL_HAT_RIGHT), 0, 0},
      {"hat no direction", RawState(), Hat(0, 0), 0, 0},
      {"second hat", RawState(), Hat(1, SDL_HAT_LEFT), 0, 1},
      {"hat beyond the count", RawState(), Hat(2, SDL_HAT_DOWN), 0, 0},
      {"hats only on plain joysticks", GamepadState(), Hat(0, SDL_HAT_UP), 0, 0},
      {"unknown source kind", RawState(), {9, 0, 0, 0.5f}, 0, 0},
      {"disconnected", Disconnected(RawState()), Button(0), 0, 0},
      {"free kind", Kind(RawState(), 0), Button(0), 0, 0},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ostrel_ControllerDigitalSourceDown(&c.state, &c.source, c.held), c.down);
  }
  // A null state or a null source reads as not down.
  OstrelDigitalSource button = Button(0);
  EXPECT_EQ(Ostrel_ControllerDigitalSourceDown(nullptr, &button, 0), 0);
  OstrelControllerState raw = RawState();
  EXPECT_EQ(Ostrel_ControllerDigitalSourceDown(&raw, nullptr, 0), 0);
}

// An empty guid or path puts no condition on that field. The ordinal then picks among the slots
// that match, counting from 0.
OstrelControllerSelector Selector(const char* guid, const char* path, int32_t ordinal) {
  OstrelControllerSelector s{};
  Ostrel_CopyString(s.guid, sizeof s.guid, guid);
  Ostrel_CopyString(s.path, sizeof s.path, path);
  s.ordinal = ordinal;
  return s;
}

TEST(ControllerSelection, GuidPathAndOrdinalInSlotOrder) {
  const char* kA = "0300aaaa000000000000000000000000";
  const char* kB = "0300bbbb000000000000000000000000";
  OstrelInputSnapshot snapshot{};
  // Slot 1 shares its GUID with slots 0 and 3 but is disconnected, so it must be passed over
  // without using up an ordinal.
  const struct {
    int connected;
    const char* guid;
    const char* path;
  } slots[4] = {{1, kA, "/dev/p0"}, {0, kA, "/dev/p1"}, {1, kB, "/dev/p2"}, {1, kA, "/dev/p3"}};
  for (int i = 0; i < 4; i++) {
    snapshot.controllers[i].connected = slots[i].connected;
    Ostrel_CopyString(snapshot.controllers[i].guid, sizeof snapshot.controllers[i].guid, slots[i].guid);
    Ostrel_CopyString(snapshot.controllers[i].path, sizeof snapshot.controllers[i].path, slots[i].path);
  }
  // Example: kA with ordinal 1 skips slot 0 as match 0, ignores the disconnected slot 1 and the
  // other GUID in slot 2, and gives slot 3. GUID and path must both match, a negative ordinal
  // finds nothing, and "0300" shows that a leading part of a GUID is not enough.
  const struct {
    OstrelControllerSelector selector;
    int slot;  // -1 none
  } cases[] = {
      {Selector("", "", 0), 0},         {Selector("", "", 1), 2},        {Selector("", "", 2), 3},
      {Selector("", "", 3), -1},        {Selector(kA, "", 0), 0},        {Selector(kA, "", 1), 3},
      {Selector(kA, "", 2), -1},        {Selector(kB, "", 0), 2},        {Selector(kA, "/dev/p3", 0), 3},
      {Selector(kB, "/dev/p3", 0), -1}, {Selector("", "/dev/p2", 0), 2}, {Selector("", "/dev/p1", 0), -1},
      {Selector("", "", -1), -1},       {Selector("0300", "", 0), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.selector.guid) + " " + c.selector.path + " " + std::to_string(c.selector.ordinal));
    const OstrelControllerState* expected = c.slot < 0 ? nullptr : &snapshot.controllers[c.slot];
    // Compares addresses: the result points into the snapshot that was passed in and is not a
    // copy.
    EXPECT_EQ(Ostrel_SelectController(&snapshot, &c.selector), expected);
  }
  OstrelControllerSelector any = Selector("", "", 0);
  EXPECT_EQ(Ostrel_SelectController(&snapshot, nullptr), nullptr);
  EXPECT_EQ(Ostrel_SelectController(nullptr, &any), nullptr);
}

TEST(GamepadNames, LookupIgnoresCaseSpacesDashesAndUnderscores) {
  // 6 and 26 are the answers for "no such name", one past the last valid axis and button index.
  // Each text goes through both lookups, so an axis name must fail as a button and the other way
  // round. Word order counts: "triggerleft" matches nothing.
  const struct {
    const char* text;
    int axis;
    int button;
  } cases[] = {
      {"leftx", 0, 26},
      {"Left X", 0, 26},
      {"LEFT_TRIGGER", 4, 26},
      {"right-trigger", 5, 26},
      {"Right Shoulder", 6, 10},
      {"select", 6, 26},
      {"D-Pad Up", 6, 11},
      {"misc6", 6, 25},
      {"South", 6, 0},
      {"triggerleft", 6, 26},
      {"", 6, 26},
      {nullptr, 6, 26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(Ostrel_GamepadAxisFromName(c.text), c.axis);
    EXPECT_EQ(Ostrel_GamepadButtonFromName(c.text), c.button);
  }
  // Each name must lead back to its own index, which would fail if two entries became equal once
  // case and separators are ignored.
  for (int i = 0; i < OSTREL_GAMEPAD_AXIS_COUNT; i++)
    EXPECT_EQ(Ostrel_GamepadAxisFromName(Ostrel_GamepadAxisName(i)), i);
  for (int i = 0; i < OSTREL_GAMEPAD_BUTTON_COUNT; i++)
    EXPECT_EQ(Ostrel_GamepadButtonFromName(Ostrel_GamepadButtonName(i)), i);
  // Axis indexes and names are the platform's own.
  for (int i = 0; i < OSTREL_GAMEPAD_AXIS_COUNT; i++)
    EXPECT_STREQ(Ostrel_GamepadAxisName(i), SDL_GetGamepadStringForAxis((SDL_GamepadAxis)i)) << i;
  // Spot checks that pin names to fixed indexes; the round trip above would still pass if two
  // entries changed places.
  const struct {
    int index;
    const char* name;
  } buttons[] = {{0, "south"},        {14, "dpadright"}, {16, "rightpaddle1"},
                 {17, "leftpaddle1"}, {20, "touchpad"},  {25, "misc6"}};
  for (const auto& b : buttons) EXPECT_STREQ(Ostrel_GamepadButtonName(b.index), b.name);
  // An index outside the table gives null, including the 6 and 26 that the lookups return on
  // failure.
  EXPECT_EQ(Ostrel_GamepadAxisName(6), nullptr);
  EXPECT_EQ(Ostrel_GamepadAxisName(-1), nullptr);
  EXPECT_EQ(Ostrel_GamepadButtonName(26), nullptr);
  EXPECT_EQ(Ostrel_GamepadNamesEqual(nullptr, "a"), 0);
  EXPECT_EQ(Ostrel_GamepadNamesEqual("a", nullptr), 0);
  EXPECT_EQ(Ostrel_GamepadNamesEqual("Left-Shoulder", "leftshoulder"), 1);
  // One name being the start of the other is not equality; both must end together.
  EXPECT_EQ(Ostrel_GamepadNamesEqual("leftshoulder", "leftshoulders"), 0);
}

// A running library with virtual devices plugged in after start-up.
class LiveControllers : public vantis_test::OstrelRunning {
 protected:
  // The base set-up goes first, since the snapshot is read right after it. The tests name slots by
  // number, so a real controller already sitting in one would shift the expected positions; the
  // test is skipped then.
  void SetUp() override {
    OstrelRunning::SetUp();
    for (const OstrelControllerState& state : Ostrel_InputSnapshot()->controllers)
      if (state.connected) GTEST_SKIP() << "a real controller is attached";
  }
  // Returns a reference into the library's snapshot, not a copy, so what it shows can change with
  // the next frame.
  const OstrelControllerState& Slot(int index) const { return Ostrel_InputSnapshot()->controllers[index]; }
  // Attaching alone fills no slot; the tests call Ostrel_BeginFrame before they look. An id of 0
  // is SDL's sign of failure.
  SDL_JoystickID Attach(const vantis_test::VirtualControllerDesc& desc) {
    SDL_JoystickID id = devices_.Attach(desc);
    EXPECT_NE(id, 0u) << SDL_GetError();
    return id;
  }
  // The format must hold exactly one %u for the id. Results longer than 255 characters are cut.
  static std::string Format(const char* format, unsigned id) {
    char line[256];
    std::snprintf(line, sizeof line, format, id);
    return line;
  }
  // Members are destroyed in reverse order, so devices_ goes first while log_ still exists, and
  // both go after TearDown has run.
  vantis_test::LogCapture log_;
  vantis_test::VirtualControllers devices_;
};

TEST_F(LiveControllers, GamepadsAndPlainJoysticksOpenIntoTheLowestSlots) {
  vantis_test::VirtualControllerDesc pad = vantis_test::VirtualGamepad("Virtual Pad");
  // The masks offer two axes and three buttons. They decide the availability bits, 0x3 and 0x7,
  // but not the raw counts: the log line below still reports 6 axes and 15 buttons.
  pad.axis_mask = 1u << SDL_GAMEPAD_AXIS_LEFTX | 1u << SDL_GAMEPAD_AXIS_LEFTY;
  pad.button_mask = 0x7;
  pad.rumble = true;
  SDL_JoystickID pad_id = Attach(pad);
  SDL_JoystickID stick_id = Attach(vantis_test::VirtualStick(3, 12, 1));
  SDL_JoystickID twin_id = Attach(pad);
  // Opens the three devices in the order they were attached, into slots 0, 1 and 2.
  Ostrel_BeginFrame();

  const OstrelControllerState& p = Slot(0);
  EXPECT_EQ(p.connected, 1);
  EXPECT_EQ(p.kind, OSTREL_CONTROLLER_KIND_GAMEPAD);
  EXPECT_EQ(p.instance_id, pad_id);
  EXPECT_EQ(p.rumble, 1);
  EXPECT_STREQ(p.name, "Virtual Pad");
  EXPECT_STREQ(p.path, "");
  // 32 hexadecimal digits and the terminator.
  char guid[33];
  SDL_GUIDToString(SDL_GetJoystickGUIDForID(pad_id), guid, sizeof guid);
  EXPECT_STREQ(p.guid, guid);
  EXPECT_EQ(std::strlen(p.guid), 32u);
  EXPECT_EQ(p.gamepad_axis_available, 0x3u);
  EXPECT_EQ(p.gamepad_button_available, 0x7u);
  EXPECT_EQ(p.truncated, 0);

  const OstrelControllerState& s = Slot(1);
  EXPECT_EQ(s.kind, OSTREL_CONTROLLER_KIND_JOYSTICK);
  EXPECT_EQ(s.instance_id, stick_id);
  EXPECT_EQ(s.rumble, 0);
  EXPECT_STREQ(s.name, "Virtual Stick");
  EXPECT_EQ(s.axis_count, 3);
  EXPECT_EQ(s.button_count, 12);
  EXPECT_EQ(s.hat_count, 1);
  // A plain joystick offers no gamepad controls, so its inputs are reached through the raw counts
  // alone.
  EXPECT_EQ(s.gamepad_axis_available, 0u);
  EXPECT_EQ(s.gamepad_button_available, 0u);
  EXPECT_EQ(Slot(2).instance_id, twin_id);
  EXPECT_EQ(Slot(3).connected, 0);

  EXPECT_TRUE(
      log_.Contains(Format("ostrel.input: Opened controller slot 0 id=%u kind=gamepad name='Virtual Pad' axes=6 "
                           "buttons=15 hats=0 rumble=yes",
                           pad_id)));
  EXPECT_TRUE(
      log_.Contains(Format("ostrel.input: Opened controller slot 1 id=%u kind=joystick name='Virtual Stick' axes=3 "
                           "buttons=12 hats=1 rumble=no",
                           stick_id)));

  // The twins share a GUID: the ordinal tells them apart.
  OstrelControllerSelector selector{};
  // Copies the terminator too. Slot 0 is match 0 and the stick in slot 1 does not match, so
  // ordinal 1 lands on slot 2.
  std::memcpy(selector.guid, guid, sizeof guid);
  selector.ordinal = 1;
  EXPECT_EQ(Ostrel_SelectController(Ostrel_InputSnapshot(), &selector), &Slot(2));

  // A device already open is not opened again.
  Ostrel_OpenController(pad_id);
  // Slot 3 is the lowest free one, so a second opening of the pad would show up here.
  EXPECT_EQ(Slot(3).connected, 0);
}

TEST_F(LiveControllers, AFifthDeviceIsIgnoredAndFreedSlotsAreReused) {
  std::vector<SDL_JoystickID> ids;
  // One device more than the four slots can take.
  for (int i = 0; i < 5; i++) ids.push_back(Attach({}));
  Ostrel_BeginFrame();
  for (int i = 0; i < 4; i++) EXPECT_EQ(Slot(i).instance_id, ids[i]) << i;
  EXPECT_TRUE(log_.Contains(Format("ostrel.input: Ignoring controller %u: no free Ostrel controller slot", ids[4])));

  devices_.Detach(ids[1]);
  Ostrel_BeginFrame();
  EXPECT_TRUE(log_.Contains(Format("ostrel.input: Closed controller slot 1 id=%u", ids[1])));
  // The slot is cleared as well as marked free, so no id or name of the old device is left to be
  // read.
  EXPECT_EQ(Slot(1).connected, 0);
  EXPECT_EQ(Slot(1).instance_id, 0u);
  EXPECT_EQ(Slot(1).name[0], '\0');
  // The fifth device is still plugged in and a slot is free now, yet a further frame does not pick
  // it up.
  Ostrel_BeginFrame();
  EXPECT_EQ(Slot(1).connected, 0) << "the ignored device waits until SDL reports it again";
  EXPECT_EQ(Slot(0).instance_id, ids[0]);
  EXPECT_EQ(Slot(2).instance_id, ids[2]);

  // A newly attached device does get in, and takes slot 1 because that is the lowest free slot.
  SDL_JoystickID late = Attach({});
  Ostrel_BeginFrame();
  EXPECT_EQ(Slot(1).instance_id, late);
  EXPECT_EQ(Slot(1).connected, 1);
}

// Pressed is what is down now but was not in the previous frame; released is the reverse. In the
// third row the pad goes from 0x1 to 0x3, so pressed is 0x2, and the stick loses button 0, so
// released is 1.
TEST_F(LiveControllers, ButtonMasksFollowTheFrames) {
  SDL_JoystickID pad = Attach(vantis_test::VirtualGamepad());
  SDL_JoystickID stick = Attach(vantis_test::VirtualStick(2, 64, 2));
  // Opens both devices with nothing held, which gives the first row an empty previous frame.
  Ostrel_BeginFrame();
  const struct {
    std::vector<int> pad_buttons;    // joystick buttons held on the gamepad
    std::vector<int> stick_buttons;  // buttons held on the plain joystick
    uint32_t pad_down, pad_pressed, pad_released;
    // Sixty-four buttons need the full 64-bit mask; button 63 is its top bit, hence the 1ull in
    // the shifts.
    uint64_t stick_down, stick_pressed, stick_released;
  } frames[] = {
      {{0}, {0, 63}, 0x1, 0x1, 0x0, 1ull | 1ull << 63, 1ull | 1ull << 63, 0},
      {{0}, {0, 63}, 0x1, 0x0, 0x0, 1ull | 1ull << 63, 0, 0},
      {{0, 1}, {63}, 0x3, 0x2, 0x0, 1ull << 63, 0, 1},
      {{}, {}, 0x0, 0x0, 0x3, 0, 0, 1ull << 63},
      {{}, {}, 0x0, 0x0, 0x0, 0, 0, 0},
  };
  int frame = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(frame++));
    // Releasing everything first lets each row state the whole set that is held. The second row
    // repeats the first and expects no pressed or released bits, so this brief release between
    // frames must not show.
    for (int b = 0; b < 15; b++) devices_.SetButton(pad, b, false);
    for (int b : f.pad_buttons) ASSERT_TRUE(devices_.SetButton(pad, b, true));
    for (int b = 0; b < 64; b++) devices_.SetButton(stick, b, false);
    for (int b : f.stick_buttons) ASSERT_TRUE(devices_.SetButton(stick, b, true));
    Ostrel_BeginFrame();
    EXPECT_EQ(Slot(0).gamepad_buttons_down, f.pad_down);
    EXPECT_EQ(Slot(0).gamepad_buttons_pressed, f.pad_pressed);
    EXPECT_EQ(Slot(0).gamepad_buttons_released, f.pad_released);
    EXPECT_EQ(Slot(0).raw_buttons_down, (uint64_t)f.pad_down) << "a gamepad keeps its raw buttons too";
    EXPECT_EQ(Slot(1).raw_buttons_down, f.stick_down);
    EXPECT_EQ(Slot(1).raw_buttons_pressed, f.stick_pressed);
    EXPECT_EQ(Slot(1).raw_buttons_released, f.stick_released);
    EXPECT_EQ(Slot(1).gamepad_buttons_down, 0u);
  }
}

TEST_F(LiveControllers, AxesAndHatsReachTheSnapshotAndTheDigitalSources) {
  SDL_JoystickID pad = Attach(vantis_test::VirtualGamepad());
  SDL_JoystickID stick = Attach(vantis_test::VirtualStick(2, 4, 1));
  // This frame opens the devices; the controls are set afterwards and read by the second frame.
  Ostrel_BeginFrame();
  ASSERT_TRUE(devices_.SetAxis(pad, SDL_GAMEPAD_AXIS_LEFTY, -20000));
  ASSERT_TRUE(devices_.SetAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767));
  ASSERT_TRUE(devices_.SetAxis(stick, 1, 16384));
  ASSERT_TRUE(devices_.SetHat(stick, 0, SDL_HAT_LEFT | SDL_HAT_DOWN));
  Ostrel_BeginFrame();
  EXPECT_EQ(Slot(0).gamepad_axes[SDL_GAMEPAD_AXIS_LEFTY], -20000);
  EXPECT_EQ(Slot(0).gamepad_axes[SDL_GAMEPAD_AXIS_RIGHT_TRIGGER], 32767);
  EXPECT_EQ(Slot(1).raw_axes[1], 16384);
  EXPECT_EQ(Slot(1).hats[0], SDL_HAT_LEFT | SDL_HAT_DOWN);
  // -20000 is about 0.61 of full deflection in the negative direction, enough for 0.5.
  OstrelDigitalSource up = Minus(SDL_GAMEPAD_AXIS_LEFTY, 0.5f);
  OstrelDigitalSource fire = Plus(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0.9f);
  OstrelDigitalSource push = Plus(1, 0.5f);
  // The hat points left and down at once, and a source for one of the two directions still counts
  // as down.
  OstrelDigitalSource left = Hat(0, SDL_HAT_LEFT);
  EXPECT_EQ(Ostrel_ControllerDigitalSourceDown(&Slot(0), &up, 0), 1);
  EXPECT_EQ(Ostrel_ControllerDigitalSourceDown(&Slot(0), &fire, 0), 1);
  EXPECT_EQ(Ostrel_ControllerDigitalSourceDown(&Slot(1), &push, 0), 1);
  EXPECT_EQ(Ostrel_ControllerDigitalSourceDown(&Slot(1), &left, 0), 1);
}

TEST_F(LiveControllers, ControlsBeyondTheRecordAreTruncated) {
  // The first three numbers are what the device has, the next three what the record keeps. Exactly
  // 16, 64 and 4 is not truncation; going one over in a single kind, as with 17 axes, is.
  const struct {
    int axes, buttons, hats;
    int kept_axes, kept_buttons, kept_hats;
    int truncated;
  } cases[] = {
      {16, 64, 4, 16, 64, 4, 0}, {20, 70, 5, 16, 64, 4, 1}, {17, 1, 0, 16, 1, 0, 1},
      {0, 65, 0, 0, 64, 0, 1},   {0, 0, 5, 0, 0, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.axes) + " axes, " + std::to_string(c.buttons) + " buttons, " +
                 std::to_string(c.hats) + " hats");
    SDL_JoystickID id = Attach(vantis_test::VirtualStick(c.axes, c.buttons, c.hats));
    Ostrel_BeginFrame();
    ASSERT_EQ(Slot(0).instance_id, id);
    EXPECT_EQ(Slot(0).axis_count, c.kept_axes);
    EXPECT_EQ(Slot(0).button_count, c.kept_buttons);
    EXPECT_EQ(Slot(0).hat_count, c.kept_hats);
    EXPECT_EQ(Slot(0).truncated, c.truncated);
    // The warning must appear exactly when the flag is set. The log is not cleared between rows,
    // so the id keeps an earlier row's line from matching.
    EXPECT_EQ(log_.Contains(Format("Controller id=%u controls truncated to 16 axes, 64 buttons, and 4 hats", id)),
              c.truncated == 1);
    char counts[64];
    std::snprintf(counts, sizeof counts, "axes=%d buttons=%d hats=%d", c.axes, c.buttons, c.hats);
    EXPECT_TRUE(log_.Contains(Format("id=%u kind=joystick name='Virtual Stick' ", id) + counts))
        << "the open line gives the device's own counts";
    // Frees slot 0, where the next row expects its device. Shutting the controllers down does not
    // stop later frames from opening new ones.
    Ostrel_ControllersShutdown();
    devices_.Detach(id);
  }
  // Controls beyond the record never reach it.
  SDL_JoystickID id = Attach(vantis_test::VirtualStick(20, 70, 5));
  Ostrel_BeginFrame();
  ASSERT_EQ(Slot(0).instance_id, id);
  // 63 is the last button that fits. Button 69 must vanish: a shift that wrapped at 64 would set
  // bit 5 instead and fail the mask check below.
  devices_.SetButton(id, 63, true);
  devices_.SetButton(id, 69, true);
  devices_.SetAxis(id, 15, 1234);
  devices_.SetAxis(id, 19, 4321);
  // Index 4 is one past the four hats of the record, so no entry may change.
  devices_.SetHat(id, 4, SDL_HAT_UP);
  Ostrel_BeginFrame();
  EXPECT_EQ(Slot(0).raw_buttons_down, 1ull << 63);
  EXPECT_EQ(Slot(0).raw_axes[15], 1234);
  for (uint8_t hat : Slot(0).hats) EXPECT_EQ(hat, 0);
}

TEST_F(LiveControllers, RumbleWhereTheDeviceOffersIt) {
  vantis_test::VirtualControllerDesc rumbling = vantis_test::VirtualGamepad();
  rumbling.rumble = true;
  SDL_JoystickID pad = Attach(rumbling);
  SDL_JoystickID plain = Attach({});
  Ostrel_BeginFrame();
  EXPECT_EQ(Ostrel_ControllerHasRumble(pad), 1);
  EXPECT_EQ(Ostrel_ControllerHasRumble(plain), 0);
  // An id that belongs to neither attached device.
  EXPECT_EQ(Ostrel_ControllerHasRumble(pad + plain + 100), 0);

  EXPECT_EQ(Ostrel_RumbleController(pad, 1000, 2000, 500), 1);
  ASSERT_EQ(devices_.Rumbles(pad).size(), 1u);
  EXPECT_EQ(devices_.Rumbles(pad).back().low, 1000);
  EXPECT_EQ(devices_.Rumbles(pad).back().high, 2000);
  // Zero strength is a stop whatever the duration, and it succeeds on a device with rumble.
  EXPECT_EQ(Ostrel_RumbleController(pad, 0, 0, 500), 1);
  EXPECT_EQ(devices_.Rumbles(pad).back().low, 0);
  // Asks for rumble again so that the stop by zero duration has something to end.
  EXPECT_EQ(Ostrel_RumbleController(pad, 3000, 3000, 500), 1);
  // A zero duration stops: it must not leave the motors running without end.
  EXPECT_EQ(Ostrel_RumbleController(pad, 3000, 3000, 0), 1);
  EXPECT_EQ(devices_.Rumbles(pad).back().low, 0);
  EXPECT_EQ(devices_.Rumbles(pad).back().high, 0);

  // Empties the capture so that the counts below cover just the calls that follow.
  log_.Clear();
  EXPECT_EQ(Ostrel_RumbleController(plain, 1000, 1000, 100), 0);
  EXPECT_EQ(Ostrel_RumbleController(plain, 1000, 1000, 100), 0);
  EXPECT_EQ(log_.Count(Format("ostrel.input: Rumble requested for unsupported controller id=%u", plain)), 2);
  // Zero strength or zero duration makes the request a stop. It still returns 0 here, since the
  // device has no rumble, but adds no line to the two already logged.
  EXPECT_EQ(Ostrel_RumbleController(plain, 0, 0, 0), 0);
  EXPECT_EQ(Ostrel_RumbleController(plain, 1000, 0, 0), 0);
  EXPECT_EQ(log_.lines().size(), 2u) << "stopping a device without rumble is silent";

  SDL_JoystickID gone = pad + plain + 100;
  EXPECT_EQ(Ostrel_RumbleController(gone, 1, 0, 10), 0);
  EXPECT_TRUE(log_.Contains(Format("ostrel.input: Rumble requested for disconnected controller id=%u", gone)));
  log_.Clear();
  // The same rule holds for an unknown id: a real request is logged, a stop is not.
  EXPECT_EQ(Ostrel_RumbleController(gone, 0, 0, 10), 0);
  EXPECT_EQ(log_.lines().size(), 0u);
}

TEST_F(LiveControllers, ShutdownStopsRumbleClosesEverySlotAndZeroesTheStates) {
  vantis_test::VirtualControllerDesc rumbling = vantis_test::VirtualGamepad();
  rumbling.rumble = true;
  SDL_JoystickID pad = Attach(rumbling);
  SDL_JoystickID plain = Attach({});
  Ostrel_BeginFrame();
  // The long duration is there so that the rumble does not run out by itself before the shutdown
  // has to stop it.
  ASSERT_EQ(Ostrel_RumbleController(pad, 5000, 5000, 10000), 1);
  Ostrel_ControllersShutdown();
  ASSERT_FALSE(devices_.Rumbles(pad).empty());
  EXPECT_EQ(devices_.Rumbles(pad).back().low, 0);
  EXPECT_TRUE(log_.Contains(Format("ostrel.input: Closed controller slot 0 id=%u", pad)));
  EXPECT_TRUE(log_.Contains(Format("ostrel.input: Closed controller slot 1 id=%u", plain)));
  // The comparison covers the whole record, so any field left over from a closed device fails it.
  const OstrelControllerState zero{};
  for (const OstrelControllerState& state : Ostrel_InputSnapshot()->controllers)
    EXPECT_EQ(std::memcmp(&state, &zero, sizeof zero), 0);
  EXPECT_EQ(Ostrel_ControllerHasRumble(pad), 0);
  EXPECT_EQ(SDL_GetJoystickFromID(pad), nullptr) << "the device is closed";
  // Removal of a closed device changes nothing; the next frame keeps the slots free.
  devices_.Detach(plain);
  Ostrel_BeginFrame();
  // The pad is still plugged in, but a frame does not reopen it after the shutdown.
  EXPECT_EQ(Slot(0).connected, 0);
  EXPECT_EQ(Slot(1).connected, 0);
}

// Devices present before start-up are opened by the start-up itself.
TEST(ControllerStartUp, DevicesPresentAtStartUpOpenInListOrder) {
  // SDL's joystick part must be up before the library starts, or there would be nowhere to attach
  // the devices. SDL counts these calls, so each way out below pairs it with one
  // SDL_QuitSubSystem.
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_JOYSTICK));
  vantis_test::MessageBoxRecorder boxes;
  vantis_test::VirtualControllers devices;
  int listed = 0;
  // Only the count is wanted; the returned array belongs to the caller and is freed at once.
  SDL_free(SDL_GetJoysticks(&listed));
  if (listed != 0) {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    GTEST_SKIP() << "a real controller is attached";
  }
  SDL_JoystickID first = devices.Attach(vantis_test::VirtualGamepad());
  SDL_JoystickID second = devices.Attach({});
  vantis_test::LogCapture log;
  OstrelInitDesc desc = vantis_test::TestInitDesc();
  // The slots are checked right after this call, before any frame has run, so the start-up itself
  // must have opened the devices.
  ASSERT_EQ(Ostrel_Init(&desc), 1);
  const OstrelInputSnapshot* snapshot = Ostrel_InputSnapshot();
  EXPECT_EQ(snapshot->controllers[0].instance_id, first);
  EXPECT_EQ(snapshot->controllers[0].kind, OSTREL_CONTROLLER_KIND_GAMEPAD);
  EXPECT_EQ(snapshot->controllers[1].instance_id, second);
  Ostrel_BeginFrame();  // their added events arrive now and change nothing
  EXPECT_EQ(snapshot->controllers[0].instance_id, first);
  EXPECT_EQ(snapshot->controllers[1].instance_id, second);
  EXPECT_EQ(snapshot->controllers[2].connected, 0);
  Ostrel_Shutdown();
  EXPECT_EQ(log.Count("ostrel.input: Closed controller slot"), 2) << "the library's shutdown closes them";
  // The snapshot pointer is read again after the shutdown and must show the slot as free.
  EXPECT_EQ(snapshot->controllers[0].connected, 0);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
