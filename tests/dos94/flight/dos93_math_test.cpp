#include "dos94/flight/dos93_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_transform.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Random words of every size: values near the 16-bit boundaries and the
// extremes come up often, where the divides change their path.
class Inputs {
 public:
  explicit Inputs(uint32_t seed) : rng_(seed) {}
  uint32_t U32() {
    const uint32_t v = rng_();
    switch (rng_() % 6) {
      case 0: return v & 0xFFFF;
      case 1: return v & 0xFFFFFF;
      case 2: return (v & 0xFFFF0000u) | (rng_() % 3);
      case 3: return v | 0x80000000u;
      default: return v >> (rng_() % 32);
    }
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int16_t I16() { return static_cast<int16_t>(rng_()); }

 private:
  std::mt19937 rng_;
};

TEST(Dos93Divide, TheStatedCases) {
  struct Case {
    uint32_t a, b, result;
  };
  const Case cases[] = {{10, 4, 2},          {11, 4, 3},     {0xFFFF, 0x10000, 0}, {0x30000, 0, 0x30000},
                        {0x12345678, 0x10000, 0x1234}, {0x12345678, 0x12340001, 1}, {0x1234FFFF, 0x1234FFFF, 1},
                        {7, 1, 7},           {7, 0, 7},      {0x20000, 1, 0x20000}};
  for (const Case& c : cases) EXPECT_EQ(Dos93_math2_divide32u(c.a, c.b), c.result) << std::hex << c.a << " / " << c.b;
}

// The divide rounds to the nearest quotient along every path: below 2^16
// and for 16-bit divisors exactly (a remainder of half the divisor rounds
// down), else within one of the true quotient.
TEST(Dos93Divide, RoundsToTheQuotientOverRandomInputs) {
  Inputs in(17);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t a = in.U32(), b = in.U32();
    const uint32_t r = Dos93_math2_divide32u(a, b);
    if (b == 0) {
      EXPECT_EQ(r, a);
      continue;
    }
    const uint64_t q = a / b, rem = a % b;
    if ((b >> 16) == 0 && b > 1) {
      ASSERT_EQ(r, q + (rem > ((b >> 1) & 0xFFFF) ? 1 : 0)) << a << " / " << b;
    } else if ((b >> 16) != 0 && (a >> 16) == (b >> 16)) {
      ASSERT_EQ(r, a < 0x10000 ? 0u : 1u) << a << " / " << b;
    } else if (a >= 0x10000) {
      const double exact = static_cast<double>(a) / b;
      ASSERT_LE(std::fabs(r - exact), 1.0) << a << " / " << b;
    }
  }
}

// The fixed divide works in 8- or 16-bit digits of the divisor's high part
// and corrects by its low part: near a x 65536 / b, within its digits'
// precision.
TEST(Dos93Divide, TheFixedDivideScalesBy65536) {
  Inputs in(23);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t a = in.U32() | 0x10000, b = in.U32();
    // Below 256 the divisor's high digit is 0 and the digits carry no
    // precision (the original faulted there); those inputs are only run.
    if ((b & 0xFFFF) == 0 || (b >> 16) == 0xFFFF || b < 0x100) {
      Dos93_math2_DivideByFixed16(a, b);
      continue;
    }
    const double exact = static_cast<double>(a) * 65536.0 / b;
    if (exact >= 4294967295.0) continue;
    const uint32_t r = Dos93_math2_DivideByFixed16(a, b);
    // 16-bit digits (a divisor of 2^24 or more) keep 1 part in 4096; with
    // 8-bit digits the quotient's whole part, shifted up a byte, may be one
    // off: 256 more.
    const double tolerance = (b >> 16) >= 0xFF ? exact / 4096 : 258 + exact / 4096;
    ASSERT_LE(std::fabs(r - exact), 2.0 + tolerance) << std::hex << a << " / " << b;
  }
  EXPECT_EQ(Dos93_math2_DivideByFixed16(0x1234, 0x10000), Dos93_math2_divide32u(0x12340000, 0x10000));
  EXPECT_EQ(Dos93_math2_DivideByFixed16(0x50000, 0x30000), 0x50000u / 3);
  EXPECT_EQ(Dos93_math2_DivideByFixed16(0x50000, 0xFFFF0001), 0xFFFFFFFFu);
}

// Each term rounded on its own: within two units of the exact eye depth.
TEST(Dos93Eye, TheRoundedTermsStayByTheExactDepth) {
  Inputs in(29);
  for (int i = 0; i < 100000; ++i) {
    int16_t v[3];
    int32_t p[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = in.I16();
      if (v[k] == -32768) v[k] = -32767;  // |2v| would not fit its 16 bits
      p[k] = in.I32() >> 3;
    }
    const int64_t exact = (int64_t{v[0]} * p[0] + int64_t{v[1]} * p[1] + int64_t{v[2]} * p[2]) >> 15;
    const int32_t r = Dos93_transfm2_geteye(v, p);
    if (exact > INT32_MAX || exact < INT32_MIN) continue;
    ASSERT_LE(std::llabs(int64_t{r} - exact), 2) << v[0] << " " << p[0];
  }
}

TEST(Dos93Arctan, TheStatedCasesAndTheNearestEntry) {
  uint16_t angle = 0, index = 0;
  Dos93_trig2_calcarctan(5, 5, &angle, &index);
  EXPECT_EQ(angle, 8192);
  EXPECT_EQ(index, 256);
  EXPECT_EQ(static_cast<uint16_t>(Dos93_trig2_arctan(0, -100)), 0x8000);
  EXPECT_EQ(static_cast<uint16_t>(Dos93_trig2_arctan(100, 0)), 0x4000);
  const uint64_t polar = Dos93_trig2_ctop(0, 100, 0);
  EXPECT_EQ(polar & 0xFFFF, 0u);
  EXPECT_EQ((polar >> 16) & 0xFFFF, 0x4000u);
  EXPECT_EQ(polar >> 32, 100u);
  // Against the exact angle over random vectors: within one table step (the
  // nearest entry, the index taken from a quotient of 16-bit precision).
  Inputs in(31);
  for (int i = 0; i < 100000; ++i) {
    const int32_t x = in.I32() >> 1, y = in.I32() >> 1;
    if (x == 0 && y == 0) continue;
    const double exact = std::atan2(static_cast<double>(y), static_cast<double>(x)) * 32768.0 / kPi;
    const int32_t got = static_cast<int16_t>(Dos93_trig2_arctan(y, x));
    double diff = std::fmod(got - exact + 98304.0, 65536.0) - 32768.0;
    ASSERT_LE(std::fabs(diff), 33.0) << x << "," << y << ": " << got << " vs " << exact;
  }
}

TEST(Dos93Arctan, PolarDistancesStayByTheLength) {
  Inputs in(37);
  for (int i = 0; i < 50000; ++i) {
    const int32_t x = in.I32() >> 3, y = in.I32() >> 3, z = in.I32() >> 3;
    const double dx = x, dy = y, dz = z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const uint64_t polar = Dos93_trig2_ctop(x, y, z);
    // The nearest table entry for each of the two steps: within 0.3 %.
    ASSERT_LE(std::fabs(static_cast<double>(polar >> 32) - length), 2.0 + length * 0.003) << x << "," << y << "," << z;
  }
}

TEST(Dos93Projection, NearTheExactQuotientAndPastTheFrame) {
  g_flightVpCenterX = 160, g_flightVpCenterY = 95, g_projOffsetY = 0;
  // |x| below 256 at depth 0: 256 x without dividing.
  for (int32_t x : {-255, -1, 0, 1, 255}) EXPECT_EQ(Dos93_TRANSFM2_getscreenx(x, 0), 160 + 256 * x);
  Inputs in(41);
  for (int i = 0; i < 100000; ++i) {
    const int32_t x = in.I32() >> 9;  // below 2^23
    const int32_t z = static_cast<int32_t>(in.U32() % 0xFFFE) + 2;
    const double exact = 256.0 * x / z;
    ASSERT_LE(std::fabs(Dos93_TRANSFM2_getscreenx(x, z) - 160 - exact), 1.0) << x << " / " << z;
    const double ey = 256.0 * x / z * 59578.0 / 65536.0;
    ASSERT_LE(std::fabs(Dos93_TRANSFM2_getscreeny(x, z) - 95 - ey), 1.5) << x << " / " << z;
  }
  // Every input, UB-free.
  for (int i = 0; i < 200000; ++i) {
    Dos93_TRANSFM2_getscreenx(in.I32(), in.I32());
    Dos93_TRANSFM2_getscreeny(in.I32(), in.I32());
    Dos93_math2_DivideByFixed16(in.U32(), in.U32() | 1);
  }
}

}  // namespace
