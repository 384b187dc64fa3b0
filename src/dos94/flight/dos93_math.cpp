#include "dos94/flight/dos93_math.h"

#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"

namespace {

// q rounded up when the remainder passes half the divisor (taken as 16 bits).
uint32_t Round(uint32_t q, uint32_t r, uint32_t m) { return static_cast<uint16_t>(m >> 1) < r ? q + 1 : q; }

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Long division by `digit_bits`-bit digits for a divisor whose high part is
// `high` (bits above the digit) and low part `low`.
uint32_t LongDivide(uint32_t a, uint32_t b, uint32_t digit_bits) {
  const uint32_t mask = (1u << digit_bits) - 1;
  const uint64_t d = (b >> digit_bits) + 1u;
  const uint64_t k = (1u << digit_bits) - (b & mask);
  uint64_t q = 0, x = a;
  do {
    const uint64_t h = x >> digit_bits;
    q += h / d;
    x = (h / d) * k + ((h % d) << digit_bits) + (x & mask);
  } while ((x >> digit_bits) > d);
  if ((x >> digit_bits) == d || x >= (b >> 1)) ++q;
  return static_cast<uint16_t>(q);
}

}  // namespace

uint32_t Dos93_math2_divide32u(uint32_t a, uint32_t b) {
  const uint32_t ah = a >> 16, bh = b >> 16, bl = b & 0xFFFF;
  if (a < 0x10000) {
    if (bh) return 0;
    if (bl <= 1) return a;
    return Round(a / bl, a % bl, bl);
  }
  if (bl == 0) {
    if (b == 0) return a;
    const uint32_t t = (a + 0x8000u) >> 16;  // 32-bit sum: wraps as stated
    if (bh == 1) return t;
    return Round(t / bh, t % bh, bh);
  }
  if (bh == 0) {
    if (bl == 1) return a;
    return Round(a / bl, a % bl, bl);
  }
  if (bh == ah) return 1;
  if (ah < bh) return a >= 0x80000000u || (a >> 15) >= bh ? 1 : 0;
  if (bh >= 0xFF) return LongDivide(a, b, 16);
  if ((b & 0xFF) == 0) {
    const uint32_t t = (a + 0x80u) >> 8, m = b >> 8;
    return Round(t / m, t % m, m);
  }
  return LongDivide(a, b, 8);
}

uint32_t Dos93_math2_DivideByFixed16(uint32_t a, uint32_t b) {
  if (a < 0x10000) return Dos93_math2_divide32u(a << 16, b);
  const uint32_t ah = a >> 16, bh = b >> 16, bl = b & 0xFFFF;
  if (bl == 0) return bh <= 1 ? a : a / bh;
  const bool sixteen = bh >= 0xFF;
  uint64_t d, c;
  if (sixteen) {
    d = bh + 1u;
    if (d == 0x10000) return 0xFFFFFFFFu;
    c = (0x10000u - bl) & 0xFFFF;
  } else if (b & 0xFF) {
    d = (b >> 8) + 1u;
    c = (0x10000u - (bl << 8)) & 0xFFFF;
  } else {
    // A divisor whose low byte is 0: the stated digit (b >> 8) + 1 with a
    // correction of 0x10000 that wraps to 0 in 16 bits would divide by a
    // sixth too much for b = 0x500; its high digit is exact, so it is used
    // as it stands and needs no correction.
    d = b >> 8;
    c = 0;
  }
  uint64_t q = 0, x = a;
  if (ah >= d) {
    q = x / d;
    x = ((q * c) >> 16) + (x % d);
  }
  do {
    // A 16-bit quotient in the original, whose divide faulted when it did not
    // fit (divisors below 256 with dividends of 2^16 or more, which far-off
    // edges reach); the whole quotient is kept, so the loop still converges.
    const uint64_t g = x / d;
    q += g;
    x = ((g * c) >> 16) + (x % d);
  } while (d < x);
  const uint32_t q32 = static_cast<uint32_t>(q);
  if (sixteen) return q32;
  const uint64_t g = ((x << 8) / d) & 0xFF, r = (x << 8) % d;
  const uint32_t rotated = (q32 << 8) | (q32 >> 24);
  const uint32_t result = rotated + static_cast<uint32_t>(g);
  const uint64_t h = (r >> 8) + (((c >> 8) * g) >> 8);
  return h > 0xFF || (d >> 8) < h ? result + 1 : result;
}

int32_t Dos93_transfm2_geteye(const int16_t direction[3], const int32_t offset[3]) {
  uint32_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    const int32_t v = direction[i], p = offset[i];
    const uint64_t m = static_cast<uint16_t>(Magnitude(2 * v));
    const uint32_t term = static_cast<uint32_t>((Magnitude(p) * m + 0x8000u) >> 16);
    sum += (p < 0) != (v < 0) ? 0u - term : term;
  }
  return static_cast<int32_t>(sum);
}

namespace {

// The 1993 quotient of a magnitude by a depth, before the vertical scale.
uint32_t Quotient(uint32_t m, int32_t z) {
  if (z > 0xFFFF) return Dos93_math2_divide32u(m, static_cast<uint32_t>(z >> 8));
  if (m >= 0x1000000u) {
    const uint32_t q = Dos93_math2_divide32u(m, static_cast<uint32_t>(z));
    return q < 0x800000u ? q << 8 : ((q & 0xFFFF) + 0x7F0000u) << 8;
  }
  uint32_t c = m << 8;
  const bool high = (m & 0xFFFF00u) != 0;
  if (!high && z <= 1) return c;
  if (high && (z == 0 || (z & 0xFFFF) == 1)) return c & 0x80000000u ? (c & 0xFFFF) + 0x7FFF0000u : c;
  const uint32_t divisor = static_cast<uint32_t>(z);
  return Round(c / divisor, c % divisor, divisor);
}

}  // namespace

int32_t Dos93_TRANSFM2_getscreenx(int32_t x, int32_t z) {
  const uint32_t c = Quotient(Magnitude(x), z);
  return static_cast<int32_t>(static_cast<uint32_t>(g_flightVpCenterX) + (x < 0 ? 0u - c : c));
}

int32_t Dos93_TRANSFM2_getscreeny(int32_t y, int32_t z) {
  const uint64_t c = Quotient(Magnitude(y), z);
  const uint32_t e = static_cast<uint32_t>((c * 59578u + 0x8000u) >> 16);
  return static_cast<int32_t>(static_cast<uint32_t>(g_flightVpCenterY) + static_cast<uint32_t>(g_projOffsetY) +
                              (y < 0 ? 0u - e : e));
}

uint32_t Dos93_ArctanIndex(uint32_t p, uint32_t q) {
  if (p == q) return 256;
  if (q < 0x10000u) {
    p <<= 16, q <<= 16;
  } else if (q < 0x1000000u) {
    p <<= 8, q <<= 8;
  }
  const uint32_t Q = q >> 16;
  if ((p >> 16) == Q) return 256;
  return ((p / Q) + 128) >> 8;
}

void Dos93_trig2_calcarctan(uint32_t a, uint32_t b, uint16_t* out_angle, uint16_t* out_index) {
  const uint32_t index = Dos93_ArctanIndex(a < b ? a : b, a < b ? b : a);
  const uint16_t e = g_trig2ArctanTable[index];
  if (out_angle) *out_angle = static_cast<uint16_t>(b < a ? 0x4000 - e : e);
  if (out_index) *out_index = static_cast<uint16_t>(index);
}

int32_t Dos93_trig2_arctan(int32_t y, int32_t x) {
  const uint32_t ax = Magnitude(x), ay = Magnitude(y);
  const int32_t e = g_trig2ArctanTable[Dos93_ArctanIndex(ax < ay ? ax : ay, ax < ay ? ay : ax)];
  int32_t c = ax < ay ? 0x4000 - e : e;
  if (y < 0) c = -c;
  return x < 0 ? -c - 0x8000 : c;
}

uint64_t Dos93_trig2_ctop(int32_t x, int32_t y, int32_t z) {
  const uint32_t ax = Magnitude(x), ay = Magnitude(y), az = Magnitude(z);
  const uint32_t major = ax < ay ? ay : ax;
  const uint32_t i = Dos93_ArctanIndex(ax < ay ? ax : ay, major);
  const uint32_t f = static_cast<uint32_t>(major + ((static_cast<uint64_t>(major) * g_trig2RadiusCorrectionTable[i] + 0x8000u) >> 16));
  int32_t a = ax < ay ? 0x4000 - g_trig2ArctanTable[i] : g_trig2ArctanTable[i];
  if (y < 0) a = -a;
  const uint16_t heading = static_cast<uint16_t>(0x4000 - (x < 0 ? -a - 0x8000 : a));
  const uint32_t top = f < az ? az : f;
  const uint32_t j = Dos93_ArctanIndex(f < az ? f : az, top);
  int32_t b = f < az ? 0x4000 - g_trig2ArctanTable[j] : g_trig2ArctanTable[j];
  if (z < 0) b = -b;
  const uint16_t pitch = static_cast<uint16_t>(0x4000 - b);
  const uint32_t distance = static_cast<uint32_t>(top + ((static_cast<uint64_t>(top) * g_trig2RadiusCorrectionTable[j] + 0x8000u) >> 16));
  return heading | static_cast<uint64_t>(pitch) << 16 | static_cast<uint64_t>(distance) << 32;
}
