// The General MIDI driver: sits between the music system's channel events
// and a synthesizer that takes raw MIDI messages. It keeps the game's
// polyphony (at most 12 notes; a new note beyond that steals one by the
// channels' priorities and note requests, controllers 18 and 17), shapes
// velocities into 17..126, forwards only the controllers the game's music
// relies on, and puts the synthesizer into a known state at start.
//
// Every message goes through a write callback, which answers 0 or -1 when
// the message could not be sent.
#pragma once
#include <cstdint>

#include "sonary/core/backend.h"

typedef int (*SnGmidiWriteFn)(void* context, const uint8_t* bytes, int count);

enum : int32_t {
  SN_GMIDI_SLOTS = 12,
  SN_GMIDI_NOTE_OFF_PENDING = 0x80,  // in a slot's channel byte
};
enum : uint8_t { SN_GMIDI_LIST_END = 255 };

struct SnGmidiChannel {
  int32_t priority;      // controller 18
  int32_t note_request;  // controller 17
  int32_t count;         // sounding notes
  int32_t over_request;  // note_request < count
};

struct SnGmidiSlot {
  uint8_t next, previous;
  uint8_t channel;  // bit 7: the note-off could not be sent yet
  uint8_t note;
};

struct SnGmidiDriver {
  SnGmidiChannel channels[16];
  SnGmidiSlot slots[SN_GMIDI_SLOTS];
  uint8_t free_head;  // the slot freed last is reused first
  uint8_t busy_head;  // the newest note; `previous` leads to older ones
  SnGmidiWriteFn write;
  void* context;
};

// The GS data set that reserves voices for the parts (1 for the first
// eight, 2 for the last eight).
extern const uint8_t g_gmidiRolandInit[26];

// Clears the state, sends the GS data set and sets every channel's bank,
// program, pitch-bend range (16 semitones), sustain, notes, reverb and chorus.
void SnGmidiDriver_Init(SnGmidiDriver* driver, SnGmidiWriteFn write, void* context);
// Lifts the sustain and silences every channel.
void SnGmidiDriver_Deinit(SnGmidiDriver* driver);
// 0, or -1 for a channel outside 0..15 or a message that could not be sent.
int SnGmidiDriver_ProgramChange(SnGmidiDriver* driver, int channel, int program);
// 0, or -1 when the note was dropped (no note to steal, or it could not be stopped).
int SnGmidiDriver_NoteOn(SnGmidiDriver* driver, int channel, int note, int velocity);
int SnGmidiDriver_NoteOff(SnGmidiDriver* driver, int channel, int note);
int SnGmidiDriver_ControlChange(SnGmidiDriver* driver, int channel, int controller, int value);
int SnGmidiDriver_PitchBend(SnGmidiDriver* driver, int channel, int value);

// The driver as the back ends over a raw-MIDI synthesizer see it: a table
// of operations over an opaque driver state, one state per open back end.
struct SnGmidiDriverOps {
  void* (*create)(void);  // driver state, or null
  void (*destroy)(void* driver);
  void (*init)(void* driver, SnGmidiWriteFn write, void* context);  // sends the start-up messages
  void (*deinit)(void* driver);                                     // sustain off, all notes off
  int (*program_change)(void* driver, int channel, int program);
  int (*note_on)(void* driver, int channel, int note, int velocity);
  int (*note_off)(void* driver, int channel, int note);
  int (*control_change)(void* driver, int channel, int controller, int value);
  int (*pitch_bend)(void* driver, int channel, int value);
};

// Hands one queued channel event of the music system to a driver through
// its table; unknown kinds are skipped.
void SnGmidiDriver_Dispatch(const SnGmidiDriverOps* ops, void* driver, const SonaryMidiEvent& event);

// The table over SnGmidiDriver (states allocated with new).
const SnGmidiDriverOps* SnGmidiDriver_Ops(void);
