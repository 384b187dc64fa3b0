/*
 * Routes stop, parameter and enumeration calls for a sound id to the MIDI players or the digital
 * side. SnSounds_Type works out the side afresh on each call and the others branch on its result,
 * except SnSounds_Next, which asks both sides and merges the answers.
 */
#include "sonary/core/sounds.h"

#include "sonary/core/debug.h"
#include "sonary/core/instance.h"
#include "sonary/core/players.h"
#include "sonary/core/triggers.h"
#include "sonary/core/wave.h"

namespace {

const char* KindName(int32_t type) { return type == 1 ? "MIDI" : type == 2 ? "WAVE" : "?"; }

}  // namespace

int32_t SnSounds_Type(SonaryInstance* instance, SonarySoundId sound) {
  // The players are asked first, so a sound that both sides play counts as MIDI.
  if (instance && SnSound_IsValid(sound) && SnPlayers_GetSoundPlayer(instance, sound)) return 1;
  if (SnWave_IsPlaying(instance, sound)) return 2;
  return -1;
}

int32_t SnSounds_Stop(SonaryInstance* instance, SonarySoundId sound) {
  int32_t type = SnSounds_Type(instance, sound);
  SnDebug_LogTrace(instance, "sonary_stop_sound id=0x%llx kind=%s", (unsigned long long)sound, KindName(type));
  if (type == 1) return SnPlayers_StopSound(instance, sound);
  if (type == 2) return SnWave_StopSound(instance, sound);
  return -1;
}

SonarySoundId SnSounds_Next(SonaryInstance* instance, SonarySoundId after) {
  SonarySoundId midi = SnPlayers_FindNextSound(instance, after);
  SonarySoundId wave = SnWave_FindNextSound(instance, after);
  // 0 means none, so it is ruled out before the comparison, which it would win as the lowest id.
  if (!midi) return wave;
  if (!wave) return midi;
  return midi < wave ? midi : wave;
}

int32_t SnSounds_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value) {
  int32_t type = SnSounds_Type(instance, sound);
  if (type == 1) return SnPlayers_SetParam(instance, sound, id, value);
  if (type == 2) return SnWave_SetParam(instance, sound, id, value);
  return -1;
}

int32_t SnSounds_GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id) {
  int32_t type = SnSounds_Type(instance, sound);
  // These two are answered before the branch on kind, so they also work for a sound that is not
  // playing.
  if (id == SONARY_PARAM_TYPE) return type;
  if (id == SONARY_PARAM_PENDING_STARTS) return SnTriggers_GetPendingSoundCount(instance, sound);
  if (type == 1) return SnPlayers_GetParam(instance, sound, id);
  if (type == 2) return SnWave_GetParam(instance, sound, id);
  return id == SONARY_PARAM_INSTANCES ? 0 : -1;
}
