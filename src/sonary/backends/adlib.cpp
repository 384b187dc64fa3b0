/*
 * Plays MIDI channels on an emulated two-operator FM chip with SN_ADLIB_VOICES voices. The
 * main-thread slots keep channel and voice state and turn every change into register writes, which
 * pass a shadow copy and enter a queue. SlotRenderFloat, on the output thread, moves them from the
 * queue into the chip and generates samples. SlotService drives note lengths and the two
 * modulators of each voice from the music ticks. The threads share the queue and the atomic rate,
 * where zero means closed. Until Open has stored a rate, writes change nothing but the shadow.
 */
#include "sonary/backends/adlib.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Operator offset of each voice's modulator; its carrier is 3 higher.
const uint8_t kOperators[SN_ADLIB_VOICES] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

// How a parameter lives in a register: base register, shift, mask and the
// value it is inverted against (0: not inverted).
struct RegisterField {
  uint8_t base, shift, mask, invert;
};

// Rows 0 to 12 are per operator and serve both carrier and modulator; rows 13 and 14 are per
// voice. The mask of row 1 is 0, so a write through it changes no bits.
const RegisterField kRegisterMap[16] = {
    {0x40, 0, 63, 63},   // level
    {0xE0, 2, 0, 0},     // (nothing)
    {0x40, 6, 192, 0},   // key scaling
    {0x20, 0, 15, 0},    // multiplier
    {0x60, 4, 240, 15},  // attack
    {0x60, 0, 15, 15},   // decay
    {0x80, 4, 240, 15},  // sustain
    {0x80, 0, 15, 15},   // release
    {0xE0, 0, 3, 0},     // waveform
    {0x20, 7, 128, 0},   // tremolo
    {0x20, 6, 64, 0},    // vibrato
    {0x20, 5, 32, 0},    // sustaining
    {0x20, 4, 16, 0},    // key-scale rate
    {0xC0, 0, 1, 0},     // connection
    {0xC0, 1, 14, 0},    // feedback
    {0, 0, 0, 0},
};

// Parameter numbers: 0-12 the carrier's fields, 13-25 the modulator's,
// 26 connection, 27 feedback, then these.
enum : int32_t {
  // These values have no plain register field of their own to write: levels also depend on the
  // channel volume, pitch spans two registers, and the last two act on the voice's other
  // modulator.
  kParamCarrierLevel = 0,
  kParamModulatorLevel = 13,
  kParamFinePitch = 28,
  kParamCoarsePitch = 29,
  kParamOtherDepth = 30,
  kParamOtherSpeed = 31,
};

// A modulator's destination index to its parameter and to its range.
const uint8_t kModParam[16] = {29, 28, 27, 0, 3, 4, 7, 8, 13, 16, 17, 20, 21, 30, 31, 0};
// Read with the same index as kModParam: index 0 is coarse pitch with 0 to 767, index 3 the
// carrier level with 0 to 63. StartModulator turns index 15 away.
const int16_t kModMax[16] = {767, 31, 7, 63, 15, 15, 15, 3, 63, 15, 15, 15, 3, 62, 31, 0};

// Steps of 1/60 s of a stage, by scaled stage time.
const uint16_t kModSteps[64] = {1,   2,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,   21,   24,   30,
                                36,  50,  64,  82,  100, 136, 160, 192, 240, 276, 340, 460, 600, 860, 1200, 1600};

// Rises steeply at first and flattens out: 16 already gives 34, 32 gives 48 and 63 gives 63.
const uint8_t kVolume[64] = {0,  4,  7,  11, 13, 16, 18, 20, 22, 24, 26, 27, 29, 30, 31, 33, 34, 35, 36, 37, 38, 39,
                             40, 41, 42, 43, 44, 44, 45, 46, 47, 47, 48, 49, 49, 50, 51, 51, 52, 53, 53, 54, 54, 55,
                             55, 56, 56, 57, 57, 58, 58, 59, 59, 60, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63};

// F-numbers by note index x 8 + eighth of a semitone.
const uint8_t kFnum[144] = {
    90,  91,  92,  92,  93,  94,  94,  95,  96,  96,  97,  98,  98,  99,  100, 101, 101, 102, 103, 104, 104, 105,
    106, 107, 107, 108, 109, 110, 111, 111, 112, 113, 114, 115, 115, 116, 117, 118, 119, 120, 121, 121, 122, 123,
    124, 125, 126, 127, 128, 129, 130, 131, 132, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 145,
    146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 157, 158, 159, 160, 161, 162, 163, 165, 166, 167, 168, 169,
    171, 172, 173, 174, 176, 177, 178, 180, 181, 182, 184, 185, 186, 188, 189, 190, 192, 193, 194, 196, 197, 199,
    200, 202, 203, 205, 206, 208, 209, 211, 212, 214, 215, 217, 218, 220, 222, 223, 225, 226, 228, 230, 231, 233,
    235, 236, 238, 240, 242, 243, 245, 247, 249, 251, 252, 254};

// Note index and octave of semitone n + 4.
int NoteIndex(int n) { return 3 + n % 12; }
// The chip's block field has three bits, so higher octaves stay at 7.
int NoteOctave(int n) { return n / 12 < 7 ? n / 12 : 7; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The cast holds because base is the address handed out by the create function, and it requires
// base to be the first member of SnAdlibBackend.
SnAdlibBackend* Self(SonaryMidiBackend* base) { return reinterpret_cast<SnAdlibBackend*>(base); }

// ---------------------------------------------------------------------------
// Register writes (main thread): through the shadow copy into the queue.

void Log(SnAdlibBackend* b, int32_t level, const char* text) {
  if (b->log) b->log(b->log_context, level, text);
}

// Values equal to the shadow are dropped, which keeps the queue short. The shadow is updated even
// when the write cannot be queued, because the field updates and ReadParam work from it and not
// from the chip.
void WriteRegister(SnAdlibBackend* b, int reg, int value) {
  reg &= 0xFF;
  value &= 0xFF;
  if (b->shadow[reg] == value) return;
  b->shadow[reg] = (uint8_t)value;
  if (b->rate.load(std::memory_order_relaxed) == 0 || SnBackend_DriverOverflowed(&b->queue)) return;
  SonaryDriverEvent event = {};
  event.kind = SN_ADLIB_EVENT_REGISTER;
  event.data1 = (uint8_t)reg;
  event.data2 = (uint8_t)value;
  if (!SnBackend_PushDriverEvent(&b->queue, &event))
    Log(b, SONARY_LOG_ERROR, "MIDI event queue overflow; output stopped");
}

// Clears just the key bit. Block and F-number stay, so the release phase fades at the pitch of the
// note.
void KeyOff(SnAdlibBackend* b, int v) { WriteRegister(b, 0xB0 + v, b->shadow[0xB0 + v] & ~0x20); }
void KeyOn(SnAdlibBackend* b, int v) { WriteRegister(b, 0xB0 + v, b->shadow[0xB0 + v] | 0x20); }

// A channel of -1 marks the voice as free, though its release may still be sounding on the chip.
void FreeVoice(SnAdlibBackend* b, int v) {
  KeyOff(b, v);
  b->voices[v].channel = -1;
}

// An 8-bit shift register with feedback: 1 is followed by 0xB8, then 0x5C. Zero would repeat
// itself for ever, so the seed must not be zero.
uint8_t NextRandom(SnAdlibBackend* b) {
  uint8_t current = b->random;
  b->random = (uint8_t)((current >> 1) ^ ((current & 1) ? 0xB8 : 0));
  return b->random;
}

// With this connection bit both operators are heard directly, so the channel volume has to act on
// the modulator too. Otherwise the modulator's level shapes the timbre and is left alone.
bool Additive(const SnAdlibVoice* voice) { return voice->instrument[10] & 1; }

// ---------------------------------------------------------------------------
// Voice parameters.

// Loudness (0..63) of an operator level (0..63) at a channel volume of 4 or
// more. The index is held to the table also at note-on, where a volume
// above 127 from a caller would otherwise read past its end.
int Loudness(int level, int volume) {
  // Level 40 at volume 100 gives 40 * 26 >> 5 = 32, and the table turns that into 48. Volume 127
  // gives the factor 32, which leaves the level unscaled.
  int product = (level * (volume / 4 + 1)) >> 5;
  if (product < 0) return 0;
  return kVolume[product < 63 ? product : 63];
}

// The same as an attenuation for bits 0-5 of an operator's 0x40 register;
// below volume 4 the operator is silent.
int Attenuation(int level, int volume) { return volume < 4 ? 63 : 63 - Loudness(level, volume); }

// Rewrites the level bits from the voice's own levels and keeps the two key-scaling bits above
// them. The voice must belong to a channel, as its number is used as an index.
void UpdateVolume(SnAdlibBackend* b, int v) {
  SnAdlibVoice* voice = &b->voices[v];
  int volume = b->channels[voice->channel].volume;
  int o = kOperators[v];
  WriteRegister(b, 0x43 + o, (b->shadow[0x43 + o] & 0xC0) | Attenuation(voice->carrier_level, volume));
  if (Additive(voice))
    WriteRegister(b, 0x40 + o, (b->shadow[0x40 + o] & 0xC0) | Attenuation(voice->modulator_level, volume));
}

void UpdatePitch(SnAdlibBackend* b, int v) {
  SnAdlibVoice* voice = &b->voices[v];
  // Pitch counts 128 units to the semitone. The lower limit keeps n at 0 or more, the upper one is
  // note 127. Note 60 without bend gives 7680, n = 56, octave 4, index 11 and table entry 88, the
  // F-number 171.
  int p = Clamp(voice->note * 128 + b->channels[voice->channel].bend + voice->pitch_offset, 512, 16256);
  int n = (p >> 7) - 4;
  // The block sits in bits 2 to 4 of register 0xB0, hence the factor 4. Bits 0 and 1, the top of
  // the F-number, stay zero because each table value fits in a byte.
  int block = NoteOctave(n) * 4;
  int index = NoteIndex(n);
  int eighth = (p >> 4) & 7;
  uint8_t current = b->shadow[0xB0 + v];
  if (current & 0x20) {
    // A sounding voice keeps its block where the F-number range allows, so a
    // bend across an octave boundary glides instead of jumping a block.
    int keyed_block = current & ~0x20;
    // Going from n = 59 to 60 would change index 14 in block 4 to index 3 in block 5; it becomes
    // index 15 in block 4 instead. The limits of 5 and 11 keep the index within 0 to 17, the reach
    // of the table.
    if (block > keyed_block && index <= 5) {
      index += 12;
      block -= 4;
    } else if (block < keyed_block && index > 11) {
      index -= 12;
      block += 4;
    }
  }
  int at = index * 8 + eighth;
  WriteRegister(b, 0xA0 + v, kFnum[at < 143 ? at : 143]);
  // Always sets the key bit, so this also starts a note. Calling it for a freed voice would make
  // that voice sound again.
  WriteRegister(b, 0xB0 + v, block | 0x20);
}

// The register and field of parameter n (0..27) of voice v.
const RegisterField* ParamField(int v, int n, int* reg) {
  // For voice 1, parameter 4 (carrier attack) is register 0x64, parameter 17 (modulator attack) is
  // 0x61 and parameter 27 (feedback) is 0xC1.
  int o = kOperators[v];
  if (n <= 12) {
    *reg = kRegisterMap[n].base + o + 3;
    return &kRegisterMap[n];
  }
  if (n <= 25) {
    *reg = kRegisterMap[n - 13].base + o;
    return &kRegisterMap[n - 13];
  }
  *reg = kRegisterMap[n - 13].base + v;
  return &kRegisterMap[n - 13];
}

void WriteParam(SnAdlibBackend* b, int v, int n, int x) {
  if (n < 0 || n > 27) return;
  int reg = 0;
  const RegisterField* field = ParamField(v, n, &reg);
  // An attack of 12 is stored as 15 - 12 = 3 and shifted to 0x30; the other half of the register
  // comes from the shadow. Numbers outside 0 to 27 were dropped above, having no register.
  int value = field->invert ? field->invert - x : x;
  WriteRegister(b, reg, (b->shadow[reg] & ~field->mask) | ((value << field->shift) & field->mask));
}

// The reverse of WriteParam, read from the shadow copy. It does not check n, so callers must keep
// it within 0 to 27.
int ReadParam(const SnAdlibBackend* b, int v, int n) {
  int reg = 0;
  const RegisterField* field = ParamField(v, n, &reg);
  int value = (b->shadow[reg] & field->mask) >> field->shift;
  return field->invert ? field->invert - value : value;
}

// ---------------------------------------------------------------------------
// Modulators.

void SetUpStage(SnAdlibBackend* b, SnAdlibModulator* m) {
  // Stages run from 1 to 4, the arrays from 0 to 3. Stage 0 means the modulator is off and must
  // not get here.
  int s = m->stage - 1;
  uint8_t time = m->times[s];
  int steps = 1;
  if (m->speed) {
    // Speed 31 leaves the stage time as it is and lower speeds shorten it: time 20 gives 100 steps
    // at speed 31, but entry 10 and 14 steps at speed 15.
    int at = ((time & 127) * (m->speed + 1)) >> 5;
    steps = kModSteps[at < 63 ? at : 63];
  }
  // Bit 7 of the time byte asks for a random length, up to 255/256 of the full one.
  if (time & 128) steps = (NextRandom(b) * steps) >> 8;
  // Zero can come from the random scaling or from a table entry past the listed ones. The count
  // divides the change below, so it must be at least one.
  if (steps == 0) steps = 1;
  m->total_steps = steps;
  m->remaining_steps = steps;
  m->accumulator = 0;
  if (m->stage == 3) {  // a hold
    m->step = 0;
    m->remainder = 0;
    m->sign = 1;
    return;
  }
  uint8_t level = m->levels[s];
  // The level byte is centred on 31: 31 means back to the base value, 62 the full range, lower
  // values a move downwards.
  int delta = (level & 127) - 31;
  if (delta == 31) {
    delta = m->range;
  } else if (delta != 0) {
    // Wide ranges are scaled directly: delta 10 in range 767 gives 240. Small ones are scaled by
    // magnitude with the sign added afterwards, so 10 and -10 in range 63 give 21 and -21;
    // shifting a negative number would round it away from zero.
    if (abs(m->range) > 63)
      delta = (delta * (m->range + 1)) >> 5;
    else
      delta = Sign(delta * m->range) * (((abs(delta) + 1) * abs(m->range)) >> 5);
  }
  if (level & 128) delta = (NextRandom(b) * delta) >> 8;
  int target = Clamp(m->base + delta, 0, m->range);
  // Measured from where the modulator stands now, so a new stage continues smoothly from the last
  // one.
  int change = target - m->base - m->current;
  // The remainder is spread over the steps. A change of 10 in 4 steps has step 2 and remainder 2,
  // and StepModulator then moves by 2, 3, 2 and 3.
  m->step = change / steps;
  m->remainder = abs(change) % steps;
  m->sign = Sign(change);
}

void StartModulator(SnAdlibBackend* b, int v, SnAdlibModulator* m, const uint8_t* def) {
  const SnAdlibVoice* voice = &b->voices[v];
  // Clearing first leaves stage 0, so a definition that is disabled or has no destination returns
  // below as an inactive modulator.
  memset(m, 0, sizeof *m);
  m->flags = def[0];
  int index = def[0] & 15;
  if (!(def[0] & 0x80) || index == 15) return;
  m->destination = kModParam[index];
  m->range = kModMax[index];
  int d = m->destination;
  // The base is the value that means no change. Levels come from the voice, since their registers
  // already include the channel volume; other fields are read from the shadow, so the instrument
  // must have been written before. The pitch bases 15 and 383 are the middles that ApplyModulator
  // subtracts again.
  if (d == kParamCarrierLevel)
    m->base = voice->carrier_level;
  else if (d == kParamModulatorLevel)
    m->base = voice->modulator_level;
  else if (d <= 27)
    m->base = ReadParam(b, v, d);
  else if (d == kParamFinePitch)
    m->base = 15;
  else if (d == kParamCoarsePitch)
    m->base = 383;
  else if (d == kParamOtherDepth)
    m->base = 31;
  else
    m->base = 0;
  // With flag 0x40 the modulation controller sets the depth, 0 to 127 becoming 0 to 31; otherwise
  // the depth is full.
  m->depth = (def[0] & 0x40) ? b->channels[voice->channel].modulation >> 2 : 31;
  m->speed = 31;
  // StepModulator takes 17 off per step, so a byte of 10 gives 630 and ends on the 38th step. Zero
  // means no limit.
  m->duration = def[1] * 63;
  m->times[0] = def[2];
  m->levels[0] = def[3];
  m->times[1] = def[4];
  m->levels[1] = def[5];
  // The third stage holds its value and has no level byte, so two times follow each other here.
  m->times[2] = def[6];
  m->times[3] = def[7];
  m->levels[3] = def[8];
  m->stage = 1;
  SetUpStage(b, m);
}

// Scales the current value by depth, where 31 passes it unchanged: a value of 20 at depth 15 gives
// 10. Small values are again scaled without their sign so that both directions match.
int ModulatorOutput(const SnAdlibModulator* m) {
  if (m->depth == 0) return 0;
  if (m->depth == 31) return m->current;
  if (abs(m->current) > 63) return ((m->current + 1) * m->depth) >> 5;
  return Sign(m->current * m->depth) * (((abs(m->depth) + 1) * abs(m->current)) >> 5);
}

void ApplyModulator(SnAdlibBackend* b, int v, SnAdlibModulator* m, SnAdlibModulator* other, int output) {
  SnAdlibVoice* voice = &b->voices[v];
  int value = Clamp(output + m->base, 0, m->range);
  switch (m->destination) {
    case kParamCarrierLevel:
      voice->carrier_level = value;
      UpdateVolume(b, v);
      break;
    case kParamModulatorLevel:
      voice->modulator_level = value;
      UpdateVolume(b, v);
      break;
    // Changes the voice's other modulator, which uses the new depth or speed when it next runs.
    case kParamOtherDepth:
      other->depth = value;
      break;
    case kParamOtherSpeed:
      other->speed = value;
      break;
    case kParamFinePitch:
      // One unit is 16/128, an eighth of a semitone, so the fine range ends two semitones above
      // the note. Both pitch destinations set the same offset, and the later write replaces the
      // earlier.
      voice->pitch_offset = (value - 15) * 16;
      UpdatePitch(b, v);
      break;
    case kParamCoarsePitch:
      voice->pitch_offset = (value - 383) * 16;
      UpdatePitch(b, v);
      break;
    default:
      WriteParam(b, v, m->destination, value);
      break;
  }
}

void StepModulator(SnAdlibBackend* b, int v, SnAdlibModulator* m, SnAdlibModulator* other) {
  if (m->duration) {
    m->duration -= 17;
    if (m->duration <= 0) {
      // The modulator stops where it is; the last value applied stays in force.
      m->stage = 0;
      return;
    }
  }
  m->current += m->step;
  m->accumulator += m->remainder;
  if (m->accumulator >= m->total_steps) {
    m->accumulator -= m->total_steps;
    m->current += m->sign;
  }
  int output = ModulatorOutput(m);
  // Unchanged output writes nothing, so a hold stage costs no register traffic.
  if (output != m->last_output) {
    m->last_output = output;
    ApplyModulator(b, v, m, other, output);
  }
  if (--m->remaining_steps > 0) return;
  if (++m->stage > 4) {
    // After the fourth stage flag 0x20 repeats the cycle, and flag 0x10 also restarts the chip's
    // envelopes by dropping and setting the key bit. The current value is kept, so the repeat
    // starts without a jump.
    if (!(m->flags & 0x20)) {
      m->stage = 0;
      return;
    }
    if (m->flags & 0x10) {
      KeyOff(b, v);
      KeyOn(b, v);
    }
    m->stage = 1;
  }
  SetUpStage(b, m);
}

// ---------------------------------------------------------------------------
// Notes.

int ChooseVoice(SnAdlibBackend* b, int channel) {
  // A free voice is taken at once, searching from the one after the last taken. If all are busy, a
  // voice can be stolen if it is the oldest of its channel and that channel's priority is no
  // higher than the new note's. The lowest priority wins, and the later in the search on a tie.
  // The result is -1 if no voice qualifies.
  int best_priority = b->channels[channel].priority;
  int chosen = -1;
  int v = b->round_robin;
  for (int i = 0; i < SN_ADLIB_VOICES; ++i) {
    v = (v + 1) % SN_ADLIB_VOICES;
    const SnAdlibVoice* voice = &b->voices[v];
    if (voice->channel < 0) {
      b->round_robin = v;
      return v;
    }
    bool oldest = true;
    for (const SnAdlibVoice& other : b->voices)
      if (other.channel == voice->channel && other.serial < voice->serial) oldest = false;
    int priority = b->channels[voice->channel].priority;
    if (oldest && priority <= best_priority) {
      best_priority = priority;
      chosen = v;
    }
  }
  // After a full round v is back where it began, so stealing does not move the starting point.
  b->round_robin = v;
  return chosen;
}

int InstrumentLevel(const uint8_t* inst, int level_byte, int wave_byte, int velocity) {
  int level = inst[level_byte] & 63;
  // The bits above the waveform make the level depend on velocity: a byte of 20 at velocity 100
  // adds 6 * 50 >> 5 = 9. The sum is held to 63.
  if (inst[wave_byte] > 3) level += ((inst[wave_byte] / 4 + 1) * (velocity / 2)) >> 5;
  return level < 63 ? level : 63;
}

void NoteOn(SnAdlibBackend* b, int c, int k, int d) {
  SnAdlibChannel* channel = &b->channels[c];
  if (!channel->has_instrument) return;
  int v = ChooseVoice(b, c);
  if (v < 0) return;
  // The key has to drop first, or a stolen voice would keep its key bit set and the new note would
  // not start its envelope.
  KeyOff(b, v);
  SnAdlibVoice* voice = &b->voices[v];
  memset(voice, 0, sizeof *voice);
  voice->channel = c;
  voice->note = k;
  voice->velocity = d;
  voice->serial = ++b->serial_counter;
  // The voice keeps its own copy, so a new instrument on the channel leaves sounding notes alone.
  memcpy(voice->instrument, channel->instrument, SN_ADLIB_INSTRUMENT_BYTES);
  const uint8_t* inst = voice->instrument;
  voice->length = inst[29] * 63;
  voice->modulator_level = InstrumentLevel(inst, 1, 4, d);
  voice->carrier_level = InstrumentLevel(inst, 6, 9, d);

  // The same loudness rule as a later volume change, but the register keeps
  // the instrument's key-scaling bits: (byte OR 63) minus the loudness.
  int volume = channel->volume;
  // a0 is the modulator's loudness, a1 the carrier's. Below volume 4 the carrier stays at zero and
  // is silent.
  int a0 = 0, a1 = 0;
  if (volume < 4) {
    a0 = Additive(voice) ? volume >> 2 : voice->modulator_level;
  } else {
    a1 = Loudness(voice->carrier_level, volume);
    a0 = Additive(voice) ? Loudness(voice->modulator_level, volume) : voice->modulator_level;
  }
  int o = kOperators[v];
  for (int op = 0; op < 2; ++op) {
    const uint8_t* bytes = inst + 5 * op;
    int offset = o + 3 * op;
    WriteRegister(b, 0x20 + offset, bytes[0]);
    // A byte of 0x85 with loudness 48 gives 0xBF - 48 = 0x8F: the key-scaling bits stay and the
    // attenuation is 15.
    WriteRegister(b, 0x40 + offset, (bytes[1] | 63) - (op ? a1 : a0));
    // The instrument holds envelope values the other way round from the chip, matching the
    // inverted rows of kRegisterMap.
    WriteRegister(b, 0x60 + offset, (uint8_t)~bytes[2]);
    WriteRegister(b, 0x80 + offset, (uint8_t)~bytes[3]);
    WriteRegister(b, 0xE0 + offset, bytes[4]);
  }
  WriteRegister(b, 0xC0 + v, inst[10]);
  // This sets the key bit and so comes after all operator registers; the note would otherwise
  // begin with the previous sound. The modulators follow because they read their base values from
  // those registers.
  UpdatePitch(b, v);
  StartModulator(b, v, &voice->modulators[0], inst + 11);
  StartModulator(b, v, &voice->modulators[1], inst + 20);
}

void NoteOff(SnAdlibBackend* b, int c, int k) {
  for (int v = 0; v < SN_ADLIB_VOICES; ++v) {
    SnAdlibVoice* voice = &b->voices[v];
    if (voice->channel != c || voice->note != k) continue;
    // While the pedal is down the voice is just marked, and the change of controller 64 to zero
    // frees it later.
    if (b->channels[c].sustain)
      voice->sustained = 1;
    else
      FreeVoice(b, v);
  }
}

void SetBend(SnAdlibBackend* b, int c, int bend) {
  b->channels[c].bend = (int16_t)bend;
  for (int v = 0; v < SN_ADLIB_VOICES; ++v)
    if (b->voices[v].channel == c) UpdatePitch(b, v);
}

// ---------------------------------------------------------------------------
// The back-end slots.

int Open(SonaryMidiBackend* self, int rate, SonaryLogFn log, void* log_context) {
  SnAdlibBackend* b = Self(self);
  b->log = log;
  b->log_context = log_context;
  // A reopened back end starts over with the chip it resets here: nothing
  // queued for the old one survives, and the shadow copy matches the chip.
  SnBackend_ResetDriverRing(&b->queue);
  memset(b->shadow, 0, sizeof b->shadow);
  // NextRandom needs a seed other than zero.
  b->random = 1;
  SnOpl3_Reset(&b->chip, (uint32_t)rate);
  // Stored after the chip is reset, so an output thread that sees the rate also sees a ready chip.
  // It must also precede the writes below, which would not be queued at rate zero.
  b->rate.store(rate, std::memory_order_release);
  WriteRegister(b, 0x01, 0x20);
  WriteRegister(b, 0x08, 0x40);
  // Selects melodic mode without the rhythm section. The shadow already holds zero here, so
  // nothing is queued.
  WriteRegister(b, 0xBD, 0x00);
  for (SnAdlibChannel& channel : b->channels) channel.volume = 127;
  for (SnAdlibVoice& voice : b->voices) voice.channel = -1;
  return 0;
}

int Close(SonaryMidiBackend* self) {
  // Silences the output and stops queueing. Voices and channels keep their state until the next
  // Open or the release.
  Self(self)->rate.store(0, std::memory_order_release);
  return 0;
}

void Release(SonaryMidiBackend* self) { delete Self(self); }

void SlotNoteOn(SonaryMidiBackend* self, int channel, int note, int velocity) {
  if (channel < 0 || channel >= SN_ADLIB_CHANNELS) return;
  // MIDI treats a note-on with velocity 0 as a note-off.
  if (velocity <= 0)
    NoteOff(Self(self), channel, note);
  else
    NoteOn(Self(self), channel, note, velocity);
}

void SlotNoteOff(SonaryMidiBackend* self, int channel, int note) {
  if (channel < 0 || channel >= SN_ADLIB_CHANNELS) return;
  NoteOff(Self(self), channel, note);
}

void SlotControlChange(SonaryMidiBackend* self, int c, int controller, int value) {
  if (c < 0 || c >= SN_ADLIB_CHANNELS) return;
  SnAdlibBackend* b = Self(self);
  SnAdlibChannel* channel = &b->channels[c];
  switch (controller) {
    case 1:
      channel->modulation = value;
      for (SnAdlibVoice& voice : b->voices) {
        if (voice.channel != c) continue;
        for (SnAdlibModulator& m : voice.modulators)
          if (m.flags & 0x40) m.depth = (value >> 2) & 63;
      }
      break;
    case 7:
      channel->volume = value;
      for (int v = 0; v < SN_ADLIB_VOICES; ++v)
        if (b->voices[v].channel == c) UpdateVolume(b, v);
      break;
    case 18:
      channel->priority = value;
      break;
    case 64:
      channel->sustain = value;
      // Any value but zero counts as pedal down; zero frees the voices whose note-off came
      // meanwhile.
      if (value == 0)
        for (int v = 0; v < SN_ADLIB_VOICES; ++v)
          if (b->voices[v].channel == c && b->voices[v].sustained) FreeVoice(b, v);
      break;
    case 120:
    case 123:
      // The pedal is lifted too, so held notes end with the rest and later notes are not held.
      channel->sustain = 0;
      for (int v = 0; v < SN_ADLIB_VOICES; ++v)
        if (b->voices[v].channel == c) FreeVoice(b, v);
      break;
    default:
      break;
  }
}

void SlotPitchBend(SonaryMidiBackend* self, int channel, int value) {
  if (channel < 0 || channel >= SN_ADLIB_CHANNELS) return;
  // Converts the 14-bit value around 8192 to 128ths of a semitone: 0 gives -2048 and 16383 gives
  // 2047, about 16 semitones each way. The 8195 rounds downward bends up in size, so 8191 already
  // gives -1.
  SetBend(Self(self), channel, value < 8192 ? -((8195 - value) / 4) : (value - 8192) / 4);
}

void SlotBend(SonaryMidiBackend* self, int channel, int bend) {
  if (channel < 0 || channel >= SN_ADLIB_CHANNELS) return;
  SetBend(Self(self), channel, bend);
}

void SlotInstrument(SonaryMidiBackend* self, int c, const uint8_t* bytes, int count) {
  // A block of any other size is ignored, and the channel keeps the instrument it had.
  if (c < 0 || c >= SN_ADLIB_CHANNELS || !bytes || count != SN_ADLIB_INSTRUMENT_BYTES) return;
  SnAdlibChannel* channel = &Self(self)->channels[c];
  memcpy(channel->instrument, bytes, SN_ADLIB_INSTRUMENT_BYTES);
  channel->has_instrument = 1;
}

void SlotService(SonaryMidiBackend* self) {
  SnAdlibBackend* b = Self(self);
  // One driver step per 1/60 s of music ticks.
  if (b->service_time + 3433 <= 16666) {
    b->service_time += 3433;
    return;
  }
  // The excess is carried over so the rate stays exact on average. Starting from 0, the fifth call
  // reaches 17165, runs a step and leaves 498.
  b->service_time = b->service_time + 3433 - 16667;
  for (int v = 0; v < SN_ADLIB_VOICES; ++v) {
    SnAdlibVoice* voice = &b->voices[v];
    if (voice->channel < 0) continue;
    // A length of zero means the note has no limit and waits for its note-off.
    if (voice->length) {
      voice->length -= 17;
      if (voice->length <= 0) {
        FreeVoice(b, v);
        return;  // the later voices wait for the next step
      }
    }
    // Modulator 0 runs first, so a depth or speed it sets for modulator 1 takes effect in the same
    // step.
    for (int i = 0; i < 2; ++i) {
      SnAdlibModulator* m = &voice->modulators[i];
      if (m->stage) StepModulator(b, v, m, &voice->modulators[1 - i]);
    }
  }
}

void SlotNotes(SonaryMidiBackend* self, uint32_t channel_mask, uint32_t* table) {
  if (!table) return;
  // The table needs 128 entries, one per note, each with a bit for every channel that plays it.
  // Notes held by the pedal are included.
  memset(table, 0, 128 * sizeof *table);
  for (const SnAdlibVoice& voice : Self(self)->voices)
    if (voice.channel >= 0 && (channel_mask >> voice.channel) & 1) table[voice.note & 127] |= 1u << voice.channel;
}

// Output thread: queued writes go into the chip's write buffer as long as it
// has room, so they are applied in order over the frames that follow. A
// closed back end has no chip to run (a never-opened one was not even reset)
// and an overflowed one has lost writes for good: both give silence.
void SlotRenderFloat(SonaryMidiBackend* self, float* out, int frames) {
  if (!out || frames < 1) return;
  SnAdlibBackend* b = Self(self);
  // The acquire load pairs with the release store in Open, so the chip's reset is visible before
  // it is used.
  if (b->rate.load(std::memory_order_acquire) == 0 || SnBackend_DriverOverflowed(&b->queue)) {
    memset(out, 0, sizeof(float) * 2 * (size_t)frames);
    return;
  }
  SonaryDriverEvent event;
  for (int i = 0; i < frames; ++i) {
    // Checked before each frame: generating a frame lets the chip work on its buffered writes,
    // which can make room for more.
    while (!SnOpl3_BufferedNextPending(&b->chip) && SnBackend_PopDriverEvent(&b->queue, &event))
      if (event.kind == SN_ADLIB_EVENT_REGISTER) SnOpl3_WriteRegisterBuffered(&b->chip, event.data1, event.data2);
    int16_t frame[2];
    SnOpl3_GenerateResampled(&b->chip, frame);
    out[2 * i] = frame[0] * (1.0f / 32768.0f);
    out[2 * i + 1] = frame[1] * (1.0f / 32768.0f);
  }
}

}  // namespace

SonaryMidiBackend* sonary_midi_kestra_adlib_create(void) {
  SnAdlibBackend* b = new (std::nothrow) SnAdlibBackend();
  if (!b) return nullptr;
  SonaryMidiBackend* base = &b->base;
  base->open = Open;
  base->close = Close;
  base->release = Release;
  base->note_on = SlotNoteOn;
  base->note_off = SlotNoteOff;
  base->control_change = SlotControlChange;
  base->pitch_bend = SlotPitchBend;
  base->render_float = SlotRenderFloat;
  base->instrument = SlotInstrument;
  base->service = SlotService;
  base->bend = SlotBend;
  base->notes = SlotNotes;
  base->output = SN_ADLIB_CHANNELS;
  // A zeroed voice would belong to channel 0, so each is marked free even before Open is called.
  for (SnAdlibVoice& voice : b->voices) voice.channel = -1;
  return base;
}
