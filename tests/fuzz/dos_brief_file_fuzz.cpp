// Fuzzes the DOS briefing room's reader: a file of any bytes is either read
// whole, its counts cut to the record, or refused (only when it ends early)
// with the record untouched; a read record keeps every count within its
// arrays, every page on a position set and layout it has, and every string
// and text terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dos94/frontend/dos94_brieffile.h"
#include "fuzz/fuzz_check.h"

// The loaders' neighbours are answered by brief_fuzz_links.cpp.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > BRIEF_FILE_MAX_SIZE) return 0;
  static BriefRuntime record, before;
  std::memset(&record, 0xA5, sizeof record);
  before = record;
  int player_icon = -2;
  char message[120];
  std::vector<uint8_t> clamped;
  const int whole = Dos94BriefFile_Clamp(data, size, &clamped);
  if (!Dos94BriefFile_Decode(data, size, &record, &player_icon, message, sizeof message)) {
    FUZZ_CHECK(!whole);  // only a file that ends early is refused
    FUZZ_CHECK(std::memcmp(&record, &before, sizeof record) == 0);
    FUZZ_CHECK(player_icon == -2 && message[0] != 0);
    return 0;
  }
  FUZZ_CHECK(whole);
  FUZZ_CHECK(record.iconCount >= 0 && record.iconCount <= BRIEF_MAX_ICONS);
  FUZZ_CHECK(record.positionSetCount >= 1 && record.positionSetCount <= BRIEF_MAX_POSITION_SETS);
  FUZZ_CHECK(record.layoutCount >= 1 && record.layoutCount <= BRIEF_MAX_LAYOUTS);
  FUZZ_CHECK(record.pageCount >= 1 && record.pageCount <= BRIEF_MAX_PAGES);
  FUZZ_CHECK(player_icon >= -1 && player_icon < record.iconCount);
  for (int p = 0; p < record.pageCount; ++p) {
    FUZZ_CHECK(record.pageWordCount[p] >= 0 && record.pageWordCount[p] <= BRIEF_MAX_PAGE_WORDS);
    FUZZ_CHECK(record.pagePositionSet[p] >= 0 && record.pagePositionSet[p] < record.positionSetCount);
    FUZZ_CHECK(record.pageLayout[p] >= 0 && record.pageLayout[p] < record.layoutCount);
  }
  for (const auto& s : record.strings) FUZZ_CHECK(std::memchr(s, 0, sizeof s) != nullptr);
  for (const auto& t : record.texts) FUZZ_CHECK(std::memchr(t, 0, sizeof t) != nullptr);
  // Read again from its own clamped form, the file reads the same.
  static BriefRuntime again;
  again = before;
  FUZZ_CHECK(Dos94BriefFile_Decode(clamped.data(), clamped.size(), &again, nullptr, message, sizeof message) == 1);
  FUZZ_CHECK(std::memcmp(&record, &again, sizeof record) == 0);
  return 0;
}
