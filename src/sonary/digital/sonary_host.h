// The game's host of the music system: the host table through which the
// music system reads sound data, logs and asks sound sizes, and the render
// callback of the audio output thread. The game's sound layer, its flight
// cue table and the framework's sound list are reached through a table the
// program binds.
#pragma once
#include <cstdint>

#include "sonary/core/instance.h"

struct KsSonaryHostOps {
  // The sound data of a game sound id (the game sound layer's lookup).
  const uint8_t* (*sound_address)(SonarySoundId sound);
  // The size field of flight cue 0..124 (sound ids 500..624).
  int64_t (*cue_size)(int32_t cue);
  // The framework's live sound list: first record (null when empty), the
  // record after one, and a record's data size.
  const void* (*first_sound)(void);
  const void* (*next_sound)(const void* record);
  int32_t (*sound_data_size)(const void* record);
  // The byte size of a game sound held outside the framework's list (the
  // flight's effects); 0 for any other id. Digital sounds are read only
  // within their size, so these need one as well.
  int64_t (*game_sound_size)(SonarySoundId sound);
};

extern const SonaryHost g_ksSonaryHost;

// Binds the game's side (null unbinds: no sound data, every size 0); the
// table is copied and has every slot filled.
void KsSonaryHost_Bind(const KsSonaryHostOps* ops);
const KsSonaryHostOps* KsSonaryHost_Ops(void);
// Binds the digital side into the music system: before the instance is created.
void KsSonaryHost_Start(void);
// The output thread's render callback: sonary_mix_s16 of the instance `user`.
void KsSonaryHost_Render(void* user, int16_t* buffer, int32_t frames);
// The host table's entries.
void KsSonaryHost_LogMessage(void* context, int32_t level, const char* text);
int64_t KsSonaryHost_SoundSize(SonarySoundId sound);
