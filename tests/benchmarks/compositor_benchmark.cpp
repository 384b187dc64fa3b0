// Compositor cost per frame for one 640 x 480 CPU layer (the classic frame):
// the pixel upload, the compositor draw and, for the present variants, the
// swapchain. Run under an X display (xvfb-run) with the software Vulkan driver.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

namespace {

// One running engine library for the whole run, as in the program.
bool g_running = false;

vantis_test::PixelFrame ClassicFrame() {
  vantis_test::PixelFrame frame(OSTREL_PIXEL_INDEX8, 640, 480);
  for (int i = 0; i < 256; ++i) frame.SetPaletteEntry(i, vantis_test::Rgba{(uint8_t)i, (uint8_t)(255 - i), 64, 255});
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) frame.Set(x, y, (uint32_t)((x ^ y) & 0xff));
  return frame;
}

// Compose into a window-sized render target and wait for the GPU: the whole
// cost of one frame without the display's pacing.
void ComposeToTarget(benchmark::State& state, bool changing) {
  if (!g_running) {
    state.SkipWithError("engine library did not start");
    return;
  }
  vantis_test::PixelFrame frame = ClassicFrame();
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(1280, 960, OSTREL_TEXTURE_BGRA8_SRGB);
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 640, 480);
  for (auto _ : state) {
    Ostrel_ClearRenderSubmissions();
    if (changing) layer.content_generation++;
    Ostrel_SubmitPixelLayer(&layer);
    if (!Ostrel_ComposeFrameToRenderTarget(target)) state.SkipWithError(Ostrel_RenderLastError());
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
  }
  Ostrel_DestroyRenderTarget(target);
}

// The real frame: presentation-slot wait, upload, compose and present.
void PresentFrames(benchmark::State& state, bool changing) {
  if (!g_running) {
    state.SkipWithError("engine library did not start");
    return;
  }
  vantis_test::PixelFrame frame = ClassicFrame();
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 640, 480);
  for (auto _ : state) {
    Ostrel_BeginFrame();
    if (changing) layer.content_generation++;
    Ostrel_SubmitPixelLayer(&layer);
    if (!Ostrel_Present()) state.SkipWithError(Ostrel_RenderLastError());
  }
  SDL_WaitForGPUIdle(g_ostrelGpu.device);
}

void BM_ComposeChangingCpuLayer(benchmark::State& state) { ComposeToTarget(state, true); }
void BM_ComposeUnchangedCpuLayer(benchmark::State& state) { ComposeToTarget(state, false); }
void BM_PresentChangingCpuLayer(benchmark::State& state) { PresentFrames(state, true); }

BENCHMARK(BM_ComposeChangingCpuLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ComposeUnchangedCpuLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PresentChangingCpuLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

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
