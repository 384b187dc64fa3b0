// A player's whole path through the 1994 game in the program's own chain,
// over the synthetic 1994 installation, with the front end and the flight
// set to the DOS edition and scripted input through the platform's events:
// the logo, the title and the first opening film, registration of a new
// pilot, the main menu, the historic-combat room, the briefing, the pilot
// selection, a DOS flight that ends by its goals, the debriefing, and the
// way back to the main menu; the pilot file then holds the flight's result.
// Each screen is read back from the window and checked for its own picture.
// The release build flies the same path once more with the flight set to
// the 1993 edition, over its own synthetic installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <map>
#include <string>
#include <vector>

#include "app/application.h"
#include "dos94/films/dos94_intro1.h"
#include "dos94/films/dos94_logo640.h"
#include "dos94/films/dos94_title.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/frontend/dos94_combat.h"
#include "dos94/frontend/dos94_debrief.h"
#include "dos94/frontend/dos94_mainmenu.h"
#include "dos94/frontend/dos94_pilotsel.h"
#include "dos94/frontend/dos94_register.h"
#include "dos94/frontend/dos94_train.h"
#include "game98/films/title.h"
#include "game98/frontend/brief_room.h"
#include "game98/frontend/debrief.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "linked_game.h"
#include "ostrel/platform/core.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/pilot_record.h"
#include "port/present/presentation.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "remaster/driver/remaster.h"
#include "screen_chain.h"
#include "session_fixture.h"
#include "support/blast_archive.h"
#include "support/dos_installation.h"
#include "support/flight_installation.h"
#include "support/ostrel_fixture.h"
#include "support/platform_events.h"
#include "support/stdout_capture.h"
#include "support/window_readback.h"
#include "varnel/xview.h"

namespace {

using vantis_test::Rgba;
using vantis_test::ShellColour;
using vantis_test::WindowImage;

// The mission as the path flies it: the wingmen's survival is its goal
// (met once the whole group is out and none is lost), the raiders are only
// there; a player who has met the goal jumps home.
vantis_test::MissionFile PathMission() {
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  mission.groups[vantis_test::kFlightWingGroup].goal = 2;
  mission.groups[vantis_test::kFlightOpponentGroup].goal = 0;
  return mission;
}

// The window point of picture point (x, y) of the 320 x 200 picture: the
// 480 x 240 window shows it 320 x 240 in its middle, keeping the edition's
// 4:3 look.
void WindowPointOfPicture(int x, int y, float* wx, float* wy) {
  int w = 480, h = 240;
  SDL_GetWindowSize(g_ostrel.window.window, &w, &h);
  const float scale = std::min(w / 320.0f, h / 240.0f);
  *wx = (w - 320 * scale) / 2 + (x + 0.5f) * scale;
  *wy = (h - 240 * scale) / 2 + (y + 0.5f) * 1.2f * scale;
}

// The flight's edition: the 1994 one, or the 1993 one from its own
// installation (the DOS front end being the 1994 edition's).
struct DosFlight {
  const char* name;
  const char* version;  // the flight's setting
};
void PrintTo(const DosFlight& flight, std::ostream* out) { *out << flight.name; }

// The sanitizer build flies the 1994 edition only; the release build both.
const DosFlight kDosFlights[] = {
    {"Kestra1994", "ks94"},
#if !defined(__SANITIZE_ADDRESS__)
    {"Kestra1993", "ks93"},
#endif
};

class DosMission : public vantis_test::FrontEndPathHost, public ::testing::WithParamInterface<DosFlight> {
 protected:
  void SetUp() override {
    WindowGameHost::SetUp();
    if (HasFatalFailure()) return;
    const bool v93 = std::strcmp(GetParam().version, "ks93") == 0;
    ks94_ = vantis_test::Ks94GameInstallation(PathMission());
    ks94_tree_ = &ks94_;
    if (v93) {
      ks93_ = vantis_test::Ks93GameInstallation(PathMission());
      ks93_tree_ = &ks93_;
    }
    // With a 1998 installation the DOS flight takes its engine sounds from
    // that installation's flight sounds.
    blast_.Put("Kestra Data/RESOURCE/BLAST.VRF", vantis_test::VrfBytes(vantis_test::BlastArchive()));
    ks98_extra_ = &blast_;
    RunSetup(std::string("version: 1\nfrontend:\n  version: \"ks94\"\nflight:\n  version: \"") + GetParam().version + "\"\n",
             true, v93);
    if (HasFatalFailure()) return;
    KsPort_SetSkipIntro(0);
    vantis_test::StartLinkedGame(modern_);
  }
  // The screen as the window shows it, kept under `name`. A read that fails
  // fails the test; an environment that cannot show a window at all leaves
  // the picture checks out.
  void Read(const char* name, int frames = 5) {
    WindowImage image;
    bool skip = false;
    if (vantis_test::ReadScreen(&image, &skip, frames))
      screens_[name] = image;
    else
      unread_ = true;
  }
  // Pixel (x, y) of the 320x200 picture in a screen read back.
  Rgba At(const char* name, int x, int y) {
    float wx = 0, wy = 0;
    WindowPointOfPicture(x, y, &wx, &wy);
    return screens_[name].At((int)wx, (int)wy);
  }
  // A click of the left button at picture point (x, y): the pointer moves
  // there first (the screens open their doors on hover).
  static void Click(int x, int y) {
    float wx = 0, wy = 0;
    WindowPointOfPicture(x, y, &wx, &wy);
    SDL_WarpMouseInWindow(g_ostrel.window.window, wx, wy);
    Frames(4);
    for (bool down : {true, false}) {
      vantis_test::PushLeftButtonAtWindowPoint(wx, wy, down);
      Frames(3);
    }
  }
  static void Keys(std::initializer_list<std::pair<SDL_Keycode, SDL_Scancode>> keys) {
    for (const auto& [key, code] : keys) {
      vantis_test::PressKey(key, code);
      Frames(3);
    }
  }

  // Every log line from the program's start on: ordinary play logs no
  // ERROR (the films and the music an installation may lack included).
  vantis_test::LogCapture log_;

  // The opening (the logo, the title, the first film), registration of the
  // new pilot "ACE" and the main menu, as the player goes, each screen
  // read back under its name.
  void RegisterAndReachTheMainMenu() {
    ASSERT_TRUE(RunUntilScene(6, Dos94_Logo640_end_View, 300)) << "the logo did not open";
    Read("logo", 1);
    ASSERT_TRUE(RunUntilScene(7, Dos94_title_end_View, 300)) << "the title did not follow the logo";
    Read("title", 20);
    g_titleFilmTime = 680;
    ASSERT_TRUE(RunUntilScene(10, Dos94_Intro1_end_View, 300)) << "the first film did not follow the title";
    Read("opening", 1);
    vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    ASSERT_TRUE(RunUntilScene(26, Dos94_register_end_View, 600)) << "registration did not follow a key";
    Read("registration");
    for (const char* letter : {"a", "c", "e"}) {
      vantis_test::TypeText(letter);
      Frames(3);
    }
    EXPECT_STREQ(g_RegisterNameField, "ACE");
    Keys({{SDLK_LEFT, SDL_SCANCODE_LEFT}, {SDLK_LEFT, SDL_SCANCODE_LEFT}, {SDLK_LEFT, SDL_SCANCODE_LEFT},
          {SDLK_RETURN, SDL_SCANCODE_RETURN}});
    ASSERT_TRUE(RunUntilScene(30, Dos94_MainMenu_end_view, 600)) << "the main menu did not open";
    ASSERT_EQ(KsStorage_Probe(KS_STORAGE_USER, "ACE.PLT"), 1) << "the new pilot's file";
    Read("main menu");
  }

  vantis_test::FileTree ks94_, ks93_, blast_;
  std::map<std::string, WindowImage> screens_;
  bool unread_ = false;
  bool modern_ = false;  // the modern renderer runs beside the classic picture
};

}  // namespace

TEST_P(DosMission, FromTheLogoThroughADosFlightToTheDebriefingAndBack) {
  ASSERT_TRUE(KsProfile_DosFrontend());
  vantis_test::StdoutCapture out;
  ASSERT_TRUE(out.capturing());
  // The opening: the logo, the title, the first film; Enter leads from
  // there to registration of a new pilot, who then stands in the main menu.
  RegisterAndReachTheMainMenu();
  if (HasFatalFailure()) return;

  // The historic-combat door: the combat room (its departure films are not
  // in the installation, so their scenes go straight on), whose right-hand
  // door leads to the briefing of the first craft's first mission.
  Click(146, 57);
  ASSERT_TRUE(RunUntilScene(60, Dos94_combat_end_Combat_View, 900)) << "the combat room did not open";
  Read("combat room");
  Click(300, 100);
  ASSERT_TRUE(RunUntilScene(111, nullptr, 600)) << "the briefing did not open";
  EXPECT_STREQ(g_shellMissionName, vantis_test::kFlightMissionBase);
  EXPECT_EQ(shipext_Get_Mission_Ship(), 0);
  Read("briefing");

  // The briefing's right-hand door to the pilot selection, whose launch
  // leads through the hangar's scene into the flight.
  Click(310, 80);
  ASSERT_TRUE(RunUntilScene(120, Dos94_PilotSelection_update_view, 600)) << "the pilot selection did not open";
  Read("pilot selection");
  Click(290, 150);
  ASSERT_TRUE(RunUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, 900)) << "the flight never began";
  EXPECT_NE(KsFlightTypes_Dos(), 0) << "a DOS flight";
  Frames(10);
  Read("flight", 0);

  // The goal is met as soon as the wing is out: the player jumps home.
  ASSERT_TRUE(RunUntil([] { return g_missionRuntimeState.missionComplete == 1; }, 300)) << "the goal was not met";
  vantis_test::PressKey(SDLK_H, SDL_SCANCODE_H);
  ASSERT_TRUE(RunUntil([] { return KsFlightSim_IsActive() == 0; }, 900)) << "the flight did not end";

  // The debriefing of the historic-combat mission, then the combat room
  // and the way home to the main menu.
  ASSERT_TRUE(RunUntilScene(116, Dos94_Debrief_end_View, 900)) << "the debriefing did not follow the flight";
  EXPECT_EQ(shipext_Get_Mission_Outcome(), 4);
  EXPECT_EQ(g_debriefResults.success, 1);
  const uint32_t score = g_debriefResults.score;
  Read("debriefing");
  Click(250, 80);
  ASSERT_TRUE(RunUntilScene(60, Dos94_combat_end_Combat_View, 600)) << "the combat room did not follow the debriefing";
  Click(10, 100);
  ASSERT_TRUE(RunUntilScene(30, Dos94_MainMenu_end_view, 900)) << "the main menu did not follow the combat room";
  Read("home");

  // The pilot's file holds the flight: the first historic mission of the
  // first craft completed with its score.
  KsPilotRecord pilot = {};
  ASSERT_TRUE(vantis_test::ReadUserPilot("ACE.PLT", &pilot));
  vantis_test::ExpectFirstHistoricMissionCompleted(pilot, &score);
  EXPECT_EQ(out.Text(), "") << "ordinary play prints nothing on standard output";
  EXPECT_EQ(log_.ErrorLines(), "") << "ordinary play logs no ERROR";

  if (unread_) GTEST_SKIP() << "no window to read back here";
  // Each screen's own picture at its place (shell colours): the films'
  // squares and the title's prelude, the rooms' backgrounds with what each
  // room draws over them, the flight's cockpit below its view.
  const struct {
    const char* screen;
    int x, y;
    int colour;
    bool shown;
  } points[] = {
      {"logo", 40, 40, 13, true},          {"logo", 220, 140, 13, false},
      {"title", 60, 60, 7, true},          {"title", 30, 30, 13, false},
      {"opening", 220, 140, 13, true},     {"opening", 40, 40, 13, false},
      {"registration", 250, 40, 5, true},  {"main menu", 60, 190, 6, true},
      {"combat room", 10, 10, 5, true},    {"combat room", 100, 70, 0, true},  // the monitor
      {"briefing", 10, 10, 4, true},       {"briefing", 150, 80, 0, true},     // the map
      {"briefing", 150, 80, 5, false},     {"pilot selection", 10, 10, 3, true},
      {"debriefing", 10, 10, 9, true},     {"debriefing", 100, 100, 23, true},  // the statistics page
      {"home", 60, 190, 6, true},
  };
  for (const auto& p : points) {
    const Rgba seen = At(p.screen, p.x, p.y);
    EXPECT_EQ(vantis_test::Near(seen, ShellColour(p.colour), 12), p.shown)
        << p.screen << " at (" << p.x << ", " << p.y << "): " << +seen.r << "," << +seen.g << "," << +seen.b;
  }
  // The flight: the cockpit's picture (its colour 20, (80, 81, 82) in the
  // view file's palette) from row 150 to the message band (rows 189 on,
  // which the picture leaves open), the view of space above it.
  const Rgba cockpit = {80, 81, 82, 255};
  EXPECT_TRUE(vantis_test::Near(At("flight", 160, 175), cockpit, 8));
  EXPECT_TRUE(vantis_test::Near(At("flight", 20, 185), cockpit, 8));
  EXPECT_FALSE(vantis_test::Near(At("flight", 160, 70), cockpit, 8));
  EXPECT_FALSE(vantis_test::Near(At("flight", 160, 70), ShellColour(3), 12)) << "the pilot selection is gone";
}

INSTANTIATE_TEST_SUITE_P(Editions, DosMission, ::testing::ValuesIn(kDosFlights),
                         [](const ::testing::TestParamInfo<DosFlight>& info) { return std::string(info.param.name); });


namespace {

// Colour `index` of the DOS flight palette of the synthetic installations
// (VGA.PAC's colours 64..255: DosPalettePack) as the window shows it.
Rgba DosFlightColour(int index) {
  const int i = index - 64;
  auto eight = [](int v) { return (uint8_t)((v << 2) | (v >> 4)); };
  return {eight(i % 64), eight(63 - i % 64), eight((3 * i) % 64), 255};
}

// The special worlds of the DOS installations flown as a player reaches
// them: the battle station's surface and its trench as the first craft's
// second and third historic missions (the combat room's next-mission
// arrow, the briefing, the pilot selection's launch), the proving ground's
// course as its first level (the main menu's proving-ground door and the
// training room's launch door). Each flight's picture is read from the DOS
// engine's frame and, where the window can be read, from the window.
class DosSpecialWorld : public DosMission {
 protected:
  // From the main menu to the flight of historic mission `mission` (0 the
  // first) of the first craft, which must be `base`.
  void LaunchHistoricMission(int mission, const char* base) {
    Click(146, 57);
    ASSERT_TRUE(RunUntilScene(60, Dos94_combat_end_Combat_View, 900)) << "the combat room did not open";
    // The selection panel's next-mission arrow: the right-hand one of its
    // lower row (the panel spans x 48..225, y 148..199; the arrow is kept
    // 6..22 from its right edge, 30..45 from its top).
    for (int i = 0; i < 4 && shipext_Get_Combat_Mission() != mission; ++i) Click(211, 185);
    ASSERT_EQ(shipext_Get_Combat_Mission(), mission) << "the next-mission arrow did not step the mission";
    Click(300, 100);
    ASSERT_TRUE(RunUntilScene(111, nullptr, 600)) << "the briefing did not open";
    EXPECT_STREQ(g_shellMissionName, base);
    Click(310, 80);
    ASSERT_TRUE(RunUntilScene(120, Dos94_PilotSelection_update_view, 600)) << "the pilot selection did not open";
    Click(290, 150);
    ASSERT_TRUE(RunUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, 900)) << "the flight never began";
    ASSERT_NE(KsFlightTypes_Dos(), 0) << "a DOS flight";
  }
  // Runs flight frames until `seen` says the DOS frame shows what it looks
  // for, at most `frames`; a frame counts once the classic presentation
  // shows the DOS engine's picture.
  template <typename Seen>
  static bool FlyUntil(Seen seen, int frames) {
    return RunUntil(
        [&seen] {
          return Dos94_display && KsPresentation_BaseSource() == 2 && KsFlightSim_IsPlayerControl() &&
                 seen(Dos94_display->frame);
        },
        frames);
  }
  // The window's pixels of the 3D view (the top 150 rows of the picture)
  // against the DOS frame they show: every picture point of colour `index`
  // inside an area of that colour shows that colour's RGB; counts the points
  // checked. Points within 2 pixels of another colour are left out: the
  // window may show the frame before, whose edges lie a pixel or two away
  // in a moving view.
  int WindowShowsColour(const char* screen, const uint8_t* frame, int index, int* wrong) {
    auto inside = [frame, index](int x, int y) {
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int px = x + dx, py = y + dy;
          if (px < 0 || px >= 320 || py < 0 || py >= 150 || frame[py * 320 + px] != index) return false;
        }
      return true;
    };
    int checked = 0;
    *wrong = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 320; ++x) {
        if (!inside(x, y)) continue;
        ++checked;
        *wrong += !vantis_test::Near(At(screen, x, y), DosFlightColour(index), 6);
      }
    return checked;
  }
};

}  // namespace

// The battle station's surface: the player's craft starts 10,240 above it
// and the player holds the stick forward (the up arrow) until the view
// looks steeply down: the frame shows the surface's own colour 177 and no
// star, and the window shows it so. (Whether the station's pieces are in
// view then depends on where the craft has flown; the test host's flight
// of the same mission, DosStationSurface, checks them.)
TEST_P(DosSpecialWorld, TheStationSurfaceSeenFromAboveHasItsColourAndNoStars) {
  RegisterAndReachTheMainMenu();
  if (HasFatalFailure()) return;
  LaunchHistoricMission(1, vantis_test::kDosSurfaceMission);
  if (HasFatalFailure()) return;
  EXPECT_NE(g_grimholdSurfaceModeActive, 0) << "the flight is over the battle station's surface";
  vantis_test::PushKeyEvent(SDL_SCANCODE_UP, true);
  // Looking down (the camera's forward axis well below the horizon): only
  // the surface, the station's pieces on it, and no sky.
  int background = 0, stars = 0, others = 0;
  const bool down = FlyUntil(
      [&](const uint8_t* frame) {
        if (Dos94_display->transform.camera.matrix[2][2] >= -0x6000) return false;
        background = stars = others = 0;
        for (int i = 0; i < 320 * 150; ++i) {
          background += frame[i] == 177;
          stars += frame[i] >= 248;
          others += frame[i] != 177 && frame[i] < 248;
        }
        return background >= 400;
      },
      600);
  vantis_test::PushKeyEvent(SDL_SCANCODE_UP, false);
  std::printf("%s surface: looking down %d, background %d, stars %d, station %d\n", GetParam().name, down,
              background, stars, others);
  ASSERT_TRUE(down) << "the view never looked down on the surface";
  EXPECT_EQ(stars, 0) << "stars over the surface";
  std::vector<uint8_t> frame(Dos94_display->frame, Dos94_display->frame + 320 * 150);
  Read("surface", 0);
  if (unread_) GTEST_SKIP() << "no window to read back here";
  int wrong = 0;
  const int checked = WindowShowsColour("surface", frame.data(), 177, &wrong);
  std::printf("%s surface: %d surface points in the window, %d otherwise\n", GetParam().name, checked, wrong);
  EXPECT_GT(checked, 0);
  EXPECT_EQ(wrong, 0) << "of " << checked << " surface points the window shows otherwise";
}

// The trench: the player's craft starts halfway down its walls on its
// centre line; the lower corners and the bottom centre of the view show
// the two walls and the floor, three of the station's colours, never the
// sky's background (247), the surface's colour or a star.
TEST_P(DosSpecialWorld, TheTrenchWallsAndFloorFillTheViewsLowerEdge) {
  RegisterAndReachTheMainMenu();
  if (HasFatalFailure()) return;
  LaunchHistoricMission(2, vantis_test::kDosTrenchMission);
  if (HasFatalFailure()) return;
  EXPECT_LT(g_objectTable[g_playerFlightState.slot].z, 0) << "the flight started in the trench";
  int sampled = 0, walled = 0;
  std::array<uint8_t, 3> last = {};
  FlyUntil(
      [&](const uint8_t* frame) {
        last = {frame[140 * 320 + 5], frame[140 * 320 + 160], frame[140 * 320 + 314]};
        bool station = true;
        for (uint8_t c : last) station &= c != 247 && c != 177 && c < 248;
        walled += station && last[0] != last[1] && last[2] != last[1];
        return ++sampled >= 20;
      },
      300);
  std::printf("%s trench: %d of %d frames walled; last: left %d floor %d right %d\n", GetParam().name, walled,
              sampled, last[0], last[1], last[2]);
  ASSERT_EQ(sampled, 20) << "the trench flight ended early";
  EXPECT_EQ(walled, sampled) << "a frame's lower edge showed no wall or floor";
  std::vector<uint8_t> frame(Dos94_display->frame, Dos94_display->frame + 320 * 150);
  Read("trench", 0);
  if (unread_) GTEST_SKIP() << "no window to read back here";
  for (int x : {5, 160, 314}) {
    int wrong = 0, checked = 0;
    const int index = frame[140 * 320 + x];
    checked = WindowShowsColour("trench", frame.data(), index, &wrong);
    std::printf("%s trench: %d points of colour %d in the window, %d otherwise\n", GetParam().name, checked, index,
                wrong);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(wrong, 0) << "of " << checked << " points of colour " << index << " the window shows otherwise";
  }
}

namespace {

// The proving ground's course, its first level, flown as a player flies it:
// a gate on the course's axis, the next gate farther and to the right, the
// finish gate as far to the left (the installation's gate models: nested
// frames in the lamp material, a base below). The player flies straight on
// through the first gate's opening, and the flight is paused once the next
// gate's lamps light.
class DosCourse : public DosSpecialWorld {
 protected:
  // The release build flies the course with the modern renderer beside the
  // classic picture (a fresh flight fades the modern picture in; Tab toggles
  // it) and judges the modern picture too; the sanitizer build, which adds
  // nothing to a picture's judgement, flies it without.
#if defined(__SANITIZE_ADDRESS__)
  DosCourse() { modern_ = false; }
#else
  DosCourse() { modern_ = true; }
#endif
  static KsRemasterStatus Status() {
    KsRemasterStatus s;
    KsRemaster_Status(&s);
    return s;
  }
  static void Tap(SDL_Scancode key) {
    vantis_test::PushKeyEvent(key, true);
    Frame();
    vantis_test::PushKeyEvent(key, false);
    Frame();
  }
  // Tab, and the frames until the blend reaches `value`; whether it did.
  static bool Toggle(float value) {
    Tap(SDL_SCANCODE_TAB);
    return RunUntil([value] { return Status().blend_value == value; }, 150);
  }
  // The pause key, until the flight is `paused` (the key is read at the
  // flight's own pace, which a host frame may fall between).
  static void Pause(bool paused) {
    for (int tries = 0; tries < 4 && (KsFlightSim_IsPaused() != 0) != paused; ++tries) Tap(SDL_SCANCODE_P);
    ASSERT_EQ(KsFlightSim_IsPaused() != 0, paused);
  }
  // How much of one frame's view shows the lit lamp colour (the lamp
  // material + 13: one palette index whatever the light) and the dark one
  // (the lamp material itself). The sky's backdrops may show in other
  // colours beside the gates.
  struct Look {
    int lit = 0, dark = 0, lit_x0 = 320;
  };
  Look LookAt(const uint8_t* frame) const {
    Look l;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 320; ++x) {
        const int c = frame[y * 320 + x];
        if (c == active_)
          ++l.lit, l.lit_x0 = std::min(l.lit_x0, x);
        else if (dark_.count(c))
          ++l.dark;
      }
    return l;
  }
  // The points of the paused frame's 3D view inside an area of the colours
  // `colours` (2 pixels in from every edge, as WindowShowsColour takes them).
  std::vector<std::pair<int, int>> Inside(const std::set<int>& colours) const {
    std::vector<std::pair<int, int>> points;
    for (int y = 2; y < 148; ++y)
      for (int x = 2; x < 318; ++x) {
        bool inside = true;
        for (int dy = -2; dy <= 2 && inside; ++dy)
          for (int dx = -2; dx <= 2 && inside; ++dx) inside = colours.count(frame_[(y + dy) * 320 + x + dx]) != 0;
        if (inside) points.push_back({x, y});
      }
    return points;
  }
  // From the main menu through the proving ground's door into the course,
  // on through the first gate, to the frame that shows the next gate's
  // lamps lit; paused there with the classic picture in the window (read
  // as "classic"), the frame kept in `frame_`.
  void FlyThroughTheFirstGate() {
    RegisterAndReachTheMainMenu();
    if (HasFatalFailure()) return;
    Click(42, 51);
    ASSERT_TRUE(RunUntil([] { return xview_Get_View_Update_Function() == Dos94_train_end_Train_View &&
                                     xview_Get_View_Time() > 10; },
                         900))
        << "the training room did not open";
    Click(300, 90);
    ASSERT_TRUE(RunUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, 900)) << "the course flight never began";
    EXPECT_STREQ(g_shellMissionName, vantis_test::kDosCourseMission);
    EXPECT_NE(g_missionRuntimeState.courseActive, 0) << "the flight runs as a proving-ground course";
    ASSERT_EQ(g_missionRuntimeState.courseGateIndex, 0xFFFF) << "the course has not started";
    // The finish gate's state byte holds lamp states, as the course writes
    // them into any gate it sweeps past or makes current; the DOS engine
    // draws a finish gate's frame without a state, so it stays dark in the
    // classic picture whatever the byte holds, and must in the modern one.
    ASSERT_EQ(g_missionObjects[kFinish].missionType, vantis_test::kDosGateFinishSlot) << "the finish gate";
    g_missionObjects[kFinish].missionParts = 0x15;
    dark_ = vantis_test::DosMaterialShades(vantis_test::kDosGateLampMaterial);
    const std::set<int> lit = vantis_test::DosMaterialShades(vantis_test::kDosGateLampMaterial + 13);
    ASSERT_EQ(lit.size(), 1u) << "the active colour is one palette index";
    active_ = *lit.begin();
    int frames = 0;
    FlyUntil([&](const uint8_t* frame) { return ++frames >= 3 && (before_ = LookAt(frame), true); }, 60);
    // On through the gate: the player's craft keeps climbing the course's
    // axis; a crash would set it back.
    const uint16_t player = g_playerFlightState.slot;
    int32_t last_y = g_objectTable[player].y;
    const bool passed = RunUntil(
        [&] {
          set_back_ |= g_objectTable[player].y < last_y;
          last_y = g_objectTable[player].y;
          return g_missionRuntimeState.courseGatesPassed != 0 || !KsFlightSim_IsPlayerControl();
        },
        900);
    ASSERT_TRUE(passed && g_missionRuntimeState.courseGatesPassed != 0) << "the flight never passed the gate";
    if (modern_) {
      // The modern picture has faded in by now: the classic one again, the
      // flight paused while the picture changes.
      Pause(true);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(Toggle(0.0f)) << "the classic picture did not come back";
      Pause(false);
      if (HasFatalFailure()) return;
    }
    const bool lights = FlyUntil(
        [&](const uint8_t* frame) {
          after_ = LookAt(frame);
          return after_.lit > 0;
        },
        30);
    ASSERT_TRUE(lights) << "the next gate's frames did not light";
    Pause(true);
    if (HasFatalFailure()) return;
    frame_.assign(Dos94_display->frame, Dos94_display->frame + 320 * 150);
    Read("classic", 3);
  }

  // The mission's finish gate (its third object).
  static constexpr uint16_t kFinish = 2;
  std::set<int> dark_;
  int active_ = 0;
  Look before_, after_;
  bool set_back_ = false;
  std::vector<uint8_t> frame_;  // the paused DOS frame
};

}  // namespace

// Before the course starts (at the finish gate) no gate is current and
// every lamp is dark. Through the first gate the course counts its three
// parts passed (score 300), less the one penalty it takes for a first gate
// flown before the start (one missed, 100 points), with no crash back to a
// recovery position; the next gate, now the current one, lights its frames
// right of the course's axis, while the finish gate's frame stays dark
// (whatever lamp states its state byte holds). The window shows the lit
// frames in one colour of their own, apart from the dark frames' colours,
// and the modern picture of the same paused moment shows them where the
// classic one does, and the finish gate's frame dark where it is.
TEST_P(DosCourse, TheProvingGroundCountsTheGatePassedAndLightsTheNext) {
  FlyThroughTheFirstGate();
  if (HasFatalFailure()) return;
  const KsMissionRuntimeState& course = g_missionRuntimeState;
  std::printf("%s course: %d dark and %d lit lamp pixels before the gate; passed %u missed %u remaining %u score %d "
              "current %u; then %d lit pixels from column %d, %d dark\n",
              GetParam().name, before_.dark, before_.lit, course.courseGatesPassed, course.courseGatesMissed,
              course.courseGatesRemaining, course.courseScore, course.courseGateIndex, after_.lit, after_.lit_x0,
              after_.dark);
  EXPECT_GT(before_.dark, 0) << "the gates' lamps were not drawn";
  EXPECT_EQ(before_.lit, 0) << "a lamp lit before the course began";
  EXPECT_FALSE(set_back_) << "the player hit the gate and was set back";
  EXPECT_EQ(course.courseGatesPassed, 3) << "the gate's three parts";
  EXPECT_EQ(course.courseGatesMissed, 1) << "the start skipped";
  EXPECT_EQ(course.courseGatesRemaining, 106) << "of the 110 a course starts with";
  EXPECT_EQ(course.courseScore, 200);
  EXPECT_EQ(course.courseGateIndex, 1) << "the next gate became the current gate";
  EXPECT_EQ(g_missionObjects[0].missionParts, 0x3F) << "the gate's parts passed";
  EXPECT_EQ(g_missionObjects[1].missionParts, 0x15) << "the next gate's parts active";
  EXPECT_GT(after_.lit_x0, 160) << "the lit frames are not the next gate's";
  EXPECT_GT(after_.dark, 0) << "the finish gate's frame did not stay dark";
  if (unread_) GTEST_SKIP() << "no window to read back here";
  // The lit lamp's colour is the engine's own (its palette entry is not
  // the flight palette's): the window shows it alike at every lit point,
  // and apart from it at every dark lamp point.
  const auto lit = Inside({active_}), dark = Inside(dark_);
  ASSERT_FALSE(lit.empty());
  ASSERT_FALSE(dark.empty());
  const Rgba lamp = At("classic", lit[0].first, lit[0].second);
  int alike = 0, apart = 0;
  for (const auto& [x, y] : lit) alike += vantis_test::Near(At("classic", x, y), lamp, 6);
  for (const auto& [x, y] : dark) apart += !vantis_test::Near(At("classic", x, y), lamp, 40);
  std::printf("%s course: lamp (%d, %d, %d) at %d of %d lit points, apart at %d of %d dark points\n",
              GetParam().name, lamp.r, lamp.g, lamp.b, alike, (int)lit.size(), apart, (int)dark.size());
  EXPECT_EQ(alike, (int)lit.size()) << "the window shows the lit frames in more than one colour";
  EXPECT_EQ(apart, (int)dark.size()) << "the window shows lit and dark lamps alike";
  if (!modern_) return;

  // The modern picture of the same paused moment, the classic one its
  // oracle: at the points where the classic window shows the lit lamps, the
  // modern one shows a colour nearer the classic lit lamp than the classic
  // dark lamp or the sky. (The modern lighting and tone curve tint it, and
  // the 1994 lamp colour blinks between the two reads, so the nearest of
  // the classic picture's colours is the judge, not a fixed tolerance.)
  ASSERT_TRUE(Toggle(1.0f)) << "the modern picture did not fade in";
  Read("modern", 3);
  ASSERT_EQ(KsFlightSim_IsPaused(), 1);
  const auto sky = Inside({247});
  ASSERT_FALSE(sky.empty());
  const Rgba dark_lamp = At("classic", dark[0].first, dark[0].second);
  const Rgba sky_colour = At("classic", sky[0].first, sky[0].second);
  auto distance = [](Rgba a, Rgba b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  };
  int shown = 0;
  for (const auto& [x, y] : lit) {
    const Rgba m = At("modern", x, y);
    shown += distance(m, lamp) < std::min(distance(m, dark_lamp), distance(m, sky_colour));
  }
  std::printf("%s course: the modern picture shows the lit lamps at %d of %d points\n", GetParam().name, shown,
              (int)lit.size());
  EXPECT_GE(shown, (int)lit.size() * 9 / 10) << "the modern picture does not show the lit lamps";
  // Where the classic window shows the finish gate's dark frame, the modern
  // one shows a colour nearer that dark lamp than the lit one. Fault it
  // caught: the modern course gave the finish gate's frame the lamp colour
  // of its state byte, which the classic picture never shows.
  int unlit = 0;
  for (const auto& [x, y] : dark) {
    const Rgba m = At("modern", x, y);
    unlit += distance(m, At("classic", x, y)) < distance(m, lamp);
  }
  std::printf("%s course: the modern picture keeps the finish gate's frame dark at %d of %d points\n",
              GetParam().name, unlit, (int)dark.size());
  EXPECT_GE(unlit, (int)dark.size() * 9 / 10) << "the modern picture lights the finish gate's frame";
}

// The special worlds' flights are short: both builds fly both editions.
const DosFlight kSpecialWorldFlights[] = {{"Kestra1994", "ks94"}, {"Kestra1993", "ks93"}};
INSTANTIATE_TEST_SUITE_P(Editions, DosSpecialWorld, ::testing::ValuesIn(kSpecialWorldFlights),
                         [](const ::testing::TestParamInfo<DosFlight>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Editions, DosCourse, ::testing::ValuesIn(kSpecialWorldFlights),
                         [](const ::testing::TestParamInfo<DosFlight>& info) { return std::string(info.param.name); });
