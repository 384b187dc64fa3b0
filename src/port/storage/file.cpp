/*
 * Puts C-library-style block reads, writes, line input and positioning on top of storage's
 * streams. The block calls share one size computation, both line readers are built on the
 * single-byte read, and the text reader steps back a byte where it has read too far. Positions and
 * lengths are worked out in 64 bits and refused beyond the limit, so the narrower return types can
 * hold them.
 */
#include "port/storage/file.h"

#include <cstdint>

#include "port/storage/storage.h"

// A zero size or count, or a product past SIZE_MAX, gives 0 and leaves the total unset, so callers
// test the result before using it.
static int TotalBytes(size_t item_size, size_t item_count, size_t* out_total) {
  if (item_size == 0 || item_count == 0) return 0;
  if (item_count > SIZE_MAX / item_size) return 0;
  *out_total = item_size * item_count;
  return 1;
}

size_t KsFile_Read(void* buffer, size_t item_size, size_t item_count, OstrelVfsFile* stream) {
  size_t total;
  if (!stream || !TotalBytes(item_size, item_count, &total)) return 0;
  size_t count = 0;
  OstrelVfs_Read(stream, buffer, total, &count);
  // Only whole items count: 10 bytes read as 4-byte items report 2.
  return count / item_size;
}

size_t KsFile_Write(const void* data, size_t item_size, size_t item_count, OstrelVfsFile* stream) {
  size_t total;
  if (!stream || !TotalBytes(item_size, item_count, &total)) return 0;
  size_t count = 0;
  OstrelVfs_Write(stream, data, total, &count);
  return count / item_size;
}

int KsFile_Getc(OstrelVfsFile* stream) {
  unsigned char byte;
  // Bytes come back as 0 to 255, which leaves -1 free for the end or a failure.
  if (!stream || !OstrelVfs_Read(stream, &byte, 1, nullptr)) return -1;
  return byte;
}

int KsFile_Putc(int value, OstrelVfsFile* stream) {
  unsigned char byte = (unsigned char)(value & 0xff);
  if (!stream || !OstrelVfs_Write(stream, &byte, 1, nullptr)) return -1;
  return byte;
}

// The line feed stays in the buffer; with room for more than the terminator, null means that no
// byte was stored.
char* KsFile_Gets(char* buffer, int capacity, OstrelVfsFile* stream) {
  if (!buffer || capacity < 1) return nullptr;
  if (capacity == 1) {
    buffer[0] = '\0';
    return buffer;
  }
  int stored = 0;
  while (stored < capacity - 1) {
    int c = KsFile_Getc(stream);
    if (c < 0) break;
    buffer[stored++] = (char)c;
    if (c == '\n') break;
  }
  if (stored == 0) return nullptr;
  buffer[stored] = '\0';
  return buffer;
}

// Gives the last byte read back to the stream.
static void StepBack(OstrelVfsFile* stream) {
  int64_t position = OstrelVfs_Tell(stream);
  if (position >= 1 && position <= KS_FILE_POSITION_LIMIT) OstrelVfs_Seek(stream, position - 1, 0);
}

char* KsFile_GetsText(char* buffer, int capacity, OstrelVfsFile* stream) {
  if (!buffer || capacity < 1) return nullptr;
  if (capacity == 1) {
    buffer[0] = '\0';
    return buffer;
  }
  int stored = 0;
  int at_end = 0;
  while (stored < capacity - 1) {
    int c = KsFile_Getc(stream);
    if (c < 0) {
      at_end = 1;
      break;
    }
    if (c == 26) {  // Ctrl-Z: the end of the text, for this and every later call
      StepBack(stream);
      at_end = 1;
      break;
    }
    // CR LF becomes one line feed; a lone CR is kept and the byte after it is read again.
    if (c == '\r') {
      int next = KsFile_Getc(stream);
      if (next == '\n') {
        buffer[stored++] = '\n';
        break;
      }
      buffer[stored++] = '\r';
      if (next >= 0) StepBack(stream);
      continue;
    }
    buffer[stored++] = (char)c;
    if (c == '\n') break;
  }
  if (at_end && stored == 0) return nullptr;
  buffer[stored] = '\0';
  return buffer;
}

long KsFile_Tell(OstrelVfsFile* stream) {
  if (!stream) return -1;
  int64_t position = OstrelVfs_Tell(stream);
  if (position < 0 || position > KS_FILE_POSITION_LIMIT) return -1;
  return (long)position;
}

long KsFile_Length(OstrelVfsFile* stream) {
  if (!stream) return -1;
  int64_t size = OstrelVfs_GetSize(stream);
  if (size < 0 || size > KS_FILE_POSITION_LIMIT) return -1;
  return (long)size;
}

int KsFile_Seek(OstrelVfsFile* stream, int32_t offset, int origin) {
  if (!stream) return -1;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = OstrelVfs_Tell(stream); break;
    case 2: base = OstrelVfs_GetSize(stream); break;
    default: return -1;
  }
  if (base < 0 || base > KS_FILE_POSITION_LIMIT) return -1;
  // The 64-bit sum cannot overflow. A negative target, such as 10 - 11, turns huge as unsigned and
  // fails the same comparison.
  int64_t target = base + offset;
  if ((uint64_t)target > (uint64_t)KS_FILE_POSITION_LIMIT) return -1;
  return OstrelVfs_Seek(stream, target, 0) ? 0 : -1;
}

int KsFile_Close(OstrelVfsFile* stream) {
  if (!stream) return 0;
  // Comes first, while the pointer still names an open stream.
  KsStorage_ForgetFile(stream);
  return OstrelVfs_Close(stream) ? 0 : -1;
}
