// The settings overlay's Keyboard page: the keyboard bindings of the input
// actions by category, finding the action of a key combination, adding and
// removing an action's bindings, moving a combination that another action
// uses, and restoring the shipped mapping. The page edits a working copy of
// the mapping; the overlay's commit copies it into the draft and, after a
// successful commit, back into the page (baseline and working).
//
// Seam to the overlay: the overlay embeds KsKeyboardSettingsState, opens it
// on its draft, calls Draw in its tab and DrawModals after its footer, and
// CancelCapture when the Keyboard tab is left or the overlay closes. The
// restore modal reads the shipped mapping from KsConfig_DefaultSettings.
#pragma once
#include <cstddef>
#include <cstdint>

#include "app/settings/bindings_editor.h"
#include "ostrel/ui/ui_context.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/config/settings.h"

enum : int32_t { KS_KEYBOARD_PAGE_ERROR = 512 };

struct KsKeyboardSettingsState {
  KsKeyboardMapping baseline;  // as committed
  KsKeyboardMapping working;   // being edited
  KsBindingsEditor editor;
  uint32_t conflict_source;  // key source of a pending conflict
  uint32_t conflict_owner;   // the action that has it now
  int32_t conflict_open;
  int32_t restore_open;
  char error[KS_KEYBOARD_PAGE_ERROR];
};

void KsKeyboardSettings_Open(KsKeyboardSettingsState* page, const KsSettings* draft);
void KsKeyboardSettings_CancelCapture(KsKeyboardSettingsState* page, OstrelUiContext* ui);
void KsKeyboardSettings_Draw(KsKeyboardSettingsState* page, OstrelUiContext* ui);
void KsKeyboardSettings_DrawModals(KsKeyboardSettingsState* page, OstrelUiContext* ui);
// The action list's text of an action's bindings, in mapping order ("Esc
// (fixed)" first for "Open settings"; whole entries only; "Not Bound").
void KsKeyboardSettings_BindingsText(const KsKeyboardSettingsState* page, int32_t action, char* text, size_t size);
