// The front half of one flight picture in display mode 273: the built craft
// scene of 30 craft (tests/support/craft_scene.h) walked and queued once,
// with a cockpit mask seeding the span buffer; then each picture culls the
// queued face lists anew. BM_Cull stops where the rasteriser begins;
// BM_CullAndProject also projects and lights the visible faces' vertices
// (the Direct3D path's projection standing in for the rasteriser's twin,
// which does the same steps). The CPU column is the time per picture.
// Needs no display.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game98/render/render_scene.h"
#include "game98/render/render_scene_project.h"
#include "port/present/display.h"
#include "port/session/startup.h"
#include "support/craft_scene.h"

using namespace vantis_test;

namespace {

std::unique_ptr<CraftScene> g_scene;

void Run(benchmark::State& state, bool project) {
  if (!g_scene || !g_scene->ok()) {
    state.SkipWithError("the scene could not be built");
    return;
  }
  // The face lists the model walk queues, as they were handed on.
  g_scene->Queue();
  const std::vector<SceneMesh> queued(g_meshQueue, g_meshQueue + g_meshQueueIndex);
  RenderScene_UnlockBuffers();
  int64_t visible = 0;
  for (auto _ : state) {
    RenderScene_Initialize(1);
    for (const SceneMesh& list : queued) {
      SceneMesh mesh = list;
      g_projVertCount = 0;
      if (RenderScene_CullMeshFacesFromView(&mesh) > 0 && project) RenderScene_ProjectMeshVertices(&mesh);
    }
    visible = g_visFaceCount;
    RenderScene_UnlockBuffers();
  }
  state.counters["visible_faces"] = (double)visible;
  state.counters["meshes"] = (double)queued.size();
  // The picture is the 30 craft the name says: each queues its hull and two
  // wings, and the hulls face the eye with about half their faces (a near
  // hull 288 quads, a far one 72; the wings alone give 360 at most).
  if (queued.size() != 90 || visible < 1500) state.SkipWithError("the picture does not hold the 30 craft of the scene");
}

void BM_Cull(benchmark::State& state) { Run(state, false); }
void BM_CullAndProject(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_Cull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullAndProject)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  g_flightBytesPerPixel = 2;
  g_surfacePitch = 1280;
  g_useHardware3D = 0;
  g_scene = std::make_unique<CraftScene>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_scene.reset();
  return 0;
}
