// Storage: the host's one door to files. Maps the game's own path spellings
// onto the bound installations and the user and working folders, keeps every
// write inside the writable roots, and remembers the last path it resolved
// so that callers can name the file in their messages.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/files/vfs.h"
#include "port/storage/game_version.h"

typedef uint32_t KsStorageRoot;
enum : uint32_t {
  KS_STORAGE_ASSET = 0,     // served by the bound 1998 installation
  KS_STORAGE_USER = 1,
  KS_STORAGE_TEMP = 2,
  KS_STORAGE_RESOURCE = 3,  // read-only
};

// The drive letter of the game's own paths (D:\KestraCD\...); a path with
// any other drive letter is refused.

// What storage asks of the edition profiles: the active flight's edition,
// pinning the mission the front end asked for, and the front end's edition.
// Each returns 1 and the edition, or 0 (pinning writes a message).
struct KsStorageEditionSource {
  int (*active_flight_edition)(KsEditionId* out_edition);
  int (*pin_requested_mission)(KsEditionId* out_edition, char* message, size_t capacity);
  int (*frontend_edition)(KsEditionId* out_edition);
};
void KsStorage_SetEditionSource(const KsStorageEditionSource* source);

// Binding and state.
void KsStorage_Bind(OstrelVfs* vfs);
// Counts the binds: what a module keeps for the user folder of one bind
// (a record whose save failed) is not carried into the next.
uint32_t KsStorage_BindGeneration(void);
OstrelVfs* KsStorage_Vfs(void);
OstrelVfs* KsStorage_RootVfs(KsStorageRoot root);
void KsStorage_BindInstallations(OstrelVfs* ks93, OstrelVfs* ks94, OstrelVfs* ks98);
OstrelVfs* KsStorage_InstallationVfs(KsEditionId edition);
int KsStorage_HasInstallation(KsEditionId edition);
const char* KsStorage_LastPath(void);
KsEditionId KsStorage_LastInstallation(void);
KsStorageRoot KsStorage_LastRoot(void);
const char* KsStorage_RootName(KsStorageRoot root);

// Paths.
int KsStorage_Normalize(const char* path, char* out, size_t capacity);
int KsStorage_LegacyPath(const char* path, char* out /* 1,024 bytes */, int* out_had_prefix);
int KsStorage_ProbeVfs(OstrelVfs* vfs, OstrelVfsRoot root, const char* path);
int KsStorage_Probe(KsStorageRoot root, const char* path);
int KsStorage_ResolveInstallation(const char* path, char* out, size_t capacity);
// A game file's path in the player's installation folder of `edition`, for
// messages. The name is the game's own spelling (";mission\FLIGHT1.ksi",
// ":MUSIC\...", a drive letter, "KestraCD\", "Kestra Data\", or a path
// inside the data folder); the result is the installation folder followed
// by the spelling the folder holds, or, for a missing file, the one the
// edition keeps its files under. 1 with the path in `out`; 0 when the
// edition has no installation or the name maps to no path, `out` then
// holding the mapped path (or the name as given).
int KsStorage_InstallationPath(KsEditionId edition, const char* name, char* out, size_t capacity);
// The last path storage resolved, named for a message: a game file by its
// path in the player's installation folder (as above), a file of the user,
// working or resource folder by the folder's name and its path there
// ("USER/..."). Written into `out`, which is returned.
const char* KsStorage_LastFilePath(char* out, size_t capacity);
int KsStorage_ResolveDirectory(KsStorageRoot root, const char* path, char* out, size_t capacity);
int KsStorage_IsDirectory(KsStorageRoot root, const char* path);

// Opening files; every stream is closed with KsFile_Close.
OstrelVfsFile* KsStorage_OpenRoot(KsStorageRoot root, const char* path, const char* mode);
OstrelVfsFile* KsStorage_Open(const char* path, const char* mode);
OstrelVfsFile* KsStorage_OpenText(const char* path, const char* mode);
OstrelVfsFile* KsStorage_OpenInstallation(KsEditionId edition, const char* path);
OstrelVfsFile* KsStorage_OpenContent(KsEditionId edition, const char* path);
OstrelVfsFile* KsStorage_OpenFlight(const char* path);
OstrelVfsFile* KsStorage_OpenMission(const char* path);
OstrelVfsFile* KsStorage_OpenAsset(const char* path);
OstrelVfsFile* KsStorage_OpenAssetVfs(OstrelVfs* vfs, const char* path, char* out_path, size_t capacity);
int KsStorage_ResolveAsset(const char* path, char* out_path, size_t capacity);
int KsStorage_ResolveAssetVfs(OstrelVfs* vfs, const char* path, char* out_path, size_t capacity);
int KsStorage_ResolveAssetDirectory(OstrelVfs* vfs, const char* path, char* out_path, size_t capacity);

// Writing and other operations.
int KsStorage_SelectWritable(const char* path);
// A player file the game names by its own path ("Kestra Data\\combat1.hgh"),
// named for a message by its path in the user (or working) folder; the
// path as given where it is not a writable one. Written into `out`.
const char* KsStorage_UserFilePath(const char* path, char* out, size_t capacity);
int KsStorage_WriteAtomic(const char* path, const void* data, size_t size);
// What the last failed KsStorage_WriteAtomic did not save, as one sentence
// for the player and the log: "<what> <its path in the user folder> could
// not be saved: <the system's reason>; the old file is kept" (or "there was
// no old file"). With no `what`, the sentence leaves the file out ("It
// could not be saved: ..."), for a box that names it apart. Written into
// `out`, which is returned.
const char* KsStorage_SaveFailure(const char* what, char* out, size_t capacity);
// The box for the last failed save of the user file `path` (KsRun_FileFailure
// with `safe_screen`): what failed and why, then `kept`, a sentence saying
// what the player keeps.
void KsStorage_SaveFailureBox(const char* path, const char* kept, const char* safe_screen);
int KsStorage_Remove(const char* path);
int KsStorage_CloseGlobalStream(OstrelVfsFile* stream, int remove_on_failure);
void KsStorage_ForgetFile(OstrelVfsFile* stream);
int KsStorage_Glob(KsStorageRoot root, const char* pattern_path, OstrelVfsGlobCallback callback, void* user);
int KsStorage_FindMountedCdDrive(const char* path);
// Logs and shows a fatal file error naming the last path, then raises the
// process-wide fatal request: the run ends through the normal shutdown with
// exit code 1. The caller returns normally afterwards.
void KsStorage_Fatal(const char* message, int status);
// A game file that did not load because it is missing or damaged, named by
// the last path storage resolved: held for the launch being made (see
// KsRun_HoldFileFailure), so that the player goes back to the screen the
// launch came from; with no launch in hand, KsStorage_Fatal(`fatal_text`).
// `problem` says what is wrong in one sentence.
void KsStorage_FileFailure(const char* problem, const char* fatal_text);

// Directory listings: a snapshot of one directory's entries.
struct KsDirectoryEntry {
  char name[256];
  int32_t is_directory;
  uint64_t size;
};

struct KsDirectory {
  KsDirectoryEntry* entries;
  uint32_t count;
  uint32_t cursor;
  uint32_t capacity;
};

KsDirectory* KsStorage_OpenDirectory(KsStorageRoot root, const char* path);
int KsStorage_NextEntry(KsDirectory* directory, KsDirectoryEntry* out_entry);
void KsStorage_CloseDirectory(KsDirectory* directory);
