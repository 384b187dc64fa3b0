// Bloom and the tone-mapping present chain over the recording backend:
// level sizes and the pass list, the scissor of a partly valid source,
// creation failures, the setters' clamps and log lines and the block the
// chain pushes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ostrel/scene/scene_bloom.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_present.h"
#include "support/ostrel_fixture.h"
#include "support/scene_gpu_recorder.h"

using namespace vantis_test;

namespace {

// Runs bloom and the present chain against a recorder, so tests check the calls made and the bytes
// pushed instead of pixels. The teardown's count of live objects turns each test into a leak check
// as well: whatever a test creates it must destroy before it ends, including on the failure paths
// it provokes.
class ScenePost : public ::testing::Test {
 protected:
  void SetUp() override { OstrelScenePresent_ResetSettings(); }
  void TearDown() override {
    OstrelScenePresent_ResetSettings();
    EXPECT_EQ(gpu.Live(), 0u) << "objects left behind";
  }
  // Views a pushed uniform block as floats so it can be compared with a list. The empty check
  // keeps memcpy from being handed null pointers when nothing was pushed.
  std::vector<float> Floats(const std::vector<uint8_t>& bytes) {
    std::vector<float> f(bytes.size() / 4);
    if (!f.empty()) std::memcpy(f.data(), bytes.data(), f.size() * 4);
    return f;
  }
  LogCapture log;
  SceneGpuRecorder gpu;
  OstrelCommandBuffer command_buffer = {};
  OstrelTexture source = {};
};

// Sizes are halved with integer division and kept at 1 or more: 135 rows become 67, and 3 becomes
// 1, which then stays 1 where another halving would give 0.
TEST_F(ScenePost, BloomLevelsHalveFromTheSourceDownToOnePixel) {
  struct Case {
    int32_t w, h;
    int32_t levels[4][2];
  } cases[] = {
      {1920, 1080, {{960, 540}, {480, 270}, {240, 135}, {120, 67}}},
      {3, 3, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    // Forgets the previous case's calls, so that exactly four target creations are found below.
    gpu.Clear();
    OstrelSceneBloom* bloom = OstrelSceneBloom_Create(c.w, c.h);
    ASSERT_NE(bloom, nullptr);
    auto targets = gpu.Find("create_render_target");
    ASSERT_EQ(targets.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(targets[i]->name, "bloom.level" + std::to_string(i));
      EXPECT_EQ(targets[i]->a, (uint32_t)c.levels[i][0]) << c.w << " level " << i;
      EXPECT_EQ(targets[i]->b, (uint32_t)c.levels[i][1]) << c.h << " level " << i;
      EXPECT_EQ(targets[i]->slot, 17u) << "R11G11B10F";
    }
    EXPECT_EQ(OstrelSceneBloom_ColorRt(bloom), (const OstrelRenderTarget*)targets[0]->object);
    OstrelSceneBloom_Destroy(bloom);
  }
  // A zero or negative size is refused with null, so there is nothing to destroy here.
  EXPECT_EQ(OstrelSceneBloom_Create(0, 10), nullptr);
  EXPECT_EQ(OstrelSceneBloom_Create(10, -1), nullptr);
}

// Checks the whole call list: the bright pass fills level 0, three passes go down to level 3 and
// three come back up, all inside one debug group.
TEST_F(ScenePost, BloomRunsBrightDownAndUpPassesInOrder) {
  OstrelSceneBloom* bloom = OstrelSceneBloom_Create(64, 32);
  ASSERT_NE(bloom, nullptr);
  gpu.Clear();
  source.width = 64, source.height = 32;
  // The last argument is the number of valid rows; 32 is the full height, so no scissor is
  // expected.
  ASSERT_TRUE(OstrelSceneBloom_Apply(bloom, &command_buffer, &source, 64, 32, 32));
  std::vector<std::string> expected = {"push Bloom"};
  for (const char* pass : {"Bloom brightpass", "Bloom down 0->1", "Bloom down 1->2", "Bloom down 2->3",
                           "Bloom up 3->2", "Bloom up 2->1", "Bloom up 1->0"}) {
    expected.push_back(std::string("pass ") + pass);
    expected.push_back("draw 4");
    expected.push_back("end_pass");
  }
  expected.push_back("pop");
  EXPECT_EQ(gpu.Sequence(), expected);
  // Down passes clear their level, up passes keep it and add to it.
  auto passes = gpu.Find("pass");
  // The lowest bit of a is the clear flag. It is set for the bright pass and the three down
  // passes, which overwrite their level, and unset for the up passes, where clearing would lose
  // what the down pass left there.
  for (size_t i = 0; i < passes.size(); ++i) EXPECT_EQ(passes[i]->a & 1, i < 4 ? 1u : 0u) << passes[i]->name;
  EXPECT_EQ(passes[6]->object, (const void*)OstrelSceneBloom_ColorRt(bloom)) << "the last pass ends in level 0";
  // Blocks: the bright pass's threshold and knee and source texel; a down
  // pass's source level texel; an up pass's weight 1.
  auto uniforms = gpu.Find("bind_uniform");
  ASSERT_EQ(uniforms.size(), 7u);
  EXPECT_EQ(Floats(uniforms[0]->bytes), (std::vector<float>{1.0f, 0.3f, 1 / 64.0f, 1 / 32.0f}));
  // The first down pass reads level 0, which is 32x16 for a 64x32 source.
  EXPECT_EQ(Floats(uniforms[1]->bytes), (std::vector<float>{1 / 32.0f, 1 / 16.0f, 0, 0}));
  // Block 4 is the first up pass. It reads level 3, which is 4x2 after four halvings.
  EXPECT_EQ(Floats(uniforms[4]->bytes), (std::vector<float>{1 / 4.0f, 1 / 2.0f, 1, 0}));
  EXPECT_EQ(gpu.Count("scissor"), 0) << "a wholly valid source sets no scissor";
  OstrelSceneBloom_Destroy(bloom);
}

TEST_F(ScenePost, BloomUpSamplePipelineBlendsAdditively) {
  OstrelSceneBloom* bloom = OstrelSceneBloom_Create(16, 16);
  ASSERT_NE(bloom, nullptr);
  auto pipelines = gpu.Find("create_pipeline");
  ASSERT_EQ(pipelines.size(), 3u);
  OstrelBlendState blend[3];
  // Pipelines are told apart by creation order: bright pass, down, up.
  for (int i = 0; i < 3; ++i) std::memcpy(&blend[i], pipelines[i]->bytes.data(), sizeof blend[i]);
  EXPECT_FALSE(blend[0].enabled);
  EXPECT_FALSE(blend[1].enabled);
  EXPECT_TRUE(blend[2].enabled);
  // Factors of 1 on both sides give source + destination, so an up pass adds to its level and does
  // not replace it.
  EXPECT_EQ(blend[2].src_color, 1);
  EXPECT_EQ(blend[2].dst_color, 1);
  EXPECT_EQ(blend[2].src_alpha, 1);
  EXPECT_EQ(blend[2].dst_alpha, 1);
  OstrelSceneBloom_Destroy(bloom);
}

TEST_F(ScenePost, BloomScissorCoversOnlyTheValidRows) {
  OstrelSceneBloom* bloom = OstrelSceneBloom_Create(100, 100);
  ASSERT_NE(bloom, nullptr);
  source.width = source.height = 100;
  struct Case {
    int32_t rows;
    int scissors;
    uint32_t height;
  } cases[] = {{30, 1, 15}, {1, 1, 1}, {100, 0, 0}, {0, 0, 0}, {150, 0, 0}};
  for (const Case& c : cases) {
    gpu.Clear();
    ASSERT_TRUE(OstrelSceneBloom_Apply(bloom, &command_buffer, &source, 100, 100, c.rows));
    auto scissors = gpu.Find("scissor");
    // At most one scissor is expected, so just one of the seven passes is limited to the valid
    // rows.
    ASSERT_EQ((int)scissors.size(), c.scissors) << c.rows;
    if (c.scissors) {
      EXPECT_EQ(scissors[0]->c, 50u) << "level 0's width";
      EXPECT_EQ(scissors[0]->slot, c.height) << c.rows;
    }
  }
  OstrelSceneBloom_Destroy(bloom);
}

TEST_F(ScenePost, BloomFailuresLogOnceAndLeaveNothingBehind) {
  struct Case {
    const char* op;
    int nth;
    const char* message;
  } cases[] = {
      {"create_shader", 3, "bloom shader compilation failed"},
      {"create_pipeline", 2, "bloom pipeline creation failed"},
      {"create_sampler", 1, "bloom sampler creation failed"},
      {"create_render_target", 3, "bloom mip 2 (4x2) creation failed"},
  };
  for (const Case& c : cases) {
    log.Clear();
    gpu.FailNth(c.op, c.nth);
    EXPECT_EQ(OstrelSceneBloom_Create(32, 16), nullptr) << c.op;
    EXPECT_EQ(log.Count(c.message), 1) << c.op;
    // Whatever was made before the failing step must already be released, since the caller gets
    // null and has nothing to destroy.
    EXPECT_EQ(gpu.Live(), 0u) << c.op;
  }
  // A pass that cannot begin ends Apply false, with the debug group closed.
  OstrelSceneBloom* bloom = OstrelSceneBloom_Create(32, 16);
  ASSERT_NE(bloom, nullptr);
  gpu.Clear();
  // The second pass is the first down pass, so Apply stops with its debug group already open.
  gpu.FailNth("pass", 2);
  source.width = 32, source.height = 16;
  EXPECT_FALSE(OstrelSceneBloom_Apply(bloom, &command_buffer, &source, 32, 16, 16));
  EXPECT_EQ(gpu.Count("push"), gpu.Count("pop"));
  EXPECT_FALSE(OstrelSceneBloom_Apply(bloom, &command_buffer, nullptr, 32, 16, 16));
  EXPECT_FALSE(OstrelSceneBloom_Apply(bloom, &command_buffer, &source, 0, 16, 16));
  OstrelSceneBloom_Destroy(bloom);
  // Destroying null must be accepted.
  OstrelSceneBloom_Destroy(nullptr);
}

TEST_F(ScenePost, BloomIntensityStartsAtHalfAndNeverGoesNegative) {
  EXPECT_FLOAT_EQ(OstrelSceneBloom_Intensity(), 0.5f);
  OstrelSceneBloom_SetIntensity(-2);
  EXPECT_EQ(OstrelSceneBloom_Intensity(), 0.0f);
  OstrelSceneBloom_SetIntensity(1.25f);
  EXPECT_EQ(OstrelSceneBloom_Intensity(), 1.25f);
  // The intensity belongs to no bloom object, so the starting value is put back for tests that run
  // later in the same process.
  OstrelSceneBloom_SetIntensity(0.5f);
}

// Each setter returns the value it settled on, so both the return value and the getter are
// checked. The ranges differ by setting, which is why every row carries its own limits.
TEST_F(ScenePost, PresentFloatSettersClampToTheirRanges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float (*set)(float);
    float (*get)(void);
    float low, high;
  } cases[] = {
      {OstrelScenePresent_SetEotfExponent, OstrelScenePresent_EotfExponent, 1.8f, 2.6f},
      {OstrelScenePresent_SetAgxPunchyPower, OstrelScenePresent_AgxPunchyPower, 0.5f, 2.0f},
      {OstrelScenePresent_SetAgxPunchySaturation, OstrelScenePresent_AgxPunchySaturation, 0.0f, 2.0f},
      {OstrelScenePresent_SetAcesExposure, OstrelScenePresent_AcesExposure, 1.0f, 3.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set(c.high + 0.4f), c.high);
    EXPECT_EQ(c.get(), c.high);
    EXPECT_EQ(c.set(c.low - 0.8f), c.low);
    const float middle = (c.low + c.high) / 2;
    EXPECT_EQ(c.set(middle), middle);
    // Every comparison with a NaN is false, so neither limit takes effect.
    EXPECT_TRUE(std::isnan(c.set(nan))) << "a NaN passes the clamps unchanged";
  }
  // The loop's last request to this setter was a NaN; an ordinary out-of-range value after it
  // clamps as usual.
  EXPECT_EQ(OstrelScenePresent_SetEotfExponent(3.0f), 2.6f);
  EXPECT_EQ(OstrelScenePresent_SetEotfExponent(1.0f), 1.8f);
  EXPECT_EQ(log.lines().size(), 0u) << "float setters log nothing";
}

TEST_F(ScenePost, PresentChoiceSettersLogOnlyChanges) {
  EXPECT_EQ(OstrelScenePresent_TonemapOp(), 1) << "AgX at start";
  EXPECT_EQ(OstrelScenePresent_AgxLook(), 1);
  EXPECT_EQ(OstrelScenePresent_BloomKernel(), 1);
  // 1 is already set, while 2 and -1 are no operators. Unlike the float setters, these ignore a
  // bad value and do not clamp it, so the choice stays at 1.
  OstrelScenePresent_SetTonemapOp(1);
  OstrelScenePresent_SetTonemapOp(2);
  OstrelScenePresent_SetTonemapOp(-1);
  EXPECT_EQ(OstrelScenePresent_TonemapOp(), 1);
  EXPECT_EQ(log.lines().size(), 0u) << "same value and out-of-range values are ignored quietly";
  OstrelScenePresent_SetTonemapOp(0);
  EXPECT_TRUE(log.Contains("tonemap operator: ACES Fitted"));
  OstrelScenePresent_ToggleTonemapOp();
  EXPECT_EQ(OstrelScenePresent_TonemapOp(), 1);
  EXPECT_TRUE(log.Contains("tonemap operator: AGX (parametric)"));
  OstrelScenePresent_SetAgxLook(0);
  OstrelScenePresent_SetAgxLook(0);
  OstrelScenePresent_SetBloomKernel(0);
  // Kernel 3 is out of range and ignored, so the kernel stays at 0 and no second line is logged.
  OstrelScenePresent_SetBloomKernel(3);
  EXPECT_EQ(log.Count("AgX look: base"), 1);
  EXPECT_EQ(log.Count("bloom kernel: 1 tap"), 1);
  EXPECT_EQ(OstrelScenePresent_BloomKernel(), 0);
  // Two operator changes, one look change and one kernel change.
  EXPECT_EQ(log.lines().size(), 4u);
  for (const auto& line : log.lines()) EXPECT_NE(line.text.find("ostrel.scene: "), std::string::npos) << line.text;
}

TEST_F(ScenePost, ApplySettingsClampsAndLogsOnlyChanges) {
  // Null settings are accepted and change nothing.
  OstrelScenePresent_ApplySettings(nullptr);
  // Exponent 9.0 and punchy power 0.1 lie outside their ranges and come back as 2.6 and 0.5, so
  // this path clamps just as the single setters do.
  OstrelSceneTonemapSettings settings = {0, 1, 9.0f, 0.1f, 1.0f, 2.0f};
  OstrelScenePresent_ApplySettings(&settings);
  EXPECT_EQ(OstrelScenePresent_TonemapOp(), 0);
  EXPECT_EQ(OstrelScenePresent_EotfExponent(), 2.6f);
  EXPECT_EQ(OstrelScenePresent_AgxPunchyPower(), 0.5f);
  EXPECT_EQ(OstrelScenePresent_AgxPunchySaturation(), 1.0f);
  EXPECT_EQ(OstrelScenePresent_AcesExposure(), 2.0f);
  EXPECT_EQ(log.lines().size(), 1u) << "only the operator changed among the logged choices";
  OstrelScenePresent_ApplySettings(&settings);
  // The second call finds every choice already in place and adds no line.
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(ScenePost, PresentChainPushesItsBlockAndPicksThePipelineByOutput) {
  OstrelScenePresentChain* chain = OstrelScenePresentChain_Create(OSTREL_TEXTURE_BGRA8);
  ASSERT_NE(chain, nullptr);
  auto pipelines = gpu.Find("create_pipeline");
  ASSERT_EQ(pipelines.size(), 2u);
  OstrelBlendState blend;
  std::memcpy(&blend, pipelines[0]->bytes.data(), sizeof blend);
  // Factor 1 takes the source as it is and 7 is one minus source alpha, so colour must already be
  // multiplied by its alpha.
  EXPECT_TRUE(blend.enabled && blend.src_color == 1 && blend.dst_color == 7 && blend.src_alpha == 1 &&
              blend.dst_alpha == 7)
      << "premultiplied alpha";
  OstrelSampler sampler = {};
  OstrelTexture bloom_texture = {};
  OstrelRenderPass pass = {};
  gpu.output_rgb_scale = 0.8f;
  const float color[4] = {1, 0.5f, 0.25f, 1};

  struct Case {
    int hdr;
    float headroom;
    bool bloom;
    float expected_headroom;
  } cases[] = {{1, 0.7f, true, 1.0f}, {1, 4.0f, true, 4.0f}, {0, 4.0f, false, 1.0f}};
  for (const Case& c : cases) {
    gpu.Clear();
    gpu.hdr_enabled = c.hdr, gpu.hdr_headroom = c.headroom;
    OstrelScenePresentChain_Draw(chain, &pass, &source, &sampler, c.bloom ? &bloom_texture : nullptr, 0.6f, 640, 400,
                                 1.0f, color, 1);
    ASSERT_EQ(gpu.Count("draw"), 1);
    EXPECT_EQ(gpu.Find("bind_pipeline")[0]->object, (const void*)(c.hdr ? chain->hdr : chain->standard));
    auto textures = gpu.Find("bind_texture");
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0]->object, &source);
    // Without bloom the scene texture fills the second slot too, so the slot is always bound; the
    // strength of 0 in the block keeps it from adding light.
    EXPECT_EQ(textures[1]->object, c.bloom ? (const void*)&bloom_texture : (const void*)&source);
    std::vector<float> block = Floats(gpu.LastUniform(1, 0));
    ASSERT_EQ(block.size(), 20u);
    // The block must match to the bit. It opens with the bloom strength and 2 divided by the width
    // and height; entry 6 is the headroom, entry 7 the recorder's output scale and entries 8 to 11
    // the colour.
    const std::vector<float> expected = {c.bloom ? 0.6f : 0.0f, 2 / 640.0f, 2 / 400.0f, 1, 1, 1, c.expected_headroom,
                                         0.8f, 1, 0.5f, 0.25f, 1, 1, 2.2f, 1.6f, 1, 1, 1.1f, 1.3f, 0};
    EXPECT_EQ(block, expected) << "hdr " << c.hdr << " headroom " << c.headroom;
  }
  // Nothing without a pass, texture or sampler; a zero size leaves the pixel values 0.
  gpu.Clear();
  OstrelScenePresentChain_Draw(chain, nullptr, &source, &sampler, nullptr, 1, 64, 64, 1, nullptr, 0);
  OstrelScenePresentChain_Draw(chain, &pass, nullptr, &sampler, nullptr, 1, 64, 64, 1, nullptr, 0);
  OstrelScenePresentChain_Draw(chain, &pass, &source, nullptr, nullptr, 1, 64, 64, 1, nullptr, 0);
  OstrelScenePresentChain_Draw(nullptr, &pass, &source, &sampler, nullptr, 1, 64, 64, 1, nullptr, 0);
  // The arguments are checked before anything is bound, so a refused draw leaves no half-set state
  // in the pass.
  EXPECT_EQ(gpu.calls.size(), 0u);
  float block[20];
  // Only the width is 0, yet both pixel values must come out as 0, which also avoids dividing by
  // zero.
  OstrelScenePresentChain_FillBlock(1, 1, 0, 64, 1, 1, nullptr, 0, block);
  EXPECT_EQ(block[1], 0.0f);
  EXPECT_EQ(block[2], 0.0f);
  EXPECT_EQ(block[8], 1.0f) << "no colour record: ones";
  OstrelScenePresentChain_Destroy(chain);
}

TEST_F(ScenePost, PresentChainKeepsOnePipelineAndFallsBackToIt) {
  // The HDR shader is missing: the chain lives on the standard pipeline, also with HDR output on.
  gpu.missing_shaders.insert("scene_tonemap_hdr.frag");
  OstrelScenePresentChain* chain = OstrelScenePresentChain_Create(OSTREL_TEXTURE_RGBA8);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->hdr, nullptr);
  gpu.hdr_enabled = 1;
  OstrelSampler sampler = {};
  OstrelRenderPass pass = {};
  gpu.Clear();
  OstrelScenePresentChain_Draw(chain, &pass, &source, &sampler, nullptr, 0, 64, 64, 1, nullptr, 0);
  // HDR output is on, but with its pipeline missing the draw still happens, on the standard one.
  ASSERT_EQ(gpu.Count("bind_pipeline"), 1);
  EXPECT_EQ(gpu.Find("bind_pipeline")[0]->object, (const void*)chain->standard);
  OstrelScenePresentChain_Destroy(chain);
  // Both missing: no chain and nothing left behind.
  gpu.missing_shaders.insert("scene_tonemap.frag");
  // With neither pipeline there is nothing to draw with, so creation gives null; the teardown's
  // live count confirms that nothing was kept.
  EXPECT_EQ(OstrelScenePresentChain_Create(OSTREL_TEXTURE_RGBA8), nullptr);
}

}  // namespace
