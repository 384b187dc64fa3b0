// DOS bitmaps decoded from the DOS catalogue's bitmap sets (raw blocks and
// the normalised bitmap models): rows of runs become RGBA8 frames holding
// colour codes and coverage, frames find their ends through the whole offset
// table, and every damaged source is refused with its message and nothing
// left allocated. The atlas upload itself is drawn in the DOS sprite test.
#include "remaster/assets/dos_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "port/present/render_assets.h"
#include "port/present/render_dos_assets.h"
#include "support/dos_shape.h"

namespace {

using vantis_test::DosBitmapSet;
using vantis_test::DosSpriteImage;

// A frame row as raw bytes: run count, start column, an unread byte, runs.
std::vector<uint8_t> RunRow(uint8_t start, const std::vector<uint8_t>& runs) {
  std::vector<uint8_t> out = {(uint8_t)runs.size(), start, 0xEE};
  out.insert(out.end(), runs.begin(), runs.end());
  return out;
}

std::vector<uint8_t> Frame(int8_t x0, int8_t y0, int8_t x1, int8_t y1, uint8_t transparent,
                           const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> out = {(uint8_t)x0, (uint8_t)y0, (uint8_t)x1, (uint8_t)y1, transparent};
  for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
  out.push_back(0xFF);
  return out;
}

class DosImages : public ::testing::Test {
 protected:
  void TearDown() override { KsDosImages_Free(&frames); }
  // Decodes `bytes` as a source of `kind` (edition 94); true when decoded.
  bool Decode(const std::vector<uint8_t>& bytes, KsRenderAssetKind kind = KS_ASSET_IMAGE, uint8_t edition = 94) {
    data = bytes;
    source = {};
    source.handle = 1;
    source.kind = kind;
    source.registry_edition = edition;
    std::snprintf(source.name, sizeof source.name, "dos/alternate/5");
    source.data = data.empty() ? nullptr : data.data();
    source.size = data.size();
    KsDosImages_Free(&frames);
    message[0] = 0;
    return KsDosImages_Decode(&source, &frames, message, sizeof message);
  }
  // Pixel (x, y) of frame k as "code/alpha" ("0/0" where nothing covers it).
  std::string Pixel(uint32_t k, int x, int y) const {
    const OstrelAtlasFrame& f = frames.frames[k];
    const uint8_t* p = f.pixels + ((size_t)y * f.width + x) * 4;
    EXPECT_EQ(p[1] | p[2], 0);
    return std::to_string(p[0]) + "/" + std::to_string(p[3]);
  }
  std::string Row(uint32_t k, int y) const {
    std::string s;
    for (int x = 0; x < frames.frames[k].width; ++x) s += (x ? " " : "") + Pixel(k, x, y);
    return s;
  }

  std::vector<uint8_t> data;
  KsRenderAssetSource source = {};
  KsDosImageFrames frames = {};
  char message[256] = "";
};

TEST_F(DosImages, RowsOfRunsBecomeCodesAndCoverage) {
  // Frame 0: 4 x 3 by its header (x -2..1, y 1..-1), runs of codes 1, 0
  // (transparent) and 2, then an empty row and a row that starts at column 1.
  // Frame 1: its first row byte ends it: a transparent 3 x 2 image.
  // Frame 2: a run past the last column and rows past the last y grow it.
  // Frame 3: a transparent byte above 15 leaves every run opaque.
  const std::vector<uint8_t> a =
      Frame(-2, 1, 1, -1, 0, {RunRow(0, {0x11, 0x00, 0x20}), RunRow(0, {}), RunRow(1, {0x32})});
  const std::vector<uint8_t> b = Frame(5, 0, 7, -1, 0, {});
  const std::vector<uint8_t> c = Frame(0, 0, 1, 0, 9, {RunRow(2, {0x42}), RunRow(0, {0x50}), RunRow(0, {0x60})});
  const std::vector<uint8_t> d = Frame(0, 0, 0, 0, 200, {RunRow(0, {0x00, 0xF0})});
  ASSERT_TRUE(Decode(DosBitmapSet({a, b, c, d}))) << message;
  ASSERT_EQ(frames.count, 4u);
  const OstrelAtlasFrame* f = frames.frames;
  EXPECT_EQ(f[0].width, 4);
  EXPECT_EQ(f[0].height, 3);
  EXPECT_EQ(f[0].origin_x, -2);
  EXPECT_EQ(f[0].origin_y, 1);
  EXPECT_EQ(Row(0, 0), "1/255 1/255 0/0 2/255");
  EXPECT_EQ(Row(0, 1), "0/0 0/0 0/0 0/0") << "a row of no runs";
  EXPECT_EQ(Row(0, 2), "0/0 3/255 3/255 3/255");
  EXPECT_EQ(f[1].width, 3);
  EXPECT_EQ(f[1].height, 2);
  EXPECT_EQ(Row(1, 0) + " " + Row(1, 1), "0/0 0/0 0/0 0/0 0/0 0/0");
  EXPECT_EQ(f[2].width, 5) << "start column 2 + 3 pixels";
  EXPECT_EQ(f[2].height, 3) << "three stored rows under a one-row header";
  EXPECT_EQ(Row(2, 0), "0/0 0/0 4/255 4/255 4/255");
  EXPECT_EQ(Row(2, 2), "6/255 0/0 0/0 0/0 0/0");
  EXPECT_EQ(Row(3, 0), "0/255 15/255");
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(f[k].id, (int32_t)k);
}

TEST_F(DosImages, FramesEndAtTheNextGreaterOffsetWhereverItStands) {
  // Frames stored in the order 2, 0, 1: frame 2 ends where frame 0 begins,
  // frame 1 at the end of the block. A fourth entry shares frame 0.
  const std::vector<uint8_t> a = DosSpriteImage(0, 0, 1, 0, 0, {{1, 2}});
  const std::vector<uint8_t> b = DosSpriteImage(0, 0, 0, 0, 0, {{3}});
  const std::vector<uint8_t> c = DosSpriteImage(0, 0, 2, 0, 0, {{4, 4, 5}});
  std::vector<uint8_t> block = {4, 0};
  const uint16_t at_c = 10, at_a = (uint16_t)(at_c + c.size()), at_b = (uint16_t)(at_a + a.size());
  for (uint16_t o : {at_a, at_b, at_c, at_a}) block.push_back((uint8_t)o), block.push_back((uint8_t)(o >> 8));
  for (const auto* f : {&c, &a, &b}) block.insert(block.end(), f->begin(), f->end());
  ASSERT_TRUE(Decode(block)) << message;
  ASSERT_EQ(frames.count, 4u);
  EXPECT_EQ(Row(0, 0), "1/255 2/255");
  EXPECT_EQ(Row(1, 0), "3/255");
  EXPECT_EQ(Row(2, 0), "4/255 4/255 5/255");
  EXPECT_EQ(Row(3, 0), "1/255 2/255");
  EXPECT_EQ(frames.frames[3].id, 3);

  // The installations' frames count y downwards (top -3, bottom 3): seven
  // rows whose first lies 3 up.
  ASSERT_TRUE(Decode(DosBitmapSet({DosSpriteImage(-4, -3, 4, 3, 0, std::vector<std::vector<uint8_t>>(7, {5}))})))
      << message;
  EXPECT_EQ(frames.frames[0].width, 9);
  EXPECT_EQ(frames.frames[0].height, 7);
  EXPECT_EQ(frames.frames[0].origin_y, 3);
}

TEST_F(DosImages, BitmapModelsReadTheirOffsetsOrTheirRawBlock) {
  std::vector<uint8_t> raw = {0xAA, 0xBB};  // bytes before the frames
  const std::vector<uint8_t> a = DosSpriteImage(-1, 2, 0, 2, 0, {{7, 8}});
  const std::vector<uint8_t> b = DosSpriteImage(0, 0, 0, 0, 0, {{9}});
  raw.insert(raw.end(), a.begin(), a.end());
  raw.insert(raw.end(), b.begin(), b.end());
  uint16_t offsets[2] = {2, (uint16_t)(2 + a.size())};
  KsDosModel model = {};
  model.extra_count = 2;
  model.extra_words = offsets;
  model.raw = raw.data();
  model.raw_size = raw.size();
  std::vector<uint8_t> record((const uint8_t*)&model, (const uint8_t*)&model + sizeof model);
  ASSERT_TRUE(Decode(record, KS_ASSET_DOS_MODEL)) << message;
  ASSERT_EQ(frames.count, 2u);
  EXPECT_EQ(Row(0, 0), "7/255 8/255");
  EXPECT_EQ(frames.frames[0].origin_x, -1);
  EXPECT_EQ(frames.frames[0].origin_y, 2);
  EXPECT_EQ(Row(1, 0), "9/255");

  // Without the offset array the raw copy is a block with its own table;
  // the model's count stays, and an entry past the copy fails its frame.
  std::vector<uint8_t> block = DosBitmapSet({b, a});
  model.extra_words = nullptr;
  model.raw = block.data();
  model.raw_size = block.size();
  record.assign((const uint8_t*)&model, (const uint8_t*)&model + sizeof model);
  ASSERT_TRUE(Decode(record, KS_ASSET_DOS_MODEL)) << message;
  EXPECT_EQ(Row(0, 0), "9/255");
  EXPECT_EQ(Row(1, 0), "7/255 8/255");
  model.extra_count = 40;
  record.assign((const uint8_t*)&model, (const uint8_t*)&model + sizeof model);
  EXPECT_FALSE(Decode(record, KS_ASSET_DOS_MODEL)) << "entries read from the frames' bytes and past the copy";
  EXPECT_EQ(std::string(message).rfind("DOS bitmap frame 2 (offset 0): ", 0), 0u) << message;
  EXPECT_EQ(frames.frames, nullptr);
  EXPECT_EQ(frames.count, 0u);
}

TEST_F(DosImages, DamagedSourcesAreRefusedWithTheirMessage) {
  const std::vector<uint8_t> good = DosSpriteImage(0, 0, 0, 0, 0, {{1}});
  const std::vector<uint8_t> six = {0, 0, 0, 0, 0, 0xFF};
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    KsRenderAssetKind kind;
    uint8_t edition;
    const char* message;
  } cases[] = {
      {"1998 source", DosBitmapSet({good}), KS_ASSET_IMAGE, 98, "Invalid DOS bitmap source"},
      {"count 0", {0, 0}, KS_ASSET_IMAGE, 94, "Invalid DOS bitmap frame count or payload"},
      {"one byte", {1}, KS_ASSET_IMAGE, 94, "Invalid DOS bitmap frame count or payload"},
      {"count 3 in 2 bytes", {3, 0}, KS_ASSET_IMAGE, 94, "Truncated DOS bitmap offset table"},
      {"257 frames", [] {
         std::vector<uint8_t> v(2 + 2 * 257 + 6, 0);
         v[0] = 1, v[1] = 1;
         return v;
       }(),
       KS_ASSET_IMAGE, 94, "Invalid DOS bitmap frame count or payload"},
      {"model of 63 bytes", std::vector<uint8_t>(63), KS_ASSET_DOS_MODEL, 94,
       "Invalid DOS bitmap frame count or payload"},
      {"remap kind", DosBitmapSet({good}), KS_ASSET_FLIGHT_DATA, 94, "Invalid DOS bitmap frame count or payload"},
      {"offset past the block", {1, 0, 9, 0}, KS_ASSET_IMAGE, 94, "DOS bitmap frame 0 (offset 9): invalid image offset"},
      {"5-byte frame", {1, 0, 4, 0, 0, 0, 0, 0, 0xFF}, KS_ASSET_IMAGE, 94,
       "DOS bitmap frame 0 (offset 4): invalid image size"},
      {"last x before first x", DosBitmapSet({{1, 0, 0, 0, 0, 0xFF}}), KS_ASSET_IMAGE, 94,
       "DOS bitmap frame 0 (offset 4): invalid signed image bounds"},
      {"runs past the frame", DosBitmapSet({{0, 0, 0, 0, 0, 3, 0, 0, 0x10, 0xFF}}), KS_ASSET_IMAGE, 94,
       "DOS bitmap frame 0 (offset 4): truncated row runs"},
      {"no terminator", DosBitmapSet({{0, 0, 0, 0, 0, 1, 0, 0, 0x10}}), KS_ASSET_IMAGE, 94,
       "DOS bitmap frame 0 (offset 4): missing image terminator"},
      {"second frame bad", DosBitmapSet({good, {0, 0, 0, 0, 0}}), KS_ASSET_IMAGE, 94,
       "DOS bitmap frame 1 (offset 16): invalid image size"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Decode(c.bytes, c.kind, c.edition)) << c.what;
    EXPECT_STREQ(message, c.message) << c.what;
    EXPECT_EQ(frames.frames, nullptr) << c.what;
  }
  EXPECT_FALSE(KsDosImages_Decode(nullptr, &frames, message, sizeof message));
  EXPECT_STREQ(message, "Invalid DOS bitmap source");
  ASSERT_TRUE(Decode(DosBitmapSet({six}))) << "header and terminator alone: " << message;
  EXPECT_EQ(Row(0, 0), "0/0");

  // The message is cut to the buffer; without a buffer nothing is written.
  KsDosImages_Free(&frames);
  data = {0, 0};
  source.data = data.data(), source.size = 2;
  char small[8] = "xxxxxxx";
  EXPECT_FALSE(KsDosImages_Decode(&source, &frames, small, sizeof small));
  EXPECT_STREQ(small, "Invalid");
  EXPECT_FALSE(KsDosImages_Decode(&source, &frames, small, 0));
  EXPECT_STREQ(small, "Invalid");
  EXPECT_FALSE(KsDosImages_Decode(&source, &frames, nullptr, 64));
  OstrelRuntimeAtlas atlas = {};
  EXPECT_FALSE(KsDosImages_Build(nullptr, &source, &atlas, message, sizeof message)) << "refused before any upload";
  EXPECT_STREQ(message, "Invalid DOS bitmap frame count or payload");
  EXPECT_EQ(atlas.pages, nullptr);
}

TEST_F(DosImages, TheDecodedPixelsOfASourceStayWithin64MiB) {
  // One row of 254 runs of 16 from column 255 (4,319 pixels; a run count
  // of 255 would end the frame), then empty rows: 2,000 rows take
  // 34,552,000 bytes, two such frames 69,104,000.
  std::vector<uint8_t> wide_row(254, 0x1F);
  std::vector<std::vector<uint8_t>> rows = {RunRow(255, wide_row)};
  for (int r = 1; r < 2000; ++r) rows.push_back(RunRow(0, {}));
  const std::vector<uint8_t> big = Frame(0, 0, 0, 0, 0, rows);
  ASSERT_TRUE(Decode(DosBitmapSet({big}))) << message;
  EXPECT_EQ(frames.frames[0].width, 4319);
  EXPECT_EQ(frames.frames[0].height, 2000);
  EXPECT_EQ(Pixel(0, 255, 0), "1/255");
  EXPECT_EQ(Pixel(0, 4318, 0), "1/255");
  EXPECT_EQ(Pixel(0, 254, 0), "0/0");
  EXPECT_FALSE(Decode(DosBitmapSet({big, big})));
  EXPECT_STREQ(message, ("DOS bitmap frame 1 (offset " + std::to_string(6 + big.size()) +
                         "): decoded frames exceed the 64 MiB upload budget")
                            .c_str());
  EXPECT_EQ(frames.frames, nullptr);
}

}  // namespace
