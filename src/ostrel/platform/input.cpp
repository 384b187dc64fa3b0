/*
 * Folds SDL's event stream into one record per frame. Ostrel_HandleEvent passes each event to
 * Ostrel_ApplyInputEvent with the shared g_ostrel.input, then to the controller handler. Presses,
 * releases, counts, text and movement add up until Ostrel_BeginInputFrame clears them, so that
 * call belongs before a frame's events are applied, while held keys and buttons carry over. Quit,
 * display and window events also reach the quit request, pacing and window code from here.
 */
#include "ostrel/platform/input.h"

#include <cstring>

#include "ostrel/platform/core.h"

// Hands out the live record, not a copy: its contents change with the next event applied or frame
// begun.
const OstrelInputSnapshot* Ostrel_InputSnapshot(void) { return &g_ostrel.input; }

void Ostrel_BeginInputFrame(OstrelInputSnapshot* s) {
  s->frame_counter++;
  std::memset(s->key_pressed, 0, sizeof s->key_pressed);
  std::memset(s->key_released, 0, sizeof s->key_released);
  std::memset(s->key_press_count, 0, sizeof s->key_press_count);
  std::memset(s->key_alt_press_count, 0, sizeof s->key_alt_press_count);
  s->text[0] = '\0';
  s->text_length = 0;
  s->relative_x = s->relative_y = 0.0f;
  s->wheel_x = s->wheel_y = 0;
  s->buttons_pressed = s->buttons_released = s->buttons_double_clicked = 0;
  // Resetting the count is enough to empty the queue; entries at or past it are stale and must not
  // be read.
  s->key_event_count = 0;
  s->key_events_overflowed = 0;
}

uint32_t Ostrel_ButtonMask(int sdl_button) {
  // Keeps the shift within 0 to 31, since a wider or negative one is undefined. Button 3 gives 1u
  // << 2, which is 4.
  if (sdl_button < 1 || sdl_button > 32) return 0;
  return 1u << (sdl_button - 1);
}

// SDL's masks cover the left and right key together, so either side sets the same bit; left Ctrl
// with right Shift gives 2 | 1 = 3. Lock keys are dropped.
uint16_t Ostrel_ModifierBits(SDL_Keymod mod) {
  uint16_t bits = 0;
  if (mod & SDL_KMOD_SHIFT) bits |= OSTREL_MOD_SHIFT;
  if (mod & SDL_KMOD_CTRL) bits |= OSTREL_MOD_CTRL;
  if (mod & SDL_KMOD_ALT) bits |= OSTREL_MOD_ALT;
  if (mod & SDL_KMOD_GUI) bits |= OSTREL_MOD_GUI;
  return bits;
}

#if !SDL_VERSION_ATLEAST(3, 2, 12)
// Older SDL releases report only fractional amounts: accumulate them into
// whole steps the way newer releases do.
static float s_wheelRemainderX, s_wheelRemainderY;

static int32_t TakeWholeSteps(float* remainder, float amount) {
  *remainder += amount;
  // The cast truncates toward zero, so both directions behave alike: 0.75 then 0.5 makes 1.25,
  // returns 1 and keeps 0.25 for a later event.
  int32_t steps = (int32_t)*remainder;
  *remainder -= (float)steps;
  return steps;
}
#endif

void Ostrel_WheelSteps(const SDL_MouseWheelEvent* wheel, int32_t* steps_x, int32_t* steps_y) {
#if SDL_VERSION_ATLEAST(3, 2, 12)
  *steps_x = wheel->integer_x;
  *steps_y = wheel->integer_y;
#else
  *steps_x = TakeWholeSteps(&s_wheelRemainderX, wheel->x);
  *steps_y = TakeWholeSteps(&s_wheelRemainderY, wheel->y);
#endif
}

static void SaturatingIncrement(uint8_t* count) {
  // Stops at 255, as wrapping to 0 would make many presses look like none.
  if (*count < 255) (*count)++;
}

static void ApplyKey(OstrelInputSnapshot* s, const SDL_KeyboardEvent& key) {
  if ((int)key.scancode >= (int)OSTREL_KEY_COUNT) return;
  int code = key.scancode;
  // A full queue loses only the ordered entry; the per-key state below is still updated.
  if (s->key_event_count >= OSTREL_KEY_EVENT_CAPACITY) {
    s->key_events_overflowed = 1;
  } else {
    OstrelKeyEvent& queued = s->key_events[s->key_event_count++];
    queued.scancode = (uint16_t)code;
    queued.modifiers = Ostrel_ModifierBits(key.mod);
    queued.down = key.down ? 1 : 0;
    queued.repeat = key.repeat ? 1 : 0;
  }
  if (key.down) {
    // Must run before key_down is set, or no press would register. Repeats never set key_pressed
    // but do raise the press counts.
    if (!s->key_down[code] && !key.repeat) s->key_pressed[code] = 1;
    SaturatingIncrement(&s->key_press_count[code]);
    if (key.mod & SDL_KMOD_ALT) SaturatingIncrement(&s->key_alt_press_count[code]);
    s->key_down[code] = 1;
  } else {
    if (s->key_down[code]) s->key_released[code] = 1;
    s->key_down[code] = 0;
  }
}

static void ApplyText(OstrelInputSnapshot* s, const char* text) {
  if (!text || !text[0] || s->text_length > OSTREL_TEXT_CAPACITY - 2) return;
  // One byte stays reserved for the terminator. With 1020 bytes stored, room is 3, so a 5-byte
  // text is cut to 3 and the terminator lands at index 1023.
  size_t room = OSTREL_TEXT_CAPACITY - 1 - s->text_length;
  size_t length = std::strlen(text);
  if (length > room) length = room;
  std::memcpy(s->text + s->text_length, text, length);
  s->text_length += (uint32_t)length;
  s->text[s->text_length] = '\0';
}

static void LoseFocus(OstrelInputSnapshot* s) {
  s->focused = 0;
  for (int code = 0; code < OSTREL_KEY_COUNT; ++code) {
    // Held keys get their release here because the real key-up may go to another window. If it
    // does arrive later, key_down is already 0 and no second release is flagged.
    if (s->key_down[code]) s->key_released[code] = 1;
    s->key_down[code] = 0;
  }
  s->buttons_down = 0;
}

static int OnWindowDisplay(SDL_DisplayID display) {
  // SDL returns 0 when it finds no display, so a zero ID must be ruled out before comparing.
  return g_ostrel.window.window && display != 0 && display == SDL_GetDisplayForWindow(g_ostrel.window.window);
}

void Ostrel_ApplyInputEvent(OstrelInputSnapshot* s, const SDL_Event* event) {
  switch (event->type) {
    case SDL_EVENT_QUIT:
      Ostrel_RequestQuit();
      break;
    case SDL_EVENT_DISPLAY_DESKTOP_MODE_CHANGED:
    case SDL_EVENT_DISPLAY_CURRENT_MODE_CHANGED:
      if (OnWindowDisplay(event->display.displayID)) Ostrel_RefreshPresentationTiming();
      break;
    case SDL_EVENT_WINDOW_RESTORED:
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
      Ostrel_ApplyPendingAspectRatio();
      break;
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
      s->focused = 1;
      break;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      LoseFocus(s);
      break;
    case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
      Ostrel_RefreshPresentationTiming();
      break;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
      ApplyKey(s, event->key);
      break;
    case SDL_EVENT_TEXT_INPUT:
      ApplyText(s, event->text.text);
      break;
    case SDL_EVENT_MOUSE_MOTION:
      s->window_pointer_x = (int32_t)event->motion.x;
      s->window_pointer_y = (int32_t)event->motion.y;
      // Movement is summed over the frame, while the position above keeps only the latest event.
      s->relative_x += event->motion.xrel;
      s->relative_y += event->motion.yrel;
      // Replaces the whole held set with SDL's own, limited to buttons 1 to 5, which also restores
      // buttons cleared by a focus loss.
      s->buttons_down = event->motion.state & 0x1fu;
      break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
      s->window_pointer_x = (int32_t)event->button.x;
      s->window_pointer_y = (int32_t)event->button.y;
      uint32_t bit = Ostrel_ButtonMask(event->button.button);
      // A click that starts and ends within one frame leaves both its pressed and released bits
      // set, with buttons_down clear.
      if (event->button.down) {
        s->buttons_down |= bit;
        s->buttons_pressed |= bit;
        if (event->button.clicks >= 2) s->buttons_double_clicked |= bit;
      } else {
        s->buttons_released |= bit;
        s->buttons_down &= ~bit;
      }
      break;
    }
    case SDL_EVENT_MOUSE_WHEEL: {
      int32_t steps_x = 0, steps_y = 0;
      Ostrel_WheelSteps(&event->wheel, &steps_x, &steps_y);
      s->wheel_x += steps_x;
      s->wheel_y += steps_y;
      break;
    }
    default:
      break;
  }
}

void Ostrel_HandleEvent(const SDL_Event* event) {
  Ostrel_ApplyInputEvent(&g_ostrel.input, event);
  Ostrel_HandleControllerEvent(event);
}

const char* OstrelKey_Name(int scancode) {
  if (scancode < 1 || scancode >= OSTREL_KEY_COUNT) return "";
  return SDL_GetScancodeName((SDL_Scancode)scancode);
}

int OstrelKey_Modifier(int scancode) {
  // Follows the scancode order Ctrl, Shift, Alt, GUI, not the order of the bit values. Right Alt
  // is 2 past right Ctrl, so it picks OSTREL_MOD_ALT.
  static const int kBits[4] = {OSTREL_MOD_CTRL, OSTREL_MOD_SHIFT, OSTREL_MOD_ALT, OSTREL_MOD_GUI};
  if (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_LGUI) return kBits[scancode - SDL_SCANCODE_LCTRL];
  if (scancode >= SDL_SCANCODE_RCTRL && scancode <= SDL_SCANCODE_RGUI) return kBits[scancode - SDL_SCANCODE_RCTRL];
  return 0;
}

int OstrelKey_FromName(const char* name, int* out_scancode) {
  if (!name || !name[0] || !out_scancode) return 0;
  SDL_Scancode code = SDL_GetScancodeFromName(name);
  // An unknown name comes back from SDL as 0 and fails here, leaving the caller's output
  // untouched.
  if ((int)code < 1 || (int)code >= (int)OSTREL_KEY_COUNT) return 0;
  *out_scancode = (int)code;
  return 1;
}
