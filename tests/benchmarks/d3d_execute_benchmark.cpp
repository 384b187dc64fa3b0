// One Direct3D scene of the 1998 flight's size: an execute buffer of 2,000
// small triangles in 50 runs of equal state (the texture and the depth
// function change between runs), drawn into a 640 x 480 render surface.
// BM_Scene is the whole scene (BeginScene, Execute, EndScene with its upload,
// render pass and submission, then a wait for the GPU); BM_RecordOnly is the
// translation of the buffer into the batch alone. The CPU column is the main
// thread's time per scene. Run under an X display (xvfb-run) with the
// software Vulkan driver.
#include <benchmark/benchmark.h>

#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "port/legacy/d3d_fixture.h"
#include "support/ostrel_fixture.h"

namespace {

bool g_running = false;

constexpr int kTriangles = 2000;
constexpr int kRuns = 50;

// The scene's execute buffer: per run a state record, then its triangles,
// each of its own three vertices, in one triangle instruction.
d3d_test::ExecuteBufferWriter SceneBuffer(D3DTEXTUREHANDLE a, D3DTEXTUREHANDLE b) {
  d3d_test::ExecuteBufferWriter writer;
  for (int i = 0; i < kTriangles; ++i) {
    float x = (float)(i * 7 % 620), y = (float)(i * 13 % 460);
    writer.Vertex(x, y, 0.5f, 0xFFFFFFFF, 0, 0);
    writer.Vertex(x + 12, y, 0.5f, 0xFF808080, 1, 0);
    writer.Vertex(x, y + 12, 0.5f, 0xFF404040, 0, 1);
  }
  for (int run = 0; run < kRuns; ++run) {
    writer.States({{D3DRENDERSTATE_TEXTUREHANDLE, run % 2 ? a : b},
                   {D3DRENDERSTATE_ZFUNC, run % 3 ? (DWORD)D3DCMP_LESSEQUAL : (DWORD)D3DCMP_ALWAYS},
                   {D3DRENDERSTATE_ZWRITEENABLE, 1}});
    std::vector<std::array<WORD, 3>> triangles;
    for (int t = run * (kTriangles / kRuns); t < (run + 1) * (kTriangles / kRuns); ++t)
      triangles.push_back({(WORD)(3 * t), (WORD)(3 * t + 1), (WORD)(3 * t + 2)});
    writer.TriangleList(triangles);
  }
  writer.Exit();
  return writer;
}

D3DTexture* Texture(DDDevice* ddraw, D3DDevice* device, D3DTEXTUREHANDLE* handle) {
  D3DTexture* texture = d3d_test::MakeTexture(ddraw, 64, 64, d3d_test::Format16(0xF800, 0x07E0, 0x001F, 0),
                                              [](DWORD x, DWORD y) { return (uint16_t)(x * 977 + y * 131); });
  texture->lpVtbl->GetHandle(texture, device, handle);
  texture->lpVtbl->Load(texture, texture);
  return texture;
}

void Scene(benchmark::State& state, bool draw) {
  if (!g_running) {
    state.SkipWithError("engine library did not start");
    return;
  }
  d3d_test::Scene scene;
  scene.Open(640, 480);
  D3DTEXTUREHANDLE a = 0, b = 0;
  D3DTexture* first = Texture(scene.ddraw, scene.device, &a);
  D3DTexture* second = Texture(scene.ddraw, scene.device, &b);
  D3DExecBuf* buffer = SceneBuffer(a, b).Make(scene.device);
  D3DDevice* device = scene.device;
  if (!draw) device->lpVtbl->BeginScene(device);
  for (auto _ : state) {
    if (draw) {
      device->lpVtbl->BeginScene(device);
      if (device->lpVtbl->Execute(device, buffer, scene.viewport, 0) != S_OK) state.SkipWithError("Execute failed");
      if (device->lpVtbl->EndScene(device) != S_OK) state.SkipWithError("EndScene failed");
      SDL_WaitForGPUIdle(g_ostrelGpu.device);
    } else {
      if (!D3DCompat_ExecuteBuffer(device, buffer)) state.SkipWithError("recording failed");
      device->batch.vertex_count = device->batch.index_count = device->batch.draw_count = 0;
    }
  }
  if (!draw) device->lpVtbl->EndScene(device);
  state.counters["draws"] = (double)kRuns;
  buffer->lpVtbl->Release(buffer);
  first->lpVtbl->Release(first);
  second->lpVtbl->Release(second);
  scene.Close();
  OstrelDx5_Shutdown();
}

void BM_Scene(benchmark::State& state) { Scene(state, true); }
void BM_RecordOnly(benchmark::State& state) { Scene(state, false); }

BENCHMARK(BM_Scene)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_RecordOnly)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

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
