/*
 * Appends VOC pieces to one byte vector in call order, so the chain of calls is the file's layout.
 * The typed methods build a body and pass it to Block, which adds the type and length. Nothing
 * checks the order or adds a terminator.
 */
#include "support/voc_writer.h"

#include <cstring>

namespace vantis_test {

VocWriter::VocWriter(bool header) {
  if (header) Header();
}

VocWriter& VocWriter::Header() {
  static const char kSignature[] = "Creative Voice File\x1A";
  // Copies 19 letters and the 0x1A byte, leaving out the string's closing NUL.
  bytes_.insert(bytes_.end(), kSignature, kSignature + 20);
  // Header size 0x001A, version 0x010A and its check value ~version + 0x1234.
  Raw({0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11});
  return *this;
}

VocWriter& VocWriter::Block(uint8_t type, uint32_t length, const std::vector<uint8_t>& body) {
  // Only the low 24 bits of the length are stored, and it is not compared with the body.
  Raw({type, (uint8_t)length, (uint8_t)(length >> 8), (uint8_t)(length >> 16)});
  return Raw(body);
}

VocWriter& VocWriter::Data(uint8_t time_constant, const std::vector<uint8_t>& samples, uint8_t pack) {
  // The two leading bytes count towards the length: 100 samples give 102.
  std::vector<uint8_t> body = {time_constant, pack};
  body.insert(body.end(), samples.begin(), samples.end());
  return Block(1, (uint32_t)body.size(), body);
}

VocWriter& VocWriter::Marker(int16_t value) { return Block(4, 2, {(uint8_t)value, (uint8_t)((uint16_t)value >> 8)}); }

VocWriter& VocWriter::RepeatStart(uint16_t count) { return Block(6, 2, {(uint8_t)count, (uint8_t)(count >> 8)}); }

VocWriter& VocWriter::RepeatEnd() { return Block(7, 0, {}); }

// A lone type byte 0, without the length field that other blocks have.
VocWriter& VocWriter::Terminator() { return Raw({0}); }

VocWriter& VocWriter::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<uint8_t> VocRamp(uint8_t first, size_t count) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = (uint8_t)(first + i);
  return out;
}

}  // namespace vantis_test
