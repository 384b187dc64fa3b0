// Fades: one parameter of a sound moved linearly to a target over a number
// of 60 Hz steps, applied ten times a second and at the last step.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;

enum : int32_t { SN_FADE_COUNT = 16 };

struct SnFade {
  int32_t active;
  SonarySoundId sound;
  int32_t param;
  int32_t current;
  int32_t remaining;
  int32_t steps;
  int32_t whole_step;
  int32_t remainder;
  int32_t error;
  int32_t direction;
};

struct SnFadeState {
  SnFade fades[SN_FADE_COUNT];
  int32_t running;
};

int32_t SnFades_Init(SonaryInstance* instance);
int32_t SnFades_Deinit(SonaryInstance* instance);
int32_t SnFades_Param(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value, int32_t time);
// Id -1: every fade of the sound.
void SnFades_DisableForSound(SonaryInstance* instance, SonarySoundId sound, int32_t id);
void SnFades_Step(SonaryInstance* instance);
void SnFades_ClearAll(SonaryInstance* instance);
