// The DOS edition's game sound layer: it owns the one music-system instance
// of the process (created with the session's MIDI back end and the audio
// output thread), resolves the music system's sound ids to data for flight
// and front end, and offers the framework's sounds start, stop, parameters,
// hooks, jumps and deferred trigger commands. Every call answers as for a
// missing instance while none exists. Main thread only.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"
#include "varnel/xsound.h"

struct SonaryInstance;

extern SonaryInstance* g_dos94Sonary;
extern int16_t g_gameSoundMode;  // 0 flight, 1 front end
extern int32_t g_soundActionSavedGroupVolume;

enum : int16_t { DOS94_SOUND_MODE_FLIGHT = 0, DOS94_SOUND_MODE_FRONT = 1 };
enum : int32_t {
  DOS94_FLIGHT_SFX_FIRST_ID = 4,
  DOS94_FLIGHT_SFX_LAST_ID = 78,
  DOS94_JUMP_POSITION_LIMIT = 3999,
};

// Engine.
int32_t Dos94_gamesnd_Open_Pre_Sonary(void);
void Dos94_gamesnd_Close_Pre_Sonary(void);
const uint8_t* Dos94_gamesnd_GetSoundAddr(SonarySoundId id);
void Dos94_gamesnd_game_Set_Front_Sound(void);
void Dos94_gamesnd_game_Set_Flight_Sound(void);

// Groups and start calls.
int32_t Dos94_hilevel_SnSetMusicVol(int32_t volume);
int32_t Dos94_hilevel_SnSetSfxVol(int32_t volume);
int32_t Dos94_hilevel_SnSetVoiceVol(int32_t volume);
int32_t Dos94_hilevel_SnStartSfx(SonarySoundId id);
int32_t Dos94_hilevel_SnStartVoice(SonarySoundId id);
int32_t Dos94_hilevel_SnStartMusic(SonarySoundId id);

// The framework's sound API.
int32_t Dos94_soundext_Start_Resource_Sound(VarnelSound* sound);
int32_t Dos94_soundext_Start_Resource_SFX(VarnelSound* sound);
int32_t Dos94_soundext_Start_Resource_Voice(VarnelSound* sound);
VarnelSound* Dos94_soundext_Stop_Resource_Sound(VarnelSound* sound);
int32_t Dos94_soundext_Count_Resource_Instances(VarnelSound* sound);
int32_t Dos94_soundext_GetMusicParam(VarnelSound* sound, int32_t type);
int32_t Dos94_soundext_SetPriority(VarnelSound* sound, int32_t priority);
int32_t Dos94_soundext_SetVolume(VarnelSound* sound, int32_t volume);
int32_t Dos94_soundext_SetGroup(VarnelSound* sound, int32_t group);
int32_t Dos94_soundext_SetTranspose(VarnelSound* sound, int32_t relative, int32_t value);
int32_t Dos94_soundext_JumpMidi(VarnelSound* sound, int32_t track, int32_t position, int32_t tick);
int32_t Dos94_soundext_ScanMidi(VarnelSound* sound, int32_t track, int32_t position, int32_t tick);
int32_t Dos94_soundext_SetPartEnabled(VarnelSound* sound, int32_t part, int32_t on);
int32_t Dos94_soundext_SetHook(VarnelSound* sound, int32_t hook_class, int32_t value, int32_t extra);
int32_t Dos94_soundext_FadeVolume(VarnelSound* sound, int32_t target, int32_t time);
VarnelSound* Dos94_soundext_ShareParts(VarnelSound* sound, VarnelSound* other);
void Dos94_soundext_SetTriggerContext(VarnelSound* sound, int16_t id);
// Clears the trigger context when it names `sound` (a music piece being freed).
void Dos94_soundext_ReleaseTriggerContext(VarnelSound* sound);
int32_t Dos94_soundext_QueueTriggerCommand(int32_t type, VarnelSound* data, int32_t a, int32_t b, int32_t value);
int32_t Dos94_soundext_ClearTriggers(void);
int32_t Dos94_soundext_CheckTriggers(void);
int32_t Dos94_soundext_Action_Sonary(int32_t action, VarnelSound* sound, int32_t value, int32_t time);

// Applies the live front-end preferences to the music, effects and voice groups.
void Dos94_shellext_Set_Prefs_Sound(void);
