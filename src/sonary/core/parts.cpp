/*
 * Turns a player's channel messages into per-part state and passes the results to the slot, the
 * output channel, that the part holds at the time. Handlers store the raw value and work out the
 * effective volume, pitch or priority from it together with the player's own value. A part without
 * a slot keeps its state up to date as well, so AssignMidiChannel can replay it when a slot
 * arrives. Changes that affect who deserves a channel end in SnParts_MidiSetupParts, which shares
 * the slots out by priority among all playing players.
 */
#include "sonary/core/parts.h"

#include <cstring>

#include "sonary/core/backend.h"
#include "sonary/core/debug.h"
#include "sonary/core/instance.h"
#include "sonary/core/kestra.h"
#include "sonary/core/midi.h"
#include "sonary/core/slots.h"
#include "sonary/core/utils.h"

namespace {

// The allocation settles in a few passes; this only guards against a cycle.
constexpr int32_t kMaxAllocationPasses = 4096;

// False without a back end too. The answer decides how SnParts_MidiSetupParts settles equal
// priorities.
bool HasRolandSelect(SonaryInstance* instance) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  return backend && backend->roland_select;
}

// Wheel bends and bend ranges of 0 act on the volume outside the AdLib format.
bool WheelIsExpression(const SnPlayer* player, const SnPart* part) {
  return part->bend_range == 0 && SnParts_Format(player) != SN_FORMAT_ADLIB;
}

// A part that already has a slot never wants one; the allocator then sees it as a possible holder
// to take from. AdLib parts compete even when silent, while parts outside the two game formats
// must be audible.
bool WantsChannel(const SnPlayer* player, const SnPart* part) {
  if (!part->enabled || part->slot) return false;
  switch (SnParts_Format(player)) {
    case SN_FORMAT_ADLIB:
      return true;
    case SN_FORMAT_ROLAND:
      return part->roland_part >= 0 && part->part_on;
    default:
      return player->effective_volume && part->trim && part->volume;
  }
}

// Links slot and part both ways, then replays the part's stored state. The links come first
// because some calls below are given the part and not the slot. The slot must be free or already
// reset: a former owner's pointer to it is not cleared here.
void AssignMidiChannel(SonaryInstance* instance, SnPlayer* player, SnPart* part, SnSlot* slot) {
  slot->player = player;
  slot->part = part;
  part->slot = slot;
  // Parts enabled by an instrument alone have no program to send.
  if (part->program <= 127) SnSlots_PartSetPgm(instance, slot, part->program);
  if (SnParts_Format(player) == SN_FORMAT_ROLAND)
    SnKestra_SelectRolandPart(instance, player, part);
  else
    SnKestra_ApplyInstrument(instance, part);
  SnSlots_PartSetPriority(instance, slot, part->effective_priority);
  SnSlots_PartSetNoteReq(instance, slot, part->note_request);
  SnSlots_PartSetVolume(instance, slot, part->effective_volume);
  // Parts store no combined pan, so it is worked out afresh here.
  SnSlots_PartSetPan(instance, slot, SnParts_Pan(player, part));
  SnSlots_PartSetModulation(instance, slot, part->modulation);
  SnSlots_PartSetPitchBend(instance, slot, part->effective_pitch);
  SnSlots_SetChannelSustain(instance, slot, part->sustain);
}

}  // namespace

// Answers 0 when there is no player or the player has no sequencer.
int32_t SnParts_Format(const SnPlayer* player) { return player && player->seq ? player->seq->format : 0; }

// 64 is the centre, so the player's pan shifts the part's. Player 100 and part 90 give 126; player
// 100 and part 100 would give 136 and are held at 127.
int32_t SnParts_Pan(const SnPlayer* player, const SnPart* part) {
  return SnUtils_Clamp(player->pan + part->pan - 64, 0, 127);
}

void SnParts_NoteOn(SonaryInstance* instance, SnPlayer* player, int32_t index, int32_t note, int32_t velocity) {
  SnPart* part = &player->parts[index & 15];
  int32_t format = SnParts_Format(player);
  // An AdLib part needs a loaded instrument besides being on; other formats look at part_on alone.
  if (format == SN_FORMAT_ADLIB ? !(part->instrument_length && part->part_on) : !part->part_on) return;
  // MIDI lets a note on with velocity 0 stand for a note off.
  if (velocity == 0) {
    SnParts_NoteOff(instance, player, index, note, 0);
    return;
  }
  // An enabled part without a slot drops the note. A part that is not enabled plays on the drum
  // channel, which needs no slot but still takes the part's priority and volume.
  if (part->enabled) {
    if (part->slot) SnSlots_HandleNoteOn(instance, part->slot, note, velocity);
  } else {
    SnSlots_HandleDrumNoteOn(instance, part->effective_priority, part->note_request, part->effective_volume, note,
                             velocity);
  }
}

// Unlike a note on, this does not look at part_on, so a note begun before the part was turned off
// can still be released.
void SnParts_NoteOff(SonaryInstance* instance, SnPlayer* player, int32_t index, int32_t note, int32_t) {
  SnPart* part = &player->parts[index & 15];
  if (part->enabled) {
    if (part->slot) SnSlots_HandleNoteOff(instance, part->slot, note);
  } else if (SnParts_Format(player) != SN_FORMAT_ADLIB) {
    SnSlots_NoteOffDrumChannel(instance, note);
  }
}

void SnParts_Controller(SonaryInstance* instance, SnPlayer* player, int32_t index, int32_t number, int32_t value) {
  SnPart* part = &player->parts[index & 15];
  bool adlib = SnParts_Format(player) == SN_FORMAT_ADLIB;
  switch (number) {
    case 1:
      part->modulation = value;
      SnSlots_PartSetModulation(instance, part->slot, value);
      break;
    case 7:
      part->volume = value;
      SnParts_HandleChannelVolumeChange(instance, player, part);
      break;
    case 10:
      part->pan = value;
      SnSlots_PartSetPan(instance, part->slot, SnUtils_Clamp(value + player->pan - 64, 0, 127));
      break;
    case 16:
      // Ranges above 12 are ignored and leave the old range in place. The stored bend was scaled
      // by the old range, so an accepted range starts again from 0.
      if (value > 12) break;
      part->bend_range = value;
      part->bend_value = 0;
      if (WheelIsExpression(player, part))
        SnParts_HandleChannelVolumeChange(instance, player, part);
      else
        SnParts_HandleChannelDetuneChange(instance, player, part);
      break;
    case 17:
      if (adlib) {
        // 64 means in tune: values 0 to 127 become -64 to 63, which fits the signed byte.
        part->fine_tune = (int8_t)(value - 64);
        SnParts_HandleChannelDetuneChange(instance, player, part);
      } else {
        part->note_request = value;
        SnSlots_PartSetNoteReq(instance, part->slot, value);
      }
      break;
    case 18:
      if (adlib) {
        // Here the AdLib value is centred on 64: value 70 with player priority 50 stores offset 6
        // and gives 56. Other formats add the value as it stands.
        part->priority_offset = value - 64;
        part->effective_priority = SnUtils_Clamp(value + player->priority - 64, 0, 255);
      } else {
        part->priority_offset = value;
        part->effective_priority = value + player->priority;
      }
      SnSlots_PartSetPriority(instance, part->slot, part->effective_priority);
      // A new priority can win or lose a channel, so the allocation runs again.
      SnParts_MidiSetupParts(instance);
      break;
    case 64:
      part->sustain = value;
      if (part->slot) SnSlots_SetChannelSustain(instance, part->slot, value);
      break;
    case 123:
      part->sustain = 0;
      if (part->slot) SnSlots_FreeMidiChannel(instance, part->slot);
      break;
    default:
      break;
  }
}

void SnParts_ProgramChange(SonaryInstance* instance, SnPlayer* player, int32_t index, int32_t program, int32_t) {
  SnPart* part = &player->parts[index & 15];
  int32_t format = SnParts_Format(player);
  // AdLib parts play loaded instruments, so program numbers mean nothing to them.
  if (format == SN_FORMAT_ADLIB) return;
  if (format == SN_FORMAT_ROLAND) {
    // A loaded timbre is dropped in favour of the program, even when the number is unchanged.
    // Without one, repeating the current program on an enabled part does nothing.
    if (!part->enabled || part->instrument_length)
      part->instrument_length = 0;
    else if (program == part->program)
      return;
    part->program = program;
    SnKestra_SetRolandProgram(instance, player, index & 15, program);
  } else {
    part->instrument_length = 0;
    part->program = program;
  }
  // The first program change is what enables a part. Nothing is sent in this branch, because
  // AssignMidiChannel sends the stored program if the part gets a slot.
  if (!part->enabled) {
    part->enabled = 1;
    SnParts_MidiSetupParts(instance);
  } else if (part->slot) {
    SnSlots_PartSetPgm(instance, part->slot, program);
    if (format == SN_FORMAT_ROLAND) SnKestra_SelectRolandPart(instance, player, part);
  }
}

void SnParts_PitchBend(SonaryInstance* instance, SnPlayer* player, int32_t index, int32_t low, int32_t high) {
  SnPart* part = &player->parts[index & 15];
  int32_t format = SnParts_Format(player);
  // The two 7-bit halves make a value centred on 0: high 64 and low 0 give 0, and the full span is
  // -8192 to 8191.
  int32_t wheel = high * 128 + low - 8192;
  int32_t range = part->bend_range;
  if (range > 0) {
    int32_t scaled = wheel * range;
    // The divisor matches the pitch units of SnParts_HandleChannelDetuneChange, 128 per semitone
    // for AdLib and Roland and 256 otherwise. Full down with range 2 is -16384, which gives -256
    // or -512, two semitones either way.
    int32_t divisor = format == SN_FORMAT_ADLIB || format == SN_FORMAT_ROLAND ? 64 : 32;
    // Negative values round away from zero.
    part->bend_value = scaled >= 0 ? scaled / divisor : -((-scaled + divisor - 1) / divisor);
    SnParts_HandleChannelDetuneChange(instance, player, part);
  } else if (format != SN_FORMAT_ADLIB) {
    // With range 0 the wheel becomes a volume offset of -128 to 127.
    part->bend_value = wheel >> 6;
    SnParts_HandleChannelVolumeChange(instance, player, part);
  } else {
    part->bend_value = 0;
    SnParts_HandleChannelDetuneChange(instance, player, part);
  }
}

void SnParts_HandleChannelVolumeChange(SonaryInstance* instance, SnPlayer* player, SnPart* part) {
  int32_t format = SnParts_Format(player);
  int32_t v = part->volume;
  if (WheelIsExpression(player, part)) {
    int32_t bend = part->bend_value;
    // Scales the bend by the room left in its direction, so v stays within -1 to 127. Volume 100
    // with bend 127 gives 127; with bend -128 it gives -1, which the v + 1 below turns into
    // silence.
    v = v + ((bend * ((bend < 0 ? v : 127 - v) + 1)) >> 7);
  }
  part->effective_volume =
      (int32_t)((uint32_t)(part->trim + 1) * (uint32_t)player->effective_volume * (uint32_t)(v + 1) / 16384u);
  // Parts of these formats keep their slot when silent, so only a part without one needs the
  // allocator.
  if (format == SN_FORMAT_ADLIB || format == SN_FORMAT_ROLAND) {
    if (part->slot)
      SnSlots_PartSetVolume(instance, part->slot, part->effective_volume);
    else if (part->enabled && (format != SN_FORMAT_ROLAND || part->roland_part >= 0))
      SnParts_MidiSetupParts(instance);
    return;
  }
  // The same three values as in WantsChannel decide here, so a part turned down only by the wheel
  // keeps its channel.
  if (player->effective_volume && part->trim && part->volume) {
    if (part->slot)
      SnSlots_PartSetVolume(instance, part->slot, part->effective_volume);
    else
      SnParts_MidiSetupParts(instance);
    return;
  }
  // A silent part gives its channel away.
  if (part->slot) SnParts_ResetMidiOutChannel(instance, player, part);
  SnParts_MidiSetupParts(instance);
}

// Pitch is in 1/128 semitones for AdLib and Roland and in 1/256 for the rest: one semitone up with
// player detune 10 gives 138 or 266. The detune of the first two is held within about one
// semitone. The result is stored even without a slot, for AssignMidiChannel to send later.
void SnParts_HandleChannelDetuneChange(SonaryInstance* instance, SnPlayer* player, SnPart* part) {
  int32_t transpose = player->transpose + part->part_transpose;
  int32_t pitch;
  switch (SnParts_Format(player)) {
    case SN_FORMAT_ADLIB:
      pitch = SnUtils_WrapSemitones(transpose, -12, 12) * 128 + part->bend_value +
              SnUtils_Clamp(part->fine_tune + player->detune, -128, 127);
      break;
    case SN_FORMAT_ROLAND:
      pitch = transpose * 128 + part->bend_value + SnUtils_Clamp(player->detune, -128, 127);
      break;
    default:
      pitch = transpose * 256 + part->bend_value + player->detune;
      break;
  }
  part->effective_pitch = pitch;
  SnSlots_PartSetPitchBend(instance, part->slot, pitch);
}

void SnParts_StopAllNotes(SonaryInstance* instance, SnPlayer* player) {
  for (SnPart& part : player->parts) {
    part.sustain = 0;
    if (part.slot) {
      SnSlots_FreeMidiChannel(instance, part.slot);
      SnSlots_PartSetModulation(instance, part.slot, 0);
    }
    part.modulation = 0;
    part.bend_value = 0;
    // The wheel was just centred, so whichever value it acts on, volume or pitch, must be worked
    // out again.
    if (WheelIsExpression(player, &part))
      SnParts_HandleChannelVolumeChange(instance, player, &part);
    else
      SnParts_HandleChannelDetuneChange(instance, player, &part);
  }
}

// Only unlinks the slot and does not hand it on. The allocator calls this in the middle of a pass,
// so other callers run SnParts_MidiSetupParts themselves afterwards.
void SnParts_ResetMidiOutChannel(SonaryInstance* instance, SnPlayer* player, SnPart* part) {
  SnSlot* slot = part->slot;
  if (!slot) return;
  // In the AdLib format the partner's notes on the same channel keep sounding.
  if (SnParts_Format(player) == SN_FORMAT_ADLIB && slot->pair && slot->pair->player)
    SnSlots_ClearSlotNotes(instance, slot);
  else
    SnSlots_FreeMidiChannel(instance, slot);
  slot->player = nullptr;
  slot->part = nullptr;
  part->slot = nullptr;
}

// Each pass finds the waiting part with the highest priority and the holder with the lowest, moves
// at most one slot between them and searches again, since every move changes who waits. It ends
// when nobody waits, or when no slot is free and the waiting part may not take the holder's.
void SnParts_MidiSetupParts(SonaryInstance* instance) {
  const bool roland_select = HasRolandSelect(instance);
  for (int32_t pass = 0; pass < kMaxAllocationPasses; ++pass) {
    SnPlayer* waiting_player = nullptr;
    SnPart* waiting = nullptr;
    SnPlayer* holder_player = nullptr;
    SnPart* holder = nullptr;
    bool holder_last = false;
    for (SnListItem* link = instance->players.playing; link; link = link->next) {
      SnPlayer* player = SnPlayers_FromLink(link);
      for (int32_t i = 0; i < SN_PART_COUNT; ++i) {
        SnPart* part = &player->parts[i];
        SnPart* partner_part = player->partner ? &player->partner->parts[i] : nullptr;
        // For players that share parts, the same part number of the partner may hold a slot whose
        // pair is unused. The part takes that one at once, without competing.
        if (partner_part && partner_part->slot && WantsChannel(player, part)) {
          SnSlot* paired = partner_part->slot->pair;
          if (paired && !paired->player) AssignMidiChannel(instance, player, part, paired);
        }
        if (WantsChannel(player, part)) {
          // On a tie the part found first wins, which favours the most recently started player.
          // With roland_select the part found last wins instead.
          if (!waiting || part->effective_priority > waiting->effective_priority ||
              (roland_select && part->effective_priority == waiting->effective_priority)) {
            waiting = part;
            waiting_player = player;
            holder_last = false;
          }
        } else if (part->slot) {
          // Taking a slot also evicts the part on its paired slot, so a part is passed over while
          // its stronger partner holds the other half.
          if (partner_part && partner_part->slot == part->slot->pair &&
              partner_part->effective_priority > part->effective_priority)
            continue;
          // Among equals the part found last is given up, so the player started earliest loses
          // first.
          if (!holder || part->effective_priority <= holder->effective_priority) {
            holder = part;
            holder_player = player;
            holder_last = true;
          }
        }
      }
    }
    if (!waiting) return;
    if (SnSlot* free_slot = SnSlots_GetFreePlayerParts(instance)) {
      AssignMidiChannel(instance, waiting_player, waiting, free_slot);
      continue;
    }
    if (!holder) return;
    // An equal priority takes the slot only from another player found after the waiting part, that
    // is, one started earlier. The loser stands later in the list than the winner, so it cannot
    // take the slot straight back.
    bool take = waiting->effective_priority > holder->effective_priority ||
                (waiting->effective_priority == holder->effective_priority && !roland_select &&
                 waiting_player != holder_player && holder_last);
    if (!take) return;
    SnSlot* slot = holder->slot;
    SnParts_ResetMidiOutChannel(instance, holder_player, holder);
    SnSlot* paired = slot->pair;
    // The other half of the pair is cleared as well, so the new owner does not share the channel
    // with a part of another sound.
    if (paired && paired->part) SnParts_ResetMidiOutChannel(instance, paired->player, paired->part);
    AssignMidiChannel(instance, waiting_player, waiting, slot);
  }
}
