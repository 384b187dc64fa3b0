/*
 * Starts slots, sustain and players in that order and undoes the finished ones in reverse when a
 * later one fails. The tick and the code that changes MIDI state exclude each other through
 * lock_count, while paused stops the music but not the tick counter.
 */
#include "sonary/core/engine.h"

#include "sonary/core/backend.h"
#include "sonary/core/debug.h"
#include "sonary/core/instance.h"
#include "sonary/core/midi.h"
#include "sonary/core/players.h"
#include "sonary/core/slots.h"
#include "sonary/core/sustain.h"

int32_t SnEngine_Init(SonaryInstance* instance) {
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

int32_t SnEngine_Deinit(SonaryInstance* instance) {
  // Held before anything is stopped, so a tick cannot enter half-removed state; only a new
  // SnEngine_Init resets it.
  instance->midi.lock_count = 1;
  instance->midi.paused = 1;
  int32_t result = SnPlayers_StopAllSounds(instance);
  result |= SnSustain_Deinit(instance);
  result |= SnSlots_Deinit(instance);
  return result;
}

void SnEngine_Update(SonaryInstance* instance) {
  SnMidiState* midi = &instance->midi;
  // A tick that comes while a change holds the lock is skipped, not made up.
  if (midi->lock_count > 0) return;
  midi->lock_count = 1;
  // Runs from 0 to 75 and wraps, so a full cycle is 76 ticks.
  if (++midi->tick_counter > 75) midi->tick_counter = 0;
  if (!midi->paused) {
    SnPlayers_Update(instance);
    SnSustain_Update(instance);
    SonaryMidiBackend* backend = midi->backend;
    if (backend && backend->service) backend->service(backend);
  }
  SnMidi_Unlock(instance);
}

int32_t SnEngine_Panic(SonaryInstance* instance) {
  SnDebug_LogMsg(instance, "Panic Button!...");
  return SnPlayers_Panic(instance);
}
