#include "sonary/synth/opl3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr double kNative = SN_OPL3_NATIVE_RATE;
constexpr int32_t kFull = 4084;  // one operator at full level

// The five register values of an operator (0x20, 0x40, 0x60, 0x80, 0xE0).
struct Op {
  uint8_t flags, level, attack_decay, sustain_release, wave;
};

// Loud and steady: attack at once, no decay, held while keyed, release rate 10.
constexpr Op kLoud = {0x21, 0x00, 0xF0, 0x0A, 0x00};
// Never leaves silence: attack rate 0.
constexpr Op kMute = {0x21, 0x00, 0x00, 0x00, 0x00};

Op WithWave(Op op, uint8_t wave) {
  op.wave = wave;
  return op;
}

std::unique_ptr<SnOpl3Chip> NewChip(uint32_t rate = 0) {
  auto chip = std::make_unique<SnOpl3Chip>();
  SnOpl3_Reset(chip.get(), rate);
  return chip;
}

void Opl3Mode(SnOpl3Chip* chip, bool on) { SnOpl3_WriteRegister(chip, 0x105, on ? 1 : 0); }

// Register offset of a channel's modulator (the carrier is 3 higher) and the bank bit.
uint16_t OperatorBase(uint32_t channel) {
  uint32_t i = channel % 9;
  return (uint16_t)((channel / 9) * 0x100 + (i / 3) * 8 + i % 3);
}
uint16_t ChannelBase(uint32_t channel) { return (uint16_t)((channel / 9) * 0x100 + channel % 9); }

void SetOp(SnOpl3Chip* chip, uint16_t offset, const Op& op) {
  SnOpl3_WriteRegister(chip, (uint16_t)(0x20 + offset), op.flags);
  SnOpl3_WriteRegister(chip, (uint16_t)(0x40 + offset), op.level);
  SnOpl3_WriteRegister(chip, (uint16_t)(0x60 + offset), op.attack_decay);
  SnOpl3_WriteRegister(chip, (uint16_t)(0x80 + offset), op.sustain_release);
  SnOpl3_WriteRegister(chip, (uint16_t)(0xE0 + offset), op.wave);
}

// Programs a channel's two operators and its 0xC0 register.
void Program(SnOpl3Chip* chip, uint32_t channel, const Op& mod, const Op& car, uint8_t c0) {
  uint16_t base = OperatorBase(channel);
  SetOp(chip, base, mod);
  SetOp(chip, (uint16_t)(base + 3), car);
  SnOpl3_WriteRegister(chip, (uint16_t)(0xC0 + ChannelBase(channel)), c0);
}

void Key(SnOpl3Chip* chip, uint32_t channel, uint32_t fnumber, uint32_t block, bool on) {
  uint16_t base = ChannelBase(channel);
  SnOpl3_WriteRegister(chip, (uint16_t)(0xA0 + base), (uint8_t)(fnumber & 0xFF));
  SnOpl3_WriteRegister(chip, (uint16_t)(0xB0 + base),
                       (uint8_t)((on ? 0x20 : 0) | (block << 2) | ((fnumber >> 8) & 3)));
}

struct Stereo {
  std::vector<int32_t> left, right;
};

Stereo RenderNative(SnOpl3Chip* chip, size_t frames) {
  Stereo out;
  out.left.resize(frames);
  out.right.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    int16_t f[2];
    SnOpl3_Generate(chip, f);
    out.left[i] = f[0];
    out.right[i] = f[1];
  }
  return out;
}

Stereo RenderStream(SnOpl3Chip* chip, size_t frames) {
  std::vector<int16_t> buffer(2 * frames);
  SnOpl3_GenerateStream(chip, buffer.data(), (uint32_t)frames);
  Stereo out;
  for (size_t i = 0; i < frames; ++i) {
    out.left.push_back(buffer[2 * i]);
    out.right.push_back(buffer[2 * i + 1]);
  }
  return out;
}

int32_t Peak(const std::vector<int32_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
  int32_t peak = 0;
  for (size_t i = from; i < s.size() && i < to; ++i) peak = std::max(peak, std::abs(s[i]));
  return peak;
}

// Frequency from the rising zero crossings, placed between samples by
// linear interpolation.
double MeasureFrequency(const std::vector<int32_t>& s, double rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      double t = (double)(i - 1) + (double)-s[i - 1] / (double)(s[i] - s[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * rate / (last - first);
}

double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

}  // namespace

// A keyed sine channel sounds at F-number x 49,716 / 2^(20 - block) times the
// multiple, at the native rate and resampled.
TEST(Opl3Pitch, FollowsFNumberBlockAndMultiple) {
  struct Case {
    uint32_t fnumber, block, multiple_field;
    double multiple;
  } cases[] = {
      {0x244, 4, 1, 1.0},  // 440 Hz region
      {0x16B, 5, 1, 1.0},  {0x2AE, 3, 1, 1.0}, {0x1C9, 6, 1, 1.0}, {0x3FF, 2, 1, 1.0},
      {0x158, 3, 2, 2.0},  {0x200, 4, 0, 0.5}, {0x181, 1, 15, 15.0}, {0x10A, 7, 1, 1.0},
  };
  for (uint32_t rate : {0u, 48000u, 44100u}) {
    for (const Case& c : cases) {
      auto chip = NewChip(rate);
      Op car = kLoud;
      car.flags = (uint8_t)(0x20 | c.multiple_field);
      Program(chip.get(), 4, kMute, car, 0);
      Key(chip.get(), 4, c.fnumber, c.block, true);
      double expected = c.fnumber * kNative / std::pow(2.0, 20.0 - c.block) * c.multiple;
      double out_rate = rate ? rate : kNative;
      Stereo s = rate ? RenderStream(chip.get(), (size_t)out_rate / 2) : RenderNative(chip.get(), (size_t)out_rate / 2);
      double measured = MeasureFrequency(s.left, out_rate);
      EXPECT_NEAR(Cents(measured, expected), 0.0, 1.0)
          << "fnumber " << c.fnumber << " block " << c.block << " multiple " << c.multiple << " rate " << out_rate
          << ": " << measured << " Hz, expected " << expected;
    }
  }
}

// Attack (silence to full) and release times against the data sheet's table.
// A square carrier shows the envelope in every sample.
TEST(Opl3Envelope, AttackAndReleaseTimesMatchTheDataSheet) {
  // Attack, 0% to 100%, in milliseconds, by rate (key-scale offset 0).
  struct Attack {
    uint8_t rate;
    double ms;
  } attacks[] = {{5, 176.64}, {6, 88.32}, {8, 22.08}, {10, 5.52}, {12, 1.40}};
  for (const Attack& a : attacks) {
    auto chip = NewChip();
    Opl3Mode(chip.get(), true);
    Op car = {0x21, 0x00, (uint8_t)(a.rate << 4), 0x00, 6};
    Program(chip.get(), 0, kMute, car, 0x30);
    Key(chip.get(), 0, 0x200, 1, true);
    size_t limit = (size_t)(a.ms * 2 * kNative / 1000) + 100;
    Stereo s = RenderNative(chip.get(), limit);
    size_t at = 0;
    while (at < limit && std::abs(s.left[at]) < kFull) ++at;
    ASSERT_LT(at, limit) << "attack rate " << (int)a.rate << " never reached full level";
    double ms = at * 1000.0 / kNative;
    EXPECT_NEAR(ms / a.ms, 1.0, 0.04) << "attack rate " << (int)a.rate << ": " << ms << " ms";
  }

  // Decay and release, 0 dB to -96 dB, by rate and key-scale offset. The
  // data sheet's times work out at 480 envelope steps for its 96 dB; the test
  // times the first 256 steps (48 dB of 0.1875 dB steps) against 256/480 of
  // the table.
  struct Release {
    uint8_t rate, key_scale_rate, block;
    uint16_t fnumber;
    uint8_t note_select;  // 0x08 bit 6: F-number bit 8 instead of bit 9 in the key code
    double ms;
  } releases[] = {
      {4, 0, 1, 0x200, 0, 4910.08}, {7, 0, 1, 0x200, 0, 613.76}, {10, 0, 1, 0x200, 0, 76.72},
      {13, 0, 1, 0x200, 0, 9.60},
      // Key-scale rate on, block 4: offset 9 with the key code's low bit set,
      // the table's rate 7 in column 1; offset 8 without it, rate 7 in column 0.
      {5, 1, 4, 0x200, 0, 491.01}, {5, 1, 4, 0x100, 1, 491.01}, {5, 1, 4, 0x100, 0, 613.76},
  };
  for (const Release& r : releases) {
    auto chip = NewChip();
    Opl3Mode(chip.get(), true);
    SnOpl3_WriteRegister(chip.get(), 0x08, r.note_select ? 0x40 : 0x00);
    Op car = {(uint8_t)(0x20 | (r.key_scale_rate << 4) | 1), 0x00, 0xF0, r.rate, 6};
    Program(chip.get(), 0, kMute, car, 0x30);
    Key(chip.get(), 0, r.fnumber, r.block, true);
    RenderNative(chip.get(), 100);
    Key(chip.get(), 0, r.fnumber, r.block, false);
    double expected_ms = r.ms * 256.0 / 480.0;
    size_t limit = (size_t)(expected_ms * 2 * kNative / 1000) + 100;
    Stereo s = RenderNative(chip.get(), limit);
    ASSERT_GT(std::abs(s.left[0]), 3900);
    // At 48 dB down a full square is 15 or less.
    size_t at = 0;
    while (at < limit && std::abs(s.left[at]) > 15) ++at;
    ASSERT_LT(at, limit) << "release rate " << (int)r.rate << " never fell 48 dB";
    double ms = at * 1000.0 / kNative;
    EXPECT_NEAR(ms / expected_ms, 1.0, 0.03) << "release rate " << (int)r.rate << ": " << ms << " ms";
  }
}

// After key-off the release runs out and the output stays exactly zero; a
// percussive sound (sustaining bit clear) dies out while still keyed.
TEST(Opl3Envelope, SoundEndsInSilence) {
  struct Case {
    const char* name;
    uint8_t flags;
    bool key_off;
  } cases[] = {{"sustaining, key off", 0x21, true}, {"percussive, key held", 0x01, false}};
  for (const Case& c : cases) {
    auto chip = NewChip();
    // Decay to the sustain level of 9 dB, release rate 10.
    Op car = {c.flags, 0x00, 0xF8, 0x3A, 0};
    Program(chip.get(), 2, kMute, car, 0);
    Key(chip.get(), 2, 0x244, 4, true);
    Stereo on = RenderNative(chip.get(), 500);
    EXPECT_GT(Peak(on.left), 2000) << c.name;
    if (c.key_off) Key(chip.get(), 2, 0x244, 4, false);
    Stereo after = RenderNative(chip.get(), 12000);  // rate 10 covers 512 steps in under 4,200 samples
    EXPECT_GT(Peak(after.left, 0, 200), 100) << c.name << ": the release is not instant";
    EXPECT_EQ(Peak(after.left, 8000), 0) << c.name;
    EXPECT_EQ(Peak(after.right, 8000), 0) << c.name;
  }
}

// One period of a slow tone shows each wave's shape: the tone steps one
// table entry per sample, starting at phase 0 on key-on.
TEST(Opl3Waveform, EachWaveHasItsShape) {
  const double pi = 3.14159265358979323846;
  auto sine = [&](double p) { return std::sin(2 * pi * p / 1024.0); };
  auto shape = [&](int wave, int p) -> double {
    bool second = p >= 512;
    switch (wave) {
      case 0: return sine(p);
      case 1: return second ? 0 : sine(p);  // half sine
      case 2: return std::fabs(sine(p));    // absolute sine
      case 3: return (p & 256) ? 0 : std::fabs(sine(p));  // rising quarters only
      case 4: return second ? 0 : sine(2 * p);            // full cycle in the first half
      case 5: return second ? 0 : std::fabs(sine(2 * p));  // two humps in the first half
      case 6: return second ? -1 : 1;                       // square
      default: {                                            // exponential ramps
        int x = p & 511;
        return second ? -std::exp2(-(511 - x) / 32.0) : std::exp2(-x / 32.0);
      }
    }
  };
  for (int wave = 0; wave < 8; ++wave) {
    auto chip = NewChip();
    Opl3Mode(chip.get(), true);
    Program(chip.get(), 1, kMute, WithWave(kLoud, (uint8_t)wave), 0x30);
    Key(chip.get(), 1, 0x200, 1, true);
    Stereo s = RenderNative(chip.get(), 2048);
    int worst = -1;
    double worst_error = 0;
    for (int p = 0; p < 2048; ++p) {
      double error = std::fabs(s.left[p] / 4096.0 - shape(wave, p & 1023));
      if (error > worst_error) {
        worst_error = error;
        worst = p;
      }
    }
    EXPECT_LT(worst_error, 0.01) << "wave " << wave << " at " << worst << ": " << s.left[worst];
  }
}

// OPL2 mode (0x105 = 0) offers waves 0-3 only while 0x01 bit 5 is set, ignores
// the output bits (every channel on both sides) and the four-operator pairs.
TEST(Opl3Modes, Opl2ModeLimitsWavesStereoAndPairs) {
  struct Case {
    bool opl3, select;
    uint8_t wave;
    int expect_like;  // which OPL3 wave the output equals
  } cases[] = {
      {false, false, 2, 0}, {false, true, 2, 2}, {false, true, 5, 1}, {false, true, 6, 2},
      {true, false, 5, 5},  {true, false, 6, 6},
  };
  auto render_wave = [](bool opl3, bool select, uint8_t wave) {
    auto chip = NewChip();
    Opl3Mode(chip.get(), opl3);
    SnOpl3_WriteRegister(chip.get(), 0x01, select ? 0x20 : 0);
    Program(chip.get(), 0, kMute, WithWave(kLoud, wave), 0x30);
    Key(chip.get(), 0, 0x200, 1, true);
    return RenderNative(chip.get(), 1024).left;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_wave(c.opl3, c.select, c.wave), render_wave(true, true, (uint8_t)c.expect_like))
        << "opl3 " << c.opl3 << " select " << c.select << " wave " << (int)c.wave;
  }

  // There is no third bank: 0x205 is not 0x105.
  {
    auto chip = NewChip();
    SnOpl3_WriteRegister(chip.get(), 0x205, 1);
    EXPECT_EQ(chip->opl3, 0);
  }

  // Channel 3 keyed alone with pair 0 enabled: it plays itself in OPL2 mode
  // and nothing in OPL3 mode, where channel 0 keys the pair.
  for (bool opl3 : {false, true}) {
    auto chip = NewChip();
    Opl3Mode(chip.get(), opl3);
    SnOpl3_WriteRegister(chip.get(), 0x104, 0x01);
    Program(chip.get(), 3, kMute, kLoud, 0x30);
    Key(chip.get(), 3, 0x244, 4, true);
    Stereo s = RenderNative(chip.get(), 1000);
    if (opl3) {
      EXPECT_EQ(Peak(s.left), 0);
    } else {
      EXPECT_GT(Peak(s.left), 3000);
    }
  }
}

// Bit 4 of 0xC0 feeds the left output and bit 5 the right, in OPL3 mode.
TEST(Opl3Modes, OutputBitsPan) {
  struct Case {
    bool opl3;
    uint8_t bits;
    bool left, right;
  } cases[] = {
      {true, 0x10, true, false}, {true, 0x20, false, true}, {true, 0x30, true, true}, {true, 0x00, false, false},
      {true, 0xC0, false, false}, {false, 0x00, true, true}, {false, 0x10, true, true},
  };
  for (uint32_t channel : {0u, 8u, 9u, 17u}) {
    for (const Case& c : cases) {
      auto chip = NewChip();
      Opl3Mode(chip.get(), c.opl3);
      Program(chip.get(), channel, kMute, kLoud, c.bits);
      Key(chip.get(), channel, 0x244, 4, true);
      Stereo s = RenderNative(chip.get(), 1000);
      EXPECT_EQ(Peak(s.left) > 3000, c.left) << "channel " << channel << " bits " << (int)c.bits << " opl3 " << c.opl3;
      EXPECT_EQ(Peak(s.right) > 3000, c.right) << "channel " << channel << " bits " << (int)c.bits << " opl3 " << c.opl3;
      EXPECT_EQ(Peak(s.left) == 0, !c.left);
      EXPECT_EQ(Peak(s.right) == 0, !c.right);
    }
  }
}

// Each of the four connections of a pair, with one operator audible at a
// time: only the operators that reach the output are heard.
TEST(Opl3FourOperator, ConnectionsReachTheOutput) {
  struct Case {
    const char* name;
    uint8_t first, second;  // connection bits of channel 0 and channel 3
    bool heard[4];          // operators 1-4
  } cases[] = {
      {"FM-FM", 0, 0, {false, false, false, true}},
      {"AM-FM", 1, 0, {true, false, false, true}},
      {"FM-AM", 0, 1, {false, true, false, true}},
      {"AM-AM", 1, 1, {true, false, true, true}},
  };
  for (uint32_t pair : {0u, 11u}) {  // channels 0+3 of the first bank, 11+14 of the second
    for (const Case& c : cases) {
      for (int audible = 0; audible < 4; ++audible) {
        auto chip = NewChip();
        Opl3Mode(chip.get(), true);
        SnOpl3_WriteRegister(chip.get(), 0x104, pair == 0 ? 0x01 : 0x20);
        Op ops[4] = {kMute, kMute, kMute, kMute};
        ops[audible] = kLoud;
        Program(chip.get(), pair, ops[0], ops[1], (uint8_t)(0x30 | c.first));
        // The second channel's output bits do not matter: the first channel's route the pair.
        Program(chip.get(), pair + 3, ops[2], ops[3], c.second);
        Key(chip.get(), pair, 0x244, 4, true);
        Stereo s = RenderNative(chip.get(), 1000);
        EXPECT_EQ(Peak(s.left) > 3000, c.heard[audible])
            << c.name << " pair " << pair << " operator " << audible + 1 << ": " << Peak(s.left);
        if (!c.heard[audible]) {
          EXPECT_EQ(Peak(s.left), 0) << c.name << " operator " << audible + 1;
        }
        // Key-off of the first channel releases all four.
        Key(chip.get(), pair, 0x244, 4, false);
        RenderNative(chip.get(), 20000);
        EXPECT_EQ(Peak(RenderNative(chip.get(), 500).left), 0) << c.name << " operator " << audible + 1;
      }
    }
  }

  // A modulator in front of the carrier changes the carrier's sound.
  auto render_chain = [](const Op& op3) {
    auto chip = NewChip();
    Opl3Mode(chip.get(), true);
    SnOpl3_WriteRegister(chip.get(), 0x104, 0x01);
    Program(chip.get(), 0, kMute, kMute, 0x30);
    Program(chip.get(), 3, op3, kLoud, 0);
    Key(chip.get(), 0, 0x244, 4, true);
    return RenderNative(chip.get(), 1000).left;
  };
  EXPECT_NE(render_chain(kMute), render_chain(kLoud));
}

// Rhythm mode: each drum bit of 0xBD keys its own operators; channel 7 (hi-hat
// and snare) goes left and channel 8 (tom and cymbal) right in this set-up.
TEST(Opl3Rhythm, DrumsSoundWhereKeyed) {
  struct Case {
    const char* name;
    uint8_t bd;
    int muted_channel, muted_op;  // an operator programmed silent, -1 none
    bool left, right;
  } cases[] = {
      {"none", 0x20, -1, 0, false, false},
      {"rhythm off", 0x1F, -1, 0, false, false},
      {"bass drum", 0x30, -1, 0, true, true},
      {"bass drum, carrier muted", 0x30, 6, 1, false, false},
      {"hi-hat", 0x21, -1, 0, true, false},
      {"hi-hat, its operator muted", 0x21, 7, 0, false, false},
      {"snare", 0x28, -1, 0, true, false},
      {"snare, its operator muted", 0x28, 7, 1, false, false},
      {"tom", 0x24, -1, 0, false, true},
      {"tom, its operator muted", 0x24, 8, 0, false, false},
      {"cymbal", 0x22, -1, 0, false, true},
      {"cymbal, its operator muted", 0x22, 8, 1, false, false},
      {"snare and tom", 0x2C, -1, 0, true, true},
  };
  for (const Case& c : cases) {
    auto chip = NewChip();
    Opl3Mode(chip.get(), true);
    const uint8_t pans[3] = {0x30, 0x10, 0x20};
    for (uint32_t ch = 6; ch < 9; ++ch) {
      Op ops[2] = {kLoud, kLoud};
      ops[0].level = (uint8_t)(ch == 6 ? 0x20 : 0x00);  // a softer modulator for the bass drum
      if ((int)ch == c.muted_channel) ops[c.muted_op] = kMute;
      Program(chip.get(), ch, ops[0], ops[1], pans[ch - 6]);
      Key(chip.get(), ch, 0x180 + 0x40 * (ch - 6), 3, false);
    }
    SnOpl3_WriteRegister(chip.get(), 0xBD, c.bd);
    Stereo s = RenderNative(chip.get(), 2000);
    EXPECT_EQ(Peak(s.left) > 1000, c.left) << c.name << ": left " << Peak(s.left);
    EXPECT_EQ(Peak(s.right) > 1000, c.right) << c.name << ": right " << Peak(s.right);
    if (!c.left) {
      EXPECT_EQ(Peak(s.left), 0) << c.name;
    }
    if (!c.right) {
      EXPECT_EQ(Peak(s.right), 0) << c.name;
    }
  }
}

// Total level attenuates 0.75 dB a step; key-scale level adds the data
// sheet's attenuation for the F-number and block at 1.5, 3 or 6 dB an octave
// (register values 2, 1 and 3).
TEST(Opl3Level, TotalAndKeyScaleLevelsAttenuate) {
  struct Case {
    uint8_t level_register;  // 0x40: key-scale bits 6-7, total level bits 0-5
    uint16_t fnumber;
    uint8_t block;
    double db;
  } cases[] = {
      {0x00, 0x3FF, 7, 0.0},    {0x20, 0x200, 4, 24.0},  {0x30, 0x200, 4, 36.0},
      {0x40, 0x3FF, 7, 21.0}, {0x80, 0x3FF, 7, 10.5}, {0xC0, 0x3FF, 7, 42.0},
      {0x40, 0x200, 4, 9.0},    {0x40, 0x3FF, 0, 0.0},   {0x50, 0x200, 4, 21.0},
  };
  for (const Case& c : cases) {
    auto chip = NewChip();
    Opl3Mode(chip.get(), true);
    Op car = WithWave(kLoud, 6);
    car.level = c.level_register;
    Program(chip.get(), 0, kMute, car, 0x30);
    Key(chip.get(), 0, c.fnumber, c.block, true);
    Stereo s = RenderNative(chip.get(), 64);
    double db = 20 * std::log10((double)kFull / std::abs(s.left[10]));
    // Small outputs are coarse: half a dB covers the rounding.
    EXPECT_NEAR(db, c.db, 0.5) << "0x40 = " << (int)c.level_register << " fnumber " << c.fnumber << " block "
                               << (int)c.block;
  }
}

// Channels sound independently: any set of them played together gives the
// sum of each played alone, whatever their connections, feedback, envelopes,
// waves and output bits.
TEST(Opl3Mix, ChannelsSumIndependently) {
  struct Voice {
    uint32_t channel;
    Op mod, car;
    uint8_t c0;
    uint16_t fnumber;
    uint8_t block;
  } voices[] = {
      {0, {0x21, 0x10, 0xF4, 0x35, 0}, {0x21, 0x04, 0xF2, 0x24, 0}, 0x3E, 0x244, 4},
      {1, {0x22, 0x20, 0xA6, 0x35, 1}, {0x21, 0x08, 0x96, 0x24, 2}, 0x11, 0x1C9, 3},
      {4, {0x01, 0x18, 0xF8, 0x4A, 0}, {0x21, 0x00, 0xC3, 0x12, 0}, 0x2C, 0x2AE, 5},
      {9, {0x61, 0x1A, 0xF2, 0x53, 3}, {0xA1, 0x06, 0xF3, 0x24, 6}, 0x35, 0x158, 4},
      {13, {0x21, 0x3F, 0x72, 0x22, 0}, {0x21, 0x02, 0xF1, 0x22, 7}, 0x23, 0x181, 2},
      {17, {0x24, 0x14, 0xF5, 0x27, 0}, {0x21, 0x0A, 0xF5, 0x27, 4}, 0x3A, 0x30F, 3},
  };
  auto render = [&](uint32_t mask) {
    auto chip = NewChip(48000);
    Opl3Mode(chip.get(), true);
    SnOpl3_WriteRegister(chip.get(), 0xBD, 0xC0);
    for (size_t v = 0; v < std::size(voices); ++v) {
      if (!(mask & (1u << v))) continue;
      Program(chip.get(), voices[v].channel, voices[v].mod, voices[v].car, voices[v].c0);
      Key(chip.get(), voices[v].channel, voices[v].fnumber, voices[v].block, true);
    }
    Stereo s = RenderStream(chip.get(), 3000);
    for (size_t v = 0; v < std::size(voices); ++v) {
      if (mask & (1u << v)) Key(chip.get(), voices[v].channel, voices[v].fnumber, voices[v].block, false);
    }
    Stereo tail = RenderStream(chip.get(), 1000);
    s.left.insert(s.left.end(), tail.left.begin(), tail.left.end());
    s.right.insert(s.right.end(), tail.right.begin(), tail.right.end());
    return s;
  };
  std::vector<Stereo> alone;
  for (size_t v = 0; v < std::size(voices); ++v) {
    alone.push_back(render(1u << v));
    EXPECT_GT(std::max(Peak(alone.back().left), Peak(alone.back().right)), 500) << "voice " << v;
  }
  for (uint32_t mask : {0x3u, 0x7u, 0xFu, 0x1Fu, 0x3Fu, 0x2Au, 0x15u}) {
    Stereo together = render(mask);
    std::vector<int32_t> left(together.left.size()), right(together.right.size());
    for (size_t v = 0; v < std::size(voices); ++v) {
      if (!(mask & (1u << v))) continue;
      for (size_t i = 0; i < left.size(); ++i) {
        left[i] += alone[v].left[i];
        right[i] += alone[v].right[i];
      }
    }
    // Resampling rounds each sum once: allow one step per voice.
    int worst = 0;
    for (size_t i = 0; i < left.size(); ++i) {
      worst = std::max(worst, std::abs(together.left[i] - left[i]));
      worst = std::max(worst, std::abs(together.right[i] - right[i]));
    }
    EXPECT_LE(worst, 6) << "voices " << mask;
  }
}

// Buffered writes take effect in the order queued, spaced over the samples
// that follow; a full buffer applies its oldest write to make room.
TEST(Opl3Buffer, WritesApplyInOrderOverTheFollowingSamples) {
  auto chip = NewChip();
  Program(chip.get(), 0, kMute, kLoud, 0);
  SnOpl3_WriteRegisterBuffered(chip.get(), 0xA0, 0x44);
  SnOpl3_WriteRegisterBuffered(chip.get(), 0x43, 0x3F);  // carrier quiet...
  SnOpl3_WriteRegisterBuffered(chip.get(), 0x43, 0x00);  // ...then loud again: order matters
  SnOpl3_WriteRegisterBuffered(chip.get(), 0xB0, 0x32);  // key on
  EXPECT_EQ(SnOpl3_BufferedCount(chip.get()), 4u);
  EXPECT_EQ(chip->regs[0xB0], 0);

  // Writes fall due every SN_OPL3_BUFFERED_SPACING samples and apply before
  // the sample at their time.
  Stereo s = RenderNative(chip.get(), 3 * SN_OPL3_BUFFERED_SPACING);
  EXPECT_EQ(SnOpl3_BufferedCount(chip.get()), 2u);
  EXPECT_EQ(chip->regs[0xA0], 0x44);
  EXPECT_EQ(chip->regs[0x43], 0x3F);
  s = RenderNative(chip.get(), 1);
  EXPECT_EQ(SnOpl3_BufferedCount(chip.get()), 1u);
  EXPECT_EQ(chip->regs[0x43], 0x00);
  EXPECT_EQ(chip->regs[0xB0], 0x00);
  EXPECT_EQ(Peak(s.left), 0);  // not keyed yet
  s = RenderNative(chip.get(), 600);
  EXPECT_EQ(SnOpl3_BufferedCount(chip.get()), 0u);
  EXPECT_EQ(chip->regs[0xB0], 0x32);
  EXPECT_GT(Peak(s.left), 3000);
  EXPECT_EQ(s.left[0], 0);  // the key-on is due one sample later

  // Fill the buffer: the next-slot flag rises once all 1,024 are pending.
  auto full = NewChip();
  for (uint32_t i = 0; i < SN_OPL3_WRITE_BUFFER_SIZE; ++i) {
    EXPECT_EQ(SnOpl3_BufferedNextPending(full.get()), 0) << i;
    SnOpl3_WriteRegisterBuffered(full.get(), 0xA1, (uint8_t)(i + 5));
  }
  EXPECT_EQ(SnOpl3_BufferedCount(full.get()), SN_OPL3_WRITE_BUFFER_SIZE);
  EXPECT_EQ(SnOpl3_BufferedNextPending(full.get()), 1);
  EXPECT_EQ(full->regs[0xA1], 0);
  SnOpl3_WriteRegisterBuffered(full.get(), 0xA2, 0x77);
  EXPECT_EQ(full->regs[0xA1], 5);  // the oldest went in at once
  EXPECT_EQ(SnOpl3_BufferedCount(full.get()), SN_OPL3_WRITE_BUFFER_SIZE);
  RenderNative(full.get(), 2 * SN_OPL3_BUFFERED_SPACING);
  EXPECT_EQ(full->regs[0xA1], 5);
  RenderNative(full.get(), 1);
  EXPECT_EQ(full->regs[0xA1], 6);
  RenderNative(full.get(), SN_OPL3_BUFFERED_SPACING * SN_OPL3_WRITE_BUFFER_SIZE);
  EXPECT_EQ(full->regs[0xA1], (SN_OPL3_WRITE_BUFFER_SIZE + 4) & 0xFF);
  EXPECT_EQ(full->regs[0xA2], 0x77);
  EXPECT_EQ(SnOpl3_BufferedCount(full.get()), 0u);
  EXPECT_EQ(SnOpl3_BufferedNextPending(full.get()), 0);
}

// The per-frame and the stream generation give the same samples, and a reset
// brings back silence and OPL2 mode.
TEST(Opl3Generation, ResampledFramesEqualTheStreamAndResetSilences) {
  auto play = [](SnOpl3Chip* chip) {
    Opl3Mode(chip, true);
    // Attack and decay fast enough for the envelope to move inside a block.
    Program(chip, 5, {0x21, 0x18, 0xA6, 0x24, 0x00}, {0x21, 0x00, 0x96, 0x24, 0x00}, 0x3A);
    Key(chip, 5, 0x244, 4, true);
  };
  auto a = NewChip(48000), b = NewChip(48000);
  play(a.get());
  play(b.get());
  std::vector<int16_t> frames(2 * 3000), stream(2 * 3000);
  for (size_t i = 0; i < 3000; ++i) SnOpl3_GenerateResampled(a.get(), &frames[2 * i]);
  SnOpl3_GenerateStream(b.get(), stream.data(), 1000);
  SnOpl3_GenerateStream(b.get(), stream.data() + 2000, 2000);
  EXPECT_EQ(frames, stream);
  EXPECT_GT(Peak(RenderStream(b.get(), 500).left), 1000);

  SnOpl3_Reset(b.get(), 48000);
  EXPECT_EQ(b->opl3, 0);
  EXPECT_EQ(Peak(RenderStream(b.get(), 500).left), 0);
}

// Tremolo and vibrato follow their depth bits in 0xBD: 4.8 dB or 1 dB of
// tremolo, 14 or 7 cents of vibrato.
TEST(Opl3Modulation, DepthBitsScaleTremoloAndVibrato) {
  for (bool deep : {false, true}) {
    auto chip = NewChip();
    SnOpl3_WriteRegister(chip.get(), 0xBD, deep ? 0x80 : 0x00);
    Op car = kLoud;
    car.flags = 0xA1;  // tremolo on
    Program(chip.get(), 0, kMute, car, 0);
    Key(chip.get(), 0, 0x244, 4, true);
    Stereo s = RenderNative(chip.get(), 14000);
    int32_t lowest = INT32_MAX, highest = 0;
    for (size_t start = 0; start + 200 <= s.left.size(); start += 200) {
      int32_t p = Peak(s.left, start, start + 200);
      lowest = std::min(lowest, p);
      highest = std::max(highest, p);
    }
    double db = 20 * std::log10((double)highest / lowest);
    EXPECT_NEAR(db, deep ? 4.8 : 1.1, 0.4) << "deep " << deep;
  }
  for (bool deep : {false, true}) {
    auto chip = NewChip();
    SnOpl3_WriteRegister(chip.get(), 0xBD, deep ? 0x40 : 0x00);
    Op car = kLoud;
    car.flags = 0x61;  // vibrato on
    Program(chip.get(), 0, kMute, car, 0);
    Key(chip.get(), 0, 0x380, 4, true);
    Stereo s = RenderNative(chip.get(), 8192);
    // One vibrato step lasts 1,024 samples: measure each step's pitch.
    double low = 1e9, high = 0;
    for (size_t step = 0; step < 8; ++step) {
      std::vector<int32_t> part(s.left.begin() + step * 1024, s.left.begin() + (step + 1) * 1024);
      double f = MeasureFrequency(part, kNative);
      low = std::min(low, f);
      high = std::max(high, f);
    }
    double base = 0x380 * kNative / std::pow(2.0, 16);
    EXPECT_NEAR(Cents(high, base), deep ? 14.0 : 7.0, 1.5) << "deep " << deep;
    EXPECT_NEAR(Cents(low, base), deep ? -14.0 : -7.0, 1.5) << "deep " << deep;
  }
}
