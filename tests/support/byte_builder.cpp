/*
 * Appends fields low byte first to a growing vector, each call returning the builder so that a
 * chain reads in file order. The free functions work on finished bytes: they patch a value at an
 * offset or write the whole vector to a file.
 */
#include "support/byte_builder.h"

#include <cstdio>
#include <cstring>

namespace vantis_test {

ByteBuilder& ByteBuilder::U8(uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

ByteBuilder& ByteBuilder::U16(uint16_t value) {
  bytes_.push_back((uint8_t)(value & 0xff));
  bytes_.push_back((uint8_t)(value >> 8));
  return *this;
}

ByteBuilder& ByteBuilder::U32(uint32_t value) {
  // 0x11223344 is stored as 44 33 22 11.
  for (int shift = 0; shift < 32; shift += 8) bytes_.push_back((uint8_t)(value >> shift));
  return *this;
}

ByteBuilder& ByteBuilder::Tag(const char* four) {
  // A null pointer gives four spaces, and a three-character tag gets one space at its end.
  for (int i = 0; i < 4; ++i) bytes_.push_back(four && four[i] ? (uint8_t)four[i] : (uint8_t)' ');
  return *this;
}

ByteBuilder& ByteBuilder::Bytes(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (p && size) bytes_.insert(bytes_.end(), p, p + size);
  return *this;
}

ByteBuilder& ByteBuilder::Text(const std::string& text, size_t width) {
  if (width == 0) width = text.size() + 1;
  // Text longer than the width is cut and gets no NUL: "ABCDE" at width 4 gives ABCD.
  for (size_t i = 0; i < width; ++i) bytes_.push_back(i < text.size() ? (uint8_t)text[i] : 0);
  return *this;
}

ByteBuilder& ByteBuilder::Zeros(size_t count) {
  bytes_.insert(bytes_.end(), count, 0);
  return *this;
}

void PutU16At(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  // A patch past the end grows the vector with zeros: offset 6 in 4 bytes makes 8, with bytes 4
  // and 5 zero.
  if (offset + 2 > bytes.size()) bytes.resize(offset + 2);
  bytes[offset] = (uint8_t)(value & 0xff);
  bytes[offset + 1] = (uint8_t)(value >> 8);
}

void PutU32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  if (offset + 4 > bytes.size()) bytes.resize(offset + 4);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = (uint8_t)(value >> (8 * i));
}

bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes buffered data, so it can fail after a good write. It stands first in the
  // condition so that the file is closed even when the write failed.
  ok = std::fclose(file) == 0 && ok;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

}  // namespace vantis_test
