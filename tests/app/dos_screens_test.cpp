// The DOS front end's first screens through the program's own chain: the
// port started over a 1994 installation with the front end set to the DOS
// edition, the run loop and the scene dispatcher; a new pilot registered by
// a name typed through the platform, the main menu, and that pilot's log,
// each screen read back from the window.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "dos94/frontend/dos94_mainmenu.h"
#include "dos94/frontend/dos94_pilotlog.h"
#include "dos94/frontend/dos94_register.h"
#include "game98/frontend/pilotlog.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "linked_game.h"
#include "ostrel/platform/core.h"
#include "port/config/profile.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "screen_chain.h"
#include "session_fixture.h"
#include "support/dos_frontend_libraries.h"
#include "support/ostrel_fixture.h"
#include "support/window_readback.h"
#include "varnel/xerror.h"
#include "varnel/xview.h"

namespace {

using vantis_test::Rgba;

class DosScreens : public vantis_test::GameHost {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(480, 240); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
    RunSetup("version: 1\nfrontend:\n  version: \"ks94\"\n", true);
    if (HasFatalFailure()) return;
    vantis_test::FileTree screens;
    vantis_test::AddDosFrontendScreens(&screens);
    ASSERT_TRUE(screens.WriteTo(dir_.Path("ks94")));
    KsPort_SetSkipIntro(1);
    vantis_test::StartLinkedGame();
  }
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    GameHost::TearDown();
  }
  // Runs until `screen` runs and reads the window; false when the screen
  // did not open (a failure) or there is no window to read here (skip_).
  bool See(VarnelViewUpdateFunction screen, vantis_test::WindowImage* image) {
    if (!vantis_test::RunUntilScreen(screen, 600)) {
      ADD_FAILURE() << "the screen did not open";
      return false;
    }
    return !skip_ && vantis_test::ReadScreen(image, &skip_, 5);
  }
  // Keys through the platform, each followed by view frames.
  static void Keys(std::initializer_list<std::pair<SDL_Keycode, SDL_Scancode>> keys) {
    for (const auto& [key, code] : keys) {
      vantis_test::PressKey(key, code);
      Frames(3);
    }
  }
  static void Frames(int n) {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 60 && xview_Get_View_Time() < time + n; ++i) KsApplication_RunFrame();
  }
  // Pixel (x, y) of the 320x200 picture as the 480x240 window shows it.
  static Rgba At(const vantis_test::WindowImage& image, int x, int y) { return image.At(80 + x, y * 6 / 5 + 2); }
  // Window pixels of a shell colour inside a picture rectangle.
  static int CountColour(const vantis_test::WindowImage& image, int colour, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += vantis_test::Near(At(image, x, y), vantis_test::ShellColour(colour), 6);
    return n;
  }
  bool skip_ = false;
};

constexpr std::pair<SDL_Keycode, SDL_Scancode> kLeft{SDLK_LEFT, SDL_SCANCODE_LEFT}, kRight{SDLK_RIGHT, SDL_SCANCODE_RIGHT},
    kUp{SDLK_UP, SDL_SCANCODE_UP}, kDown{SDLK_DOWN, SDL_SCANCODE_DOWN}, kEnter{SDLK_RETURN, SDL_SCANCODE_RETURN};

}  // namespace

TEST_F(DosScreens, ANewPilotRegistersReachesTheMainMenuAndReadsTheLog) {
  ASSERT_TRUE(KsProfile_DosFrontend());
  vantis_test::WindowImage registration, hall, log;
  const bool read_registration = See(Dos94_register_end_View, &registration);
  ASSERT_EQ(xview_Get_View_Update_Function(), Dos94_register_end_View);
  for (const char* letter : {"a", "c", "e"}) {
    vantis_test::TypeText(letter);
    Frames(2);
  }
  EXPECT_STREQ(g_RegisterNameField, "ACE");
  // The pointer walks to the door (the grid's first column) and Enter
  // clicks there.
  Keys({kLeft, kLeft, kLeft, kEnter});
  const bool read_hall = See(Dos94_MainMenu_end_view, &hall);
  EXPECT_STREQ(g_RegisterShellPilot.name, "ACE");
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "ACE.PLT"), 1);
  // From the main menu's registration door back to the registration, where
  // ACE is chosen, and on to the log.
  Keys({kRight, kRight, kDown, kEnter});
  ASSERT_TRUE(vantis_test::RunUntilScreen(Dos94_register_end_View, 600)) << "registration from the main menu";
  Frames(3);
  EXPECT_STREQ(g_RegisterNameField, "ACE");
  Keys({kUp, kLeft, kEnter});
  const bool read_log = See(Dos94_PilotLog_end_View, &log);
  EXPECT_EQ(shellext_Get_Cur_Scene(), 131);
  EXPECT_EQ(g_pilotLogPageCount, 3) << "a new pilot: training, historic combat, bonus";
  if (skip_ || !read_registration || !read_hall || !read_log) GTEST_SKIP() << "no window to read back here";
  // Registration: its background (colour 5) and, after the name was typed,
  // nothing else needed; the main menu's background is colour 6; the log
  // shows its page (colour 23) under the header strip (colour 27) with the
  // pilot's name and rank in colour 14.
  EXPECT_TRUE(vantis_test::Near(At(registration, 250, 40), vantis_test::ShellColour(5), 12));
  EXPECT_TRUE(vantis_test::Near(At(hall, 60, 190), vantis_test::ShellColour(6), 12));
  EXPECT_TRUE(vantis_test::Near(At(log, 20, 10), vantis_test::ShellColour(27), 12));
  EXPECT_TRUE(vantis_test::Near(At(log, 300, 150), vantis_test::ShellColour(23), 12));
  EXPECT_GT(CountColour(log, 14, 14, 6, 306, 28), 20) << "the header names the pilot";
  EXPECT_GT(CountColour(log, 51, 14, 28, 306, 180), 20) << "the training lines";
}

// A quick typist: the name, the three Lefts that walk the pointer to the
// door and Enter all arrive within one frame, and every one of them reaches
// the screen in its order; the pilot's file is written and the main menu
// opens.
TEST_F(DosScreens, ANameAndTheKeysTypedWithinOneFrameAllReachRegistration) {
  ASSERT_TRUE(KsProfile_DosFrontend());
  ASSERT_TRUE(vantis_test::RunUntilScreen(Dos94_register_end_View, 600)) << "registration did not open";
  Frames(3);
  vantis_test::TypeOnKeyboard("ace");
  for (const auto& [key, code] : {kLeft, kLeft, kLeft, kEnter}) vantis_test::PressKey(key, code);
  ASSERT_TRUE(vantis_test::RunUntilScreen(Dos94_MainMenu_end_view, 600)) << "the screen stayed at registration";
  EXPECT_STREQ(g_RegisterShellPilot.name, "ACE");
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "ACE.PLT"), 1);
}
