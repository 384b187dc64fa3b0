#include "game98/render/render_flight.h"

#include <gtest/gtest.h>

#include <string>

#include "game98/render/backdrp2.h"
#include "game98/render/render_scene.h"
#include "game98/render/targeting_box.h"

namespace {

// A render step that reaches the flight with nothing registered, or with
// the entry it needs empty, stops the program and names the entry: a frame
// never loses its bitmaps, backdrops or target box because the binding
// missed a step.
TEST(RenderFlight, AStepReachingAnUnregisteredFlightStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const KsRenderFlight kBitmapsOnly = [] {
    KsRenderFlight f = {};
    f.draw_bitmaps = [] {};
    return f;
  }();
  struct Case {
    const KsRenderFlight* flight;
    void (*step)();
    const char* named;
  } cases[] = {
      {nullptr, [] { RenderScene_FlushGeometry(); }, "'draw_bitmaps'"},
      {&kBitmapsOnly, [] { RenderScene_FlushGeometry(); }, "'clear_bitmap_queue'"},
      {nullptr,
       [] {
         g_backdropsEnabled = 1;
         backdrp2_backdrop();
       },
       "'read_backdrop_lists'"},
      {nullptr,
       [] {
         int32_t x = 0, y = 0, depth = 0;
         Targeting_ProjectObjectOrMissionPoint(0x3802, TARGETING_NO_COMPONENT, &x, &y, &depth);
       },
       "'world_position'"},
  };
  const KsRenderFlight* registered = KsRenderFlight_Registered();
  const KsRenderFlight saved = registered ? *registered : KsRenderFlight{};
  for (const Case& c : cases) {
    KsRenderFlight_Register(c.flight);
    EXPECT_DEATH(c.step(), std::string("asked the flight for ") + c.named) << c.named;
  }
  KsRenderFlight_Register(registered ? &saved : nullptr);
}

}  // namespace
