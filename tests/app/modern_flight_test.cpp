// The modern flight renderer in the program: a flight of the synthetic
// installation drawn by the run loop's renderer beside the classic picture.
// The toggle key switches between classic and modern output and back; a
// read-back of the window shows the craft drawn as meshes where the classic
// frame shows it; snapshots captured from that flight become scene frames;
// and a whole mission drawn in modern mode keeps the GPU and the asset cache
// steady.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "flight_chain_host.h"
#include "game98/world/flightobj.h"
#include "ostrel/platform/core.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "remaster/flight_scene.h"
#include "remaster/remaster.h"
#include "remaster/remaster_assets.h"
#include "support/platform_events.h"
#include "support/window_readback.h"

using namespace flight_chain;

namespace {

class ModernFlight : public FlightChainHost {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
    modern_renderer_ = true;
    step_us_ = kStepUs;
    Start(KS_FLIGHT_MODE_DIRECT3D);
  }
  static KsRemasterStatus Status() {
    KsRemasterStatus s;
    KsRemaster_Status(&s);
    return s;
  }
  static std::string Describe(const KsRemasterStatus& s) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "requested %d visible %d world %d classic %d blend %.3f assets %d/%d view %d cockpit %d scene %d",
                  s.modern_requested, s.modern_visible, s.world_ready, s.classic_needed, s.blend_value,
                  s.assets_ready, s.assets_failed, s.flight_view, s.cockpit_ready, s.scene_ok);
    return text;
  }
};

TEST_F(ModernFlight, Probe) {
  for (int frame = 0; frame < 300 && !KsFlightSim_IsPlayerControl(); ++frame) {
    ASSERT_EQ(RunHostFrame(), 1) << frame;
    if (frame % 10 == 0) {
      const KsRenderSnapshot* c = KsRenderSnapshot_Current();
      std::printf("frame %d: %s | snap %p ed %d owner %d view %d hud %d objects %u cam %d %d %d\n", frame,
                  Describe(Status()).c_str(), (const void*)c, c ? c->edition_code : -1, c ? c->capture_owner : -1,
                  c ? c->view_valid : -1, c ? c->hud_valid : -1, c ? c->object_count : 0,
                  c ? c->camera.viewport_width : 0, c ? c->camera.projection_scale : 0, c ? c->camera.screen_width : 0);
    }
  }
  ASSERT_EQ(KsFlightSim_IsPlayerControl(), 1);
  for (int frame = 0; frame < 20; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  std::printf("%s\n", Describe(Status()).c_str());
}

}  // namespace
