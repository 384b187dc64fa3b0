// Fuzzes the VRF view: every entry lies inside the buffer, in order.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "ostrel/decode/vrf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OstrelVrfArchive archive;
  OstrelDecodeError error{};
  if (!OstrelVrf_Parse(data, size, &archive, &error)) {
    // A refused buffer must leave the archive all zero bytes, so the early return has nothing to
    // hand to OstrelVrf_Free.
    FuzzCheckError(error, 20, 24);
    FUZZ_CHECK(FuzzIsZeroed(archive));
    return 0;
  }
  FUZZ_CHECK(archive.count >= 1 && archive.count <= OSTREL_VRF_MAX_ENTRIES);
  // Entries form a chain with no gaps: an entry of length 10 at offset 0 has its data at 16, and
  // the next entry's data must start at 26 + 16 = 42.
  const uint8_t* expected = data;
  for (uint32_t i = 0; i < archive.count; ++i) {
    const OstrelVrfEntry& entry = archive.entries[i];
    FUZZ_CHECK(entry.data == expected + 16);
    FUZZ_CHECK(entry.length <= (size_t)(data + size - entry.data));
    FUZZ_CHECK(entry.name[8] == 0);
    expected = entry.data + entry.length;
    // Types may repeat, so the lookup may return another entry than this one; only the type has to
    // agree.
    const OstrelVrfEntry* found = OstrelVrf_Find(&archive, entry.type);
    FUZZ_CHECK(found == nullptr || found->type == entry.type);
  }
  FUZZ_CHECK(expected == data + size);
  OstrelVrf_Free(&archive);
  FUZZ_CHECK(FuzzIsZeroed(archive));
  return 0;
}
