// Constant tables of the FM4 driver: operator offsets, the loudness curve,
// the note-to-frequency tables, the drum map and the two default tone banks.
//
// A tone is 12 bytes: 0 modulator register 0x20 value; 1 modulator 0x40 value
// (bits 6-7 key scaling, bits 0-5 a loudness, 63 loudest); 2 modulator
// attack/decay and 3 sustain/release, both stored inverted (the chip gets the
// one's complement); 4 modulator waveform (bits 0-2) and velocity
// sensitivity (bits 3-7); 5-9 the same for the carrier; 10 register 0xC0 bits
// (feedback bits 1-3, additive connection bit 0); 11 note time.
#pragma once
#include <array>
#include <cstdint>

enum : int32_t {
  SN_FM4_TONE_BYTES = 12,
  SN_FM4_TONES = 167,       // 128 programs, then 39 drum sounds from 128
  SN_FM4_DRUM_TONE_BASE = 128,
  SN_FM4_VOICES = 9,
};

extern const uint8_t g_fm4ModulatorOffsets[SN_FM4_VOICES];
extern const uint8_t g_fm4CarrierOffsets[SN_FM4_VOICES];
// Loudness curve: 64 entries from 0 to 63.
extern const uint8_t g_fm4Attenuation[64];
// By i = note - 7 + bend semitones (0..127): the block, and the first row of
// the note's semitone in g_fm4FNumbers.
extern const std::array<uint8_t, 128> g_fm4NoteOctaves;
extern const std::array<uint8_t, 128> g_fm4NoteFnumberRows;
// One octave in sixteenths of a semitone.
extern const uint32_t g_fm4FNumbers[192];
// By drum note: the drum sound (tone 128 + entry), 255 for none.
extern const std::array<uint8_t, 128> g_fm4PercussionTones;
// By drum note: added to the centre bend of the drum channel.
extern const std::array<int32_t, 128> g_fm4PercussionPitch;
struct SnFm4ToneBanks {
  uint8_t bytes[2][SN_FM4_TONES][SN_FM4_TONE_BYTES];  // bank 0, then bank 1
};
extern const SnFm4ToneBanks g_fm4DefaultTones;

// The tones the game replaces in both banks, and their numbers.
struct SnFm4GameTone {
  int32_t tone;
  uint8_t bytes[SN_FM4_TONE_BYTES];
};
extern const SnFm4GameTone g_fm4GameTones[3];
