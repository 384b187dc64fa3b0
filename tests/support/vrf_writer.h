// Builds VRF resource libraries for tests: a resource map ("RMAP" chunk whose
// data is one 16-byte record per resource) followed by every resource as a
// chunk (16-byte header repeating its record, then its data).
//
// Header and record layout: type (4 characters in reading order), name
// (8 bytes, NUL-padded; a name of exactly 8 characters has no NUL), data
// length (unsigned 32-bit little-endian).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

class VrfWriter {
 public:
  struct Entry {
    char type[4];
    char name[8];  // as stored: NUL-padded, no NUL when the name has 8 characters
    std::vector<uint8_t> data;
  };

  // Adds a resource of a type (four characters, e.g. "FILM") and a name
  // (at most 8 bytes are kept; embedded NULs are kept as given).
  VrfWriter& Add(const char* type, const std::string& name, std::vector<uint8_t> data);
  VrfWriter& Add(const char* type, const std::string& name, const void* data, size_t size);
  VrfWriter& AddText(const char* type, const std::string& name, const std::string& text);

  size_t Count() const { return entries_.size(); }
  const Entry& At(size_t index) const { return entries_[index]; }
  // The map chunk's data length: 16 bytes per resource.
  uint32_t MapLength() const { return (uint32_t)(16 * entries_.size()); }
  // File offset of resource `index`'s data (after its own chunk header).
  uint32_t DataOffset(size_t index) const;
  // File offset of resource `index`'s chunk header.
  uint32_t ChunkOffset(size_t index) const { return DataOffset(index) - 16; }

  // The whole library as bytes.
  std::vector<uint8_t> Build() const;
  // Writes the library to a host path; false (and a message) on failure.
  bool WriteFile(const std::string& path, std::string* error = nullptr) const;

 private:
  std::vector<Entry> entries_;
};

// Offset of record `index` in the map (inside the RMAP chunk's data).
inline uint32_t VrfMapRecordOffset(size_t index) { return (uint32_t)(16 + 16 * index); }

}  // namespace vantis_test
