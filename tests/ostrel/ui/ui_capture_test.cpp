// Binding capture rows driven by scripted snapshots: key combinations, lone
// modifiers, keys held at the start, Escape, focus loss and the timeout;
// controller buttons, axes from a resting position, hats and unplugging.
#include "ostrel/ui/ui_capture.h"

#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include "ostrel/ui/ui_input.h"
#include "ostrel/ui/ui_window.h"
#include "ui_fixture.h"

namespace {

class UiCapture : public vantis_test::UiDriver {
 protected:
  int32_t Keyboard(float frame_time = 1.0f / 60.0f) {
    int32_t result = 0;
    last_ = Frame(
        [&] {
          BeginFixedWindow("Bindings");
          result = OstrelUi_KeyboardCapture(ctx_, "Fire", "Space", &key_);
          OstrelUi_EndWindow(ctx_);
        },
        frame_time);
    return result;
  }
  int32_t Controller(int32_t mode) {
    int32_t result = 0;
    OstrelUiControllerRequest request = {77, mode};
    last_ = Frame([&] {
      BeginFixedWindow("Bindings");
      result = OstrelUi_ControllerCapture(ctx_, "Pad fire", nullptr, &request, &pad_);
      OstrelUi_EndWindow(ctx_);
    });
    return result;
  }
  // Activates the (only, so focused) row with Return and lets the keys go.
  void StartKeyboard() {
    Keyboard();
    script_.Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Keyboard(), OSTREL_UI_CAPTURE_STARTED);
    EXPECT_TRUE(OstrelUi_KeyboardCaptureActive(ctx_));
    script_.Release(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Keyboard(), OSTREL_UI_CAPTURE_NONE);  // armed: every key is up
    EXPECT_EQ(ctx_->keyboard_capture.armed, 1);
  }
  OstrelControllerState& Device(int32_t kind) {
    OstrelControllerState& c = script_.Controller(0);
    c.connected = 1;
    c.kind = kind;
    c.instance_id = 77;
    c.gamepad_button_available = 0x3ffffffu;
    c.gamepad_axis_available = 0x3fu;
    return c;
  }
  void StartController(int32_t mode) {
    Controller(mode);
    script_.Press(SDL_SCANCODE_RETURN).Release(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Controller(mode), OSTREL_UI_CAPTURE_STARTED);
  }
  OstrelUiKeyBinding key_ = {};
  OstrelUiControllerBinding pad_ = {};
  OstrelUiFrameResult last_ = {};
};

TEST_F(UiCapture, KeyCombinationsAndLoneModifiers) {
  StartKeyboard();
  EXPECT_EQ(last_.capture_active, 1);
  script_.Press(SDL_SCANCODE_LCTRL, OSTREL_MOD_CTRL);
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_NONE);
  script_.Press(SDL_SCANCODE_F, OSTREL_MOD_CTRL);
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_DONE);
  EXPECT_EQ(key_.scancode, SDL_SCANCODE_F);
  EXPECT_EQ(key_.modifiers, OSTREL_MOD_CTRL);
  EXPECT_FALSE(OstrelUi_KeyboardCaptureActive(ctx_));
  script_.Release(SDL_SCANCODE_F, OSTREL_MOD_CTRL).Release(SDL_SCANCODE_LCTRL);
  Keyboard();

  // Left Shift pressed and released alone binds itself with no modifiers.
  StartKeyboard();
  script_.Press(SDL_SCANCODE_LSHIFT, OSTREL_MOD_SHIFT);
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_NONE);
  script_.Release(SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_DONE);
  EXPECT_EQ(key_.scancode, SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(key_.modifiers, 0);

  // Shift, then Ctrl, then a release: nothing until every key is up again.
  StartKeyboard();
  script_.Press(SDL_SCANCODE_LSHIFT, OSTREL_MOD_SHIFT);
  Keyboard();
  script_.Press(SDL_SCANCODE_LCTRL, OSTREL_MOD_SHIFT | OSTREL_MOD_CTRL);
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_NONE);
  script_.Release(SDL_SCANCODE_LSHIFT, OSTREL_MOD_CTRL);
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_NONE);
  script_.Release(SDL_SCANCODE_LCTRL);
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_NONE);
  script_.Press(SDL_SCANCODE_LCTRL, OSTREL_MOD_CTRL);
  Keyboard();
  script_.Release(SDL_SCANCODE_LCTRL);
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_DONE);
  EXPECT_EQ(key_.scancode, SDL_SCANCODE_LCTRL);
}

TEST_F(UiCapture, KeysHeldAtTheStartAreIgnoredUntilReleased) {
  Keyboard();
  script_.Press(SDL_SCANCODE_A);
  script_.Press(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Keyboard(), OSTREL_UI_CAPTURE_STARTED);
  EXPECT_EQ(ctx_->keyboard_capture.armed, 0);
  script_.Press(SDL_SCANCODE_B);  // A and Return still held: not armed yet
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_NONE);
  script_.Release(SDL_SCANCODE_A).Release(SDL_SCANCODE_B).Release(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_NONE);
  script_.Press(SDL_SCANCODE_C);
  EXPECT_EQ(Keyboard(), OSTREL_UI_CAPTURE_DONE);
  EXPECT_EQ(key_.scancode, SDL_SCANCODE_C);
}

TEST_F(UiCapture, EscapeFocusLossAndTimeoutCancel) {
  struct Case {
    const char* name;
    std::function<void(vantis_test::SnapshotScript&)> act;
    float frame_time;
  };
  const Case cases[] = {
      {"escape", [](vantis_test::SnapshotScript& s) { s.Press(SDL_SCANCODE_ESCAPE); }, 1.0f / 60.0f},
      {"focus lost", [](vantis_test::SnapshotScript& s) { s.Focus(false); }, 1.0f / 60.0f},
      {"timeout", [](vantis_test::SnapshotScript&) {}, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartKeyboard();
    TakeSounds();
    key_ = {};
    c.act(script_);
    EXPECT_EQ(Keyboard(c.frame_time), OSTREL_UI_CAPTURE_CANCELLED);
    EXPECT_EQ(key_.scancode, 0);  // Escape is never captured
    EXPECT_EQ(TakeSounds(), std::vector<int32_t>{OSTREL_UI_SOUND_BACK});
    // The cancelling frame's Escape does not close the window.
    EXPECT_EQ(last_.back_requested, 0);
    script_.Release(SDL_SCANCODE_ESCAPE).Focus(true);
    Keyboard();
    EXPECT_FALSE(OstrelUi_KeyboardCaptureActive(ctx_));
  }
}

TEST_F(UiCapture, TheCaptureWaitsFiveSecondsInAll) {
  StartKeyboard();
  EXPECT_EQ(Keyboard(1.4f), OSTREL_UI_CAPTURE_NONE);
  EXPECT_NEAR(ctx_->keyboard_capture.elapsed, 1.4f + 1.0f / 60.0f, 1e-4);
  EXPECT_EQ(Keyboard(3.5f), OSTREL_UI_CAPTURE_NONE);
  EXPECT_EQ(Keyboard(0.1f), OSTREL_UI_CAPTURE_CANCELLED);
}

TEST_F(UiCapture, ControllerButtonsTriggersAndRestingSticks) {
  OstrelControllerState& c = Device(2);
  c.gamepad_axes[0] = 16384;  // a stick resting at half deflection
  StartController(1);
  EXPECT_EQ(ctx_->controller_capture.baseline[0], 16384);
  c.gamepad_axes[0] = 32767;  // moved, but less than half the range from rest
  EXPECT_EQ(Controller(1), OSTREL_UI_CAPTURE_NONE);
  c.gamepad_axes[5] = 32767;  // a trigger pulled from rest to full
  EXPECT_EQ(Controller(1), OSTREL_UI_CAPTURE_DONE);
  EXPECT_EQ(pad_.source, OSTREL_UI_BIND_AXIS_POSITIVE);
  EXPECT_EQ(pad_.index, 5);
  EXPECT_EQ(pad_.device_id, 77u);
  EXPECT_FLOAT_EQ(pad_.threshold, 0.5f);
  c.gamepad_axes[5] = 0;

  StartController(1);
  Pad(0, 1u << 3);
  Device(2);
  EXPECT_EQ(Controller(1), OSTREL_UI_CAPTURE_DONE);
  EXPECT_EQ(pad_.source, OSTREL_UI_BIND_BUTTON);
  EXPECT_EQ(pad_.index, 3);

  // Axis mode: the axis moved farthest from its rest position.
  StartController(0);
  c.gamepad_axes[0] = -16384;  // far from its rest at full deflection
  c.gamepad_axes[1] = 20000;
  EXPECT_EQ(Controller(0), OSTREL_UI_CAPTURE_DONE);
  EXPECT_EQ(pad_.source, 0);
}

TEST_F(UiCapture, HatsMustCentreFirstAndUnpluggingCancels) {
  OstrelControllerState& c = Device(1);
  c.hat_count = 1;
  c.button_count = 8;
  c.hats[0] = 2;  // held right at the start
  StartController(1);
  EXPECT_EQ(Controller(1), OSTREL_UI_CAPTURE_NONE);
  c.hats[0] = 0;
  EXPECT_EQ(Controller(1), OSTREL_UI_CAPTURE_NONE);
  c.hats[0] = 4 | 8;
  EXPECT_EQ(Controller(1), OSTREL_UI_CAPTURE_DONE);
  EXPECT_EQ(pad_.source, OSTREL_UI_BIND_HAT);
  EXPECT_EQ(pad_.hat_direction, 4);

  StartController(1);
  c.connected = 0;
  EXPECT_EQ(Controller(1), OSTREL_UI_CAPTURE_CANCELLED);
  // With its device gone the row is shown but cannot be focused.
  EXPECT_EQ(Controller(1), OSTREL_UI_CAPTURE_NONE);
  ASSERT_NE(Record(Id("Pad fire")), nullptr);
  EXPECT_EQ(Record(Id("Pad fire"))->focusable, 0);
}

TEST_F(UiCapture, OneCaptureAtATimeAndAnUndeclaredRowDropsIt) {
  Device(2);
  OstrelUiControllerRequest request = {77, 1};
  auto both = [&] {
    int32_t results[2] = {};
    last_ = Frame([&] {
      BeginFixedWindow("Bindings");
      results[0] = OstrelUi_KeyboardCapture(ctx_, "Fire", nullptr, &key_);
      results[1] = OstrelUi_ControllerCapture(ctx_, "Pad fire", nullptr, &request, &pad_);
      OstrelUi_EndWindow(ctx_);
    });
    return std::vector<int32_t>(results, results + 2);
  };
  both();
  script_.Press(SDL_SCANCODE_RETURN).Release(SDL_SCANCODE_RETURN);
  EXPECT_EQ(both(), (std::vector<int32_t>{OSTREL_UI_CAPTURE_STARTED, 0}));
  // The keyboard capture swallows the arrows: focus stays on its row.
  script_.Press(SDL_SCANCODE_DOWN).Release(SDL_SCANCODE_DOWN);
  both();
  EXPECT_EQ(ctx_->focused, Id("Fire"));
  EXPECT_EQ(Record(Id("Pad fire")), nullptr);  // neither recorded nor reactive
  // A frame without the capturing row ends the capture.
  Frame([&] {
    BeginFixedWindow("Bindings");
    OstrelUi_ControllerCapture(ctx_, "Pad fire", nullptr, &request, &pad_);
    OstrelUi_EndWindow(ctx_);
  });
  EXPECT_EQ(ctx_->keyboard_capture.id, 0u);
}

}  // namespace
