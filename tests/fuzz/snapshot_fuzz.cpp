// Fuzzes the flight-state snapshot reader: an image of any bytes checked in
// either layout for the 1998 or the 1994 edition, then applied. The check
// touches no live state; a refused apply leaves every live table as it was,
// and apply accepts exactly what the check accepts.
//
// Input: one byte choosing the edition, layout and update rate, then the
// image (cut or padded with zeros to the size the choice needs, so the walk
// always reaches the blocks).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/snapshot_fuzz_links.h"
#include "game98/flight/snapshot/flight_snapshot.h"
#include "game98/world/flightobj.h"

namespace {

uint64_t LiveHash() {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto fold = [&hash](const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  };
  fold(g_objectTable, sizeof g_objectTable);
  fold(g_craftTable, sizeof g_craftTable);
  fold(&g_playerFlightState, sizeof g_playerFlightState);
  fold(&g_flightCamera, sizeof g_flightCamera);
  fold(g_missionObjects, sizeof g_missionObjects);
  SnapshotFuzz_FoldLive(fold);
  return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 17) return 0;
  const uint8_t choice = data[0];
  const KsEditionId edition = (choice & 1) ? KS_EDITION_94 : KS_EDITION_98;
  const int32_t layout = (choice >> 1) & 1;
  const int32_t unlocked = (choice >> 2) & 1;
  const uint64_t length = KsReplaySnapshot_Size(edition, layout);
  if (length == 0) {
    FUZZ_CHECK(edition != KS_EDITION_98 || layout > 1);
    return 0;
  }
  std::vector<uint8_t> image(length, 0);
  std::memcpy(image.data(), data + 1, size - 1 < length ? size - 1 : length);
  SnapshotFuzz_SetActiveEdition(edition);

  const uint64_t before = LiveHash();
  const int checked = KsReplaySnapshot_Check(image.data(), image.size(), edition, layout, unlocked);
  FUZZ_CHECK(LiveHash() == before);
  // One byte short is always refused, before any block is read.
  FUZZ_CHECK(KsReplaySnapshot_Check(image.data(), image.size() - 1, edition, layout, unlocked) == 0);
  const int applied = KsReplaySnapshot_Apply(image.data(), image.size(), edition, layout, unlocked);
  FUZZ_CHECK(applied == checked);
  if (!applied) FUZZ_CHECK(LiveHash() == before);
  return 0;
}
