#include "port/legacy/crt_random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> Draw(int count) {
  std::vector<int32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(KsCrtRandom_Next());
  return values;
}

// The Windows C runtime's published first draws after srand(1) and
// srand(42); its generator also starts as after a seed of 1.
TEST(CrtRandom, DrawsTheRuntimesSequenceForASeed) {
  KsCrtRandom_Seed(1);
  EXPECT_EQ(Draw(5), (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
  KsCrtRandom_Seed(42);
  EXPECT_EQ(Draw(3), (std::vector<int32_t>{175, 400, 17869}));
}

TEST(CrtRandom, ARestoredStateReplaysTheSameDraws) {
  KsCrtRandom_Seed(0xDEADBEEF);
  Draw(17);
  const uint32_t saved = KsCrtRandom_State();
  const std::vector<int32_t> first = Draw(50);
  KsCrtRandom_SetState(saved);
  EXPECT_EQ(Draw(50), first);
  for (int32_t v : first) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, KS_CRT_RAND_MAX);
  }
}

}  // namespace
