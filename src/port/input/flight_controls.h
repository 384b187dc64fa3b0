// The player's local flight controls for one flight frame: the commands of
// keyboard, controllers and mouse collected into the flight command queue,
// the frame's stick, roll and buttons, and an analog throttle lever sampled
// with a baseline and hysteresis so that a resting lever does not fight the
// keyboard throttle.
#pragma once
#include <cstdint>

// The frame's controls as the 1998 edition's input globals take them.
struct KsLocalControls {
  uint16_t action_key;
  int32_t joystick_x, joystick_y;  // yaw and pitch, -127..127
  uint32_t buttons;                // key-modifier and control masks: 1 fire, 2 roll / target modifier
  uint32_t mouse_buttons;
  int32_t mouse_input_enabled;     // classic mouse flight
  int32_t mouse_dx, mouse_dy;
};

// Roll input of the frame (controller roll x 120), read by the player's
// command code.
extern int16_t g_ksInputRoll;

void KsFlightControls_Reset(void);
void KsFlightControls_ResetThrottle(void);
// In gameplay: the keyboard's codes, then the controllers', then the mouse's.
void KsFlightControls_CollectCommands(void);
int KsFlightControls_ThrottleEligible(void);
void KsFlightControls_UpdateThrottleContext(void);
// Once per flight frame: command 1 and the lever's position when it moved
// past the hysteresis or reached an end, else command 0.
void KsFlightControls_SampleThrottle(uint8_t* command, uint16_t* value);
// A throttle command (recorded or sampled): with the command set, the
// player's engines (as many as the player state counts, at most four) take
// the value; the caller has found the throttle eligible.
void KsFlightControls_ApplyThrottle(uint8_t command, uint16_t value);
// Once per flight frame; returns the frame's action key.
uint16_t KsFlightControls_ReadLocal(KsLocalControls* out);
