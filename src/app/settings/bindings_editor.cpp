/*
 * Keeps the selection behind the shared bindings screens and draws their common widgets. The
 * chosen action is the lasting state, while list rows are positions that go stale when the page
 * rebuilds its rows; they are therefore reset to none and found again from the action. Activating
 * a row opens the detail modal, which the page fills between BeginDetail and EndDetail.
 */
#include "app/settings/bindings_editor.h"

#include <cstdio>

#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_window.h"
#include "port/bindings/input_actions.h"

// Indexed by the value KsInputActions_Category returns, so the order must match that numbering.
static const char* const kCategories[KS_BINDINGS_CATEGORY_COUNT] = {"Weapons", "Targets", "Throttle", "View",
                                                                   "Info",    "System",  "Comms"};
static const float kMinListHeight = 180.0f;

void KsBindingsEditor_Init(KsBindingsEditor* editor) {
  if (!editor) return;
  *editor = KsBindingsEditor{0, OSTREL_UI_LIST_NONE, OSTREL_UI_LIST_NONE, 0, 0};
}

// Clears both rows because they belong to the previous category or action; the next Actions call
// finds the new action's row. A zero open_detail leaves an open detail open.
void KsBindingsEditor_Select(KsBindingsEditor* editor, int32_t action, int open_detail) {
  if (!editor) return;
  editor->action = action;
  editor->category = KsInputActions_Category(action);
  editor->action_row = OSTREL_UI_LIST_NONE;
  editor->binding_row = OSTREL_UI_LIST_NONE;
  if (open_detail) editor->detail_open = 1;
}

int KsBindingsEditor_Category(KsBindingsEditor* editor, OstrelUiContext* ui) {
  if (!editor) return 0;
  if (!OstrelUi_SegmentedSelector(ui, "Action Category", &editor->category, kCategories, KS_BINDINGS_CATEGORY_COUNT))
    return 0;
  editor->action_row = OSTREL_UI_LIST_NONE;
  // Without this, Actions would go on looking for an action of the category just left.
  editor->action = 0;
  return 1;
}

int32_t KsBindingsEditor_Actions(KsBindingsEditor* editor, OstrelUiContext* ui, const OstrelUiListItem* rows,
                                 uint64_t row_count, float reserved_height) {
  if (!editor) return 0;
  // Each row carries its action in user. With action 12 chosen and rows for 10, 12 and 15, row 1
  // becomes selected; an action that is not listed leaves the selection at none.
  if (editor->action_row == OSTREL_UI_LIST_NONE && editor->action != 0) {
    for (uint64_t i = 0; i < row_count; ++i) {
      if (rows[i].user == (uint64_t)editor->action) {
        editor->action_row = i;
        break;
      }
    }
  }
  float height = OstrelUi_AvailableHeight(ui) - reserved_height;
  // Written as a negated comparison so that a NaN height also falls back to the minimum.
  if (!(height > kMinListHeight)) height = kMinListHeight;
  int32_t flags = OstrelUi_ListBox(ui, "Actions", rows, row_count, &editor->action_row, height);
  // A plain selection only moves action_row; the action and the detail change on activation alone.
  // The row is then dropped, and the next frame restores it from the action.
  if ((flags & OSTREL_UI_LIST_ACTIVATED) && editor->action_row < row_count) {
    editor->action = (int32_t)rows[editor->action_row].user;
    editor->category = KsInputActions_Category(editor->action);
    editor->detail_open = 1;
    editor->action_row = OSTREL_UI_LIST_NONE;
    editor->binding_row = OSTREL_UI_LIST_NONE;
  }
  return flags;
}

int KsBindingsEditor_BeginDetail(KsBindingsEditor* editor, OstrelUiContext* ui) {
  if (!editor || !editor->detail_open || editor->action == 0) return 0;
  OstrelUiWindowDesc desc = {720, 0, 0, 0, 1, 0};
  return OstrelUi_BeginModal(ui, KsInputActions_DisplayName(editor->action), &editor->detail_open, &desc);
}

void KsBindingsEditor_List(KsBindingsEditor* editor, OstrelUiContext* ui, const OstrelUiListItem* rows,
                           uint64_t row_count, const char* empty_message) {
  if (!editor) return;
  OstrelUi_Header(ui, "Current Bindings");
  // An empty list has no row to keep, and clearing it stops the page from acting on a binding that
  // is gone.
  if (row_count == 0) {
    editor->binding_row = OSTREL_UI_LIST_NONE;
    OstrelUi_Help(ui, empty_message);
    return;
  }
  OstrelUi_ListBox(ui, "Bindings", rows, row_count, &editor->binding_row, kMinListHeight);
}

int KsBindingsEditor_Remove(OstrelUiContext* ui) { return OstrelUi_Button(ui, "Remove Binding"); }

// Call this only after BeginDetail returned 1, since it ends the modal begun there. "Done" clears
// the flag that BeginDetail tests in the next frame.
void KsBindingsEditor_EndDetail(KsBindingsEditor* editor, OstrelUiContext* ui) {
  if (editor && OstrelUi_Button(ui, "Done")) editor->detail_open = 0;
  OstrelUi_EndModal(ui);
}

// The caller carries out the replacement; this only reports the answer. A null source text prints
// as empty.
int KsBindingsEditor_Conflict(OstrelUiContext* ui, int32_t* open, const char* source_text, int32_t current_action,
                              int32_t new_action) {
  if (!OstrelUi_BeginModal(ui, "CONTROL ALREADY BOUND", open, nullptr)) return 0;
  char text[512];
  std::snprintf(text, sizeof text, "%s is assigned to %s. Replace it with %s?", source_text ? source_text : "",
                KsInputActions_DisplayName(current_action), KsInputActions_DisplayName(new_action));
  OstrelUi_Error(ui, text);
  int replace = 0;
  OstrelUi_BeginColumns(ui, 2, nullptr);
  if (OstrelUi_Button(ui, "Replace")) {
    replace = 1;
    *open = 0;
  }
  OstrelUi_NextColumn(ui);
  if (OstrelUi_Button(ui, "Cancel")) *open = 0;
  OstrelUi_EndColumns(ui);
  OstrelUi_EndModal(ui);
  return replace;
}
