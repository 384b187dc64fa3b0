// Single-line text fields over a caller-owned, zero-terminated UTF-8 buffer,
// edited in place: a field shows its text until activated, then edits with a
// caret, a selection, horizontal scrolling, the clipboard and the frame's
// typed text. One field of a context edits at a time; there is no undo.
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"

enum : int32_t { OSTREL_UI_INPUT_READ_ONLY = 1 };

enum : int32_t {
  OSTREL_UI_INPUT_CHANGED = 1,
  OSTREL_UI_INPUT_ACTION = 2,
  OSTREL_UI_INPUT_SUBMITTED = 4,  // Return ended the editing of the field this frame
};

// 1 when the text changed this frame.
int OstrelUi_InputText(OstrelUiContext* ctx, const char* label, char* buffer, uint64_t capacity, int32_t flags);
// Bit mask of OSTREL_UI_INPUT_CHANGED, OSTREL_UI_INPUT_ACTION (the button at
// the field's right end; none without an action label) and
// OSTREL_UI_INPUT_SUBMITTED.
int OstrelUi_InputTextWithAction(OstrelUiContext* ctx, const char* label, char* buffer, uint64_t capacity,
                                 int32_t flags, const char* action_label);

// Strict UTF-8: no overlong forms, surrogates, values past U+10FFFF or truncated sequences.
int text_utf8_valid(const char* bytes, uint64_t length);
// Replaces bytes start..end of the text with `text`; refused (0, nothing
// changed) for invalid UTF-8, control characters, a bad range or a result
// that would not fit below the capacity. On success the caret is the end of
// the inserted text.
int text_insert(char* buffer, uint64_t capacity, uint64_t* length, uint64_t start, uint64_t end, const char* text,
                uint64_t text_length, uint64_t* caret);
