// One DOS flight frame through the sweep and the span output: 30 shapes of
// 102 faces each (a 6 x 17 grid of faces, 30 x 25 pixels, a quarter shaded) entered
// into the edge stream once, then swept into the 320 x 190 view again and
// again. Every other frame moves nothing, so the span run ring finds the
// flat runs unchanged, as a static scene does. The CPU column is the time of
// one frame's sweep and span output. Needs no display.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_spans.h"
#include "dos94/flight/dos94_sweep.h"
#include "game98/render/render_scene.h"

namespace {

void BuildScene(Dos94RasterRegions* r) {
  Dos94_XTRANS2_initxtrans();
  for (int shape = 0; shape < 30; ++shape) {
    const uint16_t id = r->control.nextObjectId++;
    Dos94RasterObject* o = &r->objects[id];
    std::memset(o, 0, sizeof *o);
    const int16_t depth = static_cast<int16_t>(10 + 3 * ((shape * 7) % 30));
    const int16_t box[6] = {-10, -10, depth, 10, 10, static_cast<int16_t>(depth + 2)};
    std::memcpy(o->box, box, sizeof box);
    o->drawTag = static_cast<uint16_t>(0x5000 + shape);
    o->faceCount = 102;
    r->objectTable[id] = o;
    const int left = (shape % 5) * 60 + (shape / 5) * 3, top = (shape / 5) * 25;
    for (int band = 0; band < 17; ++band)
      for (int column = 0; column <= 6; ++column) {
        const uint8_t slot = static_cast<uint8_t>(band * 7 + column + 1);
        const uint8_t face = static_cast<uint8_t>(band * 6 + column + 1);
        o->edges[slot] = {column < 6 ? face : uint8_t{0}, column > 0 ? static_cast<uint8_t>(face - 1) : uint8_t{0}, 0};
        if (column < 6) {
          o->colour[face] = static_cast<uint8_t>(64 + (band + column) % 60);
          o->gouraud[face] = (band + column) % 4 == 0 ? 1 : 0;
          if (o->gouraud[face]) o->colour[face] = static_cast<uint8_t>(1 + (band + column) % 39);
        }
      }
    for (int row = 0; row < 25; ++row) {
      const int band = row * 17 / 25;
      for (int column = 0; column <= 6; ++column) {
        const uint8_t slot = static_cast<uint8_t>(band * 7 + column + 1);
        Dos94_TRACE2_enterevent(static_cast<uint16_t>(top + row), static_cast<uint16_t>(id << 8 | slot),
                                static_cast<uint16_t>(left + column * 5 + row / 4), static_cast<uint8_t>(column * 6));
      }
    }
  }
}

void BM_SweepAndSpans(benchmark::State& state) {
  auto* w = static_cast<Dos94DisplayWorkspace*>(std::calloc(1, sizeof(Dos94DisplayWorkspace)));
  Dos94_display = w;
  Dos94Assets_Select(0);
  g_flightVpWidth = 320, g_flightVpHeight = 190, g_flightVpBaseOffset = 0;
  w->evenWidth = 320;
  for (uint32_t r = 0; r < 190; ++r) {
    w->cockpitMask[3 * r] = 1;
    w->cockpitMask[3 * r + 1] = 0;
    w->cockpitMask[3 * r + 2] = 64;
  }
  Dos94Raster_Init(w);
  Dos94_xtrans2_clearruntable();
  BuildScene(&w->raster);
  if (w->raster.control.overflow) state.SkipWithError("the scene does not fit the edge stream");
  state.counters["events"] = w->raster.control.eventsUsed;
  for (auto _ : state) {
    Dos94_XTRANS2_drawxtrans();
    benchmark::DoNotOptimize(w->frame[5000]);
  }
  Dos94_display = nullptr;
  std::free(w);
}
BENCHMARK(BM_SweepAndSpans)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
