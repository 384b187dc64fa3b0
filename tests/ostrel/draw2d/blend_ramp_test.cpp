// The blend ramp's ease toward its target, its snapping and its toggle.
#include "ostrel/draw2d/blend_ramp.h"

#include <gtest/gtest.h>

namespace {

TEST(BlendRamp, EasesTowardTheTargetAndSnapsNearTheEnds) {
  OstrelBlendRamp ramp;
  Ostrel_BlendRampInit(&ramp);
  EXPECT_EQ(ramp.value, 1.0f);
  EXPECT_EQ(ramp.target, 1.0f);
  EXPECT_FLOAT_EQ(ramp.time_constant, 0.32f);
  EXPECT_EQ(Ostrel_BlendRampIsSolid(&ramp), 1);

  struct Step {
    int32_t elapsed_us;
    float target;
    float value;  // after the step
    int solid;
  };
  // One time constant toward 0 leaves e^-1 of the way; then the rest.
  const Step steps[] = {
      {320000, 0.0f, 0.36787944f, 0},
      {0, 0.0f, 0.36787944f, 0},                          // no time, no change
      {-5, 0.0f, 0.36787944f, 0},
      {320000, -3.0f, 0.13533528f, 0},                    // a negative target counts as 0
      {640000, 0.0f, 0.018315639f, 0},
      {320000, 0.0f, 0.0067379470f, 0},
      {100000, 0.0f, 0.0f, 1},                            // 0.0049 would remain: snapped to 0
      {320000, 0.5f, 0.31606028f, 0},                     // a middle target is followed without snapping
      {3200000, 0.5f, 0.49999165f, 0},
      {3200000, 7.0f, 1.0f, 1},                           // clamped to 1, and snapped
  };
  for (const Step& s : steps) {
    Ostrel_BlendRampAdvance(&ramp, s.elapsed_us, s.target);
    EXPECT_NEAR(ramp.value, s.value, 2e-6f) << s.elapsed_us << " toward " << s.target;
    EXPECT_EQ(Ostrel_BlendRampIsSolid(&ramp), s.solid) << s.elapsed_us << " toward " << s.target;
  }
  EXPECT_EQ(ramp.target, 1.0f) << "advancing never changes the stored target";
  EXPECT_EQ(Ostrel_BlendRampToggle(&ramp), 0.0f);
  EXPECT_EQ(Ostrel_BlendRampToggle(&ramp), 1.0f);
  ramp.target = 0.4f;
  EXPECT_EQ(Ostrel_BlendRampToggle(&ramp), 1.0f);
  EXPECT_EQ(Ostrel_BlendRampIsSolid(nullptr), 0);
}

}  // namespace
