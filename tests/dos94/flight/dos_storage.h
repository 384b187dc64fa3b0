// Storage bound to scratch DOS installations for the DOS engine's tests: a
// 1994 and a 1993 installation folder (each filled from a FileTree) and the
// program's own folders, with the active flight's edition as the test sets it.
#pragma once
#include <string>

#include "ostrel/files/vfs.h"
#include "port/storage/game_version.h"
#include "support/installations.h"
#include "support/temp_dir.h"

namespace vantis_test {

class DosStorage {
 public:
  DosStorage();
  ~DosStorage();  // unbinds
  DosStorage(const DosStorage&) = delete;
  DosStorage& operator=(const DosStorage&) = delete;

  bool ok() const { return vfs_ && ks94_ && ks93_; }
  // Writes the tree into the edition's installation folder (94 or 93).
  bool Install(KsEditionId edition, const FileTree& tree) const;
  bool Put(KsEditionId edition, const std::string& relative, const std::string& bytes) const;
  bool Remove(KsEditionId edition, const std::string& relative) const;
  // The edition whose installation the flight's files come from.
  static void SetFlightEdition(KsEditionId edition);
  // The edition's installation folder (94 or 93), as messages name it.
  std::string Folder(KsEditionId edition) const;

 private:
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  OstrelVfs* ks94_ = nullptr;
  OstrelVfs* ks93_ = nullptr;
};

}  // namespace vantis_test
