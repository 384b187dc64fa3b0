// Setup: once at start-up, load the configuration, open and check the
// installations, adjust the edition and music choices to what is there,
// bind the installations to storage and check the CD soundtrack. The same
// flow runs headless for --check-installation.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/storage/game_version.h"

struct KsAppUi;
struct KsInstallationSet;
struct KsSettings;

// What setup takes from the command line: folders that override the saved
// ones (null when not given) and the setup, save and reset requests.
struct KsSetupOptions {
  const char* ks93_data;
  const char* ks94_data;
  const char* ks98_data;
  int setup;
  int save_config;
  int reset_config;
};

// What setup shows through the application's UI, filled by the binder:
// the UI context (theme and font atlas, `font_path` the settings' ui.font),
// the recovery dialog over a configuration that did not load (the message
// holds the load's error) and the first-launch dialog over the installation
// set (`from_command_line` for 1993, 1994, 1998: that folder was named on
// the command line). The dialogs answer 1 continue, 2 quit, 0 failure.
struct KsSetupUiServices {
  int (*app_ui_init)(KsAppUi* ui, const char* font_path, char* message, size_t capacity);
  int (*recover)(KsAppUi* ui, char* message, size_t capacity);
  int (*run)(KsAppUi* ui, KsInstallationSet* set, const uint8_t from_command_line[3], char* message, size_t capacity);
};
void KsSetup_SetUiServices(const KsSetupUiServices* services);  // null: none
const KsSetupUiServices* KsSetup_UiServices(void);

// 1 the program may start, 2 the player quit in a dialog, 0 failure with the
// message, KS_SETUP_QUIT_AFTER_FAILURE the player quit the recovery dialog
// of a configuration that did not load (the message holds the load's
// error, which the dialog showed). Without a UI record (or without the UI
// services) every step that needs a dialog fails with the message that
// would have been shown.
enum : int { KS_SETUP_QUIT_AFTER_FAILURE = 3 };
int KsSetup_Run(const KsSetupOptions* options, KsAppUi* ui, char* message, size_t capacity);
void KsSetup_SelectDefaults(KsInstallationSet* set, KsSettings* settings, int only_unset);
int KsSetup_ValidateSelection(KsInstallationSet* set, const KsSettings* settings, char* message, size_t capacity);
int KsSetup_CommitSettings(const KsSettings* settings, int save, char* message, size_t capacity);
// The setup dialog's Continue: the player chose the editions and the music
// there, so the values setup had chosen for the run become the player's and
// are saved with the rest.
int KsSetup_SaveDialogChoice(const KsSettings* settings, char* message, size_t capacity);
const char* KsSetup_InstallationFor(KsEditionId edition);
// Whether the 1998 installation holds the soundtrack's tracks 2, 3 and 7;
// checked (and a missing soundtrack logged) on the first call after setup.
int KsSetup_CdMusicAvailable(void);
void KsSetup_Shutdown(void);

struct KsPilotImportCounts {
  uint64_t copied;
  uint64_t skipped;
  uint64_t failed;
};

// Copies the pilot files that ship with the open installations into the
// user folder, never replacing one the player has.
void KsSetup_ImportPilotPresets(KsInstallationSet* set, const KsSettings* settings, KsPilotImportCounts* out);
