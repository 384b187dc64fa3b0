/*
 * Turns MIDI channel events into OPL3 register writes for nine voices, each sounding one note in
 * both register banks, one bank per side. Between calls a voice is on either the free list or the
 * busy list; a note takes a free voice or, when none is left, one chosen from the busy notes.
 * Writes pass through a shadow of the registers, which drops repeats and supplies the bits that a
 * partial change must keep. SnFm4Driver_Init must run before the other calls, and game tones are
 * applied after it because it reloads the default banks.
 */
#include "sonary/backends/fm4_driver.h"

#include <cstring>

namespace {

constexpr uint8_t kKeyOn = 0x20;
// Register 0xC0 output bits: bank 0 sounds right, bank 1 left.
constexpr uint8_t kBankOutput[2] = {0x20, 0x10};
constexpr uint8_t kSilentTone[SN_FM4_TONE_BYTES] = {};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The bank becomes bit 8 of the address, so bank 1 register 0xB0 is 0x1B0.
uint16_t Reg(int bank, int reg) { return (uint16_t)(bank << 8 | reg); }

// Writes even when the shadow already holds the value. Zeroing needs this: after Init clears the
// shadow, Write would skip every zero and leave old values in the chip.
void ForceWrite(SnFm4Driver* d, int bank, int reg, uint8_t value) {
  d->shadow[bank][reg] = value;
  if (d->write) d->write(d->context, Reg(bank, reg), value);
}

// Every write of a note goes through the shadow copy.
void Write(SnFm4Driver* d, int bank, int reg, uint8_t value) {
  if (d->shadow[bank][reg] == value) return;
  ForceWrite(d, bank, reg, value);
}

void ZeroAllRegisters(SnFm4Driver* d) {
  for (int r = 0; r < 256; ++r) {
    ForceWrite(d, 0, r, 0);
    ForceWrite(d, 1, r, 0);
  }
}

bool ValidChannel(int channel) { return channel >= 0 && channel < 16; }

bool RealTone(int tone) { return tone >= 0 && tone < SN_FM4_TONES; }

const uint8_t* Tone(const SnFm4Driver* d, int bank, int tone) {
  return RealTone(tone) ? d->tones.bytes[bank][tone] : kSilentTone;
}

// The flag is true only above the request: with a request of 1, the second held note sets it. A
// delta of 0 just recomputes it.
void SetCount(SnFm4Driver* d, int channel, int delta) {
  SnFm4Channel* ch = &d->channels[channel];
  ch->count += delta;
  ch->over_request = ch->note_request < ch->count ? 1 : 0;
}

// Free list: allocation takes the head, freeing appends at the tail.
int TakeFree(SnFm4Driver* d) {
  uint8_t v = d->free_head;
  if (v == SN_FM4_LIST_END) return -1;
  d->free_head = d->nodes[v].next;
  if (d->free_head != SN_FM4_LIST_END)
    d->nodes[d->free_head].previous = SN_FM4_LIST_END;
  else
    d->free_tail = SN_FM4_LIST_END;
  return v;
}

// Joining at the tail makes a released voice the last to be reused, which gives its release the
// most time to fade.
void AppendFree(SnFm4Driver* d, int v) {
  d->nodes[v].next = SN_FM4_LIST_END;
  d->nodes[v].previous = d->free_tail;
  if (d->free_tail != SN_FM4_LIST_END)
    d->nodes[d->free_tail].next = (uint8_t)v;
  else
    d->free_head = (uint8_t)v;
  d->free_tail = (uint8_t)v;
}

// Busy list: the head is the newest note; `previous` leads to older notes.
void PushBusy(SnFm4Driver* d, int v) {
  d->nodes[v].previous = d->busy_head;
  d->nodes[v].next = SN_FM4_LIST_END;
  if (d->busy_head != SN_FM4_LIST_END) d->nodes[d->busy_head].next = (uint8_t)v;
  d->busy_head = (uint8_t)v;
}

// The voice's own links are left stale, so the caller must put it on a list at once with PushBusy
// or AppendFree.
void UnlinkBusy(SnFm4Driver* d, int v) {
  uint8_t older = d->nodes[v].previous, newer = d->nodes[v].next;
  if (newer != SN_FM4_LIST_END)
    d->nodes[newer].previous = older;
  else
    d->busy_head = older;
  if (older != SN_FM4_LIST_END) d->nodes[older].next = newer;
}

// Only the key-on bit is cleared. The block and high frequency bits stay, so the release fades at
// the note's own pitch.
void KeyOff(SnFm4Driver* d, int v) {
  for (int bank = 0; bank < 2; ++bank) Write(d, bank, 0xB0 + v, (uint8_t)(d->shadow[bank][0xB0 + v] & ~kKeyOn));
}

// Picks the busy voice to give up for a note on `channel`: scanning from the
// newest note to the oldest, a channel over its note request beats one that
// is not; otherwise the lower priority wins, and at equal priority the older
// note.
int ChooseVictim(const SnFm4Driver* d, int channel) {
  // The search starts from the requesting channel itself, so a voice must lose to that channel
  // before it can be taken. If all busy notes have higher priority and no channel is over its
  // request, the result is -1 and the new note is dropped.
  int best = channel, chosen = -1;
  for (uint8_t v = d->busy_head; v != SN_FM4_LIST_END; v = d->nodes[v].previous) {
    const SnFm4Channel& cand = d->channels[d->nodes[v].channel];
    const SnFm4Channel& held = d->channels[best];
    bool take = cand.over_request == held.over_request ? cand.priority <= held.priority
                                                       : cand.over_request && !held.over_request;
    if (take) {
      best = d->nodes[v].channel;
      chosen = v;
    }
  }
  return chosen;
}

// Pitch of a voice from its note and a bend in 1/256 semitone.
void SetPitch(SnFm4Driver* d, int v, int note, int bend256) {
  // Note 60 unbent gives i = 53, row 80, number 344 and block 3.
  int i, sixteenth;
  if (bend256 >= 0) {
    i = Clamp(note + (bend256 >> 8) - 7, 0, 127);
    sixteenth = (bend256 >> 4) & 15;
  } else {
    // Negative bends round down to a sixteenth. A bend of -1 goes one semitone down and 15
    // sixteenths back up, while -256 is exactly one semitone down with sixteenth 0.
    i = Clamp(note - ((255 - bend256) >> 8) - 7, 0, 127);
    sixteenth = (-((15 - bend256) >> 4)) & 15;
  }
  int row = g_fm4NoteFnumberRows[i] + sixteenth;
  uint32_t f = g_fm4FNumbers[row > 191 ? 191 : row];
  int block = g_fm4NoteOctaves[i];
  for (int bank = 0; bank < 2; ++bank) {
    Write(d, bank, 0xA0 + v, (uint8_t)(f & 0xFF));
    // Keeping the key-on bit lets a held note bend without restarting or stopping. The number is
    // at most 514, so its high part fits the two bits below the block.
    Write(d, bank, 0xB0 + v, (uint8_t)((d->shadow[bank][0xB0 + v] & kKeyOn) + block * 4 + (f >> 8)));
  }
}

// The channel's bend as 1/256 semitone (two per bend unit, rounded down).
int Bend256(int bend) { return (bend - 8192) >> 1; }

// The index stays within the table for level 0..63 and volume 0..127: 64 * 127 >> 7 = 63. At
// volume 100, level 62 gives index 49 and loudness 58.
uint8_t Attenuated(int level, int volume) { return g_fm4Attenuation[(level + 1) * volume >> 7]; }

void ProgramTone(SnFm4Driver* d, int bank, int v, const uint8_t* t) {
  int m = g_fm4ModulatorOffsets[v], c = g_fm4CarrierOffsets[v];
  // Both operators are turned down first, so a voice still fading from its last note is not heard
  // changing tone. They stay down until WriteLevel, with only the key scaling bits set.
  Write(d, bank, 0x40 + m, 63);
  Write(d, bank, 0x40 + c, 63);
  for (int op = 0; op < 2; ++op) {
    int o = op ? c : m;
    const uint8_t* b = t + op * 5;
    Write(d, bank, 0x20 + o, b[0]);
    Write(d, bank, 0x40 + o, (uint8_t)(b[1] | 63));
    Write(d, bank, 0x60 + o, (uint8_t)~b[2]);
    Write(d, bank, 0x80 + o, (uint8_t)~b[3]);
    Write(d, bank, 0xE0 + o, b[4]);
  }
  Write(d, bank, 0xC0 + v, (uint8_t)(t[10] | kBankOutput[bank]));
}

// A voice's level register: the tone's key scaling over the loudness left
// after `attenuation` (63 is full loudness).
void WriteLevel(SnFm4Driver* d, int bank, int op_offset, int attenuation) {
  Write(d, bank, 0x40 + op_offset, (uint8_t)((d->shadow[bank][0x40 + op_offset] | 63) - attenuation));
}

}  // namespace

void SnFm4Driver_Init(SnFm4Driver* driver, SnFm4WriteFn write, void* context) {
  std::memset(driver, 0, sizeof(*driver));
  driver->write = write;
  driver->context = context;
  driver->tones = g_fm4DefaultTones;
  // The callback and context must be set by now, since this already writes to the chip.
  ZeroAllRegisters(driver);
  Write(driver, 0, 0x08, 0x40);
  Write(driver, 0, 0xBD, 0);
  Write(driver, 1, 0x05, 1);  // OPL3 mode
  for (SnFm4Channel& ch : driver->channels) {
    ch = SnFm4Channel{};
    ch.note_request = 1;
    ch.volume = 127;
    ch.pan = 64;
    ch.bend = 8192;
  }
  for (int v = 0; v < SN_FM4_VOICES; ++v) {
    driver->nodes[v].next = (uint8_t)(v + 1 < SN_FM4_VOICES ? v + 1 : SN_FM4_LIST_END);
    driver->nodes[v].previous = (uint8_t)(v > 0 ? v - 1 : SN_FM4_LIST_END);
  }
  driver->free_head = 0;
  driver->free_tail = SN_FM4_VOICES - 1;
  driver->busy_head = SN_FM4_LIST_END;
}

// Only the registers and their shadow are cleared. The voice lists and channel counts stay, so
// Init must run before the driver plays again.
void SnFm4Driver_Deinit(SnFm4Driver* driver) { ZeroAllRegisters(driver); }

void SnFm4Driver_ApplyGameTones(SnFm4Driver* driver) {
  for (const SnFm4GameTone& tone : g_fm4GameTones)
    for (int bank = 0; bank < 2; ++bank) std::memcpy(driver->tones.bytes[bank][tone.tone], tone.bytes, SN_FM4_TONE_BYTES);
}

// Sounding notes keep their tone; the next note-on reads the new program. Channel 9 replaces it
// with a drum tone at each note.
void SnFm4Driver_ProgramChange(SnFm4Driver* driver, int channel, int program) {
  if (!ValidChannel(channel)) return;
  driver->channels[channel].program = Clamp(program, 0, 127);
}

int SnFm4Driver_NoteOn(SnFm4Driver* driver, int channel, int note, int velocity) {
  if (!ValidChannel(channel)) return -1;
  SnFm4Driver* d = driver;
  SnFm4Channel* ch = &d->channels[channel];
  note = Clamp(note, 0, 127);
  if (channel == 9) {
    ch->program = SN_FM4_DRUM_TONE_BASE + g_fm4PercussionTones[note];  // 255 + 128: silent
    ch->bend = 8192 + g_fm4PercussionPitch[note];
  }

  int v = TakeFree(d);
  if (v < 0) {
    v = ChooseVictim(d, channel);
    if (v < 0) return -1;
    // Key-off must reach the chip before the later key-on, or the envelope would not restart. The
    // count is lowered while the node still names the old channel.
    KeyOff(d, v);
    SetCount(d, d->nodes[v].channel, -1);
    UnlinkBusy(d, v);
  }
  PushBusy(d, v);
  d->nodes[v].channel = (uint8_t)channel;
  d->nodes[v].note = (uint8_t)note;
  SetCount(d, channel, +1);

  int scaled = 2 * g_fm4Attenuation[Clamp(velocity, 0, 127) >> 1];
  bool real = RealTone(ch->program);
  SnFm4Voice* voice = &d->voices[v];
  *voice = SnFm4Voice{};
  voice->channel = channel;
  voice->note = note;
  int modulator_value[2], carrier_attenuation[2];
  for (int bank = 0; bank < 2; ++bank) {
    const uint8_t* t = Tone(d, bank, ch->program);
    if (real) {
      // For the piano at velocity 64, scaled is 2 * 48 = 96. The carrier gets 14 + 32 * 96 / 64 =
      // 62 and the bank 0 modulator 35 + 7 * 96 / 64 = 45.
      voice->carrier_level[bank] = Clamp((t[6] & 63) + (((t[9] >> 3) & 31) + 1) * scaled / 64, 0, 63);
      voice->modulator_level[bank] = Clamp((t[1] & 63) + (((t[4] >> 3) & 31) + 1) * scaled / 64, 0, 63);
    } else {
      voice->carrier_level[bank] = voice->modulator_level[bank] = Clamp(scaled >> 6, 0, 63);
    }
    voice->additive[bank] = (uint8_t)(t[10] & 1);
    voice->note_time[bank] = t[11] * 4 - 1;
    carrier_attenuation[bank] = Attenuated(voice->carrier_level[bank], ch->volume);
    // Channel volume scales the modulator only when it is heard directly. Otherwise its level
    // shapes the timbre, which volume must not change.
    modulator_value[bank] = real && voice->additive[bank] ? Attenuated(voice->modulator_level[bank], ch->volume)
                                                          : voice->modulator_level[bank];
  }
  // This must come before WriteLevel, which takes the new tone's key scaling bits from the shadow.
  for (int bank = 0; bank < 2; ++bank) ProgramTone(d, bank, v, Tone(d, bank, ch->program));
  SetPitch(d, v, note, Bend256(ch->bend));
  if (!real) return v;  // a drum note without a sound programs the voice but stays silent
  for (int bank = 0; bank < 2; ++bank) {
    WriteLevel(d, bank, g_fm4ModulatorOffsets[v], modulator_value[bank]);
    WriteLevel(d, bank, g_fm4CarrierOffsets[v], carrier_attenuation[bank]);
  }
  // Key-on comes last, once both banks have their tone, pitch and levels, so the two sides start
  // together.
  for (int bank = 0; bank < 2; ++bank) Write(d, bank, 0xB0 + v, (uint8_t)(d->shadow[bank][0xB0 + v] | kKeyOn));
  return v;
}

// Releases only the newest match, so a note struck twice needs two note-offs. Returning at once
// matters because AppendFree has overwritten the links the loop follows.
void SnFm4Driver_NoteOff(SnFm4Driver* driver, int channel, int note) {
  if (!ValidChannel(channel)) return;
  for (uint8_t v = driver->busy_head; v != SN_FM4_LIST_END; v = driver->nodes[v].previous) {
    if (driver->nodes[v].channel != channel || driver->nodes[v].note != note) continue;
    KeyOff(driver, v);
    SetCount(driver, channel, -1);
    UnlinkBusy(driver, v);
    AppendFree(driver, v);
    return;
  }
}

void SnFm4Driver_ControlChange(SnFm4Driver* driver, int channel, int controller, int value) {
  if (!ValidChannel(channel)) return;
  SnFm4Channel* ch = &driver->channels[channel];
  value = Clamp(value, 0, 127);
  switch (controller) {
    case 7:
      ch->volume = value;
      for (uint8_t v = driver->busy_head; v != SN_FM4_LIST_END; v = driver->nodes[v].previous) {
        if (driver->nodes[v].channel != channel) continue;
        const SnFm4Voice& voice = driver->voices[v];
        for (int bank = 0; bank < 2; ++bank) {
          // Works from the level stored at note-on, so repeated volume changes do not build up.
          WriteLevel(driver, bank, g_fm4CarrierOffsets[v], Attenuated(voice.carrier_level[bank], value));
          if (voice.additive[bank])
            WriteLevel(driver, bank, g_fm4ModulatorOffsets[v], Attenuated(voice.modulator_level[bank], value));
        }
      }
      break;
    case 10:
      ch->pan = value;
      break;
    case 17:
      ch->note_request = value;
      SetCount(driver, channel, 0);
      break;
    case 18:
      ch->priority = value;
      break;
    default:
      break;
  }
}

void SnFm4Driver_PitchBend(SnFm4Driver* driver, int channel, int value) {
  // The drum channel's bend belongs to its drum sounds.
  if (!ValidChannel(channel) || channel == 9) return;
  // A semitone is 512 units: 8704 bends up by one and 0 bends down by sixteen. The value is kept
  // for later notes, while released voices fade at their old pitch.
  int bend = Clamp(value, 0, 16383);
  driver->channels[channel].bend = bend;
  for (uint8_t v = driver->busy_head; v != SN_FM4_LIST_END; v = driver->nodes[v].previous)
    if (driver->nodes[v].channel == channel) SetPitch(driver, v, driver->nodes[v].note, Bend256(bend));
}
