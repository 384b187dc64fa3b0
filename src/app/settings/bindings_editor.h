// The part the Controller page's bindings view and the Keyboard page share:
// a category selector over the input actions, the list of the category's
// actions with their current bindings, a detail modal with the chosen
// action's bindings, and the "control already bound" confirmation. The
// pages build the rows and do the binding work; the editor keeps the
// selection and draws the common widgets.
//
// Calling order within a page, each frame: Category, the page's find-binding
// capture, the page's rows, Actions; later, among the page's modals:
// BeginDetail, List, Remove for a selected removable binding, the page's
// add-binding capture, EndDetail; or Conflict while a conflict is pending.
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"
#include "ostrel/ui/ui_list_box.h"

enum : int32_t { KS_BINDINGS_CATEGORY_COUNT = 7 };

struct KsBindingsEditor {
  int32_t category;     // 0 .. 6, the input action table's categories
  uint64_t action_row;  // OSTREL_UI_LIST_NONE: none
  uint64_t binding_row;
  int32_t action;  // 1 .. 82; 0: none
  int32_t detail_open;
};

void KsBindingsEditor_Init(KsBindingsEditor* editor);
// Chooses an action (moving to its category); the detail opens when asked.
void KsBindingsEditor_Select(KsBindingsEditor* editor, int32_t action, int open_detail);
// 1 when the category changed (the chosen action is then cleared).
int KsBindingsEditor_Category(KsBindingsEditor* editor, OstrelUiContext* ui);
// The action list, at least 180 tall; returns the list box's flags. An
// activated row chooses its action and opens the detail.
int32_t KsBindingsEditor_Actions(KsBindingsEditor* editor, OstrelUiContext* ui, const OstrelUiListItem* rows,
                                 uint64_t row_count, float reserved_height);
// 1 when the detail modal is shown (then List ... EndDetail follow).
int KsBindingsEditor_BeginDetail(KsBindingsEditor* editor, OstrelUiContext* ui);
void KsBindingsEditor_List(KsBindingsEditor* editor, OstrelUiContext* ui, const OstrelUiListItem* rows,
                           uint64_t row_count, const char* empty_message);
int KsBindingsEditor_Remove(OstrelUiContext* ui);
void KsBindingsEditor_EndDetail(KsBindingsEditor* editor, OstrelUiContext* ui);
// The "CONTROL ALREADY BOUND" modal over *open: 1 only in the frame the user
// chose to replace; both answers close it.
int KsBindingsEditor_Conflict(OstrelUiContext* ui, int32_t* open, const char* source_text, int32_t current_action,
                              int32_t new_action);
