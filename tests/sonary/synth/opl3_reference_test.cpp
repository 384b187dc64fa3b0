// Our FM chip against a cycle-accurate OPL3 core: the one Debian ships in
// libadplug-dev, linked into these tests only as a reference. Both chips
// take the same register writes, and their outputs are compared for level,
// pitch and waveform, over time for envelopes, and by spectrum for the
// drums whose sound comes from the noise generator.
#include <adplug/nemuopl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sonary/synth/opl3.h"

namespace {

constexpr double kRate = SN_OPL3_NATIVE_RATE;
constexpr int kLagLimit = 8;  // both chips apply buffered writes a few samples apart

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

Writes Join(std::initializer_list<Writes> parts) {
  Writes out;
  for (const Writes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The five registers of an operator (0x20, 0x40, 0x60, 0x80, 0xE0) at its offset.
struct Op {
  uint8_t flags, level, attack_decay, sustain_release, wave;
};
Writes Operator(uint16_t offset, const Op& op) {
  return {{(uint16_t)(0x20 + offset), op.flags},
          {(uint16_t)(0x40 + offset), op.level},
          {(uint16_t)(0x60 + offset), op.attack_decay},
          {(uint16_t)(0x80 + offset), op.sustain_release},
          {(uint16_t)(0xE0 + offset), op.wave}};
}
// Channel registers 0xA0 and 0xB0 at the channel's register index (bank bit included).
Writes Key(uint16_t channel, uint32_t fnumber, uint32_t block, bool on = true) {
  return {{(uint16_t)(0xA0 + channel), (uint8_t)(fnumber & 0xFF)},
          {(uint16_t)(0xB0 + channel), (uint8_t)((on ? 0x20 : 0) | block << 2 | fnumber >> 8)}};
}
double Frequency(uint32_t fnumber, uint32_t block, double multiple = 1) {
  return fnumber * std::ldexp(1.0, (int)block) * multiple * kRate / (1 << 20);
}

constexpr Op kSilent = {0x21, 0x3F, 0x00, 0x0F, 0};  // attack rate 0: never sounds
constexpr Op kHeld = {0x21, 0x00, 0xF0, 0x0F, 0};    // full level at once, held while keyed
Op Wave(Op op, uint8_t wave) {
  op.wave = wave;
  return op;
}
Op Level(Op op, uint8_t level) {
  op.level = level;
  return op;
}
Op Flags(Op op, uint8_t flags) {
  op.flags = flags;
  return op;
}

struct Take {
  std::vector<double> ours, reference;
};

// One side of both chips at the native rate: `writes`, then `frames`
// frames, then `later` and `more` frames.
Take Render(const Writes& writes, int frames, int side = 0, const Writes& later = {}, int more = 0) {
  auto chip = std::make_unique<SnOpl3Chip>();
  SnOpl3_Reset(chip.get(), SN_OPL3_NATIVE_RATE);
  CNemuopl reference(SN_OPL3_NATIVE_RATE);
  reference.init();
  Take take;
  auto run = [&](const Writes& batch, int count) {
    for (const auto& [reg, value] : batch) {
      SnOpl3_WriteRegisterBuffered(chip.get(), reg, value);
      reference.write(reg, value);
    }
    std::vector<short> theirs(2 * (size_t)count);
    reference.update(theirs.data(), count);
    for (int i = 0; i < count; ++i) {
      int16_t frame[2];
      SnOpl3_Generate(chip.get(), frame);
      take.ours.push_back(frame[side]);
      take.reference.push_back(theirs[2 * (size_t)i + (size_t)side]);
    }
  };
  run(writes, frames);
  if (more) run(later, more);
  return take;
}

double Correlation(const Take& t, int from, int count, int lag) {
  double ab = 0, aa = 0, bb = 0;
  for (int i = from; i < from + count; ++i) {
    double a = t.ours[i], b = t.reference[i + lag];
    ab += a * b;
    aa += a * a;
    bb += b * b;
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// The lag of the reference that best matches ours, and that correlation.
int Align(const Take& t, int from, int count, double* correlation) {
  int best = 0;
  *correlation = -2;
  for (int lag = -kLagLimit; lag <= kLagLimit; ++lag) {
    double c = Correlation(t, from, count, lag);
    if (c > *correlation) {
      *correlation = c;
      best = lag;
    }
  }
  return best;
}

double LevelDb(const std::vector<double>& s, int from, int count) {
  double energy = 0;
  for (int i = from; i < from + count; ++i) energy += s[i] * s[i];
  return 10 * std::log10(energy / count + 1e-9);
}

// The frequency whose period, taken over a few thousand samples, best
// repeats the signal (autocorrelation peak, placed by a parabola).
double Pitch(const std::vector<double>& s, int from, int count, double expected) {
  double period = kRate / expected;
  int periods = std::max(1, (int)(4000 / period));
  int guess = (int)std::lround(periods * period);
  // The lags tried reach guess + 4 samples past the window: a shorter take
  // would read past its samples, whatever the heap left there.
  if ((size_t)(from + count + guess + 4) > s.size()) {
    ADD_FAILURE() << "a take of " << s.size() << " samples is too short for the pitch from " << from;
    return 0;
  }
  auto at = [&](int lag) {
    double sum = 0;
    for (int i = from; i < from + count; ++i) sum += s[i] * s[i + lag];
    return sum;
  };
  int best = guess;
  for (int lag = guess - 3; lag <= guess + 3; ++lag)
    if (at(lag) > at(best)) best = lag;
  double y0 = at(best - 1), y1 = at(best), y2 = at(best + 1);
  double shift = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
  return periods * kRate / (best + shift);
}

// Power spectrum averaged over half-overlapping Hann windows of 4,096 samples.
constexpr int kFft = 4096;
std::vector<double> Spectrum(const std::vector<double>& s, int from, int count) {
  std::vector<double> power(kFft / 2 + 1, 0.0);
  int windows = 0;
  for (int start = from; start + kFft <= from + count; start += kFft / 2, ++windows) {
    std::vector<std::complex<double>> x(kFft);
    for (int i = 0; i < kFft; ++i) x[i] = s[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / kFft));
    for (int i = 1, j = 0; i < kFft; ++i) {
      int bit = kFft >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(x[i], x[j]);
    }
    for (int length = 2; length <= kFft; length <<= 1) {
      std::complex<double> step = std::polar(1.0, -2 * M_PI / length);
      for (int i = 0; i < kFft; i += length) {
        std::complex<double> w = 1;
        for (int k = 0; k < length / 2; ++k, w *= step) {
          std::complex<double> u = x[i + k], v = x[i + k + length / 2] * w;
          x[i + k] = u + v;
          x[i + k + length / 2] = u - v;
        }
      }
    }
    for (int i = 0; i <= kFft / 2; ++i) power[i] += std::norm(x[i]);
  }
  return power;
}
double BinFrequency(size_t bin) { return bin * kRate / kFft; }
double Centroid(const std::vector<double>& power) {
  double weighted = 0, total = 0;
  for (size_t i = 1; i < power.size(); ++i) {
    weighted += BinFrequency(i) * power[i];
    total += power[i];
  }
  return weighted / total;
}
// Each band's share of the energy.
const std::vector<double> kBandEdges = {0, 1000, 2000, 4000, 8000, 12000, 16000, kRate / 2 + 1};
std::vector<double> BandShares(const std::vector<double>& power) {
  std::vector<double> shares(kBandEdges.size() - 1, 0.0);
  double total = 0;
  for (size_t i = 1; i < power.size(); ++i) {
    total += power[i];
    for (size_t b = 0; b + 1 < kBandEdges.size(); ++b)
      if (BinFrequency(i) >= kBandEdges[b] && BinFrequency(i) < kBandEdges[b + 1]) shares[b] += power[i];
  }
  for (double& share : shares) share /= total;
  return shares;
}

double Cents(double a, double b) { return 1200 * std::log2(a / b); }

// Level, pitch and waveform of a steady tone, from frame `from` for `count` frames.
void ExpectSameTone(const Take& t, int from, int count, double frequency, double min_correlation = 0.99) {
  double correlation = 0;
  int lag = Align(t, from, count, &correlation);
  EXPECT_GT(LevelDb(t.reference, from + lag, count), 40.0) << "the reference is silent";
  EXPECT_NEAR(LevelDb(t.ours, from, count), LevelDb(t.reference, from + lag, count), 0.5);
  EXPECT_NEAR(Cents(Pitch(t.ours, from, count, frequency), Pitch(t.reference, from + lag, count, frequency)), 0.0,
              1.0);
  EXPECT_GE(correlation, min_correlation);
}

}  // namespace

TEST(Opl3Reference, TonesMatchInLevelPitchAndWaveform) {
  const Writes opl3 = {{0x105, 1}};
  const Writes four_op = {{0x105, 1}, {0x104, 1}};
  const double a440 = Frequency(0x244, 4);
  struct Voice {
    std::string name;
    Writes writes;
    double frequency;
    int side;
  };
  std::vector<Voice> voices = {
      {"sine", Join({Operator(0, kSilent), Operator(3, kHeld), {{0xC0, 0x30}}, Key(0, 0x244, 4)}), a440, 0},
      {"FM with feedback",
       Join({Operator(0, Level(kHeld, 0x10)), Operator(3, kHeld), {{0xC0, 0x3A}}, Key(0, 0x244, 4)}), a440, 0},
      {"FM with multiples",
       Join({Operator(0, Flags(Level(kHeld, 0x18), 0x23)), Operator(3, Level(kHeld, 0x04)), {{0xC0, 0x36}},
             Key(0, 0x244, 4)}),
       a440, 0},
      {"additive",
       Join({Operator(0, Flags(Level(kHeld, 0x08), 0x22)), Operator(3, kHeld), {{0xC0, 0x31}}, Key(0, 0x244, 4)}),
       a440, 0},
      {"second bank, left output",
       Join({opl3, Operator(0x100 + 8, kSilent), Operator(0x100 + 11, kHeld), {{0x1C3, 0x10}},
             Key(0x103, 0x1C8, 5)}),
       Frequency(0x1C8, 5), 0},
      {"second bank, right output",
       Join({opl3, Operator(0x100 + 8, kSilent), Operator(0x100 + 11, kHeld), {{0x1C3, 0x20}},
             Key(0x103, 0x1C8, 5)}),
       Frequency(0x1C8, 5), 1},
  };
  for (uint8_t wave = 0; wave < 8; ++wave)
    voices.push_back({"waveform " + std::to_string(wave),
                      Join({opl3, Operator(0, kSilent), Operator(3, Wave(kHeld, wave)), {{0xC0, 0x30}},
                            Key(0, 0x244, 4)}),
                      a440, 0});
  for (uint8_t connection = 0; connection < 4; ++connection)
    voices.push_back({"four operators, connection " + std::to_string(connection),
                      Join({four_op, Operator(0, Level(kHeld, 0x14)), Operator(3, Level(kHeld, 0x18)),
                            Operator(8, Level(kHeld, 0x1C)), Operator(11, kHeld),
                            {{0xC0, (uint8_t)(0x34 | (connection & 1))}, {0xC3, (uint8_t)(0x30 | connection >> 1)}},
                            Key(0, 0x244, 4)}),
                      a440, 0});
  for (const Voice& voice : voices) {
    SCOPED_TRACE(voice.name);
    Take t = Render(voice.writes, 20000, voice.side);
    ExpectSameTone(t, 6000, 10000, voice.frequency);
  }
}

// Attack, decay, sustain and release, key scaling, tremolo and vibrato:
// the level over windows of 1,024 samples, down to about -50 dB.
TEST(Opl3Reference, EnvelopesMatchOverTime) {
  struct Envelope {
    const char* name;
    Op carrier;
    uint32_t fnumber, block;
    uint8_t depths;  // 0xBD bits 7 and 6
    int held;        // frames keyed, then as many released
  };
  const Envelope envelopes[] = {
      {"slow attack and decay", {0x21, 0x00, 0x65, 0x46, 0}, 0x244, 4, 0, 40000},
      {"faster, higher sustain", {0x21, 0x00, 0x97, 0x89, 0}, 0x244, 4, 0, 30000},
      {"percussive", {0x01, 0x00, 0xC4, 0x35, 0}, 0x244, 4, 0, 30000},
      {"key-scaled rates", {0x31, 0x00, 0x44, 0x24, 0}, 0x2AE, 6, 0, 30000},
      {"key-scale level 1.5 dB", {0x21, 0x80, 0xF4, 0x24, 0}, 0x2AE, 6, 0, 20000},
      {"key-scale level 6 dB", {0x21, 0xC8, 0xF4, 0x24, 0}, 0x2AE, 6, 0, 20000},
      {"deep tremolo", {0xA1, 0x00, 0xF0, 0x04, 0}, 0x244, 4, 0xC0, 40000},
      {"shallow tremolo", {0xA1, 0x00, 0xF0, 0x04, 0}, 0x244, 4, 0x00, 40000},
      {"deep vibrato", {0x61, 0x00, 0xF0, 0x04, 0}, 0x244, 4, 0xC0, 40000},
  };
  constexpr int kWindow = 1024;
  for (const Envelope& e : envelopes) {
    SCOPED_TRACE(e.name);
    Writes on = Join({{{0xBD, e.depths}}, Operator(0, kSilent), Operator(3, e.carrier), {{0xC0, 0x30}},
                      Key(0, e.fnumber, e.block)});
    Take t = Render(on, e.held, 0, Key(0, e.fnumber, e.block, false), e.held);
    double correlation = 0;
    int lag = Align(t, kLagLimit, 16384, &correlation);
    int loud = 0;
    for (int at = kLagLimit; at + kWindow + kLagLimit < (int)t.ours.size(); at += kWindow) {
      double ours = LevelDb(t.ours, at, kWindow), theirs = LevelDb(t.reference, at + lag, kWindow);
      if (ours < 20 && theirs < 20) continue;  // both below about -50 dB of full scale
      ++loud;
      EXPECT_NEAR(ours, theirs, 0.5) << "window at " << at;
    }
    EXPECT_GT(loud, 10);
  }
}

// Rhythm mode: the bass drum and the tom are tones; the cymbal is a fixed
// pattern of two operators' phase bits; the snare and the hi-hat mix in the
// noise generator, so only their spectra can agree.
TEST(Opl3Reference, RhythmDrumsMatch) {
  enum Kind { kTone, kPattern, kNoise };
  struct Drum {
    const char* name;
    uint8_t bit;       // of 0xBD
    uint8_t c6;        // channel 6's 0xC0 (the bass drum's connection)
    uint8_t hat_flags, cymbal_flags;  // register 0x20 of operators 13 and 17
    Kind kind;
    double frequency;
  };
  const Drum drums[] = {
      {"bass drum", 0x10, 0x30, 0x21, 0x21, kTone, Frequency(0x157, 2)},
      {"bass drum, carrier alone", 0x10, 0x31, 0x21, 0x21, kTone, Frequency(0x157, 2)},
      {"tom", 0x04, 0x30, 0x21, 0x21, kTone, Frequency(0x157, 3)},
      {"cymbal", 0x02, 0x30, 0x21, 0x21, kPattern, 0},
      {"cymbal, other multiples", 0x02, 0x30, 0x24, 0x27, kPattern, 0},
      {"snare", 0x08, 0x30, 0x21, 0x21, kNoise, 0},
      {"snare, faster hi-hat phase", 0x08, 0x30, 0x24, 0x21, kNoise, 0},
      {"hi-hat", 0x01, 0x30, 0x21, 0x21, kNoise, 0},
      {"hi-hat, other multiples", 0x01, 0x30, 0x24, 0x27, kNoise, 0},
  };
  for (const Drum& d : drums) {
    SCOPED_TRACE(d.name);
    Writes writes = Join({Operator(0x10, kHeld), Operator(0x13, kHeld), Operator(0x11, Flags(kHeld, d.hat_flags)),
                          Operator(0x14, kHeld), Operator(0x12, kHeld), Operator(0x15, Flags(kHeld, d.cymbal_flags)),
                          {{0xC6, d.c6}, {0xC7, 0x30}, {0xC8, 0x30}},
                          Key(6, 0x157, 2, false), Key(7, 0x157, 2, false), Key(8, 0x157, 3, false),
                          {{0xBD, (uint8_t)(0x20 | d.bit)}}});
    Take t = Render(writes, 56000);
    if (d.kind == kTone) {
      ExpectSameTone(t, 8000, 40000, d.frequency);
    } else if (d.kind == kPattern) {
      double correlation = 0;
      int lag = Align(t, 8000, 40000, &correlation);
      EXPECT_NEAR(LevelDb(t.ours, 8000, 40000), LevelDb(t.reference, 8000 + lag, 40000), 0.5);
      EXPECT_GE(correlation, 0.99);
    } else {
      EXPECT_NEAR(LevelDb(t.ours, 8000, 48000), LevelDb(t.reference, 8000, 48000), 0.5);
      std::vector<double> ours = Spectrum(t.ours, 8000, 48000), theirs = Spectrum(t.reference, 8000, 48000);
      EXPECT_NEAR(Centroid(ours) / Centroid(theirs), 1.0, 0.03)
          << "centroid " << Centroid(ours) << " Hz against " << Centroid(theirs) << " Hz";
      std::vector<double> our_bands = BandShares(ours), their_bands = BandShares(theirs);
      for (size_t b = 0; b < our_bands.size(); ++b)
        EXPECT_NEAR(10 * std::log10(our_bands[b] / their_bands[b]), 0.0, 1.0)
            << "band from " << kBandEdges[b] << " Hz";
    }
  }
}
