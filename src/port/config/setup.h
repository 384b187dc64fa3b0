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

// 1 the program may start, 2 the player quit in a dialog, 0 failure with the
// message. Without a UI record every step that needs a dialog fails with
// the message that would have been shown.
int KsSetup_Run(const KsSetupOptions* options, KsAppUi* ui, char* message, size_t capacity);
void KsSetup_SelectDefaults(KsInstallationSet* set, KsSettings* settings, int only_unset);
int KsSetup_ValidateSelection(KsInstallationSet* set, const KsSettings* settings, char* message, size_t capacity);
int KsSetup_CommitSettings(const KsSettings* settings, int save, char* message, size_t capacity);
const char* KsSetup_InstallationFor(KsEditionId edition);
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
