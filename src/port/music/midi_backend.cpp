/*
 * Chooses and creates the session's MIDI synthesizer from the settings, and keeps a copy of those
 * settings for later questions. Creation resolves "auto", checks that the synthesizer suits the
 * arrangement, tests the ROM files that some synthesizers need, and may switch to the FM chip
 * before CreateKind runs. The later queries answer from the shared s_state alone, so they describe
 * the last creation attempt. The SC-55 ROM set also lives there, and must stay loaded for as long
 * as the back end that borrows it.
 */
#include "port/music/midi_backend.h"

#include <cstdio>
#include <cstring>

#include "ostrel/platform/core.h"
#include "ostrel/platform/dialog.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/music/midi_resources.h"
#include "port/storage/game_version.h"
#include "port/storage/storage.h"
#include "sonary/backends/adlib.h"
#include "sonary/backends/fluidsynth_backend.h"
#include "sonary/backends/fm4_backend.h"
#include "sonary/backends/gmidi_driver.h"
#include "sonary/backends/mt32.h"
#include "sonary/backends/sc55.h"

namespace {

constexpr const char* kCategory = "ks.music";
constexpr size_t kReasonSize = 768;
// Indexed by KsMidiBackendKind.
constexpr const char* kBackendNames[] = {"auto", "fm4", "fluidsynth", "sc55", "adlib", "mt32"};

// `active` holds what was asked for, while `music_type` follows what is really played; after a
// fallback the two can disagree on purpose.
struct MidiBackendState {
  KsMusicSettings active;  // what the running music system was created with
  uint32_t music_type;     // 0 before any creation
  SonaryNukedSc55Romset* romset;  // owned here, lent to the SC-55 back end
};
MidiBackendState s_state;


// N is deduced from the destination array, so the limit follows the field's size: a 16-byte field
// keeps at most 15 characters and a terminator. A null source becomes an empty string.
template <size_t N>
void CopyField(char (&to)[N], const char* from) {
  std::snprintf(to, N, "%s", from ? from : "");
}

bool Same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

uint32_t MusicType(KsMusicArrangement arrangement) {
  switch (arrangement) {
    case KS_MUSIC_ARRANGEMENT_ADLB:
      return KS_MUSIC_TYPE_ADLB;
    case KS_MUSIC_ARRANGEMENT_RLND:
      return KS_MUSIC_TYPE_RLND;
    default:
      return KS_MUSIC_TYPE_GMID;
  }
}

// AUTO and UNKNOWN are refused for every arrangement, so "auto" has to be resolved before this
// check.
bool PairAllowed(KsMusicArrangement arrangement, KsMidiBackendKind kind) {
  switch (arrangement) {
    case KS_MUSIC_ARRANGEMENT_ADLB:
      return kind == KS_MIDI_BACKEND_ADLIB;
    case KS_MUSIC_ARRANGEMENT_RLND:
      return kind == KS_MIDI_BACKEND_MT32;
    case KS_MUSIC_ARRANGEMENT_GMID:
      return kind == KS_MIDI_BACKEND_FM4 || kind == KS_MIDI_BACKEND_FLUIDSYNTH || kind == KS_MIDI_BACKEND_SC55;
    default:
      return false;
  }
}

// Tells the player that the chosen synthesizer cannot run and what plays instead.
void ShowFallbackWarning(const char* reason, const char* product) {
  // Large enough for the longest case: a reason of 767 characters, the 39-character product name
  // and 33 characters of fixed text make 839, plus the terminator.
  char text[1024];
  std::snprintf(text, sizeof text, "%s\n\n%s will be used for this session.", reason, product);
  Ostrel_LogWarn(kCategory, "%s", text);
  const OstrelMessageBoxButton button = {0, "Continue", 1, 1};
  const OstrelMessageBoxOptions options = {OSTREL_MESSAGEBOX_WARNING, "MIDI Synthesizer Warning", text, &button, 1};
  int32_t pressed = -1;
  // A box that cannot be shown is only logged; the caller goes on with the fallback either way.
  if (!Ostrel_ShowMessageBox(&options, &pressed)) {
    Ostrel_LogError(kCategory, "could not display the MIDI fallback warning");
    return;
  }
  Ostrel_RaiseWindow();
}

// Clearing the pointer matters because several paths end here: a second call then passes null, not
// a set already released.
void ReleaseRomset() {
  sonary_nuked_sc55_romset_release(s_state.romset);
  s_state.romset = nullptr;
}

// The SC-55 case expects the ROM set to be loaded into s_state beforehand. The paths passed on
// point into `music`, which for the one caller is the static s_state.active, so they stay in place
// after this returns.
SonaryMidiBackend* CreateKind(KsMidiBackendKind kind, const KsMusicSettings& music) {
  switch (kind) {
    case KS_MIDI_BACKEND_ADLIB:
      return sonary_midi_kestra_adlib_create();
    case KS_MIDI_BACKEND_MT32:
      return sonary_midi_mt32_create(music.mt32_control, music.mt32_pcm);
    case KS_MIDI_BACKEND_FM4:
      return sonary_fm4_opl3_kestra_backend_create();
    case KS_MIDI_BACKEND_SC55:
      return sonary_nuked_sc55_backend_create(s_state.romset);
    case KS_MIDI_BACKEND_FLUIDSYNTH: {
      const SonaryFluidsynthCreateInfo info = {music.soundfont, nullptr, 0, 0};
      return sonary_fluidsynth_backend_create(&info);
    }
    default:
      return nullptr;
  }
}

}  // namespace

void KsMidiBackend_SettingsFrom(const KsSettings* settings, KsMusicSettings* out) {
  if (!out) return;
  *out = {};
  if (!settings) return;
  CopyField(out->arrangement, settings->music_arrangement);
  CopyField(out->backend, settings->music_backend);
  CopyField(out->soundfont, settings->music_soundfont);
  CopyField(out->sc55_rom_directory, settings->music_sc55_rom_directory);
  CopyField(out->mt32_control, settings->music_mt32_control);
  CopyField(out->mt32_pcm, settings->music_mt32_pcm);
}

// The match is exact and case-sensitive: "ADLB" is not "adlb" and ends up as General MIDI, as null
// does.
KsMusicArrangement KsMidiBackend_Arrangement(const char* arrangement) {
  if (!arrangement) return KS_MUSIC_ARRANGEMENT_GMID;
  if (Same(arrangement, "windows")) return KS_MUSIC_ARRANGEMENT_WINDOWS;
  if (Same(arrangement, "adlb")) return KS_MUSIC_ARRANGEMENT_ADLB;
  if (Same(arrangement, "rlnd")) return KS_MUSIC_ARRANGEMENT_RLND;
  return KS_MUSIC_ARRANGEMENT_GMID;
}

// The table index is cast straight to the enum, so kBackendNames must keep the order of
// KsMidiBackendKind: "sc55" is found at index 3, which is KS_MIDI_BACKEND_SC55. A null name skips
// the loop.
KsMidiBackendKind KsMidiBackend_Kind(const char* backend) {
  for (int i = 0; backend && i < (int)(sizeof kBackendNames / sizeof kBackendNames[0]); ++i) {
    if (Same(backend, kBackendNames[i])) return (KsMidiBackendKind)i;
  }
  return KS_MIDI_BACKEND_UNKNOWN;
}

// The result is either a literal or the caller's own `backend` pointer, so it must not be used
// after that string is gone.
const char* KsMidiBackend_Resolve(const char* arrangement, const char* backend) {
  if (!backend || !Same(backend, "auto")) return backend ? backend : "";
  switch (KsMidiBackend_Arrangement(arrangement)) {
    case KS_MUSIC_ARRANGEMENT_ADLB:
      return "adlib";
    case KS_MUSIC_ARRANGEMENT_RLND:
      return "mt32";
    default:
      return "fm4";
  }
}

SonaryMidiBackend* KsMidiBackend_Create(char* message, size_t size) {
  Ostrel_FormatString(message, size, "%s", "");
  // The raw-MIDI back ends speak to their synthesizers through the General
  // MIDI driver, whichever back end this session chooses (bound before any
  // choice, so the driver tables are never left empty).
  SnFluidsynth_BindDriver(SnGmidiDriver_Ops());
  SnSc55_BindGmDriver(SnGmidiDriver_Ops());
  const KsSettings* settings = KsConfig_Settings();
  if (!settings) return nullptr;
  // Copied before any check can fail, so KsMidiBackend_SettingsPending compares against the
  // request. A session that asked for "mt32" and fell back to the FM chip does not report
  // unchanged settings as pending.
  KsMidiBackend_SettingsFrom(settings, &s_state.active);
  const KsMusicSettings& music = s_state.active;

  const KsMusicArrangement arrangement = KsMidiBackend_Arrangement(music.arrangement);
  s_state.music_type = MusicType(arrangement);
  if (arrangement == KS_MUSIC_ARRANGEMENT_WINDOWS) return nullptr;  // recorded music: no MIDI back end

  KsMidiBackendKind kind = KsMidiBackend_Kind(KsMidiBackend_Resolve(music.arrangement, music.backend));
  if (!PairAllowed(arrangement, kind)) {
    Ostrel_FormatString(message, size, "Backend %s cannot render arrangement %s", music.backend, music.arrangement);
    return nullptr;
  }
  // Tested after the "windows" exit above, so recorded music does not depend on the 1994
  // installation.
  if (!KsStorage_HasInstallation(KS_EDITION_94)) {
    Ostrel_FormatString(message, size, "Select your Kestra (1994) game folder and restart Vantis to use this soundtrack.");
    return nullptr;
  }

  char reason[kReasonSize] = "";
  if (kind == KS_MIDI_BACKEND_MT32 &&
      !KsMidiResources_Mt32PairValidate(music.mt32_control, music.mt32_pcm, reason, sizeof reason)) {
    // The Roland arrangement needs the MT-32; the FM chip plays the General MIDI one instead.
    ShowFallbackWarning(reason, "The 1994 General MIDI / OPL3 soundtrack");
    // Both values change together, because PairAllowed is not run again and the FM chip is paired
    // only with General MIDI data. The SC-55 fallback below changes just the kind, as its resource
    // type is already GMID.
    s_state.music_type = KS_MUSIC_TYPE_GMID;
    kind = KS_MIDI_BACKEND_FM4;
  }
  if (kind == KS_MIDI_BACKEND_SC55) {
    // No music system runs while a back end is created, so a set still held
    // from an earlier session is lent to nobody.
    ReleaseRomset();
    s_state.romset = sonary_nuked_sc55_romset_load(music.sc55_rom_directory, reason, sizeof reason);
    if (s_state.romset) {
      const char* name = sonary_nuked_sc55_romset_name(s_state.romset);
      Ostrel_LogInfo(kCategory, "using Nuked SC-55 %s MIDI backend from %s", name ? name : "", music.sc55_rom_directory);
    } else {
      ShowFallbackWarning(reason, "The OPL3 MIDI backend");
      kind = KS_MIDI_BACKEND_FM4;
    }
  }

  SonaryMidiBackend* backend = CreateKind(kind, music);
  if (!backend) {
    // `kind` is a valid index here: PairAllowed has turned away UNKNOWN, which is -1. After a
    // fallback the message names the FM chip, not the configured synthesizer.
    Ostrel_FormatString(message, size, "Cannot create %s music backend; check its build support and configured SoundFont/ROM paths",
        kBackendNames[kind]);
    // No back end exists to borrow the ROM set, so it need not wait for
    // KsMidiBackend_ReleaseResources.
    ReleaseRomset();
  }
  return backend;
}

int KsMidiBackend_UsesSonary(void) { return Same(s_state.active.arrangement, "windows") ? 0 : 1; }

// Differs from the configured arrangement after an MT-32 fallback: the setting stays "rlnd", but
// this returns GMID.
uint32_t KsMidiBackend_ResourceType(void) { return s_state.music_type ? s_state.music_type : KS_MUSIC_TYPE_GMID; }

// Only differences that would be heard count. With General MIDI, going from "auto" to "fm4" is no
// change since both resolve to "fm4", and a new SoundFont path is ignored unless FluidSynth is the
// resolved back end.
int KsMidiBackend_SettingsPending(const KsMusicSettings* settings) {
  if (!settings) return 0;
  const KsMusicSettings& active = s_state.active;
  if (!Same(settings->arrangement, active.arrangement)) return 1;
  // The arrangements are equal by now, so both are recorded music and the synthesizer fields have
  // no effect.
  if (KsMidiBackend_Arrangement(settings->arrangement) == KS_MUSIC_ARRANGEMENT_WINDOWS) return 0;
  const char* backend = KsMidiBackend_Resolve(settings->arrangement, settings->backend);
  if (!Same(backend, KsMidiBackend_Resolve(active.arrangement, active.backend))) return 1;
  switch (KsMidiBackend_Kind(backend)) {
    case KS_MIDI_BACKEND_FLUIDSYNTH:
      return !Same(settings->soundfont, active.soundfont);
    case KS_MIDI_BACKEND_SC55:
      return !Same(settings->sc55_rom_directory, active.sc55_rom_directory);
    case KS_MIDI_BACKEND_MT32:
      return !Same(settings->mt32_control, active.mt32_control) || !Same(settings->mt32_pcm, active.mt32_pcm);
    default:
      return 0;
  }
}

void KsMidiBackend_ReleaseResources(void) { ReleaseRomset(); }
