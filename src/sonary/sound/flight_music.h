// Dynamic flight music: the catalogue of 124 short cues of the selected
// arrangement (sound ids 500 + index), its start and stop with the flight,
// and the table through which the flight music reaches the game's sound
// layer, the music policy, the 1994 installation and the flight itself.
// The script that strings the cues together is fscript.h; the chooser that
// reads the flight is flight_music_chooser.h.
#pragma once
#include <cstdint>

#include "ostrel/files/vfs.h"
#include "sonary/sound/music_archive.h"
#include "sonary/core/types.h"

struct SonaryInstance;
struct KsFlightMusicSituation;

enum : int32_t {
  KS_FLIGHT_MUSIC_ENTRIES = 125,
  KS_FLIGHT_MUSIC_CUES = 124,  // a complete catalogue
  KS_FLIGHT_MUSIC_FIRST_ID = 500,
  KS_FLIGHT_MUSIC_LAST_ID = 624,
};
constexpr uint32_t KS_FLIGHT_MUSIC_MAX_CUE_BYTES = KS_MUSIC_ARCHIVE_MAX_ENTRY_BYTES;

struct KsFlightMusicResource {
  char name[8];  // upper case, zero padded
  uint8_t unused[8];
  uint8_t* data;  // owned
  uint32_t size;
};

extern KsFlightMusicResource g_flightMusicResources[KS_FLIGHT_MUSIC_ENTRIES];
extern uint16_t g_dos94MusicTrackCount;
extern int32_t g_musicEventDispatchGate;  // 1 while flight music is active

// What the flight music needs of its neighbours. Every slot must be filled.
struct KsFlightMusicHost {
  SonaryInstance* (*instance)(void);           // the game's one instance, null when none
  int32_t (*uses_sonary)(void);                // the music policy plays through the music system
  uint32_t (*resource_type)(void);             // 'ADLB', 'RLND' or 'GMID' of the selected arrangement
  OstrelVfsFile* (*open_1994)(const char* path);  // a file of the 1994 installation, null when missing
  int32_t (*start_music)(SonarySoundId sound);    // starts a sound as music: 0, or negative on failure
  // The flight as the chooser sees it on this frame: 1 with `out` filled,
  // 0 while no flight or player exists.
  int32_t (*read_situation)(KsFlightMusicSituation* out);
};

// Installs the table (copied); null removes it, and flight music then never
// starts. A table given here has every slot filled: none is checked.
void KsFlightMusic_Bind(const KsFlightMusicHost* host);
const KsFlightMusicHost* KsFlightMusic_Host(void);
// The instance through the table, null without one.
SonaryInstance* KsFlightMusic_Instance(void);

// 1 when flight music is (already) active, 0 when it could not start.
int32_t KsFlightMusic_Start(void);
void KsFlightMusic_Stop(void);

// Loads the cues of the selected arrangement's type from a catalogue of the
// 1994 installation: the number loaded, or 0 on a failure.
int32_t Dos94_fmusic_loadmusic(const char* path);
// The sound id of a loaded cue (500 + index), or 0 with "Missing flight cue: %s".
SonarySoundId Dos94_fmusic_fmLoadSound(const char* name);
// The data of entry `index`, null past the loaded count.
const uint8_t* Dos94_fmusic_GetPagedSound(int32_t index);

// Runs `fn` for every flight music sound id, 500..624.
void KsFlightMusic_ForEachId(void (*fn)(SonaryInstance* instance, SonarySoundId sound));
