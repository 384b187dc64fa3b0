/*
 * Multiplies float 3-vectors and 3x3 matrices and builds rotation matrices from an axis and an
 * angle. The in-place routines finish their result in locals before writing it back, because each
 * output element depends on inputs that the write would destroy. The functions keep no state
 * between calls.
 */
#include "game98/maths/math3d.h"

#include <cmath>

float Math3D_Dot3(const float u[3], const float v[3]) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

float Math3D_RotateVec3X(const float v[3], const float m[9]) { return m[0] * v[0] + m[3] * v[1] + m[6] * v[2]; }

float Math3D_RotateVec3Y(const float v[3], const float m[9]) { return m[1] * v[0] + m[4] * v[1] + m[7] * v[2]; }

float Math3D_RotateVec3Z(const float v[3], const float m[9]) { return m[2] * v[0] + m[5] * v[1] + m[8] * v[2]; }

void Math3D_RotateVec3(float v[3], const float m[9]) {
  float x = Math3D_RotateVec3X(v, m);
  float y = Math3D_RotateVec3Y(v, m);
  float z = Math3D_RotateVec3Z(v, m);
  // Written only after all three components are known, since each one reads the whole of the old
  // v.
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

void Math3D_MulMatrix3x3(float a[9], const float b[9]) {
  float r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i * 3 + j] = a[i * 3 + 0] * b[0 * 3 + j] + a[i * 3 + 1] * b[1 * 3 + j] + a[i * 3 + 2] * b[2 * 3 + j];
    }
  }
  // Copying last also lets a and b be the same matrix.
  for (int k = 0; k < 9; ++k) a[k] = r[k];
}

void Math3D_MulMatrix3x3T(float a[9], const float b[9]) {
  float r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // b is read down column i, which transposes it; for a pure rotation that is its inverse.
      r[i * 3 + j] = b[0 * 3 + i] * a[0 * 3 + j] + b[1 * 3 + i] * a[1 * 3 + j] + b[2 * 3 + i] * a[2 * 3 + j];
    }
  }
  for (int k = 0; k < 9; ++k) a[k] = r[k];
}

void Math3D_BuildAxisAngleMatrix(float m[9], const Math3DAxisAngle* rotation) {
  const float ax = rotation->ax;
  const float ay = rotation->ay;
  const float az = rotation->az;
  const float c = std::cos(rotation->angle);
  const float s = std::sin(rotation->angle);
  // A quarter turn about z has c = 0, s = 1, k = 1, so m[1] = 1 and m[3] = -1, and (1, 0, 0) turns
  // to (0, 1, 0).
  const float k = 1.0f - c;
  m[0] = k * ax * ax + c;
  m[1] = k * ax * ay + s * az;
  m[2] = k * ax * az - s * ay;
  m[3] = k * ax * ay - s * az;
  m[4] = k * ay * ay + c;
  m[5] = k * ay * az + s * ax;
  m[6] = k * ax * az + s * ay;
  m[7] = k * ay * az - s * ax;
  m[8] = k * az * az + c;
}
