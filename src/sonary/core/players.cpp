#include "sonary/core/players.h"

#include <cstring>

#include "sonary/core/backend.h"
#include "sonary/core/debug.h"
#include "sonary/core/fades.h"
#include "sonary/core/instance.h"
#include "sonary/core/kestra.h"
#include "sonary/core/midi.h"
#include "sonary/core/slots.h"
#include "sonary/core/sustain.h"
#include "sonary/core/triggers.h"

namespace {

// The allocation settles in a few passes; this only guards against a cycle.
constexpr int32_t kMaxAllocationPasses = 4096;

int32_t PlayerCount(const SonaryInstance* instance) {
  return instance->settings.timing_mode == 0 ? 2 : SN_PLAYER_COUNT;
}

bool HasRolandSelect(SonaryInstance* instance) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  return backend && backend->roland_select;
}

int32_t PartPan(const SnPlayer* player, const SnPart* part) {
  return SnUtils_Clamp(player->pan + part->pan - 64, 0, 127);
}

void RecomputePlayerVolume(SonaryInstance* instance, SnPlayer* player) {
  player->effective_volume = (player->volume + 1) * instance->groups.effective[player->group & 15] / 128;
}

void RecomputeAllParts(SonaryInstance* instance, SnPlayer* player, bool volume) {
  for (SnPart& part : player->parts) {
    if (volume)
      SnPlayers_HandleChannelVolumeChange(instance, player, &part);
    else
      SnPlayers_HandleChannelDetuneChange(instance, player, &part);
  }
}

void InitPart(SonaryInstance* instance, SnPlayer* player, SnPart* part) {
  memset(part, 0, sizeof *part);
  part->roland_part = -1;
  part->part_on = 1;
  part->program = 128;
  part->trim = 127;
  part->effective_priority = player->priority;
  part->note_request = 1;
  part->volume = 127;
  part->effective_volume = instance->groups.effective[3];
  part->pan = 64;
  part->bend_range = 2;
}

// Wheel bends and bend ranges of 0 act on the volume outside the AdLib format.
bool WheelIsExpression(const SnPlayer* player, const SnPart* part) {
  return part->bend_range == 0 && SnPlayers_Format(player) != SN_FORMAT_ADLIB;
}

bool WantsChannel(const SnPlayer* player, const SnPart* part) {
  if (!part->enabled || part->slot) return false;
  switch (SnPlayers_Format(player)) {
    case SN_FORMAT_ADLIB:
      return true;
    case SN_FORMAT_ROLAND:
      return part->roland_part >= 0 && part->part_on;
    default:
      return player->effective_volume && part->trim && part->volume;
  }
}

void AssignMidiChannel(SonaryInstance* instance, SnPlayer* player, SnPart* part, SnSlot* slot) {
  slot->player = player;
  slot->part = part;
  part->slot = slot;
  // Parts enabled by an instrument alone have no program to send.
  if (part->program <= 127) SnSlots_PartSetPgm(instance, slot, part->program);
  if (SnPlayers_Format(player) == SN_FORMAT_ROLAND)
    SnKestra_SelectRolandPart(instance, player, part);
  else
    SnKestra_ApplyInstrument(instance, part);
  SnSlots_PartSetPriority(instance, slot, part->effective_priority);
  SnSlots_PartSetNoteReq(instance, slot, part->note_request);
  SnSlots_PartSetVolume(instance, slot, part->effective_volume);
  SnSlots_PartSetPan(instance, slot, PartPan(player, part));
  SnSlots_PartSetModulation(instance, slot, part->modulation);
  SnSlots_PartSetPitchBend(instance, slot, part->effective_pitch);
  SnSlots_SetChannelSustain(instance, slot, part->sustain);
}

}  // namespace

int32_t SnPlayers_Format(const SnPlayer* player) { return player && player->seq ? player->seq->format : 0; }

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
    if (!lowest || priority < lowest->priority) return -6;
    SnPlayers_StopPlayer(instance, lowest);
    player = lowest;
  }
  SnSequencer* seq = player->seq;
  memset(player, 0, sizeof *player);
  player->seq = seq;
  player->last_marker = -1;
  player->group = 3;
  player->priority = priority;
  player->volume = 127;
  player->pan = 64;
  RecomputePlayerVolume(instance, player);
  for (SnPart& part : player->parts) InitPart(instance, player, &part);
  int32_t result = SnSeq_StartSound(instance, seq, sound);
  if (result != 0) {
    seq->sound = 0;
    return result;
  }
  player->sound = sound;
  SnUtils_ListAddItem(instance, &instance->players.playing, &player->link);
  return 0;
}

void SnPlayers_StopPlayer(SonaryInstance* instance, SnPlayer* player) {
  if (!player || player->sound == 0) return;
  SonarySoundId sound = player->sound;
  SnUtils_ListRemoveItem(instance, &instance->players.playing, &player->link);
  SnFades_DisableForSound(instance, sound, -1);
  SnTriggers_ClearForSound(instance, sound);
  SnSustain_ClearForPlayer(instance, player);
  SnSeq_SetEndOfTrack(player->seq);
  for (SnPart& part : player->parts)
    if (part.slot) SnPlayers_ResetMidiOutChannel(instance, player, &part);
  player->sound = 0;
  if (player->partner) {
    player->partner->partner = nullptr;
    player->partner->partner_sound = 0;
    player->partner = nullptr;
    player->partner_sound = 0;
  }
  SnPlayers_MidiSetupParts(instance);
}

int32_t SnPlayers_StopSound(SonaryInstance* instance, SonarySoundId sound) {
  int32_t stopped = 0;
  for (SnPlayer& player : instance->players.players) {
    if (player.sound && player.sound == sound) {
      SnPlayers_StopPlayer(instance, &player);
      stopped = 1;
    }
  }
  return stopped ? 0 : -1;
}

int32_t SnPlayers_StopAllSounds(SonaryInstance* instance) {
  while (instance->players.playing) SnPlayers_StopPlayer(instance, SnPlayers_FromLink(instance->players.playing));
  return 0;
}

SonarySoundId SnPlayers_FindNextSound(SonaryInstance* instance, SonarySoundId after) {
  SonarySoundId best = 0;
  for (SnListItem* link = instance->players.playing; link; link = link->next) {
    SonarySoundId sound = SnPlayers_FromLink(link)->sound;
    if (sound > after && (best == 0 || sound < best)) best = sound;
  }
  return best;
}

SnPlayer* SnPlayers_GetSoundPlayer(SonaryInstance* instance, SonarySoundId sound) {
  if (!instance || sound == 0) return nullptr;
  for (SnListItem* link = instance->players.playing; link; link = link->next)
    if (SnPlayers_FromLink(link)->sound == sound) return SnPlayers_FromLink(link);
  return nullptr;
}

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
        p.effective_priority = value + p.priority_offset;
        if (SnPlayers_Format(player) == SN_FORMAT_ADLIB)
          p.effective_priority = SnUtils_Clamp(p.effective_priority, 0, 255);
        SnSlots_PartSetPriority(instance, p.slot, p.effective_priority);
      }
      SnPlayers_MidiSetupParts(instance);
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
      for (SnPart& p : player->parts)
        if (p.slot) SnSlots_PartSetPan(instance, p.slot, PartPan(player, &p));
      return 0;
    case SONARY_PARAM_DETUNE:
      if (!in(-9216, 9216)) return -5;
      player->detune = value;
      RecomputeAllParts(instance, player, false);
      return 0;
    case SONARY_PARAM_TRANSPOSE:
      if (!in(-12, 12)) return -5;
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
      SnPlayers_HandleChannelVolumeChange(instance, player, &player->parts[part]);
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
  if (SnPlayers_Format(player) != SN_FORMAT_MIDI) return SnKestra_SetPackedHook(player, (uint32_t)hook);
  if ((uint32_t)hook > 128) return -5;
  player->hook = hook;
  return 0;
}

int32_t SnPlayers_GetHook(SonaryInstance* instance, SonarySoundId sound) {
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, sound);
  if (!player) return -4;
  if (SnPlayers_Format(player) == SN_FORMAT_MIDI) return player->hook;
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

int32_t SnPlayers_ShareParts(SonaryInstance* instance, SonarySoundId sound, SonarySoundId other) {
  SnPlayer* a = SnPlayers_GetSoundPlayer(instance, sound);
  SnPlayer* b = SnPlayers_GetSoundPlayer(instance, other);
  if (!a || !b || a == b || a->partner || b->partner) return -1;
  a->partner = b;
  a->partner_sound = b->sound;
  b->partner = a;
  b->partner_sound = a->sound;
  SnPlayers_MidiSetupParts(instance);
  return 0;
}

int32_t SnPlayers_Panic(SonaryInstance* instance) {
  SnPlayer* player = &instance->players.players[0];
  bool adlib = SnPlayers_Format(player) == SN_FORMAT_ADLIB;
  for (int32_t round = 0; round < 3; ++round) {
    for (int32_t note = 0; note < 128; ++note) {
      for (SnPart& part : player->parts) {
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

void SnPlayers_ApplyGroupVol(SonaryInstance* instance) {
  for (SnListItem* link = instance->players.playing; link; link = link->next) {
    SnPlayer* player = SnPlayers_FromLink(link);
    RecomputePlayerVolume(instance, player);
    RecomputeAllParts(instance, player, true);
  }
}

void SnPlayers_NoteOn(SonaryInstance* instance, SnPlayer* player, int32_t index, int32_t note, int32_t velocity) {
  SnPart* part = &player->parts[index & 15];
  int32_t format = SnPlayers_Format(player);
  if (format == SN_FORMAT_ADLIB ? !(part->instrument_length && part->part_on) : !part->part_on) return;
  if (velocity == 0) {
    SnPlayers_NoteOff(instance, player, index, note, 0);
    return;
  }
  if (part->enabled) {
    if (part->slot) SnSlots_HandleNoteOn(instance, part->slot, note, velocity);
  } else {
    SnSlots_HandleDrumNoteOn(instance, part->effective_priority, part->note_request, part->effective_volume, note,
                             velocity);
  }
}

void SnPlayers_NoteOff(SonaryInstance* instance, SnPlayer* player, int32_t index, int32_t note, int32_t) {
  SnPart* part = &player->parts[index & 15];
  if (part->enabled) {
    if (part->slot) SnSlots_HandleNoteOff(instance, part->slot, note);
  } else if (SnPlayers_Format(player) != SN_FORMAT_ADLIB) {
    SnSlots_NoteOffDrumChannel(instance, note);
  }
}

void SnPlayers_Controller(SonaryInstance* instance, SnPlayer* player, int32_t index, int32_t number, int32_t value) {
  SnPart* part = &player->parts[index & 15];
  bool adlib = SnPlayers_Format(player) == SN_FORMAT_ADLIB;
  switch (number) {
    case 1:
      part->modulation = value;
      SnSlots_PartSetModulation(instance, part->slot, value);
      break;
    case 7:
      part->volume = value;
      SnPlayers_HandleChannelVolumeChange(instance, player, part);
      break;
    case 10:
      part->pan = value;
      SnSlots_PartSetPan(instance, part->slot, SnUtils_Clamp(value + player->pan - 64, 0, 127));
      break;
    case 16:
      if (value > 12) break;
      part->bend_range = value;
      part->bend_value = 0;
      if (WheelIsExpression(player, part))
        SnPlayers_HandleChannelVolumeChange(instance, player, part);
      else
        SnPlayers_HandleChannelDetuneChange(instance, player, part);
      break;
    case 17:
      if (adlib) {
        part->fine_tune = (int8_t)(value - 64);
        SnPlayers_HandleChannelDetuneChange(instance, player, part);
      } else {
        part->note_request = value;
        SnSlots_PartSetNoteReq(instance, part->slot, value);
      }
      break;
    case 18:
      if (adlib) {
        part->priority_offset = value - 64;
        part->effective_priority = SnUtils_Clamp(value + player->priority - 64, 0, 255);
      } else {
        part->priority_offset = value;
        part->effective_priority = value + player->priority;
      }
      SnSlots_PartSetPriority(instance, part->slot, part->effective_priority);
      SnPlayers_MidiSetupParts(instance);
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

void SnPlayers_ProgramChange(SonaryInstance* instance, SnPlayer* player, int32_t index, int32_t program, int32_t) {
  SnPart* part = &player->parts[index & 15];
  int32_t format = SnPlayers_Format(player);
  if (format == SN_FORMAT_ADLIB) return;
  if (format == SN_FORMAT_ROLAND) {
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
  if (!part->enabled) {
    part->enabled = 1;
    SnPlayers_MidiSetupParts(instance);
  } else if (part->slot) {
    SnSlots_PartSetPgm(instance, part->slot, program);
    if (format == SN_FORMAT_ROLAND) SnKestra_SelectRolandPart(instance, player, part);
  }
}

void SnPlayers_PitchBend(SonaryInstance* instance, SnPlayer* player, int32_t index, int32_t low, int32_t high) {
  SnPart* part = &player->parts[index & 15];
  int32_t format = SnPlayers_Format(player);
  int32_t wheel = high * 128 + low - 8192;
  int32_t range = part->bend_range;
  if (range > 0) {
    int32_t scaled = wheel * range;
    int32_t divisor = format == SN_FORMAT_ADLIB || format == SN_FORMAT_ROLAND ? 64 : 32;
    // Negative values round away from zero.
    part->bend_value = scaled >= 0 ? scaled / divisor : -((-scaled + divisor - 1) / divisor);
    SnPlayers_HandleChannelDetuneChange(instance, player, part);
  } else if (format != SN_FORMAT_ADLIB) {
    part->bend_value = wheel >> 6;
    SnPlayers_HandleChannelVolumeChange(instance, player, part);
  } else {
    part->bend_value = 0;
    SnPlayers_HandleChannelDetuneChange(instance, player, part);
  }
}

void SnPlayers_HandleChannelVolumeChange(SonaryInstance* instance, SnPlayer* player, SnPart* part) {
  int32_t format = SnPlayers_Format(player);
  int32_t v = part->volume;
  if (WheelIsExpression(player, part)) {
    int32_t bend = part->bend_value;
    v = v + ((bend * ((bend < 0 ? v : 127 - v) + 1)) >> 7);
  }
  part->effective_volume =
      (int32_t)((uint32_t)(part->trim + 1) * (uint32_t)player->effective_volume * (uint32_t)(v + 1) / 16384u);
  if (format == SN_FORMAT_ADLIB || format == SN_FORMAT_ROLAND) {
    if (part->slot)
      SnSlots_PartSetVolume(instance, part->slot, part->effective_volume);
    else if (part->enabled && (format != SN_FORMAT_ROLAND || part->roland_part >= 0))
      SnPlayers_MidiSetupParts(instance);
    return;
  }
  if (player->effective_volume && part->trim && part->volume) {
    if (part->slot)
      SnSlots_PartSetVolume(instance, part->slot, part->effective_volume);
    else
      SnPlayers_MidiSetupParts(instance);
    return;
  }
  // A silent part gives its channel away.
  if (part->slot) SnPlayers_ResetMidiOutChannel(instance, player, part);
  SnPlayers_MidiSetupParts(instance);
}

void SnPlayers_HandleChannelDetuneChange(SonaryInstance* instance, SnPlayer* player, SnPart* part) {
  int32_t transpose = player->transpose + part->part_transpose;
  int32_t pitch;
  switch (SnPlayers_Format(player)) {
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

void SnPlayers_StopAllNotes(SonaryInstance* instance, SnPlayer* player) {
  for (SnPart& part : player->parts) {
    part.sustain = 0;
    if (part.slot) {
      SnSlots_FreeMidiChannel(instance, part.slot);
      SnSlots_PartSetModulation(instance, part.slot, 0);
    }
    part.modulation = 0;
    part.bend_value = 0;
    if (WheelIsExpression(player, &part))
      SnPlayers_HandleChannelVolumeChange(instance, player, &part);
    else
      SnPlayers_HandleChannelDetuneChange(instance, player, &part);
  }
}

void SnPlayers_ResetMidiOutChannel(SonaryInstance* instance, SnPlayer* player, SnPart* part) {
  SnSlot* slot = part->slot;
  if (!slot) return;
  // In the AdLib format the partner's notes on the same channel keep sounding.
  if (SnPlayers_Format(player) == SN_FORMAT_ADLIB && slot->pair && slot->pair->player)
    SnSlots_ClearSlotNotes(instance, slot);
  else
    SnSlots_FreeMidiChannel(instance, slot);
  slot->player = nullptr;
  slot->part = nullptr;
  part->slot = nullptr;
}

void SnPlayers_MidiSetupParts(SonaryInstance* instance) {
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
        if (partner_part && partner_part->slot && WantsChannel(player, part)) {
          SnSlot* paired = partner_part->slot->pair;
          if (paired && !paired->player) AssignMidiChannel(instance, player, part, paired);
        }
        if (WantsChannel(player, part)) {
          if (!waiting || part->effective_priority > waiting->effective_priority ||
              (roland_select && part->effective_priority == waiting->effective_priority)) {
            waiting = part;
            waiting_player = player;
            holder_last = false;
          }
        } else if (part->slot) {
          if (partner_part && partner_part->slot == part->slot->pair &&
              partner_part->effective_priority > part->effective_priority)
            continue;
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
    bool take = waiting->effective_priority > holder->effective_priority ||
                (waiting->effective_priority == holder->effective_priority && !roland_select &&
                 waiting_player != holder_player && holder_last);
    if (!take) return;
    SnSlot* slot = holder->slot;
    SnPlayers_ResetMidiOutChannel(instance, holder_player, holder);
    SnSlot* paired = slot->pair;
    if (paired && paired->part) SnPlayers_ResetMidiOutChannel(instance, paired->player, paired->part);
    AssignMidiChannel(instance, waiting_player, waiting, slot);
  }
}
