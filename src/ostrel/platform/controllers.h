// Game controllers: up to four open devices mirrored into the controller
// slots of the input snapshot once per frame, the records bindings test
// controls through, rumble, and the platform's standard gamepad axis and
// button names.
#pragma once
#include <SDL3/SDL.h>

#include <cstdint>

#include "ostrel/platform/input.h"

enum : uint32_t {
  OSTREL_DIGITAL_BUTTON = 1,
  OSTREL_DIGITAL_AXIS_POSITIVE = 2,
  OSTREL_DIGITAL_AXIS_NEGATIVE = 3,
  OSTREL_DIGITAL_HAT = 4,
};

enum : int {
  OSTREL_GAMEPAD_AXIS_COUNT = 6,
  OSTREL_GAMEPAD_BUTTON_COUNT = 26,
  OSTREL_CONTROLLER_KIND_JOYSTICK = 1,
  OSTREL_CONTROLLER_KIND_GAMEPAD = 2,
  OSTREL_CONTROLLER_MAX_AXES = 16,
  OSTREL_CONTROLLER_MAX_BUTTONS = 64,
  OSTREL_CONTROLLER_MAX_HATS = 4,
};

static_assert(sizeof(OstrelControllerState::raw_axes) / sizeof(int16_t) == OSTREL_CONTROLLER_MAX_AXES,
              "raw axes of a controller state");
static_assert(sizeof(OstrelControllerState::raw_buttons_down) * 8 == OSTREL_CONTROLLER_MAX_BUTTONS,
              "raw button mask of a controller state");
static_assert(sizeof(OstrelControllerState::hats) == OSTREL_CONTROLLER_MAX_HATS, "hats of a controller state");
static_assert(sizeof(OstrelControllerState::gamepad_axes) / sizeof(int16_t) == OSTREL_GAMEPAD_AXIS_COUNT,
              "gamepad axes of a controller state");

struct OstrelDigitalSource {
  uint32_t kind;
  uint8_t index;
  uint8_t hat_direction;  // 1 up, 2 right, 4 down, 8 left
  float threshold;
};

// Picks a connected controller: empty texts match any GUID or path.
struct OstrelControllerSelector {
  char guid[33];
  char path[256];
  int32_t ordinal;
};

// One open device; a null joystick marks a free slot.
struct OstrelControllerSlot {
  SDL_Gamepad* gamepad;  // null for a device opened as a plain joystick
  SDL_Joystick* joystick;
  uint32_t instance_id;
  uint32_t raw;
  int32_t axis_count;  // as the device reports them
  int32_t button_count;
  int32_t hat_count;
  int32_t rumble;
};

// The module's part of the library state.
struct OstrelControllerSlots {
  OstrelControllerSlot slots[OSTREL_MAX_CONTROLLERS];
};

// Opens every joystick SDL lists, in list order.
void Ostrel_ControllersInit(void);
// Stops rumble and closes every open device; their snapshot states become zero.
void Ostrel_ControllersShutdown(void);
// Opens added joysticks and closes removed ones; other events are ignored.
void Ostrel_HandleControllerEvent(const SDL_Event* event);
// Per-frame refresh of the four controller states of the snapshot.
void Ostrel_UpdateControllers(OstrelInputSnapshot* snapshot);
// Opens one device into the lowest free slot, as a gamepad when SDL knows
// it as one, else as a plain joystick.
void Ostrel_OpenController(SDL_JoystickID instance_id);

int Ostrel_ControllerAxisAvailable(const OstrelControllerState* state, int axis);
int16_t Ostrel_ControllerAxisValue(const OstrelControllerState* state, int axis);
// 1 while the source is active; held says the caller has it active already,
// which lowers an axis threshold by 0.1 so the control releases a little
// below where it engaged.
int Ostrel_ControllerDigitalSourceDown(const OstrelControllerState* state, const OstrelDigitalSource* source, int held);
// The ordinal-th matching connected state in slot order, or null.
const OstrelControllerState* Ostrel_SelectController(const OstrelInputSnapshot* snapshot,
                                                     const OstrelControllerSelector* selector);

int Ostrel_ControllerHasRumble(SDL_JoystickID instance_id);
// Strengths 0-65,535; both 0 or a duration of 0 stops the rumble. 1 when
// rumble started (or a stop was accepted).
int Ostrel_RumbleController(SDL_JoystickID instance_id, uint16_t low_frequency, uint16_t high_frequency,
                            uint32_t duration_ms);

// Index by name, comparing with Ostrel_GamepadNamesEqual; 6 and 26 when
// nothing matches.
int Ostrel_GamepadAxisFromName(const char* text);
int Ostrel_GamepadButtonFromName(const char* text);
// The name, or null beyond 5 and 25.
const char* Ostrel_GamepadAxisName(int index);
const char* Ostrel_GamepadButtonName(int index);
// Equal after removing spaces, "-" and "_" and ignoring ASCII case.
int Ostrel_GamepadNamesEqual(const char* a, const char* b);
