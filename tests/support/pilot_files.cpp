/*
 * Builds pilot files in memory, from a pattern or a given record; both PilotFileBytes forms use
 * FileOf, which derives the layout from the size alone.
 */
#include "support/pilot_files.h"

namespace vantis_test {

std::vector<uint8_t> PilotRecordPattern(int copy) {
  std::vector<uint8_t> record(kPilotRecordSize);
  // i * 13 repeats every 256 bytes, so i >> 8 tells the blocks apart: in copy 0, offset 0 holds 1
  // and offset 256 holds 2.
  for (size_t i = 0; i < record.size(); ++i) record[i] = (uint8_t)(i * 13 + (i >> 8) + (copy ? 0x80 : 0x01));
  return record;
}

static std::vector<uint8_t> FileOf(const std::vector<uint8_t>* given, size_t size) {
  int copies = (size == 3410 || size == 3412) ? 2 : 1;
  bool extra = size == 1706 || size == 3412;
  std::vector<uint8_t> bytes;
  for (int copy = 0; copy < copies; ++copy) {
    // A given record is repeated unchanged, so its two copies are identical.
    std::vector<uint8_t> record = given ? *given : PilotRecordPattern(copy);
    if (extra) record.insert(record.begin() + kPilotExtraByteOffset, kPilotExtraByte);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  // Cuts or pads: 100 keeps the first 100 bytes, 2000 adds 295 zeros.
  bytes.resize(size, 0);
  return bytes;
}

std::vector<uint8_t> PilotFileBytes(size_t size) { return FileOf(nullptr, size); }

std::vector<uint8_t> PilotFileBytes(const void* record, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  // Reads a whole record even when `size` is smaller.
  const std::vector<uint8_t> given(bytes, bytes + kPilotRecordSize);
  return FileOf(&given, size);
}

std::vector<uint8_t> PilotFileOf(uint8_t status, uint8_t rank, uint32_t points, uint8_t current_tour) {
  std::vector<uint8_t> bytes(kPilotRecordSize, 0);
  for (int t = 0; t < 8; ++t) bytes[743 + t] = 255;
  bytes[2] = status;
  bytes[3] = rank;
  // Low byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = (uint8_t)(points >> (8 * i));
  bytes[640] = current_tour;
  return bytes;
}

}  // namespace vantis_test
