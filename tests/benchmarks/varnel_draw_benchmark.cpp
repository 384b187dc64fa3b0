// Front-end drawing cost: one full 640x480 frame (erase, then a dozen
// overlapping actors of every drawing path: plain, runs, clipped at the
// screen edges, mirrored, scaled, single-colour, animated) with the dirty
// rectangles collected, per iteration.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/varnel_images.h"
#include "varnel/xactanim.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xdirty.h"
#include "varnel/xmemhdl.h"
#include "varnel/xview.h"

namespace {

// A w x h image of horizontal bands with holes: runs of repeated bytes and
// literal stretches, the way painted artwork compresses.
std::vector<uint8_t> Artwork(int w, int h, int seed, bool runs) {
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      int hole = (x + 3 * y + seed) % 97 < 9;
      int band = ((y / 6 + seed) % 10);
      int texture = (x * 7 + y * 3 + seed) % 16;
      row += hole ? '.' : (char)('0' + ((x / 12) % 2 ? band : texture % 10));
    }
    rows.push_back(row);
  }
  return vantis_test::DeltFromPicture(0, 0, rows, runs);
}

VarnelHandle Handle(const std::vector<uint8_t>& bytes) {
  return xmemhdl_Data_To_Handle(bytes.data(), (uint32_t)bytes.size());
}

}  // namespace

static void DrawDozenActorFrame(benchmark::State& state) {
  if (!xcanvas_Create_Canvas_Module() || !xdirty_Create_Dirty_List_Module(64)) {
    state.SkipWithError("the canvas did not start");
    return;
  }
  VarnelRect screen;
  xrect_Set_Rect(&screen, 0, 0, 640, 480);
  xdirty_Dirty_Master_Rect(&screen);
  xdirty_Set_Dirty_Merge();
  xview_Create_View_Module();
  xactor_Create_Actor_Module();
  xactdelt_Create_Delta_Actor_Module();
  xactanim_Create_Anim_Actor_Module();

  std::vector<VarnelHandle> images;
  auto delt = [&](int w, int h, int seed, bool runs, int x, int y, int z) {
    images.push_back(Handle(Artwork(w, h, seed, runs)));
    VarnelActor* a = xactdelt_Alloc_Delta_Actor(images.back(), &screen, (int16_t)x, (int16_t)y, (int16_t)z);
    xactor_Start_Actor(a);
    return a;
  };
  delt(640, 480, 1, true, 0, 0, 100);     // backdrop
  delt(300, 200, 2, false, 40, 30, 10);   // plain bytes
  delt(260, 220, 3, true, 200, 120, 9);   // runs
  delt(200, 160, 4, true, -60, 380, 8);   // across the left and bottom edges
  delt(220, 140, 5, false, 520, -40, 7);  // across the right and top edges
  VarnelActor* mirrored = delt(180, 180, 6, true, 380, 220, 6);
  mirrored->bounds = VarnelRect{0, 0, 180, 180};
  xactor_Set_Actor_Flip(mirrored, 1, 1);
  xactor_Set_Actor_Scale(delt(120, 100, 7, true, 100, 260, 5), 384, 320);  // enlarged
  xactor_Set_Actor_Scale(delt(240, 160, 8, true, 300, 20, 4), 160, 200);   // reduced
  xactor_Set_Actor_Remap_Color(delt(150, 120, 9, true, 150, 180, 3), 12);  // silhouette
  delt(100, 300, 10, false, 560, 200, 2);
  delt(320, 60, 11, true, 160, 400, 1);
  // An animation of four frames.
  std::vector<VarnelHandle> frames;
  for (int i = 0; i < 4; ++i) frames.push_back(Handle(Artwork(96, 96, 20 + i, true)));
  images.insert(images.end(), frames.begin(), frames.end());
  VarnelHandle array = xmemhdl_Data_To_Handle(frames.data(), (uint32_t)(frames.size() * sizeof(VarnelHandle)));
  images.push_back(array);
  VarnelActor* anim = xactanim_Alloc_Anim_Actor(array, &screen, 270, 190, 0);
  anim->frame_count = 4;
  xactor_Set_Actor_State_Speed(anim, 1, 0);
  xactor_Start_Actor(anim);

  int32_t actors = 0;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next) ++actors;
  int32_t view_time = 0;
  for (auto _ : state) {
    xactor_Update_Actors(view_time++);
    xcanvas_Erase_Canvas();
    xactor_Draw_System_Actors();
    xcanvas_Max_Drawing_Canvas_Clip();
    xdirty_Prepare_Dirty_List();
    VarnelRect r;
    while (xdirty_Next_Dirty_Rect(&r)) benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(xcanvas_Get_Screen_Buffer()[320 * 240]);
  }
  state.counters["actors"] = actors;

  xactor_Free_Actors(xactor_Ask_Actor_List());
  for (VarnelHandle h : images) xmemhdl_Free_Handle(h);
  xactanim_Destroy_Anim_Actor_Module();
  xactdelt_Destroy_Delta_Actor_Module();
  xview_Destroy_View_Module();
  xdirty_Destroy_Dirty_List_Module();
  xcanvas_Destroy_Canvas_Module();
}
BENCHMARK(DrawDozenActorFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
