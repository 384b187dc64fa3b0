// The player's continuous flight controls: each frame the yaw, pitch and
// roll inputs turn the player's craft about its own axes, or move and zoom
// the free camera while camera control is on. The cockpit command switch
// ends every call with this step.
#pragma once
#include <cstdint>

// Modifier bits of g_flightKeyMods: (mods & 0x0e) == 2 is the roll modifier;
// with camera control on, (mods & 0x0f) 1 zooms in and 2 out.
enum : uint16_t {
  PLAYER_CONTROLS_ROLL_MODIFIER = 2,
  PLAYER_CONTROLS_CAMERA_MIN = 768,
  PLAYER_CONTROLS_CAMERA_MAX = 5120,
};

void KsPlayerControls_Step(void);
