// One flight picture in display mode 511: 30 built, textured craft, ten each
// at depths 300, 3,000 and 30,000, drawn from the picture's start (the
// frame's clear, the pools' reset) through the model walk, projection,
// lighting, clipping, the batches, the texture cache and the execute
// buffers to the emulated device's last submitted command buffer. Each craft
// is a lathed hull of two levels of detail (288 quads near, 72 far) and two
// box wings, textured with a chained 64 x 64 texture whose palette has
// colour-keyed entries. The display is the flight display over the
// emulation, brought up for mode 511 as the program does. The CPU column is
// the main thread's time per picture; the wait for the GPU after each
// picture costs the main thread next to nothing. BM_Mode511Picture makes
// each batch a scene of its own, as on every device but the deferred one;
// BM_Mode511PictureOneScene makes the whole picture one scene, as the
// deferred device does (the "powervr.txt" switch), which shows what the
// emulated device's scene per batch (a render pass and a command buffer
// each) costs. The craft are the shared craft scene (tests/support/
// craft_scene.h); before timing, each craft is drawn alone and must reach
// the device with its hull, or the benchmark fails (pools sized below the
// hull's vertex count drop the hull and leave the wings alone).
// Run under an X display (xvfb-run) with the software Vulkan driver.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "game98/maths/transfm2.h"
#include "game98/opt/ks_opt.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/opt/opt_model_texture.h"
#include "game98/render/model_texture.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/render_texture.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_execute.h"
#include "game98/render/std3d_texture.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "port/legacy/d3d.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/services/legacy_services.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "support/craft_scene.h"
#include "support/hardware_display.h"
#include "support/opt_writer.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

constexpr int kCraft = 30;

std::unique_ptr<CraftScene> g_scene;

// Counts what reaches the device of one picture.
DeviceCounts g_counts;

bool OpenDisplay() {
  if (!vantis_test::OpenHardwareFlightDisplay(640, 480)) return false;
  CountDeviceExecutes(&g_counts);
  return true;
}

bool Build() {
  if (!OpenDisplay()) return false;
  // The models load as the program loads them under Direct3D: the key
  // palette of the hardware path is filtered at high texture quality.
  static const OptModelRendererLinks kModels = RenderScene_ModelLoaderLinks();
  OptModel_BindRenderer(&kModels);
  g_modelTextureQuality = 2;
  g_scene = std::make_unique<CraftScene>(kCraft);
  return g_scene->ok();
}

// The whole picture, or (with `only` set) one craft of it alone.
void Picture(int only = -1) {
  RenderScene_ClearFrameBuffers();
  g_scene->Queue(only);
  RenderScene_FlushGeometry();
  RenderScene_UnlockBuffers();
}

// The picture is what the name says when every craft reaches the device
// with its hull: a near craft shows about half of its 576 fine triangles,
// a far one about half of its 144 coarse ones, and the two wings alone
// give at most 24 (a hull left out, as when the pools were sized below
// the hull's vertex count, fails here). Returns the first craft short of
// that, or -1.
int CraftShortOfItsHull() {
  for (int i = 0; i < kCraft; ++i) {
    g_counts = {};
    Picture(i);
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
    const int64_t least = i < 10 ? 200 : 50;
    if (g_counts.triangles < least) {
      fprintf(stderr, "craft %d reached the device with %lld triangles, fewer than %lld\n", i, (long long)g_counts.triangles,
              (long long)least);
      return i;
    }
  }
  return -1;
}

void Run(benchmark::State& state, int32_t deferred) {
  g_isPowerVr = deferred;
  if (!g_scene || !g_scene->ok()) {
    state.SkipWithError("the display or the scene could not be built");
    return;
  }
  Picture();  // the textures are uploaded once, as in a flight
  SDL_WaitForGPUIdle(g_ostrelGpu.device);
  if (CraftShortOfItsHull() >= 0) {
    state.SkipWithError("the picture does not hold the 30 craft its name says");
    return;
  }
  for (auto _ : state) {
    g_counts = {};
    Picture();
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
  }
  state.counters["batches"] = (double)g_counts.executes;
  state.counters["triangles"] = (double)g_counts.triangles;
  state.counters["textures"] = (double)g_texCacheCount;
  if (Ostrel_FatalErrorRequested()) state.SkipWithError("the renderer raised a fatal error");
  g_isPowerVr = 0;
}

void BM_Mode511Picture(benchmark::State& state) { Run(state, 0); }
void BM_Mode511PictureOneScene(benchmark::State& state) { Run(state, 1); }

BENCHMARK(BM_Mode511Picture)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Mode511PictureOneScene)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  OstrelInitDesc desc = TestInitDesc(1280, 960);
  const bool running = Ostrel_Init(&desc) == 1;
  if (running && !Build()) g_scene.reset();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (running) {
    g_scene.reset();
    vantis_test::CloseHardwareFlightDisplay();
    Ostrel_Shutdown();
  }
  return 0;
}
