#include "port/input/input_capture.h"

#include <cstring>

#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/input/dinput.h"
#include "port/input/input.h"
#include "port/input/mouse_flight.h"
#include "port/input/system_cursor.h"

namespace {

constexpr uint64_t kNoFrame = ~0ull;

struct MouseOptions {
  int32_t enabled, sensitivity, invert, mode;
};

struct Capture {
  int captured = 0;
  int renderer_tab = 0;
  uint8_t blocked_keys[OSTREL_KEY_COUNT] = {};
  uint8_t release_seen[OSTREL_KEY_COUNT] = {};
  uint32_t blocked_mouse = 0;
  uint32_t mouse_release_seen = 0;
  int options_applied = 0;
  MouseOptions mouse = {};
  int mouse_session = 0;
  int mouse_released = 0;
  int mouse_failed = 0;
  uint64_t mouse_resume_frame = kNoFrame;
};

Capture g_capture;


void WithholdHeldButtons(const OstrelInputSnapshot* s) {
  if (!s) return;
  uint32_t held = s->buttons_down | s->buttons_pressed;
  g_capture.blocked_mouse |= held;
  g_capture.mouse_release_seen &= ~held;
}

// The 1998 code's DirectInput keyboards hide exactly the keys the game must
// not see; a key's state changes only where the withheld set changed.
void MirrorSuppressions() {
  for (int key = 0; key < OSTREL_KEY_COUNT; key++) {
    const int on = KsInputCapture_KeyBlocked(key) ? 1 : 0;
    if (OstrelCompat_IsKeySuppressed(key) != on) OstrelCompat_SetKeySuppressed(key, on);
  }
}

void SetRelativeMode(int on) {
  if ((Ostrel_RelativeMouseMode() != 0) != (on != 0)) Ostrel_SetRelativeMouseMode(on);
}

}  // namespace

int KsInputCapture_KeyWithheld(int key) {
  if (key < 0 || key >= OSTREL_KEY_COUNT) return 1;
  return g_capture.captured || g_capture.blocked_keys[key];
}

int KsInputCapture_KeyBlocked(int key) {
  if (KsInputCapture_KeyWithheld(key)) return 1;
  return key == KS_KEY_TAB && g_capture.renderer_tab;
}

void KsInputCapture_SuppressKey(int key) {
  if (key < 0 || key >= OSTREL_KEY_COUNT) return;
  g_capture.blocked_keys[key] = 1;
  g_capture.release_seen[key] = 0;
  MirrorSuppressions();
}

void KsInputCapture_SuppressRendererTab(int flag) {
  g_capture.renderer_tab = flag ? 1 : 0;
  MirrorSuppressions();
}

namespace {

// Withholds the keys and buttons held in the snapshot, all of them or only
// those already held before its frame, and keeps mouse capture from
// starting in that frame.
void Withhold(const OstrelInputSnapshot* s, bool pressed_too) {
  if (!s) return;
  for (int key = 0; key < OSTREL_KEY_COUNT; key++)
    if (s->key_down[key] && (pressed_too || !s->key_pressed[key])) {
      g_capture.blocked_keys[key] = 1;
      g_capture.release_seen[key] = 0;
    }
  if (pressed_too) {
    WithholdHeldButtons(s);
  } else {
    const uint32_t held = s->buttons_down & ~s->buttons_pressed;
    g_capture.blocked_mouse |= held;
    g_capture.mouse_release_seen &= ~held;
  }
  g_capture.mouse_resume_frame = s->frame_counter;
  MirrorSuppressions();
}

}  // namespace

void KsInputCapture_BlockHeldKeys(const OstrelInputSnapshot* s) { Withhold(s, true); }

void KsInputCapture_BlockKeysHeldBefore(const OstrelInputSnapshot* s) { Withhold(s, false); }

void KsInputCapture_BeginFrame(const OstrelInputSnapshot* s, int capture) {
  Capture& c = g_capture;
  if (s) {
    // A key released in this frame stays withheld for the frame, so the game
    // does not see its release either. Once its release has been seen it is
    // free from the next frame on, even when it is already down again: a key
    // tapped again right after its release would otherwise stay withheld for
    // as long as it is held.
    for (int key = 0; key < OSTREL_KEY_COUNT; key++) {
      if (!c.blocked_keys[key]) continue;
      if (c.release_seen[key] || (!s->key_down[key] && !s->key_released[key])) {
        c.blocked_keys[key] = 0;
        c.release_seen[key] = 0;
      } else if (s->key_released[key]) {
        c.release_seen[key] = 1;
      }
    }
    c.blocked_mouse &= ~c.mouse_release_seen & (s->buttons_down | s->buttons_released);
    c.mouse_release_seen = c.blocked_mouse & s->buttons_released;
  }
  capture = capture ? 1 : 0;
  if (capture != c.captured) {
    c.captured = capture;
    // Every key held now is withheld when the capture begins (it may come
    // mid-frame, when the overlay opens). When it ends, at the start of the
    // port's tick, only the keys held across it are: a key pressed in this
    // very frame is the game's, and withholding it lost it until released.
    if (capture)
      KsInputCapture_BlockHeldKeys(s);
    else
      KsInputCapture_BlockKeysHeldBefore(s);
    KsInput_ClearCommands();
    KsMouseFlight_Reset();
    if (capture) SetRelativeMode(0);
  }
  MirrorSuppressions();
  if (c.captured) KsInput_FlushRawKeyboard();
}

// The clock reset does not capture its frame as a whole: that would lose the
// frame's own presses to the game, the Tab toggle (which decides before the
// next tick) would see the capture and refuse the key, and the capture's end
// would withhold every key still down. The reset keeps what a capture is for,
// nothing held across a load or a scene change acting in the new scene, and
// lets this frame's presses through.
void KsInputCapture_ClockReset(const OstrelInputSnapshot* s) {
  KsInput_ClearCommands();
  // The framework's mouse is placed on the host's pointer again, as at a
  // change of route: the front ends move it by the pointer's movement, and
  // a pointer cleared without being placed sent their clicks astray.
  KsInput_ResetPointer();
  KsInputCapture_BlockKeysHeldBefore(s);
}

int KsInputCapture_IsCaptured(void) { return g_capture.captured; }

void KsInputCapture_BlockMouseButtons(uint32_t mask) {
  g_capture.blocked_mouse |= mask;
  g_capture.mouse_release_seen &= ~mask;
}

uint32_t KsInputCapture_FilterMouseButtons(uint32_t mask) {
  return g_capture.captured ? 0 : mask & ~g_capture.blocked_mouse;
}

int KsInputCapture_MouseFlightAllowed(const OstrelInputSnapshot* s) {
  const Capture& c = g_capture;
  return c.options_applied && c.mouse.enabled && KsInput_GameplayActive() &&
         !KS_INPUT(flight_paused)() && s && s->focused && !c.captured &&
         s->frame_counter != c.mouse_resume_frame && !c.mouse_released && !c.mouse_failed;
}

void KsInputCapture_UpdateMouseCapture(const OstrelInputSnapshot* s, int64_t elapsed_us) {
  Capture& c = g_capture;
  const KsSettings* settings = KsConfig_Settings();
  if (!settings) return;
  MouseOptions options = {settings->mouse_flight, settings->mouse_sensitivity, settings->mouse_invert_y,
                          settings->mouse_mode};
  if (!c.options_applied || std::memcmp(&options, &c.mouse, sizeof options) != 0) {
    c.mouse = options;
    c.options_applied = 1;
    KsMouseFlight_SetOptions(options.mode, options.sensitivity, options.invert);
    c.mouse_failed = 0;
    WithholdHeldButtons(s);
    c.mouse_resume_frame = s ? s->frame_counter : kNoFrame;
  }
  int session = KS_INPUT(flight_active)() ? 1 : 0;
  if (session != c.mouse_session) {
    c.mouse_session = session;
    c.mouse_released = 0;
    c.mouse_failed = 0;
    KsMouseFlight_Reset();
  }
  if (session && c.mouse.enabled && s && s->focused && !c.captured && KsInput_GameplayActive()) {
    int key = KsKeyboardMapping_Trigger(s, 3);
    if (key >= 0 && !KsInputCapture_KeyBlocked(key)) {
      KsInputCapture_SuppressKey(key);
      c.mouse_released = !c.mouse_released;
      c.mouse_failed = 0;
      WithholdHeldButtons(s);
      c.mouse_resume_frame = s->frame_counter;
      KsMouseFlight_Reset();
    } else if (c.mouse_released && s->buttons_pressed) {
      int32_t x = 0, y = 0;
      if (KS_INPUT(mouse_to_scene)(s, &x, &y)) {
        c.mouse_released = 0;
        c.mouse_failed = 0;
        WithholdHeldButtons(s);  // the click that recaptures does not fire
        c.mouse_resume_frame = s->frame_counter;
        KsMouseFlight_Reset();
      }
    }
  }
  int wanted = c.mouse.enabled && session && KsInputCapture_MouseFlightAllowed(s);
  int relative = Ostrel_RelativeMouseMode() != 0;
  if (wanted && !relative) {
    if (!Ostrel_SetRelativeMouseMode(1)) {
      c.mouse_released = 1;
      c.mouse_failed = 1;
      Ostrel_LogError("ks.input", "Cannot capture flight mouse; retry with Ctrl+Alt+M");
    }
    WithholdHeldButtons(s);
    KsMouseFlight_Reset();
    KsSystemCursor_Refresh();
  } else if (!wanted && relative) {
    Ostrel_SetRelativeMouseMode(0);
    WithholdHeldButtons(s);
    KsMouseFlight_Reset();
    KsSystemCursor_Refresh();
  }
  KsMouseFlight_Pump(elapsed_us);
}

int KsInputCapture_MouseReleased(void) { return g_capture.mouse_released; }

void KsInputCapture_Reset(void) {
  g_capture = Capture();
  MirrorSuppressions();
  KsMouseFlight_Reset();
  SetRelativeMode(0);
}
