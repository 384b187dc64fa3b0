// The DOS twin of the game-logo film (scene 24): the 1994 film at 320x200,
// whose dirty area is erased each frame instead of restored.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

int16_t Dos94_KLogo_KLogo(ShellContext* shell);
void Dos94_KLogo_end_View(int32_t view_time);
