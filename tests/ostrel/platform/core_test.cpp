/*
 * Checks that string copies are cut to fit, cleared by null or skipped at size zero, and that
 * frame deltas stop at a cap.
 */
#include "ostrel/platform/core.h"

#include <gtest/gtest.h>

TEST(CopyString, BoundsAndNulls) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  Ostrel_CopyString(buffer, sizeof buffer, "abcdef");
  EXPECT_STREQ(buffer, "abc");
  Ostrel_CopyString(buffer, sizeof buffer, nullptr);
  EXPECT_STREQ(buffer, "");
  buffer[0] = 'z';
  Ostrel_CopyString(buffer, 0, "q");
  EXPECT_EQ(buffer[0], 'z');
  Ostrel_CopyString(nullptr, 4, "q");
}

TEST(FrameDelta, IsCappedAtAQuarterSecond) {
  // 17667 - 1000 = 16667, below the cap.
  EXPECT_EQ(Ostrel_FrameDelta(1000, 17667), 16667u);
  EXPECT_EQ(Ostrel_FrameDelta(0, 3000000), 250000u);
  EXPECT_EQ(Ostrel_FrameDelta(0, 250000), 250000u);
}
