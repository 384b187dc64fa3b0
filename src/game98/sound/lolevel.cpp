/*
 * Every call asks hilevel for the instance again and keeps no copy, so no stale pointer is held
 * here.
 */
#include "game98/sound/lolevel.h"

#include "game98/sound/frontend_audio.h"
#include "game98/sound/hilevel.h"
#include "sonary/core/commands.h"

int32_t lolevel_SnStopAllSounds(void) {
  if (SonaryInstance* instance = hilevel_Instance()) sonary_stop_all_sounds(instance);
  return 0;
}

int32_t lolevel_SnPause(void) {
  SonaryInstance* instance = hilevel_Instance();
  if (!instance) return 0;
  sonary_pause(instance);
  // Skipped without an instance, so the stream then stays as it was.
  FrontendAudio_Pause();
  return 0;
}

int32_t lolevel_SnResume(void) {
  SonaryInstance* instance = hilevel_Instance();
  if (!instance) return 0;
  sonary_resume(instance);
  FrontendAudio_Resume();
  return 0;
}

int32_t lolevel_SnSetGroupVol(int32_t group, int32_t volume) {
  SonaryInstance* instance = hilevel_Instance();
  if (!instance) return 0;
  // Group 3 at -1 skips this, so asking the volume leaves the CD's unchanged.
  if (group == KS_MUSIC_GROUP && volume >= 0) hilevel_SetCdAuxVolume(volume);
  return sonary_set_group_volume(instance, (uint32_t)group, volume);
}
