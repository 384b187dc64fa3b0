// Installation checks: each installation the player names is opened as a
// file system of its own and checked file by file, so that a wrong or
// partial folder is refused at start-up with a message that says what is
// missing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/files/vfs.h"
#include "port/storage/game_version.h"

struct KsInstallation {
  KsEditionId edition;
  char folder[1024];  // the folder or disc-image path as resolved
  OstrelVfs* vfs;     // owned; null when the record is empty
};

// In the order 1993, 1994, 1998.
struct KsInstallationSet {
  KsInstallation records[3];
};

int KsInstallation_Open(KsInstallation* record, KsEditionId edition, const char* path, char* message,
                        size_t capacity);
void KsInstallation_Close(KsInstallation* record);
void KsInstallation_CloseSet(KsInstallationSet* set);
KsInstallation* KsInstallation_Get(KsInstallationSet* set, KsEditionId edition);
int KsInstallation_ValidatePath(KsEditionId edition, const char* path, char* out_folder, size_t folder_capacity,
                                char* message, size_t capacity);
int KsInstallation_CdMusicAvailable(const KsInstallation* record);
