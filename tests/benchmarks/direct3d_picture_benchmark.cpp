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
// each) costs. Run under an X display (xvfb-run) with the software Vulkan
// driver.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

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
constexpr uint8_t kType = 1;

struct Scene {
  bool ready = false;
  uint16_t models[MODEL_MESH_TYPES] = {};
  KsModelTypeInfo rows[MODEL_MESH_TYPES] = {};
  ModelMeshTypes types = {};
  int32_t rotations[kCraft][9];
  KsCraftState craft[kCraft] = {};
};
Scene g_scene;

// Counts what reaches the device of one picture.
int64_t g_batches = 0, g_triangles = 0;

bool OpenDisplay() {
  if (!vantis_test::OpenHardwareFlightDisplay(640, 480)) return false;
  static const RenderSceneDirect3DLinks kLinks = [] {
    RenderSceneDirect3DLinks l = vantis_test::Direct3DLayerLinks();
    l.add_vertices = [](const D3DTLVERTEX* v, int32_t count) {
      ++g_batches;
      return std3D_AddVertices(v, count);
    };
    l.add_triangles = [](const Std3DTriangle* t, int32_t count) {
      g_triangles += count;
      return std3D_AddTriangles(t, count);
    };
    return l;
  }();
  RenderScene_BindDirect3D(&kLinks);
  return true;
}

bool Build() {
  if (!OpenDisplay()) return false;
  // The models load as the program loads them under Direct3D: the key
  // palette of the hardware path is filtered at high texture quality.
  static const OptModelRendererLinks kModels = [] {
    OptModelRendererLinks l = {};
    l.raise_capacities = RenderScene_RaiseCapacities;
    l.filter_hardware_palette = ModelTexture_FilterHardwarePalette;
    l.build_paletted_shade_table = ModelTexture_BuildPalettedShadeTable;
    return l;
  }();
  OptModel_BindRenderer(&kModels);
  g_modelTextureQuality = 2;
  const OptModelSpec spec = CraftModelSpec();
  std::vector<uint8_t> file = OptWriteOptimized(spec);
  int version = 0;
  uint32_t size = 0;
  uint16_t source = KsOpt_ReadMemory(file.data(), file.size(), "craft.opt", &version, &size);
  if (!source) return false;
  uint16_t runtime = OptModel_CreateRuntimeHandle(source);
  if (!runtime) return false;
  g_scene.models[kType] = runtime;
  g_scene.rows[kType].marks = 0x40;
  g_scene.types = {g_scene.models, g_scene.rows};
  ModelMesh_BindTypes(&g_scene.types);

  RenderScene_RaiseCapacities(600, 320);
  RenderScene_AllocateBuffers();
  SetFlightViewport(640, 480, 0, 0);
  g_camMatR0_X = g_camMatR1_Y = g_camMatR2_Z = 32767;
  g_objectLightDirectionX = 18918, g_objectLightDirectionY = -18918, g_objectLightDirectionZ = 18918;
  for (int i = 0; i < kCraft; ++i) {
    KsFlightObject& o = g_objectTable[i];
    o = {};
    o.type = kType;
    o.genus = 0;
    o.state = &g_scene.craft[i];
    const int32_t depth = i < 10 ? 300 : i < 20 ? 3000 : 30000;
    o.x = (i % 5 - 2) * depth / 4;
    o.y = (i % 3 - 1) * depth / 6;
    o.z = depth;
    double a = 0.7 * i, b = 0.3 * i;
    double m[9] = {std::cos(a), 0, -std::sin(a), std::sin(a) * std::sin(b), std::cos(b), std::cos(a) * std::sin(b),
                   std::sin(a) * std::cos(b), -std::sin(b), std::cos(a) * std::cos(b)};
    for (int k = 0; k < 9; ++k) g_scene.rotations[i][k] = (int32_t)std::lround(m[k] * 32767.0);
  }
  return true;
}

void Picture() {
  RenderScene_ClearFrameBuffers();
  RenderScene_Initialize(1);
  for (int i = 0; i < kCraft; ++i) {
    const int32_t* m = g_scene.rotations[i];
    g_objViewMat_R0_X = m[0], g_objViewMat_R0_Y = m[1], g_objViewMat_R0_Z = m[2];
    g_objViewMat_R1_X = m[3], g_objViewMat_R1_Y = m[4], g_objViewMat_R1_Z = m[5];
    g_objViewMat_R2_X = m[6], g_objViewMat_R2_Y = m[7], g_objViewMat_R2_Z = m[8];
    g_objectViewZ = g_objectTable[i].z;
    RenderScene_DrawObjectModel(&g_objectTable[i]);
  }
  RenderScene_FlushGeometry();
  RenderScene_UnlockBuffers();
}

void Run(benchmark::State& state, int32_t deferred) {
  g_isPowerVr = deferred;
  if (!g_scene.ready) {
    state.SkipWithError("the display or the scene could not be built");
    return;
  }
  Picture();  // the textures are uploaded once, as in a flight
  SDL_WaitForGPUIdle(g_ostrelGpu.device);
  for (auto _ : state) {
    g_batches = g_triangles = 0;
    Picture();
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
  }
  state.counters["batches"] = (double)g_batches;
  state.counters["triangles"] = (double)g_triangles;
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
  g_scene.ready = running && Build();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (running) {
    RenderScene_FreeBuffers();
    vantis_test::CloseHardwareFlightDisplay();
    Ostrel_Shutdown();
  }
  return 0;
}
