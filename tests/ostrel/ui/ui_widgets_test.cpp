// Form widgets and the list box against their exact results: slider steps
// and quantisation, selector wrapping, toggles, meters, list moves with
// disabled items, paging, clicks and keeping the selection in view.
#include "ostrel/ui/ui_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ostrel/ui/ui_input.h"
#include "ostrel/ui/ui_list_box.h"
#include "ostrel/ui/ui_window.h"
#include "ui_fixture.h"

namespace {

class UiWidgets : public vantis_test::UiDriver {
 protected:
  // Runs `declare` inside a window; the widget labelled `focus` is focused first.
  int Run(const std::function<int()>& declare) {
    int result = 0;
    Frame([&] {
      BeginFixedWindow("Form");
      result = declare();
      OstrelUi_EndWindow(ctx_);
    });
    return result;
  }
  int Key(int key, const std::function<int()>& declare) {
    script_.Press(key).Release(key);
    return Run(declare);
  }
};

TEST_F(UiWidgets, IntegerSliderStepsJumpsAndFollowsTheDrag) {
  int32_t value = 50;
  auto slider = [&] { return OstrelUi_SliderInt(ctx_, "Volume", &value, 0, 100, 5, nullptr); };
  EXPECT_EQ(Run(slider), 0);
  EXPECT_EQ(ctx_->focused, Id("Volume"));
  TakeSounds();
  EXPECT_EQ(Key(OSTREL_UI_KEY_RIGHT, slider), 1);
  EXPECT_EQ(value, 55);
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>({OSTREL_UI_SOUND_CHANGE}));
  Key(OSTREL_UI_KEY_END, slider);
  EXPECT_EQ(value, 100);
  Key(OSTREL_UI_KEY_RIGHT, slider);
  EXPECT_EQ(value, 100);
  Key(OSTREL_UI_KEY_HOME, slider);
  EXPECT_EQ(value, 0);
  // Drag to a third of the track: 33 rounds to the step, 35.
  const OstrelUiWidgetRecord* r = Record(Id("Volume"));
  float inner = r->rect.width - 16, label = std::floor(0.45f * inner + 0.5f);
  float control_x = r->rect.x + 8 + label, control_w = inner - label;
  float track = control_w - std::floor(std::fmin(0.35f * control_w, 110) + 0.5f) - 10;
  script_.Pointer((int32_t)std::lround(control_x + 0.33f * track), (int32_t)(r->rect.y + 20)).ButtonDown(1);
  Run(slider);
  EXPECT_EQ(value, 35);
  script_.ButtonUp(1);
  Run(slider);
  // Refused ranges.
  Frame([&] {
    OstrelUi_BeginWindow(ctx_, "Form", nullptr);
    EXPECT_EQ(OstrelUi_SliderInt(ctx_, "Bad", &value, 5, 5, 1, nullptr), 0);
    EXPECT_EQ(OstrelUi_SliderInt(ctx_, "Null", nullptr, 0, 5, 1, nullptr), 0);
    float f = 0;
    EXPECT_EQ(OstrelUi_SliderFloat(ctx_, "BadF", &f, 1, 0, 0, nullptr), 0);
    OstrelUi_EndWindow(ctx_);
  });
}

TEST_F(UiWidgets, FloatSliderDoesNotSnapAValueItOnlyShows) {
  float value = 0.502f;
  auto slider = [&] { return OstrelUi_SliderFloat(ctx_, "Gamma", &value, 0, 1, 0, nullptr); };
  EXPECT_EQ(Run(slider), 0);
  EXPECT_FLOAT_EQ(value, 0.502f);
  value = 0.503f;  // more than a quarter step (0.0025) from 0.50
  EXPECT_EQ(Run(slider), 1);
  EXPECT_NEAR(value, 0.50f, 1e-6);
  Key(OSTREL_UI_KEY_RIGHT, slider);
  EXPECT_NEAR(value, 0.51f, 1e-6);  // the default step is a hundredth of the range
}

TEST_F(UiWidgets, ToggleFollowsArrowsActivationAndClicks) {
  int32_t on = 1;
  auto toggle = [&] { return OstrelUi_Toggle(ctx_, "Sound", &on); };
  Run(toggle);
  EXPECT_EQ(Key(OSTREL_UI_KEY_LEFT, toggle), 1);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(Key(OSTREL_UI_KEY_LEFT, toggle), 0);  // already off
  EXPECT_EQ(Key(OSTREL_UI_KEY_RIGHT, toggle), 1);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(Key(OSTREL_UI_KEY_RETURN, toggle), 1);
  EXPECT_EQ(on, 0);
  PointAt(Id("Sound"));
  script_.Click(1);
  EXPECT_EQ(Run(toggle), 1);
  EXPECT_EQ(on, 1);
}

TEST_F(UiWidgets, SelectorsWrapOrStopAtTheEnds) {
  const char* options[] = {"Low", "Mid", "High"};
  int32_t sel = 2, seg = 0;
  auto selector = [&] { return OstrelUi_Selector(ctx_, "Mode", &sel, options, 3); };
  Run(selector);
  EXPECT_EQ(Key(OSTREL_UI_KEY_RIGHT, selector), 1);
  EXPECT_EQ(sel, 0);
  sel = 2;
  Key(OSTREL_UI_KEY_RETURN, selector);
  EXPECT_EQ(sel, 0);
  sel = 2;
  // The "<" zone at the control's left end.
  const OstrelUiWidgetRecord* r = Record(Id("Mode"));
  float inner = r->rect.width - 16, label = std::floor(0.45f * inner + 0.5f);
  script_.Pointer((int32_t)(r->rect.x + 8 + label + 5), (int32_t)(r->rect.y + 20)).Click(1);
  Run(selector);
  EXPECT_EQ(sel, 1);

  auto segmented = [&] { return OstrelUi_SegmentedSelector(ctx_, "Quality", &seg, options, 3); };
  script_.Pointer(-100, -100);
  Run(segmented);
  EXPECT_EQ(Key(OSTREL_UI_KEY_LEFT, segmented), 0);
  EXPECT_EQ(seg, 0);
  Key(OSTREL_UI_KEY_RETURN, segmented);
  EXPECT_EQ(seg, 1);
  Key(OSTREL_UI_KEY_RIGHT, segmented);
  Key(OSTREL_UI_KEY_RIGHT, segmented);
  EXPECT_EQ(seg, 2);
  // An out-of-range input that clamps to the shown value is not written back.
  seg = 7;
  EXPECT_EQ(Run(segmented), 0);
  EXPECT_EQ(seg, 7);
}

TEST_F(UiWidgets, DisabledSelectorIsSkippedAndNeverChanges) {
  const char* options[] = {"A", "B"};
  int32_t sel = 0;
  int other = 0;
  auto page = [&] {
    int changed = OstrelUi_SelectorEnabled(ctx_, "Off", &sel, options, 2, 0);
    other += OstrelUi_Button(ctx_, "Next");
    return changed;
  };
  Run(page);
  EXPECT_EQ(ctx_->focused, Id("Next"));
  PointAt(Id("Off"));
  script_.Click(1);
  EXPECT_EQ(Run(page), 0);
  EXPECT_EQ(sel, 0);
  EXPECT_EQ(ctx_->focused, Id("Next"));
}

TEST_F(UiWidgets, MetersTakeARowAndIgnoreNonFiniteInput) {
  Run([&] {
    float before = ctx_->layout[0].cursor_y;
    OstrelUi_ControllerAxisMeter(ctx_, "Axis", NAN, INFINITY);
    OstrelUi_PercentageMeter(ctx_, "Level", -INFINITY);
    EXPECT_FLOAT_EQ(ctx_->layout[0].cursor_y, before + 100);
    return 0;
  });
  EXPECT_EQ(ctx_->widget_count, 0);  // not interactive, not recorded
}

OstrelUiListItem Item(uint8_t flags = 0) { return OstrelUiListItem{0, "item", nullptr, flags}; }

TEST(UiListMove, MovesOverEnabledItemsWithoutWrapping) {
  std::vector<OstrelUiListItem> items(10, Item());
  items[3].flags = items[4].flags = OSTREL_UI_LIST_DISABLED;
  struct Case {
    uint64_t from;
    int32_t steps;
    uint64_t to;
    int32_t moved;
  } cases[] = {
      {2, 1, 5, 1},  {5, -1, 2, 1},  {0, -1, 0, 0}, {9, 1, 9, 0}, {OSTREL_UI_LIST_NONE, 1, 0, 1},
      {OSTREL_UI_LIST_NONE, -1, 9, 1}, {0, 7, 9, 7}, {6, 7, 9, 3}, {2, -3, 0, 2},
  };
  for (const Case& c : cases) {
    int32_t moved = 0;
    EXPECT_EQ(list_move_count(items.data(), 10, c.from, c.steps, &moved), c.to) << c.from << " " << c.steps;
    EXPECT_EQ(moved, c.moved) << c.from << " " << c.steps;
  }
}

class UiListBox : public UiWidgets {
 protected:
  void SetUp() override {
    UiWidgets::SetUp();
    items_.assign(10, Item());
    items_[3].flags = items_[4].flags = OSTREL_UI_LIST_DISABLED;
  }
  // A button above the list, the list (7 rows of 40 visible in 280), a button below.
  std::function<int()> Page(float height = 280) {
    return [this, height] {
      OstrelUi_Button(ctx_, "Above");
      int r = OstrelUi_ListBox(ctx_, "List", items_.data(), items_.size(), &selection_, height);
      OstrelUi_Button(ctx_, "Below");
      return r;
    };
  }
  float Offset() { return ui_state(ctx_, Id("List"))->floats[0]; }
  std::vector<OstrelUiListItem> items_;
  uint64_t selection_ = 2;
};

TEST_F(UiListBox, KeysMoveTheSelectionAndHandEndStepsToTheFocus) {
  Run(Page());
  ctx_->focused = Id("List");
  TakeSounds();
  EXPECT_EQ(Key(OSTREL_UI_KEY_DOWN, Page()), OSTREL_UI_LIST_CHANGED);
  EXPECT_EQ(selection_, 5u);
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>({OSTREL_UI_SOUND_MOVE}));
  selection_ = 0;
  Key(OSTREL_UI_KEY_UP, Page());
  EXPECT_EQ(selection_, 0u);
  EXPECT_EQ(ctx_->focused, Id("Above"));
  ctx_->focused = Id("List");
  Key(OSTREL_UI_KEY_PAGE_DOWN, Page());
  EXPECT_EQ(selection_, 9u);  // seven enabled items down from 0: 1, 2, 5, 6, 7, 8, 9
  selection_ = 0;
  Key(OSTREL_UI_KEY_END, Page());
  EXPECT_EQ(selection_, 9u);
  Key(OSTREL_UI_KEY_HOME, Page());
  EXPECT_EQ(selection_, 0u);
  EXPECT_EQ(ctx_->focused, Id("List"));
  TakeSounds();
  EXPECT_EQ(Key(OSTREL_UI_KEY_RETURN, Page()), OSTREL_UI_LIST_ACTIVATED);
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>({OSTREL_UI_SOUND_ACTIVATE}));
  // No selection: Down takes the first enabled item, Up the last.
  selection_ = OSTREL_UI_LIST_NONE;
  Key(OSTREL_UI_KEY_DOWN, Page());
  EXPECT_EQ(selection_, 0u);
  selection_ = OSTREL_UI_LIST_NONE;
  Key(OSTREL_UI_KEY_UP, Page());
  EXPECT_EQ(selection_, 9u);
  // A selection on a disabled item is reported as a change to none.
  selection_ = 3;
  EXPECT_EQ(Run(Page()), OSTREL_UI_LIST_CHANGED);
  EXPECT_EQ(selection_, OSTREL_UI_LIST_NONE);
}

TEST_F(UiListBox, ClicksSelectAndDoubleClicksActivate) {
  selection_ = OSTREL_UI_LIST_NONE;
  Run(Page());
  const OstrelUiWidgetRecord* r = Record(Id("List"));
  script_.Pointer((int32_t)(r->rect.x + 30), (int32_t)(r->rect.y + 45)).Click(1);
  EXPECT_EQ(Run(Page()), OSTREL_UI_LIST_CHANGED);
  EXPECT_EQ(selection_, 1u);
  TakeSounds();
  script_.Click(1);
  script_.mutable_snapshot()->buttons_double_clicked = 1;
  EXPECT_EQ(Run(Page()), OSTREL_UI_LIST_ACTIVATED);
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>({OSTREL_UI_SOUND_ACTIVATE}));
  // A click on a disabled item selects nothing.
  script_.Pointer((int32_t)(r->rect.x + 30), (int32_t)(r->rect.y + 125)).Click(1);
  EXPECT_EQ(Run(Page()), 0);
  EXPECT_EQ(selection_, 1u);
}

TEST_F(UiListBox, TheSelectionStaysInViewAndTheWheelStopsThere) {
  selection_ = 9;
  Run(Page());
  EXPECT_FLOAT_EQ(Offset(), 10 * 40 - 280);  // the last item at the bottom
  const OstrelUiWidgetRecord* r = Record(Id("List"));
  script_.Pointer((int32_t)(r->rect.x + 30), (int32_t)(r->rect.y + 100));
  script_.mutable_snapshot()->wheel_y = 1;
  Run(Page());
  EXPECT_FLOAT_EQ(Offset(), 120);  // the wheel moved it, but the selection pulls it back
  selection_ = 5;
  script_.mutable_snapshot()->wheel_y = 1;
  Run(Page());
  EXPECT_FLOAT_EQ(Offset(), 0);
  selection_ = 2;
  script_.mutable_snapshot()->wheel_y = -10;
  Run(Page());
  EXPECT_FLOAT_EQ(Offset(), 2 * 40);  // item 2 at the top: the wheel stops where it would leave
  // An empty list passes every step on.
  items_.clear();
  selection_ = OSTREL_UI_LIST_NONE;
  ctx_->focused = Id("List");
  Key(OSTREL_UI_KEY_DOWN, Page());
  EXPECT_EQ(ctx_->focused, Id("Below"));
}

}  // namespace
