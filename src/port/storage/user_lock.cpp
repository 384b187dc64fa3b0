#include "port/storage/user_lock.h"

#include <SDL3/SDL_stdinc.h>

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "ostrel/platform/log.h"

namespace {

const char kCategory[] = "ks.files";
const char kLockName[] = "vantis.lock";

#if defined(_WIN32)
HANDLE s_lock = INVALID_HANDLE_VALUE;
#else
int s_lock = -1;
#endif

// What the program saves atomically into the user folder, each save through
// a temporary "<name>.tmp" beside it: the settings and their backup, pilot
// files, high-score tables, films and checkpoints, and the recording's
// spool and buffer image. Only such a temporary is an interrupted save's; a
// file of the player's own that merely ends in ".tmp" ("MY.NOTES.tmp") is
// kept.
const char* const kSavedNames[] = {"config.yaml", "config.yaml.bak", "input.spl", "+rpybuff.tmp"};
const char* const kSavedExtensions[] = {".plt", ".hgh", ".clp", ".rpy"};

bool IsSaveTemporary(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 5 || SDL_strcasecmp(name + length - 4, ".tmp") != 0) return false;
  const size_t target = length - 4;  // the saved file's name before ".tmp"
  for (const char* saved : kSavedNames)
    if (std::strlen(saved) == target && SDL_strncasecmp(name, saved, target) == 0) return true;
  const char* dot = nullptr;
  for (const char* at = name; at < name + target; ++at)
    if (*at == '.') dot = at;
  if (!dot || dot == name) return false;
  for (const char* extension : kSavedExtensions)
    if ((size_t)(name + target - dot) == std::strlen(extension) &&
        SDL_strncasecmp(dot, extension, std::strlen(extension)) == 0)
      return true;
  return false;
}

struct ClearState {
  OstrelVfs* vfs;
  int removed;
};

int ClearEntry(void* user, const OstrelVfsGlobEntry* entry) {
  ClearState* state = static_cast<ClearState*>(user);
  if (entry->is_directory || !IsSaveTemporary(entry->name)) return 1;
  if (OstrelVfs_Remove(state->vfs, OSTREL_VFS_ROOT_USER, entry->name)) {
    Ostrel_LogInfo(kCategory, "Removed %s, left by an interrupted save", entry->name);
    ++state->removed;
  } else {
    Ostrel_LogWarn(kCategory, "Cannot remove %s, left by an interrupted save", entry->name);
  }
  return 1;
}

}  // namespace

// The sentence a player reads when nothing can be saved in the folder.
static int ReadOnly(const char* folder, const char* reason, char* message, size_t capacity) {
  std::snprintf(message, capacity,
                "Nothing can be saved in your user folder %s: it cannot be written (%s). Vantis goes on, but your "
                "settings, pilots, high scores and films are not saved until the folder can be written.",
                folder, reason);
  return KS_USER_LOCK_READ_ONLY;
}

int KsUserLock_Acquire(OstrelVfs* vfs, char* message, size_t capacity) {
  char folder[1024], path[1024];
  if (!vfs || !Ostrel_BuildPath(vfs, OSTREL_VFS_ROOT_USER, "", folder, sizeof folder) ||
      !Ostrel_BuildPath(vfs, OSTREL_VFS_ROOT_USER, kLockName, path, sizeof path)) {
    std::snprintf(message, capacity, "The user folder is not known, so it cannot be locked.");
    return KS_USER_LOCK_REFUSED;
  }
  KsUserLock_Release();
#if defined(_WIN32)
  // No sharing: a second program cannot open the file while this one has it.
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (file != INVALID_HANDLE_VALUE) {
    s_lock = file;
    return KS_USER_LOCK_HELD;
  }
  if (error != ERROR_SHARING_VIOLATION) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "system error %lu", (unsigned long)error);
    return ReadOnly(folder, reason, message, capacity);
  }
#else
  int file = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A folder that cannot be written cannot hold a new lock file; one left
  // there by an earlier run still locks when opened for reading.
  const int create_error = file < 0 ? errno : 0;
  if (file < 0) file = open(path, O_RDONLY | O_CLOEXEC);
  if (file >= 0 && flock(file, LOCK_EX | LOCK_NB) != 0) {
    close(file);
    file = -1;
  } else if (file >= 0) {
    s_lock = file;
    if (create_error) return ReadOnly(folder, std::strerror(create_error), message, capacity);
    // The lock file may be there while the folder refuses new files (the
    // temporary file of every save).
    if (access(folder, W_OK | X_OK) != 0) return ReadOnly(folder, std::strerror(errno), message, capacity);
    return KS_USER_LOCK_HELD;
  } else if (create_error) {
    // Neither made nor there: no other program can hold it, and none
    // could save in this folder either.
    return ReadOnly(folder, std::strerror(create_error), message, capacity);
  }
#endif
  std::snprintf(message, capacity,
                "Vantis is already running with the user folder %s. Only one program at a time can use a "
                "user folder: close the other one first.",
                folder);
  return KS_USER_LOCK_REFUSED;
}

void KsUserLock_Release(void) {
#if defined(_WIN32)
  if (s_lock != INVALID_HANDLE_VALUE) CloseHandle(s_lock);
  s_lock = INVALID_HANDLE_VALUE;
#else
  if (s_lock >= 0) close(s_lock);
  s_lock = -1;
#endif
}

int KsUserLock_ClearStaleTemporaries(OstrelVfs* vfs) {
  ClearState state = {vfs, 0};
  if (vfs) OstrelVfs_Glob(vfs, OSTREL_VFS_ROOT_USER, "", "*", 0, ClearEntry, &state);
  return state.removed;
}
