// Every scene of the front end's scene table opened in the program's own
// chain over the synthetic installation: its screen or film runs (its view
// update function is called) and its picture reaches the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "varnel/xdialog.h"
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

// Each scene opens on a canvas filled with a colour that no scene's data
// draws, so that a scene is seen to draw only what it drew itself, never the
// picture the scene before it left (the briefing room's three scenes, say,
// share their background).
constexpr uint8_t kLeftOver = 255;
void (*s_openScene)(int);
void OpenSceneOnFilledCanvas(int scene) {
  if (s_openScene) s_openScene(scene);
  if (uint8_t* canvas = xcanvas_Get_Draw_Buffer())
    std::memset(canvas, kLeftOver, (size_t)xcanvas_Get_Draw_Width() * (size_t)xcanvas_Get_Draw_Height());
}

// A screen whose first frame puts up a dialog (the scene test's choices,
// the film room's file list) holds its view clock while the dialog runs.
bool Showing(int scene) {
  return shellext_Get_Cur_Scene() == scene && xview_Get_View_Update_Function() != nullptr &&
         (xview_Get_View_Time() > 2 || xdialog_Is_Active_Dialog());
}

// Where a scene's picture shows what the installation gave it: the films'
// squares cover framework (300, 220)-(340, 260), the rooms' backgrounds the
// top-left 64 x 48 block, the medal case's and award box's the top-left
// 8 x 8 block (colour 3); the crawl draws in the top-left 320 x 200.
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
      {7, {1, 1, 7}},       // the crawl's prelude picture (title.vrf)
      // The tour crawl's stars (the flight installation's "stars-4" at (100, 120)):
      // from the crawl's second frame its view frame is rows 70 to 199, and
      // actors are drawn at the frame's top plus their place.
      {8, {101, 191, 9}},
      {10, {320, 240, 13}},
      {13, {320, 240, vantis_test::kBridgeFilm.colour}},
      {26, {20, 20, 5}},  // registration
      {28, {20, 20, 5}},
      {29, {320, 240, vantis_test::SceneFilmColour("crdts_f")}},  // the credits after the last tour
      {30, {20, 20, 15}},  // the concourse
      {40, {320, 240, vantis_test::SceneFilmColour("exit_f")}},
      {41, {320, 240, vantis_test::SceneFilmColour("hyper_f")}},
      {50, {320, 240, vantis_test::SceneFilmColour("exit_f")}},
      {51, {320, 240, vantis_test::SceneFilmColour("hyper_f")}},
      {52, {320, 240, vantis_test::SceneFilmColour("tcfilm_f")}},
      {53, {320, 240, vantis_test::SceneFilmColour("csret_f")}},
      {45, {20, 20, vantis_test::kTrainingRoomColour}},
      {60, {20, 20, vantis_test::kCombatRoomColour}},
      {70, {20, 20, vantis_test::kTourDeskColour}},
      {80, {320, 240, vantis_test::SceneFilmColour("exit_f")}},
      {81, {320, 240, vantis_test::SceneFilmColour("hyper_f")}},
      {90, {20, 20, vantis_test::kFilmRoomColour}},
      {95, {20, 20, vantis_test::kTechRoomColour}},
      {110, {20, 20, vantis_test::kBriefingRoomColour}},
      {111, {20, 20, vantis_test::kBriefingRoomColour}},
      {112, {20, 20, vantis_test::kBriefingRoomColour}},
      {115, {20, 20, vantis_test::kDebriefingColour}},
      {116, {20, 20, vantis_test::kDebriefingColour}},
      {117, {20, 20, vantis_test::kDebriefingColour}},
      {125, {4, 4, 3}},  // the medal case
      {126, {4, 4, 3}},
      {127, {20, 20, vantis_test::kPilotLogColour}},
      {128, {20, 20, vantis_test::kPilotLogColour}},
      {130, {4, 4, 3}},
      {131, {20, 20, vantis_test::kPilotLogColour}},
      {135, {4, 4, 3}},  // the award box
      {136, {4, 4, 3}},
      {137, {4, 4, 3}},
      {166, {320, 240, vantis_test::SceneFilmColour("gfire3_f")}},
      {167, {320, 240, vantis_test::SceneFilmColour("gfire4_f")}},
      {273, {320, 240, vantis_test::SceneFilmColour("ckestr_f")}},
      {301, {320, 240, vantis_test::SceneFilmColour("ckret_f")}},
      {360, {20, 20, vantis_test::kInflightMapColour}},  // the in-flight screen, its pages and its map
      {361, {20, 20, vantis_test::kInflightMapColour}},
      {362, {20, 20, vantis_test::kInflightMapColour}},
      {363, {20, 20, vantis_test::kInflightMapColour}},
  };
  for (const auto& other : kOthers)
    if (other.scene == scene) {
      *out = other.drawn;
      return true;
    }
  return false;
}

// Scenes that open and run their update with nothing of their own to draw:
// the scene test shell (5) fades in over the cleared picture and puts up the
// framework's choice dialog, whose box and labels are the framework's style
// and the module's own list, not data of the installation.
const int kOpenOnly[] = {5};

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
  KsFrontendHooks hooks = *KsFrontend_Hooks();
  s_openScene = hooks.open_scene;
  hooks.open_scene = OpenSceneOnFilledCanvas;
  KsFrontend_SetHooks(&hooks);
  int opened = 0, drawn = 0;
  for (int scene = 0; scene < 1000; ++scene) {
    const KsSceneRow* row = KsFrontend_SceneRow(scene);
    if (!row || row->entry == KS_SCENE_FLIGHT) continue;
    EXPECT_NE(KsFrontend_SceneEntry(row->entry), nullptr) << "scene " << scene << " has no screen or film";
    ASSERT_TRUE(KsFrontend_IsActive()) << "the front end ended before scene " << scene;
    xerror_Set_Varnel_Exit(scene);
    const bool shown = RunUntil(Showing, scene, 200);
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
  hooks.open_scene = s_openScene;
  KsFrontend_SetHooks(&hooks);
  std::printf("%d scenes opened, %d of them drew their data\n", opened, drawn);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}
