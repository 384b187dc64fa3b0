// The Keyboard page over a working copy of the mapping: fixed shortcuts
// refused in both captures, finding a combination's action, adding up to the
// capacity, moving a combination another action uses only after "Replace",
// the fixed Escape entry of "Open settings", restoring the shipped mapping,
// and cancelling a capture and the modals when the tab is left.
#include "app/settings/keyboard_settings.h"

#include <gtest/gtest.h>

#include "ostrel/ui/ui_capture.h"
#include "page_driver.h"
#include "port/bindings/input_actions.h"
#include "port/config/config.h"

namespace {

// Works the Keyboard page through scripted keys and clicks, on a mapping of two known bindings
// instead of the shipped one. A frame of body_ draws the page and then its modals; captures and
// answers change page_.working, which the tests read back through Find and Text or compare whole
// with a copy taken earlier. Find Binding is pressed on the page itself, while adding and removing
// need the detail modal, which OpenDetail shows and lets settle first.
const int32_t kOpenSettings = 75;

class KeyboardPage : public vantis_test::PageDriver {
 protected:
  void SetUp() override {
    PageDriver::SetUp();
    // The draft lives only until Open returns, so the page must have copied what it needs from it.
    KsSettings* draft = new KsSettings(*KsConfig_Settings());
    draft->keyboard.count = 0;
    // The starting point of the tests: F alone for action 1 and Shift+G for action 2.
    Bind(&draft->keyboard, SDL_SCANCODE_F, 0, 1);
    Bind(&draft->keyboard, SDL_SCANCODE_G, OSTREL_MOD_SHIFT, 2);
    KsKeyboardSettings_Open(&page_, draft);
    delete draft;
    body_ = [this] {
      KsKeyboardSettings_Draw(&page_, ctx_);
      KsKeyboardSettings_DrawModals(&page_, ctx_);
    };
  }
  void TearDown() override {
    // The policy belongs to no page but to the whole process; left on, it would reach the tests
    // that run after this one.
    KsKeyboardMapping_SetPolicy(0);
    PageDriver::TearDown();
  }
  // Appends without sorting, so a test decides the mapping's order itself.
  static void Bind(KsKeyboardMapping* m, int key, uint8_t mods, int32_t action) {
    m->bindings[m->count++] = KsKeyboardBinding{(uint16_t)key, mods, action};
  }
  // The action that a combination is bound to, or -1 when it is unbound.
  int Find(int key, uint8_t mods) {
    int i = KsKeyboardMapping_Find(&page_.working, KsKeyboardMapping_MakeSource((uint16_t)key, mods));
    return i < 0 ? -1 : page_.working.bindings[i].action;
  }
  // The detail modal of `action`, shown and measured.
  void OpenDetail(int32_t action) {
    KsBindingsEditor_Select(&page_.editor, action, 1);
    Page(body_);
    Page(body_);
  }
  // The text for the action's row in the list. The buffer's 256 bytes are the limit that the test
  // of the mapping order counts against.
  std::string Text(int32_t action) {
    char text[256];
    KsKeyboardSettings_BindingsText(&page_, action, text, sizeof text);
    return text;
  }
  KsKeyboardSettingsState page_;
  std::function<void()> body_;
};

TEST_F(KeyboardPage, OpeningTakesBaselineAndWorkingFromTheDraft) {
  EXPECT_EQ(page_.working.count, 2u);
  // Equal at opening, so any later difference between the two is an edit.
  EXPECT_TRUE(KsKeyboardMapping_Equal(&page_.working, &page_.baseline));
  EXPECT_EQ(page_.editor.action, 0);
  EXPECT_EQ(page_.editor.action_row, OSTREL_UI_LIST_NONE);
}

TEST_F(KeyboardPage, FixedShortcutsAreRefusedInBothCaptures) {
  KsKeyboardMapping_SetPolicy(1);
  struct Case {
    int key;
    uint16_t mods;
    const char* message;
  };
  const Case cases[] = {
      {SDL_SCANCODE_TAB, 0, "Tab switches graphics and cannot be reassigned."},
      {SDL_SCANCODE_M, OSTREL_MOD_CTRL | OSTREL_MOD_ALT,
       "Ctrl+Alt+M captures or releases the mouse and cannot be reassigned."},
      {SDL_SCANCODE_GRAVE, 0, "The grave accent key opens the debug menu and cannot be reassigned."},
  };
  // A full copy, compared after each capture to show that a refused shortcut changes nothing.
  const KsKeyboardMapping before = page_.working;
  for (const char* capture : {"Find Binding...", "Add Binding..."}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(capture) + " " + std::to_string(c.key));
      // Cleared for each case, so that a message left by the one before cannot pass for this one.
      page_.error[0] = 0;
      // Add Binding is in the detail modal, while Find Binding is on the page and needs just a
      // drawn frame.
      if (capture[0] == 'A') {
        OpenDetail(1);
      } else {
        Page(body_);
      }
      CaptureKey(capture, c.key, c.mods, body_);
      EXPECT_STREQ(page_.error, c.message);
      EXPECT_TRUE(KsKeyboardMapping_Equal(&page_.working, &before));
      EXPECT_EQ(page_.conflict_open, 0);
    }
  }
  // Escape cancels the capture itself: nothing is captured, nothing changes.
  page_.error[0] = 0;
  Page(body_);
  Click("Find Binding...", body_);
  Page(body_);
  script_.Press(SDL_SCANCODE_ESCAPE);
  Page(body_);
  EXPECT_FALSE(OstrelUi_KeyboardCaptureActive(ctx_));
  EXPECT_STREQ(page_.error, "");
  EXPECT_TRUE(KsKeyboardMapping_Equal(&page_.working, &before));
}

TEST_F(KeyboardPage, FindBindingSelectsTheActionOrSaysItIsUnbound) {
  Page(body_);
  // The modifier is part of the combination: Shift+G finds action 2.
  CaptureKey("Find Binding...", SDL_SCANCODE_G, OSTREL_MOD_SHIFT, body_);
  EXPECT_EQ(page_.editor.action, 2);
  EXPECT_EQ(page_.editor.category, KsInputActions_Category(2));
  EXPECT_EQ(page_.editor.detail_open, 0);
  EXPECT_STREQ(page_.error, "");
  // An unbound combination leaves a message, and the button to dismiss it appears with it.
  CaptureKey("Find Binding...", SDL_SCANCODE_J, 0, body_);
  EXPECT_STREQ(page_.error, "This key combination is not bound.");
  EXPECT_TRUE(HasWidget("Dismiss Error"));
  Click("Dismiss Error", body_);
  EXPECT_STREQ(page_.error, "");
}

TEST_F(KeyboardPage, AddingAppendsSortsAndSelectsAnExistingBindingOfTheAction) {
  OpenDetail(1);
  CaptureKey("Add Binding...", SDL_SCANCODE_A, OSTREL_MOD_CTRL, body_);
  EXPECT_EQ(Find(SDL_SCANCODE_A, OSTREL_MOD_CTRL), 1);
  EXPECT_EQ(page_.working.count, 3u);
  EXPECT_EQ(page_.working.bindings[0].key, SDL_SCANCODE_A);  // sorted: A before F within action 1
  // The same combination again selects its row among the action's rows.
  CaptureKey("Add Binding...", SDL_SCANCODE_F, 0, body_);
  EXPECT_EQ(page_.working.count, 3u);
  // After the sort action 1 has the rows Ctrl+A and F, so F is row 1. The count stays at 3, as
  // nothing was added twice.
  EXPECT_EQ(page_.editor.binding_row, 1u);
  // Removing the selected row.
  Page(body_);
  Click("Remove Binding", body_);
  EXPECT_EQ(Find(SDL_SCANCODE_F, 0), -1);
  EXPECT_EQ(page_.working.count, 2u);
  // The removed row leaves no selection behind, so a second click cannot take the next binding.
  EXPECT_EQ(page_.editor.binding_row, OSTREL_UI_LIST_NONE);
}

TEST_F(KeyboardPage, TheBindingPastTheCapacityIsRefused) {
  page_.working.count = 0;
  // Each key gets the modifier values 0 to 3, so the combinations are all distinct. The count is
  // checked only between keys, and the assertion below makes sure the fill ended exactly at the
  // capacity.
  for (int key = SDL_SCANCODE_A; page_.working.count < KS_KEYBOARD_MAX_BINDINGS; ++key)
    for (uint8_t mods = 0; mods < 4; ++mods) Bind(&page_.working, key, mods, 3);
  ASSERT_EQ(page_.working.count, (uint64_t)KS_KEYBOARD_MAX_BINDINGS);
  const KsKeyboardMapping before = page_.working;
  OpenDetail(3);
  // This key must lie outside the filled ones: a combination the action already has would only be
  // selected and never reach the limit.
  CaptureKey("Add Binding...", SDL_SCANCODE_KP_5, 0, body_);
  EXPECT_STREQ(page_.error, "Remove a binding before adding another.");
  EXPECT_TRUE(KsKeyboardMapping_Equal(&page_.working, &before));
}

TEST_F(KeyboardPage, ACombinationOfAnotherActionMovesOnlyAfterReplace) {
  // Cancel goes first because it leaves Shift+G with action 2, so that Replace meets the same
  // conflict.
  for (const char* answer : {"Cancel", "Replace"}) {
    SCOPED_TRACE(answer);
    OpenDetail(1);
    CaptureKey("Add Binding...", SDL_SCANCODE_G, OSTREL_MOD_SHIFT, body_);
    ASSERT_EQ(page_.conflict_open, 1);
    EXPECT_EQ(page_.conflict_owner, 2u);
    EXPECT_EQ(Find(SDL_SCANCODE_G, OSTREL_MOD_SHIFT), 2);  // nothing moves before the answer
    Page(body_);
    Click(answer, body_);
    EXPECT_EQ(page_.conflict_open, 0);
    EXPECT_EQ(Find(SDL_SCANCODE_G, OSTREL_MOD_SHIFT), answer[0] == 'R' ? 1 : 2);
    // Two bindings after either answer: Replace moves the combination and adds no second entry.
    EXPECT_EQ(page_.working.count, 2u);
  }
}

TEST_F(KeyboardPage, TheListShowsEachActionsBindingsInMappingOrder) {
  // Guards the number 75 above: should the actions be renumbered, this fails before the checks
  // that rely on it.
  ASSERT_STREQ(KsInputActions_DisplayName(kOpenSettings), "Open settings");
  // The mapping has no binding for this action; the fixed entry is added by the text itself.
  EXPECT_EQ(Text(kOpenSettings), "Esc (fixed)");
  EXPECT_EQ(Text(2), "Shift+G");
  EXPECT_EQ(Text(4), "Not Bound");
  Bind(&page_.working, SDL_SCANCODE_TAB, 0, 4);
  Bind(&page_.working, SDL_SCANCODE_K, OSTREL_MOD_CTRL, 4);
  Bind(&page_.working, SDL_SCANCODE_F2, 0, kOpenSettings);
  // Tab was bound before Ctrl+K and is shown first: the text follows the mapping and does not
  // sort.
  EXPECT_EQ(Text(4), "Tab (switches graphics)   Ctrl+K");
  EXPECT_EQ(Text(kOpenSettings), "Esc (fixed)   F2");
  // Appending stops at the first binding that does not fit.
  page_.working.count = 0;
  // The modifiers run through 1, 3, 7 and 15, four for each of 26 letters. These 104 combinations
  // cannot all fit into the text.
  for (int key = SDL_SCANCODE_A; key <= SDL_SCANCODE_Z; ++key)
    for (uint8_t mods = 1; mods < 16; mods = (uint8_t)(mods * 2 + 1)) Bind(&page_.working, key, mods, 5);
  std::vector<std::string> entries;
  for (uint64_t i = 0; i < page_.working.count; ++i) {
    char one[128];
    const KsKeyboardBinding& b = page_.working.bindings[i];
    KsKeyboardMapping_FormatSource(one, sizeof one, KsKeyboardMapping_MakeSource(b.key, b.modifiers));
    entries.push_back(one);
  }
  std::string text = Text(5), joined;
  size_t whole = 0;
  // Builds the expected text entry by entry: three spaces before each but the first, and a total
  // below 256, which leaves a byte for the terminator.
  while (whole < entries.size() && (joined.empty() ? 0 : joined.size() + 3) + entries[whole].size() < 256)
    joined += (joined.empty() ? "" : "   ") + entries[whole++];
  // Makes sure that the limit was reached, as the comparison would otherwise prove nothing about
  // stopping.
  EXPECT_LT(whole, entries.size());
  EXPECT_EQ(text, joined);  // whole entries only, as many as fit
}

TEST_F(KeyboardPage, OpenSettingsKeepsAFixedEscapeEntry) {
  KsBindingsEditor_Select(&page_.editor, kOpenSettings, 0);
  Page(body_);
  EXPECT_EQ(page_.editor.category, KsInputActions_Category(kOpenSettings));
  OpenDetail(kOpenSettings);
  // The fixed row is the first; selecting it offers no removal.
  SelectRow("Bindings", 0, body_);
  EXPECT_EQ(page_.editor.binding_row, 0u);
  Page(body_);
  // The fixed entry is not in the mapping, so there is nothing to remove.
  EXPECT_FALSE(HasWidget("Remove Binding"));
  // A binding of its own is the second row and can be removed.
  CaptureKey("Add Binding...", SDL_SCANCODE_F1, 0, body_);
  EXPECT_EQ(Find(SDL_SCANCODE_F1, 0), kOpenSettings);
  // The fixed entry takes row 0, so the action's first real binding is row 1.
  SelectRow("Bindings", 1, body_);
  Page(body_);
  EXPECT_TRUE(HasWidget("Remove Binding"));
}

TEST_F(KeyboardPage, RestoreDefaultsBringsBackTheShippedMapping) {
  Page(body_);
  Click("Restore Defaults", body_);
  EXPECT_EQ(page_.restore_open, 1);
  Page(body_);
  Click("Cancel", body_);
  EXPECT_EQ(page_.restore_open, 0);
  // Cancelling keeps the two bindings of the draft.
  EXPECT_EQ(page_.working.count, 2u);
  Page(body_);  // the page takes input again once the modal is gone
  Click("Restore Defaults", body_);
  Page(body_);
  Click("Restore", body_);
  EXPECT_EQ(page_.restore_open, 0);
  EXPECT_TRUE(KsKeyboardMapping_Equal(&page_.working, &KsConfig_DefaultSettings()->keyboard));
  // More than the two bindings of the draft, so the mapping was really replaced.
  EXPECT_GT(page_.working.count, 2u);
}

TEST_F(KeyboardPage, LeavingTheTabCancelsTheCaptureAndClosesTheModals) {
  OpenDetail(1);
  Click("Add Binding...", body_);
  ASSERT_TRUE(OstrelUi_KeyboardCaptureActive(ctx_));
  // Set by hand, to show that one call closes these modals too, together with the detail and the
  // capture.
  page_.conflict_open = 1;
  page_.restore_open = 1;
  KsKeyboardSettings_CancelCapture(&page_, ctx_);
  EXPECT_EQ(ctx_->keyboard_capture.id, 0u);
  // A further frame shows that drawing the page again does not bring the capture back.
  Page(body_);
  EXPECT_FALSE(OstrelUi_KeyboardCaptureActive(ctx_));
  EXPECT_EQ(page_.editor.detail_open, 0);
  EXPECT_EQ(page_.conflict_open, 0);
  EXPECT_EQ(page_.restore_open, 0);
}

}  // namespace
