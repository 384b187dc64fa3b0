/*
 * Checks the integer helpers for scaled division, 16-bit fractions, percentages, speed conversion,
 * random draws and radar clamping against exact values, many of them picked at rounding, overflow
 * and zero-divisor edges. Several calls return one result and leave a second in a global, such as
 * the division remainder or the radar x, so the globals are read straight after the call. The
 * random generators carry their seeds from call to call. The radar code keeps a boundary table
 * together with the mode it was built for and rebuilds it when the mode changes.
 */
#include "game98/maths/math2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstring>

#include "game98/maths/transfm2.h"
#include "port/world/time.h"

namespace {

// Computes a * b / c truncated toward zero: 3000000 / 7 gives 428571, and the negated case gives
// -428571. An overflow or a zero divisor saturates to 0x7fffffff with the sign of the result, a
// zero dividend counting as positive. The negative limit is -0x7fffffff, although INT32_MIN is
// still returned when it is the true quotient.
TEST(Math2, ABoverC32DividesThroughSixtyFourBitsAndSaturates) {
  const struct {
    int32_t a, b, c, want;
  } cases[] = {
      {1000, 3000, 7, 428571},
      {-1000, 3000, 7, -428571},
      {-1000, -3000, -7, -428571},
      {1000, -3000, -7, 428571},
      {0x40000000, 8, 16, 0x20000000},  // the product needs 64 bits
      {INT32_MIN, 1, 1, INT32_MIN},
      {1, 1, 0, 0x7fffffff},
      {-1, 1, 0, -0x7fffffff},
      {0, 5, 0, 0x7fffffff},
      {0x10000, 0x10000, 1, 0x7fffffff},  // a quotient of 2^32 does not fit
      {-0x10000, 0x10000, -1, 0x7fffffff},
      {0x10000, -0x10000, 1, -0x7fffffff},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(math2_ABoverC32(c.a, c.b, c.c), c.want) << c.a << " " << c.b << " " << c.c;
  }
}

// A fraction f stands for f / 65536, except that 0xffff means exactly one and returns the value
// unchanged. Otherwise 0x8000 is added before the shift: 1 * 0x8000 + 0x8000 is 0x10000, which
// shifts down to 1.
TEST(Math2, FractionsTreatAllOnesAsOne) {
  for (uint16_t x : {0, 1, 0x1234, 0xfffe, 0xffff}) {
    EXPECT_EQ(math2_fraction(x, 0xffff), x);
    EXPECT_EQ(math2_longfraction(0x10000u * x + 7u, 0xffff), 0x10000u * x + 7u);
  }
  EXPECT_EQ(math2_fraction(0xffff, 0x8000), 0x8000);
  EXPECT_EQ(math2_fraction(1, 0x8000), 1);  // half rounds up
  EXPECT_EQ(math2_fraction(100, 0x8000), 50);
  EXPECT_EQ(math2_fraction(1000, 0), 0);
  EXPECT_EQ(math2_longfraction(0x12345678u, 0x8000), 0x091a2b3cu);
  // The halves work out separately: 0xffff * 0xfffe is 0xfffd0002 for the high half, and the same
  // product rounds down to 0xfffd for the low half. Their sum is 0xfffdffff.
  EXPECT_EQ(math2_longfraction(0xffffffffu, 0xfffe), 0xfffdffffu);
  EXPECT_EQ(math2_longfraction(3u, 0x8000), 2u);  // only the low half rounds
}

// Only the low word is divided and the high word passes through. For 0x00050007 by 2, 7 / 2 is 3
// with remainder 1, and 1 / 2 in 65536ths is 0x8000. For 0x64 by 3 the quotient is 33 (0x21), and
// the remainder 1 gives 65536 / 3 = 21845.
TEST(Math2, DivideKeepsTheHighWordAndLeavesTheRemainderAsAFraction) {
  EXPECT_EQ(math2_divide(0x00050007, 2), 0x00050003);
  EXPECT_EQ(g_mathDivideFractionQ16, 0x8000);
  EXPECT_EQ(math2_divide(static_cast<int32_t>(0xabcd0064u), 3), static_cast<int32_t>(0xabcd0021u));
  EXPECT_EQ(g_mathDivideFractionQ16, 21845);
  EXPECT_EQ(math2_divide(0x0001ffff, 1), 0x0001ffff);
  EXPECT_EQ(g_mathDivideFractionQ16, 0);
  // A zero divisor counts as 1 instead of faulting.
  g_mathDivideFractionQ16 = 7;
  EXPECT_EQ(math2_divide(static_cast<int32_t>(0xabcd0064u), 0), static_cast<int32_t>(0xabcd0064u));
  EXPECT_EQ(g_mathDivideFractionQ16, 0);
}

// The ratio a / b comes in 65536ths, with 0xffff for equal or larger a. The two widths differ on a
// zero divisor: the short form gives 0 for 5 / 0, but the long form gives 0xffff for 9 / 0. Both
// give 0xffff for 0 / 0.
TEST(Math2, PercentagesOfEqualZeroAndLargerValues) {
  const struct {
    uint16_t a, b, want;
  } short_cases[] = {
      {5, 5, 0xffff}, {7, 5, 0xffff}, {5, 0, 0}, {0, 0, 0xffff}, {1, 2, 0x8000}, {1, 3, 21845}, {0, 9, 0},
  };
  for (const auto& c : short_cases) EXPECT_EQ(math2_percentage(c.a, c.b), c.want) << c.a << "/" << c.b;

  const struct {
    uint32_t a, b;
    uint16_t want;
  } long_cases[] = {
      {0, 0, 0xffff},
      {9, 0, 0xffff},
      {0x80000000u, 0x7fffffffu, 0xffff},
      {1, 2, 0x8000},
      {0x20000, 0x40000, 0x8000},
      {0x30000000u, 0xc0000000u, 0x4000},
      // Halving to fit makes the two equal; the quotient keeps only its low word.
      {0x10000, 0x10001, 0},
  };
  for (const auto& c : long_cases) EXPECT_EQ(math2_longpercentage(c.a, c.b), c.want) << c.a << "/" << c.b;
}

// The result is unsigned, so a speed of -1 yields the large positive 71089. Scale 0 matches scale
// 1, giving 18 for a speed of 1.
TEST(Math2, MphConvertRoundsByTheScaleMask) {
  const struct {
    int16_t speed;
    uint16_t scale;
    uint32_t want;
  } cases[] = {
      {100, 30, 60}, {1, 1, 18}, {1, 18, 2}, {3600, 236, 277}, {-1, 236, 71089}, {0, 60, 0},
      {1, 0, 18}, {100, 0, 1820},  // a zero scale counts as 1 instead of faulting
  };
  for (const auto& c : cases) EXPECT_EQ(math2_mphconvert(c.speed, c.scale), c.want) << c.speed << " " << c.scale;
}

// With the output cleared, the first draw returns the seed itself. The returned value can be wider
// than 16 bits while the output global keeps the low word: 0x1f933 is stored as 0xf933. A zero
// seed yields zero in all four draws.
TEST(Math2, RandomSequencesFollowTheFeedbackRegister) {
  const struct {
    uint16_t seed;
    uint32_t draws[4];
  } cases[] = {
      {0x1234, {0x1234, 0x7ac1, 0x1f933, 0x19e0f}},
      {0x0001, {0x1, 0x10205, 0x10815, 0x12251}},
      {0x0000, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    g_gameRandomSeed = c.seed;
    g_gameRandomOutput = 0;
    g_auxRandomSeed = c.seed;
    g_auxRandomOutput = 0;
    for (uint32_t want : c.draws) {
      EXPECT_EQ(math2_getrandom(), want);
      EXPECT_EQ(g_gameRandomOutput, want & 0xffffu);
      // Both generators start from equal state and are drawn in turn, so a shared seed or output
      // would make this value differ.
      EXPECT_EQ(math2_getrandom__auxiliary(), want);  // an independent generator, same rule
    }
    EXPECT_EQ(g_gameRandomSeed, g_auxRandomSeed);
  }
}

TEST(Math2, SeedFromClockUsesTheLowWordOfTheMillisecondClock) {
  KsTime_Reset();
  // The host clock counts microseconds: 0x12345 ms plus 999 us still reads as 0x12345 ms, whose
  // low word is 0x2345.
  KsTime_AdvanceHostClock(int64_t{0x12345} * 1000 + 999);
  g_gameRandomOutput = 0x5555;
  math2_SeedFromClock();
  EXPECT_EQ(g_gameRandomSeed, 0x2345);
  EXPECT_EQ(g_auxRandomOutput, 0x2345);
  EXPECT_EQ(g_gameRandomOutput, 0x5555);  // left alone
  // Seeding has already drawn once from the auxiliary generator, so its seed has moved past 0x2345
  // while the game seed has not. The value is saved here to compare with the game seed after one
  // draw.
  uint16_t aux_seed = g_auxRandomSeed;
  math2_getrandom();  // one draw from the same state advances it as the auxiliary seed was
  EXPECT_EQ(g_gameRandomSeed, aux_seed);
  EXPECT_NE(aux_seed, 0x2345);
  KsTime_Reset();
}

class Math2Radar : public ::testing::Test {
 protected:
  void SetUp() override {
    g_projPerspectiveShift = 9;
    // No display mode is -1, so the first call in each test has to build the boundary table
    // instead of reusing one.
    g_radarBoundaryResolutionMode = -1;
  }
  void TearDown() override { g_radarBoundaryResolutionMode = -1; }
};

// The call returns the y coordinate and leaves x in a global. The low-resolution edge is not
// round: it reaches 21 across but 18 down. Zero depth is allowed and lands on the edge in the
// direction of (a, b), keeping both signs.
TEST_F(Math2Radar, LowResolutionClampsToTheGivenEdge) {
  g_projPerspectiveShift = 8;  // scale 8 at 320x200
  const struct {
    int32_t a, b, depth;
    int16_t x, y;
  } checked[] = {
      {10, 0, 0, 21, 0},       // along x: the last entry
      {-10, 0, 0, -21, 0},     //
      {0, -10, 0, 0, -18},     // along y: the first entry
      {100, 100, 10, 15, 13},  // the diagonal: entry 18
      {1, 2, 100, 0, 0},       // inside the edge
  };
  for (const auto& c : checked) {
    EXPECT_EQ(math2_getradarcoord(c.a, c.b, c.depth, MATH2_DISPLAY_MODE_LOWRES), c.y) << c.a << " " << c.b;
    EXPECT_EQ(g_radarProjectedX, c.x) << c.a << " " << c.b;
    EXPECT_EQ(g_radarProjectedY, c.y);
  }
  EXPECT_EQ(0, std::memcmp(g_radarActiveBoundary, g_radarLowResBoundary, sizeof g_radarActiveBoundary));
  EXPECT_EQ(g_radarBoundaryResolutionMode, MATH2_DISPLAY_MODE_LOWRES);
}

// Entry k lies k * 443 units of a 65536-unit turn away from the y axis, so entry 36, at 15948,
// stops just short of the quarter turn at 16384. The table covers one quadrant, and the signs of
// the inputs supply the others.
TEST_F(Math2Radar, OtherModesUseACircleAndRebuildOnAModeChange) {
  math2_getradarcoord(0, 0, 0, 0);
  for (int k = 0; k < MATH2_RADAR_DIRECTIONS; ++k) {
    double angle = k * 443.0 * 2.0 * std::numbers::pi / 65536.0;
    EXPECT_NEAR(g_radarActiveBoundary[k].x, 44.0 * std::sin(angle), 1.0) << k;
    EXPECT_NEAR(g_radarActiveBoundary[k].y, 44.0 * std::cos(angle), 1.0) << k;
  }
  EXPECT_EQ(g_radarActiveBoundary[0].x, 0);
  EXPECT_EQ(g_radarActiveBoundary[0].y, 44);
  // Far along -x at 640x480: the edge's last entry.
  EXPECT_EQ(math2_getradarcoord(-5000, 0, 1, 0), 0);
  EXPECT_EQ(g_radarProjectedX, -g_radarActiveBoundary[36].x);

  math2_getradarcoord(0, 0, 0, MATH2_DISPLAY_MODE_LOWRES);
  EXPECT_EQ(0, std::memcmp(g_radarActiveBoundary, g_radarLowResBoundary, sizeof g_radarActiveBoundary));
  // Mode 18 gets the radius-44 circle just as mode 0 does; only the low-resolution mode has a
  // table of its own.
  math2_getradarcoord(0, 0, 0, 18);
  EXPECT_EQ(g_radarActiveBoundary[0].y, 44);
  EXPECT_EQ(g_radarBoundaryResolutionMode, 18);
}

// At shift 9 the scale is 16, so 300 and 40 become 4800 and 640 before the division by the depth,
// which truncates -213.3 to -213. The results lie far beyond the radius of 44: it is the table
// index that is limited here, not the point.
TEST_F(Math2Radar, NegativeDepthStaysInsideTheBoundaryTable) {
  // Behind the eye both axes turn negative; the entry is held to the table.
  EXPECT_EQ(math2_getradarcoord(300, 40, -3, 0), -213);  // 640 / -3
  EXPECT_EQ(g_radarProjectedX, -1600);                 // 4800 / -3
}

}  // namespace
