// Finds tones in rendered audio: the amplitude of one frequency (Goertzel
// over a Hann window) and the strongest frequency within a range.
#pragma once
#include <cstddef>
#include <vector>

namespace vantis_test {

// One channel of interleaved stereo frames, from frame `first` for `count` frames.
std::vector<float> ToneChannel(const std::vector<float>& interleaved, int channel, size_t first, size_t count);
// The amplitude a sine of this frequency would need to give the same energy.
double ToneAmplitude(const std::vector<float>& samples, double rate, double frequency);
// The frequency in [low, high] with the greatest amplitude, to about 0.05 Hz.
double DominantFrequency(const std::vector<float>& samples, double rate, double low, double high);
// Distance between two frequencies in cents.
double ToneCents(double measured, double expected);

}  // namespace vantis_test
