/*
 * Compares the signed sine, the Q15 dot products and the part rotations with results worked out
 * here independently. ModelSat supplies the expected dot products, while RandomBlock and Half
 * supply the transform blocks that the rotations change in place. A rotation rewrites the block's
 * matrix and, for the dorvan, may move its eye; a restore must follow before the next turn of that
 * block. The selected edition is shared state that outlives a test, so the fixture puts edition 0
 * back.
 */
#include "dos94/flight/dos94_rotate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "dos94/flight/dos94_assets.h"
#include "game98/maths/trig2.h"

namespace {

// The saturating rule as a model: the sum taken modulo 2^32, its high half
// (flooring) clamped, doubled, plus bit 15.
int16_t ModelSat(int64_t sum) {
  // Going through unsigned makes the wrap well defined. Three products of -32768 x -32768 add up
  // to 3 x 2^30, which wraps to -2^30, so the model then gives a negative result for a positive
  // sum.
  const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
  int64_t high = static_cast<int64_t>(s) / 65536;
  // Division truncates towards zero, so a negative sum with a remainder needs one less to be
  // floored. For s = -1 the high half becomes -1, and -1 x 2 plus bit 15 gives -1.
  if (s < 0 && s % 65536 != 0) --high;
  if (high > 0x3FFF) high = 0x3FFF;
  if (high < -0x3FFF) high = -0x3FFF;
  return static_cast<int16_t>(high * 2 + ((static_cast<uint32_t>(s) >> 15) & 1));
}

class DosRotations : public ::testing::Test {
 protected:
  void TearDown() override { Dos94Assets_Select(0); }
};

TEST_F(DosRotations, SignedSinesHalveTheSharedTable) {
  for (uint32_t a = 0; a < 65536; ++a) {
    const uint16_t v = trig2_calcsineofangle(static_cast<uint16_t>(a));
    // The halved value keeps its low bit where v is odd and loses it where v is even: 7 gives 3,
    // but 6 gives 2.
    int32_t h = v >> 1;
    if (!(v & 1)) h &= ~1;
    ASSERT_EQ(Dos94_trig2_getsignedsin(static_cast<uint16_t>(a)), a & 0x8000 ? -h : h) << a;
  }
  EXPECT_EQ(Dos94_trig2_getsignedsin(0x4000), 0x7FFE);
  EXPECT_EQ(Dos94_trig2_getsignedsin(0xC000), -Dos94_trig2_getsignedsin(0x4000));
  EXPECT_LT(Dos94_trig2_getsignedcos(0x8000), 0);
  EXPECT_EQ(Dos94_trig2_getsignedcos(0x1234), Dos94_trig2_getsignedsin(0x5234));
}

TEST_F(DosRotations, DotProductsSaturateAsTheModel) {
  // The sum is 0x7FFE0002: its high half is clamped to 0x3FFF and doubled, and bit 15 is clear,
  // hence 0x7FFE and not 0x7FFF.
  EXPECT_EQ(Dos94_math2_dot2Q15(0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF), 0x7FFE);
  std::mt19937 rng(7);
  const int16_t edges[] = {-32768, -32767, -16384, -1, 0, 1, 16384, 32766, 32767};
  for (int i = 0; i < 300000; ++i) {
    int16_t v[6];
    // About one value in four comes from the edge list, so that extremes meet in one product far
    // more often than plain random values would.
    for (int16_t& x : v) x = rng() % 4 ? static_cast<int16_t>(rng()) : edges[rng() % 9];
    const int16_t two = Dos94_math2_dot2Q15(v[0], v[1], v[2], v[3]);
    ASSERT_EQ(two, ModelSat(int64_t{v[0]} * v[2] + int64_t{v[1]} * v[3]));
    ASSERT_GE(two, -0x7FFE);
    const int16_t u[3] = {v[0], v[1], v[2]}, w[3] = {v[3], v[4], v[5]};
    ASSERT_EQ(Dos94_math2_dot3Q15(u, w), ModelSat(int64_t{u[0]} * w[0] + int64_t{u[1]} * w[1] + int64_t{u[2]} * w[2]));
  }
}

Dos94TransformBlock RandomBlock(std::mt19937& rng) {
  Dos94TransformBlock b = {};
  for (auto& row : b.matrix)
    for (int16_t& v : row) v = static_cast<int16_t>(rng());
  for (int32_t& e : b.eye) e = static_cast<int32_t>(rng());
  return b;
}

TEST_F(DosRotations, EveryTurnIsUndoneByTheRestore) {
  std::mt19937 rng(11);
  for (int32_t edition : {0, 2}) {
    Dos94Assets_Select(edition);
    for (int i = 0; i < 20000; ++i) {
      const Dos94TransformBlock before = RandomBlock(rng);
      Dos94TransformBlock b = before;
      // The exact quarter turn comes up on every seventh pass. As 7 and 3 share no factor, all
      // three rotations below get it.
      const uint16_t angle = i % 7 == 0 ? 0x4000 : static_cast<uint16_t>(rng());
      switch (i % 3) {
        case 0: Dos94_FVIEW_tessfoldrotation(&b, angle); break;
        case 1: Dos94_FVIEW_corvettegunrotation(&b, angle); break;
        default: Dos94_FVIEW_dorvanrotation(&b, angle, 3 + static_cast<int>(rng() % 3)); break;
      }
      // The restore receives neither angle nor component, so it depends on what the turn just
      // before it left behind. The comparison is bytewise: a result that is off by one rounding
      // step fails.
      Dos94_FVIEW_restorerotation(&b);
      ASSERT_EQ(std::memcmp(&b, &before, sizeof b), 0) << i;
    }
  }
}

// A block whose matrix is half the identity: a model vector (a, 0, b) moves
// the origin by exactly (a / 2, 0, b / 2).
Dos94TransformBlock Half(void) {
  Dos94TransformBlock b = {};
  for (int i = 0; i < 3; ++i) b.matrix[i][i] = 0x4000;
  b.eye[0] = 1000, b.eye[1] = 2000, b.eye[2] = 3000;
  return b;
}

TEST_F(DosRotations, QuarterTurnsOfTheDorvanUseExactValues) {
  struct Case {
    int32_t edition;
    int component;
    int32_t move[2];  // model x and z
  };
  // Worked for edition 2, component 5: eye x becomes 1000 + (-181 >> 1) = 909 and eye z becomes
  // 3000 + (265 >> 1) = 3132.
  const Case cases[] = {{0, 5, {-178, 262}}, {2, 5, {-181, 265}}, {0, 4, {-178, 78}},
                        {2, 4, {-181, 75}},  {0, 3, {-170, 170}}, {2, 6, {-170, 170}}};
  for (const Case& c : cases) {
    Dos94Assets_Select(c.edition);
    Dos94TransformBlock b = Half();
    Dos94_FVIEW_dorvanrotation(&b, 0x4000, c.component);
    EXPECT_EQ(b.eye[0], 1000 + (c.move[0] >> 1)) << c.component;  // narrowed: floored
    EXPECT_EQ(b.eye[1], 2000);
    EXPECT_EQ(b.eye[2], 3000 + (c.move[1] >> 1)) << c.component;
    if (c.component == 5) {
      EXPECT_EQ(b.matrix[0][0], 0x4000) << "the part keeps its attitude";
    } else if (c.component == 4) {
      // This component turns by twice the angle passed in, so a quarter turn negates the x and z
      // diagonal entries and leaves y alone.
      EXPECT_EQ(b.matrix[0][0], -0x4000) << "a half turn";
      EXPECT_EQ(b.matrix[2][2], -0x4000);
      EXPECT_EQ(b.matrix[1][1], 0x4000);
    } else {
      // (Mx, My, Mz) -> (-Mz, My, Mx)
      EXPECT_EQ(b.matrix[0][2], 0x4000);
      EXPECT_EQ(b.matrix[2][0], -0x4000);
      EXPECT_EQ(b.matrix[0][0], 0);
    }
    // The table just short of the quarter turn lands by the exact values.
    Dos94TransformBlock near = Half();
    Dos94_FVIEW_dorvanrotation(&near, 0x3FFF, c.component);
    EXPECT_NEAR(near.eye[0], b.eye[0], 2) << c.component;
    EXPECT_NEAR(near.eye[2], b.eye[2], 2) << c.component;
  }
  // No turn, no move.
  const Dos94TransformBlock still = Half();
  for (int component : {3, 4, 5}) {
    Dos94TransformBlock b = Half();
    Dos94_FVIEW_dorvanrotation(&b, 0, component);
    EXPECT_EQ(std::memcmp(&b, &still, sizeof b), 0) << component;
  }
}

TEST_F(DosRotations, TheFoldAndGunTurnAboutTheirAxes) {
  Dos94TransformBlock b = Half();
  Dos94_FVIEW_tessfoldrotation(&b, 0x2000);
  EXPECT_EQ(b.matrix[1][1], 0x4000) << "model y is the fold's axis";
  // 0x2000 is an eighth of a turn, where sine and cosine are equal; both entries come to about
  // 11585.
  EXPECT_NEAR(b.matrix[0][0], 0x4000 * 0.7071, 3);
  EXPECT_NEAR(b.matrix[0][2], 0x4000 * 0.7071, 3);
  const Dos94TransformBlock half = Half();
  EXPECT_EQ(std::memcmp(b.eye, half.eye, sizeof b.eye), 0);
  b = Half();
  Dos94_FVIEW_corvettegunrotation(&b, 0x4000);
  EXPECT_EQ(b.matrix[2][2], 0x4000) << "model z is the gun's axis";
  // The sine peaks at 0x7FFE, just short of one, and 0x4000 times that in Q15 is 0x3FFF, so an
  // exact match can't be expected.
  EXPECT_NEAR(b.matrix[0][1], 0x4000, 2);
  EXPECT_NEAR(b.matrix[1][0], -0x4000, 2);
}

}  // namespace
