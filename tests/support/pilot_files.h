// Pilot files for the reader's size rules. Every byte of a record tells its
// offset apart from its neighbours, and the second copy of a two-record file
// differs from the first, so a test sees at once which bytes a reader took.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantis_test {

enum : size_t { kPilotRecordSize = 1705, kPilotExtraByteOffset = 735 };
enum : uint8_t { kPilotExtraByte = 0xEE };

// One 1,705-byte record; copy 0 and copy 1 differ at every offset.
std::vector<uint8_t> PilotRecordPattern(int copy);

// The bytes of a pilot file of the given size: 1,705 or 3,410 bytes hold one
// or two records; 1,706 or 3,412 bytes hold one or two records written with
// kPilotExtraByte inserted at offset 735; any other size holds the start of
// the one-record file, zero-padded when it is longer.
std::vector<uint8_t> PilotFileBytes(size_t size);
// The same forms of a given record (`record` holds kPilotRecordSize bytes).
std::vector<uint8_t> PilotFileBytes(const void* record, size_t size);

// A 1,705-byte pilot file of a new pilot (all zero but the last mission of
// every tour, 255) with the given status (0 alive, 1 captured, 2 killed),
// rank, points and current tour.
std::vector<uint8_t> PilotFileOf(uint8_t status, uint8_t rank = 0, uint32_t points = 0, uint8_t current_tour = 0);

}  // namespace vantis_test
