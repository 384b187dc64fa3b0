// The shell's preferences: the getters every screen and film asks before
// it plays music or sound effects, and the operations that load, apply and
// save the game preference block. The block and its two copies (the whole
// saved record and the front end's live first 64 bytes) are the host's
// ShellPreferences, g_savedShellPreferences and g_shellPreferences.
#pragma once
#include <cstdint>

#include "port/config/preferences.h"

// The music and sound-effect switches of the saved copy.
uint16_t ShellPreferences_GetMusicEnabled(void);
uint16_t j_ShellPreferences_GetMusicEnabled(void);
uint16_t ShellPreferences_GetSfxEnabled(void);
// The configured block into the saved copy and its first 64 bytes into the
// live copy. Without a loaded configuration the run ends through the fatal
// file error. 1 when loaded.
int ShellPreferences_Load(void);
// Hands the saved copy to the host's configuration (a failed save stays
// pending there).
int ShellPreferences_Save(void);
// The saved copy becomes live: the live copy, every flight global, the
// sound settings, then the save.
int ShellPreferences_ApplySavedAndSave(void);
// The saved copy takes the shipped defaults (the built-in ones before any
// configuration is loaded); returns the joystick actions, copied into
// g_flightJoystickActions.
uint8_t* ShellPreferences_InitDefaults(void);
// The flight display mode of a resolution index: 19, 257, 273 or 511, or 0
// for an index with no mode.
uint16_t ShellPreferences_ResolutionMode(uint8_t index);
