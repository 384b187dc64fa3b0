/*
 * Runs two blocking dialogs through one frame loop: the first-launch setup and the recovery from
 * settings that did not load. For the setup, a heap record is filled from the open installations,
 * the current settings and the player's saved file. Each frame draws its widgets from that record
 * and puts typed or picked paths back into it. Continue copies the choices into a settings copy,
 * checks them and saves them, and the dialog stays up when that fails. The loop ends on a
 * decision, a back request, a quit request or an error.
 */
#include "app/settings/setup_dialogs.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/settings/app_ui.h"
#include "app/settings/installation_picker.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/pacing.h"
#include "ostrel/platform/window.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_file_picker.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_list_box.h"
#include "ostrel/ui/ui_submit.h"
#include "ostrel/ui/ui_text_input.h"
#include "ostrel/ui/ui_theme.h"
#include "ostrel/ui/ui_window.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/config/setup.h"
#include "port/music/midi_resources.h"
#include "port/storage/installation.h"
#include "sonary/backends/sc55.h"

namespace {

// Also the dialogs' return values: RunDialog hands 1 and 2 back as they are, while 0 keeps the
// loop going inside it and means failure to the caller.
enum Decision : int { kNone = 0, kContinue = 1, kQuit = 2 };
// kSaved is the choice the configuration already holds (listed only when the
// player's file names one); kNoPreset means none is selected.
enum : uint32_t { kSaved = 3, kNoPreset = 4 };
// These continue the row numbers 0 to 2 in picker_target, so one field tells which input a picked
// path belongs to.
enum : int32_t { kTargetSc55 = 3, kTargetMt32Control = 4, kTargetMt32Pcm = 5 };

struct Preset {
  const char* name;
  KsEditionId frontend;
  KsEditionId flight;
};
// The index is the preset number used in the list, and MusicOf tests for index 2, so the order is
// fixed and kSaved has to come right after the last entry.
const Preset kPresets[3] = {
    {"Recommended", KS_EDITION_94, KS_EDITION_98},
    {"Kestra - Vellum CD-ROM (1994)", KS_EDITION_94, KS_EDITION_94},
    {"Kestra 1998", KS_EDITION_98, KS_EDITION_98},
};

// The rows 1993, 1994, 1998 and their editions.
const KsEditionId kRowEditions[3] = {KS_EDITION_93, KS_EDITION_94, KS_EDITION_98};

struct SetupDialogState {
  KsInstallationSet* installations;
  // A private copy that Commit fills, so a failed check leaves the running settings untouched.
  KsSettings settings;
  OstrelUiFilePicker* picker;
  int32_t picker_target;
  KsEditionId picker_edition;  // its address is the installation picker's callback data
  // A folder given on the command line is not written to the settings, unless the player picks
  // another one for that row, which clears the flag.
  uint8_t from_command_line[3];
  // Set when the player or the saved file decided the preset; otherwise a newly picked folder may
  // change the selection.
  uint8_t preset_chosen;
  uint8_t sc55_valid;
  uint8_t mt32_valid;
  uint8_t has_saved;
  uint32_t preset;
  // The choices the player's file holds (the shipped defaults where it
  // names none), offered as the saved choice.
  char saved_frontend[8];
  // Nine bytes hold "frontend", eight letters and the terminator.
  char saved_inflight[9];
  char saved_flight[8];
  char saved_arrangement[16];
  char saved_backend[16];
  char installation_paths[3][1024];
  char sc55_directory[1024];
  char mt32_control[1024];
  char mt32_pcm[1024];
  char sc55_error[512];
  char mt32_error[512];
};

KsSetupUiFrameHook g_frameHook;
void* g_frameHookUser;

// Null text becomes an empty string, and text that is too long is cut to fit and still terminated.
void SetText(char* out, size_t size, const char* text) {
  if (out && size) std::snprintf(out, size, "%s", text ? text : "");
}

KsEditionId EditionOfVersion(const char* version) {
  // Any string but ks93 and ks94 counts as 1998, so unknown text maps to an edition instead of
  // failing.
  return std::strcmp(version, "ks93") == 0 ? KS_EDITION_93 : std::strcmp(version, "ks94") == 0 ? KS_EDITION_94
                                                                                              : KS_EDITION_98;
}

// A preset needs both of its editions open. kSaved is handled first and kNoPreset refused next,
// because neither is an index of kPresets.
int PresetAvailable(const SetupDialogState* s, uint32_t preset) {
  if (preset == kSaved)
    return s->has_saved && KsInstallation_Get(s->installations, EditionOfVersion(s->saved_frontend)) &&
           KsInstallation_Get(s->installations, EditionOfVersion(s->saved_flight));
  if (preset >= kNoPreset) return 0;
  return KsInstallation_Get(s->installations, kPresets[preset].frontend) &&
         KsInstallation_Get(s->installations, kPresets[preset].flight);
}

// Walks the list from top to bottom, with kSaved last. With 1994 and 1998 open it returns 0, with
// 1994 alone 1, with 1998 alone 2; with 1993 alone only a saved choice can match, otherwise the
// result is 4.
uint32_t FirstAvailablePreset(const SetupDialogState* s) {
  for (uint32_t i = 0; i < kNoPreset; ++i)
    if (PresetAvailable(s, i)) return i;
  return kNoPreset;
}

int Sc55Supported(void) { return sonary_nuked_sc55_backend_available(); }
int Mt32Supported(void) { return KsMidiResources_Mt32Available(); }

// One path alone still goes to the validator, while two empty ones just count as unset. The old
// message is not cleared here, so a caller has to empty mt32_error before a repeated check.
void CheckMt32(SetupDialogState* s) {
  s->mt32_valid = (s->mt32_control[0] || s->mt32_pcm[0]) && Mt32Supported() &&
                  KsMidiResources_Mt32PairValidate(s->mt32_control, s->mt32_pcm, s->mt32_error, sizeof s->mt32_error);
}

struct Music {
  const char* arrangement;
  const char* backend;
  const char* label;
};

// The label of a saved arrangement and back end, in the words of the
// presets' labels.
const char* SavedMusicLabel(const char* arrangement, const char* backend) {
  struct Label {
    const char* arrangement;
    const char* backend;
    const char* label;
  };
  // The first match wins, so the order ranks the entries: the windows arrangement, then the back
  // ends, then the remaining arrangements. "rlnd" with "sc55" gives "Sonary / SC-55" from the
  // third entry, and "gmid" with "auto" passes the back ends and gives "Sonary / General MIDI".
  static const Label kLabels[] = {
      {"windows", nullptr, "CD Music"},      {nullptr, "mt32", "Sonary / MT-32"},
      {nullptr, "sc55", "Sonary / SC-55"},   {nullptr, "adlib", "Sonary / AdLib"},
      {nullptr, "fm4", "Sonary / FM4"},      {nullptr, "fluidsynth", "Sonary / SoundFont"},
      {"rlnd", nullptr, "Sonary / MT-32"},   {"gmid", nullptr, "Sonary / General MIDI"},
      {"adlb", nullptr, "Sonary / AdLib"},
  };
  for (const Label& label : kLabels)
    if ((label.arrangement && std::strcmp(label.arrangement, arrangement) == 0) ||
        (label.backend && std::strcmp(label.backend, backend) == 0))
      return label.label;
  return "-";
}

// A saved choice keeps its own music and preset 2 takes CD music. The others prefer a valid MT-32
// pair, then SC-55, then AdLib, so with both ROM sets valid the result is rlnd and mt32.
Music MusicOf(const SetupDialogState* s) {
  if (s->preset == kSaved)
    return {s->saved_arrangement, s->saved_backend, SavedMusicLabel(s->saved_arrangement, s->saved_backend)};
  if (s->preset == 2) return {"windows", "auto", "CD Music"};
  if (s->mt32_valid) return {"rlnd", "mt32", "Sonary / MT-32"};
  if (s->sc55_valid) return {"gmid", "sc55", "Sonary / SC-55"};
  return {"adlb", "adlib", "Sonary / AdLib"};
}

const char* EditionLabel(KsEditionId edition) {
  return edition == KS_EDITION_98 ? "KS98" : edition == KS_EDITION_93 ? "KS93" : "KS94";
}

// Returns the row's buffer for writing. Commit passes the 1993 field's size for each row, so the
// three fields must be equally large.
char* SettingsFolder(KsSettings* settings, int row) {
  return row == 0 ? settings->installation_ks93 : row == 1 ? settings->installation_ks94 : settings->installation_ks98;
}

// Continue: the choices go into the settings copy, are checked against the
// open installations and are saved; any message stays for the dialog.
int Commit(SetupDialogState* s, char* error, size_t error_size) {
  // The button is disabled in this case, but the check also keeps kNoPreset from indexing kPresets
  // below.
  if (!PresetAvailable(s, s->preset)) {
    SetText(error, error_size, "Select an available preset.");
    return kNone;
  }
  KsSettings* settings = &s->settings;
  for (int row = 0; row < 3; ++row) {
    if (s->from_command_line[row]) continue;
    const KsInstallation* record = KsInstallation_Get(s->installations, kRowEditions[row]);
    SetText(SettingsFolder(settings, row), sizeof settings->installation_ks93, record ? record->folder : "");
  }
  // The saved choice keeps the editions and music the file holds.
  if (s->preset == kSaved) {
    SetText(settings->frontend_version, sizeof settings->frontend_version, s->saved_frontend);
    SetText(settings->inflight_version, sizeof settings->inflight_version, s->saved_inflight);
    SetText(settings->flight_version, sizeof settings->flight_version, s->saved_flight);
    SetText(settings->music_arrangement, sizeof settings->music_arrangement, s->saved_arrangement);
    SetText(settings->music_backend, sizeof settings->music_backend, s->saved_backend);
  } else {
    const Preset& preset = kPresets[s->preset];
    SetText(settings->frontend_version, sizeof settings->frontend_version,
            preset.frontend == KS_EDITION_98 ? "ks98" : "ks94");
    SetText(settings->inflight_version, sizeof settings->inflight_version, "frontend");
    SetText(settings->flight_version, sizeof settings->flight_version,
            preset.flight == KS_EDITION_98 ? "ks98" : "ks94");
    Music music = MusicOf(s);
    SetText(settings->music_arrangement, sizeof settings->music_arrangement, music.arrangement);
    SetText(settings->music_backend, sizeof settings->music_backend, music.backend);
  }
  // The paths are stored with each preset, also one whose music does not use them.
  SetText(settings->music_sc55_rom_directory, sizeof settings->music_sc55_rom_directory, s->sc55_directory);
  SetText(settings->music_mt32_control, sizeof settings->music_mt32_control, s->mt32_control);
  SetText(settings->music_mt32_pcm, sizeof settings->music_mt32_pcm, s->mt32_pcm);
  // Saving is tried only after the selection passed, and a failure of either returns kNone, which
  // leaves the dialog open with the message.
  if (KsSetup_ValidateSelection(s->installations, settings, error, error_size) &&
      KsSetup_SaveDialogChoice(settings, error, error_size))
    return kContinue;
  return kNone;
}

// A folder the picker accepted (its callback ran the installation check):
// opened for the set, replacing the edition's old record.
void TakeInstallation(SetupDialogState* s, const char* path, char* error, size_t error_size) {
  KsEditionId edition = s->picker_edition;
  int row = s->picker_target;
  if (row < 0 || row > 2 || kRowEditions[row] != edition) return;
  // Opened into a local first: if that fails, the old record stays open. The struct copy then
  // passes what it holds to the set, so opened must not be closed here.
  KsInstallation opened = {};
  if (!KsInstallation_Open(&opened, edition, path, error, error_size)) return;
  s->from_command_line[row] = 0;
  KsInstallation* record = &s->installations->records[row];
  KsInstallation_Close(record);
  *record = opened;
  SetText(s->installation_paths[row], sizeof s->installation_paths[row], record->folder);
  // A choice of the player stays while it is available. Otherwise the first available one is
  // selected again: with 1994 alone that is preset 1, and adding 1998 moves it to 0, unless the
  // player had clicked 1.
  if (!(s->preset_chosen && PresetAvailable(s, s->preset))) s->preset = FirstAvailablePreset(s);
}

void TakePickedPath(SetupDialogState* s, const char* path, char* error, size_t error_size) {
  switch (s->picker_target) {
    case kTargetSc55:
      SetText(s->sc55_directory, sizeof s->sc55_directory, path);
      // Acceptance by the picker counts as validation here; typed text is checked in DrawMusicRows
      // instead.
      s->sc55_valid = 1;
      s->sc55_error[0] = '\0';
      SetText(error, error_size, "");
      return;
    case kTargetMt32Control:
    case kTargetMt32Pcm:
      // Both buffers have the same size, so one sizeof serves either. The files are checked as a
      // pair, so a new one of either kind repeats the check.
      SetText(s->picker_target == kTargetMt32Control ? s->mt32_control : s->mt32_pcm, sizeof s->mt32_control, path);
      SetText(error, error_size, "");
      s->mt32_error[0] = '\0';
      CheckMt32(s);
      return;
    default:
      TakeInstallation(s, path, error, error_size);
  }
}

void OpenMt32(SetupDialogState* s, int control, char* error, size_t error_size) {
  s->picker_target = control ? kTargetMt32Control : kTargetMt32Pcm;
  if (KsInstallation_OpenMt32Picker(s->picker, control, control ? s->mt32_control : s->mt32_pcm, error, error_size))
    SetText(error, error_size, "");
}

void DrawMusicRows(OstrelUiContext* ui, SetupDialogState* s, char* error, size_t error_size) {
  if (!Sc55Supported() && !Mt32Supported()) return;
  OstrelUi_Spacer(ui, 8);
  OstrelUi_Header(ui, "MIDI Music");
  OstrelUi_Help(ui, "Have Roland MT-32 or SC-55 ROMs? Select them for the recommended music experience.");
  if (Sc55Supported()) {
    int row = OstrelUi_InputTextWithAction(ui, "SC-55 ROM Directory", s->sc55_directory, sizeof s->sc55_directory, 0,
                                           "Browse...");
    // Checked on a change and not on every frame. An emptied field is invalid without a message,
    // because the validator is not called for it.
    if (row & OSTREL_UI_INPUT_CHANGED) {
      s->sc55_error[0] = '\0';
      s->sc55_valid = s->sc55_directory[0] && KsMidiResources_Sc55RomDirectoryValidate(
                                                  s->sc55_directory, s->sc55_error, sizeof s->sc55_error);
    }
    if (row & OSTREL_UI_INPUT_ACTION) {
      s->picker_target = kTargetSc55;
      if (KsInstallation_OpenSc55Picker(s->picker, s->sc55_directory, error, error_size)) SetText(error, error_size, "");
    }
    if (s->sc55_error[0]) OstrelUi_Error(ui, s->sc55_error);
  }
  if (Mt32Supported()) {
    int control = OstrelUi_InputTextWithAction(ui, "MT-32 Control ROM", s->mt32_control, sizeof s->mt32_control, 0,
                                               "Browse...");
    if (control & OSTREL_UI_INPUT_ACTION) OpenMt32(s, 1, error, error_size);
    int pcm = OstrelUi_InputTextWithAction(ui, "MT-32 PCM ROM", s->mt32_pcm, sizeof s->mt32_pcm, 0, "Browse...");
    if ((control | pcm) & OSTREL_UI_INPUT_CHANGED) {
      s->mt32_error[0] = '\0';
      CheckMt32(s);
    }
    if (pcm & OSTREL_UI_INPUT_ACTION) OpenMt32(s, 0, error, error_size);
    if (s->mt32_error[0]) OstrelUi_Error(ui, s->mt32_error);
  }
}

void DrawPresets(OstrelUiContext* ui, SetupDialogState* s) {
  OstrelUi_Spacer(ui, 8);
  OstrelUi_Header(ui, "Preset");
  OstrelUiListItem items[4] = {};
  uint64_t count = s->has_saved ? 4 : 3;
  for (uint32_t i = 0; i < count; ++i) {
    items[i].user = i;
    items[i].text = i == kSaved ? "Your saved choices" : kPresets[i].name;
    items[i].flags = PresetAvailable(s, i) ? 0 : OSTREL_UI_LIST_DISABLED;
  }
  // kNoPreset would be index 4, outside the list, and is passed as no selection instead.
  uint64_t selection = s->preset < kNoPreset ? (uint64_t)s->preset : (uint64_t)OSTREL_UI_LIST_NONE;
  if (OstrelUi_ListBox(ui, "First-launch preset", items, count, &selection, 120) & OSTREL_UI_LIST_CHANGED) {
    // Clearing the selection also clears the choice, so the next picked folder may select a preset
    // again.
    s->preset_chosen = selection < kNoPreset;
    s->preset = selection < kNoPreset ? (uint32_t)selection : kNoPreset;
  }

  OstrelUi_Header(ui, "Preset Settings");
  // Taken after the list box, so the values below follow a click in the same frame. An unavailable
  // preset shows dashes and is not looked up in kPresets.
  int available = PresetAvailable(s, s->preset);
  const char* values[3] = {"-", "-", "-"};
  if (available && s->preset == kSaved) {
    values[0] = EditionLabel(EditionOfVersion(s->saved_frontend));
    values[1] = EditionLabel(EditionOfVersion(s->saved_flight));
    values[2] = MusicOf(s).label;
  } else if (available) {
    values[0] = EditionLabel(kPresets[s->preset].frontend);
    values[1] = EditionLabel(kPresets[s->preset].flight);
    values[2] = MusicOf(s).label;
  }
  static const char* const kLabels[3] = {"Cutscenes and Menus", "Flight Engine", "Music"};
  OstrelUi_BeginColumns(ui, 3, nullptr);
  for (int i = 0; i < 3; ++i) {
    if (i) OstrelUi_NextColumn(ui);
    OstrelUi_Label(ui, kLabels[i]);
    OstrelUi_Label(ui, values[i]);
  }
  OstrelUi_EndColumns(ui);
}

int DrawFirstLaunch(OstrelUiContext* ui, SetupDialogState* s, char* error, size_t error_size) {
  const OstrelUiWindowDesc desc = {920, 1040, 0, 0, 1, 0};
  if (!OstrelUi_BeginWindow(ui, "Welcome to Vantis", &desc)) return kNone;
  const OstrelUiTheme* theme = OstrelUi_GetTheme(ui);
  // Keeps room below the scroll area for the separator and the buttons: with a row height of 30
  // and a spacing of 8, 900 available give 900 - 9 - 30 - 24 = 837.
  float height = OstrelUi_AvailableHeight(ui) - 9.0f - theme->row_height - 3.0f * theme->item_spacing;
  int decision = kNone;
  if (OstrelUi_BeginScroll(ui, "First-launch settings", height > 0.0f ? height : 1.0f)) {
    OstrelUi_Help(ui, "Select your original installations. For the best experience, select both 1994 and 1998.");
    OstrelUi_Spacer(ui, 8);
    OstrelUi_Header(ui, "Original Installations");
    for (int row = 0; row < 3; ++row) {
      int flags = KsInstallation_PathRow(ui, kRowEditions[row], s->installation_paths[row],
                                         sizeof s->installation_paths[row], OSTREL_UI_INPUT_READ_ONLY);
      if (flags & OSTREL_UI_INPUT_ACTION) {
        s->picker_target = row;
        // Set before the call because the picker gets this field's address; a local would be gone
        // by the time a folder is picked.
        s->picker_edition = kRowEditions[row];
        KsInstallation_OpenPicker(s->picker, &s->picker_edition, s->installation_paths[row], error, error_size);
      }
    }
    DrawMusicRows(ui, s, error, error_size);
    DrawPresets(ui, s);
    if (error && error[0]) OstrelUi_Error(ui, error);
    OstrelUi_EndScroll(ui);
    OstrelUi_Separator(ui);
    OstrelUi_BeginColumns(ui, 2, nullptr);
    if (OstrelUi_Button(ui, "Quit")) decision = kQuit;
    OstrelUi_NextColumn(ui);
    if (OstrelUi_ButtonEnabled(ui, "Continue", PresetAvailable(s, s->preset))) decision = Commit(s, error, error_size);
    OstrelUi_EndColumns(ui);
  }
  OstrelUi_EndWindow(ui);
  return decision;
}

// The buffer arrives with the caller's message. A failed reset leaves the decision at kNone, so
// the player can try again or quit.
int DrawRecovery(OstrelUiContext* ui, char* error, size_t error_size) {
  const OstrelUiWindowDesc desc = {920, 0, 0, 0, 1, 0};
  if (!OstrelUi_BeginWindow(ui, "Vantis settings", &desc)) return kNone;
  int decision = kNone;
  OstrelUi_Help(ui, "Your saved settings could not be loaded.");
  if (error && error[0]) OstrelUi_Error(ui, error);
  OstrelUi_Help(ui, "Reset to defaults keeps your game folders and keeps the old file as config.yaml.bak.");
  OstrelUi_Separator(ui);
  OstrelUi_BeginColumns(ui, 2, nullptr);
  if (OstrelUi_Button(ui, "Quit without changes")) decision = kQuit;
  OstrelUi_NextColumn(ui);
  // Only the player's own choice replaces the file that did not load.
  if (OstrelUi_Button(ui, "Reset to defaults") && KsConfig_ReplaceKeepingFolders(error, error_size))
    decision = kContinue;
  OstrelUi_EndColumns(ui);
  OstrelUi_EndWindow(ui);
  return decision;
}

// Both dialogs' frame loop; `s` is the first-launch record (null for the
// recovery dialog, which has no picker).
int RunDialog(KsAppUi* app_ui, SetupDialogState* s, char* error, size_t error_size) {
  OstrelUiContext* ui = KsAppUi_Context(app_ui);
  if (!ui) {
    SetText(error, error_size, "Setup could not continue. Please restart Vantis.");
    return 0;
  }
  if (s) {
    s->picker = OstrelUiFilePicker_Create();
    if (!s->picker) {
      SetText(error, error_size, "Could not open the game folder chooser.");
      return 0;
    }
  }
  Ostrel_SetHostCursorVisible(1);
  // Too large for the stack; the frame's copy of the platform's input.
  static OstrelInputSnapshot input;
  int result = 0;
  while (!Ostrel_QuitRequested() && !Ostrel_FatalErrorRequested()) {
    // Read before the picker is drawn, since it may close in this frame: one back press should
    // close the picker and not quit the dialog too.
    int picker_was_open = s ? OstrelUiFilePicker_IsOpen(s->picker) : 0;
    uint64_t elapsed = Ostrel_BeginFrame();
    if (Ostrel_QuitRequested() || Ostrel_FatalErrorRequested()) break;
    input = *Ostrel_InputSnapshot();
    // Only a test sets a frame hook (to point at and click the dialog's
    // widgets); the program sets none and the dialog reads the platform's
    // input as it came, so null is the program's own state here.
    if (g_frameHook) g_frameHook(&input, ui, g_frameHookUser);
    // Microseconds to seconds: 16667 becomes 0.016667.
    OstrelUiFrameDesc frame = {&input, (float)((double)elapsed * 1e-6), 0, 0};
    OstrelUi_BeginFrame(ui, &frame);
    int decision = s ? DrawFirstLaunch(ui, s, error, error_size) : DrawRecovery(ui, error, error_size);
    if (s) {
      char path[1024] = "";
      char picker_error[1024] = "";
      // Drawn after the dialog, so a picked path or an error shows in the next frame. Other
      // results need no action.
      int32_t picked = KsInstallation_DrawPicker(s->picker, ui, path, sizeof path, picker_error, sizeof picker_error);
      if (picked == OSTREL_UI_PICKER_ACCEPTED) TakePickedPath(s, path, error, error_size);
      if (picked == OSTREL_UI_PICKER_INVALID) SetText(error, error_size, picker_error);
    }
    OstrelUiFrameResult end = OstrelUi_EndFrame(ui);
    if (!OstrelUi_Submit(ui) || !Ostrel_Present()) {
      SetText(error, error_size, "Could not display setup. Please restart Vantis.");
      result = 0;
      break;
    }
    // Acted on after presenting, so the frame is complete, and before the back request, so a
    // clicked button wins.
    if (decision == kContinue || decision == kQuit) {
      result = decision;
      break;
    }
    if (end.back_requested && !picker_was_open) {
      result = kQuit;
      break;
    }
    Ostrel_WaitForNextFrame(16667);
  }
  if (s) {
    // Every way out of the loop leads here, since it ends by its condition or by break.
    OstrelUiFilePicker_Destroy(s->picker);
    s->picker = nullptr;
  }
  // A fatal error outranks a quit request, and both outrank the decision taken in the loop, even a
  // saved Continue.
  if (Ostrel_FatalErrorRequested()) {
    SetText(error, error_size, "Setup could not continue. Please restart Vantis.");
    return 0;
  }
  if (Ostrel_QuitRequested()) return kQuit;
  if (result == kContinue) SetText(error, error_size, "");
  return result;
}

}  // namespace

// Builds the record, then runs the dialog until it returns 1 to continue, 2 to quit or 0 for a
// failure with a message. The record lives until the return, which the picker's pointer into it
// relies on.
int KsSetupUi_Run(KsAppUi* app_ui, KsInstallationSet* installations, const uint8_t from_command_line[3], char* error,
                  size_t error_size) {
  const KsSettings* current = KsConfig_Settings();
  if (!installations || !current) {
    SetText(error, error_size, "configuration is not loaded");
    return 0;
  }
  // Several kilobytes of texts: on the heap, for the dialog's time.
  std::unique_ptr<SetupDialogState> state(new (std::nothrow) SetupDialogState());
  if (!state) {
    SetText(error, error_size, "could not allocate settings");
    return 0;
  }
  SetupDialogState* s = state.get();
  s->installations = installations;
  for (int row = 0; row < 3; ++row) s->from_command_line[row] = from_command_line ? from_command_line[row] : 0;
  s->preset = kNoPreset;
  s->settings = *current;
  for (int row = 0; row < 3; ++row) {
    // Without an open record the row shows the configured folder, so a path that did not open
    // stays visible.
    const KsInstallation* record = KsInstallation_Get(installations, kRowEditions[row]);
    SetText(s->installation_paths[row], sizeof s->installation_paths[row],
            record ? record->folder : SettingsFolder(&s->settings, row));
  }
  SetText(s->sc55_directory, sizeof s->sc55_directory, current->music_sc55_rom_directory);
  SetText(s->mt32_control, sizeof s->mt32_control, current->music_mt32_control);
  SetText(s->mt32_pcm, sizeof s->mt32_pcm, current->music_mt32_pcm);
  s->sc55_valid = s->sc55_directory[0] && Sc55Supported() &&
                  KsMidiResources_Sc55RomDirectoryValidate(s->sc55_directory, s->sc55_error, sizeof s->sc55_error);
  CheckMt32(s);
  // A player who saved choices before (--setup) finds them selected, and
  // they stay selected when a folder is picked, as a chosen preset would.
  // What the file holds, not what the start-up adjusted in memory to the
  // installations it found. The file keeps only what differs from the
  // defaults, so a saved choice equal to them shows as a saved folder alone.
  const OstrelConfigFile* saved = KsConfig_SavedDocument();
  const KsSettings* defaults = KsConfig_DefaultSettings();
  s->has_saved = defaults && (OstrelConfigFile_Has(saved, "paths.installations") ||
                              OstrelConfigFile_Has(saved, "frontend.version") ||
                              OstrelConfigFile_Has(saved, "flight.version") ||
                              OstrelConfigFile_Has(saved, "music.arrangement"));
  if (s->has_saved) {
    struct Choice {
      char* out;
      size_t size;
      const char* key;
      const char* fallback;
    } choices[] = {
        {s->saved_frontend, sizeof s->saved_frontend, "frontend.version", defaults->frontend_version},
        {s->saved_inflight, sizeof s->saved_inflight, "frontend.inflight_version", defaults->inflight_version},
        {s->saved_flight, sizeof s->saved_flight, "flight.version", defaults->flight_version},
        {s->saved_arrangement, sizeof s->saved_arrangement, "music.arrangement", defaults->music_arrangement},
        {s->saved_backend, sizeof s->saved_backend, "music.backend", defaults->music_backend},
    };
    for (const Choice& c : choices) SetText(c.out, c.size, OstrelConfigFile_GetString(saved, c.key, c.fallback));
  }
  // The saved choice comes first here, though FirstAvailablePreset tries it last. Suppose it needs
  // 1998 and only 1994 is open: preset 1 is selected and not marked as chosen, so picking a 1998
  // folder later selects 0.
  s->preset = PresetAvailable(s, kSaved) ? kSaved : FirstAvailablePreset(s);
  s->preset_chosen = s->preset == kSaved;
  return RunDialog(app_ui, s, error, error_size);
}

int KsSetupUi_Recover(KsAppUi* app_ui, char* error, size_t error_size) {
  return RunDialog(app_ui, nullptr, error, error_size);
}

void KsSetupUi_SetFrameHook(KsSetupUiFrameHook hook, void* user) {
  g_frameHook = hook;
  g_frameHookUser = user;
}
