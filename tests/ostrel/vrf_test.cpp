/*
 * Feeds the VRF parser buffers built in memory and checks what it refuses, with which code and
 * message. Each damaged case departs from a run of empty headers in one respect, so it fails for
 * one reason. A full archive of 64 entries then goes through parsing, a look at its last entry,
 * and freeing.
 */
#include "ostrel/vrf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(Vrf, TagsReadBigEndian) {
  static_assert(OstrelVrf_Tag("PANL") == 0x50414E4Cu);
  static_assert(OstrelVrf_Tag("RMAP") == 0x524D4150u);
}

TEST(Vrf, RefusesDamagedFiles) {
  // Entries of zero length and zero tag: a run of 16-byte headers.
  auto headers = [](size_t count) { return std::vector<uint8_t>(16 * count, 0); };
  std::vector<uint8_t> short_tail = headers(2);
  short_tail.resize(short_tail.size() + 15, 0);
  std::vector<uint8_t> past_end = headers(3);
  past_end[16 + 12] = 17;  // entry 1 claims one byte more than the 16 that follow it
  // One byte over 64 MiB, while the vector passed with it holds 16 bytes: the size has to be
  // refused before the data is read.
  constexpr size_t kHuge = (size_t)64 * 1024 * 1024 + 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t size;  // 0: the bytes' size
    bool null_data;
    uint32_t code;
    const char* message;
  } cases[] = {
      {"null data", headers(1), 0, true, 20, "invalid VRF size"},
      {"15 bytes", headers(1), 15, false, 20, "invalid VRF size"},
      {"huge", headers(1), kHuge, false, 20, "invalid VRF size"},
      {"header cut short", short_tail, 0, false, 21, "truncated VRF entry header"},
      {"entry 1 one byte past the end", past_end, 0, false, 22, "VRF entry 1 is truncated"},
      {"65 entries", headers(65), 0, false, 23, "VRF has too many entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OstrelVrfArchive archive;
    // Junk first, so that the null entries and zero count checked below can only come from the
    // parser.
    std::memset(&archive, 0x7F, sizeof archive);
    OstrelDecodeError error;
    std::memset(&error, 0x7F, sizeof error);
    error.message[sizeof error.message - 1] = 0;
    EXPECT_EQ(OstrelVrf_Parse(c.null_data ? nullptr : c.bytes.data(), c.size ? c.size : c.bytes.size(), &archive,
                              &error),
              0);
    EXPECT_EQ(archive.entries, nullptr);
    EXPECT_EQ(archive.count, 0u);
    EXPECT_EQ(error.code, c.code);
    EXPECT_STREQ(error.message, c.message);
  }

  // 64 entries are fine.
  const std::vector<uint8_t> full = headers(64);
  OstrelVrfArchive archive;
  ASSERT_EQ(OstrelVrf_Parse(full.data(), full.size(), &archive, nullptr), 1);
  EXPECT_EQ(archive.count, 64u);
  // Header 63 starts at 63 * 16 = 1008, so its empty data starts at 1024, the end of the buffer.
  // Entries point into the caller's bytes, which must outlive the archive.
  EXPECT_EQ(archive.entries[63].data, full.data() + full.size());
  EXPECT_EQ(archive.entries[63].length, 0u);
  OstrelVrf_Free(&archive);
  EXPECT_EQ(archive.entries, nullptr);
  OstrelVrf_Free(nullptr);
  EXPECT_EQ(OstrelVrf_Find(nullptr, 0), nullptr);
  OstrelDecodeError error{};
  // The bytes are good here; the missing archive alone gives code 20.
  EXPECT_EQ(OstrelVrf_Parse(full.data(), full.size(), nullptr, &error), 0);
  EXPECT_EQ(error.code, 20u);
}

}  // namespace
