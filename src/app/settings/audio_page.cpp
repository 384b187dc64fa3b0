/*
 * Draws the Audio page each frame directly on the settings menu's draft, so a widget's change is
 * in the draft at once. The soundtrack choice drives the rest of the music part: "gmid" brings up
 * the synthesizer rows and "rlnd" the MT-32 ROM rows, already in the frame of the choice. Names of
 * arrangements and backends are stored as short texts and mapped to selector positions and back.
 * Picker failures go to the menu's error report.
 */
#include "app/settings/audio_page.h"

#include <cstdio>
#include <cstring>

#include "app/settings/installation_page.h"
#include "app/settings/settings_menu.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_text_input.h"
#include "ostrel/ui/ui_window.h"
#include "port/config/settings.h"
#include "port/music/midi_backend.h"
#include "port/music/midi_resources.h"
#include "port/music/music_policy.h"
#include "port/storage/storage.h"
#include "sonary/backends/sc55.h"

namespace {

// The soundtrack choices and their arrangement texts, indexed together.
const char* const names[] = {"1998 - CD audio", "1994 - General MIDI", "1994 - AdLib", "1994 - Roland MT-32"};
// The order is shared with ArrangementIndex, whose results are positions in this list; a new entry
// must be added to both arrays and to that function.
const char* const values[] = {"windows", "gmid", "adlb", "rlnd"};

// The array's size comes from its type, so a text too long for the field is cut and still
// terminated.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

int Is(const char* field, const char* text) { return std::strcmp(field, text) == 0; }

// A ROM path row whose "Browse..." opens the installation page's picker.
template <size_t N>
void RomField(OstrelUiContext* ui, const char* label, char (&field)[N], int (*open)(int, const char*, char*, size_t),
              int which) {
  // Typing in the field edits the draft without further work; only the button's flag opens the
  // picker, which receives the current path.
  if (!(OstrelUi_InputTextWithAction(ui, label, field, N, 0, "Browse...") & OSTREL_UI_INPUT_ACTION)) return;
  char error[1024] = "";
  if (!open(which, field, error, sizeof error)) KsSettingsMenu_ReportError(error);
}

// Adapts the SC-55 picker, which takes no ROM selector, to the signature RomField expects.
int OpenSc55(int, const char* current, char* error, size_t size) {
  return KsInstallationPage_OpenSc55Picker(current, error, size);
}

// Any text not listed here, "windows" included, counts as entry 0.
int32_t ArrangementIndex(const char* arrangement) {
  if (Is(arrangement, "rlnd")) return 3;
  if (Is(arrangement, "adlb")) return 2;
  if (Is(arrangement, "gmid")) return 1;
  return 0;
}

void Soundtrack(OstrelUiContext* ui, KsSettings* draft) {
  // Without the 1998 installation its CD audio is not offered: the list
  // starts at the second entry. A configured "windows" then shows the first
  // offered choice and stays stored until the player picks a soundtrack.
  int32_t first = KsStorage_HasInstallation(KS_EDITION_98) ? 0 : 1;
  // With first = 1, "rlnd" becomes 3 - 1 = 2 in the shortened list, while "windows" becomes 0 - 1
  // = -1, which is why the result is range-checked before it indexes values.
  int32_t selected = ArrangementIndex(draft->music_arrangement) - first;
  if (OstrelUi_Selector(ui, "Soundtrack", &selected, names + first, 4 - first) && selected >= 0 &&
      selected < 4 - first) {
    const char* arrangement = values[selected + first];
    SetText(draft->music_arrangement, arrangement);
    // General MIDI keeps a backend that can play it and turns any other into "auto". AdLib and
    // MT-32 reset it to "auto", and CD audio leaves it alone, so the earlier synthesizer choice
    // survives a switch to CD and back to General MIDI.
    if (Is(arrangement, "gmid")) {
      if (!Is(draft->music_backend, "fm4") && !Is(draft->music_backend, "fluidsynth") &&
          !Is(draft->music_backend, "sc55"))
        SetText(draft->music_backend, "auto");
    } else if (!Is(arrangement, "windows")) {
      SetText(draft->music_backend, "auto");
    }
  }
}

void Synthesizer(OstrelUiContext* ui, KsSettings* draft) {
  int sc55 = sonary_nuked_sc55_backend_available();
  const char* synths[] = {"OPL3 (FM synthesis)", "SoundFont", "Roland SC-55"};
  static const char* const kBackends[] = {"fm4", "fluidsynth", "sc55"};
  // SC-55 is last in both lists, so a build without it just shortens the count.
  int32_t count = sc55 ? 3 : 2;
  // "auto" and unknown backends show as OPL3, but the draft keeps its text until the player
  // changes the selector.
  int32_t selected = 0;
  if (Is(draft->music_backend, "sc55") && sc55)
    selected = 2;
  else if (Is(draft->music_backend, "fluidsynth"))
    selected = 1;
  if (OstrelUi_Selector(ui, "Synthesizer", &selected, synths, count) && selected >= 0 && selected < count)
    SetText(draft->music_backend, kBackends[selected]);
  // Tests the position after the selector ran, so the matching fields follow a new choice in the
  // same frame.
  if (selected == 1)
    OstrelUi_InputText(ui, "SoundFont", draft->music_soundfont, sizeof draft->music_soundfont, 0);
  if (selected == 2) {
    RomField(ui, "SC-55 ROM Directory", draft->music_sc55_rom_directory, OpenSc55, 0);
    if (!draft->music_sc55_rom_directory[0])
      OstrelUi_Help(ui, "Select a folder containing SC-55 or SC-55mkII ROM dumps.");
  }
  // The selector shows OPL3 here while the draft still says "sc55"; the button makes the stored
  // choice agree with what is shown.
  if (!sc55 && Is(draft->music_backend, "sc55")) {
    OstrelUi_Help(ui, "SC-55 support is unavailable in this build; OPL3 will be used.");
    if (OstrelUi_Button(ui, "Select OPL3")) SetText(draft->music_backend, "fm4");
  }
}

void Mt32Roms(OstrelUiContext* ui, KsSettings* draft) {
  // The last argument tells the shared picker which ROM is wanted: 1 for control, 0 for PCM.
  RomField(ui, "MT-32 Control ROM", draft->music_mt32_control, KsInstallationPage_OpenMt32Picker, 1);
  RomField(ui, "MT-32 PCM ROM", draft->music_mt32_pcm, KsInstallationPage_OpenMt32Picker, 0);
  if (KsMidiResources_Mt32Available()) {
    if (!draft->music_mt32_control[0] || !draft->music_mt32_pcm[0])
      OstrelUi_Help(ui, "Select both MT-32 control and PCM ROM files.");
    return;
  }
  OstrelUi_Help(ui, "MT-32 support is unavailable in this build; General MIDI / OPL3 will be used.");
  // Both fields change together, so the next frame draws the General MIDI synthesizer rows instead
  // of these.
  if (OstrelUi_Button(ui, "Select General MIDI / OPL3")) {
    SetText(draft->music_arrangement, "gmid");
    SetText(draft->music_backend, "fm4");
  }
}

// A narrower preference edited through the toolkit's 32-bit widgets;
// written back only when the widget changed it.
template <typename T>
void PreferenceToggle(OstrelUiContext* ui, const char* label, T* field) {
  int32_t value = *field;
  if (OstrelUi_Toggle(ui, label, &value)) *field = (T)(value != 0);
}

// The slider works on a 32-bit copy, and its range of 0 to 16 fits the narrower field when written
// back.
void VolumeSlider(OstrelUiContext* ui, const char* label, uint16_t* field) {
  int32_t value = *field;
  if (OstrelUi_SliderInt(ui, label, &value, 0, 16, 1, "%d")) *field = (uint16_t)value;
}

}  // namespace

void KsAudioPage_Draw(OstrelUiContext* ui) {
  KsSettings* draft = KsSettingsMenu_Draft();
  // When the scroll area does not begin, the page leaves without the matching end call.
  if (!ui || !draft || !OstrelUi_BeginScroll(ui, "Audio settings", KsSettingsMenu_ScrollHeight())) return;
  ShellPreferences* prefs = &draft->preferences;

  OstrelUi_Header(ui, "Music");
  // The arrangements come from the 1994 edition, so without that installation there is no
  // soundtrack to choose.
  if (KsStorage_HasInstallation(KS_EDITION_94)) {
    Soundtrack(ui, draft);
    if (Is(draft->music_arrangement, "gmid")) Synthesizer(ui, draft);
    if (Is(draft->music_arrangement, "rlnd")) Mt32Roms(ui, draft);
    KsMusicSettings music;
    // Built from the draft after the widgets above ran, so the restart hint reflects a change made
    // in this very frame.
    KsMidiBackend_SettingsFrom(draft, &music);
    if (KsMidiBackend_SettingsPending(&music)) OstrelUi_Help(ui, "Restart Vantis to apply soundtrack changes.");
  }
  PreferenceToggle(ui, "Music", &prefs->music_enabled);
  VolumeSlider(ui, "Music volume", &prefs->music_volume);

  OstrelUi_Header(ui, "Effects and Speech");
  OstrelUi_Toggle(ui, "SB16 Low-pass Filter", &draft->sb16_filter);
  PreferenceToggle(ui, "Sound effects", &prefs->sfx_enabled);
  VolumeSlider(ui, "Effects and speech volume", &prefs->sfx_volume);
  PreferenceToggle(ui, "Flight speech", &prefs->voice_enabled);
  if (KsStorage_HasInstallation(KS_EDITION_98)) {
    PreferenceToggle(ui, "Engine sound", &prefs->engine_sound_enabled);
    OstrelUi_SliderInt(ui, "Engine sound volume", &draft->player_engine_sound_volume, 0, 100, 5, "%d%%");
  }
  if (!KsMusicPolicy_UsesSonary() && !KsMusicPolicy_CdAvailable())
    OstrelUi_Help(ui, "Music during missions is unavailable.");
  OstrelUi_EndScroll(ui);
}
