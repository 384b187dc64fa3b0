// The MIDI engine: starts and stops the slots, sustain and player modules,
// runs the MIDI tick, keeps the lock count (a re-entrance guard of the main
// thread) and the pause flag, and is the only place where the core calls the
// back end.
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

int32_t SnMidi_Init(SonaryInstance* instance);
int32_t SnMidi_Deinit(SonaryInstance* instance);
int32_t SnMidi_Lock(SonaryInstance* instance);
int32_t SnMidi_Unlock(SonaryInstance* instance);
int32_t SnMidi_Pause(SonaryInstance* instance);
int32_t SnMidi_Resume(SonaryInstance* instance);
void SnMidi_Update(SonaryInstance* instance);

int32_t SnMidi_StartSound(SonaryInstance* instance, SonarySoundId sound, int32_t priority);
int32_t SnMidi_StopSound(SonaryInstance* instance, SonarySoundId sound);
int32_t SnMidi_StopAllSounds(SonaryInstance* instance);
int32_t SnMidi_IsPlaying(SonaryInstance* instance, SonarySoundId sound);
SonarySoundId SnMidi_FindNextSound(SonaryInstance* instance, SonarySoundId after);
int32_t SnMidi_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value);
int32_t SnMidi_GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id);
int32_t SnMidi_SetHook(SonaryInstance* instance, SonarySoundId sound, int32_t hook);
int32_t SnMidi_GetHook(SonaryInstance* instance, SonarySoundId sound);
int32_t SnMidi_Jump(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                    int32_t tick, int32_t sustain);
int32_t SnMidi_Scan(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                    int32_t tick);
int32_t SnMidi_SendMidiMsg(SonaryInstance* instance, SonarySoundId sound, int32_t status, int32_t data1, int32_t data2);
int32_t SnMidi_ShareParts(SonaryInstance* instance, SonarySoundId sound, SonarySoundId other);
int32_t SnMidi_Panic(SonaryInstance* instance);
void SnMidi_ApplyGroupVol(SonaryInstance* instance);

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
