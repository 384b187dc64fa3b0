#include "app/game_links.h"

#include <gtest/gtest.h>

#include "game98/flight/flight_display.h"
#include "game98/input/win_mouse.h"
#include "game98/sound/cdaudio.h"
#include "port/legacy/ddraw.h"
#include "port/music/music_policy.h"
#include "port/present/display_surfaces.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "port/session/flight_timing.h"
#include "port/session/startup.h"
#include "support/ostrel_fixture.h"
#include "varnel/xvesa.h"

namespace {

TEST(GameLinks, AFailingCdDeviceForgetsItsTracksOnlyWhileTheGameIsLinked) {
  KsGameLinks_Install();
  g_musicCdTrackCount = 7;
  g_musicCdSavedAuxVolume = -1;
  EXPECT_EQ(KsMusicPolicy_FailCd("test failure"), 0);
  EXPECT_EQ(g_musicCdTrackCount, 0) << "the policy reached the CD music";
  EXPECT_EQ(g_musicCdMciDeviceId, 0u);
  KsGameLinks_Remove();
  g_musicCdTrackCount = 7;
  KsMusicPolicy_FailCd("test failure");
  EXPECT_EQ(g_musicCdTrackCount, 7) << "unlinked: nothing to close";
  g_musicCdTrackCount = 0;
}

}  // namespace

namespace {

template <typename T>
void ReleaseObject(T*& object) {
  if (object) object->lpVtbl->Release(object);
  object = nullptr;
}

}  // namespace

TEST(GameLinks, TheDisplayLockTellsTheFlightRendererWhereThePictureLies) {
  vantis_test::ResetOstrelState();
  KsGameLinks_Install();
  ASSERT_EQ(DirectDrawCreate_Compat(nullptr, &g_flightDirectDraw), DD_OK);
  ASSERT_EQ(g_flightDirectDraw->lpVtbl->SetDisplayMode(g_flightDirectDraw, 640, 480, 8, 0, 0), DD_OK);
  DDSURFACEDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  description.dwWidth = 640;
  description.dwHeight = 480;
  description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  ASSERT_EQ(g_flightDirectDraw->lpVtbl->CreateSurface(g_flightDirectDraw, &description, &g_flightAuxiliarySurface,
                                                      nullptr),
            DD_OK);
  g_surfaceWidth = 640;
  g_surfaceHeight = 480;
  g_flightBytesPerPixel = 1;
  KsDisplay_Reset();
  g_flightViewport = {};

  KsDisplay_LockSurface();  // outside a flight view: the auxiliary surface
  ASSERT_NE(g_surfacePixels, nullptr);
  EXPECT_EQ(g_flightViewport.pixels, g_surfacePixels);
  EXPECT_EQ(g_flightViewport.pitch, g_surfacePitch);
  EXPECT_EQ(g_flightViewport.rows, 480);
  EXPECT_EQ(g_flightViewport.span480, g_surfacePitch * 480);
  KsDisplay_UnlockSurface();

  KsGameLinks_Remove();
  KsDisplay_Reset();
  xvesa_Set_Video_Buffer(nullptr);
  ReleaseObject(g_flightAuxiliarySurface);
  ReleaseObject(g_flightDirectDraw);
  g_flightViewport = {};
}

TEST(GameLinks, ThePresentationReachesThe1998DisplayFlightAndLegacyMouse) {
  KsGameLinks_Install();
  const KsPresentationHost* host = KsPresentation_Host();
  ASSERT_NE(host->hardware_3d, nullptr);
  ASSERT_NE(host->flight_screen_size, nullptr);
  EXPECT_NE(host->player_control, nullptr);
  EXPECT_NE(host->mouse_flight_marker, nullptr);
  g_useHardware3D = 1;
  EXPECT_EQ(host->hardware_3d(), 1);
  g_useHardware3D = 0;
  g_surfaceWidth = 320;
  g_surfaceHeight = 200;
  int32_t width = 0, height = 0;
  host->flight_screen_size(&width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  g_surfaceWidth = 640;
  g_surfaceHeight = 480;

  // The scene extent bounds the legacy mouse; a warp moves it and the
  // software cursor.
  KsPresentation_SetSceneExtent(320, 200);
  EXPECT_EQ(g_winMouseMinX, 0);
  EXPECT_EQ(g_winMouseMinY, 0);
  EXPECT_EQ(g_winMouseMaxX, 319);
  EXPECT_EQ(g_winMouseMaxY, 199);
  KsPresentation_WarpScene(12, 500);
  for (const WinMousePoint& p : {g_winMousePos, g_winMouseCursorPos, g_winMousePrevPos}) {
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 199);
  }
  EXPECT_EQ(g_softwareCursorX, 12);
  EXPECT_EQ(g_softwareCursorY, 199);
  KsPresentation_SetSceneExtent(640, 480);
  EXPECT_EQ(g_winMouseMaxX, 639);

  KsGameLinks_Remove();
  EXPECT_EQ(KsPresentation_Host()->hardware_3d, nullptr);
  EXPECT_EQ(KsPresentation_Host()->legacy_mouse_extent, nullptr);
  g_winMousePos = g_winMouseCursorPos = g_winMousePrevPos = {0, 0};
  g_softwareCursorX = g_softwareCursorY = 0;
}

TEST(GameLinks, EveryCapturedViewCarriesTheFlightTiming) {
  vantis_test::ResetOstrelState();
  vantis_test::MessageBoxRecorder boxes;
  KsRenderSnapshot_Init();
  const uint32_t r = KsFlightTiming_ReferenceTicks();
  ASSERT_GT(r, 0u);
  for (bool linked : {false, true}) {
    if (linked) KsGameLinks_Install();
    KsRenderCapture_BeginMission(98, 0);
    KsRenderCapture_BeginView(2);
    KsRenderCapture_CaptureWorld();
    const KsRenderSnapshot* view = KsRenderCapture_Pending();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->reference_period, linked ? r * ((r + 28) / r) : 0u) << linked;
    EXPECT_EQ(view->completed_movement_ticks, linked ? KsFlightTiming_CompletedMovementTicks() : 0u);
    KsRenderCapture_CancelView();
    KsRenderCapture_EndMission();
  }
  KsGameLinks_Remove();
  KsRenderSnapshot_Shutdown();
  vantis_test::ResetOstrelState();
}
