/*
 * Edits keyboard bindings in a working copy and leaves the settings draft it came from untouched.
 * Open must run first: it copies the draft's mapping and resets the editor. Each frame Draw lists
 * one category of actions and can find the action behind a pressed key, then DrawModals shows at
 * most one dialog for adding, removing, reassigning or restoring. A key with its modifiers travels
 * as one packed source number, which is what the mapping is searched by. Additions, removals and
 * reassignments end in ApplyChange, whose sort makes earlier indexes unusable.
 */
#include "app/settings/keyboard_settings.h"

#include <cstdio>
#include <cstring>

#include "ostrel/ui/ui_capture.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_window.h"
#include "port/bindings/input_actions.h"
#include "port/config/config.h"

enum : int32_t {
  kOpenSettingsAction = 75,
  kGraphicsShortcut = 4,
};

// Indexed by the result of KsKeyboardMapping_Shortcut, so the order must follow its codes: 4 is
// Tab, the same as kGraphicsShortcut.
static const char* const kShortcutMessages[5] = {
    nullptr,
    "Esc opens settings and cannot be reassigned.",
    "The grave accent key opens the debug menu and cannot be reassigned.",
    "Ctrl+Alt+M captures or releases the mouse and cannot be reassigned.",
    "Tab switches graphics and cannot be reassigned.",
};

static const char* ShortcutMessage(uint32_t source) {
  int shortcut = KsKeyboardMapping_Shortcut(source);
  // Null means that the source is not a fixed shortcut; a code outside the table gives null too.
  return shortcut >= 1 && shortcut <= 4 ? kShortcutMessages[shortcut] : nullptr;
}

static void SetError(KsKeyboardSettingsState* page, const char* text) {
  std::snprintf(page->error, sizeof page->error, "%s", text);
}

static uint32_t SourceOf(const KsKeyboardBinding& b) { return KsKeyboardMapping_MakeSource(b.key, b.modifiers); }

static uint64_t BindingCount(const KsKeyboardMapping& m) {
  // Keeps the loops inside the array even if the stored count is larger than its capacity.
  return m.count < (uint64_t)KS_KEYBOARD_MAX_BINDINGS ? m.count : (uint64_t)KS_KEYBOARD_MAX_BINDINGS;
}

// After a removal, an addition or a replacement.
static void ApplyChange(KsKeyboardSettingsState* page) {
  KsKeyboardMapping_Sort(&page->working);
  // Sorting may have moved the bindings, so the old row number could now select another one.
  page->editor.binding_row = OSTREL_UI_LIST_NONE;
  page->error[0] = 0;
}

// The captured combination as a key source; 0 with the page's error set
// when it is a fixed shortcut or not a combination the mapping can hold.
static int CapturedSource(KsKeyboardSettingsState* page, const OstrelUiKeyBinding& key, uint32_t* source) {
  *source = KsKeyboardMapping_MakeSource(key.scancode, (uint8_t)key.modifiers);
  // Tested before validity, so a fixed shortcut gets its own explanation instead of the general
  // message.
  if (const char* message = ShortcutMessage(*source)) {
    SetError(page, message);
    return 0;
  }
  if (!KsKeyboardMapping_SourceValid(*source)) {
    SetError(page, "This key combination is not supported.");
    return 0;
  }
  page->error[0] = 0;
  return 1;
}

void KsKeyboardSettings_Open(KsKeyboardSettingsState* page, const KsSettings* draft) {
  if (!page) return;
  // Also closes every dialog and clears the error. Without a draft the mapping stays empty.
  std::memset(page, 0, sizeof *page);
  if (draft) {
    page->baseline = draft->keyboard;
    page->working = draft->keyboard;
  }
  KsBindingsEditor_Init(&page->editor);
}

void KsKeyboardSettings_CancelCapture(KsKeyboardSettingsState* page, OstrelUiContext* ui) {
  // Comes before the null check, so a capture ends even without a page. The edits in `working` are
  // kept.
  OstrelUi_CancelKeyboardCapture(ui);
  if (!page) return;
  page->editor.detail_open = 0;
  page->conflict_open = 0;
  page->restore_open = 0;
}

struct ActionRows {
  // The items point into `details` of the same object, so a copy of ActionRows would still refer
  // to the first one's text.
  OstrelUiListItem items[KS_INPUT_ACTION_COUNT];
  char details[KS_INPUT_ACTION_COUNT][256];
  uint64_t count;
};

void KsKeyboardSettings_BindingsText(const KsKeyboardSettingsState* page, int32_t action, char* text, size_t size) {
  if (!text || size == 0) return;
  text[0] = 0;
  if (!page) return;
  std::snprintf(text, size, "%s", action == kOpenSettingsAction ? "Esc (fixed)" : "");
  for (uint64_t i = 0; i < BindingCount(page->working); ++i) {
    const KsKeyboardBinding& b = page->working.bindings[i];
    if (b.action != action) continue;
    char source[128];
    KsKeyboardMapping_FormatSource(source, sizeof source, SourceOf(b));
    char entry[160];
    std::snprintf(entry, sizeof entry, "%s%s%s", text[0] ? "   " : "", source,
                  KsKeyboardMapping_Shortcut(SourceOf(b)) == kGraphicsShortcut ? " (switches graphics)" : "");
    size_t used = std::strlen(text), length = std::strlen(entry);
    // Leaves room for the terminator: with a size of 256 and 250 characters used, an entry of 5
    // fits and one of 6 does not.
    if (used + length >= size) break;  // the first one that does not fit ends the text
    std::memcpy(text + used, entry, length + 1);
  }
  if (!text[0]) std::snprintf(text, size, "Not Bound");
}

// The category's bindable actions with their bindings.
static void BuildActionRows(const KsKeyboardSettingsState* page, ActionRows* rows) {
  rows->count = 0;
  for (int32_t action = 1; action <= KS_INPUT_ACTION_LAST; ++action) {
    if (!KsInputActions_Visible(action) || !KsInputActions_KeyboardBindable(action) ||
        KsInputActions_Category(action) != page->editor.category)
      continue;
    char* text = rows->details[rows->count];
    KsKeyboardSettings_BindingsText(page, action, text, sizeof rows->details[0]);
    rows->items[rows->count] = OstrelUiListItem{(uint64_t)action, KsInputActions_DisplayName(action), text, 0};
    ++rows->count;
  }
}

void KsKeyboardSettings_Draw(KsKeyboardSettingsState* page, OstrelUiContext* ui) {
  if (!page) return;
  OstrelUi_Help(ui, "Tab switches between original and modern graphics.");
  KsBindingsEditor_Category(&page->editor, ui);
  OstrelUiKeyBinding key = {};
  uint32_t source = 0;
  if (OstrelUi_KeyboardCapture(ui, "Find Binding...", "Press to identify", &key) == OSTREL_UI_CAPTURE_DONE &&
      CapturedSource(page, key, &source)) {
    int index = KsKeyboardMapping_Find(&page->working, source);
    if (index < 0) {
      SetError(page, "This key combination is not bound.");
    } else {
      KsBindingsEditor_Select(&page->editor, page->working.bindings[index].action, 0);
    }
  }
  OstrelUi_Spacer(ui, 8);
  static ActionRows rows;  // main thread only; rebuilt every frame
  // Built after the category control and the key search, so a category changed by either shows in
  // this frame.
  BuildActionRows(page, &rows);
  float reserved = 143;
  // Makes the list give up room for the message and its button: a message 40 high raises the
  // reserve from 143 to 243.
  if (page->error[0]) reserved += OstrelUi_MeasureHelpHeight(ui, page->error, 0) + 60;
  KsBindingsEditor_Actions(&page->editor, ui, rows.items, rows.count, reserved);
  if (page->error[0]) {
    OstrelUi_Error(ui, page->error);
    if (OstrelUi_Button(ui, "Dismiss Error")) page->error[0] = 0;
  }
  if (OstrelUi_Button(ui, "Restore Defaults")) {
    // A capture still waiting could otherwise take a key pressed while the dialog is up.
    OstrelUi_CancelKeyboardCapture(ui);
    page->restore_open = 1;
  }
}

static void RestoreModal(KsKeyboardSettingsState* page, OstrelUiContext* ui) {
  if (!OstrelUi_BeginModal(ui, "RESTORE KEYBOARD DEFAULTS", &page->restore_open, nullptr)) return;
  OstrelUi_Help(ui, "Replace all keyboard bindings with the defaults?");
  OstrelUi_BeginColumns(ui, 2, nullptr);
  if (OstrelUi_Button(ui, "Restore")) {
    // Replaces the working copy only. Without default settings the bindings stay as they are, but
    // the dialog still closes.
    if (const KsSettings* defaults = KsConfig_DefaultSettings()) page->working = defaults->keyboard;
    page->error[0] = 0;
    page->restore_open = 0;
    KsBindingsEditor_Init(&page->editor);
  }
  OstrelUi_NextColumn(ui);
  if (OstrelUi_Button(ui, "Cancel")) page->restore_open = 0;
  OstrelUi_EndColumns(ui);
  OstrelUi_EndModal(ui);
}

// The second largest 64-bit value, so it cannot equal a binding index, which stays below
// KS_KEYBOARD_MAX_BINDINGS.
enum : uint64_t { kFixedEscapeRow = ~(uint64_t)1 };

// A captured combination added to the chosen action.
static void AddCaptured(KsKeyboardSettingsState* page, uint32_t source) {
  const int32_t action = page->editor.action;
  int index = KsKeyboardMapping_Find(&page->working, source);
  if (index < 0) {
    // Only a new key needs a free slot; taking over a key that is already bound works in a full
    // mapping too.
    if (page->working.count >= KS_KEYBOARD_MAX_BINDINGS) {
      SetError(page, "Remove a binding before adding another.");
      return;
    }
    KsKeyboardBinding& b = page->working.bindings[page->working.count++];
    // The low 16 bits are the key and the next four the modifiers: source 0x2001e gives key 0x1e
    // and modifiers 2.
    b = KsKeyboardBinding{(uint16_t)(source & 0xffffu), (uint8_t)((source >> 16) & 15u), action};
    ApplyChange(page);
    return;
  }
  if (page->working.bindings[index].action == action) {
    // Turns the mapping index into the row DetailModal shows, so both must count in the same
    // order. For the open-settings action row 0 is Esc: a binding at index 5 with two earlier ones
    // of that action gets row 1 + 2 = 3.
    uint64_t row = action == kOpenSettingsAction ? 1 : 0;
    for (int i = 0; i < index; ++i)
      if (page->working.bindings[i].action == action) ++row;
    page->editor.binding_row = row;
    return;
  }
  // Nothing changes yet: the next DrawModals asks about this key and moves it only on consent.
  page->conflict_source = source;
  page->conflict_owner = (uint32_t)page->working.bindings[index].action;
  page->conflict_open = 1;
}

static void DetailModal(KsKeyboardSettingsState* page, OstrelUiContext* ui) {
  if (!KsBindingsEditor_BeginDetail(&page->editor, ui)) return;
  const int32_t action = page->editor.action;
  OstrelUiListItem rows[KS_KEYBOARD_MAX_BINDINGS + 1];
  char texts[KS_KEYBOARD_MAX_BINDINGS][128];
  uint64_t count = 0;
  if (action == kOpenSettingsAction) rows[count++] = OstrelUiListItem{kFixedEscapeRow, "Esc", "Fixed shortcut", 0};
  for (uint64_t i = 0; i < BindingCount(page->working); ++i) {
    const KsKeyboardBinding& b = page->working.bindings[i];
    if (b.action != action) continue;
    KsKeyboardMapping_FormatSource(texts[i], sizeof texts[i], SourceOf(b));
    // The first field carries the mapping index, which removal needs, since row numbers count only
    // this action's bindings.
    rows[count++] = OstrelUiListItem{i, texts[i], ShortcutMessage(SourceOf(b)), 0};
  }
  KsBindingsEditor_List(&page->editor, ui, rows, count, "This action has no keyboard binding.");
  uint64_t selected = page->editor.binding_row;
  // The range test comes first because it guards the array read. For the Esc row the chain stops
  // before KsBindingsEditor_Remove, so that row cannot be removed.
  if (selected < count && rows[selected].user != kFixedEscapeRow && KsBindingsEditor_Remove(ui)) {
    KsKeyboardMapping_Remove(&page->working, rows[selected].user);
    // From here on `rows` is out of date, so it must not be used for another change in this frame.
    ApplyChange(page);
  }
  OstrelUi_Separator(ui);
  OstrelUiKeyBinding key = {};
  uint32_t source = 0;
  if (OstrelUi_KeyboardCapture(ui, "Add Binding...", "Press to add", &key) == OSTREL_UI_CAPTURE_DONE &&
      CapturedSource(page, key, &source))
    AddCaptured(page, source);
  if (page->error[0]) OstrelUi_Error(ui, page->error);
  KsBindingsEditor_EndDetail(&page->editor, ui);
}

void KsKeyboardSettings_DrawModals(KsKeyboardSettingsState* page, OstrelUiContext* ui) {
  if (!page) return;
  // The conflict question takes precedence over the detail dialog it came from; editor.action must
  // still name the action that wants the key.
  if (page->conflict_open) {
    char text[128];
    KsKeyboardMapping_FormatSource(text, sizeof text, page->conflict_source);
    if (KsBindingsEditor_Conflict(ui, &page->conflict_open, text, (int32_t)page->conflict_owner,
                                  page->editor.action)) {
      // Searched again because only the source was kept. The binding found keeps its key and
      // changes its action, so the count stays the same.
      int index = KsKeyboardMapping_Find(&page->working, page->conflict_source);
      if (index >= 0) page->working.bindings[index].action = page->editor.action;
      ApplyChange(page);
    }
  } else if (page->restore_open) {
    RestoreModal(page, ui);
  } else {
    DetailModal(page, ui);
  }
}
