// Fuzzes the pilot file: the record read from a file of any length, and
// every kind of flight added to whatever record the file holds. A refused
// update changes nothing; an accepted one never writes outside the record.
//
// Input: one byte choosing the file's length (one of the four a pilot file
// may have, or the rest of the input as it stands), sixteen bytes
// describing the flight, then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "game98/world/pilot.h"
#include "port/legacy/pilot_record.h"
#include "port/storage/storage.h"

// The record's module keeps a record whose save failed per storage bind;
// this harness links the record alone, with no storage: one bind.
uint32_t KsStorage_BindGeneration(void) { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17 || size > 1u << 16) return 0;
  static const size_t kLengths[4] = {1705, 1706, 3410, 3412};
  const uint8_t* flight_bytes = data + 1;
  std::vector<uint8_t> file(data + 17, data + size);
  if (data[0] < 4) file.resize(kLengths[data[0]], 0);

  KsPilotRecord record;
  std::memset(&record, 0xA5, sizeof record);
  int decoded = KsPilotRecord_Decode(file.data(), file.size(), &record);
  FUZZ_CHECK(decoded == (KsPilotRecord_BytesNeeded(file.size()) != 0));
  if (!decoded) {
    for (size_t i = 0; i < sizeof record; ++i) FUZZ_CHECK(reinterpret_cast<const uint8_t*>(&record)[i] == 0xA5);
    return 0;
  }
  FUZZ_CHECK(std::memcmp(&record, file.data(), KS_PILOT_EXTRA_BYTE_OFFSET) == 0);

  for (int32_t kind = PILOT_FLIGHT_OTHER; kind <= PILOT_FLIGHT_TOUR; ++kind) {
    for (int own = 0; own < 2; ++own) {
      PilotFlight flight = {};
      flight.kind = kind;
      flight.own = own;
      flight.score = (int32_t)(flight_bytes[0] | flight_bytes[1] << 8 | flight_bytes[2] << 16) - 0x100000;
      flight.status = flight_bytes[3] % 3;
      flight.fate = flight_bytes[4] & 3;
      flight.completed = flight_bytes[5] & 1;
      flight.craft_lost = flight_bytes[6] & 1;
      flight.cheats_used = flight_bytes[7] & 1;
      flight.course = flight_bytes[8];
      flight.course_level = flight_bytes[9];
      flight.course_score = flight_bytes[10] * 1000u;
      for (int i = 0; i < PILOT_CATEGORIES; ++i) {
        flight.tallies.kills[i] = flight_bytes[11 + i % 5];
        flight.tallies.counts[i] = flight_bytes[15 - i % 5];
      }
      flight.tallies.lasers_fired = (uint16_t)(flight_bytes[12] * 257);
      KsPilotRecord updated = record;
      PilotNews news = {1, 2, 3, 4, 5};
      const PilotNews told = news;
      char message[160] = "";
      if (!pilot_ApplyFlight(&updated, &flight, &news, message, sizeof message)) {
        FUZZ_CHECK(std::memcmp(&updated, &record, sizeof record) == 0);
        FUZZ_CHECK(std::memcmp(&news, &told, sizeof news) == 0);
        FUZZ_CHECK(message[0] != 0 && std::memchr(message, 0, sizeof message) != nullptr);
      }
    }
  }
  for (int mode = 0; mode < 3; ++mode) {
    KsPilotRecord revived = record;
    pilot_Revive(&revived, mode);
    FUZZ_CHECK(revived.status == 0 || mode == 1);
  }
  return 0;
}
