// Bloom and the tone-mapping present chain on the software Vulkan driver:
// a bright pixel's light spreads to its neighbours through the bloom levels
// and the chain, and a gradient of scene values comes out monotonic inside
// the output range under both operators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/scene/scene_bloom.h"
#include "ostrel/scene/scene_present.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

// Encodes a float as a 16-bit half; zero and negative input give 0. For example 50 is 0.78125 x
// 2^6, so e is 20 and the fraction is 0.5625 x 1024 = 576, giving 0x5240.
uint16_t FloatToHalf(float f) {
  if (f <= 0) return 0;
  int exponent;
  float mantissa = std::frexp(f, &exponent);  // f = mantissa x 2^exponent, mantissa in [0.5, 1)
  // The half exponent bias is 15, but frexp's mantissa is half of the usual 1.x form, so its
  // exponent is already one too high and 14 is added instead.
  int e = exponent + 14;
  // Values below 2^-14 have no normal half form and are stored as a count of 2^-24 steps; 2^-20
  // becomes 16.
  if (e <= 0) return (uint16_t)std::lround(std::ldexp(f, 24));
  return (uint16_t)(e << 10 | (std::lround((mantissa * 2 - 1) * 1024) & 0x3FF));
}

// The inverse of FloatToHalf for readback: 0x5240 has exponent 20 and mantissa 576, so it gives
// 1600 x 2^-5 = 50. Exponent 31 gets no special case, so an infinity or NaN in the target decodes
// to 65536 or more in size and fails the range checks.
float HalfToFloat(uint16_t h) {
  int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  float value = exponent == 0 ? std::ldexp((float)mantissa, -24) : std::ldexp((float)(mantissa | 0x400), exponent - 25);
  return (h & 0x8000) ? -value : value;
}

// Runs the real present chain and reads its output back as floats. SceneImage and Present record
// what they create in the two vectors, so tests need not free those objects. The tone-mapping
// settings belong to no object and outlive a test, hence the reset on both sides.
class ScenePostRender : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    OstrelScenePresent_ResetSettings();
    OstrelSamplerDesc desc = {};
    sampler = Ostrel_CreateSampler(&desc);  // nearest, clamp
    ASSERT_NE(sampler, nullptr);
    chain = OstrelScenePresentChain_Create(OSTREL_TEXTURE_RGBA16F);
    ASSERT_NE(chain, nullptr) << Ostrel_RenderLastError();
  }
  void TearDown() override {
    OstrelScenePresentChain_Destroy(chain);
    Ostrel_DestroySampler(sampler);
    for (OstrelTexture* t : textures) Ostrel_DestroyTexture(t);
    for (OstrelRenderTarget* t : targets) Ostrel_DestroyRenderTarget(t);
    OstrelScenePresent_ResetSettings();
    // The base teardown comes last, once everything made on top of it has been destroyed.
    OstrelRunning::TearDown();
  }
  // A linear RGBA16F scene image of grey values, uploaded.
  OstrelTexture* SceneImage(int width, int height, const std::vector<float>& values) {
    OstrelTextureDesc desc = {width, height, 1, OSTREL_TEXTURE_RGBA16F,
                              OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD, 0};
    OstrelTexture* texture = Ostrel_CreateTexture(&desc);
    EXPECT_NE(texture, nullptr);
    if (!texture) return nullptr;
    // Recorded before the upload, so the texture is still freed if the upload fails.
    textures.push_back(texture);
    std::vector<uint16_t> halves;
    // Grey goes in all three colour channels with alpha 1: four halves, 8 bytes a texel.
    for (float v : values) halves.insert(halves.end(), {FloatToHalf(v), FloatToHalf(v), FloatToHalf(v), FloatToHalf(1)});
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    OstrelTextureUpload upload = {};
    upload.texture = texture;
    upload.width = width, upload.height = height;
    upload.encoded = halves.data();
    upload.encoded_size = (uint32_t)(halves.size() * 2);
    EXPECT_TRUE(Ostrel_UploadTextureBatchCmd(cb, &upload, 1)) << Ostrel_RenderLastError();
    EXPECT_TRUE(Ostrel_SubmitCommandBuffer(cb));
    return texture;
  }
  // The chain drawn over a whole RGBA16F target, read back as red values.
  std::vector<float> Present(OstrelTexture* scene, OstrelTexture* bloom, float strength, int width, int height,
                             OstrelCommandBuffer* cb = nullptr) {
    OstrelRenderTarget* target = MakeRenderTarget(width, height, OSTREL_TEXTURE_RGBA16F);
    EXPECT_NE(target, nullptr);
    if (!target) return {};
    targets.push_back(target);
    // A caller's command buffer may already hold passes, such as bloom's, that must run before
    // this one. Present submits it either way, so the caller must not submit or reuse it
    // afterwards.
    if (!cb) cb = Ostrel_AcquireCommandBuffer();
    OstrelRenderPassDesc desc = {};
    desc.color_target = target;
    desc.command_buffer = cb;
    desc.viewport_width = desc.scissor_width = width;
    desc.viewport_height = desc.scissor_height = height;
    desc.clear_color = 1;
    OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
    EXPECT_NE(pass, nullptr) << Ostrel_RenderLastError();
    Ostrel_SetViewport(pass, 0, 0, width, height);
    Ostrel_SetScissor(pass, 0, 0, width, height);
    OstrelScenePresentChain_Draw(chain, pass, scene, sampler, bloom, strength, width, height, 1.0f, nullptr, 0);
    Ostrel_EndRenderPass(pass);
    EXPECT_TRUE(Ostrel_SubmitCommandBuffer(cb)) << Ostrel_RenderLastError();
    std::vector<uint16_t> texels((size_t)width * height * 4);
    // The last argument is the row pitch, 8 bytes for each RGBA16F texel, so rows arrive tightly
    // packed.
    EXPECT_TRUE(Ostrel_ReadRenderTargetRawPixels(target, texels.data(), texels.size() * 2, (uint64_t)width * 8));
    std::vector<float> red((size_t)width * height);
    // Every fourth half is a red value; the other channels are not checked.
    for (size_t i = 0; i < red.size(); ++i) red[i] = HalfToFloat(texels[i * 4]);
    return red;
  }

  OstrelSampler* sampler = nullptr;
  OstrelScenePresentChain* chain = nullptr;
  std::vector<OstrelTexture*> textures;
  std::vector<OstrelRenderTarget*> targets;
};

TEST_F(ScenePostRender, ToneMappingKeepsAGradientInOrderInsideTheOutputRange) {
  // 64 scene values from 2^-8 to 2^7.75, a quarter stop apart.
  std::vector<float> gradient(64);
  for (int i = 0; i < 64; ++i) gradient[i] = std::ldexp(1.0f, -8) * std::pow(2.0f, i / 4.0f);
  OstrelTexture* scene = SceneImage(64, 1, gradient);
  ASSERT_NE(scene, nullptr);
  for (int op : {OSTREL_TONEMAP_ACES_FITTED, OSTREL_TONEMAP_AGX}) {
    OstrelScenePresent_SetTonemapOp(op);
    std::vector<float> out = Present(scene, nullptr, 0, 64, 1);
    ASSERT_EQ(out.size(), 64u);
    for (int i = 0; i < 64; ++i) {
      EXPECT_GE(out[i], 0.0f) << "op " << op << " at " << i;
      EXPECT_LE(out[i], 1.0f) << "op " << op << " at " << i;
      if (i > 0) {
        // Equal neighbours are allowed, because a curve may flatten out where it reaches white.
        EXPECT_GE(out[i], out[i - 1]) << "op " << op << " falls at " << i;
      }
    }
    EXPECT_LT(out[0], 0.15f) << "op " << op << ": the darkest value stays dark";
    EXPECT_GT(out[63], 0.95f) << "op " << op << ": the brightest value reaches white";
    // Entries 24 and 40 are the scene values 0.25 and 4, two stops either side of 1.0 at entry 32.
    EXPECT_GT(out[40] - out[24], 0.2f) << "op " << op << ": mid-tones are spread, not flattened";
  }
}

TEST_F(ScenePostRender, BloomSpreadsABrightPixelToItsNeighbours) {
  const int size = 32;
  std::vector<float> image((size_t)size * size, 0.0f);
  image[16 * size + 16] = 50.0f;  // one bright pixel on black
  OstrelTexture* scene = SceneImage(size, size, image);
  ASSERT_NE(scene, nullptr);
  OstrelSceneBloom* bloom = OstrelSceneBloom_Create(size, size);
  ASSERT_NE(bloom, nullptr) << Ostrel_RenderLastError();
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_TRUE(OstrelSceneBloom_Apply(bloom, cb, scene, size, size, size));
  // Apply only recorded its passes into cb. Passing the same buffer on puts the present pass after
  // them in one submission.
  std::vector<float> with = Present(scene, OstrelSceneBloom_ColorRt(bloom), 1.0f, size, size, cb);
  // The strength stays 1 here; the missing bloom texture alone has to switch the effect off.
  std::vector<float> without = Present(scene, nullptr, 1.0f, size, size);
  ASSERT_EQ(with.size(), (size_t)size * size);
  auto at = [&](const std::vector<float>& v, int x, int y) { return v[(size_t)y * size + (size_t)x]; };
  // Without bloom only the bright pixel itself is lit.
  EXPECT_GT(at(without, 16, 16), 0.9f);
  EXPECT_LT(at(without, 19, 16), 0.01f);
  // With it, the light reaches pixels 3 and 6 away, fading with distance,
  // and leaves the far corner darker still.
  const float near_pixel = at(with, 19, 16), farther = at(with, 22, 16), corner = at(with, 0, 0);
  EXPECT_GT(near_pixel, 0.1f) << "3 pixels away";
  EXPECT_GT(farther, 0.02f) << "6 pixels away";
  // The margin asks for a visible falloff and not merely a rounding difference.
  EXPECT_GT(near_pixel, farther + 0.02f);
  EXPECT_GT(farther, corner);
  // This pixel is 3 above the bright one, while near_pixel is 3 to its right. Pixels 16 and 17
  // share one texel in the half-size first level, whose centre is 3.5 pixels from pixel 13 but 2.5
  // from pixel 19, so the two need not match exactly.
  EXPECT_NEAR(at(with, 16, 13), near_pixel, 0.1f) << "the spread is round, not one-sided";
  // The fixture does not track the bloom object, so the test frees it, and only after the buffer
  // that samples it has been submitted.
  OstrelSceneBloom_Destroy(bloom);
}

}  // namespace
