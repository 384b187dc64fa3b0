#include "port/storage/user_lock.h"

#include <SDL3/SDL_stdinc.h>

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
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

// "NAME.EXT.tmp": the temporary file of an atomic save of NAME.EXT. A name
// with one dot ("+rpybuff.tmp") is a file of its own and is kept.
bool IsSaveTemporary(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 6 || SDL_strcasecmp(name + length - 4, ".tmp") != 0) return false;
  const char* dot = std::strchr(name, '.');
  return dot && dot < name + length - 4 && dot > name;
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

int KsUserLock_Acquire(OstrelVfs* vfs, char* message, size_t capacity) {
  char folder[1024], path[1024];
  if (!vfs || !Ostrel_BuildPath(vfs, OSTREL_VFS_ROOT_USER, "", folder, sizeof folder) ||
      !Ostrel_BuildPath(vfs, OSTREL_VFS_ROOT_USER, kLockName, path, sizeof path)) {
    std::snprintf(message, capacity, "The user folder is not known, so it cannot be locked.");
    return 0;
  }
  KsUserLock_Release();
#if defined(_WIN32)
  // No sharing: a second program cannot open the file while this one has it.
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool held_elsewhere = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
  if (file != INVALID_HANDLE_VALUE) {
    s_lock = file;
    return 1;
  }
#else
  const int file = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  bool held_elsewhere = false;
  if (file >= 0) {
    if (flock(file, LOCK_EX | LOCK_NB) == 0) {
      s_lock = file;
      return 1;
    }
    held_elsewhere = true;
    close(file);
  }
#endif
  if (held_elsewhere)
    std::snprintf(message, capacity,
                  "Vantis is already running with the user folder %s. Only one program at a time can use a "
                  "user folder: close the other one first.",
                  folder);
  else
    std::snprintf(message, capacity, "The user folder %s cannot be locked: %s cannot be made.", folder, path);
  return 0;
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
