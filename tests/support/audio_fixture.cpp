/*
 * Brackets each test with the start and shutdown of the mixer, and moves samples between vectors
 * and the mixer's clips and output.
 */
#include "support/audio_fixture.h"

namespace vantis_test {

void OfflineMixer::SetUp() { ASSERT_EQ(Ostrel_AudioInitWithoutDevice(), 1); }
void OfflineMixer::TearDown() { Ostrel_AudioShutdown(); }

std::vector<int16_t> RenderFrames(uint64_t frames) {
  // The non-zero fill lets samples the renderer left unwritten stand out from silence.
  std::vector<int16_t> out(2 * frames, 0x5555);
  EXPECT_EQ(Ostrel_AudioRender(out.data(), frames), 1);
  return out;
}

OstrelAudioClip MakeClip(const std::vector<int16_t>& samples, int32_t channels, int32_t rate) {
  // The length is passed in frames: 6 stereo values make 3.
  return Ostrel_AudioClipCreate(samples.data(), samples.size() / (size_t)channels, rate, channels,
                                OSTREL_AUDIO_FORMAT_S16);
}

OstrelAudioClip MakeConstantClip(int16_t value, uint64_t frames, int32_t channels, int32_t rate) {
  return MakeClip(std::vector<int16_t>(frames * (uint64_t)channels, value), channels, rate);
}

}  // namespace vantis_test
