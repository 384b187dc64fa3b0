/*
 * Turns the game's volume calls into group volumes of the music-system instance, and the CD level
 * into an auxiliary volume. Setters and getters of a group share one call, told apart by the value
 * passed.
 */
#include "game98/sound/hilevel.h"

#include "game98/sound/cdaudio.h"
#include "game98/sound/soundext.h"
#include "sonary/core/commands.h"

namespace {

enum : uint32_t { kMasterGroup = 0, kSfxGroup = 1, kVoiceGroup = 2 };

// Sets a group's volume, or asks it with -1; 0 without an instance.
int32_t GroupVolume(uint32_t group, int32_t volume) {
  // Fetched anew on each call, so no stale instance is kept here.
  SonaryInstance* instance = hilevel_Instance();
  return instance ? sonary_set_group_volume(instance, group, volume) : 0;
}

}  // namespace

SonaryInstance* hilevel_Instance(void) { return soundext_Instance(); }

int32_t hilevel_SnSetMasterVol(int32_t volume) { return GroupVolume(kMasterGroup, volume); }
int32_t hilevel_SnSetSfxVol(int32_t volume) { return GroupVolume(kSfxGroup, volume); }
int32_t hilevel_SnSetVoiceVol(int32_t volume) { return GroupVolume(kVoiceGroup, volume); }
int32_t hilevel_SnGetMasterVol(void) { return GroupVolume(kMasterGroup, -1); }
int32_t hilevel_SnGetSfxVol(void) { return GroupVolume(kSfxGroup, -1); }
int32_t hilevel_SnGetVoiceVol(void) { return GroupVolume(kVoiceGroup, -1); }

int32_t hilevel_SnGetMusicVol(void) { return g_musicCdVolumeSetting; }

int32_t hilevel_SetCdAuxVolume(int32_t level) {
  g_musicCdVolumeSetting = level;
  // A negative level is silence rather than a wrapped, huge volume.
  const uint32_t volume = level > 0 ? (uint32_t)level * 65535u / 16u : 0u;
  // Level 8 gives 32,767 and level 16 gives 65,535. Multiplying before dividing keeps levels below
  // 16 from rounding to 0.
  CDAudio_SetAuxVolume(volume);
  return 0;
}
