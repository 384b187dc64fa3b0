// The 1998 code's joystick: the first readable winmm joystick, calibrated on
// the first poll of each of the two slots, then read as three axes scaled
// around the centre with a dead zone, and buttons with the hat in the top
// four bits. The front end's options screen reads the button count and the
// hat flag. Main thread only.
#pragma once
#include <cstdint>

struct JoystickAxisCalibration {
  int32_t offset_x, offset_y, offset_z;
  int32_t dead_zone_x, dead_zone_y, dead_zone_z;
  int32_t has_hat;
};

extern uint32_t g_joyDeviceId[2];
extern int32_t g_joyAxisRangeX, g_joyAxisRangeY, g_joyAxisRangeZ;
extern int32_t g_joyAxisCenterX, g_joyAxisCenterY, g_joyAxisCenterZ;
extern JoystickAxisCalibration g_joystickAxisCalibration;
extern int32_t g_joystickButtonCount;
extern uint32_t g_joystickCachedButtons;
// g_joystickPollingSuppressed: game98/flight/feinput.h. The calibration
// flags of the two slots are bits 0 and 1 of g_joystickCalibrationInitialized
// (port/session/startup.h), which the port clears to have both recalibrated.

// Axis value of a poll that could not read the device.
enum : int32_t { KS_JOYSTICK_UNREAD_AXIS = 32000 };

// Number of the n-th readable device (from 0), or the device count when
// there are fewer.
uint32_t Joystick_GetDeviceId(uint32_t n);
// Calibrates slot 0 or 1 on its first call, then reads the axes (32,000
// each when the device cannot be read) and the buttons.
void Joystick_PollRawAxes(int32_t slot, int32_t* x, int32_t* y, int32_t* z, uint32_t* buttons);
// The same into g_joystickCachedButtons, unless polling is suppressed.
void Joystick_PollRawAxesIfEnabled(int32_t slot, int32_t* x, int32_t* y, int32_t* z);
int32_t Joystick_GetButtonCount(void);
int32_t Joystick_HasPov(void);

// Back to the state before the first poll (the calibration flags cleared too).
void Joystick_ResetCalibration(void);
