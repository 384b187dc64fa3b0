/*
 * Builds a scratch set of folders, opens one file system for the program and one for each DOS
 * installation, and binds them all to the global storage layer. Files written later through
 * Install or Put land in the folders those file systems were opened on. The bindings are global,
 * so one instance should be alive at a time.
 */
#include "dos_storage.h"

#include <cstdio>

#include "port/storage/storage.h"

namespace vantis_test {

namespace {

// Shared by all instances, since the ActiveFlight callback receives no object; the constructor
// sets it back to 1994.
KsEditionId flightEdition = KS_EDITION_94;

int ActiveFlight(KsEditionId* out) {
  *out = flightEdition;
  return 1;
}

OstrelVfs* InstallationVfs(const std::string& folder) {
  OstrelVfsDesc desc = {"Fernhollow", "Vantis", folder.c_str(), nullptr, nullptr, nullptr};
  OstrelVfs* vfs = OstrelVfs_Create(&desc);
  if (vfs) OstrelVfs_SetRootOptions(vfs, 0, 1);
  return vfs;
}

}  // namespace

DosStorage::DosStorage() {
  // An early return leaves the file system pointers null, so ok() reports false and nothing has
  // been bound.
  for (const char* name : {"user", "work", "res", "ks94", "ks93"})
    if (!MakeHostDirectory(dir_.Path(name))) return;
  // Named strings keep the c_str() pointers in desc valid until the file system is created.
  std::string user = dir_.Path("user"), work = dir_.Path("work"), res = dir_.Path("res");
  OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, res.c_str(), user.c_str(), work.c_str()};
  vfs_ = OstrelVfs_Create(&desc);
  ks94_ = InstallationVfs(dir_.Path("ks94"));
  ks93_ = InstallationVfs(dir_.Path("ks93"));
  KsStorage_Bind(vfs_);
  KsStorage_BindInstallations(ks93_, ks94_, nullptr);
  static const KsStorageEditionSource kSource = {ActiveFlight, nullptr, nullptr};
  KsStorage_SetEditionSource(&kSource);
  flightEdition = KS_EDITION_94;
}

DosStorage::~DosStorage() {
  // Everything is unbound before the file systems are destroyed, so the storage layer is not left
  // holding dead pointers.
  KsStorage_SetEditionSource(nullptr);
  KsStorage_Bind(nullptr);
  KsStorage_BindInstallations(nullptr, nullptr, nullptr);
  for (OstrelVfs* vfs : {vfs_, ks94_, ks93_})
    if (vfs) OstrelVfs_Destroy(vfs);
}

std::string DosStorage::Folder(KsEditionId edition) const {
  return dir_.Path(edition == KS_EDITION_93 ? "ks93" : "ks94");
}

bool DosStorage::Install(KsEditionId edition, const FileTree& tree) const { return tree.WriteTo(Folder(edition)); }

bool DosStorage::Put(KsEditionId edition, const std::string& relative, const std::string& bytes) const {
  return WriteHostFile(Folder(edition) + "/" + relative, bytes);
}

bool DosStorage::Remove(KsEditionId edition, const std::string& relative) const {
  return std::remove((Folder(edition) + "/" + relative).c_str()) == 0;
}

void DosStorage::SetFlightEdition(KsEditionId edition) { flightEdition = edition; }

}  // namespace vantis_test
