// One running program per user folder, and what an interrupted save left.
// Two programs on one user folder would fly the same pilot and share the
// recording's checkpoint and input spool, so the second is refused. The
// lock is a lock the operating system holds on an open file in the user
// folder: it goes with the process however the process ends, so a crashed
// program never leaves it stuck (the file itself stays and is reused).
#pragma once
#include <cstddef>

#include "ostrel/files/vfs.h"

// Takes the lock of `vfs`'s user folder; 0 with a message naming the
// folder when another program holds it or the lock file cannot be made.
int KsUserLock_Acquire(OstrelVfs* vfs, char* message, size_t capacity);
// Lets the lock go (nothing when none is held).
void KsUserLock_Release(void);
// Removes the temporary files an interrupted atomic save left in the user
// folder ("NAME.EXT.tmp", e.g. "ACE.PLT.tmp"); the finished file beside
// each is whole, as a save renames its temporary file only when complete.
// Call only while holding the lock: another program's save in progress
// would lose its file. Returns how many were removed.
int KsUserLock_ClearStaleTemporaries(OstrelVfs* vfs);
