// Our own YMF262 (OPL3) FM synthesis chip: 36 operators in 18 two-operator
// channels over two register banks, OPL2 and OPL3 modes (register 0x105),
// four-operator pairs (0x104), rhythm mode (0xBD), eight waveforms, the
// envelope generator, tremolo and vibrato, feedback, connections and the
// left/right output bits. The chip runs at its native rate of 49,716 Hz and
// hands out signed 16-bit stereo frames, at that rate or resampled to the
// rate given at reset.
//
// The caller owns the chip record (fixed size, no allocation). Register
// numbers are 9 bits: 0x000-0x0FF the first bank, 0x100-0x1FF the second.
// Writes are applied either at once or through a buffer of 1,024 entries
// that the chip applies in order, one every SN_OPL3_BUFFERED_SPACING native
// samples, while it generates.
//
// One chip is driven from one thread; the tables behind all chips are
// computed once, at the first reset, from the log-sine and exponent curves.
#pragma once

#include <cstdint>

enum : uint32_t {
  SN_OPL3_NATIVE_RATE = 49716,
  SN_OPL3_CHANNELS = 18,
  SN_OPL3_OPERATORS = 36,
  SN_OPL3_WRITE_BUFFER_SIZE = 1024,
  // Native samples between two buffered writes.
  SN_OPL3_BUFFERED_SPACING = 2,
  // Longest run of native samples generated in one piece.
  SN_OPL3_BLOCK = 64,
};

// Envelope phases of an operator.
enum : uint8_t {
  SN_OPL3_ENV_ATTACK = 0,
  SN_OPL3_ENV_DECAY = 1,
  SN_OPL3_ENV_SUSTAIN = 2,
  SN_OPL3_ENV_RELEASE = 3,
};

struct SnOpl3Operator {
  uint32_t phase;      // 20-bit phase (the upper 10 bits index the wave), free running in 32
  uint32_t increment;  // phase step per native sample, vibrato included
  uint32_t attenuation;  // envelope + level + tremolo, in 1/256 octave (0.0235 dB) units
  const uint16_t* wave;  // 1,024 log-domain entries: bit 15 sign, bits 0-12 attenuation
  int32_t out[2];        // the last two outputs (feedback reads them)
  uint16_t envelope;     // 0 loudest .. 511 silent, in 0.1875 dB steps
  uint16_t level;        // total level x 4 + key-scale level, in envelope steps
  uint16_t sustain;      // sustain level in envelope steps
  uint8_t state;         // SN_OPL3_ENV_*
  uint8_t key;           // bit 0 the channel's key, bit 1 the rhythm key
  // Register fields.
  uint8_t tremolo, vibrato, sustaining, key_scale_rate, multiple;
  uint8_t key_scale_level, total_level, attack, decay, sustain_level, release, waveform;
  // The envelope's current rate, resolved into a step pattern.
  uint8_t rate;        // effective rate 0..63 of the current phase
  uint8_t rate_shift;  // the envelope steps every 2^shift samples
  uint8_t rate_row;    // row of the step pattern
  uint8_t rate_gain;   // step sizes are shifted left by this
  uint32_t rate_mask;  // 2^shift - 1
  uint8_t rate_offset;  // key-scale rate offset from block and F-number
  uint8_t channel;      // the channel whose frequency drives the operator
};

struct SnOpl3Channel {
  uint16_t fnumber;  // 10 bits
  uint8_t block;     // 3 bits
  uint8_t key;       // key-on bit of 0xB0
  uint8_t feedback;  // 0..7
  uint8_t connection;  // 0 FM, 1 additive
  uint8_t outputs;   // bits 4-7 of 0xC0
  uint8_t algorithm;  // how the channel's operators are wired (see opl3.cpp)
  int32_t left_mask, right_mask;  // -1 where the channel is heard, else 0
  uint8_t op[2];  // operator indexes: modulator, carrier
};

struct SnOpl3Write {
  uint64_t time;  // native sample before which the write is applied
  uint16_t reg;
  uint8_t value;
  uint8_t pending;
};

struct SnOpl3Chip {
  SnOpl3Operator ops[SN_OPL3_OPERATORS];
  SnOpl3Channel channels[SN_OPL3_CHANNELS];
  uint8_t regs[512];  // last value written to every register

  uint8_t opl3;             // 0x105 bit 0
  uint8_t waveform_select;  // 0x01 bit 5
  uint8_t note_select;      // 0x08 bit 6
  uint8_t four_op;          // 0x104 bits 0-5
  uint8_t rhythm;           // 0xBD bits 0-5
  uint8_t deep_tremolo, deep_vibrato;  // 0xBD bits 7 and 6

  uint64_t clock;  // native samples generated since reset
  uint32_t noise;  // 23-bit noise generator
  uint32_t tremolo_value;  // current tremolo attenuation, envelope steps
  uint32_t vibrato_position;  // 0..7

  // Buffered writes: a ring, oldest at read, next free slot at write.
  SnOpl3Write buffer[SN_OPL3_WRITE_BUFFER_SIZE];
  uint32_t buffer_read, buffer_write, buffer_count;
  uint64_t buffer_last_time;

  // Resampling to the output rate: the two native frames around the output
  // position and the position between them in 1/2^32 of a native sample.
  uint32_t rate;
  uint64_t step;      // native samples per output frame, 32.32 fixed point
  uint64_t position;  // fraction between previous and current, 0.32
  int32_t previous[2], current[2];
};

// Clears the chip (every register 0, OPL2 mode, all keys off) and sets the
// output rate for resampled generation (0 is taken as the native rate).
void SnOpl3_Reset(SnOpl3Chip* chip, uint32_t rate);

// Writes a register at once. Registers the chip does not have are ignored.
void SnOpl3_WriteRegister(SnOpl3Chip* chip, uint16_t reg, uint8_t value);

// Queues a write applied during the following generation, in order and
// SN_OPL3_BUFFERED_SPACING native samples after the write queued before it.
// When the buffer is full the oldest queued write is applied at once first.
void SnOpl3_WriteRegisterBuffered(SnOpl3Chip* chip, uint16_t reg, uint8_t value);

// Buffered writes not yet applied (0..SN_OPL3_WRITE_BUFFER_SIZE).
uint32_t SnOpl3_BufferedCount(const SnOpl3Chip* chip);

// 1 when the slot the next buffered write would take still holds a write
// not applied (the buffer is full), else 0.
int SnOpl3_BufferedNextPending(const SnOpl3Chip* chip);

// One frame at the native rate: left, right.
void SnOpl3_Generate(SnOpl3Chip* chip, int16_t out[2]);

// One frame at the output rate given at reset.
void SnOpl3_GenerateResampled(SnOpl3Chip* chip, int16_t out[2]);

// frames frames at the output rate, interleaved left, right.
void SnOpl3_GenerateStream(SnOpl3Chip* chip, int16_t* out, uint32_t frames);
