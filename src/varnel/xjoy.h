// Joysticks as the framework reads them: up to two sticks, axes with a dead
// zone, four buttons.
#pragma once
#include <cstdint>

// Clamps the count to 0..2, keeps and returns it.
int16_t xjoy_Joystick_Init(int16_t count);
// Reads `count` axes of a joystick through the host with a dead zone of 12
// (values -12..12 become 0, others move 12 toward 0); returns the button bits
// (low 4 bits). With stick reading switched off: all axes 0, result 0.
uint16_t xjoy_Joystick_Read_Axes(int16_t* axes, int16_t count, int16_t joystick);
// The host's extended reading, passed through.
void* xjoy_Joystick_Read(int32_t* x, int32_t* y, int32_t* z, int16_t joystick);
int16_t xjoy_Joystick_Count(void);
