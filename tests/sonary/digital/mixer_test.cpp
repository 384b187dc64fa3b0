#include "sonary/digital/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sonary/digital/digital_fixture.h"
#include "sonary/digital/wave_renderer.h"

namespace vantis_test {
namespace {

class Mixer : public DigitalTest {};

TEST_F(Mixer, OutputTableIsTheIdentityForOneTrackAndLimitsForMore) {
  CreateDigital(1);
  for (int sum = -128; sum <= 127; ++sum) ASSERT_EQ(SnMixer_Output(sum), sum + 128) << sum;
  EXPECT_EQ(SnMixer_Output(-129), 0);
  EXPECT_EQ(SnMixer_Output(128), 255);
  Destroy();

  for (int count : {4, 16}) {
    SCOPED_TRACE(count);
    CreateDigital(count);
    EXPECT_EQ(SnMixer_Output(0), 128);
    EXPECT_EQ(SnMixer_Output(-1), 127);
    EXPECT_EQ(SnMixer_Output(-128 * count), 0);
    EXPECT_EQ(SnMixer_Output(128 * count - 1), 255);
    for (int x = -128 * count; x < 128 * count - 1; ++x) ASSERT_LE(SnMixer_Output(x), SnMixer_Output(x + 1)) << x;
    for (int x = 0; x < 128 * count; ++x) ASSERT_EQ(SnMixer_Output(-x - 1), 255 - SnMixer_Output(x)) << x;
    // Sums are compressed, never amplified, and quiet ones keep most of their level.
    for (int x = 0; x < 128; ++x) ASSERT_LE(SnMixer_Output(x) - 128, x) << x;
    EXPECT_GE(SnMixer_Output(20) - 128, 15);
    Destroy();
  }
}

TEST_F(Mixer, VolumeCurvesAndPanTableFollowTheirShapes) {
  for (int level = 0; level <= 16; ++level) {
    SCOPED_TRACE(level);
    for (int s = 0; s < 256; ++s) {
      double ideal = (s - 128) * level / 16.0;
      ASSERT_LE(std::fabs(SnMixer_Curve(level, (uint8_t)s) - ideal), 1.5) << s;
      if (s > 0) {
        ASSERT_LE(SnMixer_Curve(level, (uint8_t)(s - 1)), SnMixer_Curve(level, (uint8_t)s)) << s;
      }
    }
    for (int k = 0; k <= 16; ++k)
      ASSERT_EQ(SnMixer_PanRow(level, k), (int)std::floor(level * std::sin(M_PI * k / 32.0) + 0.5)) << k;
  }
  for (int s = 0; s < 256; ++s) {
    EXPECT_EQ(SnMixer_Curve(0, (uint8_t)s), 0);
    EXPECT_EQ(SnMixer_Curve(16, (uint8_t)s), s - 128);
  }
  EXPECT_EQ(SnMixer_Curve(1, 0), -7);
  EXPECT_EQ(SnMixer_Curve(1, 255), 7);
  EXPECT_EQ(SnMixer_Curve(8, 0), -63);
  EXPECT_EQ(SnMixer_Curve(8, 255), 63);
  EXPECT_EQ(SnMixer_PanRow(16, 8), 11);
}

TEST_F(Mixer, SourcesAddIntoTheSumsWithPanDoublingAndFrameEnd) {
  CreateDigital(1);
  std::vector<uint8_t> data(1024);
  std::vector<int16_t> mix(1024, 99);
  SnWaveFrame frame = {data.data(), 1024, 512, 2, 1, mix.data()};
  EXPECT_EQ(SnMixer_audioWriteToDriver(), -1);
  EXPECT_EQ(SnMixer_prepareDigitalOutput(nullptr, mix.data()), -1);
  ASSERT_EQ(SnMixer_prepareDigitalOutput(&frame, mix.data()), 0);
  EXPECT_EQ(mix, std::vector<int16_t>(1024, 0));

  const uint8_t bytes[] = {200, 56, 228};
  // Full rate, hard left at full volume: one output frame per byte, left only.
  SnMixer_audioProcessFrame(bytes, 2, 1, 0, 127, 0);
  EXPECT_EQ(std::vector<int16_t>(mix.begin(), mix.begin() + 4), (std::vector<int16_t>{72, 0, -72, 0}));
  // Half rate, hard right: each byte twice; a second source adds to the first.
  SnMixer_audioProcessFrame(bytes, 2, 0, 1, 127, 127);
  EXPECT_EQ(std::vector<int16_t>(mix.begin(), mix.begin() + 10),
            (std::vector<int16_t>{72, 0, -72, 72, 0, 72, 0, -72, 0, -72}));
  // Only what fits before the frame's end is added.
  SnMixer_audioProcessFrame(bytes, 3, 0, 511, 127, 0);
  EXPECT_EQ(mix[1022], 72);
  EXPECT_EQ(mix[1023], 0);
  // A frame whose stereo flag is not 1 swaps the sides.
  frame.stereo = 0;
  SnMixer_audioProcessFrame(bytes + 2, 1, 1, 5, 127, 0);
  EXPECT_EQ(mix[10], 0);
  EXPECT_EQ(mix[11], 100);
  // Volume 0 adds nothing; count 0 adds nothing.
  SnMixer_audioProcessFrame(bytes, 3, 1, 6, 0, 64);
  SnMixer_audioProcessFrame(bytes, 0, 1, 6, 127, 64);
  EXPECT_EQ(mix[12], 0);
  EXPECT_EQ(mix[13], 0);

  mix[0] = -300;  // beyond the table of one track
  ASSERT_EQ(SnMixer_audioWriteToDriver(), 0);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 128);
  EXPECT_EQ(data[2], 128 - 72);
  EXPECT_EQ(SnMixer_audioWriteToDriver(), -1);  // the frame was handed on
}

}  // namespace
}  // namespace vantis_test
