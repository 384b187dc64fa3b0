// The keyboard bindings at run time: presses, repeats and releases of bound
// keys become flight codes and held-button bits.
#include <gtest/gtest.h>

#include <vector>

#include "ostrel/platform/input.h"
#include "port/bindings/input_actions.h"
#include "port/bindings/keyboard_mapping.h"
#include "support/input_snapshots.h"

using namespace vantis_test;

namespace {

// Letters are numbered on from A = 4, so P, fifteen letters further, is 19.
enum : int { kA = 4, kP = 19, kR = 21, kT = 23, kSpace = 44, kTab = 43, kEscape = 41, kM = 16, kLeftShift = 225 };

int Action(const char* name) { return KsInputActions_FromName(name); }

// Drives the keyboard module through its real entry points: bindings are installed, the module is
// enabled, events go in through Send, and codes come out through Drain. The module keeps its state
// outside the fixture, so a test sees what earlier calls in it left behind.
class KeyboardBindings : public ::testing::Test {
 protected:
  // hold_view_rear has two keys, T and A, for the counting test, and A with Shift is a different
  // action, so the modifier must decide. The mapping is filled before it is installed, and the
  // snapshot passed to Enable has no key down.
  void SetUp() override {
    Bind(kR, 0, "view_rear");
    Bind(kP, 0, "pause");
    Bind(kT, 0, "hold_view_rear");
    Bind(kA, 0, "hold_view_rear");
    Bind(kSpace, 0, "fire_weapon");
    Bind(kA, OSTREL_MOD_SHIFT, "eject");
    Bind(kLeftShift, 0, "target_next");
    Bind(kTab, 0, "throttle_full");  // a plain Tab binding reads, but never acts
    KsKeyboardMapping_Install(&mapping_);
    KsKeyboardMapping_Enable(1, script_.get());
  }
  // The module outlives the fixture, so the mapping is taken out before mapping_ goes away.
  void TearDown() override { KsKeyboardMapping_Install(nullptr); }
  // Only appends to the fixture's own copy. A binding added after SetUp needs another Install, as
  // in UnboundArrowKeysSteer.
  void Bind(int key, uint8_t mods, const char* action) {
    mapping_.bindings[mapping_.count++] = {(uint16_t)key, mods, Action(action)};
  }
  // The 0 passed to the module says that the event is not withheld; tests that need a withheld key
  // call KsKeyboardMapping_Event themselves.
  void Send(int key, uint16_t mods, int down, int repeat = 0) {
    OstrelKeyEvent e = {(uint16_t)key, mods, (uint8_t)down, (uint8_t)repeat};
    KsKeyboardMapping_Event(&e, 0);
  }
  // Reads until 0, which means an empty queue, so the next Drain shows only what was queued since.
  std::vector<int> Drain() {
    std::vector<int> codes;
    for (int c; (c = KsKeyboardMapping_ReadKey()) != 0;) codes.push_back(c);
    return codes;
  }

  KsKeyboardMapping mapping_ = {};
  SnapshotScript script_;
};

}  // namespace

// R is pressed and repeated and gives 50 twice; P does the same but gives a single 112, or a held
// pause key would keep switching pause on and off.
TEST_F(KeyboardBindings, RepeatsQueueAgainExceptPause) {
  Send(kR, 0, 1);
  Send(kR, 0, 1, 1);
  Send(kR, 0, 0);
  Send(kP, 0, 1);
  Send(kP, 0, 1, 1);
  Send(kP, 0, 0);
  EXPECT_EQ(Drain(), (std::vector<int>{50, 50, 112}));
}

// T queues 180, and A joins the same hold without a code. Letting go of T leaves A holding the
// view, so 186 comes only when the last key is up.
TEST_F(KeyboardBindings, HoldViewsCountTheirKeys) {
  Send(kT, 0, 1);
  Send(kA, 0, 1);
  Send(kT, 0, 0);
  EXPECT_EQ(Drain(), (std::vector<int>{180})) << "pressed together: one code, no release yet";
  Send(kA, 0, 0);
  EXPECT_EQ(Drain(), (std::vector<int>{186}));
}

// Pressing Left Shift arrives with the Shift bit already set. Unless its own bit is taken out, the
// lookup would miss the plain Left Shift binding.
TEST_F(KeyboardBindings, ModifiersSelectTheBindingWithoutTheKeysOwnBit) {
  Send(kLeftShift, OSTREL_MOD_SHIFT, 1);  // looks up [Left Shift][0]
  Send(kA, OSTREL_MOD_SHIFT, 1);          // looks up [A][Shift]
  EXPECT_EQ(Drain(), (std::vector<int>{116, 132}));
}

TEST_F(KeyboardBindings, ShortcutsAndPlainTabNeverAct) {
  Send(kTab, 0, 1);
  Send(kEscape, 0, 1);
  Send(kM, OSTREL_MOD_CTRL | OSTREL_MOD_ALT, 1);
  EXPECT_TRUE(Drain().empty());
}

// R is down in the snapshot given to Enable, so its repeat is ignored and its release only clears
// the block. The press after that is the first one that counts.
TEST_F(KeyboardBindings, KeysHeldWhenEnabledWaitForTheirRelease) {
  KsKeyboardMapping_Enable(0, nullptr);
  script_.Press(kR);
  KsKeyboardMapping_Enable(1, script_.get());
  Send(kR, 0, 1, 1);
  Send(kR, 0, 0);
  EXPECT_TRUE(Drain().empty());
  Send(kR, 0, 1);
  EXPECT_EQ(Drain(), (std::vector<int>{50}));
}

// The 1 marks the event as withheld. The hold ends at once with 186, and the later repeat must not
// start it again while the key is still down.
TEST_F(KeyboardBindings, AWithheldKeyReleasesItsActionAndIsIgnored) {
  Send(kT, 0, 1);
  OstrelKeyEvent repeat = {(uint16_t)kT, 0, 1, 1};
  KsKeyboardMapping_Event(&repeat, 1);
  Send(kT, 0, 1, 1);
  EXPECT_EQ(Drain(), (std::vector<int>{180, 186}));
}

// Press and release both happen before the buttons are read. The tap is kept for this frame,
// giving 1, and is gone in the next; a key still down goes on giving 1.
TEST_F(KeyboardBindings, ATapBetweenTwoReadsIsReportedOnce) {
  KsKeyboardMapping_BeginFrame(script_.get());
  Send(kSpace, 0, 1);
  Send(kSpace, 0, 0);
  EXPECT_EQ(KsKeyboardMapping_ReadButtons(), 1);
  EXPECT_TRUE(Drain().empty()) << "fire is a button, never a code";
  script_.Next();
  KsKeyboardMapping_BeginFrame(script_.get());
  EXPECT_EQ(KsKeyboardMapping_ReadButtons(), 0);
  Send(kSpace, 0, 1);
  script_.Next();
  KsKeyboardMapping_BeginFrame(script_.get());
  EXPECT_EQ(KsKeyboardMapping_ReadButtons(), 1) << "held";
}

// Suspend also drops the 180 that T had already queued, and neither the release of T nor a new
// press adds anything after it.
TEST_F(KeyboardBindings, SuspendAndDisabledEngineQueueNothing) {
  Send(kT, 0, 1);
  KsKeyboardMapping_Suspend();
  Send(kT, 0, 0);
  Send(kR, 0, 1);
  EXPECT_TRUE(Drain().empty());
}

// The arrow keys steer as a digital stick while nothing binds them: both
// keys of an axis cancel, a key held when gameplay began waits for its
// release, a bound arrow acts as its action, modifiers do not matter and a
// released or withheld key stops steering.
TEST_F(KeyboardBindings, UnboundArrowKeysSteer) {
  // Axis 0 is left and right, axis 1 is up and down, with left and up negative. Opposite keys give
  // 0, and when one is let go the other takes full effect without a new press.
  enum : int { kRight = 79, kLeft = 80, kDown = 81, kUp = 82 };
  auto axes = [] { return std::vector<int>{KsKeyboardMapping_Axis(0), KsKeyboardMapping_Axis(1)}; };
  Send(kLeft, 0, 1);
  Send(kUp, OSTREL_MOD_ALT, 1);
  EXPECT_EQ(axes(), (std::vector<int>{-127, -127}));
  Send(kRight, 0, 1);
  Send(kDown, 0, 1);
  EXPECT_EQ(axes(), (std::vector<int>{0, 0})) << "both keys of an axis";
  Send(kLeft, 0, 0);
  Send(kUp, 0, 0);
  EXPECT_EQ(axes(), (std::vector<int>{127, 127}));
  OstrelKeyEvent withheld = {(uint16_t)kDown, 0, 1, 1};
  KsKeyboardMapping_Event(&withheld, 1);
  EXPECT_EQ(axes(), (std::vector<int>{127, 0})) << "withheld";
  // There are only two steering axes; another index gives 0.
  EXPECT_EQ(KsKeyboardMapping_Axis(2), 0);
  EXPECT_TRUE(Drain().empty()) << "steering queues no code";

  KsKeyboardMapping_Enable(0, nullptr);
  EXPECT_EQ(axes(), (std::vector<int>{0, 0})) << "outside gameplay";
  script_.Press(kLeft);
  KsKeyboardMapping_Enable(1, script_.get());
  EXPECT_EQ(axes(), (std::vector<int>{0, 0})) << "held before gameplay";

  Bind(kUp, 0, "throttle_up");
  KsKeyboardMapping_Install(&mapping_);
  // Without a snapshot no key counts as held beforehand, so the two presses below act at once.
  KsKeyboardMapping_Enable(1, nullptr);
  Send(kUp, 0, 1);
  Send(kDown, 0, 1);
  EXPECT_EQ(axes(), (std::vector<int>{0, 127})) << "a bound arrow steers no more";
  EXPECT_EQ(Drain(), (std::vector<int>{61}));
}

TEST(KeyboardShortcuts, TriggerFindsTheFirstFreshPress) {
  SnapshotScript script;
  // The first press lacks Alt and the second event is a repeat, so only the third matches; its
  // extra Shift does no harm.
  script.Press(kM, OSTREL_MOD_CTRL).Repeat(kM, OSTREL_MOD_CTRL | OSTREL_MOD_ALT).Press(kM, OSTREL_MOD_CTRL | OSTREL_MOD_ALT | OSTREL_MOD_SHIFT);
  EXPECT_EQ(KsKeyboardMapping_Trigger(script.get(), 3), kM);
  EXPECT_EQ(KsKeyboardMapping_Trigger(script.get(), 4), -1);
  // Once events were lost, the list cannot be relied on, and no shortcut is reported even though
  // the matching press is still in it.
  script.mutable_snapshot()->key_events_overflowed = 1;
  EXPECT_EQ(KsKeyboardMapping_Trigger(script.get(), 3), -1);
  // The same Tab press gives nothing while the window lacks focus and is found as soon as the
  // focus flag is back.
  script.Next().Press(kTab).Focus(false);
  EXPECT_EQ(KsKeyboardMapping_Trigger(script.get(), 4), -1);
  script.Focus(true);
  EXPECT_EQ(KsKeyboardMapping_Trigger(script.get(), 4), kTab);
  EXPECT_EQ(KsKeyboardMapping_Trigger(nullptr, 4), -1);
}
