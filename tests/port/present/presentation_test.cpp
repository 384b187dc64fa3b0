#include "port/present/presentation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ostrel/platform/input.h"
#include "port/input/input.h"
#include "port/input/system_cursor.h"
#include "port/storage/game_version.h"
#include "support/input_services_stand_in.h"
#include "support/input_snapshots.h"
#include "presentation_fixture.h"

namespace {

using Presentation = PresentationTest;

TEST_F(Presentation, TheLogicalWidthFollowsTheWindowsAspect) {
  struct Case {
    int32_t w, h, width;
    int changed;
  };
  const std::vector<Case> cases = {
      {1000, 500, 960, 1}, {3840, 1080, 1706, 1}, {800, 800, 640, 1}, {800, 800, 640, 0},
      {641, 480, 640, 0},  {1280, 720, 852, 1},   {0, 600, 852, 0},    {900, -1, 852, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KsPresentation_SyncToWindow(c.w, c.h), c.changed) << c.w << "x" << c.h;
    OstrelRect frame;
    KsPresentation_Frame(&frame);
    EXPECT_EQ(frame.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(frame.height, 480);
    EXPECT_EQ(g_ostrel.window.logical_width, c.width);
    OstrelRect classic;
    KsPresentation_ClassicRect(&classic);
    EXPECT_EQ(classic.x, (c.width - 640) / 2);
    EXPECT_EQ(classic.width, 640);
  }
}

// Window pointer to logical pointer, with and without letterbox bars.
TEST_F(Presentation, ThePointerIsMappedThroughTheLetterbox) {
  struct Case {
    int32_t window_w, window_h, px, py;
    int32_t x, y, inside;
  };
  const std::vector<Case> cases = {
      {641, 480, 640, 479, 639, 479, 1},  // a one-pixel bar is ignored
      {641, 480, 0, 0, 0, 0, 1},
      {1200, 480, 279, 10, -1, 10, 0},  // on the 280-pixel bar
      {1200, 480, 280, 10, 0, 10, 1},
      {1200, 480, 919, 479, 639, 479, 1},
      {1200, 480, 920, 0, 640, 0, 0},
      {640, 960, 320, 240, 320, 0, 1},  // bars above and below
      {640, 960, 320, 719, 320, 479, 1},
      {0, 480, 10, 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    OstrelInputSnapshot* input = new OstrelInputSnapshot{};
    input->window_width = c.window_w;
    input->window_height = c.window_h;
    input->window_pointer_x = c.px;
    input->window_pointer_y = c.py;
    KsPresentation_MapHostPointer(input);
    EXPECT_EQ(input->pointer_x, c.x) << c.window_w << "x" << c.window_h << " at " << c.px;
    EXPECT_EQ(input->pointer_y, c.y) << c.window_w << "x" << c.window_h << " at " << c.py;
    EXPECT_EQ(input->pointer_inside, c.inside) << c.window_w << "x" << c.window_h << " at " << c.px;
    delete input;
  }
}

TEST_F(Presentation, ThePointerMapsToSceneCoordinatesClampedToTheClassicRectangle) {
  ASSERT_EQ(KsPresentation_SyncToWindow(960, 480), 1);  // logical 960: the rectangle spans 160..799
  OstrelInputSnapshot* input = new OstrelInputSnapshot{};
  input->window_width = 960;
  input->window_height = 480;
  struct Case {
    int32_t px, py, x, y, inside;
  };
  const std::vector<Case> cases = {
      {100, 10, 0, 10, 0}, {160, 0, 0, 0, 1}, {480, 240, 320, 240, 1}, {799, 479, 639, 479, 1}, {900, 500, 639, 479, 0},
  };
  for (const Case& c : cases) {
    input->window_pointer_x = c.px;
    input->window_pointer_y = c.py;
    int32_t x = -1, y = -1;
    EXPECT_EQ(KsPresentation_MouseToScene(input, &x, &y), c.inside) << c.px;
    EXPECT_EQ(x, c.x) << c.px;
    EXPECT_EQ(y, c.y) << c.py;
  }
  // A 320x200 scene over the same rectangle.
  KsPresentation_SetSceneExtent(320, 200);
  input->window_pointer_x = 799;
  input->window_pointer_y = 479;
  int32_t x = 0, y = 0;
  EXPECT_EQ(KsPresentation_MouseToScene(input, &x, &y), 1);
  EXPECT_EQ(x, 319);
  EXPECT_EQ(y, 199);
  delete input;
}

// A switch of the base source forgets the 1998 picture the emulated display
// presented last, so it is never shown again over the new source.
TEST_F(Presentation, SwitchingToTheDosFrameTwiceResetsOnce) {
  PresentClassicPicture();
  uint64_t presentation = KsRenderCapture_PresentationSerial();
  KsPresentation_SelectBaseSource(KS_BASE_DOS);
  EXPECT_EQ(DDShim_LastPresented(), nullptr);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 0u);
  EXPECT_EQ(calls_.redraw, 1);
  EXPECT_EQ(KsRenderCapture_Owner(), KS_CAPTURE_AWAITED);
  EXPECT_EQ(KsRenderCapture_PresentationSerial(), presentation + 1);
  int32_t w = 0, h = 0;
  KsPresentation_SceneExtent(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  PresentClassicPicture();
  KsPresentation_SelectBaseSource(KS_BASE_DOS);
  EXPECT_NE(DDShim_LastPresented(), nullptr);  // the same source: nothing is reset
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 1u);
  EXPECT_EQ(calls_.redraw, 1);
  EXPECT_EQ(KsRenderCapture_PresentationSerial(), presentation + 1);
  KsPresentation_SceneExtent(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  // The DOS frame is always replaced by the modern picture.
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 1);

  // The 1998 picture takes the flight display's size; the front end leaves it.
  g_surfaceWidth = 512;
  g_surfaceHeight = 384;
  KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
  KsPresentation_SceneExtent(&w, &h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 384);
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 0);
  KsPresentation_SelectBaseSource(KS_BASE_FRAMEWORK);
  EXPECT_EQ(KsRenderCapture_Owner(), KS_CAPTURE_FRONTEND);
  KsPresentation_SceneExtent(&w, &h);
  EXPECT_EQ(w, 512);
}

TEST_F(Presentation, TheBaseSourceFollowsTheFrontEndAndTheFlight) {
  struct Case {
    int frontend;
    int32_t flight;  // the edition of the active flight, -1 for none
    int32_t source;
  };
  for (const Case& c : std::vector<Case>{{1, KS_EDITION_94, 0},
                                         {0, KS_EDITION_94, 2},
                                         {0, KS_EDITION_93, 2},
                                         {0, KS_EDITION_98, 1},
                                         {0, -1, 1}}) {
    calls_.frontend_display = c.frontend;
    std::unique_ptr<vantis_test::ActiveFlight> flight;
    if (c.flight >= 0) flight = std::make_unique<vantis_test::ActiveFlight>(c.flight, 0);
    EXPECT_EQ(KsPresentation_BaseSource(), c.source) << c.frontend << " " << c.flight;
  }
}

TEST_F(Presentation, TheModernPictureReplacesThe1998PictureOnlyOnTheDirect3DPathForItsOwnWorld) {
  vantis_test::ActiveFlight flight(KS_EDITION_98, 0);
  KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
  KsRenderCapture_BeginMission(98, 0);
  PresentClassicPicture();
  PresentedFlightTick();
  KsPresentation_SetModernFlightOpaque(1);
  // Software path: the classic picture stays.
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 0);
  EXPECT_EQ(KsPresentation_ClassicHardwareSuppressed(), 0);
  Ostrel_ClearRenderSubmissions();
  KsPresentation_EndFrame();  // but no classic layer is needed over the current world
  EXPECT_EQ(LayerCount(), 0);

  g_useHardware3D = 1;
  KsPresentation_SetModernFlightOpaque(1);
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 1);
  EXPECT_EQ(KsPresentation_ClassicHardwareSuppressed(), 1);
  // A new world: the modern picture no longer matches, the classic one shows.
  KsRenderCapture_WorldChanged();
  KsPresentation_SetModernFlightOpaque(1);
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 0);
  EXPECT_EQ(KsPresentation_ClassicHardwareSuppressed(), 0);
  KsPresentation_EndFrame();
  ASSERT_EQ(LayerCount(), 1);
  EXPECT_EQ(Layer(0).kind, OSTREL_LAYER_PIXEL);
  EXPECT_EQ(Layer(0).pixel.width, 640);
}

TEST_F(Presentation, TheDosFrameHandsItsPaletteToTheCapture) {
  vantis_test::ActiveFlight flight(KS_EDITION_94, 0);
  calls_.dos_active = true;
  calls_.dos_palette[4 * 9 + 0] = 0x12;
  calls_.dos_palette[4 * 9 + 1] = 0x34;
  calls_.dos_palette[4 * 9 + 2] = 0x56;
  KsPresentation_SelectBaseSource(KS_BASE_DOS);
  KsRenderCapture_BeginMission(94, 0);
  KsRenderSnapshot_BeginTick();
  KsPresentation_EndFrame();
  EXPECT_EQ(calls_.publish, 1);
  EXPECT_EQ(calls_.dos_submit, 1);
  EXPECT_EQ(KsRenderSnapshot_Writer()->dos_palette[9], 0xFF123456u);
  EXPECT_EQ(KsRenderSnapshot_Writer()->dos_palette_revision, 1u);
  KsRenderSnapshot_CancelTick();
}

// Under an opaque modern picture of its own world the DOS frame is drawn
// and published (the capture and a Tab back need it) but not submitted: a
// layer no one sees is neither uploaded nor composed. Once the modern
// picture stops covering it, or the world changes, it is submitted again.
TEST_F(Presentation, TheDosFrameCoveredByTheModernPictureIsPublishedButNotComposed) {
  vantis_test::ActiveFlight flight(KS_EDITION_94, 0);
  calls_.dos_active = true;
  KsPresentation_SelectBaseSource(KS_BASE_DOS);
  KsRenderCapture_BeginMission(94, 0);
  PresentedFlightTick(5);
  ASSERT_EQ(KsRenderSnapshot_Current()->capture_owner, KS_CAPTURE_PRESENTED);
  KsPresentation_SetModernFlightOpaque(1);
  KsPresentation_EndFrame();
  EXPECT_EQ(calls_.publish, 1);
  EXPECT_EQ(calls_.dos_submit, 0);
  KsPresentation_SetModernFlightOpaque(0);  // Tab: the blend starts down
  KsPresentation_EndFrame();
  EXPECT_EQ(calls_.publish, 2);
  EXPECT_EQ(calls_.dos_submit, 1);
  KsPresentation_SetModernFlightOpaque(1);
  KsRenderCapture_WorldChanged();  // the modern picture shows another world
  KsPresentation_EndFrame();
  EXPECT_EQ(calls_.dos_submit, 2);
}

// Setting the suppression shows or hides the system cursor; a change also
// drops the input bridge's pointer state (the buttons the game has not read).
TEST_F(Presentation, PointerSuppressionResetsThePointerOnlyWhenItChanges) {
  static vantis_test::SnapshotScript* s_frames;
  vantis_test::SnapshotScript frames;
  s_frames = &frames;
  KsInputServices input = vantis_test::QuietInputServices();
  input.snapshot = [] { return s_frames->get(); };
  input.mouse_to_scene = KsPresentation_MouseToScene;
  input.pointer_suppressed = KsPresentation_PointerSuppressed;
  KsInput_SetServices(&input);
  KsInput_Init();
  auto buttons = [] {
    uint16_t held = 0;
    KsInput_MousePosition(&held, nullptr, nullptr);
    return held;
  };
  KsSystemCursor_SetDisplayCount(-1);  // the 1998 code has hidden its cursor
  EXPECT_EQ(KsPresentation_PointerSuppressed(), 1);
  EXPECT_EQ(KsSystemCursor_Shown(), 1);
  frames.Next().Pointer(100, 100).ButtonDown(1);
  KsInput_BeginFrame(frames.get(), 0, 16667);
  ASSERT_EQ(buttons(), 1);
  KsPresentation_SetPointerSuppressed(1);
  EXPECT_EQ(buttons(), 1) << "an unchanged suppression keeps the pointer";
  KsPresentation_SetPointerSuppressed(0);
  EXPECT_EQ(buttons(), 0) << "the change drops the pointer state";
  EXPECT_EQ(KsSystemCursor_Shown(), 0) << "the system cursor follows the game's count again";
  EXPECT_EQ(KsPresentation_PointerSuppressed(), 0);
  KsInput_Shutdown();
  const KsInputServices quiet = vantis_test::QuietInputServices();
  KsInput_SetServices(&quiet);
  KsSystemCursor_SetDisplayCount(0);
}

TEST_F(Presentation, WarpingClampsToTheScene) {
  KsPresentation_SetSceneExtent(320, 200);
  // The input bridge's pointer is where the game reads the mouse.
  auto pointer = [] {
    uint16_t x = 0, y = 0;
    KsInput_MousePosition(nullptr, &x, &y);
    return std::make_pair((int)x, (int)y);
  };
  KsPresentation_WarpScene(-5, 500);
  EXPECT_EQ(pointer(), std::make_pair(0, 199));
  KsPresentation_WarpScene(100, 50);
  EXPECT_EQ(pointer(), std::make_pair(100, 50));
}

TEST_F(Presentation, TheLegacyMouseTakesEveryExtentAndEveryWarpedPoint) {
  calls_.legacy_extent.clear();
  // An unchanged extent is written too: the 1998 code may have moved its limits.
  KsPresentation_SetSceneExtent(320, 200);
  KsPresentation_SetSceneExtent(320, 200);
  KsPresentation_SetSceneExtent(0, 480);  // refused: nothing written
  std::vector<std::pair<int32_t, int32_t>> extents = {{320, 200}, {320, 200}};
  EXPECT_EQ(calls_.legacy_extent, extents);
  KsPresentation_WarpScene(400, -1);
  std::vector<std::pair<int32_t, int32_t>> positions = {{319, 0}};
  EXPECT_EQ(calls_.legacy_position, positions);
}

TEST_F(Presentation, DuringFlightLoadingTheLoadingLayerTakesTheCursorsPlace) {
  calls_.loading = 1;
  calls_.frontend_display = calls_.frontend_active = g_SoftwareCursor = 1;
  KsPresentation_SetPointerSuppressed(0);
  KsPresentation_SubmitCursor();
  EXPECT_EQ(calls_.loading_submit, 1);
  EXPECT_EQ(LayerCount(), 0);
}

}  // namespace
