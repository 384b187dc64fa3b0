// CPU cost of recording one scene frame: 180 mesh instances and 64 point
// lights (clustered) at 1920 x 1080, from Begin through Render, on the real
// backend; the command buffer is cancelled, so no GPU time is counted. Aim:
// under 1 ms. Run under an X display (xvfb-run) with the software Vulkan driver.
//
// BM_TemporalUpscale: the temporal pass of the modern flight's shipped
// settings alone (native_aa at 640 x 480: half-float colour in, sharpening
// 0.5), drawn by the software driver: the process's CPU time (the driver's
// threads included) per upscaled frame, the camera still (/0) or panning by
// part of a pixel each frame (/1, as in flight: the history is resampled
// between its texels).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_mesh.h"
#include "ostrel/scene/temporal_modes.h"
#include "ostrel/scene/temporal_upscaler.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"
#include "support/scene_fixture.h"
#include "support/scene_meshes.h"

namespace {

bool g_running = false;

void BM_RecordSceneFrame(benchmark::State& state) {
  if (!g_running) {
    state.SkipWithError("engine library did not start");
    return;
  }
  OstrelSceneDesc desc = {1920, 1080, 18, 0, 1, 0, 0, 0};
  OstrelScene* scene = OstrelScene_Create(&desc);
  vantis_test::SceneMeshSource cube = vantis_test::CubeMesh();
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  int32_t status = -1;
  OstrelSceneMesh* mesh = scene && cb ? OstrelScene_MeshCreate(cb, &cube.data, "cube", &status) : nullptr;
  if (cb) Ostrel_SubmitCommandBuffer(cb);
  if (!mesh || !OstrelScene_PrepareResources(scene, 0)) {
    state.SkipWithError("scene or mesh creation failed");
    OstrelScene_Destroy(scene);
    return;
  }
  OstrelSceneView view = vantis_test::ForwardView();
  for (auto _ : state) {
    state.PauseTiming();
    cb = Ostrel_AcquireCommandBuffer();
    state.ResumeTiming();
    OstrelScene_Begin(scene, &view);
    for (int i = 0; i < 180; ++i) {
      OstrelSceneMeshInstance instance =
          vantis_test::InstanceAt(mesh, (float)(i % 15) * 3 - 21, (float)(i / 15) * 3 - 18, 40.0f + (float)(i % 7));
      OstrelScene_AddMeshInstance(scene, &instance);
    }
    for (int i = 0; i < 64; ++i) {
      float a = (float)i * 0.7f;
      OstrelScenePointLight light = vantis_test::LightAt(std::cos(a) * 20, std::sin(a) * 15, 30.0f + (float)i, 6.0f);
      OstrelScene_AddLight(scene, &light);
    }
    if (!OstrelScene_Render(scene, cb)) state.SkipWithError(cb->failure_reason);
    state.PauseTiming();
    Ostrel_CancelCommandBuffer(cb);
    state.ResumeTiming();
  }
  OstrelSceneClusteredLightStats stats;
  OstrelScene_GetClusteredLightStats(scene, &stats);
  state.counters["clustered"] = stats.clustering_active;
  OstrelScene_Destroy(scene);
  OstrelScene_MeshDestroy(mesh);
  OstrelSceneInternal_ReleaseSharedTextures();
}

BENCHMARK(BM_RecordSceneFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

double ProcessSeconds() {
  timespec t = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void BM_TemporalUpscale(benchmark::State& state) {
  if (!g_running) {
    state.SkipWithError("engine library did not start");
    return;
  }
  using vantis_test::HalfFromFloat, vantis_test::MakeComputeInput, vantis_test::UploadWhole;
  const int kW = 640, kH = 480;
  const bool pan = state.range(0) != 0;
  // A pan of part of a pixel a frame along both axes (render pixels).
  const float kPanX = pan ? 0.37f : 0.0f, kPanY = pan ? 0.23f : 0.0f;
  OstrelTexture* color = MakeComputeInput(kW, kH, OSTREL_TEXTURE_RGBA16F, OSTREL_TEXTURE_USAGE_SAMPLED);
  OstrelTexture* depth = MakeComputeInput(kW, kH, 12, 0);   // R32F
  OstrelTexture* motion = MakeComputeInput(kW, kH, 14, 0);  // RG16F
  OstrelTextureDesc od = {};
  od.width = kW, od.height = kH, od.mip_count = 1, od.format = OSTREL_TEXTURE_RGBA16F;
  od.usage = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_COMPUTE_WRITE;
  OstrelTexture* output = Ostrel_CreateTexture(&od);
  // A corner of the output read back after each frame: the frame is drawn
  // by the time the read returns.
  OstrelRenderTargetDesc rd = {16, 16, OSTREL_TEXTURE_RGBA16F, 1, 0, "temporal benchmark readback"};
  OstrelRenderTarget* readback = Ostrel_CreateRenderTarget(&rd);
  OstrelTemporalUpscalerDesc desc = {kW, kH, kW, kH, OSTREL_TEXTURE_RGBA16F, 0, 0};
  OstrelTemporalUpscaler* upscaler = OstrelTemporalUpscaler_Create(&desc);
  if (!color || !depth || !motion || !output || !readback || !upscaler) {
    state.SkipWithError("the upscaler or its textures could not be made");
  } else {
    // Fine detail (a few pixels across) that the history must carry.
    std::vector<uint16_t> rgba((size_t)kW * kH * 4), velocity((size_t)kW * kH * 2, 0);
    std::vector<float> depths((size_t)kW * kH, 0.01f);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t i = (size_t)y * kW + x;
        const float v = 0.5f + 0.25f * std::sin((float)x * 0.9f) + 0.25f * std::sin((float)y * 1.3f + (float)x * 0.2f);
        rgba[i * 4] = HalfFromFloat(v), rgba[i * 4 + 1] = HalfFromFloat(1.0f - v);
        rgba[i * 4 + 2] = HalfFromFloat(0.5f * v), rgba[i * 4 + 3] = HalfFromFloat(1.0f);
        velocity[i * 2] = HalfFromFloat(kPanX / kW), velocity[i * 2 + 1] = HalfFromFloat(kPanY / kH);
      }
    uint64_t frame = 0;
    std::vector<uint16_t> pixels(16 * 16 * 4);
    int frames = 0;
    double cpu = 0;
    // Frame 0 (a reset) and the next two are not timed: the driver compiles
    // a pipeline's code when it first runs.
    const uint64_t kWarmUp = 3;
    for (auto _ : state) {
      const double start = ProcessSeconds();
      float jx = 0, jy = 0;
      OstrelTemporal_GetJitter(frame, kW, kW, &jx, &jy);
      OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
      // The inputs are the scene's: drawn once, before the first frame.
      bool ok = cb && (frame > 0 || (UploadWhole(cb, color, rgba.data(), (uint32_t)(rgba.size() * 2)) &&
                                     UploadWhole(cb, depth, depths.data(), (uint32_t)(depths.size() * 4)) &&
                                     UploadWhole(cb, motion, velocity.data(), (uint32_t)(velocity.size() * 2))));
      OstrelTemporalDispatch d = {};
      d.command_buffer = cb;
      d.color = color, d.depth = depth, d.motion_vectors = motion, d.output = output;
      d.render_width = kW, d.render_height = kH, d.output_width = kW, d.output_height = kH;
      d.jitter_x = jx, d.jitter_y = jy;
      d.motion_scale_x = (float)-kW, d.motion_scale_y = (float)-kH;
      d.frame_time_ms = 33.3f, d.pre_exposure = 1.0f, d.near_plane = 0.1f, d.vertical_fov = 1.0f;
      d.view_to_meters = 1.0f;
      d.sharpness = 0.5f, d.sharpening = 1;  // as shipped
      d.reset = frame == 0;
      ok = ok && OstrelTemporalUpscaler_Dispatch(upscaler, &d) == 1;
      OstrelTextureCopy copy;
      std::memset(&copy, 0, sizeof copy);
      copy.source = output, copy.destination = readback;  // sharpened: the output is ours
      copy.width = 16, copy.height = 16;
      ok = ok && Ostrel_CopyTextureCmd(cb, &copy) == 1;
      ok = cb && Ostrel_SubmitCommandBuffer(cb) == 1 && ok;
      ok = ok && Ostrel_ReadRenderTargetRawPixels(readback, pixels.data(), pixels.size() * 2, 16 * 8);
      // The sharpening pass wrote the output: opaque (half-float 1.0).
      ok = ok && pixels[3] == 0x3c00 && pixels[pixels.size() - 1] == 0x3c00;
      if (!ok) {
        state.SkipWithError("a temporal frame failed");
        break;
      }
      const double seconds = ProcessSeconds() - start;
      state.SetIterationTime(seconds);
      if (++frame > kWarmUp) cpu += seconds, ++frames;
    }
    // It measured the accumulation when the frames were upscaled with a
    // history behind them (the first resets it).
    if (!state.error_occurred() && frames < 2) state.SkipWithError("fewer than two timed temporal frames");
    state.counters["process_ms_per_frame"] = frames ? 1000.0 * cpu / frames : 0;
  }
  OstrelTemporalUpscaler_Destroy(upscaler);
  for (OstrelTexture* t : {color, depth, motion, output})
    if (t) Ostrel_DestroyTexture(t);
  if (readback) Ostrel_DestroyRenderTarget(readback);
}

BENCHMARK(BM_TemporalUpscale)->Arg(0)->Arg(1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  OstrelInitDesc desc = vantis_test::TestInitDesc(1280, 960);
  g_running = Ostrel_Init(&desc) == 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_running) Ostrel_Shutdown();
  return 0;
}
