// The temporal modes' pure tables: names and parsing, render sizes per
// quality mode, the jitter sequence and the texture mip bias.
#include "ostrel/scene/temporal_modes.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks pure functions that map a mode number from 0 to 4 to its name, render size, mip bias and
// jitter. The tests share no state and can run in any order. Expected values are worked out by
// hand, and outputs start at values no correct result has where a test must tell whether they were
// written.
TEST(TemporalModes, NamesParseExactlyAndBadInputLeavesTheOutputAlone) {
  const char* names[] = {"off", "native_aa", "quality", "balanced", "performance"};
  for (int32_t m = 0; m < 5; ++m) {
    EXPECT_STREQ(OstrelTemporal_ModeName(m), names[m]);
    int32_t parsed = -1;
    EXPECT_EQ(OstrelTemporal_ParseMode(names[m], &parsed), 1);
    EXPECT_EQ(parsed, m);
  }
  EXPECT_STREQ(OstrelTemporal_ModeName(5), "invalid");
  EXPECT_STREQ(OstrelTemporal_ModeName(-1), "invalid");
  // Matching is exact: case, a trailing space and a shortened name each fail. "invalid" fails too,
  // although ModeName returns it, so that text does not survive a round trip.
  for (const char* bad : {"Quality", "quality ", "", "invalid", "perf"}) {
    int32_t parsed = 7;
    EXPECT_EQ(OstrelTemporal_ParseMode(bad, &parsed), 0) << bad;
    EXPECT_EQ(parsed, 7) << bad;
  }
  int32_t parsed = 7;
  EXPECT_EQ(OstrelTemporal_ParseMode(nullptr, &parsed), 0);
  EXPECT_EQ(parsed, 7);
  EXPECT_EQ(OstrelTemporal_ParseMode("balanced", nullptr), 0);
}

// The ratios are 1, 1, 1.5, 1.7 and 2 for modes 0 to 4. Mode 3 gives 1920 / 1.7 = 1129.4, cut to
// 1129, and 1080 / 1.7 = 635.3, cut to 635.
TEST(TemporalModes, RenderSizesDivideTheDisplayByTheModeRatioTruncated) {
  struct Case {
    int32_t mode, w, h;
    int ok;
    int32_t rw, rh;
  } cases[] = {
      {0, 1920, 1080, 1, 1920, 1080}, {1, 1920, 1080, 1, 1920, 1080}, {2, 1920, 1080, 1, 1280, 720},
      {3, 1920, 1080, 1, 1129, 635},  {4, 1920, 1080, 1, 960, 540},   {2, 641, 479, 1, 427, 319},
      {5, 1920, 1080, 0, 0, 0},       {-1, 1920, 1080, 0, 0, 0},      {2, 0, 1080, 0, 0, 0},
      {0, 1920, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t rw = 0, rh = 0;
    EXPECT_EQ(OstrelTemporal_GetRenderResolution(c.mode, c.w, c.h, &rw, &rh), c.ok) << c.mode << " " << c.w;
    if (c.ok) {
      EXPECT_EQ(rw, c.rw) << c.mode;
      EXPECT_EQ(rh, c.rh) << c.mode;
    }
  }
  int32_t rw = 0;
  EXPECT_EQ(OstrelTemporal_GetRenderResolution(2, 1920, 1080, &rw, nullptr), 0);
}

// The bias is log2(render width / display width) - 1, so 1280 / 1920 gives -0.585 - 1 = -1.585,
// and equal widths still give -1.
TEST(TemporalModes, MipBiasFollowsTheRenderScaleLessOne) {
  EXPECT_FLOAT_EQ(OstrelTemporal_GetMipLodBias(1, 1920, 1920), -1.0f);
  EXPECT_FLOAT_EQ(OstrelTemporal_GetMipLodBias(4, 960, 1920), -2.0f);
  EXPECT_NEAR(OstrelTemporal_GetMipLodBias(2, 1280, 1920), -1.585f, 1e-3f);
  EXPECT_EQ(OstrelTemporal_GetMipLodBias(0, 960, 1920), 0.0f) << "mode 0 draws at output size";
  // The formula alone would give about -0.94 here, so the 0 comes from a separate check.
  EXPECT_EQ(OstrelTemporal_GetMipLodBias(2, 2000, 1920), 0.0f) << "render wider than the display";
  EXPECT_EQ(OstrelTemporal_GetMipLodBias(2, 0, 1920), 0.0f);
  EXPECT_EQ(OstrelTemporal_GetMipLodBias(5, 960, 1920), 0.0f);
}

TEST(TemporalModes, JitterWalksHaltonTwoThreeAndRepeatsAfterItsPhases) {
  // Quality at 1920 wide: 1.5^2 x 8 = 18 phases.
  EXPECT_EQ(OstrelTemporal_JitterPhaseCount(1280, 1920), 18);
  EXPECT_EQ(OstrelTemporal_JitterPhaseCount(1920, 1920), 8);
  // Half the width means a ratio of 2, and 2 squared times 8 is 32.
  EXPECT_EQ(OstrelTemporal_JitterPhaseCount(960, 1920), 32);
  float x = 9, y = 9;
  // Frame 0 uses Halton index 1, since index 0 would be 0 in both bases. Index 1 gives 1/2 and
  // 1/3, each then moved down by 0.5.
  ASSERT_EQ(OstrelTemporal_GetJitter(0, 1280, 1920, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_NEAR(y, 1.0f / 3 - 0.5f, 1e-6f);
  float x18 = 9, y18 = 9;
  ASSERT_EQ(OstrelTemporal_GetJitter(18, 1280, 1920, &x18, &y18), 1);
  EXPECT_EQ(x18, x);
  EXPECT_EQ(y18, y);
  // Index 2 (frame 1): 1/4 - 0.5 and 2/3 - 0.5; index 4 (frame 3): 1/8, 4/9.
  ASSERT_EQ(OstrelTemporal_GetJitter(1, 1280, 1920, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, -0.25f);
  EXPECT_NEAR(y, 2.0f / 3 - 0.5f, 1e-6f);
  ASSERT_EQ(OstrelTemporal_GetJitter(3, 1280, 1920, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, 0.125f - 0.5f);
  EXPECT_NEAR(y, 4.0f / 9 - 0.5f, 1e-6f);
  // Every phase lies in [-0.5, 0.5) and the sequence covers both halves.
  float lo = 1, hi = -1;
  for (uint64_t f = 0; f < 18; ++f) {
    ASSERT_EQ(OstrelTemporal_GetJitter(f, 1280, 1920, &x, &y), 1);
    EXPECT_GE(x, -0.5f);
    EXPECT_LT(x, 0.5f);
    EXPECT_GE(y, -0.5f);
    EXPECT_LT(y, 0.5f);
    lo = std::fmin(lo, x), hi = std::fmax(hi, x);
  }
  // Indices 1 to 18 include 16, which gives 1/32 - 0.5 = -0.469, and 15, which gives 15/16 - 0.5 =
  // 0.4375.
  EXPECT_LT(lo, -0.4f);
  EXPECT_GT(hi, 0.4f);
  // A huge frame index wraps by the phase count.
  ASSERT_EQ(OstrelTemporal_GetJitter(18ull * 1000000007ull, 1280, 1920, &x, &y), 1);
  // The frame index exceeds 32 bits. Cut to 32 bits it would land on phase 2 and give 0.25, so the
  // remainder has to be taken in 64 bits.
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_EQ(OstrelTemporal_GetJitter(0, 0, 1920, &x, &y), 0);
  EXPECT_EQ(OstrelTemporal_GetJitter(0, 1280, 0, &x, &y), 0);
  EXPECT_EQ(OstrelTemporal_GetJitter(0, 1280, 1920, nullptr, &y), 0);
  // A ratio of 1/4 gives 8 / 16 = 0.5 phases, which truncates to 0 and leaves nothing to wrap the
  // frame index by.
  EXPECT_EQ(OstrelTemporal_GetJitter(0, 1920 * 4, 1920, &x, &y), 0) << "no phases when rendering 4x larger";
}
