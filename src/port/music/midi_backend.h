// The music back end of the session: turns the music settings (which
// soundtrack, which synthesizer) into one back end for the music system when
// the sound system opens, falls back to the FM chip with a warning box when
// the chosen synthesizer cannot run, and answers which music resources the
// game loads and whether changed settings need a restart.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sonary/core/backend.h"

struct KsSettings;

// The music block of the settings.
struct KsMusicSettings {
  char arrangement[16];  // "windows", "adlb", "rlnd"; anything else is General MIDI
  char backend[16];      // "auto", "fm4", "fluidsynth", "sc55", "adlib", "mt32"
  char soundfont[1024];
  char sc55_rom_directory[1024];
  char mt32_control[1024];
  char mt32_pcm[1024];
};

enum KsMusicArrangement : int32_t {
  KS_MUSIC_ARRANGEMENT_WINDOWS = 0,  // the 1998 edition's recorded music; no MIDI back end
  KS_MUSIC_ARRANGEMENT_ADLB = 1,
  KS_MUSIC_ARRANGEMENT_RLND = 2,
  KS_MUSIC_ARRANGEMENT_GMID = 3,
};

enum KsMidiBackendKind : int32_t {
  KS_MIDI_BACKEND_AUTO = 0,
  KS_MIDI_BACKEND_FM4 = 1,
  KS_MIDI_BACKEND_FLUIDSYNTH = 2,
  KS_MIDI_BACKEND_SC55 = 3,
  KS_MIDI_BACKEND_ADLIB = 4,
  KS_MIDI_BACKEND_MT32 = 5,
  KS_MIDI_BACKEND_UNKNOWN = -1,
};

// Music resource types, four characters with the first in the top byte.
enum : uint32_t {
  KS_MUSIC_TYPE_ADLB = 0x41444C42u,
  KS_MUSIC_TYPE_RLND = 0x524C4E44u,
  KS_MUSIC_TYPE_GMID = 0x474D4944u,
};

// The music block of a settings record.
void KsMidiBackend_SettingsFrom(const KsSettings* settings, KsMusicSettings* out);
KsMusicArrangement KsMidiBackend_Arrangement(const char* arrangement);
KsMidiBackendKind KsMidiBackend_Kind(const char* backend);
// The back end that plays `arrangement` for the setting `backend`: "auto"
// chosen by the arrangement, any other value as written.
const char* KsMidiBackend_Resolve(const char* arrangement, const char* backend);

// Creates the back end for the current settings and remembers them as the
// session's. Null with a reason in `message`, except for the "windows"
// arrangement (and for no settings at all), which needs no back end and
// leaves the message empty.
SonaryMidiBackend* KsMidiBackend_Create(char* message, size_t size);
// 1 while the session's arrangement plays through the music system (any but "windows").
int KsMidiBackend_UsesSonary(void);
// The music resource type of the session; GMID before any creation.
uint32_t KsMidiBackend_ResourceType(void);
// 1 when `settings` would create a different session than the current one.
int KsMidiBackend_SettingsPending(const KsMusicSettings* settings);
// Releases the session's SC-55 ROM set; call after the music system and
// its back end are gone.
void KsMidiBackend_ReleaseResources(void);
