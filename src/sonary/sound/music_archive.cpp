/*
 * Decodes one resource header byte by byte, so host byte order doesn't matter, and leaves the file
 * at that entry's data.
 */
#include "sonary/sound/music_archive.h"

#include <cstring>

int32_t KsMusicArchive_ReadHeader(OstrelVfsFile* file, KsMusicArchiveHeader* out) {
  uint8_t header[16];
  size_t got = 0;
  // A partial header at the end counts as the end.
  if (!OstrelVfs_Read(file, header, sizeof header, &got) || got != sizeof header) return 0;
  out->type = (uint32_t)header[0] << 24 | (uint32_t)header[1] << 16 | (uint32_t)header[2] << 8 | header[3];
  memcpy(out->name, header + 4, 8);
  out->name[8] = 0;
  out->size =
      (uint32_t)header[12] | (uint32_t)header[13] << 8 | (uint32_t)header[14] << 16 | (uint32_t)header[15] << 24;
  // A size of exactly 16 MiB still passes; on -1 the fields of out are already filled.
  return out->size > KS_MUSIC_ARCHIVE_MAX_ENTRY_BYTES ? -1 : 1;
}
