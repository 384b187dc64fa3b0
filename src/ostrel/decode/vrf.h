// A zero-copy view of a VRF resource file held in memory: a run of entries,
// each a 16-byte header (type tag, 8-byte name, u32 little-endian payload
// length) followed by its payload. The view points into the caller's buffer,
// which must outlive it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/decode/decode_error.h"

enum : uint32_t {
  OSTREL_VRF_MAX_ENTRIES = 64,
  OSTREL_VRF_MAX_SIZE = 64u * 1024u * 1024u,
};

struct OstrelVrfEntry {
  uint32_t type;          // tag bytes read big-endian: "PANL" is 0x50414E4C
  char name[9];           // the 8 name bytes and a terminating zero
  const uint8_t* data;    // payload inside the caller's buffer
  uint32_t length;
};

struct OstrelVrfArchive {
  OstrelVrfEntry* entries;  // owned
  uint32_t count;
};

// The type tag of four characters, first character most significant.
constexpr uint32_t OstrelVrf_Tag(const char (&tag)[5]) {
  return ((uint32_t)(uint8_t)tag[0] << 24) | ((uint32_t)(uint8_t)tag[1] << 16) |
         ((uint32_t)(uint8_t)tag[2] << 8) | (uint32_t)(uint8_t)tag[3];
}

// Lists the entries of the file; 1 on success, 0 with the error filled
// (codes 20-24) and the archive left empty.
int OstrelVrf_Parse(const void* data, size_t size, OstrelVrfArchive* out_archive, OstrelDecodeError* error);

// The entry with that tag when exactly one has it; null when none or several do.
const OstrelVrfEntry* OstrelVrf_Find(const OstrelVrfArchive* archive, uint32_t tag);

// Frees the entry array and zeroes the record; null allowed.
void OstrelVrf_Free(OstrelVrfArchive* archive);
