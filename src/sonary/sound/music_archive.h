// The music archives of the 1994 installation (flight music catalogues and
// the front-end music of each arrangement): 16-byte resource headers (type
// read big-endian, an 8-byte name, a little-endian size), each followed by
// its data.
#pragma once
#include <cstdint>

#include "ostrel/files/vfs.h"

constexpr uint32_t KS_MUSIC_ARCHIVE_MAX_ENTRY_BYTES = 16u << 20;

struct KsMusicArchiveHeader {
  uint32_t type;
  char name[9];  // zero-terminated
  uint32_t size;
};
// Reads the next header: 1, 0 at the end of the archive, -1 for a size
// above 16 MiB (which ends every walk).
int32_t KsMusicArchive_ReadHeader(OstrelVfsFile* file, KsMusicArchiveHeader* out);
