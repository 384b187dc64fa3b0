// The MT-32 back end: plays the Roland arrangement on the MT-32 synthesizer
// (mt32_synth.h). Besides plain MIDI it offers the game's Roland operations:
// 32 logical parts, each a patch-memory entry pointing at a preset timbre or
// at a custom timbre in timbre memory, selected onto the eight melodic
// channels by program change, with byte-wise timbre edits and bends in the
// game's units. SysEx writes are paced: after each one a fixed time of output
// passes before the synthesizer gets the next queued event.
//
// The main thread queues events into a ring; the output thread drains it in
// render_float and is the only user of the synthesizer after open.
#pragma once
#include <cstdint>

#include "sonary/core/backend.h"

// Null when either path is null or empty, or memory runs out; copies both.
SonaryMidiBackend* sonary_midi_mt32_create(const char* control_rom_path, const char* pcm_rom_path);

// Synthesizer address areas (21-bit values of three 7-bit bytes).
enum : uint32_t {
  SN_MT32_ADDR_TIMBRE_TEMP = 0x10000,   // 04 00 00, 246 bytes per part
  SN_MT32_ADDR_RHYTHM_SETUP = 0x0C090,  // 03 01 10
  SN_MT32_ADDR_PATCH = 0x14000,         // 05 00 00, 8 bytes per entry
  SN_MT32_ADDR_TIMBRE = 0x20000,        // 08 00 00, 256 bytes per entry
  SN_MT32_ADDR_SYSTEM = 0x40000,        // 10 00 00
};

enum : int32_t {
  SN_MT32_TIMBRE_BYTES = 246,
  SN_MT32_LOGICAL_PARTS = 32,
  SN_MT32_CHANNELS = 8,
};

// Event kinds of the ring (SonaryDriverEvent.kind).
enum : uint8_t {
  SN_MT32_EVENT_NOTE_ON = 1,
  SN_MT32_EVENT_NOTE_OFF = 2,
  SN_MT32_EVENT_CONTROL = 3,
  SN_MT32_EVENT_PITCH_BEND = 4,
  SN_MT32_EVENT_SYSEX = 6,
  SN_MT32_EVENT_PROGRAM = 7,
  SN_MT32_EVENT_INSTRUMENT = 8,
  SN_MT32_EVENT_SELECT = 9,
  SN_MT32_EVENT_EDIT = 10,
};

// Builds the Roland data set (DT1) that writes `count` bytes at `address`:
// F0 41 10 16 12, three address bytes, the data, the checksum, F7. Returns
// its length (count + 10), or 0 when it does not fit in `capacity`.
int SnMt32_BuildDataSet(uint32_t address, const uint8_t* data, int count, uint8_t* out, int capacity);
