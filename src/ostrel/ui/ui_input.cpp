/*
 * Turns the frame's snapshot of keys, pointer and controllers into counts of navigation presses,
 * and spends them on widgets and on moving the focus. ui_collect_input has to run first, since it
 * resets the counts. The widgets then record themselves and use up presses, and
 * ui_resolve_navigation applies what is left to the recorded list, so a direction press a widget
 * took does not also move the focus. The focus and the top modal layer it settles on steer the
 * widgets in the next frame.
 */
#include "ostrel/ui/ui_input.h"

#include <cmath>
#include <cstdlib>

#include "ostrel/ui/ui_layout.h"

int ui_key_down(const OstrelUiContext* ctx, int32_t key) {
  return key >= 0 && key < OSTREL_KEY_COUNT && ctx->snapshot->key_down[key] ? 1 : 0;
}

int ui_key_pressed(const OstrelUiContext* ctx, int32_t key) {
  return key >= 0 && key < OSTREL_KEY_COUNT && ctx->snapshot->key_pressed[key] ? 1 : 0;
}

int32_t ui_key_press_count(const OstrelUiContext* ctx, int32_t key) {
  return key >= 0 && key < OSTREL_KEY_COUNT ? ctx->snapshot->key_press_count[key] : 0;
}

int ui_left_pressed(const OstrelUiContext* ctx) { return (ctx->snapshot->buttons_pressed & 1u) != 0; }
int ui_left_released(const OstrelUiContext* ctx) { return (ctx->snapshot->buttons_released & 1u) != 0; }

// Widgets below the topmost modal layer get no input; that layer is the one ui_resolve_navigation
// last worked out.
int ui_layer_active(const OstrelUiContext* ctx) { return ctx->modal_depth >= ctx->top_modal_layer; }

int ui_capture_running(const OstrelUiContext* ctx) {
  return ctx->keyboard_capture.id || ctx->keyboard_capture.busy || ctx->controller_capture.id ||
         ctx->controller_capture.busy;
}

static int PadDown(const OstrelControllerState* c, int32_t button) {
  return (c->gamepad_buttons_down >> button) & 1u;
}

static int PadPressed(const OstrelControllerState* c, int32_t button) {
  return (c->gamepad_buttons_pressed >> button) & 1u;
}

// A stick at rest must pass 13106 to count, and stays counted until it is back within 8191, so a
// wobble near one limit gives no extra presses. The values 10000, 14000, 10000, 8000 give 0, 1, 1,
// 0. A flip to the other side returns 0 for one call.
static int32_t StickState(int32_t state, int32_t value) {
  if (state == 0) return value < -13106 ? -1 : value > 13106 ? 1 : 0;
  if (state < 0) return value >= -8191 ? 0 : -1;
  return value <= 8191 ? 0 : 1;
}

// Whether a connected controller holds direction d (0 up, 1 down, 2 left, 3 right).
static int DirectionHeld(const OstrelUiContext* ctx, int d) {
  const OstrelUiNavInput& nav = ctx->nav;
  int stick = d == 0 ? nav.stick_y < 0 : d == 1 ? nav.stick_y > 0 : d == 2 ? nav.stick_x < 0 : nav.stick_x > 0;
  if (stick) return 1;
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; ++i) {
    const OstrelControllerState* c = &ctx->snapshot->controllers[i];
    // Relies on the four d-pad button numbers being consecutive in the order of d.
    if (c->connected && PadDown(c, OSTREL_UI_PAD_DPAD_UP + d)) return 1;
  }
  return 0;
}

void ui_collect_input(OstrelUiContext* ctx) {
  OstrelUiNavInput& nav = ctx->nav;
  const OstrelInputSnapshot* s = ctx->snapshot;
  nav.up = nav.down = nav.left = nav.right = 0;
  nav.activate = nav.activate_held = nav.back = nav.next_tab = nav.previous_tab = 0;
  ctx->focused_at_start = ctx->focused;

  int found = 0;
  int32_t sx = 0, sy = 0;
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; ++i) {
    const OstrelControllerState* c = &s->controllers[i];
    if (!c->connected) continue;
    int32_t x = c->gamepad_axes[0], y = c->gamepad_axes[1];
    if (!found || std::abs(x) > std::abs(sx)) sx = x;
    if (!found || std::abs(y) > std::abs(sy)) sy = y;
    found = 1;
  }
  nav.stick_x = StickState(nav.stick_x, sx);
  nav.stick_y = StickState(nav.stick_y, sy);

  // No presses are produced during a capture, but held directions are still noted, so one that is
  // still down when the capture ends is not taken for a new press and repeats only after the full
  // delay.
  if (ui_capture_running(ctx)) {
    for (int d = 0; d < 4; ++d) {
      nav.held[d] = DirectionHeld(ctx, d);
      nav.repeat_timers[d] = 0.0f;
    }
    return;
  }

  nav.up = ui_key_press_count(ctx, OSTREL_UI_KEY_UP);
  nav.down = ui_key_press_count(ctx, OSTREL_UI_KEY_DOWN);
  nav.left = ui_key_press_count(ctx, OSTREL_UI_KEY_LEFT);
  nav.right = ui_key_press_count(ctx, OSTREL_UI_KEY_RIGHT);
  nav.activate = ui_key_pressed(ctx, OSTREL_UI_KEY_RETURN) + ui_key_pressed(ctx, OSTREL_UI_KEY_KP_ENTER) +
                 ui_key_pressed(ctx, OSTREL_UI_KEY_SPACE);
  nav.activate_held = ui_key_down(ctx, OSTREL_UI_KEY_RETURN) || ui_key_down(ctx, OSTREL_UI_KEY_KP_ENTER) ||
                      ui_key_down(ctx, OSTREL_UI_KEY_SPACE);
  nav.back = ui_key_pressed(ctx, OSTREL_UI_KEY_ESCAPE);
  nav.next_tab = ui_key_pressed(ctx, OSTREL_UI_KEY_E);
  nav.previous_tab = ui_key_pressed(ctx, OSTREL_UI_KEY_Q);

  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; ++i) {
    const OstrelControllerState* c = &s->controllers[i];
    if (!c->connected) continue;
    nav.activate += PadPressed(c, OSTREL_UI_PAD_SOUTH);
    nav.back += PadPressed(c, OSTREL_UI_PAD_EAST);
    nav.next_tab += PadPressed(c, OSTREL_UI_PAD_RIGHT_SHOULDER);
    nav.previous_tab += PadPressed(c, OSTREL_UI_PAD_LEFT_SHOULDER);
  }

  int32_t* counts[4] = {&nav.up, &nav.down, &nav.left, &nav.right};
  // The floor of 1/120 s makes each pass of the repeat loop lower the timer, even with a theme
  // interval of 0.
  float interval = std::fmax(ctx->theme.repeat_interval_s, 1.0f / 120.0f);
  float delay = std::isfinite(ctx->theme.repeat_delay_s) ? ctx->theme.repeat_delay_s : 0.0f;
  for (int d = 0; d < 4; ++d) {
    if (!DirectionHeld(ctx, d)) {
      nav.repeat_timers[d] = 0.0f;
      nav.held[d] = 0;
    } else if (!nav.held[d]) {
      ++*counts[d];
      nav.repeat_timers[d] = 0.0f;
      nav.held[d] = 1;
    } else {
      // With delay 0.4 and interval 0.1 the first repeat comes after about 0.5 s held; the timer
      // then drops back to 0.4, so the next follows about 0.1 s later.
      nav.repeat_timers[d] += ctx->frame_time;
      // A long stall repeats a bounded number of times instead of spinning.
      for (int n = 0; nav.repeat_timers[d] >= delay + interval && n < 64; ++n) {
        ++*counts[d];
        nav.repeat_timers[d] -= interval;
      }
      if (nav.repeat_timers[d] >= delay + interval) nav.repeat_timers[d] = delay;
    }
  }
}

int ui_mouse_in(const OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiClipRect* clip) {
  if (!ctx || !rect || !ctx->pointer_inside) return 0;
  float x = ctx->pointer_x, y = ctx->pointer_y;
  if (!(x >= rect->x && x < rect->x + rect->width && y >= rect->y && y < rect->y + rect->height)) return 0;
  if (clip && (clip->width < 0 || clip->height < 0)) return 0;  // clipped away entirely
  // A clip with zero width or height sets no limit.
  if (clip && clip->width > 0 && clip->height > 0)
    return x >= (float)clip->x && x < (float)clip->x + (float)clip->width && y >= (float)clip->y &&
           y < (float)clip->y + (float)clip->height;
  return 1;
}

int ui_is_focused(const OstrelUiContext* ctx, OstrelUiId id) { return ctx && id != 0 && ctx->focused == id; }

int32_t ui_consume_adjust(OstrelUiContext* ctx, OstrelUiId id) {
  if (!ui_is_focused(ctx, id)) return 0;
  int32_t a = ctx->nav.right - ctx->nav.left;
  ctx->nav.right = ctx->nav.left = 0;
  return a;
}

int ui_widget_behavior(OstrelUiContext* ctx, OstrelUiId id, const OstrelUiRect* rect, int focusable) {
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  // Recorded before the layer test: ui_resolve_navigation needs covered widgets too, or their
  // captures and edits would be dropped.
  ui_record_widget(ctx, id, rect, focusable);
  if (!ui_layer_active(ctx)) return 0;
  int result = 0;
  if (!ui_mouse_in(ctx, rect, clip)) {
    if (ctx->active == id && ui_left_released(ctx)) ctx->active = 0;
  } else {
    ctx->hovered = id;
    // Hovering moves the focus, except away from a field being edited: the
    // player typing there keeps Ctrl+A, Return and the caret wherever the
    // pointer rests (a click still moves the focus and ends the edit).
    if (focusable && ctx->pointer_moved && !ctx->text_edit.id) ctx->focused = id;
    if (ui_left_pressed(ctx)) {
      ctx->active = id;
      if (focusable) ctx->focused = id;
      // A press and release within one snapshot still count as a click.
      if (ui_left_released(ctx)) {
        ctx->active = 0;
        result = 1;
      }
    } else if (ctx->active == id && ui_left_released(ctx)) {
      // The press must have started on this widget; a release after a drag from elsewhere does
      // nothing.
      ctx->active = 0;
      result = 1;
    }
  }
  if (result) return 1;
  if (focusable && ui_is_focused(ctx, id) && ctx->nav.activate > 0) {
    // One activation is used per call, so the same press cannot also trigger a widget handled
    // later.
    --ctx->nav.activate;
    return 1;
  }
  return 0;
}

static void DropCaptures(OstrelUiContext* ctx, int keep_keyboard, int keep_controller, int keep_edit) {
  if (!keep_controller) ctx->controller_capture = OstrelUiCaptureState{};
  if (!keep_keyboard) ctx->keyboard_capture = OstrelUiCaptureState{};
  if (!keep_edit) ctx->text_edit.id = 0;
}

static int Focusable(const OstrelUiWidgetRecord* r, int top) { return r->focusable && r->modal_layer == top; }

static void ScrollIntoView(OstrelUiContext* ctx, const OstrelUiWidgetRecord* r) {
  if (!r->scroll_id) return;
  for (int32_t i = 0; i < ctx->scroll_count; ++i) {
    const OstrelUiScrollEntry& e = ctx->scrolls[i];
    if (e.id != r->scroll_id) continue;
    OstrelUiStateEntry* state = ui_state(ctx, e.id);
    if (!state) return;
    const OstrelUiTheme& t = ctx->theme;
    // The margin leaves room for a neighbouring row, but takes at most half the spare height. For
    // a view from 100, 300 high, and a 40 high row at 380 with margin 50, the bottom is 470 and
    // the offset grows by 470 - 400 = 70.
    float margin = std::fmin(std::fmax((e.view_height - r->rect.height) / 2.0f, 0.0f),
                             (t.row_height + t.item_spacing) * ctx->scale);
    float offset = state->floats[0];
    float top = r->rect.y - margin, bottom = r->rect.y + r->rect.height + margin;
    if (top < e.view_top)
      offset -= e.view_top - top;
    else if (bottom > e.view_top + e.view_height)
      offset += bottom - (e.view_top + e.view_height);
    float max_offset = std::fmax(e.content_height - e.view_height, 0.0f);
    state->floats[0] = std::fmin(std::fmax(offset, 0.0f), max_offset);
    return;
  }
}

void ui_resolve_navigation(OstrelUiContext* ctx) {
  int top = 0;
  for (int32_t i = 0; i < ctx->widget_count; ++i)
    if (ctx->widgets[i].modal_layer > top) top = ctx->widgets[i].modal_layer;
  // Without an open modal the limit goes back to 0, so the widgets underneath get input again.
  ctx->top_modal_layer = ctx->modal_id ? top : 0;

  if (!ctx->window_begun || ctx->widget_count == 0) {
    ctx->focused = 0;
    DropCaptures(ctx, 0, 0, 0);
  } else {
    int keyboard = 0, controller = 0, edit = 0;
    for (int32_t i = 0; i < ctx->widget_count; ++i) {
      OstrelUiId id = ctx->widgets[i].id;
      keyboard |= id == ctx->keyboard_capture.id;
      controller |= id == ctx->controller_capture.id;
      edit |= id == ctx->text_edit.id;
    }
    // A capture or an edit ends when its widget was not recorded this frame.
    DropCaptures(ctx, keyboard, controller, edit);

    int32_t current = -1;
    // The focus stays if its widget is still focusable on the top layer; otherwise the first
    // focusable one takes it, which is how focus enters a newly opened modal.
    for (int32_t i = 0; i < ctx->widget_count && current < 0; ++i)
      if (ctx->widgets[i].id == ctx->focused && Focusable(&ctx->widgets[i], top)) current = i;
    for (int32_t i = 0; i < ctx->widget_count && current < 0; ++i)
      if (Focusable(&ctx->widgets[i], top)) current = i;
    if (current < 0) {
      ctx->focused = 0;
    } else {
      int32_t n = ctx->widget_count;
      int32_t d = ctx->nav.down - ctx->nav.up;
      for (int32_t step = 0; step < std::abs(d); ++step) {
        int32_t next = -1;
        for (int32_t k = 1; k < n && next < 0; ++k) {
          // Wraps round the list in recorded order; adding n handles negatives: with n = 5, one up
          // from 0 gives (-1 + 5) % 5 = 4.
          int32_t j = ((current + (d > 0 ? k : -k)) % n + n) % n;
          if (Focusable(&ctx->widgets[j], top)) next = j;
        }
        if (next < 0) break;
        current = next;
      }
      int32_t h = ctx->nav.right - ctx->nav.left;
      for (int32_t step = 0; step < std::abs(h); ++step) {
        const OstrelUiWidgetRecord& cur = ctx->widgets[current];
        if (cur.column_group < 0) break;
        float centre = cur.rect.y + cur.rect.height / 2.0f;
        int32_t best = -1;
        float best_distance = 0.0f;
        for (int32_t j = 0; j < n; ++j) {
          const OstrelUiWidgetRecord& r = ctx->widgets[j];
          if (!Focusable(&r, top) || r.column_group != cur.column_group || r.column != cur.column + (h > 0 ? 1 : -1))
            continue;
          // In the neighbouring column the widget with the nearest vertical centre wins: from 100,
          // one at 80 beats one at 130. The strict < keeps the earlier of equals, and there is no
          // wrap at the outer columns.
          float distance = std::fabs(r.rect.y + r.rect.height / 2.0f - centre);
          if (best < 0 || distance < best_distance) {
            best = j;
            best_distance = distance;
          }
        }
        if (best < 0) break;
        current = best;
      }
      ctx->focused = ctx->widgets[current].id;
      if (ctx->text_edit.id && ctx->text_edit.id != ctx->focused) ctx->text_edit.id = 0;
      ScrollIntoView(ctx, &ctx->widgets[current]);
    }
  }
  // Compared with the focus saved by ui_collect_input, so hover and click moves count too and
  // several steps give one sound.
  if (ctx->focused != ctx->focused_at_start) ui_play_sound(ctx, OSTREL_UI_SOUND_MOVE);
}
