/*
 * Tests the step between the loaded settings and the renderer: KsConfig_Load fills the live
 * settings, and KsRemasterConfig_Sync derives from them the block that Effective returns, with
 * sample counts cut to what the GPU takes, and the mesh sampler. The fixture gives each test fresh
 * settings folders, a running Ostrel and a renderer copy that has been shut down, so generations
 * count from a known state. A loaded change is looked for only after a Sync, so each Load is
 * followed by one.
 */
#include "remaster/core/remaster_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ostrel/gpu/gpu_resources.h"
#include "port/config/config.h"
#include "settings_fixture.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

// The count the device takes for both the scene colour and depth, found by
// halving as the GPU's own answers allow.
int32_t DeviceSamples(int32_t samples) {
  // A count passes only if both formats take it. With support for 4 but not for 8 or 2, a request
  // for 8 halves to 4 and stops there; 1 is returned without asking the GPU.
  while (samples > 1 && !(Ostrel_TextureFormatSupportsSampleCount(OSTREL_TEXTURE_RGBA16F, samples) &&
                          Ostrel_TextureFormatSupportsSampleCount(OSTREL_TEXTURE_D32F, samples)))
    samples /= 2;
  return samples;
}

class RemasterConfig : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    // The renderer's copy can outlive a single test, so it is cleared before as well as after; the
    // tests expect their first Sync to give generation 1.
    KsRemasterConfig_Shutdown();
    folders_ = std::make_unique<ConfigFolders>();
  }
  void TearDown() override {
    // Undone in the reverse order of the set-up: the renderer's copy first and Ostrel last, so the
    // GPU side is still running while the copy goes.
    KsRemasterConfig_Shutdown();
    KsConfig_Shutdown();
    folders_.reset();
    OstrelRunning::TearDown();
  }
  void Load(const std::string& user) {
    folders_->WriteUser("version: 1\n" + user);
    char message[1024] = "";
    // ASSERT_EQ leaves only this helper, so after a failed load the calling test still goes on to
    // its Sync.
    ASSERT_EQ(KsConfig_Load(folders_->vfs(), message, sizeof message), 1) << message;
  }
  std::unique_ptr<ConfigFolders> folders_;
};

TEST_F(RemasterConfig, NothingBeforeTheSettingsExist) {
  KsConfig_Shutdown();
  EXPECT_EQ(KsRemasterConfig_Sync(), 0);
  EXPECT_EQ(KsRemasterConfig_Effective(), nullptr);
  EXPECT_EQ(KsRemasterConfig_Generation(), 0u);
}

TEST_F(RemasterConfig, UnsupportedSampleCountsFallBackWithAWarning) {
  Load("render:\n  msaa_samples: 8\n  temporal_upscaling:\n    mode: \"off\"\n  dos:\n    msaa_samples: 8\n");
  LogCapture log;
  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  const KsRenderSettings* effective = KsRemasterConfig_Effective();
  ASSERT_NE(effective, nullptr);
  // lavapipe, the tests' GPU, takes 4 samples but not 8 (nor 2).
  int32_t expected = DeviceSamples(8);
  EXPECT_EQ(effective->msaa_samples, expected);
  EXPECT_EQ(effective->dos_msaa_samples, expected);
  // The live settings keep what the player chose.
  EXPECT_EQ(KsConfig_Settings()->render.msaa_samples, 8);
  EXPECT_EQ(KsRemasterConfig_Generation(), 1u);
  if (expected != 8) {
    EXPECT_TRUE(log.Contains("render.msaa_samples 8 is not supported by the GPU; using " + std::to_string(expected)));
    EXPECT_TRUE(log.Contains("render.dos.msaa_samples 8"));
  } else {
    EXPECT_FALSE(log.Contains("is not supported"));
  }
}

TEST_F(RemasterConfig, TemporalUpscalingTakesNoMsaaButTheDosSceneKeepsItsOwn) {
  Load("render:\n  msaa_samples: 4\n  temporal_upscaling:\n    mode: \"quality\"\n  dos:\n    msaa_samples: 4\n");
  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  EXPECT_EQ(KsRemasterConfig_Effective()->msaa_samples, 1);
  EXPECT_EQ(KsRemasterConfig_Effective()->dos_msaa_samples, DeviceSamples(4));
}

TEST_F(RemasterConfig, GenerationFollowsTheBlockNotTheDocument) {
  Load("startup:\n  skip_intro: false\n");
  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  ASSERT_EQ(KsRemasterConfig_Generation(), 1u);
  uint32_t document = KsConfig_Generation();
  // Nothing new: nothing copied.
  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  EXPECT_EQ(KsRemasterConfig_Generation(), 1u);

  // A change outside the renderer block: copied, but byte-identical.
  Load("startup:\n  skip_intro: true\n");
  // Shows that the reload did reach the settings, so the unchanged renderer generation below comes
  // from equal contents and not from a load that did nothing.
  ASSERT_NE(KsConfig_Generation(), document);
  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  EXPECT_EQ(KsRemasterConfig_Generation(), 1u);

  Load("startup:\n  skip_intro: true\nbloom:\n  intensity: 0.75\n");
  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  EXPECT_EQ(KsRemasterConfig_Generation(), 2u);
  EXPECT_FLOAT_EQ(KsRemasterConfig_Effective()->bloom_intensity, 0.75f);

  // A new start counts from 1 again.
  KsRemasterConfig_Shutdown();
  EXPECT_EQ(KsRemasterConfig_Effective(), nullptr);
  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  EXPECT_EQ(KsRemasterConfig_Generation(), 1u);
}

TEST_F(RemasterConfig, MeshSamplerFollowsAnisotropy) {
  Load("texture_filtering:\n  anisotropic: true\n  max_anisotropy: 16.0\n");
  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  OstrelSamplerDesc desc;
  ASSERT_NE(KsRemasterConfig_MeshSampler(), nullptr);
  ASSERT_TRUE(Ostrel_SamplerGetDesc(KsRemasterConfig_MeshSampler(), &desc));
  EXPECT_EQ(desc.anisotropy_enabled, 1);
  EXPECT_EQ(desc.max_anisotropy, 16.0f);
  EXPECT_EQ(desc.mip_mode, 1);
  EXPECT_EQ(desc.address_u, 0);
  EXPECT_EQ(desc.max_lod, 1000.0f);

  Load("texture_filtering:\n  anisotropic: true\n  max_anisotropy: 4.0\n");
  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  EXPECT_EQ(KsRemasterConfig_Generation(), 2u);
  // The sampler is asked for again, since the pointer from before the Sync may no longer be the
  // current one.
  ASSERT_TRUE(Ostrel_SamplerGetDesc(KsRemasterConfig_MeshSampler(), &desc));
  EXPECT_EQ(desc.max_anisotropy, 4.0f);

  Load("texture_filtering:\n  anisotropic: false\n  max_anisotropy: 4.0\n");
  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  EXPECT_EQ(KsRemasterConfig_MeshSampler(), nullptr);
  EXPECT_EQ(KsRemasterConfig_Generation(), 3u);
}

}  // namespace
