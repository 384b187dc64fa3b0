// GPU resources, command buffers with staged uploads, render passes, draws
// and the frame statistics, checked through read-backs where they draw.
#include "ostrel/gpu/gpu_resources.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/platform/core.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using vantis_test::Near;
using vantis_test::PixelFrame;
using vantis_test::Rgba;

// Copy passes that SDL refuses, for the failure paths no real device takes:
// this definition stands in for SDL's own in the test executable and passes
// every call through to it unless a test has asked for refusals.
static int g_refusedCopyPasses = 0;

// Name, linkage and signature must stay exactly those of SDL's function, or the library's calls
// would go to SDL and no refusal would ever happen.
extern "C" SDL_GPUCopyPass* SDLCALL SDL_BeginGPUCopyPass(SDL_GPUCommandBuffer* command_buffer) {
  using Begin = SDL_GPUCopyPass*(SDLCALL*)(SDL_GPUCommandBuffer*);
  // RTLD_NEXT looks past this definition to the next one in load order, which is SDL's. A plain
  // lookup of the name could find this function again and recurse without end. The static keeps
  // the address, so the lookup is made once.
  static Begin sdl_begin = reinterpret_cast<Begin>(dlsym(RTLD_NEXT, "SDL_BeginGPUCopyPass"));
  if (g_refusedCopyPasses > 0) {
    // Each refusal uses up one request, so a test that sets 1 gets exactly one failure and the
    // calls after it go through to SDL again.
    --g_refusedCopyPasses;
    // SDL's callers read the reason from its error string, so a refusal has to set it as SDL
    // would. The read-back tests look for this text at the end of the library's own message.
    SDL_SetError("copy pass refused by the test");
    return nullptr;
  }
  return sdl_begin(command_buffer);
}

namespace {

// The helpers fill in descriptions with the common values, and each test then changes the one or
// two fields it is about. What they create belongs to the test, which destroys it.
class GpuResources : public vantis_test::OstrelRunning {
 protected:
  // Returns null when the library refuses the description, which some tests expect. The
  // initialiser is positional and must follow the field order of OstrelTextureDesc.
  static OstrelTexture* Texture(int w, int h, OstrelTextureFormat format, uint32_t usage, int mips = 1, int cube = 0) {
    OstrelTextureDesc desc = {w, h, mips, format, usage, cube};
    return Ostrel_CreateTexture(&desc);
  }
  // Uploads one already-encoded RGBA8 texel to the texture's top-left corner.
  static OstrelTextureUpload TexelUpload(OstrelTexture* texture, const uint8_t texel[4]) {
    OstrelTextureUpload upload;
    std::memset(&upload, 0, sizeof upload);
    upload.texture = texture;
    upload.width = upload.height = 1;
    upload.encoded = texel;
    upload.encoded_size = 4;
    return upload;
  }
  // With the rest left at zero the pass neither clears nor discards, has no resolve target and
  // gives no viewport of its own. A test switches on what it needs.
  static OstrelRenderPassDesc PassOn(OstrelCommandBuffer* cb, OstrelRenderTarget* target) {
    OstrelRenderPassDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.command_buffer = cb;
    desc.color_target = target;
    return desc;
  }
};

// Refusals first, one unsuitable combination at a time, then a cube texture that is accepted and
// whose layer and mip limits are tried. A refused creation returns null and leaves nothing to
// destroy.
TEST_F(GpuResources, TexturesRefuseUsagesAndFormatsTheyCannotHave) {
  vantis_test::LogCapture log;
  // Upload is no use in itself: nothing could ever read the texture. The same flag together with
  // sampling is accepted further down.
  EXPECT_EQ(Texture(16, 16, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_UPLOAD), nullptr);
  EXPECT_TRUE(log.Contains("Unsupported Ostrel texture 16x16 format 1 usage 0x00000008"));
  // One past the last known format; the table of region sizes below ends at 30.
  EXPECT_EQ(Texture(16, 16, 31, OSTREL_TEXTURE_USAGE_SAMPLED), nullptr);
  EXPECT_EQ(Texture(16, 16, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_DEPTH_TARGET), nullptr);
  EXPECT_EQ(Texture(16, 16, OSTREL_TEXTURE_D16, OSTREL_TEXTURE_USAGE_COLOR_TARGET), nullptr);
  EXPECT_EQ(Texture(16, 16, OSTREL_TEXTURE_BC1, OSTREL_TEXTURE_USAGE_COLOR_TARGET), nullptr);
  EXPECT_EQ(Texture(0, 16, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED), nullptr);

  // Four levels is the full chain for 8 x 8: 8, 4, 2 and 1.
  OstrelTexture* cube = Texture(8, 8, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD,
                                4, 1);
  ASSERT_NE(cube, nullptr) << Ostrel_RenderLastError();
  EXPECT_EQ(cube->layer_count, 6);
  EXPECT_EQ(Ostrel_TextureGetMipCount(cube), 4);
  uint8_t texel[4] = {1, 2, 3, 4};
  OstrelTextureUpload upload = TexelUpload(cube, texel);
  // A cube's six faces are array layers 0 to 5, so 6 is the first one outside.
  upload.array_layer = 6;
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  EXPECT_EQ(Ostrel_UploadTextureDataCmd(cb, &upload), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Invalid texture upload descriptor at batch index 0");
  // The refused upload has marked the command buffer as failed, so submitting returns 0 instead of
  // sending half of the work.
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 0);
  upload.array_layer = 5;
  upload.mip_level = 3;  // 1 x 1 at the last level
  // The same descriptor with both indices at their highest permitted values. This call needs no
  // command buffer from the caller.
  EXPECT_EQ(Ostrel_UploadTextureData(&upload), 1) << Ostrel_RenderLastError();
  Ostrel_DestroyTexture(cube);
}

// Pre-encoded data must cover the region it fills, texel by texel or, for
// the compressed formats, by whole 4 x 4 blocks.
struct RegionBytesCase {
  OstrelTextureFormat format;
  // 15 texels at the format's size, for instance 15 x 4 = 60. For a compressed format 5 x 3 takes
  // two blocks in a row, since the fifth column starts a second one.
  uint64_t bytes_5x3;  // 2 x 1 blocks when compressed
  // 32 texels, or again 2 x 1 blocks. A compressed format therefore has the same number in both
  // columns: 16 with 8-byte blocks and 32 with 16-byte blocks.
  uint64_t bytes_8x4;
};
const RegionBytesCase kRegionBytes[] = {
    {1, 60, 128},   {2, 60, 128},   {3, 60, 128},  {4, 60, 128},  {5, 30, 64},   {6, 60, 128},
    {7, 60, 128},   {8, 15, 32},    {9, 30, 64},   {10, 30, 64},  {11, 30, 64},  {12, 60, 128},
    {13, 60, 128},  {14, 60, 128},  {15, 60, 128}, {16, 120, 256}, {17, 60, 128}, {18, 120, 256},
    {19, 240, 512}, {20, 60, 128},  {21, 16, 16},  {22, 16, 16},  {23, 32, 32},  {24, 32, 32},
    {25, 16, 16},   {26, 32, 32},   {27, 32, 32},  {28, 32, 32},  {29, 32, 32},  {30, 32, 32},
};

// Works on formats and numbers only and needs no device, so formats that the driver does not offer
// are covered here too.
TEST(TextureRegionBytes, EveryFormatCountsItsTexelsOrBlocks) {
  for (const RegionBytesCase& c : kRegionBytes) {
    EXPECT_EQ(Ostrel_TextureFormatRegionBytes(c.format, 5, 3), c.bytes_5x3) << "format " << c.format;
    EXPECT_EQ(Ostrel_TextureFormatRegionBytes(c.format, 8, 4), c.bytes_8x4) << "format " << c.format;
    // The same sizes SDL uses for its own transfers.
    EXPECT_EQ(SDL_CalculateGPUTextureFormatSize(Ostrel_TextureFormatToSdl(c.format), 5, 3, 1), c.bytes_5x3)
        << "format " << c.format;
  }
  EXPECT_EQ(Ostrel_TextureFormatRegionBytes(OSTREL_TEXTURE_RGBA8, 1024, 1024), 4194304u);
  // 65536 x 65536 x 8 bytes is 2 to the power of 35. In 32-bit arithmetic this would come out as 0
  // and look like an empty region.
  EXPECT_EQ(Ostrel_TextureFormatRegionBytes(OSTREL_TEXTURE_RGBA16F, 65536, 65536), 34359738368u);  // past 32 bits
  EXPECT_EQ(Ostrel_TextureFormatRegionBytes(0, 4, 4), 0u);
  EXPECT_EQ(Ostrel_TextureFormatRegionBytes(31, 4, 4), 0u);
  // Zero stands for both an unknown format and an empty region.
  EXPECT_EQ(Ostrel_TextureFormatRegionBytes(OSTREL_TEXTURE_RGBA8, 0, 4), 0u);
}

TEST_F(GpuResources, PreEncodedUploadsShorterThanTheirRegionAreRefused) {
  const uint32_t usage = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD;
  int uploaded = 0;
  // Each format is tried with one byte too few and then with the exact size, so the limit itself
  // is checked and not just that some short upload fails.
  for (const RegionBytesCase& c : kRegionBytes) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    // A format the driver lacks is passed over. The count after the loop makes sure that this does
    // not quietly skip nearly everything.
    if (!Ostrel_TextureFormatSupported(c.format, usage)) continue;
    OstrelTexture* texture = Texture(8, 8, c.format, usage);
    ASSERT_NE(texture, nullptr) << Ostrel_RenderLastError();
    std::vector<uint8_t> data(c.bytes_8x4, 0);
    OstrelTextureUpload upload;
    std::memset(&upload, 0, sizeof upload);
    upload.texture = texture;
    upload.width = 8;
    upload.height = 4;
    upload.encoded = data.data();
    // The vector really holds the full size; only the declared size is short. The check has to go
    // by what the caller declares.
    upload.encoded_size = (uint32_t)c.bytes_8x4 - 1;
    EXPECT_EQ(Ostrel_UploadTextureData(&upload), 0);
    EXPECT_STREQ(Ostrel_RenderLastError(), "Invalid texture upload descriptor at batch index 0");
    upload.encoded_size = (uint32_t)c.bytes_8x4;
    EXPECT_EQ(Ostrel_UploadTextureData(&upload), 1) << Ostrel_RenderLastError();
    Ostrel_DestroyTexture(texture);
    ++uploaded;
  }
  EXPECT_GE(uploaded, 20);  // the software driver takes the plain and the compressed formats

  // Four bytes declared for a 1024 x 1024 region, behind a good entry in a batch.
  OstrelTexture* big = Texture(1024, 1024, OSTREL_TEXTURE_RGBA8, usage);
  ASSERT_NE(big, nullptr);
  uint8_t texel[4] = {1, 2, 3, 4};
  // The first entry is valid, so the refusal must name index 1. It also shows that the batch is
  // checked as a whole before anything is written: not even the good entry's four bytes are
  // counted as uploaded.
  OstrelTextureUpload uploads[2] = {TexelUpload(big, texel), TexelUpload(big, texel)};
  uploads[1].width = uploads[1].height = 1024;
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  EXPECT_EQ(Ostrel_UploadTextureBatchCmd(cb, uploads, 2), 0);
  EXPECT_STREQ(cb->failure_reason, "Invalid texture upload descriptor at batch index 1");
  EXPECT_EQ(cb->bytes_uploaded, 0u);  // nothing was staged
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 0);
  Ostrel_DestroyTexture(big);
}

// Three groups of rules: multisampled targets cannot be sampled, colour and depth formats are not
// interchangeable, and a depth target gives out a texture only if it was created for sampling.
TEST_F(GpuResources, RenderAndDepthTargetsFollowTheirSampleRules) {
  // Four samples together with extra usage 1, which is refused. The same description without the
  // extra usage is created further down, where the device supports four samples.
  OstrelRenderTargetDesc desc = {64, 64, OSTREL_TEXTURE_RGBA8, 4, 1, "msaa"};
  EXPECT_EQ(Ostrel_CreateRenderTarget(&desc), nullptr);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Invalid render-target sample count or multisample usage");
  desc.extra_usage = 0;
  // The usage is now in order, so what remains to refuse is the count: SDL knows 1, 2, 4 and 8
  // samples.
  desc.sample_count = 3;
  EXPECT_EQ(Ostrel_CreateRenderTarget(&desc), nullptr);
  // A depth format asked for as a colour target. The sample count goes back to 1 so that the
  // format alone is at fault, and the message changes with it.
  desc.format = OSTREL_TEXTURE_D16;
  desc.sample_count = 1;
  EXPECT_EQ(Ostrel_CreateRenderTarget(&desc), nullptr);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Invalid render-target description");
  // Support for four samples depends on the device, so this part runs only where it is present.
  if (Ostrel_TextureFormatSupportsSampleCount(OSTREL_TEXTURE_RGBA8, 4)) {
    desc = {64, 64, OSTREL_TEXTURE_RGBA8, 4, 0, "msaa"};
    OstrelRenderTarget* msaa = Ostrel_CreateRenderTarget(&desc);
    ASSERT_NE(msaa, nullptr) << Ostrel_RenderLastError();
    EXPECT_EQ(msaa->usage & OSTREL_TEXTURE_USAGE_SAMPLED, 0u);
    Ostrel_DestroyRenderTarget(msaa);
  }
  OstrelRenderTargetDesc depth = {32, 32, OSTREL_TEXTURE_D16, 1, 1, "shadow"};
  OstrelDepthTarget* sampled = Ostrel_CreateDepthTarget(&depth);
  ASSERT_NE(sampled, nullptr) << Ostrel_RenderLastError();
  // Target and texture are one object here, so the texture needs no destroying of its own.
  EXPECT_EQ(Ostrel_DepthTargetGetTexture(sampled), sampled);
  depth.extra_usage = 0;
  OstrelDepthTarget* plain = Ostrel_CreateDepthTarget(&depth);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Ostrel_DepthTargetGetTexture(plain), nullptr);
  std::vector<uint16_t> depths(4 * 4, 0x8000);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  // 4 x 4 depths of two bytes need 32 bytes, and 31 are declared.
  EXPECT_EQ(Ostrel_UploadDepthTargetD16RegionCmd(cb, plain, 2, 2, 4, 4, depths.data(), 31), 0);
  Ostrel_CancelCommandBuffer(cb);
  // A failed command buffer stays failed, so the accepted upload needs a new one. Recorded into
  // the old one, it could never have been submitted.
  cb = Ostrel_AcquireCommandBuffer();
  EXPECT_EQ(Ostrel_UploadDepthTargetD16RegionCmd(cb, plain, 2, 2, 4, 4, depths.data(), 32), 1)
      << Ostrel_RenderLastError();
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  Ostrel_DestroyDepthTarget(sampled);
  Ostrel_DestroyDepthTarget(plain);
  depth.format = OSTREL_TEXTURE_RGBA8;
  EXPECT_EQ(Ostrel_CreateDepthTarget(&depth), nullptr);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Invalid depth-target description");
}

// A known colour is cleared into the target and read in both 16-bit layouts, in which low bits are
// cut off: 128 becomes 128 >> 2 = 32 in six bits and 128 >> 3 = 16 in five, and 64 becomes 64 >> 3
// = 8. The calls after that must be refused without harm to the target.
TEST_F(GpuResources, ClearedTargetReadsBackAs16BitPixelsByTruncation) {
  for (OstrelTextureFormat format : {OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_BGRA8}) {
    OstrelRenderTarget* target = vantis_test::MakeRenderTarget(640, 480, format);
    ASSERT_NE(target, nullptr);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    OstrelRenderPassDesc desc = PassOn(cb, target);
    desc.clear_color = 1;
    desc.clear_color_value[0] = 1.0f;
    // Written as n / 255 so that the 8-bit target stores exactly 128, and 64 for blue below. A
    // rounder number such as 0.5 lies between two stored values.
    desc.clear_color_value[1] = 128.0f / 255.0f;
    desc.clear_color_value[2] = 64.0f / 255.0f;
    desc.clear_color_value[3] = 1.0f;
    OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
    ASSERT_NE(pass, nullptr) << Ostrel_RenderLastError();
    Ostrel_EndRenderPass(pass);
    ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
    // Eight elements more per row than the picture needs, so that the same buffer also takes the
    // read with the wider pitch.
    std::vector<uint16_t> pixels((640 + 8) * 480, 0);
    ASSERT_EQ(Ostrel_ReadRenderTargetPixels(target, pixels.data(), 640 * 2, 3), 1) << Ostrel_RenderLastError();
    EXPECT_EQ(pixels[0], (31 << 11) | (32 << 5) | 8);
    EXPECT_EQ(pixels[640 * 480 - 1], (31 << 11) | (32 << 5) | 8);
    ASSERT_EQ(Ostrel_ReadRenderTargetPixels(target, pixels.data(), 640 * 2 + 16, 2), 1);
    // The first pixel of the last row. With a pitch of 1296 bytes a row is 648 elements, so it is
    // found at 648 x 479; a read-back that ignored the pitch would have left something else there.
    EXPECT_EQ(pixels[(640 * 2 + 16) / 2 * 479], (31 << 10) | (16 << 5) | 8);
    // The pitch is in bytes: 640 is half of the 1280 that a row of 640 two-byte pixels takes.
    EXPECT_EQ(Ostrel_ReadRenderTargetPixels(target, pixels.data(), 640, 3), 0);
    EXPECT_STREQ(Ostrel_RenderLastError(), "Invalid dimensions or pitch for render-target readback");
    EXPECT_EQ(Ostrel_ReadRenderTargetPixels(target, pixels.data(), 640 * 2, 4), 0);
    EXPECT_STREQ(Ostrel_RenderLastError(), "Unsupported destination format for render-target readback");
    // One byte less than 640 x 4 x 480. The refusal must come before any write, because the vector
    // is smaller than the capacity named here.
    EXPECT_EQ(Ostrel_ReadRenderTargetRawPixels(target, pixels.data(), 640 * 4 * 480 - 1, 640 * 4), 0);
    EXPECT_STREQ(Ostrel_RenderLastError(), "Invalid raw readback capacity or pitch");
    Ostrel_DestroyTexture(Ostrel_RenderTargetGetTexture(target));  // not owned: nothing happens
    // The target can still be read, so the attempt to destroy its texture changed nothing.
    EXPECT_EQ(Ostrel_ReadRenderTargetPixels(target, pixels.data(), 640 * 2, 3), 1);
    Ostrel_DestroyRenderTarget(target);
  }
}

// Each step of a read-back names itself when it fails; a refused copy pass
// leaves nothing behind and the next read-back works.
TEST_F(GpuResources, ReadBackCopyPassFailuresNameTheirStep) {
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(4, 4);
  ASSERT_NE(target, nullptr);
  std::vector<uint16_t> pixels(4 * 4, 0);
  // Set directly before the call under test, so that no copy pass made while creating the target
  // can use up the refusal.
  g_refusedCopyPasses = 1;
  EXPECT_EQ(Ostrel_ReadRenderTargetPixels(target, pixels.data(), 4 * 2, 3), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(),
               "SDL_BeginGPUCopyPass failed for render-target readback: copy pass refused by the test");
  std::vector<uint8_t> raw(4 * 4 * 4, 0);
  g_refusedCopyPasses = 1;
  EXPECT_EQ(Ostrel_ReadRenderTargetRawPixels(target, raw.data(), raw.size(), 4 * 4), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Raw readback recording failed: copy pass refused by the test");
  // Both refusals were used, so both calls really got as far as beginning a copy pass and did not
  // fail earlier.
  EXPECT_EQ(g_refusedCopyPasses, 0);
  EXPECT_EQ(Ostrel_ReadRenderTargetPixels(target, pixels.data(), 4 * 2, 3), 1) << Ostrel_RenderLastError();
  Ostrel_DestroyRenderTarget(target);
}

// Every CPU pixel format uploaded into RGBA and BGRA textures, copied into a
// render target and read back.
TEST_F(GpuResources, TextureUploadsConvertEveryPixelFormat) {
  const Rgba yellow_half{255, 255, 0, 128}, yellow{255, 255, 0, 255};
  // The raw values spell yellow in each layout. In 5-6-5, 0xFFE0 is red 31, green 63 and blue 0;
  // in ARGB8888, 0x80FFFF00 starts with the alpha byte. Formats without alpha must come out
  // opaque, even BGRX8888, whose spare byte is 0 here.
  struct Case {
    OstrelPixelFormat format;
    uint32_t raw;
    Rgba expected;
  } cases[] = {
      {OSTREL_PIXEL_INDEX8, 3, yellow_half},          {OSTREL_PIXEL_XRGB1555, 0x7FE0, yellow},
      {OSTREL_PIXEL_RGB565, 0xFFE0, yellow},          {OSTREL_PIXEL_BGRX8888, 0x00FFFF00u, yellow},
      {OSTREL_PIXEL_BGRA8888, 0x00FFFF80u, yellow_half}, {OSTREL_PIXEL_ABGR8888, 0x8000FFFFu, yellow_half},
      {OSTREL_PIXEL_ARGB8888, 0x80FFFF00u, yellow_half},
  };
  const int n = (int)(sizeof cases / sizeof cases[0]);
  for (OstrelTextureFormat format : {OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_BGRA8}) {
    SCOPED_TRACE(format);
    // One texel per case, side by side: case i is uploaded to column i, so a single batch covers
    // the formats and one read-back checks them.
    OstrelTexture* texture = Texture(n, 1, format, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD);
    OstrelRenderTarget* target = vantis_test::MakeRenderTarget(n, 1, format);
    ASSERT_TRUE(texture && target);
    std::vector<PixelFrame> frames;
    for (const Case& c : cases) {
      frames.emplace_back(c.format, 1, 1);
      frames.back().Set(0, 0, c.raw);
      if (c.format == OSTREL_PIXEL_INDEX8) frames.back().SetPaletteEntry(3, yellow_half);
    }
    // Filled only after the frames are complete. The uploads point into the frames' pixel and
    // palette memory, and a vector that still grows may move its elements and leave such pointers
    // behind.
    std::vector<OstrelTextureUpload> uploads(n);
    for (int i = 0; i < n; ++i) {
      std::memset(&uploads[i], 0, sizeof uploads[i]);
      uploads[i].texture = texture;
      uploads[i].x = i;
      uploads[i].width = uploads[i].height = 1;
      uploads[i].pixels = frames[i].pixels.data();
      uploads[i].pitch = frames[i].pitch;
      uploads[i].format = cases[i].format;
      // Only the indexed frame is expected to need a palette; a frame without one passes null.
      uploads[i].palette = frames[i].palette.empty() ? nullptr : frames[i].palette.data();
    }
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_EQ(Ostrel_UploadTextureBatchCmd(cb, uploads.data(), n), 1) << Ostrel_RenderLastError();
    OstrelTextureCopy copy;
    std::memset(&copy, 0, sizeof copy);
    copy.source = texture;
    copy.destination = target;
    copy.width = n;
    copy.height = 1;
    copy.width = n + 1;  // one texel past the edge: refused
    EXPECT_EQ(Ostrel_CopyTextureCmd(cb, &copy), 0);
    // A refused copy does not spoil the command buffer, unlike a refused upload: the corrected
    // copy and the submit below must both succeed.
    copy.width = n;
    ASSERT_EQ(Ostrel_CopyTextureCmd(cb, &copy), 1);
    OstrelUploadUsage usage;
    ASSERT_EQ(Ostrel_CommandBufferGetUploadUsage(cb, &usage), 1);
    EXPECT_EQ(usage.texture_uploads, (uint32_t)n);
    EXPECT_EQ(usage.copy_batches, 1u);
    // Seven entries of one texel: the first six take 16 bytes each with their padding and the last
    // only its 4, which makes 100.
    EXPECT_EQ(usage.bytes_uploaded, (uint64_t)(16 * (n - 1) + 4));  // each entry starts 16-byte aligned
    ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
    vantis_test::TargetImage image = vantis_test::ReadTarget(target);
    for (int i = 0; i < n; ++i) {
      Rgba got = image.At(i, 0);
      EXPECT_TRUE(Near(got, cases[i].expected, 1))  // SDL widens 6-bit green 63 to 254
          << "format " << cases[i].format << ": " << (int)got.r << "," << (int)got.g << "," << (int)got.b << "," << (int)got.a;
    }
    Ostrel_DestroyTexture(texture);
    Ostrel_DestroyRenderTarget(target);
  }
}

// The arguments are the size to start from, the bytes needed and where the next size is stored.
// The function keeps no state: the caller passes the stored size back in, which makes the chunks
// grow.
TEST(StagingChunks, SizesGrowGeometricallyUpToSixteenMegabytes) {
  uint32_t next = 0;
  // 48 KiB fit into the first 64 KiB chunk, and the next one is to be twice as large.
  EXPECT_EQ(Ostrel_StagingChunkSize(65536, 48 * 1024, &next), 65536u);
  EXPECT_EQ(next, 131072u);
  EXPECT_EQ(Ostrel_StagingChunkSize(next, 48 * 1024, &next), 131072u);
  EXPECT_EQ(next, 262144u);
  // A request above the 16 MiB limit gets a chunk for itself, with 64 KiB on top of the bytes
  // asked for.
  EXPECT_EQ(Ostrel_StagingChunkSize(65536, 40u << 20, &next), (40u << 20) + 65536u);
  EXPECT_EQ(next, 65536u);  // an oversized chunk leaves the next size alone
  // 9 MiB do not fit into 8, so doubling from 64 KiB ends at 16 MiB, the limit. The size for the
  // next chunk stays where it was.
  EXPECT_EQ(Ostrel_StagingChunkSize(65536, 9u << 20, &next), 16u << 20);
  EXPECT_EQ(next, 65536u);
  // Zero reports that no size fits. A sum that wrapped round would have given a tiny chunk for a
  // huge upload.
  EXPECT_EQ(Ostrel_StagingChunkSize(65536, 0xFFFFFFF0u, &next), 0u);  // would overflow 32 bits
}

// Follows the byte counts through the staging memory. Entries start at multiples of 16: 10 bytes
// at 0, 20 at 16 and 30 at 48, so the batch ends at 78 and the next slice begins at 80.
TEST_F(GpuResources, BufferBatchesShareOneSliceAndCountTheirBytes) {
  OstrelBufferDesc desc = {256, OSTREL_BUFFER_USAGE_VERTEX | OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ, 1};
  OstrelBuffer* buffer = Ostrel_CreateBuffer(&desc);
  ASSERT_NE(buffer, nullptr);
  uint8_t data[64] = {};
  OstrelBufferUpload uploads[3] = {{buffer, 0, data, 10}, {buffer, 32, data, 20}, {buffer, 64, data, 30}};
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_EQ(Ostrel_UploadBufferBatchCmd(cb, uploads, 3), 1) << Ostrel_RenderLastError();
  ASSERT_EQ(Ostrel_UploadBufferDataCmd(cb, buffer, 128, data, 48), 1);  // second write: no new cycle
  OstrelUploadUsage usage;
  Ostrel_CommandBufferGetUploadUsage(cb, &usage);
  // The 78 bytes include the gaps between the entries of the batch; the gap from 78 to 80 between
  // the two slices is not counted.
  EXPECT_EQ(usage.bytes_uploaded, 78u + 48u);
  EXPECT_EQ(usage.staging_chunks, 1u);
  EXPECT_EQ(usage.staging_bytes, 65536u);
  EXPECT_EQ(usage.copy_batches, 2u);
  // Counted for each entry and not for each batch: the three entries make a slice of 78, but the
  // largest single one is 48.
  EXPECT_EQ(usage.largest_upload, 48u);
  // Both calls write to the same buffer, so it is listed once, and its cycled mark from the first
  // write tells the second not to cycle again.
  ASSERT_EQ(cb->destination_count, 1u);
  EXPECT_EQ(cb->destinations[0].cycled, 1);
  EXPECT_EQ(cb->chunks[0].used, 80u + 48u);  // the second slice starts at 80
  // 250 + 10 = 260 runs past the buffer's 256 bytes.
  EXPECT_EQ(Ostrel_UploadBufferDataCmd(cb, buffer, 250, data, 10), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Invalid buffer upload descriptor at batch index 0");
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 0);  // failed: cancelled
  OstrelRenderDataStats stats;
  Ostrel_GetRenderDataStats(&stats);
  // The plain sum 10 + 20 + 30 + 48, without padding, unlike the 126 above. It is counted when the
  // upload is recorded, so it stays although the command buffer was never submitted.
  EXPECT_EQ(stats.graphics_storage_upload_bytes, 108u);
  EXPECT_EQ(stats.command_buffer_failures, 1u);
  EXPECT_EQ(stats.staged_command_buffers, 1u);
  EXPECT_EQ(Ostrel_UploadBufferData(buffer, 0, data, 64), 1);
  Ostrel_GetRenderDataStats(&stats);
  // An upload without a command buffer from the caller makes one of its own, and that one is
  // counted separately.
  EXPECT_EQ(stats.immediate_command_buffers, 1u);
  Ostrel_DestroyBuffer(buffer);
}

// The first 48 KiB leave 16 KiB of the 64 KiB chunk, too little for the second upload. A second
// chunk of twice the size is added and the first is kept, since recorded copies still read from
// it.
TEST_F(GpuResources, TwoLargeUploadsTakeTwoGrowingChunks) {
  OstrelBufferDesc desc = {128 * 1024, OSTREL_BUFFER_USAGE_VERTEX, 0};
  OstrelBuffer* buffer = Ostrel_CreateBuffer(&desc);
  std::vector<uint8_t> data(48 * 1024, 7);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_EQ(Ostrel_UploadBufferDataCmd(cb, buffer, 0, data.data(), (uint32_t)data.size()), 1);
  ASSERT_EQ(Ostrel_UploadBufferDataCmd(cb, buffer, 65536, data.data(), (uint32_t)data.size()), 1);
  ASSERT_EQ(cb->chunk_count, 2u);
  EXPECT_EQ(cb->chunks[0].size, 65536u);
  EXPECT_EQ(cb->chunks[1].size, 131072u);
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  Ostrel_DestroyBuffer(buffer);
}

// Cycling lets SDL give the resource fresh memory with undefined contents, so what the same
// command buffer wrote earlier would be lost. That is why it is allowed only on the first write to
// a destination.
TEST_F(GpuResources, CyclingAfterANonCyclingWriteIsAnError) {
  vantis_test::LogCapture log;
  OstrelTexture* texture = Texture(4, 4, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD);
  uint8_t texel[4] = {1, 2, 3, 4};
  OstrelTextureUpload upload = TexelUpload(texture, texel);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_EQ(Ostrel_UploadTextureDataCmd(cb, &upload), 1);
  upload.cycle = 1;
  EXPECT_EQ(Ostrel_UploadTextureDataCmd(cb, &upload), 0);
  EXPECT_TRUE(log.Contains("Upload destination was cycled after an earlier non-cycling write"));
  // The reason kept in the command buffer is the general one; the precise cause is found in the
  // log alone.
  EXPECT_STREQ(cb->failure_reason, "GPU command buffer recording failed");
  // The first upload was valid, but one failure is enough to stop the whole command buffer.
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 0);
  Ostrel_DestroyTexture(texture);
}

TEST_F(GpuResources, SubmitRefusesOpenPassesAndEarlierFailures) {
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(8, 8);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  OstrelRenderPassDesc desc = PassOn(cb, target);
  OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
  ASSERT_NE(pass, nullptr);
  // A failed submit uses up the command buffer as well. It must not be cancelled or submitted
  // again afterwards.
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Cannot submit a command buffer with an active render pass");
  Ostrel_EndRenderPass(pass);  // its command buffer is gone; only the record is left

  cb = Ostrel_AcquireCommandBuffer();
  // A null reason still counts as a failure; a general text takes its place.
  Ostrel_CommandBufferSetFailure(cb, nullptr);
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "GPU command-buffer preparation failed");

  cb = Ostrel_AcquireCommandBuffer();
  OstrelComputePassDesc compute;
  std::memset(&compute, 0, sizeof compute);
  compute.command_buffer = cb;
  // A compute pass without any bindings is valid, and that is all this needs: an open pass that
  // stands in the way of the next one, whichever kind that is.
  OstrelComputePass* open = Ostrel_BeginComputePass(&compute);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(Ostrel_BeginComputePass(&compute), nullptr);  // nested
  desc = PassOn(cb, target);
  EXPECT_EQ(Ostrel_BeginRenderPass(&desc), nullptr);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Command buffer cannot begin the requested render pass");
  // Cancelled while the compute pass is open. The pass's own record outlives it and is freed by
  // the call below.
  Ostrel_CancelCommandBuffer(cb);
  Ostrel_EndComputePass(open);
  Ostrel_DestroyRenderTarget(target);
}

// A pass may be ended before or after its command buffer is submitted or
// cancelled; after the command buffer has gone the pass is detached, records
// nothing, and ending it frees only the pass.
TEST_F(GpuResources, PassesEndSafelyInEveryOrderAgainstSubmitAndCancel) {
  // Crossed with the two kinds of pass, this gives the six cases below. In the last two orders the
  // command buffer is gone before the pass is ended.
  enum Order { kEndThenSubmit, kSubmitThenEnd, kCancelThenEnd };
  const struct Case {
    bool compute;
    Order order;
  } cases[] = {{false, kEndThenSubmit}, {false, kSubmitThenEnd}, {false, kCancelThenEnd},
               {true, kEndThenSubmit},  {true, kSubmitThenEnd},  {true, kCancelThenEnd}};
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(8, 8);
  ASSERT_NE(target, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.compute ? "compute" : "render") << " order " << c.order);
    vantis_test::LogCapture log;
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_NE(cb, nullptr);
    OstrelRenderPass* render = nullptr;
    OstrelComputePass* compute = nullptr;
    if (c.compute) {
      OstrelComputePassDesc desc;
      std::memset(&desc, 0, sizeof desc);
      desc.command_buffer = cb;
      compute = Ostrel_BeginComputePass(&desc);
      ASSERT_NE(compute, nullptr);
    } else {
      OstrelRenderPassDesc desc = PassOn(cb, target);
      render = Ostrel_BeginRenderPass(&desc);
      ASSERT_NE(render, nullptr) << Ostrel_RenderLastError();
    }
    // Just one of the two pointers is set in each round, so this ends whichever pass was begun.
    auto end_pass = [&] {
      if (render) Ostrel_EndRenderPass(render);
      if (compute) Ostrel_EndComputePass(compute);
    };
    if (c.order == kEndThenSubmit) {
      end_pass();
      EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1) << Ostrel_RenderLastError();
      // This order never detaches the pass, and ending has already freed it, so the checks on its
      // fields below must not be reached.
      continue;
    }
    if (c.order == kSubmitThenEnd) {
      // Submitting with an open pass fails and gives up the command buffer, so from here on the
      // case continues just as after a cancel.
      EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 0);
      EXPECT_TRUE(log.Contains(c.compute ? "Cannot submit a command buffer with an active compute pass"
                                         : "Cannot submit a command buffer with an active render pass"));
    } else {
      Ostrel_CancelCommandBuffer(cb);
    }
    if (render) {
      // The record of the pass is still there to be read because only ending it frees it. Its
      // pointers are cleared, so later calls can tell that there is nothing left to record into.
      EXPECT_EQ(render->command_buffer, nullptr);
      EXPECT_EQ(render->pass, nullptr);
      Ostrel_Draw(render, 3, 0);  // detached: ignored
    } else {
      EXPECT_EQ(compute->command_buffer, nullptr);
      EXPECT_EQ(compute->pass, nullptr);
      Ostrel_DispatchCompute(compute, 1, 1, 1);
    }
    end_pass();
  }
  // The device carries on: a fresh command buffer clears the target.
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  OstrelRenderPassDesc desc = PassOn(cb, target);
  desc.clear_color = 1;
  desc.clear_color_value[1] = desc.clear_color_value[3] = 1.0f;
  OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
  ASSERT_NE(pass, nullptr);
  Ostrel_EndRenderPass(pass);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  EXPECT_TRUE(Near(vantis_test::ReadTarget(target).At(4, 4), Rgba{0, 255, 0, 255}, 0));
  Ostrel_DestroyRenderTarget(target);
}

// Each bad description marks its command buffer as failed and leaves the reason in it. A new one
// is therefore taken for each case, and the failed one is cancelled, not submitted.
TEST_F(GpuResources, RenderPassDescriptionsAreChecked) {
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(8, 8);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  OstrelRenderPassDesc desc = PassOn(cb, target);
  // Either one is valid alone; together they contradict each other.
  desc.clear_color = desc.discard_color = 1;
  EXPECT_EQ(Ostrel_BeginRenderPass(&desc), nullptr);
  EXPECT_EQ(cb->failed, 1);
  EXPECT_STREQ(cb->failure_reason, "Render pass cannot clear and discard its color attachment");
  Ostrel_CancelCommandBuffer(cb);

  if (Ostrel_TextureFormatSupportsSampleCount(OSTREL_TEXTURE_RGBA8, 4)) {
    OstrelRenderTargetDesc msaa_desc = {16, 16, OSTREL_TEXTURE_RGBA8, 4, 0, "msaa"};
    OstrelRenderTarget* msaa = Ostrel_CreateRenderTarget(&msaa_desc);
    cb = Ostrel_AcquireCommandBuffer();
    desc = PassOn(cb, msaa);
    // A resolve writes one pixel for each multisampled one, so both sides must have the same size:
    // 16 x 16 does not go into 8 x 8.
    desc.resolve_target = target;  // 8 x 8: another size
    EXPECT_EQ(Ostrel_BeginRenderPass(&desc), nullptr);
    EXPECT_STREQ(cb->failure_reason, "Invalid render-pass attachment or resolve target");
    Ostrel_CancelCommandBuffer(cb);
    Ostrel_DestroyRenderTarget(msaa);
  }
  cb = Ostrel_AcquireCommandBuffer();
  // No colour target and, with the rest at zero, no depth target either: a pass with nothing to
  // draw into.
  desc = PassOn(cb, nullptr);
  EXPECT_EQ(Ostrel_BeginRenderPass(&desc), nullptr);
  EXPECT_STREQ(cb->failure_reason, "Invalid render-pass description or attachments");
  Ostrel_CancelCommandBuffer(cb);
  Ostrel_DestroyRenderTarget(target);
}

// The compositor's shaders driven through the library's own pipeline and
// pass calls: a texel drawn over a cleared target, uniform pushes counted.
TEST_F(GpuResources, DrawsThroughLibraryPipelinesAndCountsUniforms) {
  OstrelShaderDesc vs = {"fullscreen.vert", 0, 0, 0, 0}, fs = {"fullscreen.frag", 1, 1, 1, 0};
  OstrelShader* vertex = Ostrel_CreateShader(&vs);
  OstrelShader* fragment = Ostrel_CreateShader(&fs);
  ASSERT_TRUE(vertex && fragment) << Ostrel_RenderLastError();
  OstrelGraphicsPipelineDesc pd;
  std::memset(&pd, 0, sizeof pd);
  pd.vertex_shader = vertex;
  pd.fragment_shader = fragment;
  pd.color_format = OSTREL_TEXTURE_RGBA8;
  pd.blend.src_color = 12;  // maps to one
  pd.blend.color_op = 7;    // maps to add
  OstrelGraphicsPipeline* pipeline = Ostrel_CreateGraphicsPipeline(&pd);
  ASSERT_NE(pipeline, nullptr) << Ostrel_RenderLastError();
  // Changed only after the good pipeline has been made: a count of three samples must be refused
  // while the rest of the description is known to work.
  pd.sample_count = 3;
  EXPECT_EQ(Ostrel_CreateGraphicsPipeline(&pd), nullptr);
  EXPECT_EQ(Ostrel_BlendFactorToSdl(12), SDL_GPU_BLENDFACTOR_ONE);
  EXPECT_EQ(Ostrel_BlendOpToSdl(7), SDL_GPU_BLENDOP_ADD);

  OstrelTexture* texture = Texture(1, 1, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD);
  uint8_t texel[4] = {10, 200, 30, 255};
  OstrelTextureUpload upload = TexelUpload(texture, texel);
  ASSERT_EQ(Ostrel_UploadTextureData(&upload), 1);
  OstrelSamplerDesc sd;
  std::memset(&sd, 0, sizeof sd);
  OstrelSampler* sampler = Ostrel_CreateSampler(&sd);
  ASSERT_NE(sampler, nullptr);

  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(32, 32);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  OstrelRenderPassDesc desc = PassOn(cb, target);
  desc.clear_color = 1;
  desc.clear_color_value[3] = 1.0f;
  desc.viewport_width = 16;  // only the left half is drawn
  desc.viewport_height = 32;
  // Starts the counters at zero directly before the pass, so that they hold just the pushes made
  // below.
  Ostrel_ResetRenderDataStats();
  OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
  ASSERT_NE(pass, nullptr) << Ostrel_RenderLastError();
  Ostrel_BindGraphicsPipeline(pass, pipeline);
  Ostrel_BindTextureSampler(pass, 1, 0, texture, sampler);
  // The last eight floats are zero by the language's rules, which makes the array 64 bytes, the
  // size of the larger push below.
  float block[16] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // pass through, no tint
  std::vector<uint8_t> big(2048, 0);
  vantis_test::LogCapture log;
  // 2048 bytes are twice the limit. The block is dropped with a message and not cut short, and the
  // zero count below shows that it was never pushed.
  Ostrel_BindUniformData(pass, 1, 0, big.data(), (uint32_t)big.size());
  EXPECT_TRUE(log.Contains("Ostrel_BindUniformData rejected fragment slot 0: 2048 bytes exceeds the 1024-byte "
                           "uniform limit; use a storage buffer"));
  OstrelRenderDataStats stats;
  Ostrel_GetRenderDataStats(&stats);
  EXPECT_EQ(stats.uniform_bytes, 0u);
  Ostrel_BindUniformData(pass, 1, 0, block, 64);
  // 64 + 48 = 112 bytes in two pushes, with 64 as the largest. The second replaces the first in
  // the same slot and is the one the draw uses.
  Ostrel_BindUniformData(pass, 1, 0, block, 48);
  // A width of zero is refused and the pass keeps its viewport. Had it been taken over, the draw
  // would have left no pixels for the check at (4, 16).
  Ostrel_SetViewport(pass, 0, 0, 0, 32);  // ignored: keeps the left half
  Ostrel_Draw(pass, 0, 0);                // draws nothing
  // Three vertices with no vertex buffer bound: the vertex shader has to place them itself, and
  // together they cover the viewport.
  Ostrel_Draw(pass, 3, 0);
  Ostrel_EndRenderPass(pass);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  Ostrel_GetRenderDataStats(&stats);
  EXPECT_EQ(stats.uniform_bytes, 112u);
  EXPECT_EQ(stats.largest_uniform_push, 64u);
  vantis_test::TargetImage image = vantis_test::ReadTarget(target);
  EXPECT_TRUE(Near(image.At(4, 16), Rgba{10, 200, 30, 255}, 0));
  // Column 28 lies right of the 16-pixel viewport and must still hold the clear colour, opaque
  // black.
  EXPECT_TRUE(Near(image.At(28, 16), Rgba{0, 0, 0, 255}, 0));

  Ostrel_DestroyRenderTarget(target);
  Ostrel_DestroySampler(sampler);
  Ostrel_DestroyTexture(texture);
  Ostrel_DestroyGraphicsPipeline(pipeline);
  Ostrel_DestroyShader(vertex);
  Ostrel_DestroyShader(fragment);
}

// A compute pass writing a storage texture, with its uniform block pushed
// through the library, copied into a render target and read back.
TEST_F(GpuResources, ComputePassesWriteStorageTextures) {
  // The shader folder is global state shared with the other tests, so it is saved here, pointed at
  // the test's own shaders and put back once both pipelines have been tried.
  char shipped[sizeof g_ostrel.shader_folder];
  Ostrel_CopyString(shipped, sizeof shipped, g_ostrel.shader_folder);
  Ostrel_CopyString(g_ostrel.shader_folder, sizeof g_ostrel.shader_folder, VANTIS_TEST_SHADER_DIR);
  OstrelComputePipelineDesc pd;
  std::memset(&pd, 0, sizeof pd);
  pd.file_name = "fill.comp";
  pd.readwrite_storage_texture_count = 1;
  pd.uniform_buffer_count = 1;
  // The group size given here must match the dispatch: 16 pixels / 8 per group = 2 groups in each
  // direction.
  pd.thread_count_x = pd.thread_count_y = 8;
  pd.thread_count_z = 1;
  OstrelComputePipeline* pipeline = Ostrel_CreateComputePipeline(&pd);
  pd.file_name = "missing";
  EXPECT_EQ(Ostrel_CreateComputePipeline(&pd), nullptr);
  EXPECT_NE(std::string(Ostrel_RenderLastError()).find("Failed to load SPIR-V compute shader '"), std::string::npos);
  // Restored before the assertion below. A failed ASSERT leaves the test at once and would
  // otherwise let the test folder stay in place for the tests that follow.
  Ostrel_CopyString(g_ostrel.shader_folder, sizeof g_ostrel.shader_folder, shipped);
  ASSERT_NE(pipeline, nullptr) << Ostrel_RenderLastError();

  OstrelTexture* storage = Texture(16, 16, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_COMPUTE_WRITE);
  OstrelTexture* read_only = Texture(16, 16, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED);
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(16, 16);
  ASSERT_TRUE(storage && read_only && target);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  // This texture may only be sampled. The description keeps a pointer to the binding, so putting
  // the storage texture into the binding later is enough to correct it.
  OstrelStorageTextureBinding binding = {read_only, 0, 0, 0};
  OstrelComputePassDesc desc = {cb, &binding, 1, nullptr, 0, 0};
  EXPECT_EQ(Ostrel_BeginComputePass(&desc), nullptr);  // not writable
  binding.texture = storage;
  // The refusal just before did not spoil the command buffer: the same one begins the pass now.
  OstrelComputePass* pass = Ostrel_BeginComputePass(&desc);
  ASSERT_NE(pass, nullptr);
  Ostrel_ResetRenderDataStats();
  Ostrel_BindComputePipeline(pass, pipeline);
  const float colour[4] = {0.0f, 1.0f, 128.0f / 255.0f, 1.0f};
  Ostrel_BindComputeUniformData(pass, 0, colour, sizeof colour);
  Ostrel_DispatchCompute(pass, 1, 2, 0);  // ignored: a zero group count
  Ostrel_DispatchCompute(pass, 2, 2, 1);
  uint8_t data[4] = {};
  // The buffer is null as well, but the error names the open pass, so the state of the command
  // buffer is checked before the arguments. The failure marks the command buffer, and the work
  // recorded so far has to be repeated in a new one.
  EXPECT_EQ(Ostrel_UploadBufferDataCmd(cb, nullptr, 0, data, 4), 0);  // no uploads while the pass is open
  EXPECT_STREQ(Ostrel_RenderLastError(),
               "Buffer uploads require an owned command buffer with no active render or compute pass");
  EXPECT_EQ(cb->failed, 1);
  Ostrel_CancelCommandBuffer(cb);
  Ostrel_EndComputePass(pass);

  cb = Ostrel_AcquireCommandBuffer();
  // The description still points to the cancelled command buffer and must be given the new one
  // before it is used again.
  desc.command_buffer = cb;
  pass = Ostrel_BeginComputePass(&desc);
  ASSERT_NE(pass, nullptr);
  Ostrel_BindComputePipeline(pass, pipeline);
  Ostrel_BindComputeUniformData(pass, 0, colour, sizeof colour);
  Ostrel_DispatchCompute(pass, 2, 2, 1);
  // The pass has to be ended before the copy: SDL allows only one pass at a time on a command
  // buffer, and a copy is a pass of its own.
  Ostrel_EndComputePass(pass);
  OstrelTextureCopy copy;
  std::memset(&copy, 0, sizeof copy);
  copy.source = storage;
  copy.destination = target;
  copy.width = copy.height = 16;
  ASSERT_EQ(Ostrel_CopyTextureCmd(cb, &copy), 1);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1) << Ostrel_RenderLastError();
  OstrelRenderDataStats stats;
  Ostrel_GetRenderDataStats(&stats);
  // Two pushes of 16 bytes. The first belongs to the cancelled command buffer and is counted all
  // the same, because pushes are counted when they are made.
  EXPECT_EQ(stats.uniform_bytes, 32u);
  vantis_test::TargetImage image = vantis_test::ReadTarget(target);
  EXPECT_TRUE(Near(image.At(0, 0), Rgba{0, 255, 128, 255}, 0));
  // The far corner lies in the last of the 2 x 2 groups and the near one in the first, so a
  // dispatch with too few groups would leave one of them unwritten.
  EXPECT_TRUE(Near(image.At(15, 15), Rgba{0, 255, 128, 255}, 0));

  Ostrel_DestroyRenderTarget(target);
  Ostrel_DestroyTexture(storage);
  Ostrel_DestroyTexture(read_only);
  Ostrel_DestroyComputePipeline(pipeline);
}

}  // namespace
