// Writes a minimal SoundFont 2 file: one preset of one instrument playing one
// looped 16-bit sample of a sine wave, so that a synthesiser loading it sounds
// a known pitch for each key (the root key at the sample's own frequency).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

struct SoundFontTone {
  int program = 0;
  int bank = 0;  // 128 for a drum kit
  int root_key = 69;
  int sample_rate = 44000;
  int period = 100;  // samples per cycle: 440 Hz at the default rate
  int cycles = 16;   // the sample's length; all but the first cycle loop
  int amplitude = 16000;
  std::string name = "Sine";
};

// The frequency at which the tone's root key sounds.
inline double SoundFontToneFrequency(const SoundFontTone& tone) { return (double)tone.sample_rate / tone.period; }

std::vector<uint8_t> SoundFontBytes(const SoundFontTone& tone = {});

}  // namespace vantis_test
