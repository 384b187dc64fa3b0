// Focus and navigation: tab order, arrows and columns, activation, back,
// the controller's hold-to-repeat and stick hysteresis, modal capture, and a
// page of every widget kind reached and changed by the mouse alone, the
// keyboard alone and a controller alone.
#include "ostrel/ui/ui_input.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_list_box.h"
#include "ostrel/ui/ui_text_input.h"
#include "ostrel/ui/ui_window.h"
#include "support/ostrel_fixture.h"
#include "ui_fixture.h"

namespace {

using vantis_test::LogCapture;

constexpr uint32_t kSouth = 1u << OSTREL_UI_PAD_SOUTH, kEast = 1u << OSTREL_UI_PAD_EAST;
constexpr uint32_t kDpadDown = 1u << (OSTREL_UI_PAD_DPAD_UP + 1), kDpadRight = 1u << (OSTREL_UI_PAD_DPAD_UP + 3);
constexpr uint32_t kRightShoulder = 1u << OSTREL_UI_PAD_RIGHT_SHOULDER;

class UiNavigation : public vantis_test::UiDriver {
 protected:
  // Three buttons over two columns of two buttons each.
  void Buttons() {
    BeginFixedWindow("Nav");
    pressed_.clear();
    for (const char* b : {"A", "B", "C"})
      if (OstrelUi_Button(ctx_, b)) pressed_.push_back(b);
    OstrelUi_BeginColumns(ctx_, 2, nullptr);
    if (OstrelUi_Button(ctx_, "L1")) pressed_.push_back("L1");
    OstrelUi_Spacer(ctx_, 30);
    if (OstrelUi_Button(ctx_, "L2")) pressed_.push_back("L2");
    OstrelUi_NextColumn(ctx_);
    if (OstrelUi_ButtonEnabled(ctx_, "R0", 0)) pressed_.push_back("R0");
    if (OstrelUi_Button(ctx_, "R1")) pressed_.push_back("R1");
    if (OstrelUi_Button(ctx_, "R2")) pressed_.push_back("R2");
    OstrelUi_EndColumns(ctx_);
    OstrelUi_EndWindow(ctx_);
  }
  void Step(int key) {
    script_.Press(key).Release(key);
    Frame([&] { Buttons(); });
  }
  std::vector<std::string> pressed_;
};

TEST_F(UiNavigation, ArrowsMoveInDeclarationOrderAndAcrossColumns) {
  Frame([&] { Buttons(); });
  EXPECT_EQ(ctx_->focused, Id("A"));  // the first focusable widget takes the focus
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>({OSTREL_UI_SOUND_MOVE}));
  Step(OSTREL_UI_KEY_UP);
  EXPECT_EQ(ctx_->focused, Id("R2"));  // wraps to the last
  Step(OSTREL_UI_KEY_DOWN);
  EXPECT_EQ(ctx_->focused, Id("A"));
  for (int i = 0; i < 3; ++i) Step(OSTREL_UI_KEY_DOWN);
  EXPECT_EQ(ctx_->focused, Id("L1"));
  Step(OSTREL_UI_KEY_DOWN);
  EXPECT_EQ(ctx_->focused, Id("L2"));
  // Centres: L2 at +110, R1 at +70 (R0, disabled, at +20), R2 at +120: R2 is nearest.
  Step(OSTREL_UI_KEY_RIGHT);
  EXPECT_EQ(ctx_->focused, Id("R2"));
  Step(OSTREL_UI_KEY_RIGHT);  // no column to the right: stays
  EXPECT_EQ(ctx_->focused, Id("R2"));
  Step(OSTREL_UI_KEY_LEFT);
  EXPECT_EQ(ctx_->focused, Id("L2"));
  // Outside columns, left and right do nothing.
  Step(OSTREL_UI_KEY_UP);
  Step(OSTREL_UI_KEY_UP);
  EXPECT_EQ(ctx_->focused, Id("C"));
  Step(OSTREL_UI_KEY_RIGHT);
  EXPECT_EQ(ctx_->focused, Id("C"));
}

TEST_F(UiNavigation, ActivationHitsTheFocusedButtonOnce) {
  Frame([&] { Buttons(); });
  TakeSounds();
  script_.Press(OSTREL_UI_KEY_RETURN).Release(OSTREL_UI_KEY_RETURN);
  Frame([&] { Buttons(); });
  EXPECT_EQ(pressed_, std::vector<std::string>({"A"}));
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>({OSTREL_UI_SOUND_ACTIVATE}));
  Frame([&] { Buttons(); });
  EXPECT_TRUE(pressed_.empty());
  // A disabled button is skipped by the focus and never activates.
  ctx_->focused = Id("R0");
  script_.Press(OSTREL_UI_KEY_SPACE).Release(OSTREL_UI_KEY_SPACE);
  Frame([&] { Buttons(); });
  EXPECT_TRUE(pressed_.empty());
  EXPECT_EQ(ctx_->focused, Id("A"));
  // The south button activates as Return does.
  Pad(kSouth, kSouth);
  Frame([&] { Buttons(); });
  EXPECT_EQ(pressed_, std::vector<std::string>({"A"}));
  // Nothing focusable: no focus, and activation does nothing.
  int disabled = 0;
  script_.Press(OSTREL_UI_KEY_RETURN);
  Frame([&] {
    BeginFixedWindow("Nav");
    OstrelUi_Label(ctx_, "Only a label");
    disabled += OstrelUi_ButtonEnabled(ctx_, "Off", 0);
    OstrelUi_EndWindow(ctx_);
  });
  EXPECT_EQ(ctx_->focused, 0u);
  EXPECT_EQ(disabled, 0);
}

TEST_F(UiNavigation, AClickIsAPressAndAReleaseOverTheSameWidget) {
  Frame([&] { Buttons(); });
  PointAt(Id("B"));
  script_.ButtonDown(1);
  Frame([&] { Buttons(); });
  EXPECT_TRUE(pressed_.empty());
  EXPECT_EQ(ctx_->active, Id("B"));
  EXPECT_EQ(ctx_->focused, Id("B"));
  // Released over another button: neither activates and B lets go.
  PointAt(Id("C"));
  script_.ButtonUp(1);
  Frame([&] { Buttons(); });
  EXPECT_TRUE(pressed_.empty());
  EXPECT_EQ(ctx_->active, 0u);
  EXPECT_EQ(ctx_->focused, Id("C"));  // the pointer moved onto it
  // Press and release over one widget in two frames.
  script_.ButtonDown(1);
  Frame([&] { Buttons(); });
  script_.ButtonUp(1);
  Frame([&] { Buttons(); });
  EXPECT_EQ(pressed_, std::vector<std::string>({"C"}));
}

TEST_F(UiNavigation, BackReachesTheFrameResultWhenNothingConsumesIt) {
  Frame([&] { Buttons(); });
  TakeSounds();
  script_.Press(OSTREL_UI_KEY_ESCAPE);
  OstrelUiFrameResult r = Frame([&] { Buttons(); });
  EXPECT_EQ(r.back_requested, 1);
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>({OSTREL_UI_SOUND_BACK}));
  Pad(kEast, kEast);
  EXPECT_EQ(Frame([&] { Buttons(); }).back_requested, 1);
  // Without a window nothing is shown, so back is not the UI's.
  Pad(kEast, kEast);
  r = Frame([] {});
  EXPECT_EQ(r.back_requested, 0);
  EXPECT_EQ(r.wants_keyboard, 0);
  EXPECT_EQ(ctx_->focused, 0u);
}

TEST_F(UiNavigation, HeldDpadRepeatsAfterTheDelay) {
  // One second at 60 Hz: the press, then repeats at 0.49 s, 0.58 s, ... : seven steps.
  int steps = 0;
  Pad(kDpadDown, kDpadDown);
  for (int frame = 0; frame < 60; ++frame) {
    Frame([&] {
      steps += ctx_->nav.down;
      OstrelUi_BeginWindow(ctx_, "Nav", nullptr);
      OstrelUi_EndWindow(ctx_);
    });
    Pad(kDpadDown, 0);
  }
  EXPECT_EQ(steps, 7);
}

TEST_F(UiNavigation, StickHasHysteresisAndTheStrongestControllerWins) {
  struct Case {
    int16_t value;
    int32_t state;
  } cases[] = {{(int16_t)(0.39 * 32767), 0}, {(int16_t)(0.41 * 32767), 1}, {(int16_t)(0.3 * 32767), 1},
               {(int16_t)(0.25 * 32767), 0}, {(int16_t)(-0.41 * 32767), -1}, {-8191, 0}};
  for (const Case& c : cases) {
    Stick(c.value, 0);
    Frame([] {});
    EXPECT_EQ(ctx_->nav.stick_x, c.state) << c.value;
  }
  Stick(16000, 0);
  OstrelControllerState& second = script_.Controller(1);
  second.connected = 1;
  second.gamepad_axes[0] = -32768;
  Frame([] {});
  Frame([] {});
  EXPECT_EQ(ctx_->nav.stick_x, -1);
  second.connected = 0;
}

TEST_F(UiNavigation, TabSwitchingComesFromAnyWidget) {
  const char* tabs[] = {"One", "Two", "Three"};
  int32_t selected = 2;
  auto page = [&] {
    BeginFixedWindow("Tabs");
    OstrelUi_Button(ctx_, "First");
    OstrelUi_BeginTabBar(ctx_, "Pages", tabs, 3, &selected);
    OstrelUi_EndTabBar(ctx_);
    OstrelUi_EndWindow(ctx_);
  };
  Frame(page);
  script_.Press(OSTREL_UI_KEY_E);
  Frame(page);
  EXPECT_EQ(selected, 0);  // wraps from the last
  Pad(kRightShoulder, kRightShoulder);
  Frame(page);
  EXPECT_EQ(selected, 1);
  script_.Press(OSTREL_UI_KEY_Q);
  Frame(page);
  EXPECT_EQ(selected, 0);
  // Return on the focused bar selects the next tab; a click selects the one under the pointer.
  ctx_->focused = Id("Pages");
  script_.Press(OSTREL_UI_KEY_RETURN);
  Frame(page);
  EXPECT_EQ(selected, 1);
  const OstrelUiWidgetRecord* bar = Record(Id("Pages"));
  script_.Pointer((int32_t)(bar->rect.x + bar->rect.width * 5 / 6), (int32_t)(bar->rect.y + 5)).Click(1);
  Frame(page);
  EXPECT_EQ(selected, 2);
}

TEST_F(UiNavigation, ModalCapturesFocusAndClosesOnBack) {
  int32_t open = 0, tab = 0;
  int behind = 0, inside = 0;
  const char* tabs[] = {"One", "Two"};
  OstrelUiWindowDesc corner = {400, 200, 20, 20, 0, 0};  // away from the centred modal
  auto page = [&] {
    OstrelUi_BeginWindow(ctx_, "Main", &corner);
    behind += OstrelUi_Button(ctx_, "Behind");
    OstrelUi_BeginTabBar(ctx_, "Pages", tabs, 2, &tab);
    OstrelUi_EndTabBar(ctx_);
    OstrelUi_EndWindow(ctx_);
    if (OstrelUi_BeginModal(ctx_, "Confirm", &open, nullptr)) {
      inside += OstrelUi_Button(ctx_, "Inside");
      OstrelUi_EndModal(ctx_);
    }
  };
  Frame(page);
  EXPECT_EQ(ctx_->focused, Id("Behind"));
  open = 1;
  Frame(page);
  EXPECT_EQ(ctx_->focused, Id("Inside"));
  EXPECT_EQ(ctx_->top_modal_layer, 1);
  // Clicking behind the modal does nothing.
  Frame(page);
  PointAt(Id("Behind"));
  script_.Click(1);
  Frame(page);
  EXPECT_EQ(behind, 0);
  EXPECT_EQ(ctx_->focused, Id("Inside"));
  script_.Press(OSTREL_UI_KEY_RETURN);
  Frame(page);
  EXPECT_EQ(inside, 1);
  // The next-tab input does not turn the page behind the modal.
  script_.Press(OSTREL_UI_KEY_E);
  Frame(page);
  EXPECT_EQ(tab, 0);
  // Escape closes the modal, not the page; the focus returns.
  TakeSounds();
  script_.Press(OSTREL_UI_KEY_ESCAPE);
  OstrelUiFrameResult r = Frame(page);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(r.back_requested, 0);
  EXPECT_EQ(ctx_->focused, Id("Behind"));
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>({OSTREL_UI_SOUND_BACK, OSTREL_UI_SOUND_MOVE}));
  script_.Press(OSTREL_UI_KEY_ESCAPE);
  EXPECT_EQ(Frame(page).back_requested, 1);
}

TEST_F(UiNavigation, ThreeModalsNestAndAFourthIsRefused) {
  LogCapture log;
  int32_t open[4] = {1, 1, 1, 1};
  int shown = 0;
  Frame([&] {
    OstrelUi_BeginWindow(ctx_, "Main", nullptr);
    OstrelUi_EndWindow(ctx_);
    const char* titles[4] = {"M1", "M2", "M3", "M4"};
    const char* buttons[4] = {"B1", "B2", "B3", "B4"};
    int depth = 0;
    for (int i = 0; i < 4; ++i) {
      if (!OstrelUi_BeginModal(ctx_, titles[i], &open[i], nullptr)) break;
      ++depth;
      ++shown;
      OstrelUi_Button(ctx_, buttons[i]);
    }
    for (int i = 0; i < depth; ++i) OstrelUi_EndModal(ctx_);
  });
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(log.Count("ui modal scope cap (4) hit"), 1);
  EXPECT_EQ(ctx_->focused, Id("B3"));
  Frame([&] { OstrelUi_EndModal(ctx_); });
  EXPECT_EQ(log.Count("unbalanced OstrelUi_EndModal"), 1);
}

// Every widget kind on one page, with what each did.
class UiEveryWidget : public vantis_test::UiDriver {
 protected:
  void SetUp() override {
    UiDriver::SetUp();
    std::strcpy(name_, "ab");
  }
  void Page() {
    BeginFixedWindow("All", 900);
    OstrelUi_BeginTabBar(ctx_, "Tabs", tabs_, 3, &tab_);
    OstrelUi_EndTabBar(ctx_);
    applied_ += OstrelUi_Button(ctx_, "Apply");
    changes_ += OstrelUi_Toggle(ctx_, "Sound", &sound_);
    changes_ += OstrelUi_SliderInt(ctx_, "Volume", &volume_, 0, 100, 5, nullptr);
    changes_ += OstrelUi_SliderFloat(ctx_, "Gamma", &gamma_, 0, 1, 0.1f, nullptr);
    changes_ += OstrelUi_Selector(ctx_, "Mode", &mode_, tabs_, 3);
    changes_ += OstrelUi_SegmentedSelector(ctx_, "Quality", &quality_, tabs_, 3);
    list_result_ |= OstrelUi_ListBox(ctx_, "Presets", items_, 3, &preset_, 130);
    changes_ += OstrelUi_InputText(ctx_, "Name", name_, sizeof name_, 0);
    OstrelUi_EndWindow(ctx_);
  }
  void Run() { Frame([&] { Page(); }); }
  void Key(int key) {
    script_.Press(key).Release(key);
    Run();
  }
  void PadPress(uint32_t button) {
    Pad(button, button);
    Run();
    Pad(0, 0);
    Run();
  }
  const char* tabs_[3] = {"Low", "Mid", "High"};
  OstrelUiListItem items_[3] = {{1, "First", nullptr, 0}, {2, "Second", "2", 0}, {3, "Third", nullptr, 0}};
  int32_t tab_ = 0, sound_ = 0, volume_ = 50, mode_ = 0, quality_ = 0;
  float gamma_ = 0.5f;
  uint64_t preset_ = OSTREL_UI_LIST_NONE;
  char name_[16];
  int applied_ = 0, changes_ = 0;
  int32_t list_result_ = 0;
};

TEST_F(UiEveryWidget, KeyboardAloneReachesAndChangesEveryWidget) {
  Run();
  EXPECT_EQ(ctx_->focused, Id("Tabs"));
  Key(OSTREL_UI_KEY_RIGHT);
  EXPECT_EQ(tab_, 1);
  Key(OSTREL_UI_KEY_DOWN);
  Key(OSTREL_UI_KEY_RETURN);
  EXPECT_EQ(applied_, 1);
  for (int i = 0; i < 5; ++i) {
    Key(OSTREL_UI_KEY_DOWN);
    Key(OSTREL_UI_KEY_RIGHT);
  }
  EXPECT_EQ(changes_, 5);
  EXPECT_EQ(sound_, 1);
  EXPECT_EQ(volume_, 55);
  EXPECT_FLOAT_EQ(gamma_, 0.6f);
  EXPECT_EQ(mode_, 1);
  EXPECT_EQ(quality_, 1);
  Key(OSTREL_UI_KEY_DOWN);
  EXPECT_EQ(ctx_->focused, Id("Presets"));
  Key(OSTREL_UI_KEY_DOWN);
  EXPECT_EQ(preset_, 0u);
  Key(OSTREL_UI_KEY_RETURN);
  EXPECT_TRUE(list_result_ & OSTREL_UI_LIST_ACTIVATED);
  for (int i = 0; i < 3; ++i) Key(OSTREL_UI_KEY_DOWN);  // two moves, then out of the list
  EXPECT_EQ(preset_, 2u);
  EXPECT_EQ(ctx_->focused, Id("Name"));
  Key(OSTREL_UI_KEY_RETURN);
  EXPECT_EQ(ctx_->text_edit.id, Id("Name"));
  script_.Text("c");
  Run();
  EXPECT_STREQ(name_, "abc");
  EXPECT_EQ(changes_, 6);
}

TEST_F(UiEveryWidget, ControllerAloneReachesAndChangesEveryWidget) {
  Run();
  PadPress(kDpadRight);
  EXPECT_EQ(tab_, 1);
  PadPress(kDpadDown);
  PadPress(kSouth);
  EXPECT_EQ(applied_, 1);
  for (int i = 0; i < 5; ++i) {
    PadPress(kDpadDown);
    PadPress(kDpadRight);
  }
  EXPECT_EQ(sound_, 1);
  EXPECT_EQ(volume_, 55);
  EXPECT_FLOAT_EQ(gamma_, 0.6f);
  EXPECT_EQ(mode_, 1);
  EXPECT_EQ(quality_, 1);
  PadPress(kDpadDown);
  PadPress(kDpadDown);
  EXPECT_EQ(preset_, 0u);
  PadPress(kSouth);
  EXPECT_TRUE(list_result_ & OSTREL_UI_LIST_ACTIVATED);
  for (int i = 0; i < 3; ++i) PadPress(kDpadDown);
  EXPECT_EQ(ctx_->focused, Id("Name"));
  // The controller opens the field and moves its caret; the back button closes it.
  PadPress(kSouth);
  EXPECT_EQ(ctx_->text_edit.id, Id("Name"));
  Pad(1u << (OSTREL_UI_PAD_DPAD_UP + 2), 1u << (OSTREL_UI_PAD_DPAD_UP + 2));
  Run();
  Pad(0, 0);
  EXPECT_EQ(ctx_->text_edit.caret, 1u);
  EXPECT_EQ(ctx_->focused, Id("Name"));
  Pad(kEast, kEast);
  OstrelUiFrameResult r = Frame([&] { Page(); });
  EXPECT_EQ(ctx_->text_edit.id, 0u);
  EXPECT_EQ(r.back_requested, 0);
}

TEST_F(UiEveryWidget, MouseAloneReachesAndChangesEveryWidget) {
  Run();
  auto click_at = [&](const char* label, float fx, float fy = 0.5f) {
    const OstrelUiWidgetRecord* r = Record(Id(label));
    ASSERT_NE(r, nullptr) << label;
    script_.Pointer((int32_t)(r->rect.x + r->rect.width * fx), (int32_t)(r->rect.y + r->rect.height * fy)).Click(1);
    Run();
  };
  click_at("Tabs", 0.9f);
  EXPECT_EQ(tab_, 2);
  click_at("Apply", 0.5f);
  EXPECT_EQ(applied_, 1);
  click_at("Sound", 0.95f);
  EXPECT_EQ(sound_, 1);
  // Sliders follow the pointer while pressed.
  const OstrelUiWidgetRecord* volume = Record(Id("Volume"));
  script_.Pointer((int32_t)(volume->rect.x + volume->rect.width * 0.99f), (int32_t)(volume->rect.y + 10)).ButtonDown(1);
  Run();
  script_.ButtonUp(1);
  Run();
  EXPECT_EQ(volume_, 100);
  const OstrelUiWidgetRecord* gamma = Record(Id("Gamma"));
  script_.Pointer((int32_t)(gamma->rect.x + gamma->rect.width * 0.99f), (int32_t)(gamma->rect.y + 10)).ButtonDown(1);
  Run();
  script_.ButtonUp(1);
  Run();
  EXPECT_FLOAT_EQ(gamma_, 1.0f);
  click_at("Mode", 0.97f);
  EXPECT_EQ(mode_, 1);
  click_at("Quality", 0.9f);
  EXPECT_EQ(quality_, 2);
  click_at("Presets", 0.3f, 0.5f);  // the second item (40 pixels each, 130 high)
  EXPECT_EQ(preset_, 1u);
  click_at("Name", 0.9f);
  EXPECT_EQ(ctx_->text_edit.id, Id("Name"));
  EXPECT_EQ(ctx_->text_edit.caret, 2u);
}

TEST_F(UiEveryWidget, ScrollKeepsTheFocusedWidgetInViewAndClamps) {
  auto page = [&] {
    OstrelUi_BeginWindow(ctx_, "Scroll", nullptr);
    OstrelUi_BeginScroll(ctx_, "Area", 400);
    for (uint32_t i = 0; i < 20; ++i) {
      OstrelUi_PushId(ctx_, i);
      OstrelUi_Button(ctx_, "Row");
      OstrelUi_PopId(ctx_);
    }
    OstrelUi_EndScroll(ctx_);
    OstrelUi_EndWindow(ctx_);
  };
  Run();
  Frame(page);
  Frame(page);
  OstrelUiStateEntry* state = ui_state(ctx_, Id("Area"));
  ASSERT_NE(state, nullptr);
  EXPECT_FLOAT_EQ(state->floats[1], 20 * 50 - 10);  // content 990
  EXPECT_FLOAT_EQ(state->floats[0], 0);
  // Moving the focus to the last row scrolls it into view, with a margin of one row.
  script_.Press(OSTREL_UI_KEY_UP);
  Frame(page);
  EXPECT_FLOAT_EQ(state->floats[0], 990 - 400);
  // The wheel cannot take the focused row out of view (the pointer rests on
  // the scrollbar, over no row, so the focus stays).
  script_.Pointer(1298, 540);
  script_.mutable_snapshot()->wheel_y = 50;
  Frame(page);
  EXPECT_FLOAT_EQ(state->floats[0], 990 - 400);
}

TEST_F(UiEveryWidget, WheelScrollsSixtyPixelsAStepAndClampsAtTheEnds) {
  auto page = [&] {
    OstrelUi_BeginWindow(ctx_, "Scroll", nullptr);
    OstrelUi_BeginScroll(ctx_, "Area", 400);
    OstrelUi_Spacer(ctx_, 1000);
    OstrelUi_EndScroll(ctx_);
    OstrelUi_EndWindow(ctx_);
  };
  Frame(page);
  Frame(page);
  OstrelUiStateEntry* state = ui_state(ctx_, Id("Area"));
  ASSERT_NE(state, nullptr);
  EXPECT_FLOAT_EQ(state->floats[1], 1000);
  script_.Pointer(900, 540);
  struct Step {
    int32_t wheel;
    float offset;
  } steps[] = {{-1, 60}, {-3, 240}, {-20, 600}, {2, 480}, {50, 0}};
  for (const Step& step : steps) {
    script_.mutable_snapshot()->wheel_y = step.wheel;
    Frame(page);
    EXPECT_FLOAT_EQ(state->floats[0], step.offset) << step.wheel;
  }
  // The thumb: 400 x 400 / 1000 = 160 high.
  bool thumb = false;
  for (int32_t i = 0; i < ctx_->draw_list->count; ++i) {
    if (ctx_->draw_list->records[i].kind != OSTREL_DRAW_KIND_ROUNDED) continue;
    OstrelDrawRoundedInstance in;
    std::memcpy(&in, ctx_->draw_list->records[i].payload, sizeof in);
    thumb |= in.rect[3] == 160 && in.rect[2] == 8;
  }
  EXPECT_TRUE(thumb);
  // Content that fits shows no scrollbar and forces the offset to 0.
  auto small = [&] {
    OstrelUi_BeginWindow(ctx_, "Scroll", nullptr);
    OstrelUi_BeginScroll(ctx_, "Area", 400);
    OstrelUi_Spacer(ctx_, 100);
    OstrelUi_EndScroll(ctx_);
    OstrelUi_EndWindow(ctx_);
  };
  script_.mutable_snapshot()->wheel_y = -5;
  Frame(small);
  Frame(small);
  EXPECT_FLOAT_EQ(state->floats[0], 0);
}

}  // namespace
