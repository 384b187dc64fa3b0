// Writes Creative Voice (VOC) sounds: the 26-byte file header, then blocks of
// a type byte and a 24-bit little-endian length: sound data (time constant,
// pack byte, unsigned 8-bit samples), markers, repeat sections, embedded
// headers, the terminator, and blocks with any type or a false length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantis_test {

enum : uint8_t {
  VOC_RATE_22K = 0xD3,  // 1,000,000 / (256 - 0xD3) = 22,222 Hz
  VOC_RATE_11K = 0xA6,  // 1,000,000 / (256 - 0xA6) = 11,111 Hz
};

class VocWriter {
 public:
  // Starts with the file header unless `header` is false.
  explicit VocWriter(bool header = true);
  VocWriter& Data(uint8_t time_constant, const std::vector<uint8_t>& samples, uint8_t pack = 0);
  VocWriter& Marker(int16_t value);
  VocWriter& RepeatStart(uint16_t count = 0xFFFF);
  VocWriter& RepeatEnd();
  VocWriter& Terminator();
  // A further file header in the block stream (as a concatenated file has).
  VocWriter& Header();
  // Any block: the type, the length written (which may lie), then the body.
  VocWriter& Block(uint8_t type, uint32_t length, const std::vector<uint8_t>& body);
  VocWriter& Raw(const std::vector<uint8_t>& bytes);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// `count` samples counting up from `first` (wrapping at 256).
std::vector<uint8_t> VocRamp(uint8_t first, size_t count);

}  // namespace vantis_test
