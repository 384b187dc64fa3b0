/*
 * Eases a stored value towards a target by elapsed time, independently of the stored target that
 * the toggle flips.
 */
#include "ostrel/draw2d/blend_ramp.h"

#include <cmath>

void Ostrel_BlendRampInit(OstrelBlendRamp* ramp) {
  if (!ramp) return;
  ramp->value = 1.0f;
  ramp->target = 1.0f;
  ramp->time_constant = 0.32f;
}

float Ostrel_BlendRampToggle(OstrelBlendRamp* ramp) {
  if (!ramp) return 0.0f;
  ramp->target = ramp->target >= 0.5f ? 0.0f : 1.0f;
  return ramp->target;
}

void Ostrel_BlendRampAdvance(OstrelBlendRamp* ramp, int32_t elapsed_us, float target) {
  if (!ramp) return;
  target = !(target > 0.0f) ? 0.0f : (target > 1.0f ? 1.0f : target);  // NaN counts as 0 too
  float dt = (float)elapsed_us * 0.000001f;
  if (!(dt > 0.0f)) return;
  // After one time constant 63% of the gap is closed: 320,000 us takes 0 to about 0.632.
  float value = ramp->value + (target - ramp->value) * (1.0f - std::exp(-dt / ramp->time_constant));
  // Exponential easing only approaches its target, so the last 0.005 is snapped.
  if (target == 0.0f && value < 0.005f) value = 0.0f;
  if (target == 1.0f && value > 0.995f) value = 1.0f;
  ramp->value = value;
}

int Ostrel_BlendRampIsSolid(const OstrelBlendRamp* ramp) {
  return ramp && (ramp->value <= 0.005f || ramp->value >= 0.995f);
}
