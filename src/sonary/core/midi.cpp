#include "sonary/core/midi.h"

#include <cstring>

#include "sonary/core/backend.h"
#include "sonary/core/debug.h"
#include "sonary/core/instance.h"
#include "sonary/core/players.h"
#include "sonary/core/slots.h"
#include "sonary/core/sustain.h"

int32_t SnMidi_Init(SonaryInstance* instance) {
  SnDebug_LogMsg(instance, "MIDI engine...");
  if (SnSlots_Init(instance) != 0) return -1;
  if (SnSustain_Init(instance) != 0) {
    SnSlots_Deinit(instance);
    return -1;
  }
  if (SnPlayers_Init(instance) != 0) {
    SnSustain_Deinit(instance);
    SnSlots_Deinit(instance);
    return -1;
  }
  instance->midi.lock_count = 0;
  instance->midi.paused = 0;
  return 0;
}

int32_t SnMidi_Deinit(SonaryInstance* instance) {
  instance->midi.lock_count = 1;
  instance->midi.paused = 1;
  int32_t result = SnPlayers_StopAllSounds(instance);
  result |= SnSustain_Deinit(instance);
  result |= SnSlots_Deinit(instance);
  return result;
}

int32_t SnMidi_Lock(SonaryInstance* instance) { return ++instance->midi.lock_count; }

int32_t SnMidi_Unlock(SonaryInstance* instance) {
  if (instance->midi.lock_count > 0) --instance->midi.lock_count;
  return instance->midi.lock_count;
}

int32_t SnMidi_Pause(SonaryInstance* instance) {
  instance->midi.paused = 1;
  return 0;
}

int32_t SnMidi_Resume(SonaryInstance* instance) {
  instance->midi.paused = 0;
  return 0;
}

void SnMidi_Update(SonaryInstance* instance) {
  SnMidiState* midi = &instance->midi;
  // A tick that comes while a change holds the lock is skipped, not made up.
  if (midi->lock_count > 0) return;
  midi->lock_count = 1;
  if (++midi->tick_counter > 75) midi->tick_counter = 0;
  if (!midi->paused) {
    SnPlayers_Update(instance);
    SnSustain_Update(instance);
    SonaryMidiBackend* backend = midi->backend;
    if (backend && backend->service) backend->service(backend);
  }
  SnMidi_Unlock(instance);
}

int32_t SnMidi_StartSound(SonaryInstance* instance, SonarySoundId sound, int32_t priority) {
  return SnPlayers_StartSound(instance, sound, priority);
}
int32_t SnMidi_StopSound(SonaryInstance* instance, SonarySoundId sound) { return SnPlayers_StopSound(instance, sound); }
int32_t SnMidi_StopAllSounds(SonaryInstance* instance) { return SnPlayers_StopAllSounds(instance); }
int32_t SnMidi_IsPlaying(SonaryInstance* instance, SonarySoundId sound) {
  return instance && SnSound_IsValid(sound) && SnPlayers_GetSoundPlayer(instance, sound) ? 1 : 0;
}
SonarySoundId SnMidi_FindNextSound(SonaryInstance* instance, SonarySoundId after) {
  return SnPlayers_FindNextSound(instance, after);
}
int32_t SnMidi_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value) {
  return SnPlayers_SetParam(instance, sound, id, value);
}
int32_t SnMidi_GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id) {
  return SnPlayers_GetParam(instance, sound, id);
}
int32_t SnMidi_SetHook(SonaryInstance* instance, SonarySoundId sound, int32_t hook) {
  return SnPlayers_SetHook(instance, sound, hook);
}
int32_t SnMidi_GetHook(SonaryInstance* instance, SonarySoundId sound) { return SnPlayers_GetHook(instance, sound); }
int32_t SnMidi_Jump(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                    int32_t tick, int32_t sustain) {
  return SnPlayers_Jump(instance, sound, track, measure, beat, tick, sustain);
}
int32_t SnMidi_Scan(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                    int32_t tick) {
  return SnPlayers_Scan(instance, sound, track, measure, beat, tick);
}
int32_t SnMidi_SendMidiMsg(SonaryInstance* instance, SonarySoundId sound, int32_t status, int32_t data1,
                           int32_t data2) {
  return SnPlayers_SendMidiMsg(instance, sound, status, data1, data2);
}
int32_t SnMidi_ShareParts(SonaryInstance* instance, SonarySoundId sound, SonarySoundId other) {
  return SnPlayers_ShareParts(instance, sound, other);
}
int32_t SnMidi_Panic(SonaryInstance* instance) {
  SnDebug_LogMsg(instance, "Panic Button!...");
  return SnPlayers_Panic(instance);
}
void SnMidi_ApplyGroupVol(SonaryInstance* instance) { SnPlayers_ApplyGroupVol(instance); }

SonaryMidiBackend* SnMidi_Backend(SonaryInstance* instance) { return instance ? instance->midi.backend : nullptr; }

void SnMidi_ProgramChange(SonaryInstance* instance, int32_t channel, int32_t program) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (backend && backend->program_change) backend->program_change(backend, channel, program);
}

void SnMidi_NoteOn(SonaryInstance* instance, int32_t channel, int32_t note, int32_t velocity) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (backend && backend->note_on) backend->note_on(backend, channel, note, velocity);
}

void SnMidi_NoteOff(SonaryInstance* instance, int32_t channel, int32_t note) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (backend && backend->note_off) backend->note_off(backend, channel, note);
}

void SnMidi_ControlChange(SonaryInstance* instance, int32_t channel, int32_t controller, int32_t value) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (backend && backend->control_change) backend->control_change(backend, channel, controller, value);
}

void SnMidi_PitchBend(SonaryInstance* instance, int32_t channel, int32_t value) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (backend && backend->pitch_bend) backend->pitch_bend(backend, channel, value);
}

void SnMidi_RenderFloat(SonaryInstance* instance, float* buffer, int32_t frames) {
  if (!buffer || frames < 1) return;
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (backend && backend->render_float) {
    backend->render_float(backend, buffer, frames);
    return;
  }
  memset(buffer, 0, sizeof(float) * 2 * (size_t)frames);
}

void SnMidi_BackendRelease(SonaryMidiBackend* backend) {
  if (backend && backend->release) backend->release(backend);
}
