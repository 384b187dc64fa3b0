// Attitude composition: pitch and yaw increments applied to a craft's
// heading, pitch and roll as rotations about the craft's own axes, in
// floating point, and the attitude read back as 16-bit angles (65,536 to a
// turn; pitch 0 straight up, 0x4000 level, 0x8000 straight down).
#pragma once
#include <cstdint>

struct KsAttitude {
  uint16_t heading, pitch, roll;
};

// Rotates every row of the 3 x 3 row-major matrix except row `axis` (0..2)
// about row `axis` (a unit vector) by `angle` radians.
void KsOrientation_RotateLocal(float matrix[9], int32_t axis, float angle);
// Composes `in` with a pitch step and a yaw step (angle units) about the
// attitude's own axes; writes and returns `out` (which may be `in`).
KsAttitude* KsOrientation_ApplyPitchYaw(KsAttitude* out, const KsAttitude* in, int32_t pitchStep, int32_t yawStep);
