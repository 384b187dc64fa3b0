#include "sonary/core/wave.h"

#include "sonary/core/debug.h"
#include "sonary/core/instance.h"

namespace {

SnWaveOps g_waveOps = {};

}  // namespace

void SnWave_Bind(const SnWaveOps* ops) { g_waveOps = ops ? *ops : SnWaveOps{}; }
const SnWaveOps* SnWave_Ops(void) { return &g_waveOps; }

int32_t SnWave_Init(SonaryInstance* instance) {
  int32_t count = instance->settings.wave_mix_count;
  if (count < 1 || count > 16) {
    SnDebug_LogMsg(instance, "TR: waveMixCount out of range, defaulting to 4...");
    instance->settings.wave_mix_count = 4;
  }
  return g_waveOps.init ? g_waveOps.init(instance) : 0;
}

int32_t SnWave_Deinit(SonaryInstance* instance) { return g_waveOps.deinit ? g_waveOps.deinit(instance) : 0; }
int32_t SnWave_Pause(SonaryInstance* instance) { return g_waveOps.pause ? g_waveOps.pause(instance) : 0; }
int32_t SnWave_Resume(SonaryInstance* instance) { return g_waveOps.resume ? g_waveOps.resume(instance) : 0; }

void SnWave_Tick(SonaryInstance* instance) {
  if (g_waveOps.tick) g_waveOps.tick(instance);
}

int32_t SnWave_StartSound(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int32_t flags) {
  return g_waveOps.start ? g_waveOps.start(instance, sound, priority, flags) : -1;
}

int32_t SnWave_StopSound(SonaryInstance* instance, SonarySoundId sound) {
  return g_waveOps.stop ? g_waveOps.stop(instance, sound) : -1;
}

int32_t SnWave_StopAllSounds(SonaryInstance* instance) { return g_waveOps.stop_all ? g_waveOps.stop_all(instance) : 0; }

int32_t SnWave_IsPlaying(SonaryInstance* instance, SonarySoundId sound) {
  return g_waveOps.is_playing ? g_waveOps.is_playing(instance, sound) : 0;
}

SonarySoundId SnWave_FindNextSound(SonaryInstance* instance, SonarySoundId after) {
  return g_waveOps.next_sound ? g_waveOps.next_sound(instance, after) : 0;
}

int32_t SnWave_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value) {
  return g_waveOps.set_param ? g_waveOps.set_param(instance, sound, id, value) : -4;
}

int32_t SnWave_GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id) {
  return g_waveOps.get_param ? g_waveOps.get_param(instance, sound, id) : -4;
}

void SnWave_ApplyGroupVol(SonaryInstance* instance) {
  if (g_waveOps.apply_group_volume) g_waveOps.apply_group_volume(instance);
}

int32_t SnWave_StreamStart(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int64_t buffer_id) {
  return g_waveOps.stream_start ? g_waveOps.stream_start(instance, sound, priority, buffer_id) : -2;
}

int32_t SnWave_StreamSwitch(SonaryInstance* instance, SonarySoundId sound, SonarySoundId next, void* save_buffer,
                            int32_t save_length, int32_t keep_offset) {
  return g_waveOps.stream_switch ? g_waveOps.stream_switch(instance, sound, next, save_buffer, save_length, keep_offset)
                                 : -2;
}

int32_t SnWave_StreamProcess(SonaryInstance* instance) {
  return g_waveOps.stream_process ? g_waveOps.stream_process(instance) : -2;
}

SonarySoundId SnWave_StreamNext(SonaryInstance* instance, SonarySoundId after, int32_t* buffer_size, int32_t* low_water,
                                int32_t* available) {
  return g_waveOps.stream_next ? g_waveOps.stream_next(instance, after, buffer_size, low_water, available) : 0;
}
