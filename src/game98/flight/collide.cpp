/*
 * Measures rough distance without a square root: signed components become unsigned magnitudes,
 * INT32_MIN included, before the largest is picked, so 8, -4, 4 gives 10.
 */
#include "game98/flight/collide.h"

static uint32_t Magnitude(int32_t value) { return value < 0 ? 0u - (uint32_t)value : (uint32_t)value; }

uint32_t collide_roughdistance3d(int32_t dx, int32_t dy, int32_t dz) {
  return collide_roughdistance3du(Magnitude(dx), Magnitude(dy), Magnitude(dz));
}

uint32_t collide_roughdistance3du(uint32_t a, uint32_t b, uint32_t c) {
  if (a >= b && a >= c) return a + (b >> 2) + (c >> 2);
  if (b >= c) return b + (a >> 2) + (c >> 2);
  return c + (a >> 2) + (b >> 2);
}
