// The KTX2 reader: header refusals, level sizes against the format, the
// size and the faces, Zstandard levels and cube-face slicing.
#include "ostrel/draw2d/ktx2.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/allocation_watch.h"
#include "support/byte_builder.h"
#include "support/ktx2_writer.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using vantis_test::Ktx2File;
using vantis_test::Ktx2LevelBytes;
using vantis_test::Ktx2Rgba8;
using vantis_test::WriteKtx2;

namespace {

// Opens the bytes and returns the one error line the reader logged ("" when it accepted them).
std::string Refusal(const std::vector<uint8_t>& bytes) {
  // The capture has to exist before the open call, or the reader's message would be missed.
  vantis_test::LogCapture log;
  OstrelKtx2* image = ktx2_open_mem(bytes.data(), bytes.size(), "t.ktx2");
  // Runs on refused files too, where the pointer is null.
  ktx2_close(image);
  if (image) return "";
  // A refusal that logs nothing gets a text of its own, since an empty string would read as
  // acceptance. The test also keeps back() off an empty list.
  return log.lines().empty() ? "(no message)" : log.lines().back().text;
}

// One way to spoil a good file: the damage edits a fresh copy of the bytes, and the message is
// what the reader must log, without the "ostrel.scene: " prefix that the loop adds.
struct HeaderCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* message;
};

TEST(Ktx2Reader, RefusesHeadersOutsideWhatTheEngineUploads) {
  const std::vector<uint8_t> good = WriteKtx2(Ktx2Rgba8(8, 8, 1));
  // The undamaged file must open first. Only then does each refusal below follow from the one
  // field that its case changes. The fatal check stops the test otherwise.
  ASSERT_EQ(Refusal(good), "");
  // The damages use fixed offsets: vkFormat at 12, width 20, height 24, depth 28, layers 32, faces
  // 36, level count 40, scheme 44. The level index starts at 80, with each entry's length 8 bytes
  // in, so 88 is the length of level 0. Byte 11 is the last of the identifier. In the final case
  // 112 + 257 = 369 passes the 368 bytes of the file by one.
  const HeaderCase cases[] = {
      {"79 bytes", [](std::vector<uint8_t>& b) { b.resize(79); }, "[ktx2] t.ktx2: bad magic / too small"},
      {"identifier", [](std::vector<uint8_t>& b) { b[11] = 0x0B; }, "[ktx2] t.ktx2: bad magic / too small"},
      {"vkFormat 38", [](std::vector<uint8_t>& b) { vantis_test::PutU32At(b, 12, 38); },
       "[ktx2] t.ktx2: unsupported vkFormat=38"},
      {"two faces", [](std::vector<uint8_t>& b) { vantis_test::PutU32At(b, 36, 2); },
       "[ktx2] t.ktx2: only 2D or cubemap textures supported (faces=2 layers=0 depth=0)"},
      {"two layers", [](std::vector<uint8_t>& b) { vantis_test::PutU32At(b, 32, 2); },
       "[ktx2] t.ktx2: only 2D or cubemap textures supported (faces=1 layers=2 depth=0)"},
      {"depth 2", [](std::vector<uint8_t>& b) { vantis_test::PutU32At(b, 28, 2); },
       "[ktx2] t.ktx2: only 2D or cubemap textures supported (faces=1 layers=0 depth=2)"},
      {"height 0", [](std::vector<uint8_t>& b) { vantis_test::PutU32At(b, 24, 0); },
       "[ktx2] t.ktx2: only 2D or cubemap textures supported (8 x 0)"},
      {"width 0", [](std::vector<uint8_t>& b) { vantis_test::PutU32At(b, 20, 0); },
       "[ktx2] t.ktx2: only 2D or cubemap textures supported (0 x 8)"},
      {"scheme 1", [](std::vector<uint8_t>& b) { vantis_test::PutU32At(b, 44, 1); },
       "[ktx2] t.ktx2: supercompression scheme 1 not supported (only 0=raw and 2=zstd)"},
      {"no levels", [](std::vector<uint8_t>& b) { vantis_test::PutU32At(b, 40, 0); },
       "[ktx2] t.ktx2: levelCount=0 (runtime mip generation) not supported"},
      {"index past the end", [](std::vector<uint8_t>& b) { vantis_test::PutU32At(b, 40, 40); },
       "[ktx2] t.ktx2: file truncated before level index"},
      {"level past the end", [](std::vector<uint8_t>& b) { vantis_test::PutU32At(b, 88, 257); },
       "[ktx2] t.ktx2: level 0 index out of range (off=112 len=257 file=368)"},
  };
  for (const HeaderCase& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_EQ(Refusal(bytes), std::string("ostrel.scene: ") + c.message) << c.name;
  }
  // An 80-byte file with the right identifier and one level needs its 24-byte index.
  std::vector<uint8_t> header(good.begin(), good.begin() + 80);
  EXPECT_EQ(Refusal(header), "ostrel.scene: [ktx2] t.ktx2: file truncated before level index");
  // The writer ends the file with the level: one byte less is outside it.
  std::vector<uint8_t> short_file = good;
  short_file.pop_back();
  EXPECT_EQ(Refusal(short_file), "ostrel.scene: [ktx2] t.ktx2: level 0 index out of range (off=112 len=256 file=367)");
  // Layer count and depth 0 and 1 both mean one.
  std::vector<uint8_t> ones = good;
  // Offsets 28 and 32 are the depth and the layer count, which are 0 in the file as written.
  vantis_test::PutU32At(ones, 28, 1);
  vantis_test::PutU32At(ones, 32, 1);
  EXPECT_EQ(Refusal(ones), "");
  // Null data is refused whatever size is claimed for it.
  EXPECT_EQ(ktx2_open_mem(nullptr, 100, "t"), nullptr);
}

TEST(Ktx2Reader, CubeMapsNeedSquareFacesAndSliceIntoSixths) {
  // 256 x 128 would be fine for a flat image; only the six faces make the unequal sides an error.
  Ktx2File wide = Ktx2Rgba8(256, 128, 1, 6);
  EXPECT_EQ(Refusal(WriteKtx2(wide)), "ostrel.scene: [ktx2] t.ktx2: cubemap requires square faces (256 x 128)");

  Ktx2File cube = Ktx2Rgba8(1, 1, 1, 6);
  std::vector<uint8_t> bytes = WriteKtx2(cube);
  // The name is used for messages, and a null one does not stop the file from opening.
  OstrelKtx2* image = ktx2_open_mem(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(ktx2_face_count(image), 6u);
  OstrelKtx2Level whole = ktx2_level(image, 0);
  // A level of a cube map spans all its faces: 6 faces of 1 x 1 RGBA8 take 6 * 4 = 24 bytes.
  EXPECT_EQ(whole.size, 24u);
  for (uint32_t face = 0; face < 6; ++face) {
    OstrelKtx2Level f = ktx2_level_face(image, 0, face);
    EXPECT_EQ(f.size, 4u);
    // A face is a view into the level's own bytes and not a copy: face 5 starts 20 bytes in. The
    // pointer is therefore good only while the image is open.
    EXPECT_EQ(f.data, whole.data + 4 * face);
    EXPECT_EQ(f.width, 1);
    EXPECT_EQ(f.height, 1);
    EXPECT_EQ(std::vector<uint8_t>(f.data, f.data + 4),
              std::vector<uint8_t>(cube.levels[0].begin() + 4 * face, cube.levels[0].begin() + 4 * face + 4));
  }
  // Faces run from 0 to 5 and this file has only level 0. A face or level past the end gives an
  // entry with null data.
  EXPECT_EQ(ktx2_level_face(image, 0, 6).data, nullptr);
  EXPECT_EQ(ktx2_level_face(image, 1, 0).data, nullptr);
  ktx2_close(image);
}

// Each level must hold whole faces of its size in its format: what the
// uploads read. A shorter level is refused: the uploads would read past its
// end.
struct LevelSizeCase {
  // The number written into the file's vkFormat field.
  uint32_t vk_format;
  uint32_t width, height, faces;
  // The size given to level 0, which may be wrong on purpose; accepted says whether the reader
  // should take it.
  size_t bytes;
  bool accepted;
};

TEST(Ktx2Reader, LevelSizesAreCheckedAgainstFormatSizeAndFaces) {
  // Sizes follow from the format. 4 x 4 at 4 bytes a pixel needs 64, so 63 fails. Block formats
  // round up to whole 4 x 4 blocks: 5 x 5 takes 2 x 2 of them, and even 1 x 1 takes a full block
  // of 8 bytes. The cube map needs 6 * 16 = 96, and both 90 and the larger 100 are refused.
  const LevelSizeCase cases[] = {
      {37, 4, 4, 1, 64, true},   {37, 4, 4, 1, 63, false},   {43, 3, 1, 1, 12, true},
      {133, 5, 5, 1, 32, true},  {133, 5, 5, 1, 24, false},  // BC1: 2 x 2 blocks of 8 bytes
      {145, 4, 4, 6, 96, true},  {145, 4, 4, 6, 90, false},  // BC7 cube: one 16-byte block a face
      {145, 4, 4, 6, 100, false},                            // not six equal faces
      {139, 1, 1, 1, 8, true},   {141, 2, 2, 1, 15, false},
  };
  for (const LevelSizeCase& c : cases) {
    Ktx2File file;
    file.vk_format = c.vk_format;
    file.width = c.width;
    file.height = c.height;
    file.faces = c.faces;
    // The filler value does not matter: these levels are stored raw, and only their length is
    // checked.
    file.levels.push_back(std::vector<uint8_t>(c.bytes, 0x5A));
    std::string refusal = Refusal(WriteKtx2(file));
    if (c.accepted) {
      EXPECT_EQ(refusal, "") << c.vk_format << " " << c.bytes;
    } else {
      // Only the start of the message is compared, since the rest changes with the size, the faces
      // and the format.
      EXPECT_NE(refusal.find("[ktx2] t.ktx2: level 0 holds " + std::to_string(c.bytes) + " bytes"), std::string::npos)
          << refusal;
    }
  }
  // Every level counts, the later ones with their own smaller size.
  Ktx2File chain = Ktx2Rgba8(8, 8, 4);
  // Level 3 of an 8 x 8 chain is a single pixel of 4 bytes, so dropping one byte leaves the 3 that
  // the message reports.
  chain.levels[3].pop_back();
  EXPECT_EQ(Refusal(WriteKtx2(chain)), "ostrel.scene: [ktx2] t.ktx2: level 3 holds 3 bytes, 1x1 x 1 face(s) need 4");
  // The declared inflated size of a compressed level counts, not its stored size.
  Ktx2File packed = Ktx2Rgba8(8, 8, 1, 1, 2);
  // Shortened before the writer compresses it, so the frame itself is sound and declares 200 bytes
  // where 8 * 8 * 4 = 256 are needed.
  packed.levels[0].resize(200);
  EXPECT_EQ(Refusal(WriteKtx2(packed)), "ostrel.scene: [ktx2] t.ktx2: level 0 holds 200 bytes, 8x8 x 1 face(s) need 256");
}

TEST(Ktx2Reader, ZstandardLevelsInflateToTheirDeclaredSize) {
  Ktx2File file = Ktx2Rgba8(16, 8, 5, 1, 2);
  std::vector<uint8_t> bytes = WriteKtx2(file);
  int32_t status = -1;
  OstrelKtx2* image = ktx2_open_mem_status(bytes.data(), bytes.size(), "z", &status);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(status, OSTREL_KTX2_OK);
  // Compares every level with the bytes from before compression, so a level that inflates into the
  // wrong place or size is caught.
  for (uint32_t i = 0; i < 5; ++i) {
    OstrelKtx2Level level = ktx2_level(image, i);
    ASSERT_EQ(level.size, file.levels[i].size()) << i;
    EXPECT_EQ(std::vector<uint8_t>(level.data, level.data + level.size), file.levels[i]) << i;
  }
  ktx2_close(image);

  // One number per level, added to the declared inflated size. Level 2 is 4 x 2, or 32 bytes, and
  // now declares 33, so the frame's real content no longer matches.
  file.inflated_length_delta = {0, 0, 1};
  EXPECT_EQ(Refusal(WriteKtx2(file)), "ostrel.scene: [ktx2] t.ktx2: level 2 zstd decompress failed (size mismatch)");
  // A file with one level, because its index ends at 104 and the frame starts at 112. With five
  // levels the index would reach 200, and byte 112 would belong to it.
  std::vector<uint8_t> broken = WriteKtx2(Ktx2Rgba8(16, 8, 1, 1, 2));
  broken[112] ^= 0xFF;  // the frame's magic
  EXPECT_EQ(Refusal(broken), "ostrel.scene: [ktx2] t.ktx2: level 0 zstd decompress failed (not a zstd frame)");
  status = -1;
  EXPECT_EQ(ktx2_open_mem_status(broken.data(), broken.size(), "z", &status), nullptr);
  EXPECT_EQ(status, OSTREL_KTX2_FAILED);
}

TEST(Ktx2Reader, LevelSizesHalveToOneAndFormatsReportTheirBlocks) {
  std::vector<uint8_t> bytes = WriteKtx2(Ktx2Rgba8(100, 30, 7));
  OstrelKtx2* image = ktx2_open_mem(bytes.data(), bytes.size(), "t");
  ASSERT_NE(image, nullptr);
  // Each side halves and rounds down but never drops below 1: 30, 15, 7, 3, 1, 1, 1. The chain
  // goes on until the larger side reaches 1 as well.
  const int expected[7][2] = {{100, 30}, {50, 15}, {25, 7}, {12, 3}, {6, 1}, {3, 1}, {1, 1}};
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(ktx2_level(image, i).width, expected[i][0]) << i;
    EXPECT_EQ(ktx2_level(image, i).height, expected[i][1]) << i;
  }
  // Levels run from 0 to 6; asking for one past the end gives null data instead of a failure.
  EXPECT_EQ(ktx2_level(image, 7).data, nullptr);
  EXPECT_EQ(ktx2_format(image), OSTREL_TEXTURE_RGBA8);
  // The 9s show that the call writes zeros for an uncompressed format and does not simply leave
  // the outputs alone.
  uint32_t bw = 9, bh = 9, bb = 9;
  EXPECT_EQ(ktx2_block_info(image, &bw, &bh, &bb), 0);
  EXPECT_EQ(bw + bh + bb, 0u);
  ktx2_close(image);

  struct FormatCase {
    uint32_t vk_format;
    OstrelTextureFormat format;
    // 0 marks a format without blocks.
    uint32_t block_bytes;
  };
  // The engine's formats stand here as plain numbers, so renumbering that enumeration breaks this
  // test. They do not rise in step with the file's numbers: 143 maps to 28 and 144 to 27.
  const FormatCase formats[] = {{43, 2, 0},   {133, 21, 8},  {134, 22, 8},  {137, 23, 16},
                                {138, 24, 16}, {139, 25, 8}, {141, 26, 16}, {143, 28, 16},
                                {144, 27, 16}, {145, 29, 16}, {146, 30, 16}};
  for (const FormatCase& f : formats) {
    Ktx2File file;
    file.vk_format = f.vk_format;
    file.width = file.height = 4;
    // A 4 x 4 image is exactly one block in the block formats. Without blocks it falls back to 4
    // bytes a pixel.
    file.levels.push_back(Ktx2LevelBytes(4, 4, f.block_bytes ? f.block_bytes : 4, f.block_bytes != 0, 1, 0));
    bytes = WriteKtx2(file);
    image = ktx2_open_mem(bytes.data(), bytes.size(), "t");
    ASSERT_NE(image, nullptr) << f.vk_format;
    EXPECT_EQ(ktx2_format(image), f.format);
    EXPECT_EQ(ktx2_is_block_compressed(image), f.block_bytes != 0);
    // Any output may be left null. The return value is 4 for the block formats and 0 for the
    // others.
    EXPECT_EQ(ktx2_block_info(image, nullptr, &bh, &bb), f.block_bytes ? 4 : 0);
    EXPECT_EQ(bb, f.block_bytes);
    ktx2_close(image);
  }
  // The accessors accept a null image and answer 0.
  EXPECT_EQ(ktx2_width(nullptr) + ktx2_height(nullptr) + ktx2_level_count(nullptr) + ktx2_face_count(nullptr), 0u);
}

TEST(Ktx2Reader, LevelCountsStopWhereTheChainReachesOnePixel) {
  // The cases come in pairs, the longest chain that is allowed and one level more. The larger side
  // decides: 4096 halves twelve times to reach 1, so 1 x 4096 has 13 levels and 14 is refused.
  struct Case {
    uint32_t width, height, levels;
    bool accepted;
  } cases[] = {
      {1, 1, 1, true}, {1, 1, 2, false}, {2, 2, 2, true},    {2, 2, 3, false},
      {100, 30, 7, true}, {100, 30, 8, false}, {1, 4096, 13, true}, {1, 4096, 14, false},
  };
  for (const Case& c : cases) {
    // In the refused cases the count is exactly one too many, which is why the message can be
    // built with levels - 1 as the limit.
    std::string refusal = Refusal(WriteKtx2(Ktx2Rgba8(c.width, c.height, c.levels)));
    if (c.accepted)
      EXPECT_EQ(refusal, "") << c.width << "x" << c.height << " " << c.levels;
    else
      EXPECT_EQ(refusal, "ostrel.scene: [ktx2] t.ktx2: levelCount=" + std::to_string(c.levels) + " exceeds the " +
                             std::to_string(c.levels - 1) + " levels of a " + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + " chain");
  }
  // A 1 x 1 image whose 40 index entries all name the same 4 bytes: every
  // level is long enough, the count is not.
  Ktx2File one = Ktx2Rgba8(1, 1, 1);
  // Changes only the count in the header; the writer still stores one level and one index entry.
  one.level_count_field = 40;
  std::vector<uint8_t> bytes = WriteKtx2(one);
  // Entry 0 fills bytes 80 to 103, so the other 39 entries go in at 104 and push the level's data
  // back by 39 * 24 = 936 bytes.
  bytes.insert(bytes.begin() + 104, 39 * 24, 0);  // the index grows behind entry 0...
  for (uint32_t i = 0; i < 40; ++i) {  // ...and every entry points at the one level, moved along
    const size_t entry = 80 + (size_t)i * 24;
    // The level's 4 bytes are the last in the file, so their offset is the new size minus 4. An
    // entry holds three 64-bit little-endian numbers: offset, stored length and inflated length.
    // Writing the low halves is enough because the high halves are already zero.
    vantis_test::PutU32At(bytes, entry, (uint32_t)(bytes.size() - 4));
    vantis_test::PutU32At(bytes, entry + 8, 4);
    vantis_test::PutU32At(bytes, entry + 16, 4);
  }
  EXPECT_EQ(Refusal(bytes), "ostrel.scene: [ktx2] t.ktx2: levelCount=40 exceeds the 1 levels of a 1x1 chain");
}

TEST(Ktx2Reader, ZstandardLevelsClaimNoMoreThanTheirBlocksInflateTo) {
  // Frames that do not state their size inflate to the declared one when
  // they hold it...
  Ktx2File file = Ktx2Rgba8(16, 8, 5, 1, 2);
  // Leaves the content size out of the frames, so the reader has only the size declared in the
  // level index to go by.
  file.zstd_frame_size = false;
  std::vector<uint8_t> bytes = WriteKtx2(file);
  OstrelKtx2* image = ktx2_open_mem(bytes.data(), bytes.size(), "z");
  ASSERT_NE(image, nullptr);
  for (uint32_t i = 0; i < 5; ++i)
    EXPECT_EQ(std::vector<uint8_t>(ktx2_level(image, i).data, ktx2_level(image, i).data + ktx2_level(image, i).size),
              file.levels[i])
        << i;
  ktx2_close(image);
  // ...and are refused before anything is allocated when the declared size
  // is more than their few stored blocks can produce: a gigabyte for the
  // 4 bytes of a 1 x 1 level, or one byte over a level's blocks.
  struct Case {
    uint32_t side;
    // Added to the level's true size so that both cases declare exactly 1 << 30 bytes: 4 + (1 <<
    // 30) - 4 for the single pixel, and the same sum with 262144 for the 256 x 256 image.
    int64_t extra;
  } cases[] = {{1, (1ll << 30) - 4}, {256, (1ll << 30) - 256 * 256 * 4}};
  for (const Case& c : cases) {
    Ktx2File big = Ktx2Rgba8(c.side, c.side, 1, 1, 2);
    big.zstd_frame_size = false;
    big.inflated_length_delta = {c.extra};
    bytes = WriteKtx2(big);
    // Set up after the file has been built, so that building it is not part of what is watched.
    vantis_test::AllocationWatch watch;
    const std::string refusal = Refusal(bytes);
    // Where the watch cannot measure, the limit of 1 MiB on a single allocation is skipped, and
    // the message alone has to show the refusal.
    if (watch.Measures()) {
      EXPECT_LT(watch.Largest(), 1u << 20) << c.side;
    }
    EXPECT_NE(refusal.find("[ktx2] t.ktx2: level 0 declares 1073741824 bytes, more than its"), std::string::npos)
        << c.side << ": " << refusal;
    // Shows how far apart the sizes are: a file under 64 KiB declares a gigabyte.
    EXPECT_LT(bytes.size(), 1u << 16);
  }
}

TEST(Ktx2Reader, OpensFilesOfTheHostFileSystem) {
  vantis_test::TempDir dir;
  std::vector<uint8_t> bytes = WriteKtx2(Ktx2Rgba8(4, 2, 2));
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir.Path("a.ktx2"), bytes));
  OstrelKtx2* image = ktx2_open(dir.Path("a.ktx2").c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(ktx2_level_count(image), 2u);
  // An image opened from a path keeps the file's bytes itself; for ktx2_open_mem the caller holds
  // them.
  EXPECT_NE(image->file_bytes, nullptr);
  ktx2_close(image);
  vantis_test::LogCapture log;
  EXPECT_EQ(ktx2_open(dir.Path("missing.ktx2").c_str()), nullptr);
  // A missing file gives null without a message, unlike a file that exists but is refused. This
  // has to be checked before the bad file below adds its line to the same capture.
  EXPECT_TRUE(log.lines().empty());
  // Byte 12 is the low byte of the little-endian vkFormat, and the bytes above it are zero, so the
  // field now reads 99.
  bytes[12] = 99;
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir.Path("bad.ktx2"), bytes));
  EXPECT_EQ(ktx2_open(dir.Path("bad.ktx2").c_str()), nullptr);
  // Matched in part, because the logged name may carry the temporary directory in front of it.
  EXPECT_TRUE(log.Contains("bad.ktx2: unsupported vkFormat=99"));
}

}  // namespace
