/*
 * Turns note, controller and pedal requests for a slot into MIDI messages, keeping enough state to
 * skip repeated controller values and to know which notes are on. The two slots of a channel share
 * its bit and its controller values but mark notes in separate tables, so each one's notes can be
 * ended alone. Init must run first, since it links the pairs and assigns channels and tables.
 * Note-ons set sounding bits; note-offs clear them or, with the pedal down, move them to the held
 * tables. A back end with service set gets pedal and note-offs directly, while for others the
 * pedal is worked out here.
 */
#include "sonary/core/slots.h"

#include <cstring>

#include "sonary/core/backend.h"
#include "sonary/core/debug.h"
#include "sonary/core/instance.h"
#include "sonary/core/midi.h"
#include "sonary/core/players.h"

namespace {

// Chooses between the two ways of handling notes and pedal; having no back end at all counts as no
// service.
bool HasService(SonaryInstance* instance) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  return backend && backend->service;
}

// A slot with no player, or whose player has no sequencer record, counts as not Roland, so it
// takes the ordinary note path.
bool RolandSlot(const SnSlot* slot) { return slot->player && slot->player->seq && slot->player->seq->format == SN_FORMAT_ROLAND; }

// Channel 10 gives 0x400. The mask keeps the shift below 32, beyond which it would be undefined.
uint32_t Bit(const SnSlot* slot) { return 1u << (slot->channel & 31); }

// The flag stops only the message; callers have already updated the note tables, which therefore
// stay current while output is muted.
void SendNoteOn(SonaryInstance* instance, int32_t channel, int32_t note, int32_t velocity) {
  if (!instance->slots.ignore_notes) SnMidi_NoteOn(instance, channel, note, velocity);
}

void SendNoteOff(SonaryInstance* instance, int32_t channel, int32_t note) {
  if (!instance->slots.ignore_notes) SnMidi_NoteOff(instance, channel, note);
}

// Stores a value in both slots of the channel; true when it changed.
bool Store(SnSlot* slot, int32_t SnSlot::*field, int32_t value) {
  // A null slot reads as unchanged, so the setters built on this do nothing for it.
  if (!slot || slot->*field == value) return false;
  slot->*field = value;
  // These values belong to the channel, not the slot. If the pair kept an old value, a later
  // change made through it could be mistaken for a repeat and never sent.
  if (slot->pair) slot->pair->*field = value;
  return true;
}

void SetController(SonaryInstance* instance, SnSlot* slot, int32_t SnSlot::*field, int32_t controller, int32_t value) {
  if (Store(slot, field, value)) SnMidi_ControlChange(instance, slot->channel, controller, value);
}

}  // namespace

int32_t SnSlots_Init(SonaryInstance* instance) {
  SnDebug_LogMsg(instance, "SLOTS module...");
  SnSlotState* state = &instance->slots;
  memset(state, 0, sizeof *state);
  const bool service = HasService(instance);
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  int32_t count = backend && backend->output > 0 ? backend->output : 15;
  // Channel numbers must fit the 32-bit note masks: with channel 9 skipped
  // one channel fewer fits.
  int32_t limit = service ? SN_MAX_OUTPUT_CHANNELS : SN_MAX_OUTPUT_CHANNELS - 1;
  if (count > limit) count = limit;
  state->channel_count = count;
  for (int32_t c = 0; c < count; ++c) {
    // Without service the drum channel is stepped over: index 8 stays channel 8, index 9 becomes
    // 10, and the last allowed index, 30, becomes 31, the top bit of a mask.
    int32_t channel = service || c < SN_DRUM_CHANNEL ? c : c + 1;
    for (int32_t half = 0; half < 2; ++half) {
      SnSlot* slot = &state->slots[2 * c + half];
      slot->pair = &state->slots[2 * c + (1 - half)];
      slot->channel = channel;
      slot->volume = 127;
      slot->pan = 64;
      slot->notes = half;
      slot->held = half;
    }
    // Sent directly rather than through the setters, which would compare against the values just
    // stored or zeroed, find no change and send nothing.
    SnMidi_ProgramChange(instance, channel, 0);
    SnMidi_ControlChange(instance, channel, 18, 0);
    SnMidi_ControlChange(instance, channel, 17, 0);
    SnMidi_ControlChange(instance, channel, 7, 127);
    SnMidi_ControlChange(instance, channel, 10, 64);
    SnMidi_ControlChange(instance, channel, 1, 0);
    SnMidi_PitchBend(instance, channel, 8192);
  }
  state->drum_priority = 0;
  state->drum_note_request = 1;
  state->drum_volume = 127;
  // With service, channel 9 can be an ordinary slot channel and is set up by the loop above.
  if (!service) {
    SnMidi_ControlChange(instance, SN_DRUM_CHANNEL, 18, 0);
    SnMidi_ControlChange(instance, SN_DRUM_CHANNEL, 17, 1);
    SnMidi_ControlChange(instance, SN_DRUM_CHANNEL, 7, 127);
  }
  return 0;
}

int32_t SnSlots_Deinit(SonaryInstance* instance) {
  memset(&instance->slots, 0, sizeof instance->slots);
  return 0;
}

// Finds a channel with both slots free and returns its first slot, or null. Nothing is reserved:
// the channel is offered again until a player is set in one of its slots.
SnSlot* SnSlots_GetFreePlayerParts(SonaryInstance* instance) {
  SnSlotState* state = &instance->slots;
  for (int32_t c = 0; c < state->channel_count; ++c)
    if (!state->slots[2 * c].player && !state->slots[2 * c + 1].player) return &state->slots[2 * c];
  return nullptr;
}

void SnSlots_PartSetPgm(SonaryInstance* instance, SnSlot* slot, int32_t value) {
  if (Store(slot, &SnSlot::program, value)) SnMidi_ProgramChange(instance, slot->channel, value);
}
void SnSlots_PartSetPriority(SonaryInstance* instance, SnSlot* slot, int32_t value) {
  SetController(instance, slot, &SnSlot::priority, 18, value);
}
void SnSlots_PartSetNoteReq(SonaryInstance* instance, SnSlot* slot, int32_t value) {
  SetController(instance, slot, &SnSlot::note_request, 17, value);
}
void SnSlots_PartSetVolume(SonaryInstance* instance, SnSlot* slot, int32_t value) {
  SetController(instance, slot, &SnSlot::volume, 7, value);
}
void SnSlots_PartSetPan(SonaryInstance* instance, SnSlot* slot, int32_t value) {
  SetController(instance, slot, &SnSlot::pan, 10, value);
}
void SnSlots_PartSetModulation(SonaryInstance* instance, SnSlot* slot, int32_t value) {
  SetController(instance, slot, &SnSlot::modulation, 1, value);
}

void SnSlots_PartSetPitchBend(SonaryInstance* instance, SnSlot* slot, int32_t value) {
  if (!Store(slot, &SnSlot::pitch, value)) return;
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (backend && backend->service) {
    if (backend->bend) backend->bend(backend, slot->channel, value);  // optional: not every back end bends
  } else if (backend && backend->roland_bend) {
    backend->roland_bend(backend, slot->channel, value);
  } else {
    // Detunes beyond the wheel's reach are held at its ends.
    int32_t bend = 8192 + 2 * value;
    // The wheel is centred on 8192: a value of 100 gives 8392, while 4096 would give 16384 and is
    // held at 16383.
    SnMidi_PitchBend(instance, slot->channel, bend < 0 ? 0 : bend > 16383 ? 16383 : bend);
  }
}

void SnSlots_HandleNoteOn(SonaryInstance* instance, SnSlot* slot, int32_t note, int32_t velocity) {
  if (!slot || note < 0 || note > 127) return;
  uint32_t m = Bit(slot);
  uint32_t& sounding = instance->slots.sounding[slot->notes][note];
  uint32_t& held = instance->slots.held[slot->held][note];
  if (HasService(instance)) {
    sounding |= m;
  } else if (RolandSlot(slot)) {
    // Roland notes go out without a note-off first, even when repeated.
    sounding |= m;
    held &= ~m;
  } else if (sounding & m) {
    // The note is already on, so it is ended before being struck again; its bit stays set.
    SendNoteOff(instance, slot->channel, note);
  } else if (held & m) {
    // The key was up but the pedal kept the note on. It moves back to sounding, so a note is never
    // in both tables on this path and the next note-off finds it.
    held &= ~m;
    sounding |= m;
    SendNoteOff(instance, slot->channel, note);
  } else {
    sounding |= m;
  }
  SendNoteOn(instance, slot->channel, note, velocity);
}

void SnSlots_HandleNoteOff(SonaryInstance* instance, SnSlot* slot, int32_t note) {
  if (!slot || note < 0 || note > 127) return;
  uint32_t m = Bit(slot);
  uint32_t& sounding = instance->slots.sounding[slot->notes][note];
  uint32_t& held = instance->slots.held[slot->held][note];
  if (HasService(instance)) {
    sounding &= ~m;
    if (slot->sustain)
      held |= m;
    else
      held &= ~m;
    // Sent even with the pedal down, because this back end receives the pedal itself as controller
    // 64.
    SendNoteOff(instance, slot->channel, note);
  } else if (RolandSlot(slot)) {
    // The pedal is not applied to Roland slots: the note ends at once.
    sounding &= ~m;
    held &= ~m;
    SendNoteOff(instance, slot->channel, note);
  } else if (sounding & m) {
    // A note-off for a note not marked as sounding is dropped. With the pedal down the message is
    // put off until SnSlots_SetChannelSustain gets 0 or the channel is freed.
    sounding &= ~m;
    if (slot->sustain)
      held |= m;
    else
      SendNoteOff(instance, slot->channel, note);
  }
}

void SnSlots_HandleDrumNoteOn(SonaryInstance* instance, int32_t priority, int32_t note_request, int32_t volume,
                              int32_t note, int32_t velocity) {
  SnSlotState* state = &instance->slots;
  // Leaves before the stored values change, so they still match what was last sent and the next
  // audible note sends any difference.
  if (state->ignore_notes) return;
  if (priority != state->drum_priority) {
    state->drum_priority = priority;
    SnMidi_ControlChange(instance, SN_DRUM_CHANNEL, 18, priority);
  }
  if (note_request != state->drum_note_request) {
    state->drum_note_request = note_request;
    SnMidi_ControlChange(instance, SN_DRUM_CHANNEL, 17, note_request);
  }
  if (volume != state->drum_volume) {
    state->drum_volume = volume;
    SnMidi_ControlChange(instance, SN_DRUM_CHANNEL, 7, volume);
  }
  SnMidi_NoteOn(instance, SN_DRUM_CHANNEL, note, velocity);
}

void SnSlots_NoteOffDrumChannel(SonaryInstance* instance, int32_t note) {
  if (!instance->slots.ignore_notes) SnMidi_NoteOff(instance, SN_DRUM_CHANNEL, note);
}

// Ends the slot's notes, held ones included, and lifts its pedal. The slot keeps its player, so
// this alone does not make the channel available to SnSlots_GetFreePlayerParts.
void SnSlots_FreeMidiChannel(SonaryInstance* instance, SnSlot* slot) {
  if (!slot) return;
  slot->sustain = 0;
  uint32_t m = Bit(slot);
  SnSlotState* state = &instance->slots;
  if (HasService(instance)) {
    // Controller 123, all notes off, replaces the separate note-offs used below.
    if (!state->ignore_notes) SnMidi_ControlChange(instance, slot->channel, 123, 0);
    for (int32_t note = 0; note < 128; ++note) {
      state->sounding[slot->notes][note] &= ~m;
      state->held[slot->held][note] &= ~m;
    }
    return;
  }
  for (int32_t note = 0; note < 128; ++note) {
    if ((state->sounding[slot->notes][note] | state->held[slot->held][note]) & m) {
      SendNoteOff(instance, slot->channel, note);
      state->sounding[slot->notes][note] &= ~m;
      state->held[slot->held][note] &= ~m;
    }
  }
}

void SnSlots_ClearSlotNotes(SonaryInstance* instance, SnSlot* slot) {
  if (!slot) return;
  uint32_t m = Bit(slot);
  for (int32_t note = 0; note < 128; ++note) {
    instance->slots.sounding[slot->notes][note] &= ~m;
    instance->slots.held[slot->held][note] &= ~m;
  }
}

void SnSlots_SetChannelSustain(SonaryInstance* instance, SnSlot* slot, int32_t value) {
  if (!slot) return;
  slot->sustain = value;
  uint32_t m = Bit(slot);
  SnSlotState* state = &instance->slots;
  if (HasService(instance)) {
    SnMidi_ControlChange(instance, slot->channel, 64, value);
    if (value == 0)
      for (int32_t note = 0; note < 128; ++note) state->held[slot->held][note] &= ~m;
    return;
  }
  // Pressing the pedal only records it, for SnSlots_HandleNoteOff to consult; releasing it ends
  // the notes held meanwhile. Keys still down are in the sounding table and carry on.
  if (value != 0) return;
  for (int32_t note = 0; note < 128; ++note) {
    if (state->held[slot->held][note] & m) {
      SendNoteOff(instance, slot->channel, note);
      state->held[slot->held][note] &= ~m;
    }
  }
}

// Fills 128 masks, one per note, with a bit for each channel where the player has it sounding. The
// count adds up bits, not distinct notes: note 60 on channels 2 and 5 is mask 0x24 and adds 2.
// Pedal-held notes are not taken from the tables here.
void SnSlots_GetPlayerNotes(SonaryInstance* instance, SnPlayer* player, uint32_t* table, int32_t* count) {
  SnSlotState* state = &instance->slots;
  uint32_t first = 0;
  uint32_t second = 0;
  for (int32_t i = 0; i < 2 * state->channel_count; ++i) {
    if (state->slots[i].player != player) continue;
    (i % 2 == 0 ? first : second) |= Bit(&state->slots[i]);
  }
  for (int32_t note = 0; note < 128; ++note) table[note] = state->sounding[0][note] & first;
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (backend && backend->service && !state->ignore_notes) {
    if (backend->notes) backend->notes(backend, first | second, table);  // optional, as bend
  } else {
    for (int32_t note = 0; note < 128; ++note) table[note] |= state->sounding[1][note] & second;
  }
  int32_t bits = 0;
  for (int32_t note = 0; note < 128; ++note) bits += __builtin_popcount(table[note]);
  if (count) *count = bits;
}

// Strikes again what the tables say is on, including pedal-held notes, without changing them.
// Original velocities are not stored, so a fixed one is used. The ignore flag must be cleared
// first, or nothing happens.
void SnSlots_RestartPlayerNotes(SonaryInstance* instance, SnPlayer* player) {
  SnSlotState* state = &instance->slots;
  if (state->ignore_notes) return;
  int32_t velocity = HasService(instance) ? 80 : 64;
  for (int32_t i = 0; i < 2 * state->channel_count; ++i) {
    SnSlot* slot = &state->slots[i];
    if (slot->player != player) continue;
    uint32_t m = Bit(slot);
    for (int32_t note = 0; note < 128; ++note)
      if ((state->sounding[slot->notes][note] | state->held[slot->held][note]) & m)
        SnMidi_NoteOn(instance, slot->channel, note, velocity);
  }
}

// While set, slot notes are still tracked but not sent, and controller changes made through the
// slot setters still go out.
void SnSlots_SetDrvIgnoreNotes(SonaryInstance* instance) { instance->slots.ignore_notes = 1; }
void SnSlots_ClearDrvIgnoreNotes(SonaryInstance* instance) { instance->slots.ignore_notes = 0; }
