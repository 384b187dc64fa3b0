/*
 * Keeps the fixed set of player records and the list of those now playing. Starting a sound resets
 * a record, sets its parts to defaults and hands the sound to the record's sequencer; the player
 * enters the list only if the sequencer accepts it, and lookups by sound search that list alone.
 * Parameter calls store the raw value and then push the derived volume, pitch, pan or priority
 * into the parts. Each player stays tied to one sequencer record, whose pointer must outlive every
 * reset of the player.
 */
#include "sonary/core/players.h"

#include <cstring>

#include "sonary/core/backend.h"
#include "sonary/core/debug.h"
#include "sonary/core/fades.h"
#include "sonary/core/instance.h"
#include "sonary/core/kestra.h"
#include "sonary/core/midi.h"
#include "sonary/core/parts.h"
#include "sonary/core/slots.h"
#include "sonary/core/sustain.h"
#include "sonary/core/triggers.h"

namespace {

// In timing mode 0 only the first two records may start sounds.
int32_t PlayerCount(const SonaryInstance* instance) {
  return instance->settings.timing_mode == 0 ? 2 : SN_PLAYER_COUNT;
}

// Caches the player's share of its group's level, so it must run again whenever either changes.
// Volume 127 passes the level unchanged; volume 63 with a level of 100 gives 64 * 100 / 128 = 50.
void RecomputePlayerVolume(SonaryInstance* instance, SnPlayer* player) {
  player->effective_volume = (player->volume + 1) * instance->groups.effective[player->group & 15] / 128;
}

// The volume path can also move output channels, since a part that falls silent or becomes audible
// may give up or ask for a slot.
void RecomputeAllParts(SonaryInstance* instance, SnPlayer* player, bool volume) {
  for (SnPart& part : player->parts) {
    if (volume)
      SnParts_HandleChannelVolumeChange(instance, player, &part);
    else
      SnParts_HandleChannelDetuneChange(instance, player, &part);
  }
}

// The player's priority must be set before this, as each part starts from it. The memset leaves
// the part not enabled and without a slot.
void InitPart(SonaryInstance* instance, SnPlayer* player, SnPart* part) {
  memset(part, 0, sizeof *part);
  part->roland_part = -1;
  part->part_on = 1;
  // 128 lies outside the MIDI programs 0 to 127, so AssignMidiChannel sends no program for it.
  part->program = 128;
  part->trim = 127;
  part->effective_priority = player->priority;
  part->note_request = 1;
  part->volume = 127;
  // Group 3 is the group a new player starts in. With trim, part volume and player volume all at
  // 127, the full formula gives exactly the group's level.
  part->effective_volume = instance->groups.effective[3];
  part->pan = 64;
  part->bend_range = 2;
}

}  // namespace

// Ties player i and sequencer record i to each other in both directions. Later code relies on
// these links and never looks them up again.
int32_t SnPlayers_Init(SonaryInstance* instance) {
  SnDebug_LogMsg(instance, "PLAYERS module...");
  instance->players.playing = nullptr;
  for (int32_t i = 0; i < SN_PLAYER_COUNT; ++i) {
    SnPlayer* player = &instance->players.players[i];
    memset(player, 0, sizeof *player);
    player->seq = &instance->seq.records[i];
    memset(player->seq, 0, sizeof *player->seq);
    player->seq->player = player;
  }
  return 0;
}

// Answers 0, -6 when no player can be had, or the sequencer's error. One sound may play on several
// players at once, as nothing here looks for an earlier start.
int32_t SnPlayers_StartSound(SonaryInstance* instance, SonarySoundId sound, int32_t priority) {
  priority = SnUtils_Clamp(priority, 0, 127);
  SnPlayer* player = nullptr;
  for (int32_t i = 0; i < PlayerCount(instance) && !player; ++i)
    if (instance->players.players[i].sound == 0) player = &instance->players.players[i];
  if (!player) {
    SnDebug_LogMsg(instance, "ERR: no spare player slot, will try to preempt...");
    SnPlayer* lowest = nullptr;
    // Among equal priorities the one started earliest (nearest the list's end).
    for (SnListItem* link = instance->players.playing; link; link = link->next) {
      SnPlayer* candidate = SnPlayers_FromLink(link);
      if (!lowest || candidate->priority <= lowest->priority) lowest = candidate;
    }
    // An equal priority is enough to preempt; only a lower one is refused.
    if (!lowest || priority < lowest->priority) return -6;
    SnPlayers_StopPlayer(instance, lowest);
    player = lowest;
  }
  // The memset would wipe the link to the sequencer, so it is kept aside and put back.
  SnSequencer* seq = player->seq;
  memset(player, 0, sizeof *player);
  player->seq = seq;
  player->last_marker = -1;
  player->group = 3;
  player->priority = priority;
  player->volume = 127;
  player->pan = 64;
  // Needs the group and volume set just above. The volume handlers use the cached result.
  RecomputePlayerVolume(instance, player);
  for (SnPart& part : player->parts) InitPart(instance, player, &part);
  // The player's own sound is still 0 here. If the start fails, the record therefore counts as
  // free and was never listed.
  int32_t result = SnSeq_StartSound(instance, seq, sound);
  if (result != 0) {
    seq->sound = 0;
    return result;
  }
  player->sound = sound;
  SnUtils_ListAddItem(instance, &instance->players.playing, &player->link);
  return 0;
}

// Does nothing for a null or free player, so a repeated stop is harmless. The order matters: the
// player leaves the list first, so the allocation at the end no longer sees its parts and can
// offer their slots to the remaining players.
void SnPlayers_StopPlayer(SonaryInstance* instance, SnPlayer* player) {
  if (!player || player->sound == 0) return;
  SonarySoundId sound = player->sound;
  SnUtils_ListRemoveItem(instance, &instance->players.playing, &player->link);
  SnFades_DisableForSound(instance, sound, -1);
  SnTriggers_ClearForSound(instance, sound);
  SnSustain_ClearForPlayer(instance, player);
  // If the sequencer is in the middle of a pass over this record, the flag ends that pass once the
  // current handler returns.
  SnSeq_SetEndOfTrack(player->seq);
  for (SnPart& part : player->parts)
    if (part.slot) SnParts_ResetMidiOutChannel(instance, player, &part);
  player->sound = 0;
  // The link is cleared on both sides, or the survivor would go on comparing its parts with those
  // of a stopped player.
  if (player->partner) {
    player->partner->partner = nullptr;
    player->partner->partner_sound = 0;
    player->partner = nullptr;
    player->partner_sound = 0;
  }
  SnParts_MidiSetupParts(instance);
}

int32_t SnPlayers_StopSound(SonaryInstance* instance, SonarySoundId sound) {
  int32_t stopped = 0;
  // Goes through the records rather than the list, because stopping a player changes the list.
  // Every player of the sound is stopped, not just the first.
  for (SnPlayer& player : instance->players.players) {
    if (player.sound && player.sound == sound) {
      SnPlayers_StopPlayer(instance, &player);
      stopped = 1;
    }
  }
  return stopped ? 0 : -1;
}

// Each stop unlinks the head, so the loop ends when the list is empty.
int32_t SnPlayers_StopAllSounds(SonaryInstance* instance) {
  while (instance->players.playing) SnPlayers_StopPlayer(instance, SnPlayers_FromLink(instance->players.playing));
  return 0;
}

// Finds the smallest playing id above the given one, or 0 when there is none. Feeding each answer
// back in walks the ids in ascending order, each once: with 5, 12 and 5 playing, 0 gives 5, 5
// gives 12 and 12 gives 0.
SonarySoundId SnPlayers_FindNextSound(SonaryInstance* instance, SonarySoundId after) {
  SonarySoundId best = 0;
  for (SnListItem* link = instance->players.playing; link; link = link->next) {
    SonarySoundId sound = SnPlayers_FromLink(link)->sound;
    if (sound > after && (best == 0 || sound < best)) best = sound;
  }
  return best;
}

// When a sound plays more than once, the most recently started player is found, so parameters,
// hooks and jumps reach that one alone.
SnPlayer* SnPlayers_GetSoundPlayer(SonaryInstance* instance, SonarySoundId sound) {
  if (!instance || sound == 0) return nullptr;
  for (SnListItem* link = instance->players.playing; link; link = link->next)
    if (SnPlayers_FromLink(link)->sound == sound) return SnPlayers_FromLink(link);
  return nullptr;
}

// The second byte of the id picks the parameter and the low byte a part, which only the trim uses
// here. Answers -4 when the sound is not playing and -5 for an unknown id or a value out of range.
int32_t SnPlayers_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value) {
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, sound);
  if (!player) return -4;
  int32_t kind = id & 0xFF00;
  int32_t part = id & 0xFF;
  auto in = [value](int32_t low, int32_t high) { return value >= low && value <= high; };
  switch (kind) {
    case SONARY_PARAM_GROUP:
      if (!in(0, 15)) return -5;
      player->group = value;
      RecomputePlayerVolume(instance, player);
      RecomputeAllParts(instance, player, true);
      return 0;
    case SONARY_PARAM_PRIORITY: {
      if (!in(0, 127)) return -5;
      player->priority = value;
      for (SnPart& p : player->parts) {
        // Built from the stored offset each time, so repeated changes do not add up. Player
        // priority 100 with offset -10 gives 90.
        p.effective_priority = value + p.priority_offset;
        if (SnParts_Format(player) == SN_FORMAT_ADLIB)
          p.effective_priority = SnUtils_Clamp(p.effective_priority, 0, 255);
        SnSlots_PartSetPriority(instance, p.slot, p.effective_priority);
      }
      // Runs once, after all parts have their new priority; running it inside the loop would
      // compare new values with old ones.
      SnParts_MidiSetupParts(instance);
      return 0;
    }
    case SONARY_PARAM_VOLUME:
      if (!in(0, 127)) return -5;
      player->volume = value;
      RecomputePlayerVolume(instance, player);
      RecomputeAllParts(instance, player, true);
      return 0;
    case SONARY_PARAM_PAN:
      if (!in(0, 127)) return -5;
      player->pan = value;
      // Parts without a slot need nothing now, as the pan is worked out again when they get one.
      for (SnPart& p : player->parts)
        if (p.slot) SnSlots_PartSetPan(instance, p.slot, SnParts_Pan(player, &p));
      return 0;
    case SONARY_PARAM_DETUNE:
      // 9216 is 36 semitones at the 256 units per semitone of the plain format. AdLib and Roland
      // hold the detune to about one semitone when they use it.
      if (!in(-9216, 9216)) return -5;
      player->detune = value;
      RecomputeAllParts(instance, player, false);
      return 0;
    case SONARY_PARAM_TRANSPOSE:
      if (!in(-12, 12)) return -5;
      // A transposition adds to the current one, and 0 resets it: 3 on top of 5 makes 8.
      player->transpose = value == 0 ? 0 : SnUtils_WrapSemitones(player->transpose + value, -12, 12);
      RecomputeAllParts(instance, player, false);
      return 0;
    case SONARY_PARAM_USER:
      player->user_value = value;
      return 0;
    case SONARY_PARAM_SPEED:
      return SnSeq_SetSpeed(instance, player->seq, (uint32_t)value);
    case SONARY_PARAM_PART_TRIM:
      if (part > 15 || !in(0, 127)) return -5;
      player->parts[part].trim = value;
      SnParts_HandleChannelVolumeChange(instance, player, &player->parts[part]);
      return 0;
    default:
      SnDebug_LogMsg(instance, "ERR: PlSetParam() couldn't set param %lu...", (unsigned long)(uint32_t)id);
      return -5;
  }
}

int32_t SnPlayers_GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id) {
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, sound);
  if (!player) return -4;
  int32_t kind = id & 0xFF00;
  int32_t index = id & 0xFF;
  // Relies on the ids of the part parameters forming one run from trim to program. For other ids
  // the low byte is ignored, and the mask below keeps the reference within the array.
  if (kind >= SONARY_PARAM_PART_TRIM && kind <= SONARY_PARAM_PART_PROGRAM && index > 15) return -5;
  const SnPart& part = player->parts[index & 15];
  switch (kind) {
    case SONARY_PARAM_INSTANCES: {
      int32_t count = 0;
      for (SnListItem* link = instance->players.playing; link; link = link->next)
        count += SnPlayers_FromLink(link)->sound == sound;
      return count;
    }
    case SONARY_PARAM_LAST_MARKER:
      return player->last_marker;
    case SONARY_PARAM_GROUP:
      return player->group;
    case SONARY_PARAM_PRIORITY:
      return player->priority;
    case SONARY_PARAM_VOLUME:
      return player->volume;
    case SONARY_PARAM_PAN:
      return player->pan;
    case SONARY_PARAM_DETUNE:
      return player->detune;
    case SONARY_PARAM_TRANSPOSE:
      return player->transpose;
    case SONARY_PARAM_USER:
      return player->user_value;
    case SONARY_PARAM_TRACK:
    case SONARY_PARAM_MEASURE:
    case SONARY_PARAM_BEAT:
    case SONARY_PARAM_TICK:
    case SONARY_PARAM_SPEED:
      return SnSeq_GetTimeParam(player->seq, kind);
    case SONARY_PARAM_PART_TRIM:
      return part.trim;
    case SONARY_PARAM_PART_ENABLED:
      return part.enabled;
    case SONARY_PARAM_PART_PRIORITY:
      // Answers the offset from the player's priority, not the sum the allocator uses.
      return part.priority_offset;
    case SONARY_PARAM_PART_NOTE_REQUEST:
      return part.note_request;
    case SONARY_PARAM_PART_VOLUME:
      return part.volume;
    case SONARY_PARAM_PART_PAN:
      return part.pan;
    case SONARY_PARAM_PART_PROGRAM:
      return part.program;
    default:
      return -5;
  }
}

int32_t SnPlayers_SetHook(SonaryInstance* instance, SonarySoundId sound, int32_t hook) {
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, sound);
  if (!player) return -4;
  if (SnParts_Format(player) != SN_FORMAT_MIDI) return SnKestra_SetPackedHook(player, (uint32_t)hook);
  // The cast turns a negative value into a large one, so a single test refuses both ends.
  if ((uint32_t)hook > 128) return -5;
  player->hook = hook;
  return 0;
}

int32_t SnPlayers_GetHook(SonaryInstance* instance, SonarySoundId sound) {
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, sound);
  if (!player) return -4;
  if (SnParts_Format(player) == SN_FORMAT_MIDI) return player->hook;
  // The first four bytes are the jump and transpose hooks and the part-on hooks of parts 0 and 1,
  // in the host's byte order. Copying them avoids reading a byte structure through an int32_t
  // pointer.
  int32_t word;
  memcpy(&word, &player->game_hooks, sizeof word);
  return word;
}

int32_t SnPlayers_Jump(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                       int32_t tick, int32_t sustain) {
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, sound);
  return player ? SnSeq_Jump(instance, player->seq, track, measure, beat, tick, sustain) : -4;
}

int32_t SnPlayers_Scan(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                       int32_t tick) {
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, sound);
  return player ? SnSeq_Scan(instance, player->seq, track, measure, beat, tick) : -4;
}

int32_t SnPlayers_SendMidiMsg(SonaryInstance* instance, SonarySoundId sound, int32_t status, int32_t data1,
                              int32_t data2) {
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, sound);
  return player ? SnSeq_HandleMidiMsg(instance, player->seq, status, data1, data2) : -4;
}

// Both sounds must be playing, on different players that have no partner yet. The link runs both
// ways and lasts until either player stops; while it holds, the allocator may put equal part
// numbers on paired slots.
int32_t SnPlayers_ShareParts(SonaryInstance* instance, SonarySoundId sound, SonarySoundId other) {
  SnPlayer* a = SnPlayers_GetSoundPlayer(instance, sound);
  SnPlayer* b = SnPlayers_GetSoundPlayer(instance, other);
  if (!a || !b || a == b || a->partner || b->partner) return -1;
  a->partner = b;
  a->partner_sound = b->sound;
  b->partner = a;
  b->partner_sound = a->sound;
  SnParts_MidiSetupParts(instance);
  return 0;
}

int32_t SnPlayers_Panic(SonaryInstance* instance) {
  SnPlayer* player = &instance->players.players[0];
  bool adlib = SnParts_Format(player) == SN_FORMAT_ADLIB;
  for (int32_t round = 0; round < 3; ++round) {
    for (int32_t note = 0; note < 128; ++note) {
      for (SnPart& part : player->parts) {
        // As in SnParts_NoteOff, a part that is not enabled releases its notes on the drum
        // channel, except in the AdLib format.
        if (part.enabled || adlib) {
          if (part.slot) SnSlots_HandleNoteOff(instance, part.slot, note);
        } else {
          SnSlots_NoteOffDrumChannel(instance, note);
        }
      }
    }
  }
  return 0;
}

// A player started during the loop waits for the next call, unless it reuses a record in the
// snapshot for the same sound.
void SnPlayers_Update(SonaryInstance* instance) {
  // The list is taken before any update: a marker's command may stop,
  // preempt or start other players, whose links then no longer lead on.
  // A player updates only while it still plays the sound it played then.
  SnPlayer* order[SN_PLAYER_COUNT];
  SonarySoundId sounds[SN_PLAYER_COUNT];
  int32_t count = 0;
  for (SnListItem* link = instance->players.playing; link && count < SN_PLAYER_COUNT; link = link->next) {
    order[count] = SnPlayers_FromLink(link);
    sounds[count] = order[count]->sound;
    ++count;
  }
  for (int32_t i = 0; i < count; ++i)
    if (order[i]->sound != 0 && order[i]->sound == sounds[i]) SnSeq_Update(instance, order[i]->seq);
}

// Must run after a group's effective level changes, because players cache it. Free records need no
// update, since starting a sound works the volume out afresh.
void SnPlayers_ApplyGroupVol(SonaryInstance* instance) {
  for (SnListItem* link = instance->players.playing; link; link = link->next) {
    SnPlayer* player = SnPlayers_FromLink(link);
    RecomputePlayerVolume(instance, player);
    RecomputeAllParts(instance, player, true);
  }
}
