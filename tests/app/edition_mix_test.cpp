// The editions mixed per part of the game, through the program's own chain:
// with the front end, the in-flight menus and the flight each set to an
// edition of their own, a mission launched from the front end flies in the
// flight's engine, the player opens the in-flight map of the chosen menus
// and comes back to the flight, the mission ends, and the front end it came
// from opens its debriefing; the pilot's file holds the flight's result.
// The window is read back in the flight, on the in-flight map and in the
// debriefing: the DOS editions show at 320 x 200, the 1998 ones at 640 x 480.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dos94/flight/dos94_display.h"
#include "dos94/frontend/dos94_debrief.h"
#include "dos94/frontend/dos94_inflightui.h"
#include "flight_chain_host.h"
#include "game98/frontend/debrief.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/shellext.h"
#include "port/present/presentation.h"
#include "port/session/frontend.h"
#include "support/dos_installation.h"

using namespace flight_chain;

namespace {

using vantis_test::Rgba;
using vantis_test::WindowImage;

// One choice of editions: the settings' values.
struct Pairing {
  const char* name;
  const char* frontend;  // frontend.version
  const char* inflight;  // frontend.inflight_version
  const char* flight;    // flight.version
  bool sanitizer;        // flown in the sanitizer build too (the others in the release build only)
};
void PrintTo(const Pairing& pairing, std::ostream* out) { *out << pairing.name; }

bool Is(const char* value, const char* edition) { return std::string(value) == edition; }
bool DosFrontend(const Pairing& p) { return Is(p.frontend, "ks94"); }
bool DosInflight(const Pairing& p) { return Is(p.inflight, "frontend") ? DosFrontend(p) : Is(p.inflight, "ks94"); }
bool DosFlight(const Pairing& p) { return !Is(p.flight, "ks98"); }

// The pairings where the parts differ (a part's own edition everywhere is
// the single-edition paths' test).
const Pairing kPairings[] = {
    {"DosMenusThe1998Flight", "ks94", "frontend", "ks98", true},
    {"WindowsMenusThe1994Flight", "ks98", "frontend", "ks94", true},
    {"DosMenusThe1994FlightWindowsInflight", "ks94", "ks98", "ks94", true},
    {"WindowsMenusThe1998FlightDosInflight", "ks98", "ks94", "ks98", true},
    {"WindowsMenusThe1993Flight", "ks98", "frontend", "ks93", false},
    {"DosMenusThe1993FlightWindowsInflight", "ks94", "ks98", "ks93", false},
    {"DosMenusThe1998FlightWindowsInflight", "ks94", "ks98", "ks98", false},
    {"WindowsMenusThe1994FlightDosInflight", "ks98", "ks94", "ks94", false},
    {"WindowsMenusThe1993FlightDosInflight", "ks98", "ks94", "ks93", false},
};

// The mission as the path flies it: the wingmen's survival is its goal
// (met once the whole group is out and none is lost), the raiders are only
// there; a player who has met the goal jumps home. The raiders hold where
// they are, 51,200 units ahead and 10,240 to the side of the player's
// course: in the jump's path (straight ahead) they would abort the jump,
// and at the Kestra's speed the player would pass them only after some
// twelve seconds.
vantis_test::MissionFile PathMission() {
  vantis_test::MissionFile mission = vantis_test::FlightHomeMission();
  mission.groups[vantis_test::kFlightOpponentGroup].x[0] = 40;
  return mission;
}

// The DOS front end's registration leaves for the flight at once, as the
// 1998 one does in the flight host: the rooms on the way to the launch are
// the single-edition paths' tests. The port's scene opening stands in for
// the registration scenes (26 and 28) and hands the others to the program.
KsFrontendHooks g_programHooks = {};
int OpenScene(int scene, ShellContext* shell) {
  if (scene != 26 && scene != 28) return g_programHooks.dos_open_scene(scene, shell);
  KsFrontend_SceneEntry(KS_SCENE_REGISTER)(shell);
  return 1;
}

class EditionMix : public FlightChainHost, public ::testing::WithParamInterface<Pairing> {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(480, 240); }
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    if (!GetParam().sanitizer) GTEST_SKIP() << "flown in the release build";
#endif
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
    const Pairing& p = GetParam();
    const std::string config = std::string("version: 1\nfrontend:\n  version: \"") + p.frontend +
                               "\"\n  inflight_version: \"" + p.inflight + "\"\nflight:\n  version: \"" + p.flight +
                               "\"\ngame:\n  transitions_enabled: 0\n";
    // The 1994 installation where a part runs in it; the 1993 one for its
    // flight.
    const bool v93 = Is(p.flight, "ks93");
    vantis_test::FileTree ks94, ks93;
    if (DosFrontend(p) || DosInflight(p) || Is(p.flight, "ks94")) ks94 = vantis_test::Ks94GameInstallation(PathMission());
    if (v93) ks93 = vantis_test::DosFlightInstallation(true, PathMission());
    Start(KS_FLIGHT_MODE_640x480x16, PathMission(), config, ks94.files().empty() ? nullptr : &ks94,
          v93 ? &ks93 : nullptr);
    if (HasFatalFailure()) return;
    g_flightScene = 3;
    if (DosFrontend(p)) {
      g_programHooks = *KsFrontend_Hooks();
      KsFrontendHooks hooks = g_programHooks;
      hooks.dos_open_scene = OpenScene;
      KsFrontend_SetHooks(&hooks);
    }
  }
  void TearDown() override {
    if (IsSkipped()) {
      GameHost::TearDown();
      return;
    }
    if (g_programHooks.dos_open_scene) KsFrontend_SetHooks(&g_programHooks);
    g_programHooks = {};
    FlightChainHost::TearDown();
  }

  // Runs host frames until `done` holds, at most `frames`.
  template <typename Done>
  bool Until(Done done, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      if (!KsApplication_RunFrameAt(kStepUs)) return done();
    }
    return done();
  }
  bool UntilScreen(VarnelViewUpdateFunction screen, int frames) {
    return Until([screen] { return xview_Get_View_Update_Function() == screen && xview_Get_View_Time() > 2; },
                 frames);
  }
  // The window as it stands; false where it cannot be read (skip_ set
  // where there is no window to read at all).
  bool Read(WindowImage* image) { return !skip_ && vantis_test::ReadScreen(image, &skip_, 0); }
  // A left click at a point of the front end's picture (320 x 200 for the
  // DOS editions, 640 x 480 for the 1998 one).
  void Click(int x, int y, bool dos) {
    if (dos) x = x * 2, y = y * 12 / 5;
    vantis_test::MoveMouse(x, y);
    for (int i = 0; i < 3; ++i) KsApplication_RunFrameAt(kStepUs);
    vantis_test::PushLeftButton(x, y, true);
    for (int i = 0; i < 3; ++i) KsApplication_RunFrameAt(kStepUs);
    vantis_test::PushLeftButton(x, y, false);
  }
  // Pixel (x, y) of a 320 x 200 picture as the 480 x 240 window shows it.
  static Rgba DosAt(const WindowImage& image, int x, int y) { return image.At(80 + x, (2 * y + 1) * 6 / 10); }
  // Pixel (x, y) of a 640 x 480 picture as the window shows it.
  static Rgba At(const WindowImage& image, int x, int y) {
    float wx = 0, wy = 0;
    vantis_test::WindowPointOf(x, y, &wx, &wy);
    return image.At((int)wx, (int)wy);
  }

  // A grid of points over the flight's picture: how many the window shows
  // as the flight drew them, and how many of them are lit. The DOS engine's
  // 320 x 200 frame through its palette, or the 1998 flight's back buffer.
  struct PointsShown {
    int shown = 0, lit = 0, compared = 0;
  };
  void Compare(const Rgba& seen, const Rgba& drawn, PointsShown* out) {
    ++out->compared;
    out->shown += vantis_test::Near(seen, drawn, 24);
    out->lit += drawn.r + drawn.g + drawn.b > 0;
  }
  void FlightPointsShown(const WindowImage& image, PointsShown* out) {
    if (KsFlightTypes_Dos()) {
      const uint8_t* palette = Dos94Display_Palette();
      ASSERT_NE(Dos94_display, nullptr);
      ASSERT_NE(palette, nullptr);
      for (int y = 5; y < 200; y += 10)
        for (int x = 5; x < 320; x += 10) {
          const uint8_t* c = palette + 4 * Dos94_display->frame[y * 320 + x];
          Compare(DosAt(image, x, y), Rgba{c[0], c[1], c[2], 255}, out);
        }
      return;
    }
    ASSERT_TRUE(vantis_test::ForFlightPicturePoints(
        [&](int x, int y, Rgba drawn) { Compare(At(image, x, y), drawn, out); }))
        << "the flight draws into a picture of its own";
  }

  bool skip_ = false;
};

}  // namespace

TEST_P(EditionMix, AMissionFliesInTheChosenEngineAndComesBackToItsFrontEnd) {
  const Pairing& p = GetParam();
  ASSERT_EQ(KsProfile_DosFrontend(), DosFrontend(p) ? 1 : 0);

  // The flight, in the engine the settings chose.
  ASSERT_TRUE(RunUntilPlayerControl(900)) << "the flight never began";
  EXPECT_EQ(KsFlightTypes_Dos(), DosFlight(p) ? 1 : 0);
  EXPECT_EQ(KsPresentation_BaseSource(), DosFlight(p) ? 2 : 1) << "the classic frame's source";
  Until([] { return false; }, 20);
  WindowImage flight;
  const bool read_flight = Read(&flight);
  PointsShown points;
  if (read_flight) {
    ASSERT_NO_FATAL_FAILURE(FlightPointsShown(flight, &points));
  }

  // The in-flight map of the chosen menus, and back to the flight.
  const bool dos_menus = DosInflight(p);
  vantis_test::PressKey(SDLK_M, SDL_SCANCODE_M);
  ASSERT_TRUE(UntilScreen(dos_menus ? Dos94_InflightUI_end_View : InflightUI_UpdateView, 600))
      << "the in-flight map did not open";
  EXPECT_EQ(KsProfile_DosFrontend(), dos_menus ? 1 : 0) << "the in-flight menus' front end is active";
  Until([] { return false; }, 5);
  WindowImage map;
  const bool read_map = Read(&map);
  if (dos_menus)
    Click(287, 192, true);
  else
    Click(565, 460, false);
  ASSERT_TRUE(Until([] { return KsFlightSim_IsPlayerControl() != 0; }, 900)) << "the flight did not come back";
  EXPECT_EQ(KsFlightTypes_Dos(), DosFlight(p) ? 1 : 0);

  // The goal is met as soon as the wing is out: the player jumps home, and
  // the front end the mission came from opens its debriefing.
  ASSERT_TRUE(Until([] { return g_missionRuntimeState.missionComplete == 1; }, 600)) << "the goal was not met";
  // The resumed flight reads no key in its first frames back.
  Until([] { return false; }, 20);
  vantis_test::PressKey(SDLK_H, SDL_SCANCODE_H);
  ASSERT_TRUE(Until([] { return KsFlightSim_IsActive() == 0; }, 900)) << "the flight did not end";
  ASSERT_TRUE(UntilScreen(DosFrontend(p) ? Dos94_Debrief_end_View : debrief_end_View, 900))
      << "the debriefing did not follow the flight";
  EXPECT_EQ(shellext_Get_Cur_Scene(), 116);
  EXPECT_EQ(KsProfile_DosFrontend(), DosFrontend(p) ? 1 : 0);
  EXPECT_EQ(g_debriefResults.success, 1);
  Until([] { return false; }, 5);
  WindowImage debriefing;
  const bool read_debriefing = Read(&debriefing);

  // The pilot's file holds the flight: the first historic mission of the
  // first craft completed.
  KsPilotRecord pilot = {};
  ASSERT_TRUE(vantis_test::ReadUserPilot("ACE.PLT", &pilot));
  vantis_test::ExpectFirstHistoricMissionCompleted(pilot, nullptr);
  EXPECT_EQ(boxes_.boxes().size(), 0u) << "no error was shown on the way";

  if (skip_ || !read_flight || !read_map || !read_debriefing) GTEST_SKIP() << "no window to read back here";
  EXPECT_GE(points.shown * 10, points.compared * 9)
      << points.shown << " of " << points.compared << " points of the flight's picture";
  EXPECT_GT(points.lit * 20, points.compared) << "the flight's picture has something in it";
  // The map and the debriefing at their edition's place: the DOS screens'
  // backgrounds (the in-flight map colour 8, the debriefing colour 9) in
  // the 320 x 200 picture, the 1998 rooms' in their corner.
  if (dos_menus)
    EXPECT_TRUE(vantis_test::Near(DosAt(map, 4, 100), vantis_test::ShellColour(8), 12));
  else
    EXPECT_TRUE(vantis_test::Near(At(map, 20, 20), vantis_test::ShellColour(vantis_test::kInflightMapColour), 12));
  if (DosFrontend(p))
    EXPECT_TRUE(vantis_test::Near(DosAt(debriefing, 4, 100), vantis_test::ShellColour(9), 12));
  else
    EXPECT_TRUE(vantis_test::Near(At(debriefing, 20, 20), vantis_test::ShellColour(vantis_test::kDebriefingColour), 12));
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionMix, ::testing::ValuesIn(kPairings),
                         [](const ::testing::TestParamInfo<Pairing>& info) { return std::string(info.param.name); });
