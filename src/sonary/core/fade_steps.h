// The fades' steps: starting a fade of a sound's parameter and the 60 Hz
// step that applies it through the sound calls. They keep the fades' prefix
// but live apart from the fades' table, which the players below clear.
#pragma once

#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;

int32_t SnFades_Param(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value, int32_t time);
void SnFades_Step(SonaryInstance* instance);
