/*
 * Turns local points into world axes and measures the polar offset between two objects, handing
 * both results back in globals that the next call overwrites.
 */
#include "game98/flight/pai.h"

#include "game98/flight/create.h"
#include "game98/flight/fview.h"
#include "game98/render/trig2.h"

int32_t g_rotatedX, g_rotatedY, g_rotatedZ;

namespace {

// The 64-bit product cannot overflow, and the shift rounds down: 1000 by 32767 gives 999, -1000
// gives -1000.
int32_t Term(int32_t a, int16_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 15); }

}  // namespace

void pai_calcrotatedpoint(KsFlightObject* object, int32_t x, int32_t y, int32_t z) {
  if (!object) {
    g_rotatedX = g_rotatedY = g_rotatedZ = 0;
    return;
  }
  if (object->orientStale) {
    fview_calcrotatemove(object->pitch, object->heading, object);
    fview_calcrotateorient(object->roll, 0, object);
  }
  g_rotatedX = Term(x, object->axis2X) + Term(y, object->axis3X) + Term(z, object->forwardX);
  g_rotatedY = Term(x, object->axis2Y) + Term(y, object->axis3Y) + Term(z, object->forwardY);
  g_rotatedZ = Term(x, object->axis2Z) + Term(y, object->axis3Z) + Term(z, object->forwardZ);
}

void pai_distancebetween(uint16_t from, uint16_t to) {
  create_getworldposition(from, 0);
  // Copied because the second lookup writes the same globals.
  int32_t x = g_resolvedWorldX, y = g_resolvedWorldY, z = g_resolvedWorldZ;
  create_getworldposition(to, 0);
  trig2_ctop(g_resolvedWorldX - x, g_resolvedWorldY - y, g_resolvedWorldZ - z);
}
