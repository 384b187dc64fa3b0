/*
 * Measures tones by testing single frequencies instead of computing a whole spectrum. Both
 * measuring functions weight the samples with a Hann window once and run the Goertzel recurrence
 * over the result: the amplitude query for one frequency, the search for a coarse grid and then a
 * fine one. No state is kept between calls.
 */
#include "sonary/tone_probe.h"

#include <algorithm>
#include <cmath>

namespace vantis_test {

std::vector<float> ToneChannel(const std::vector<float>& interleaved, int channel, size_t first, size_t count) {
  std::vector<float> out;
  // A frame counts only if both its samples exist, so a range past the end comes back shorter: 7
  // values yield 3 frames, since frame 3 would need index 7.
  for (size_t i = first; i < first + count && 2 * i + 1 < interleaved.size(); ++i)
    out.push_back(interleaved[2 * i + (size_t)channel]);
  return out;
}

namespace {

const double kPi = std::acos(-1.0);

// The samples under a Hann window, and the window's sum.
std::vector<double> Windowed(const std::vector<float>& samples, double* window_sum) {
  const size_t n = samples.size();
  std::vector<double> out(n);
  *window_sum = 0;
  for (size_t i = 0; i < n; ++i) {
    // Dividing by n - 1 brings the window to zero at both ends: n = 5 gives 0, 0.5, 1, 0.5, 0 with
    // the sum 2.
    double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (double)i / (double)(n - 1));
    *window_sum += w;
    out[i] = samples[i] * w;
  }
  return out;
}

double Goertzel(const std::vector<double>& windowed, double window_sum, double rate, double frequency) {
  const double coefficient = 2.0 * std::cos(2.0 * kPi * frequency / rate);
  double s1 = 0, s2 = 0;
  for (double x : windowed) {
    double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  // Rounding can push the power slightly below zero, hence the clamp. A sine of amplitude A yields
  // a magnitude near A * window_sum / 2, which this scaling turns back into A.
  return 2.0 * std::sqrt(std::max(power, 0.0)) / window_sum;
}

}  // namespace

double ToneAmplitude(const std::vector<float>& samples, double rate, double frequency) {
  if (samples.size() < 2) return 0;
  double window_sum = 0;
  std::vector<double> windowed = Windowed(samples, &window_sum);
  return Goertzel(windowed, window_sum, rate, frequency);
}

double DominantFrequency(const std::vector<float>& samples, double rate, double low, double high) {
  if (samples.size() < 2) return 0;
  double window_sum = 0;
  std::vector<double> windowed = Windowed(samples, &window_sum);
  auto best_in = [&](double from, double to, double step) {
    // Starting at -1 lets the first candidate win even in silence; ties keep the lower frequency.
    double best = from, best_amplitude = -1;
    for (double f = from; f <= to; f += step) {
      double a = Goertzel(windowed, window_sum, rate, f);
      if (a > best_amplitude) {
        best_amplitude = a;
        best = f;
      }
    }
    return best;
  };
  // A Hann window's main lobe spans four bins: a coarse step of one bin
  // cannot miss the peak.
  double bin = rate / (double)samples.size();
  double coarse = best_in(low, high, bin);
  // With 4800 samples at 48000 Hz a bin is 10 Hz, so this pass moves in 0.1 Hz steps across 20 Hz.
  return best_in(coarse - bin, coarse + bin, bin / 100.0);
}

double ToneCents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

}  // namespace vantis_test
