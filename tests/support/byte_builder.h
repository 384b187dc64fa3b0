// A little-endian byte builder for synthetic game files and resources.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

class ByteBuilder {
 public:
  ByteBuilder& U8(uint8_t value);
  ByteBuilder& U16(uint16_t value);
  ByteBuilder& I16(int16_t value) { return U16((uint16_t)value); }
  ByteBuilder& U32(uint32_t value);
  ByteBuilder& I32(int32_t value) { return U32((uint32_t)value); }
  // Four characters in reading order (a type code as the files store it).
  ByteBuilder& Tag(const char* four);
  ByteBuilder& Bytes(const void* data, size_t size);
  ByteBuilder& Bytes(const std::vector<uint8_t>& data) { return Bytes(data.data(), data.size()); }
  // The text's characters, then padding with NULs up to `width` bytes
  // (width 0: the text and one NUL).
  ByteBuilder& Text(const std::string& text, size_t width = 0);
  ByteBuilder& Zeros(size_t count);
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Overwrite values inside an existing byte vector (for damaging files).
void PutU16At(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void PutU32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

// Writes bytes to a host file; false (and a message) on failure.
bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr);

}  // namespace vantis_test
