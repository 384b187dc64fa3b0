// Damaged game files as the player meets them, through the program's own
// chain over the synthetic 1994 installation with the front end set to the
// DOS edition: each file damaged in the installation before the start, the
// player driven to the screen that needs it by the platform's own key and
// mouse events. Each case checks the box (it names the file by its path in
// the installation folder and what is wrong), the screen the player lands
// on (read back from the window where one can be read), the exit code where
// the program ends, and that no player file changed.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "dos94/frontend/dos94_combat.h"
#include "dos94/frontend/dos94_mainmenu.h"
#include "dos94/frontend/dos94_pilotsel.h"
#include "dos94/frontend/dos94_register.h"
#include "dos94/frontend/dos94_tourdesk.h"
#include "game98/frontend/combat.h"
#include "game98/frontend/shipext.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_sim.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/tourdesk.h"
#include "flight_chain_host.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/world/flight.h"
#include "linked_game.h"
#include "port/legacy/pilot_record.h"
#include "port/record/replay_save.h"
#include "port/record/replay_viewer.h"
#include "ostrel/platform/core.h"
#include "port/config/profile.h"
#include "port/run/run.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "screen_chain.h"
#include "support/blast_archive.h"
#include "support/dos_installation.h"
#include "support/flight_installation.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "support/platform_events.h"
#include "support/window_readback.h"
#include "varnel/xerror.h"
#include "varnel/xview.h"

namespace {

using vantis_test::ShellColour;
using vantis_test::WindowImage;

// Every file of a folder by its path under it, with its bytes.
std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(entry.path(), folder).string()] = bytes.str();
  }
  return files;
}

// At the 1998 registration, once it runs: the name ACE typed and Enter
// pressed, as a player does.
void EnterAce98() {
  ASSERT_TRUE(vantis_test::RunUntilScreen(register_end_View, 600)) << "registration did not open";
  for (const char* letter : {"a", "c", "e"}) {
    vantis_test::TypeText(letter);
    for (int i = 0; i < 3; ++i) KsApplication_RunFrame();
  }
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
}

// A library of the 1994 installation and how it is damaged.
struct Damage {
  const char* file;  // in the installation folder
  int keep;          // bytes kept: -1 half of them
};

// Writes `tree`'s copy of the damaged file, cut as `damage` says, into the
// installation folder `folder`.
void WriteDamaged(const vantis_test::FileTree& tree, const std::string& folder, const Damage& damage) {
  std::string bytes = tree.Get(damage.file);
  bytes.resize(damage.keep < 0 ? bytes.size() / 2 : (size_t)damage.keep);
  ASSERT_TRUE(vantis_test::WriteHostFile(folder + "/" + damage.file, bytes));
}

class DamagedDosFiles : public vantis_test::WindowGameHost {
 protected:
  // Starts the game over the 1994 installation with `damage` done to it
  // after the set-up (whose check refuses a library that cannot open).
  void Start(const Damage& damage) {
    ks94_ = vantis_test::Ks94GameInstallation(vantis_test::FlightMission());
    ks94_tree_ = &ks94_;
    RunSetup("version: 1\nfrontend:\n  version: \"ks94\"\n", true);
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(WriteDamaged(ks94_, dir_.Path("ks94"), damage));
    KsPort_SetSkipIntro(1);
    vantis_test::StartLinkedGame();
    ASSERT_TRUE(KsProfile_DosFrontend());
  }
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    GameHost::TearDown();
  }
  static void Frames(int n) {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 60 && xview_Get_View_Time() < time + n; ++i) KsApplication_RunFrame();
  }
  static void Keys(std::initializer_list<std::pair<SDL_Keycode, SDL_Scancode>> keys) {
    for (const auto& [key, code] : keys) {
      vantis_test::PressKey(key, code);
      Frames(3);
    }
  }
  // Registers the new pilot ACE, as a player types and confirms the name.
  void Register() {
    ASSERT_TRUE(vantis_test::RunUntilScreen(Dos94_register_end_View, 600)) << "registration did not open";
    for (const char* letter : {"a", "c", "e"}) {
      vantis_test::TypeText(letter);
      Frames(2);
    }
    Keys({{SDLK_LEFT, SDL_SCANCODE_LEFT}, {SDLK_LEFT, SDL_SCANCODE_LEFT}, {SDLK_LEFT, SDL_SCANCODE_LEFT},
          {SDLK_RETURN, SDL_SCANCODE_RETURN}});
  }
  // The one box the damage showed: it names the file by its path in the
  // installation folder, says it is damaged and where the player goes.
  void ExpectOneBox(const char* file, const char* back_to) {
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    const std::string& text = boxes_.boxes()[0].text;
    EXPECT_NE(text.find(dir_.Path("ks94") + "/" + file), std::string::npos) << text;
    EXPECT_NE(text.find("damaged"), std::string::npos) << text;
    if (back_to) {
      EXPECT_NE(text.find(std::string("Back to ") + back_to), std::string::npos) << text;
    }
  }
  // The window shows the screen whose background is shell colour `colour`
  // at picture point (x, y) of the 320x200 picture. Where the window was not
  // read the test has failed, or has been skipped where no window can be
  // shown (then true, so that the skip stands alone).
  bool Shows(int x, int y, int colour) {
    WindowImage image;
    bool skip = false;
    if (!vantis_test::ReadScreen(&image, &skip, 5)) return skip;
    return vantis_test::Near(image.At(80 + x, y * 6 / 5 + 2), ShellColour(colour), 12);
  }
  std::string UserFolder() { return dir_.Path("user"); }

  vantis_test::FileTree ks94_;
};

// The registration, the first screen a player needs, has no safe screen
// before it: its box, then the end with exit code 1, and no pilot file.
TEST_F(DamagedDosFiles, ADamagedRegistrationLibraryEndsWithItsBoxAndOne) {
  Start({"RESOURCE/REGISTER.VRF", 200});
  if (HasFatalFailure()) return;
  const auto before = FolderFiles(UserFolder());
  EXPECT_EQ(KsApplication_RunFrameLoop(), 1);
  ExpectOneBox("RESOURCE/REGISTER.VRF", nullptr);
  EXPECT_EQ(FolderFiles(UserFolder()), before);
}

// A damaged main menu sends the newly registered pilot back to the
// registration, with a box; the pilot's file stays as registration wrote it.
TEST_F(DamagedDosFiles, ADamagedMainMenuLibraryLeadsBackToTheRegistration) {
  Start({"RESOURCE/MAINMENU.VRF", -1});
  if (HasFatalFailure()) return;
  Register();
  ASSERT_EQ(KsStorage_Probe(KS_STORAGE_USER, "ACE.PLT"), 1);
  const auto registered = FolderFiles(UserFolder());
  ASSERT_TRUE(vantis_test::RunUntilScreen(Dos94_register_end_View, 600)) << "not back at the registration";
  EXPECT_EQ(shellext_Get_Cur_Scene(), 28);
  ExpectOneBox("RESOURCE/MAINMENU.VRF", "the pilot registration");
  EXPECT_TRUE(Shows(250, 40, 5)) << "the registration's background";
  EXPECT_EQ(FolderFiles(UserFolder()), registered);
  EXPECT_EQ(KsRun_ExitCode(), 0);
}

// An empty historic-combat library: the player at its door gets a box and
// stays in the main menu.
TEST_F(DamagedDosFiles, AnEmptyCombatLibraryKeepsThePlayerInTheMainMenu) {
  Start({"RESOURCE/COMBAT.VRF", 0});
  if (HasFatalFailure()) return;
  Register();
  ASSERT_TRUE(vantis_test::RunUntilScreen(Dos94_MainMenu_end_view, 600)) << "the main menu did not open";
  const auto registered = FolderFiles(UserFolder());
  // The historic-combat door, clicked where a player sees it.
  float wx = 0, wy = 0;
  wx = 80 + 146.0f;
  wy = 57 * 1.2f + 2;
  SDL_WarpMouseInWindow(g_ostrel.window.window, wx, wy);
  Frames(4);
  for (bool down : {true, false}) {
    vantis_test::PushLeftButtonAtWindowPoint(wx, wy, down);
    Frames(3);
  }
  for (int i = 0; i < 600 && boxes_.boxes().empty(); ++i) ASSERT_TRUE(KsApplication_RunFrame());
  ASSERT_TRUE(vantis_test::RunUntilScreen(Dos94_MainMenu_end_view, 600)) << "not back in the main menu";
  EXPECT_EQ(shellext_Get_Cur_Scene(), 30);
  ExpectOneBox("RESOURCE/COMBAT.VRF", "the main menu");
  EXPECT_TRUE(Shows(60, 190, 6)) << "the main menu's background";
  EXPECT_EQ(FolderFiles(UserFolder()), registered);
  EXPECT_EQ(KsRun_ExitCode(), 0);
}

// The same rule in the 1998 front end: a damaged concourse library sends
// the newly registered pilot back to the registration with a box, where it
// once opened an empty concourse without a word.
class Damaged98Files : public vantis_test::WindowGameHost {
 protected:
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    GameHost::TearDown();
  }
  // The installation set up with `file` (under the 1998 installation
  // folder) cut in half, and the game started on it past the intro.
  void StartWithHalf(const std::string& file) {
    RunSetup();
    if (HasFatalFailure()) return;
    std::string bytes;
    ASSERT_TRUE(vantis_test::ReadHostFile(dir_.Path("ks98") + "/" + file, &bytes));
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("ks98") + "/" + file, bytes));
    before_ = FolderFiles(dir_.Path("user"));
    KsPort_SetSkipIntro(1);
    vantis_test::StartLinkedGame();
  }
  std::map<std::string, std::string> before_;
};

// The registration, the first screen, has no safe screen before it: its
// box, then the end with exit code 1, and no pilot file written.
TEST_F(Damaged98Files, ADamagedRegistrationLibraryEndsWithItsBoxAndOne) {
  const std::string file = "Kestra Data/RESOURCE/REGIS640.VRF";
  StartWithHalf(file);
  if (HasFatalFailure()) return;
  EXPECT_EQ(KsApplication_RunFrameLoop(), 1);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  const std::string& text = boxes_.boxes()[0].text;
  EXPECT_EQ(text.rfind(dir_.Path("ks98") + "/" + file + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("damaged"), std::string::npos) << text;
  EXPECT_EQ(text.find("Back to"), std::string::npos) << text;
  EXPECT_EQ(KsRun_ExitCode(), 1);
  EXPECT_EQ(FolderFiles(dir_.Path("user")), before_);
}

// A pilot file that does not read as one stays off the registration's
// list and is kept as it is; the player who types its name and presses
// Enter is told in a box which file it is and what is wrong with it, and
// stays at the registration.
TEST_F(Damaged98Files, ADamagedPilotFileIsNamedInABoxWhenItsNameIsEntered) {
  RunSetup();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("user") + "/ACE.PLT", "not a pilot file"));
  before_ = FolderFiles(dir_.Path("user"));
  KsPort_SetSkipIntro(1);
  vantis_test::StartLinkedGame();
  ASSERT_NO_FATAL_FAILURE(EnterAce98());
  for (int i = 0; i < 60 && boxes_.boxes().empty(); ++i) ASSERT_TRUE(KsApplication_RunFrame());
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(KsApplication_RunFrame());
  ASSERT_EQ(boxes_.boxes().size(), 1u) << "one box";
  const std::string& text = boxes_.boxes()[0].text;
  EXPECT_EQ(text.rfind(dir_.Path("user") + "/ACE.PLT\n", 0), 0u) << text;
  EXPECT_NE(text.find("damaged"), std::string::npos) << text;
  EXPECT_NE(text.find("Back to the pilot registration."), std::string::npos) << text;
  EXPECT_EQ(shellext_Get_Cur_Scene(), 26);
  EXPECT_EQ(xview_Get_View_Update_Function(), register_end_View);
  EXPECT_EQ(KsRun_ExitCode(), 0);
  EXPECT_EQ(FolderFiles(dir_.Path("user")), before_);
}

TEST_F(Damaged98Files, ADamagedConcourseLibraryLeadsBackToTheRegistration) {
  const std::string file = "Kestra Data/RESOURCE/MM640.VRF";
  StartWithHalf(file);
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(EnterAce98());
  for (int i = 0; i < 600 && boxes_.boxes().empty(); ++i) ASSERT_TRUE(KsApplication_RunFrame());
  ASSERT_EQ(KsStorage_Probe(KS_STORAGE_USER, "ACE.PLT"), 1) << "registration saved the new pilot";
  const auto registered = FolderFiles(dir_.Path("user"));
  ASSERT_TRUE(vantis_test::RunUntilScreen(register_end_View, 600)) << "not back at the registration";
  EXPECT_EQ(shellext_Get_Cur_Scene(), 28);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  const std::string& text = boxes_.boxes()[0].text;
  EXPECT_NE(text.find(dir_.Path("ks98") + "/" + file), std::string::npos) << text;
  EXPECT_NE(text.find("damaged"), std::string::npos) << text;
  EXPECT_NE(text.find("Back to the pilot registration"), std::string::npos) << text;
  EXPECT_EQ(FolderFiles(dir_.Path("user")), registered);
  EXPECT_EQ(KsRun_ExitCode(), 0);
}

}  // namespace

namespace {

// A damaged game file met at a mission's launch, through each front end
// from its briefing room (a historic mission's, reached through the combat
// room, or the tour's, reached through the tour desk): the flight cannot
// start, a box names the file by its path in the installation folder and
// says why, and the player stands in the briefing room again with the run
// going on; the launch writes the pilot file as it always does, and the
// failed flight writes nothing.
struct LaunchDamage {
  const char* name;
  bool dos = false;       // the 1994 front end and a DOS flight, else the 1998 ones
  bool model = false;     // the player's craft model cut, else the mission damaged
  bool briefing = false;  // the mission's briefing cut instead (the mission whole)
  bool tour = false;      // the tour's first mission, entered at the tour desk
  bool flight93 = false;  // the DOS flight of the 1993 installation
  bool font = false;      // the flight's small font cut (the mission whole)
  bool log = false;       // the pilot log's library cut, the log opened from the briefing room
  bool lettered = false;  // the 1998 shell's font 2 with every letter (its labels read from the window)
};
void PrintTo(const LaunchDamage& damage, std::ostream* out) { *out << damage.name; }

// The mission with a header that counts 17 flight groups, one more than a
// mission holds.
vantis_test::MissionFile DamagedMission() {
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  mission.group_count = 17;
  return mission;
}

class DamagedLaunch : public vantis_test::FrontEndPathHost, public ::testing::WithParamInterface<LaunchDamage> {
 protected:
  void TearDown() override {
    KsPort_SetSkipIntro(0);
    FrontEndPathHost::TearDown();
  }
  // A click at framework point (x, y) of the 1998 front end, or at picture
  // point (x, y) of the DOS one's 320 x 200 picture; the pointer moves
  // there first (the rooms open their doors on hover).
  void Click(int x, int y) {
    float wx = 0, wy = 0;
    if (GetParam().dos) {
      wx = 80 + x + 0.5f;
      wy = (y + 0.5f) * 1.2f;
    } else {
      vantis_test::WindowPointOf(x, y, &wx, &wy);
    }
    SDL_WarpMouseInWindow(g_ostrel.window.window, wx, wy);
    Frames(4);
    for (bool down : {true, false}) {
      vantis_test::PushLeftButtonAtWindowPoint(wx, wy, down);
      Frames(3);
    }
  }
  // A click on the concourse's door at (x, y), the wait for the room it
  // leads to (scene `scene` with its view update `view`), and a click at
  // (in_x, in_y) in that room.
  void ThroughRoom(int x, int y, int scene, VarnelViewUpdateFunction view, int frames, int in_x, int in_y) {
    Click(x, y);
    ASSERT_TRUE(RunUntilScene(scene, view, frames)) << "scene " << scene << " did not open";
    Click(in_x, in_y);
  }
  // The briefing room the walk leads to: the tour's or a historic
  // mission's.
  int BriefingScene() const { return GetParam().tour ? 112 : 111; }
  // The damaged installation, the game started on it, a new pilot ACE
  // registered, the walk to the briefing room of the first historic
  // mission or of the first tour; the file's path in the installation in
  // `file_`.
  void StartAndBrief() {
    const LaunchDamage& damage = GetParam();
    const bool whole_mission = damage.model || damage.briefing || damage.font || damage.log;
    if (damage.dos) {
      // The flight reads its mission from its own installation: with the
      // 1993 flight the 1994 front end's copy stays whole, so a box naming
      // the 1993 file also proves which file the flight read.
      const bool damaged94 = !whole_mission && !damage.flight93;
      ks94_ = vantis_test::Ks94GameInstallation(damaged94 ? DamagedMission() : vantis_test::FlightMission());
      if (damage.briefing) ks94_.Put("MISSION/FLIGHT1.BRF", ks94_.Get("MISSION/FLIGHT1.BRF").substr(0, 10));
      ks94_tree_ = &ks94_;
      if (damage.flight93) {
        ks93_ = vantis_test::Ks93GameInstallation(whole_mission ? vantis_test::FlightMission() : DamagedMission());
        ks93_tree_ = &ks93_;
      }
      // The DOS flight takes its engine sounds from the 1998 installation.
      blast_.Put("Kestra Data/RESOURCE/BLAST.VRF", vantis_test::VrfBytes(vantis_test::BlastArchive()));
      ks98_extra_ = &blast_;
      RunSetup(std::string("version: 1\nfrontend:\n  version: \"ks94\"\nflight:\n  version: \"") +
                   (damage.flight93 ? "ks93" : "ks94") + "\"\n",
               true, damage.flight93);
      if (HasFatalFailure()) return;
      const std::string flight = dir_.Path(damage.flight93 ? "ks93" : "ks94");
      file_ = flight + (damage.briefing ? "/MISSION/FLIGHT1.BRF" : "/MISSION/FLIGHT1.KSI");
      if (damage.model || damage.font) {
        // The flight's model catalogue or its small font, cut after the
        // set-up (whose check refuses a library that cannot open).
        file_ = flight + (damage.font ? "/MICRO.FNT" : "/RESOURCE/SPECIES.VRF");
        std::string bytes;
        ASSERT_TRUE(vantis_test::ReadHostFile(file_, &bytes));
        bytes.resize(bytes.size() / 3);
        ASSERT_TRUE(vantis_test::WriteHostFile(file_, bytes));
      }
    } else {
      RunSetup();
      if (HasFatalFailure()) return;
      vantis_test::FileTree tree =
          vantis_test::Ks98FlightInstallation(whole_mission ? vantis_test::FlightMission() : DamagedMission());
      if (damage.briefing) {
        const std::string briefing = "Kestra Data/MISSION/FLIGHT1.BRF";
        ASSERT_TRUE(tree.Has(briefing));
        tree.Put(briefing, tree.Get(briefing).substr(0, 10));
      }
      if (damage.lettered) vantis_test::UseLetteredShellFont(&tree);
      ASSERT_TRUE(tree.WriteTo(dir_.Path("ks98")));
      file_ = dir_.Path("ks98") + "/" + vantis_test::kFlightMissionPath;
      if (damage.briefing) file_ = dir_.Path("ks98") + "/Kestra Data/MISSION/FLIGHT1.BRF";
      if (damage.model) {
        const std::vector<std::string> models = vantis_test::Ks98CraftModels(tree);
        ASSERT_FALSE(models.empty());
        file_ = dir_.Path("ks98") + "/" + models[0];
        std::string bytes = tree.Get(models[0]);
        bytes.resize(bytes.size() / 3);
        ASSERT_TRUE(vantis_test::WriteHostFile(file_, bytes));
      }
      // The 640 flight's small font, or the pilot log's library, cut in half.
      for (const auto& [cut, file] : {std::pair{damage.font, "Kestra Data/MICRO64.FNT"},
                                      std::pair{damage.log, "Kestra Data/RESOURCE/LOG640.VRF"}}) {
        if (!cut) continue;
        std::string found;
        for (const auto& entry : tree.files())
          if (std::equal(entry.first.begin(), entry.first.end(), file, file + std::strlen(file),
                         [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
            found = entry.first;
        ASSERT_FALSE(found.empty()) << file;
        file_ = dir_.Path("ks98") + "/" + found;
        ASSERT_TRUE(vantis_test::WriteHostFile(file_, tree.Get(found).substr(0, tree.Get(found).size() / 2)));
      }
    }
    KsPort_SetSkipIntro(1);
    vantis_test::StartLinkedGame();
    ASSERT_EQ(KsProfile_DosFrontend(), damage.dos ? 1 : 0);
    ASSERT_TRUE(RunUntil([] { return shellext_Get_Cur_Scene() == 26 && xview_Get_View_Time() > 2; }, 600))
        << "registration did not open";
    for (const char* letter : {"a", "c", "e"}) {
      vantis_test::TypeText(letter);
      Frames(3);
    }
    if (damage.dos)
      for (int i = 0; i < 3; ++i) {
        vantis_test::PressKey(SDLK_LEFT, SDL_SCANCODE_LEFT);
        Frames(3);
      }
    vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    ASSERT_TRUE(RunUntil([] { return shellext_Get_Cur_Scene() == 30 && xview_Get_View_Time() > 2; }, 600))
        << "the main menu did not open";
    if (damage.tour) {
      // The tour desk's door, then the desk's right-hand side, which enters
      // the tour selected (the first); Enter skips the tour's opening title.
      if (damage.dos) ThroughRoom(260, 55, 70, Dos94_tourdesk_end_View, 900, 290, 100);
      else ThroughRoom(496, 191, 70, tourdesk_end_View, 900, 560, 240);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(RunUntil([] { return shellext_Get_Cur_Scene() == 8 && xview_Get_View_Time() > 2; }, 900))
          << "the tour's title did not open";
      vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
      ASSERT_TRUE(RunUntilScene(112, nullptr, 900)) << "the tour's briefing did not open";
      return;
    }
    // The historic-combat door, then the combat room's right-hand door.
    if (damage.dos) ThroughRoom(146, 57, 60, Dos94_combat_end_Combat_View, 900, 300, 100);
    else ThroughRoom(307, 156, 60, combat_end_Combat_View, 2700, 590, 300);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RunUntilScene(111, nullptr, 600)) << "the briefing did not open";
  }
  // The 1998 briefing room's Log button (the room's last button but one,
  // labelled Log where the mission offers no choice).
  void OpenLog() { Click(368, 425); }
  // The launch: the 1998 briefing's launch door, or the DOS briefing's
  // door to the pilot selection (a historic mission's or the tour's) and
  // its launch.
  void Launch() {
    if (GetParam().dos) {
      Click(310, 80);
      ASSERT_TRUE(RunUntilScene(GetParam().tour ? 122 : 120, Dos94_PilotSelection_update_view, 600))
          << "the pilot selection did not open";
      Click(290, 150);
    } else {
      Click(590, 220);
    }
  }

  // The briefing room shows: its own colour at its top left.
  void ExpectTheBriefingRoomShows() {
    WindowImage image;
    bool skip = false;
    if (!vantis_test::ReadScreen(&image, &skip, 5)) {
      if (skip) GTEST_SKIP() << "no window to read back here";
      return;
    }
    if (GetParam().dos) {
      EXPECT_TRUE(vantis_test::Near(image.At(80 + 10, 12 + 2), ShellColour(4), 12)) << "the DOS briefing room";
    } else {
      EXPECT_TRUE(vantis_test::Near(image.At(90, 10), ShellColour(vantis_test::kBriefingRoomColour), 12))
          << "the briefing room";
    }
  }

  vantis_test::FileTree ks94_, ks93_, blast_;
  std::string file_;
};

TEST_P(DamagedLaunch, GoesBackToTheBriefingRoomWithABoxNamingTheFile) {
  StartAndBrief();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(boxes_.boxes().empty()) << boxes_.boxes()[0].text;
  ASSERT_NO_FATAL_FAILURE(GetParam().log ? OpenLog() : Launch());
  ASSERT_TRUE(RunUntil([this] { return !boxes_.boxes().empty(); }, 1800)) << "no box";
  // What the launch wrote stays as it wrote it: the failed flight adds or
  // changes nothing in the user folder.
  const auto launched = FolderFiles(dir_.Path("user"));
  ASSERT_TRUE(RunUntilScene(BriefingScene(), nullptr, 900)) << "not back in the briefing room";
  Frames(10);
  EXPECT_FALSE(KsFlightSim_IsActive());
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  const std::string& text = boxes_.boxes()[0].text;
  EXPECT_EQ(text.rfind(file_ + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("damaged"), std::string::npos) << text;
  EXPECT_NE(text.find("Back to the briefing room."), std::string::npos) << text;
  EXPECT_EQ(KsRun_ExitCode(), 0);
  EXPECT_STREQ(KsRun_FailureMessage(), "");
  EXPECT_EQ(FolderFiles(dir_.Path("user")), launched);
  ExpectTheBriefingRoomShows();
}

// A damaged briefing is no reason to leave the room: it opens on its empty
// map with a warning in the log naming the file, no box, and the run goes
// on; the launch still works from there.
class DamagedBriefing : public DamagedLaunch {};

TEST_P(DamagedBriefing, OpensTheRoomWithoutItAndAWarning) {
  vantis_test::LogCapture log;
  StartAndBrief();
  if (HasFatalFailure()) return;
  const auto briefed = FolderFiles(dir_.Path("user"));
  Frames(10);
  EXPECT_EQ(shellext_Get_Cur_Scene(), 111) << "still in the briefing room";
  EXPECT_TRUE(boxes_.boxes().empty()) << boxes_.boxes()[0].text;
  EXPECT_EQ(KsRun_ExitCode(), 0);
  EXPECT_STREQ(KsRun_FailureMessage(), "");
  EXPECT_EQ(FolderFiles(dir_.Path("user")), briefed);
  bool warned = false;
  for (const auto& line : log.lines()) {
    if (line.text.find(file_) == std::string::npos) continue;
    EXPECT_LT(line.priority, SDL_LOG_PRIORITY_ERROR) << line.text;
    warned = warned || line.priority == SDL_LOG_PRIORITY_WARN;
  }
  EXPECT_TRUE(warned) << "a warning names " << file_;
  ExpectTheBriefingRoomShows();
}

const LaunchDamage kLaunchDamages[] = {
    {.name = "Ks98Mission"},
    {.name = "Ks98CraftModel", .model = true},
    {.name = "Ks98TourMission", .tour = true},
    {.name = "Ks98TourCraftModel", .model = true, .tour = true},
    {.name = "DosMission", .dos = true},
    {.name = "Dos93Mission", .dos = true, .flight93 = true},
    {.name = "DosTourMission", .dos = true, .tour = true},
    {.name = "DosCraftModel", .dos = true, .model = true},
    {.name = "DosTourCraftModel", .dos = true, .model = true, .tour = true},
    {.name = "Dos93CraftModel", .dos = true, .model = true, .flight93 = true},
    {.name = "Ks98Font", .font = true},
    {.name = "DosFont", .dos = true, .font = true},
    {.name = "Ks98PilotLogFromTheBriefingRoom", .log = true},
};
INSTANTIATE_TEST_SUITE_P(Editions, DamagedLaunch, ::testing::ValuesIn(kLaunchDamages),
                         [](const auto& info) { return std::string(info.param.name); });
// A termination signal while the "back to the briefing room" box is up:
// the player never got back to the room, so the program ends as the
// failure it is, exit code 1, the log naming the file and the signal's end.
class QuitAtTheLaunchBox : public DamagedLaunch {};

TEST_P(QuitAtTheLaunchBox, EndsWithOneAndTheLogSaysWhatFailed) {
  StartAndBrief();
  if (HasFatalFailure()) return;
  vantis_test::LogCapture log;
  boxes_.EndByASignal();
  ASSERT_NO_FATAL_FAILURE(Launch());
  EXPECT_EQ(KsApplication_RunFrameLoop(), 1);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text.rfind(file_ + "\n", 0), 0u) << boxes_.boxes()[0].text;
  EXPECT_TRUE(log.Contains(file_)) << "the log names the file";
  EXPECT_TRUE(log.Contains("Vantis was asked to end while the box about " + file_ +
                           " was up; it ends with exit code 1"));
  EXPECT_EQ(KsPort_GetExitCode(), 1);
}

const LaunchDamage kQuitDamages[] = {
    {.name = "Ks98"},
    {.name = "Dos", .dos = true},
};
INSTANTIATE_TEST_SUITE_P(Editions, QuitAtTheLaunchBox, ::testing::ValuesIn(kQuitDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A pilot file that cannot be written at the launch (a folder stands where
// its save writes first): the flight does not start, a box names the file
// by its path in the user folder and gives the system's reason, and the
// player stays where the launch was asked for (the 1998 briefing room, the
// DOS pilot selection, the DOS tour's briefing room), the file as it was.
// The window is read before the launch and after the box, once with the
// pointer where the launch left it (the player answered the box with
// Return) and once with the pointer back where it rested before (the
// player clicked the box's button and came back): the screen is whole
// again, and the label that says the pilot file was not saved lies whole
// inside its field.
class UnwritablePilotFile : public DamagedLaunch {
 protected:
  // The window as it stands after ten more frames of the screen; false
  // where it was not read (the test has then failed or been skipped).
  static bool Read(WindowImage* image) {
    bool skip = false;
    Frames(10);
    if (vantis_test::ReadScreen(image, &skip, 0)) return true;
    if (skip) [] { GTEST_SKIP() << "no window to read back here"; }();
    return false;
  }
  // Framework point (x, y) of the window's picture, or of the DOS screen's
  // 320 x 200 picture, as the window shows it.
  void WindowPoint(int x, int y, int* wx, int* wy) const {
    float fx = 0, fy = 0;
    if (GetParam().dos) vantis_test::WindowPointOf(x * 2, y * 12 / 5, &fx, &fy);
    else vantis_test::WindowPointOf(x, y, &fx, &fy);
    *wx = (int)fx;
    *wy = (int)fy;
  }
  void MoveTo(int x, int y) {
    int wx = 0, wy = 0;
    WindowPoint(x, y, &wx, &wy);
    SDL_WarpMouseInWindow(g_ostrel.window.window, (float)wx + 0.5f, (float)wy + 0.5f);
  }
  // The window pixels of `area` (left, top, right, bottom in the screen's
  // picture points) that differ between two readings, outside `inside`
  // (an area of the same kind, or none); `*changed` counts those inside.
  // The pixels must match exactly: both readings are of one window at one
  // size, and the screen's picture does not move there.
  int ChangedOutside(const WindowImage& a, const WindowImage& b, const int area[4], const int* inside,
                     int* changed) const {
    int left = 0, top = 0, right = 0, bottom = 0, in_left = 0, in_top = 0, in_right = 0, in_bottom = 0;
    WindowPoint(area[0], area[1], &left, &top);
    WindowPoint(area[2], area[3], &right, &bottom);
    if (inside) {
      WindowPoint(inside[0], inside[1], &in_left, &in_top);
      WindowPoint(inside[2], inside[3], &in_right, &in_bottom);
    }
    int outside = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        if (vantis_test::Near(a.At(x, y), b.At(x, y), 0)) continue;
        // Clear of the field's ends; its rows whole (the letters fill them).
        const bool in = inside && x > in_left && x < in_right - 1 && y >= in_top && y <= in_bottom;
        if (in && changed) ++*changed;
        if (!in) ++outside;
      }
    return outside;
  }
};

TEST_P(UnwritablePilotFile, KeepsThePlayerInTheRoomWithABox) {
  StartAndBrief();
  if (HasFatalFailure()) return;
  const auto briefed = FolderFiles(dir_.Path("user"));
  const std::string temporary = dir_.Path("user") + "/ACE.PLT.tmp";
  ASSERT_TRUE(vantis_test::MakeHostDirectory(temporary));
  // The DOS tour's briefing writes the file at its door to the pilot
  // selection, a historic mission's pilot selection at its launch.
  const bool dos = GetParam().dos, selection = dos && !GetParam().tour;
  if (selection) {
    Click(310, 80);
    ASSERT_TRUE(RunUntilScene(120, Dos94_PilotSelection_update_view, 600)) << "the pilot selection did not open";
  }
  // Where the launch is asked for, and where the pointer rests clear of
  // every door, button and label.
  const int launch[2] = {selection ? 290 : dos ? 310 : 590, selection ? 150 : dos ? 80 : 220};
  const int rest[2] = {selection ? 70 : dos ? 10 : 100, selection ? 30 : dos ? 170 : 440};
  WindowImage rested, hovered, after_key, after_click;
  MoveTo(rest[0], rest[1]);
  if (!Read(&rested)) return;
  MoveTo(launch[0], launch[1]);
  if (!Read(&hovered)) return;
  Click(launch[0], launch[1]);
  ASSERT_TRUE(RunUntil([this] { return !boxes_.boxes().empty(); }, 900)) << "no box";
  const int room = selection ? 120 : BriefingScene();
  ASSERT_TRUE(RunUntilScene(room, nullptr, 300)) << "not in scene " << room;
  if (!Read(&after_key)) return;
  MoveTo(rest[0], rest[1]);
  if (!Read(&after_click)) return;
  EXPECT_FALSE(KsFlightSim_IsActive());
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  const std::string& text = boxes_.boxes()[0].text;
  EXPECT_EQ(text.rfind(dir_.Path("user") + "/ACE.PLT\n", 0), 0u) << text;
  for (const char* part : {"could not be saved: ", "Is a directory", "The mission does not start.",
                           selection ? "Back to the pilot selection." : "Back to the briefing room."})
    EXPECT_NE(text.find(part), std::string::npos) << text;
  EXPECT_EQ(KsRun_ExitCode(), 0);
  std::remove(temporary.c_str());
  EXPECT_EQ(FolderFiles(dir_.Path("user")), briefed) << "the pilot file as it was";
  if (selection) {
    // The pilot selection as it was before the launch, with the pointer on
    // the launch (its hint over the roster) and off it (the roster): its
    // title, panels, roster, arrows and doors, left of the ships' lane and
    // below it.
    const int left[4] = {0, 0, 176, 200}, below[4] = {176, 140, 320, 200};
    for (const int* area : {left, below}) {
      EXPECT_EQ(ChangedOutside(hovered, after_key, area, nullptr, nullptr), 0) << "answered with Return";
      EXPECT_EQ(ChangedOutside(rested, after_click, area, nullptr, nullptr), 0) << "answered with a click";
    }
    return;
  }
  // The label over the room's buttons (the 1998 page label), or the DOS
  // tour briefing's door hint shown while the pointer is on the door: what
  // changed there is the label's text alone, drawn inside its field.
  const int field98[4] = {270, 391, 384, 403}, area98[4] = {200, 380, 460, 430};
  const int field94[4] = {92, 150, 223, 196}, area94[4] = {60, 140, 260, 200};
  int changed = 0;
  EXPECT_EQ(ChangedOutside(dos ? hovered : rested, dos ? after_key : after_click, dos ? area94 : area98,
                           dos ? field94 : field98, &changed),
            0)
      << "the label reaches past its field";
  EXPECT_GT(changed, 0) << "the label says the pilot file was not saved";
  if (!dos) ExpectTheBriefingRoomShows();
}

const LaunchDamage kUnwritable[] = {
    {.name = "Ks98", .lettered = true},
    {.name = "Ks98Tour", .tour = true, .lettered = true},
    {.name = "Dos", .dos = true},
    {.name = "DosTour", .dos = true, .tour = true},
};
INSTANTIATE_TEST_SUITE_P(Editions, UnwritablePilotFile, ::testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

const LaunchDamage kBriefingDamages[] = {
    {.name = "Ks98", .briefing = true},
    {.name = "Dos", .dos = true, .briefing = true},
};
INSTANTIATE_TEST_SUITE_P(Editions, DamagedBriefing, ::testing::ValuesIn(kBriefingDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using flight_chain::kStepUs;
using flight_chain::PushKey;

using vantis_test::FullDisk;

// A disk that fills during a flight: the film the player saves and the
// pilot file the flight's end writes cannot be written. Neither ends the
// program: a box names each file and says why, the old files stay whole,
// the film stays in the recorder and the flight's result in memory.
class FlightDiskFull : public flight_chain::FlightChainHost {
 protected:
  void Tap(SDL_Scancode key) {
    PushKey(key, true);
    KsApplication_RunFrameAt(kStepUs);
    PushKey(key, false);
    KsApplication_RunFrameAt(kStepUs);
  }
  template <typename Done>
  bool Step(Done done, int frames) {
    for (int i = 0; i < frames && !done(); ++i)
      if (!KsApplication_RunFrameAt(kStepUs)) break;
    return done();
  }
  std::string User(const char* name) {
    std::string bytes;
    return vantis_test::ReadHostFile(dir_.Path("user") + "/" + name, &bytes) ? bytes : "<absent>";
  }
  // The goal met: H until the jump home, the film prompt (where there is a
  // recording to view) answered no, until the flight has ended.
  void JumpHome() {
    for (int i = 0; i < 3 && KsFlightSim_IsPlayerControl(); ++i) {
      vantis_test::PressKey(SDLK_H, SDL_SCANCODE_H);
      Step([] { return KsFlightSim_IsPlayerControl() == 0; }, 200);
    }
    ASSERT_EQ(KsFlightSim_IsPlayerControl(), 0) << "the jump home";
    for (int i = 0; i < 900 && KsFlightSim_IsActive(); i += 30) {
      Step([] { return KsFlightSim_IsActive() == 0; }, 30);
      if (KsFlightSim_IsActive()) Tap(SDL_SCANCODE_N);
    }
    EXPECT_EQ(KsFlightSim_IsActive(), 0) << "the flight ends";
  }
  // In the viewer: "S", the name FLIGHT1, Enter, and yes to replacing the
  // film of that name; until the save has ended.
  void SaveFilm() {
    for (int i = 0; i < 3 && !KsReplayInput_IsSavePending(); ++i) Tap(SDL_SCANCODE_S);
    ASSERT_TRUE(KsReplayInput_IsSavePending()) << "the save starts";
    for (SDL_Scancode key : {SDL_SCANCODE_F, SDL_SCANCODE_L, SDL_SCANCODE_I, SDL_SCANCODE_G, SDL_SCANCODE_H,
                             SDL_SCANCODE_T, SDL_SCANCODE_1, SDL_SCANCODE_RETURN, SDL_SCANCODE_Y})
      Tap(key);
    EXPECT_TRUE(Step([] { return KsReplayInput_IsSavePending() == 0; }, 30)) << "the save ends";
  }
};

TEST_F(FlightDiskFull, TheFilmAndThePilotFileAreKeptWithABoxEach) {
  // The mission as the game path flies it: the wing's survival is its goal,
  // met once the wing is out; the player then jumps home. The raiders hold
  // to the side of the jump's path, where they cannot abort it.
  vantis_test::MissionFile mission = vantis_test::FlightHomeMission();
  mission.groups[vantis_test::kFlightOpponentGroup].x[0] = 40;
  flight_chain::g_flightScene = 3;
  Start(KS_FLIGHT_MODE_640x480x16, mission);
  if (HasFatalFailure()) return;
  const std::string old_film = "an older film of the same name";
  ASSERT_EQ(KsStorage_WriteAtomic("FLIGHT1.clp", old_film.data(), old_film.size()), 1);
  ASSERT_TRUE(Step([] { return KsFlightSim_IsPlayerControl() != 0; }, 600)) << "the flight starts";
  Step([] { return false; }, 10);
  const std::string pilot_before = User("ACE.PLT");

  // The camera records; the viewer saves the film as FLIGHT1 over the old
  // one, on a full disk.
  Tap(SDL_SCANCODE_C);
  ASSERT_EQ(g_ReplayRecording, 1) << "the camera starts";
  Step([] { return false; }, 60);
  Tap(SDL_SCANCODE_V);
  ASSERT_TRUE(Step([] { return KsReplayScreen_Open() != 0; }, 30)) << "the viewer opens its screen";
  {
    FullDisk full(1000);  // less than a film
    ASSERT_NO_FATAL_FAILURE(SaveFilm());
  }
  ASSERT_EQ(boxes_.boxes().size(), 1u) << "a box for the film";
  {
    const std::string& text = boxes_.boxes()[0].text;
    EXPECT_EQ(text.rfind(dir_.Path("user") + "/FLIGHT1.clp\n", 0), 0u) << text;
    for (const char* part : {"could not be saved: ", "File too large", "the old file is kept"})
      EXPECT_NE(text.find(part), std::string::npos) << text;
  }
  EXPECT_EQ(User("FLIGHT1.clp"), old_film) << "the old film stays whole";
  EXPECT_EQ(User("FLIGHT1.clp.tmp"), "<absent>");
  EXPECT_EQ(KsRun_ExitCode(), 0);
  // The recording is still in the recorder: with room again it saves.
  ASSERT_NO_FATAL_FAILURE(SaveFilm());
  EXPECT_GT(User("FLIGHT1.clp").size(), 1000u) << "the film written with room again";
  Tap(SDL_SCANCODE_E);
  ASSERT_TRUE(Step([] { return KsFlightSim_IsPlayerControl() != 0; }, 60)) << "the flight goes on";

  // The camera off, the goal met, the player jumps home on a full disk:
  // the flight's end cannot write the pilot file.
  for (int i = 0; i < 2 && g_ReplayRecording; ++i) Tap(SDL_SCANCODE_C);
  ASSERT_EQ(g_ReplayRecording, 0) << "the camera stops";
  ASSERT_TRUE(Step([] { return g_missionRuntimeState.missionComplete == 1; }, 600)) << "the goal was not met";
  ASSERT_EQ(User("ACE.PLT"), pilot_before);
  {
    FullDisk full(1000);  // less than a pilot file
    ASSERT_NO_FATAL_FAILURE(JumpHome());
  }
  ASSERT_EQ(boxes_.boxes().size(), 2u) << "a box for the pilot file";
  const std::string& text = boxes_.boxes()[1].text;
  EXPECT_EQ(text.rfind(dir_.Path("user") + "/ACE.PLT\n", 0), 0u) << text;
  for (const char* part : {"could not be saved: ", "File too large", "the old file is kept"})
      EXPECT_NE(text.find(part), std::string::npos) << text;
  EXPECT_EQ(User("ACE.PLT"), pilot_before) << "the old pilot file stays whole";
  KsPilotRecord held;
  ASSERT_EQ(KsPilotRecord_Unsaved("ACE.PLT", &held), 1) << "the flight's result is kept for the next save";
  vantis_test::ExpectFirstHistoricMissionCompleted(held, nullptr);
  EXPECT_EQ(KsRun_ExitCode(), 0);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

// A disk full when the camera starts (C) or the film viewer opens (V),
// each of which first writes a checkpoint of the flight, and a pilot file
// found damaged when the flight ends. None passes in silence: a box names
// the file by its path in the user folder and says why and what follows,
// the camera does not start, the viewer does not open, the flight goes on
// and its end writes nothing over the damaged pilot file.
// In both flights: the 1998 edition's and the DOS engine's.
class FlightDiskFullEditions : public FlightDiskFull, public ::testing::WithParamInterface<const char*> {};

TEST_P(FlightDiskFullEditions, TheCameraTheViewerAndTheFlightsEndSayWhatWasNotSaved) {
  vantis_test::MissionFile mission = vantis_test::FlightHomeMission();
  mission.groups[vantis_test::kFlightOpponentGroup].x[0] = 40;
  flight_chain::g_flightScene = 3;
  const bool dos = std::string(GetParam()) == "Kestra1994";
  const vantis_test::FileTree ks94 = vantis_test::Ks94GameInstallation(mission);
  if (dos) {
    // The DOS flight with the DOS in-flight screens.
    Start(KS_FLIGHT_MODE_640x480x16, mission,
          "version: 1\nfrontend:\n  inflight_version: \"ks94\"\nflight:\n  version: \"ks94\"\n", &ks94);
  } else {
    Start(KS_FLIGHT_MODE_640x480x16, mission);
  }
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Step([] { return KsFlightSim_IsPlayerControl() != 0; }, 600)) << "the flight starts";
  ASSERT_EQ(KsFlightTypes_Dos(), dos ? 1 : 0);
  Step([] { return false; }, 10);
  Tap(SDL_SCANCODE_C);
  ASSERT_EQ(g_ReplayRecording, 1) << "the camera starts";
  Step([] { return false; }, 30);
  // What the full disk's moments showed, judged after it (the test's own
  // output is a file too, which the full disk would cut short). Each key is
  // judged by the boxes that came at its press alone, so that the viewer's
  // box and the camera's are each checked on their own.
  int viewer_open = -1, recording = -1;
  size_t before_viewer = 0, before_camera = 0, after_camera = 0;
  {
    FullDisk full(1000);  // less than a checkpoint
    before_viewer = boxes_.boxes().size();
    Tap(SDL_SCANCODE_V);
    Step([] { return false; }, 10);
    viewer_open = KsReplayScreen_Open();
    // V stopped the camera to view its film; C starts it again.
    before_camera = boxes_.boxes().size();
    Tap(SDL_SCANCODE_C);
    recording = g_ReplayRecording;
    after_camera = boxes_.boxes().size();
  }
  const struct {
    const char* key;
    size_t first, end;  // the boxes that came at its press
    const char* file;
    const char* what;
  } said[] = {{"V", before_viewer, before_camera, "+savegame.rpy", "The film viewer"},
              {"C", before_camera, after_camera, "+start.rpy", "The camera"}};
  EXPECT_EQ(viewer_open, 0) << "the viewer does not open";
  EXPECT_EQ(recording, 0) << "the camera does not start";
  for (const auto& key : said) {
    SCOPED_TRACE(key.key);
    EXPECT_EQ(key.end - key.first, 1u) << "one box at " << key.key;
    if (key.end == key.first) continue;
    const std::string& text = boxes_.boxes()[key.first].text;
    EXPECT_EQ(text.rfind(dir_.Path("user") + "/" + key.file + "\n", 0), 0u) << text;
    for (const char* part : {"could not be saved: ", "File too large", key.what, "the flight goes on",
                             "Back to the flight."})
      EXPECT_NE(text.find(part), std::string::npos) << text;
  }
  EXPECT_NE(KsFlightSim_IsPlayerControl(), 0) << "the flight goes on";
  Tap(SDL_SCANCODE_C);
  EXPECT_EQ(g_ReplayRecording, 1) << "with room again the camera starts";
  for (int i = 0; i < 2 && g_ReplayRecording; ++i) Tap(SDL_SCANCODE_C);
  ASSERT_EQ(g_ReplayRecording, 0) << "the camera stops";

  if (dos) {
    // M, the in-flight screen's library damaged (both installations' copies,
    // as the DOS screen takes the 1998 one where it opens): a box, and the
    // flight goes on, as from the 1998 in-flight screen.
    for (const std::string& file :
         {dir_.Path("ks98") + "/Kestra Data/RESOURCE/INFLIGHT.VRF", dir_.Path("ks94") + "/RESOURCE/INFLIGHT.VRF"}) {
      std::string bytes;
      ASSERT_TRUE(vantis_test::ReadHostFile(file, &bytes)) << file;
      ASSERT_TRUE(vantis_test::WriteHostFile(file, bytes.substr(0, bytes.size() / 2)));
    }
    const size_t before = boxes_.boxes().size();
    vantis_test::PressKey(SDLK_M, SDL_SCANCODE_M);
    ASSERT_TRUE(Step([this, before] { return boxes_.boxes().size() == before + 1; }, 600))
        << "a box for the in-flight screen";
    ASSERT_TRUE(Step([] { return KsFlightSim_IsPlayerControl() != 0; }, 900)) << "back in the flight";
    const std::string& text = boxes_.boxes().back().text;
    for (const char* part : {"INFLIGHT.VRF\n", "damaged", "Back to the flight."})
      EXPECT_NE(text.find(part), std::string::npos) << text;
    Step([] { return false; }, 20);
  }

  // The pilot file damaged behind the game's back; the goal met, the player
  // jumps home.
  const std::string damaged = "not a pilot file";
  ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("user") + "/ACE.PLT", damaged));
  ASSERT_TRUE(Step([] { return g_missionRuntimeState.missionComplete == 1; }, 600)) << "the goal was not met";
  const size_t before_end = boxes_.boxes().size();
  ASSERT_NO_FATAL_FAILURE(JumpHome());
  ASSERT_EQ(boxes_.boxes().size(), before_end + 1) << "a box for the pilot file";
  const std::string& text = boxes_.boxes().back().text;
  EXPECT_EQ(text.rfind(dir_.Path("user") + "/ACE.PLT\n", 0), 0u) << text;
  for (const char* part : {"damaged", "this flight's result was not saved", "Back to the front end."})
    EXPECT_NE(text.find(part), std::string::npos) << text;
  EXPECT_EQ(User("ACE.PLT"), damaged) << "kept as it is";
  EXPECT_EQ(KsRun_ExitCode(), 0);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}
INSTANTIATE_TEST_SUITE_P(Editions, FlightDiskFullEditions, ::testing::Values("Kestra1998", "Kestra1994"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

namespace {

// A damaged library of each 1998 screen: the screen does not open, a box
// names the library by its path in the installation folder, and the player
// stands in the screen's safe screen with the run going on.
struct ScreenDamage {
  const char* name;
  const char* library;  // its file name, in any case, under Kestra Data/RESOURCE
  int scene;            // the screen
  int safe;             // where the player lands
  const char* back_to;
  // A user file the screen writes before it opens its library, or null: the
  // debriefing records the flight's result first, so that a picture that
  // cannot show does not lose it.
  const char* recorded;
};
void PrintTo(const ScreenDamage& damage, std::ostream* out) { *out << damage.name; }

class Damaged98Screens : public vantis_test::WindowGameHost, public ::testing::WithParamInterface<ScreenDamage> {
 protected:
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    GameHost::TearDown();
  }
};

TEST_P(Damaged98Screens, GoBackToTheirSafeScreenWithABox) {
  const ScreenDamage& damage = GetParam();
  RunSetup();
  if (HasFatalFailure()) return;
  vantis_test::FileTree tree = vantis_test::Ks98FlightInstallation(vantis_test::FlightMission());
  std::string file;
  for (const auto& [path, bytes] : tree.files()) {
    const std::string wanted = std::string("Kestra Data/RESOURCE/") + damage.library;
    if (path.size() == wanted.size() &&
        std::equal(path.begin(), path.end(), wanted.begin(),
                   [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
      file = path;
  }
  ASSERT_FALSE(file.empty()) << damage.library << " is not in the installation";
  std::string bytes = tree.Get(file);
  bytes.resize(bytes.size() / 2);
  tree.Put(file, bytes);
  ASSERT_TRUE(tree.WriteTo(dir_.Path("ks98")));
  KsPort_SetSkipIntro(1);
  vantis_test::StartLinkedGame();
  ASSERT_NO_FATAL_FAILURE(EnterAce98());
  ASSERT_TRUE(vantis_test::RunUntilScreen(mainmenu_end_View, 600)) << "the concourse did not open";
  const auto registered = FolderFiles(dir_.Path("user"));
  // The screen is asked for as its door asks the front end for it.
  xerror_Set_Varnel_Exit((int16_t)damage.scene);
  for (int i = 0; i < 900 && boxes_.boxes().empty(); ++i) ASSERT_TRUE(KsApplication_RunFrame());
  ASSERT_EQ(boxes_.boxes().size(), 1u) << "one box";
  for (int i = 0; i < 600 && !(shellext_Get_Cur_Scene() == damage.safe && xview_Get_View_Time() > 2); ++i)
    ASSERT_TRUE(KsApplication_RunFrame());
  EXPECT_EQ(shellext_Get_Cur_Scene(), damage.safe);
  const std::string& text = boxes_.boxes()[0].text;
  EXPECT_EQ(text.rfind(dir_.Path("ks98") + "/" + file + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("damaged"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("Back to ") + damage.back_to + "."), std::string::npos) << text;
  EXPECT_EQ(KsRun_ExitCode(), 0);
  auto after = FolderFiles(dir_.Path("user"));
  if (damage.recorded) after.erase(damage.recorded);
  EXPECT_EQ(after, registered);
}

const ScreenDamage kScreenDamages[] = {
    {"CombatRoom", "combat64.vrf", 60, 30, "the concourse", nullptr},
    {"TourDesk", "toddesk.vrf", 70, 30, "the concourse", nullptr},
    {"TrainingRoom", "train640.vrf", 45, 30, "the concourse", nullptr},
    {"FilmRoom", "filmview.vrf", 90, 30, "the concourse", nullptr},
    {"TechRoom", "bp640.vrf", 95, 30, "the concourse", nullptr},
    {"PilotLog", "log640.vrf", 131, 28, "the pilot registration", nullptr},
    {"CombatRoomMissions", "missions.vrf", 60, 30, "the concourse", nullptr},
    {"TourBriefingMissions", "missions.vrf", 112, 30, "the concourse", nullptr},
    {"HistoricBriefing", "brief640.vrf", 111, 60, "the combat room", nullptr},
    {"HistoricDebriefing", "debrief.vrf", 116, 60, "the combat room", "combat1.hgh"},
    {"MedalCase", "unfrm640.vrf", 130, 28, "the pilot registration", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Screens, Damaged98Screens, ::testing::ValuesIn(kScreenDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The DOS rooms whose libraries are damaged while the program runs (after
// the set-up, whose check refuses a library that cannot open), each met as
// a player meets it: the tech room's, film room's and training room's
// doors, the combat room (its mission library), the tour's briefing room
// through the tour desk, and the medal case from the registration's Merits
// button. None opens blank: each gives one box naming its library by its
// path in the installation folder and saying it is damaged, and the player
// stands in its safe screen (the main menu, or the registration the medal
// case was opened from), the run going on and no player file changed.
class DamagedDosRooms : public vantis_test::FrontEndPathHost {
 protected:
  void TearDown() override {
    KsPort_SetSkipIntro(0);
    FrontEndPathHost::TearDown();
  }
  // A click at point (x, y) of the 320 x 200 picture, the pointer moved
  // there first (the doors open on hover).
  void Click(int x, int y) {
    const float wx = 80 + x + 0.5f, wy = (y + 0.5f) * 1.2f;
    SDL_WarpMouseInWindow(g_ostrel.window.window, wx, wy);
    Frames(4);
    for (bool down : {true, false}) {
      vantis_test::PushLeftButtonAtWindowPoint(wx, wy, down);
      Frames(3);
    }
  }
  void Key(SDL_Keycode key, SDL_Scancode code) {
    vantis_test::PressKey(key, code);
    Frames(3);
  }
  // Runs until box `n` is up, then until scene `scene` shows again.
  void ExpectBoxThenScene(size_t n, const char* file, int scene, VarnelViewUpdateFunction view, const char* back_to) {
    ASSERT_TRUE(RunUntil([this, n] { return boxes_.boxes().size() >= n; }, 1800)) << file << ": no box";
    ASSERT_TRUE(RunUntilScene(scene, view, 900)) << file << ": not back in scene " << scene;
    Frames(5);
    ASSERT_EQ(boxes_.boxes().size(), n) << file << ": one box";
    const std::string& text = boxes_.boxes()[n - 1].text;
    EXPECT_EQ(text.rfind(dir_.Path("ks94") + "/" + file + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("damaged"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Back to ") + back_to + "."), std::string::npos) << text;
    EXPECT_EQ(KsRun_ExitCode(), 0);
  }
  vantis_test::FileTree ks94_;
};

TEST_F(DamagedDosRooms, EachGivesABoxAndItsSafeScreen) {
  ks94_ = vantis_test::Ks94GameInstallation(vantis_test::FlightMission());
  ks94_tree_ = &ks94_;
  // The missions come from the flight's installation: the 1994 one here.
  RunSetup("version: 1\nfrontend:\n  version: \"ks94\"\nflight:\n  version: \"ks94\"\n", true);
  if (HasFatalFailure()) return;
  const Damage damages[] = {{"RESOURCE/BLUEPRNT.VRF", -1}, {"RESOURCE/FILMVIEW.VRF", 200},
                            {"RESOURCE/TRAIN.VRF", -1},    {"RESOURCE/MISSIONS.VRF", -1},
                            {"RESOURCE/BRIEF.VRF", 200},   {"RESOURCE/UNIFORM.VRF", -1}};
  for (const Damage& damage : damages) ASSERT_NO_FATAL_FAILURE(WriteDamaged(ks94_, dir_.Path("ks94"), damage));
  KsPort_SetSkipIntro(1);
  vantis_test::StartLinkedGame();
  ASSERT_TRUE(KsProfile_DosFrontend());
  ASSERT_TRUE(RunUntilScene(26, Dos94_register_end_View, 600)) << "registration did not open";
  for (const char* letter : {"a", "c", "e"}) {
    vantis_test::TypeText(letter);
    Frames(3);
  }
  for (int i = 0; i < 3; ++i) Key(SDLK_LEFT, SDL_SCANCODE_LEFT);
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntilScene(30, Dos94_MainMenu_end_view, 600)) << "the main menu did not open";
  const auto registered = FolderFiles(dir_.Path("user"));

  // The main menu's doors: the tech room, the film room, the training room.
  const struct {
    int x, y;
    const char* file;
  } doors[] = {{71, 121, "RESOURCE/BLUEPRNT.VRF"}, {227, 121, "RESOURCE/FILMVIEW.VRF"}, {42, 51, "RESOURCE/TRAIN.VRF"}};
  size_t boxes = 0;
  for (const auto& door : doors) {
    Click(door.x, door.y);
    ASSERT_NO_FATAL_FAILURE(ExpectBoxThenScene(++boxes, door.file, 30, Dos94_MainMenu_end_view, "the main menu"));
  }
  // The historic-combat door: the room lists its missions from the mission
  // library, and without it offers no briefing or launch.
  Click(146, 57);
  ASSERT_NO_FATAL_FAILURE(
      ExpectBoxThenScene(++boxes, "RESOURCE/MISSIONS.VRF", 30, Dos94_MainMenu_end_view, "the main menu"));
  // The tour desk, its first tour entered, the title passed with Enter: the
  // tour's briefing room.
  Click(260, 55);
  ASSERT_TRUE(RunUntilScene(70, Dos94_tourdesk_end_View, 900)) << "the tour desk did not open";
  Click(290, 100);
  ASSERT_TRUE(RunUntil([] { return shellext_Get_Cur_Scene() == 8 && xview_Get_View_Time() > 2; }, 900))
      << "the tour's title did not open";
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_NO_FATAL_FAILURE(
      ExpectBoxThenScene(++boxes, "RESOURCE/BRIEF.VRF", 30, Dos94_MainMenu_end_view, "the main menu"));
  // The registration's door, the pilot's name, the Merits button: the medal
  // case, whose Exit leads back to the registration.
  Click(295, 170);
  ASSERT_TRUE(RunUntilScene(28, Dos94_register_end_View, 900)) << "the registration did not open";
  for (int i = 0; i < 9; ++i) Key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  for (const char* letter : {"a", "c", "e"}) {
    vantis_test::TypeText(letter);
    Frames(3);
  }
  Click(256, 179);
  ASSERT_NO_FATAL_FAILURE(
      ExpectBoxThenScene(++boxes, "RESOURCE/UNIFORM.VRF", 28, Dos94_register_end_View, "the pilot registration"));
  // The landing film after a historic mission, asked for as the flight's
  // end asks for it, where the installation has no LAND.VRF: the film is
  // passed over (a warning, no box) and the player goes on to where it
  // leads, the debriefing.
  ASSERT_FALSE(vantis_test::HostPathExists(dir_.Path("ks94") + "/RESOURCE/LAND.VRF"));
  xerror_Set_Varnel_Exit(304);
  EXPECT_TRUE(RunUntil([] { return shellext_Get_Cur_Scene() == 116 && xview_Get_View_Time() > 2; }, 1800))
      << "the debriefing did not open; scene " << shellext_Get_Cur_Scene();
  EXPECT_EQ(boxes_.boxes().size(), boxes);
  EXPECT_STREQ(KsRun_FailureMessage(), "");
  // No file the player had changed, but the pilot's (the tour desk enters
  // the tour in it, as it always does).
  const auto after = FolderFiles(dir_.Path("user"));
  for (const auto& [name, bytes] : registered) {
    if (name != "ACE.PLT") {
      EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name;
    }
  }
}

}  // namespace
