// Fuzzes the loading of the flight's sound-effects bank from the blast
// archive: the resource map, the 72 effect and voice entries and the three
// engine loops of the 1998 installation. The archive is read through the
// engine's file functions over the input's bytes; the rest of the program
// the loader calls (the installations, the active flight, the port's
// failure, the legacy memory handles, the flight mode's unloading) is
// answered by stand-ins here. Byte 0 picks the flight's edition (bit 0:
// 1994 rather than 1998) and whether the 1998 installation exists (bit 1);
// the rest is the archive, served for every installation.
//
// A load either fills 72 or 75 slots with bytes of the archive, or fails
// the run once with its message and leaves no slot and no memory behind.
#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "fuzz/fuzz_check.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "ostrel/platform/core.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_mode.h"
#include "port/services/legacy_services.h"
#include "port/session/port.h"
#include "port/storage/storage.h"

namespace {

const char kBankPath[] = "Kestra Data/RESOURCE\\BLAST.VRF";

const uint8_t* g_archive = nullptr;
size_t g_archiveSize = 0;
bool g_has1998 = true;
int g_failures = 0;
KsFlightProfile g_flight = {};
bool g_flightActive = false;
KsFlightSoundServices g_sounds = {};

// Legacy memory handles: numbered blocks, 0 when the table is full.
constexpr uint16_t kHandles = 256;
void* g_blocks[kHandles];
int g_liveBlocks = 0;

}  // namespace

// ---- the engine's calls, as far as its file functions make them ---------

void Ostrel_CopyString(char* destination, size_t capacity, const char* source) {
  if (!destination || capacity == 0) return;
  std::snprintf(destination, capacity, "%s", source ? source : "");
}
void Ostrel_LogWarn(const char*, const char*, ...) {}

// ---- the program around the loader -------------------------------------

OstrelVfsFile* KsStorage_OpenInstallation(KsEditionId edition, const char* path) {
  FUZZ_CHECK(path && std::strcmp(path, kBankPath) == 0);
  FUZZ_CHECK(edition == KS_EDITION_94 || edition == KS_EDITION_98);
  if (edition == KS_EDITION_98 && !g_has1998) return nullptr;
  OstrelVfsFile* file = static_cast<OstrelVfsFile*>(std::calloc(1, sizeof(OstrelVfsFile)));
  // An empty archive is an empty stream (a stream over no bytes is refused).
  file->stream = g_archiveSize ? SDL_IOFromConstMem(g_archive, g_archiveSize) : SDL_IOFromDynamicMem();
  FUZZ_CHECK(file->stream != nullptr);
  return file;
}
int KsStorage_HasInstallation(KsEditionId edition) { return edition == KS_EDITION_98 ? g_has1998 : 1; }
// The failure's message names the bank as the game spells it.
int KsStorage_InstallationPath(KsEditionId, const char* name, char* out, size_t capacity) {
  Ostrel_CopyString(out, capacity, name);
  return 1;
}
const KsFlightProfile* KsProfile_ActiveFlight(void) { return g_flightActive ? &g_flight : nullptr; }
const KsFrontendProfile* KsProfile_ActiveFrontend(void) { return nullptr; }
void KsRun_Fail(const char* message) {
  FUZZ_CHECK(std::strncmp(message, "Cannot load Kestra ", 19) == 0 && std::strstr(message, kBankPath));
  ++g_failures;
}
const KsSettings* KsConfig_Settings(void) { return nullptr; }
ShellPreferences g_shellPreferences;
uint16_t KsFlightTypes_CanonicalType(uint16_t) { return 0; }
int KsFlightTypes_ProjectileSound(uint16_t) { return -1; }
int KsFlightTypes_IsFlybyCraft(uint16_t) { return 0; }

// No music system runs: the bank is only loaded and forgotten.
SonaryInstance* g_dos94Sonary = nullptr;

// The flight the effects are heard in, which the effects read directly: an
// empty one, with every sound switched on.
KsFlightObject g_objectTable[FLIGHTOBJ_SLOTS];
KsCraftState g_craftTable[FLIGHTOBJ_CRAFT];
KsPlayerFlightState g_playerFlightState;
KsFlightCameraState g_flightCamera;
uint8_t g_flightSfxEnabled = 1, g_flightVoiceEnabled = 1, g_flightEngineSoundEnabled = 1, g_flightSfxVolume = 127;
uint8_t g_playerEngineLoopSuppressed = 0, g_grimholdSurfaceModeActive = 0;
int32_t g_resolvedWorldX = 0, g_resolvedWorldY = 0, g_resolvedWorldZ = 0;
int flightobj_craftindex(const KsFlightObject*) { return -1; }
void create_getworldposition(uint16_t, uint16_t) { g_resolvedWorldX = g_resolvedWorldY = g_resolvedWorldZ = 0; }
int32_t Dos94_hilevel_SnStartSfx(SonarySoundId) { return -1; }
int32_t Dos94_hilevel_SnStartVoice(SonarySoundId) { return -1; }

uint16_t Memory_AllocHandle(size_t size) {
  for (uint16_t i = 0; i < kHandles; ++i) {
    if (g_blocks[i]) continue;
    g_blocks[i] = std::malloc(size ? size : 1);
    if (!g_blocks[i]) return 0;
    ++g_liveBlocks;
    return (uint16_t)(i + 1);
  }
  return 0;
}
void Memory_FreeHandle(uint16_t handle) {
  if (handle == 0 || handle > kHandles || !g_blocks[handle - 1]) return;
  std::free(g_blocks[handle - 1]);
  g_blocks[handle - 1] = nullptr;
  --g_liveBlocks;
}
void* Memory_LockHandle(uint16_t handle) { return handle && handle <= kHandles ? g_blocks[handle - 1] : nullptr; }
void Memory_UnlockHandle(void*) {}

void KsFlightMode_SetSounds(const KsFlightSoundServices* sounds) {
  g_sounds = sounds ? *sounds : KsFlightSoundServices{};
}
// As the flight mode forgets the bank: every slot's handle freed, the counters cleared.
void KsFlightMode_UnloadSounds(void) {
  FUZZ_CHECK(g_sounds.handles && g_sounds.counters);
  for (uint32_t slot = 0; slot < KS_FLIGHT_SOUND_SLOTS; ++slot) {
    Memory_FreeHandle(g_sounds.handles[slot]);
    g_sounds.handles[slot] = 0;
  }
  g_sounds.counters[0] = g_sounds.counters[1] = g_sounds.counters[2] = 0;
}

// ---- the target -----------------------------------------------------------

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  g_flightActive = data[0] & 1;
  g_flight.edition = KS_EDITION_94;
  g_has1998 = data[0] & 2;
  g_archive = data + 1;
  g_archiveSize = size - 1;
  g_failures = 0;
  KsFlightMode_SetSounds(Dos94_fsfx_FlightModeSounds());

  const int32_t loaded = Dos94_fsfx_loadsfx(";RESOURCE\\BLAST.VRF");
  if (loaded == 0) {
    FUZZ_CHECK(g_failures == 1 && g_fsfxLoaded == 0 && g_liveBlocks == 0);
    for (int slot = 0; slot < DOS94_FSFX_SLOT_COUNT; ++slot) FUZZ_CHECK(g_fsfxLoadedSoundHandles[slot] == 0);
  } else {
    const bool loops = g_has1998;
    FUZZ_CHECK(g_failures == 0 && g_fsfxLoaded == 1 && loaded == (loops ? 75 : 72) && g_liveBlocks == loaded);
    // Each slot holds the bytes after its entry's 16-byte header, the
    // entries following the resource map one after another.
    auto u32 = [](const uint8_t* p) {
      return (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[2] << 16 | (uint64_t)p[3] << 24;
    };
    uint64_t at = 16 + u32(g_archive + 12);
    for (int slot = 0; slot < DOS94_FSFX_SLOT_COUNT; ++slot) {
      const bool filled = slot >= DOS94_FSFX_FIRST_ENTRY_SLOT && (slot < DOS94_FSFX_ENGINE_SLOT || loops);
      const uint8_t* bytes = Dos94_fsfx_SoundData(slot);
      const int64_t length = Dos94_fsfx_SoundSize(slot);
      if (!filled) {
        FUZZ_CHECK(!bytes && length == 0);
        continue;
      }
      FUZZ_CHECK(at + 16 <= g_archiveSize);
      const uint64_t entry = u32(g_archive + at + 12);
      FUZZ_CHECK(bytes && length > 0 && (uint64_t)length == entry && at + 16 + entry <= g_archiveSize);
      FUZZ_CHECK(std::memcmp(g_archive + at + 16, bytes, (size_t)length) == 0);
      at += 16 + entry;
    }
  }
  j_Sound_UnloadAllEffects();
  FUZZ_CHECK(g_liveBlocks == 0 && g_fsfxLoaded == 0);
  KsFlightMode_SetSounds(nullptr);
  return 0;
}
