// The Controller page over scripted controller slots: formatting sources
// and their availability, a model shared by identical gamepads, an unplugged
// joystick kept editable, a new gamepad seeded while the page is open, the
// axis and binding conflicts, the binding capacity, a saved model of the
// other layout, and cancelling on leaving the tab.
#include "app/settings/controller_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ostrel/ui/ui_capture.h"
#include "page_driver.h"
#include "port/bindings/input_actions.h"
#include "port/config/config.h"

namespace {

// Draws the Controller page and its modals over scripted controller slots and checks what each
// edit does to the page's working copy of the models. Input goes in through script_, a frame of
// body_ lets the page and then the modals react, and the tests read the outcome from page_ or from
// the widget records. Models are found by GUID, so these three differ and identical devices share
// one. Connected devices are told apart by instance id. A second fixture starts from a bound
// gamepad on the bindings view.
const char kStickGuid[] = "030000001111000000000000000000aa";
const char kOtherStickGuid[] = "030000002222000000000000000000bb";
const char kPadGuid[] = "030000003333000000000000000000cc";

// Base fixture with no saved models and no connected controller; each test adds what it needs
// before its first frame.
class ControllerPage : public vantis_test::PageDriver {
 protected:
  void SetUp() override {
    PageDriver::SetUp();
    settings_ = *KsConfig_Settings();
    // Drops the saved models but keeps gamepad_defaults, which discovery and restoring use. It
    // must come before Open, which takes its copies from settings_.
    settings_.controllers.count = 0;
    Open();
    body_ = [this] {
      KsControllerSettings_Draw(&page_, ctx_, script_.get());
      KsControllerSettings_DrawModals(&page_, ctx_, script_.get(), &settings_);
    };
  }
  void Open() { KsControllerSettings_Open(&page_, &settings_); }
  // Clears the slot and describes a joystick with axes 0 to 3, buttons 0 to 11 and hat 0. The
  // reference points into the script, so later changes to it reach the page with the next frame.
  OstrelControllerState& Joystick(int slot, uint32_t id, const char* guid, const char* name) {
    OstrelControllerState& c = script_.Controller(slot);
    std::memset(&c, 0, sizeof c);
    c.connected = 1;
    c.kind = OSTREL_CONTROLLER_KIND_JOYSTICK;
    c.instance_id = id;
    std::snprintf(c.guid, sizeof c.guid, "%s", guid);
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.axis_count = 4;
    c.button_count = 12;
    c.hat_count = 1;
    return c;
  }
  OstrelControllerState& Gamepad(int slot, uint32_t id, const char* guid, const char* name) {
    OstrelControllerState& c = Joystick(slot, id, guid, name);
    c.kind = OSTREL_CONTROLLER_KIND_GAMEPAD;
    c.axis_count = 6;
    c.button_count = 15;
    c.hat_count = 0;
    // One bit for each control: 0x3f covers axes 0 to 5 and 0x7fff buttons 0 to 14, in step with
    // the counts above.
    c.gamepad_axis_available = 0x3f;
    c.gamepad_button_available = 0x7fff;
    return c;
  }
  static KsControllerModel Model(const char* guid, const char* name, int32_t layout) {
    KsControllerModel m = {};
    std::snprintf(m.guid, sizeof m.guid, "%s", guid);
    std::snprintf(m.name, sizeof m.name, "%s", name);
    m.layout = layout;
    // The cleared profile depends on the layout: a joystick's has its throttle inverted, for
    // example.
    KsControllerOptions_ClearProfile(&m.profile, layout);
    return m;
  }
  void AddModel(const KsControllerModel& m) { page_.working.models[page_.working.count++] = m; }
  // The model for `guid` in the working copy, or null when there is none. Looked up anew on each
  // call, so it follows what an edit or a restore has just changed.
  KsControllerModel* Working(const char* guid) {
    int i = KsControllerOptions_FindModel(&page_.working, guid);
    return i < 0 ? nullptr : &page_.working.models[i];
  }
  // Appends at the end with a threshold of 0.5, so the tests can name bindings by the order in
  // which they were added. `hat` is the direction bit and matters only for hat sources.
  static void Bind(KsControllerProfile* p, uint32_t kind, uint8_t index, int32_t action, uint8_t hat = 0) {
    p->digital[p->count++] = KsControllerDigitalBinding{OstrelDigitalSource{kind, index, hat, 0.5f}, action};
  }
  // The y position of a widget, or -1 when the last frame did not draw it. Tests compare two
  // positions to see whether text above the widget came or went.
  float Top(const char* label) {
    const OstrelUiWidgetRecord* r = Record(Id(label));
    return r ? r->rect.y : -1;
  }
  // Starts the Source capture of the flight axis and moves a raw axis far.
  void CaptureRawAxis(int32_t axis, int slot, int raw_axis) {
    // Clicks the selector only when another axis is shown, then makes sure the switch took place,
    // because the Source button exists under the shown axis's id.
    if (page_.flight_axis != axis) {
      ClickSegment("Flight Axis", axis, KS_LOGICAL_AXIS_COUNT, body_);
      ASSERT_EQ(page_.flight_axis, axis);
    }
    // The same labels serve all the axes; pushing the axis number into the id is what makes this
    // button distinct.
    ClickId(PushedId((uint32_t)axis, "Source"), body_);
    ASSERT_EQ(ctx_->controller_capture.id, PushedId((uint32_t)axis, "Source"));
    script_.Controller(slot).raw_axes[raw_axis] = 30000;
    Page(body_);
    // Puts the axis back to rest, so that a later capture on the same slot sees it move again.
    script_.Controller(slot).raw_axes[raw_axis] = 0;
  }
  // Starts a digital capture row and presses a gamepad button on slot 0.
  void CaptureButton(const char* label, int button) {
    Click(label, body_);
    ASSERT_NE(ctx_->controller_capture.id, 0u) << label;
    // The pressed buttons are a bit mask: button 3 is 1 << 3, or 8.
    script_.Controller(0).gamepad_buttons_pressed = 1u << button;
    Page(body_);
  }
  KsSettings settings_;
  KsControllerSettingsState page_;
  std::function<void()> body_;
};

TEST_F(ControllerPage, SourcesAreNamedForTheLayoutAndMarkedWhenMissing) {
  // Built by hand and not through the script. Neither has `connected` set, so the availability
  // expected below follows from the kind, counts and masks alone.
  OstrelControllerState pad = {}, stick = {};
  pad.kind = OSTREL_CONTROLLER_KIND_GAMEPAD;
  pad.gamepad_axis_available = 0x0f;      // no triggers
  pad.gamepad_button_available = 0x7fff;  // up to D-pad Right
  stick.kind = OSTREL_CONTROLLER_KIND_JOYSTICK;
  stick.axis_count = 3;
  stick.button_count = 8;
  stick.hat_count = 1;
  struct Case {
    const OstrelControllerState* controller;
    OstrelDigitalSource source;
    const char* text;
    int available;
  };
  // On the pad, button 20 has a name but lies outside the mask, while button 30 falls back to its
  // number. The stick counts from zero: with 8 buttons, button 7 is the last and 8 is missing;
  // with 3 axes, axis 2 is the last. The hat directions are the bits 1 up, 2 right, 4 down and 8
  // left, and the pad reports no hats.
  const Case cases[] = {
      {&pad, {OSTREL_DIGITAL_BUTTON, 0, 0, 0.5f}, "South", 1},
      {&pad, {OSTREL_DIGITAL_BUTTON, 14, 0, 0.5f}, "D-pad Right", 1},
      {&pad, {OSTREL_DIGITAL_BUTTON, 20, 0, 0.5f}, "Touchpad (Unavailable)", 0},
      {&pad, {OSTREL_DIGITAL_BUTTON, 30, 0, 0.5f}, "Button 30 (Unavailable)", 0},
      {&pad, {OSTREL_DIGITAL_AXIS_POSITIVE, 1, 0, 0.5f}, "Left Y +", 1},
      {&pad, {OSTREL_DIGITAL_AXIS_NEGATIVE, 4, 0, 0.5f}, "Left Trigger - (Unavailable)", 0},
      {&pad, {OSTREL_DIGITAL_AXIS_POSITIVE, 9, 0, 0.5f}, "Axis 9 + (Unavailable)", 0},
      {&pad, {OSTREL_DIGITAL_HAT, 0, 1, 0.5f}, "Hat 0 Up (Unavailable)", 0},
      {&stick, {OSTREL_DIGITAL_BUTTON, 7, 0, 0.5f}, "Button 7", 1},
      {&stick, {OSTREL_DIGITAL_BUTTON, 8, 0, 0.5f}, "Button 8 (Unavailable)", 0},
      {&stick, {OSTREL_DIGITAL_AXIS_NEGATIVE, 2, 0, 0.5f}, "Axis 2 -", 1},
      {&stick, {OSTREL_DIGITAL_AXIS_POSITIVE, 3, 0, 0.5f}, "Axis 3 + (Unavailable)", 0},
      {&stick, {OSTREL_DIGITAL_HAT, 0, 2, 0.5f}, "Hat 0 Right", 1},
      {&stick, {OSTREL_DIGITAL_HAT, 0, 4, 0.5f}, "Hat 0 Down", 1},
      {&stick, {OSTREL_DIGITAL_HAT, 1, 8, 0.5f}, "Hat 1 Left (Unavailable)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[96];
    // The result is the availability, not success: the text is written in full for a missing
    // control too.
    EXPECT_EQ(KsControllerSettings_FormatDigitalSource(text, sizeof text, &c.source, c.controller), c.available);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(ControllerPage, WithoutControllersOnlyTheHintShows) {
  Page(body_);
  EXPECT_EQ(KsControllerSettings_SelectedController(&page_, script_.get()), nullptr);
  EXPECT_FALSE(HasWidget("##controller_device"));
  // The button is still drawn without a controller, so the record must exist and only its focus
  // flag tells that it takes no input.
  const OstrelUiWidgetRecord* restore = Record(Id("Restore Controller Defaults"));
  ASSERT_NE(restore, nullptr);
  EXPECT_EQ(restore->focusable, 0);  // disabled
}

TEST_F(ControllerPage, IdenticalGamepadsShareOneModelAndNameTheAnalogOne) {
  Gamepad(0, 41, kPadGuid, "Pad");
  Page(body_);
  // The help texts are checked by how far they push this widget down: alone, then with a second
  // pad of the same GUID, then once the shared model exists.
  float alone = Top("Controller Page");
  Gamepad(1, 42, kPadGuid, "Pad");
  Page(body_);
  float shared = Top("Controller Page");
  EXPECT_GT(shared, alone);  // the shared-bindings help
  // Discovery adds the model the pads were drawn without until now.
  ASSERT_EQ(KsControllerSettings_Discover(&page_, ctx_, script_.get(), &settings_.gamepad_defaults), 1);
  EXPECT_EQ(page_.working.count, 1u);  // one model for both
  Page(body_);
  Page(body_);
  EXPECT_GT(Top("Controller Page"), shared);  // and the analog input named
  // Both are listed; choosing the second keeps the same model.
  Click("##controller_device", body_);
  const OstrelControllerState* c = KsControllerSettings_SelectedController(&page_, script_.get());
  ASSERT_NE(c, nullptr);
  // Both pads have the same GUID, so only the instance id tells which of them is selected.
  EXPECT_EQ(c->instance_id, page_.selected_id);
  EXPECT_STREQ(page_.selected_guid, kPadGuid);
}

TEST_F(ControllerPage, AnUnpluggedJoystickStaysEditableWithEveryControlUnavailable) {
  KsControllerModel stick = Model(kStickGuid, "Flight Stick", KS_CONTROLLER_LAYOUT_JOYSTICK);
  stick.profile.axes[KS_AXIS_YAW].source = 0;
  Bind(&stick.profile, OSTREL_DIGITAL_BUTTON, 0, 1);
  AddModel(stick);
  Page(body_);
  // With nothing connected, the page still returns a controller, described from the saved model:
  // its kind follows the layout, its name is the model's, and it has no controls.
  const OstrelControllerState* c = KsControllerSettings_SelectedController(&page_, script_.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->connected, 0);
  EXPECT_EQ(c->kind, OSTREL_CONTROLLER_KIND_JOYSTICK);
  EXPECT_STREQ(c->name, "Flight Stick");
  // Id 0 means that no live device is selected; the GUID alone ties the page to the model.
  EXPECT_EQ(page_.selected_id, 0u);
  char text[96];
  // AddModel copied the model, so the local one still holds the binding to format. It comes out
  // unavailable because the described controller has no buttons.
  EXPECT_EQ(KsControllerSettings_FormatDigitalSource(text, sizeof text, &stick.profile.digital[0].source, c), 0);
  EXPECT_STREQ(text, "Button 0 (Unavailable)");
  // The capture cannot listen to it, but the axis settings still edit the model.
  Page(body_);
  // Axis 0 is yaw, the one the page shows first.
  ClickId(PushedId(0, "Invert"), body_);
  EXPECT_EQ(Working(kStickGuid)->profile.axes[KS_AXIS_YAW].invert, 1);
  ClickId(PushedId(0, "Clear Binding"), body_);
  EXPECT_EQ(Working(kStickGuid)->profile.axes[KS_AXIS_YAW].source, -1);
  ClickId(PushedId(0, "Source"), body_);
  // The click on Source starts no capture, as no device could answer it, and it leaves no error
  // either.
  EXPECT_EQ(ctx_->controller_capture.id, 0u);
  EXPECT_STREQ(page_.error, "");
}

TEST_F(ControllerPage, AGamepadPluggedInWhileOpenGetsTheDefaultProfile) {
  KsControllerModel stick = Model(kStickGuid, "Flight Stick", KS_CONTROLLER_LAYOUT_JOYSTICK);
  stick.profile.axes[KS_AXIS_YAW].source = 0;
  AddModel(stick);
  Page(body_);
  // Returns 1 although it adds nothing: the result tells success, not that a model was added.
  ASSERT_EQ(KsControllerSettings_Discover(&page_, ctx_, script_.get(), &settings_.gamepad_defaults), 1);
  EXPECT_EQ(page_.working.count, 1u);
  Gamepad(0, 41, kPadGuid, "Pad");
  ASSERT_EQ(KsControllerSettings_Discover(&page_, ctx_, script_.get(), &settings_.gamepad_defaults), 1);
  ASSERT_EQ(page_.working.count, 2u);
  const KsControllerModel* pad = Working(kPadGuid);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->layout, KS_CONTROLLER_LAYOUT_GAMEPAD);
  // The digital bindings come over from the defaults in full; of the axes checked here, the one
  // another model already holds is left out.
  EXPECT_EQ(pad->profile.count, settings_.gamepad_defaults.count);
  EXPECT_EQ(pad->profile.axes[KS_AXIS_YAW].source, -1);  // the stick owns yaw
  EXPECT_EQ(pad->profile.axes[KS_AXIS_PITCH].source, settings_.gamepad_defaults.axes[KS_AXIS_PITCH].source);
  // Seeding goes into the working copy alone. The baseline must stay as it was opened, or the new
  // model would not count as a change.
  EXPECT_TRUE(KsControllerOptions_Equals(&page_.baseline, &settings_.controllers));  // baseline untouched
}

TEST_F(ControllerPage, AnAssignedAxisMovesOnlyAfterReplace) {
  Joystick(0, 7, kStickGuid, "Stick A");
  Joystick(1, 8, kOtherStickGuid, "Stick B");
  KsControllerModel a = Model(kStickGuid, "Stick A", KS_CONTROLLER_LAYOUT_JOYSTICK);
  KsControllerModel b = Model(kOtherStickGuid, "Stick B", KS_CONTROLLER_LAYOUT_JOYSTICK);
  a.profile.axes[KS_AXIS_YAW].source = 0;
  b.profile.axes[KS_AXIS_PITCH].source = 1;
  AddModel(a);
  AddModel(b);
  // Selects Stick B directly, by id for the live device and by GUID for its model, since the page
  // would otherwise choose for itself.
  page_.selected_id = 8;  // Stick B
  std::snprintf(page_.selected_guid, sizeof page_.selected_guid, "%s", kOtherStickGuid);
  Page(body_);
  Page(body_);
  // Yaw on B's axis 1: A holds yaw, and B's pitch uses axis 1.
  CaptureRawAxis(KS_AXIS_YAW, 1, 1);
  ASSERT_EQ(page_.axis_conflict_open, 1);
  // Two conflicts at once: the flight axis is held by another model, named with its controller,
  // and the raw axis already serves a second flight axis of this model, named alone.
  EXPECT_STREQ(page_.axis_conflict, "Yaw on Stick A, Pitch");
  Page(body_);
  Click("Cancel", body_);
  // Cancelling leaves both sides as they were, and B gets no yaw.
  EXPECT_EQ(Working(kStickGuid)->profile.axes[KS_AXIS_YAW].source, 0);
  EXPECT_EQ(Working(kOtherStickGuid)->profile.axes[KS_AXIS_YAW].source, -1);
  Page(body_);
  CaptureRawAxis(KS_AXIS_YAW, 1, 1);
  ASSERT_EQ(page_.axis_conflict_open, 1);
  Page(body_);
  Click("Replace", body_);
  EXPECT_EQ(page_.axis_conflict_open, 0);
  // Replace clears both conflicts: A loses yaw, B's pitch loses raw axis 1, and B's yaw takes it.
  // A flight axis thus keeps one source, and a raw axis one use.
  EXPECT_EQ(Working(kStickGuid)->profile.axes[KS_AXIS_YAW].source, -1);
  EXPECT_EQ(Working(kOtherStickGuid)->profile.axes[KS_AXIS_YAW].source, 1);
  EXPECT_EQ(Working(kOtherStickGuid)->profile.axes[KS_AXIS_PITCH].source, -1);
  // A free axis installs at once.
  Page(body_);
  // No model holds roll and raw axis 2 is unused on B, so there is nothing to ask.
  CaptureRawAxis(KS_AXIS_ROLL, 1, 2);
  EXPECT_EQ(page_.axis_conflict_open, 0);
  EXPECT_EQ(Working(kOtherStickGuid)->profile.axes[KS_AXIS_ROLL].source, 2);
  EXPECT_STREQ(page_.error, "");
}

TEST_F(ControllerPage, ANewControllerGetsItsModelWithTheFirstEdit) {
  Joystick(0, 7, kStickGuid, "Stick A");
  Page(body_);
  Page(body_);
  // Drawing alone adds no model for a joystick; the capture below is the first edit and does.
  EXPECT_EQ(page_.working.count, 0u);
  CaptureRawAxis(KS_AXIS_PITCH, 0, 1);
  ASSERT_EQ(page_.working.count, 1u);
  const KsControllerModel* a = Working(kStickGuid);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->layout, KS_CONTROLLER_LAYOUT_JOYSTICK);
  EXPECT_EQ(a->profile.axes[KS_AXIS_PITCH].source, 1);
  EXPECT_EQ(a->profile.axes[KS_AXIS_THROTTLE].invert, 1);  // a joystick's cleared profile
}

TEST_F(ControllerPage, EveryEditValidatesTheWorkingCopyIntoTheErrorLine) {
  Joystick(0, 7, kStickGuid, "Stick A");
  AddModel(Model(kStickGuid, "Stick A", KS_CONTROLLER_LAYOUT_JOYSTICK));
  // The invalid model is a second one, so the check is seen to cover the whole working copy and
  // not just the model being edited.
  AddModel(Model("not a guid", "Broken", KS_CONTROLLER_LAYOUT_JOYSTICK));
  Page(body_);
  Page(body_);
  EXPECT_STREQ(page_.error, "");  // nothing checks before an edit
  ClickId(PushedId(KS_AXIS_YAW, "Invert"), body_);
  char expected[KS_CONTROLLER_PAGE_ERROR];
  // The expected text comes from the validator itself, so the test does not depend on its wording.
  ASSERT_EQ(KsControllerOptions_Validate(&page_.working, expected, sizeof expected), 0);
  EXPECT_STREQ(page_.error, expected);
  page_.working.count = 1;  // the broken model gone: the next edit clears the line
  Page(body_);
  Page(body_);
  ClickId(PushedId(KS_AXIS_YAW, "Invert"), body_);
  EXPECT_STREQ(page_.error, "");
}

TEST_F(ControllerPage, TheThrottleHasNoDeadZone) {
  Joystick(0, 7, kStickGuid, "Stick A");
  Page(body_);
  Page(body_);
  // Shows that the dead zone is there for yaw, so its absence below is due to the throttle; the
  // Invert check then proves that the throttle's settings were drawn at all.
  EXPECT_NE(Record(PushedId(KS_AXIS_YAW, "Deadzone")), nullptr);
  ClickSegment("Flight Axis", KS_AXIS_THROTTLE, KS_LOGICAL_AXIS_COUNT, body_);
  EXPECT_EQ(page_.flight_axis, KS_AXIS_THROTTLE);
  Page(body_);
  EXPECT_EQ(Record(PushedId(KS_AXIS_THROTTLE, "Deadzone")), nullptr);
  EXPECT_NE(Record(PushedId(KS_AXIS_THROTTLE, "Invert")), nullptr);
}

// Adds a connected gamepad whose model has one binding, and opens the page on its bindings view
// with two frames already run, so the widgets can be clicked at once.
class ControllerBindings : public ControllerPage {
 protected:
  void SetUp() override {
    ControllerPage::SetUp();
    Gamepad(0, 41, kPadGuid, "Pad");
    KsControllerModel pad = Model(kPadGuid, "Pad", KS_CONTROLLER_LAYOUT_GAMEPAD);
    Bind(&pad.profile, OSTREL_DIGITAL_BUTTON, 1, 2);  // East: action 2
    AddModel(pad);
    page_.view = KS_CONTROLLER_VIEW_BINDINGS;
    Page(body_);
    Page(body_);
  }
  // Opens the detail of `action` and runs two frames: one to show the modal, one for it to take
  // its measured height. Clicks before that could miss their widget.
  void OpenDetail(int32_t action) {
    KsBindingsEditor_Select(&page_.editor, action, 1);
    Page(body_);
    Page(body_);
  }
  KsControllerProfile& Profile() { return Working(kPadGuid)->profile; }
};

TEST_F(ControllerBindings, FindBindingSelectsTheActionOrSaysItIsUnbound) {
  // Button 1 belongs to action 2, so the editor moves there without opening the detail; button 3
  // has no binding and only sets the error line.
  CaptureButton("Find Binding...", 1);
  EXPECT_EQ(page_.editor.action, 2);
  EXPECT_EQ(page_.editor.detail_open, 0);
  CaptureButton("Find Binding...", 3);
  EXPECT_STREQ(page_.error, "This control is not bound.");
}

TEST_F(ControllerBindings, AddingAButtonOfAnotherActionAsksFirst) {
  OpenDetail(1);
  CaptureButton("Add Binding...", 0);
  // Button 0 was free, so it is appended after the fixture's binding, at index 1 and with the
  // default threshold.
  ASSERT_EQ(Profile().count, 2u);
  EXPECT_EQ(Profile().digital[1].action, 1);
  EXPECT_EQ(Profile().digital[1].source.index, 0);
  EXPECT_FLOAT_EQ(Profile().digital[1].source.threshold, 0.5f);
  // Cancel goes first: it leaves button 1 with action 2, so the second pass meets the same
  // conflict.
  for (const char* answer : {"Cancel", "Replace"}) {
    SCOPED_TRACE(answer);
    Page(body_);
    Page(body_);  // the fitted detail modal takes its new height
    CaptureButton("Add Binding...", 1);
    ASSERT_EQ(page_.binding_conflict_open, 1);
    // This is the action that has the button now, not action 1, which it is being added to.
    EXPECT_EQ(page_.pending_action, 2);
    Page(body_);
    Page(body_);
    Click(answer, body_);
    EXPECT_EQ(page_.binding_conflict_open, 0);
    // Replace changes the action of the existing entry in place, so its index and the count stay
    // the same.
    EXPECT_EQ(Profile().digital[0].action, answer[0] == 'R' ? 1 : 2);
    EXPECT_EQ(Profile().count, 2u);
  }
}

TEST_F(ControllerBindings, AnAxisDirectionHasAThresholdAndRemovalShiftsTheRest) {
  // The profile is now button 1 for action 2, then axis 4 and button 2 for action 1. Row 0 of
  // action 1 is therefore entry 1 of the profile.
  Bind(&Profile(), OSTREL_DIGITAL_AXIS_POSITIVE, 4, 1);
  Bind(&Profile(), OSTREL_DIGITAL_BUTTON, 2, 1);
  OpenDetail(1);
  SelectRow("Bindings", 0, body_);
  Page(body_);
  ASSERT_NE(Record(Id("Axis Threshold")), nullptr);
  // Focus is set directly so that the arrow key reaches the slider; one press adds 0.05, from 0.5
  // to 0.55.
  ctx_->focused = Id("Axis Threshold");
  script_.Press(SDL_SCANCODE_RIGHT);
  Page(body_);
  EXPECT_FLOAT_EQ(Profile().digital[1].source.threshold, 0.55f);
  Click("Remove Binding", body_);
  ASSERT_EQ(Profile().count, 2u);
  EXPECT_EQ(Profile().digital[1].source.index, 2);  // the button moved up
  // The selection is dropped, because the same row number would now name the binding that moved
  // up.
  EXPECT_EQ(page_.editor.binding_row, OSTREL_UI_LIST_NONE);
}

TEST_F(ControllerBindings, TheBindingPastTheCapacityIsRefused) {
  while (Profile().count < KS_CONTROLLER_MAX_BINDINGS) Bind(&Profile(), OSTREL_DIGITAL_BUTTON, 14, 3);
  // Action 1 has no bindings of its own: the limit counts the whole profile, which action 3 has
  // filled.
  OpenDetail(1);
  Click("Add Binding...", body_);
  EXPECT_EQ(ctx_->controller_capture.id, 0u);  // offered for no controller
  EXPECT_EQ(Profile().count, (uint64_t)KS_CONTROLLER_MAX_BINDINGS);
}

TEST_F(ControllerBindings, ASavedModelOfTheOtherLayoutOnlyOffersRestore) {
  // The device is still a gamepad, so the saved model no longer fits it and its bindings cannot be
  // shown.
  Working(kPadGuid)->layout = KS_CONTROLLER_LAYOUT_JOYSTICK;
  page_.restore_open = 0;
  Page(body_);
  EXPECT_FALSE(HasWidget("Controller Page"));
  EXPECT_FALSE(HasWidget("Find Binding..."));
  Click("Restore Controller Defaults", body_);
  ASSERT_EQ(page_.restore_open, 1);
  Page(body_);
  Click("Reset to defaults", body_);
  EXPECT_EQ(page_.restore_open, 0);
  EXPECT_EQ(Working(kPadGuid)->layout, KS_CONTROLLER_LAYOUT_GAMEPAD);
  // Restoring changes the layout and replaces the whole profile, so the fixture's own binding is
  // gone as well.
  EXPECT_TRUE(KsControllerOptions_ProfileEqual(&Profile(), &settings_.gamepad_defaults));
  Page(body_);
  EXPECT_TRUE(HasWidget("Controller Page"));
}

TEST_F(ControllerBindings, LeavingTheTabCancelsTheCaptureAndClosesTheModals) {
  OpenDetail(2);
  Click("Add Binding...", body_);
  ASSERT_NE(ctx_->controller_capture.id, 0u);
  // Both flags are set by hand, so that a single call is seen to close each modal along with the
  // detail.
  page_.axis_conflict_open = 1;
  page_.binding_conflict_open = 1;
  KsControllerSettings_CancelCapture(&page_, ctx_);
  // Checked without a frame in between: the cancel itself must release the capture, since a page
  // that is left is not drawn again.
  EXPECT_EQ(ctx_->controller_capture.id, 0u);
  EXPECT_EQ(page_.axis_conflict_open, 0);
  EXPECT_EQ(page_.binding_conflict_open, 0);
  EXPECT_EQ(page_.editor.detail_open, 0);
}

}  // namespace
