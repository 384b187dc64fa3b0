// The game-folder row and the file pickers for game folders and music ROMs,
// shared by the setup dialog and the settings overlay's installation page.
// Every chosen path is checked by the picker's accept callback (the full
// installation check, or the ROM checks) before the picker closes, so a
// refused folder shows its reason inside the picker and never reaches the
// caller.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/platform/dialog.h"
#include "ostrel/ui/ui_context.h"
#include "ostrel/ui/ui_file_picker.h"
#include "port/storage/game_version.h"

// The row "Kestra (<year>)" with a "Browse..." button; the bit mask of
// OSTREL_UI_INPUT_CHANGED and OSTREL_UI_INPUT_ACTION. `flags` 1 makes the
// text read-only (the folder can then only be chosen with the picker).
int KsInstallation_PathRow(OstrelUiContext* ui, KsEditionId edition, char* text, size_t capacity, int32_t flags);

// Opens `picker` for the game folder of `*edition` (2, 0 or 1), starting in
// `current` when it is not empty. `edition` must outlive the open picker: it
// is the accept callback's data. 0 with the picker's message, or without
// opening for another edition.
int KsInstallation_OpenPicker(OstrelUiFilePicker* picker, const KsEditionId* edition, const char* current, char* error,
                              size_t error_size);
// The SC-55 ROM folder; the MT-32 control (`control` 1) or PCM ROM file.
int KsInstallation_OpenSc55Picker(OstrelUiFilePicker* picker, const char* current, char* error, size_t error_size);
int KsInstallation_OpenMt32Picker(OstrelUiFilePicker* picker, int control, const char* current, char* error,
                                  size_t error_size);

// Draws an open picker once per UI frame (OstrelUiFilePicker_Draw), or lets
// the test seam below answer it. While the system's folder dialog is up, the
// program's own picker waits hidden behind it (OSTREL_UI_PICKER_OPEN).
int32_t KsInstallation_DrawPicker(OstrelUiFilePicker* picker, OstrelUiContext* ui, char* path, size_t path_capacity,
                                  char* error, size_t error_size);

// Test seam: while set, a picker opened here is answered by `choose`, called
// once per draw with the picker's title; it returns 1 with a path to choose
// or 0 to leave the picker open. The path goes through the same accept
// callback as a path chosen in the modal; a refusal keeps the picker open
// and its message is kept for KsInstallation_PickerRefusal.
typedef int (*KsInstallationPickerChoice)(const char* title, char* path, size_t capacity, void* user);
void KsInstallation_SetPickerChoice(KsInstallationPickerChoice choose, void* user);
const char* KsInstallation_PickerRefusal(void);

// The system's folder dialog: while `show` is set (the program sets it to
// Ostrel_ShowOpenFolderDialog; null, the default, leaves it out), a folder
// picker opened here asks the system's dialog first. Its choice goes through
// the same accept callback; a refused choice reopens the program's own picker
// in that folder with the reason; when the system has no such dialog, the
// program's own picker shows. The test seam above, when set, comes first.
typedef OstrelFolderDialog* (*KsInstallationSystemDialog)(const OstrelFolderDialogOptions* options);
void KsInstallation_SetSystemFolderDialog(KsInstallationSystemDialog show);
