#include "sonary/synth/opl3.h"

#include <cmath>
#include <cstring>

namespace {

// How a channel's operators are wired, resolved from 0xC0, 0x104, 0x105 and 0xBD.
enum : uint8_t {
  ALG_FM = 0,         // modulator -> carrier -> out
  ALG_ADDITIVE = 1,   // modulator + carrier -> out
  ALG_FOUR_FM_FM = 2,  // 1 -> 2 -> 3 -> 4 -> out
  ALG_FOUR_AM_FM = 3,  // 1 + (2 -> 3 -> 4)
  ALG_FOUR_FM_AM = 4,  // (1 -> 2) + (3 -> 4)
  ALG_FOUR_AM_AM = 5,  // 1 + (2 -> 3) + 4
  ALG_NONE = 6,        // second channel of a four-operator pair; the first plays it
  ALG_BASS_DRUM = 7,   // channel 6 in rhythm mode
  ALG_DRUMS = 8,       // channels 7 and 8 in rhythm mode: hi-hat, snare, tom, cymbal
};

constexpr uint32_t kLogSilent = 0x0FFF;  // a wave entry far below audibility
constexpr uint32_t kSign = 0x2000;        // sign bit of a wave entry
// Wave attenuation (< 4,096) plus envelope attenuation (< 4,096) stays below
// the sign bit, so one table lookup gives the signed output.
constexpr uint32_t kExpSize = 2 * kSign;

struct Tables {
  uint16_t logsin[256];            // -log2(sin) of a quarter wave, 1/256 octave units
  uint16_t exp256[256];            // 2^(-x/256) mantissas, 11 bits
  int16_t exp[kExpSize];           // output by sign and attenuation
  uint16_t wave[8][1024];          // bit 13 sign, bits 0-11 attenuation
};

Tables g_tables;

uint16_t SineEntry(uint32_t index) {
  uint32_t quarter = index & 255;
  if (index & 256) quarter = 255 - quarter;
  uint16_t att = g_tables.logsin[quarter];
  return (uint16_t)(att | ((index & 512) ? kSign : 0));
}

void BuildTables() {
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < 256; ++i) {
    double s = std::sin(((double)i + 0.5) * pi / 512.0);
    g_tables.logsin[i] = (uint16_t)std::lround(-std::log2(s) * 256.0);
    g_tables.exp256[i] = (uint16_t)std::lround(std::exp2((double)(255 - i) / 256.0) * 1024.0);
  }
  for (uint32_t a = 0; a < kSign; ++a) {
    uint32_t shift = a >> 8;
    int16_t magnitude = shift < 13 ? (int16_t)(((uint32_t)g_tables.exp256[a & 255] << 1) >> shift) : 0;
    g_tables.exp[a] = magnitude;
    g_tables.exp[kSign + a] = (int16_t)-magnitude;
  }
  for (uint32_t p = 0; p < 1024; ++p) {
    uint16_t sine = SineEntry(p);
    uint16_t magnitude = (uint16_t)(sine & (kSign - 1));
    uint16_t doubled = SineEntry((p << 1) & 1023);
    g_tables.wave[0][p] = sine;
    g_tables.wave[1][p] = (p & 512) ? kLogSilent : sine;                      // half sine
    g_tables.wave[2][p] = magnitude;                                          // absolute sine
    g_tables.wave[3][p] = (p & 256) ? kLogSilent : magnitude;                 // quarter pulses
    g_tables.wave[4][p] = (p & 512) ? kLogSilent : doubled;                   // sine in the first half
    g_tables.wave[5][p] = (p & 512) ? kLogSilent : (uint16_t)(doubled & (kSign - 1));  // two humps
    g_tables.wave[6][p] = (p & 512) ? kSign : 0;                              // square
    // Exponential ramps: falling from full in the first half, rising to full
    // (negative) in the second.
    uint32_t x = p & 511;
    g_tables.wave[7][p] = (p & 512) ? (uint16_t)(kSign | ((511 - x) << 3)) : (uint16_t)(x << 3);
  }
}

// Envelope step patterns by the low two bits of the rate: steps out of eight.
constexpr uint8_t kEnvelopePattern[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};

// Frequency multiple x 2 by the register's 4-bit field.
constexpr uint8_t kMultipleTwice[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale attenuation at block 7 by the F-number's upper four bits, in 0.375 dB.
constexpr uint8_t kKeyScaleLevel[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
// Shift from 0.375 dB units into envelope steps for the 2-bit key-scale field:
// 1 is 3 dB an octave, 2 is 1.5 dB and 3 is 6 dB.
constexpr uint8_t kKeyScaleShift[4] = {0, 1, 0, 2};

// Operator slot (0..17) of each register offset 0x00-0x15 of a bank, 255 = none.
constexpr uint8_t kSlotOfOffset[32] = {
    0,   1,   2,   3,   4,   5,   255, 255, 6,   7,   8,   9,   10,  11,  255, 255,
    12,  13,  14,  15,  16,  17,  255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

uint32_t ModulatorSlot(uint32_t channel) { return (channel / 3) * 6 + channel % 3; }

int32_t Clamp16(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

void OpUpdateAttenuation(SnOpl3Chip* chip, SnOpl3Operator* op) {
  uint32_t a = (uint32_t)op->envelope + op->level + (op->tremolo ? chip->tremolo_value : 0);
  if (a > 511) a = 511;
  op->attenuation = a << 3;
}

void OpUpdateRate(SnOpl3Operator* op) {
  uint32_t r = 0;
  switch (op->state) {
    case SN_OPL3_ENV_ATTACK: r = op->attack; break;
    case SN_OPL3_ENV_DECAY: r = op->decay; break;
    case SN_OPL3_ENV_SUSTAIN: r = op->sustaining ? 0 : op->release; break;
    default: r = op->release; break;
  }
  uint32_t rate = r ? 4 * r + op->rate_offset : 0;
  if (rate > 63) rate = 63;
  // Nothing left to move: a finished release or a percussive sound run out.
  if (op->state != SN_OPL3_ENV_ATTACK && op->envelope >= 511) rate = 0;
  op->rate = (uint8_t)rate;
  if (!rate) {
    op->rate_mask = 0xFFFFFFFFu;
    op->rate_shift = 0;
    op->rate_row = 0;
    op->rate_gain = 0;
    return;
  }
  uint32_t high = rate >> 2, low = rate & 3;
  if (high >= 15) low = 0;  // rates 60 to 63 all run at the top speed
  op->rate_row = (uint8_t)low;
  if (high < 12) {
    op->rate_shift = (uint8_t)(12 - high);
    op->rate_gain = 0;
  } else {
    op->rate_shift = 0;
    op->rate_gain = (uint8_t)(high - 12);
  }
  op->rate_mask = (1u << op->rate_shift) - 1;
}

void OpSetState(SnOpl3Chip* chip, SnOpl3Operator* op, uint8_t state) {
  op->state = state;
  if (state == SN_OPL3_ENV_DECAY && op->envelope >= op->sustain) op->state = SN_OPL3_ENV_SUSTAIN;
  OpUpdateRate(op);
  OpUpdateAttenuation(chip, op);
}

// Key bits: 1 the channel's key-on, 2 the rhythm key. The operator sounds
// while either is set; the attack starts on the first and the release on
// the last going off.
void OpSetKey(SnOpl3Chip* chip, SnOpl3Operator* op, uint8_t bit, bool on) {
  uint8_t old = op->key;
  op->key = on ? (uint8_t)(old | bit) : (uint8_t)(old & ~bit);
  if (!old && op->key) {
    op->phase = 0;
    op->state = SN_OPL3_ENV_ATTACK;
    OpUpdateRate(op);
    if (op->rate >= 60) {
      op->envelope = 0;
      OpSetState(chip, op, SN_OPL3_ENV_DECAY);
    } else {
      OpUpdateAttenuation(chip, op);
    }
  } else if (old && !op->key) {
    OpSetState(chip, op, SN_OPL3_ENV_RELEASE);
  }
}

int32_t VibratoOffset(const SnOpl3Chip* chip, uint32_t fnumber) {
  // Eight positions over 8,192 samples: 0, half, full, half, 0, -half, -full, -half.
  uint32_t full = fnumber >> 7;
  uint32_t pos = chip->vibrato_position;
  int32_t v = (pos & 3) == 0 ? 0 : ((pos & 3) == 2 ? (int32_t)full : (int32_t)(full >> 1));
  if (!chip->deep_vibrato) v >>= 1;
  return (pos & 4) ? -v : v;
}

void OpUpdateFrequency(SnOpl3Chip* chip, SnOpl3Operator* op) {
  const SnOpl3Channel* ch = &chip->channels[op->channel];
  uint32_t f = ch->fnumber;
  if (op->vibrato) f = (uint32_t)((int32_t)f + VibratoOffset(chip, f)) & 1023;
  op->increment = ((f << ch->block) * kMultipleTwice[op->multiple]) >> 1;

  int32_t ksl = (int32_t)kKeyScaleLevel[ch->fnumber >> 6] - 8 * (7 - (int32_t)ch->block);
  if (ksl < 0 || !op->key_scale_level) ksl = 0;
  op->level = (uint16_t)((op->total_level << 2) + ((uint32_t)ksl << kKeyScaleShift[op->key_scale_level]));

  uint32_t keycode = ((uint32_t)ch->block << 1) | ((ch->fnumber >> (9 - chip->note_select)) & 1);
  op->rate_offset = (uint8_t)(op->key_scale_rate ? keycode : keycode >> 2);
  OpUpdateRate(op);
  OpUpdateAttenuation(chip, op);
}

void OpUpdateWave(SnOpl3Chip* chip, SnOpl3Operator* op) {
  // OPL3 mode offers all eight waves; OPL2 mode the first four, and only
  // while the waveform select enable (0x01 bit 5) is set.
  uint32_t w = chip->opl3 ? (op->waveform & 7u) : (chip->waveform_select ? (op->waveform & 3u) : 0u);
  op->wave = g_tables.wave[w];
}

void ChannelUpdateFrequency(SnOpl3Chip* chip, uint32_t channel) {
  for (SnOpl3Operator& op : chip->ops)
    if (op.channel == channel) OpUpdateFrequency(chip, &op);
}

bool PairActive(const SnOpl3Chip* chip, uint32_t first) {
  uint32_t bank = first / 9, index = first % 9;
  return chip->opl3 && index < 3 && (chip->four_op >> (bank * 3 + index)) & 1;
}

void UpdateAlgorithms(SnOpl3Chip* chip) {
  for (uint32_t c = 0; c < SN_OPL3_CHANNELS; ++c) {
    SnOpl3Channel* ch = &chip->channels[c];
    uint32_t index = c % 9;
    uint32_t source = c;
    if (index < 3 && PairActive(chip, c)) {
      ch->algorithm = (uint8_t)(ALG_FOUR_FM_FM + (ch->connection ? 1 : 0) + (chip->channels[c + 3].connection ? 2 : 0));
    } else if (index >= 3 && index < 6 && PairActive(chip, c - 3)) {
      ch->algorithm = ALG_NONE;
      source = c - 3;
    } else if (c == 6 && chip->rhythm & 0x20) {
      ch->algorithm = ALG_BASS_DRUM;
    } else if (c == 7 && chip->rhythm & 0x20) {
      ch->algorithm = ALG_DRUMS;
    } else if (c == 8 && chip->rhythm & 0x20) {
      ch->algorithm = ALG_NONE;  // played with channel 7
    } else {
      ch->algorithm = ch->connection ? ALG_ADDITIVE : ALG_FM;
    }
    // OPL2 mode has no stereo: every channel is heard on both sides.
    ch->left_mask = (!chip->opl3 || (ch->outputs & 0x1)) ? -1 : 0;
    ch->right_mask = (!chip->opl3 || (ch->outputs & 0x2)) ? -1 : 0;
    // The second channel of a pair follows the first channel's frequency and key.
    for (uint8_t o : ch->op) {
      SnOpl3Operator* op = &chip->ops[o];
      if (op->channel != source) {
        op->channel = (uint8_t)source;
        OpUpdateFrequency(chip, op);
      }
      OpSetKey(chip, op, 1, chip->channels[source].key != 0);
    }
  }
}

void UpdateRhythmKeys(SnOpl3Chip* chip) {
  bool on = (chip->rhythm & 0x20) != 0;
  // Bass drum: both operators of channel 6; hi-hat: channel 7's modulator;
  // snare: channel 7's carrier; tom: channel 8's modulator; cymbal: channel 8's carrier.
  const struct {
    uint32_t channel, op;
    uint8_t bit;
  } drums[] = {{6, 0, 0x10}, {6, 1, 0x10}, {7, 0, 0x01}, {7, 1, 0x08}, {8, 0, 0x04}, {8, 1, 0x02}};
  for (const auto& d : drums)
    OpSetKey(chip, &chip->ops[chip->channels[d.channel].op[d.op]], 2, on && (chip->rhythm & d.bit));
}

void UpdateTremolo(SnOpl3Chip* chip) {
  // A triangle over 210 steps of 64 samples (3.7 Hz): 4.8 dB deep, or 1.1 dB.
  uint32_t pos = (uint32_t)((chip->clock >> 6) % 210);
  uint32_t tri = pos < 105 ? pos : 209 - pos;
  uint32_t value = tri >> (chip->deep_tremolo ? 2 : 4);
  if (value == chip->tremolo_value) return;
  chip->tremolo_value = value;
  for (SnOpl3Operator& op : chip->ops)
    if (op.tremolo) OpUpdateAttenuation(chip, &op);
}

void UpdateVibrato(SnOpl3Chip* chip) {
  uint32_t pos = (uint32_t)((chip->clock >> 10) & 7);
  if (pos == chip->vibrato_position) return;
  chip->vibrato_position = pos;
  for (SnOpl3Operator& op : chip->ops)
    if (op.vibrato) OpUpdateFrequency(chip, &op);
}

void WriteOperator(SnOpl3Chip* chip, uint32_t bank, uint32_t reg, uint8_t v) {
  uint32_t slot = kSlotOfOffset[reg & 0x1F];
  if ((reg & 0x1F) > 0x15 || slot == 255) return;
  SnOpl3Operator* op = &chip->ops[bank * 18 + slot];
  switch (reg & 0xE0) {
    case 0x20:
      op->tremolo = (v >> 7) & 1;
      op->vibrato = (v >> 6) & 1;
      op->sustaining = (v >> 5) & 1;
      op->key_scale_rate = (v >> 4) & 1;
      op->multiple = v & 15;
      OpUpdateFrequency(chip, op);
      break;
    case 0x40:
      op->key_scale_level = (v >> 6) & 3;
      op->total_level = v & 63;
      OpUpdateFrequency(chip, op);
      break;
    case 0x60:
      op->attack = (v >> 4) & 15;
      op->decay = v & 15;
      OpUpdateRate(op);
      break;
    case 0x80: {
      op->sustain_level = (v >> 4) & 15;
      op->release = v & 15;
      // Level 15 is 93 dB; the others 3 dB a step.
      op->sustain = (uint16_t)((op->sustain_level == 15 ? 31 : op->sustain_level) << 4);
      OpUpdateRate(op);
      break;
    }
    case 0xE0:
      op->waveform = v & 7;
      OpUpdateWave(chip, op);
      break;
  }
}

void WriteChannel(SnOpl3Chip* chip, uint32_t bank, uint32_t reg, uint8_t v) {
  uint32_t index = reg & 0x0F;
  if (index > 8) return;
  uint32_t c = bank * 9 + index;
  SnOpl3Channel* ch = &chip->channels[c];
  switch (reg & 0xF0) {
    case 0xA0:
      ch->fnumber = (uint16_t)((ch->fnumber & 0x300) | v);
      ChannelUpdateFrequency(chip, c);
      break;
    case 0xB0: {
      ch->fnumber = (uint16_t)((ch->fnumber & 0xFF) | ((v & 3) << 8));
      ch->block = (v >> 2) & 7;
      ch->key = (v >> 5) & 1;
      ChannelUpdateFrequency(chip, c);
      // A key-on of the second channel of a pair does nothing: the first keys all four.
      bool second = index >= 3 && index < 6 && PairActive(chip, c - 3);
      if (!second) {
        for (SnOpl3Operator& op : chip->ops)
          if (op.channel == c) OpSetKey(chip, &op, 1, ch->key != 0);
      }
      break;
    }
    case 0xC0:
      ch->feedback = (v >> 1) & 7;
      ch->connection = v & 1;
      ch->outputs = (uint8_t)(v >> 4);
      UpdateAlgorithms(chip);
      break;
  }
}

void ApplyWrite(SnOpl3Chip* chip, uint16_t reg, uint8_t v) {
  if (reg > 0x1FF) return;
  uint32_t bank = reg >> 8;
  uint32_t r = reg & 0xFF;
  chip->regs[reg] = v;
  if (bank == 0 && r == 0x01) {
    chip->waveform_select = (v >> 5) & 1;
    for (SnOpl3Operator& op : chip->ops) OpUpdateWave(chip, &op);
  } else if (bank == 1 && r == 0x04) {
    chip->four_op = v & 0x3F;
    UpdateAlgorithms(chip);
  } else if (bank == 1 && r == 0x05) {
    chip->opl3 = v & 1;
    for (SnOpl3Operator& op : chip->ops) OpUpdateWave(chip, &op);
    UpdateAlgorithms(chip);
  } else if (bank == 0 && r == 0x08) {
    chip->note_select = (v >> 6) & 1;
    for (SnOpl3Operator& op : chip->ops) OpUpdateFrequency(chip, &op);
  } else if (bank == 0 && r == 0xBD) {
    chip->deep_tremolo = (v >> 7) & 1;
    chip->deep_vibrato = (v >> 6) & 1;
    chip->rhythm = v & 0x3F;
    UpdateAlgorithms(chip);
    UpdateRhythmKeys(chip);
    chip->tremolo_value = 0xFFFFFFFFu;  // recomputed with the new depth
    UpdateTremolo(chip);
    for (SnOpl3Operator& op : chip->ops)
      if (op.vibrato) OpUpdateFrequency(chip, &op);
  } else if (r >= 0x20 && r < 0xA0) {
    WriteOperator(chip, bank, r, v);
  } else if (r >= 0xE0) {
    WriteOperator(chip, bank, r, v);
  } else if (r >= 0xA0 && r < 0xD0 && r != 0xBD) {
    WriteChannel(chip, bank, r, v);
  }
}

void ApplyDueWrites(SnOpl3Chip* chip) {
  while (chip->buffer_count && chip->buffer[chip->buffer_read].time <= chip->clock) {
    SnOpl3Write* w = &chip->buffer[chip->buffer_read];
    w->pending = 0;
    ApplyWrite(chip, w->reg, w->value);
    chip->buffer_read = (chip->buffer_read + 1) % SN_OPL3_WRITE_BUFFER_SIZE;
    chip->buffer_count--;
  }
}

// ---- Per-sample work ------------------------------------------------------

__attribute__((noinline)) void OpEnvelopeStep(SnOpl3Chip* chip, SnOpl3Operator* op, uint32_t timer) {
  if (!op->rate) return;
  int32_t k = (int32_t)kEnvelopePattern[op->rate_row][(timer >> op->rate_shift) & 7] << op->rate_gain;
  if (!k) return;
  int32_t env = op->envelope;
  if (op->state == SN_OPL3_ENV_ATTACK) {
    env += (~env * k) >> 3;
    if (env <= 0) {
      op->envelope = 0;
      OpSetState(chip, op, SN_OPL3_ENV_DECAY);
      return;
    }
    op->envelope = (uint16_t)env;
  } else {
    env += k;
    if (op->state == SN_OPL3_ENV_DECAY && env >= op->sustain) {
      op->envelope = op->sustain;
      OpSetState(chip, op, SN_OPL3_ENV_SUSTAIN);
      return;
    }
    if (env >= 511) {
      op->envelope = 511;
      OpUpdateRate(op);
    } else {
      op->envelope = (uint16_t)env;
    }
  }
  OpUpdateAttenuation(chip, op);
}

// The envelope moves on samples where the timer's low bits for its rate are
// zero; everything else is a test and a branch.
inline void OpEnvelope(SnOpl3Chip* chip, SnOpl3Operator* op, uint32_t timer) {
  if (__builtin_expect((timer & op->rate_mask) == 0, 0)) OpEnvelopeStep(chip, op, timer);
}

// The running part of an operator, held in registers over a block.
struct Lane {
  uint32_t phase, increment, attenuation;
  const uint16_t* wave;
};

inline Lane LaneOf(const SnOpl3Operator* op) { return {op->phase, op->increment, op->attenuation, op->wave}; }

inline int32_t LaneOutputAt(Lane& l, uint32_t index, const int16_t* exp) {
  l.phase += l.increment;
  return exp[l.wave[index & 1023] + l.attenuation];
}

inline int32_t LaneOutput(Lane& l, int32_t mod, const int16_t* exp) {
  return LaneOutputAt(l, (l.phase >> 10) + (uint32_t)mod, exp);
}

inline int32_t FeedbackInput(int32_t out0, int32_t out1, uint32_t feedback) {
  return feedback ? (out0 + out1) >> (9 - feedback) : 0;
}

bool OpQuiet(const SnOpl3Operator* op) { return op->envelope >= 511 && op->rate == 0; }

// Silent operators are not rendered, but their phases run on as the chip's
// do: the rhythm drums read the phases of two operators that may have been
// silent until the drums were switched on.
void SkipOperators(SnOpl3Operator* const* ops, int count, uint32_t n) {
  for (int k = 0; k < count; ++k) ops[k]->phase += ops[k]->increment * n;
  ops[0]->out[0] = ops[0]->out[1] = 0;
}

// Whether an operator's envelope can move inside a block after its first
// sample: blocks never cross a multiple of 64 samples, and slower rates only
// step on such multiples.
bool OpNeedsPerSampleEnvelope(const SnOpl3Operator* op) { return op->rate && op->rate_shift < 6; }

// Operators 0..K-1 of a channel (or pair) over n samples into mono. With
// kEnvelope the envelopes step every sample; otherwise they stepped once at
// the block's start and hold. Operator 0 runs here with its feedback; wire
// gets the lanes and operator 0's output and returns the channel's output.
template <int K, bool kEnvelope, typename Wire>
void RunOperators(SnOpl3Chip* chip, SnOpl3Operator* const* ops, uint32_t feedback, uint32_t n, int32_t* mono,
                  Wire wire) {
  const int16_t* exp = g_tables.exp;
  const uint32_t t0 = (uint32_t)chip->clock;
  Lane lanes[K];
  for (int k = 0; k < K; ++k) lanes[k] = LaneOf(ops[k]);
  int32_t out0 = ops[0]->out[0], out1 = ops[0]->out[1];
  for (uint32_t s = 0; s < n; ++s) {
    // The first sample's envelope step was taken before the loop.
    if (kEnvelope && s) {
#pragma GCC unroll 4
      for (int k = 0; k < K; ++k) {
        OpEnvelope(chip, ops[k], t0 + s);
        lanes[k].attenuation = ops[k]->attenuation;
      }
    }
    int32_t first = LaneOutput(lanes[0], FeedbackInput(out0, out1, feedback), exp);
    out1 = out0;
    out0 = first;
    mono[s] = wire(lanes, first, exp);
  }
  for (int k = 0; k < K; ++k) ops[k]->phase = lanes[k].phase;
  ops[0]->out[0] = out0;
  ops[0]->out[1] = out1;
}

template <int K, typename Wire>
void RunChannel(SnOpl3Chip* chip, SnOpl3Operator* const* ops, uint32_t feedback, uint32_t n, int32_t* mono,
                Wire wire) {
  bool per_sample = false;
  for (int k = 0; k < K; ++k) {
    OpEnvelope(chip, ops[k], (uint32_t)chip->clock);
    per_sample = per_sample || OpNeedsPerSampleEnvelope(ops[k]);
  }
  if (per_sample)
    RunOperators<K, true>(chip, ops, feedback, n, mono, wire);
  else
    RunOperators<K, false>(chip, ops, feedback, n, mono, wire);
}

// Rhythm channels 7 and 8: hi-hat, snare, tom and cymbal, one operator each.
void RunDrums(SnOpl3Chip* chip, SnOpl3Operator* const* ops, uint32_t n, int32_t* mono7, int32_t* mono8) {
  const int16_t* exp = g_tables.exp;
  const uint32_t t0 = (uint32_t)chip->clock;
  Lane hat = LaneOf(ops[0]), snare = LaneOf(ops[1]), tom = LaneOf(ops[2]), cymbal = LaneOf(ops[3]);
  Lane* lanes[4] = {&hat, &snare, &tom, &cymbal};
  uint32_t noise = chip->noise;
  for (uint32_t s = 0; s < n; ++s) {
    for (int k = 0; k < 4; ++k) {
      OpEnvelope(chip, ops[k], t0 + s);
      lanes[k]->attenuation = ops[k]->attenuation;
    }
    // Noise from a 23-bit shift register (taps 23 and 18).
    uint32_t bit = ((noise >> 22) ^ (noise >> 17)) & 1;
    noise = ((noise << 1) | bit) & 0x7FFFFF;
    // The hi-hat, snare and cymbal do not read their own phases: their wave
    // positions come from bits of the hi-hat operator's phase (channel 7's
    // modulator) and the cymbal operator's phase (channel 8's carrier), and
    // from the noise bit. Within a sample the chip reaches the hi-hat before
    // the cymbal operator's phase moves on, so the hi-hat reads that phase
    // one sample behind the cymbal.
    uint32_t hp = hat.phase >> 10, cp = cymbal.phase >> 10, cp_before = (cymbal.phase - cymbal.increment) >> 10;
    auto metallic = [hp](uint32_t c) { return (((hp >> 2) ^ (hp >> 7)) | (hp >> 3) | ((c >> 3) ^ (c >> 5))) & 1; };
    uint32_t metal = metallic(cp), hat_metal = metallic(cp_before);
    // Hi-hat: a quarter of the way into the half the metallic bit picks,
    // or nearer its start when the noise disagrees with that bit.
    uint32_t hat_index = (hat_metal << 9) | ((hat_metal ^ bit) ? 0x34u : 0xD0u);
    // Snare: the peak or the zero of the half that the hi-hat phase's
    // bit 8 picks, moved a quarter wave by the noise.
    uint32_t snare_index = (((hp >> 8) & 1) ? 0x200u : 0x100u) ^ (bit << 8);
    int32_t h = LaneOutputAt(hat, hat_index, exp);
    int32_t sd = LaneOutputAt(snare, snare_index, exp);
    int32_t tm = LaneOutput(tom, 0, exp);
    // Cymbal: the peak of the half that the metallic bit picks.
    int32_t cy = LaneOutputAt(cymbal, (metal << 9) | 0x100u, exp);
    // Drums sound twice as loud as melodic channels.
    mono7[s] = 2 * (h + sd);
    mono8[s] = 2 * (tm + cy);
  }
  chip->noise = noise;
  for (int k = 0; k < 4; ++k) ops[k]->phase = lanes[k]->phase;
}

// Plain two-operator channels, G at a time: the feedback makes each channel
// one long chain of dependent table lookups, and running several side by
// side lets their chains overlap.
template <int G, bool kEnvelope>
void RunTwoOpGroup(SnOpl3Chip* chip, SnOpl3Channel* const* chs, uint32_t n, int32_t* left, int32_t* right) {
  const int16_t* exp = g_tables.exp;
  const uint32_t t0 = (uint32_t)chip->clock;
  SnOpl3Operator* mo[G];
  SnOpl3Operator* co[G];
  Lane mod[G], car[G];
  int32_t o0[G], o1[G], fb_mask[G], fm[G], am[G], lm[G], rm[G];
  uint32_t fb_shift[G];
  for (int g = 0; g < G; ++g) {
    mo[g] = &chip->ops[chs[g]->op[0]];
    co[g] = &chip->ops[chs[g]->op[1]];
    mod[g] = LaneOf(mo[g]);
    car[g] = LaneOf(co[g]);
    o0[g] = mo[g]->out[0];
    o1[g] = mo[g]->out[1];
    fb_shift[g] = chs[g]->feedback ? 9 - chs[g]->feedback : 0;
    fb_mask[g] = chs[g]->feedback ? -1 : 0;
    am[g] = chs[g]->algorithm == ALG_ADDITIVE ? -1 : 0;
    fm[g] = ~am[g];
    lm[g] = chs[g]->left_mask;
    rm[g] = chs[g]->right_mask;
  }
  for (uint32_t s = 0; s < n; ++s) {
    int32_t l = 0, r = 0;
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
      // The first sample's envelope step was taken before the loop.
      if (kEnvelope && s) {
        OpEnvelope(chip, mo[g], t0 + s);
        OpEnvelope(chip, co[g], t0 + s);
        mod[g].attenuation = mo[g]->attenuation;
        car[g].attenuation = co[g]->attenuation;
      }
      int32_t a = LaneOutput(mod[g], ((o0[g] + o1[g]) >> fb_shift[g]) & fb_mask[g], exp);
      o1[g] = o0[g];
      o0[g] = a;
      int32_t v = LaneOutput(car[g], a & fm[g], exp) + (a & am[g]);
      l += v & lm[g];
      r += v & rm[g];
    }
    left[s] += l;
    right[s] += r;
  }
  for (int g = 0; g < G; ++g) {
    mo[g]->phase = mod[g].phase;
    co[g]->phase = car[g].phase;
    mo[g]->out[0] = o0[g];
    mo[g]->out[1] = o1[g];
  }
}

template <int G>
void RunTwoOpChannels(SnOpl3Chip* chip, SnOpl3Channel* const* chs, uint32_t n, int32_t* left, int32_t* right) {
  bool per_sample = false;
  for (int g = 0; g < G; ++g) {
    for (uint8_t o : chs[g]->op) {
      OpEnvelope(chip, &chip->ops[o], (uint32_t)chip->clock);
      per_sample = per_sample || OpNeedsPerSampleEnvelope(&chip->ops[o]);
    }
  }
  if (per_sample)
    RunTwoOpGroup<G, true>(chip, chs, n, left, right);
  else
    RunTwoOpGroup<G, false>(chip, chs, n, left, right);
}

void MixInto(const int32_t* mono, const SnOpl3Channel* ch, uint32_t n, int32_t* left, int32_t* right) {
  const int32_t lm = ch->left_mask, rm = ch->right_mask;
  for (uint32_t s = 0; s < n; ++s) {
    left[s] += mono[s] & lm;
    right[s] += mono[s] & rm;
  }
}

// Channel c over n samples into the sums: four-operator pairs and rhythm
// channels (plain two-operator channels go through RunTwoOpChannels).
// Operators all silent for good cost nothing.
void RenderChannel(SnOpl3Chip* chip, uint32_t c, uint32_t n, int32_t* left, int32_t* right) {
  SnOpl3Channel* ch = &chip->channels[c];
  const uint32_t fb = ch->feedback;
  SnOpl3Operator* ops[4] = {&chip->ops[ch->op[0]], &chip->ops[ch->op[1]], nullptr, nullptr};
  int32_t mono[SN_OPL3_BLOCK];
  uint8_t alg = ch->algorithm;
  if (alg >= ALG_FOUR_FM_FM && alg <= ALG_FOUR_AM_AM) {
    const SnOpl3Channel* second = &chip->channels[c + 3];
    ops[2] = &chip->ops[second->op[0]];
    ops[3] = &chip->ops[second->op[1]];
    if (OpQuiet(ops[0]) && OpQuiet(ops[1]) && OpQuiet(ops[2]) && OpQuiet(ops[3])) {
      SkipOperators(ops, 4, n);
      return;
    }
  }
  switch (alg) {
    case ALG_FOUR_FM_FM:
      RunChannel<4>(chip, ops, fb, n, mono, [](Lane* l, int32_t a, const int16_t* e) {
        return LaneOutput(l[3], LaneOutput(l[2], LaneOutput(l[1], a, e), e), e);
      });
      break;
    case ALG_FOUR_AM_FM:
      RunChannel<4>(chip, ops, fb, n, mono, [](Lane* l, int32_t a, const int16_t* e) {
        return a + LaneOutput(l[3], LaneOutput(l[2], LaneOutput(l[1], 0, e), e), e);
      });
      break;
    case ALG_FOUR_FM_AM:
      RunChannel<4>(chip, ops, fb, n, mono, [](Lane* l, int32_t a, const int16_t* e) {
        return LaneOutput(l[1], a, e) + LaneOutput(l[3], LaneOutput(l[2], 0, e), e);
      });
      break;
    case ALG_FOUR_AM_AM:
      RunChannel<4>(chip, ops, fb, n, mono, [](Lane* l, int32_t a, const int16_t* e) {
        return a + LaneOutput(l[2], LaneOutput(l[1], 0, e), e) + LaneOutput(l[3], 0, e);
      });
      break;
    case ALG_BASS_DRUM:
      // The modulator is heard through the carrier only; with the additive
      // connection the carrier plays alone.
      if (ch->connection) {
        RunChannel<2>(chip, ops, fb, n, mono,
                      [](Lane* l, int32_t, const int16_t* e) { return 2 * LaneOutput(l[1], 0, e); });
      } else {
        RunChannel<2>(chip, ops, fb, n, mono,
                      [](Lane* l, int32_t a, const int16_t* e) { return 2 * LaneOutput(l[1], a, e); });
      }
      break;
    case ALG_DRUMS: {
      const SnOpl3Channel* ch8 = &chip->channels[c + 1];
      ops[2] = &chip->ops[ch8->op[0]];
      ops[3] = &chip->ops[ch8->op[1]];
      int32_t mono8[SN_OPL3_BLOCK];
      RunDrums(chip, ops, n, mono, mono8);
      MixInto(mono8, ch8, n, left, right);
      break;
    }
    default:
      return;
  }
  MixInto(mono, ch, n, left, right);
}

// n native frames, clamped, into the two sums' arrays.
void RenderNative(SnOpl3Chip* chip, int32_t* left, int32_t* right, uint32_t n) {
  while (n) {
    ApplyDueWrites(chip);
    uint32_t block = SN_OPL3_BLOCK - (uint32_t)(chip->clock & (SN_OPL3_BLOCK - 1));
    if (block > n) block = n;
    if (chip->buffer_count) {
      uint64_t until = chip->buffer[chip->buffer_read].time - chip->clock;
      if (until < block) block = (uint32_t)until;
    }
    UpdateTremolo(chip);
    UpdateVibrato(chip);
    std::memset(left, 0, block * sizeof(int32_t));
    std::memset(right, 0, block * sizeof(int32_t));
    SnOpl3Channel* plain[SN_OPL3_CHANNELS];
    uint32_t count = 0;
    for (uint32_t c = 0; c < SN_OPL3_CHANNELS; ++c) {
      SnOpl3Channel* ch = &chip->channels[c];
      if (ch->algorithm != ALG_FM && ch->algorithm != ALG_ADDITIVE) {
        RenderChannel(chip, c, block, left, right);
      } else if (OpQuiet(&chip->ops[ch->op[0]]) && OpQuiet(&chip->ops[ch->op[1]])) {
        SnOpl3Operator* ops[2] = {&chip->ops[ch->op[0]], &chip->ops[ch->op[1]]};
        SkipOperators(ops, 2, block);
      } else {
        plain[count++] = ch;
      }
    }
    uint32_t i = 0;
    for (; i + 3 <= count; i += 3) RunTwoOpChannels<3>(chip, plain + i, block, left, right);
    if (count - i == 2) RunTwoOpChannels<2>(chip, plain + i, block, left, right);
    if (count - i == 1) RunTwoOpChannels<1>(chip, plain + i, block, left, right);
    for (uint32_t s = 0; s < block; ++s) {
      left[s] = Clamp16(left[s]);
      right[s] = Clamp16(right[s]);
    }
    chip->clock += block;
    left += block;
    right += block;
    n -= block;
  }
}

void NextNative(SnOpl3Chip* chip) {
  int32_t l, r;
  RenderNative(chip, &l, &r, 1);
  chip->previous[0] = chip->current[0];
  chip->previous[1] = chip->current[1];
  chip->current[0] = l;
  chip->current[1] = r;
}

int16_t Interpolate(int32_t a, int32_t b, uint64_t position) {
  int64_t v = (int64_t)a + (((int64_t)(b - a) * (int64_t)(position >> 16)) >> 16);
  return (int16_t)v;
}

}  // namespace

void SnOpl3_Reset(SnOpl3Chip* chip, uint32_t rate) {
  static const bool ready = (BuildTables(), true);
  (void)ready;
  std::memset(chip, 0, sizeof(*chip));
  for (uint32_t c = 0; c < SN_OPL3_CHANNELS; ++c) {
    SnOpl3Channel* ch = &chip->channels[c];
    uint32_t bank = c / 9, index = c % 9;
    ch->op[0] = (uint8_t)(bank * 18 + ModulatorSlot(index));
    ch->op[1] = (uint8_t)(ch->op[0] + 3);
    for (uint8_t o : ch->op) chip->ops[o].channel = (uint8_t)c;
  }
  for (SnOpl3Operator& op : chip->ops) {
    op.envelope = 511;
    op.state = SN_OPL3_ENV_RELEASE;
    OpUpdateWave(chip, &op);
    OpUpdateFrequency(chip, &op);
  }
  UpdateAlgorithms(chip);
  chip->noise = 1;
  chip->tremolo_value = 0;
  chip->vibrato_position = 0;
  chip->rate = rate ? rate : SN_OPL3_NATIVE_RATE;
  chip->step = ((uint64_t)SN_OPL3_NATIVE_RATE << 32) / chip->rate;
}

void SnOpl3_WriteRegister(SnOpl3Chip* chip, uint16_t reg, uint8_t value) { ApplyWrite(chip, reg, value); }

void SnOpl3_WriteRegisterBuffered(SnOpl3Chip* chip, uint16_t reg, uint8_t value) {
  if (chip->buffer_count == SN_OPL3_WRITE_BUFFER_SIZE) {
    // Full: the oldest write takes effect now rather than being lost.
    SnOpl3Write* oldest = &chip->buffer[chip->buffer_read];
    oldest->pending = 0;
    ApplyWrite(chip, oldest->reg, oldest->value);
    chip->buffer_read = (chip->buffer_read + 1) % SN_OPL3_WRITE_BUFFER_SIZE;
    chip->buffer_count--;
  }
  uint64_t base = chip->buffer_last_time > chip->clock ? chip->buffer_last_time : chip->clock;
  SnOpl3Write* w = &chip->buffer[chip->buffer_write];
  w->time = base + SN_OPL3_BUFFERED_SPACING;
  w->reg = reg;
  w->value = value;
  w->pending = 1;
  chip->buffer_last_time = w->time;
  chip->buffer_write = (chip->buffer_write + 1) % SN_OPL3_WRITE_BUFFER_SIZE;
  chip->buffer_count++;
}

uint32_t SnOpl3_BufferedCount(const SnOpl3Chip* chip) { return chip->buffer_count; }

int SnOpl3_BufferedNextPending(const SnOpl3Chip* chip) { return chip->buffer[chip->buffer_write].pending ? 1 : 0; }

void SnOpl3_Generate(SnOpl3Chip* chip, int16_t out[2]) {
  int32_t l, r;
  RenderNative(chip, &l, &r, 1);
  out[0] = (int16_t)l;
  out[1] = (int16_t)r;
}

void SnOpl3_GenerateResampled(SnOpl3Chip* chip, int16_t out[2]) {
  out[0] = Interpolate(chip->previous[0], chip->current[0], chip->position);
  out[1] = Interpolate(chip->previous[1], chip->current[1], chip->position);
  chip->position += chip->step;
  while (chip->position >> 32) {
    chip->position -= (uint64_t)1 << 32;
    NextNative(chip);
  }
}

void SnOpl3_GenerateStream(SnOpl3Chip* chip, int16_t* out, uint32_t frames) {
  constexpr uint32_t kChunk = 256;
  int32_t left[kChunk], right[kChunk];
  uint32_t have = 0, used = 0;
  while (frames) {
    // Up to 1,024 output frames at a time keeps the advance count in range.
    uint32_t piece = frames < 1024 ? frames : 1024;
    uint64_t advances = (chip->position + (uint64_t)piece * chip->step) >> 32;
    for (uint32_t f = 0; f < piece; ++f) {
      out[0] = Interpolate(chip->previous[0], chip->current[0], chip->position);
      out[1] = Interpolate(chip->previous[1], chip->current[1], chip->position);
      out += 2;
      chip->position += chip->step;
      while (chip->position >> 32) {
        chip->position -= (uint64_t)1 << 32;
        if (used == have) {
          have = advances < kChunk ? (uint32_t)advances : kChunk;
          RenderNative(chip, left, right, have);
          used = 0;
        }
        chip->previous[0] = chip->current[0];
        chip->previous[1] = chip->current[1];
        chip->current[0] = left[used];
        chip->current[1] = right[used];
        ++used;
        --advances;
      }
    }
    frames -= piece;
  }
}
