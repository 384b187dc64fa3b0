// The bindings editor: the category selector clears the chosen action, a
// find-binding selection moves to its category and its row, the action list
// keeps its minimum height, an activated row opens the detail modal, and the
// conflict modal answers 1 only for "Replace".
#include "app/settings/bindings_editor.h"

#include <gtest/gtest.h>

#include "ostrel/ui/ui_layout.h"
#include "page_driver.h"
#include "port/bindings/input_actions.h"

namespace {

// Runs the editor's parts frame by frame against a plain row list built by the test, with no
// mapping behind it. Each frame of body_ draws the category selector first, then gathers the
// visible actions of the category it left, then draws the action list and the detail modal, so the
// rows belong to the category just chosen. A row carries its action number in `user`, which is how
// the tests get from a row index back to an action. What the parts returned in the last frame
// stays in changed_ and shown_.
class BindingsEditor : public vantis_test::PageDriver {
 protected:
  void SetUp() override {
    PageDriver::SetUp();
    KsBindingsEditor_Init(&editor_);
    body_ = [this] {
      changed_ = KsBindingsEditor_Category(&editor_, ctx_);
      rows_.clear();
      for (int32_t a = 1; a <= KS_INPUT_ACTION_LAST; ++a)
        if (KsInputActions_Visible(a) && KsInputActions_Category(a) == editor_.category)
          rows_.push_back(OstrelUiListItem{(uint64_t)a, KsInputActions_DisplayName(a), "Not Bound", 0});
      KsBindingsEditor_Actions(&editor_, ctx_, rows_.data(), rows_.size(), reserved_);
      shown_ = KsBindingsEditor_BeginDetail(&editor_, ctx_);
      if (shown_) {
        KsBindingsEditor_List(&editor_, ctx_, nullptr, 0, "None here.");
        KsBindingsEditor_EndDetail(&editor_, ctx_);
      }
    };
  }
  KsBindingsEditor editor_;
  std::vector<OstrelUiListItem> rows_;
  std::function<void()> body_;
  float reserved_ = 143;
  int changed_ = 0, shown_ = 0;
};

TEST_F(BindingsEditor, ChangingTheCategoryClearsTheActionAndKeepsTheDetailClosed) {
  KsBindingsEditor_Select(&editor_, 1, 0);
  Page(body_);
  ASSERT_NE(editor_.action_row, OSTREL_UI_LIST_NONE);
  // Segment 1 is category 1. Since changed_ is overwritten every frame, the 1 read below comes
  // from the last frame the click ran.
  ClickSegment("Action Category", 1, KS_BINDINGS_CATEGORY_COUNT, body_);
  EXPECT_EQ(changed_, 1);
  EXPECT_EQ(editor_.category, 1);
  EXPECT_EQ(editor_.action, 0);
  EXPECT_EQ(editor_.action_row, OSTREL_UI_LIST_NONE);
  EXPECT_EQ(editor_.detail_open, 0);
  EXPECT_EQ(shown_, 0);
}

TEST_F(BindingsEditor, ASelectionMovesToItsCategoryAndRowInTheNextFrame) {
  int32_t target = 0;
  // Looks the target up from the last action down, so the test depends on category 6 having a
  // visible action and not on a fixed number.
  for (int32_t a = KS_INPUT_ACTION_LAST; a >= 1 && !target; --a)
    if (KsInputActions_Visible(a) && KsInputActions_Category(a) == 6) target = a;
  ASSERT_NE(target, 0);
  Page(body_);
  KsBindingsEditor_Select(&editor_, target, 0);
  // Selecting sets the category at once but leaves the row empty: the row index is known only when
  // the next frame hands the list the rows of the new category.
  EXPECT_EQ(editor_.category, 6);
  EXPECT_EQ(editor_.action_row, OSTREL_UI_LIST_NONE);
  Page(body_);
  ASSERT_LT(editor_.action_row, rows_.size());
  EXPECT_EQ(rows_[editor_.action_row].user, (uint64_t)target);
  EXPECT_EQ(shown_, 0);
}

TEST_F(BindingsEditor, TheActionListIsNeverShorterThan180) {
  struct Case {
    float reserved;
    bool minimum;
  };
  // With 143 reserved the list gets more than its minimum; 800 and 5000 leave it too little, so
  // the height stops at 180.
  for (const Case& c : {Case{143, false}, Case{800, true}, Case{5000, true}}) {
    SCOPED_TRACE(c.reserved);
    reserved_ = c.reserved;
    Page(body_);
    const OstrelUiWidgetRecord* r = Record(Id("Actions"));
    ASSERT_NE(r, nullptr);
    if (c.minimum) {
      EXPECT_FLOAT_EQ(r->rect.height, 180);
    } else {
      EXPECT_GT(r->rect.height, 180);
    }
  }
}

TEST_F(BindingsEditor, AnActivatedRowOpensTheDetailAndDoneClosesIt) {
  // Fills rows_, which the next two statements index.
  Page(body_);
  ActivateRow("Actions", 1, body_);
  EXPECT_EQ(editor_.action, (int32_t)rows_[1].user);
  EXPECT_EQ(editor_.detail_open, 1);
  // shown_ is read after one more frame, in which the detail begins with detail_open already set.
  Page(body_);
  EXPECT_EQ(shown_, 1);
  EXPECT_TRUE(HasWidget("Done"));
  Click("Done", body_);
  EXPECT_EQ(editor_.detail_open, 0);
}

TEST_F(BindingsEditor, TheConflictAnswersReplaceOnlyForReplace) {
  for (const char* answer : {"Replace", "Cancel"}) {
    SCOPED_TRACE(answer);
    int32_t open = 1, replace = 0;
    // The answer is assigned anew in each frame, so it must be read right after the click, before
    // another frame runs.
    auto conflict = [&] { replace = KsBindingsEditor_Conflict(ctx_, &open, "F", 1, 2); };
    Page(conflict);
    Page(conflict);  // the fitted modal takes its measured height
    EXPECT_EQ(replace, 0);
    Click(answer, conflict);
    EXPECT_EQ(replace, answer[0] == 'R');
    EXPECT_EQ(open, 0);
  }
}

}  // namespace
