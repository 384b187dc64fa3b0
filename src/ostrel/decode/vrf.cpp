/*
 * Indexes an archive of back-to-back entries, each a 16-byte header followed by its data. Parsing
 * walks the headers twice, first to check bounds and count, then to fill an array of exactly that
 * size. Entries point into the caller's buffer, which must outlive the archive; freeing releases
 * only the array.
 */
#include "ostrel/decode/vrf.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 16;

uint32_t ReadLe32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint32_t ReadBe32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

}  // namespace

int OstrelVrf_Parse(const void* data, size_t size, OstrelVrfArchive* out_archive, OstrelDecodeError* error) {
  if (out_archive) std::memset(out_archive, 0, sizeof *out_archive);
  if (!data || !out_archive || size < kHeaderSize || size > OSTREL_VRF_MAX_SIZE) {
    OstrelDecodeError_Set(error, 20, "invalid VRF size");
    return 0;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);

  // First pass: validate the headers and count the entries.
  uint32_t count = 0;
  size_t offset = 0;
  while (offset < size) {
    // Tested only while bytes remain, so an archive with exactly the maximum number of entries
    // passes.
    if (count == OSTREL_VRF_MAX_ENTRIES) {
      OstrelDecodeError_Set(error, 23, "VRF has too many entries");
      return 0;
    }
    if (size - offset < kHeaderSize) {
      OstrelDecodeError_Set(error, 21, "truncated VRF entry header");
      return 0;
    }
    uint32_t length = ReadLe32(bytes + offset + 12);
    // Compared by subtraction, which cannot wrap because the header was just shown to fit. With 40
    // bytes left, a length of 24 is the largest accepted.
    if (length > size - offset - kHeaderSize) {
      OstrelDecodeError_Set(error, 22, "VRF entry %u is truncated", count);
      return 0;
    }
    offset += kHeaderSize + length;
    ++count;
  }

  // The minimum size check guarantees at least one entry here, so the count is not zero.
  OstrelVrfEntry* entries = static_cast<OstrelVrfEntry*>(std::calloc(count, sizeof(OstrelVrfEntry)));
  if (!entries) {
    OstrelDecodeError_Set(error, 24, "VRF allocation failed");
    return 0;
  }

  // Second pass: fill the entries.
  offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* header = bytes + offset;
    OstrelVrfEntry& entry = entries[i];
    // The type is read big-endian, unlike the length, so the bytes 41 42 43 44 become 0x41424344.
    entry.type = ReadBe32(header);
    std::memcpy(entry.name, header + 4, 8);
    // A name may fill all eight bytes, so the terminator is added here.
    entry.name[8] = '\0';
    entry.length = ReadLe32(header + 12);
    entry.data = header + kHeaderSize;
    offset += kHeaderSize + entry.length;
  }
  out_archive->entries = entries;
  out_archive->count = count;
  return 1;
}

const OstrelVrfEntry* OstrelVrf_Find(const OstrelVrfArchive* archive, uint32_t tag) {
  if (!archive || !archive->entries) return nullptr;
  const OstrelVrfEntry* found = nullptr;
  for (uint32_t i = 0; i < archive->count; ++i) {
    if (archive->entries[i].type != tag) continue;
    // A tag that occurs twice is ambiguous and gives null, just like a missing one, so the scan
    // cannot stop at the first match.
    if (found) return nullptr;
    found = &archive->entries[i];
  }
  return found;
}

void OstrelVrf_Free(OstrelVrfArchive* archive) {
  if (!archive) return;
  std::free(archive->entries);
  std::memset(archive, 0, sizeof *archive);
}
