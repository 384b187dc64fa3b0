// Recordings written from their format for tests: checkpoints and films with
// the 24-byte header, and the headerless recordings of the 1998 edition
// (a bare state; a film's 6-byte count and seed, state and 8-byte records).
// Input records are 13 bytes each, state bytes whatever the test chooses.
#pragma once
#include <cstdint>
#include <vector>

namespace vantis_test {

struct RecordingSpec {
  uint16_t version = 2;
  uint8_t kind = 2;          // 1 checkpoint, 2 film
  uint8_t edition = 98;      // year minus 1900
  uint16_t seed = 0;
  uint16_t flags = 0;
  uint16_t record_size = 0;  // 0: 13 for a film, 0 for a checkpoint
  uint16_t header_size = 24;
  int64_t count = -1;        // -1: the records' count (records.size() / 13)
  int64_t state_length = -1; // -1: state.size()
};

std::vector<uint8_t> RecordingFile(const RecordingSpec& spec, const std::vector<uint8_t>& state,
                                   const std::vector<uint8_t>& records);
std::vector<uint8_t> LegacyCheckpointFile(const std::vector<uint8_t>& state);
// Records are 8 bytes each here.
std::vector<uint8_t> LegacyFilmFile(uint16_t seed, const std::vector<uint8_t>& state,
                                    const std::vector<uint8_t>& legacy_records);

// A 13-byte input record (bytes in file order).
std::vector<uint8_t> InputRecord(uint16_t key, int16_t yaw, int16_t pitch, uint8_t buttons, uint8_t ticks,
                                 int16_t roll = 0, uint8_t throttle_command = 0, int16_t throttle = 0);
// count distinct 13-byte records with frame durations 1..255 (never 0).
std::vector<uint8_t> InputRecords(uint32_t count, uint32_t salt = 0);
// A state block of length bytes, a pattern of the salt.
std::vector<uint8_t> StateBytes(size_t length, uint8_t salt = 0);

}  // namespace vantis_test
