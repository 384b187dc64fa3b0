// A music-system instance with the digital side bound, whose wave frames a
// test reads back through the output mix (the back end renders silence).
#pragma once
#include <cstdint>
#include <vector>

#include "sonary/sonary_fixture.h"

namespace vantis_test {

// One wave frame as the output thread hears it: 512 left and right bytes.
struct WaveFrameBytes {
  std::vector<int> left, right;
};

class DigitalTest : public SonaryTest {
 protected:
  void SetUp() override;
  // Creates the instance with a silent back end and `mix_count` tracks.
  void CreateDigital(int mix_count = 1);
  // Adds a sound to the host and starts it; the start's result.
  int32_t StartVoc(SonarySoundId sound, const std::vector<uint8_t>& bytes, int32_t priority = 64, int32_t flags = 0);
  // Runs one clock tick and reads the wave frame it produced from the output mix.
  WaveFrameBytes NextFrame();
  bool Playing(SonarySoundId sound);
};

}  // namespace vantis_test
