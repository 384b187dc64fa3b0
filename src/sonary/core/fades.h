// Fades: one parameter of a sound moved linearly to a target over a number
// of 60 Hz steps, applied ten times a second and at the last step. This is
// the fades' table, which a stopping player or track clears for its sound;
// starting a fade and stepping it go through the sound calls and sit above
// the players, in fade_steps.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;

enum : int32_t { SN_FADE_COUNT = 16 };

// The distance to the target and the step through it are kept in 64 bits:
// a target anywhere in the 32-bit range is reached without overflow, and
// every value on the way lies between the start and the target.
struct SnFade {
  int32_t active;
  SonarySoundId sound;
  int32_t param;
  int32_t current;
  int32_t remaining;
  int32_t steps;
  int64_t whole_step;
  int32_t remainder;
  int64_t error;
  int32_t direction;
};

struct SnFadeState {
  SnFade fades[SN_FADE_COUNT];
  int32_t running;
};

int32_t SnFades_Init(SonaryInstance* instance);
int32_t SnFades_Deinit(SonaryInstance* instance);
// Id -1: every fade of the sound.
void SnFades_DisableForSound(SonaryInstance* instance, SonarySoundId sound, int32_t id);
void SnFades_ClearAll(SonaryInstance* instance);
