/*
 * Lets a test play VOC sounds and read back the bytes that come out. CreateDigital must come
 * first, then StartVoc; each NextFrame ticks the clock once and pulls the resulting frame through
 * the output mix.
 */
#include "sonary/digital/digital_fixture.h"

#include <gtest/gtest.h>

#include "sonary/core/wave.h"
#include "sonary/digital/digital.h"
#include "sonary/digital/wave_renderer.h"

namespace vantis_test {

void DigitalTest::SetUp() { SnDigital_Bind(); }

void DigitalTest::CreateDigital(int mix_count) {
  settings.wave_mix_count = mix_count;
  Create(1, RecordingOptions{.render = false});
}

int32_t DigitalTest::StartVoc(SonarySoundId sound, const std::vector<uint8_t>& bytes, int32_t priority, int32_t flags) {
  SonarySoundAdd(sound, bytes);
  return sonary_start_wave(instance, sound, priority, flags);
}

WaveFrameBytes DigitalTest::NextFrame() {
  int32_t before = SnWaveRenderer_FillCount();
  Tick(1);
  EXPECT_EQ(SnWaveRenderer_FillCount(), before + 1) << "the tick made no wave frame";
  int32_t ratio = SnWaveRenderer_UpsampleRatio();
  std::vector<float> mix(2 * SN_WAVE_FRAME_SAMPLES * ratio);
  sonary_mix_f32(instance, mix.data(), SN_WAVE_FRAME_SAMPLES * ratio);
  WaveFrameBytes frame;
  // Keeps the first of every `ratio` output frames and turns its floats back into unsigned bytes:
  // 0.5625 x 128 + 128 = 200, and silence gives 128.
  for (int i = 0; i < SN_WAVE_FRAME_SAMPLES; ++i) {
    frame.left.push_back((int)(mix[2 * i * ratio] * 128.0f) + 128);
    frame.right.push_back((int)(mix[2 * i * ratio + 1] * 128.0f) + 128);
  }
  return frame;
}

bool DigitalTest::Playing(SonarySoundId sound) { return SnWave_IsPlaying(instance, sound) == 1; }

}  // namespace vantis_test
