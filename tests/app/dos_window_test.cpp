// The DOS front end through the program's own chain: the port started over
// a 1994 installation with the front end set to the DOS edition, the run
// loop, the scene dispatcher and the films, keys through the platform, and
// the window read back from the X server at each film.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "dos94/films/dos94_intro1.h"
#include "dos94/films/dos94_logo640.h"
#include "dos94/films/dos94_title.h"
#include "game98/films/title.h"
#include "game98/frontend/shellext.h"
#include "linked_game.h"
#include "ostrel/platform/core.h"
#include "port/config/profile.h"
#include "port/present/presentation.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "screen_chain.h"
#include "session_fixture.h"
#include "support/ostrel_fixture.h"
#include "support/window_readback.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xsurface.h"
#include "varnel/xview.h"

namespace {

using vantis_test::Rgba;

// Registration has its own program test (DosScreens), and this
// installation holds only the films: a stand-in leaves for the main menu as
// registering a pilot does. The main menu's opening is counted and handed
// to the program's dispatcher.
int g_mainMenuOpened = 0;
KsFrontendHooks g_programHooks = {};

int16_t RegisterStandIn(ShellContext*) {
  static const VarnelTaskOps kLeave = {[](void*) -> VarnelTaskStepResult {
                                         xerror_Set_Varnel_Exit(30);
                                         return VARNEL_TASK_DONE;
                                       },
                                       nullptr, nullptr, nullptr};
  return varnel_task_push(&kLeave) ? 1 : 0;
}

// The front end's scene opening as the port calls it, with registration
// (scenes 26 and 28) stood in for and the main menu (30) counted.
int OpenScene(int scene, ShellContext* shell) {
  if (scene == 26 || scene == 28) return RegisterStandIn(shell);
  if (scene == 30) ++g_mainMenuOpened;
  return g_programHooks.dos_open_scene(scene, shell);
}

// What a film showed: the scene's extent and the framework's screen at the time,
// and the window.
struct Seen {
  int32_t width = 0, height = 0;
  VarnelRect logical = {};
  vantis_test::WindowImage image;
};

class DosFrontEnd : public vantis_test::WindowGameHost {
 protected:
  void SetUp() override {
    WindowGameHost::SetUp();
    if (HasFatalFailure()) return;
    RunSetup("version: 1\nfrontend:\n  version: \"ks94\"\n", true);
    if (HasFatalFailure()) return;
    g_mainMenuOpened = 0;
    vantis_test::StartLinkedGame();
    if (HasFatalFailure()) return;
    ASSERT_NE(KsFrontend_Hooks()->dos_open_scene, nullptr);
    g_programHooks = *KsFrontend_Hooks();
    KsFrontendHooks hooks = g_programHooks;
    hooks.dos_open_scene = OpenScene;
    KsFrontend_SetHooks(&hooks);
  }
  void TearDown() override {
    if (g_programHooks.dos_open_scene) KsFrontend_SetHooks(&g_programHooks);
    g_programHooks = {};
    vantis_test::StopLinkedGame();
    GameHost::TearDown();
  }
  // Runs until `screen` runs, then reads the window `frames` later; false
  // when the screen did not open or the window could not be read (`skip_`
  // set where there is no window to read here).
  bool See(VarnelViewUpdateFunction screen, int frames, Seen* seen) {
    if (!vantis_test::RunUntilScreen(screen, 300)) return false;
    KsPresentation_SceneExtent(&seen->width, &seen->height);
    xsurface_Get_Logical_Bounds(&seen->logical);
    return skip_ || vantis_test::ReadScreen(&seen->image, &skip_, frames);
  }
  // Film pixel (x, y) of the 320x200 picture as the 480x240 window shows
  // it: the picture keeps the 4:3 look of the edition's screen, 320 x 240
  // pixels in the middle of the window.
  static Rgba At(const Seen& seen, int x, int y) { return seen.image.At(80 + x, y * 6 / 5 + 2); }
  // Checks that a film ran at 320x200.
  static void ExpectLowResolution(const Seen& seen, const char* film) {
    EXPECT_EQ(seen.width, 320) << film;
    EXPECT_EQ(seen.height, 200) << film;
    EXPECT_EQ(seen.logical.right - seen.logical.left, 320) << film;
    EXPECT_EQ(seen.logical.bottom - seen.logical.top, 200) << film;
  }

  bool skip_ = false;
};

}  // namespace

// The company logo, the title crawl and the first opening film play at
// 320x200, each with its own picture in the window; Enter in the opening
// film leads through registration to the main menu. The logo asks for the
// 640x480 viewport and the title's end leaves the low-resolution one, as
// their 1998 twins do; while the DOS front end is active the port keeps
// 320x200 all the same, so the films after them still play at 320x200.
TEST_F(DosFrontEnd, TheOpeningFilmsPlayAt320By200AndLeadToTheMainMenu) {
  ASSERT_TRUE(KsProfile_DosFrontend());
  const Rgba square = vantis_test::ShellColour(13), prelude = vantis_test::ShellColour(7);
  Seen logo, title, opening;
  ASSERT_TRUE(See(Dos94_Logo640_end_View, 1, &logo)) << "the logo did not open";
  ExpectLowResolution(logo, "logo");
  ASSERT_TRUE(See(Dos94_title_end_View, 20, &title)) << "the title did not follow the logo";
  ExpectLowResolution(title, "title");
  g_titleFilmTime = 680;  // the crawl's last frames, without waiting for the whole text
  ASSERT_TRUE(See(Dos94_Intro1_end_View, 1, &opening)) << "the first opening film did not follow the title";
  ExpectLowResolution(opening, "opening film");
  EXPECT_EQ(shellext_Get_Cur_Scene(), 10);
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  for (int i = 0; i < 300 && !g_mainMenuOpened; ++i)
    if (!KsApplication_RunFrame()) break;
  EXPECT_EQ(g_mainMenuOpened, 1) << "the dispatcher did not reach the main menu";
  if (skip_) GTEST_SKIP() << "no window to read back here";
  // The logo's square at (20, 20)-(60, 60), the title's prelude at
  // (40, 40)-(80, 80), the opening film's square at (200, 120)-(240, 160).
  EXPECT_TRUE(vantis_test::Near(At(logo, 40, 40), square, 12));
  EXPECT_FALSE(vantis_test::Near(At(logo, 220, 140), square, 12)) << "the square only";
  EXPECT_TRUE(vantis_test::Near(At(title, 60, 60), prelude, 12));
  EXPECT_FALSE(vantis_test::Near(At(title, 30, 30), square, 12)) << "the logo's picture is gone";
  EXPECT_TRUE(vantis_test::Near(At(opening, 220, 140), square, 12));
  EXPECT_FALSE(vantis_test::Near(At(opening, 40, 40), square, 12)) << "the square only";
}
