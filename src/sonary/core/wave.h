// The core's link to the digital side (tracks, VOC playback, streams). The
// digital modules bind their operations here; until something is bound the
// core runs without digital sounds: nothing plays there, starts fail and
// stream calls are not supported.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;

struct SnWaveOps {
  int32_t (*init)(SonaryInstance* instance);
  int32_t (*deinit)(SonaryInstance* instance);
  int32_t (*pause)(SonaryInstance* instance);
  int32_t (*resume)(SonaryInstance* instance);
  void (*tick)(SonaryInstance* instance);
  int32_t (*start)(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int32_t flags);
  int32_t (*stop)(SonaryInstance* instance, SonarySoundId sound);
  int32_t (*stop_all)(SonaryInstance* instance);
  int32_t (*is_playing)(SonaryInstance* instance, SonarySoundId sound);
  SonarySoundId (*next_sound)(SonaryInstance* instance, SonarySoundId after);
  int32_t (*set_param)(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value);
  int32_t (*get_param)(SonaryInstance* instance, SonarySoundId sound, int32_t id);
  void (*apply_group_volume)(SonaryInstance* instance);
  int32_t (*stream_start)(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int64_t buffer_id);
  int32_t (*stream_switch)(SonaryInstance* instance, SonarySoundId sound, SonarySoundId next, void* save_buffer,
                           int32_t save_length, int32_t keep_offset);
  int32_t (*stream_process)(SonaryInstance* instance);
  SonarySoundId (*stream_next)(SonaryInstance* instance, SonarySoundId after, int32_t* buffer_size, int32_t* low_water,
                               int32_t* available);
};

// Binds the digital side, every entry filled; the table is copied. Null
// unbinds it: the music system then plays music only, through its own table
// for no digital side (SnWave_NoDigitalSide: no digital sound plays, starts
// and parameters refused), which a test may copy to replace the entries it
// watches.
void SnWave_Bind(const SnWaveOps* ops);
const SnWaveOps* SnWave_Ops(void);  // the bound table, all null while unbound
const SnWaveOps* SnWave_NoDigitalSide(void);

// Start of the digital side. A wave mix count outside 1..16 is replaced by 4
// (with its message) before the bound side starts.
int32_t SnWave_Init(SonaryInstance* instance);
int32_t SnWave_Deinit(SonaryInstance* instance);
int32_t SnWave_Pause(SonaryInstance* instance);
int32_t SnWave_Resume(SonaryInstance* instance);
void SnWave_Tick(SonaryInstance* instance);
int32_t SnWave_StartSound(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int32_t flags);
int32_t SnWave_StopSound(SonaryInstance* instance, SonarySoundId sound);
int32_t SnWave_StopAllSounds(SonaryInstance* instance);
int32_t SnWave_IsPlaying(SonaryInstance* instance, SonarySoundId sound);
SonarySoundId SnWave_FindNextSound(SonaryInstance* instance, SonarySoundId after);
int32_t SnWave_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value);
int32_t SnWave_GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id);
void SnWave_ApplyGroupVol(SonaryInstance* instance);
int32_t SnWave_StreamStart(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int64_t buffer_id);
int32_t SnWave_StreamSwitch(SonaryInstance* instance, SonarySoundId sound, SonarySoundId next, void* save_buffer,
                            int32_t save_length, int32_t keep_offset);
int32_t SnWave_StreamProcess(SonaryInstance* instance);
SonarySoundId SnWave_StreamNext(SonaryInstance* instance, SonarySoundId after, int32_t* buffer_size, int32_t* low_water,
                                int32_t* available);
