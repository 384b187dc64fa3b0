/*
 * Keeps the shipped configuration and the player's overrides as separate documents and turns the
 * two into one parsed settings record. A load or a change runs the same path: Build makes renamed,
 * merged and parsed results off to the side, and MakeCurrent swaps them in only once the build,
 * and the save if one was asked for, has succeeded. The writers work on a clone of the user
 * document, so a failed change leaves the one in use as it was. KsConfig_Load must have accepted
 * the shipped defaults before an update or a reset can work. The documents live in file statics
 * that KsConfig_Shutdown releases.
 */
#include "port/config/config.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ostrel/config/config_edit.h"
#include "ostrel/config/scene_settings.h"
#include "ostrel/files/vfs.h"
#include "ostrel/platform/log.h"
#include "port/bindings/keyboard_config.h"
#include "port/storage/storage.h"

static const char* const kCategory = "ks.config";

// Borrowed from the caller of KsConfig_Load: KsConfig_Shutdown clears the pointer without
// releasing the file system.
static OstrelVfs* g_configVfs = nullptr;
static OstrelConfigFile* g_defaults = nullptr;
// Replaced together with g_resolved by MakeCurrent, so pointers handed out earlier end with the
// next successful update.
static OstrelConfigFile* g_user = nullptr;
static OstrelConfigFile* g_resolved = nullptr;
// The user document as the file held it at the last load or save: the base
// against which a save tells the player's edits on disk from the program's.
static OstrelConfigFile* g_saved = nullptr;
// Meaningful only while g_resolved is set, which is why KsConfig_Settings tests that pointer
// first.
static KsSettings g_settings;
static KsSettings g_defaultSettings;
// Values the program chose for this run alone (setup's choices that follow
// the installations, such as the MIDI music where the 1998 installation is
// missing): the user document in use holds them, but no save writes them
// to the file while they keep that value. The file holds only what the
// player changed.
struct RunOnlyValue {
  char key[48];
  char value[64];
};
// At most 8 entries, one per key; the first g_runOnlyCount are in use, in no particular order.
static RunOnlyValue g_runOnly[8];
static int g_runOnlyCount = 0;
// Kept from the load so that later rebuilds parse with the same scene values without reading the
// scene file again.
static KsSceneDefaults g_sceneDefaults;
static uint32_t g_generation = 0;

// Returns 0 so that a failing function can write its text and return in one statement. The format
// must take exactly one string, since `text` is the only argument passed.
static int Message(char* message, size_t capacity, const char* format, const char* text) {
  if (message && capacity) std::snprintf(message, capacity, format, text);
  return 0;
}

static int NotLoaded(char* message, size_t capacity) {
  return Message(message, capacity, "USER/config.yaml: %s", "configuration is not loaded");
}

// Runs before anything else reads a document. The version must be an integer node: a quoted "1" is
// refused as well as a missing one, because the type is tested along with the value.
static int CheckVersion(const OstrelConfigFile* doc, char* message, size_t capacity) {
  const OstrelConfigNodeType type = OstrelConfigNode_Type(OstrelConfigFile_Root(doc));
  if (type == OSTREL_CONFIG_NULL)
    return KsSettings_NodeError(doc, "", "expected a configuration mapping; the file holds no settings (it needs at "
                                         "least the line \"version: 1\")",
                                message, capacity);
  if (type != OSTREL_CONFIG_MAP)
    return KsSettings_NodeError(doc, "", "expected a configuration mapping", message, capacity);
  const OstrelConfigNode* version = OstrelConfigFile_GetNode(doc, "version");
  if (OstrelConfigNode_Type(version) != OSTREL_CONFIG_INT || OstrelConfigNode_Int(version, 0) != 1)
    return KsSettings_NodeError(doc, "version", "unsupported configuration version; expected 1", message, capacity);
  return 1;
}

namespace {
// Owns whatever a build has made so far, so Build can return at any step and the destructor
// releases the partial results.
struct BuildResult {
  OstrelConfigFile* user = nullptr;
  OstrelConfigFile* merged = nullptr;
  KsSettings* settings = nullptr;
  ~BuildResult() {
    OstrelConfigFile_Destroy(user);
    OstrelConfigFile_Destroy(merged);
    delete settings;
  }
};

struct LegacyRename {
  const char* old_key;
  const char* new_key;
};
// Applied in order to the user's copy on each build, so the rest of the program sees only the new
// names.
const LegacyRename kLegacyRenames[] = {
    {"paths.game_data", "paths.installations.ks98"},
    {"music.data", "paths.installations.ks94"},
};
}  // namespace

// Takes a clone because the argument belongs to someone else: the load passes a document that
// MakeCurrent takes over next, and a save passes one it destroys right after.
static void RememberSaved(const OstrelConfigFile* user) {
  OstrelConfigFile* copy = nullptr;
  OstrelConfigError err;
  // Without a copy the next save merges against the document in use.
  if (!OstrelConfigFile_Clone(user, &copy, &err)) copy = nullptr;
  OstrelConfigFile_Destroy(g_saved);
  g_saved = copy;
}

// Makes a successful build the current configuration, taking over its documents.
static void MakeCurrent(BuildResult* built) {
  // The old documents go first, so the build must no longer read from them at this point.
  OstrelConfigFile_Destroy(g_user);
  OstrelConfigFile_Destroy(g_resolved);
  g_user = built->user;
  g_resolved = built->merged;
  // Ownership has moved to the globals; without clearing these, the destructor of BuildResult
  // would release the documents now in use.
  built->user = built->merged = nullptr;
  // Copied by value into the static record, so the address that KsConfig_Settings returns stays
  // the same while its contents change.
  g_settings = *built->settings;
  g_generation++;
}

// Produces the three parts of a configuration without touching the globals: the user document with
// old keys renamed, that document laid over the defaults, and the settings parsed from the result.
// Returns 0 with a message at the first step that fails.
static int Build(const OstrelConfigFile* defaults, const OstrelConfigFile* user, const KsSceneDefaults* scene,
                 BuildResult* out, char* message, size_t capacity) {
  if (!CheckVersion(user, message, capacity)) return 0;
  OstrelConfigError err;
  OstrelConfigFile* empty = nullptr;
  if (!OstrelConfigFile_CreateMap(1, "config.yaml", &empty, &err)) return KsSettings_FileError(&err, message, capacity);
  // Laying the user document over an empty map gives a document of its own, so the renames and
  // removals below leave the caller's untouched.
  int ok = OstrelConfigFile_Overlay(empty, user, &out->user, &err);
  OstrelConfigFile_Destroy(empty);
  if (!ok) return KsSettings_FileError(&err, message, capacity);
  OstrelConfigFile* copy = out->user;

  for (const LegacyRename& rename : kLegacyRenames) {
    const OstrelConfigNode* old_value = OstrelConfigFile_GetNode(copy, rename.old_key);
    if (!old_value) continue;
    const char* text = OstrelConfigNode_String(old_value, nullptr);
    if (!text) return KsSettings_NodeError(copy, rename.old_key, "expected an installation path string", message, capacity);
    // Where both names are present the new one wins and the old value is dropped. With
    // paths.game_data "A" and paths.installations.ks98 "B", the result holds only "B" under the
    // new name.
    if (!OstrelConfigFile_Has(copy, rename.new_key)) {
      // The text belongs to the document about to be changed, so it is copied out before SetString
      // alters that document.
      char path[1024];
      std::snprintf(path, sizeof path, "%s", text);
      if (!OstrelConfigFile_SetString(copy, rename.new_key, path, &err)) return KsSettings_FileError(&err, message, capacity);
    }
    if (!OstrelConfigFile_Remove(copy, rename.old_key, &err)) return KsSettings_FileError(&err, message, capacity);
  }
  // Dropped without a warning, unlike the gamepad defaults below, which are reported in the log.
  if (OstrelConfigFile_Has(copy, "render.mode") && !OstrelConfigFile_Remove(copy, "render.mode", &err))
    return KsSettings_FileError(&err, message, capacity);
  // Removed before the overlay, so the merged document keeps the shipped value whatever the user
  // file says.
  if (OstrelConfigFile_Has(copy, "input.gamepad_defaults")) {
    Ostrel_LogWarn(kCategory, "Ignoring shipped-only input.gamepad_defaults override");
    if (!OstrelConfigFile_Remove(copy, "input.gamepad_defaults", &err)) return KsSettings_FileError(&err, message, capacity);
  }

  // The user's copy lies on top, so its values win and the defaults fill in what it does not set.
  if (!OstrelConfigFile_Overlay(defaults, copy, &out->merged, &err)) return KsSettings_FileError(&err, message, capacity);

  KsKeyboardMapping* keyboard = new (std::nothrow) KsKeyboardMapping();
  if (!keyboard) return Message(message, capacity, "USER/config.yaml: %s", "keyboard serialization allocation failed");
  char reader[512];
  const OstrelConfigNode* at = nullptr;
  // The shipped bindings are read first because Resolve starts from them when it works out the
  // user's keyboard section.
  ok = KsKeyboardConfig_Read(defaults, keyboard, reader, sizeof reader, &at);
  if (!ok) {
    // The error position falls back to the root of the document being read, here the defaults and
    // below the user's copy, so the message points into the right file.
    KsSettings_NodeErrorAt(at ? at : OstrelConfigFile_Root(defaults), "input.keyboard", reader, message, capacity);
  } else if (!KsKeyboardConfig_Resolve(keyboard, copy, out->merged, reader, sizeof reader, &at)) {
    KsSettings_NodeErrorAt(at ? at : OstrelConfigFile_Root(copy), "input.keyboard", reader, message, capacity);
    ok = 0;
  }
  delete keyboard;
  if (!ok) return 0;

  out->settings = new (std::nothrow) KsSettings();
  if (!out->settings) return Message(message, capacity, "USER/config.yaml: %s", "could not allocate settings");
  // On a parse failure the record stays in `out` and goes with the BuildResult.
  return KsSettings_Parse(out->merged, scene, out->settings, message, capacity);
}

// The parsed values go to `out`; the document is needed only during the parse and is released on
// success and failure alike.
static int LoadSceneDefaults(OstrelVfs* vfs, KsSceneDefaults* out, char* message, size_t capacity) {
  OstrelConfigError err;
  OstrelConfigFile* doc = nullptr;
  if (!OstrelConfigFile_LoadYamlEx(vfs, 3, "ostrel/scene3d_defaults.yaml", &doc, &err))
    return KsSettings_FileError(&err, message, capacity);
  int ok = OstrelSceneSettings_Load(OstrelConfigFile_Root(doc), &out->ssao, &out->shadows, &out->tonemap, &err);
  OstrelConfigFile_Destroy(doc);
  return ok ? 1 : KsSettings_FileError(&err, message, capacity);
}

// Returns 1 only when both the shipped and the user document are good. A 0 caused by the user file
// still leaves defaults in place, so KsConfig_CanReplace answers yes and a reset can follow; a 0
// caused by the scene file or the shipped document keeps nothing from this call.
int KsConfig_Load(OstrelVfs* vfs, char* message, size_t capacity) {
  // Marks left from an earlier load would otherwise hold back values that the newly read file may
  // contain.
  g_runOnlyCount = 0;
  KsSceneDefaults scene = {};
  if (!LoadSceneDefaults(vfs, &scene, message, capacity)) return 0;

  OstrelConfigError err;
  OstrelConfigFile* defaults = nullptr;
  if (!OstrelConfigFile_LoadYamlEx(vfs, 3, "config.yaml", &defaults, &err))
    return KsSettings_FileError(&err, message, capacity);
  KsSettings* default_settings = new (std::nothrow) KsSettings();
  // The order of the tests matters: the allocation is checked before the parse writes through the
  // pointer.
  if (!default_settings || !CheckVersion(defaults, message, capacity) ||
      !KsSettings_Parse(defaults, &scene, default_settings, message, capacity)) {
    if (!default_settings) Message(message, capacity, "RESOURCE/config.yaml: %s", "could not allocate settings");
    delete default_settings;
    OstrelConfigFile_Destroy(defaults);
    return 0;
  }

  // The shipped document is valid from here on; keep it when nothing was
  // kept yet so that a broken user file can be replaced.
  auto keep_defaults = [&]() {
    // Takes over `defaults` and clears the local, so the cleanup at the end of the function does
    // not release the kept document.
    OstrelConfigFile_Destroy(g_defaults);
    g_defaults = defaults;
    defaults = nullptr;
    g_defaultSettings = *default_settings;
    g_sceneDefaults = scene;
    g_configVfs = vfs;
  };

  int ok = 0;
  OstrelConfigFile* user = nullptr;
  // The probe has three outcomes: negative when the file cannot be inspected, positive when it
  // exists, 0 when it does not. A missing file is not an error: a map holding only version 1
  // stands in for it, in memory, and nothing is written here.
  int probe = KsStorage_ProbeVfs(vfs, 1, "config.yaml");
  if (probe < 0) {
    Message(message, capacity, "USER/config.yaml: %s", "cannot inspect configuration; file preserved");
  } else if (probe > 0 && !OstrelConfigFile_LoadYamlEx(vfs, 1, "config.yaml", &user, &err)) {
    KsSettings_FileError(&err, message, capacity);
  } else if (probe == 0 && (!OstrelConfigFile_CreateMap(1, "config.yaml", &user, &err) ||
                            !OstrelConfigFile_SetInt(user, "version", 1, &err))) {
    KsSettings_FileError(&err, message, capacity);
  } else {
    BuildResult built;
    if (Build(defaults, user, &scene, &built, message, capacity)) {
      KsSettings_WarnUnknownKeys(user, defaults);
      keep_defaults();
      // Must come before MakeCurrent, which takes the document and leaves built.user null.
      RememberSaved(built.user);
      MakeCurrent(&built);
      ok = 1;
    }
  }
  // With defaults from an earlier load still held, a failed reload keeps that whole earlier
  // configuration; the new defaults are taken only when there were none.
  if (!ok && !g_defaults) keep_defaults();
  OstrelConfigFile_Destroy(user);
  OstrelConfigFile_Destroy(defaults);
  delete default_settings;
  return ok;
}

namespace {
enum SaveMode : int {
  kNoSave = 0,
  // Merged with the file as it is now, then written only where it differs.
  kSaveKeeping = 1,
  // Written whole (a reset); the caller has kept the old file aside.
  kSaveFresh = 2,
};
}  // namespace

// The player may have edited config.yaml since it was loaded: the file as it
// is now, with the changes that lead from the loaded document to the new one
// on top. Null when there is no file or it cannot be merged; the new
// document alone is used then.
static OstrelConfigFile* MergeWithFile(const OstrelConfigFile* user) {
  // The base tells who changed what. With a volume of 8 in the base, 10 in the file and 8 in
  // `user`, the player's 10 stays; with 12 in `user`, the program's 12 is saved.
  const OstrelConfigFile* base = g_saved ? g_saved : g_user;
  // Covers a file that is absent (0) as well as one that cannot be inspected (negative).
  if (!base || KsStorage_ProbeVfs(g_configVfs, 1, "config.yaml") <= 0) return nullptr;
  OstrelConfigError err;
  OstrelConfigFile* on_disk = nullptr;
  if (!OstrelConfigFile_LoadYamlEx(g_configVfs, 1, "config.yaml", &on_disk, &err)) {
    Ostrel_LogWarn(kCategory, "USER/config.yaml:%d:%d: %s; your changes are saved over it", err.line, err.column,
                   err.message);
    return nullptr;
  }
  OstrelConfigFile* merged = nullptr;
  if (!OstrelConfigFile_Merge(base, on_disk, user, &merged, &err)) {
    Ostrel_LogWarn(kCategory, "USER/config.yaml: the file changed in a way that cannot be merged; your changes are "
                              "saved over it");
    merged = nullptr;
  }
  OstrelConfigFile_Destroy(on_disk);
  return merged;
}

// The document a save writes: `user` without the values kept for this run
// alone. Null when it cannot be made.
static OstrelConfigFile* WithoutRunOnly(const OstrelConfigFile* user, OstrelConfigError* err) {
  OstrelConfigFile* written = nullptr;
  if (!OstrelConfigFile_Clone(user, &written, err)) return nullptr;
  for (int i = 0; i < g_runOnlyCount; ++i) {
    // The texts are compared, not just the key: if the run chose "A" and the document now holds
    // "B", the key stays and "B" is written.
    const char* value = OstrelConfigFile_GetString(written, g_runOnly[i].key, nullptr);
    if (value && std::strcmp(value, g_runOnly[i].value) == 0 &&
        !OstrelConfigFile_Remove(written, g_runOnly[i].key, err)) {
      OstrelConfigFile_Destroy(written);
      return nullptr;
    }
  }
  return written;
}

// Order is what protects the player's data: build and validate first, then write, then swap. A
// failure before the write leaves file and settings alone, and a failed write leaves the settings
// in force as they were.
static int UpdateUser(const OstrelConfigFile* user, int mode, char* message, size_t capacity) {
  if (!g_defaults || !g_configVfs)
    return Message(message, capacity, "USER/config.yaml: %s", "valid shipped defaults are required");
  if (!user) return NotLoaded(message, capacity);
  BuildResult with_file;
  BuildResult alone;
  BuildResult* built = &alone;
  OstrelConfigFile* merged = mode == kSaveKeeping ? MergeWithFile(user) : nullptr;
  if (merged) {
    // A separate buffer, because failing to validate the merged file is only logged; the caller's
    // message is meant for errors that end the update.
    char merge_message[1024] = "";
    if (Build(g_defaults, merged, &g_sceneDefaults, &with_file, merge_message, sizeof merge_message)) {
      built = &with_file;
    } else {
      // An edit on disk that does not validate is not taken over.
      Ostrel_LogWarn(kCategory, "%s; saving your changes over the edited file", merge_message);
    }
    OstrelConfigFile_Destroy(merged);
  }
  // Built only when there was no usable merge, so a successful merged build is not done twice. A
  // failure here is final, since the caller's own document does not validate.
  if (built == &alone && !Build(g_defaults, user, &g_sceneDefaults, &alone, message, capacity)) return 0;
  if (mode != kNoSave) {
    OstrelConfigError err;
    // Only the written copy loses the values of this run; built->user still holds them and becomes
    // the document in use below.
    OstrelConfigFile* written = WithoutRunOnly(built->user, &err);
    if (!written) return KsSettings_FileError(&err, message, capacity);
    // Stays UNCHANGED on a fresh save, which does not report an outcome, so the warning below can
    // only follow a keeping save.
    int outcome = OSTREL_CONFIG_SAVE_UNCHANGED;
    int ok = mode == kSaveFresh ? OstrelConfigFile_SaveYaml(g_configVfs, written, &err)
                                : OstrelConfigFile_SaveYamlKeeping(g_configVfs, written, &outcome, &err);
    // What was written becomes the new merge base, without the values of this run, because the
    // file does not hold them either.
    if (ok) RememberSaved(written);
    OstrelConfigFile_Destroy(written);
    if (!ok) return KsSettings_FileError(&err, message, capacity);
    if (outcome == OSTREL_CONFIG_SAVE_REWRITTEN)
      Ostrel_LogWarn(kCategory, "USER/config.yaml was written anew; the previous file is kept as config.yaml.bak");
  }
  MakeCurrent(built);
  return 1;
}

int KsConfig_UpdateUser(const OstrelConfigFile* user, int save, char* message, size_t capacity) {
  return UpdateUser(user, save ? kSaveKeeping : kNoSave, message, capacity);
}

int KsConfig_UpdateUserForRun(const OstrelConfigFile* user, const char* const* keys, int count, char* message,
                              size_t capacity) {
  // Read before the update, because MakeCurrent destroys this document and puts the new one in its
  // place.
  const OstrelConfigFile* before = g_user;
  RunOnlyValue chosen[8];
  int n = 0;
  for (int i = 0; i < count && n < (int)(sizeof chosen / sizeof chosen[0]); ++i) {
    const char* value = OstrelConfigFile_GetString(user, keys[i], nullptr);
    // A key that the document in use already sets is not marked, so a value already there goes on
    // being saved as before.
    if (!value || (before && OstrelConfigFile_Has(before, keys[i]))) continue;
    // A shortened copy would never match in WithoutRunOnly, so a key over 47 characters or a value
    // over 63 is left unmarked and is saved like other values.
    if (std::strlen(keys[i]) >= sizeof chosen[n].key || std::strlen(value) >= sizeof chosen[n].value) continue;
    std::snprintf(chosen[n].key, sizeof chosen[n].key, "%s", keys[i]);
    std::snprintf(chosen[n].value, sizeof chosen[n].value, "%s", value);
    ++n;
  }
  // The marks are recorded only after the update succeeds; a rejected document leaves the list as
  // it was.
  if (!UpdateUser(user, kNoSave, message, capacity)) return 0;
  for (int i = 0; i < n; ++i) {
    // Looks for the key's existing entry and reuses it. When there is none, slot ends at
    // g_runOnlyCount, the first free place, and the count grows by one; at 8 the list is full and
    // the loop stops.
    int slot = 0;
    while (slot < g_runOnlyCount && std::strcmp(g_runOnly[slot].key, chosen[i].key) != 0) ++slot;
    if (slot == (int)(sizeof g_runOnly / sizeof g_runOnly[0])) break;
    g_runOnly[slot] = chosen[i];
    if (slot == g_runOnlyCount) ++g_runOnlyCount;
  }
  return 1;
}

// Only lifts the marks; the file changes at the next save. Keys that carry no mark are passed
// over.
void KsConfig_AdoptRunValues(const char* const* keys, int count) {
  for (int i = 0; i < count; ++i) {
    for (int slot = 0; slot < g_runOnlyCount; ++slot) {
      if (std::strcmp(g_runOnly[slot].key, keys[i]) != 0) continue;
      // The last entry fills the gap. Removing slot 0 of 3 moves entry 2 there and leaves a count
      // of 2.
      g_runOnly[slot] = g_runOnly[--g_runOnlyCount];
      break;
    }
  }
}

// The game folders of the file on disk when it loads, else of the user
// document in use; the old key names count too.
static void CopyFolders(OstrelConfigFile* doc) {
  OstrelConfigFile* on_disk = nullptr;
  OstrelConfigError err;
  const OstrelConfigFile* source = g_user;
  if (g_configVfs && KsStorage_ProbeVfs(g_configVfs, 1, "config.yaml") > 0 &&
      OstrelConfigFile_LoadYamlEx(g_configVfs, 1, "config.yaml", &on_disk, &err))
    source = on_disk;
  // The current names come before the old ones. Since a key already present in `doc` is not
  // overwritten, an old name counts only where its current name gave no folder.
  static const LegacyRename kFolders[] = {
      {"paths.installations.ks93", "paths.installations.ks93"},
      {"paths.installations.ks94", "paths.installations.ks94"},
      {"paths.installations.ks98", "paths.installations.ks98"},
      {"paths.game_data", "paths.installations.ks98"},
      {"music.data", "paths.installations.ks94"},
  };
  for (const LegacyRename& folder : kFolders) {
    const char* text = OstrelConfigFile_GetString(source, folder.old_key, nullptr);
    if (text && *text && !OstrelConfigFile_Has(doc, folder.new_key))
      OstrelConfigFile_SetString(doc, folder.new_key, text, &err);
  }
  // Released after the loop, because `text` points into this document while the folders are
  // copied.
  OstrelConfigFile_Destroy(on_disk);
}

// Starts from a document with nothing but the version, so settings fall back to the defaults. It
// calls itself at most once, with keep_folders 0, when the attempt with folders fails.
static int Reset(int keep_folders, char* message, size_t capacity) {
  OstrelConfigError err;
  OstrelConfigFile* doc = nullptr;
  if (!OstrelConfigFile_CreateMap(1, "config.yaml", &doc, &err) || !OstrelConfigFile_SetInt(doc, "version", 1, &err)) {
    OstrelConfigFile_Destroy(doc);
    return KsSettings_FileError(&err, message, capacity);
  }
  if (keep_folders) CopyFolders(doc);
  // The old file goes aside first: a reset never costs the player it.
  if (g_configVfs && !OstrelConfigFile_KeepBackup(g_configVfs, 1, "config.yaml")) {
    OstrelConfigFile_Destroy(doc);
    return Message(message, capacity, "USER/config.yaml: %s", "could not keep a copy as config.yaml.bak");
  }
  int ok = UpdateUser(doc, kSaveFresh, message, capacity);
  OstrelConfigFile_Destroy(doc);
  // Folders that no longer validate are dropped rather than blocking the reset.
  return ok || !keep_folders ? ok : Reset(0, message, capacity);
}

int KsConfig_Replace(char* message, size_t capacity) { return Reset(0, message, capacity); }

int KsConfig_ReplaceKeepingFolders(char* message, size_t capacity) { return Reset(1, message, capacity); }

// Also brings to the file the changes made earlier without saving, such as those of
// KsConfig_SetSkipIntro and the keyboard functions.
int KsConfig_Save(char* message, size_t capacity) {
  if (!g_user) return NotLoaded(message, capacity);
  // The rebuild replaces g_user, so it works from its own copy.
  OstrelConfigError err;
  OstrelConfigFile* clone = nullptr;
  if (!OstrelConfigFile_Clone(g_user, &clone, &err)) return KsSettings_FileError(&err, message, capacity);
  int ok = KsConfig_UpdateUser(clone, 1, message, capacity);
  OstrelConfigFile_Destroy(clone);
  return ok;
}

// The writers' common pattern: a clone of the user document, one change,
// one update.
template <typename Change>
static int Edit(int save, char* message, size_t capacity, Change change) {
  if (!g_user) return NotLoaded(message, capacity);
  OstrelConfigError err;
  OstrelConfigFile* clone = nullptr;
  if (!OstrelConfigFile_Clone(g_user, &clone, &err)) return KsSettings_FileError(&err, message, capacity);
  // `change` writes its own message and returns 0 on failure, which skips the update. Returning 1
  // without changing anything still rebuilds and raises the generation.
  int ok = change(clone) && KsConfig_UpdateUser(clone, save, message, capacity);
  OstrelConfigFile_Destroy(clone);
  return ok;
}

// A null argument leaves its key alone. `backend` counts only together with `arrangement`: an
// arrangement without a backend sets "auto", and a backend without an arrangement is ignored.
int KsConfig_SetInstallations(const char* ks93, const char* ks94, const char* ks98, const char* arrangement,
                              const char* backend, const char* sc55_folder, const char* mt32_control,
                              const char* mt32_pcm, int save, char* message, size_t capacity) {
  return Edit(save, message, capacity, [&](OstrelConfigFile* doc) {
    OstrelConfigError err;
    struct Pair {
      const char* key;
      const char* value;
    } pairs[] = {
        {"paths.installations.ks93", ks93},
        {"paths.installations.ks94", ks94},
        {"paths.installations.ks98", ks98},
        {"music.arrangement", arrangement},
        {"music.backend", arrangement ? (backend ? backend : "auto") : nullptr},
        {"music.sc55_rom_directory", sc55_folder},
        {"music.mt32_control", mt32_control},
        {"music.mt32_pcm", mt32_pcm},
    };
    // A value equal to the shipped default is removed rather than written,
    // so that the file keeps only what differs from the defaults; a line
    // that already holds the value stays as the player wrote it.
    for (const Pair& pair : pairs) {
      if (!pair.value) continue;
      const char* held = OstrelConfigFile_GetString(doc, pair.key, nullptr);
      if (held && std::strcmp(held, pair.value) == 0) continue;
      // Setting a value equal to the default therefore removes an override if there is one and
      // writes nothing if there is none; any other value is written out.
      const char* fallback = OstrelConfigFile_GetString(g_defaults, pair.key, nullptr);
      int ok = fallback && std::strcmp(fallback, pair.value) == 0
                   ? (!OstrelConfigFile_Has(doc, pair.key) || OstrelConfigFile_Remove(doc, pair.key, &err))
                   : OstrelConfigFile_SetString(doc, pair.key, pair.value, &err);
      if (!ok) return KsSettings_FileError(&err, message, capacity);
    }
    return 1;
  });
}

// Takes effect in the settings at once but reaches the file only with a later save.
int KsConfig_SetSkipIntro(int value, char* message, size_t capacity) {
  return Edit(0, message, capacity, [&](OstrelConfigFile* doc) {
    OstrelConfigError err;
    if ((value ? 1 : 0) == g_settings.skip_intro) return 1;  // unchanged: the player's line stays
    // Both sides are reduced to 0 or 1, so a `value` of 5 counts as on. Going back to the default
    // removes the override instead of writing it.
    int ok = (value ? 1 : 0) == g_defaultSettings.skip_intro
                 ? (!OstrelConfigFile_Has(doc, "startup.skip_intro") || OstrelConfigFile_Remove(doc, "startup.skip_intro", &err))
                 : OstrelConfigFile_SetBool(doc, "startup.skip_intro", value, &err);
    return ok ? 1 : KsSettings_FileError(&err, message, capacity);
  });
}

// Changes the running configuration without saving. The shipped bindings are passed along for the
// writer to compare with.
int KsConfig_SetKeyboard(const KsKeyboardMapping* mapping, char* message, size_t capacity) {
  return Edit(0, message, capacity, [&](OstrelConfigFile* doc) {
    return KsSettings_WriteKeyboard(doc, mapping, &g_defaultSettings.keyboard, message, capacity);
  });
}

// Removes the whole keyboard section, so the rebuild resolves the bindings from the shipped ones
// alone. Not saved here.
int KsConfig_RestoreKeyboard(char* message, size_t capacity) {
  return Edit(0, message, capacity, [&](OstrelConfigFile* doc) {
    OstrelConfigError err;
    if (!OstrelConfigFile_Has(doc, "input.keyboard")) return 1;
    return OstrelConfigFile_Remove(doc, "input.keyboard", &err) ? 1 : KsSettings_FileError(&err, message, capacity);
  });
}

// Unlike the keyboard and intro setters this saves at once. The current and default records go
// along so that only preferences that differ from the current ones touch the document.
int KsConfig_Write(const ShellPreferences* preferences, char* message, size_t capacity) {
  if (!preferences) return NotLoaded(message, capacity);
  return Edit(1, message, capacity, [&](OstrelConfigFile* doc) {
    return KsPreferences_WriteDocument(doc, preferences, &g_settings.preferences, &g_defaultSettings.preferences,
                                       message, capacity);
  });
}

int KsConfig_Apply(ShellPreferences* out, char* message, size_t capacity) {
  if (!g_resolved || !out) return NotLoaded(message, capacity);
  *out = g_settings.preferences;
  return 1;
}

// A preferences save still pending is dropped here, so KsPreferences_Flush has to run earlier if
// it is to reach the file. The generation is not reset: a later load continues the count, and a
// holder of an old number still notices the change.
void KsConfig_Shutdown(void) {
  OstrelConfigFile_Destroy(g_defaults);
  OstrelConfigFile_Destroy(g_user);
  OstrelConfigFile_Destroy(g_resolved);
  OstrelConfigFile_Destroy(g_saved);
  g_defaults = g_user = g_resolved = g_saved = nullptr;
  g_runOnlyCount = 0;
  g_configVfs = nullptr;
  KsPreferences_ResetPending();
}

// The document getters lend pointers; a caller that keeps one past the next update must clone it.
const OstrelConfigFile* KsConfig_UserDocument(void) { return g_user; }
const OstrelConfigFile* KsConfig_SavedDocument(void) { return g_saved; }
const OstrelConfigFile* KsConfig_ResolvedDocument(void) { return g_resolved; }
const KsSettings* KsConfig_Settings(void) { return g_resolved ? &g_settings : nullptr; }
const KsSettings* KsConfig_DefaultSettings(void) { return g_defaults ? &g_defaultSettings : nullptr; }
uint32_t KsConfig_Generation(void) { return g_generation; }
// True even after a failed load of the user file, as long as the shipped defaults were accepted;
// that is the case a reset is for.
int KsConfig_CanReplace(void) { return g_defaults != nullptr; }
