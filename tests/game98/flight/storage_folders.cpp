/*
 * Makes scratch folders, opens virtual file systems over them and binds these to storage for as
 * long as the object lives. The constructor makes the folders first, then the file systems, then
 * binds; the destructor runs the other way. The Put helpers write through host paths and not
 * through the bound storage.
 */
#include "storage_folders.h"

#include "port/storage/storage.h"

namespace vantis_test {

StorageFolders::StorageFolders(bool with_ks94) : with_ks94_(with_ks94) {
  // A failure here leaves every file system pointer null, so ok() is false. The ks94 folder is
  // made even when no 1994 installation is bound.
  for (const char* name : {"user", "work", "res", "ks98", "ks94"})
    if (!MakeHostDirectory(dir_.Path(name))) return;
  std::string user = dir_.Path("user"), work = dir_.Path("work"), res = dir_.Path("res");
  OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, res.c_str(), user.c_str(), work.c_str()};
  vfs_ = OstrelVfs_Create(&desc);
  std::string ks98 = dir_.Path("ks98");
  OstrelVfsDesc install = {"Fernhollow", "Vantis", ks98.c_str(), nullptr, nullptr, nullptr};
  ks98_ = OstrelVfs_Create(&install);
  if (ks98_) OstrelVfs_SetRootOptions(ks98_, 0, 1);
  if (with_ks94) {
    std::string ks94 = dir_.Path("ks94");
    OstrelVfsDesc dos = {"Fernhollow", "Vantis", ks94.c_str(), nullptr, nullptr, nullptr};
    ks94_ = OstrelVfs_Create(&dos);
    if (ks94_) OstrelVfs_SetRootOptions(ks94_, 0, 1);
  }
  KsStorage_Bind(vfs_);
  KsStorage_BindInstallations(nullptr, ks94_, ks98_);
}

StorageFolders::~StorageFolders() {
  // Unbind first, so storage is not left with pointers to the file systems destroyed below.
  KsStorage_Bind(nullptr);
  KsStorage_BindInstallations(nullptr, nullptr, nullptr);
  if (vfs_) OstrelVfs_Destroy(vfs_);
  if (ks98_) OstrelVfs_Destroy(ks98_);
  if (ks94_) OstrelVfs_Destroy(ks94_);
}

bool StorageFolders::PutUser(const std::string& relative, const std::string& bytes) const {
  return WriteHostFile(User(relative), bytes);
}

bool StorageFolders::PutKs94(const std::string& relative, const std::string& bytes) const {
  return WriteHostFile(dir_.Path("ks94/" + relative), bytes);
}

bool StorageFolders::PutKs98(const std::string& relative, const std::string& bytes) const {
  return WriteHostFile(Ks98(relative), bytes);
}

}  // namespace vantis_test
