/*
 * Checks integer trigonometry in which a full turn is 65536 units and a right angle is 0x4000. The
 * sine, arctangent and radius correction tables come first, then the functions that look them up,
 * and last the conversions between offsets and heading, pitch and distance. Exact cases pin the
 * axes, signs and rounding, while sweeps compare with floating point within a tolerance. Many
 * results are left in globals that the next call overwrites, so each test reads them before
 * calling again.
 */
#include "game98/maths/trig2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kUnitsPerRadian = 65536.0 / (2.0 * std::numbers::pi);

// Difference of two angles in units, taken around the turn.
int32_t AngleDistance(int32_t a, int32_t b) {
  // Narrowing to 16 bits makes angles a whole turn apart equal, so 0xa000 and -0x6000 are at
  // distance 0, and 1 and 65535 are 2 apart instead of 65534.
  int32_t d = static_cast<int16_t>(static_cast<uint16_t>(a - b));
  return d < 0 ? -d : d;
}

// The 513 entries span half a turn in steps of 64 units. Plain rounding would give 65535, 65536,
// 65535 around the peak, but the table holds 65533, 65534, 65533, so those three are left out of
// the formula check.
TEST(Trig2Tables, SineHasItsFlattenedPeakAndIsSymmetric) {
  EXPECT_EQ(g_sinTable[0], 0);
  EXPECT_EQ(g_sinTable[1], 402);
  EXPECT_EQ(g_sinTable[2], 804);
  EXPECT_EQ(g_sinTable[3], 1206);
  EXPECT_EQ(g_sinTable[255], 65533);
  EXPECT_EQ(g_sinTable[256], 65534);
  EXPECT_EQ(g_sinTable[257], 65533);
  EXPECT_EQ(g_sinTable[512], 0);
  for (int i = 0; i <= 512; ++i) {
    EXPECT_EQ(g_sinTable[i], g_sinTable[512 - i]) << i;
    if (i >= 255 && i <= 257) continue;
    EXPECT_EQ(g_sinTable[i], std::lround(65536.0 * std::sin(i * std::numbers::pi / 512.0))) << i;
  }
}

// Entry i holds the angle whose tangent is i / 256, ending at 8192, an eighth of a turn. Eleven
// entries are one below the rounded value, so a table regenerated by rounding alone would not
// match.
TEST(Trig2Tables, ArctangentIsRoundedExceptElevenEntries) {
  const struct {
    int index, value;
  } lowered[] = {
      {65, 2593},  {92, 3598},  {93, 3634},  {136, 5093}, {151, 5558}, {168, 6057},
      {174, 6226}, {206, 7067}, {223, 7474}, {230, 7634}, {253, 8130},
  };
  // The list is walked once alongside the table, so its indices have to stay in ascending order.
  int next = 0;
  for (int i = 0; i <= 256; ++i) {
    long rounded = std::lround(std::atan(i / 256.0) * kUnitsPerRadian);
    if (next < 11 && lowered[next].index == i) {
      EXPECT_EQ(g_trig2ArctanTable[i], lowered[next].value) << i;
      EXPECT_EQ(g_trig2ArctanTable[i], rounded - 1) << i;
      ++next;
    } else {
      EXPECT_EQ(g_trig2ArctanTable[i], rounded) << i;
    }
  }
  EXPECT_EQ(g_trig2ArctanTable[1], 41);
  EXPECT_EQ(g_trig2ArctanTable[128], 4836);
  EXPECT_EQ(g_trig2ArctanTable[256], 8192);
}

// Entry i says how much longer the hypotenuse is than the major axis, in 65536ths, when the minor
// axis is i / 256 of it. For sides 4 and 3 the index is 192 and the entry 16384, a quarter, so 4
// grows to 5. Entries may fall up to two short of the rounded value but do not exceed it.
TEST(Trig2Tables, RadiusCorrectionGrowsTheMajorAxisToTheLength) {
  const uint16_t first[12] = {0, 0, 2, 4, 8, 12, 18, 24, 32, 40, 50, 60};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(g_trig2RadiusCorrectionTable[i], first[i]) << i;
  EXPECT_EQ(g_trig2RadiusCorrectionTable[128], 7735);
  EXPECT_EQ(g_trig2RadiusCorrectionTable[192], 16384);
  EXPECT_EQ(g_trig2RadiusCorrectionTable[256], 27146);
  for (int i = 0; i <= 256; ++i) {
    double exact = (std::sqrt(1.0 + (i / 256.0) * (i / 256.0)) - 1.0) * 65536.0;
    EXPECT_LE(g_trig2RadiusCorrectionTable[i], std::lround(exact)) << i;
    EXPECT_GE(g_trig2RadiusCorrectionTable[i], std::lround(exact) - 2) << i;
  }
}

TEST(Trig2, SineOfAngleInterpolatesBetweenEntries) {
  EXPECT_EQ(trig2_calcsineofangle(0), 0);
  EXPECT_EQ(trig2_calcsineofangle(0x20), 201);  // half-way to 402
  EXPECT_EQ(trig2_calcsineofangle(0x40), 402);
  EXPECT_EQ(trig2_calcsineofangle(0x4000), 65534);
  EXPECT_EQ(trig2_calcsineofangle(0x4020), 65534);  // falling side: half a unit down, truncated
  EXPECT_EQ(trig2_calcsineofangle(0xc000), 65534);  // magnitude only
  // A step of 97 shares no factor with the table step of 64, so the sweep lands on every offset
  // between two entries.
  for (uint32_t a = 0; a < 0x10000; a += 97) {
    double want = std::fabs(std::sin(a / kUnitsPerRadian)) * 65536.0;
    EXPECT_NEAR(trig2_calcsineofangle(static_cast<uint16_t>(a)), want, 3.0) << a;  // the peak is flattened
  }
}

// A positive product p gives (p + 0x8000) >> 16, a negative one (-p - 0x8000) >> 16, and the
// second shift floors. For 1000 at 0x4000, p is 65534000 and the result 1000; for -1000 it is
// -1000.47, floored to -1001. The sign is chosen from the quadrant before the product is known, so
// a zero product can come back as -1. Cosine counts as negative from 0x4000 on, which is why 1000
// gives -1 there.
TEST(Trig2, WordMultipliesRoundNegativeResultsFurtherFromZero) {
  const struct {
    int16_t v;
    uint16_t a;
    int16_t sine, cosine;
  } cases[] = {
      {1000, 0x4000, 1000, -1},
      {-1000, 0x4000, -1001, 0},  // -p - 0x8000, shifted arithmetically
      {1000, 0xc000, -1001, 0},
      {-1000, 0xc000, 1000, -1},
      {1000, 0, 0, 1000},
      {-1000, 0, -1, -1001},
      {1000, 0x8000, -1, -1001},  // a zero product on the negative side is -1
      {32767, 0x2000, 23170, 23170},
      {-32768, 0x4000, -32768, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trig2_sinewordmult(c.v, c.a), c.sine) << c.v << " " << c.a;
    EXPECT_EQ(trig2_cosinewordmult(c.v, c.a), c.cosine) << c.v << " " << c.a;
  }
}

// The magnitude is truncated and the sign put on afterwards, so both signs match. The flattened
// peak shows as well: 1000000 * 65534 / 65536 is 999969, so even a right angle does not return the
// full value.
TEST(Trig2, DwordMultipliesAreSymmetricInSign) {
  EXPECT_EQ(trig2_sinedwordmult(1000000, 0x4000), 999969);
  EXPECT_EQ(trig2_sinedwordmult(-1000000, 0x4000), -999969);
  EXPECT_EQ(trig2_sinedwordmult(1000000, 0xc000), -999969);
  EXPECT_EQ(trig2_cosinedwordmult(1000000, 0), 999969);
  EXPECT_EQ(trig2_cosinedwordmult(1000000, 0x8000), -999969);
  EXPECT_EQ(trig2_cosinedwordmult(-1000000, 0x4000), 0);
  // No interpolation: the angle is taken down to its table step of 64 units.
  for (uint32_t a = 0; a < 0x10000; a += 331) {
    double r = (a & ~63u) / kUnitsPerRadian;
    // The tolerance has to cover the lowered peak, which alone costs 2^24 * 2 / 65536 = 512.
    EXPECT_NEAR(trig2_sinedwordmult(1 << 24, static_cast<uint16_t>(a)), std::sin(r) * (1 << 24), 600.0) << a;
    EXPECT_NEAR(trig2_cosinedwordmult(-(1 << 24), static_cast<uint16_t>(a)), -std::cos(r) * (1 << 24), 600.0) << a;
  }
}

// Full scale is 32767 here, not 65536. An eighth of a turn gives 23169.8, cut to 23169, and
// negative results are cut toward zero too, so -32766 mirrors 32766.
TEST(Trig2, SignedSineAndCosineTruncateTowardZero) {
  EXPECT_EQ(trig2_getsignedsin(0), 0);
  EXPECT_EQ(trig2_getsignedcos(0), 32767);
  EXPECT_EQ(trig2_getsignedsin(0x4000), 32766);  // the angle falls just short of a right angle
  EXPECT_EQ(trig2_getsignedsin(0xc000), -32766);
  EXPECT_EQ(trig2_getsignedsin(0x2000), 23169);
  EXPECT_EQ(trig2_getsignedcos(0x2000), 23169);
  // Truncation and an angle unit a little short of the exact one keep
  // these within a unit and a half of the true values.
  for (uint32_t a = 0; a < 0x10000; a += 257) {
    // The signed cast reads the upper half of the turn as negative angles, which leaves the sine
    // and cosine unchanged.
    double r = static_cast<int16_t>(a) / kUnitsPerRadian;
    EXPECT_NEAR(trig2_getsignedsin(static_cast<uint16_t>(a)), std::sin(r) * 32767.0, 1.5) << a;
    EXPECT_NEAR(trig2_getsignedcos(static_cast<uint16_t>(a)), std::cos(r) * 32767.0, 1.5) << a;
  }
}

// The argument order is y, then x. With t as the angle in the first quadrant, a negative x gives
// 0x8000 - t, both negative give 0x8000 + t, and a negative y alone gives -t. So (-5, -5) is
// 0xa000 and not -0x6000, and callers that need 16 bits must narrow the result themselves. The
// origin counts as a diagonal, since its two magnitudes are equal, and gives 0x2000.
TEST(Trig2, ArctanOfTheAxesAndDiagonalsIsNotWrapped) {
  const struct {
    int32_t y, x, want;
  } cases[] = {
      {0, 5, 0},       {5, 0, 0x4000},       {5, 5, 0x2000},      {5, -5, 0x6000},
      {-5, 5, -0x2000}, {-5, -5, 0xa000},    {0, -5, 0x8000},     {-5, 0, -0x4000},
      {1 << 30, 1 << 30, 0x2000}, {0, 0, 0x2000},
  };
  for (const auto& c : cases) EXPECT_EQ(trig2_arctan(c.y, c.x), c.want) << c.y << " " << c.x;
  // The call also leaves the signs, the larger magnitude and whether y was the larger one in
  // globals. For (-3, 7) x is larger, so nothing is swapped; for (9, -2) y is larger and the axes
  // change places.
  trig2_arctan(-3, 7);
  EXPECT_EQ(g_trig2NegativeY, 1);
  EXPECT_EQ(g_trig2NegativeX, 0);
  EXPECT_EQ(g_trig2MajorAxisMagnitude, 7);
  EXPECT_EQ(g_trig2ArctanAxesSwapped, 0);
  trig2_arctan(9, -2);
  EXPECT_EQ(g_trig2MajorAxisMagnitude, 9);
  EXPECT_EQ(g_trig2ArctanAxesSwapped, 1);
}

TEST(Trig2, ArctanFollowsFloatingPointAroundTheTurn) {
  for (int radius : {200, 30000}) {
    for (int step = 0; step < 720; ++step) {
      double r = step * 2.0 * std::numbers::pi / 720.0;
      int32_t x = static_cast<int32_t>(std::lround(radius * std::cos(r)));
      int32_t y = static_cast<int32_t>(std::lround(radius * std::sin(r)));
      // The expected angle comes from the rounded coordinates and not from r, because at radius
      // 200 the rounding alone moves the direction by many units.
      int32_t want = static_cast<int32_t>(std::lround(std::atan2(y, x) * kUnitsPerRadian));
      EXPECT_LE(AngleDistance(trig2_arctan(y, x), want), 2) << x << " " << y;
    }
  }
}

// The quotient once wrapped the table index to 0 from magnitudes of 65,536
// on, near the diagonal; |INT32_MIN| read as a negative magnitude.
TEST(Trig2, ArctanStaysAccurateAtLargeMagnitudes) {
  EXPECT_LE(AngleDistance(trig2_arctan(0x100FE, 0x100FF), 8192), 2);
  // Returns whether the angle matched so that the loops can stop at the first miss instead of
  // logging thousands of similar ones.
  auto check = [](int32_t y, int32_t x) {
    int32_t want = static_cast<int32_t>(std::lround(std::atan2(static_cast<double>(y), x) * kUnitsPerRadian));
    int32_t got = trig2_arctan(y, x);
    EXPECT_LE(AngleDistance(got, want), 2) << y << " " << x;
    return AngleDistance(got, want) <= 2;
  };
  // Around the turn at radii from 2^16 to the largest.
  for (int64_t radius : {int64_t{65536}, int64_t{0x100FF}, int64_t{1} << 20, int64_t{0xFFFFFF},
                         int64_t{0x1000000}, int64_t{1} << 28, int64_t{INT32_MAX}}) {
    for (int step = 0; step < 720; ++step) {
      double r = step * 2.0 * std::numbers::pi / 720.0;
      // The clamp keeps the cast within 32 bits and leaves INT32_MIN to the explicit cases at the
      // end.
      auto x = static_cast<int32_t>(std::clamp<int64_t>(std::llround(radius * std::cos(r)), -INT32_MAX, INT32_MAX));
      auto y = static_cast<int32_t>(std::clamp<int64_t>(std::llround(radius * std::sin(r)), -INT32_MAX, INT32_MAX));
      if (!check(y, x)) return;
    }
  }
  // Near the diagonal, where the index wrapped, in every quadrant.
  for (int64_t major : {int64_t{0x10000}, int64_t{0x100FF}, int64_t{0x123456}, int64_t{0xFFFFFF},
                        int64_t{0x1000000}, int64_t{0x7654321}, int64_t{INT32_MAX}}) {
    // The gaps run from 1 up to 65535. For the smallest major, 0x10000, the last gap leaves a
    // minor of 1, so that pair lies almost on an axis.
    for (int64_t less : {1, 2, 255, 256, 257, 4095, 65535}) {
      auto a = static_cast<int32_t>(major), b = static_cast<int32_t>(major - less);
      for (int sx : {1, -1})
        for (int sy : {1, -1})
          if (!check(sy * a, sx * b) || !check(sy * b, sx * a)) return;
    }
  }
  // 2^31, which only a negative number holds.
  EXPECT_EQ(trig2_arctan(INT32_MIN, 0), -0x4000);
  EXPECT_EQ(trig2_arctan(0, INT32_MIN), 0x8000);
  EXPECT_EQ(trig2_arctan(INT32_MIN, INT32_MIN), 0xa000);
  EXPECT_TRUE(check(INT32_MIN, 1));
  EXPECT_TRUE(check(INT32_MAX, INT32_MIN));
}

// The index is the smaller magnitude over the larger in 256ths, whichever argument is larger. When
// the second argument is the larger, the table angle is taken from a right angle: 0x4000 - 4836.
TEST(Trig2, CalcArctanReportsTheTableIndex) {
  uint16_t angle = 0;
  uint16_t index = 0;
  trig2_calcarctan(256, 128, &angle, &index);
  EXPECT_EQ(index, 128);
  EXPECT_EQ(angle, 4836);
  trig2_calcarctan(128, 256, &angle, &index);
  EXPECT_EQ(index, 128);
  EXPECT_EQ(angle, 0x4000 - 4836);
  trig2_calcarctan(77, 77, &angle, &index);
  EXPECT_EQ(index, 256);
  EXPECT_EQ(angle, 8192);
  EXPECT_EQ(g_trig2PlaneAngle, 8192);
  // Half-way between entries 1 and 2 (41 and 81).
  trig2_calcarctan(512, 3, &angle, &index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(angle, 61);
}

// Yaw runs from +y towards +x and is held in 16 bits, so -x reads 0xc000. Pitch is measured down
// from +z: 0 is straight up, 0x4000 level and 0x8000 straight down. The returned elevation is
// 0x4000 - pitch, which makes level 0 and down negative.
TEST(Trig2, CtopGivesHeadingFromYAndPitchFromUp) {
  const struct {
    int32_t dx, dy, dz;
    uint16_t yaw, pitch;
    int32_t elevation;
  } cases[] = {
      {0, 1000, 0, 0, 0x4000, 0},
      {1000, 0, 0, 0x4000, 0x4000, 0},
      {0, -1000, 0, 0x8000, 0x4000, 0},
      {-1000, 0, 0, 0xc000, 0x4000, 0},
      {0, 0, 1000, 0x2000, 0, 0x4000},  // straight up: the plane angle of (0, 0) is the diagonal
      {0, 0, -1000, 0x2000, 0x8000, -0x4000},
      {1000, 0, 1000, 0x4000, 0x2000, 0x2000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trig2_ctop(c.dx, c.dy, c.dz), c.elevation) << c.dx << " " << c.dy << " " << c.dz;
    EXPECT_EQ(g_trig2Yaw, c.yaw) << c.dx << " " << c.dy << " " << c.dz;
    EXPECT_EQ(g_trig2Pitch, c.pitch) << c.dx << " " << c.dy << " " << c.dz;
  }
  // Offsets are kept as magnitudes with their signs in separate flags. The numbers form exact
  // triangles: 3000 and 4000 give 5000 in the plane, and 5000 with 12000 gives 13000.
  trig2_ctop(-3000, 4000, -12000);
  EXPECT_EQ(trig2_xoffset, 3000);
  EXPECT_EQ(trig2_zoffset, 12000);
  EXPECT_EQ(g_trig2NegativeX, 1);
  EXPECT_EQ(g_trig2NegativeY, 0);
  EXPECT_EQ(trig2_signz, 1);
  EXPECT_NEAR(static_cast<double>(g_trig2PolarDistance), 13000.0, 13000.0 * 0.002);
}

// Uses the same angles as trig2_ctop: x is d sin(pitch) sin(heading), y is d sin(pitch)
// cos(heading) and z is d cos(pitch). At pitch 0 the heading drops out and the whole distance goes
// to z.
TEST(Trig2, MovexyzPointsAlongHeadingAndPitch) {
  const struct {
    uint16_t heading, pitch;
    int32_t x, y, z;
  } cases[] = {
      {0, 0x4000, 0, 1000, 0},      {0x4000, 0x4000, 1000, 0, 0}, {0x8000, 0x4000, 0, -1000, 0},
      {0xc000, 0x4000, -1000, 0, 0}, {0, 0, 0, 0, 1000},           {0, 0x8000, 0, 0, -1000},
  };
  for (const auto& c : cases) {
    trig2_movexyz(1000, c.heading, c.pitch);
    EXPECT_EQ(g_moveDeltaX, c.x) << c.heading << " " << c.pitch;
    EXPECT_EQ(g_moveDeltaY, c.y) << c.heading << " " << c.pitch;
    EXPECT_EQ(g_moveDeltaZ, c.z) << c.heading << " " << c.pitch;
  }
  EXPECT_EQ(trig2_rho, 1000);
  EXPECT_EQ(trig2_theta, 0x4000);  // from the last heading, 0
}

TEST(Trig2, PolarAndCartesianRoundTrip) {
  for (uint32_t heading = 0; heading < 0x10000; heading += 0x0d00) {
    // Pitch stays away from straight up and straight down, where the heading has no meaning and
    // could not be recovered.
    for (uint32_t pitch = 0x0400; pitch < 0x8000; pitch += 0x0c00) {
      trig2_movexyz(0xffff, static_cast<uint16_t>(heading), static_cast<uint16_t>(pitch));
      double r_h = heading / kUnitsPerRadian;
      double r_p = pitch / kUnitsPerRadian;
      EXPECT_NEAR(g_moveDeltaX, 65535.0 * std::sin(r_p) * std::sin(r_h), 8.0);
      EXPECT_NEAR(g_moveDeltaY, 65535.0 * std::sin(r_p) * std::cos(r_h), 8.0);
      EXPECT_NEAR(g_moveDeltaZ, 65535.0 * std::cos(r_p), 8.0);
      // Feeds the deltas just written back in, so errors of both directions add up in the checks
      // below.
      trig2_ctop(g_moveDeltaX, g_moveDeltaY, g_moveDeltaZ);
      // The plane distance takes its correction from the table entry below
      // the ratio (up to 0.28% short), which tilts the pitch by a few units.
      EXPECT_LE(AngleDistance(g_trig2Pitch, static_cast<int32_t>(pitch)), 24) << heading << " " << pitch;
      // In steps of 0x0d00 the loop meets this condition at heading 0 alone; the next multiple of
      // 0x4000 would take 64 steps, and there are 20.
      if (heading % 0x4000 == 0) {  // on an axis the plane distance is exact
        EXPECT_LE(AngleDistance(g_trig2Pitch, static_cast<int32_t>(pitch)), 3) << heading << " " << pitch;
      }
      EXPECT_LE(AngleDistance(g_trig2Yaw, static_cast<int32_t>(heading)), 4) << heading << " " << pitch;
      // The distance goes through the radius correction twice, first in the plane and then with z.
      // Each pass may be 0.28% short, 0.56% together, which is just inside the 0.6% allowed.
      EXPECT_NEAR(static_cast<double>(g_trig2PolarDistance), 65535.0, 65535.0 * 0.006);
    }
  }
}

}  // namespace
