// The sound calls by kind: a sound plays on a MIDI player or on a digital
// track, and each call goes to the side that plays it. The public calls, the
// fades and the clock's ducking step use these, so that a sound id is looked
// up once per call.
#pragma once

#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;

// 1 MIDI (a player plays it), 2 digital (a track plays it), -1 neither.
int32_t SnSounds_Type(SonaryInstance* instance, SonarySoundId sound);
int32_t SnSounds_Stop(SonaryInstance* instance, SonarySoundId sound);
// The lowest id above `after` that a player or a track plays; 0 when none.
SonarySoundId SnSounds_Next(SonaryInstance* instance, SonarySoundId after);
int32_t SnSounds_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value);
int32_t SnSounds_GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id);
