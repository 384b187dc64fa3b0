// The sixteen volume groups. Group 0 is the master: the effective volume of
// group n >= 1 is (raw[n] + 1) x raw[0] / 128, that of group 0 is raw[0].
// Group 3 is the default group of MIDI sounds, group 2's sounds duck the
// music, and group 4 holds the ducked music level.
#pragma once
#include <cstdint>

struct SonaryInstance;

enum : int32_t {
  SN_GROUP_COUNT = 16,
  SN_GROUP_SPEECH = 2,
  SN_GROUP_MUSIC = 3,
  SN_GROUP_DUCKED_MUSIC = 4,
};

struct SnGroupState {
  int32_t raw[SN_GROUP_COUNT];
  int32_t effective[SN_GROUP_COUNT];
};

// Start and stop of the groups module: every raw and effective volume 127.
int32_t SnGroups_Init(SonaryInstance* instance);
int32_t SnGroups_Deinit(SonaryInstance* instance);
// sonary_set_group_volume: -5 for a group above 15 or a volume above 127;
// volume -1 reads the raw volume; otherwise the previous raw volume.
int32_t SnGroups_SetVolume(SonaryInstance* instance, uint32_t group, int32_t volume);
// The effective volume; -5 for a group above 15.
int32_t SnGroups_GetVolume(SonaryInstance* instance, uint32_t group);
int32_t SnGroups_Raw(SonaryInstance* instance, int32_t group);
