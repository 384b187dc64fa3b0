#include "sonary/digital/sonary_host.h"

#include <cstdint>

#include "ostrel/platform/log.h"
#include "sonary/digital/digital.h"
#include "sonary/digital/wave_renderer.h"

namespace {

KsSonaryHostOps g_hostOps = {};

// The music system's log levels (trace, info, warning, error) on the platform's.
const OstrelLogLevel kLevels[4] = {OSTREL_LOG_TRACE, OSTREL_LOG_INFO, OSTREL_LOG_WARNING, OSTREL_LOG_ERROR};

const uint8_t* SoundAddress(SonarySoundId sound) {
  return g_hostOps.sound_address ? g_hostOps.sound_address(sound) : nullptr;
}

}  // namespace

const SonaryHost g_ksSonaryHost = {
    SoundAddress, nullptr, nullptr, nullptr, KsSonaryHost_LogMessage, nullptr, KsSonaryHost_SoundSize, nullptr,
};

void KsSonaryHost_Bind(const KsSonaryHostOps* ops) { g_hostOps = ops ? *ops : KsSonaryHostOps{}; }
const KsSonaryHostOps* KsSonaryHost_Ops(void) { return &g_hostOps; }

void KsSonaryHost_Start(void) { SnDigital_Bind(); }

void KsSonaryHost_Render(void* user, int16_t* buffer, int32_t frames) {
  sonary_mix_s16(static_cast<SonaryInstance*>(user), buffer, frames);
}

int32_t KsSonaryHost_MusicMarker(void) { return g_hostOps.music_marker ? g_hostOps.music_marker() : 0; }

void KsSonaryHost_LogMessage(void*, int32_t level, const char* text) {
  uint32_t index = (uint32_t)level > 3 ? 3 : (uint32_t)level;
  Ostrel_LogMessage(kLevels[index], "ks.sonary", "%s", text ? text : "");
}

int64_t KsSonaryHost_SoundSize(SonarySoundId sound) {
  if (sound >= 500 && sound <= 624) return g_hostOps.cue_size ? g_hostOps.cue_size((int32_t)(sound - 500)) : 0;
  if (g_hostOps.game_sound_size) {
    int64_t size = g_hostOps.game_sound_size(sound);
    if (size > 0) return size;
  }
  if (!g_hostOps.first_sound || !g_hostOps.next_sound || !g_hostOps.sound_data_size) return 0;
  for (const void* record = g_hostOps.first_sound(); record; record = g_hostOps.next_sound(record))
    if ((SonarySoundId)(uintptr_t)record == sound) return (int64_t)g_hostOps.sound_data_size(record);
  return 0;
}
