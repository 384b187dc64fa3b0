/*
 * Reads the hyperspace streak's length back from the loaded line mesh after each call that starts,
 * grows, shrinks or restores it. The streak functions work on global state, so the fixture loads
 * the models and zeroes the jump's phase and ticks first, and the tests then set those globals to
 * steer the next call.
 */
#include "dos94/flight/dos94_hyperspace.h"

#include <gtest/gtest.h>

#include "dos94/flight/dos94_assets.h"
#include "dos_loaded_models.h"
#include "game98/flight/picture/ks.h"
#include "game98/render/flight_hyperspace_streak.h"
#include "game98/world/flight.h"

namespace {

// The streak on the loaded resident hyperspace-line mesh.
class DosHyperspace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage_.ok());
    ASSERT_EQ(vantis_test::LoadDosModels(storage_, KS_EDITION_94, {}), "");
    g_hyperspaceflag = 0, g_playerHyperspaceElapsedTicks = 0, g_elapsedTicks = 1;
  }
  void TearDown() override {
    Dos94Assets_Select(0);
    g_hyperspaceflag = 0, g_playerHyperspaceElapsedTicks = 0, g_hyperspaceStreakLength = 0;
  }
  vantis_test::DosStorage storage_;
};

TEST_F(DosHyperspace, TheStreakGrowsPastTheSignChangeAndShrinksToFull) {
  Dos94Hyperspace_Init();
  EXPECT_EQ(Dos94Hyperspace_MeshLength(), DOS94_STREAK_DOT);
  EXPECT_EQ(g_hyperspaceStreakLength, DOS94_STREAK_DOT);
  Dos94Hyperspace_Streak(1);  // 32,480 lies around the sign change
  EXPECT_EQ(Dos94Hyperspace_MeshLength(), DOS94_STREAK_FULL);
  // Ten ticks lengthen the streak by 2240, or 224 a tick, and shrinking for the same ten ticks
  // brings it back to full.
  g_elapsedTicks = 10;
  Dos94Hyperspace_Streak(1);
  EXPECT_EQ(Dos94Hyperspace_MeshLength(), DOS94_STREAK_FULL + 2240);
  EXPECT_EQ(g_hyperspaceStreakLength, DOS94_STREAK_FULL + 2240u);
  Dos94Hyperspace_Streak(0);
  EXPECT_EQ(Dos94Hyperspace_MeshLength(), DOS94_STREAK_FULL);
  g_playerHyperspaceElapsedTicks = 1416;
  Dos94Hyperspace_Streak(0);
  EXPECT_EQ(Dos94Hyperspace_MeshLength(), DOS94_STREAK_FULL) << "past the growth the shrinking streak is full";
}

TEST_F(DosHyperspace, ARestoredStreakIsFullWhileTheJumpShowsItFull) {
  struct Case {
    uint8_t phase;
    uint16_t ticks;
    uint16_t length;
  };
  // The pairs straddle the limits: tick 1416 in phase 3 and tick 2123 in phase 5. Elsewhere the
  // mesh must take the stored 40000, a length too large for a signed 16-bit value.
  const Case cases[] = {{4, 0, DOS94_STREAK_FULL},    {3, 1416, DOS94_STREAK_FULL}, {3, 1415, 40000},
                        {5, 2123, DOS94_STREAK_FULL}, {5, 2124, 40000},             {0, 0, 40000}};
  for (const Case& c : cases) {
    g_hyperspaceStreakLength = 40000;
    g_hyperspaceflag = c.phase, g_playerHyperspaceElapsedTicks = c.ticks;
    Dos94Hyperspace_Restore();
    EXPECT_EQ(Dos94Hyperspace_MeshLength(), c.length) << int(c.phase) << " " << c.ticks;
  }
}

}  // namespace
