// The upscaler backend's clears on the real device: the texture-fill shader
// writes the clear colour into every texel of the mip it is given, and the
// buffer-fill shader every word of the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/scene/upscaler_backend.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

class UpscalerBackendGpu : public OstrelRunning {
 protected:
  void TearDown() override {
    OstrelFsr3Backend_Destroy(backend);
    OstrelRunning::TearDown();
  }
  // A backend holding the resource, with one clear of it in `colour`
  // queued; false (with the failure reported) when any step fails.
  bool QueueClear(const OstrelFsr3CreateResourceDesc& d, const float (&colour)[4]) {
    backend = OstrelFsr3Backend_Create(1, 0);
    if (!backend || OstrelFsr3Backend_CreateResource(backend, &d, &handle) != OSTREL_FSR3_OK ||
        OstrelFsr3Backend_FinishInitialization(backend) != 1) {
      ADD_FAILURE() << "the backend or its resource could not be made";
      return false;
    }
    OstrelFsr3Job job = {};
    job.type = OSTREL_FSR3_JOB_CLEAR;
    job.clear.target = handle;
    std::memcpy(job.clear.color, colour, sizeof colour);
    return OstrelFsr3Backend_ScheduleJob(backend, &job) == OSTREL_FSR3_OK;
  }
  OstrelFsr3Backend* backend = nullptr;
  uint32_t handle = 0;
};

TEST_F(UpscalerBackendGpu, TextureClearsFillTheWholeTexture) {
  OstrelFsr3CreateResourceDesc d = {};
  d.desc = {OSTREL_FSR3_RESOURCE_TEXTURE_2D, 10, 20, 12, 1, 1, 0, OSTREL_FSR3_USAGE_UAV};  // RGBA8, not a multiple of 8
  d.init = {OSTREL_FSR3_INIT_VALUE, 1, nullptr, 0x40};
  ASSERT_TRUE(QueueClear(d, {0.0f, 1.0f, 0.5f, 1.0f}));

  OstrelRenderTarget* target = MakeRenderTarget(20, 12);
  ASSERT_NE(target, nullptr);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_NE(cb, nullptr);
  ASSERT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, cb), OSTREL_FSR3_OK);
  OstrelTextureCopy copy;
  std::memset(&copy, 0, sizeof copy);
  copy.source = (OstrelTexture*)OstrelFsr3Backend_GetResource(backend, handle).native;
  copy.destination = target;
  copy.width = 20, copy.height = 12;
  ASSERT_EQ(Ostrel_CopyTextureCmd(cb, &copy), 1);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  TargetImage image = ReadTarget(target);
  for (int y = 0; y < 12; y += 11)
    for (int x = 0; x < 20; x += 19) EXPECT_TRUE(Near(image.At(x, y), Rgba{0, 255, 128, 255})) << x << "," << y;
  Ostrel_DestroyRenderTarget(target);
}

// The buffer fill runs a word a thread, 64 to a group; a buffer of a size
// that is no multiple of a group is filled to its last word.
TEST_F(UpscalerBackendGpu, BufferClearsFillEveryWord) {
  const uint32_t kWords = 64 * 39 + 13, kBytes = kWords * 4;
  const std::vector<uint8_t> before(kBytes, 0xAB);
  OstrelFsr3CreateResourceDesc d = {};
  d.desc = {OSTREL_FSR3_RESOURCE_BUFFER, 0, kBytes, 4, 1, 1, 0, OSTREL_FSR3_USAGE_UAV};
  d.init = {OSTREL_FSR3_INIT_BUFFER, kBytes, before.data(), 0};
  // The clear writes the bit pattern of its colour's first component.
  const uint32_t kPattern = 0x3F8000C3u;
  float colour[4] = {};
  std::memcpy(&colour[0], &kPattern, 4);
  ASSERT_TRUE(QueueClear(d, colour));

  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_NE(cb, nullptr);
  ASSERT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, cb), OSTREL_FSR3_OK);
  // The buffer's words read back through a download of the whole buffer.
  SDL_GPUTransferBufferCreateInfo info = {SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD, kBytes, 0};
  SDL_GPUTransferBuffer* download = SDL_CreateGPUTransferBuffer(g_ostrelGpu.device, &info);
  ASSERT_NE(download, nullptr);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cb->command_buffer);
  ASSERT_NE(copy, nullptr);
  const SDL_GPUBufferRegion source = {((OstrelBuffer*)OstrelFsr3Backend_GetResource(backend, handle).native)->buffer,
                                      0, kBytes};
  const SDL_GPUTransferBufferLocation destination = {download, 0};
  SDL_DownloadFromGPUBuffer(copy, &source, &destination);
  SDL_EndGPUCopyPass(copy);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  ASSERT_TRUE(SDL_WaitForGPUIdle(g_ostrelGpu.device));
  const uint32_t* words = (const uint32_t*)SDL_MapGPUTransferBuffer(g_ostrelGpu.device, download, false);
  ASSERT_NE(words, nullptr);
  uint32_t wrong = 0, first_wrong = kWords;
  for (uint32_t i = 0; i < kWords; ++i)
    if (words[i] != kPattern && wrong++ == 0) first_wrong = i;
  SDL_UnmapGPUTransferBuffer(g_ostrelGpu.device, download);
  SDL_ReleaseGPUTransferBuffer(g_ostrelGpu.device, download);
  EXPECT_EQ(wrong, 0u) << "first at word " << first_wrong << " of " << kWords;
}
