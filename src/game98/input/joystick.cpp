/*
 * Finds a readable winmm joystick, derives a centre, offset and dead zone for each axis from its
 * reported limits, and scales later readings with them. Joystick_PollRawAxes calibrates a slot
 * when its flag is clear and then reads that slot's device. The device number is kept per slot,
 * but the axis calibration, button count and hat flag are shared, so the slot calibrated last sets
 * them for both.
 */
#include "game98/input/joystick.h"

#include "game98/world/feinput.h"
#include "port/legacy/winmm_joystick.h"
#include "port/session/startup.h"

uint32_t g_joyDeviceId[2] = {0, 0};
int32_t g_joyAxisRangeX = 1, g_joyAxisRangeY = 1, g_joyAxisRangeZ = 1;
int32_t g_joyAxisCenterX = 0, g_joyAxisCenterY = 0, g_joyAxisCenterZ = 0;
JoystickAxisCalibration g_joystickAxisCalibration = {};
// Stands at 2 until a calibration replaces it with the device's own count, or with 0 when no
// device answers.
int32_t g_joystickButtonCount = 2;
uint32_t g_joystickCachedButtons = 0;

namespace {

constexpr DWORD kProbeFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS | JOY_RETURNCENTERED;  // 0x483
constexpr DWORD kPollFlags = kProbeFlags | JOY_RETURNZ | JOY_RETURNPOV;                             // 0x4C7

bool ReadCaps(uint32_t device, JOYCAPSA* caps) { return joyGetDevCapsA(device, caps, sizeof *caps) == JOYERR_NOERROR; }

bool ReadPosition(uint32_t device, DWORD flags, JOYINFOEX* info) {
  *info = {};
  // joyGetPosEx needs the structure size and the wanted fields filled in before the call.
  info->dwSize = sizeof *info;
  info->dwFlags = flags;
  return joyGetPosEx(device, info) == JOYERR_NOERROR;
}

// The offset is minus the centre, rounded the other way for an odd range, and the dead zone is a
// twentieth of the range. Limits 0 and 65,535 give range 65,535, centre 32,767, offset -32,768 and
// dead zone 3,276.
void CalibrateAxis(UINT minimum, UINT maximum, int32_t* range, int32_t* centre, int32_t* offset, int32_t* dead) {
  *range = (int32_t)(maximum - minimum);
  *centre = (int32_t)minimum + (*range >> 1);
  *offset = (*range >> 1) - (int32_t)maximum;
  *dead = *range / 20;
}

void Calibrate(int32_t slot) {
  // Marked before the device is read, so a failed calibration is not tried again on each poll but
  // only after the flag is cleared.
  g_joystickCalibrationInitialized |= 1 << slot;
  g_joyDeviceId[slot] = Joystick_GetDeviceId(0);
  JOYCAPSA caps;
  bool have = ReadCaps(g_joyDeviceId[slot], &caps);
  if (!have) {
    g_joyDeviceId[slot] = Joystick_GetDeviceId(1);
    have = ReadCaps(g_joyDeviceId[slot], &caps);
  }
  JoystickAxisCalibration& c = g_joystickAxisCalibration;
  if (!have) {
    g_joyAxisRangeX = g_joyAxisRangeY = g_joyAxisRangeZ = 1;
    c = {};
    g_joystickButtonCount = 0;
    return;
  }
  CalibrateAxis(caps.wXmin, caps.wXmax, &g_joyAxisRangeX, &g_joyAxisCenterX, &c.offset_x, &c.dead_zone_x);
  CalibrateAxis(caps.wYmin, caps.wYmax, &g_joyAxisRangeY, &g_joyAxisCenterY, &c.offset_y, &c.dead_zone_y);
  CalibrateAxis(caps.wZmin, caps.wZmax, &g_joyAxisRangeZ, &g_joyAxisCenterZ, &c.offset_z, &c.dead_zone_z);
  g_joystickButtonCount = (int32_t)caps.wNumButtons;
  c.has_hat = (caps.wCaps & JOYCAPS_HASPOV) != 0;
}

// Scaled around the centre; below the centre the 32-bit product wraps, so
// the result lands just under 65,536 (the 1998 code reads it as a negative
// 16-bit value). A range of 0 cannot come from a readable device but is not
// divided by.
int32_t ScaleAxis(DWORD position, int32_t centre, int32_t offset, int32_t dead, int32_t range) {
  // With limits 0 and 65,535, position 65,535 gives 32,767 * 255 / 65,535 = 127, and position 0
  // wraps to 65,409, which is -127 as a 16-bit value. A distance equal to the dead zone still
  // gives 0.
  const int32_t from_centre = (int32_t)position - centre;
  if ((from_centre < 0 ? -from_centre : from_centre) <= dead) return 0;
  const uint32_t product = ((uint32_t)position + (uint32_t)offset) * 255u;
  return range == 0 ? 0 : (int32_t)(product / (uint32_t)range);
}

}  // namespace

// joyGetNumDevs counts the devices the driver supports, attached or not, so a device is counted
// only when both its capabilities and its position can be read.
uint32_t Joystick_GetDeviceId(uint32_t n) {
  const uint32_t count = joyGetNumDevs();
  uint32_t found = 0;
  for (uint32_t device = 0; device < count; ++device) {
    JOYCAPSA caps;
    JOYINFOEX info;
    if (!ReadCaps(device, &caps) || !ReadPosition(device, kProbeFlags, &info)) continue;
    if (found++ == n) return device;
  }
  return count;
}

void Joystick_PollRawAxes(int32_t slot, int32_t* x, int32_t* y, int32_t* z, uint32_t* buttons) {
  // Every slot number other than 0 means slot 1, which keeps the flag shift and the array index in
  // range.
  slot = slot ? 1 : 0;
  if (!(g_joystickCalibrationInitialized & (1 << slot))) Calibrate(slot);
  *buttons = 0;
  JOYINFOEX info;
  if (!ReadPosition(g_joyDeviceId[slot], kPollFlags, &info)) {
    *x = *y = *z = KS_JOYSTICK_UNREAD_AXIS;
    return;
  }
  // The low 28 bits carry buttons, leaving the top four to the hat. A hat between two directions
  // takes the lower one: 4,500 / 9,000 = 0 sets bit 28 (up), and 31,500 / 9,000 = 3 sets bit 31
  // (left).
  const JoystickAxisCalibration& c = g_joystickAxisCalibration;
  *x = ScaleAxis(info.dwXpos, g_joyAxisCenterX, c.offset_x, c.dead_zone_x, g_joyAxisRangeX);
  *y = ScaleAxis(info.dwYpos, g_joyAxisCenterY, c.offset_y, c.dead_zone_y, g_joyAxisRangeY);
  *z = ScaleAxis(info.dwZpos, g_joyAxisCenterZ, c.offset_z, c.dead_zone_z, g_joyAxisRangeZ);
  *buttons = info.dwButtons & 0x0FFFFFFFu;
  // The hat takes bits 28 (up), 29 (right), 30 (down) and 31 (left); a hat
  // reading past 35,999 names no direction and would shift past bit 31.
  if (info.dwPOV != JOY_POVCENTERED && info.dwPOV < 36000) *buttons |= 1u << (28 + info.dwPOV / 9000);
}

void Joystick_PollRawAxesIfEnabled(int32_t slot, int32_t* x, int32_t* y, int32_t* z) {
  // While polling is suppressed the outputs and the cached buttons keep their old values, so a
  // caller has to set its own beforehand.
  if (!g_joystickPollingSuppressed) Joystick_PollRawAxes(slot, x, y, z, &g_joystickCachedButtons);
}

int32_t Joystick_GetButtonCount(void) { return g_joystickButtonCount; }
int32_t Joystick_HasPov(void) { return g_joystickAxisCalibration.has_hat; }

void Joystick_ResetCalibration(void) {
  g_joyDeviceId[0] = g_joyDeviceId[1] = 0;
  g_joystickCalibrationInitialized = 0;
  g_joyAxisRangeX = g_joyAxisRangeY = g_joyAxisRangeZ = 1;
  g_joyAxisCenterX = g_joyAxisCenterY = g_joyAxisCenterZ = 0;
  g_joystickAxisCalibration = {};
  g_joystickButtonCount = 2;
  g_joystickCachedButtons = 0;
}
