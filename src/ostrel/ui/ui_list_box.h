// A scrolling list of one-row items with a single selection. It moves its
// own selection by keyboard and controller (with Page Up, Page Down, Home and
// End) and hands the steps it cannot use back to the focus navigation, so the
// focus leaves the list at its ends; the selected item always stays in view.
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"

enum : uint8_t {
  OSTREL_UI_LIST_DISABLED = 1,
  OSTREL_UI_LIST_MARKED = 2,
};

enum : uint64_t { OSTREL_UI_LIST_NONE = ~(uint64_t)0 };

enum : int32_t {
  OSTREL_UI_LIST_CHANGED = 1,
  OSTREL_UI_LIST_ACTIVATED = 2,
};

struct OstrelUiListItem {
  uint64_t user;       // the caller's own
  const char* text;    // null: nothing
  const char* detail;  // right-aligned; null or empty: nothing
  uint8_t flags;       // OSTREL_UI_LIST_*
};

// Bit mask of OSTREL_UI_LIST_CHANGED and OSTREL_UI_LIST_ACTIVATED.
int32_t OstrelUi_ListBox(OstrelUiContext* ctx, const char* label, const OstrelUiListItem* items, uint64_t count,
                         uint64_t* selection, float height);

// Moves |steps| times over enabled items (no wrap); from no selection down
// goes to the first enabled item and up to the last.
uint64_t list_move_count(const OstrelUiListItem* items, uint64_t count, uint64_t index, int32_t steps,
                         int32_t* moved);
