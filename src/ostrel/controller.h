// Game controllers: the records bindings test controls through, and the
// platform's standard gamepad axis and button names.
#pragma once
#include <cstdint>

enum : uint32_t {
  OSTREL_DIGITAL_BUTTON = 1,
  OSTREL_DIGITAL_AXIS_POSITIVE = 2,
  OSTREL_DIGITAL_AXIS_NEGATIVE = 3,
  OSTREL_DIGITAL_HAT = 4,
};

enum : int {
  OSTREL_GAMEPAD_AXIS_COUNT = 6,
  OSTREL_GAMEPAD_BUTTON_COUNT = 26,
};

struct OstrelDigitalSource {
  uint32_t kind;
  uint8_t index;
  uint8_t hat_direction;  // 1 up, 2 right, 4 down, 8 left
  float threshold;
};

// Index by name, comparing with Ostrel_GamepadNamesEqual; 6 and 26 when
// nothing matches.
int Ostrel_GamepadAxisFromName(const char* text);
int Ostrel_GamepadButtonFromName(const char* text);
// The name, or null beyond 5 and 25.
const char* Ostrel_GamepadAxisName(int index);
const char* Ostrel_GamepadButtonName(int index);
// Equal after removing spaces, "-" and "_" and ignoring ASCII case.
int Ostrel_GamepadNamesEqual(const char* a, const char* b);
