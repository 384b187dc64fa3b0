// The per-frame input record every consumer reads instead of SDL's events.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

enum : uint16_t {
  OSTREL_MOD_SHIFT = 1,
  OSTREL_MOD_CTRL = 2,
  OSTREL_MOD_ALT = 4,
  OSTREL_MOD_GUI = 8,
};

enum {
  OSTREL_KEY_COUNT = 512,
  OSTREL_KEY_EVENT_CAPACITY = 256,
  OSTREL_TEXT_CAPACITY = 1024,
  OSTREL_MAX_CONTROLLERS = 4,
};

#pragma pack(push, 1)
struct OstrelKeyEvent {
  uint16_t scancode;
  uint16_t modifiers;
  uint8_t down;
  uint8_t repeat;
};
#pragma pack(pop)
static_assert(sizeof(OstrelKeyEvent) == 6, "key event is six bytes");

// One controller slot of the snapshot, filled by the controller module.
struct OstrelControllerState {
  int32_t connected;
  int32_t kind;  // 1 raw joystick, 2 gamepad, 0 free
  int32_t rumble;
  uint32_t instance_id;
  char name[128];
  char path[256];
  char guid[33];
  uint8_t axis_count;
  uint8_t button_count;
  uint8_t hat_count;
  uint8_t truncated;
  int16_t raw_axes[16];
  uint64_t raw_buttons_down;
  uint64_t raw_buttons_pressed;
  uint64_t raw_buttons_released;
  uint8_t hats[4];
  int16_t gamepad_axes[6];
  uint32_t gamepad_axis_available;
  uint32_t gamepad_button_available;
  uint32_t gamepad_buttons_down;
  uint32_t gamepad_buttons_pressed;
  uint32_t gamepad_buttons_released;
};

struct OstrelInputSnapshot {
  uint64_t frame_counter;
  uint8_t key_down[OSTREL_KEY_COUNT];
  uint8_t key_pressed[OSTREL_KEY_COUNT];
  uint8_t key_released[OSTREL_KEY_COUNT];
  uint8_t key_press_count[OSTREL_KEY_COUNT];
  uint8_t key_alt_press_count[OSTREL_KEY_COUNT];
  int32_t pointer_x, pointer_y;
  int32_t window_pointer_x, window_pointer_y;
  float relative_x, relative_y;
  int32_t wheel_x, wheel_y;
  int32_t pointer_inside;
  uint32_t buttons_down;
  uint32_t buttons_pressed;
  uint32_t buttons_released;
  uint32_t buttons_double_clicked;
  OstrelControllerState controllers[OSTREL_MAX_CONTROLLERS];
  char text[OSTREL_TEXT_CAPACITY];
  uint32_t text_length;
  int32_t window_width, window_height;
  int32_t focused;
  OstrelKeyEvent key_events[OSTREL_KEY_EVENT_CAPACITY];
  uint16_t key_event_count;
  uint8_t key_events_overflowed;
};

const OstrelInputSnapshot* Ostrel_InputSnapshot(void);

// Per-frame reset of the fields that describe only one frame.
void Ostrel_BeginInputFrame(OstrelInputSnapshot* snapshot);

// Applies one SDL event to the library's snapshot.
void Ostrel_HandleEvent(const SDL_Event* event);

// Same, into a given snapshot (the library passes its own).
void Ostrel_ApplyInputEvent(OstrelInputSnapshot* snapshot, const SDL_Event* event);

// Button bit of an SDL mouse button: n uses bit n - 1, 0 above 32.
uint32_t Ostrel_ButtonMask(int sdl_button);

// Whole wheel steps of one wheel event.
void Ostrel_WheelSteps(const SDL_MouseWheelEvent* wheel, int32_t* steps_x, int32_t* steps_y);

// Modifier bits (OSTREL_MOD_*) of SDL's modifier state.
uint16_t Ostrel_ModifierBits(SDL_Keymod mod);

const char* OstrelKey_Name(int scancode);
int OstrelKey_Modifier(int scancode);
int OstrelKey_FromName(const char* name, int* out_scancode);
