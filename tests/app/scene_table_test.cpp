// Every scene of the front end's scene table opened in the program's own
// chain over the synthetic installation: its screen or film runs (its view
// update function is called) and its picture reaches the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "app/application.h"
#include "ostrel/platform/core.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "linked_game.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "screen_chain.h"
#include "session_fixture.h"
#include "support/flight_installation.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xview.h"

namespace {

class SceneTable : public vantis_test::GameHost {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(480, 240); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    RunSetup();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vantis_test::Ks98FlightInstallation().WriteTo(dir_.Path("ks98")));
    KsPort_SetSkipIntro(1);
    vantis_test::StartLinkedGame();
  }
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    GameHost::TearDown();
  }
  static bool RunUntil(bool (*done)(int), int scene, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (done(scene)) return true;
      if (KsApplication_RunFrameAt(33333) != 1) return false;
    }
    return done(scene);
  }
};

bool Showing(int scene) {
  return shellext_Get_Cur_Scene() == scene && xview_Get_View_Update_Function() != nullptr && xview_Get_View_Time() > 2;
}

// Where a scene's picture shows what the installation gave it: the films'
// squares cover framework (300, 220)-(340, 260), the rooms' backgrounds the
// top-left 64 x 48 block.
struct Drawn {
  int x, y, colour;
};
bool DrawnOf(int scene, Drawn* out) {
  for (int i = 0; i < vantis_test::kSceneFilmCount; ++i)
    if (vantis_test::kSceneFilms[i].scene == scene) {
      *out = {320, 240, vantis_test::SceneFilmColour(vantis_test::kSceneFilms[i].film)};
      return true;
    }
  static const struct {
    int scene;
    Drawn drawn;
  } kOthers[] = {
      {6, {320, 240, 13}},  // the logo and the opening film (Ks98Installation)
      {10, {320, 240, 13}},
      {13, {320, 240, vantis_test::kBridgeFilm.colour}},
      {26, {20, 20, 5}},  // registration
      {28, {20, 20, 5}},
      {30, {20, 20, 15}},  // the concourse
      {40, {320, 240, vantis_test::SceneFilmColour("exit_f")}},
      {41, {320, 240, vantis_test::SceneFilmColour("hyper_f")}},
      {50, {320, 240, vantis_test::SceneFilmColour("exit_f")}},
      {51, {320, 240, vantis_test::SceneFilmColour("hyper_f")}},
      {52, {320, 240, vantis_test::SceneFilmColour("tcfilm_f")}},
      {53, {320, 240, vantis_test::SceneFilmColour("csret_f")}},
      {60, {20, 20, vantis_test::kCombatRoomColour}},
      {80, {320, 240, vantis_test::SceneFilmColour("exit_f")}},
      {81, {320, 240, vantis_test::SceneFilmColour("hyper_f")}},
      {111, {20, 20, vantis_test::kBriefingRoomColour}},
      {112, {20, 20, vantis_test::kBriefingRoomColour}},
      {115, {20, 20, vantis_test::kDebriefingColour}},
      {116, {20, 20, vantis_test::kDebriefingColour}},
      {117, {20, 20, vantis_test::kDebriefingColour}},
      {166, {320, 240, vantis_test::SceneFilmColour("gfire3_f")}},
      {167, {320, 240, vantis_test::SceneFilmColour("gfire4_f")}},
      {231, {320, 240, vantis_test::SceneFilmColour("ext_640")}},
      {273, {320, 240, vantis_test::SceneFilmColour("ckestr_f")}},
      {301, {320, 240, vantis_test::SceneFilmColour("ckret_f")}},
  };
  for (const auto& other : kOthers)
    if (other.scene == scene) {
      *out = other.drawn;
      return true;
    }
  return false;
}

// Scenes whose data the synthetic installation does not hold yet: these
// open and run their update, but nothing of their own is drawn to check
// (the crawl's text is checked on the path through the game)...
const int kOpenOnly[] = {7, 8, 25, 29, 45, 70, 95, 110, 125, 126, 127, 128, 130, 131, 135, 136, 137, 360, 361, 362};
// ...and these leave at once for want of their data: the shell's test
// screen, the film viewer and the death film's first and last scenes.
const int kWaiting[] = {5, 90, 230, 524};

template <size_t N>
bool Listed(const int (&list)[N], int scene) {
  return std::find(std::begin(list), std::end(list), scene) != std::end(list);
}

}  // namespace

// From the concourse of a new pilot, each scene of the table in turn is
// made the next scene of the one showing, as a screen's exit makes it.
TEST_F(SceneTable, EverySceneOpensAndDrawsWhatItsDataHolds) {
  ASSERT_TRUE(vantis_test::RunUntilScreen(register_end_View, 600));
  for (const char* letter : {"a", "c", "e"}) {
    vantis_test::TypeText(letter);
    for (int i = 0; i < 10; ++i) KsApplication_RunFrameAt(33333);
  }
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil(Showing, 30, 600)) << "the concourse did not open";
  int opened = 0, drawn = 0;
  for (int scene = 0; scene < 1000; ++scene) {
    const KsSceneRow* row = KsFrontend_SceneRow(scene);
    if (!row || row->entry == KS_SCENE_FLIGHT) continue;
    ASSERT_TRUE(KsFrontend_IsActive()) << "the front end ended before scene " << scene;
    xerror_Set_Varnel_Exit(scene);
    const bool shown = RunUntil(Showing, scene, 200);
    if (Listed(kWaiting, scene)) continue;
    EXPECT_TRUE(shown) << "scene " << scene << " did not open (now " << shellext_Get_Cur_Scene() << ")";
    opened += shown;
    Drawn want = {};
    if (!shown || Listed(kOpenOnly, scene)) continue;
    ASSERT_TRUE(DrawnOf(scene, &want)) << "scene " << scene << " opens: say what it draws";
    const uint8_t* canvas = xcanvas_Get_Draw_Buffer();
    ASSERT_NE(canvas, nullptr);
    const int seen = canvas[want.y * xcanvas_Get_Draw_Width() + want.x];
    EXPECT_EQ(seen, want.colour) << "scene " << scene << " at " << want.x << "," << want.y;
    drawn += seen == want.colour;
  }
  std::printf("%d scenes opened, %d of them drew their data\n", opened, drawn);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}
