/*
 * Gathers one flight frame's input from the keyboard, controller and mouse mappings. Key codes go
 * through the bridge's flight queue, and one comes back per frame as the action key. Stick, roll
 * and buttons are read directly, later devices overriding earlier ones. The throttle lever takes
 * its own path: sampling compares it with a stored baseline and yields a command, which a separate
 * call writes to the engines.
 */
#include "port/input/flight_controls.h"

#include "port/world/flight_world.h"

#include "port/bindings/keyboard_mapping.h"
#include "port/input/controller_mapping.h"
#include "port/input/input.h"
#include "port/input/mouse_flight.h"
#include "port/world/player_timing.h"

int16_t g_ksInputRoll = 0;

namespace {

constexpr int32_t kThrottleHysteresis = 65;

struct ThrottleBaseline {
  int valid;
  uint16_t position;
  int16_t slot;
  uint32_t generation;
  const void* craft;
};

ThrottleBaseline g_throttleBaseline = {};

int Owner(int16_t* slot, const void** craft) { return KsFlightWorld_ThrottleOwner(slot, craft); }

int SettingsOpen() { return KS_INPUT(settings_open)(); }

}  // namespace

void KsFlightControls_Reset(void) {
  g_throttleBaseline = {};
  g_ksInputRoll = 0;
  KsPlayerTiming_ResetControls();
}

// Clearing the flag is enough, since the other fields are read only while it is set; the next
// successful sample records a new baseline and sends no command.
void KsFlightControls_ResetThrottle(void) { g_throttleBaseline.valid = 0; }

// Each mapping is drained until it returns 0. The bridge calls this whenever it checks for a
// pending flight key.
void KsFlightControls_CollectCommands(void) {
  if (!KsInput_GameplayActive()) return;
  for (uint16_t code; (code = KsKeyboardMapping_ReadKey()) != 0;) KsInput_QueueFlightKey(code);
  for (uint16_t code; (code = KsControllerMapping_ReadKey()) != 0;) KsInput_QueueFlightKey(code);
  for (uint16_t code; (code = KsMouseFlight_ReadKey()) != 0;) KsInput_QueueFlightKey(code);
}

int KsFlightControls_ThrottleEligible(void) {
  int16_t slot;
  const void* craft;
  return Owner(&slot, &craft);
}

void KsFlightControls_UpdateThrottleContext(void) {
  if (!KsInput_GameplayActive() || SettingsOpen() || !KsFlightControls_ThrottleEligible())
    g_throttleBaseline.valid = 0;
}

void KsFlightControls_SampleThrottle(uint8_t* command, uint16_t* value) {
  *command = 0;
  *value = 0;
  int16_t slot;
  const void* craft;
  uint16_t p = 0;
  uint32_t generation = 0;
  if (!KsInput_GameplayActive() || SettingsOpen() || !Owner(&slot, &craft) ||
      !KsControllerMapping_ThrottleSample(&p, &generation)) {
    g_throttleBaseline.valid = 0;
    return;
  }
  ThrottleBaseline& b = g_throttleBaseline;
  // A different craft, slot or generation makes the old position meaningless, so it falls through
  // to a new baseline.
  if (b.valid && b.generation == generation && b.slot == slot && b.craft == craft) {
    int32_t change = (int32_t)p - (int32_t)b.position;
    // The ends skip the hysteresis: from 40, a move to 0 is reported although it is under 65. The
    // inequality test stops a lever resting at an end from repeating its command.
    if (p != b.position && (p == 0 || p == 65535 || change > kThrottleHysteresis || change < -kThrottleHysteresis)) {
      *command = 1;
      *value = p;
      // Moves only on a report, so slow drift adds up: steps of 30 are reported at the third, 90
      // away.
      b.position = p;
    }
    return;
  }
  // A lever found resting acts only after it moves past the hysteresis or
  // reaches an end.
  b = {1, p, slot, generation, craft};
}

uint16_t KsFlightControls_ReadLocal(KsLocalControls* out) {
  // Must come first: a route change empties the flight queue and resets these controls.
  KsInput_ReconcileKeyboard();
  uint16_t key = KsInput_ReadFlightKey();
  KsLocalControls c = {};
  g_ksInputRoll = 0;
  if (KsInput_GameplayActive()) {
    c.joystick_x = KsControllerMapping_Axis(0);
    c.joystick_y = KsControllerMapping_Axis(1);
    // The arrow keys steer where they are held (the keyboard's stick).
    if (int x = KsKeyboardMapping_Axis(0)) c.joystick_x = x;
    if (int y = KsKeyboardMapping_Axis(1)) c.joystick_y = y;
    g_ksInputRoll = (int16_t)(KsControllerMapping_Axis(2) * 120);
    c.buttons = KsKeyboardMapping_ReadButtons() | KsControllerMapping_Modifiers();
    KsMouseSample sample;
    if (KsMouseFlight_Sample(&sample)) {
      c.mouse_buttons = KsMouseFlight_ReadButtons();
      c.buttons |= c.mouse_buttons;
      if (sample.mode == KS_MOUSE_MODE_CLASSIC) {
        c.mouse_input_enabled = 1;
        c.mouse_dx = sample.x;
        c.mouse_dy = sample.y;
      } else {
        // A centred mouse axis leaves the stick or arrow-key value in place.
        if (sample.x) c.joystick_x = sample.x;
        if (sample.y) c.joystick_y = sample.y;
      }
    }
  }
  c.action_key = key;
  if (out) *out = c;
  return key;
}

void KsFlightControls_ApplyThrottle(uint8_t command, uint16_t value) {
  KsPlayerFlightState* player = KsFlightWorld_Get()->player;
  // The command decides, not the value: 0 is a valid lever position.
  if (!command || !player->craft) return;
  uint32_t engines = player->engineCount < 4 ? player->engineCount : 4;
  for (uint32_t engine = 0; engine < engines; ++engine) player->craft->engineThrottle[engine] = value;
}
