// The shared VRF library writer lays files out as the reader expects them.
#include "support/vrf_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

}  // namespace

TEST(VrfWriter, MapRecordsChunksAndDataOffsets) {
  vantis_test::VrfWriter vrf;
  vrf.AddText("FILM", "intro", "abc").AddText("PLTT", "EIGHTCHR", "12345").AddText("TEXT", "t", "");
  std::vector<uint8_t> file = vrf.Build();

  ASSERT_EQ(file.size(), 16u + 48u + (16 + 3) + (16 + 5) + 16u);
  EXPECT_EQ(std::memcmp(file.data(), "RMAP", 4), 0);
  EXPECT_EQ(U32At(file, 12), 48u);
  // The first resource's data starts after the map and its own header.
  EXPECT_EQ(vrf.DataOffset(0), 80u);
  EXPECT_EQ(vrf.DataOffset(1), 80u + 3 + 16);
  EXPECT_EQ(vrf.DataOffset(2), 80u + 3 + 16 + 5 + 16);

  for (size_t k = 0; k < vrf.Count(); ++k) {
    const uint8_t* record = file.data() + vantis_test::VrfMapRecordOffset(k);
    const uint8_t* header = file.data() + vrf.ChunkOffset(k);
    // Every chunk header repeats its map record.
    EXPECT_EQ(std::memcmp(record, header, 16), 0) << k;
    EXPECT_EQ(std::memcmp(record, vrf.At(k).type, 4), 0);
    EXPECT_EQ(U32At(file, vantis_test::VrfMapRecordOffset(k) + 12), vrf.At(k).data.size());
  }
  EXPECT_EQ(std::memcmp(file.data() + vrf.DataOffset(0), "abc", 3), 0);
  EXPECT_EQ(std::memcmp(file.data() + vrf.DataOffset(1), "12345", 5), 0);
  // Short names are NUL-padded; eight-character names fill the field.
  EXPECT_EQ(std::memcmp(file.data() + 16 + 4, "intro\0\0\0", 8), 0);
  EXPECT_EQ(std::memcmp(file.data() + 32 + 4, "EIGHTCHR", 8), 0);
}

TEST(VrfWriter, EmptyLibraryHasAnEmptyMap) {
  std::vector<uint8_t> file = vantis_test::VrfWriter().Build();
  ASSERT_EQ(file.size(), 16u);
  EXPECT_EQ(U32At(file, 12), 0u);
}
