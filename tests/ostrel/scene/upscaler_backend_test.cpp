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

class UpscalerBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = OstrelFsr3Backend_Create(1, 0);
    ASSERT_NE(backend, nullptr);
    pipeline.constant_count = 2;
  }
  void TearDown() override { OstrelFsr3Backend_Destroy(backend); }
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
  std::vector<uint32_t> small = {7, 8};
};

}  // namespace

TEST_F(UpscalerBackend, SixtyFifthJobIsRefusedAndAnOversizedConstantBufferWithdrawsItsJob) {
  std::vector<uint32_t> words(1025, 3);
  // 4,100 bytes: refused with invalid size, the queue as it was.
  OstrelFsr3Job big = ComputeJob(words, 4100);
  EXPECT_EQ(big.compute.constants[0].word_count, 1025u);
  EXPECT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &big), OSTREL_FSR3_INVALID_SIZE);
  EXPECT_EQ(backend->job_count, 0);
  // Exactly 4,096 bytes fit.
  OstrelFsr3Job full = ComputeJob(words, 4096);
  ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &full), OSTREL_FSR3_OK);
  // A compute job whose pipeline uses a slot without data is withdrawn too.
  OstrelFsr3Job empty = full;
  empty.compute.constants[1].data = nullptr;
  EXPECT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &empty), OSTREL_FSR3_INVALID_SIZE);
  EXPECT_EQ(backend->job_count, 1);

  OstrelFsr3Job clear = {};
  clear.type = OSTREL_FSR3_JOB_CLEAR;
  clear.clear.target = 5;
  for (int i = 1; i < OSTREL_FSR3_MAX_JOBS; ++i)
    ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &clear), OSTREL_FSR3_OK);
  EXPECT_EQ(backend->job_count, 64);
  EXPECT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &clear), OSTREL_FSR3_OUT_OF_MEMORY);
  EXPECT_EQ(backend->job_count, 64);
}

TEST_F(UpscalerBackend, ConstantDataIsCopiedWhenScheduled) {
  std::vector<uint32_t> words = {1, 2, 3};
  OstrelFsr3Job job = ComputeJob(words, 9);  // 9 bytes: three words
  EXPECT_EQ(job.compute.constants[0].word_count, 3u);
  ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &job), OSTREL_FSR3_OK);
  words[0] = 99, small[1] = 99;  // the upscaler reuses its buffers
  const OstrelFsr3ComputeJob& queued = backend->jobs[0].job.compute;
  EXPECT_EQ(queued.constants[0].data, backend->jobs[0].constants[0]) << "redirected to the slot's copy";
  EXPECT_EQ(queued.constants[0].data[0], 1u);
  EXPECT_EQ(queued.constants[1].data[1], 8u);
  EXPECT_EQ(queued.constants[0].word_count, 3u);

  OstrelFsr3ConstantBuffer cb = {};
  EXPECT_EQ(OstrelFsr3Backend_StageConstants(backend, nullptr, 4, &cb), OSTREL_FSR3_INVALID_POINTER);
  EXPECT_EQ(OstrelFsr3Backend_StageConstants(backend, words.data(), 0, &cb), OSTREL_FSR3_INVALID_POINTER);
  EXPECT_EQ(OstrelFsr3Backend_StageConstants(backend, words.data(), 4, nullptr), OSTREL_FSR3_INVALID_POINTER);
  EXPECT_EQ(OstrelFsr3Backend_ScheduleJob(nullptr, &job), OSTREL_FSR3_INVALID_POINTER);
}

TEST_F(UpscalerBackend, ProfileAccessorsAndTheirNullAnswers) {
  EXPECT_EQ(OSTREL_FSR3_SDK_VERSION, 4198404u);
  EXPECT_EQ(OstrelFsr3Backend_ProfileCount(), 4);
  EXPECT_STREQ(OstrelFsr3Backend_ProfileName(backend), "fp32_wave_lut");
  EXPECT_STREQ(OstrelFsr3Backend_ProfileName(nullptr), "unavailable");
  EXPECT_EQ(OstrelFsr3Backend_UsesDirectHistory(backend), 0);
  EXPECT_EQ(OstrelFsr3Backend_UsesDirectHistory(nullptr), 0);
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
  EXPECT_EQ(OstrelFsr3Backend_Create(4, 0), nullptr);
  EXPECT_EQ(OstrelFsr3Backend_Create(-1, 0), nullptr);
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
  EXPECT_EQ(OstrelFsr3Pipelines_Create(&direct->pipelines, OSTREL_FSR3_EFFECT_UPSCALER, 6, bits, &state),
            OSTREL_FSR3_INVALID_ARGUMENT);
  EXPECT_STREQ(OstrelFsr3Backend_LastFailedPipeline(direct),
               "fsr3_accumulate_direct_history_fp16_lut.comp (duplicate)");
  OstrelFsr3Backend_Destroy(direct);
  EXPECT_EQ(gpu.Live(), 0u);
  OstrelFsr3Backend_Destroy(nullptr);
}

TEST_F(UpscalerBackend, FallbackReasonsJoinWithinTheirBytesAndStopPast510Characters) {
  EXPECT_STREQ(OstrelFsr3Backend_FallbackReason(nullptr), "FSR backend unavailable");
  EXPECT_STREQ(OstrelFsr3Backend_FallbackReason(backend), "");
  OstrelFsr3Backend_AppendFallbackReason(backend, "fp16_wave_lut failed at a.comp (0x8000000d)");
  OstrelFsr3Backend_AppendFallbackReason(backend, "");
  OstrelFsr3Backend_AppendFallbackReason(backend, nullptr);
  OstrelFsr3Backend_AppendFallbackReason(backend, "b");
  EXPECT_STREQ(OstrelFsr3Backend_FallbackReason(backend), "fp16_wave_lut failed at a.comp (0x8000000d); b");
  // A long text is cut at the 512-byte end; past 510 characters nothing more goes in.
  const std::string long_text(600, 'x');
  OstrelFsr3Backend_AppendFallbackReason(backend, long_text.c_str());
  EXPECT_EQ(std::strlen(OstrelFsr3Backend_FallbackReason(backend)), 511u);
  OstrelFsr3Backend_AppendFallbackReason(backend, "c");
  EXPECT_EQ(std::strlen(OstrelFsr3Backend_FallbackReason(backend)), 511u);
  EXPECT_EQ(OstrelFsr3Backend_FallbackReason(backend)[510], 'x');
  // At exactly 510 characters a further entry still starts.
  std::memset(backend->fallback_reason, 'y', 510);
  backend->fallback_reason[510] = 0;
  OstrelFsr3Backend_AppendFallbackReason(backend, "z");
  EXPECT_EQ(std::strlen(OstrelFsr3Backend_FallbackReason(backend)), 511u);
  EXPECT_EQ(OstrelFsr3Backend_FallbackReason(backend)[510], ';');
}
