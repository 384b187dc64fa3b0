/*
 * Opens, reads, writes and closes host files, and moves bytes, words and longs through memory
 * buffers with a caller-held position. Wider values are split and joined by shifts, lowest byte
 * first, so the result doesn't depend on the processor's byte order. Return values differ by call:
 * the word and long file calls give 0 for success, the byte and block calls give 1. The open-file
 * count is the one piece of state kept between calls.
 */
#include "varnel/xfile.h"

#include <cstring>

#include "varnel/host.h"
#include "varnel/xtimer.h"

static int32_t file_count_gbl;

void* xfile_Open_File(unsigned int area, const char* path, const char* mode) {
  if (!path) return nullptr;
  char name[256];
  // The scan stops at 256, so 255 characters is the longest path that still leaves room for the
  // terminator.
  size_t length = strnlen(path, sizeof name);
  if (length >= sizeof name) return nullptr;  // never open a shortened path
  std::memcpy(name, path, length);
  name[length] = '\0';
  for (char* p = name; *p; ++p)
    if (*p == '\\') *p = '/';
  void* file = varnel_host_file_open(area, name, mode);
  // The retries change the whole path, directories included. A name stored in mixed case is
  // therefore found by the first try or, on a case-sensitive host, not at all.
  if (!file) {
    for (char* p = name; *p; ++p)
      if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    file = varnel_host_file_open(area, name, mode);
  }
  if (!file) {
    for (char* p = name; *p; ++p)
      if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
    file = varnel_host_file_open(area, name, mode);
  }
  if (file) ++file_count_gbl;
  return file;
}

int xfile_Close_File(void* file) {
  if (!file) return 0;
  // Lowered before the host reports, so a close that fails still counts as closed.
  --file_count_gbl;
  return varnel_host_file_close(file);
}

int xfile_Seek_File(void* file, int32_t offset, int origin) { return varnel_host_file_seek(file, offset, origin); }
int32_t xfile_Tell_File(void* file) { return varnel_host_file_tell(file); }
int32_t xfile_Open_File_Count(void) { return file_count_gbl; }

int16_t xfile_Read_Byte_From_File(void* file, uint8_t* value) {
  uint8_t byte = 0;
  int16_t ok = varnel_host_file_read(&byte, 1, 1, file) == 1;
  if (value) *value = ok ? byte : 0;
  return ok;
}

int16_t xfile_Read_Word_From_File(void* file, uint16_t* value) {
  uint8_t b[2] = {};
  size_t got = varnel_host_file_read(b, 1, 2, file);
  xtimer_Often();
  // Bytes that did not arrive stay zero: if only 0x34 was read, the value is 0x0034 and the call
  // returns 1.
  if (value) *value = (uint16_t)(b[0] | b[1] << 8);
  return got != 2;
}

int16_t xfile_Read_Long_From_File(void* file, uint32_t* value) {
  uint8_t b[4] = {};
  size_t got = varnel_host_file_read(b, 1, 4, file);
  xtimer_Often();
  if (value) *value = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return got != 4;
}

int16_t xfile_Read_Data_From_File(void* file, void* buffer, uint32_t n) {
  if (!buffer) return 0;
  // A zero-length read skips the host and succeeds, since 0 == n; a null buffer returns 0 even
  // then.
  size_t got = n ? varnel_host_file_read(buffer, 1, n, file) : 0;
  xtimer_Often();
  return got == n;
}

int16_t xfile_Write_Byte_To_File(void* file, uint8_t value) { return varnel_host_file_write(&value, 1, 1, file) == 1; }

int16_t xfile_Write_Word_To_File(void* file, uint16_t value) {
  const uint8_t b[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
  size_t put = varnel_host_file_write(b, 1, 2, file);
  xtimer_Often();
  return put != 2;
}

int16_t xfile_Write_Long_To_File(void* file, uint32_t value) {
  const uint8_t b[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
  size_t put = varnel_host_file_write(b, 1, 4, file);
  xtimer_Often();
  return put != 4;
}

int16_t xfile_Write_Data_To_File(void* file, const void* buffer, uint32_t n) {
  if (!buffer) return 0;
  size_t put = n ? varnel_host_file_write(buffer, 1, n, file) : 0;
  xtimer_Often();
  return put == n;
}

uint8_t xfile_Read_Byte_From_Buffer(const uint8_t* buffer, uint32_t* position) { return buffer[(*position)++]; }

uint16_t xfile_Read_Word_From_Buffer(const uint8_t* buffer, uint32_t* position) {
  const uint8_t* p = buffer + *position;
  *position += 2;
  return (uint16_t)(p[0] | p[1] << 8);
}

uint32_t xfile_Read_Long_From_Buffer(const uint8_t* buffer, uint32_t* position) {
  const uint8_t* p = buffer + *position;
  *position += 4;
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void xfile_Read_Data_From_Buffer(const uint8_t* source, void* destination, uint32_t* position, uint32_t n) {
  // An empty block skips memcpy, so its pointers may be null, and the position stays put.
  if (n) std::memcpy(destination, source + *position, n);
  *position += n;
}

uint32_t xfile_Write_Byte_To_Buffer(uint8_t* buffer, uint32_t* position, uint8_t value) {
  uint32_t before = *position;
  buffer[(*position)++] = value;
  return before;
}

uint32_t xfile_Write_Word_To_Buffer(uint8_t* buffer, uint32_t* position, uint16_t value) {
  // The offset is kept before the cursor moves, so a caller can come back and overwrite this value
  // later.
  uint32_t before = *position;
  buffer[before] = (uint8_t)value;
  buffer[before + 1] = (uint8_t)(value >> 8);
  *position += 2;
  return before;
}

uint32_t xfile_Write_Long_To_Buffer(uint8_t* buffer, uint32_t* position, uint32_t value) {
  uint32_t before = *position;
  // Low byte first: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) buffer[before + i] = (uint8_t)(value >> (8 * i));
  *position += 4;
  return before;
}

uint32_t xfile_Write_Data_To_Buffer(uint8_t* buffer, const void* source, uint32_t* position, uint32_t n) {
  uint32_t before = *position;
  if (n) std::memcpy(buffer + before, source, n);
  *position += n;
  return before;
}

uint32_t xfile_Swap_Word(uint32_t value) {
  // For example 0x12345678 becomes 0x12347856.
  return (value & 0xffff0000u) | (value & 0xffu) << 8 | (value >> 8 & 0xffu);
}

uint32_t xfile_Swap_DWord(uint32_t value) {
  // For example 0x12345678 becomes 0x78563412.
  return (value & 0xffu) << 24 | (value & 0xff00u) << 8 | (value >> 8 & 0xff00u) | value >> 24;
}
