// Mouse flight: relative mouse motion turned into yaw and pitch, either as a
// turn rate that settles back when the mouse stops (classic) or as a
// deflection that stays until moved back (virtual stick), and the mouse
// buttons turned into flight commands.
#pragma once
#include <cstdint>

enum : int32_t {
  KS_MOUSE_MODE_VIRTUAL_STICK = 0,
  KS_MOUSE_MODE_CLASSIC = 1,
};

struct KsMouseSample {
  int32_t mode;
  int32_t x, y;
};

// Resets the state and stores the options (sensitivity 1..9).
void KsMouseFlight_SetOptions(int32_t mode, int32_t sensitivity, int32_t invert);
void KsMouseFlight_Reset(void);
// Once per tick with the frame's elapsed microseconds.
void KsMouseFlight_Pump(int64_t elapsed_us);
// Once per flight frame: 1 with a sample, 0 while mouse flight is not active.
int KsMouseFlight_Sample(KsMouseSample* out);
// Bit 0 left, bit 1 right: held, or pressed since the last read.
uint16_t KsMouseFlight_ReadButtons(void);
uint16_t KsMouseFlight_ReadKey(void);
// The rounded stick position while the virtual stick is active.
int KsMouseFlight_GetHudMarker(int32_t* x, int32_t* y);
