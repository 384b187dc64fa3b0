/*
 * Applies pitch and yaw steps to an attitude by way of a matrix whose rows are the craft's three
 * axes. The stored angles become rotations from the identity, the steps follow as further turns
 * about the rows, and a quaternion carries the result back to angles. Nothing is kept between
 * calls.
 */
#include "game98/flight/motion/orientation.h"

#include <cmath>

namespace {

constexpr float kRadiansPerUnit = 9.5876727e-5f;  // pi / 32767
constexpr float kUnitsPerRadian = 10430.06f;      // 32767 / pi
constexpr float kHalfPi = 1.57079632679f;

// Wraps into -pi..pi, so -3pi/2 becomes pi/2.
float Normalise(float t) { return std::atan2(std::sin(t), std::cos(t)); }

void Rotate(float m[9], int32_t axis, float angle) {
  if (angle != 0.0f) KsOrientation_RotateLocal(m, axis, angle);
}

int32_t Units(float radians) {
  long units = std::lround(radians * kUnitsPerRadian);
  if (units > 32767) units = 32767;
  if (units < -32767) units = -32767;
  return static_cast<int32_t>(units);
}

}  // namespace

void KsOrientation_RotateLocal(float m[9], int32_t axis, float angle) {
  if (axis < 0 || axis > 2) return;
  const float ux = m[axis * 3], uy = m[axis * 3 + 1], uz = m[axis * 3 + 2];
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  for (int32_t row = 0; row < 3; ++row) {
    if (row == axis) continue;
    float* v = &m[row * 3];
    // The old components are copied because each new one needs all three.
    const float vx = v[0], vy = v[1], vz = v[2];
    const float dot = ux * vx + uy * vy + uz * vz;
    // Rodrigues: v cos t + u (u . v)(1 - cos t) + (u x v) sin t.
    v[0] = c * vx + t * dot * ux + s * (uy * vz - uz * vy);
    v[1] = c * vy + t * dot * uy + s * (uz * vx - ux * vz);
    v[2] = c * vz + t * dot * uz + s * (ux * vy - uy * vx);
  }
}

KsAttitude* KsOrientation_ApplyPitchYaw(KsAttitude* out, const KsAttitude* in, int32_t pitchStep, int32_t yawStep) {
  const float heading = static_cast<int16_t>(in->heading), pitch = static_cast<int16_t>(in->pitch),
              roll = static_cast<int16_t>(in->roll);
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Rotate(m, 1, Normalise(-heading * kRadiansPerUnit));
  Rotate(m, 0, Normalise(-kHalfPi - pitch * kRadiansPerUnit));
  Rotate(m, 2, Normalise(-roll * kRadiansPerUnit));
  // Coming after the attitude, the steps turn about the craft's own axes; yaw goes first, so the
  // pitch step turns about the already yawed row 0.
  Rotate(m, 1, -static_cast<float>(yawStep) * kRadiansPerUnit);
  Rotate(m, 0, static_cast<float>(pitchStep) * kRadiansPerUnit);

  float x, y, z, w;
  // Choosing the branch by trace and largest diagonal keeps the divisor s at about 2 or more.
  const float trace = m[0] + m[4] + m[8];
  if (trace > 0) {
    float s = 2 * std::sqrt(1 + trace);
    w = s / 4, x = (m[5] - m[7]) / s, y = (m[6] - m[2]) / s, z = (m[1] - m[3]) / s;
  } else if (m[0] > m[4] && m[0] > m[8]) {
    float s = 2 * std::sqrt(1 + m[0] - m[4] - m[8]);
    x = s / 4, y = (m[1] + m[3]) / s, z = (m[2] + m[6]) / s, w = (m[5] - m[7]) / s;
  } else if (m[4] > m[8]) {
    float s = 2 * std::sqrt(1 + m[4] - m[0] - m[8]);
    x = (m[1] + m[3]) / s, y = s / 4, z = (m[5] + m[7]) / s, w = (m[6] - m[2]) / s;
  } else {
    float s = 2 * std::sqrt(1 + m[8] - m[0] - m[4]);
    x = (m[2] + m[6]) / s, y = (m[5] + m[7]) / s, z = s / 4, w = (m[1] - m[3]) / s;
  }

  const float rr = 1 - 2 * (x * x + y * y), sn = 2 * (z * x + y * w);
  const float v = std::sqrt(rr * rr + sn * sn);
  const float b = std::atan2(2 * (w * x - y * z), v);
  float a, c;
  // Near vertical, heading and roll turn about the same line and rr and sn are almost zero, so the
  // whole turn goes into c.
  if (v > 1e-5f) {
    a = std::atan2(sn, rr);
    c = std::atan2(2 * (z * w + x * y), 1 - 2 * (x * x + z * z));
  } else {  // straight up or down
    a = 0;
    c = std::atan2(2 * (z * w - x * y), 1 - 2 * (y * y + z * z));
  }
  // Level flight at heading 0 gives a and c near pi; adding 0x8000 brings both back to about 0,
  // while b near 0 gives a pitch of about 0x4000.
  out->heading = static_cast<uint16_t>(Units(Normalise(-a)) + 0x8000);
  out->pitch = static_cast<uint16_t>(-Units(Normalise(-kHalfPi - b)));
  out->roll = static_cast<uint16_t>(Units(Normalise(-c)) + 0x8000);
  return out;
}
