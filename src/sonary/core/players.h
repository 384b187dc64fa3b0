// MIDI players: eight records that each play one MIDI sound with sixteen
// parts; starting, stopping, finding and setting the parameters of the
// sounds they play. The parts' channel messages are in parts.
#pragma once
#include <cstdint>

#include "sonary/core/seq.h"
#include "sonary/core/types.h"
#include "sonary/core/utils.h"

struct SonaryInstance;
struct SnSlot;

enum : int32_t { SN_PLAYER_COUNT = 8, SN_PART_COUNT = 16, SN_INSTRUMENT_BYTES = 246 };

struct SnPart {
  SnSlot* slot;
  uint8_t instrument[SN_INSTRUMENT_BYTES];
  uint16_t instrument_length;  // 0 none, 30 AdLib instrument, 246 Roland timbre
  int16_t roland_part;         // -1 none
  uint8_t part_on;
  int8_t part_transpose;
  int8_t fine_tune;
  uint8_t enabled;
  int32_t program;  // 128 none
  int32_t trim;
  int32_t priority_offset;
  int32_t effective_priority;
  int32_t note_request;
  int32_t volume;
  int32_t effective_volume;
  int32_t pan;
  int32_t modulation;
  int32_t sustain;
  int32_t bend_value;
  int32_t bend_range;
  int32_t effective_pitch;
};

// Hook values of the game's formats; its first 32-bit word is what the
// hook query answers for those formats.
struct SnGameHooks {
  uint8_t jump;
  uint8_t transpose;
  uint8_t part[4][SN_PART_COUNT];  // part on, part volume, program, part transpose
  uint8_t reserved[96 - 2 - 4 * SN_PART_COUNT];
};
static_assert(sizeof(SnGameHooks) == 96);

struct SnPlayer {
  SnListItem link;  // playing list, most recently started first
  SnSequencer* seq;
  SnPlayer* partner;
  SonarySoundId partner_sound;
  SonarySoundId sound;  // 0 when free
  int32_t last_marker;
  int32_t group;
  int32_t priority;
  int32_t volume;
  int32_t effective_volume;
  int32_t pan;
  int32_t detune;
  int32_t transpose;
  int32_t user_value;
  SnGameHooks game_hooks;
  int32_t hook;
  SnPart parts[SN_PART_COUNT];
};

struct SnPlayerState {
  SnPlayer players[SN_PLAYER_COUNT];
  SnListItem* playing;
};

inline SnPlayer* SnPlayers_FromLink(SnListItem* link) { return reinterpret_cast<SnPlayer*>(link); }

int32_t SnPlayers_Init(SonaryInstance* instance);
int32_t SnPlayers_StartSound(SonaryInstance* instance, SonarySoundId sound, int32_t priority);
int32_t SnPlayers_StopSound(SonaryInstance* instance, SonarySoundId sound);
void SnPlayers_StopPlayer(SonaryInstance* instance, SnPlayer* player);
int32_t SnPlayers_StopAllSounds(SonaryInstance* instance);
SonarySoundId SnPlayers_FindNextSound(SonaryInstance* instance, SonarySoundId after);
SnPlayer* SnPlayers_GetSoundPlayer(SonaryInstance* instance, SonarySoundId sound);
int32_t SnPlayers_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value);
int32_t SnPlayers_GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id);
int32_t SnPlayers_SetHook(SonaryInstance* instance, SonarySoundId sound, int32_t hook);
int32_t SnPlayers_GetHook(SonaryInstance* instance, SonarySoundId sound);
int32_t SnPlayers_Jump(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                       int32_t tick, int32_t sustain);
int32_t SnPlayers_Scan(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                       int32_t tick);
int32_t SnPlayers_SendMidiMsg(SonaryInstance* instance, SonarySoundId sound, int32_t status, int32_t data1,
                              int32_t data2);
int32_t SnPlayers_ShareParts(SonaryInstance* instance, SonarySoundId sound, SonarySoundId other);
int32_t SnPlayers_Panic(SonaryInstance* instance);
void SnPlayers_Update(SonaryInstance* instance);
void SnPlayers_ApplyGroupVol(SonaryInstance* instance);

