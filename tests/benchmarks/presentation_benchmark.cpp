// One classic front-end frame: the framework's natively presented frame as
// the base layer and the software pointer as the cursor layer, through the
// compositor into a window-sized target (1280 x 960). The palette changes
// every frame, only the pixels change, or nothing changes. The CPU column is
// the main thread's time per frame. Run under an X display (xvfb-run) with
// the software Vulkan driver.
#include <benchmark/benchmark.h>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "port/input/input.h"
#include "port/legacy/startup_settings.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "support/display_stand_in.h"
#include "support/gpu_frames.h"
#include "support/input_services_stand_in.h"
#include "support/native_vga_framework.h"
#include "support/ostrel_fixture.h"

namespace {

bool g_running = false;

enum Change { kPalette, kPixels, kNothing };

KsPresentationHost FrontEndHost() {
  KsPresentationHost host = vantis_test::QuietPresentationHost();
  host.frontend_display = [] { return 1; };
  host.frontend_active = [] { return 1; };
  return host;
}

// A busy 320 x 200 picture: every palette index in use.
void FillPicture(uint8_t shift) {
  for (int16_t y = 0; y < 200; ++y)
    for (int16_t x = 0; x < 320; x += 32) NativeVgaFramework::Paint(x, y, (int16_t)(x + 32), (int16_t)(y + 1), (uint8_t)(x + y + shift));
}

void Frame(benchmark::State& state, Change change, bool compose) {
  if (!g_running) {
    state.SkipWithError("engine library did not start");
    return;
  }
  NativeVgaFramework framework;
  if (!framework.Open()) {
    state.SkipWithError("the framework did not open");
    return;
  }
  vantis_test::QuietInputRegistered input;  // the input bridge's neighbours, quiet
  KsPresentationHost host = FrontEndHost();
  KsPresentation_SetHost(&host);
  g_SoftwareCursor = 1;  // the program draws the pointer
  KsRenderSnapshot_Init();
  KsPresentation_Init();
  KsPresentation_SetPointerSuppressed(0);
  KsInput_SetPointer(100, 80);  // the game's pointer
  for (int i = 0; i < 256; ++i) NativeVgaFramework::Colour(i, (uint8_t)(i & 63), (uint8_t)((i >> 2) & 63), 20);
  FillPicture(0);
  NativeVgaFramework::Present();
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(1280, 960, OSTREL_TEXTURE_BGRA8_SRGB);
  uint8_t step = 0;
  uint32_t uploads = g_ostrelLayers.slots[0].uploads;
  for (auto _ : state) {
    ++step;
    if (change == kPalette) {
      NativeVgaFramework::Colour(step, (uint8_t)(step & 63), 0, 63);
      NativeVgaFramework::Present();
    } else if (change == kPixels) {
      NativeVgaFramework::Paint(0, (int16_t)(step % 200), 320, (int16_t)(step % 200 + 1), step);
      NativeVgaFramework::Present();
    }
    Ostrel_ClearRenderSubmissions();
    KsPresentation_EndFrame();
    KsPresentation_SubmitCursor();
    if (compose) {
      if (!Ostrel_ComposeFrameToRenderTarget(target)) state.SkipWithError(Ostrel_RenderLastError());
      SDL_WaitForGPUIdle(g_ostrelGpu.device);
    }
  }
  // Uploads of the framework frame's texture per frame: 1 when anything
  // changed, 0 when the compositor could keep what it had.
  state.counters["uploads"] =
      benchmark::Counter((double)(g_ostrelLayers.slots[0].uploads - uploads), benchmark::Counter::kAvgIterations);
  Ostrel_DestroyRenderTarget(target);
  KsPresentation_Shutdown();
  KsRenderSnapshot_Shutdown();
  KsPresentation_SetHost(nullptr);
  framework.Close();
}

void BM_FrameworkFramePaletteEveryFrame(benchmark::State& state) { Frame(state, kPalette, true); }
void BM_FrameworkFrameNewPixels(benchmark::State& state) { Frame(state, kPixels, true); }
void BM_FrameworkFrameUnchanged(benchmark::State& state) { Frame(state, kNothing, true); }
// The presentation's own work without the compositor: palette conversion and submission.
void BM_SubmitOnlyPaletteEveryFrame(benchmark::State& state) { Frame(state, kPalette, false); }
void BM_SubmitOnlyUnchanged(benchmark::State& state) { Frame(state, kNothing, false); }

BENCHMARK(BM_FrameworkFramePaletteEveryFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_FrameworkFrameNewPixels)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_FrameworkFrameUnchanged)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_SubmitOnlyPaletteEveryFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_SubmitOnlyUnchanged)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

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
