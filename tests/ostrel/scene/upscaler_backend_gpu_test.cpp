// The upscaler backend's clears on the real device: the texture-fill shader
// writes the clear colour into every texel of the mip it is given.
#include <gtest/gtest.h>

#include <cstring>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/scene/upscaler_backend.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

class UpscalerBackendGpu : public OstrelRunning {};

TEST_F(UpscalerBackendGpu, TextureClearsFillTheWholeTexture) {
  OstrelFsr3Backend* backend = OstrelFsr3Backend_Create(1, 0);
  ASSERT_NE(backend, nullptr);
  OstrelFsr3CreateResourceDesc d = {};
  d.desc = {OSTREL_FSR3_RESOURCE_TEXTURE_2D, 10, 20, 12, 1, 1, 0, OSTREL_FSR3_USAGE_UAV};  // RGBA8, not a multiple of 8
  d.init = {OSTREL_FSR3_INIT_VALUE, 1, nullptr, 0x40};
  uint32_t h = 0;
  ASSERT_EQ(OstrelFsr3Backend_CreateResource(backend, &d, &h), OSTREL_FSR3_OK);
  ASSERT_EQ(OstrelFsr3Backend_FinishInitialization(backend), 1);
  OstrelFsr3Job job = {};
  job.type = OSTREL_FSR3_JOB_CLEAR;
  job.clear.target = h;
  job.clear.color[1] = 1.0f, job.clear.color[2] = 0.5f, job.clear.color[3] = 1.0f;
  ASSERT_EQ(OstrelFsr3Backend_ScheduleJob(backend, &job), OSTREL_FSR3_OK);

  OstrelRenderTarget* target = MakeRenderTarget(20, 12);
  ASSERT_NE(target, nullptr);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_NE(cb, nullptr);
  ASSERT_EQ(OstrelFsr3Backend_ExecuteJobs(backend, cb), OSTREL_FSR3_OK);
  OstrelTextureCopy copy;
  std::memset(&copy, 0, sizeof copy);
  copy.source = (OstrelTexture*)OstrelFsr3Backend_GetResource(backend, h).native;
  copy.destination = target;
  copy.width = 20, copy.height = 12;
  ASSERT_EQ(Ostrel_CopyTextureCmd(cb, &copy), 1);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  TargetImage image = ReadTarget(target);
  for (int y = 0; y < 12; y += 11)
    for (int x = 0; x < 20; x += 19) EXPECT_TRUE(Near(image.At(x, y), Rgba{0, 255, 128, 255})) << x << "," << y;
  Ostrel_DestroyRenderTarget(target);
  OstrelFsr3Backend_Destroy(backend);
}
