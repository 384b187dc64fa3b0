/*
 * Edits a single line of UTF-8 in the caller's buffer and draws it as a form row. One edit state
 * in the context serves every field: its id names the field being edited, caret and anchor are
 * byte offsets with the selection between them, and scroll shifts the text sideways. A call first
 * checks the buffer, then starts or ends editing from activation and mouse, then lets EditKeys
 * apply the keys, and draws last. Offsets must stay on character boundaries, and typed or pasted
 * text goes through text_insert, which applies it whole or not at all.
 */
#include "ostrel/ui/ui_text_input.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>

#include "ostrel/draw2d/text.h"
#include "ostrel/ui/ui_draw.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_input.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_window.h"

// Decodes each character instead of only checking byte patterns, because some well-formed patterns
// stand for values that UTF-8 forbids. Null bytes are accepted only with length 0.
int text_utf8_valid(const char* bytes, uint64_t length) {
  const unsigned char* p = (const unsigned char*)bytes;
  if (!p && length) return 0;
  for (uint64_t i = 0; i < length;) {
    unsigned char c = p[i];
    uint32_t need, value, minimum;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      // The lead byte gives the number of following bytes, its share of the value bits and the
      // smallest value that needs this length. C3 A9 yields 0xE9 and passes, while C0 80 yields 0,
      // below 0x80, and is refused as overlong.
      need = 1, value = c & 0x1Fu, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      need = 2, value = c & 0x0Fu, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      need = 3, value = c & 0x07u, minimum = 0x10000;
    } else {
      return 0;
    }
    // Refuses a sequence cut off by the end before its bytes are read. As i is below length, the
    // subtraction cannot wrap.
    if (length - i <= need) return 0;
    for (uint32_t k = 1; k <= need; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return 0;
      value = (value << 6) | (p[i + k] & 0x3Fu);
    }
    // Surrogates and values beyond the Unicode range are refused too.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    i += need + 1;
  }
  return 1;
}

// Replaces the bytes from start up to end with the text; equal offsets make it a plain insertion.
// Both must be character boundaries for the buffer to stay valid. On failure the buffer, length
// and caret are left as they were.
int text_insert(char* buffer, uint64_t capacity, uint64_t* length, uint64_t start, uint64_t end, const char* text,
                uint64_t text_length, uint64_t* caret) {
  if (!buffer || !length || start > end || end > *length || (text_length && !text)) return 0;
  if (!text_utf8_valid(text, text_length)) return 0;
  for (uint64_t i = 0; i < text_length; ++i) {
    unsigned char c = (unsigned char)text[i];
    // One control character, such as a tab or line break, refuses the whole text, which keeps the
    // field to a single line.
    if (c < 32 || c == 127) return 0;
  }
  uint64_t result = *length - (end - start) + text_length;
  // Equality fails as well, since the terminator needs a byte: with capacity 8 and length 5, two
  // more bytes fit and three do not.
  if (result >= capacity) return 0;
  // The tail moves first, or the new text would overwrite it; the extra byte carries the
  // terminator along, and memmove allows the overlap.
  std::memmove(buffer + start + text_length, buffer + end, *length - end + 1);
  if (text_length) std::memcpy(buffer + start, text, text_length);
  *length = result;
  if (caret) *caret = start + text_length;
  return 1;
}

static int Continuation(const char* buffer, uint64_t i) { return ((unsigned char)buffer[i] & 0xC0) == 0x80; }

// Walks back over continuation bytes to the character's first byte; an offset already on a
// boundary stays put.
static uint64_t CharStart(const char* buffer, uint64_t i) {
  while (i > 0 && Continuation(buffer, i)) --i;
  return i;
}

static uint64_t NextChar(const char* buffer, uint64_t length, uint64_t i) {
  if (i >= length) return length;
  ++i;
  while (i < length && Continuation(buffer, i)) ++i;
  return i;
}

// One byte back lands somewhere in the previous character and CharStart finds its beginning: after
// a two-byte character at 0, offset 2 goes to 1 and then 0.
static uint64_t PreviousChar(const char* buffer, uint64_t i) { return i == 0 ? 0 : CharStart(buffer, i - 1); }

static float Width(const OstrelUiContext* ctx, float size, const char* text, uint64_t length) {
  // The width function takes a signed 32-bit length, so longer text is measured only up to that
  // limit.
  return ui_text_width(ctx, ui_font_regular(ctx), size, text, (int32_t)(length > INT32_MAX ? INT32_MAX : length));
}

// The character boundary nearest `x` (pixels from the text's left edge):
// before the first character whose middle lies right of it.
static uint64_t CaretAt(const OstrelUiContext* ctx, float size, const char* buffer, uint64_t length, float x) {
  float left = 0.0f;
  for (uint64_t i = 0; i < length;) {
    uint64_t next = NextChar(buffer, length, i);
    float w = Width(ctx, size, buffer + i, next - i);
    // With characters 10 wide, x = 14 gives the boundary before the second one, whose middle is at
    // 15, and x = 16 the one after it.
    if (left + w / 2.0f > x) return i;
    left += w;
    i = next;
  }
  return length;
}

static void DeleteRange(char* buffer, uint64_t* length, uint64_t start, uint64_t end) {
  // The extra byte moves the terminator too, so the buffer stays terminated.
  std::memmove(buffer + start, buffer + end, *length - end + 1);
  *length -= end - start;
}

static int ShiftHeld(const OstrelUiContext* ctx) {
  return ui_key_down(ctx, OSTREL_UI_KEY_LSHIFT) || ui_key_down(ctx, OSTREL_UI_KEY_RSHIFT);
}

static int CtrlHeld(const OstrelUiContext* ctx) {
  return ui_key_down(ctx, OSTREL_UI_KEY_LCTRL) || ui_key_down(ctx, OSTREL_UI_KEY_RCTRL);
}

// Applies this frame's editing keys to the edited field; 1 when the text changed.
static int EditKeys(OstrelUiContext* ctx, char* buffer, uint64_t capacity, uint64_t* length) {
  OstrelUiTextEdit& edit = ctx->text_edit;
  int changed = 0;
  int shift = ShiftHeld(ctx), ctrl = CtrlHeld(ctx);
  // Back ends the edit but restores nothing: the text keeps its changes. The step is taken off
  // here so that this press does not also count as a back for something else.
  if (ctx->nav.back > 0) {
    --ctx->nav.back;
    ctx->back_consumed = 1;
    edit.id = 0;
    ui_play_sound(ctx, OSTREL_UI_SOUND_BACK);
  }
  if (ui_key_pressed(ctx, OSTREL_UI_KEY_HOME)) edit.caret = 0;
  if (ui_key_pressed(ctx, OSTREL_UI_KEY_END)) edit.caret = *length;
  // Without Shift the anchor follows the caret and the selection closes; with Shift it stays
  // behind and the selection grows. The arrow keys below work the same way.
  if ((ui_key_pressed(ctx, OSTREL_UI_KEY_HOME) || ui_key_pressed(ctx, OSTREL_UI_KEY_END)) && !shift)
    edit.anchor = edit.caret;
  for (int32_t i = 0; i < ctx->nav.left; ++i) edit.caret = PreviousChar(buffer, edit.caret);
  for (int32_t i = 0; i < ctx->nav.right; ++i) edit.caret = NextChar(buffer, *length, edit.caret);
  if ((ctx->nav.left || ctx->nav.right) && !shift) edit.anchor = edit.caret;
  // All directions are used up, up and down included, so the frame-end navigation cannot move the
  // focus away during an edit.
  ctx->nav.up = ctx->nav.down = ctx->nav.left = ctx->nav.right = 0;

  // Fills both offsets even when nothing is selected, both then being the caret. Paste and typing
  // rely on this and ignore the result, so they either replace the selection or insert at the
  // caret.
  auto selection = [&](uint64_t* start, uint64_t* end) {
    *start = edit.caret < edit.anchor ? edit.caret : edit.anchor;
    *end = edit.caret < edit.anchor ? edit.anchor : edit.caret;
    return *end > *start;
  };
  uint64_t start, end;
  if (ctrl) {
    if (ui_key_pressed(ctx, OSTREL_UI_KEY_A)) {
      edit.caret = *length;
      edit.anchor = 0;
    }
    int cut = ui_key_pressed(ctx, OSTREL_UI_KEY_X);
    if ((ui_key_pressed(ctx, OSTREL_UI_KEY_C) || cut) && selection(&start, &end)) {
      // The clipboard wants a terminated copy of the selected bytes.
      char* copy = (char*)SDL_malloc(end - start + 1);
      if (copy) {
        std::memcpy(copy, buffer + start, end - start);
        copy[end - start] = '\0';
        SDL_SetClipboardText(copy);
        SDL_free(copy);
      }
      if (cut) {
        DeleteRange(buffer, length, start, end);
        edit.caret = edit.anchor = start;
        changed = 1;
      }
    }
    if (ui_key_pressed(ctx, OSTREL_UI_KEY_V)) {
      char* pasted = SDL_GetClipboardText();
      if (pasted) {
        selection(&start, &end);
        // Pasted text that is too long or holds a line break is refused as a whole, and the
        // selection it would have replaced survives.
        if (text_insert(buffer, capacity, length, start, end, pasted, std::strlen(pasted), &edit.caret)) {
          edit.anchor = edit.caret;
          changed = 1;
        }
        SDL_free(pasted);
      }
    }
  }
  // The first press removes the selection and closes it, so further presses in the same frame take
  // single characters. In "abcd" with "cd" selected, two presses leave "a".
  for (int32_t n = ui_key_press_count(ctx, OSTREL_UI_KEY_BACKSPACE); n > 0; --n) {
    if (!selection(&start, &end)) {
      if (edit.caret == 0) break;
      start = PreviousChar(buffer, edit.caret);
      end = edit.caret;
    }
    DeleteRange(buffer, length, start, end);
    edit.caret = edit.anchor = start;
    changed = 1;
  }
  for (int32_t n = ui_key_press_count(ctx, OSTREL_UI_KEY_DELETE); n > 0; --n) {
    if (!selection(&start, &end)) {
      if (edit.caret >= *length) break;
      start = edit.caret;
      // Taking the whole next character, not one byte, keeps the text valid UTF-8.
      end = NextChar(buffer, *length, edit.caret);
    }
    DeleteRange(buffer, length, start, end);
    edit.caret = edit.anchor = start;
    changed = 1;
  }
  // With Ctrl held the text is ignored, so a shortcut's letter is not typed as well.
  if (!ctrl && ctx->snapshot->text_length > 0) {
    selection(&start, &end);
    // A length that reaches the capacity counts as no text; it is not shortened.
    uint32_t typed = ctx->snapshot->text_length < OSTREL_TEXT_CAPACITY ? ctx->snapshot->text_length : 0;
    if (typed && text_insert(buffer, capacity, length, start, end, ctx->snapshot->text, typed, &edit.caret)) {
      edit.anchor = edit.caret;
      changed = 1;
    }
  }
  return changed;
}

static int InputText(OstrelUiContext* ctx, const char* label, char* buffer, uint64_t capacity, int32_t flags,
                     const char* action_label) {
  if (!ctx || !ctx->in_frame || !buffer || capacity == 0) return 0;
  const OstrelUiTheme& t = ctx->theme;
  float s = ctx->scale;
  OstrelUiRect row;
  // The row is taken before the buffer is checked, so a refused buffer still leaves its space in
  // the layout.
  if (!ui_layout_row(ctx, t.row_height * s, &row)) return 0;
  // The search is bounded by the capacity, so an unterminated buffer is refused without reading
  // past it. The length found here excludes the terminator, and the editing functions depend on
  // both.
  const void* zero = std::memchr(buffer, 0, capacity);
  if (!zero) return 0;
  uint64_t length = (uint64_t)((const char*)zero - buffer);
  if (!text_utf8_valid(buffer, length)) return 0;

  OstrelUiId id = ui_make_id(ctx, label);
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  OstrelUiRect field = ui_form_row_split(ctx, label, &row, clip);
  float size = t.text_px * s;
  int editable = !(flags & OSTREL_UI_INPUT_READ_ONLY);

  OstrelUiRect button = {0, 0, 0, 0};
  int has_action = ui_label_text_len(action_label) > 0;
  if (has_action) {
    float b = ui_snap(ui_text_width(ctx, ui_font_regular(ctx), size, ui_label_text(action_label),
                                    ui_label_text_len(action_label)) +
                      24.0f * s);
    // At least as wide as high, but never wider than the field less the gap. A label of 40 at
    // scale 1 asks for 64, so a field of 200 with spacing 4 keeps 132.
    b = std::fmin(std::fmax(b, field.height), std::fmax(field.width - t.item_spacing * s, 0.0f));
    button = OstrelUiRect{field.x + field.width - b, field.y, b, field.height};
    field.width = std::fmax(field.width - b - t.item_spacing * s, 0.0f);
  }
  // Covers label and field but stops before the button, so a click on the action does not start an
  // edit.
  OstrelUiRect interactive = {row.x, row.y, field.x + field.width - row.x, row.height};
  float text_x = field.x + 8.0f * s, area = std::fmax(field.width - 16.0f * s, 0.0f);
  float text_top = field.y + (field.height - size) / 2.0f;

  OstrelUiTextEdit& edit = ctx->text_edit;
  // The caller may have changed the text since the last frame, so both offsets are brought back
  // inside it and onto a character start.
  if (edit.id == id) {
    if (edit.caret > length) edit.caret = length;
    if (edit.anchor > length) edit.anchor = length;
    edit.caret = CharStart(buffer, edit.caret);
    edit.anchor = CharStart(buffer, edit.anchor);
  }
  int changed = 0;
  int started = 0;
  int submitted = 0;
  if (edit.id != id) {
    if (ui_widget_behavior(ctx, id, &interactive, 1) && editable) {
      edit.id = id;
      // Starting by activation puts the caret at the end with nothing selected.
      edit.caret = edit.anchor = length;
      edit.scroll = 0.0f;
      started = 1;
    }
  } else {
    if (!ui_capture_running(ctx) && ui_key_pressed(ctx, OSTREL_UI_KEY_SPACE) && ctx->nav.activate > 0)
      --ctx->nav.activate;  // Space types a space instead of activating
    int enter = ui_key_pressed(ctx, OSTREL_UI_KEY_RETURN) || ui_key_pressed(ctx, OSTREL_UI_KEY_KP_ENTER);
    int focused = ui_is_focused(ctx, id);
    // Only Return or keypad Enter on the focused field submits. Other activations, such as a
    // click, leave the edit running.
    if (ui_widget_behavior(ctx, id, &interactive, 1) && focused && enter) {
      edit.id = 0;
      submitted = 1;
    }
  }
  if (editable && ui_layer_active(ctx)) {
    OstrelUiRect inside = field;
    if (ui_left_pressed(ctx) && ui_mouse_in(ctx, &inside, clip)) {
      if (edit.id != id) {
        edit.id = id;
        edit.scroll = 0.0f;
        // Overwritten below unless Shift is held; a Shift click on a field not yet edited
        // therefore selects from the end of the text to the pointer.
        edit.anchor = length;
        started = 1;
      }
      // The scroll is added back to get a position in the whole text: text at 100 scrolled by 30
      // with the pointer at 120 gives 50.
      edit.caret = CaretAt(ctx, size, buffer, length, ctx->pointer_x - (text_x - edit.scroll));
      if (!ShiftHeld(ctx)) edit.anchor = edit.caret;
    } else if (edit.id == id && ctx->active == id && (ctx->snapshot->buttons_down & 1u) && ctx->pointer_inside) {
      edit.caret = CaretAt(ctx, size, buffer, length, ctx->pointer_x - (text_x - edit.scroll));
    }
  }
  int editing = edit.id == id;
  // Skipped in the frame the edit starts, so the key press that started it is not also typed into
  // the text.
  if (editing && !started && editable && !ui_capture_running(ctx)) changed = EditKeys(ctx, buffer, capacity, &length);
  // Read again because EditKeys clears the id when Back ends the edit.
  editing = edit.id == id;

  int focused = ui_is_focused(ctx, id);
  if (focused) ui_draw_row_focus_bg(ctx, &row, clip);
  ui_draw_surface(ctx, &field, ctx->hovered == id ? &t.widget_bg_hot : &t.widget_bg, &t.widget_bg_low,
                  t.widget_gradient, &t.widget_border, t.widget_border_px, 1, clip);
  OstrelUiRect area_rect = {text_x, field.y, area, field.height};
  OstrelUiClipRect own = ui_clip_of(&area_rect);
  OstrelUiClipRect text_clip = ui_clip_intersect(&own, clip);
  if (own.width > 0 && own.height > 0 && !ui_clip_hides_all(&text_clip)) {
    // A field that is not being edited shows its text from the beginning.
    float scroll = 0.0f;
    if (editing) {
      float w = Width(ctx, size, buffer, edit.caret);
      // Scrolls only as far as the caret requires: a caret at 150 in an area of 100 gives a scroll
      // of 52, leaving two pixels for it at the right. The next line covers a caret that has moved
      // out on the left.
      if (w - edit.scroll > area - 2.0f) edit.scroll = w - area + 2.0f;
      if (w < edit.scroll) edit.scroll = w;
      scroll = edit.scroll;
      if (edit.caret != edit.anchor) {
        uint64_t a = edit.caret < edit.anchor ? edit.caret : edit.anchor;
        uint64_t b = edit.caret < edit.anchor ? edit.anchor : edit.caret;
        float x0 = text_x + Width(ctx, size, buffer, a) - scroll, x1 = text_x + Width(ctx, size, buffer, b) - scroll;
        OstrelUiRect sel = {x0, field.y + 2.0f, x1 - x0, std::fmax(field.height - 4.0f, 0.0f)};
        ui_draw_fill(ctx, &sel, &t.row_highlight, &text_clip);
      }
      OstrelUiRect caret = {text_x + w - scroll, text_top, 1.0f, size};
      ui_draw_fill(ctx, &caret, &t.focus_outline, &text_clip);
    }
    ui_draw_text(ctx, ui_font_regular(ctx), text_x - scroll, text_top, OSTREL_TEXT_ALIGN_LEFT, size,
                 editable ? &t.text : &t.text_dim, buffer, (int32_t)(length > INT32_MAX ? INT32_MAX : length),
                 &text_clip);
  }
  if (focused) ui_draw_row_focus_ring(ctx, &row, clip);
  int result = 0;
  // The button's id derives from the field's, so the same action label can be used on several
  // fields. It is offered on read-only fields too.
  if (has_action && ui_button_at(ctx, ui_make_child_id(id, action_label), action_label, &button, 1, clip))
    result |= OSTREL_UI_INPUT_ACTION;
  if (changed) {
    ui_play_sound(ctx, OSTREL_UI_SOUND_CHANGE);
    result |= OSTREL_UI_INPUT_CHANGED;
  }
  if (submitted) result |= OSTREL_UI_INPUT_SUBMITTED;
  return result;
}

int OstrelUi_InputText(OstrelUiContext* ctx, const char* label, char* buffer, uint64_t capacity, int32_t flags) {
  // Keeps the changed bit only, so callers of this form are not told when Return ends the edit.
  return InputText(ctx, label, buffer, capacity, flags, nullptr) & OSTREL_UI_INPUT_CHANGED;
}

int OstrelUi_InputTextWithAction(OstrelUiContext* ctx, const char* label, char* buffer, uint64_t capacity,
                                 int32_t flags, const char* action_label) {
  return InputText(ctx, label, buffer, capacity, flags, action_label);
}
