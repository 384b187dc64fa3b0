// The winmm joystick calls of the 1998 code, answered from a joystick source
// that the input bridge installs: one device, number 0, with X, Y, Z and R
// axes, the source's buttons and, when it has one, a four-way hat. The
// source is asked afresh inside every call. Main thread only.
#pragma once
#include <cstdint>

#include "port/legacy/win_compat.h"

// The joystick state a joystick source gives: axes 0..65535, 0x8000
// centred; POV -1 centred, else quarter turns 0 up, 1 right, 2 down, 3 left.
struct KsInputJoystickState {
  uint32_t x, y, z, r;
  uint32_t buttons;
  uint32_t button_count;
  int32_t pov;
  int32_t has_pov;
  const char* name;
};

// Nonzero when the state was filled.
typedef int (*OstrelCompatJoystickSource)(KsInputJoystickState* out, void* user);

// Null removes the source.
void OstrelCompat_SetJoystickSource(OstrelCompatJoystickSource source, void* user);

UINT joyGetNumDevs(void);
MMRESULT joyGetDevCapsA(uintptr_t device, LPJOYCAPSA caps, UINT size);
MMRESULT joyGetPosEx(UINT device, LPJOYINFOEX info);
