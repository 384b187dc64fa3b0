// A DOS installation whose species library holds the shared builders'
// small model for every slot that owns an archive entry (a polygon model of
// two LOD sets: a cube of half-side 40 near and 20 far, then a point; or a
// bitmap set), loaded into the model slots the way a flight loads it, with
// the given slots required by the mission.
#pragma once
#include <initializer_list>
#include <string>

#include "dos_storage.h"

namespace vantis_test {

// Selects the edition's templates, installs the library and loads it: "" or
// the loader's message.
// `surface` and `course` tell the loader the kind of mission.
std::string LoadDosModels(const DosStorage& storage, KsEditionId edition, std::initializer_list<int> required,
                          int surface = 0, int course = 0);

}  // namespace vantis_test
