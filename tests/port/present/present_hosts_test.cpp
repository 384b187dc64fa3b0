#include <gtest/gtest.h>

#include <string>

#include "display_fixture.h"
#include "port/legacy/ddraw.h"
#include "port/legacy/ddraw_present.h"
#include "port/legacy/startup_settings.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "port/run/run.h"
#include "port/storage/game_version.h"
#include "support/active_flight.h"
#include "support/display_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"

namespace {

// The emulated 8-bit display with its picture as the base, and the quiet
// hosts registered. No log capture: a dying step's message reaches stderr.
class PresentHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderSnapshot_Init();
    g_quitRequested = 0;
    g_windowActive = 1;
    g_flightPageFlip = 1;
    g_useHardware3D = g_SoftwareCursor = 0;
    ASSERT_TRUE(vantis_test::OpenEmulatedDisplay(640, 480));
    KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
  }
  void TearDown() override {
    vantis_test::CloseEmulatedDisplay();
    KsDisplay_Reset();
    KsRenderSnapshot_Shutdown();
    OstrelDx5_Shutdown();
  }
  vantis_test::QuietInputRegistered input_;
  vantis_test::QuietDisplayRegistered hosts_;
};

struct Hosts {
  KsPresentationHost presentation;
  KsDisplayHost display;
};

// The primary's flip fails once in the way given; the retry presents.
IDirectDrawSurfaceVtbl g_failing;
HRESULT g_flipFailure = DD_OK;
HRESULT FailingFlip(DDSurface* self, LPDIRECTDRAWSURFACE target, DWORD flags) {
  const HRESULT failure = g_flipFailure;
  g_flipFailure = DD_OK;
  return failure != DD_OK ? failure : g_ddSurfaceVtbl.Flip(self, target, flags);
}
void FlipFailingOnce(HRESULT failure) {
  g_failing = g_ddSurfaceVtbl;
  g_failing.Flip = FailingFlip;
  g_flightPrimarySurface->lpVtbl = &g_failing;
  g_flipFailure = failure;
  KsDisplay_Flip();
}

// The end of a tick of a DOS flight: the DOS display publishes, hands over
// its palette and submits its frame.
void DosFrameEnds() {
  vantis_test::ActiveFlight dos(KS_EDITION_94, 0);
  KsPresentation_EndFrame();
}

}  // namespace

// The application fills both hosts before the port starts: an entry found
// missing where the presentation or the display asks for it is a binding
// fault that stops the program naming the entry, never a query answered no
// or a call skipped.
TEST_F(PresentHosts, AnEntryMissingStopsTheProgramNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* named;
    const char* host;
    void (*unbind)(Hosts&);
    void (*step)();
  } cases[] = {
      {"frontend_display", "presentation", [](Hosts& h) { h.presentation.frontend_display = nullptr; },
       [] { KsPresentation_BaseSource(); }},
      {"loading_end", "presentation", [](Hosts& h) { h.presentation.loading_end = nullptr; },
       [] { KsPresentation_Init(); }},
      {"dos_request_redraw", "presentation", [](Hosts& h) { h.presentation.dos_request_redraw = nullptr; },
       [] { KsPresentation_SelectBaseSource(KS_BASE_DOS); }},
      {"legacy_mouse_extent", "presentation", [](Hosts& h) { h.presentation.legacy_mouse_extent = nullptr; },
       [] { KsPresentation_SetSceneExtent(320, 200); }},
      {"legacy_mouse_position", "presentation", [](Hosts& h) { h.presentation.legacy_mouse_position = nullptr; },
       [] { KsPresentation_WarpScene(10, 10); }},
      {"loading_active", "presentation", [](Hosts& h) { h.presentation.loading_active = nullptr; },
       [] { KsPresentation_SubmitCursor(); }},
      {"loading_submit", "presentation",
       [](Hosts& h) {
         h.presentation.loading_active = [] { return 1; };
         h.presentation.loading_submit = nullptr;
       },
       [] { KsPresentation_SubmitCursor(); }},
      {"frontend_active", "presentation", [](Hosts& h) { h.presentation.frontend_active = nullptr; },
       [] { KsDisplay_Flip(); }},
      {"dos_publish", "presentation", [](Hosts& h) { h.presentation.dos_publish = nullptr; },
       DosFrameEnds},
      {"dos_palette", "presentation", [](Hosts& h) { h.presentation.dos_palette = nullptr; },
       DosFrameEnds},
      {"dos_submit", "presentation", [](Hosts& h) { h.presentation.dos_submit = nullptr; },
       DosFrameEnds},
      {"replay_view", "display", [](Hosts& h) { h.display.replay_view = nullptr; },
       [] { KsDisplay_RenderSurface(); }},
      {"display_surface_mode", "display", [](Hosts& h) { h.display.display_surface_mode = nullptr; },
       [] { KsDisplay_RenderSurface(); }},
      {"replay_reenter", "display", [](Hosts& h) { h.display.replay_reenter = nullptr; },
       [] { KsDisplay_RenderSurface(); }},
      {"lock_offscreen", "display",
       [](Hosts& h) {
         h.display.replay_view = [] { return 1; };
         h.display.lock_offscreen = nullptr;
       },
       [] { KsDisplay_LockSurface(); }},
      {"viewport_span", "display", [](Hosts& h) { h.display.viewport_span = nullptr; },
       [] { KsDisplay_LockSurface(); }},
      {"bind_frame", "display", [](Hosts& h) { h.display.bind_frame = nullptr; },
       [] { KsDisplay_LockSurface(); }},
      {"depth_surface", "display", [](Hosts& h) { h.display.depth_surface = nullptr; },
       [] { FlipFailingOnce(DDERR_SURFACELOST); }},
      {"main_window", "display", [](Hosts& h) { h.display.main_window = nullptr; },
       [] { FlipFailingOnce(DDERR_NOEXCLUSIVEMODE); }},
  };
  for (const Case& c : cases) {
    Hosts hosts = {vantis_test::QuietPresentationHost(), vantis_test::QuietDisplayHost()};
    c.unbind(hosts);
    KsPresentation_SetHost(&hosts.presentation);
    KsDisplay_SetHost(&hosts.display);
    EXPECT_DEATH(c.step(), std::string("asked for '") + c.named + "' with no " + c.host + " host registered")
        << c.named;
  }
  // Registered whole, the same steps are taken: the lock takes the
  // auxiliary surface and the flip retried after each failure presents.
  const Hosts whole = {vantis_test::QuietPresentationHost(), vantis_test::QuietDisplayHost()};
  KsPresentation_SetHost(&whole.presentation);
  KsDisplay_SetHost(&whole.display);
  KsDisplay_LockSurface();
  EXPECT_EQ(g_surfaceLockCount, 1);
  EXPECT_EQ(KsDisplay_RenderSurface(), 4);
  KsDisplay_UnlockSurface();
  for (HRESULT failure : {DDERR_SURFACELOST, DDERR_NOEXCLUSIVEMODE}) {
    const uint64_t serial = OstrelDx5_GetClassicFlightFrameSerial();
    FlipFailingOnce(failure);
    EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), serial + 1) << failure;
  }
  g_flightPrimarySurface->lpVtbl = &g_ddSurfaceVtbl;
}
