/*
 * Checks the parser that lists the entries of a VRF file, a chain of 16-byte headers each followed
 * by its data, and the lookup of an entry by its tag. VrfWriter builds well-formed files and
 * reports where each resource lies, so the tests can compare pointers or damage one header. Parsed
 * entries are views into the file bytes, which must stay alive while they are used. OstrelVrf_Free
 * releases the entry table, and a refused file leaves none.
 */
#include "ostrel/decode/vrf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/decode/pnl.h"
#include "support/byte_builder.h"
#include "support/vrf_writer.h"

namespace {

// static_assert also requires the tag function to work at compile time. The first letter goes into
// the top byte: 'P' is 0x50.
TEST(Vrf, TagsReadBigEndian) {
  static_assert(OstrelVrf_Tag("PANL") == 0x50414E4Cu);
  static_assert(OstrelVrf_Tag("RMAP") == 0x524D4150u);
}

// A cockpit library: a panel and its mask, two palettes and an image.
vantis_test::VrfWriter CockpitLibrary() {
  // The panel and its mask share a name but not a tag, the palettes share a tag but not a name,
  // and the last resource has neither name nor data.
  vantis_test::VrfWriter writer;
  writer.Add("PANL", "COCKPIT1", {0xFB, 0x10, 0x05, 0xFF})
      .Add("PLTT", "DAY", std::vector<uint8_t>(48, 0x3F))
      .Add("MASK", "COCKPIT1", {0xFD, 0x02, 0x07, 0xFE, 0x00, 0xFF})
      .Add("PLTT", "NIGHT", std::vector<uint8_t>(48, 0x01))
      .Add("DELT", "", {});
  return writer;
}

TEST(Vrf, ViewsEntriesAndFindsUniqueTags) {
  const vantis_test::VrfWriter writer = CockpitLibrary();
  const std::vector<uint8_t> file = writer.Build();
  OstrelVrfArchive archive;
  OstrelDecodeError error{};
  ASSERT_EQ(OstrelVrf_Parse(file.data(), file.size(), &archive, &error), 1) << error.message;
  // The resource map is an entry of its own, before the five resources.
  ASSERT_EQ(archive.count, 6u);
  EXPECT_EQ(archive.entries[0].type, OstrelVrf_Tag("RMAP"));
  EXPECT_EQ(archive.entries[0].length, writer.MapLength());
  for (uint32_t i = 1; i < archive.count; ++i) {
    // The writer numbers only the resources, so entry i is resource i - 1. Equal pointers show
    // that the data is not copied.
    EXPECT_EQ(archive.entries[i].data, file.data() + writer.DataOffset(i - 1)) << i;
    EXPECT_EQ(archive.entries[i].length, writer.At(i - 1).data.size()) << i;
  }
  // The string comparison needs a terminator, so an eight-letter name has to come back with one.
  EXPECT_STREQ(archive.entries[1].name, "COCKPIT1");
  EXPECT_STREQ(archive.entries[2].name, "DAY");
  EXPECT_STREQ(archive.entries[5].name, "");

  // A lookup succeeds only when exactly one entry has the tag. The result points into
  // archive.entries, so it is valid only until OstrelVrf_Free, which is why the archive is freed
  // last.
  const OstrelVrfEntry* panel = OstrelVrf_Find(&archive, OstrelVrf_Tag("PANL"));
  const OstrelVrfEntry* mask = OstrelVrf_Find(&archive, OstrelVrf_Tag("MASK"));
  ASSERT_EQ(panel, &archive.entries[1]);
  ASSERT_EQ(mask, &archive.entries[3]);
  EXPECT_EQ(OstrelVrf_Find(&archive, OstrelVrf_Tag("PLTT")), nullptr);  // two of them
  EXPECT_EQ(OstrelVrf_Find(&archive, OstrelVrf_Tag("FILM")), nullptr);  // none
  EXPECT_EQ(OstrelVrf_Find(&archive, OstrelVrf_Tag("DELT")), &archive.entries[5]);

  // The panels decode straight from the view.
  OstrelIndexedFrame frame;
  ASSERT_EQ(OstrelPnl_Decode(panel->data, panel->length, &frame, &error), 1) << error.message;
  EXPECT_EQ(frame.width, 2);
  EXPECT_EQ(frame.height, 1);
  EXPECT_EQ(frame.indices[0], 0x11);
  EXPECT_EQ(frame.indices[1], 0x11);
  // The AND is 255 only if both pixels are opaque.
  EXPECT_EQ(frame.mask[0] & frame.mask[1], 255);
  OstrelIndexedFrame_Free(&frame);
  ASSERT_EQ(OstrelPnl_DecodeIndexed(mask->data, mask->length, 0, 7, &frame, &error), 1) << error.message;
  EXPECT_EQ(frame.width, 3);
  EXPECT_EQ(frame.height, 2);
  // With 7 transparent, the three pixels of the first row are masked out. The second row has one
  // opaque pixel and two that were never drawn.
  EXPECT_EQ(std::vector<uint8_t>(frame.mask, frame.mask + 6), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0}));
  OstrelIndexedFrame_Free(&frame);
  OstrelVrf_Free(&archive);
}

TEST(Vrf, RefusesAnEntryRunningPastTheFile) {
  const vantis_test::VrfWriter writer = CockpitLibrary();
  for (size_t resource : {size_t{1}, size_t{4}}) {
    SCOPED_TRACE(resource);
    std::vector<uint8_t> file = writer.Build();
    // Resource 4 is the last: one byte more than the file holds. Resource 1
    // claims the rest of the file and one byte, swallowing the headers after it.
    const uint32_t length = (uint32_t)(file.size() - writer.DataOffset(resource) + 1);
    // The length field takes the last 4 bytes of the header, from byte 12.
    vantis_test::PutU32At(file, writer.ChunkOffset(resource) + 12, length);
    OstrelVrfArchive archive;
    OstrelDecodeError error{};
    EXPECT_EQ(OstrelVrf_Parse(file.data(), file.size(), &archive, &error), 0);
    EXPECT_EQ(error.code, 22u);
    // Entry numbers in messages count the resource map as entry 0, so resource 1 is reported as
    // entry 2.
    EXPECT_EQ(std::string(error.message), "VRF entry " + std::to_string(resource + 1) + " is truncated");
    EXPECT_EQ(archive.entries, nullptr);
  }
}

TEST(Vrf, RefusesDamagedFiles) {
  // Entries of zero length and zero tag: a run of 16-byte headers.
  auto headers = [](size_t count) { return std::vector<uint8_t>(16 * count, 0); };
  std::vector<uint8_t> short_tail = headers(2);
  // 32 + 15 bytes: two whole headers and a third that is one byte short.
  short_tail.resize(short_tail.size() + 15, 0);
  std::vector<uint8_t> past_end = headers(3);
  past_end[16 + 12] = 17;  // entry 1 claims one byte more than the 16 that follow it
  // Larger than the buffer passed with it, so it must be refused before any header is read.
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
    // Junk in the archive shows that a refusal really clears the pointer and the count.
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
  // An empty entry at the end points one past the last byte of the file, so its data must not be
  // read without looking at the length.
  EXPECT_EQ(archive.entries[63].data, full.data() + full.size());
  EXPECT_EQ(archive.entries[63].length, 0u);
  OstrelVrf_Free(&archive);
  EXPECT_EQ(archive.entries, nullptr);
  OstrelVrf_Free(nullptr);
  EXPECT_EQ(OstrelVrf_Find(nullptr, 0), nullptr);
  OstrelDecodeError error{};
  // A missing archive gets the same code as a bad size, though the file itself is valid.
  EXPECT_EQ(OstrelVrf_Parse(full.data(), full.size(), nullptr, &error), 0);
  EXPECT_EQ(error.code, 20u);
}

}  // namespace
