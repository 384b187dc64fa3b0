/*
 * Clears the whole fade table when the module starts and stops, and in between switches off single
 * fades that match a sound and parameter.
 */
#include "sonary/core/fades.h"

#include <cstring>

#include "sonary/core/debug.h"
#include "sonary/core/instance.h"

int32_t SnFades_Init(SonaryInstance* instance) {
  SnDebug_LogMsg(instance, "FADES module...");
  SnFades_ClearAll(instance);
  return 0;
}

int32_t SnFades_Deinit(SonaryInstance* instance) {
  SnFades_ClearAll(instance);
  return 0;
}

// This also zeroes the running word, which SnFades_DisableForSound leaves as it is.
void SnFades_ClearAll(SonaryInstance* instance) { memset(&instance->fades, 0, sizeof instance->fades); }

void SnFades_DisableForSound(SonaryInstance* instance, SonarySoundId sound, int32_t id) {
  for (SnFade& fade : instance->fades.fades)
    if (fade.active && fade.sound == sound && (id == -1 || fade.param == id)) fade.active = 0;
}
