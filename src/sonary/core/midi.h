// The MIDI output: the lock count (a re-entrance guard of the main thread)
// and the pause flag of the MIDI engine, and the only place where the core
// calls the back end.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;
struct SonaryMidiBackend;

struct SnMidiState {
  int32_t lock_count;
  int32_t paused;
  int32_t tick_counter;        // wraps after 76 ticks
  SonaryMidiBackend* backend;  // owned by the instance
};

int32_t SnMidi_Lock(SonaryInstance* instance);
int32_t SnMidi_Unlock(SonaryInstance* instance);
int32_t SnMidi_Pause(SonaryInstance* instance);
int32_t SnMidi_Resume(SonaryInstance* instance);
// Call-through to the back end; nothing when it or the slot is missing.
void SnMidi_ProgramChange(SonaryInstance* instance, int32_t channel, int32_t program);
void SnMidi_NoteOn(SonaryInstance* instance, int32_t channel, int32_t note, int32_t velocity);
void SnMidi_NoteOff(SonaryInstance* instance, int32_t channel, int32_t note);
void SnMidi_ControlChange(SonaryInstance* instance, int32_t channel, int32_t controller, int32_t value);
void SnMidi_PitchBend(SonaryInstance* instance, int32_t channel, int32_t value);
// Output thread: frames x 2 interleaved floats from the back end, or silence.
void SnMidi_RenderFloat(SonaryInstance* instance, float* buffer, int32_t frames);
void SnMidi_BackendRelease(SonaryMidiBackend* backend);
SonaryMidiBackend* SnMidi_Backend(SonaryInstance* instance);
