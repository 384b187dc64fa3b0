/*
 * Passes MIDI events and render requests from the core to the back end's function table. Each call
 * fetches the back end through SnMidi_Backend and tests the slot it needs, so a back end may leave
 * slots empty. Locking and pausing only change fields of the instance's MIDI state and send
 * nothing to the back end.
 */
#include "sonary/core/midi.h"

#include <cstring>

#include "sonary/core/backend.h"
#include "sonary/core/instance.h"

int32_t SnMidi_Lock(SonaryInstance* instance) { return ++instance->midi.lock_count; }

int32_t SnMidi_Unlock(SonaryInstance* instance) {
  // The count stops at 0, so an extra unlock does not cancel a later lock.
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

// Gives null for a null instance, which makes the event calls below do nothing in that case.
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
  // Without a renderer the buffer would keep its old contents, so it is cleared: 512 frames are
  // 1,024 floats.
  memset(buffer, 0, sizeof(float) * 2 * (size_t)frames);
}

// Takes the back end itself and leaves the instance's pointer unchanged, so the caller must not
// use that pointer afterwards.
void SnMidi_BackendRelease(SonaryMidiBackend* backend) {
  if (backend && backend->release) backend->release(backend);
}
