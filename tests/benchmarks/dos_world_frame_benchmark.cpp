// One whole DOS flight picture (the world frame): the camera, the sky's
// stars, 30 craft of the shared cube model (six faces, 200 units a side) in
// a 6 x 5 block ahead of the eye at depths of 2,500 to 6,600, each turning a
// little every frame, drawn into the edge stream, swept into the 320 x 190
// view and the stars put over it. The CPU column is the time of one frame;
// aim under 2 ms. Needs no display.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_renderer.h"
#include "dos_workspace.h"
#include "game98/render/render_scene.h"
#include "game98/world/flightobj.h"
#include "port/world/flight_world.h"
#include "support/dos_shape.h"

namespace {

constexpr uint32_t kSlot = 40;
constexpr int kCraft = 30;

void BM_DosWorldFrame(benchmark::State& state) {
  Dos94Assets_Select(0);
  // The picture asks the flight's world for the view it is about to draw;
  // the workspace has set the eye already.
  KsFlightWorld world = {};
  world.calc_view = [](int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, KsFlightObject*) {};
  KsFlightWorld_Install(&world);
  vantis_test::DosWorkspace workspace;
  Dos94DisplayWorkspace& w = workspace.ws();
  w.active = 1;
  g_flightVpMaxX = 319, g_flightVpMaxY = 189;
  w.backgroundBytes = 320 * 190;
  std::memset(w.background, 247, w.backgroundBytes);
  workspace.Look(0, 0, 0);
  std::memset(g_objectTable, 0, sizeof g_objectTable);
  std::memset(g_missionObjects, 0, sizeof g_missionObjects);
  vantis_test::SetPlainWorldFrame(0xFFFF);
  vantis_test::DosMeshSpec cube = vantis_test::DosCubeMesh(100);
  for (size_t i = 0; i < cube.faces.size(); ++i) cube.faces[i].colour = static_cast<uint8_t>(10 + i);
  if (!vantis_test::InstallDosModel(
          kSlot, "CPLX",
          vantis_test::DosPolygonModel(false, {{0, 0, 0, 0, 0, 0, 0, 0}},
                                       {vantis_test::DosLodTable({{DOS94_LOD_LAST, vantis_test::DosMeshBytes(cube)}})}))) {
    state.SkipWithError("the cube model does not decode");
    return;
  }
  static const uint16_t kMesh[] = {0};
  Dos94ComponentState row = {};
  row.script = kMesh;
  row.length = 1;
  Dos94ModelSlot* m = Dos94Assets_Model(kSlot);
  m->components = &row;
  m->componentStates = m->damageableComponents = 1;
  m->size = 400;
  static KsCraftState craft[kCraft];
  for (int i = 0; i < kCraft; ++i) {
    KsFlightObject& o = g_objectTable[i];
    o.type = kSlot;
    o.genus = 0;
    o.x = (i % 6 - 3) * 500 + 250;
    o.y = 2500 + 1000 * (i / 6) + 37 * i;
    o.z = (i / 6 - 2) * 300;
    o.heading = static_cast<uint16_t>(i * 2000);
    o.pitch = static_cast<uint16_t>(i * 900);
    o.state = &craft[i];
  }
  for (auto _ : state) {
    for (int i = 0; i < kCraft; ++i) g_objectTable[i].heading = static_cast<uint16_t>(g_objectTable[i].heading + 300);
    Dos94_Ks_updatescreen();
    benchmark::DoNotOptimize(w.frame[320 * 95 + 160]);
  }
  state.counters["events"] = w.raster.control.eventsUsed;
  state.counters["objects"] = w.raster.control.nextObjectId - 1;
  std::memset(g_objectTable, 0, sizeof g_objectTable);
  m->components = nullptr;
  Dos94Assets_ReleaseModels();
  KsFlightWorld_Install(nullptr);
}
BENCHMARK(BM_DosWorldFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
