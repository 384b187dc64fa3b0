// CPU cost of recording one scene frame: 180 mesh instances and 64 point
// lights (clustered) at 1920 x 1080, from Begin through Render, on the real
// backend; the command buffer is cancelled, so no GPU time is counted. Aim:
// under 1 ms. Run under an X display (xvfb-run) with the software Vulkan driver.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_mesh.h"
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
