// A mixer without a device for tests that render its output directly, and
// builders of small clips.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ostrel/audio/audio_mixer.h"

namespace vantis_test {

class OfflineMixer : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Renders frames through the mixer; interleaved left, right.
std::vector<int16_t> RenderFrames(uint64_t frames);

// Signed 16-bit clips from samples (interleaved when stereo) or one repeated value.
OstrelAudioClip MakeClip(const std::vector<int16_t>& samples, int32_t channels = 1, int32_t rate = 48000);
OstrelAudioClip MakeConstantClip(int16_t value, uint64_t frames, int32_t channels = 1, int32_t rate = 48000);

}  // namespace vantis_test
