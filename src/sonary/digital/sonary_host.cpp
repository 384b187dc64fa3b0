/*
 * Serves the music system's host calls by forwarding them to a bound copy of the game's function
 * table. g_hostBound guards the sound lookups, so before binding or after unbinding they answer
 * null or 0 without calling an empty slot.
 */
#include "sonary/digital/sonary_host.h"

#include <cstdint>

#include "ostrel/platform/log.h"
#include "sonary/digital/digital.h"
#include "sonary/digital/wave_renderer.h"

namespace {

KsSonaryHostOps g_hostOps = {};
bool g_hostBound = false;

// The music system's log levels (trace, info, warning, error) on the platform's.
const OstrelLogLevel kLevels[4] = {OSTREL_LOG_TRACE, OSTREL_LOG_INFO, OSTREL_LOG_WARNING, OSTREL_LOG_ERROR};

const uint8_t* SoundAddress(SonarySoundId sound) {
  return g_hostBound ? g_hostOps.sound_address(sound) : nullptr;
}

}  // namespace

// Entries are positional and must keep the order of SonaryHost's members.
const SonaryHost g_ksSonaryHost = {
    SoundAddress, nullptr, nullptr, nullptr, KsSonaryHost_LogMessage, nullptr, KsSonaryHost_SoundSize, nullptr,
};

void KsSonaryHost_Bind(const KsSonaryHostOps* ops) {
  g_hostBound = ops != nullptr;
  g_hostOps = ops ? *ops : KsSonaryHostOps{};
}
const KsSonaryHostOps* KsSonaryHost_Ops(void) { return &g_hostOps; }

void KsSonaryHost_Start(void) { SnDigital_Bind(); }

void KsSonaryHost_Render(void* user, int16_t* buffer, int32_t frames) {
  sonary_mix_s16(static_cast<SonaryInstance*>(user), buffer, frames);
}

void KsSonaryHost_LogMessage(void*, int32_t level, const char* text) {
  // The unsigned cast turns a negative level into a large number, so it is logged as an error like
  // levels above 3.
  uint32_t index = (uint32_t)level > 3 ? 3 : (uint32_t)level;
  Ostrel_LogMessage(kLevels[index], "ks.sonary", "%s", text ? text : "");
}

int64_t KsSonaryHost_SoundSize(SonarySoundId sound) {
  if (!g_hostBound) return 0;
  if (sound >= 500 && sound <= 624) return g_hostOps.cue_size((int32_t)(sound - 500));
  const int64_t size = g_hostOps.game_sound_size(sound);
  if (size > 0) return size;
  // For sounds in the framework's list the id is the record's own address, hence the comparison
  // with the pointer.
  for (const void* record = g_hostOps.first_sound(); record; record = g_hostOps.next_sound(record))
    if ((SonarySoundId)(uintptr_t)record == sound) return (int64_t)g_hostOps.sound_data_size(record);
  return 0;
}
