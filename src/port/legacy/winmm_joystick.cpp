/*
 * Answers the winmm joystick queries by calling back into one installed source and translating its
 * state into the Windows structures. No reading is kept between calls: the capability and position
 * queries both go through ReadSource, which clears the state first and turns a wrong device
 * number, an absent source or a failed read into one false result, reported as JOYERR_UNPLUGGED.
 */
#include "port/legacy/winmm_joystick.h"

#include <cstring>

static OstrelCompatJoystickSource g_joystick_source;
static void* g_joystick_source_user;

// The source's state for device 0; false for any other device, without a
// source or when the source fails.
static bool ReadSource(uintptr_t device, KsInputJoystickState* state) {
  *state = {};
  return device == 0 && g_joystick_source && g_joystick_source(state, g_joystick_source_user);
}

void OstrelCompat_SetJoystickSource(OstrelCompatJoystickSource source, void* user) {
  g_joystick_source = source;
  g_joystick_source_user = source ? user : nullptr;
}

// Counts the installed source without calling it, so the answer can be 1 while the other two
// queries report JOYERR_UNPLUGGED.
UINT joyGetNumDevs(void) { return g_joystick_source ? 1 : 0; }

MMRESULT joyGetDevCapsA(uintptr_t device, LPJOYCAPSA caps, UINT size) {
  // A record shorter than the published one is never written.
  if (!caps || size < sizeof(JOYCAPSA)) return JOYERR_PARMS;
  KsInputJoystickState state;
  if (!ReadSource(device, &state)) return JOYERR_UNPLUGGED;
  std::memset(caps, 0, sizeof *caps);
  if (state.name) {
    // The copy stops one byte short of the field, and the memset above supplies the terminator for
    // a long name.
    std::strncpy(caps->szPname, state.name, sizeof caps->szPname - 1);
  }
  caps->wXmax = caps->wYmax = caps->wZmax = caps->wRmax = 65535;
  caps->wNumButtons = caps->wMaxButtons = state.button_count;
  caps->wCaps = JOYCAPS_HASZ | JOYCAPS_HASR | (state.has_pov ? (UINT)JOYCAPS_HASPOV : 0u);
  caps->wMaxAxes = caps->wNumAxes = 4;
  return JOYERR_NOERROR;
}

MMRESULT joyGetPosEx(UINT device, LPJOYINFOEX info) {
  if (!info) return JOYERR_PARMS;
  KsInputJoystickState state;
  if (!ReadSource(device, &state)) return JOYERR_UNPLUGGED;
  info->dwXpos = state.x;
  info->dwYpos = state.y;
  info->dwZpos = state.z;
  info->dwRpos = state.r;
  info->dwUpos = 0;
  info->dwButtons = state.buttons;
  info->dwButtonNumber = 0;
  // Capped at 32 because a larger shift of a 32-bit value is undefined. The loop reports the
  // lowest pressed button counted from 1: a mask of 0b1100 gives 3, and no press leaves 0.
  const uint32_t count = state.button_count < 32 ? state.button_count : 32;
  for (uint32_t i = 0; i < count; ++i) {
    if (state.buttons & (1u << i)) {
      info->dwButtonNumber = i + 1;
      break;
    }
  }
  // Winmm gives the hat in hundredths of a degree, so quarter turn 3 (left) becomes 27000.
  info->dwPOV = state.pov < 0 ? (DWORD)JOY_POVCENTERED : (DWORD)state.pov * 9000u;
  info->dwReserved1 = info->dwReserved2 = 0;
  return JOYERR_NOERROR;
}
