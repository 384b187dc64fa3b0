// Effect images as atlases on the GPU (lavapipe): an animated ACT image's
// pictures become frames with their ids, origins and masked pixels; TEX and
// RGB images one opaque frame each, their palettes and planes expanded; and
// every damaged or oversized source is refused with its message before
// anything is uploaded. Pixels are checked by copying the atlas page into a
// readable target of the same format.
#include "remaster/assets/effect_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/decode/act.h"
#include "ostrel/gpu/command_buffer.h"
#include "port/present/render_assets.h"
#include "support/act_writer.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"
#include "support/texture_files.h"

using namespace vantis_test;

namespace {

class ImageAssets : public OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return TestInitDesc(64, 64); }
  void TearDown() override {
    Ostrel_RuntimeAtlasRelease(&atlas);
    OstrelRunning::TearDown();
  }
  // Builds a source of `kind` named `name` over `bytes`; true when built,
  // else `message` holds the reason.
  bool Build(KsRenderAssetKind kind, const char* name, std::vector<uint8_t> bytes) {
    data = std::move(bytes);
    source = {};
    source.handle = 1;
    source.kind = kind;
    source.registry_edition = 98;
    std::snprintf(source.name, sizeof source.name, "%s", name);
    source.data = data.data();
    source.size = data.size();
    message[0] = 0;
    Ostrel_RuntimeAtlasRelease(&atlas);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    const bool built = KsEffectImages_Build(cb, &source, &atlas, message, sizeof message);
    if (built)
      EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
    else
      Ostrel_CancelCommandBuffer(cb);
    return built;
  }
  // Frame k's pixels as uploaded: its page region copied into a target.
  std::vector<Rgba> Pixels(int k) {
    const OstrelSpriteAtlas& a = atlas.atlas;
    const float* r = a.rects + 4 * k;
    const int w = (int)r[2], h = (int)r[3];
    OstrelRenderTarget* target = MakeRenderTarget(w, h, OSTREL_TEXTURE_RGBA8_SRGB);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    OstrelTextureCopy copy = {};
    copy.source = atlas.pages[a.pages ? a.pages[k] : 0].texture;
    copy.source_x = (int32_t)r[0], copy.source_y = (int32_t)r[1];
    copy.destination = Ostrel_RenderTargetGetTexture(target);
    copy.width = w, copy.height = h;
    EXPECT_EQ(Ostrel_CopyTextureCmd(cb, &copy), 1);
    EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
    const TargetImage image = ReadTarget(target);
    Ostrel_DestroyRenderTarget(target);
    std::vector<Rgba> out;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) out.push_back(image.At(x, y));
    return out;
  }
  static std::string Text(const std::vector<Rgba>& pixels) {
    std::string s;
    char px[16];
    for (const Rgba& p : pixels) {
      std::snprintf(px, sizeof px, "%02x%02x%02x%02x ", p.r, p.g, p.b, p.a);
      s += px;
    }
    return s;
  }

  std::vector<uint8_t> data;
  KsRenderAssetSource source = {};
  OstrelRuntimeAtlas atlas = {};
  char message[256];
};

// Frame 0: 3 x 2, a row of colour 1, then two skipped pixels and colour 2.
// Frame 1: one pixel of colour 0 with an origin.
ActPayload TwoFrames() {
  ActFrame a;
  a.width = 3, a.height = 2, a.selector = 4;
  a.palette = {0x000000, 0xFF8040, 0x10E020};
  a.codes = {0x12, 0xFE, 0xFC, 0x01, 0x20, 0xFF};
  ActFrame b;
  b.width = 1, b.height = 1, b.selector = 4;
  b.palette = {0x204060};
  b.x_origin = -3, b.y_value = 5;
  b.codes = {0x00, 0xFF};
  return BuildActPayload({a, b});
}

TEST_F(ImageAssets, ActPicturesBecomeFramesWithTheirIdsOriginsAndMaskedPixels) {
  ASSERT_TRUE(Build(KS_ASSET_IMAGE, "flight/explode.act", TwoFrames().bytes)) << message;
  const OstrelSpriteAtlas& a = atlas.atlas;
  ASSERT_EQ(a.frame_count, 2);
  EXPECT_EQ(Ostrel_SpriteAtlasFindById(&a, 0), 0);
  EXPECT_EQ(Ostrel_SpriteAtlasFindById(&a, 1), 1);
  EXPECT_EQ(a.rects[2], 3.0f);
  EXPECT_EQ(a.rects[3], 2.0f);
  EXPECT_EQ(a.origin_x[1], -3);
  EXPECT_EQ(a.origin_y[1], -5);
  EXPECT_EQ(Text(Pixels(0)), "ff8040ff ff8040ff ff8040ff 00000000 00000000 10e020ff ")
      << "uploaded as they are; masked-out pixels transparent black";
  EXPECT_EQ(Text(Pixels(1)), "204060ff ");
}

TEST_F(ImageAssets, TexAndRgbImagesBecomeOneOpaqueFrame) {
  // Palette entry i is colour 2,048 + i (4,096 bytes after the indices).
  std::vector<uint16_t> colours(4096, 0);
  colours[2048 + 1] = 0xFFFF;                           // white
  colours[2048 + 2] = 16 << 11 | 32 << 5 | 16;          // 132, 130, 132
  colours[2048 + 3] = 1 << 11 | 2 << 5 | 3;             // 8, 8, 24
  const std::vector<uint8_t> indices = {1, 2, 3, 0, 9, 9};  // two trailing bytes when the length field counts
  ASSERT_TRUE(Build(KS_ASSET_TEXTURE, "flight/grimholdtexture.tex", TexFile(4, 6, 2, 2, indices, colours)))
      << message;
  ASSERT_EQ(atlas.atlas.frame_count, 1);
  EXPECT_EQ(atlas.atlas.ids[0], 0);
  EXPECT_EQ(Text(Pixels(0)), "ffffffff 848284ff 080818ff 000000ff ");

  // A field at 8 other than width x height: the length is width x height and
  // the palette follows four indices (so colour 2,047 + i is entry i here).
  std::vector<uint16_t> shifted(4096, 0);
  shifted[2047 + 1] = 0xFFFF;
  ASSERT_TRUE(Build(KS_ASSET_TEXTURE, "flight/a.tex", TexFile(5, 6, 2, 2, {1, 0, 0, 1, 0, 0}, shifted))) << message;
  EXPECT_EQ(Text(Pixels(0)), "ffffffff 000000ff 000000ff ffffffff ");

  // An RGB image keeps its stored row order: the first row is the top one.
  ASSERT_TRUE(Build(KS_ASSET_TEXTURE, "flight/sky.rgb",
                    RgbImageFile(2, 2, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}})))
      << message;
  EXPECT_EQ(Text(Pixels(0)), "0a141eff 28323cff 46505aff 646e78ff ");
}

TEST_F(ImageAssets, DamagedAndOversizedSourcesAreRefusedWithTheirMessage) {
  struct Case {
    const char* what;
    KsRenderAssetKind kind;
    const char* name;
    std::vector<uint8_t> bytes;
    std::string expected;
  };
  const std::vector<uint8_t> act = TwoFrames().bytes;
  auto damaged = [&](auto change) {
    ActPayload p = TwoFrames();
    change(p);
    return p.bytes;
  };
  // Three frames of 4,096 x 910 are 67,092,480 bytes at six a pixel (within
  // 64 MiB); a fourth row on the last one passes it and is refused before
  // anything is decoded. Within the budget the decoder has its say (here on
  // a palette depth it does not take).
  auto big = [&](uint32_t last_height) {
    ActFrame f;
    f.codes = {0x00, 0xFF};
    ActPayload p = BuildActPayload({f, f, f});
    for (size_t k = 0; k < 3; ++k) {
      p.PutFrameU32(k, kActFrameWidth, 4096);
      p.PutFrameU32(k, kActFrameHeight, k == 2 ? last_height : 910);
      p.PutFrameU32(k, kActFrameDepth, 16);
    }
    return p.bytes;
  };
  const std::string tex_rgb = "invalid TEX/RGB source or allocation failure";
  const std::vector<uint8_t> tex = TexFile(4, 4, 2, 2, {1, 2, 3, 0}, {});
  std::vector<uint8_t> tex_short = tex;
  tex_short.pop_back();
  std::vector<uint8_t> rgb_short = RgbImageFile(2, 2, {});
  rgb_short.pop_back();
  OstrelIndexedFrames frames = {};
  OstrelDecodeError error = {};
  const std::vector<uint8_t> bad_depth = damaged([](ActPayload& p) { p.PutFrameU32(0, kActFrameDepth, 16); });
  ASSERT_EQ(OstrelAct_Decode(bad_depth.data(), bad_depth.size(), &frames, &error), 0);
  const Case cases[] = {
      {"51 bytes", KS_ASSET_IMAGE, "a.act", std::vector<uint8_t>(act.begin(), act.begin() + 51),
       "truncated effect image header"},
      {"no frames", KS_ASSET_IMAGE, "a.act", damaged([](ActPayload& p) { p.PutU32(kActFrameCountField, 0); }),
       "invalid effect frame table"},
      {"257 frames", KS_ASSET_IMAGE, "a.act", damaged([](ActPayload& p) { p.PutU32(kActFrameCountField, 257); }),
       "invalid effect frame table"},
      {"table past the end", KS_ASSET_IMAGE, "a.act",
       damaged([](ActPayload& p) { p.PutU32(kActTableOffsetField, (uint32_t)p.bytes.size() - 4); }),
       "invalid effect frame table"},
      {"frame past the end", KS_ASSET_IMAGE, "a.act",
       damaged([](ActPayload& p) {
         uint32_t table;
         std::memcpy(&table, p.bytes.data() + kActTableOffsetField, 4);
         p.PutU32(table + 4, (uint32_t)p.bytes.size() - 43);
       }),
       "truncated effect frame"},
      {"width 4,097", KS_ASSET_IMAGE, "a.act", damaged([](ActPayload& p) { p.PutFrameU32(1, kActFrameWidth, 4097); }),
       "effect image exceeds the 64 MiB decode budget"},
      {"height 0", KS_ASSET_IMAGE, "a.act", damaged([](ActPayload& p) { p.PutFrameU32(0, kActFrameHeight, 0); }),
       "effect image exceeds the 64 MiB decode budget"},
      {"frames over 64 MiB", KS_ASSET_IMAGE, "a.act", big(911), "effect image exceeds the 64 MiB decode budget"},
      {"frames within 64 MiB", KS_ASSET_IMAGE, "a.act", big(910), "not the budget"},
      {"decoder failure", KS_ASSET_IMAGE, "a.act", bad_depth, error.message},
      {"TEX of 23 bytes", KS_ASSET_TEXTURE, "a.tex", std::vector<uint8_t>(tex.begin(), tex.begin() + 23), tex_rgb},
      {"TEX width 0", KS_ASSET_TEXTURE, "a.tex", TexFile(0, 0, 0, 2, {}, {}), tex_rgb},
      {"TEX height 4,097", KS_ASSET_TEXTURE, "a.tex", TexFile(1, 1, 1, 4097, {}, {}), tex_rgb},
      {"TEX length below its pixels", KS_ASSET_TEXTURE, "a.tex", TexFile(4, 3, 2, 2, {1, 2, 3, 0}, {}), tex_rgb},
      {"TEX with 8,191 bytes after its indices", KS_ASSET_TEXTURE, "a.tex", tex_short, tex_rgb},
      {"RGB of 511 bytes", KS_ASSET_TEXTURE, "a.rgb", std::vector<uint8_t>(511, 0), tex_rgb},
      {"RGB planes short by a byte", KS_ASSET_TEXTURE, "a.rgb", rgb_short, tex_rgb},
  };
  for (const Case& c : cases) {
    const bool built = Build(c.kind, c.name, c.bytes);
    EXPECT_FALSE(built) << c.what;
    if (c.expected == "not the budget")
      EXPECT_STRNE(message, "effect image exceeds the 64 MiB decode budget") << c.what;
    else
      EXPECT_EQ(std::string(message), c.expected) << c.what;
    EXPECT_EQ(atlas.pages, nullptr) << c.what;
  }
  // A TEX file of exactly 8,192 bytes after its indices decodes.
  EXPECT_TRUE(Build(KS_ASSET_TEXTURE, "a.tex", tex)) << message;
  // Without a message buffer the failure is only the result.
  source.size = 10;
  EXPECT_FALSE(KsEffectImages_Build(nullptr, &source, &atlas, nullptr, 0));
  OstrelIndexedFrames_Free(&frames);
}

}  // namespace
