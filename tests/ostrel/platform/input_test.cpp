/*
 * Checks how SDL events turn into the input snapshot. Small builders make the events, and the
 * Snapshot tests apply them to a snapshot of their own, so most cases need no running library.
 * Ostrel_BeginInputFrame separates the frames: it clears what belongs to one frame, such as press
 * counts, queued keys, wheel and text, and keeps lasting state such as held keys and the pointer
 * position. LiveInput sends real SDL events through the whole path.
 */
#include "ostrel/platform/input.h"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "support/ostrel_fixture.h"

namespace {

SDL_Event Key(SDL_Scancode code, bool down, bool repeat = false, SDL_Keymod mod = SDL_KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  e.key.scancode = code;
  e.key.down = down;
  e.key.repeat = repeat;
  e.key.mod = mod;
  return e;
}

SDL_Event Button(int button, bool down, int clicks = 1) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
  e.button.button = (Uint8)button;
  e.button.down = down;
  e.button.clicks = (Uint8)clicks;
  // Fractions on purpose: the snapshot holds whole positions, so these must arrive as 10 and 20.
  e.button.x = 10.7f;
  e.button.y = 20.2f;
  return e;
}

SDL_Event Text(const char* text) {
  SDL_Event e{};
  e.type = SDL_EVENT_TEXT_INPUT;
  // Stores the pointer without copying, so the string must outlive the event.
  e.text.text = text;
  return e;
}

// The snapshot is local to each test, but some events reach beyond it: a quit event sets what
// Ostrel_QuitRequested reports. Resetting before and after keeps that from leaking between tests.
class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override { vantis_test::ResetOstrelState(); }
  void TearDown() override { vantis_test::ResetOstrelState(); }
  void Apply(const SDL_Event& e) { Ostrel_ApplyInputEvent(&s_, &e); }
  void NextFrame() { Ostrel_BeginInputFrame(&s_); }
  OstrelInputSnapshot s_{};
};

}  // namespace

TEST_F(Snapshot, HeldKeyWithRepeatsAcrossThreeFrames) {
  const SDL_Scancode W = SDL_SCANCODE_W;
  NextFrame();
  Apply(Key(W, true));
  Apply(Key(W, true, true));
  EXPECT_EQ(s_.key_pressed[W], 1);
  // One press and one repeat. Repeats add to the count but do not set key_pressed, as the next
  // frame shows with 0 pressed and a count of 3.
  EXPECT_EQ(s_.key_press_count[W], 2);
  NextFrame();
  Apply(Key(W, true, true));
  Apply(Key(W, true, true));
  Apply(Key(W, true, true));
  EXPECT_EQ(s_.key_pressed[W], 0);
  EXPECT_EQ(s_.key_press_count[W], 3);
  EXPECT_EQ(s_.key_down[W], 1);
  NextFrame();
  Apply(Key(W, false));
  EXPECT_EQ(s_.key_released[W], 1);
  EXPECT_EQ(s_.key_down[W], 0);
  EXPECT_EQ(s_.key_press_count[W], 0);
  EXPECT_EQ(s_.frame_counter, 3u);
}

TEST_F(Snapshot, AltEnterCountsAndQueuesModifiers) {
  Apply(Key(SDL_SCANCODE_LALT, true, false, SDL_KMOD_LALT));
  Apply(Key(SDL_SCANCODE_RETURN, true, false, (SDL_Keymod)(SDL_KMOD_LALT | SDL_KMOD_RSHIFT)));
  EXPECT_EQ(s_.key_alt_press_count[SDL_SCANCODE_RETURN], 1);
  ASSERT_EQ(s_.key_event_count, 2);
  EXPECT_EQ(s_.key_events[1].scancode, SDL_SCANCODE_RETURN);
  EXPECT_EQ(s_.key_events[1].modifiers, OSTREL_MOD_ALT | OSTREL_MOD_SHIFT);
  EXPECT_EQ(s_.key_events[1].down, 1);
  EXPECT_EQ(s_.key_events[1].repeat, 0);
}

TEST_F(Snapshot, KeyQueueOverflowsButKeyArraysSeeEveryEvent) {
  // 2 x 150 = 300 events against a queue of 256: the last 44 are dropped from the queue and the
  // overflow flag is set, while the per-key counts stay complete.
  for (int i = 0; i < 150; ++i) {
    Apply(Key(SDL_SCANCODE_A, true, i > 0));
    Apply(Key(SDL_SCANCODE_B, true, i > 0));
  }
  EXPECT_EQ(s_.key_event_count, 256);
  EXPECT_EQ(s_.key_events_overflowed, 1);
  EXPECT_EQ(s_.key_press_count[SDL_SCANCODE_A], 150);
  EXPECT_EQ(s_.key_press_count[SDL_SCANCODE_B], 150);
  NextFrame();
  EXPECT_EQ(s_.key_event_count, 0);
  EXPECT_EQ(s_.key_events_overflowed, 0);
}

TEST_F(Snapshot, PressCountSaturatesAndHighScancodesAreIgnored) {
  for (int i = 0; i < 300; ++i) Apply(Key(SDL_SCANCODE_A, true, true));
  EXPECT_EQ(s_.key_press_count[SDL_SCANCODE_A], 255);
  // The 300 events above filled the queue. Without emptying it by hand, an ignored event could not
  // be told from one dropped for lack of room.
  s_.key_event_count = 0;
  s_.key_events_overflowed = 0;
  Apply(Key((SDL_Scancode)600, true));
  EXPECT_EQ(s_.key_event_count, 0);
}

TEST_F(Snapshot, LosingFocusReleasesHeldKeysAndButtons) {
  s_.focused = 1;
  Apply(Key(SDL_SCANCODE_W, true));
  Apply(Button(SDL_BUTTON_LEFT, true));
  NextFrame();
  SDL_Event lost{};
  lost.type = SDL_EVENT_WINDOW_FOCUS_LOST;
  Apply(lost);
  EXPECT_EQ(s_.focused, 0);
  // The lost focus acts as a key release, so code waiting for one is not left with a stuck key.
  EXPECT_EQ(s_.key_released[SDL_SCANCODE_W], 1);
  EXPECT_EQ(s_.key_down[SDL_SCANCODE_W], 0);
  EXPECT_EQ(s_.buttons_down, 0u);
  SDL_Event gained{};
  gained.type = SDL_EVENT_WINDOW_FOCUS_GAINED;
  Apply(gained);
  EXPECT_EQ(s_.focused, 1);
}

TEST_F(Snapshot, ButtonsClicksAndDoubleClicks) {
  Apply(Button(SDL_BUTTON_RIGHT, true));
  EXPECT_EQ(s_.buttons_down, 4u);
  EXPECT_EQ(s_.window_pointer_x, 10);
  EXPECT_EQ(s_.window_pointer_y, 20);
  Apply(Button(SDL_BUTTON_RIGHT, false));
  EXPECT_EQ(s_.buttons_released, 4u);
  EXPECT_EQ(s_.buttons_down, 0u);
  Apply(Button(SDL_BUTTON_LEFT, true, 2));
  // No new frame has begun, so the right button's 4 is still there and the left button adds 1.
  EXPECT_EQ(s_.buttons_pressed, 5u);
  EXPECT_EQ(s_.buttons_double_clicked, 1u);
  // Button n is bit n - 1: 5 gives 1 << 4 = 16. Numbers outside 1 to 32 give an empty mask.
  EXPECT_EQ(Ostrel_ButtonMask(5), 16u);
  EXPECT_EQ(Ostrel_ButtonMask(32), 0x80000000u);
  EXPECT_EQ(Ostrel_ButtonMask(33), 0u);
  EXPECT_EQ(Ostrel_ButtonMask(0), 0u);
}

TEST_F(Snapshot, MotionAndWheelAccumulate) {
  SDL_Event motion{};
  motion.type = SDL_EVENT_MOUSE_MOTION;
  motion.motion.x = 5.9f;
  motion.motion.y = 6.1f;
  motion.motion.xrel = 1.5f;
  motion.motion.yrel = -2.0f;
  // Sets bits for buttons that do not exist; the snapshot keeps the lowest five, 0x1f.
  motion.motion.state = 0xffffffffu;
  Apply(motion);
  Apply(motion);
  EXPECT_EQ(s_.window_pointer_x, 5);
  // Relative motion adds up over the frame, 2 x 1.5 = 3, while the position is simply the latest
  // one, cut to 5.
  EXPECT_EQ(s_.relative_x, 3.0f);
  EXPECT_EQ(s_.relative_y, -4.0f);
  EXPECT_EQ(s_.buttons_down, 0x1fu);
  SDL_Event wheel{};
  wheel.type = SDL_EVENT_MOUSE_WHEEL;
  wheel.wheel.y = 1.0f;
  wheel.wheel.x = -1.0f;
#if SDL_VERSION_ATLEAST(3, 2, 12)
  // From SDL 3.2.12 the event carries whole wheel steps in fields of their own; they are set to
  // agree with the float values above.
  wheel.wheel.integer_y = 1;
  wheel.wheel.integer_x = -1;
#endif
  Apply(wheel);
  Apply(wheel);
  EXPECT_EQ(s_.wheel_y, 2);
  EXPECT_EQ(s_.wheel_x, -2);
  NextFrame();
  EXPECT_EQ(s_.wheel_y, 0);
  EXPECT_EQ(s_.relative_x, 0.0f);
  EXPECT_EQ(s_.window_pointer_x, 5);
}

TEST_F(Snapshot, TypedTextIsCutAt1023Bytes) {
  Apply(Text("hé"));
  EXPECT_STREQ(s_.text, "hé");
  // Length is in bytes, not characters: the accented letter takes two in UTF-8.
  EXPECT_EQ(s_.text_length, 3u);
  Apply(Text(""));
  Apply(Text(nullptr));
  EXPECT_EQ(s_.text_length, 3u);
  NextFrame();
  std::string big(2000, 'k');
  Apply(Text(big.c_str()));
  EXPECT_EQ(s_.text_length, 1023u);
  EXPECT_EQ(std::string(s_.text), std::string(1023, 'k'));
  // Once the buffer is full, further text is dropped and the length stays put.
  Apply(Text("more"));
  EXPECT_EQ(s_.text_length, 1023u);
}

TEST_F(Snapshot, QuitEventRequestsQuit) {
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  Apply(quit);
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
}

TEST(KeyNames, NamesModifiersAndLookups) {
  EXPECT_STREQ(OstrelKey_Name(0), "");
  EXPECT_STREQ(OstrelKey_Name(512), "");
  EXPECT_STREQ(OstrelKey_Name(SDL_SCANCODE_A), "A");
  struct Case {
    int scancode, bit;
  } cases[] = {{224, 2}, {225, 1}, {226, 4}, {227, 8}, {228, 2}, {229, 1}, {230, 4}, {231, 8}, {4, 0}, {232, 0}};
  for (const Case& c : cases) EXPECT_EQ(OstrelKey_Modifier(c.scancode), c.bit) << c.scancode;
  int code = 0;
  EXPECT_EQ(OstrelKey_FromName("Space", &code), 1);
  EXPECT_EQ(code, SDL_SCANCODE_SPACE);
  EXPECT_EQ(OstrelKey_FromName("", &code), 0);
  EXPECT_EQ(OstrelKey_FromName(nullptr, &code), 0);
  EXPECT_EQ(OstrelKey_FromName("Space", nullptr), 0);
  EXPECT_EQ(OstrelKey_FromName("NoSuchKey", &code), 0);
}

class LiveInput : public vantis_test::OstrelRunning {};

TEST_F(LiveInput, PushedSdlEventsReachTheFrameSnapshot) {
  SDL_Event down = Key(SDL_SCANCODE_SPACE, true, false, SDL_KMOD_LCTRL);
  SDL_Event text = Text("v");
  text.text.text = SDL_strdup("v");  // SDL frees pushed text? keep our own copy alive
  ASSERT_TRUE(SDL_PushEvent(&down));
  ASSERT_TRUE(SDL_PushEvent(&text));
  Ostrel_BeginFrame();
  const OstrelInputSnapshot* s = Ostrel_InputSnapshot();
  EXPECT_EQ(s->key_pressed[SDL_SCANCODE_SPACE], 1);
  EXPECT_EQ(s->key_down[SDL_SCANCODE_SPACE], 1);
  ASSERT_EQ(s->key_event_count, 1);
  EXPECT_EQ(s->key_events[0].modifiers, OSTREL_MOD_CTRL);
  EXPECT_STREQ(s->text, "v");
  EXPECT_EQ(s->window_width, 960);
  EXPECT_EQ(s->window_height, 600);
  SDL_Event up = Key(SDL_SCANCODE_SPACE, false);
  SDL_PushEvent(&up);
  // The pointer taken after the first frame is read again below, so the snapshot is updated in
  // place.
  Ostrel_BeginFrame();
  EXPECT_EQ(s->key_pressed[SDL_SCANCODE_SPACE], 0);
  EXPECT_EQ(s->key_released[SDL_SCANCODE_SPACE], 1);
  EXPECT_EQ(s->text_length, 0u);
  SDL_free((void*)text.text.text);
}
