// The scene renderer's float vector and matrix routines: 3-vectors of
// floats and 3x3 matrices of nine floats stored row by row, used with row
// vectors (v' = v x M).
#pragma once

struct Math3DAxisAngle {
  float ax, ay, az;  // unit axis
  float angle;       // radians
};

float Math3D_Dot3(const float u[3], const float v[3]);
// v = v x M in place.
void Math3D_RotateVec3(float v[3], const float m[9]);
// One component of v x M.
float Math3D_RotateVec3X(const float v[3], const float m[9]);
float Math3D_RotateVec3Y(const float v[3], const float m[9]);
float Math3D_RotateVec3Z(const float v[3], const float m[9]);
// A = A x B in place.
void Math3D_MulMatrix3x3(float a[9], const float b[9]);
// A = transpose(B) x A in place.
void Math3D_MulMatrix3x3T(float a[9], const float b[9]);
// The rotation about the axis by the angle, for row vectors.
void Math3D_BuildAxisAngleMatrix(float m[9], const Math3DAxisAngle* rotation);
