/*
 * Edits the game folders and ROM paths of a settings draft and decides whether that draft can be
 * committed. Browsing goes through one picker, made by Init: the call that opens it records in
 * g_purpose what the path is for, and DrawPicker later writes the accepted path into the matching
 * draft field. Validate compares the draft with the current settings and with the installations
 * bound in this run. A function that fails returns 0 with a message in the caller's buffer.
 */
#include "app/settings/installation_page.h"

#include <cstdio>
#include <cstring>

#include "app/settings/installation_picker.h"
#include "ostrel/ui/ui_text_input.h"
#include "ostrel/ui/ui_window.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/config/setup.h"
#include "port/music/midi_resources.h"
#include "port/storage/installation.h"
#include "port/storage/storage.h"
#include "sonary/backends/sc55.h"

namespace {

enum Purpose : int { kFolder = 0, kSc55 = 1, kMt32Control = 2, kMt32Pcm = 3 };

OstrelUiFilePicker* g_picker;
int g_purpose;
KsEditionId g_pickerVersion;  // its address is the installation picker's callback data

int Fail(char* error, size_t error_size, const char* text) {
  if (error && error_size) std::snprintf(error, error_size, "%s", text);
  return 0;
}

// The draft's text for an edition's game folder.
char* FolderOf(KsSettings* settings, KsEditionId edition) {
  // Points into the draft itself, so writing through it changes the settings. Any value but the
  // first two editions falls through to the 1998 folder.
  return edition == KS_EDITION_93   ? settings->installation_ks93
         : edition == KS_EDITION_94 ? settings->installation_ks94
                                    : settings->installation_ks98;
}

const char* FolderOf(const KsSettings* settings, KsEditionId edition) {
  return FolderOf(const_cast<KsSettings*>(settings), edition);
}

const KsEditionId kRows[3] = {KS_EDITION_93, KS_EDITION_94, KS_EDITION_98};
// Taken from one field but used as the limit for all three, so the three folder fields must keep
// the same size.
const size_t kFolderCapacity = sizeof(KsSettings::installation_ks93);

// Answers for this run: a folder just typed into the draft does not count as bound.
int Bound(KsEditionId edition) { return KsStorage_HasInstallation(edition); }

int Is(const char* text, const char* value) { return std::strcmp(text, value) == 0; }

// A non-empty folder that differs from the current settings' must be a valid
// installation; the draft then holds its resolved form.
int CheckChangedFolder(KsSettings* draft, const KsSettings* current, KsEditionId edition, char* error,
                       size_t error_size) {
  char* text = FolderOf(draft, edition);
  // An empty row, or one equal to the current settings, passes without a check, so a folder that
  // has since gone away does not block other changes. Without current settings every non-empty
  // folder is checked.
  if (!text[0] || (current && Is(text, FolderOf(current, edition)))) return 1;
  return KsInstallation_ValidatePath(edition, text, text, kFolderCapacity, error, error_size);
}

}  // namespace

int KsInstallationPage_Init(char* error, size_t error_size) {
  if (g_picker) return 1;
  g_picker = OstrelUiFilePicker_Create();
  if (!g_picker) return Fail(error, error_size, "Could not open the game folder chooser.");
  return 1;
}

void KsInstallationPage_Shutdown(void) {
  OstrelUiFilePicker_Destroy(g_picker);
  g_picker = nullptr;
}

void KsInstallationPage_CancelPicker(void) { OstrelUiFilePicker_Cancel(g_picker); }

int KsInstallationPage_PickerOpen(void) { return OstrelUiFilePicker_IsOpen(g_picker); }

int KsInstallationPage_Draw(OstrelUiContext* ui, KsSettings* draft, char* error, size_t error_size) {
  if (!ui || !draft) return 1;
  OstrelUi_Header(ui, "Original Installations");
  const KsSettings* current = KsConfig_Settings();
  int restart = 0, ok = 1;
  // Compared before the rows below are drawn, so a row emptied in this frame counts from the next
  // one; the later test skips empty text.
  for (KsEditionId edition : kRows)
    if (current && !Is(FolderOf(draft, edition), FolderOf(current, edition))) restart = 1;
  for (KsEditionId edition : kRows) {
    char* text = FolderOf(draft, edition);
    int row = KsInstallation_PathRow(ui, edition, text, kFolderCapacity, 0);
    if (row & OSTREL_UI_INPUT_ACTION) {
      // Both are set before opening, as the picker gets the address of g_pickerVersion and its
      // accept check reads the edition through it.
      g_purpose = kFolder;
      g_pickerVersion = edition;
      if (!KsInstallation_OpenPicker(g_picker, &g_pickerVersion, text, error, error_size)) ok = 0;
    }
    // Keeps the note up after a commit: the folder then equals the current settings but still
    // differs from what KsSetup_InstallationFor returns.
    if (text[0] && !Is(text, KsSetup_InstallationFor(edition))) restart = 1;
  }
  if (restart) OstrelUi_Help(ui, "Restart Vantis to use the selected game folders.");
  return ok;
}

int KsInstallationPage_OpenSc55Picker(const char* current, char* error, size_t error_size) {
  // The purpose changes only once the picker has opened, so a failed open leaves the earlier one
  // in place.
  if (!KsInstallation_OpenSc55Picker(g_picker, current, error, error_size)) return 0;
  g_purpose = kSc55;
  return 1;
}

int KsInstallationPage_OpenMt32Picker(int control, const char* current, char* error, size_t error_size) {
  if (!KsInstallation_OpenMt32Picker(g_picker, control, current, error, error_size)) return 0;
  g_purpose = control ? kMt32Control : kMt32Pcm;
  return 1;
}

int KsInstallationPage_DrawPicker(OstrelUiContext* ui, KsSettings* draft, char* error, size_t error_size) {
  if (!g_picker || !ui || !draft) return 1;
  char path[1024] = "";
  char message[1024] = "";
  int32_t result = KsInstallation_DrawPicker(g_picker, ui, path, sizeof path, message, sizeof message);
  if (result == OSTREL_UI_PICKER_INVALID) return Fail(error, error_size, message);
  if (result != OSTREL_UI_PICKER_ACCEPTED) return 1;
  switch (g_purpose) {
    case kSc55:
      std::snprintf(draft->music_sc55_rom_directory, sizeof draft->music_sc55_rom_directory, "%s", path);
      return 1;
    case kMt32Control:
      std::snprintf(draft->music_mt32_control, sizeof draft->music_mt32_control, "%s", path);
      return 1;
    case kMt32Pcm:
      std::snprintf(draft->music_mt32_pcm, sizeof draft->music_mt32_pcm, "%s", path);
      return 1;
    case kFolder: {
      // Checked before the edition selects a field, since FolderOf would take an unknown value for
      // 1998.
      if (g_pickerVersion < 0 || g_pickerVersion > 2) return 1;
      // Resolved into a copy first: a folder that fails now keeps the row as it was.
      char resolved[1024];
      if (!KsInstallation_ValidatePath(g_pickerVersion, path, resolved, sizeof resolved, error, error_size)) return 0;
      std::snprintf(FolderOf(draft, g_pickerVersion), kFolderCapacity, "%s", resolved);
      return 1;
    }
    default:
      return 1;
  }
}

int KsInstallationPage_Validate(KsSettings* draft, char* error, size_t error_size) {
  if (!draft) return Fail(error, error_size, "configuration is not loaded");
  const KsSettings* current = KsConfig_Settings();
  // Flight needs a bound edition, while the cutscenes and menus may rest on a folder in the draft.
  // With 1994 unbound but its folder typed in, flight "ks94" is refused here and frontend "ks94"
  // passes further down.
  if (Is(draft->flight_version, "ks98") && !Bound(KS_EDITION_98))
    return Fail(error, error_size, "Add the Kestra (1998) game folder and restart before selecting its flight engine.");
  if (Is(draft->flight_version, "ks94") && !Bound(KS_EDITION_94))
    return Fail(error, error_size, "Add the Kestra (1994) game folder and restart before selecting its flight engine.");

  if (!CheckChangedFolder(draft, current, KS_EDITION_93, error, error_size)) return 0;
  // Three empty rows still pass when some edition is bound.
  if (!draft->installation_ks93[0] && !draft->installation_ks94[0] && !draft->installation_ks98[0] &&
      !Bound(KS_EDITION_93) && !Bound(KS_EDITION_94) && !Bound(KS_EDITION_98))
    return Fail(error, error_size, "Select at least one Kestra game folder.");
  if (!CheckChangedFolder(draft, current, KS_EDITION_94, error, error_size)) return 0;
  if (!CheckChangedFolder(draft, current, KS_EDITION_98, error, error_size)) return 0;

  if (Is(draft->flight_version, "ks93") && !Bound(KS_EDITION_93))
    return Fail(error, error_size, "Add the Kestra 1993 Dorvan game folder and restart before selecting 1993 flight.");

  // The "windows" arrangement needs 1998 bound now; every other arrangement is content with 1994,
  // either bound or named in the draft.
  if (Is(draft->music_arrangement, "windows")) {
    if (!Bound(KS_EDITION_98))
      return Fail(error, error_size, "Add the Kestra (1998) game folder and restart before selecting its soundtrack.");
  } else if (!draft->installation_ks94[0] && !Bound(KS_EDITION_94)) {
    return Fail(error, error_size, "Select your Kestra (1994) game folder to use its soundtrack.");
  }
  // ROMs are checked only when the chosen arrangement and backend use them and the backend is
  // available; otherwise a wrong path stays in the draft without an error.
  if (Is(draft->music_arrangement, "gmid") && Is(draft->music_backend, "sc55") &&
      sonary_nuked_sc55_backend_available() &&
      !KsMidiResources_Sc55RomDirectoryValidate(draft->music_sc55_rom_directory, error, error_size))
    return 0;
  if (Is(draft->music_arrangement, "rlnd") && KsMidiResources_Mt32Available() &&
      !KsMidiResources_Mt32PairValidate(draft->music_mt32_control, draft->music_mt32_pcm, error, error_size))
    return 0;

  if (Is(draft->frontend_version, "ks98") && !draft->installation_ks98[0] && !Bound(KS_EDITION_98))
    return Fail(error, error_size, "Select your Kestra (1998) game folder to use its cutscenes and menus.");
  if (Is(draft->frontend_version, "ks94") && !draft->installation_ks94[0] && !Bound(KS_EDITION_94))
    return Fail(error, error_size, "Select your Kestra (1994) game folder to use its cutscenes and menus.");
  if (Is(draft->inflight_version, "ks98") && !Bound(KS_EDITION_98))
    return Fail(error, error_size, "Add the Kestra (1998) game folder and restart before selecting its in-flight menus.");
  if (Is(draft->inflight_version, "ks94") && !Bound(KS_EDITION_94))
    return Fail(error, error_size, "Add the Kestra (1994) game folder and restart before selecting its in-flight menus.");
  // Clears a message left by an earlier attempt.
  if (error && error_size) error[0] = '\0';
  return 1;
}
