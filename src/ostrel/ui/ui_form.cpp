/*
 * Draws one labelled row per call and turns this frame's input for it into a new value. A value
 * widget first reserves its row, then lets the shared input code update hover, focus and
 * activation, works out the next value in a local, and draws its control from that local. Only at
 * the end is the caller's variable written, the change sound played and 1 returned. Nothing is
 * kept here between frames: focus, the pressed widget and pending direction presses live in the
 * context.
 */
#include "ostrel/ui/ui_form.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ostrel/draw2d/text.h"
#include "ostrel/ui/ui_draw.h"
#include "ostrel/ui/ui_input.h"
#include "ostrel/ui/ui_layout.h"

static float Clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
static int32_t Clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The row every form widget takes: 0 outside a frame or without a window.
static int FormRow(OstrelUiContext* ctx, OstrelUiRect* row) {
  return ctx && ctx->in_frame && ui_layout_row(ctx, ctx->theme.row_height * ctx->scale, row);
}

static float TextSize(const OstrelUiContext* ctx) { return ctx->theme.text_px * ctx->scale; }

static void RoundedBox(OstrelUiContext* ctx, float x, float y, float w, float h, float radius, float border,
                       const OstrelUiColor* border_color, const OstrelUiColor* fill, const OstrelUiClipRect* clip) {
  OstrelUiRect r = {x, y, w, h};
  ui_draw_rounded(ctx, &r, radius, border, border_color, fill, 1.0f, clip);
}

// The label takes a fixed share of the inner width, so controls line up from row to row. With
// scale 1, a row 400 wide and a label fraction of 0.5, the margins of 8 leave 384, the label takes
// 192, and the control starts 200 into the row and is 192 wide. A label of length 0 gives the
// control all 384.
OstrelUiRect ui_form_row_split(OstrelUiContext* ctx, const char* label, const OstrelUiRect* row,
                               const OstrelUiClipRect* clip) {
  float h = ui_snap(8.0f * ctx->scale), v = ui_snap(3.0f * ctx->scale);
  float inner = row->width - 2.0f * h;
  int32_t length = ui_label_text_len(label);
  float label_width = length == 0 ? 0.0f : ui_snap(Clampf(ctx->theme.label_fraction, 0.1f, 0.9f) * inner);
  if (length > 0) {
    OstrelUiRect inset = {row->x, row->y + v, row->width, row->height - 2.0f * v};
    ui_draw_text(ctx, ui_font_regular(ctx), row->x + h, ui_text_top(&inset, TextSize(ctx)), OSTREL_TEXT_ALIGN_LEFT,
                 TextSize(ctx), &ctx->theme.text, ui_label_text(label), length, clip);
  }
  return OstrelUiRect{row->x + h + label_width, row->y + v, inner - label_width, row->height - 2.0f * v};
}

int OstrelUi_Toggle(OstrelUiContext* ctx, const char* label, int32_t* value) {
  OstrelUiRect row;
  if (!value || !FormRow(ctx, &row)) return 0;
  const OstrelUiTheme& t = ctx->theme;
  float s = ctx->scale;
  OstrelUiId id = ui_make_id(ctx, label);
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  int on = *value != 0;
  int next = on;
  if (ui_widget_behavior(ctx, id, &row, 1)) next = !next;
  // Taking the adjust also clears it, so ui_resolve_navigation cannot spend the same press on a
  // column move. Left means off and right means on, and both win over a click in the same frame.
  int32_t adjust = ui_consume_adjust(ctx, id);
  if (adjust < 0) next = 0;
  if (adjust > 0) next = 1;
  // Asked after ui_widget_behavior, which may have just moved the focus here.
  int focused = ui_is_focused(ctx, id);
  if (focused) ui_draw_row_focus_bg(ctx, &row, clip);
  OstrelUiRect control = ui_form_row_split(ctx, label, &row, clip);
  float k = ui_snap(std::fmin(0.62f * row.height, 22.0f * s));
  float w = ui_snap(1.9f * k);
  float m = ui_snap((k - std::fmax(k - 6.0f * s, 4.0f)) / 2.0f);
  float thumb = k - 2.0f * m;
  float track_x = control.x + control.width - w, track_y = row.y + (row.height - k) / 2.0f;
  RoundedBox(ctx, track_x, track_y, w, k, k / 2.0f, std::fmax(t.widget_border_px * s, 1.0f), &t.widget_border,
             next ? &t.accent : &t.widget_bg, clip);
  RoundedBox(ctx, next ? track_x + w - m - thumb : track_x + m, track_y + m, thumb, thumb, thumb / 2.0f, 0.0f,
             nullptr, &t.text, clip);
  ui_draw_text(ctx, ui_font_regular(ctx), track_x - 10.0f * s, ui_text_top(&row, TextSize(ctx)),
               OSTREL_TEXT_ALIGN_RIGHT, TextSize(ctx), next ? &t.text : &t.text_dim, next ? "On" : "Off", -1, clip);
  if (focused) ui_draw_row_focus_ring(ctx, &row, clip);
  if (next == on) return 0;
  *value = next ? 1 : 0;
  ui_play_sound(ctx, OSTREL_UI_SOUND_CHANGE);
  return 1;
}

// Works in fractions of the track from 0 to 1: the caller converts its value and step, then
// scales, quantises and stores the result. Later sources override earlier ones: direction presses,
// then Home and End, then a drag. The value text is drawn as passed, while the knob follows the
// new fraction.
float ui_slider_core(OstrelUiContext* ctx, OstrelUiId id, const char* label, const OstrelUiRect* row,
                     const OstrelUiClipRect* clip, float value, float step, const char* value_text) {
  const OstrelUiTheme& t = ctx->theme;
  float s = ctx->scale;
  // The result is not needed, but the call records the row, updates the focus and marks the row
  // active for the drag below.
  ui_widget_behavior(ctx, id, row, 1);
  int focused = ui_is_focused(ctx, id);
  if (focused) ui_draw_row_focus_bg(ctx, row, clip);
  OstrelUiRect control = ui_form_row_split(ctx, label, row, clip);
  float w = ui_snap(std::fmin(0.35f * control.width, 110.0f * s));
  float length = control.width - w - 10.0f * s;
  float next = value + (float)ui_consume_adjust(ctx, id) * step;
  // While a capture runs, Home and End may be the keys it waits for, so they leave the slider
  // alone.
  if (focused && !ui_capture_running(ctx)) {
    if (ui_key_pressed(ctx, OSTREL_UI_KEY_HOME)) next = 0.0f;
    if (ui_key_pressed(ctx, OSTREL_UI_KEY_END)) next = 1.0f;
  }
  // The row stays active until the button is released, so a drag goes on when the pointer slides
  // off it. With control.x at 100 and a length of 280, a pointer at 240 gives 0.5. The length test
  // avoids dividing by a zero or negative width.
  if (ctx->active == id && ctx->pointer_inside && length > 4.0f) next = (ctx->pointer_x - control.x) / length;
  next = Clampf(next, 0.0f, 1.0f);
  // NaN passes through Clampf and is the only value unequal to itself; it becomes the start of the
  // track.
  if (!(next == next)) next = 0.0f;

  float track = std::fmax(t.slider_track_px * s, 2.0f);
  float kw = ui_snap(10.0f * s), kh = ui_snap(std::fmin(0.62f * row->height, 22.0f * s));
  float knob_x = control.x + (length - kw) * next;
  float track_y = control.y + (control.height - track) / 2.0f;
  OstrelUiRect bar = {control.x, track_y, length, track};
  ui_draw_fill(ctx, &bar, &t.slider_track, clip);
  OstrelUiRect filled = {control.x, track_y, knob_x - control.x + kw / 2.0f, track};
  ui_draw_fill(ctx, &filled, &t.accent, clip);
  RoundedBox(ctx, ui_snap(knob_x), ui_snap(control.y + (control.height - kh) / 2.0f), kw, kh, t.corner_radius * s,
             std::fmax(t.widget_border_px * s, 1.0f), &t.widget_border, &t.text, clip);
  ui_draw_text(ctx, ui_font_regular(ctx), control.x + control.width, ui_text_top(row, TextSize(ctx)),
               OSTREL_TEXT_ALIGN_RIGHT, TextSize(ctx), &t.accent, value_text, -1, clip);
  if (focused) ui_draw_row_focus_ring(ctx, row, clip);
  return next;
}

int OstrelUi_SliderInt(OstrelUiContext* ctx, const char* label, int32_t* value, int32_t minimum, int32_t maximum,
                       int32_t step, const char* format) {
  OstrelUiRect row;
  if (!value || minimum >= maximum || !FormRow(ctx, &row)) return 0;
  char text[48];
  // The caller's format is its own constant (a "%d" variant); a null one means "%d".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text, sizeof text, format ? format : "%d", (int)*value);
#pragma GCC diagnostic pop
  if (step < 1) step = 1;
  // Doubles hold the full span even for INT32_MIN to INT32_MAX, which would overflow an int32_t.
  double range = (double)maximum - (double)minimum;
  float t = ui_slider_core(ctx, ui_make_id(ctx, label), label, &row, ui_layout_clip(ctx),
                           (float)(((double)*value - minimum) / range), (float)(step / range), text);
  // Rounds to the nearest step counted from the minimum, then clamps, so the maximum stays
  // reachable off the grid: for 0 to 10 with step 4, t = 1 gives floor(2.5 + 0.5) * 4 = 12,
  // clamped to 10. A stored value off the grid is corrected even without input: 5 in 0 to 8 with
  // step 4 becomes 4 and counts as a change.
  double next = (double)minimum + step * std::floor(range * t / step + 0.5);
  int32_t quantised = (int32_t)(next < minimum ? minimum : next > maximum ? maximum : next);
  if (quantised == *value) return 0;
  *value = quantised;
  ui_play_sound(ctx, OSTREL_UI_SOUND_CHANGE);
  return 1;
}

int OstrelUi_SliderFloat(OstrelUiContext* ctx, const char* label, float* value, float minimum, float maximum,
                         float step, const char* format) {
  OstrelUiRect row;
  // The negated comparison also turns away NaN limits, and the finite test a range too wide for a
  // float.
  if (!value || !(maximum > minimum) || !std::isfinite(maximum - minimum) || !FormRow(ctx, &row)) return 0;
  char text[48];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text, sizeof text, format ? format : "%.2f", (double)*value);
#pragma GCC diagnostic pop
  float range = maximum - minimum;
  // Zero, negative and NaN steps all become a hundredth of the range.
  if (!(step > 0.0f)) step = range / 100.0f;
  float t = ui_slider_core(ctx, ui_make_id(ctx, label), label, &row, ui_layout_clip(ctx),
                           (*value - minimum) / range, step / range, text);
  // For 0 to 1 with step 0.25, a stored 0.3 rounds to 0.25; the difference of 0.05 is below
  // 0.0625, a quarter step, so the stored 0.3 stays.
  float next = Clampf(minimum + step * std::floor(range * t / step + 0.5f), minimum, maximum);
  // Only a move of more than a quarter step counts: showing an unquantised
  // stored value must not snap it.
  if (!(std::fabs(next - *value) > step / 4.0f)) return 0;
  *value = next;
  ui_play_sound(ctx, OSTREL_UI_SOUND_CHANGE);
  return 1;
}

// Shrinks a label that is too wide, in proportion: 200 wide at size 16 with 150 available is drawn
// at size 12. With no room the size drops to 0 and nothing is drawn.
static void CentredLabel(OstrelUiContext* ctx, const OstrelUiRect* row, float centre_x, float available,
                         const OstrelUiColor* color, const char* label, const OstrelUiClipRect* clip) {
  float size = TextSize(ctx);
  int32_t length = ui_label_text_len(label);
  float width = ui_text_width(ctx, ui_font_regular(ctx), size, ui_label_text(label), length);
  if (width > available) size = width > 0.0f ? size * available / width : 0.0f;
  if (!(size > 0.0f)) return;
  ui_draw_text(ctx, ui_font_regular(ctx), centre_x, ui_text_top(row, size), OSTREL_TEXT_ALIGN_CENTER, size, color,
               ui_label_text(label), length, clip);
}

int OstrelUi_SelectorEnabled(OstrelUiContext* ctx, const char* label, int32_t* selected, const char* const* options,
                             int32_t count, int enabled) {
  OstrelUiRect row;
  if (!selected || !options || count <= 0 || !FormRow(ctx, &row)) return 0;
  const OstrelUiTheme& t = ctx->theme;
  float s = ctx->scale;
  OstrelUiId id = ui_make_id(ctx, label);
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  // A stored index out of range is clamped for this frame's use only; it is replaced once the
  // player moves to another option.
  int32_t current = Clampi(*selected, 0, count - 1);
  int32_t next = current;
  int focused = 0;
  const OstrelUiColor* fill = &t.widget_bg_low;
  OstrelUiRect control;
  float e;
  if (enabled) {
    int activated = ui_widget_behavior(ctx, id, &row, 1);
    focused = ui_is_focused(ctx, id);
    if (focused) ui_draw_row_focus_bg(ctx, &row, clip);
    control = ui_form_row_split(ctx, label, &row, clip);
    e = ui_snap(std::fmin(row.height, 0.15f * control.width));
    int32_t a = ui_consume_adjust(ctx, id);
    if (!activated) {
      if (a != 0) next = ui_wrap_index(current + a, count);
    } else if (ctx->pointer_inside && ctx->hovered == id) {
      // A click steps back if it lands left of the control or on its left arrow cell, and forward
      // anywhere else on the row. Direction presses of the same frame are added in.
      int32_t step = ctx->pointer_x < control.x + e ? a - 1 : a + 1;
      next = step ? ui_wrap_index(current + step, count) : current;
    } else {
      // Activation without the pointer steps forward by one, on top of the direction presses, so a
      // single left press in the same frame cancels it.
      next = a == -1 ? current : ui_wrap_index(current + a + 1, count);
    }
    fill = ctx->hovered == id ? &t.widget_bg_hot : &t.widget_bg;
  } else {
    // Recorded as not focusable, so navigation passes over it, and without ui_widget_behavior it
    // gets no hover, click or activation.
    ui_record_widget(ctx, id, &row, 0);
    control = ui_form_row_split(ctx, label, &row, clip);
    e = ui_snap(std::fmin(row.height, 0.15f * control.width));
  }
  ui_draw_surface(ctx, &control, fill, &t.widget_bg_low, enabled && t.widget_gradient, &t.widget_border,
                  t.widget_border_px, 1, clip);
  float size = TextSize(ctx), top = ui_text_top(&row, size);
  ui_draw_text(ctx, ui_font_regular(ctx), control.x + e / 2.0f, top, OSTREL_TEXT_ALIGN_CENTER, size, &t.text_dim, "<",
               1, clip);
  ui_draw_text(ctx, ui_font_regular(ctx), control.x + control.width - e / 2.0f, top, OSTREL_TEXT_ALIGN_CENTER, size,
               &t.text_dim, ">", 1, clip);
  CentredLabel(ctx, &row, control.x + control.width / 2.0f, std::fmax(control.width - 2.0f * e - 12.0f * s, 0.0f),
               enabled ? &t.text : &t.text_dim, options[next], clip);
  if (enabled && focused) ui_draw_row_focus_ring(ctx, &row, clip);
  if (next == current) return 0;
  *selected = next;
  ui_play_sound(ctx, OSTREL_UI_SOUND_CHANGE);
  return 1;
}

int OstrelUi_Selector(OstrelUiContext* ctx, const char* label, int32_t* selected, const char* const* options,
                      int32_t count) {
  return OstrelUi_SelectorEnabled(ctx, label, selected, options, count, 1);
}

int OstrelUi_SegmentedSelector(OstrelUiContext* ctx, const char* label, int32_t* selected,
                               const char* const* options, int32_t count) {
  OstrelUiRect row;
  if (!selected || !options || count <= 0 || !FormRow(ctx, &row)) return 0;
  OstrelUiId id = ui_make_id(ctx, label);
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  int32_t current = Clampi(*selected, 0, count - 1);
  int activated = ui_widget_behavior(ctx, id, &row, 1);
  int32_t a = ui_consume_adjust(ctx, id);
  // Directions stop at the ends and move one segment however many presses came in, unlike the
  // arrow selector, which wraps.
  int32_t next = a < 0 ? Clampi(current - 1, 0, count - 1) : a > 0 ? Clampi(current + 1, 0, count - 1) : current;
  float width = row.width / (float)count;
  if (activated) {
    // Under the pointer, the position picks the segment: in a row 300 wide with 3 options, 250
    // from the left gives 250 / 100, cut to 2. Otherwise activation goes to the next segment and
    // wraps.
    if (ctx->hovered == id)
      next = Clampi(width > 0.0f ? ui_trunc_i32((ctx->pointer_x - row.x) / width) : 0, 0, count - 1);
    else
      next = ui_wrap_index(next + 1, count);
  }
  int focused = ui_is_focused(ctx, id);
  if (focused) ui_draw_row_focus_bg(ctx, &row, clip);
  float size = TextSize(ctx);
  for (int32_t i = 0; i < count; ++i) {
    OstrelUiRect seg = {ui_snap(row.x + (float)i * width), row.y, ui_snap(width), row.height};
    int hovered = ctx->hovered == id && ui_mouse_in(ctx, &seg, clip);
    ui_draw_choice_cell(ctx, &seg, i == next, hovered, 3.0f * ctx->scale, size, options[i], clip);
  }
  if (focused) ui_draw_row_focus_ring(ctx, &row, clip);
  if (next == current) return 0;
  *selected = next;
  ui_play_sound(ctx, OSTREL_UI_SOUND_CHANGE);
  return 1;
}

// Needed before Clampf, which lets NaN through. Infinity becomes 0 as well instead of clamping to
// an end.
static float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

void OstrelUi_ControllerAxisMeter(OstrelUiContext* ctx, const char* label, float position, float dead_zone) {
  OstrelUiRect row;
  if (!FormRow(ctx, &row)) return;
  const OstrelUiTheme& t = ctx->theme;
  float s = ctx->scale;
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  float p = Clampf(Finite(position), -1.0f, 1.0f), z = Clampf(Finite(dead_zone), 0.0f, 1.0f);
  OstrelUiRect control = ui_form_row_split(ctx, label, &row, clip);
  float w = ui_snap(std::fmin(0.28f * control.width, 90.0f * s));
  float b = ui_snap(std::fmin(control.height / 2.0f, 14.0f * s));
  OstrelUiRect track = {control.x, control.y + (control.height - b) / 2.0f, control.width - w - 10.0f * s, b};
  ui_draw_fill(ctx, &track, &t.slider_track, clip);
  float c = track.x + track.width / 2.0f;
  OstrelUiColor band = {0.75f * t.slider_track.r + 0.25f * t.accent.r, 0.75f * t.slider_track.g + 0.25f * t.accent.g,
                        0.75f * t.slider_track.b + 0.25f * t.accent.b, t.slider_track.a};
  // The zone shares the marker's scale, so the two can be compared by eye. On a track 200 wide, z
  // = 0.15 gives a band 30 wide, 15 to each side of the centre.
  OstrelUiRect zone = {c - z * track.width / 2.0f, track.y, z * track.width, b};
  ui_draw_fill(ctx, &zone, &band, clip);
  OstrelUiRect centre = {ui_snap(c), track.y, std::fmax(s, 1.0f), b};
  ui_draw_fill(ctx, &centre, &t.separator, clip);
  OstrelUiRect marker = {ui_snap(c + p * track.width / 2.0f - 2.0f * s), track.y - 3.0f * s, std::fmax(4.0f * s, 3.0f),
                         b + 6.0f * s};
  ui_draw_fill(ctx, &marker, &t.accent, clip);
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f", (double)p);
  ui_draw_text(ctx, ui_font_regular(ctx), control.x + control.width, ui_text_top(&row, TextSize(ctx)),
               OSTREL_TEXT_ALIGN_RIGHT, TextSize(ctx), &t.accent, text, -1, clip);
}

void OstrelUi_PercentageMeter(OstrelUiContext* ctx, const char* label, float fraction) {
  OstrelUiRect row;
  if (!FormRow(ctx, &row)) return;
  const OstrelUiTheme& t = ctx->theme;
  float s = ctx->scale;
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  float f = Clampf(Finite(fraction), 0.0f, 1.0f);
  OstrelUiRect control = ui_form_row_split(ctx, label, &row, clip);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", (double)(100.0f * f));
  // Measured with the text for the largest fraction, so the track keeps its length while the
  // number changes.
  float w = ui_text_width(ctx, ui_font_regular(ctx), TextSize(ctx), "100.0%", -1);
  float b = ui_snap(std::fmin(control.height / 2.0f, 14.0f * s));
  OstrelUiRect track = {control.x, control.y + (control.height - b) / 2.0f,
                        std::fmax(control.width - w - 10.0f * s, 0.0f), b};
  ui_draw_fill(ctx, &track, &t.slider_track, clip);
  OstrelUiRect fill = {track.x, track.y, f * track.width, b};
  ui_draw_fill(ctx, &fill, &t.accent, clip);
  ui_draw_text(ctx, ui_font_regular(ctx), control.x + control.width, ui_text_top(&row, TextSize(ctx)),
               OSTREL_TEXT_ALIGN_RIGHT, TextSize(ctx), &t.accent, text, -1, clip);
}
