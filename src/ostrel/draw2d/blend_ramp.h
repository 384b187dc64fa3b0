// A blend ramp: a value between 0 and 1 that follows a target of 0 or 1 with
// an exponential ease, for cross-fading between two pictures.
#pragma once
#include <cstdint>

struct OstrelBlendRamp {
  float value;
  float target;
  float time_constant;  // seconds
};

void Ostrel_BlendRampInit(OstrelBlendRamp* ramp);
// Flips the stored target; returns the new one.
float Ostrel_BlendRampToggle(OstrelBlendRamp* ramp);
// Moves the value toward `target` (clamped to 0 .. 1) over `elapsed_us`; the
// stored target is left alone.
void Ostrel_BlendRampAdvance(OstrelBlendRamp* ramp, int32_t elapsed_us, float target);
// 1 when one picture alone is visible (the value within 0.005 of 0 or 1).
int Ostrel_BlendRampIsSolid(const OstrelBlendRamp* ramp);
