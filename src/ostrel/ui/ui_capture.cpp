/*
 * Runs the rows that wait for a key combination or a controller input and write it to the caller's
 * binding. Activating a row stores its id in the context's capture state, and later calls with
 * that id go to a step function that reads the input snapshot until it finds a binding, the time
 * runs out or the capture is cancelled. A row must therefore be called in each frame for its
 * capture to advance. The keyboard waits for held keys to be released first, while the controller
 * compares its axes and hats with their state at activation. Both end by clearing the state except
 * its busy flag.
 */
#include "ostrel/ui/ui_capture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ostrel/draw2d/text.h"
#include "ostrel/ui/ui_draw.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_input.h"
#include "ostrel/ui/ui_layout.h"

// Compared with the summed frame times, so about 300 frames at 60 per second.
static const float kCaptureSeconds = 5.0f;
// Half of the full deflection of an int16_t axis, whose range reaches 32768 from zero.
static const int32_t kAxisDistance = 16384;

// Ends a capture but keeps `busy`, so OstrelUi_KeyboardCaptureActive still answers true just after
// the keyboard capture has finished or been cancelled. Without this, code asking later in the same
// frame could act on the key that was just captured.
static void ClearBeforeBusy(OstrelUiCaptureState* state) {
  int32_t busy = state->busy;
  *state = OstrelUiCaptureState{};
  state->busy = busy;
}

void OstrelUi_CancelKeyboardCapture(OstrelUiContext* ctx) {
  if (ctx) ClearBeforeBusy(&ctx->keyboard_capture);
}

void OstrelUi_CancelControllerCapture(OstrelUiContext* ctx) {
  if (ctx) ClearBeforeBusy(&ctx->controller_capture);
}

int OstrelUi_KeyboardCaptureActive(const OstrelUiContext* ctx) {
  return ctx && (ctx->keyboard_capture.id != 0 || ctx->keyboard_capture.busy);
}

static int CaptureRow(OstrelUiContext* ctx, OstrelUiRect* row) {
  return ctx && ctx->in_frame && ui_layout_row(ctx, ctx->theme.row_height * ctx->scale, row);
}

// The input a capture takes must not move focus, activate or close the window.
static void SwallowNavigation(OstrelUiContext* ctx) {
  OstrelUiNavInput& nav = ctx->nav;
  nav.up = nav.down = nav.left = nav.right = 0;
  nav.activate = nav.back = nav.next_tab = nav.previous_tab = 0;
  ctx->back_consumed = 1;
}

static int AnyKeyDown(const OstrelInputSnapshot* s) {
  for (int i = 1; i < OSTREL_KEY_COUNT; ++i)
    if (s->key_down[i]) return 1;
  return 0;
}

// The row's look: capturing, a hot surface with the prompt and countdown in
// the accent colour; otherwise the binding's description.
static void DrawCaptureRow(OstrelUiContext* ctx, OstrelUiId id, const char* label, const OstrelUiRect* row,
                           int capturing, const char* prompt, float elapsed, const char* shown, int missing) {
  const OstrelUiTheme& t = ctx->theme;
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  int focused = ui_is_focused(ctx, id);
  // The background is drawn before the control and the ring after it, so the control covers
  // neither the ring nor its own highlight order.
  if (focused && !capturing) ui_draw_row_focus_bg(ctx, row, clip);
  OstrelUiRect control = ui_form_row_split(ctx, label, row, clip);
  float border = t.widget_border_px * ctx->scale;
  char text[96];
  const OstrelUiColor* color = &t.text;
  if (capturing) {
    ui_draw_surface(ctx, &control, &t.widget_bg_hot, &t.widget_bg_low, 0, &t.focus_outline, border, 1, clip);
    // Rounded to whole seconds: 1.2 seconds elapsed leaves 3.8 and shows "4s". The clamp keeps a
    // late frame from showing a negative time.
    std::snprintf(text, sizeof text, "%s (%.0fs)", prompt, (double)std::fmax(kCaptureSeconds - elapsed, 0.0f));
    color = &t.accent;
  } else {
    const OstrelUiColor* fill = ctx->hovered == id ? &t.widget_bg_hot : &t.widget_bg;
    ui_draw_surface(ctx, &control, fill, &t.widget_bg_low, t.widget_gradient, &t.widget_border, border, 1, clip);
    std::snprintf(text, sizeof text, "%s", shown ? shown : "-");
    if (missing) color = &t.text_dim;
  }
  float size = t.text_px * ctx->scale;
  ui_draw_text(ctx, ui_font_regular(ctx), control.x + control.width / 2.0f, ui_text_top(&control, size),
               OSTREL_TEXT_ALIGN_CENTER, size, color, text, -1, clip);
  if (focused && !capturing) ui_draw_row_focus_ring(ctx, row, clip);
}

// One frame of a running keyboard capture: 2 with the binding written, 3
// when cancelled, 0 while it waits.
static int32_t KeyboardCaptureStep(OstrelUiContext* ctx, OstrelUiKeyBinding* binding) {
  OstrelUiCaptureState* state = &ctx->keyboard_capture;
  const OstrelInputSnapshot* s = ctx->snapshot;
  // Set ahead of the exits below, since cancelling preserves it.
  state->busy = 1;
  state->elapsed += ctx->frame_time;
  // Once key events have overflowed, the order of presses and releases can't be relied on, so the
  // capture gives up. This test precedes the arming check, so Escape also works while keys are
  // still held.
  if (!s->focused || s->key_events_overflowed || s->key_pressed[OSTREL_UI_KEY_ESCAPE] ||
      state->elapsed >= kCaptureSeconds) {
    OstrelUi_CancelKeyboardCapture(ctx);
    ui_play_sound(ctx, OSTREL_UI_SOUND_BACK);
    return OSTREL_UI_CAPTURE_CANCELLED;
  }
  // A second call within the activation frame would still see the key press that started the
  // capture.
  if (s->frame_counter == state->start_frame) return OSTREL_UI_CAPTURE_NONE;
  // Events are ignored until no key is down, including those of the frame that arms. If Enter
  // activated the row and is still held, neither it nor its release becomes the binding.
  if (!state->armed) {
    state->armed = !AnyKeyDown(s);
    return OSTREL_UI_CAPTURE_NONE;
  }
  for (uint16_t i = 0; i < s->key_event_count && i < OSTREL_KEY_EVENT_CAPACITY; ++i) {
    const OstrelKeyEvent& e = s->key_events[i];
    if (e.repeat) continue;
    int own = OstrelKey_Modifier(e.scancode);
    // An ordinary key completes the capture on its press with the modifiers held at that moment: K
    // with Shift and Ctrl gives modifiers 1 + 2 = 3. This holds even after `invalid` was set.
    if (e.down && !own) {
      *binding = OstrelUiKeyBinding{e.scancode, e.modifiers};
      OstrelUi_CancelKeyboardCapture(ctx);
      ui_play_sound(ctx, OSTREL_UI_SOUND_ACTIVATE);
      return OSTREL_UI_CAPTURE_DONE;
    }
    // A modifier can be bound alone, but that is known only when it is released without another
    // key. Its press just makes it the candidate; a second modifier sets `invalid`, so releasing
    // Ctrl after Ctrl+Shift binds nothing. Masking out `own` keeps the key's own bit from counting
    // as another modifier.
    if (e.down) {
      if (state->candidate || (e.modifiers & ~(uint16_t)own)) {
        state->invalid = 1;
      } else {
        state->candidate = e.scancode;
      }
    } else if (e.scancode == state->candidate && state->candidate && !state->invalid) {
      *binding = OstrelUiKeyBinding{e.scancode, 0};
      OstrelUi_CancelKeyboardCapture(ctx);
      ui_play_sound(ctx, OSTREL_UI_SOUND_ACTIVATE);
      return OSTREL_UI_CAPTURE_DONE;
    }
  }
  // With everything released, a rejected modifier combination is forgotten and a new attempt can
  // begin within the same countdown.
  if (!AnyKeyDown(s)) {
    state->candidate = 0;
    state->invalid = 0;
  }
  return OSTREL_UI_CAPTURE_NONE;
}

// Returns a capture result for this frame and writes `binding` only with OSTREL_UI_CAPTURE_DONE.
// The running row is tested first, because ui_capture_running would otherwise treat its own
// capture as a reason to stay passive.
int32_t OstrelUi_KeyboardCapture(OstrelUiContext* ctx, const char* label, const char* shown,
                                 OstrelUiKeyBinding* binding) {
  OstrelUiRect row;
  if (!binding || !CaptureRow(ctx, &row)) return OSTREL_UI_CAPTURE_NONE;
  OstrelUiId id = ui_make_id(ctx, label);
  OstrelUiCaptureState* state = &ctx->keyboard_capture;
  int32_t result = OSTREL_UI_CAPTURE_NONE;
  if (state->id == id) {
    result = KeyboardCaptureStep(ctx, binding);
    ui_record_widget(ctx, id, &row, 1);
    SwallowNavigation(ctx);
  } else if (ui_capture_running(ctx)) {
    ui_record_widget(ctx, id, &row, 1);
  } else if (ui_widget_behavior(ctx, id, &row, 1)) {
    OstrelUi_CancelControllerCapture(ctx);
    ctx->text_edit.id = 0;
    ClearBeforeBusy(state);
    state->id = id;
    // The frame number and the armed flag together keep the activating key out of the capture.
    state->start_frame = ctx->snapshot->frame_counter;
    state->armed = !AnyKeyDown(ctx->snapshot);
    state->busy = 1;
    SwallowNavigation(ctx);
    ui_play_sound(ctx, OSTREL_UI_SOUND_ACTIVATE);
    result = OSTREL_UI_CAPTURE_STARTED;
  }
  // Compared again because the step may have cleared the id; the row then already draws as idle,
  // with the description passed in before the new binding was written.
  int capturing = state->id == id;
  DrawCaptureRow(ctx, id, label, &row, capturing, state->armed ? "Press a key combination" : "Release keys",
                 state->elapsed, shown, 0);
  return result;
}

static const OstrelControllerState* FindDevice(const OstrelInputSnapshot* s, uint32_t device_id) {
  if (!device_id) return nullptr;
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; ++i)
    if (s->controllers[i].connected && s->controllers[i].instance_id == device_id) return &s->controllers[i];
  return nullptr;
}

// The device's axes as the capture compares them: the six gamepad axes, or
// at most sixteen raw ones. `available` marks the axes that exist.
static int32_t AxesOf(const OstrelControllerState* c, int32_t kind, int16_t axes[16], uint32_t* available) {
  if (kind == 2) {
    for (int i = 0; i < 6; ++i) axes[i] = c->gamepad_axes[i];
    *available = c->gamepad_axis_available;
    return 6;
  }
  // Limited to the length of the axes array, however many axes the joystick reports.
  int32_t n = c->axis_count < 16 ? c->axis_count : 16;
  for (int i = 0; i < n; ++i) axes[i] = c->raw_axes[i];
  *available = 0xffffu;
  return n;
}

// The axis farthest from its baseline by at least half the range; -1: none.
// `deflected` also asks the axis itself to be at least half deflected.
static int32_t FarthestAxis(const OstrelUiCaptureState* state, const OstrelControllerState* c, int deflected,
                            int16_t* value) {
  int16_t axes[16] = {};
  uint32_t available = 0;
  int32_t n = AxesOf(c, state->device_kind, axes, &available);
  int32_t best = -1, best_distance = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!(available & (1u << i))) continue;
    // Without this test, letting go of a stick held at activation would count: from a baseline of
    // 32767 back to 0 the distance is large, yet the axis is centred.
    if (deflected && std::abs((int32_t)axes[i]) < kAxisDistance) continue;
    // Widened to 32 bits because a full sweep from -32768 to 32767 is 65535. The strict comparison
    // below leaves a tie with the lower index.
    int32_t distance = std::abs((int32_t)axes[i] - (int32_t)state->baseline[i]);
    if (distance >= kAxisDistance && distance > best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  if (best >= 0) *value = axes[best];
  return best;
}

// One frame of a running controller capture.
static int32_t ControllerCaptureStep(OstrelUiContext* ctx, const OstrelUiControllerRequest* request,
                                     OstrelUiControllerBinding* binding) {
  OstrelUiCaptureState* state = &ctx->controller_capture;
  state->busy = 1;
  const OstrelControllerState* c = FindDevice(ctx->snapshot, state->device_id);
  int cancel = !c;
  if (c) {
    state->elapsed += ctx->frame_time;
    // The request is compared with what was stored at activation, so a changed device or mode ends
    // the capture. Modes count as zero or nonzero, so going from 1 to 2 does not cancel.
    cancel = (uint32_t)request->device_id != state->device_id || (request->mode != 0) != (state->mode != 0) ||
             c->kind != state->device_kind || ctx->snapshot->key_pressed[OSTREL_UI_KEY_ESCAPE] ||
             state->elapsed >= kCaptureSeconds;
  }
  if (cancel) {
    OstrelUi_CancelControllerCapture(ctx);
    ui_play_sound(ctx, OSTREL_UI_SOUND_BACK);
    return OSTREL_UI_CAPTURE_CANCELLED;
  }
  OstrelUiControllerBinding found = {state->device_id, state->device_kind, 0, 0, 0, 0.0f};
  int ok = 0;
  int16_t value = 0;
  // Axis mode accepts a movement in either direction, even one ending near the centre: a trigger
  // going from -32768 to 0 qualifies. The axis index goes into `source`, and the threshold stays
  // 0.
  if (state->mode == 0) {
    int32_t axis = FarthestAxis(state, c, 0, &value);
    if (axis >= 0) {
      *binding = OstrelUiControllerBinding{state->device_id, state->device_kind, axis, 0, 0, 0.0f};
      OstrelUi_CancelControllerCapture(ctx);
      ui_play_sound(ctx, OSTREL_UI_SOUND_ACTIVATE);
      return OSTREL_UI_CAPTURE_DONE;
    }
    return OSTREL_UI_CAPTURE_NONE;
  }
  // Control mode tries buttons, then axes, then hats, and takes the first match, so a button wins
  // over an axis moved in the same frame. Among buttons the lowest index wins.
  if (state->device_kind == 2) {
    for (int b = 0; b < 26 && !ok; ++b) {
      if ((c->gamepad_button_available & (1u << b)) && (c->gamepad_buttons_pressed & (1u << b))) {
        found.source = OSTREL_UI_BIND_BUTTON;
        found.index = (uint8_t)b;
        ok = 1;
      }
    }
  } else {
    // The pressed mask has 64 bits, and shifting by 64 or more would be undefined.
    int32_t n = c->button_count < 64 ? c->button_count : 64;
    for (int b = 0; b < n && !ok; ++b) {
      if (c->raw_buttons_pressed & (1ull << b)) {
        found.source = OSTREL_UI_BIND_BUTTON;
        found.index = (uint8_t)b;
        ok = 1;
      }
    }
  }
  if (!ok) {
    int32_t axis = FarthestAxis(state, c, 1, &value);
    if (axis >= 0) {
      found.source = value > 0 ? OSTREL_UI_BIND_AXIS_POSITIVE : OSTREL_UI_BIND_AXIS_NEGATIVE;
      found.index = (uint8_t)axis;
      ok = 1;
    }
  }
  if (!ok && state->device_kind == 1) {
    int32_t hats = c->hat_count < 4 ? c->hat_count : 4;
    for (int32_t h = 0; h < hats && !ok; ++h) {
      uint8_t hat = c->hats[h];
      // A hat counts only after it has been seen centred, so one held since activation has to be
      // released first.
      if (hat == 0) {
        state->hat_centred[h] = 1;
      } else if (state->hat_centred[h]) {
        found.source = OSTREL_UI_BIND_HAT;
        found.index = (uint8_t)h;
        // A diagonal is reduced to one direction, tested in the order up, right, down, left: 3, up
        // with right, becomes 1, and 6 becomes 2.
        found.hat_direction = (hat & 1) ? 1 : (hat & 2) ? 2 : (hat & 4) ? 4 : 8;
        ok = 1;
      }
    }
  }
  if (!ok) return OSTREL_UI_CAPTURE_NONE;
  found.threshold = 0.5f;
  *binding = found;
  OstrelUi_CancelControllerCapture(ctx);
  ui_play_sound(ctx, OSTREL_UI_SOUND_ACTIVATE);
  return OSTREL_UI_CAPTURE_DONE;
}

// The running row is handled before the missing-device case, so that unplugging the controller
// reaches the step and cancels rather than leaving the capture open.
int32_t OstrelUi_ControllerCapture(OstrelUiContext* ctx, const char* label, const char* shown,
                                   const OstrelUiControllerRequest* request, OstrelUiControllerBinding* binding) {
  OstrelUiRect row;
  if (!request || !binding || !CaptureRow(ctx, &row)) return OSTREL_UI_CAPTURE_NONE;
  OstrelUiId id = ui_make_id(ctx, label);
  OstrelUiCaptureState* state = &ctx->controller_capture;
  const OstrelControllerState* device = FindDevice(ctx->snapshot, (uint32_t)request->device_id);
  int32_t result = OSTREL_UI_CAPTURE_NONE;
  int missing = 0;
  if (state->id == id) {
    result = ControllerCaptureStep(ctx, request, binding);
    SwallowNavigation(ctx);
    ui_record_widget(ctx, id, &row, 1);
  } else if (!device) {
    ui_record_widget(ctx, id, &row, 0);
    missing = 1;
  } else if (ui_capture_running(ctx)) {
    // Neither recorded nor reactive while another capture runs.
  } else if (ui_widget_behavior(ctx, id, &row, 1) && (device->kind == 1 || device->kind == 2)) {
    ClearBeforeBusy(state);
    state->id = id;
    state->device_id = device->instance_id;
    state->device_kind = device->kind;
    state->mode = request->mode;
    uint32_t available = 0;
    // FarthestAxis measures from these positions, so a trigger resting at -32768 is not mistaken
    // for a movement.
    AxesOf(device, device->kind, state->baseline, &available);
    if (device->kind == 1) {
      int32_t hats = device->hat_count < 4 ? device->hat_count : 4;
      // Hats already centred can be captured from the next step on.
      for (int32_t h = 0; h < hats; ++h) state->hat_centred[h] = device->hats[h] == 0;
    }
    state->busy = 1;
    ui_play_sound(ctx, OSTREL_UI_SOUND_ACTIVATE);
    result = OSTREL_UI_CAPTURE_STARTED;
  }
  int capturing = state->id == id;
  DrawCaptureRow(ctx, id, label, &row, capturing, state->mode ? "Press a control" : "Move an axis", state->elapsed,
                 shown, missing);
  return result;
}
