// The input bridge driven by hand-built snapshots: routes, the framework key
// queue, typed text, the pointer, the joystick and the capture frame.
#include "port/input/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/input/dinput.h"
#include "port/input/input_capture.h"
#include "port/legacy/winmm_joystick.h"
#include "support/input_snapshots.h"
#include "support/ostrel_fixture.h"
#include "varnel/xio.h"

using namespace vantis_test;

namespace {

enum : int {
  kA = 4, kB = 5, kC = 6, kM = 16, kW = 26, kReturn = 40, kEscape = 41, kTab = 43, kF1 = 58, kLeft = 80, kUp = 82,
  kLeftCtrl = 224, kLeftShift = 225, kLeftAlt = 226,
};

class InputBridge : public BridgeTest {
 public:
  using BridgeTest::Fly;
  using BridgeTest::script_;
  using BridgeTest::Step;
  using BridgeTest::world_;
  void Next() {
    script_.Next();
    Step();
  }
};

}  // namespace

// A neighbour the bridge asks for with nothing registered is a binding
// fault: the program stops naming it instead of answering no.
TEST_F(InputBridge, AServiceAskedForWithNothingRegisteredStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const KsInputServices whole = *KsInput_Services();
  KsInputServices partial = whole;
  partial.flush_raw_keyboard = nullptr;
  KsInput_SetServices(&partial);
  EXPECT_DEATH(KsInput_ClearCommands(), "asked for 'flush_raw_keyboard' with no input services registered");
  KsInput_SetServices(nullptr);
  EXPECT_DEATH(KsInput_CurrentSnapshot(), "asked for 'snapshot'");
  EXPECT_DEATH(KsInput_SettingsShortcutAllowed(), "asked for '");
  // Registered, the same step is taken.
  KsInput_SetServices(&whole);
  const int flushes = world_.raw_keyboard_flushes;
  KsInput_ClearCommands();
  EXPECT_EQ(world_.raw_keyboard_flushes, flushes + 1);
}

TEST_F(InputBridge, RoutesFollowFocusFlightPauseAndDialogs) {
  Step();
  EXPECT_EQ(KsInput_Route(), KS_INPUT_ROUTE_MENUS);
  Fly();
  script_.Next();
  Step();
  EXPECT_EQ(KsInput_Route(), KS_INPUT_ROUTE_GAMEPLAY);
  ShowDialog(true);
  script_.Next();
  Step();
  EXPECT_EQ(KsInput_Route(), KS_INPUT_ROUTE_MENUS) << "a modal dialog takes the keyboard back";
  ShowDialog(false);
  world_.paused = 1;
  script_.Next();
  Step();
  EXPECT_EQ(KsInput_Route(), KS_INPUT_ROUTE_MENUS);
  script_.Next().Focus(false);
  Step();
  EXPECT_EQ(KsInput_Route(), KS_INPUT_ROUTE_SUPPRESSED);
  script_.Next().Focus(true);
  KsInputCapture_BeginFrame(script_.get(), 0);
  KsInput_BeginFrame(script_.get(), 1, 0);
  EXPECT_EQ(KsInput_Route(), KS_INPUT_ROUTE_SUPPRESSED) << "the caller marked the frame suppressed";
  script_.Next();
  Step(1);
  EXPECT_EQ(KsInput_Route(), KS_INPUT_ROUTE_SUPPRESSED) << "captured by the settings overlay";
}

TEST_F(InputBridge, ExtendedKeysComeInTwoReads) {
  script_.Press(kUp).Release(kUp).Press(kF1).Press(kReturn);
  Step();
  EXPECT_EQ(KsInput_KeyPending(), 0x4800);
  EXPECT_EQ(KsInput_ReadKey(), 0);
  EXPECT_EQ(KsInput_KeyPending(), 0x48) << "the scan code alone while it is pending";
  EXPECT_EQ(KsInput_ReadKey(), 0x48);
  EXPECT_EQ(DrainKeys(), (std::vector<uint16_t>{0, 0x3B, 13}));
  EXPECT_EQ(KsInput_KeyPending(), 0);
  EXPECT_EQ(KsInput_ReadKey(), 0xFFFF);
}

TEST_F(InputBridge, MenuKeysWithModifiers) {
  struct Case {
    int key;
    uint16_t mods;
    std::vector<uint16_t> keys;
  } cases[] = {
      {kTab, 0, {9}},
      {kTab, OSTREL_MOD_SHIFT, {0, 0x0F}},
      {kA, OSTREL_MOD_CTRL, {1}},
      {kC, OSTREL_MOD_ALT, {0, 0x2E}},
      {kEscape, 0, {27}},
      {kA, 0, {}},  // printable keys arrive as text
  };
  for (const Case& c : cases) {
    script_.Next().Press(c.key, c.mods);
    Step();
    EXPECT_EQ(DrainKeys(), c.keys) << "key " << c.key << " mods " << c.mods;
    script_.Next().Release(c.key);
    Step();
  }
}

TEST_F(InputBridge, TypedTextBecomesWindows1252) {
  struct Case {
    const char* utf8;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"a\xC3\xA9", {'a', 0xE9}},                      // U+00E9
      {"\xE2\x82\xAC", {0x80}},                        // the euro sign
      {"\xE2\x80\x98", {0x91}},                        // left single quotation mark
      {"\xF0\x9F\x98\x80z", {'z'}},                    // outside the BMP: nothing
      {"\xC3(x", {'x'}},                               // bad continuation drops the sequence
      {"\xE0\x81\x81q", {'q'}},                        // overlong
      {"\x01\x7F\xC2\x85", {}},                        // controls and an unplaced C1 code
      {"ok\xE2\x82", {'o', 'k'}},                      // cut off at the end
  };
  for (const Case& c : cases) {
    script_.Next().Text(c.utf8);
    Step();
    EXPECT_EQ(DrainKeys(), c.keys) << c.utf8;
  }
}

// Everything pressed within one frame reaches the framework in the order of
// the keyboard: a typed letter at the place of its key among the other keys,
// every press of a key that was pressed again, and the system's auto-repeat
// only while no copy of its key still waits.
TEST_F(InputBridge, KeysOfOneFrameArriveInOrderAndNoneIsLost) {
  const std::vector<uint16_t> kLeftKey = {0, 0x4B};
  struct Case {
    const char* what;
    void (*frame)(SnapshotScript&);
    std::vector<uint16_t> keys;
  } cases[] = {
      {"letters between the keys",
       [](SnapshotScript& s) { s.Press(kA).Text("a").Press(kLeft).Press(kB).Text("b").Press(kReturn); },
       {'a', 0, 0x4B, 'b', 13}},
      {"a name, then the keys that move on",
       [](SnapshotScript& s) {
         s.Press(kA).Text("a").Release(kA).Press(kA).Text("a").Release(kA);
         for (int i = 0; i < 3; ++i) s.Press(kLeft).Release(kLeft);
         s.Press(kReturn);
       },
       {'a', 'a', 0, 0x4B, 0, 0x4B, 0, 0x4B, 13}},
      {"a held key repeats into one waiting key",
       [](SnapshotScript& s) { s.Press(kLeft).Repeat(kLeft).Repeat(kLeft); }, kLeftKey},
      {"a held letter likewise",
       [](SnapshotScript& s) { s.Press(kB).Text("b").Repeat(kB).Text("b").Repeat(kB).Text("b"); }, {'b'}},
      {"text no key claims follows the keys", [](SnapshotScript& s) { s.Text("x").Press(kReturn); }, {13, 'x'}},
  };
  for (const Case& c : cases) {
    script_.Next();
    c.frame(script_);
    Step();
    EXPECT_EQ(DrainKeys(), c.keys) << c.what;
    script_.Next().Release(kA).Release(kB).Release(kLeft).Release(kReturn);
    Step();
    DrainKeys();
  }
  // A repeat once the key was read is a key again.
  script_.Next().Press(kLeft);
  Step();
  EXPECT_EQ(DrainKeys(), kLeftKey);
  script_.Next().Repeat(kLeft);
  Step();
  EXPECT_EQ(DrainKeys(), kLeftKey) << "the repeat of a key read already";
}

TEST_F(InputBridge, CtrlSuppressesTextAndMakesControlCodes) {
  script_.Press(kLeftCtrl, OSTREL_MOD_CTRL);
  Step();
  script_.Next().Press(kA, OSTREL_MOD_CTRL).Text("a");
  Step();
  EXPECT_EQ(KsInput_Modifiers(), KS_INPUT_CTRL);
  EXPECT_EQ(DrainKeys(), (std::vector<uint16_t>{1}));
}

TEST_F(InputBridge, EscapeInMenusGoesToBothQueues) {
  script_.Press(kEscape).Press(kA).Press(kA, OSTREL_MOD_SHIFT);
  Step();
  EXPECT_EQ(DrainKeys(), (std::vector<uint16_t>{27}));
  EXPECT_EQ(DrainFlight(), (std::vector<int>{27, 'a', 'A'}));
}

TEST_F(InputBridge, EscapeInGameplayOpensTheSettingsOnly) {
  Fly();
  Step();
  ASSERT_EQ(KsInput_Route(), KS_INPUT_ROUTE_GAMEPLAY);
  script_.Next().Press(kEscape);
  Step();
  EXPECT_TRUE(DrainFlight().empty()) << "Escape itself is the overlay's shortcut";
  KsInput_QueueFlightKey(27);  // another source bound to the escape action
  EXPECT_TRUE(DrainFlight().empty());
  EXPECT_EQ(world_.settings_requests, (std::vector<int>{0}));
  KsInput_QueueFlightKey(112);
  KsInput_QueueFlightKey(130);
  EXPECT_EQ(DrainFlight(), (std::vector<int>{112}));
}

// A program without the settings overlay would leave Escape dead in flight:
// the key and the escape action reach the flight code instead, once each.
TEST_F(InputBridge, WithoutTheSettingsOverlayEscapeInGameplayIsTheFlights) {
  world_.settings_overlay = 0;
  Fly();
  Step();
  ASSERT_EQ(KsInput_Route(), KS_INPUT_ROUTE_GAMEPLAY);
  script_.Next().Press(kEscape);
  Step();
  EXPECT_EQ(DrainFlight(), (std::vector<int>{27}));
  script_.Next();
  Step();
  EXPECT_TRUE(DrainFlight().empty()) << "a held Escape is one press";
  KsInput_QueueFlightKey(27);  // another source bound to the escape action
  EXPECT_EQ(DrainFlight(), (std::vector<int>{27}));
  EXPECT_TRUE(world_.settings_requests.empty());
}

TEST_F(InputBridge, AFullFlightQueueDropsTheNewestCodeWithAWarning) {
  LogCapture log;
  for (int i = 0; i < 300; i++) KsInput_QueueFlightKey((uint16_t)(1 + i % 100));
  std::vector<int> codes = DrainFlight();
  ASSERT_EQ(codes.size(), 255u);
  EXPECT_EQ(codes.back(), 1 + 254 % 100) << "the oldest codes stay";
  EXPECT_EQ(log.Count("ks.input: Flight command queue is full"), 45);
}

TEST_F(InputBridge, AltCInTheFrontEndOpensTheControllerPageAndEndsTheStep) {
  world_.frontend = 1;
  script_.Press(kC, OSTREL_MOD_ALT).Press(kReturn).Pointer(100, 100).ButtonDown(1);
  Step();
  EXPECT_EQ(world_.settings_requests, (std::vector<int>{3}));
  EXPECT_TRUE(DrainKeys().empty());
  uint16_t buttons = 7;
  KsInput_MousePosition(&buttons, nullptr, nullptr);
  EXPECT_EQ(buttons, 0) << "no pointer update in that frame";
}

TEST_F(InputBridge, KeysHeldAcrossARouteChangeWaitForTheirRelease) {
  Fly();
  Step();
  script_.Next().Press(kW);
  Step();
  KsInput_QueueFlightKey(112);
  world_.paused = 1;
  script_.Next().Repeat(kW);
  Step();
  EXPECT_EQ(KsInput_Route(), KS_INPUT_ROUTE_MENUS);
  EXPECT_TRUE(DrainFlight().empty()) << "the route change emptied the flight queue";
  EXPECT_TRUE(KsInputCapture_KeyBlocked(kW));
  script_.Next().Release(kW);
  Step();
  EXPECT_TRUE(KsInputCapture_KeyBlocked(kW)) << "its release is withheld too";
  script_.Next().Press(kW);
  Step();
  EXPECT_FALSE(KsInputCapture_KeyBlocked(kW));
  EXPECT_EQ(DrainFlight(), (std::vector<int>{'w'}));
}

TEST_F(InputBridge, StartOnAGamepadResumesAPausedFlight) {
  world_.paused = 1;
  for (int slot : {0, 2}) {
    OstrelControllerState& c = script_.Controller(slot);
    c.connected = 1;
    c.kind = 2;
    c.instance_id = 10 + slot;
    c.gamepad_buttons_pressed = 1u << 6;
  }
  script_.Controller(1) = script_.Controller(0);
  script_.Controller(1).kind = 1;  // a plain joystick has no Start button
  Step();
  EXPECT_EQ(DrainFlight(), (std::vector<int>{112, 112}));
  world_.paused = 0;
  script_.Next();
  script_.Controller(0).gamepad_buttons_pressed = 1u << 6;
  Step();
  EXPECT_TRUE(DrainFlight().empty()) << "only while paused";
}

TEST_F(InputBridge, WindowsVirtualKeysOfTheFrame) {
  script_.Press(kLeftShift, OSTREL_MOD_SHIFT).Press(kA, OSTREL_MOD_SHIFT).Press(89).Press(kW);
  KsInputCapture_SuppressKey(kW);
  Step();
  for (int vk : {65, 160, 16, 97}) EXPECT_TRUE(KsInput_VirtualKeyDown(vk)) << vk;
  EXPECT_FALSE(KsInput_VirtualKeyDown(87)) << "a withheld key is not down";
  EXPECT_FALSE(KsInput_VirtualKeyDown(17));
  EXPECT_EQ(KsInput_LastReleasedVirtualKey(), 0);
  script_.Next().Release(kA).Release(kLeftShift);
  Step();
  EXPECT_EQ(KsInput_LastReleasedVirtualKey(), 160) << "the highest host key released wins";
  EXPECT_FALSE(KsInput_VirtualKeyDown(16));
  script_.Next().Focus(false);
  Step();
  EXPECT_FALSE(KsInput_VirtualKeyDown(97)) << "cleared while suppressed";
  EXPECT_EQ(KsInput_VirtualKey(83), 0) << "Num Lock";
  EXPECT_EQ(KsInput_VirtualKey(231), 92);
}

TEST_F(InputBridge, SameFrameTwiceChangesNothing) {
  script_.Press(kReturn).Text("x");
  Step();
  Step();
  EXPECT_EQ(DrainKeys(), (std::vector<uint16_t>{13, 'x'}));
}

TEST_F(InputBridge, KeyQueueOverflowKeepsTheNewestCode) {
  // 255 codes fill the ring; the 256th empties it first and is all that is left.
  script_.Text(std::string(255, 'a').append("b").c_str());
  Step();
  EXPECT_EQ(DrainKeys(), (std::vector<uint16_t>{'b'}));
}

TEST_F(InputBridge, AClickWithinOneFrameIsReportedOnce) {
  script_.Pointer(10, 20);
  Step();
  int16_t dx = 0, dy = 0;
  KsInput_MouseMovement(&dx, &dy);
  EXPECT_EQ(dx, 10) << "motion since the first frame at 0,0";
  script_.Next().Pointer(15, 18).Click(1);
  Step();
  uint16_t buttons = 0, x = 0, y = 0;
  KsInput_MousePosition(&buttons, &x, &y);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(x, 15);
  EXPECT_EQ(y, 18);
  KsInput_MousePosition(&buttons, nullptr, nullptr);
  EXPECT_EQ(buttons, 1) << "still pending within the frame";
  KsInput_MouseMovement(&dx, &dy);
  EXPECT_EQ(dx, 5);
  EXPECT_EQ(dy, -2);
  KsInput_MouseMovement(&dx, &dy);
  EXPECT_EQ(dx, 0);
  script_.Next();
  Step();
  KsInput_MousePosition(&buttons, nullptr, nullptr);
  EXPECT_EQ(buttons, 0);
}

TEST_F(InputBridge, ButtonsHeldOutsideThePictureStayWithheld) {
  script_.Pointer(700, 20).ButtonDown(4);
  Step();
  uint16_t buttons = 0;
  KsInput_MousePosition(&buttons, nullptr, nullptr);
  EXPECT_EQ(buttons, 0);
  script_.Next().Pointer(100, 20);
  Step();
  KsInput_MousePosition(&buttons, nullptr, nullptr);
  EXPECT_EQ(buttons, 0) << "the right button is withheld until released";
  script_.Next().ButtonUp(4);
  Step();
  script_.Next().ButtonDown(4);
  Step();
  KsInput_MousePosition(&buttons, nullptr, nullptr);
  EXPECT_EQ(buttons, 2) << "right is bit 1 in the game's order";
}

TEST_F(InputBridge, NoControllerReadsIdleAxes) {
  Step();
  int32_t x = 0, y = 0, z = 0;
  EXPECT_EQ(KsInput_JoystickRead(&x, &y, &z, 0), 0u);
  EXPECT_EQ(x, 32000);
  EXPECT_EQ(y, 32000);
  EXPECT_EQ(z, 32000);
  KsInputJoystickState state;
  EXPECT_EQ(KsInput_JoystickSource(&state, nullptr), 0);
  EXPECT_EQ(state.x, 0x8000u);
  EXPECT_EQ(state.pov, -1);
  script_.Next();
  Step(1);
  EXPECT_EQ(KsInput_JoystickRead(&x, &y, &z, 0), 0u);
  EXPECT_EQ(x, 0) << "captured input reads zero";
}

TEST_F(InputBridge, TheCaptureFrameKeepsAHeldKeyFromTheGameAcrossTheOverlay) {
  Fly();
  KsKeyboardMapping mapping = {};
  mapping.bindings[0] = {(uint16_t)kW, 0, 26};  // throttle_up, code 61
  mapping.count = 1;
  KsKeyboardMapping_Install(&mapping);
  Step();
  script_.Next().Press(kW);
  Step();
  EXPECT_EQ(KsKeyboardMapping_ReadKey(), 61);
  script_.Next();
  Step(1);  // the overlay opens with W held
  script_.Next().Release(kW);
  Step(1);
  script_.Next();
  Step(0);  // the overlay closes
  EXPECT_EQ(KsKeyboardMapping_ReadKey(), 0) << "the game never sees W again until it is pressed anew";
  script_.Next().Press(kW);
  Step();
  EXPECT_EQ(KsKeyboardMapping_ReadKey(), 61);
}

// A change of owner at the start of a frame (the flight resumed, the overlay
// closed, the clock reset after a load or a scene change) hands the keys
// pressed in that frame to the new owner; only a key held across the change
// waits for its release.
TEST_F(InputBridge, KeysPressedInTheFrameOfAChangeReachTheNewOwner) {
  KsKeyboardMapping mapping = {};
  mapping.bindings[0] = {(uint16_t)kW, 0, 26};  // throttle_up, code 61
  mapping.count = 1;
  KsKeyboardMapping_Install(&mapping);
  Fly();
  enum Change { kResume, kOverlayCloses, kClockReset };
  enum Timing { kPressed, kTapped, kHeld };
  const struct {
    Change change;
    Timing timing;
    int code;  // what the game reads in the frame of the change
  } cases[] = {
      {kResume, kPressed, 61},       {kResume, kTapped, 61},       {kResume, kHeld, 0},
      {kOverlayCloses, kPressed, 61}, {kOverlayCloses, kTapped, 61}, {kOverlayCloses, kHeld, 0},
      {kClockReset, kPressed, 61},   {kClockReset, kTapped, 61},   {kClockReset, kHeld, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "change " << c.change << ", timing " << c.timing);
    // The frame before: the old owner's (a paused flight, the overlay, the
    // flight before a reset).
    world_.paused = c.change == kResume;
    script_.Next();
    if (c.timing == kHeld) script_.Press(kW);
    Step(c.change == kOverlayCloses);
    while (KsKeyboardMapping_ReadKey()) {
    }
    // The frame of the change, as the port steps it.
    world_.paused = 0;
    script_.Next();
    if (c.timing == kHeld)
      script_.Repeat(kW);
    else
      script_.Press(kW);
    if (c.timing == kTapped) script_.Release(kW);
    KsInputCapture_BeginFrame(script_.get(), 0);
    if (c.change == kClockReset) KsInputCapture_ClockReset(script_.get());
    KsInput_BeginFrame(script_.get(), 0, 0);
    EXPECT_EQ(KsInput_Route(), KS_INPUT_ROUTE_GAMEPLAY);
    EXPECT_EQ(KsKeyboardMapping_ReadKey(), c.code);
    EXPECT_EQ(KsInputCapture_KeyBlocked(kW), c.timing == kHeld ? 1 : 0);
    script_.Next();
    if (c.timing != kTapped) script_.Release(kW);
    Step();
    script_.Next();
    Step();
    while (KsKeyboardMapping_ReadKey()) {
    }
    EXPECT_EQ(KsInputCapture_KeyBlocked(kW), 0) << "free once released";
  }
}

TEST_F(InputBridge, OverlayKeepsAKeyWithheldThroughItsRelease) {
  script_.Press(kW);
  Step(1);
  script_.Next();
  Step(0);
  EXPECT_TRUE(KsInputCapture_KeyBlocked(kW)) << "held when the overlay closed";
  script_.Next().Release(kW);
  KsInputCapture_BeginFrame(script_.get(), 0);
  EXPECT_TRUE(KsInputCapture_KeyBlocked(kW)) << "released this frame: the release stays hidden";
  script_.Next();
  KsInputCapture_BeginFrame(script_.get(), 0);
  EXPECT_FALSE(KsInputCapture_KeyBlocked(kW));
}

TEST_F(InputBridge, RendererTabAndShortcutPermissions) {
  KsInputCapture_SuppressRendererTab(1);
  EXPECT_TRUE(KsInputCapture_KeyBlocked(kTab));
  KsInputCapture_SuppressRendererTab(0);
  EXPECT_FALSE(KsInputCapture_KeyBlocked(kTab));
  EXPECT_TRUE(KsInputCapture_KeyBlocked(512));
  EXPECT_FALSE(KsInput_SettingsShortcutAllowed());
  world_.frontend = 1;
  EXPECT_TRUE(KsInput_SettingsShortcutAllowed());
  ShowDialog(true);
  EXPECT_FALSE(KsInput_SettingsShortcutAllowed());
  EXPECT_FALSE(KsInput_RendererShortcutAllowed());
  ShowDialog(false);
  EXPECT_TRUE(KsInput_RendererShortcutAllowed());
}

// The 1998 code's DirectInput keyboards never see a key the game must not:
// withheld, everything while captured, Tab while the renderer owns it.
TEST_F(InputBridge, WithheldKeysAreHiddenFromTheDirectInputKeyboards) {
  auto hidden = [] {
    std::vector<int> keys;
    for (int k = 0; k < OSTREL_KEY_COUNT; k++)
      if (OstrelCompat_IsKeySuppressed(k)) keys.push_back(k);
    return keys;
  };
  EXPECT_TRUE(hidden().empty());
  KsInputCapture_SuppressKey(kW);
  EXPECT_EQ(hidden(), (std::vector<int>{kW}));
  KsInputCapture_SuppressRendererTab(1);
  EXPECT_EQ(hidden(), (std::vector<int>{kW, kTab}));
  KsInputCapture_SuppressRendererTab(0);
  script_.Next();
  Step();
  EXPECT_TRUE(hidden().empty()) << "W was not held: it is free again";
  script_.Next().Press(kA);
  Step(1);
  EXPECT_EQ(hidden().size(), (size_t)OSTREL_KEY_COUNT) << "captured";
  script_.Next();
  Step(0);
  EXPECT_EQ(hidden(), (std::vector<int>{kA})) << "held when the capture ended";
  script_.Next().Release(kA);
  Step();
  script_.Next();
  Step();
  EXPECT_TRUE(hidden().empty());
  script_.Next().Press(kM);
  Step();
  script_.Next();
  Fly();
  Step();
  ASSERT_TRUE(KsInputCapture_KeyBlocked(kM)) << "held across the route change";
  KsInput_Reset();
  EXPECT_TRUE(hidden().empty()) << "a reset withholds nothing";
}

// The 1998 code's raw keyboard is emptied wherever its keys must not be read
// later: resets, route changes, and every frame of gameplay, of the
// suppressed route and of a capture; the menus read it.
TEST_F(InputBridge, TheRawKeyboardIsFlushedWhereNobodyReadsIt) {
  struct Case {
    const char* what;
    void (*act)(InputBridge* t);
    bool flushed;
  } cases[] = {
      {"a menus frame", [](InputBridge* t) { t->Next(); }, false},
      {"into gameplay", [](InputBridge* t) { t->Fly(), t->Next(); }, true},
      {"a gameplay frame", [](InputBridge* t) { t->Next(); }, true},
      {"paused: the menus",
       [](InputBridge* t) {
         t->world_.paused = 1;
         t->Next();
       },
       true},
      {"a menus frame again", [](InputBridge* t) { t->Next(); }, false},
      {"focus lost", [](InputBridge* t) { t->script_.Next().Focus(false), t->Step(); }, true},
      {"an unfocused frame", [](InputBridge* t) { t->script_.Next(), t->Step(); }, true},
      {"focus back", [](InputBridge* t) { t->script_.Next().Focus(true), t->Step(); }, true},
      {"a menus frame after it", [](InputBridge* t) { t->Next(); }, false},
      {"the overlay opens", [](InputBridge* t) { t->script_.Next(), t->Step(1); }, true},
      {"a captured frame", [](InputBridge* t) { t->script_.Next(), t->Step(1); }, true},
      {"the overlay closes", [](InputBridge* t) { t->script_.Next(), t->Step(0); }, true},
      {"a reset", [](InputBridge*) { KsInput_Reset(); }, true},
  };
  for (const Case& c : cases) {
    world_.raw_keyboard_flushes = 0;
    c.act(this);
    EXPECT_EQ(world_.raw_keyboard_flushes > 0, c.flushed) << c.what;
  }
}

// A pointer found anew (the first frame after a reset, or a reset itself)
// is written into the 1998 code's mouse positions and, while the
// framework's device input is open, into the framework's pointer; the
// cursor layer draws at the framework's pointer plus the motion it has not
// read yet, inside the logical screen.
TEST_F(InputBridge, AResetPointerReachesThe1998MouseTheFrameworkAndTheCursorLayer) {
  xio_Reset_Module();
  world_.legacy_mouse_writes = 0;
  int32_t x = 0, y = 0;
  script_.Next().Pointer(700, 20);
  Step();
  EXPECT_EQ(world_.legacy_mouse_writes, 0) << "the pointer was known already";
  KsInput_CursorPosition(&x, &y);
  EXPECT_EQ(x, 639) << "the scene pointer while the framework's input is closed";
  EXPECT_EQ(y, 20);

  KsInput_Reset();
  script_.Next().Pointer(300, 200);
  Step();
  EXPECT_EQ(world_.legacy_mouse_writes, 1);
  EXPECT_EQ(world_.legacy_mouse_x, 300);
  EXPECT_EQ(world_.legacy_mouse_y, 200);

  xio_Create_IO_Module();
  script_.Next().Pointer(120, 90);
  KsInput_ResetPointer();
  EXPECT_EQ(world_.legacy_mouse_writes, 2);
  EXPECT_EQ(world_.legacy_mouse_x, 120);
  int16_t live_x = 0, live_y = 0;
  xio_Get_Live_Mouse_Position(&live_x, &live_y);
  EXPECT_EQ(live_x, 120);
  EXPECT_EQ(live_y, 90);
  EXPECT_EQ(xio_Mouse_X(), 120) << "the framework's snapshot too";
  Step();
  script_.Next().Pointer(100, 95);
  Step();
  KsInput_CursorPosition(&x, &y);
  EXPECT_EQ(x, 100) << "the framework's pointer plus the motion it has not read";
  EXPECT_EQ(y, 95);
  int16_t dx = 0, dy = 0;
  KsInput_MouseMovement(&dx, &dy);
  KsInput_CursorPosition(&x, &y);
  EXPECT_EQ(x, 120) << "read: the framework moves its pointer itself";
  xio_Place_Mouse_Position(-4, 700);
  KsInput_CursorPosition(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 479);
  EXPECT_EQ(world_.legacy_mouse_writes, 3) << "once more by the frame after the reset, then no more";
  xio_Reset_Module();
}

// Every host key's Windows virtual key, the whole table.
TEST(InputBridgeKeys, HostKeysHaveTheirVirtualKeys) {
  struct Keys {
    int first;
    std::vector<int> values;
  } runs[] = {
      {4, {65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90}},
      {30, {49, 50, 51, 52, 53, 54, 55, 56, 57, 48}},  // 1..9, 0
      {40, {13, 27, 8, 9, 32, 189, 187, 219, 221, 220}},  // Return .. Backslash
      {51, {186, 222, 192, 188, 190, 191, 20}},  // Semicolon .. Caps Lock
      {58, {112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123}},  // F1..F12
      {70, {44, 145, 19, 45, 36, 33, 46, 35, 34, 39, 37, 40, 38}},  // Print Screen .. Up
      {88, {13}},  // keypad Enter
      {89, {97, 98, 99, 100, 101, 102, 103, 104, 105, 96}},  // keypad 1..9, 0
      {224, {162, 160, 164, 91, 163, 161, 165, 92}},  // Ctrl, Shift, Alt, GUI; left then right
  };
  std::vector<int> want(OSTREL_KEY_COUNT, 0), got(OSTREL_KEY_COUNT, 0);
  for (const Keys& r : runs)
    for (size_t i = 0; i < r.values.size(); i++) want[r.first + i] = r.values[i];
  for (int key = 0; key < OSTREL_KEY_COUNT; key++) got[key] = KsInput_VirtualKey(key);
  EXPECT_EQ(got, want);
  EXPECT_EQ(KsInput_VirtualKey(-1), 0);
  EXPECT_EQ(KsInput_VirtualKey(OSTREL_KEY_COUNT), 0);
}
