#include "sonary/digital/wave_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "sonary/digital/digital_fixture.h"
#include "support/voc_writer.h"

namespace vantis_test {
namespace {

class WaveRenderer : public DigitalTest {
 protected:
  // Plays a sound of constant samples hard left, so the ring holds that value.
  void PlayConstant(uint8_t value) {
    ASSERT_EQ(StartVoc(9, VocWriter().Data(VOC_RATE_22K, std::vector<uint8_t>(20000, value)).Terminator().Bytes()), 0);
    ASSERT_EQ(sonary_set_param(instance, 9, SONARY_PARAM_PAN, 0), 0);
  }
  std::vector<float> MixF32(int frames) {
    std::vector<float> out(2 * frames, 0.0f);
    sonary_mix_f32(instance, out.data(), frames);
    return out;
  }
};

TEST_F(WaveRenderer, RatioAndFilterFollowTheOutputRate) {
  struct Case {
    int32_t output_rate, wave_select, sb16;
    int32_t wave_rate, ratio, filter;
    const char* message;  // the ratio message, or null
  } cases[] = {
      {0, 1, 1, 22050, 2, 1, nullptr},
      {0, 0, 1, 11025, 4, 1, nullptr},
      {44100, 1, 0, 22050, 2, 0, nullptr},
      {44100, 1, 1, 22050, 2, 1, nullptr},
      {48000, 1, 1, 22050, 2, 1,
       "WR: outputSampleRate 48000 not an integer multiple of wave rate 22050 -- rounding upsample ratio to 2 "
       "(expect mild pitch drift)"},
      {22050, 1, 1, 22050, 1, 0, nullptr},
      {16000, 1, 1, 22050, 1, 0,
       "WR: outputSampleRate 16000 not an integer multiple of wave rate 22050 -- rounding "
       "upsample ratio to 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output_rate);
    logs.clear();
    settings.output_rate = c.output_rate;
    settings.wave_rate_select = c.wave_select;
    settings.sb16_filter = c.sb16;
    CreateDigital(4);
    EXPECT_EQ(SnWaveRenderer_WaveRate(), c.wave_rate);
    EXPECT_EQ(SnWaveRenderer_UpsampleRatio(), c.ratio);
    EXPECT_EQ(SnWaveRenderer_FilterRequested(), c.filter);
    EXPECT_EQ(Logged("WR: outputSampleRate"), c.message != nullptr);
    if (c.message) {
      EXPECT_TRUE(Logged(c.message));
    }
    EXPECT_TRUE(Logged(c.filter ? "wave-renderer module (SB16 filter)..." : "wave-renderer module..."));
    Destroy();
  }
}

TEST_F(WaveRenderer, FilterHasUnitGainAndKeepsOnlyTheSincsNonZeroTaps) {
  settings.sb16_filter = 1;
  CreateDigital(1);
  float centre = 0.0f;
  int32_t index[63];
  float value[63];
  int32_t count = SnWaveRenderer_FilterTaps(&centre, index, value, 63);
  // At ratio 2 the sinc is zero at every even distance from the centre, and
  // the window is zero at the outermost tap: 31 of the 63 remain.
  EXPECT_EQ(count, 31);
  double gain = centre;
  for (int t = 0; t < count; ++t) {
    EXPECT_EQ((63 - index[t]) % 2, 1) << index[t];
    gain += 2.0 * value[t];
  }
  EXPECT_NEAR(gain, 1.0, 1e-5);
  EXPECT_NEAR(centre, 0.5, 0.01);
}

TEST_F(WaveRenderer, SamplesAreHeldForTheRatioAndFilteredWhenAsked) {
  settings.sb16_filter = 0;
  CreateDigital(1);
  PlayConstant(192);  // 0.5 on the left
  Tick(3);
  std::vector<float> out = MixF32(8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * i + 1], 0.0f);
  }
  // Turned on, the filter starts from a cleared history and settles at unit gain.
  ASSERT_EQ(sonary_set_wave_output_filter(instance, 1), 0);
  out = MixF32(200);
  EXPECT_LT(out[0], 0.1f);
  EXPECT_NEAR(out[2 * 199], 0.5f, 1e-4);
  EXPECT_NEAR(out[2 * 199 + 1], 0.0f, 1e-6);
  ASSERT_EQ(sonary_set_wave_output_filter(instance, 0), 0);
  out = MixF32(2);
  EXPECT_FLOAT_EQ(out[0], 0.5f);

  EXPECT_EQ(sonary_set_wave_output_filter(nullptr, 1), -1);
  EXPECT_EQ(sonary_set_wave_output_filter(instance, 2), -1);
  EXPECT_EQ(SnWaveRenderer_FilterRequested(), 0);
}

// The filtered output over silence, a burst, a lone click and the ring
// running dry, against the filter's sum written out from its taps, bit for bit:
// where the renderer skips the taps over a silent history the output must be
// the same +0 the sum gives, added to the back end's -0.
TEST_F(WaveRenderer, FilteredOutputIsTheTapSumBitForBit) {
  std::vector<uint8_t> sound(1500, 128);
  uint32_t noise = 1;
  for (int i = 0; i < 3000; ++i) {
    noise = noise * 1103515245u + 12345u;
    sound.push_back(i % 7 == 0 ? 128 : (uint8_t)(noise >> 24));
  }
  sound.resize(sound.size() + 2000, 128);
  sound.push_back(255);
  sound.resize(sound.size() + 1000, 128);
  // Ticks, then output frames pulled; the ring runs dry in the 4000-frame pulls.
  const std::pair<int, int> schedule[] = {{1, 1024}, {3, 3072}, {1, 1000}, {2, 3000}, {1, 4000},
                                          {3, 2500}, {2, 4000}, {3, 3500}, {3, 4000}, {0, 700}};
  // The back end's level under the wave output, and whether the filter runs;
  // the output frames pulled.
  auto render = [&](float level, int32_t sb16) {
    settings.sb16_filter = sb16;
    settings.wave_mix_count = 1;
    Create(1, RecordingOptions{.render_level = level});
    EXPECT_EQ(StartVoc(9, VocWriter().Data(VOC_RATE_22K, sound).Terminator().Bytes()), 0);
    std::vector<float> out;
    for (auto [ticks, frames] : schedule) {
      Tick(ticks);
      const std::vector<float> mix = MixF32(frames);
      out.insert(out.end(), mix.begin(), mix.end());
    }
    return out;
  };
  for (int32_t wave_select : {1, 0}) {
    SCOPED_TRACE(wave_select);
    settings.wave_rate_select = wave_select;
    // Unfiltered over a +0 back end: the held samples themselves.
    const std::vector<float> held = render(0.0f, 0);
    Destroy();
    const std::vector<float> filtered = render(-0.0f, 1);
    float centre = 0.0f;
    int32_t index[63];
    float value[63];
    const int32_t taps = SnWaveRenderer_FilterTaps(&centre, index, value, 63);
    Destroy();
    ASSERT_EQ(filtered.size(), held.size());
    std::vector<float> expected(held.size());
    const int frames = (int)held.size() / 2;
    auto x = [&](int frame, int ch) { return frame < 0 ? 0.0f : held[2 * frame + ch]; };
    int sounding = 0, silent = 0;
    for (int n = 0; n < frames; ++n) {
      for (int ch = 0; ch < 2; ++ch) {
        float sum = centre * x(n - 63, ch);
        for (int32_t t = 0; t < taps; ++t) sum += value[t] * (x(n - index[t], ch) + x(n - 126 + index[t], ch));
        expected[2 * n + ch] = -0.0f + sum;
      }
      sounding += held[2 * n] != 0.0f;
      silent += held[2 * n] == 0.0f;
    }
    // The run had sound and long silences (the first pull starts silent).
    EXPECT_GT(sounding, 5000);
    EXPECT_GT(silent, 10000);
    for (int i = 0; i < 2 * frames; ++i)
      ASSERT_EQ(std::memcmp(&filtered[i], &expected[i], sizeof(float)), 0)
          << "sample " << i / 2 << " channel " << i % 2 << ": " << filtered[i] << " against " << expected[i];
  }
}

TEST_F(WaveRenderer, WithoutAnUpsampleTheFilterStaysOff) {
  settings.output_rate = 22050;
  CreateDigital(1);
  EXPECT_EQ(sonary_set_wave_output_filter(instance, 1), 0);
  EXPECT_EQ(SnWaveRenderer_FilterRequested(), 0);
}

TEST_F(WaveRenderer, AnEmptyRingIsSilenceWhileTheBackEndPlays) {
  Create(1);  // the recording back end renders 0.25 everywhere
  std::vector<float> out = MixF32(700);
  for (float x : out) ASSERT_FLOAT_EQ(x, 0.25f);
}

TEST_F(WaveRenderer, MixS16RendersInChunksAndConvertsWithLimits) {
  struct Case {
    float level;
    int16_t sample;
  } cases[] = {{1.0f, 32767}, {1.5f, 32767}, {-1.0f, -32767}, {-1.5f, -32767}, {0.5f, 16383}, {-0.25f, -8191}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Create(1, RecordingOptions{.render_level = c.level});
    std::vector<int16_t> out(2000, 77);
    sonary_mix_s16(instance, out.data(), 1000);
    EXPECT_EQ(journal.render_calls, (std::vector<int>{512, 488}));
    for (int16_t s : out) ASSERT_EQ(s, c.sample);
    Destroy();
  }
  std::vector<int16_t> out(8, 77);
  sonary_mix_s16(nullptr, out.data(), 4);
  EXPECT_EQ(out, std::vector<int16_t>(8, 0));
  sonary_mix_s16(nullptr, nullptr, 4);
  out.assign(8, 77);
  sonary_mix_s16(nullptr, out.data(), 0);
  EXPECT_EQ(out, std::vector<int16_t>(8, 77));
}

}  // namespace
}  // namespace vantis_test
