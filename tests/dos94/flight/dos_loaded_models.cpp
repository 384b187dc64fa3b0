/*
 * Fills the model slots by way of the real loader: it picks the edition's templates, builds a
 * library with an entry for each slot that qualifies, installs it and loads it. The templates must
 * be selected first, because they decide which slots get an entry.
 */
#include "dos_loaded_models.h"

#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_models.h"
#include "support/dos_installation.h"

namespace vantis_test {

std::string LoadDosModels(const DosStorage& storage, KsEditionId edition, std::initializer_list<int> required,
                          int surface, int course) {
  const bool v93 = edition == KS_EDITION_93;
  Dos94Assets_Select(v93 ? 2 : 0);
  std::vector<int> slots;
  std::vector<bool> polygon;
  for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s) {
    const Dos94ModelTemplate* t = Dos94Assets_Template(s);
    // Aliases, slots without flags and the expansion slot get no entry in the built library.
    if (t->alias || !t->flags || s == DOS94_EXPANSION_SLOT) continue;
    slots.push_back(static_cast<int>(s));
    polygon.push_back((t->flags & DOS94_MODEL_POLYGON) != 0);
  }
  FileTree tree;
  AddDosFlightFiles(&tree, slots, polygon, v93);
  if (!storage.Install(edition, tree)) return "cannot install the library";
  DosStorage::SetFlightEdition(edition);
  // Set before the load so that the loader sees which slots the mission requires.
  for (int slot : required) Dos94Assets_Model(static_cast<uint32_t>(slot))->flags |= DOS94_MODEL_REQUIRED;
  char message[1024] = "";
  return Dos94_fediskio_loadspecies(surface, course, message, sizeof message) ? "" : message;
}

}  // namespace vantis_test
