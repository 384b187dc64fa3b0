#include "sonary/core/fade_steps.h"

#include "sonary/core/debug.h"
#include "sonary/core/fades.h"
#include "sonary/core/instance.h"
#include "sonary/core/sounds.h"
#include "sonary/core/utils.h"

namespace {

bool Fadeable(int32_t id) {
  return id == SONARY_PARAM_PRIORITY || id == SONARY_PARAM_VOLUME || id == SONARY_PARAM_PAN ||
         id == SONARY_PARAM_DETUNE || id == SONARY_PARAM_SPEED || ((id >> 8) & 0xFF) == 0x11;
}

// A fade's target is held to the range its parameter takes: a sound
// refuses a value outside it, so a fade towards such a target stalled at the
// last value accepted and never reached the end of the range (a fade of the
// volume to -1 left the sound playing quietly instead of stopping it).
int32_t ClampToRange(int32_t id, int32_t value) {
  if (id == SONARY_PARAM_DETUNE) return SnUtils_Clamp(value, -9216, 9216);
  if (id == SONARY_PARAM_SPEED) return SnUtils_Clamp(value, 0, 255);
  return SnUtils_Clamp(value, 0, 127);  // priority, volume, pan and part trims
}

// A volume of 0 stops the sound rather than leaving it playing silently.
int32_t Apply(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value) {
  if (id == SONARY_PARAM_VOLUME && value == 0) return SnSounds_Stop(instance, sound);
  return SnSounds_SetParam(instance, sound, id, value);
}

}  // namespace

int32_t SnFades_Param(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value, int32_t time) {
  if (sound == 0 || time < 0 || !Fadeable(id)) return -5;
  value = ClampToRange(id, value);
  SnFades_DisableForSound(instance, sound, id);
  if (time == 0) return Apply(instance, sound, id, value);
  SnFade* fade = nullptr;
  for (SnFade& candidate : instance->fades.fades)
    if (!candidate.active && !fade) fade = &candidate;
  if (!fade) {
    SnDebug_LogMsg(instance, "ERROR: fd unable to alloc fade...");
    return -6;
  }
  int32_t start = SnSounds_GetParam(instance, sound, id);
  int64_t change = (int64_t)value - start;
  fade->active = 1;
  fade->sound = sound;
  fade->param = id;
  fade->current = start;
  fade->remaining = time;
  fade->steps = time;
  fade->whole_step = change / time;
  fade->remainder = (int32_t)((change < 0 ? -change : change) % time);
  fade->error = 0;
  fade->direction = value >= start ? 1 : -1;
  instance->fades.running = 1;
  return 0;
}

void SnFades_Step(SonaryInstance* instance) {
  SnFadeState* state = &instance->fades;
  if (!state->running) return;
  state->running = 0;
  for (int32_t i = 0; i < SN_FADE_COUNT; ++i) {
    SnFade* fade = &state->fades[i];
    if (!fade->active) continue;
    state->running = 1;
    if (--fade->remaining == 0) fade->active = 0;
    int64_t next = fade->current + fade->whole_step;
    fade->error += fade->remainder;
    if (fade->error >= fade->steps) {
      fade->error -= fade->steps;
      next += fade->direction;
    }
    if (next == fade->current) continue;
    fade->current = (int32_t)next;
    // Applied ten times a second and at the last step.
    if (fade->remaining % 6 == 0) Apply(instance, fade->sound, fade->param, fade->current);
  }
}
