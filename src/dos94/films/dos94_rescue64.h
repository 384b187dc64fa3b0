// The DOS twin of the rescue films (scene 220, the pilot found by his own
// side; 221, by the enemy): the 1994 films at 320x200, over the 1998
// module's 320-wide backdrop on systems slower than 1.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

int16_t Dos94_Rescue64_Play(ShellContext* shell);
