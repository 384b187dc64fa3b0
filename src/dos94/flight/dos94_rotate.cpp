/*
 * Provides Q15 arithmetic on 16-bit angles (0x4000 is a quarter turn) and uses it to turn single
 * parts of a craft. A turn first saves the block's matrix and origin, then mixes two matrix
 * columns and, for parts hinged away from the model origin, moves the origin too. The caller draws
 * the part and restores the block before the next turn, since there is one saved copy.
 */
#include "dos94/flight/dos94_rotate.h"

#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "game98/maths/trig2.h"

namespace {

// One level deep: a second turn before the restore would save the already turned matrix and lose
// the first.
Dos94Matrix savedMatrix;
int32_t savedOrigin[3];

// Sums of products in 32 bits: the wider sum taken modulo 2^32.
int32_t Wrap(int64_t sum) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum))); }

// The halved table sine: bit 0 survives only when bits 0 and 1 were set.
int16_t Halve(uint16_t v) {
  // 6 gives 2 while 7 gives 3. The largest result is 0x7FFF, so negating it fits 16 bits.
  uint16_t h = v >> 1;
  if (!(v & 1)) h &= static_cast<uint16_t>(~1u);
  return static_cast<int16_t>(h);
}

void Save(const Dos94TransformBlock* block) {
  std::memcpy(savedMatrix, block->matrix, sizeof savedMatrix);
  std::memcpy(savedOrigin, block->eye, sizeof savedOrigin);
}

// About model y: each row (Mx, My, Mz) -> (sat(Mx cs - Mz sn), My, sat(Mx sn + Mz cs)).
void AboutY(Dos94TransformBlock* block, int16_t cs, int16_t sn) {
  for (auto& row : block->matrix) {
    // Both columns are copied first, because row[0] is overwritten before row[2] is formed.
    const int32_t x = row[0], z = row[2];
    row[0] = Dos94_Q15Saturate(Wrap(int64_t{x} * cs - int64_t{z} * sn));
    row[2] = Dos94_Q15Saturate(Wrap(int64_t{x} * sn + int64_t{z} * cs));
  }
}

void AboutZ(Dos94TransformBlock* block, int16_t cs, int16_t sn) {
  for (auto& row : block->matrix) {
    const int32_t x = row[0], y = row[1];
    row[0] = Dos94_Q15Saturate(Wrap(int64_t{x} * cs - int64_t{y} * sn));
    row[1] = Dos94_Q15Saturate(Wrap(int64_t{x} * sn + int64_t{y} * cs));
  }
}

int16_t N(int64_t sum) { return Dos94_Q15Narrow(Wrap(sum)); }

// Moves the origin by the model vector (a, 0, b), with the matrix as it is.
void TranslatePivot(Dos94TransformBlock* block, int16_t a, int16_t b) {
  const Dos94Matrix& m = block->matrix;
  for (int r = 0; r < 3; ++r) {
    // The step uses the matrix as it stands, so this must run before the part is turned. It rounds
    // down: against an entry of 0x7FFF, 170 gives 169 and -170 gives -170.
    const int16_t step = N(int64_t{a} * m[r][0] + int64_t{b} * m[r][2]);
    block->eye[r] = static_cast<int32_t>(static_cast<uint32_t>(block->eye[r]) + static_cast<uint32_t>(int32_t{step}));
  }
}

}  // namespace

int16_t Dos94_trig2_getsignedsin(uint16_t angle) {
  const int16_t v = Halve(trig2_calcsineofangle(angle));
  return angle & 0x8000 ? static_cast<int16_t>(-v) : v;
}

// The sum wraps at 16 bits, so 0xC000 reads the sine of 0.
int16_t Dos94_trig2_getsignedcos(uint16_t angle) { return Dos94_trig2_getsignedsin(static_cast<uint16_t>(angle + 0x4000)); }

int16_t Dos94_Q15Saturate(int32_t sum) {
  int32_t high = sum >> 16;
  // Clamping the high half keeps 1.0 from turning negative: the sum 0x40000000 gives 0x7FFE.
  // Results stay within -32766..32767.
  if (high > 0x3FFF) high = 0x3FFF;
  if (high < -0x3FFF) high = -0x3FFF;
  return static_cast<int16_t>(high * 2 + ((static_cast<uint32_t>(sum) >> 15) & 1));
}

// Nothing is clamped here: the sum 0x40000000 would give -32768, so callers must keep their
// results within 16 bits.
int16_t Dos94_Q15Narrow(int32_t sum) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(sum >> 15))); }

int16_t Dos94_math2_dot2Q15(int16_t a, int16_t b, int16_t c, int16_t d) {
  return Dos94_Q15Saturate(Wrap(int64_t{a} * c + int64_t{b} * d));
}

int16_t Dos94_math2_dot3Q15(const int16_t u[3], const int16_t v[3]) {
  // The sum wraps to 32 bits before it is clamped, so the vectors should be about unit length;
  // three products near 1.0 would already change sign.
  return Dos94_Q15Saturate(Wrap(int64_t{u[0]} * v[0] + int64_t{u[1]} * v[1] + int64_t{u[2]} * v[2]));
}

void Dos94_FVIEW_tessfoldrotation(Dos94TransformBlock* block, uint16_t angle) {
  if (!block) return;
  Save(block);
  AboutY(block, Dos94_trig2_getsignedcos(angle), Dos94_trig2_getsignedsin(angle));
}

void Dos94_FVIEW_corvettegunrotation(Dos94TransformBlock* block, uint16_t angle) {
  if (!block) return;
  Save(block);
  AboutZ(block, Dos94_trig2_getsignedcos(angle), Dos94_trig2_getsignedsin(angle));
}

void Dos94_FVIEW_dorvanrotation(Dos94TransformBlock* block, uint16_t angle, int component) {
  if (!block) return;
  // Saved even for angle 0, so that the restore after an unturned part puts back this block and
  // not an older one.
  Save(block);
  const bool v93 = Dos94Assets_Version() == 2;
  // q is m + 170, the distance in z from the main hinge at x = 0, z = 170 to the outer hinges at z
  // = -m.
  const int32_t m = v93 ? 53 : 50, q = v93 ? 223 : 220;
  // At a quarter turn exact values stand in for the table; at no turn the
  // part does not move (the table's cosine of 0 is just below 1.0, which
  // would shift the part by a unit and shrink its matrix).
  if (angle == 0) return;
  if (angle == 0x4000) {
    // These are the general formulas below with cosine 0 and sine 1: for m = 50, r = -50 - 42 =
    // -92 and t = 42 - 220 = -178, which gives the shift (-178, 92 + 170 = 262).
    if (component == 5) {
      TranslatePivot(block, static_cast<int16_t>(v93 ? -181 : -178), static_cast<int16_t>(v93 ? 265 : 262));
    } else if (component == 4) {
      TranslatePivot(block, static_cast<int16_t>(v93 ? -181 : -178), static_cast<int16_t>(v93 ? 75 : 78));
      for (auto& row : block->matrix) {
        row[0] = static_cast<int16_t>(-row[0]);
        row[2] = static_cast<int16_t>(-row[2]);
      }
    } else {
      TranslatePivot(block, -170, 170);
      for (auto& row : block->matrix) {
        const int16_t x = row[0], z = row[2];
        row[0] = static_cast<int16_t>(-z);
        row[2] = x;
      }
    }
    return;
  }
  const int16_t cs = Dos94_trig2_getsignedcos(angle), sn = Dos94_trig2_getsignedsin(angle);
  if (component == 5 || component == 4) {
    // Parts 5 and 4 follow their hinges, at x = -42 and x = 42, as the main part swings. Part 5 is
    // only moved and keeps its direction; part 4 also turns, by twice the angle.
    const int16_t r = component == 5 ? static_cast<int16_t>(N(int64_t{42} * cs - int64_t{m} * sn) - 42)
                                     : static_cast<int16_t>(N(int64_t{-42} * cs + int64_t{m} * sn) + 42);
    const int16_t t = static_cast<int16_t>(N(int64_t{m} * cs + int64_t{42} * sn) - q);
    TranslatePivot(block, N(int64_t{r} * cs + int64_t{t} * sn),
                   static_cast<int16_t>(N(int64_t{t} * cs - int64_t{r} * sn) + 170));
    if (component == 4) {
      const uint16_t twice = static_cast<uint16_t>(angle * 2u);
      AboutY(block, Dos94_trig2_getsignedcos(twice), Dos94_trig2_getsignedsin(twice));
    }
    return;
  }
  // The shift holds the hinge at x = 0, z = 170 still while the part turns about it.
  TranslatePivot(block, N(int64_t{-170} * sn), static_cast<int16_t>(N(int64_t{-170} * cs) + 170));
  AboutY(block, cs, sn);
}

void Dos94_FVIEW_restorerotation(Dos94TransformBlock* block) {
  if (!block) return;
  std::memcpy(block->matrix, savedMatrix, sizeof savedMatrix);
  std::memcpy(block->eye, savedOrigin, sizeof savedOrigin);
}
