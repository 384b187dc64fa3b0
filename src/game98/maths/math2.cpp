#include "game98/maths/math2.h"

#include <cstring>

#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "port/world/time.h"

uint16_t g_gameRandomSeed;
uint16_t g_gameRandomOutput;
uint16_t g_auxRandomSeed;
uint16_t g_auxRandomOutput;
uint16_t g_mathDivideFractionQ16;

Math2RadarPoint g_radarActiveBoundary[MATH2_RADAR_DIRECTIONS];
const Math2RadarPoint g_radarLowResBoundary[MATH2_RADAR_DIRECTIONS] = {
    {0, 18},  {1, 18},  {2, 18},  {3, 18},  {4, 17},  {5, 17},  {6, 17},  {7, 17},
    {8, 16},  {9, 16},  {10, 16}, {10, 15}, {11, 15}, {12, 15}, {12, 14}, {13, 14},
    {14, 14}, {14, 13}, {15, 13}, {15, 12}, {16, 12}, {16, 11}, {17, 11}, {17, 10},
    {18, 10}, {18, 9},  {18, 8},  {19, 8},  {19, 7},  {19, 6},  {20, 6},  {20, 5},
    {21, 4},  {21, 3},  {21, 2},  {21, 1},  {21, 0},
};
int32_t g_radarBoundaryResolutionMode = -1;
int16_t g_radarProjectedX;
int16_t g_radarProjectedY;

namespace {

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Sixteen shifts of the feedback register: each shifts in bit 15 XOR bit 6.
uint16_t AdvanceRandom(uint16_t state) {
  uint32_t s = state;
  for (int i = 0; i < 16; ++i) {
    uint32_t feed = ((s >> 15) ^ (s >> 6)) & 1u;
    s = ((s << 1) | feed) & 0xffffu;
  }
  return static_cast<uint16_t>(s);
}

uint32_t DrawRandom(uint16_t* seed, uint16_t* output) {
  uint16_t before = *seed;
  uint16_t old_output = *output;
  *seed = AdvanceRandom(before);
  *output = before;
  return (static_cast<uint32_t>(old_output & 1u) << 16) | before;
}

void BuildRadarBoundary(int32_t mode) {
  if (mode == MATH2_DISPLAY_MODE_LOWRES) {
    std::memcpy(g_radarActiveBoundary, g_radarLowResBoundary, sizeof g_radarActiveBoundary);
  } else {
    for (int32_t k = 0; k < MATH2_RADAR_DIRECTIONS; ++k) {
      uint16_t direction = static_cast<uint16_t>(k * MATH2_RADAR_STEP);
      g_radarActiveBoundary[k].x = static_cast<uint8_t>(trig2_sinewordmult(44, direction));
      g_radarActiveBoundary[k].y = static_cast<uint8_t>(trig2_cosinewordmult(44, direction));
    }
  }
  g_radarBoundaryResolutionMode = mode;
}

// |v| << shift, divided by the depth when there is one, at most 0x7fff.
int32_t RadarAxis(int32_t v, uint32_t shift, int32_t depth) {
  int64_t scaled = static_cast<int32_t>(Magnitude(v) << shift);
  // Divided through 64 bits so that the one quotient that does not fit
  // (-2^31 / -1) wraps instead of trapping.
  if (depth != 0) scaled = static_cast<int32_t>(static_cast<uint32_t>(scaled / depth));
  return scaled > 0x7fff ? 0x7fff : static_cast<int32_t>(scaled);
}

}  // namespace

uint32_t math2_mulfrac(uint32_t v, uint16_t t) {
  return (v >> 16) * t + (((v & 0xffffu) * t + 0x8000u) >> 16);
}

int32_t math2_ABoverC32(int32_t a, int32_t b, int32_t c) {
  bool negative = (a < 0) != (b < 0);
  negative = negative != (c < 0);
  uint64_t product = static_cast<uint64_t>(Magnitude(a)) * Magnitude(b);
  uint32_t divisor = Magnitude(c);
  if ((product >> 32) >= divisor) return negative ? -0x7fffffff : 0x7fffffff;
  uint32_t quotient = static_cast<uint32_t>(product / divisor);
  return static_cast<int32_t>(negative ? 0u - quotient : quotient);
}

uint16_t math2_fraction(uint16_t a, uint16_t b) {
  if (b == 0xffff) return a;
  return static_cast<uint16_t>((static_cast<uint32_t>(a) * b + 0x8000u) >> 16);
}

uint32_t math2_longfraction(uint32_t a, uint16_t b) {
  if (b == 0xffff) return a;
  return math2_mulfrac(a, b);
}

int32_t math2_divide(int32_t a, uint16_t b) {
  // The divisor is a frame scale, never below 1 in play; a zero one counts
  // as 1 (as the frame loop treats a zero scale) instead of faulting.
  if (b == 0) b = 1;
  uint32_t low = static_cast<uint32_t>(a) & 0xffffu;
  uint32_t quotient = low / b;
  uint32_t remainder = low % b;
  g_mathDivideFractionQ16 = static_cast<uint16_t>((remainder << 16) / b);
  return static_cast<int32_t>((static_cast<uint32_t>(a) & 0xffff0000u) | quotient);
}

uint16_t math2_percentage(uint16_t a, uint16_t b) {
  if (a == b) return 0xffff;
  if (b == 0) return 0;
  if (a > b) return 0xffff;
  return static_cast<uint16_t>((static_cast<uint32_t>(a) << 16) / b);
}

uint16_t math2_longpercentage(uint32_t a, uint32_t b) {
  if (a >= b) return 0xffff;
  while ((a | b) > 0xffffu) {
    a >>= 1;
    b >>= 1;
  }
  // Halving can make a equal to b (a = 0x10000, b = 0x10001); the quotient
  // 0x10000 then keeps only its low word, 0, as the game always did.
  return static_cast<uint16_t>((a << 16) / b);
}

uint32_t math2_mphconvert(int16_t speed, uint16_t scale) {
  if (scale == 0) scale = 1;  // frames per second: a zero one counts as 1, as in math2_divide
  uint32_t d = static_cast<uint32_t>(speed) * 4660u + 128u;
  uint32_t result = (d >> 8) / scale;
  if ((d >> 9) < (scale & (d >> 8))) ++result;
  return result;
}

int16_t math2_getradarcoord(int32_t a, int32_t b, int32_t depth, int32_t display_mode) {
  if (display_mode != g_radarBoundaryResolutionMode) BuildRadarBoundary(display_mode);

  uint32_t shift = static_cast<uint32_t>(g_projPerspectiveShift - 5) & 31u;
  int32_t x = RadarAxis(a, shift, depth);
  int32_t y = RadarAxis(b, shift, depth);

  uint16_t angle = 0;
  uint16_t index = 0;
  trig2_calcarctan(x, y, &angle, &index);
  uint32_t entry = static_cast<uint16_t>(0x4000 - angle) / static_cast<uint32_t>(MATH2_RADAR_STEP);
  // A negative depth gives negative axes and an angle outside the quarter
  // turn; the entry is held to the table instead of reading past it.
  if (entry >= MATH2_RADAR_DIRECTIONS) entry = MATH2_RADAR_DIRECTIONS - 1;
  if (x > g_radarActiveBoundary[entry].x) x = g_radarActiveBoundary[entry].x;
  if (y > g_radarActiveBoundary[entry].y) y = g_radarActiveBoundary[entry].y;

  if (a < 0) x = -x;
  if (b < 0) y = -y;
  g_radarProjectedX = static_cast<int16_t>(x);
  g_radarProjectedY = static_cast<int16_t>(y);
  return g_radarProjectedY;
}

uint32_t math2_getrandom(void) { return DrawRandom(&g_gameRandomSeed, &g_gameRandomOutput); }

uint32_t math2_getrandom__auxiliary(void) { return DrawRandom(&g_auxRandomSeed, &g_auxRandomOutput); }

void math2_SeedFromClock(void) {
  uint16_t clock = static_cast<uint16_t>(timeGetTime() & 0xffffu);
  g_gameRandomSeed = clock;
  g_auxRandomOutput = clock;
  g_auxRandomSeed = AdvanceRandom(clock);
}
