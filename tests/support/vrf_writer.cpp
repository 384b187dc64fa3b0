/*
 * Add collects entries in memory and Build lays them out in two passes over the same list: first
 * the map records, then each resource behind a copy of its record. DataOffset repeats that layout
 * arithmetically, so a change to either must be made in both.
 */
#include "support/vrf_writer.h"

#include <cstring>

#include "support/byte_builder.h"

namespace vantis_test {

VrfWriter& VrfWriter::Add(const char* type, const std::string& name, std::vector<uint8_t> data) {
  // Zeroing the entry supplies the NUL padding for names shorter than 8 bytes.
  Entry entry{};
  for (int i = 0; i < 4; ++i) entry.type[i] = type && type[i] ? type[i] : ' ';
  std::memcpy(entry.name, name.data(), name.size() < 8 ? name.size() : 8);
  entry.data = std::move(data);
  entries_.push_back(std::move(entry));
  return *this;
}

VrfWriter& VrfWriter::Add(const char* type, const std::string& name, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Null data gives an empty resource, whatever the size says.
  return Add(type, name, std::vector<uint8_t>(p, p + (p ? size : 0)));
}

VrfWriter& VrfWriter::AddText(const char* type, const std::string& name, const std::string& text) {
  return Add(type, name, text.data(), text.size());
}

uint32_t VrfWriter::DataOffset(size_t index) const {
  // With resources of 10 and 20 bytes the chunks start at 16 + 32 = 48, so the data offsets are 64
  // and 48 + 26 + 16 = 90.
  uint32_t offset = 16 + MapLength();
  for (size_t j = 0; j < index && j < entries_.size(); ++j) offset += 16 + (uint32_t)entries_[j].data.size();
  return offset + 16;
}

static void PutRecord(ByteBuilder& out, const VrfWriter::Entry& entry) {
  out.Bytes(entry.type, 4).Bytes(entry.name, 8).U32((uint32_t)entry.data.size());
}

std::vector<uint8_t> VrfWriter::Build() const {
  ByteBuilder out;
  // The map's own header has the same 16-byte layout as a record, with an all-zero name.
  out.Tag("RMAP").Zeros(8).U32(MapLength());
  for (const Entry& entry : entries_) PutRecord(out, entry);
  for (const Entry& entry : entries_) {
    PutRecord(out, entry);
    out.Bytes(entry.data);
  }
  return out.Take();
}

bool VrfWriter::WriteFile(const std::string& path, std::string* error) const {
  return WriteBytesToFile(path, Build(), error);
}

}  // namespace vantis_test
