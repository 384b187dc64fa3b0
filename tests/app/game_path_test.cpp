// A player's whole path through the 1998 game in the program's own chain,
// over the synthetic flight installation, with scripted input through the
// platform's events: the logo, the crawl with its text, the first film and
// the bridge film that follows it, registration of a new pilot, the
// concourse, the departure films to the combat range, the combat room, the
// briefing, the launch film, a flight that ends by its goals, the return
// film, the debriefing, and the way back to the concourse; the pilot file
// then holds the flight's result. Each screen is read back from the window
// once, and the mixer is listened to while the front end's music and the
// flight's sounds play.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/game_links.h"
#include "app/settings/app_ui.h"
#include "app/settings/installation_picker.h"
#include "app/settings/setup_dialogs.h"
#include "game98/films/brdg1.h"
#include "game98/films/intro1.h"
#include "game98/films/logo640.h"
#include "game98/films/title.h"
#include "game98/films/training_transit.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/ks.h"
#include "game98/frontend/brief_room.h"
#include "game98/frontend/combat.h"
#include "game98/frontend/debrief.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/frontend_audio.h"
#include "game98/world/flight.h"
#include "linked_game.h"
#include "ostrel/audio/audio_mixer.h"
#include "ostrel/audio/audio_stream.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/surface.h"
#include "ostrel/platform/core.h"
#include "port/config/setup.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/ddraw.h"
#include "port/legacy/pilot_record.h"
#include "port/present/display.h"
#include "port/session/port.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "remaster/driver/remaster.h"
#include "screen_chain.h"
#include "session_fixture.h"
#include "settings_fixture.h"
#include "sonary/digital/audio_output.h"
#include "support/flight_installation.h"
#include "support/font_atlas_files.h"
#include "support/ostrel_fixture.h"
#include "support/stdout_capture.h"
#include "support/window_readback.h"

namespace {

using vantis_test::Rgba;
using vantis_test::WindowImage;

using vantis_test::ShellColour;

// The window pixel of framework point (20, 20) in the 480 x 240 window.
constexpr int kCornerX = 90, kCornerY = 10;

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

class GamePath : public vantis_test::WindowGameHost {
 protected:
  void SetUp() override {
    WindowGameHost::SetUp();
    if (HasFatalFailure()) return;
    // The mix is rendered by the test, frame by frame, in place of a device.
    Ostrel_AudioShutdown();
    ASSERT_EQ(Ostrel_AudioInitWithoutDevice(), 1);
    KsPort_SetSkipIntro(0);
    Launch();
  }
  // The program's start over the flight installation: setup, then the game.
  virtual void Launch() {
    RunSetup();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vantis_test::Ks98FlightInstallation(PathMission()).WriteTo(dir_.Path("ks98")));
    vantis_test::StartLinkedGame();
  }
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    // What the path chose stays with the shell and the launch roster: the
    // next flight of this process must not take this pilot along.
    shipext_ResetMissionSelections();
    shipext_Set_Mission_Name("");
    std::memset(g_PilotSlotNames, 0, sizeof g_PilotSlotNames);
    GameHost::TearDown();
  }

  // Runs one host frame of a thirtieth of a second on the game's clock, as
  // fast as it runs, and renders what the platform mixes meanwhile; the
  // largest sample heard.
  static int MixFrame() {
    EXPECT_EQ(KsApplication_RunFrameAt(33333), 1);
    std::vector<int16_t> mix(2 * 1600);
    // The flight's sounds reach the mixer through the music system's
    // output, which fills its stream from its own thread.
    const OstrelAudioStream stream = KsFlightSim_IsActive() ? KsAudioOutput_Stream() : 0;
    if (stream) {
      // A bound for the output thread, which a loaded machine may keep from
      // its work for a while; not a measure of its pace.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (Ostrel_AudioStreamQueuedFrames(stream) < 1600 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (Ostrel_AudioRender(mix.data(), 1600) != 1) return -1;
    int loudest = 0;
    for (int16_t sample : mix) loudest = std::max(loudest, std::abs((int)sample));
    return loudest;
  }
  // The player's jump home as it runs on the wall clock: H through the
  // platform's keys, then host frames at the machine's own pace (each one
  // mixed), until the debriefing shows or `limit_s` have passed. The
  // window is read every 30 frames while the jump runs (half a second at
  // the display's rate; counted in frames, so a loaded machine's slower
  // frames do not read as a picture standing still).
  struct WallJump {
    double to_debriefing_s = -1;  // H to the debriefing, wall clock
    double jump_s = -1;           // H to the jump's end, wall clock
    int jump_ticks = 0;           // the jump's own ticks when it ended
    int reads = 0, dark_reads = 0, still_reads = 0;
    std::string states;  // the wall second of each change of the jump's state
  };
  WallJump JumpHomeOnWallClock(double limit_s) {
    using Clock = std::chrono::steady_clock;
    WallJump jump;
    vantis_test::PressKey(SDLK_H, SDL_SCANCODE_H);
    const Clock::time_point start = Clock::now();
    int frames_to_read = 0;
    auto seconds = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    int state = -1;
    std::vector<int16_t> mix(2 * 1600);
    WindowImage last;
    while (seconds() < limit_s) {
      if (xview_Get_View_Update_Function() == debrief_end_View && xview_Get_View_Time() > 2) {
        jump.to_debriefing_s = seconds();
        break;
      }
      if (KsApplication_RunFrame() != 1) break;
      Ostrel_AudioRender(mix.data(), 800);
      const int now = KsFlightSim_IsActive() ? g_hyperspaceflag : -1;
      if (now != state) {
        char line[48];
        std::snprintf(line, sizeof line, " %.2fs:%d", seconds(), now);
        jump.states += line;
        if (state > 0 && now <= 0) jump.jump_s = seconds();
        state = now;
      }
      if (now > 0) jump.jump_ticks = g_playerHyperspaceElapsedTicks;
      if (now <= 0 || frames_to_read-- > 0) continue;
      frames_to_read = 29;
      WindowImage image;
      bool skip = false;
      if (!vantis_test::ReadScreen(&image, &skip, 0)) continue;
      // Dark: lit in under 1 pixel of 200; still: the same picture as the
      // read before, but for under 1 pixel of 1000.
      int lit = 0, moved = 0;
      for (size_t i = 0; i < image.pixels.size(); ++i) {
        const Rgba& p = image.pixels[i];
        lit += p.r + p.g + p.b > 96;
        moved += i < last.pixels.size() && !vantis_test::Near(p, last.pixels[i], 8);
      }
      jump.dark_reads += lit * 200 < (int)image.pixels.size();
      jump.still_reads += jump.reads > 0 && moved * 1000 < (int)image.pixels.size();
      ++jump.reads;
      last = std::move(image);
    }
    return jump;
  }
  // Runs frames until `done` holds or `frames` have run, mixing each.
  template <typename Done>
  bool MixUntil(Done done, int frames, int* loudest = nullptr) {
    for (int frame = 0; frame < frames; ++frame) {
      if (done()) return true;
      const int heard = MixFrame();
      if (loudest) *loudest = std::max(*loudest, heard);
    }
    return done();
  }
  bool MixUntilScreen(VarnelViewUpdateFunction screen, int frames, int* loudest = nullptr) {
    return MixUntil([screen] { return xview_Get_View_Update_Function() == screen && xview_Get_View_Time() > 2; },
                    frames, loudest);
  }
  // Runs frames until scene `scene` shows with its update `screen` running.
  bool MixUntilScene(int scene, VarnelViewUpdateFunction screen, int frames) {
    return MixUntil(
        [scene, screen] {
          return shellext_Get_Cur_Scene() == scene && xview_Get_View_Update_Function() == screen &&
                 xview_Get_View_Time() > 2;
        },
        frames);
  }
  // The screen as the window shows it, kept under `name` for the picture
  // checks at the end. A read that fails fails the test; an environment
  // that cannot show a window at all leaves the picture checks out.
  void Read(const char* name, int frames = 5) {
    for (int i = 0; i < frames; ++i) MixFrame();
    WindowImage image;
    bool skip = false;
    if (vantis_test::ReadScreen(&image, &skip, 0))
      screens_[name] = image;
    else
      unread_ = true;
  }
  // Follows a transit film of the combat range (its scene and film) and
  // reads it under the film's name.
  void ReadTransit(int scene, const char* film) {
    ASSERT_TRUE(MixUntilScene(scene, TrainingTransit_end_View, 900)) << "no transit film " << film << " (scene "
                                                                       << scene << ")";
    Read(film, 1);
    transits_.push_back(film);
  }
  // The flight's frame as the window shows it, and the same points of the
  // picture the flight drew into its back buffer: a grid of framework
  // points (every 40 pixels across, every 24 down, the message band too).
  void ReadFlight() {
    Read("flight", 0);
    ASSERT_TRUE(vantis_test::ForFlightPicturePoints([this](int x, int y, Rgba drawn) {
      flight_points_.push_back({x, y, drawn});
    })) << "the flight draws into a picture of its own";
  }
  // Registration, read, where a new pilot's typed name and Enter lead to
  // the concourse.
  void RegisterAce() {
    Read("registration");
    for (const char* letter : {"a", "c", "e"}) {
      vantis_test::TypeText(letter);
      const int32_t time = xview_Get_View_Time();
      MixUntil([time] { return xview_Get_View_Time() >= time + 2; }, 60);
    }
    vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    ASSERT_TRUE(MixUntilScreen(mainmenu_end_View, 600)) << "the concourse did not open";
  }
  // A click of the left button at framework point (x, y).
  void Click(int x, int y) {
    vantis_test::MoveMouse(x, y);
    for (int i = 0; i < 3; ++i) MixFrame();
    vantis_test::PushLeftButton(x, y, true);
    for (int i = 0; i < 3; ++i) MixFrame();
    vantis_test::PushLeftButton(x, y, false);
  }

  // Every log line from the program's start on: ordinary play logs no
  // ERROR (the films and the music an installation may lack included).
  vantis_test::LogCapture log_;
  std::map<std::string, WindowImage> screens_;
  std::vector<std::string> transits_;
  bool unread_ = false;
  struct Point {
    int x, y;
    Rgba drawn;
  };
  std::vector<Point> flight_points_;
};

}  // namespace

TEST_F(GamePath, FromTheLogoThroughAFlightToTheDebriefingAndBack) {
  vantis_test::StdoutCapture out;
  ASSERT_TRUE(out.capturing());
  // The logo with its recorded music, the crawl: its prelude picture, then
  // its text once the first lines have crawled up into the picture (then
  // run on to its last lines), and the first film, which plays to its end
  // into the bridge film; a key leaves that for registration.
  ASSERT_TRUE(MixUntilScreen(Logo640_end_View, 120)) << "the logo did not open";
  Read("logo", 1);
  EXPECT_EQ(g_frontendPlaybackStarted, 1) << "the logo's music";
  ASSERT_TRUE(MixUntilScreen(title_end_View, 120)) << "the crawl did not follow the logo";
  Read("prelude", 20);
  // The first line starts below the picture and comes into it after about a
  // hundred film frames; at 160 the first lines show.
  ASSERT_TRUE(MixUntil([] { return g_titleFilmTime >= 160; }, 900)) << "the crawl stopped at " << g_titleFilmTime;
  Read("crawl", 0);
  g_titleFilmTime = 680;
  ASSERT_TRUE(MixUntilScreen(Intro1_end_View, 300)) << "the first film did not follow the crawl";
  Read("opening", 1);
  ASSERT_TRUE(MixUntilScene(13, Brdg1_end_View, 300)) << "the bridge film did not follow the first film";
  Read("bridge", 1);
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);

  // Registration of a new pilot, who then stands in the concourse with its
  // music playing.
  ASSERT_TRUE(MixUntilScreen(register_end_View, 600)) << "registration did not follow a key";
  ASSERT_NO_FATAL_FAILURE(RegisterAce());
  ASSERT_EQ(KsStorage_Probe(KS_STORAGE_USER, "ACE.PLT"), 1) << "the new pilot's file";
  int concourse_music = 0;
  MixUntil([] { return false; }, 20, &concourse_music);
  EXPECT_GT(concourse_music, 300) << "the concourse's music reaches the mixer";
  Read("concourse");

  // Through the historic-combat door to the combat range: its departure
  // films run into the combat room, where the first craft's first mission
  // is chosen; the right-hand door leads to its briefing.
  Click(307, 156);
  ASSERT_NO_FATAL_FAILURE(ReadTransit(50, "exit_f"));
  ASSERT_NO_FATAL_FAILURE(ReadTransit(51, "hyper_f"));
  ASSERT_NO_FATAL_FAILURE(ReadTransit(52, "tcfilm_f"));
  ASSERT_TRUE(MixUntilScreen(combat_end_Combat_View, 900)) << "the combat room did not open";
  Read("combat room");
  Click(590, 300);
  ASSERT_TRUE(MixUntilScreen(BriefRoom_end_View, 600)) << "the briefing did not open";
  EXPECT_STREQ(g_shellMissionName, vantis_test::kFlightMissionBase);
  // The mission's own briefing, its player's craft the first craft.
  ASSERT_NE(g_briefingRuntime, nullptr);
  EXPECT_EQ(g_briefingRuntime->iconCount, 2);
  EXPECT_STREQ(g_briefingRuntime->missionTexts[0], "Patrol");
  EXPECT_EQ(shipext_Get_Mission_Ship(), 0);
  Read("briefing");

  // The launch door: the launch film, then the flight under the player's
  // control, its engines heard.
  Click(590, 220);
  ASSERT_NO_FATAL_FAILURE(ReadTransit(273, "ckestr_f"));
  ASSERT_TRUE(MixUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, 900)) << "the flight never began";
  int engines = 0;
  MixUntil([] { return false; }, 20, &engines);
  EXPECT_GT(engines, 300) << "the flight's sounds reach the mixer";
  ASSERT_NO_FATAL_FAILURE(ReadFlight());

  // The goal is met as soon as the wing is out: the player jumps home.
  ASSERT_TRUE(MixUntil([] { return g_missionRuntimeState.missionComplete == 1; }, 300)) << "the goal was not met";
  vantis_test::PressKey(SDLK_H, SDL_SCANCODE_H);
  ASSERT_TRUE(MixUntil([] { return KsFlightSim_IsActive() == 0; }, 900)) << "the flight did not end";

  // The return film, the debriefing, the combat room again and the way
  // home to the concourse.
  ASSERT_NO_FATAL_FAILURE(ReadTransit(301, "ckret_f"));
  ASSERT_TRUE(MixUntilScreen(debrief_end_View, 900)) << "the debriefing did not follow the flight";
  // The historic-combat debriefing of a flight that came home; it tells of
  // a mission completed, the wing's goal met.
  EXPECT_EQ(shellext_Get_Cur_Scene(), 116);
  EXPECT_EQ(shipext_Get_Mission_Outcome(), 4);
  EXPECT_EQ(g_debriefResults.success, 1);
  EXPECT_EQ(g_debriefResults.goal_result[vantis_test::kFlightWingGroup], 2);
  const uint32_t score = g_debriefResults.score;
  Read("debriefing");
  Click(40, 230);
  ASSERT_TRUE(MixUntilScreen(combat_end_Combat_View, 600)) << "the combat room did not follow the debriefing";
  Click(40, 300);
  ASSERT_NO_FATAL_FAILURE(ReadTransit(53, "csret_f"));
  ASSERT_TRUE(MixUntilScreen(mainmenu_end_View, 900)) << "the concourse did not follow the combat room";
  Read("home");

  // The pilot's file holds the flight: the first historic mission of the
  // first craft completed with its score, and the rating it brings.
  KsPilotRecord pilot = {};
  ASSERT_TRUE(vantis_test::ReadUserPilot("ACE.PLT", &pilot));
  vantis_test::ExpectFirstHistoricMissionCompleted(pilot, &score);
  EXPECT_EQ(pilot.rating, 2000);
  EXPECT_EQ(pilot.status, 0);
  EXPECT_EQ(out.Text(), "") << "ordinary play prints nothing on standard output";
  EXPECT_EQ(log_.ErrorLines(), "") << "ordinary play logs no ERROR";

  if (unread_) GTEST_SKIP() << "no window to read back here";
  // The films' squares at framework (300, 220)-(340, 260): colour 13 in the
  // logo and the first film, a colour of each film's own in the bridge
  // film and the combat range's films.
  struct Film {
    std::string name;
    int colour;
  };
  std::vector<Film> films = {{"logo", 13}, {"opening", 13}, {"bridge", vantis_test::kBridgeFilm.colour}};
  for (const vantis_test::SquareFilm& transit : vantis_test::kTransitFilms)
    if (std::find(transits_.begin(), transits_.end(), transit.film) != transits_.end())
      films.push_back({transit.film, transit.colour});
  EXPECT_EQ(films.size(), 9u) << "every transit of the path was seen";
  for (const Film& film : films) {
    const Rgba seen = screens_[film.name].At(240, 120);
    EXPECT_TRUE(vantis_test::Near(seen, ShellColour(film.colour), 12))
        << film.name << ": " << +seen.r << "," << +seen.g << "," << +seen.b;
    EXPECT_FALSE(vantis_test::Near(screens_[film.name].At(200, 60), ShellColour(film.colour), 12))
        << film.name << ": the square only";
  }
  // The crawl's text, in colours that only its lines are drawn in: none on
  // the prelude picture, lines of it once the text has come up.
  EXPECT_EQ(vantis_test::CrawlPixels(screens_["prelude"]), 0) << "no line of the crawl yet";
  EXPECT_GT(vantis_test::CrawlPixels(screens_["crawl"]), 100) << "the crawl shows its text";
  const struct {
    const char* screen;
    int colour;
  } rooms[] = {{"registration", 5},
               {"concourse", 15},
               {"home", 15},
               {"combat room", vantis_test::kCombatRoomColour},
               {"briefing", vantis_test::kBriefingRoomColour},
               {"debriefing", vantis_test::kDebriefingColour}};
  // The flight's picture, not the briefing's: the window shows what the
  // flight drew, point for point.
  const WindowImage& flight = screens_["flight"];
  int shown = 0;
  for (const Point& p : flight_points_) {
    float wx = 0, wy = 0;
    vantis_test::WindowPointOf(p.x, p.y, &wx, &wy);
    shown += vantis_test::Near(flight.At((int)wx, (int)wy), p.drawn, 24);
  }
  EXPECT_GE(shown * 10, (int)flight_points_.size() * 9) << shown << " of " << flight_points_.size() << " points";
  EXPECT_FALSE(vantis_test::Near(flight.At(kCornerX, kCornerY), ShellColour(vantis_test::kBriefingRoomColour), 12));
  for (const auto& room : rooms) {
    const Rgba seen = screens_[room.screen].At(kCornerX, kCornerY);
    EXPECT_TRUE(vantis_test::Near(seen, ShellColour(room.colour), 12))
        << room.screen << ": " << +seen.r << "," << +seen.g << "," << +seen.b;
  }
}

namespace {

// The program's first launch: no installation folder on the command line
// or in a configuration, so setup opens its first-launch dialog, where the
// player picks the 1998 installation and continues; the game then starts
// with the modern flight renderer, as the program starts it.
class FirstLaunchPath : public GamePath {
 protected:
  void Launch() override {
    // The dialog's theme and font among the shipped resources.
    ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("resources/ui-theme.yaml"),
                                           vantis_test::ReadSourceFile("resources/ui-theme.yaml")));
    ASSERT_TRUE(vantis_test::MakeHostDirectory(dir_.Path("resources/fonts")));
    ASSERT_TRUE(vantis_test::WriteFontFiles(dir_.Path("resources/fonts"), "ui", vantis_test::BlockFont()));
    ks98_ = dir_.Path("ks98");
    ASSERT_TRUE(vantis_test::Ks98FlightInstallation(PathMission()).WriteTo(ks98_));
    // The user's file names no installation; it only keeps the modern
    // renderer's costly passes off (the software GPU's speed).
    ASSERT_TRUE(vantis_test::WriteHostFile(
        dir_.Path("user/config.yaml"),
        "version: 1\nrender:\n  msaa_samples: 1\n  temporal_upscaling:\n    mode: \"off\"\n"
        "  ssao:\n    quality: 0\n  shadows:\n    mode: \"off\"\n"));
    KsGameLinks_InstallSetup();
    KsInstallation_SetPickerChoice(
        [](const char*, char* path, size_t capacity, void* user) {
          FirstLaunchPath* self = static_cast<FirstLaunchPath*>(user);
          ++self->picks_;
          std::snprintf(path, capacity, "%s", self->ks98_.c_str());
          return 1;
        },
        this);
    KsSetupUi_SetFrameHook(DialogFrame, this);
    KsSetupOptions options = {};  // nothing on the command line
    char message[1024] = "";
    const int result = KsSetup_Run(&options, &app_ui_, message, sizeof message);
    KsSetupUi_SetFrameHook(nullptr, nullptr);
    KsInstallation_SetPickerChoice(nullptr, nullptr);
    ASSERT_EQ(result, 1) << message;
    vantis_test::StartLinkedGame(true);
  }
  void TearDown() override {
    // The dialog's UI goes before the GPU device it drew with.
    KsAppUi_Shutdown(&app_ui_);
    GamePath::TearDown();
  }

  // The dialog's frames: the player points at the 1998 row's "Browse..."
  // and clicks it (the picker answers with the installation's folder), then
  // at "Continue", each through the platform's pointer and button events;
  // the window is read once the dialog shows.
  static void DialogFrame(OstrelInputSnapshot*, OstrelUiContext* ui, void* user) {
    FirstLaunchPath* self = static_cast<FirstLaunchPath*>(user);
    if (++self->dialog_frames_ > 600) Ostrel_RequestQuit();  // a dialog that never ends fails, not hangs
    if (self->dialog_frames_ == 10) {
      bool skip = false;
      self->dialog_read_ = vantis_test::ReadScreen(&self->dialog_, &skip, 0);
    }
    if (self->click_step_ > 1) return;
    const OstrelUiId target = self->click_step_ == 0
                                  ? ui_make_child_id(ui_make_id(nullptr, "Kestra (1998)"), "Browse...")
                                  : ui_make_id(nullptr, "Continue");
    if (self->click_step_ == 1 && self->picks_ == 0) return;
    const OstrelUiWidgetRecord* record = nullptr;
    for (int32_t i = 0; i < ui->widget_count; ++i)
      if (ui->widgets[i].id == target) record = &ui->widgets[i];
    if (!record || ui->target_width <= 0 || ui->target_height <= 0) return;
    int32_t lw = 640, lh = 480;
    Ostrel_GetLogicalSize(&lw, &lh);
    const int x = (int)((record->rect.x + record->rect.width / 2) * (float)lw / (float)ui->target_width);
    const int y = (int)((record->rect.y + record->rect.height / 2) * (float)lh / (float)ui->target_height);
    // Pointer, then the button down and up in the frames after it.
    switch (self->click_phase_++) {
      case 0: vantis_test::MoveMouse(x, y); break;
      case 2: vantis_test::PushLeftButton(x, y, true); break;
      case 3:
        vantis_test::PushLeftButton(x, y, false);
        self->click_phase_ = 0;
        ++self->click_step_;
        break;
      default: break;
    }
  }

  // The pixels in which two pictures differ by more than `tolerance` in a
  // channel.
  int Differing(const char* a, const char* b, int tolerance) {
    const WindowImage& one = screens_[a];
    const WindowImage& two = screens_[b];
    if (one.pixels.size() != two.pixels.size()) return -1;
    int count = 0;
    for (size_t i = 0; i < one.pixels.size(); ++i) count += !vantis_test::Near(one.pixels[i], two.pixels[i], tolerance);
    return count;
  }
  // Runs frames until the blend reaches `value`; whether it did.
  bool BlendTo(float value, int frames) {
    return MixUntil(
        [value] {
          KsRemasterStatus status;
          KsRemaster_Status(&status);
          return status.blend_value == value;
        },
        frames);
  }
  // A key down in one frame and up in the next.
  void Tap(SDL_Scancode key) {
    vantis_test::PushKeyEvent(key, true);
    MixFrame();
    vantis_test::PushKeyEvent(key, false);
    MixFrame();
  }

  KsAppUi app_ui_ = {};
  std::string ks98_;
  int picks_ = 0, dialog_frames_ = 0, click_step_ = 0, click_phase_ = 0;
  vantis_test::WindowImage dialog_;
  bool dialog_read_ = false;
};

}  // namespace

TEST_F(FirstLaunchPath, TheSetupDialogThe1998LogoAModernFlightAndTheDebriefing) {
  // Setup ran its dialog, the player's pick is saved and bound.
  EXPECT_EQ(picks_, 1) << "the 1998 row's picker";
  EXPECT_EQ(click_step_, 2) << "Browse, then Continue";
  EXPECT_STREQ(KsSetup_InstallationFor(KS_EDITION_98), ks98_.c_str());
  std::string user;
  ASSERT_TRUE(vantis_test::ReadHostFile(dir_.Path("user/config.yaml"), &user));
  EXPECT_NE(user.find(ks98_), std::string::npos) << user;

  // The logo, then (a key) registration of a new pilot and the concourse.
  ASSERT_TRUE(MixUntilScreen(Logo640_end_View, 120)) << "the logo did not open";
  Read("logo", 1);
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(MixUntilScreen(register_end_View, 900)) << "registration did not follow the logo";
  ASSERT_NO_FATAL_FAILURE(RegisterAce());

  // The combat range's door, its films, the combat room, the briefing.
  Click(307, 156);
  for (int scene : {50, 51, 52})
    ASSERT_TRUE(MixUntilScene(scene, TrainingTransit_end_View, 900)) << "no transit film (scene " << scene << ")";
  ASSERT_TRUE(MixUntilScreen(combat_end_Combat_View, 900)) << "the combat room did not open";
  Click(590, 300);
  ASSERT_TRUE(MixUntilScreen(BriefRoom_end_View, 600)) << "the briefing did not open";
  Read("briefing");

  // The launch: the flight, in modern output from its start. Paused, one
  // moment of it in modern output; Tab gives the classic picture alone,
  // Tab again the modern one.
  Click(590, 220);
  ASSERT_TRUE(MixUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, 900)) << "the flight never began";
  ASSERT_TRUE(BlendTo(1.0f, 120)) << "the modern picture did not come in";
  Tap(SDL_SCANCODE_P);
  ASSERT_EQ(KsFlightSim_IsPaused(), 1);
  Read("modern");
  Tap(SDL_SCANCODE_TAB);
  ASSERT_TRUE(BlendTo(0.0f, 120)) << "the classic picture did not come back";
  Read("classic");
  // Paused, the classic picture stands still in the flight's back buffer.
  const int whole[4] = {0, 640, 0, 480};
  int points = 0;
  const int classic = unread_ ? 0 : vantis_test::FlightPointsShown(screens_["classic"], whole, 24, &points);
  Tap(SDL_SCANCODE_TAB);
  ASSERT_TRUE(BlendTo(1.0f, 120)) << "the modern picture did not come back";
  KsRemasterStatus status;
  KsRemaster_Status(&status);
  EXPECT_EQ(status.scene_ok, 1) << "the modern renderer draws the flight";
  Read("modern again");
  Tap(SDL_SCANCODE_P);
  ASSERT_EQ(KsFlightSim_IsPaused(), 0);
  // Tab in the host frame right after P's tap, the first one after the
  // clock's reset: the flying picture turns classic, point for point as the
  // flight draws it; Tab again gives the modern one back for the jump.
  Tap(SDL_SCANCODE_TAB);
  ASSERT_TRUE(BlendTo(0.0f, 120)) << "Tab right after the flight resumed was lost";
  Read("classic flying", 0);
  int flying_points = 0;
  const int flying =
      unread_ ? 0 : vantis_test::FlightPointsShown(screens_["classic flying"], whole, 24, &flying_points);
  Tap(SDL_SCANCODE_TAB);
  ASSERT_TRUE(BlendTo(1.0f, 120)) << "the modern picture did not come back in flight";

  // The goal is met as soon as the wing is out: the player jumps home, to
  // the return film and the debriefing of a completed mission.
  ASSERT_TRUE(MixUntil([] { return g_missionRuntimeState.missionComplete == 1; }, 300)) << "the goal was not met";
  // The jump runs on the wall clock, as the player's does, in the modern
  // picture: the jump's own length (its states to the arrival, about 2,900
  // ticks of 236 a second), then the return film and the debriefing. The
  // flight's clock keeps the pace of the wall clock over the same frames,
  // and the window neither goes dark nor stands still. (How many seconds it
  // all takes is left to the machine: a loaded one takes longer, in either
  // picture.)
  const WallJump jump = JumpHomeOnWallClock(120);
  std::printf("jump home, modern: %.2f s to the debriefing, the jump %.2f s over %d ticks; %d of %d reads dark, "
              "%d still; states at%s\n",
              jump.to_debriefing_s, jump.jump_s, jump.jump_ticks, jump.dark_reads, jump.reads, jump.still_reads,
              jump.states.c_str());
  ASSERT_GT(jump.to_debriefing_s, 0) << "the debriefing did not follow the jump in 120 s";
  EXPECT_GT(jump.jump_ticks, 2800) << "the jump ran through its states";
  EXPECT_EQ(jump.dark_reads, 0) << "the window went dark during the jump";
#if !defined(__SANITIZE_ADDRESS__)
  // The clock and the moving picture are held to the release build's
  // frames: the sanitizer build met them too on a machine of eight cores,
  // but its frames on two are no measure of the program's pace.
  const double jump_clock_s = jump.jump_ticks / 236.0;
  EXPECT_LT(jump.jump_s, jump_clock_s * 1.25 + 1.0) << "the flight's clock fell behind the wall clock in the jump";
  EXPECT_LT(jump.still_reads * 4, jump.reads * 3) << "the window stood still through the jump";
#endif
  ASSERT_TRUE(MixUntilScreen(debrief_end_View, 900)) << "the debriefing did not follow the flight";
  EXPECT_EQ(g_debriefResults.success, 1);
  Read("debriefing");

#if !defined(__SANITIZE_ADDRESS__)
  // The same mission flown again from the combat room, Tab in flight gives
  // the classic picture alone (the modern one is no longer drawn), and the
  // same jump home on the wall clock keeps the wall clock's pace.
  Click(40, 230);
  ASSERT_TRUE(MixUntilScreen(combat_end_Combat_View, 600)) << "the combat room did not follow the debriefing";
  Click(590, 300);
  ASSERT_TRUE(MixUntilScreen(BriefRoom_end_View, 600)) << "the briefing did not open again";
  Click(590, 220);
  ASSERT_TRUE(MixUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, 900)) << "the second flight never began";
  ASSERT_TRUE(BlendTo(1.0f, 120)) << "the modern picture did not come in";
  Tap(SDL_SCANCODE_TAB);
  KsRemaster_Status(&status);
  ASSERT_EQ(status.modern_requested, 0) << "Tab in flight did not ask for the classic picture";
  ASSERT_TRUE(BlendTo(0.0f, 120)) << "Tab did not give the classic picture in flight";
  ASSERT_TRUE(MixUntil([] { return g_missionRuntimeState.missionComplete == 1; }, 300)) << "the goal was not met";
  MixUntil([] { return false; }, 3);  // the frame that faded it out still drew it
  KsRemaster_Status(&status);
  EXPECT_EQ(status.scene_ok, 0) << "the hidden modern picture is still drawn";
  const WallJump classic_jump = JumpHomeOnWallClock(120);
  std::printf("jump home, classic: %.2f s to the debriefing, the jump %.2f s over %d ticks; %d of %d reads dark, "
              "%d still\n",
              classic_jump.to_debriefing_s, classic_jump.jump_s, classic_jump.jump_ticks, classic_jump.dark_reads,
              classic_jump.reads, classic_jump.still_reads);
  ASSERT_GT(classic_jump.to_debriefing_s, 0) << "the classic debriefing did not follow the jump in 120 s";
  EXPECT_LT(classic_jump.jump_s, classic_jump.jump_ticks / 236.0 * 1.25 + 1.0)
      << "the flight's clock fell behind the wall clock in the classic jump";
  ASSERT_TRUE(MixUntilScreen(debrief_end_View, 900)) << "the debriefing did not follow the second flight";
#endif

  if (unread_ || !dialog_read_) GTEST_SKIP() << "no window to read back here";
  // The dialog's picture: lit text and frames on the dark window.
  int lit = 0;
  for (const Rgba& p : dialog_.pixels) lit += p.r + p.g + p.b > 300;
  EXPECT_GT(lit, 200) << "the dialog shows";
  EXPECT_TRUE(vantis_test::Near(screens_["logo"].At(240, 120), ShellColour(13), 12)) << "the logo's square";
  const struct {
    const char* screen;
    int colour;
  } rooms[] = {{"registration", 5},
               {"briefing", vantis_test::kBriefingRoomColour},
               {"debriefing", vantis_test::kDebriefingColour}};
  for (const auto& room : rooms) {
    const Rgba seen = screens_[room.screen].At(kCornerX, kCornerY);
    EXPECT_TRUE(vantis_test::Near(seen, ShellColour(room.colour), 12))
        << room.screen << ": " << +seen.r << "," << +seen.g << "," << +seen.b;
  }
  // The classic picture shows point for point; the modern one redraws the
  // same paused moment, the same both times.
  EXPECT_GE(classic * 10, points * 9) << classic << " of " << points;
  EXPECT_GE(flying * 10, flying_points * 9) << flying << " of " << flying_points << " in flight";
  const int pixels = (int)screens_["modern"].pixels.size();
  EXPECT_GT(Differing("modern", "classic", 24), pixels / 100) << "the modern picture is not the classic one";
  EXPECT_LT(Differing("modern", "modern again", 24), pixels / 100) << "the modern picture came back";
}
