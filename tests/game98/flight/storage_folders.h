// Storage bound to scratch folders for the flight code's tests: the program's
// user, working and resource folders and a 1998 installation folder, with
// helpers to put files into them.
#pragma once
#include <string>

#include "ostrel/files/vfs.h"
#include "support/temp_dir.h"

namespace vantis_test {

class StorageFolders {
 public:
  // Binds storage (with a 1994 installation folder when asked); ok() tells
  // whether it could.
  explicit StorageFolders(bool with_ks94 = false);
  ~StorageFolders();  // unbinds
  StorageFolders(const StorageFolders&) = delete;
  StorageFolders& operator=(const StorageFolders&) = delete;

  bool ok() const { return vfs_ && ks98_ && (!with_ks94_ || ks94_); }
  // Host paths inside the user folder and the 1998 installation.
  std::string User(const std::string& relative) const { return dir_.Path("user/" + relative); }
  std::string Ks98(const std::string& relative) const { return dir_.Path("ks98/" + relative); }
  bool PutUser(const std::string& relative, const std::string& bytes) const;
  bool PutKs98(const std::string& relative, const std::string& bytes) const;
  bool PutKs94(const std::string& relative, const std::string& bytes) const;

 private:
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  OstrelVfs* ks98_ = nullptr;
  OstrelVfs* ks94_ = nullptr;
  bool with_ks94_ = false;
};

}  // namespace vantis_test
