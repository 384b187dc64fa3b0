/*
 * Holds a raw and an effective volume for each group. A change of a raw volume first recomputes
 * the effective values that depend on it, then has the players and the wave sounds apply them, so
 * both see the new table.
 */
#include "sonary/core/groups.h"

#include "sonary/core/instance.h"
#include "sonary/core/players.h"
#include "sonary/core/wave.h"

namespace {

void Recompute(SnGroupState* groups, int32_t group) {
  // Adding 1 lets a raw 127 pass the master unchanged: 128 x 64 / 128 = 64. A raw 0 still gives 0,
  // as 1 x 127 / 128 rounds down.
  groups->effective[group] = group == 0 ? groups->raw[0] : (groups->raw[group] + 1) * groups->raw[0] / 128;
}

}  // namespace

int32_t SnGroups_Init(SonaryInstance* instance) {
  for (int32_t g = 0; g < SN_GROUP_COUNT; ++g) {
    instance->groups.raw[g] = 127;
    instance->groups.effective[g] = 127;
  }
  return 0;
}

int32_t SnGroups_Deinit(SonaryInstance* instance) { return SnGroups_Init(instance); }

int32_t SnGroups_SetVolume(SonaryInstance* instance, uint32_t group, int32_t volume) {
  if (!instance || group >= SN_GROUP_COUNT) return -5;
  SnGroupState* groups = &instance->groups;
  if (volume == -1) return groups->raw[group];
  // The cast also turns away negative volumes other than -1, handled above.
  if ((uint32_t)volume > 127) return -5;
  int32_t previous = groups->raw[group];
  groups->raw[group] = volume;
  if (group == 0) {
    for (int32_t g = 0; g < SN_GROUP_COUNT; ++g) Recompute(groups, g);
  } else {
    Recompute(groups, (int32_t)group);
  }
  SnPlayers_ApplyGroupVol(instance);
  SnWave_ApplyGroupVol(instance);
  return previous;
}

int32_t SnGroups_GetVolume(SonaryInstance* instance, uint32_t group) {
  if (!instance || group >= SN_GROUP_COUNT) return -5;
  return instance->groups.effective[group];
}

int32_t SnGroups_Raw(SonaryInstance* instance, int32_t group) { return instance->groups.raw[group & 15]; }
