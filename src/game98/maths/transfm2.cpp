/*
 * Turns camera-relative integer offsets into eye coordinates with one dot product per matrix row,
 * then eye coordinates into screen positions with a shift, a rounding term and a divide by depth.
 * The matrix, scale and centre are globals read afresh on each call, so they must be set before
 * the first transform.
 */
#include "game98/maths/transfm2.h"

#include "game98/maths/math2.h"

int32_t g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z;
int32_t g_camMatR1_X, g_camMatR1_Y, g_camMatR1_Z;
int32_t g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z;

uint8_t g_projPerspectiveShift;
uint32_t g_projScaleHalfInt;
uint16_t g_projAspectY;
int32_t g_projOffsetY;
uint16_t g_flightVpCenterX;
uint16_t g_flightVpCenterY;
int32_t g_camRelWorldX, g_camRelWorldY, g_camRelWorldZ;
int32_t g_objectViewX, g_objectViewY, g_objectViewZ;

namespace {

// Negating as unsigned keeps INT32_MIN defined: it gives 0x80000000.
uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Each Q15 product is shifted on its own; the sum wraps at 32 bits.
int32_t RowDot(int32_t x, int32_t y, int32_t z, int32_t rx, int32_t ry, int32_t rz) {
  // A row entry of 16384 is one half, so x = 100 contributes 50. The shift rounds down, so small
  // negative products give -1.
  uint32_t sum = static_cast<uint32_t>((static_cast<int64_t>(x) * rx) >> 15);
  sum += static_cast<uint32_t>((static_cast<int64_t>(y) * ry) >> 15);
  sum += static_cast<uint32_t>((static_cast<int64_t>(z) * rz) >> 15);
  return static_cast<int32_t>(sum);
}

// ((|v| << shift) + half) / z, or 0x7fffff00 when the quotient would not
// fit in 32 bits (z = 0 included).
uint32_t ProjectMagnitude(int32_t v, uint32_t z) {
  // With shift 9 and rounding term 256, v = 100 at z = 1000 gives 51456 / 1000 = 51.
  uint64_t dividend = (static_cast<uint64_t>(Magnitude(v)) << (g_projPerspectiveShift & 63u)) + g_projScaleHalfInt;
  // Must precede the division, as it also catches z = 0.
  if ((dividend >> 32) >= z) return 0x7fffff00u;
  return static_cast<uint32_t>(dividend / z);
}

}  // namespace

int32_t transfm2_geteyex(int32_t x, int32_t y, int32_t z) {
  return RowDot(x, y, z, g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z);
}

int32_t transfm2_geteyey(int32_t x, int32_t y, int32_t z) {
  return RowDot(x, y, z, g_camMatR1_X, g_camMatR1_Y, g_camMatR1_Z);
}

int32_t transfm2_geteyez(int32_t x, int32_t y, int32_t z) {
  return RowDot(x, y, z, g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z);
}

int32_t transfm2_getscreencoordx(int32_t x, uint32_t z) {
  uint32_t q = ProjectMagnitude(x, z);
  uint32_t centre = g_flightVpCenterX;
  return static_cast<int32_t>(x < 0 ? centre - q : centre + q);
}

int32_t transfm2_getscreencoordy(int32_t y, uint32_t z) {
  uint32_t q = ProjectMagnitude(y, z);
  // Scaled as a magnitude, before the sign is applied, so rows above and below the centre are
  // treated alike.
  if (g_projAspectY != 0) q = math2_longfraction(q, g_projAspectY);
  uint32_t row = (y < 0 ? 0u - q : q) + g_flightVpCenterY + static_cast<uint32_t>(g_projOffsetY);
  return static_cast<int32_t>(row);
}
