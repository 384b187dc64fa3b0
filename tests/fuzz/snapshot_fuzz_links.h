// What the snapshot fuzz target links in place of the flight and the port:
// the flight's variables themselves (zeroed), and stand-ins for the
// profile, the object types and the host timing that accept what the
// snapshot hands them.
#pragma once
#include <cstddef>
#include <functional>

#include "port/storage/game_version.h"

// The edition whose flight the stand-in profile reports active.
void SnapshotFuzz_SetActiveEdition(KsEditionId edition);
// Folds the live variables of the plain blocks and the extension.
void SnapshotFuzz_FoldLive(const std::function<void(const void*, size_t)>& fold);
