/*
 * Checks the 3x3 float matrix routines, whose matrices are nine values stored row by row and whose
 * vectors are rows multiplied from the left. The products overwrite their first argument, so tests
 * work on copies of the constants. Small integers are exact in float and are compared exactly,
 * while the axis-angle results are compared with a double-precision formula within a tolerance.
 */
#include "game98/maths/math3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const float kA[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
// A permutation makes the side of a product visible: on the right it cycles the columns, turning
// row (1, 2, 3) into (3, 1, 2), while its transpose on the left cycles the rows.
const float kCycle[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};  // rows: e1, e2, e0

void ExpectMatrix(const float* got, const float* want, float tolerance) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << k;
}

TEST(Math3D, VectorsAreRowsTimesTheMatrix) {
  const float u[3] = {1, -2, 3};
  const float w[3] = {4, 5, -6};
  EXPECT_EQ(Math3D_Dot3(u, w), 4.0f - 10.0f - 18.0f);
  float v[3] = {1, 0, 0};
  // This form rotates in place. The X, Y and Z forms below leave the vector alone and each return
  // one component, its dot product with a column: 1*1 + 1*4 + 2*7 = 19 for X.
  Math3D_RotateVec3(v, kA);  // picks the first row
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[2], 3.0f);
  const float p[3] = {1, 1, 2};
  EXPECT_EQ(Math3D_RotateVec3X(p, kA), 1.0f + 4.0f + 14.0f);
  EXPECT_EQ(Math3D_RotateVec3Y(p, kA), 2.0f + 5.0f + 16.0f);
  EXPECT_EQ(Math3D_RotateVec3Z(p, kA), 3.0f + 6.0f + 18.0f);
}

TEST(Math3D, MatrixProductsMultiplyOnTheRightOrTransposedOnTheLeft) {
  float a[9];
  std::copy(kA, kA + 9, a);
  Math3D_MulMatrix3x3(a, kCycle);
  const float ab[9] = {3, 1, 2, 6, 4, 5, 9, 7, 8};
  ExpectMatrix(a, ab, 0.0f);
  std::copy(kA, kA + 9, a);
  Math3D_MulMatrix3x3T(a, kCycle);
  const float bta[9] = {7, 8, 9, 1, 2, 3, 4, 5, 6};
  ExpectMatrix(a, bta, 0.0f);
}

TEST(Math3D, AxisAngleMatrixRotatesRowVectorsLikeRodrigues) {
  Math3DAxisAngle quarter_z = {0, 0, 1, static_cast<float>(std::numbers::pi / 2)};
  float m[9];
  Math3D_BuildAxisAngleMatrix(m, &quarter_z);
  // Row vectors turn from x towards y for a positive angle about z; a transposed matrix would give
  // -1 in y.
  float v[3] = {1, 0, 0};
  Math3D_RotateVec3(v, m);
  EXPECT_NEAR(v[0], 0.0f, 1e-6f);
  EXPECT_NEAR(v[1], 1.0f, 1e-6f);
  EXPECT_NEAR(v[2], 0.0f, 1e-6f);

  // The expected formula holds only for a unit axis, hence the division by the length.
  const double n = std::sqrt(1.0 + 4.0 + 9.0);
  Math3DAxisAngle r = {static_cast<float>(1 / n), static_cast<float>(-2 / n), static_cast<float>(3 / n), 0.7f};
  Math3D_BuildAxisAngleMatrix(m, &r);
  // The axis is read back from the floats so that both sides use the same rounded values.
  const double k[3] = {r.ax, r.ay, r.az};
  const double p[3] = {0.3, -1.2, 2.5};
  // v cos t + (k x v) sin t + k (k . v)(1 - cos t)
  double c = std::cos(0.7), s = std::sin(0.7), kv = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
  double cross[3] = {k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]};
  float q[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  Math3D_RotateVec3(q, m);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], p[i] * c + cross[i] * s + k[i] * kv * (1 - c), 1e-5) << i;

  // A rotation's transpose undoes it.
  float back[9];
  std::copy(m, m + 9, back);
  Math3D_MulMatrix3x3T(back, m);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ExpectMatrix(back, identity, 1e-6f);
}

}  // namespace
