/*
 * Computes sines, arctangents and polar conversions on 16-bit angle words, mostly from three
 * integer tables. The arctangent reduces its two magnitudes to a ratio in the first eighth of a
 * turn, and its callers restore the quadrant from the signs. Cartesian to polar runs it twice,
 * first in the x-y plane and then between the planar length and z; the way back is a chain of sine
 * multiplies. Intermediate and final results sit in shared globals that later calls overwrite, so
 * a caller must read them before the next conversion.
 */
#include "game98/maths/trig2.h"

#include <cmath>

#include "game98/maths/math2.h"

// The tables are the game's own values, written out rather than computed so
// that no host's libm can change them. The sine peaks at 65,534 (entries
// 255 and 257 are 65,533), and eleven arctangent entries (65, 92, 93, 136,
// 151, 168, 174, 206, 223, 230, 253) sit one below the nearest value. The
// radius correction is rounded to nearest; the known entries (0-11, 128,
// 192, 256) are checked by the tests.
const uint16_t g_sinTable[513] = {
    0, 402, 804, 1206, 1608, 2010, 2412, 2814, 3216, 3617, 4019, 4420,
    4821, 5222, 5623, 6023, 6424, 6824, 7224, 7623, 8022, 8421, 8820, 9218,
    9616, 10014, 10411, 10808, 11204, 11600, 11996, 12391, 12785, 13180, 13573, 13966,
    14359, 14751, 15143, 15534, 15924, 16314, 16703, 17091, 17479, 17867, 18253, 18639,
    19024, 19409, 19792, 20175, 20557, 20939, 21320, 21699, 22078, 22457, 22834, 23210,
    23586, 23961, 24335, 24708, 25080, 25451, 25821, 26190, 26558, 26925, 27291, 27656,
    28020, 28383, 28745, 29106, 29466, 29824, 30182, 30538, 30893, 31248, 31600, 31952,
    32303, 32652, 33000, 33347, 33692, 34037, 34380, 34721, 35062, 35401, 35738, 36075,
    36410, 36744, 37076, 37407, 37736, 38064, 38391, 38716, 39040, 39362, 39683, 40002,
    40320, 40636, 40951, 41264, 41576, 41886, 42194, 42501, 42806, 43110, 43412, 43713,
    44011, 44308, 44604, 44898, 45190, 45480, 45769, 46056, 46341, 46624, 46906, 47186,
    47464, 47741, 48015, 48288, 48559, 48828, 49095, 49361, 49624, 49886, 50146, 50404,
    50660, 50914, 51166, 51417, 51665, 51911, 52156, 52398, 52639, 52878, 53114, 53349,
    53581, 53812, 54040, 54267, 54491, 54714, 54934, 55152, 55368, 55582, 55794, 56004,
    56212, 56418, 56621, 56823, 57022, 57219, 57414, 57607, 57798, 57986, 58172, 58356,
    58538, 58718, 58896, 59071, 59244, 59415, 59583, 59750, 59914, 60075, 60235, 60392,
    60547, 60700, 60851, 60999, 61145, 61288, 61429, 61568, 61705, 61839, 61971, 62101,
    62228, 62353, 62476, 62596, 62714, 62830, 62943, 63054, 63162, 63268, 63372, 63473,
    63572, 63668, 63763, 63854, 63944, 64031, 64115, 64197, 64277, 64354, 64429, 64501,
    64571, 64639, 64704, 64766, 64827, 64884, 64940, 64993, 65043, 65091, 65137, 65180,
    65220, 65259, 65294, 65328, 65358, 65387, 65413, 65436, 65457, 65476, 65492, 65505,
    65516, 65525, 65531, 65533, 65534, 65533, 65531, 65525, 65516, 65505, 65492, 65476,
    65457, 65436, 65413, 65387, 65358, 65328, 65294, 65259, 65220, 65180, 65137, 65091,
    65043, 64993, 64940, 64884, 64827, 64766, 64704, 64639, 64571, 64501, 64429, 64354,
    64277, 64197, 64115, 64031, 63944, 63854, 63763, 63668, 63572, 63473, 63372, 63268,
    63162, 63054, 62943, 62830, 62714, 62596, 62476, 62353, 62228, 62101, 61971, 61839,
    61705, 61568, 61429, 61288, 61145, 60999, 60851, 60700, 60547, 60392, 60235, 60075,
    59914, 59750, 59583, 59415, 59244, 59071, 58896, 58718, 58538, 58356, 58172, 57986,
    57798, 57607, 57414, 57219, 57022, 56823, 56621, 56418, 56212, 56004, 55794, 55582,
    55368, 55152, 54934, 54714, 54491, 54267, 54040, 53812, 53581, 53349, 53114, 52878,
    52639, 52398, 52156, 51911, 51665, 51417, 51166, 50914, 50660, 50404, 50146, 49886,
    49624, 49361, 49095, 48828, 48559, 48288, 48015, 47741, 47464, 47186, 46906, 46624,
    46341, 46056, 45769, 45480, 45190, 44898, 44604, 44308, 44011, 43713, 43412, 43110,
    42806, 42501, 42194, 41886, 41576, 41264, 40951, 40636, 40320, 40002, 39683, 39362,
    39040, 38716, 38391, 38064, 37736, 37407, 37076, 36744, 36410, 36075, 35738, 35401,
    35062, 34721, 34380, 34037, 33692, 33347, 33000, 32652, 32303, 31952, 31600, 31248,
    30893, 30538, 30182, 29824, 29466, 29106, 28745, 28383, 28020, 27656, 27291, 26925,
    26558, 26190, 25821, 25451, 25080, 24708, 24335, 23961, 23586, 23210, 22834, 22457,
    22078, 21699, 21320, 20939, 20557, 20175, 19792, 19409, 19024, 18639, 18253, 17867,
    17479, 17091, 16703, 16314, 15924, 15534, 15143, 14751, 14359, 13966, 13573, 13180,
    12785, 12391, 11996, 11600, 11204, 10808, 10411, 10014, 9616, 9218, 8820, 8421,
    8022, 7623, 7224, 6824, 6424, 6023, 5623, 5222, 4821, 4420, 4019, 3617,
    3216, 2814, 2412, 2010, 1608, 1206, 804, 402, 0,
};

// Covers ratios 0 to 1 only, an eighth of a turn, ending at 8192 (0x2000). The 257th entry serves
// as the upper neighbour when interpolating from entry 255.
const uint16_t g_trig2ArctanTable[257] = {
    0, 41, 81, 122, 163, 204, 244, 285, 326, 367, 407, 448,
    489, 529, 570, 610, 651, 692, 732, 773, 813, 854, 894, 935,
    975, 1015, 1056, 1096, 1136, 1177, 1217, 1257, 1297, 1337, 1377, 1417,
    1457, 1497, 1537, 1577, 1617, 1656, 1696, 1736, 1775, 1815, 1854, 1894,
    1933, 1973, 2012, 2051, 2090, 2129, 2168, 2207, 2246, 2285, 2324, 2363,
    2401, 2440, 2478, 2517, 2555, 2593, 2632, 2670, 2708, 2746, 2784, 2822,
    2860, 2897, 2935, 2973, 3010, 3047, 3085, 3122, 3159, 3196, 3233, 3270,
    3307, 3344, 3380, 3417, 3453, 3490, 3526, 3562, 3598, 3634, 3670, 3706,
    3742, 3778, 3813, 3849, 3884, 3920, 3955, 3990, 4025, 4060, 4095, 4129,
    4164, 4199, 4233, 4267, 4302, 4336, 4370, 4404, 4438, 4471, 4505, 4539,
    4572, 4605, 4639, 4672, 4705, 4738, 4771, 4803, 4836, 4869, 4901, 4933,
    4966, 4998, 5030, 5062, 5093, 5125, 5157, 5188, 5220, 5251, 5282, 5313,
    5344, 5375, 5406, 5437, 5467, 5498, 5528, 5558, 5589, 5619, 5649, 5679,
    5708, 5738, 5768, 5797, 5826, 5856, 5885, 5914, 5943, 5972, 6000, 6029,
    6057, 6086, 6114, 6142, 6171, 6199, 6226, 6254, 6282, 6310, 6337, 6365,
    6392, 6419, 6446, 6473, 6500, 6527, 6554, 6580, 6607, 6633, 6660, 6686,
    6712, 6738, 6764, 6790, 6815, 6841, 6867, 6892, 6917, 6943, 6968, 6993,
    7018, 7043, 7067, 7092, 7117, 7141, 7166, 7190, 7214, 7238, 7262, 7286,
    7310, 7334, 7358, 7381, 7405, 7428, 7451, 7474, 7498, 7521, 7544, 7566,
    7589, 7612, 7634, 7657, 7679, 7702, 7724, 7746, 7768, 7790, 7812, 7834,
    7856, 7877, 7899, 7920, 7942, 7963, 7984, 8005, 8026, 8047, 8068, 8089,
    8110, 8130, 8151, 8172, 8192,
};

// Indexed by the same ratio as the arctangent table but read without interpolation. The last
// entry, 27146 / 65536, is about 0.4142, the growth from a side of a square to its diagonal.
const uint16_t g_trig2RadiusCorrectionTable[257] = {
    0, 0, 2, 4, 8, 12, 18, 24, 32, 40, 50, 60,
    72, 84, 98, 112, 128, 144, 162, 180, 200, 220, 242, 264,
    287, 312, 337, 363, 391, 419, 448, 479, 510, 542, 575, 610,
    645, 681, 718, 756, 795, 835, 876, 918, 961, 1005, 1050, 1095,
    1142, 1190, 1238, 1288, 1338, 1390, 1442, 1495, 1550, 1605, 1661, 1718,
    1776, 1835, 1895, 1955, 2017, 2080, 2143, 2207, 2273, 2339, 2406, 2474,
    2543, 2612, 2683, 2755, 2827, 2900, 2974, 3050, 3125, 3202, 3280, 3358,
    3438, 3518, 3599, 3681, 3764, 3848, 3932, 4017, 4104, 4191, 4278, 4367,
    4456, 4547, 4638, 4730, 4823, 4916, 5010, 5106, 5202, 5298, 5396, 5494,
    5593, 5693, 5794, 5895, 5998, 6101, 6204, 6309, 6414, 6520, 6627, 6734,
    6843, 6952, 7062, 7172, 7283, 7395, 7508, 7621, 7735, 7850, 7966, 8082,
    8199, 8317, 8435, 8554, 8674, 8794, 8916, 9037, 9160, 9283, 9407, 9531,
    9657, 9782, 9909, 10036, 10164, 10292, 10421, 10551, 10682, 10813, 10944, 11076,
    11209, 11343, 11477, 11612, 11747, 11883, 12020, 12157, 12295, 12433, 12572, 12712,
    12852, 12993, 13134, 13276, 13418, 13561, 13705, 13849, 13994, 14139, 14285, 14432,
    14579, 14726, 14874, 15023, 15172, 15322, 15472, 15622, 15774, 15926, 16078, 16231,
    16384, 16538, 16692, 16847, 17002, 17158, 17315, 17472, 17629, 17787, 17945, 18104,
    18263, 18423, 18583, 18744, 18905, 19067, 19229, 19392, 19555, 19718, 19882, 20047,
    20211, 20377, 20542, 20709, 20875, 21042, 21210, 21378, 21546, 21715, 21884, 22054,
    22224, 22394, 22565, 22736, 22908, 23080, 23253, 23426, 23599, 23773, 23947, 24121,
    24296, 24472, 24647, 24823, 25000, 25177, 25354, 25531, 25709, 25888, 26066, 26245,
    26425, 26604, 26785, 26965, 27146,
};

// Rewritten by each trig2_calcarctan call, so after trig2_ctop it holds the unsigned rise rather
// than the angle in the x-y plane.
uint16_t g_trig2PlaneAngle;
uint16_t g_trig2Yaw;
uint16_t g_trig2Pitch;
uint32_t g_trig2PolarDistance;
// Holds an unsigned 32-bit magnitude in a signed variable; cast it back before doing arithmetic,
// as CorrectedLength does.
int32_t g_trig2MajorAxisMagnitude;
uint16_t g_trig2ArctanAxesSwapped;
uint16_t g_trig2NegativeX;
uint16_t g_trig2NegativeY;
uint16_t trig2_signz;
// The meaning depends on the last writer: trig2_ctop leaves magnitudes here with the signs in the
// separate flags, while trig2_UpdateCartesianOffsets leaves signed offsets.
int32_t trig2_xoffset, trig2_yoffset, trig2_zoffset;
int32_t trig2_rho;
uint16_t trig2_phi, trig2_theta;
int32_t g_moveDeltaX, g_moveDeltaY, g_moveDeltaZ;

namespace {

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Drops the low 6 bits and the half-turn bit, so 0x4000 and 0xC000 both read entry 256, the peak.
// The sign has to come from HalfTurnBit.
uint32_t SinIndex(uint16_t a) { return (static_cast<uint32_t>(a) >> 6) & 0x1ffu; }

uint16_t SinEntry(uint16_t a) { return g_sinTable[SinIndex(a)]; }

// The sine is negative in the second half of the turn, from 0x8000 up.
bool HalfTurnBit(uint16_t a) { return (a & 0x8000u) != 0; }

// Negates in unsigned arithmetic, so a magnitude of 0x80000000 does not overflow.
int32_t Signed(uint32_t magnitude, bool negative) {
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

// v x |sin a| rounded to a word; a negative product rounds one step further
// down than the positive one, as the game's arithmetic shift does.
int16_t WordMult(int16_t v, uint16_t a) {
  // The largest product, 65534 x 32768, stays below 2^31 even after the rounding term is added, so
  // both signed conversions below hold it.
  uint32_t product = static_cast<uint32_t>(SinEntry(a)) * Magnitude(v);
  // At a = 0x4000, v = 100 gives (6553400 + 32768) >> 16 = 100, while v = -100 takes the other
  // path and gives -101. On that path a zero product gives -1.
  if ((v < 0) == HalfTurnBit(a)) return static_cast<int16_t>((product + 0x8000u) >> 16);
  return static_cast<int16_t>(static_cast<int32_t>(0u - product - 0x8000u) >> 16);
}

int32_t DwordMult(int32_t v, uint16_t a) {
  // The sign is put on after the multiply, so opposite inputs give exactly opposite results,
  // unlike WordMult. The result is negative when just one of v and the sine is.
  return Signed(math2_mulfrac(Magnitude(v), SinEntry(a)), (v < 0) != HalfTurnBit(a));
}

double SignedAngleRadians(uint16_t a) {
  // The word is read as signed, so 0xC000 becomes -16384 and the result is about -1.5708.
  return static_cast<double>(static_cast<int16_t>(a)) * (823549.0 / 8589934592.0);
}

// A distance along the major axis grown by the table's correction for the
// index the arctangent used.
uint32_t CorrectedLength(uint16_t index) {
  // Relies on the major axis left by the latest trig2_calcarctan call, so it must run before
  // another call and with the index from that same call.
  uint32_t major = static_cast<uint32_t>(g_trig2MajorAxisMagnitude);
  return major + math2_mulfrac(major, g_trig2RadiusCorrectionTable[index]);
}

}  // namespace

uint16_t trig2_calcsineofangle(uint16_t a) {
  uint32_t i = SinIndex(a);
  uint32_t c = g_sinTable[i];
  // i is at most 511, so the neighbour is at most entry 512, the closing zero of the table.
  uint32_t n = g_sinTable[i + 1];
  // Scales the 6 dropped bits to a 16-bit fraction. For a = 0x20 that is 32768, halfway between 0
  // and 402, giving 201.
  uint32_t f = static_cast<uint32_t>(a & 0x3fu) << 10;
  if (n >= c) return static_cast<uint16_t>(c + (((n - c) * f) >> 16));
  // The falling quarter is handled apart so that the unsigned difference stays positive; a =
  // 0x7FE0 gives 402 - 201 = 201.
  return static_cast<uint16_t>(c - (((c - n) * f) >> 16));
}

int16_t trig2_sinewordmult(int16_t v, uint16_t a) { return WordMult(v, a); }

// Cosine is the sine a quarter turn ahead; the cast wraps the sum, so 0xC000 becomes 0.
int16_t trig2_cosinewordmult(int16_t v, uint16_t a) { return WordMult(v, static_cast<uint16_t>(a + 0x4000u)); }

int32_t trig2_sinedwordmult(int32_t v, uint16_t a) { return DwordMult(v, a); }

int32_t trig2_cosinedwordmult(int32_t v, uint16_t a) { return DwordMult(v, static_cast<uint16_t>(a + 0x4000u)); }

// The cast cuts toward zero and the angle factor is not exact, so a = 0x4000 gives 32766, just
// short of full scale.
int32_t trig2_getsignedsin(uint16_t a) { return static_cast<int32_t>(std::sin(SignedAngleRadians(a)) * 32767.0); }

int32_t trig2_getsignedcos(uint16_t a) { return static_cast<int32_t>(std::cos(SignedAngleRadians(a)) * 32767.0); }

void trig2_calcarctan(int32_t a, int32_t b, uint16_t* angle, uint16_t* index) {
  // The answer for equal magnitudes, 45 degrees and the last table index. It also covers a = b =
  // 0, so the division further down has a nonzero major.
  uint32_t result = 0x2000;
  uint32_t at = 256;
  g_trig2ArctanAxesSwapped = 0;
  if (a == b) {
    g_trig2MajorAxisMagnitude = a;
  } else {
    // Both are magnitudes of up to 32 bits: |INT32_MIN| arrives as
    // INT32_MIN, and a plane distance beyond 2^31 as a negative number.
    uint32_t major = static_cast<uint32_t>(a);
    uint32_t minor = static_cast<uint32_t>(b);
    // Compared as unsigned, so a magnitude with its top bit set counts as large rather than
    // negative.
    if (minor > major) {
      major = static_cast<uint32_t>(b);
      minor = static_cast<uint32_t>(a);
      g_trig2ArctanAxesSwapped = 1;
    }
    g_trig2MajorAxisMagnitude = static_cast<int32_t>(major);
    // minor / major as a 16-bit fraction, divided exactly. Scaling both up
    // into 32 bits and dividing by the major's high half only is exact
    // while the major fits 16 bits (the same quotient as here); above that
    // the truncated divisor let the quotient reach 65,536 near the diagonal
    // and the table index wrap to 0 (0x100FE against 0x100FF read as 40
    // units instead of about 8,192). Here minor < major, so q < 65,536.
    uint32_t q = static_cast<uint32_t>((static_cast<uint64_t>(minor) << 16) / major);
    // The high byte of q picks the entry and the low byte interpolates. For 1 against 3, q =
    // 21845, so at = 85 and the fraction is 21760; between 3344 and 3380 that gives 3344 + 11 =
    // 3355.
    at = q >> 8;
    uint32_t fraction = (q & 0xffu) << 8;
    uint32_t low = g_trig2ArctanTable[at];
    // at is at most 255 because q is below 65,536, so this read stays inside the table.
    uint32_t high = g_trig2ArctanTable[at + 1];
    result = low + ((((high - low) & 0xffffu) * fraction) >> 16);
    // The table measured from the larger axis, which is b here, so the angle is mirrored about 45
    // degrees. For a = 3 and b = 4 the table gives 6712 and the result is 16384 - 6712 = 9672.
    if (g_trig2ArctanAxesSwapped) result = 0x4000u - result;
  }
  g_trig2PlaneAngle = static_cast<uint16_t>(result);
  *angle = static_cast<uint16_t>(result);
  *index = static_cast<uint16_t>(at);
}

int32_t trig2_arctan(int32_t y, int32_t x) {
  g_trig2NegativeY = y < 0;
  g_trig2NegativeX = x < 0;
  uint16_t angle = 0;
  uint16_t index = 0;
  // x goes first because the angle is measured from the first argument's axis.
  trig2_calcarctan(static_cast<int32_t>(Magnitude(x)), static_cast<int32_t>(Magnitude(y)), &angle, &index);
  int32_t result = angle;
  if (y < 0) result = -result;
  // The y sign must already be applied when this mirrors the angle across the y axis. For (-1, -1)
  // the steps are 8192, -8192, then 32768 + 8192 = 40960, which is 225 degrees.
  if (x < 0) result = 0x8000 - result;
  return result;
}

int32_t trig2_ctop(int32_t dx, int32_t dy, int32_t dz) {
  g_trig2NegativeX = dx < 0;
  g_trig2NegativeY = dy < 0;
  trig2_signz = dz < 0;
  trig2_xoffset = static_cast<int32_t>(Magnitude(dx));
  trig2_yoffset = static_cast<int32_t>(Magnitude(dy));
  trig2_zoffset = static_cast<int32_t>(Magnitude(dz));

  uint16_t plane = 0;
  uint16_t index = 0;
  trig2_calcarctan(trig2_xoffset, trig2_yoffset, &plane, &index);
  // Must be taken before the second arctangent, which replaces both the major axis and index. For
  // dx = 3000 and dy = 4000 the index is 192 and the correction one quarter, so the length is 4000
  // + 1000 = 5000.
  uint32_t planar = CorrectedLength(index);
  int32_t p = plane;
  if (dy < 0) p = -p;
  // Equals 0x8000 - p once cut to 16 bits, the same mirror as in trig2_arctan.
  if (dx < 0) p = -0x8000 - p;
  // Turns an angle from +x toward +y into a heading from +y toward +x. For dx = -1, dy = 1, p is
  // -40960 and the yaw is 57344 (0xE000), an eighth of a turn short of +y.
  g_trig2Yaw = static_cast<uint16_t>(0x4000 - p);

  uint16_t rise = 0;
  // planar can pass 2^31 and then arrives as a negative number, which trig2_calcarctan reads back
  // as unsigned.
  trig2_calcarctan(static_cast<int32_t>(planar), trig2_zoffset, &rise, &index);
  g_trig2PolarDistance = CorrectedLength(index);
  int32_t elevation = rise;
  if (dz < 0) elevation = -elevation;
  // Straight up has elevation 0x4000 and pitch 0; straight down has -0x4000 and pitch 0x8000.
  g_trig2Pitch = static_cast<uint16_t>(0x4000 - elevation);
  return elevation;
}

void trig2_UpdateCartesianOffsets(void) {
  uint32_t rho = Magnitude(trig2_rho);
  bool rho_negative = trig2_rho < 0;
  // e is the horizontal part, rho x sin(phi). It is negative when just one of rho and the sine is,
  // and that sign carries into x and y below.
  int32_t e = Signed(math2_mulfrac(rho, SinEntry(trig2_phi)), rho_negative != HalfTurnBit(trig2_phi));
  uint32_t e_size = Magnitude(e);
  bool e_negative = e < 0;

  // Stepping back a quarter turn sets the half-turn bit where the cosine is positive: theta = 0
  // gives 0xC000. The bit is therefore the reverse of a sign, which is why x and z are negated on
  // equality and y on inequality.
  uint16_t theta_back = static_cast<uint16_t>(trig2_theta - 0x4000u);
  uint16_t phi_back = static_cast<uint16_t>(trig2_phi - 0x4000u);
  uint32_t x = math2_mulfrac(e_size, SinEntry(static_cast<uint16_t>(trig2_theta + 0x4000u)));
  uint32_t y = math2_mulfrac(e_size, SinEntry(trig2_theta));
  // z comes from rho itself rather than e, since phi is measured from the vertical.
  uint32_t z = math2_mulfrac(rho, SinEntry(static_cast<uint16_t>(trig2_phi + 0x4000u)));
  trig2_xoffset = Signed(x, HalfTurnBit(theta_back) == e_negative);
  trig2_yoffset = Signed(y, e_negative != HalfTurnBit(trig2_theta));
  trig2_zoffset = Signed(z, HalfTurnBit(phi_back) == rho_negative);
}

void trig2_movexyz(uint16_t distance, uint16_t heading, uint16_t pitch) {
  trig2_rho = distance;
  trig2_phi = pitch;
  // Converts a heading from +y into the angle from +x that the conversion expects. Distance 1000
  // with heading and pitch both 0x4000 gives theta = 0 and a move of about 1000 along +x, with y
  // and z at 0.
  trig2_theta = static_cast<uint16_t>(0x4000u - heading);
  trig2_UpdateCartesianOffsets();
  // Copied out because the trig2 offsets are shared, and trig2_ctop overwrites them with
  // magnitudes.
  g_moveDeltaX = trig2_xoffset;
  g_moveDeltaY = trig2_yoffset;
  g_moveDeltaZ = trig2_zoffset;
}
