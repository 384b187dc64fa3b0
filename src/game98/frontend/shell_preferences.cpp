/*
 * Moves the preference block between the host's configuration, the saved copy, the live copy and
 * the flight's globals. Loading fills the saved copy and then the live one. Applying runs the
 * other way: from the saved copy to the live copy and the flight globals, and then back to the
 * host. The getters read the saved copy, so they see a changed switch before it is applied.
 */
#include "game98/frontend/shell_preferences.h"

#include <cstring>

#include "game98/flight/cockpit/user_view.h"
#include "game98/frontend/shellext.h"
#include "game98/world/flight_display.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/storage/storage.h"

uint16_t ShellPreferences_GetMusicEnabled(void) { return g_savedShellPreferences.music_enabled; }
uint16_t j_ShellPreferences_GetMusicEnabled(void) { return ShellPreferences_GetMusicEnabled(); }
uint16_t ShellPreferences_GetSfxEnabled(void) { return g_savedShellPreferences.sfx_enabled; }

int ShellPreferences_Load(void) {
  char message[1024] = "";
  int result = KsConfig_Apply(&g_savedShellPreferences, message, sizeof message);
  if (!result) {
    // Should the fatal call return, the live copy is left as it was and the caller gets 0.
    KsStorage_Fatal(message, 1);
    return 0;
  }
  KsPreferences_CopyLiveFields(&g_shellPreferences, &g_savedShellPreferences);
  return result;
}

int ShellPreferences_Save(void) { return KsPreferences_Save(&g_savedShellPreferences); }

uint16_t ShellPreferences_ResolutionMode(uint8_t index) {
  static const uint16_t kModes[4] = {19, 257, 273, 511};
  // Index 2 gives 273. From index 4 up the result is 0, which ShellPreferences_ApplySavedAndSave
  // takes as "keep the current mode".
  return index < 4 ? kModes[index] : 0;
}

int ShellPreferences_ApplySavedAndSave(void) {
  // The live copy comes first because shellext_Set_Prefs_Sound, called further down, reads its
  // volumes from there.
  KsPreferences_CopyLiveFields(&g_shellPreferences, &g_savedShellPreferences);
  const ShellPreferences& p = g_savedShellPreferences;
  g_flightMusicEnabled = (uint8_t)p.music_enabled;
  g_flightSfxEnabled = (uint8_t)p.sfx_enabled;
  g_flightMusicVolume = (uint8_t)p.music_volume;
  g_flightSfxVolume = (uint8_t)p.sfx_volume;
  g_flightTransitionsEnabled = (uint8_t)p.transitions_enabled;
  g_flightDigitalSoundEnabled = p.digital_sound_enabled;
  g_flightVoiceEnabled = p.voice_enabled;
  g_flightReplayDiskCacheKB = p.replay_disk_cache_kb;
  g_flightReplayDiskCacheEnabled = p.replay_disk_cache_enabled;
  g_classicMissionsMirror = p.classic_missions;
  g_flightHighDetailStarfield = p.high_detail_starfield;
  g_flightBackdropsPreference = p.backdrops_enabled;
  g_flightDebrisPreference = p.debris_enabled;
  g_flightMarkingsPreference = p.field_15;
  g_flightEngineGlowPreference = p.engine_glow_enabled;
  g_flightStarfighterDetail = p.starfighter_detail;
  g_flightStarshipDetail = p.starship_detail;
  g_flightGrimholdDetail = p.grimhold_detail;
  g_flightInterlaceEnabled = p.interlace_enabled;
  if (uint16_t mode = ShellPreferences_ResolutionMode(p.resolution_index)) g_flightResolutionMode = mode;
  g_flightEngineSoundEnabled = p.engine_sound_enabled;
  g_modelTextureQuality = p.texture_quality;
  g_flightBrightnessSetting = (uint8_t)p.brightness;
  // The length is that of the flight's table, so the block's array must hold at least as many
  // bytes.
  std::memcpy(g_flightJoystickActions, p.joystick_actions, sizeof g_flightJoystickActions);
  shellext_Set_Prefs_Sound();
  // The flight's values that follow from these switches (detail tables,
  // star counts, debris and backdrops) are worked out at once, so that the
  // next flight starts with what the player chose.
  user_ApplyPreferences();
  return KsPreferences_Save(&g_savedShellPreferences);
}

uint8_t* ShellPreferences_InitDefaults(void) {
  const KsSettings* defaults = KsConfig_DefaultSettings();
  // Only the saved copy and the joystick actions change here; the live copy and the other flight
  // globals wait for ShellPreferences_ApplySavedAndSave.
  if (defaults)
    g_savedShellPreferences = defaults->preferences;
  else
    KsPreferences_Defaults(&g_savedShellPreferences);
  std::memcpy(g_flightJoystickActions, g_savedShellPreferences.joystick_actions, sizeof g_flightJoystickActions);
  return g_flightJoystickActions;
}
