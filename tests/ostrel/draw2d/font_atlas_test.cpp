// Font atlases: every refusal of a damaged metrics file or page with its
// message, and atlases loaded through the VFS, from host files and from
// pixels in memory.
#include "ostrel/draw2d/font_atlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ostrel/files/vfs.h"
#include "ostrel/platform/core.h"
#include "support/allocation_watch.h"
#include "support/byte_builder.h"
#include "support/font_atlas_files.h"
#include "support/ktx2_writer.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using vantis_test::TestFont;

namespace {

// Parses the bytes and turns the outcome into text: "" when accepted, otherwise the last logged
// line. A refusal that logs nothing gives "(no message)", so a silent one cannot pass for an
// accepted file.
std::string ParseRefusal(const std::vector<uint8_t>& bytes) {
  vantis_test::LogCapture log;
  OstrelFontMetrics metrics;
  int ok = OstrelFontFile_ParseMetrics(bytes.data(), bytes.size(), "ui/font", &metrics);
  // Freed after either outcome, and before the result is examined, so both return paths share it.
  OstrelFontFile_FreeMetrics(&metrics);
  if (ok) return "";
  return log.lines().empty() ? "(no message)" : log.lines().back().text;
}

// A case can be damaged in two places: in the font before it is written, for files that are well
// formed but carry bad values, and in the finished bytes, for damage the writer would not produce.
struct MetricsCase {
  const char* name;
  std::function<void(TestFont&)> font_change;
  std::function<void(std::vector<uint8_t>&)> byte_change;
  const char* message;  // "" accepted
};

TEST(FontFile, DamagedMetricsFilesAreRefusedWithTheirMessage) {
  const char* kMagic = "ostrel.scene: font: 'ui/font' bad magic / truncated";
  const char* kLength = "ostrel.scene: font: 'ui/font' invalid record length";
  const char* kMetrics = "ostrel.scene: font: 'ui/font' invalid metrics";
  auto none = [](TestFont&) {};
  auto same = [](std::vector<uint8_t>&) {};
  // The limits are met from both sides. Starting at 65,500, 36 code points end at 65,535 and 37 go
  // one beyond 16 bits; a glyph at 60 that is 4 wide ends on the page width of 64, and one at 61
  // does not. The header is 24 bytes, so 23 is a truncated file, and "no glyphs" is cut to the
  // header so that its length agrees with its count. "line height 0" also zeroes the ascent, to
  // keep that rule out of it.
  const MetricsCase cases[] = {
      {"intact", none, same, ""},
      {"23 bytes", none, [](std::vector<uint8_t>& b) { b.resize(23); }, kMagic},
      {"other magic", none, [](std::vector<uint8_t>& b) { b[3] = 'X'; }, kMagic},
      {"version 1", [](TestFont& f) { f.version = 1; }, same, "ostrel.scene: font: 'ui/font' unsupported version 1"},
      {"one glyph more than the bytes", none, [](std::vector<uint8_t>& b) { vantis_test::PutU16At(b, 8, 96); }, kLength},
      {"one byte extra", none, [](std::vector<uint8_t>& b) { b.push_back(0); }, kLength},
      {"no glyphs", none, [](std::vector<uint8_t>& b) { vantis_test::PutU16At(b, 8, 0); b.resize(24); }, kLength},
      {"65500 + 37 code points", [](TestFont& f) { f.first = 65500; f.glyphs.resize(37); }, same, kMetrics},
      {"65500 + 36 code points", [](TestFont& f) { f.first = 65500; f.glyphs.resize(36); }, same, ""},
      {"glyph on the right edge", [](TestFont& f) { f.glyphs[1] = {60, 0, 4, 6, 5}; }, same, ""},
      {"glyph one pixel past it", [](TestFont& f) { f.glyphs[1] = {61, 0, 4, 6, 5}; }, same, kMetrics},
      {"glyph below the page", [](TestFont& f) { f.glyphs[1] = {0, (uint16_t)(f.page_height - 4), 4, 5, 5}; }, same, kMetrics},
      {"ascent above the line", [](TestFont& f) { f.ascent = 9; }, same, kMetrics},
      {"size 0", [](TestFont& f) { f.size = 0; }, same, kMetrics},
      {"line height 0", [](TestFont& f) { f.line_height = 0; f.ascent = 0; }, same, kMetrics},
      {"page width 0", [](TestFont& f) { f.page_width = 0; }, same, kMetrics},
  };
  for (const MetricsCase& c : cases) {
    // Every case starts from a new undamaged font, so changes do not add up.
    TestFont font = vantis_test::BlockFont();
    c.font_change(font);
    std::vector<uint8_t> bytes = vantis_test::FontMetricsBytes(font);
    // The byte change has to follow the serialization, since it edits offsets in the finished
    // file.
    c.byte_change(bytes);
    EXPECT_EQ(ParseRefusal(bytes), c.message) << c.name;
  }
}

TEST(FontFile, PngPagesMustBePngOfTheMetricsSize) {
  TestFont font = vantis_test::BlockFont();
  const int w = font.page_width, h = font.page_height;
  std::vector<uint8_t> png = vantis_test::PngBytes(font.page, w, h);
  uint8_t* pixels = OstrelFontFile_DecodePngPage(png.data(), png.size(), w, h, "f");
  ASSERT_NE(pixels, nullptr);
  // The decoded page is RGBA with 4 bytes a pixel and no row padding, and matches the source
  // exactly because PNG is lossless.
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + w * h * 4), font.page);
  OstrelFontFile_FreePage(pixels);
  vantis_test::LogCapture log;
  // An intact file is refused when the height asked for is not its own.
  EXPECT_EQ(OstrelFontFile_DecodePngPage(png.data(), png.size(), w, 32, "f"), nullptr);
  // Byte 1 is the 'P' of the PNG signature, so the data no longer counts as a PNG.
  png[1] = 'Q';
  EXPECT_EQ(OstrelFontFile_DecodePngPage(png.data(), png.size(), w, h, "f"), nullptr);
  // A wrong size and a wrong format share one message, so the two refusals count as 2.
  EXPECT_EQ(log.Count("ostrel.scene: font: PNG 'f' missing or dimensions mismatch"), 2);
}

TEST(FontFile, PagesBeyondWhatTheFileHoldsAreRefusedBeforeDecoding) {
  // Metrics may state a page of up to 65,535 on a side; a PNG header is a
  // few bytes. Pages beyond 4,096 x 4,096, and pages whose rows the file's
  // bytes cannot inflate to, are refused without decoding.
  struct Case {
    // The second size is one row over the limit. The last two are within it and can only be
    // refused by comparing the claimed size with the few bytes in the file.
    uint32_t width, height;
  } refused[] = {{65535, 65535}, {4096, 4097}, {4000, 4000}, {1024, 1024}};
  vantis_test::LogCapture log;
  for (const Case& c : refused) {
    std::vector<uint8_t> png = vantis_test::PngClaiming(c.width, c.height);
    // Starts after the PNG has been built, so the test's own allocations are not measured.
    vantis_test::AllocationWatch watch;
    EXPECT_EQ(OstrelFontFile_DecodePngPage(png.data(), png.size(), (int32_t)c.width, (int32_t)c.height, "f"), nullptr)
        << c.width << "x" << c.height;
    // Where allocations cannot be measured, the refusal alone is checked.
    if (watch.Measures()) {
      // The limit is 1 MiB, while even the smallest size in the table would need 1024 * 1024 * 4
      // bytes, or 4 MiB, once decoded.
      EXPECT_LT(watch.Largest(), 1u << 20) << c.width << "x" << c.height;
    }
  }
  // A chunk whose length claims half a gigabyte the file does not hold.
  std::vector<uint8_t> claim = vantis_test::PngBytes(std::vector<uint8_t>(8 * 8 * 4, 0), 8, 8);
  // The 8-byte signature and the 25-byte header chunk end at offset 33. Chunk lengths are
  // big-endian, so 0x20 in the first byte adds 0x20000000, or 536,870,912 bytes.
  claim[33] = 0x20;  // the length of the chunk after the header
  {
    vantis_test::AllocationWatch watch;
    EXPECT_EQ(OstrelFontFile_DecodePngPage(claim.data(), claim.size(), 8, 8, "f"), nullptr);
    if (watch.Measures()) {
      EXPECT_LT(watch.Largest(), 1u << 20);
    }
  }
  // Four refused sizes and the false chunk length make 5.
  EXPECT_EQ(log.Count("ostrel.scene: font: PNG 'f' missing or dimensions mismatch"), 5);
  // A blank page compresses as well as any: it still fits what its bytes hold.
  const std::vector<uint8_t> blank((size_t)1024 * 1024 * 4, 0);
  std::vector<uint8_t> png = vantis_test::PngBytes(blank, 1024, 1024);
  uint8_t* pixels = OstrelFontFile_DecodePngPage(png.data(), png.size(), 1024, 1024, "blank");
  ASSERT_NE(pixels, nullptr) << png.size() << " bytes";
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + blank.size()), blank);
  OstrelFontFile_FreePage(pixels);
}

// Gives each test an empty atlas, an open command buffer and a temporary directory as the resource
// root. A test that submits cb_ must set it to null, or TearDown would cancel a command buffer
// that is already gone.
class FontAtlas : public vantis_test::OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    vfs_ = Ostrel_GetVfs();
    // Points the resource root at the temporary directory, so a base name such as "ui" finds the
    // files a test wrote there.
    ASSERT_EQ(OstrelVfs_SetRoot(vfs_, OSTREL_VFS_ROOT_RESOURCE, dir_.path().c_str()), 1);
    cb_ = Ostrel_AcquireCommandBuffer();
    // The loaders refuse an atlas that is already loaded, so it must start zeroed. IsEmpty also
    // relies on this, since it compares raw bytes.
    std::memset(&atlas_, 0, sizeof atlas_);
  }
  void TearDown() override {
    // The atlas is released while the engine still runs and before an unsubmitted command buffer
    // is cancelled. Tests may have released it already; a second release of an emptied atlas does
    // no harm.
    OstrelFontAtlas_Release(&atlas_);
    if (cb_) Ostrel_CancelCommandBuffer(cb_);
    OstrelRunning::TearDown();
  }
  // Takes the base name without an extension; the metrics come from .fnt and the page from .png.
  // The limit of 64 MiB is far above any file written here.
  int LoadPng(const std::string& base) {
    return OstrelFontAtlas_LoadVfs(&atlas_, cb_, vfs_, OSTREL_VFS_ROOT_RESOURCE, base.c_str(), 64 << 20);
  }
  // Compares every byte with a zeroed atlas, so a pointer or count left behind by a failed load
  // shows up without each field being named.
  static bool IsEmpty(const OstrelFontAtlas& atlas) {
    static const OstrelFontAtlas zero{};
    return std::memcmp(&atlas, &zero, sizeof atlas) == 0;
  }
  vantis_test::TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  OstrelCommandBuffer* cb_ = nullptr;
  OstrelFontAtlas atlas_;
};

TEST_F(FontAtlas, LoadsMetricsAndPageThroughTheVfsOnce) {
  TestFont font = vantis_test::BlockFont();
  ASSERT_TRUE(vantis_test::WriteFontFiles(dir_.path(), "ui", font));
  ASSERT_EQ(LoadPng("ui"), 1);
  EXPECT_EQ(atlas_.loaded, 1);
  EXPECT_EQ(atlas_.first, 32);
  EXPECT_EQ(atlas_.count, 95);
  EXPECT_EQ(atlas_.line_height, 8);
  EXPECT_EQ(atlas_.page_width, 64);
  // Glyphs are indexed from the first code point, so index 33 is code point 32 + 33 = 65, the
  // letter A.
  EXPECT_EQ(atlas_.glyphs[33].advance, font.glyphs[33].advance);
  EXPECT_EQ(Ostrel_TextureGetWidth(atlas_.texture), 64);
  // A loaded atlas is not loaded again.
  OstrelFontAtlas before = atlas_;
  // The second load returns 0 and changes nothing, so the texture and glyphs in use survive it.
  EXPECT_EQ(LoadPng("ui"), 0);
  EXPECT_EQ(std::memcmp(&before, &atlas_, sizeof atlas_), 0);
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb_), 1);
  cb_ = nullptr;
  OstrelFontAtlas_Release(&atlas_);
  EXPECT_TRUE(IsEmpty(atlas_));
  OstrelFontAtlas_Release(nullptr);
}

TEST_F(FontAtlas, DamagedPagesLeaveTheAtlasEmpty) {
  vantis_test::LogCapture log;
  TestFont font = vantis_test::BlockFont();
  font.page_height = 32;  // the glyphs of the first four rows only
  // 95 glyphs would reach below a page of 32 rows and be refused as metrics; the 32 kept ones fit,
  // four rows of 8 pixels.
  font.glyphs.resize(32);
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("short.fnt"), vantis_test::FontMetricsBytes(font)));
  std::vector<uint8_t> rgba((size_t)64 * 32 * 4, 255);
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("short.png"), vantis_test::PngBytes(rgba, 64, 32)));
  TestFont tall = vantis_test::BlockFont();
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("tall.fnt"), vantis_test::FontMetricsBytes(tall)));
  // The metrics describe a page 96 high while the PNG is 32 high. Both files are valid by
  // themselves, so only comparing them reveals the mismatch.
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("tall.png"), vantis_test::PngBytes(rgba, 64, 32)));
  EXPECT_EQ(LoadPng("tall"), 0);
  EXPECT_TRUE(log.Contains("ostrel.scene: font: PNG 'tall' missing or dimensions mismatch"));
  EXPECT_TRUE(IsEmpty(atlas_));
  EXPECT_EQ(LoadPng("short"), 1) << "metrics of 64 x 32 and a 64 x 32 page";
  // Without this release the loads below would be refused because the atlas is in use, and the
  // checks on their messages would fail.
  OstrelFontAtlas_Release(&atlas_);

  // KTX2 pages: a cube map, or another size, is refused.
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("square.fnt"),
                                            vantis_test::FontMetricsBytes(vantis_test::BlockFont(32, 64))));
  // The 6 is the number of faces, which is what makes a KTX2 file a cube map.
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("square.ktx2"),
                                            vantis_test::WriteKtx2(vantis_test::Ktx2Rgba8(64, 64, 1, 6))));
  EXPECT_EQ(OstrelFontAtlas_LoadKtx2Vfs(&atlas_, cb_, vfs_, OSTREL_VFS_ROOT_RESOURCE, "square", 0), 0);
  EXPECT_TRUE(log.Contains("ostrel.scene: font: KTX2 'square' missing or dimensions mismatch"));
  // Reuses tall.fnt from the PNG part, whose page is 64 x 96, with a KTX2 page of 64 x 64. The
  // file is then overwritten with one of the right size, and the same call succeeds.
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("tall.ktx2"),
                                            vantis_test::WriteKtx2(vantis_test::Ktx2Rgba8(64, 64, 1))));
  EXPECT_EQ(OstrelFontAtlas_LoadKtx2Vfs(&atlas_, cb_, vfs_, OSTREL_VFS_ROOT_RESOURCE, "tall", 0), 0);
  EXPECT_TRUE(log.Contains("ostrel.scene: font: KTX2 'tall' missing or dimensions mismatch"));
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("tall.ktx2"),
                                            vantis_test::WriteKtx2(vantis_test::Ktx2Rgba8(64, 96, 1))));
  EXPECT_EQ(OstrelFontAtlas_LoadKtx2Vfs(&atlas_, cb_, vfs_, OSTREL_VFS_ROOT_RESOURCE, "tall", 0), 1);
  EXPECT_EQ(atlas_.count, 95);
  OstrelFontAtlas_Release(&atlas_);

  // Metrics and a PNG header that agree on 65,535 x 65,535 load nothing.
  TestFont huge = vantis_test::BlockFont();
  // The glyphs still lie inside the enlarged page, so the metrics are accepted and the refusal has
  // to come from the page.
  huge.page_width = huge.page_height = 65535;
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("huge.fnt"), vantis_test::FontMetricsBytes(huge)));
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("huge.png"), vantis_test::PngClaiming(65535, 65535)));
  EXPECT_EQ(LoadPng("huge"), 0);
  EXPECT_TRUE(log.Contains("ostrel.scene: font: PNG 'huge' missing or dimensions mismatch"));
  EXPECT_TRUE(IsEmpty(atlas_));

  // Missing files and oversized ones fail without a message of the atlas's own.
  log.Clear();
  EXPECT_EQ(LoadPng("absent"), 0);
  // A limit of 100 bytes is below the size of the metrics file, which has a 24-byte header
  // followed by 95 glyphs.
  EXPECT_EQ(OstrelFontAtlas_LoadVfs(&atlas_, cb_, vfs_, OSTREL_VFS_ROOT_RESOURCE, "tall", 100), 0);
  EXPECT_FALSE(log.Contains("font:"));
  // With a four-character extension this name reaches 1,024 characters before its terminator. The
  // log is checked before this call, so only the result and the empty atlas are tested here.
  EXPECT_EQ(LoadPng(std::string(1020, 'n')), 0);
  EXPECT_TRUE(IsEmpty(atlas_));
}

TEST_F(FontAtlas, HostFilesAndPixelsInMemory) {
  TestFont font = vantis_test::BlockFont();
  ASSERT_TRUE(vantis_test::WriteFontFiles(dir_.path(), "host", font));
  // Takes a host path without an extension and goes around the VFS; the KTX2 load below pairs its
  // page with the same host.fnt.
  ASSERT_EQ(OstrelFontAtlas_Load(&atlas_, cb_, dir_.Path("host").c_str()), 1);
  OstrelFontAtlas_Release(&atlas_);
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir_.Path("host.ktx2"),
                                            vantis_test::WriteKtx2(vantis_test::Ktx2Rgba8(64, 96, 1))));
  ASSERT_EQ(OstrelFontAtlas_LoadKtx2(&atlas_, cb_, dir_.Path("host").c_str()), 1);
  OstrelFontAtlas_Release(&atlas_);

  OstrelFontAtlasRgba8Desc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.pixels = font.page.data();
  desc.width = font.page_width;
  desc.height = font.page_height;
  // The pitch is in bytes: 64 pixels of 4 bytes make 256, the smallest value accepted for this
  // width.
  desc.pitch = 256;
  desc.first = 32;
  // The ascent stays 0 from the memset, which is within the line height of 8.
  desc.size = desc.line_height = 8;
  desc.glyphs = font.glyphs.data();
  desc.glyph_count = (uint16_t)font.glyphs.size();
  desc.format = OSTREL_TEXTURE_RGBA8;
  desc.name = "memory";
  // A named change to a valid description, so that each refusal has one cause.
  struct Bad {
    const char* name;
    std::function<void(OstrelFontAtlasRgba8Desc&)> change;
  };
  // "glyph outside the page" narrows the width to 8 but keeps the pitch at 256, which is still
  // enough, so the glyphs further right are the cause.
  const Bad bad[] = {
      {"pitch below width x 4", [](OstrelFontAtlasRgba8Desc& d) { d.pitch = 255; }},
      {"premultiplied 2", [](OstrelFontAtlasRgba8Desc& d) { d.premultiplied = 2; }},
      {"format 3", [](OstrelFontAtlasRgba8Desc& d) { d.format = 3; }},
      {"no glyphs", [](OstrelFontAtlasRgba8Desc& d) { d.glyphs = nullptr; }},
      {"glyph outside the page", [](OstrelFontAtlasRgba8Desc& d) { d.width = 8; d.pitch = 256; }},
      {"ascent above the line", [](OstrelFontAtlasRgba8Desc& d) { d.ascent = 9; }},
  };
  for (const Bad& b : bad) {
    OstrelFontAtlasRgba8Desc changed = desc;
    b.change(changed);
    EXPECT_EQ(OstrelFontAtlas_InitRgba8(&atlas_, cb_, &changed), 0) << b.name;
    EXPECT_TRUE(IsEmpty(atlas_)) << b.name;
  }
  // The unchanged description loads into the same atlas, which shows that the refusals came from
  // the changes and left nothing behind.
  ASSERT_EQ(OstrelFontAtlas_InitRgba8(&atlas_, cb_, &desc), 1);
  // Because the glyphs are copied, the caller's array need not outlive the call.
  EXPECT_NE(atlas_.glyphs, desc.glyphs) << "the atlas keeps a copy";
  EXPECT_EQ(OstrelFontAtlas_InitRgba8(&atlas_, cb_, &desc), 0);
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb_), 1);
  // Submitting ended the use of this command buffer, and null keeps TearDown from cancelling it.
  cb_ = nullptr;
}

}  // namespace
