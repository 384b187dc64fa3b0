/*
 * Keeps the cues of the selected arrangement in a fixed table of owned buffers and turns cue names
 * into sound ids. Starting empties that table, loads one archive through the bound host, insists
 * on a complete catalogue, and only then builds the script, opens the dispatch gate and enters the
 * first state. Stopping closes the gate and frees the cues. The host table must be bound before a
 * start, because the archive, the instance and the arrangement type are all reached through it.
 */
#include "sonary/sound/flight_music.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/platform/log.h"
#include "sonary/core/commands.h"
#include "sonary/core/kestra_commands.h"
#include "sonary/sound/flight_music_chooser.h"
#include "sonary/sound/fscript.h"

KsFlightMusicResource g_flightMusicResources[KS_FLIGHT_MUSIC_ENTRIES];
uint16_t g_dos94MusicTrackCount = 0;
int32_t g_musicEventDispatchGate = 0;

namespace {

KsFlightMusicHost g_host;
bool g_hostBound = false;

constexpr uint32_t kTypeAdlib = 0x41444C42;   // 'ADLB'
constexpr uint32_t kTypeRoland = 0x524C4E44;  // 'RLND'

// Forgets every cue in the music system and frees its data; the script
// returns to no music.
void ForgetAllCues() {
  SonaryInstance* instance = KsFlightMusic_Instance();
  for (int32_t i = 0; i < KS_FLIGHT_MUSIC_ENTRIES; ++i) {
    KsFlightMusicResource* entry = &g_flightMusicResources[i];
    // The sound is forgotten before its buffer is freed, so the music system is not left holding a
    // sound whose bytes are gone.
    if (instance && entry->data) sonary_forget_sound(instance, (SonarySoundId)(KS_FLIGHT_MUSIC_FIRST_ID + i));
    free(entry->data);
    memset(entry, 0, sizeof *entry);
  }
  g_dos94MusicTrackCount = 0;
  Dos94_fscript_ResetSounds();
}

bool ReadExactly(OstrelVfsFile* file, void* buffer, size_t size) {
  size_t count = 0;
  return OstrelVfs_Read(file, buffer, size, &count) && count == size;
}

}  // namespace

void KsFlightMusic_Bind(const KsFlightMusicHost* host) {
  g_hostBound = host != nullptr;
  g_host = host ? *host : KsFlightMusicHost{};
}

const KsFlightMusicHost* KsFlightMusic_Host(void) { return g_hostBound ? &g_host : nullptr; }

SonaryInstance* KsFlightMusic_Instance(void) { return g_hostBound ? g_host.instance() : nullptr; }

void KsFlightMusic_ForEachId(void (*fn)(SonaryInstance* instance, SonarySoundId sound)) {
  SonaryInstance* instance = KsFlightMusic_Instance();
  if (!instance) return;
  for (SonarySoundId id = KS_FLIGHT_MUSIC_FIRST_ID; id <= KS_FLIGHT_MUSIC_LAST_ID; ++id) fn(instance, id);
}

int32_t KsFlightMusic_Start(void) {
  if (g_musicEventDispatchGate) return 1;
  if (!g_hostBound || !g_host.uses_sonary()) return 0;
  ForgetAllCues();
  const uint32_t type = g_host.resource_type();
  const char* path = type == kTypeAdlib    ? "RESOURCE/ADLIB.VRF"
                     : type == kTypeRoland ? "RESOURCE/ROLAND.VRF"
                                           : "RESOURCE/GMIDI.VRF";
  // The table has one slot more than a full catalogue, so an archive with 125 matching cues loads,
  // returns 125 and is still refused here.
  if (Dos94_fmusic_loadmusic(path) != KS_FLIGHT_MUSIC_CUES) {
    Ostrel_LogError("ks.music", "Cannot load complete selected flight catalog");
    ForgetAllCues();
    return 0;
  }
  // The order matters: the script's banks must exist and the gate must be open, or the state
  // change would return without doing anything. State 3 is entered from silence, so it begins with
  // its bank's first point, FL03.
  Dos94_fscript_MsStartScript();
  g_musicEventDispatchGate = 1;
  KsFlightMusicChooser_Reset();
  Dos94_fscript_ChangeState(3);
  return 1;
}

void KsFlightMusic_Stop(void) {
  g_musicEventDispatchGate = 0;
  ForgetAllCues();
}

int32_t Dos94_fmusic_loadmusic(const char* path) {
  OstrelVfsFile* file = g_hostBound && path ? g_host.open_1994(path) : nullptr;
  if (!file) return 0;
  const uint32_t wanted = g_host.resource_type();
  int32_t count = 0;
  int32_t result = 0;
  for (;;) {
    KsMusicArchiveHeader header;
    const int32_t read = KsMusicArchive_ReadHeader(file, &header);
    // Only a clean end of the archive sets the result. Any other exit returns 0, with the cues
    // read so far left in the table for the caller to free.
    if (read == 0) result = count;  // the end of the archive
    if (read <= 0) break;
    if (header.type != wanted) {
      if (!OstrelVfs_Seek(file, header.size, 1)) break;  // from the current place
      continue;
    }
    if (count >= KS_FLIGHT_MUSIC_ENTRIES) break;  // a 126th cue
    KsFlightMusicResource* entry = &g_flightMusicResources[count];
    // An empty cue still gets one byte, since malloc(0) may return null and would look like a
    // failed allocation.
    entry->data = (uint8_t*)malloc(header.size ? header.size : 1);
    if (!entry->data) break;
    entry->size = header.size;
    ++count;
    if (!ReadExactly(file, entry->data, header.size) || !sonary_kestra_validate_sound(entry->data, header.size)) break;
    for (int i = 0; i < 8; ++i) {
      const char c = header.name[i];
      // Lookups compare case-sensitively against the script's upper-case names.
      entry->name[i] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
    }
  }
  OstrelVfs_Close(file);
  g_dos94MusicTrackCount = (uint16_t)count;
  return result;
}

SonarySoundId Dos94_fmusic_fmLoadSound(const char* name) {
  if (name) {
    for (int32_t i = 0; i < g_dos94MusicTrackCount; ++i) {
      const KsFlightMusicResource* entry = &g_flightMusicResources[i];
      // A stored name of eight characters has no terminator, hence the bounded compare. The length
      // test rejects a longer name that agrees only in its first eight.
      if (strncmp(entry->name, name, sizeof entry->name) == 0 && strlen(name) <= sizeof entry->name)
        return (SonarySoundId)(KS_FLIGHT_MUSIC_FIRST_ID + i);
    }
  }
  Ostrel_LogError("ks.music", "Missing flight cue: %s", name ? name : "");
  return 0;
}

const uint8_t* Dos94_fmusic_GetPagedSound(int32_t index) {
  if (index < 0 || index >= g_dos94MusicTrackCount) return nullptr;
  return g_flightMusicResources[index].data;
}
