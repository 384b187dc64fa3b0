// The temporal upscaler object over the recording GPU table: profile
// fallback (direct history first for RGBA16F, then every profile), the
// failure texts, the shared resources, the passes one dispatch records,
// the reconstructed-depth clear across dispatches, sharpening and the
// debug view, retained motion, and the borrowed output of direct history.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel/scene/temporal_upscaler.h"
#include "support/scene_gpu_recorder.h"

using namespace vantis_test;

namespace {

// Runs the upscaler's calls against a recorder in place of a GPU, so that objects and passes can
// be checked by name. The usual path is Make, then a struct from Dispatch with a few fields
// changed, then one or more dispatches whose passes, error text and exposed textures are compared.
// The upscaler keeps state from one dispatch to the next (histories, retained motion, the state of
// the reconstructed depth), so the order of calls within a test is part of what it checks.
// TearDown also makes each test a leak check.
const uint32_t kRead = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_COMPUTE_READ;

// Fields not set here stay zero, so this is a bare description with no device texture behind it.
// The format is a plain int32_t because the tests pass numbers as well as enumerators.
OstrelTexture Texture(int32_t w, int32_t h, int32_t format, uint32_t usage) {
  OstrelTexture t = {};
  t.width = w, t.height = h, t.mip_count = 1, t.layer_count = 1, t.format = format, t.usage = usage;
  return t;
}

class TemporalUpscalerObject : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the recorder still exists while the
  // upscaler releases its objects. The pointer is null here when a test's creations all fail.
  void TearDown() override {
    OstrelTemporalUpscaler_Destroy(upscaler);
    EXPECT_EQ(gpu.Live(), 0u);
  }
  // The caller owns the result. TearDown destroys just the one held in the upscaler member, so a
  // test that makes a second must destroy the first itself.
  OstrelTemporalUpscaler* Make(OstrelTextureFormat format, int32_t retained = 0) {
    OstrelTemporalUpscalerDesc desc = {64, 36, 96, 54, format, retained, 1};
    return OstrelTemporalUpscaler_Create(&desc);
  }
  // A dispatch that passes the checks at the full configured size. It points at the fixture's own
  // textures, so changing one of them later also changes what an existing dispatch sees. Reset,
  // sharpening, the debug view and retained motion stay zero, which leaves them off.
  OstrelTemporalDispatch Dispatch() {
    OstrelTemporalDispatch d = {};
    d.command_buffer = &cb;
    d.color = &color, d.depth = &depth, d.motion_vectors = &motion, d.output = &output;
    d.render_width = 64, d.render_height = 36, d.output_width = 96, d.output_height = 54;
    d.motion_scale_x = -64, d.motion_scale_y = -36;
    d.frame_time_ms = 16.6f, d.pre_exposure = 1, d.near_plane = 0.1f, d.vertical_fov = 1.0f;
    return d;
  }
  // The compute passes recorded since the last Clear, by label.
  std::vector<std::string> Passes() const {
    // The names keep the order of recording, so comparing the whole vector checks the order of
    // passes as well as their presence.
    std::vector<std::string> names;
    for (const GpuCall* c : gpu.Find("compute_pass")) names.push_back(c->name);
    return names;
  }
  SceneGpuRecorder gpu;
  OstrelTemporalUpscaler* upscaler = nullptr;
  OstrelCommandBuffer cb = {};
  OstrelTexture color = Texture(64, 36, OSTREL_TEXTURE_RGBA16F, kRead);
  // The dispatch check accepts this format number; the dispatch test below changes it to 11 to get
  // the depth-format refusal.
  OstrelTexture depth = Texture(64, 36, 12, OSTREL_TEXTURE_USAGE_COMPUTE_READ);
  OstrelTexture motion = Texture(64, 36, 14, OSTREL_TEXTURE_USAGE_COMPUTE_READ);
  OstrelTexture output = Texture(96, 54, OSTREL_TEXTURE_RGBA16F, OSTREL_TEXTURE_USAGE_COMPUTE_WRITE);
};

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST_F(TemporalUpscalerObject, Rgba16fFallsBackFromDirectHistoryWithEveryFailureInTheReason) {
  // Two missing shaders are enough to fail all four direct-history profiles, because the wave and
  // scalar profiles of one precision share an accumulate shader.
  gpu.missing_shaders = {"fsr3_accumulate_direct_history_fp16_lut.comp", "fsr3_accumulate_direct_history_fp32_lut.comp"};
  upscaler = Make(OSTREL_TEXTURE_RGBA16F);
  ASSERT_NE(upscaler, nullptr);
  EXPECT_EQ(OstrelTemporalUpscaler_UsesDirectHistory(upscaler), 0);
  OstrelTemporalProfileInfo info = {};
  ASSERT_EQ(OstrelTemporalUpscaler_GetProfileInfo(upscaler, &info), 1);
  EXPECT_STREQ(info.profile_name, "fp16_wave_lut");
  EXPECT_EQ(info.creation_attempts, 5);  // four direct-history profiles, then the first plain one
  EXPECT_EQ(info.manifest_schema, 1);
  EXPECT_STREQ(info.manifest_hash, "eeacfb7d9544b8ac");
  EXPECT_STREQ(info.atomic_layout, "structured_buffer");
  EXPECT_EQ(info.uses_direct_history, 0);
  EXPECT_EQ(info.uses_lanczos_lut, 1);
  const std::string reason = info.fallback_reason;
  // The first two failures are searched for as one string, so this also fixes their order and the
  // "; " between them.
  EXPECT_NE(reason.find("fp16_wave_lut direct-history failed at fsr3_accumulate_direct_history_fp16_lut.comp "
                        "(0x8000000d); fp32_wave_lut direct-history failed at "
                        "fsr3_accumulate_direct_history_fp32_lut.comp (0x8000000d)"),
            std::string::npos)
      << reason;
  EXPECT_NE(reason.find("fp32_scalar_lut direct-history failed"), std::string::npos) << reason;
  // Shared resources exist with their names; nothing is exposed before a dispatch.
  auto textures = gpu.Find("create_texture");
  // Compares whole names among the textures recorded since creation began.
  auto named = [&](const char* name) {
    return std::any_of(textures.begin(), textures.end(), [&](const GpuCall* c) { return c->name == name; });
  };
  EXPECT_TRUE(named("FSR3 shared dilated depth"));
  EXPECT_TRUE(named("FSR3 scratch dilated motion vectors"));
  // Make leaves retained motion off by default, and then its texture is not created at all.
  EXPECT_FALSE(named("FSR3 retained dilated motion vectors"));
  EXPECT_NE(gpu.BufferNamed("FSR3 shared reconstructed depth"), nullptr);
  EXPECT_EQ(OstrelTemporalUpscaler_DilatedDepth(upscaler), nullptr);
  EXPECT_EQ(OstrelTemporalUpscaler_OutputTarget(upscaler), nullptr);
}

TEST_F(TemporalUpscalerObject, CreationFailsWholeWhenNoProfileOrNoSharedResource) {
  // This shader is needed by plain and direct-history profiles alike, so every fallback fails too.
  gpu.missing_shaders = {"fsr3_prepare_inputs.comp"};
  EXPECT_EQ(Make(OSTREL_TEXTURE_RGBA16F), nullptr);
  // The count includes the refused creations: 8 tries of 3 calls give 24, and 24 less the 16 fill
  // pipelines leaves 8.
  EXPECT_EQ(gpu.Count("create_compute_pipeline") - 2 * 8, 8);  // each of 8 tries: two fill pipelines, then pass 0
  EXPECT_EQ(gpu.Live(), 0u);
  // Shaders must be available again, or the next creation would fail before it reached the buffer.
  gpu.missing_shaders.clear();
  gpu.FailNth("create_buffer", 1);  // the reconstructed depth
  EXPECT_EQ(Make(OSTREL_TEXTURE_RGBA8), nullptr);
  EXPECT_EQ(gpu.Live(), 0u);
  // Only the render width is bad here, so one zero dimension is enough to refuse the description.
  OstrelTemporalUpscalerDesc zero = {0, 36, 96, 54, OSTREL_TEXTURE_RGBA8, 0, 0};
  EXPECT_EQ(OstrelTemporalUpscaler_Create(&zero), nullptr);
  EXPECT_EQ(OstrelTemporalUpscaler_Create(nullptr), nullptr);
  // With no object to hold a message, the error call still returns a readable text and not null.
  EXPECT_STREQ(OstrelTemporalUpscaler_LastError(nullptr), "invalid temporal upscaler");
  EXPECT_EQ(OstrelTemporalUpscaler_Dispatch(nullptr, nullptr), 0);
}

TEST_F(TemporalUpscalerObject, DispatchRecordsItsPassesAndClearsReconstructedDepthOnlyWhenWritten) {
  upscaler = Make(OSTREL_TEXTURE_RGBA8);
  ASSERT_NE(upscaler, nullptr);
  // Drops the calls recorded during creation, so that Passes lists this dispatch alone.
  gpu.Clear();
  OstrelTemporalDispatch d = Dispatch();
  d.reset = 1;
  ASSERT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 1) << OstrelTemporalUpscaler_LastError(upscaler);
  EXPECT_STREQ(OstrelTemporalUpscaler_LastError(upscaler), "");
  // First dispatch: both histories cleared; the reconstructed depth starts cleared.
  std::vector<std::string> first = {"FSR 3.1.4 clear FSR3 internal upscaled color 1 mip 0",
                                    "FSR 3.1.4 clear FSR3 internal upscaled color 2 mip 0",
                                    "fsr3_prepare_inputs.comp", "fsr3_prepare_reactivity_fp16.comp",
                                    "fsr3_accumulate_fp16_lut.comp"};
  EXPECT_EQ(Passes(), first);
  EXPECT_NE(OstrelTemporalUpscaler_DilatedDepth(upscaler), nullptr);
  EXPECT_NE(OstrelTemporalUpscaler_DilatedMotionVectors(upscaler), nullptr);
  EXPECT_EQ(OstrelTemporalUpscaler_OutputTarget(upscaler), nullptr);  // not direct history

  gpu.Clear();
  d.reset = 0, d.sharpening = 1, d.sharpness = 0.5f, d.debug_view = 1;
  ASSERT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 1) << OstrelTemporalUpscaler_LastError(upscaler);
  // No history clears this time, since reset is off. The reconstructed depth is cleared first
  // because the previous dispatch wrote it. Sharpening swaps the accumulate shader for its
  // sharpening form and adds the RCAS pass after it, and the debug view comes last.
  std::vector<std::string> second = {"FSR 3.1.4 clear Ostrel FSR reconstructed depth", "fsr3_prepare_inputs.comp",
                                     "fsr3_prepare_reactivity_fp16.comp", "fsr3_accumulate_sharpen_fp16_lut.comp",
                                     "fsr3_rcas.comp", "fsr3_debug_view.comp"};
  EXPECT_EQ(Passes(), second);

  // A failed check clears what the last dispatch exposed.
  depth.format = 11;
  // The dispatch still points at the fixture's depth texture, so the changed format reaches it
  // without rebuilding the struct.
  EXPECT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 0);
  EXPECT_STREQ(OstrelTemporalUpscaler_LastError(upscaler), "FSR depth input must be an R32_FLOAT color texture");
  EXPECT_EQ(OstrelTemporalUpscaler_DilatedDepth(upscaler), nullptr);
}

TEST_F(TemporalUpscalerObject, RetainedMotionIsValidFromARetainedDispatchUntilAReset) {
  upscaler = Make(OSTREL_TEXTURE_RGBA8, 0);
  ASSERT_NE(upscaler, nullptr);
  OstrelTemporalDispatch d = Dispatch();
  d.use_retained_motion = 1;
  EXPECT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 0);
  EXPECT_STREQ(OstrelTemporalUpscaler_LastError(upscaler), "retained FSR motion was not enabled for this context");
  // Destroyed by hand because the next Make overwrites the pointer, and TearDown would then report
  // the first upscaler's objects as live.
  OstrelTemporalUpscaler_Destroy(upscaler);

  upscaler = Make(OSTREL_TEXTURE_RGBA8, 1);
  ASSERT_NE(upscaler, nullptr);
  // Enabling retained motion creates the texture, but it is not handed out until a dispatch has
  // written it.
  EXPECT_EQ(OstrelTemporalUpscaler_RetainedDilatedMotionVectors(upscaler), nullptr);
  // The same dispatch that was refused above; only the creation flag differs.
  ASSERT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 1);
  OstrelTexture* retained = OstrelTemporalUpscaler_RetainedDilatedMotionVectors(upscaler);
  ASSERT_NE(retained, nullptr);
  // In a retained dispatch both accessors give the same texture, so a reader of the ordinary one
  // needs no special case.
  EXPECT_EQ(OstrelTemporalUpscaler_DilatedMotionVectors(upscaler), retained);
  d.use_retained_motion = 0, d.reset = 1;
  ASSERT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 1);
  EXPECT_EQ(OstrelTemporalUpscaler_RetainedDilatedMotionVectors(upscaler), nullptr);
  EXPECT_NE(OstrelTemporalUpscaler_DilatedMotionVectors(upscaler), retained);  // the scratch one
  d.use_retained_motion = 1, d.reset = 0;
  ASSERT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 1);
  // The same pointer as before the reset: losing validity does not recreate the texture.
  EXPECT_EQ(OstrelTemporalUpscaler_RetainedDilatedMotionVectors(upscaler), retained);
  OstrelTemporalUpscaler_InvalidateRetainedMotionVectors(upscaler);
  EXPECT_EQ(OstrelTemporalUpscaler_RetainedDilatedMotionVectors(upscaler), nullptr);
  // A failed execution also drops it.
  ASSERT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 1);
  // The arguments are still valid, so the failure comes from execution and the message carries the
  // error code. A refused check would give its own text instead.
  gpu.FailAlways("compute_pass");
  EXPECT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 0);
  EXPECT_STREQ(OstrelTemporalUpscaler_LastError(upscaler), "ffxFsr3UpscalerContextDispatch failed (0x8000000d)");
  EXPECT_EQ(OstrelTemporalUpscaler_RetainedDilatedMotionVectors(upscaler), nullptr);
  gpu.Allow("compute_pass");
}

TEST_F(TemporalUpscalerObject, DirectHistoryLendsItsHistoryUnlessSharpened) {
  upscaler = Make(OSTREL_TEXTURE_RGBA16F);
  ASSERT_NE(upscaler, nullptr);
  // No shader is missing, so a direct-history profile is created and no plain one is needed.
  ASSERT_EQ(OstrelTemporalUpscaler_UsesDirectHistory(upscaler), 1);
  OstrelTemporalDispatch d = Dispatch();
  d.output = nullptr;  // the history stands in
  gpu.Clear();
  ASSERT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 1) << OstrelTemporalUpscaler_LastError(upscaler);
  EXPECT_TRUE(Contains(Passes(), "fsr3_accumulate_direct_history_fp16_lut.comp"));
  OstrelRenderTarget* first = OstrelTemporalUpscaler_OutputTarget(upscaler);
  ASSERT_NE(first, nullptr);
  // Repeats the same dispatch, because the target lent out changes from one dispatch to the next.
  // A caller must ask for it again after each one.
  ASSERT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 1);
  OstrelRenderTarget* second = OstrelTemporalUpscaler_OutputTarget(upscaler);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);  // the histories take turns
  // Sharpening writes its result to the caller's texture, so an output must be supplied again and
  // no history is lent.
  d.output = &output, d.sharpening = 1, d.sharpness = 0.5f;
  ASSERT_EQ(OstrelTemporalUpscaler_Dispatch(upscaler, &d), 1);
  EXPECT_EQ(OstrelTemporalUpscaler_OutputTarget(upscaler), nullptr);
}
