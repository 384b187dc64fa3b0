// One running program per user folder, and what an interrupted save left.
// Two programs on one user folder would fly the same pilot and share the
// recording's checkpoint and input spool, so the second is refused. The
// lock is a lock the operating system holds on an open file in the user
// folder: it goes with the process however the process ends, so a crashed
// program never leaves it stuck (the file itself stays and is reused).
#pragma once
#include <cstddef>

#include "ostrel/files/vfs.h"

// Takes the lock of `vfs`'s user folder. KS_USER_LOCK_REFUSED with a message
// naming the folder when another program holds it; KS_USER_LOCK_READ_ONLY
// with a message naming the folder and the system's reason when nothing can
// be saved there (a read-only folder or disk): the program goes on without
// saving, holding the lock where an earlier run's lock file allowed it.
enum : int { KS_USER_LOCK_REFUSED = 0, KS_USER_LOCK_HELD = 1, KS_USER_LOCK_READ_ONLY = 2 };
int KsUserLock_Acquire(OstrelVfs* vfs, char* message, size_t capacity);
// Lets the lock go (nothing when none is held).
void KsUserLock_Release(void);
// Removes the temporary files an interrupted atomic save left in the user
// folder: the "<name>.tmp" of a file the program saves there ("ACE.PLT.tmp",
// "config.yaml.tmp"), no other; the finished file beside
// each is whole, as a save renames its temporary file only when complete.
// Call only while holding the lock: another program's save in progress
// would lose its file. Returns how many were removed.
int KsUserLock_ClearStaleTemporaries(OstrelVfs* vfs);
