// The flight engine's scaled integer arithmetic: multiply-divide and
// fraction helpers (fractions are 16-bit words in which 0xffff stands for
// 1.0), the game's two 16-bit random generators and the radar position.
// Every result is bit-exact: recorded flights replay by re-simulating from
// the recorded seeds.
#pragma once
#include <cstdint>

struct Math2RadarPoint {
  uint8_t x, y;
};

enum : int32_t {
  MATH2_RADAR_DIRECTIONS = 37,
  MATH2_RADAR_STEP = 443,          // angle units between two boundary entries
  MATH2_DISPLAY_MODE_LOWRES = 19,  // the 320x200 display mode
};

extern uint16_t g_gameRandomSeed;
extern uint16_t g_gameRandomOutput;  // the state before the last draw
extern uint16_t g_auxRandomSeed;
extern uint16_t g_auxRandomOutput;
extern uint16_t g_mathDivideFractionQ16;  // remainder of the last math2_divide

extern Math2RadarPoint g_radarActiveBoundary[MATH2_RADAR_DIRECTIONS];
extern const Math2RadarPoint g_radarLowResBoundary[MATH2_RADAR_DIRECTIONS];
extern int32_t g_radarBoundaryResolutionMode;  // -1 until first built
extern int16_t g_radarProjectedX;
extern int16_t g_radarProjectedY;

// (v >> 16) x t + (((v & 0xffff) x t + 0x8000) >> 16), unsigned 32-bit: v
// scaled by the 16-bit fraction t, rounding only the low half.
uint32_t math2_mulfrac(uint32_t v, uint16_t t);

// a x b / c through 64 bits, truncated; saturates to 0x7fffffff (or
// -0x7fffffff by sign) when the quotient does not fit, which includes c = 0.
int32_t math2_ABoverC32(int32_t a, int32_t b, int32_t c);
uint16_t math2_fraction(uint16_t a, uint16_t b);
uint32_t math2_longfraction(uint32_t a, uint16_t b);
// Divides the low word of a by b and keeps a's high word; a b of 0 counts as 1.
int32_t math2_divide(int32_t a, uint16_t b);
uint16_t math2_percentage(uint16_t a, uint16_t b);
uint16_t math2_longpercentage(uint32_t a, uint32_t b);
// A speed word to distance per frame at `scale` frames per second (0 counts as 1).
uint32_t math2_mphconvert(int16_t speed, uint16_t scale);

// Radar position of a target at eye offset (a, b) and depth, on the scope
// of the flight's display mode (MATH2_DISPLAY_MODE_LOWRES has its own edge,
// the other modes a circle; the edge is rebuilt when the mode changes): x
// goes to g_radarProjectedX, y is returned and stored in g_radarProjectedY.
int16_t math2_getradarcoord(int32_t a, int32_t b, int32_t depth, int32_t display_mode);

// One draw: bits 0-15 the state before the call, bit 16 bit 0 of the
// previous output word.
uint32_t math2_getrandom(void);
uint32_t math2_getrandom__auxiliary(void);
// Seeds both generators from the low word of the millisecond clock.
void math2_SeedFromClock(void);
