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
  StorageFolders();  // binds storage; ok() tells whether it could
  ~StorageFolders();  // unbinds
  StorageFolders(const StorageFolders&) = delete;
  StorageFolders& operator=(const StorageFolders&) = delete;

  bool ok() const { return vfs_ && ks98_; }
  // Host paths inside the user folder and the 1998 installation.
  std::string User(const std::string& relative) const { return dir_.Path("user/" + relative); }
  std::string Ks98(const std::string& relative) const { return dir_.Path("ks98/" + relative); }
  bool PutUser(const std::string& relative, const std::string& bytes) const;
  bool PutKs98(const std::string& relative, const std::string& bytes) const;

 private:
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  OstrelVfs* ks98_ = nullptr;
};

}  // namespace vantis_test
