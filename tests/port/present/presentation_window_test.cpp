// The framework's frame in the real window: a film played by the framework's
// view task, presented natively and shown through the classic presentation,
// read back from the X server at its fitted position.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "port/present/cursor_layer.h"
#include "port/present/varnel_layer.h"
#include "presentation_fixture.h"
#include "support/native_vga_framework.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "support/vrf_writer.h"
#include "support/window_readback.h"
#include "varnel/task.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xdialog.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xfiledir.h"
#include "varnel/xfilm.h"
#include "varnel/xinput.h"
#include "varnel/xpal.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

namespace {

using vantis_test::Rgba;

// The engine library with a window of 480 x 240 pixels: twice as wide as
// high, so the logical canvas is 960 wide and the classic rectangle spans
// window pixels 80 to 399 with bars left and right.
class PresentationWindow : public vantis_test::OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(480, 240); }
  void SetUp() override {
    OstrelRunning::SetUp();
    g_calls = &calls_;
    calls_.frontend_display = 1;
    KsPresentationHost host = RecordingPresentationHost();
    KsPresentation_SetHost(&host);
    KsRenderSnapshot_Init();
    KsPresentation_Init();
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
  }
  void TearDown() override {
    KsPresentation_Shutdown();
    KsRenderSnapshot_Shutdown();
    KsPresentation_SetHost(nullptr);
    g_calls = nullptr;
    OstrelRunning::TearDown();
  }
  // One host frame as the run loop and the port drive it.
  static void Frame(const std::function<void()>& tick) {
    Ostrel_BeginFrame();
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(g_ostrel.window.window, &w, &h);
    KsPresentation_SyncToWindow(w, h);
    tick();
    KsPresentation_EndFrame();
    KsPresentation_SubmitCursor();
    ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
  }
  // Reads the window until `shown` accepts it (another test's window may
  // still pass over this one): 1, or 0 with what was seen last, or -1 when
  // this environment cannot show a window.
  static int Shows(const std::function<void()>& present, const std::function<bool(const vantis_test::WindowImage&)>& shown,
                    std::string* seen) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      SDL_RaiseWindow(g_ostrel.window.window);
      present();
      SDL_WaitForGPUIdle(g_ostrelGpu.device);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      vantis_test::WindowImage image;
      bool skip = false;
      if (!vantis_test::ReadWindow(g_ostrel.window.window, &image, seen, &skip)) {
        if (skip) return -1;
        continue;
      }
      if (shown(image)) return 1;
      Rgba p = image.At(image.width / 2, image.height / 2);
      *seen = "middle " + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
    }
    return 0;
  }
  PresentationCalls calls_;
};

// The framework's modules as the front end runs them, in VGA mode with
// native presentation.
class FrameworkFilm {
 public:
  bool Open() {
    varnel_task_clear_all();
    xtimer_Reset_Module();
    xerror_Reset_Module();
    xpal_Reset_Retrace();
    xres_Destroy_Resource_Module();
    xres_SetResourcePath("", 1);
    xfiledir_Create_Directory_Module();
    xfilm_ResetSceneState();
    if (!framework_.Open()) return false;
    xfade_Create_Fade_Module();
    xview_Create_View_Module();
    xpal_Create_Palette_Module();
    xdirty_Set_Dirty_Merge();
    xrect_Set_Rect(&screen_, 0, 0, 320, 200);
    xdirty_Dirty_Master_Rect(&screen_);
    xactor_Create_Actor_Module();
    xactdelt_Create_Delta_Actor_Module();
    xinput_Create_Input_Module();
    xdialog_Create_Dialog_Module();
    xsound_Open_Sound();
    xtimer_Create_Timer_Interrupt();
    xtimer_Commit_Frame();
    return true;
  }
  void Close() {
    varnel_task_clear_all();
    xview_Free_All_From_View(xview_Get_Current_View());
    xsound_Close_Sound();
    xdialog_Destroy_Dialog_Module();
    xinput_Destroy_Input_Module();
    xactor_Free_Actors(xactor_Ask_Actor_List());
    xres_Destroy_Resource_Module();
    xactdelt_Destroy_Delta_Actor_Module();
    xview_Destroy_View_Module();
    xpal_Destroy_Palette_Module();
    xfade_Destroy_Fade_Module();
    framework_.Close();
  }
  // A film whose view paints colour 0 blue and colour 5 red, with a 40 x 40
  // block of colour 5 at (100, 60) of the 320 x 200 screen.
  bool Play() {
    vantis_test::FilmScript view, block;
    view.Stamp(0).ByteRecord(16, {0, 0, 0, 0, 63}).ByteRecord(16, {5, 5, 63, 0, 0}).End();
    block.Stamp(0).Record(4, {100, 60, 0, 0}).Record(13, {1}).End();
    vantis_test::VrfWriter vrf;
    vrf.Add("DELT", "block", vantis_test::DeltFromPicture(0, 0, std::vector<std::string>(40, std::string(40, '5'))))
        .Add("FILM", "scene", vantis_test::FilmBuilder(2).Object("VIEW", "v", 2, view).Object("DELT", "block", 3, block).Build());
    framework_.Host().PutFile(0, "ART.VRF", vrf.Build());
    VarnelResFile* library = xres_Open_Resource("ART.VRF");
    if (!library || !xfilm_Res_Film(library, "scene", &screen_, 0, 0, 0)) return false;
    return xviewadd_Push_Handle_View_Task() == 1;
  }
  // One host frame of the framework: its task stack steps once.
  void Step() {
    varnel_task_run_frame();
    framework_.Host().now_us += 108000;
  }

 private:
  NativeVgaFramework framework_;
  VarnelRect screen_{};
};

TEST_F(PresentationWindow, AFrameworkFilmShowsInTheClassicRectangle) {
  FrameworkFilm film;
  ASSERT_TRUE(film.Open());
  ASSERT_TRUE(film.Play());
  std::string seen;
  auto present = [&] {
    for (int i = 0; i < 4; ++i) Frame([&] { film.Step(); });
  };
  // Framework pixel (x, y) lands at window pixel (80 + x, 1.2 y).
  auto shown = [](const vantis_test::WindowImage& image) {
    Rgba bar = image.At(40, 120), frame = image.At(120, 30), block = image.At(200, 96);
    Rgba block_left = image.At(181, 96), outside_left = image.At(178, 96);
    return vantis_test::Near(frame, {0, 0, 255, 255}, 8) && vantis_test::Near(block, {255, 0, 0, 255}, 8) &&
           vantis_test::Near(block_left, {255, 0, 0, 255}, 8) && vantis_test::Near(outside_left, {0, 0, 255, 255}, 8) &&
           !vantis_test::Near(bar, {0, 0, 255, 255}, 40) && vantis_test::Near(bar, image.At(0, 0), 0);
  };
  int result = Shows(present, shown, &seen);
  if (result < 0) {
    film.Close();
    GTEST_SKIP() << seen;
  }
  EXPECT_EQ(result, 1) << "last read: " << seen;
  OstrelRect frame;
  KsPresentation_Frame(&frame);
  EXPECT_EQ(frame.width, 960);
  film.Close();
}

TEST_F(PresentationWindow, AnUnchangedFrameAndPaletteAreNotUploadedAgain) {
  NativeVgaFramework framework;
  ASSERT_EQ(framework.Open(), 1);
  NativeVgaFramework::Colour(3, 63, 63, 0);
  NativeVgaFramework::Paint(0, 0, 320, 200, 3);
  NativeVgaFramework::Present();
  auto uploads = [] { return g_ostrelLayers.slots[0].uploads; };
  Frame([] {});
  uint32_t first = uploads();
  EXPECT_GE(first, 1u);
  Frame([] {});
  Frame([] {});
  EXPECT_EQ(uploads(), first);
  EXPECT_EQ(KsVarnelLayer_PaletteConversions(), 1u);
  NativeVgaFramework::Colour(3, 0, 63, 0);  // a palette change every frame
  Frame([] {});
  NativeVgaFramework::Colour(3, 63, 0, 0);
  Frame([] {});
  EXPECT_EQ(uploads(), first + 2);
  EXPECT_EQ(KsVarnelLayer_PaletteConversions(), 3u);
  framework.Close();
}

}  // namespace
