// The DOS twin of the battle-station bay film (scene 161): a plain film
// at 320x200, with no backdrop, callback or close actor.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

int16_t Dos94_GhBay(ShellContext* shell);
