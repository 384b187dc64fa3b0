// Table-driven trigonometry of the flight engine: angles are 16-bit words
// (65,536 to a full turn), sines are fractions of 65,536. Sine and cosine
// multiplies, the arctangent, and conversion between cartesian offsets and
// polar heading, pitch and distance. Results land in the module's globals
// where callers expect them there.
#pragma once
#include <cstdint>

enum : uint32_t {
  TRIG2_SIN_ENTRIES = 513,
  TRIG2_ARCTAN_ENTRIES = 257,
};

// Sine over a half turn in 512 steps; an angle a reads entry (a >> 6) & 0x1ff.
extern const uint16_t g_sinTable[TRIG2_SIN_ENTRIES];
// atan(i / 256) in angle units.
extern const uint16_t g_trig2ArctanTable[TRIG2_ARCTAN_ENTRIES];
// (sqrt(1 + (i / 256)^2) - 1) as a 16-bit fraction.
extern const uint16_t g_trig2RadiusCorrectionTable[TRIG2_ARCTAN_ENTRIES];

extern uint16_t g_trig2PlaneAngle;
extern uint16_t g_trig2Yaw;
extern uint16_t g_trig2Pitch;
extern uint32_t g_trig2PolarDistance;
extern int32_t g_trig2MajorAxisMagnitude;
extern uint16_t g_trig2ArctanAxesSwapped;
extern uint16_t g_trig2NegativeX;
extern uint16_t g_trig2NegativeY;
extern uint16_t trig2_signz;
extern int32_t trig2_xoffset, trig2_yoffset, trig2_zoffset;
extern int32_t trig2_rho;
extern uint16_t trig2_phi, trig2_theta;
extern int32_t g_moveDeltaX, g_moveDeltaY, g_moveDeltaZ;

// |sin a| x 65534, interpolated between table entries.
uint16_t trig2_calcsineofangle(uint16_t a);
int16_t trig2_sinewordmult(int16_t v, uint16_t a);
int16_t trig2_cosinewordmult(int16_t v, uint16_t a);
int32_t trig2_sinedwordmult(int32_t v, uint16_t a);
int32_t trig2_cosinedwordmult(int32_t v, uint16_t a);
// Floating sine and cosine of a signed angle word, times 32,767, truncated.
int32_t trig2_getsignedsin(uint16_t a);
int32_t trig2_getsignedcos(uint16_t a);

// Angle from the a axis toward the b axis (0..0x4000) for magnitudes a, b
// (read as unsigned 32-bit values); also the arctangent table index it used.
void trig2_calcarctan(int32_t a, int32_t b, uint16_t* angle, uint16_t* index);
// Angle of (x, y): 0 along +x, 0x4000 along +y; from -0x4000 to 0xc000,
// not wrapped to 16 bits.
int32_t trig2_arctan(int32_t y, int32_t x);
// Cartesian to polar: sets g_trig2Yaw (0 along +y, 0x4000 along +x),
// g_trig2Pitch (0 up, 0x4000 level) and g_trig2PolarDistance; returns the
// signed elevation.
int32_t trig2_ctop(int32_t dx, int32_t dy, int32_t dz);
// Polar (trig2_rho, trig2_phi, trig2_theta) to trig2_x/y/zoffset.
void trig2_UpdateCartesianOffsets(void);
// Offset of a move of `distance` along heading and pitch, into g_moveDelta*.
void trig2_movexyz(uint16_t distance, uint16_t heading, uint16_t pitch);
