/*
 * Opens and draws the file picker for game folders and ROMs, with the system's folder dialog or a
 * test's answer able to stand in for the built-in modal. Open records the picker's title, accept
 * callback and data in g_open and may start the system dialog. KsInstallation_DrawPicker then runs
 * each frame: it polls the system dialog first, then asks the test, and otherwise draws the modal.
 * Answers from the first two go through TakeChoice, which runs the recorded callback. There is one
 * set of globals, so a newly opened picker replaces the record of the one before.
 */
#include "app/settings/installation_picker.h"

#include <cstdio>
#include <cstring>

#include "ostrel/platform/log.h"
#include "ostrel/ui/ui_text_input.h"
#include "port/music/midi_resources.h"
#include "port/storage/installation.h"

namespace {

// What the last picker opened here was opened with, for the test seam,
// which answers it without the modal.
struct OpenPicker {
  const OstrelUiFilePicker* picker;
  char title[64];
  OstrelUiFilePickerAccept accept;
  void* data;
};

OpenPicker g_open;
// The system's folder dialog asked for the open picker, and what reopens the
// program's own picker after a refused choice.
KsInstallationSystemDialog g_systemShow;
// Owned here, from a successful request until its answer is taken or another picker opens.
OstrelFolderDialog* g_system;
struct Reopen {
  char prompt[256];
} g_reopen;
KsInstallationPickerChoice g_choose;
void* g_chooseUser;
char g_refusal[OSTREL_UI_PICKER_MESSAGE];

int AcceptInstallation(const char* path, void* data, char* error, size_t error_size) {
  KsInstallation record = {};
  // A full open serves as the check and is closed at once. The edition is read through `data` when
  // a path is chosen, not when the picker opens.
  if (!KsInstallation_Open(&record, *static_cast<const KsEditionId*>(data), path, error, error_size)) return 0;
  KsInstallation_Close(&record);
  return 1;
}

int AcceptSc55(const char* path, void*, char* error, size_t error_size) {
  return KsMidiResources_Sc55RomDirectoryValidate(path, error, error_size);
}

int AcceptMt32Control(const char* path, void*, char* error, size_t error_size) {
  return KsMidiResources_Mt32RomValidate(path, 1, error, error_size);
}

int AcceptMt32Pcm(const char* path, void*, char* error, size_t error_size) {
  return KsMidiResources_Mt32RomValidate(path, 0, error, error_size);
}

int Open(OstrelUiFilePicker* picker, const OstrelUiFilePickerOptions* options, char* error, size_t error_size) {
  // The picker opens first: if that fails, the record and any system dialog of the previous picker
  // stay as they were.
  if (!OstrelUiFilePicker_Open(picker, options, error, error_size)) return 0;
  g_open.picker = picker;
  std::snprintf(g_open.title, sizeof g_open.title, "%s", options->title);
  g_open.accept = options->accept;
  g_open.data = options->data;
  std::snprintf(g_reopen.prompt, sizeof g_reopen.prompt, "%s", options->prompt ? options->prompt : "");
  // A dialog left from an earlier picker would otherwise answer for this one.
  if (g_system) {
    Ostrel_DestroyFolderDialog(g_system);
    g_system = nullptr;
  }
  // Skipped for file pickers and while a test answers. A null result leaves g_system null, so the
  // built-in picker is drawn instead.
  if (options->mode == OSTREL_UI_PICK_FOLDER && g_systemShow && !g_choose) {
    const OstrelFolderDialogOptions native = {options->title, options->accept_label, options->cancel_label,
                                              options->start_folder};
    g_system = g_systemShow(&native);
  }
  return 1;
}

// A chosen path through the picker's accept check: OSTREL_UI_PICKER_ACCEPTED
// with the path and the picker closed, or OSTREL_UI_PICKER_INVALID with the
// reason in `refusal`.
int32_t TakeChoice(OstrelUiFilePicker* picker, OstrelUiContext* ui, const char* chosen, char* path,
                   size_t path_capacity, char* error, size_t error_size, char* refusal, size_t refusal_size) {
  char message[OSTREL_UI_PICKER_MESSAGE] = "";
  // The terminator needs a byte too: with a capacity of 1024, a path of 1023 characters fits and
  // one of 1024 is refused instead of being cut to a different path.
  if (std::strlen(chosen) >= path_capacity) {
    std::snprintf(refusal, refusal_size, "%s", "The selected path is too long for this application.");
    return OSTREL_UI_PICKER_INVALID;
  }
  if (g_open.accept && !g_open.accept(chosen, g_open.data, message, sizeof message)) {
    std::snprintf(refusal, refusal_size, "%s", message[0] ? message : "The selected location was rejected.");
    return OSTREL_UI_PICKER_INVALID;
  }
  // Closed the way the modal closes on a choice: the cancel that closing
  // leaves behind is taken here, so the caller sees the choice.
  OstrelUiFilePicker_Cancel(picker);
  OstrelUiFilePicker_Draw(picker, ui, path, path_capacity, error, error_size);
  // Written after the draw, which is given the same buffer and could overwrite it.
  std::snprintf(path, path_capacity, "%s", chosen);
  refusal[0] = '\0';
  return OSTREL_UI_PICKER_ACCEPTED;
}

// The system's dialog for the open picker, polled once per frame: -1 when it
// has nothing to say (none asked, or it could not be had: the program's own
// picker draws), else what the draw returns.
int32_t PollSystemDialog(OstrelUiFilePicker* picker, OstrelUiContext* ui, char* path, size_t path_capacity,
                         char* error, size_t error_size) {
  if (!g_system || picker != g_open.picker) return -1;
  char chosen[OSTREL_UI_PICKER_PATH] = "", why[256] = "";
  // A picker closed from elsewhere while the dialog was up counts as cancelled, without polling.
  int32_t state = OstrelUiFilePicker_IsOpen(picker)
                      ? Ostrel_PollFolderDialog(g_system, chosen, sizeof chosen, why, sizeof why)
                      : OSTREL_FOLDER_CANCELLED;
  if (state == OSTREL_FOLDER_PENDING) return OSTREL_UI_PICKER_OPEN;
  Ostrel_DestroyFolderDialog(g_system);
  g_system = nullptr;
  if (!OstrelUiFilePicker_IsOpen(picker)) return -1;
  if (state == OSTREL_FOLDER_CANCELLED) {
    // The -1 after this cancel sends KsInstallation_DrawPicker on to the picker's own draw, which
    // reports the cancel in the same frame.
    OstrelUiFilePicker_Cancel(picker);
    return -1;
  }
  if (state == OSTREL_FOLDER_FAILED) {
    Ostrel_LogInfo("ks.settings", "system folder dialog unavailable (%s); the program's own picker opens", why);
    return -1;
  }
  int32_t taken = TakeChoice(picker, ui, chosen, path, path_capacity, error, error_size, g_refusal, sizeof g_refusal);
  if (taken == OSTREL_UI_PICKER_ACCEPTED) return taken;
  // A refused folder: the program's own picker takes over in that folder and
  // shows why, so the player can look around it.
  OstrelUiFilePickerOptions options = {};
  options.mode = OSTREL_UI_PICK_FOLDER;
  // Title, prompt, callback and data come from what Open recorded, since the options of the first
  // opening are gone by now.
  options.title = g_open.title;
  options.prompt = g_reopen.prompt[0] ? g_reopen.prompt : nullptr;
  options.accept_label = "Use This Folder";
  options.cancel_label = "Cancel";
  options.start_folder = chosen;
  options.status = g_refusal;
  options.accept = g_open.accept;
  options.data = g_open.data;
  // This cancel and draw use up the pending cancel, so the reopened picker does not report it as
  // its own.
  OstrelUiFilePicker_Cancel(picker);
  OstrelUiFilePicker_Draw(picker, ui, path, path_capacity, error, error_size);
  // Calls the picker directly, because Open would ask the system dialog again. If it cannot
  // reopen, the picker is already closed, so the caller is told of a cancel.
  if (!OstrelUiFilePicker_Open(picker, &options, error, error_size)) return OSTREL_UI_PICKER_CANCELLED;
  // Drawn from the next frame on, like any picker just opened.
  return OSTREL_UI_PICKER_OPEN;
}

OstrelUiFilePickerOptions BaseOptions(uint32_t mode, const char* title, const char* prompt, const char* start) {
  OstrelUiFilePickerOptions options = {};
  options.mode = mode;
  options.title = title;
  options.prompt = prompt;
  options.accept_label = mode == OSTREL_UI_PICK_FOLDER ? "Use This Folder" : "Use This File";
  options.cancel_label = "Cancel";
  // The pointer is stored, not copied, so the caller's text must last until Open returns.
  options.start_folder = start && start[0] ? start : nullptr;
  return options;
}

}  // namespace

int KsInstallation_PathRow(OstrelUiContext* ui, KsEditionId edition, char* text, size_t capacity, int32_t flags) {
  char label[32];
  std::snprintf(label, sizeof label, "Kestra (%d)", KsGameVersion_Year(edition));
  return OstrelUi_InputTextWithAction(ui, label, text, capacity, flags, "Browse...");
}

int KsInstallation_OpenPicker(OstrelUiFilePicker* picker, const KsEditionId* edition, const char* current, char* error,
                              size_t error_size) {
  struct Texts {
    const char* title;
    const char* prompt;
  };
  static const Texts kTexts[3] = {
      {"SELECT KESTRA (1994)", "Select your Kestra Vellum CD-ROM (1994) folder."},
      {"SELECT KESTRA (1998)", "Select your Kestra (1998) folder."},
      {"SELECT KESTRA (1993)", "Select your extracted Kestra (1993) Dorvan installation folder."},
  };
  // The edition value is the index into kTexts and does not follow the years: 0 is 1994, 1 is 1998
  // and 2 is 1993. A null or out-of-range edition returns 0 and leaves `error` untouched.
  if (!edition || *edition < 0 || *edition > 2) return 0;
  const Texts& texts = kTexts[*edition];
  OstrelUiFilePickerOptions options = BaseOptions(OSTREL_UI_PICK_FOLDER, texts.title, texts.prompt, current);
  options.accept = AcceptInstallation;
  options.data = const_cast<KsEditionId*>(edition);
  return Open(picker, &options, error, error_size);
}

int KsInstallation_OpenSc55Picker(OstrelUiFilePicker* picker, const char* current, char* error, size_t error_size) {
  OstrelUiFilePickerOptions options =
      BaseOptions(OSTREL_UI_PICK_FOLDER, "SELECT SC-55 ROM DIRECTORY",
                  "Select the folder containing the original SC-55 ROM dumps.", current);
  options.accept = AcceptSc55;
  return Open(picker, &options, error, error_size);
}

int KsInstallation_OpenMt32Picker(OstrelUiFilePicker* picker, int control, const char* current, char* error,
                                  size_t error_size) {
  char parent[1024];
  // The setting names a file, so the picker starts in its parent folder; `parent` has to stay
  // alive until Open returns.
  const char* start = current && current[0] ? KsMidiResources_ParentDirectory(current, parent, sizeof parent) : nullptr;
  OstrelUiFilePickerOptions options =
      BaseOptions(OSTREL_UI_PICK_FILE, control ? "SELECT MT-32 CONTROL ROM" : "SELECT MT-32 PCM ROM",
                  "Select a complete MT-32 compatible ROM image.", start);
  options.accept = control ? AcceptMt32Control : AcceptMt32Pcm;
  return Open(picker, &options, error, error_size);
}

int32_t KsInstallation_DrawPicker(OstrelUiFilePicker* picker, OstrelUiContext* ui, char* path, size_t path_capacity,
                                  char* error, size_t error_size) {
  int32_t system = PollSystemDialog(picker, ui, path, path_capacity, error, error_size);
  // Relies on the picker's result codes being non-negative, which keeps -1 free for "nothing to
  // say".
  if (system >= 0) return system;
  if (g_choose && picker && picker == g_open.picker && OstrelUiFilePicker_IsOpen(picker) && path && path_capacity) {
    char chosen[OSTREL_UI_PICKER_PATH] = "";
    // A refused answer falls through to the draw below with the picker still open, so `choose` is
    // asked again on the next draw.
    if (g_choose(g_open.title, chosen, sizeof chosen, g_chooseUser) &&
        TakeChoice(picker, ui, chosen, path, path_capacity, error, error_size, g_refusal, sizeof g_refusal) ==
            OSTREL_UI_PICKER_ACCEPTED)
      return OSTREL_UI_PICKER_ACCEPTED;
  }
  return OstrelUiFilePicker_Draw(picker, ui, path, path_capacity, error, error_size);
}

// Read when a picker opens, so a change does not affect a dialog that is already up.
void KsInstallation_SetSystemFolderDialog(KsInstallationSystemDialog show) { g_systemShow = show; }

void KsInstallation_SetPickerChoice(KsInstallationPickerChoice choose, void* user) {
  g_choose = choose;
  g_chooseUser = user;
  // A refusal from before must not be taken for one under the new `choose`.
  g_refusal[0] = '\0';
}

// Empty after an accepted choice. The buffer is static and the next choice overwrites it, so a
// caller that needs the text longer must copy it.
const char* KsInstallation_PickerRefusal(void) { return g_refusal; }
