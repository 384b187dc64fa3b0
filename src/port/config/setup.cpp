#include "port/config/setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ostrel/files/vfs.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/storage/installation.h"
#include "port/storage/storage.h"

static const char* const kCategory = "ks.setup";

static KsInstallationSet g_installations;
// -1 until the soundtrack's check has run for the installations open now.
static int g_cdMusicAvailable = -1;
static KsSetupUiServices g_ui;

void KsSetup_SetUiServices(const KsSetupUiServices* services) { g_ui = services ? *services : KsSetupUiServices{}; }

const KsSetupUiServices* KsSetup_UiServices(void) { return &g_ui; }

static void SetMessage(char* message, size_t capacity, const char* text) {
  if (message && capacity) std::snprintf(message, capacity, "%s", text);
}

// Configuration messages name the player's folder by its root, "USER";
// the player needs to know where that is to mend the file.
static void NameUserFolder(char* message, size_t capacity) {
  OstrelVfs* vfs = KsStorage_Vfs();
  if (!message || !capacity || std::strncmp(message, "USER/", 5) != 0 || !vfs) return;
  const char* folder = vfs->roots[OSTREL_VFS_ROOT_USER];
  size_t length = std::strlen(message);
  if (folder[0] && length < capacity)
    std::snprintf(message + length, capacity - length, " (USER is %s)", folder);
}

// With no game folder at all, say how to name one.
// A player without game data is pointed at the demo of the source folder.
static const char kNameTheFolders[] =
    " Name the game folders on the command line: --ks98-data <folder> for Kestra 1998 (--ks93-data and "
    "--ks94-data for the DOS editions), with --save-config to keep them for the next start. Without game data, "
    "tools/run.sh --demo 1998 (or 1994, or 1993) in Vantis's source folder plays a small synthetic installation.";

static KsEditionId EditionOfVersion(const char* version) {
  if (std::strcmp(version, "ks93") == 0) return KS_EDITION_93;
  if (std::strcmp(version, "ks94") == 0) return KS_EDITION_94;
  return KS_EDITION_98;
}

static int IsOpen(KsInstallationSet* set, KsEditionId edition) { return KsInstallation_Get(set, edition) != nullptr; }

static int UserSets(const char* key) { return OstrelConfigFile_Has(KsConfig_UserDocument(), key); }

void KsSetup_SelectDefaults(KsInstallationSet* set, KsSettings* settings, int only_unset) {
  if (!set || !settings) return;
  int has98 = IsOpen(set, KS_EDITION_98), has94 = IsOpen(set, KS_EDITION_94), has93 = IsOpen(set, KS_EDITION_93);
  const char* preferred = has98 ? "ks98" : has94 ? "ks94" : has93 ? "ks93" : nullptr;

  if (preferred && std::strcmp(preferred, "ks93") != 0 && !IsOpen(set, EditionOfVersion(settings->frontend_version)) &&
      !(only_unset && UserSets("frontend.version")))
    std::snprintf(settings->frontend_version, sizeof settings->frontend_version, "%s", preferred);
  if (preferred && !IsOpen(set, EditionOfVersion(settings->flight_version)) &&
      !(only_unset && UserSets("flight.version")))
    std::snprintf(settings->flight_version, sizeof settings->flight_version, "%s", preferred);

  if (only_unset && UserSets("music.arrangement")) return;
  int windows = std::strcmp(settings->music_arrangement, "windows") == 0;
  const char* arrangement = nullptr;
  if (windows && !has98 && has94) arrangement = "gmid";
  if (!windows && !has94 && has98) arrangement = "windows";
  if (arrangement) {
    std::snprintf(settings->music_arrangement, sizeof settings->music_arrangement, "%s", arrangement);
    std::snprintf(settings->music_backend, sizeof settings->music_backend, "%s", "auto");
  }
}

int KsSetup_ValidateSelection(KsInstallationSet* set, const KsSettings* settings, char* message, size_t capacity) {
  if (!settings) {
    SetMessage(message, capacity, "configuration is not loaded");
    return 0;
  }
  KsEditionId frontend = EditionOfVersion(settings->frontend_version);
  KsEditionId inflight =
      std::strcmp(settings->inflight_version, "frontend") == 0 ? frontend : EditionOfVersion(settings->inflight_version);
  struct Need {
    KsEditionId edition;
    const char* part;
  } needs[] = {
      {frontend, "cutscenes and menus"},
      {inflight, "in-flight menus"},
      {EditionOfVersion(settings->flight_version), "flight engine"},
      {std::strcmp(settings->music_arrangement, "windows") == 0 ? KS_EDITION_98 : KS_EDITION_94, "soundtrack"},
  };
  for (const Need& need : needs) {
    if (IsOpen(set, need.edition)) continue;
    if (message && capacity)
      std::snprintf(message, capacity, "Kestra %d is required for the selected %s.", KsGameVersion_Year(need.edition),
                    need.part);
    return 0;
  }
  return 1;
}

// The choices setup makes from the installations found, until the player
// makes them in the setup dialog.
static const char* const kChosenKeys[] = {"frontend.version", "flight.version", "music.arrangement", "music.backend"};

// Writes `settings` into a clone of the user document and commits it:
// saved when `save` is set, or, with `for_run`, as this run's own choices
// (the keys the default choices set are then never saved by themselves).
static int Commit(const KsSettings* settings, int save, int for_run, char* message, size_t capacity) {
  const OstrelConfigFile* user = KsConfig_UserDocument();
  const KsSettings* current = KsConfig_Settings();
  const KsSettings* defaults = KsConfig_DefaultSettings();
  if (!settings || !user || !current || !defaults) {
    if (message && capacity) std::snprintf(message, capacity, "USER/config.yaml: %s", "configuration is not loaded");
    return 0;
  }
  OstrelConfigError err;
  OstrelConfigFile* clone = nullptr;
  if (!OstrelConfigFile_Clone(user, &clone, &err)) return KsSettings_FileError(&err, message, capacity);
  int ok = KsSettings_WriteDocument(clone, settings, current, defaults, message, capacity) &&
           (for_run ? KsConfig_UpdateUserForRun(clone, kChosenKeys, 4, message, capacity)
                    : KsConfig_UpdateUser(clone, save, message, capacity));
  OstrelConfigFile_Destroy(clone);
  return ok;
}

int KsSetup_CommitSettings(const KsSettings* settings, int save, char* message, size_t capacity) {
  return Commit(settings, save, 0, message, capacity);
}

int KsSetup_SaveDialogChoice(const KsSettings* settings, char* message, size_t capacity) {
  KsConfig_AdoptRunValues(kChosenKeys, 4);
  return Commit(settings, 1, 0, message, capacity);
}

const char* KsSetup_InstallationFor(KsEditionId edition) {
  const KsInstallation* record = KsInstallation_Get(&g_installations, edition);
  return record ? record->folder : "";
}

// The check opens the soundtrack's tracks through the audio decoder, which
// loads its libraries (about a hundred): it waits for the first question
// (the flight's music, the audio options, the installation report) rather
// than standing between the start and the first picture.
int KsSetup_CdMusicAvailable(void) {
  if (g_cdMusicAvailable >= 0) return g_cdMusicAvailable;
  const KsInstallation* ks98 = KsInstallation_Get(&g_installations, KS_EDITION_98);
  g_cdMusicAvailable = ks98 ? KsInstallation_CdMusicAvailable(ks98) : 0;
  if (ks98 && !g_cdMusicAvailable)
    Ostrel_LogWarn(kCategory, "In-flight CD music is unavailable: MUSIC tracks 2, 3 and 7 are required.");
  return g_cdMusicAvailable;
}

void KsSetup_Shutdown(void) {
  KsStorage_BindInstallations(nullptr, nullptr, nullptr);
  KsInstallation_CloseSet(&g_installations);
  g_cdMusicAvailable = -1;
}

static OstrelVfs* VfsOf(KsEditionId edition) {
  const KsInstallation* record = KsInstallation_Get(&g_installations, edition);
  return record ? record->vfs : nullptr;
}

static int SelectionDiffers(const KsSettings* a, const KsSettings* b) {
  return std::strcmp(a->frontend_version, b->frontend_version) != 0 ||
         std::strcmp(a->flight_version, b->flight_version) != 0 ||
         std::strcmp(a->music_arrangement, b->music_arrangement) != 0 ||
         std::strcmp(a->music_backend, b->music_backend) != 0;
}

int KsSetup_Run(const KsSetupOptions* options, KsAppUi* ui, char* message, size_t capacity) {
  static const KsSetupOptions kNoOptions = {};
  if (!options) options = &kNoOptions;
  if (message && capacity) message[0] = '\0';
  KsSetup_Shutdown();

  // The dialogs need the UI context and the UI services; without either the
  // run is headless.
  int with_ui = ui && g_ui.app_ui_init && g_ui.recover && g_ui.run;

  // 1. The configuration, or recovery from a broken one.
  int recovered = 0;
  if (!KsConfig_Load(KsStorage_Vfs(), message, capacity)) {
    NameUserFolder(message, capacity);
    if (!KsConfig_CanReplace()) return 0;
    if (!options->reset_config) {
      // The player's file is never replaced without the player's word:
      // headless the run ends with the reason; with a UI the recovery
      // dialog offers the reset.
      if (!with_ui) return 0;
      char load_error[1024];
      std::snprintf(load_error, sizeof load_error, "%s", message ? message : "");
      const KsSettings* defaults = KsConfig_DefaultSettings();
      if (!defaults || !g_ui.app_ui_init(ui, defaults->ui_font, message, capacity)) return 0;
      if (message && capacity) std::snprintf(message, capacity, "%s", load_error);
      int result = g_ui.recover(ui, message, capacity);
      // Quitting here leaves the start-up failed (the settings never
      // loaded): the caller ends with exit code 1 and logs why, unlike a
      // quit of the first-launch dialog, where nothing had failed.
      if (result == 2) {
        if (message && capacity) std::snprintf(message, capacity, "%s", load_error);
        return KS_SETUP_QUIT_AFTER_FAILURE;
      }
      if (result != 1) return result;
      recovered = 1;
    }
  }
  if (options->reset_config) {
    if (!KsConfig_Replace(message, capacity)) return 0;
    if (message && capacity) message[0] = '\0';
  }
  if (with_ui && !recovered && !g_ui.app_ui_init(ui, KsConfig_Settings()->ui_font, message, capacity)) return 0;

  // 2. The installations, 1993, 1994, 1998.
  const KsSettings* settings = KsConfig_Settings();
  struct Source {
    KsEditionId edition;
    int year;
    const char* command_line;
    const char* configured;
  } sources[] = {
      {KS_EDITION_93, 93, options->ks93_data, settings->installation_ks93},
      {KS_EDITION_94, 94, options->ks94_data, settings->installation_ks94},
      {KS_EDITION_98, 98, options->ks98_data, settings->installation_ks98},
  };
  int configured_invalid = 0;
  for (const Source& source : sources) {
    const char* folder = source.command_line ? source.command_line : source.configured;
    if (!folder || !*folder) continue;
    KsInstallation* record = &g_installations.records[source.edition == KS_EDITION_93 ? 0 : source.edition == KS_EDITION_94 ? 1 : 2];
    char failure[1024] = "";
    if (KsInstallation_Open(record, source.edition, folder, failure, sizeof failure)) continue;
    SetMessage(message, capacity, failure);
    Ostrel_LogWarn(kCategory, "KS%d installation is invalid: %s", source.year, failure);
    if (source.command_line) return 0;
    configured_invalid = 1;
  }

  // 3. Choices that need an installation that is not there follow the
  // installations, where the player did not choose otherwise.
  KsSettings* adjusted = new (std::nothrow) KsSettings(*settings);
  if (!adjusted) {
    SetMessage(message, capacity, "could not allocate settings");
    return 0;
  }
  KsSetup_SelectDefaults(&g_installations, adjusted, 1);
  int ok = 1;
  // They are this run's: the player did not choose them, so no later save
  // writes them into config.yaml (the 1994 demo's file gained the MIDI
  // arrangement when the player's first change was saved).
  if (SelectionDiffers(adjusted, settings)) ok = Commit(adjusted, 0, 1, message, capacity);
  delete adjusted;
  if (!ok) return 0;
  settings = KsConfig_Settings();

  int valid = KsSetup_ValidateSelection(&g_installations, settings, message, capacity);
  int dialog_ran = 0;
  if ((options->setup || configured_invalid || !valid) && with_ui) {
    // Before the player has named any folder there is nothing selected yet
    // that could be missing: the dialog opens without a message.
    if (!valid && !configured_invalid && !IsOpen(&g_installations, KS_EDITION_93) &&
        !IsOpen(&g_installations, KS_EDITION_94) && !IsOpen(&g_installations, KS_EDITION_98) && message && capacity)
      message[0] = '\0';
    const uint8_t from_command_line[3] = {(uint8_t)(options->ks93_data != nullptr),
                                          (uint8_t)(options->ks94_data != nullptr),
                                          (uint8_t)(options->ks98_data != nullptr)};
    int result = g_ui.run(ui, &g_installations, from_command_line, message, capacity);
    if (result != 1) return result;
    dialog_ran = 1;
    settings = KsConfig_Settings();
  } else if (options->setup || configured_invalid || !valid) {
    // Headless, a start without any game folder says which options name them.
    int none_open = !IsOpen(&g_installations, KS_EDITION_93) && !IsOpen(&g_installations, KS_EDITION_94) &&
                    !IsOpen(&g_installations, KS_EDITION_98);
    if (message && capacity && !message[0])
      SetMessage(message, capacity,
                 none_open ? "The setup dialog is not available."
                           : "The setup dialog is not available; name the game folders on the command line.");
    size_t length = message && capacity ? std::strlen(message) : 0;
    if (message && none_open && length < capacity) std::snprintf(message + length, capacity - length, "%s", kNameTheFolders);
    return 0;
  }

  // 4. Storage serves the installations from here on.
  KsStorage_BindInstallations(VfsOf(KS_EDITION_93), VfsOf(KS_EDITION_94), VfsOf(KS_EDITION_98));
  g_cdMusicAvailable = -1;  // checked when first asked (KsSetup_CdMusicAvailable)

  if (options->save_config &&
      !KsConfig_SetInstallations(KsSetup_InstallationFor(KS_EDITION_93), KsSetup_InstallationFor(KS_EDITION_94),
                                 KsSetup_InstallationFor(KS_EDITION_98), nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                                 message, capacity))
    return 0;

  // The display mode follows the settings whenever there is a window.
  if (g_ostrel.initialised && !Ostrel_SetFullscreen(settings->window_mode == 1)) {
    SetMessage(message, capacity, "Could not change the display mode.");
    return 0;
  }

  static const char* const kValidated[3] = {"Validated KS93 installation: %s", "Validated KS94 installation: %s",
                                            "Validated KS98 installation: %s"};
  const KsEditionId order[3] = {KS_EDITION_93, KS_EDITION_94, KS_EDITION_98};
  for (int i = 0; i < 3; i++)
    if (IsOpen(&g_installations, order[i])) Ostrel_LogInfo(kCategory, kValidated[i], KsSetup_InstallationFor(order[i]));
  if (dialog_ran) KsSetup_ImportPilotPresets(&g_installations, settings, nullptr);

  if (message && capacity) message[0] = '\0';
  return 1;
}

// ---------------------------------------------------------------------------
// Pilot presets

namespace {
struct PresetWalk {
  OstrelVfs* source;
  const char* folder;
  const char* subfolder;
  KsPilotImportCounts* counts;
};
}  // namespace

static int PresetNameValid(const char* name) {
  if (std::strchr(name, '/') || std::strchr(name, '\\')) return 0;
  const char* dot = std::strrchr(name, '.');
  if (!dot || dot == name || dot - name > 8) return 0;
  return SDL_strcasecmp(dot, ".plt") == 0;
}

static int ImportPreset(void* user, const OstrelVfsGlobEntry* entry) {
  PresetWalk* walk = (PresetWalk*)user;
  uint64_t size = entry->size;
  if (entry->is_directory || !(size == 1705 || size == 1706 || size == 3410 || size == 3412) ||
      !PresetNameValid(entry->name)) {
    walk->counts->skipped++;
    return 1;
  }
  char target[64];
  std::snprintf(target, sizeof target, "%s", entry->name);
  for (char* c = target; *c; c++)
    if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');
  OstrelVfs* user_vfs = KsStorage_Vfs();
  if (KsStorage_ProbeVfs(user_vfs, 1, target) != 0) {
    walk->counts->skipped++;
    return 1;
  }
  char path[64];
  int length = std::snprintf(path, sizeof path, "%s/%s", walk->subfolder, entry->name);
  void* data = nullptr;
  size_t read = 0;
  if (length < 0 || length >= (int)sizeof path ||
      !OstrelVfs_ReadAll(walk->source, 0, path, 3412, &data, &read) || read != size) {
    std::free(data);
    Ostrel_LogWarn(kCategory, "could not read pilot preset %s from %s", path, walk->folder);
    walk->counts->failed++;
    return 1;
  }
  int ok = OstrelVfs_WriteAllAtomic(user_vfs, 1, target, data, read);
  std::free(data);
  if (ok) {
    walk->counts->copied++;
  } else {
    Ostrel_LogWarn(kCategory, "could not import pilot preset %s from %s", path, walk->folder);
    walk->counts->failed++;
  }
  return 1;
}

static void ImportFrom(const KsInstallation* record, KsPilotImportCounts* counts) {
  OstrelVfs* source = nullptr;
  OstrelVfs* temporary = nullptr;
  SDL_PathInfo info = {};
  if (SDL_GetPathInfo(record->folder, &info) && info.type == SDL_PATHTYPE_FILE) {
    source = record->vfs;  // a disc image: read it through the installation itself
  } else {
    OstrelVfsDesc desc = {"Fernhollow", "Vantis", record->folder, nullptr, nullptr, nullptr};
    temporary = OstrelVfs_Create(&desc);
    OstrelVfsStat stat = {};
    if (temporary && OstrelVfs_SetRootOptions(temporary, 0, OSTREL_VFS_OPTION_CASE_INSENSITIVE) &&
        OstrelVfs_Stat(temporary, 0, ".", &stat) && stat.is_directory)
      source = temporary;
  }
  if (!source) {
    Ostrel_LogWarn(kCategory, "could not inspect pilot presets in %s", record->folder);
    counts->failed++;
    if (temporary) OstrelVfs_Destroy(temporary);
    return;
  }
  static const char* const kSubfolders[2] = {"SUPPORT", "."};
  for (const char* subfolder : kSubfolders) {
    OstrelVfsStat stat = {};
    if (!OstrelVfs_Stat(source, 0, subfolder, &stat) || !stat.is_directory) continue;
    PresetWalk walk = {source, record->folder, subfolder, counts};
    if (!OstrelVfs_Glob(source, 0, subfolder, "*.plt", OSTREL_VFS_GLOB_FILES | OSTREL_VFS_GLOB_CASE_INSENSITIVE,
                        ImportPreset, &walk)) {
      Ostrel_LogWarn(kCategory, "could not enumerate pilot presets in %s/%s", record->folder, subfolder);
      counts->failed++;
    }
  }
  if (temporary) OstrelVfs_Destroy(temporary);
}

void KsSetup_ImportPilotPresets(KsInstallationSet* set, const KsSettings* settings, KsPilotImportCounts* out) {
  KsPilotImportCounts counts = {0, 0, 0};
  KsEditionId first = settings && std::strcmp(settings->frontend_version, "ks94") == 0 ? KS_EDITION_94 : KS_EDITION_98;
  KsEditionId order[3] = {first, first == KS_EDITION_94 ? KS_EDITION_98 : KS_EDITION_94, KS_EDITION_93};
  for (KsEditionId edition : order) {
    const KsInstallation* record = KsInstallation_Get(set, edition);
    if (record) ImportFrom(record, &counts);
  }
  Ostrel_LogInfo(kCategory, "pilot preset import: %zu copied, %zu skipped, %zu failed", (size_t)counts.copied,
                 (size_t)counts.skipped, (size_t)counts.failed);
  if (out) *out = counts;
}
