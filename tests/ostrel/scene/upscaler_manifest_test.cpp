// The upscaler's shader manifest and pipeline creation over the recording
// GPU table: the permutation table per profile, the permutation checks, the
// FP16 refusal, the duplicate pass, pass 11, the direct-history choice and
// the binding names the upscaler places its resources by.
#include "ostrel/scene/upscaler_manifest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/scene_gpu_recorder.h"

using namespace vantis_test;

namespace {

// HDR input, render-size motion, inverted depth: what every request carries.
const uint32_t kBase = OSTREL_FSR3_PERM_HDR_INPUT | OSTREL_FSR3_PERM_LOW_RES_MOTION | OSTREL_FSR3_PERM_INVERTED_DEPTH |
                       OSTREL_FSR3_PERM_LANCZOS;

// Shared state for the pipeline tests. Create and Use both work on the one set and the one state,
// so the fields of state describe the latest successful Create and must be checked before the next
// one.
class UpscalerPipelines : public ::testing::Test {
 protected:
  // Every test on this fixture doubles as a leak check: whatever it leaves in the set is destroyed
  // here, and the recorder must then count no live objects.
  void TearDown() override {
    OstrelFsr3Pipelines_DestroyAll(&set);
    EXPECT_EQ(gpu.Live(), 0u);
  }
  // Destroys before resetting, because clearing the set first would lose the slot pointers and
  // leave their pipelines live. Afterwards every slot is empty, so a pass made earlier can be made
  // again without counting as a duplicate.
  void Use(int32_t profile, uint8_t direct_history = 0) {
    OstrelFsr3Pipelines_DestroyAll(&set);
    set = OstrelFsr3PipelineSet{};
    set.profile = OstrelFsr3_Profile(profile);
    set.direct_history = direct_history;
  }
  // Clears last_failed first, so any text found afterwards belongs to this call and not to an
  // earlier refusal.
  uint32_t Create(uint32_t pass, uint32_t bits) {
    set.last_failed[0] = 0;
    return OstrelFsr3Pipelines_Create(&set, OSTREL_FSR3_EFFECT_UPSCALER, pass, bits, &state);
  }
  std::string LastFile() const {
    auto calls = gpu.Find("create_compute_pipeline");
    return calls.empty() ? std::string() : calls.back()->name;
  }
  SceneGpuRecorder gpu;
  OstrelFsr3PipelineSet set = {};
  OstrelFsr3PipelineState state = {};
};

}  // namespace

// Entries lie in blocks of twelve per profile, so entry p * 12 + i is position i of profile p;
// valid indices run from 0 to 47.
TEST(UpscalerManifest, FortyEightEntriesTwelvePerProfileWithFilesByProfileFlags) {
  EXPECT_EQ(OstrelFsr3Manifest_Schema(), 1);
  EXPECT_STREQ(OstrelFsr3Manifest_Hash(), "eeacfb7d9544b8ac");
  const char* names[4] = {"fp16_wave_lut", "fp32_wave_lut", "fp16_scalar_lut", "fp32_scalar_lut"};
  for (int32_t p = 0; p < 4; ++p) {
    const OstrelFsr3Profile* profile = OstrelFsr3_Profile(p);
    ASSERT_NE(profile, nullptr);
    EXPECT_STREQ(profile->name, names[p]);
    // Even profiles are FP16 and the first two use wave SPD, so profile 2 is FP16 with scalar SPD.
    EXPECT_EQ(profile->fp16, p % 2 == 0);
    EXPECT_EQ(profile->wave_spd, p < 2);
    EXPECT_EQ(profile->lanczos_lut, 1);
  }
  EXPECT_EQ(OstrelFsr3_Profile(4), nullptr);
  EXPECT_EQ(OstrelFsr3Manifest_Entry(48), nullptr);
  EXPECT_EQ(OstrelFsr3Manifest_Entry(-1), nullptr);

  // Twelve positions cover eleven passes: pass 6 appears twice, at position 6 for the plain
  // accumulate and position 7 for the direct-history one.
  const uint32_t passes[12] = {0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10};
  for (int32_t p = 0; p < 4; ++p) {
    const OstrelFsr3Profile* profile = OstrelFsr3_Profile(p);
    int direct = 0;
    for (int32_t i = 0; i < 12; ++i) {
      const OstrelFsr3ManifestEntry* e = OstrelFsr3Manifest_Entry(p * 12 + i);
      const OstrelFsr3ManifestEntry* first = OstrelFsr3Manifest_Entry(i);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->pass, passes[i]);
      EXPECT_STREQ(e->profile, profile->name);
      EXPECT_STREQ(e->atomic_layout, "structured_buffer");
      EXPECT_EQ(e->wave_spd, profile->wave_spd);
      EXPECT_EQ(e->lanczos_lut, profile->lanczos_lut);
      direct += e->direct_history;
      const std::string file = e->shader;
      // The file for passes 1 and 2 follows the wave flag alone. Profile 2 is FP16, yet these
      // entries name a _scalar.comp file and do not require FP16.
      if (e->pass == 1 || e->pass == 2) {
        EXPECT_NE(file.find(profile->wave_spd ? "_wave.comp" : "_scalar.comp"), std::string::npos) << file;
        EXPECT_EQ(e->requires_fp16, 0);
      } else if (e->pass == 3 || e->pass == 4 || e->pass == 6 || e->pass == 7 || e->pass == 10) {
        EXPECT_NE(file.find(profile->fp16 ? "_fp16" : "_fp32"), std::string::npos) << file;
        EXPECT_EQ(e->requires_fp16, profile->fp16) << file;
      } else {
        EXPECT_STREQ(e->shader, first->shader) << "one file everywhere";
      }
      // Within a pass the bindings are the same for every profile.
      EXPECT_EQ(e->ro_textures, first->ro_textures);
      EXPECT_EQ(e->rw_textures, first->rw_textures);
      EXPECT_EQ(e->sampled_count, first->sampled_count);
      // The nested choice comes to 256 threads for passes 1 and 2 and 64 for the rest, pass 8
      // included. Only the product is checked, not the shape of the group.
      EXPECT_EQ(e->group_x * e->group_y, e->pass == 1 || e->pass == 2 || e->pass == 8 ? (e->pass == 8 ? 64u : 256u)
                                                                                         : 64u);
      EXPECT_LE(e->sampled_count, e->ro_texture_count);
    }
    EXPECT_EQ(direct, 1) << "one direct-history accumulate per profile";
  }
  // Spot checks on the index arithmetic: 36 + 6 is profile 3 with the plain accumulate, 7 is
  // profile 0 with direct history, and 24 + 1 is profile 2, pass 1.
  EXPECT_STREQ(OstrelFsr3Manifest_Entry(36 + 6)->shader, "fsr3_accumulate_fp32_lut.comp");
  EXPECT_STREQ(OstrelFsr3Manifest_Entry(7)->shader, "fsr3_accumulate_direct_history_fp16_lut.comp");
  EXPECT_STREQ(OstrelFsr3Manifest_Entry(24 + 1)->shader, "fsr3_luma_pyramid_scalar.comp");
}

TEST_F(UpscalerPipelines, RefusalsNameThePassOrTheShader) {
  Use(1);  // fp32_wave_lut
  // Sharpening must agree with the pass: pass 7 is refused without the bit and pass 6 with it. The
  // pass 0 rows each change one thing in kBase, either adding a bit or dropping inverted depth.
  struct Case {
    uint32_t pass, bits;
    const char* text;
  } cases[] = {
      {3, kBase | OSTREL_FSR3_PERM_ALLOW_FP16, "pass 3 requested FP16"},
      {11, kBase, "missing manifest for pass 11"},
      {7, kBase, "invalid permutation for pass 7"},
      {6, kBase | OSTREL_FSR3_PERM_SHARPEN, "invalid permutation for pass 6"},
      {0, kBase | OSTREL_FSR3_PERM_JITTERED_MOTION, "invalid permutation for pass 0"},
      {0, kBase | OSTREL_FSR3_PERM_FORCE_WAVE64, "invalid permutation for pass 0"},
      {0, kBase & ~OSTREL_FSR3_PERM_INVERTED_DEPTH, "invalid permutation for pass 0"},
      {0, kBase | 256u, "invalid permutation for pass 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Create(c.pass, c.bits), OSTREL_FSR3_INVALID_ARGUMENT) << c.text;
    EXPECT_STREQ(set.last_failed, c.text);
  }
  EXPECT_TRUE(gpu.Find("create_compute_pipeline").empty()) << "nothing made for a refused request";

  // A second pipeline for a pass that holds one is a duplicate.
  ASSERT_EQ(Create(8, kBase), OSTREL_FSR3_OK);
  // The text names the shader file here, not the pass number, and the count below stays at one
  // because the refusal comes before the backend is called.
  EXPECT_EQ(Create(8, kBase), OSTREL_FSR3_INVALID_ARGUMENT);
  EXPECT_STREQ(set.last_failed, "fsr3_rcas.comp (duplicate)");
  EXPECT_EQ(gpu.Find("create_compute_pipeline").size(), 1u);

  // Bad arguments return without a text.
  set.last_failed[0] = 0;
  // These calls bypass Create, so last_failed had to be cleared by hand. Pass 12 is refused
  // silently, whereas pass 11 in the table above gets a missing-manifest text.
  EXPECT_EQ(OstrelFsr3Pipelines_Create(&set, 16, 0, kBase, &state), OSTREL_FSR3_INVALID_ARGUMENT);
  EXPECT_EQ(OstrelFsr3Pipelines_Create(&set, OSTREL_FSR3_EFFECT_UPSCALER, 12, kBase, &state),
            OSTREL_FSR3_INVALID_ARGUMENT);
  EXPECT_EQ(OstrelFsr3Pipelines_Create(&set, OSTREL_FSR3_EFFECT_UPSCALER, 0, kBase, nullptr),
            OSTREL_FSR3_INVALID_ARGUMENT);
  EXPECT_EQ(OstrelFsr3Pipelines_Create(nullptr, OSTREL_FSR3_EFFECT_UPSCALER, 0, kBase, &state),
            OSTREL_FSR3_INVALID_ARGUMENT);
  EXPECT_STREQ(set.last_failed, "");
}

TEST_F(UpscalerPipelines, FP16ProfilesNeedTheFp16BitAndDirectHistoryPicksItsAccumulate) {
  Use(0);  // fp16_wave_lut
  // The mismatch is reported differently in each direction: an FP32 profile given the bit says
  // "requested FP16", while an FP16 profile without it finds no matching entry and reports a
  // missing manifest.
  EXPECT_EQ(Create(3, kBase), OSTREL_FSR3_INVALID_ARGUMENT) << "its pass-3 shader needs FP16 allowed";
  EXPECT_STREQ(set.last_failed, "missing manifest for pass 3");
  ASSERT_EQ(Create(3, kBase | OSTREL_FSR3_PERM_ALLOW_FP16), OSTREL_FSR3_OK);
  EXPECT_EQ(LastFile(), "fsr3_shading_change_fp16.comp");
  ASSERT_EQ(Create(0, kBase | OSTREL_FSR3_PERM_ALLOW_FP16), OSTREL_FSR3_OK) << "one file everywhere";
  EXPECT_EQ(LastFile(), "fsr3_prepare_inputs.comp");

  // Direct history is a flag on the set, not a permutation bit, so both rounds pass the same bits
  // for pass 6 and still get different files.
  for (uint8_t direct : {0, 1}) {
    Use(3, direct);  // fp32_scalar_lut
    ASSERT_EQ(Create(6, kBase), OSTREL_FSR3_OK);
    EXPECT_EQ(LastFile(), direct ? "fsr3_accumulate_direct_history_fp32_lut.comp" : "fsr3_accumulate_fp32_lut.comp");
    EXPECT_EQ(state.pass, 6u);
    EXPECT_EQ(state.ro_texture_count, 8u);
    EXPECT_STREQ(state.ro_textures[0], "r_input_color_jittered");
    EXPECT_STREQ(state.ro_textures[7], "r_luma_instability");
    // The direct-history accumulate writes only into the history.
    EXPECT_EQ(state.rw_texture_count, direct ? 2u : 3u);
    // Index 1 tells the two layouts apart: the plain accumulate has rw_upscaled_output there,
    // while the direct one has no such binding and holds rw_new_locks.
    EXPECT_STREQ(state.rw_textures[1], direct ? "rw_new_locks" : "rw_upscaled_output");
    EXPECT_EQ(state.constant_count, 1u);
    EXPECT_STREQ(state.constants[0], "cbFSR3Upscaler");
    // The sharpening accumulate has a single file, so the direct flag makes no difference to it.
    ASSERT_EQ(Create(7, kBase | OSTREL_FSR3_PERM_SHARPEN), OSTREL_FSR3_OK);
    EXPECT_EQ(LastFile(), "fsr3_accumulate_sharpen_fp32_lut.comp");
  }
  // Still the set from the last loop round, profile 3 with passes 6 and 7 held; the slot for pass
  // 1 is free.
  ASSERT_EQ(Create(1, kBase), OSTREL_FSR3_OK);
  EXPECT_EQ(LastFile(), "fsr3_luma_pyramid_scalar.comp");
  EXPECT_EQ(state.rw_buffer_count, 1u);
  EXPECT_STREQ(state.rw_buffers[0], "rw_spd_global_atomic");
  EXPECT_STREQ(state.constants[1], "cbSPD");
}

TEST_F(UpscalerPipelines, AMissingShaderFailsWithItsFileAndDestroyFreesTheSlot) {
  Use(1);
  // The recorder refuses to make a pipeline for a file listed here, which stands for a backend
  // failure after the manifest lookup has succeeded.
  gpu.missing_shaders.insert("fsr3_debug_view.comp");
  EXPECT_EQ(Create(9, kBase), OSTREL_FSR3_BACKEND_API_ERROR);
  EXPECT_STREQ(set.last_failed, "fsr3_debug_view.comp");
  // The slot must stay empty after a failure, or the retry below would be refused as a duplicate.
  EXPECT_EQ(set.slots[9], nullptr);
  gpu.missing_shaders.clear();

  ASSERT_EQ(Create(9, kBase), OSTREL_FSR3_OK);
  // The slot and the state hold the same pointer, so Destroy has to clear both to leave neither
  // dangling.
  EXPECT_EQ(set.slots[9], state.pipeline);
  EXPECT_EQ(state.pipeline->entry->pass, 9u);
  EXPECT_EQ(OstrelFsr3Pipelines_Destroy(&set, &state), OSTREL_FSR3_OK);
  EXPECT_EQ(state.pipeline, nullptr);
  EXPECT_EQ(set.slots[9], nullptr);
  EXPECT_EQ(gpu.Live(), 0u);
  // This second pipeline stays in the set, and TearDown frees it.
  EXPECT_EQ(Create(9, kBase), OSTREL_FSR3_OK) << "the pass can be made again";
  // A null state gives INVALID_POINTER here, while Create answers the same mistake with
  // INVALID_ARGUMENT.
  EXPECT_EQ(OstrelFsr3Pipelines_Destroy(&set, nullptr), OSTREL_FSR3_INVALID_POINTER);
}
