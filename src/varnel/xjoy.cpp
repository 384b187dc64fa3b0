/*
 * Keeps the stick count and turns the host's axis values into dead-zoned ones for callers.
 */
#include "varnel/xjoy.h"

#include "varnel/host.h"

enum : int16_t { DEAD_ZONE = 12, MAX_AXES = 8 };

static int16_t joystick_count_gbl;
static int16_t ngstickflag;  // stick reading switched off; nothing sets it

int16_t xjoy_Joystick_Init(int16_t count) {
  joystick_count_gbl = count < 0 ? 0 : count > 2 ? 2 : count;
  return joystick_count_gbl;
}

int16_t xjoy_Joystick_Count(void) { return joystick_count_gbl; }

uint16_t xjoy_Joystick_Read_Axes(int16_t* axes, int16_t count, int16_t joystick) {
  if (!axes || count <= 0) return 0;
  // Entries of the caller's array past the eighth are left untouched.
  if (count > MAX_AXES) count = MAX_AXES;
  if (ngstickflag) {
    for (int i = 0; i < count; ++i) axes[i] = 0;
    return 0;
  }
  uint16_t buttons = 0;
  // Cleared first, so an axis the host leaves unwritten reads as centred.
  for (int i = 0; i < count; ++i) axes[i] = 0;
  varnel_host_joystick_read(joystick, axes, count, &buttons);
  for (int i = 0; i < count; ++i) {
    int16_t v = axes[i];
    // Subtracting the zone avoids a jump at its edge: 12 gives 0, 13 gives 1 and -20 gives -8.
    axes[i] = v > DEAD_ZONE ? (int16_t)(v - DEAD_ZONE) : v < -DEAD_ZONE ? (int16_t)(v + DEAD_ZONE) : 0;
  }
  return buttons & 0xF;
}

void* xjoy_Joystick_Read(int32_t* x, int32_t* y, int32_t* z, int16_t joystick) {
  return varnel_host_joystick_read_ks(x, y, z, joystick);
}
