// One whole flight picture in display mode 273 (640 x 480, 16-bit): the
// built craft scene of 30 craft (tests/support/craft_scene.h) drawn through
// the model walk, culling, the software rasteriser's projection, edges and
// span merge, then the face pass into the locked surface of the emulated
// display. BM_Picture is the whole picture; BM_QueueAndMerge stops before
// the face pass, so the difference is the face pass's share (textured
// spans, light samples and the shade dither). The CPU column is the time
// per picture. Needs no display.
#include <benchmark/benchmark.h>

#include <memory>

#include "game98/render/render_scene.h"
#include "game98/render/sw3d_setup.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/world/flight_display.h"
#include "port/session/startup.h"
#include "support/craft_scene.h"
#include "support/raster_scene.h"

using namespace vantis_test;

namespace {

std::unique_ptr<FrameSurface> g_frame;
std::unique_ptr<CraftScene> g_scene;

void Run(benchmark::State& state, bool face_pass) {
  if (!g_scene || !g_scene->ok()) {
    state.SkipWithError("the scene could not be built");
    return;
  }
  int64_t faces = 0, spans = 0;
  for (auto _ : state) {
    g_scene->Queue();
    if (face_pass) sw3d_DrawVisibleFacesToSurface();
    faces = g_visFaceCount;
    spans = g_pSceneSpanDataCur - g_sceneSpanDataBase;
    RenderScene_UnlockBuffers();
  }
  state.counters["visible_faces"] = (double)faces;
  state.counters["spans"] = (double)spans;
}

void BM_Picture(benchmark::State& state) { Run(state, true); }
void BM_QueueAndMerge(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_Picture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueAndMerge)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
  g_useHardware3D = 0;
  g_frame = std::make_unique<FrameSurface>(640, 480, 2);
  g_scene = std::make_unique<CraftScene>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_scene.reset();
  g_frame.reset();
  return 0;
}
