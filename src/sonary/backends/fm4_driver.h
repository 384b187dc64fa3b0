// The FM4 driver: a 16-channel General MIDI driver for the FM chip that
// sounds every note on two two-operator voices at once, one in each register
// bank (bank 0 routed right, bank 1 left), each with its own tone bank.
// Nine voice pairs are shared by all channels; a note beyond them steals one
// by the channels' priorities (controller 18) and note requests
// (controller 17). Channel 9 plays drum sounds.
//
// The driver only decides register writes; they go through a callback
// (register 0x000-0x1FF, value) and through a shadow copy of both banks, so
// a value the register already holds is not written again.
#pragma once
#include <cstdint>

#include "sonary/backends/fm4_data.h"

typedef void (*SnFm4WriteFn)(void* context, uint16_t reg, uint8_t value);

enum : uint8_t { SN_FM4_LIST_END = 255 };

struct SnFm4Channel {
  int32_t priority;      // controller 18
  int32_t note_request;  // controller 17
  int32_t count;         // sounding voices
  int32_t over_request;  // note_request < count
  int32_t program;       // a tone number; above 166 the silent tone
  int32_t volume;        // controller 7
  int32_t pan;           // controller 10 (kept, not used)
  int32_t bend;          // 0..16,383
};

struct SnFm4Voice {
  int32_t channel, note;
  uint8_t additive[2];
  int32_t carrier_level[2], modulator_level[2];
  int32_t note_time[2];
};

// A node of the free and busy lists (indexed by voice).
struct SnFm4Node {
  uint8_t next, previous, channel, note;
};

struct SnFm4Driver {
  SnFm4Channel channels[16];
  SnFm4Voice voices[SN_FM4_VOICES];
  SnFm4Node nodes[SN_FM4_VOICES];
  uint8_t free_head, free_tail;  // allocation takes the head; freeing appends
  uint8_t busy_head;             // the newest note; `previous` leads to older ones
  SnFm4ToneBanks tones;
  uint8_t shadow[2][256];
  SnFm4WriteFn write;
  void* context;
};

// Clears the driver, writes 0 to every register of both banks, puts the chip
// into OPL3 mode and sets the channel defaults.
void SnFm4Driver_Init(SnFm4Driver* driver, SnFm4WriteFn write, void* context);
// Writes 0 to every register of both banks.
void SnFm4Driver_Deinit(SnFm4Driver* driver);
// Replaces the tones the game changes in both banks.
void SnFm4Driver_ApplyGameTones(SnFm4Driver* driver);

void SnFm4Driver_ProgramChange(SnFm4Driver* driver, int channel, int program);
// The voice that plays the note, or -1 when none could be had.
int SnFm4Driver_NoteOn(SnFm4Driver* driver, int channel, int note, int velocity);
void SnFm4Driver_NoteOff(SnFm4Driver* driver, int channel, int note);
void SnFm4Driver_ControlChange(SnFm4Driver* driver, int channel, int controller, int value);
void SnFm4Driver_PitchBend(SnFm4Driver* driver, int channel, int value);
