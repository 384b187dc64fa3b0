// The upscaler backend's job queue: its 64-job limit, the 4,096-byte
// constant-buffer limit that withdraws a job, constant data copied on
// scheduling, and the backend object's profile accessors.
#include "ostrel/scene/upscaler_backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/scene_gpu_recorder.h"

using namespace vantis_test;

namespace {

// Tests the backend that turns the upscaler's jobs into GPU passes, with a recorder in place of
// the device. Work moves in steps: constants are staged into a job, ScheduleJob copies the job
// into the queue, and ExecuteJobs records the queued work and leaves the queue empty, even on
// failure. Scheduling checks the constants, while resource handles are looked up at execution. The
// second fixture adds resources, whose remembered cleared state decides which clears really run.
// Both fixtures destroy their backend in TearDown, while the recorder still exists.
class UpscalerBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = OstrelFsr3Backend_Create(1, 0);
    ASSERT_NE(backend, nullptr);
    // Makes scheduling require data in both constant slots, which the withdrawn-job case below
    // depends on.
    pipeline.constant_count = 2;
  }
  void TearDown() override { OstrelFsr3Backend_Destroy(backend); }
  // The byte count is separate from the vector's length, so a test can stage less than the vector
  // holds. It must not exceed it. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  OstrelFsr3Job ComputeJob(const std::vector<uint32_t>& a, uint32_t a_bytes) {
    OstrelFsr3Job job = {};
    job.type = OSTREL_FSR3_JOB_COMPUTE;
    job.compute.pipeline = &pipeline;
    job.compute.groups[0] = job.compute.groups[1] = job.compute.groups[2] = 1;
    EXPECT_EQ(OstrelFsr3Backend_StageConstants(backend, a.data(), a_bytes, &job.compute.constants[0]), OSTREL_FSR3_OK);
    EXPECT_EQ(OstrelFsr3Backend_StageConstants(backend, small.data(), 8, &job.compute.constants[1]), OSTREL_FSR3_OK);
    return job;
  }
  SceneGpuRecorder gpu;
  OstrelFsr3Backend* backend = nullptr;
  OstrelFsr3PipelineState pipeline = {};
  // A member, so that a test can change the source after scheduling and see that the queued copy
  // stays the same.
  std::vector<uint32_t> small = {7, 8};
};

}  // namespace

TEST_F(UpscalerBackend, SixtyFifthJobIsRefusedAndAnOversizedConstantBufferWithdrawsItsJob) {
  // 1,025 words are 4,100 bytes, one word over the limit.
  std::vector<uint32_t> words(1025, 3);
  // 4,100 bytes: refused with invalid size, the queue as it was.
  OstrelFsr3Job big = ComputeJob(words, 4100);
  // Staging accepts the oversized block and just records its length; the limit is applied by
  // ScheduleJob.
  EXPECT_EQ(big.compute.constants[0].word_count, 1025u);
  EXPECT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &big), OSTREL_FSR3_INVALID_SIZE);
  EXPECT_EQ(backend->job_count, 0);
  // Exactly 4,096 bytes fit.
  OstrelFsr3Job full = ComputeJob(words, 4096);
  ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &full), OSTREL_FSR3_OK);
  // A compute job whose pipeline uses a slot without data is withdrawn too.
  OstrelFsr3Job empty = full;
  // Slot 1 is in use because the pipeline counts two constant buffers. The refusal has the same
  // code as an oversized one.
  empty.compute.constants[1].data = nullptr;
  EXPECT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &empty), OSTREL_FSR3_INVALID_SIZE);
  EXPECT_EQ(backend->job_count, 1);

  OstrelFsr3Job clear = {};
  clear.type = OSTREL_FSR3_JOB_CLEAR;
  // No resource has this handle. Scheduling does not look it up, and this test never executes the
  // queue.
  clear.clear.target = 5;
  // Starts at 1 because the full-size compute job is already queued: 1 + 63 = 64.
  for (int i = 1; i < OSTREL_FSR3_MAX_JOBS; ++i)
    ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &clear), OSTREL_FSR3_OK);
  EXPECT_EQ(backend->job_count, 64);
  EXPECT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &clear), OSTREL_FSR3_OUT_OF_MEMORY);
  EXPECT_EQ(backend->job_count, 64);
}

TEST_F(UpscalerBackend, ConstantDataIsCopiedWhenScheduled) {
  std::vector<uint32_t> words = {1, 2, 3};
  // Sizes round up to whole words: 9 bytes need 3 words, so the source must be readable for 12
  // bytes.
  OstrelFsr3Job job = ComputeJob(words, 9);  // 9 bytes: three words
  EXPECT_EQ(job.compute.constants[0].word_count, 3u);
  ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &job), OSTREL_FSR3_OK);
  words[0] = 99, small[1] = 99;  // the upscaler reuses its buffers
  const OstrelFsr3ComputeJob& queued = backend->jobs[0].job.compute;
  // A plain copy of the job would still point at the caller's memory, so the pointer must be moved
  // to the queue slot's own array.
  EXPECT_EQ(queued.constants[0].data, backend->jobs[0].constants[0]) << "redirected to the slot's copy";
  EXPECT_EQ(queued.constants[0].data[0], 1u);
  EXPECT_EQ(queued.constants[1].data[1], 8u);
  EXPECT_EQ(queued.constants[0].word_count, 3u);

  OstrelFsr3ConstantBuffer cb = {};
  // Null data, a size of zero and a null result each give the same refusal.
  EXPECT_EQ(OstrelFsr3Backend_StageConstants(backend, nullptr, 4, &cb), OSTREL_FSR3_INVALID_POINTER);
  EXPECT_EQ(OstrelFsr3Backend_StageConstants(backend, words.data(), 0, &cb), OSTREL_FSR3_INVALID_POINTER);
  EXPECT_EQ(OstrelFsr3Backend_StageConstants(backend, words.data(), 4, nullptr), OSTREL_FSR3_INVALID_POINTER);
  EXPECT_EQ(OstrelFsr3Backend_ScheduleJob(nullptr, &job), OSTREL_FSR3_INVALID_POINTER);
}

TEST_F(UpscalerBackend, ProfileAccessorsAndTheirNullAnswers) {
  EXPECT_EQ(OSTREL_FSR3_SDK_VERSION, 4198404u);
  EXPECT_EQ(OstrelFsr3Backend_ProfileCount(), 4);
  // Profile 1, as created by the fixture. The three feature answers below match this name: no
  // FP16, wave operations, and the Lanczos table.
  EXPECT_STREQ(OstrelFsr3Backend_ProfileName(backend), "fp32_wave_lut");
  EXPECT_STREQ(OstrelFsr3Backend_ProfileName(nullptr), "unavailable");
  EXPECT_EQ(OstrelFsr3Backend_UsesDirectHistory(backend), 0);
  EXPECT_EQ(OstrelFsr3Backend_UsesDirectHistory(nullptr), 0);
  // The answer while no pipeline has failed; a null backend gives the same text.
  EXPECT_STREQ(OstrelFsr3Backend_LastFailedPipeline(backend), "unknown pipeline");
  EXPECT_STREQ(OstrelFsr3Backend_LastFailedPipeline(nullptr), "unknown pipeline");
  EXPECT_EQ(OstrelFsr3Backend_ManifestSchema(), 1);
  EXPECT_STREQ(OstrelFsr3Backend_ManifestHash(), "eeacfb7d9544b8ac");
  EXPECT_STREQ(OstrelFsr3Backend_AtomicLayout(backend), "structured_buffer");
  EXPECT_STREQ(OstrelFsr3Backend_AtomicLayout(nullptr), "unavailable");
  EXPECT_EQ(OstrelFsr3Backend_UsesFp16(backend), 0);
  EXPECT_EQ(OstrelFsr3Backend_UsesWaveSpd(backend), 1);
  EXPECT_EQ(OstrelFsr3Backend_UsesLanczosLut(backend), 1);
  EXPECT_EQ(OstrelFsr3Backend_UsesWaveSpd(nullptr), 0);
  // Profiles run from 0 to 3, so 4 and -1 lie just outside at either end.
  EXPECT_EQ(OstrelFsr3Backend_Create(4, 0), nullptr);
  EXPECT_EQ(OstrelFsr3Backend_Create(-1, 0), nullptr);
  // The fixture's backend stays alive during this test, so the leak check compares with this count
  // and not with zero.
  const size_t live = gpu.Live();  // the fixture's backend's samplers and fill pipelines
  OstrelFsr3Backend* direct = OstrelFsr3Backend_Create(0, 1);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(OstrelFsr3Backend_UsesDirectHistory(direct), 1);
  // Its pipelines are made through the manifest and destroyed with it.
  OstrelFsr3PipelineState state = {};
  const uint32_t bits = OSTREL_FSR3_PERM_HDR_INPUT | OSTREL_FSR3_PERM_LOW_RES_MOTION | OSTREL_FSR3_PERM_INVERTED_DEPTH |
                        OSTREL_FSR3_PERM_ALLOW_FP16;
  ASSERT_EQ(OstrelFsr3Pipelines_Create(&direct->pipelines, OSTREL_FSR3_EFFECT_UPSCALER, 6, bits, &state),
            OSTREL_FSR3_OK);
  EXPECT_EQ(gpu.Find("create_compute_pipeline").back()->name, "fsr3_accumulate_direct_history_fp16_lut.comp");
  // Pass 6 already has a pipeline in this backend, so a second is refused and does not replace the
  // first. The failure text marks it as a duplicate.
  EXPECT_EQ(OstrelFsr3Pipelines_Create(&direct->pipelines, OSTREL_FSR3_EFFECT_UPSCALER, 6, bits, &state),
            OSTREL_FSR3_INVALID_ARGUMENT);
  EXPECT_STREQ(OstrelFsr3Backend_LastFailedPipeline(direct),
               "fsr3_accumulate_direct_history_fp16_lut.comp (duplicate)");
  OstrelFsr3Backend_Destroy(direct);
  // The pipeline was not destroyed by hand, so reaching the earlier count shows that the backend
  // released it.
  EXPECT_EQ(gpu.Live(), live);
  OstrelFsr3Backend_Destroy(nullptr);
}

TEST_F(UpscalerBackend, FallbackReasonsJoinWithinTheirBytesAndStopPast510Characters) {
  EXPECT_STREQ(OstrelFsr3Backend_FallbackReason(nullptr), "FSR backend unavailable");
  EXPECT_STREQ(OstrelFsr3Backend_FallbackReason(backend), "");
  OstrelFsr3Backend_AppendFallbackReason(backend, "fp16_wave_lut failed at a.comp (0x8000000d)");
  // Empty and null entries add nothing, not even a separator, so the text below has a single "; ".
  OstrelFsr3Backend_AppendFallbackReason(backend, "");
  OstrelFsr3Backend_AppendFallbackReason(backend, nullptr);
  OstrelFsr3Backend_AppendFallbackReason(backend, "b");
  EXPECT_STREQ(OstrelFsr3Backend_FallbackReason(backend), "fp16_wave_lut failed at a.comp (0x8000000d); b");
  // A long text is cut at the 512-byte end; past 510 characters nothing more goes in.
  const std::string long_text(600, 'x');
  OstrelFsr3Backend_AppendFallbackReason(backend, long_text.c_str());
  // 512 bytes hold 511 characters and the terminator.
  EXPECT_EQ(std::strlen(OstrelFsr3Backend_FallbackReason(backend)), 511u);
  OstrelFsr3Backend_AppendFallbackReason(backend, "c");
  EXPECT_EQ(std::strlen(OstrelFsr3Backend_FallbackReason(backend)), 511u);
  EXPECT_EQ(OstrelFsr3Backend_FallbackReason(backend)[510], 'x');
  // At exactly 510 characters a further entry still starts.
  std::memset(backend->fallback_reason, 'y', 510);
  // Puts the terminator after 510 characters, which leaves room for exactly one more.
  backend->fallback_reason[510] = 0;
  OstrelFsr3Backend_AppendFallbackReason(backend, "z");
  EXPECT_EQ(std::strlen(OstrelFsr3Backend_FallbackReason(backend)), 511u);
  // Of the "; z" to be added only the semicolon fits, at index 510, and the terminator takes index
  // 511.
  EXPECT_EQ(OstrelFsr3Backend_FallbackReason(backend)[510], ';');
}

namespace {

// A backend with helpers to make the upscaler's resources and queue clears.
class UpscalerResources : public ::testing::Test {
 protected:
  // Overwrites the pointer, so any earlier backend must be destroyed first. A failed ASSERT here
  // leaves this helper only, not the calling test.
  void Make(int32_t profile, int32_t direct) {
    backend = OstrelFsr3Backend_Create(profile, direct);
    ASSERT_NE(backend, nullptr);
  }
  void TearDown() override { OstrelFsr3Backend_Destroy(backend); }
  // A mip count of 0 asks for the whole chain. The result code is returned unchecked, so that
  // tests can use this for refusals too; the default format takes 8 bytes a texel.
  uint32_t Texture(int32_t id, uint32_t w, uint32_t h, uint32_t mips, uint32_t* handle, uint32_t format = 4) {
    OstrelFsr3CreateResourceDesc d = {};
    d.desc = {OSTREL_FSR3_RESOURCE_TEXTURE_2D, format, w, h, 1, mips, 0, OSTREL_FSR3_USAGE_UAV};
    d.id = id;
    // This name appears in the labels of clear passes, though not in the name of the created
    // texture.
    d.name = L"history";
    return OstrelFsr3Backend_CreateResource(backend, &d, handle);
  }
  // The size goes in the field that a resource description reports as its width.
  uint32_t Buffer(int32_t id, uint32_t size, OstrelFsr3InitData init, uint32_t* handle) {
    OstrelFsr3CreateResourceDesc d = {};
    d.desc = {OSTREL_FSR3_RESOURCE_BUFFER, 0, size, 4, 1, 1, 0, OSTREL_FSR3_USAGE_UAV};
    d.init = init;
    d.id = id;
    return OstrelFsr3Backend_CreateResource(backend, &d, handle);
  }
  // Only queues the clear, with a colour of zero; nothing is recorded until ExecuteJobs.
  void Clear(uint32_t handle) {
    OstrelFsr3Job job = {};
    job.type = OSTREL_FSR3_JOB_CLEAR;
    job.clear.target = handle;
    ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &job), OSTREL_FSR3_OK);
  }
  // Clear passes recorded since the last gpu.Clear(), with the mip each cleared.
  std::vector<uint32_t> ClearedMips() {
    std::vector<uint32_t> mips;
    for (const GpuCall* c : gpu.Find("compute_pass")) mips.push_back(c->c);
    return mips;
  }
  SceneGpuRecorder gpu;
  OstrelFsr3Backend* backend = nullptr;
};

}  // namespace

TEST_F(UpscalerResources, TexturesAndBuffersAreMadeCountedAndDestroyed) {
  Make(1, 0);
  // Both fill pipelines are made with the backend, the texture one first, before there is any
  // resource to clear.
  EXPECT_EQ(gpu.Find("create_compute_pipeline")[0]->name, "compute_fill.comp");
  EXPECT_EQ(gpu.Find("create_compute_pipeline")[1]->name, "compute_fill_buffer.comp");
  uint32_t chain = 0, one = 0, buffer = 0;
  // Mip count 0: the whole chain down to 1 x 1 (8x4, 4x2, 2x1, 1x1) at 8 bytes a texel.
  ASSERT_EQ(Texture(5, 8, 4, 0, &chain), OSTREL_FSR3_OK);
  EXPECT_EQ(chain, 1u) << "handle 0 is never used";
  // The description holds the resolved mip count, not the 0 that was asked for.
  EXPECT_EQ(OstrelFsr3Backend_GetResourceDescription(backend, chain).mip_count, 4u);
  // 43 texels at 8 bytes make 344 bytes, so every level of the chain is counted.
  EXPECT_EQ(OstrelFsr3Backend_MemoryUsage(backend), (32u + 8u + 2u + 1u) * 8u);
  ASSERT_EQ(Texture(6, 4, 4, 1, &one, 8), OSTREL_FSR3_OK);  // R32_UINT
  ASSERT_EQ(Buffer(7, 64, {}, &buffer), OSTREL_FSR3_OK);
  // The single-level texture adds 16 texels of 4 bytes and the buffer its 64 bytes: 344 + 64 + 64
  // = 472.
  EXPECT_EQ(OstrelFsr3Backend_MemoryUsage(backend), 43u * 8u + 64u + 64u);
  EXPECT_EQ(gpu.Find("create_texture").back()->name, "FSR 3.1.4 texture");
  EXPECT_EQ(gpu.BufferNamed("FSR 3.1.4 buffer")->size, 64u);
  OstrelFsr3Resource r = OstrelFsr3Backend_GetResource(backend, buffer);
  EXPECT_EQ(r.native, gpu.BufferNamed("FSR 3.1.4 buffer"));
  EXPECT_EQ(r.state, (uint32_t)OSTREL_FSR3_STATE_UAV);
  // An unused handle gives an empty resource and not an error, so callers have to test the native
  // pointer.
  EXPECT_EQ(OstrelFsr3Backend_GetResource(backend, 99).native, nullptr);
  EXPECT_EQ(OstrelFsr3Backend_GetResourceDescription(backend, 0).width, 0u);

  // Refusals: another type, an unlisted format, and a history with mips in direct form (below).
  OstrelFsr3CreateResourceDesc d = {};
  d.desc = {3, 4, 4, 4, 1, 1, 0, 0};
  uint32_t h = 0;
  EXPECT_EQ(OstrelFsr3Backend_CreateResource(backend, &d, &h), OSTREL_FSR3_INVALID_ENUM);
  EXPECT_EQ(Texture(5, 4, 4, 1, &h, 2), OSTREL_FSR3_BACKEND_API_ERROR);
  gpu.FailNth("create_texture", 1);
  EXPECT_EQ(Texture(5, 4, 4, 1, &h), OSTREL_FSR3_BACKEND_API_ERROR);

  ASSERT_EQ(OstrelFsr3Backend_DestroyResource(backend, chain), OSTREL_FSR3_OK);
  // 472 less the chain's 344 leaves the 128 bytes of the other two.
  EXPECT_EQ(OstrelFsr3Backend_MemoryUsage(backend), 128u);
  EXPECT_EQ(OstrelFsr3Backend_DestroyResource(backend, chain), OSTREL_FSR3_OK) << "not in use: nothing to do";
  EXPECT_EQ(OstrelFsr3Backend_DestroyResource(backend, 500), OSTREL_FSR3_OK);
  // The freed entry is taken again first.
  ASSERT_EQ(Texture(5, 2, 2, 1, &h), OSTREL_FSR3_OK);
  // Handles are reused, so one kept after its resource was destroyed may later name a different
  // resource.
  EXPECT_EQ(h, chain);
  // The table holds 127 resources.
  for (int i = 0; i < 124; ++i) ASSERT_EQ(Buffer(9, 4, {}, &h), OSTREL_FSR3_OK);
  // Three resources were in use, and 124 more fill the 127 entries. The refused creations above
  // therefore took up no entry.
  EXPECT_EQ(Buffer(9, 4, {}, &h), OSTREL_FSR3_OUT_OF_MEMORY);
  OstrelFsr3Backend_Destroy(backend);
  // Destroyed early so that the recorder can be inspected; null keeps TearDown from destroying it
  // a second time.
  backend = nullptr;
  EXPECT_EQ(gpu.Live(), 0u) << "every owned resource, fill pipeline and sampler destroyed";
  // FinishInitialization was not called, so the command buffer that creation acquired must be
  // cancelled on destruction.
  EXPECT_EQ(gpu.Count("cancel"), 1) << "the unsubmitted initialisation command buffer";
}

TEST_F(UpscalerResources, InitialDataGoesThroughTheInitialisationCommandBufferOnly) {
  Make(1, 0);
  uint32_t h = 0;
  // A buffer fill value of up to 16 bytes is uploaded; 20 bytes are refused.
  EXPECT_EQ(Buffer(9, 64, {OSTREL_FSR3_INIT_VALUE, 20, nullptr, 1}, &h), OSTREL_FSR3_INVALID_SIZE);
  // The refused buffer is not counted either.
  EXPECT_EQ(OstrelFsr3Backend_MemoryUsage(backend), 0u);
  ASSERT_EQ(Buffer(9, 64, {OSTREL_FSR3_INIT_VALUE, 16, nullptr, 0xAB}, &h), OSTREL_FSR3_OK);
  const GpuCall* upload = gpu.Find("upload").back();
  // Just the 16 bytes of the fill value are uploaded, not the buffer's 64.
  EXPECT_EQ(upload->a, 16u);
  EXPECT_EQ(upload->bytes, std::vector<uint8_t>(16, 0xAB));
  // Neither a fill value nor data goes past the buffer, and data is not read
  // past the size it is given.
  ASSERT_EQ(Buffer(9, 8, {OSTREL_FSR3_INIT_VALUE, 16, nullptr, 1}, &h), OSTREL_FSR3_OK);
  // The upload is the smaller of the two sizes: 16 bytes of value into an 8-byte buffer gives 8.
  EXPECT_EQ(gpu.Find("upload").back()->a, 8u);
  const uint8_t four[4] = {1, 2, 3, 4};
  ASSERT_EQ(Buffer(9, 64, {OSTREL_FSR3_INIT_BUFFER, 4, four, 0}, &h), OSTREL_FSR3_OK);
  // The other way round, 4 bytes of data for a 64-byte buffer upload 4, so nothing is read past
  // the array.
  EXPECT_EQ(gpu.Find("upload").back()->bytes, std::vector<uint8_t>(four, four + 4));
  // Buffer data without a pointer fails.
  EXPECT_EQ(Buffer(9, 64, {OSTREL_FSR3_INIT_BUFFER, 64, nullptr, 0}, &h), OSTREL_FSR3_BACKEND_API_ERROR);
  // A texture fill value is expanded to level 0's bytes.
  OstrelFsr3CreateResourceDesc d = {};
  d.desc = {OSTREL_FSR3_RESOURCE_TEXTURE_2D, 25, 4, 2, 1, 1, 0, 0};  // R8_UNORM
  // The value's size is 1, yet level 0 needs 4 x 2 texels of one byte, so the value is spread over
  // 8 bytes.
  d.init = {OSTREL_FSR3_INIT_VALUE, 1, nullptr, 7};
  ASSERT_EQ(OstrelFsr3Backend_CreateResource(backend, &d, &h), OSTREL_FSR3_OK);
  EXPECT_EQ(gpu.Count("upload_textures"), 1);
  // Submits the uploads recorded so far. Resources with initial data must be created before this
  // call.
  ASSERT_EQ(OstrelFsr3Backend_FinishInitialization(backend), 1);
  EXPECT_EQ(gpu.Count("submit"), 1);
  EXPECT_EQ(OstrelFsr3Backend_FinishInitialization(backend), 0) << "submitted once";
  // Afterwards initial data has nowhere to go.
  const size_t live = gpu.Live();
  // The same description succeeded before the submission. Here the texture is made first and its
  // upload then fails, so it has to be released again.
  EXPECT_EQ(OstrelFsr3Backend_CreateResource(backend, &d, &h), OSTREL_FSR3_BACKEND_API_ERROR);
  EXPECT_EQ(gpu.Live(), live) << "the failed resource is destroyed";
  OstrelFsr3Backend_Destroy(backend);
  backend = nullptr;
  // The command buffer was already submitted, so destruction must not cancel it.
  EXPECT_EQ(gpu.Count("cancel"), 0);
}

TEST_F(UpscalerResources, RedundantClearsAreSkipped) {
  Make(1, 0);
  uint32_t tex = 0, counter = 0, depth_h = 0;
  ASSERT_EQ(Texture(5, 16, 16, 1, &tex), OSTREL_FSR3_OK);
  const uint8_t zero[4] = {};
  // Zero initial data counts as a clear, so the backend knows the counter's state from the start.
  ASSERT_EQ(Buffer(OSTREL_FSR3_ID_SPD_COUNTER, 4, {OSTREL_FSR3_INIT_BUFFER, 4, zero, 0}, &counter), OSTREL_FSR3_OK);
  ASSERT_EQ(Buffer(40, 256, {}, &depth_h), OSTREL_FSR3_OK);
  OstrelBuffer* depth = (OstrelBuffer*)OstrelFsr3Backend_GetResource(backend, depth_h).native;
  // Tells the backend that a buffer it did not clear itself is already clear. This works by the
  // native buffer, not by the handle.
  OstrelFsr3Backend_SetReconstructedDepthInitialized(backend, depth);
  gpu.Clear();
  // Two clears of one texture with no compute job between run once; the
  // counter (made zero) and the depth buffer (handed over cleared) not at all.
  Clear(tex), Clear(tex), Clear(counter), Clear(depth_h);
  ASSERT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, nullptr), OSTREL_FSR3_OK);
  EXPECT_EQ(gpu.Count("compute_pass"), 1);
  const GpuCall* dispatch = gpu.Find("dispatch")[0];
  // 16 texels at 8 threads to a group make 2 groups each way.
  EXPECT_EQ(dispatch->a, 2u);
  EXPECT_EQ(dispatch->b, 2u);
  std::vector<uint8_t> block = gpu.Find("bind_compute_uniform")[0]->bytes;
  // The fill colour takes the first 16 bytes and the mip's size follows, so the width starts at
  // byte 16.
  ASSERT_EQ(block.size(), 32u);
  EXPECT_EQ(block[16], 16u) << "the mip's width";
  EXPECT_EQ(OstrelFsr3Backend_LastExecutionSucceeded(backend), 1);
  EXPECT_EQ(backend->job_count, 0);

  // The counter recreated with non-zero data is cleared by the next clear, once.
  ASSERT_EQ(OstrelFsr3Backend_DestroyResource(backend, counter), OSTREL_FSR3_OK);
  const uint8_t one[4] = {1, 0, 0, 0};
  ASSERT_EQ(Buffer(OSTREL_FSR3_ID_SPD_COUNTER, 4, {OSTREL_FSR3_INIT_BUFFER, 4, one, 0}, &counter), OSTREL_FSR3_OK);
  gpu.Clear();
  Clear(counter);
  ASSERT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, nullptr), OSTREL_FSR3_OK);
  ASSERT_EQ(gpu.Count("compute_pass"), 1);
  // The buffer fill has a smaller block than the texture fill, with the number of words at byte 4:
  // 4 bytes / 4 = 1.
  EXPECT_EQ(gpu.Find("bind_compute_uniform")[0]->a, 16u);
  EXPECT_EQ(gpu.Find("bind_compute_uniform")[0]->bytes[4], 1u) << "size / 4 words";
  Clear(counter);
  ASSERT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, nullptr), OSTREL_FSR3_OK);
  // Still 1, because the recorder was not cleared in between: the second clear was skipped.
  EXPECT_EQ(gpu.Count("compute_pass"), 1);

  // A failed execution forgets the cleared states: the depth buffer is cleared again.
  OstrelFsr3Job copy = {};
  // The rest of the job stays zero, and handle 0 names no resource, so the job can be scheduled
  // but fails when executed.
  copy.type = OSTREL_FSR3_JOB_COPY;
  Clear(depth_h);
  ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &copy), OSTREL_FSR3_OK);
  // Queued after the failing copy, to show that later jobs are dropped and not run.
  Clear(tex);
  gpu.Clear();
  EXPECT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, nullptr), OSTREL_FSR3_BACKEND_API_ERROR);
  EXPECT_EQ(gpu.Count("compute_pass"), 0) << "skipped, then the copy failed and the rest was dropped";
  EXPECT_EQ(OstrelFsr3Backend_LastExecutionSucceeded(backend), 0);
  // The queue is emptied on failure too, so the dropped jobs do not come back in the next
  // execution.
  EXPECT_EQ(backend->job_count, 0);
  Clear(depth_h), Clear(counter);
  ASSERT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, nullptr), OSTREL_FSR3_OK);
  // Both run, the counter as well as the depth buffer. After a failure the backend cannot rely on
  // what it remembered, so one extra clear is the price of not missing one.
  EXPECT_EQ(gpu.Count("compute_pass"), 2);
  // A clear of a handle not in use fails.
  Clear(100);
  // Unlike destruction, which ignores an unused handle, a clear of one is an error.
  EXPECT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, nullptr), OSTREL_FSR3_BACKEND_API_ERROR);
}

TEST_F(UpscalerResources, SpdMipsClearedPerProfileAndOnlyUntilCleared) {
  struct Case {
    int32_t profile;
    std::vector<uint32_t> mips;
  };
  // Profile 1 clears levels 0 to 5, while profile 3 leaves out 3 and 4.
  for (const Case& c : {Case{1, {0, 1, 2, 3, 4, 5}}, Case{3, {0, 1, 2, 5}}}) {
    Make(c.profile, 0);
    uint32_t spd = 0;
    // A full chain from 256 has 9 levels (256 down to 1), so neither profile clears them all.
    ASSERT_EQ(Texture(OSTREL_FSR3_ID_SPD_MIPS, 256, 256, 0, &spd), OSTREL_FSR3_OK);
    gpu.Clear();
    Clear(spd);
    ASSERT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, nullptr), OSTREL_FSR3_OK);
    EXPECT_EQ(ClearedMips(), c.mips) << c.profile;
    EXPECT_EQ(gpu.Find("compute_pass")[0]->name, "FSR 3.1.4 clear history mip 0");
    Clear(spd);
    ASSERT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, nullptr), OSTREL_FSR3_OK);
    // The recorder still holds the first round, so an unchanged count means that the second clear
    // recorded nothing.
    EXPECT_EQ(ClearedMips().size(), c.mips.size()) << "known cleared: skipped";
    OstrelFsr3Backend_Destroy(backend);
    // The next round's Make overwrites the pointer, and TearDown would destroy the last backend
    // again if it were left set.
    backend = nullptr;
  }
}

TEST_F(UpscalerResources, ComputeJobsBindTheirResourcesAndDirectHistoryBorrowsTheOutput) {
  Make(1, 1);
  uint32_t h = 0;
  // In direct form a history can be lent out as the output, and one with more than a single mip is
  // refused.
  EXPECT_EQ(Texture(OSTREL_FSR3_ID_HISTORY_A, 8, 8, 2, &h), OSTREL_FSR3_INVALID_SIZE);
  uint32_t history = 0, input = 0, lut = 0, out_buffer = 0;
  ASSERT_EQ(Texture(OSTREL_FSR3_ID_HISTORY_A, 8, 8, 1, &history), OSTREL_FSR3_OK);
  // A direct history is created as a render target and not as a plain texture, so it can be handed
  // to the caller as one.
  EXPECT_EQ(gpu.Find("create_render_target").back()->name, "FSR 3.1.4 internal upscaled history");
  const void* target = gpu.Find("create_render_target").back()->object;
  ASSERT_NE(target, nullptr);
  // The alias is known as soon as the history exists, before any dispatch.
  EXPECT_EQ(OstrelFsr3Backend_OutputAlias(backend), target);
  ASSERT_EQ(Texture(5, 4, 4, 1, &lut), OSTREL_FSR3_OK);
  ASSERT_EQ(Buffer(9, 64, {}, &out_buffer), OSTREL_FSR3_OK);
  // An application texture registered for the dispatch.
  OstrelTexture color = {};
  color.width = 4, color.height = 4, color.mip_count = 1, color.format = OSTREL_TEXTURE_RGBA16F;
  color.usage = OSTREL_TEXTURE_USAGE_SAMPLED;
  OstrelFsr3Resource app = OstrelFsr3Backend_TextureResource(&color, L"color", 4);
  EXPECT_EQ(app.desc.format, 4u);
  // The usage is derived from the texture's flags: sampled alone gives read-only.
  EXPECT_EQ(app.desc.usage, (uint32_t)OSTREL_FSR3_USAGE_READ_ONLY);
  ASSERT_EQ(OstrelFsr3Backend_RegisterResource(backend, &app, &input), OSTREL_FSR3_OK);

  OstrelFsr3Pipeline record = {};
  OstrelComputePipeline native = {};
  const OstrelFsr3ManifestEntry* accumulate = OstrelFsr3Manifest_Entry(12 + 6);
  ASSERT_NE(accumulate, nullptr);
  // A copy, because the manifest's entry is const and this test changes two of its fields.
  OstrelFsr3ManifestEntry entry = *accumulate;
  // One sampled texture means that the first read-only texture is bound for sampling and the
  // remaining ones as storage.
  entry.direct_history = 1, entry.sampled_count = 1;
  record.pipeline = &native, record.entry = &entry;
  OstrelFsr3PipelineState state = {};
  // Pass 0 is the prepare-inputs pass, although the entry is an accumulate shader. One job can
  // then show both the change of depth state and the borrowed output.
  state.pass = 0;
  state.pipeline = &record;
  // These counts say how many of the job's handle slots are read; handles beyond them are ignored.
  state.rw_texture_count = 1, state.ro_texture_count = 2, state.rw_buffer_count = 1, state.constant_count = 1;
  const uint32_t constants[2] = {5, 6};
  OstrelFsr3Job job = {};
  job.type = OSTREL_FSR3_JOB_COMPUTE;
  job.compute.pipeline = &state;
  job.compute.groups[0] = 3, job.compute.groups[1] = 2, job.compute.groups[2] = 1;
  // The history is the texture written, which is what makes it the borrowed output after a
  // successful run.
  job.compute.rw_textures[0] = history;
  job.compute.ro_textures[0] = input, job.compute.ro_textures[1] = lut;
  job.compute.rw_buffers[0] = out_buffer;
  job.compute.constants[0] = {2, constants};
  // Forgets the target borrowed by the previous dispatch, so it comes before the jobs of a new
  // one.
  OstrelFsr3Backend_BeginDispatch(backend);
  ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &job), OSTREL_FSR3_OK);
  gpu.Clear();
  ASSERT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, nullptr), OSTREL_FSR3_OK);
  EXPECT_EQ(gpu.Find("compute_pass")[0]->name, entry.shader);
  EXPECT_EQ(gpu.Find("compute_pass")[0]->object, target);
  EXPECT_EQ(gpu.Find("bind_compute_texture")[0]->object, &color) << "the first as sampled texture";
  // Storage slots count without the sampled textures: read-only texture 1 less 1 sampled gives
  // slot 0.
  EXPECT_EQ(gpu.Find("bind_compute_storage_texture")[0]->slot, 0u) << "the rest as storage, from slot 0";
  // Two constant words make 8 bytes.
  EXPECT_EQ(gpu.Find("bind_compute_uniform")[0]->a, 8u);
  EXPECT_EQ(gpu.Find("dispatch")[0]->a, 3u);
  EXPECT_EQ(OstrelFsr3Backend_BorrowedOutputTarget(backend), target);
  EXPECT_EQ(backend->reconstructed_depth_state, 2) << "after the prepare-inputs pass";

  // Unregistered, the application texture's handle fails the job.
  ASSERT_EQ(OstrelFsr3Backend_UnregisterResources(backend), OSTREL_FSR3_OK);
  // Only the registered application texture loses its handle; the backend's own resources stay
  // until destroyed.
  EXPECT_EQ(OstrelFsr3Backend_GetResource(backend, input).native, nullptr);
  OstrelFsr3Backend_BeginDispatch(backend);
  EXPECT_EQ(OstrelFsr3Backend_BorrowedOutputTarget(backend), nullptr);
  // The same job is still accepted, because the stale handle is not noticed until it is executed.
  ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &job), OSTREL_FSR3_OK);
  gpu.Clear();
  EXPECT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, nullptr), OSTREL_FSR3_BACKEND_API_ERROR);
  EXPECT_EQ(gpu.Count("compute_pass"), gpu.Count("end_compute_pass")) << "the pass is ended";
  // A failed job lends nothing, even though the history itself still exists.
  EXPECT_EQ(OstrelFsr3Backend_BorrowedOutputTarget(backend), nullptr);
  // Destroying the history forgets the alias.
  ASSERT_EQ(OstrelFsr3Backend_DestroyResource(backend, history), OSTREL_FSR3_OK);
  EXPECT_EQ(OstrelFsr3Backend_OutputAlias(backend), nullptr);
}

TEST_F(UpscalerResources, CreationFailsWholeWhenAnyOfItsObjectsCannotBeMade) {
  for (const char* op : {"create_sampler", "create_compute_pipeline", "acquire"}) {
    // Fails the first call of each kind, so creation stops at a different stage each time. Make is
    // not used, and TearDown gets a null backend.
    gpu.FailNth(op, 1);
    EXPECT_EQ(OstrelFsr3Backend_Create(0, 0), nullptr) << op;
    EXPECT_EQ(gpu.Live(), 0u) << op;
  }
  // The texture fill pipeline already exists when this second one fails, so creation has to
  // release what it made before.
  gpu.missing_shaders.insert("compute_fill_buffer.comp");
  EXPECT_EQ(OstrelFsr3Backend_Create(0, 0), nullptr);
  EXPECT_EQ(gpu.Live(), 0u);
}

TEST_F(UpscalerResources, TheInterfaceSlotsReachTheBackendThroughTheScratchPointer) {
  Make(2, 0);  // fp16_scalar_lut
  // Left uninitialised on purpose of the checks below: GetInterface must write every slot,
  // including the unused ones.
  OstrelFsr3Interface iface;
  OstrelFsr3Backend_GetInterface(&iface, backend);
  EXPECT_EQ(iface.scratch, backend);
  EXPECT_EQ(iface.device, backend);
  EXPECT_EQ(iface.scratch_size, sizeof(OstrelFsr3Backend));
  for (void* slot : iface.unused_slots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(iface.GetSdkVersion(&iface), 4198404u);
  uint32_t context = 0;
  EXPECT_EQ(iface.CreateBackendContext(&iface, &context), OSTREL_FSR3_OK);
  EXPECT_EQ(context, 1u);
  OstrelFsr3Capabilities caps = {};
  ASSERT_EQ(iface.GetCapabilities(&iface, &caps), OSTREL_FSR3_OK);
  EXPECT_EQ(caps.max_shader_model, 3u);
  // Follows the profile, here an FP16 one.
  EXPECT_EQ(caps.fp16_supported, 1);
  EXPECT_EQ(caps.wave_lane_max, 0u);
  void* mapped = nullptr;
  // The mapping and static-resource slots are present but refuse the call, so a caller gets an
  // error code and not a null function pointer.
  EXPECT_EQ(iface.MapResource(&iface, 1, &mapped), OSTREL_FSR3_INVALID_ARGUMENT);
  EXPECT_EQ(iface.UnmapResource(&iface, 1), OSTREL_FSR3_INVALID_ARGUMENT);
  EXPECT_EQ(iface.RegisterStaticResource(&iface, nullptr), OSTREL_FSR3_INVALID_ARGUMENT);

  // Resources and pipelines go through the slots.
  OstrelFsr3CreateResourceDesc d = {};
  d.desc = {OSTREL_FSR3_RESOURCE_BUFFER, 0, 32, 4, 1, 1, 0, 0};
  uint32_t h = 0;
  ASSERT_EQ(iface.CreateResource(&iface, &d, &h), OSTREL_FSR3_OK);
  OstrelFsr3MemoryUsage usage = {};
  ASSERT_EQ(iface.GetMemoryUsage(&iface, &usage), OSTREL_FSR3_OK);
  EXPECT_EQ(usage.total_bytes, 32u);
  EXPECT_EQ(iface.GetResourceDescription(&iface, h).width, 32u);
  // A buffer made without the UAV usage starts in the read state; those made by the Buffer helper
  // start as UAV.
  EXPECT_EQ(iface.GetResource(&iface, h).state, (uint32_t)OSTREL_FSR3_STATE_READ);
  OstrelFsr3PipelineState state = {};
  const uint32_t bits = OSTREL_FSR3_PERM_HDR_INPUT | OSTREL_FSR3_PERM_LOW_RES_MOTION | OSTREL_FSR3_PERM_INVERTED_DEPTH |
                        OSTREL_FSR3_PERM_ALLOW_FP16;
  ASSERT_EQ(iface.CreatePipeline(&iface, OSTREL_FSR3_EFFECT_UPSCALER, 6, bits, &state), OSTREL_FSR3_OK);
  // Pipelines are kept by pass number, so pass 6 fills slot 6, and destroying it frees the slot
  // for another creation.
  EXPECT_NE(backend->pipelines.slots[6], nullptr);
  ASSERT_EQ(iface.DestroyPipeline(&iface, &state), OSTREL_FSR3_OK);
  EXPECT_EQ(backend->pipelines.slots[6], nullptr);
  ASSERT_EQ(iface.DestroyResource(&iface, h), OSTREL_FSR3_OK);
  // The null command buffer goes through because the queue is empty, and an empty execution counts
  // as a success.
  ASSERT_EQ(iface.ExecuteJobs(&iface, nullptr), OSTREL_FSR3_OK) << "nothing queued";
  EXPECT_EQ(OstrelFsr3Backend_LastExecutionSucceeded(backend), 1);

  // Without a backend: invalid pointer, except pipeline creation (invalid
  // argument) and resource destruction (nothing to do).
  OstrelFsr3Interface none;
  // The function slots are filled in even without a backend, so each call must find the null
  // scratch pointer for itself.
  OstrelFsr3Backend_GetInterface(&none, nullptr);
  EXPECT_EQ(none.GetMemoryUsage(&none, &usage), OSTREL_FSR3_INVALID_POINTER);
  EXPECT_EQ(none.CreateResource(&none, &d, &h), OSTREL_FSR3_INVALID_POINTER);
  EXPECT_EQ(none.ScheduleJob(&none, nullptr), OSTREL_FSR3_INVALID_POINTER);
  EXPECT_EQ(none.ExecuteJobs(&none, nullptr), OSTREL_FSR3_INVALID_POINTER);
  EXPECT_EQ(none.CreatePipeline(&none, OSTREL_FSR3_EFFECT_UPSCALER, 1, 0, &state), OSTREL_FSR3_INVALID_ARGUMENT);
  EXPECT_EQ(none.DestroyResource(&none, 1), OSTREL_FSR3_OK);
  EXPECT_EQ(none.GetResource(&none, 1).native, nullptr);
  // Here the interface pointer itself is null, not just the backend inside it.
  EXPECT_EQ(iface.CreateBackendContext(nullptr, &context), OSTREL_FSR3_INVALID_POINTER);
}
