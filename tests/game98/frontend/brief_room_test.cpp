#include "game98/frontend/brief_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game98/frontend/brief_player.h"
#include "game98/frontend/launch_roster.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "shell_fixture.h"
#include "support/pilot_files.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "varnel/task.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xfont.h"
#include "varnel/xpaint.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

TEST(BriefRoomRules, DoorsAndLaunchFilms) {
  EXPECT_EQ(BriefRoom_DoorExit(111, 0), 60);
  EXPECT_EQ(BriefRoom_DoorExit(111, 1), 120);
  EXPECT_EQ(BriefRoom_DoorExit(112, 0), 83);
  EXPECT_EQ(BriefRoom_DoorExit(112, 1), 122);
  EXPECT_EQ(BriefRoom_DoorExit(110, 1), 122);
  const struct {
    int exit, craft, scene;
  } films[] = {{120, 0, 273}, {120, 1, 274}, {120, 2, 275}, {120, 3, 277}, {122, 0, 286},
               {122, 1, 287}, {122, 2, 288}, {122, 3, 282}, {122, 4, 0},   {60, 0, 0}};
  for (const auto& f : films) EXPECT_EQ(BriefRoom_LaunchScene(f.exit, f.craft), f.scene) << f.exit << "/" << f.craft;
}

TEST(BriefRoomRules, OfficersTalkOnlyOnPageZeroWhilePlaying) {
  const auto* oruun = g_briefingOruunAnimationSteps;
  const auto* velisko = g_briefingVeliskoAnimationSteps;
  const struct {
    const uint8_t (*steps)[2];
    int count, frame, playing, page, talking, next;
  } cases[] = {
      {oruun, 45, 0, 1, 0, 1, 1},    // talking: the successor of frame 0
      {oruun, 45, 0, 1, 0, 0, 2},    // silent: past the talking frame 1
      {oruun, 45, 4, 1, 0, 1, 7},    // 4's talking successor
      {oruun, 45, 8, 1, 0, 0, 11},   // 9 and 10 talk
      {oruun, 45, 44, 1, 0, 1, 0},   // the last frame returns to 0
      {oruun, 45, 12, 0, 0, 1, 12},  // stopped: holds
      {oruun, 45, 12, 1, 2, 1, 0},   // another page: rests
      {velisko, 55, 2, 1, 0, 1, 4},  {velisko, 55, 53, 1, 0, 0, 54}, {velisko, 55, 54, 1, 0, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BriefRoom_OfficerNextFrame(c.steps, c.count, c.frame, c.playing, c.page, c.talking), c.next)
        << c.count << " frame " << c.frame;
  // A silent officer only ever shows frames that are not marked talking.
  int frame = 0;
  for (int i = 0; i < 200; ++i) {
    frame = BriefRoom_OfficerNextFrame(velisko, 55, frame, 1, 0, 0);
    EXPECT_EQ(velisko[frame][0], 0) << frame;
  }
}

TEST(BriefRoomRules, ButtonsAndNarrationPaths) {
  EXPECT_STREQ(BriefRoom_ButtonLabel(5, 1), "Mission A");
  EXPECT_STREQ(BriefRoom_ButtonLabel(6, 1), "Mission B");
  EXPECT_STREQ(BriefRoom_ButtonLabel(5, 0), "Medals");
  EXPECT_STREQ(BriefRoom_ButtonLabel(6, 0), "Log");
  EXPECT_EQ(BriefRoom_ButtonLabel(2, 0), nullptr);
  EXPECT_EQ(BriefRoom_ButtonAt(280, 370, 0), 2);
  EXPECT_EQ(BriefRoom_ButtonAt(400, 400, 0), 1);
  EXPECT_EQ(BriefRoom_ButtonAt(300, 420, 1), 5);
  EXPECT_EQ(BriefRoom_ButtonAt(300, 420, 0), 8);
  EXPECT_EQ(BriefRoom_ButtonAt(350, 420, 0), 7);
  EXPECT_EQ(BriefRoom_ButtonAt(10, 10, 0), -1);
  char path[40];
  ASSERT_EQ(BriefRoom_NarrationPath(112, "tour1m3.ksi", 4, path, sizeof path), 1);
  EXPECT_STREQ(path, "talk/oruun/tour1m3.p04");
  ASSERT_EQ(BriefRoom_NarrationPath(111, "hist2", 12, path, sizeof path), 1);
  EXPECT_STREQ(path, "talk/velisko/hist2.p12");
  char small[10];
  EXPECT_EQ(BriefRoom_NarrationPath(111, "hist2", 12, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

class BriefRoomScene : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_pilot_ = g_RegisterShellPilot;
    saved_prefs_ = g_savedShellPreferences;
    g_savedShellPreferences.music_enabled = 0;
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    std::vector<uint8_t> pilot = PilotFileOf(0, 1, 50);
    ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(pilot.begin(), pilot.end())));
    PutLibrary();
    PutSceneLibrary("brief640.vrf");
    // The tour's room names its mission from the mission library.
    VrfWriter missions;
    missions.Add("TEXT", "tour1", BuildTextResource({{"m6", "m7"}}));
    host_.PutFile(0, "@mission/RESOURCE/missions.vrf", missions.Build());
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
  }
  void TearDown() override {
    varnel_task_clear_all();
    shellext_Close_Varnel();
    g_RegisterShellPilot = saved_pilot_;
    g_savedShellPreferences = saved_prefs_;
    shipext_Set_Mission_Ship(0);
    ShellHost::TearDown();
  }
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  // Opens the room, moves the pointer to a point and clicks there.
  void ClickAt(int scene, int16_t x, int16_t y) {
    shellext_Open_Varnel_Scene(scene);
    xerror_Clear_Varnel_Exit();
    depth_ = varnel_task_depth();
    BriefRoom_Brief(&shell_);
    ASSERT_EQ(varnel_task_depth(), depth_ + 2);
    ASSERT_NE(g_briefingRuntime, nullptr);
    host_.mouse_dx = (int16_t)(x - 298);
    host_.mouse_dy = (int16_t)(y - 104);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(xio_Mouse_X(), x);
    host_.mouse_buttons = 1;
    Frame();
    host_.mouse_buttons = 0;
    for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
  }
  void Leave() {
    EXPECT_EQ(xio_Is_Key_Buttons(), 1);
    for (int i = 0; i < 10 && varnel_task_depth() > depth_; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
    EXPECT_EQ(varnel_task_depth(), depth_);
    EXPECT_EQ(g_briefingRuntime, nullptr);
    EXPECT_EQ(xio_Is_Key_Buttons(), 0);
    EXPECT_FALSE(xcursor_Is_Cursor_Visible()) << "the room's end hides the pointer";
  }
  std::string UserFile(const std::string& name) {
    std::string bytes;
    return ReadHostFile(folders_.User(name), &bytes) ? bytes : "<absent>";
  }
  RegisterFastPilotRecord saved_pilot_;
  ShellPreferences saved_prefs_;
  int depth_ = 0;
};

TEST_F(BriefRoomScene, TheLaunchDoorWritesThePilotAndLeavesByCraft) {
  shipext_Set_Mission_Ship(2);
  ClickAt(111, 600, 200);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 275);
  EXPECT_EQ(UserFile("ACE.PLT").size(), 3410u);
  Leave();
}

TEST_F(BriefRoomScene, TheBackDoorLeavesWithoutWriting) {
  const std::string before = UserFile("ACE.PLT");
  ClickAt(111, 50, 200);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 60);
  EXPECT_EQ(UserFile("ACE.PLT"), before);
  Leave();
}

TEST_F(BriefRoomScene, ALaunchWhosePilotFileCannotBeWrittenStaysInTheRoom) {
  ASSERT_TRUE(MakeHostDirectory(folders_.User("ACE.PLT.tmp")));
  const std::string before = UserFile("ACE.PLT");
  ClickAt(111, 600, 200);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);  // no exit: the room stays open
  EXPECT_EQ(varnel_task_depth(), depth_ + 2);
  EXPECT_EQ(UserFile("ACE.PLT"), before);
  EXPECT_TRUE(log_.Contains("Launch refused"));
  xerror_Set_Varnel_Exit(60);
  Leave();
}

// The room held the previous pilot's record; the current pilot's file is
// one byte short. Opened through the frame loop, the room refuses the
// launch: nothing is written under this pilot's name, the damaged file is
// kept byte for byte and the log says why.
TEST_F(BriefRoomScene, ALaunchOfAPilotWhoseFileDoesNotReadWritesNothing) {
  ASSERT_EQ(LaunchRoster_LoadPilotRecord(nullptr, 0), 1);  // ACE's record, as the room kept it
  const std::vector<uint8_t> damaged = PilotFileBytes(1704);
  ASSERT_TRUE(folders_.PutUser("BRAVO.PLT", std::string(damaged.begin(), damaged.end())));
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "BRAVO");
  const std::string ace = UserFile("ACE.PLT");
  ClickAt(111, 600, 200);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);  // the room stays open
  EXPECT_EQ(UserFile("BRAVO.PLT"), std::string(damaged.begin(), damaged.end()));
  EXPECT_EQ(UserFile("ACE.PLT"), ace);
  EXPECT_TRUE(log_.Contains("BRAVO.PLT is damaged"));
  EXPECT_TRUE(log_.Contains("Launch refused"));
  xerror_Set_Varnel_Exit(60);
  Leave();
}

// An arrow key moves the focus once and is used up: the pointer goes onto
// the control the focus stands on and stays there over the following
// frames. With the tour's choice of missions a row of two mission buttons
// comes between the playback buttons and the page buttons.
TEST_F(BriefRoomScene, AnArrowKeyMovesTheFocusOnce) {
  const int left = SHELL_KEY_LEFT, right = SHELL_KEY_RIGHT, up = SHELL_KEY_UP, down = SHELL_KEY_DOWN;
  const ArrowStep back = {right, 5, 0, 100, 100, 350, "the back door"};
  const ArrowStep launch = {left, 4, 534, 100, 640, 350, "the launch door"};
  const ArrowStep rewind = {left, 1, 269, 363, 294, 388, "rewind"};
  const ArrowStep stop = {left, 2, 301, 362, 350, 388, "stop"};
  const struct {
    int scene, choice;
    std::vector<ArrowStep> steps;
  } cases[] = {
      {111,
       0,
       {back,
        {right, 6, 223, 387, 261, 416, "the previous page"},
        {right, 7, 270, 391, 384, 403, "the page label"},
        {right, 8, 397, 387, 435, 416, "the next page"},
        {up, 3, 356, 362, 379, 388, "play"},
        stop,
        rewind,
        {left, 0, 0, 100, 100, 350, "the back door"},
        launch}},
      {112,
       1,
       {back,
        {right, 6, 259, 411, 335, 439, "mission A"},
        {right, 8, 337, 411, 399, 439, "mission B"},
        {down, 13, 397, 387, 435, 416, "the next page"},
        {left, 12, 270, 391, 384, 403, "the page label"},
        {up, 7, 259, 411, 335, 439, "mission A"},
        {up, 2, 301, 362, 350, 388, "stop"},
        rewind}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    std::vector<uint8_t> pilot = PilotFileOf(0, 1, 50);
    if (c.choice) pilot[647] = 0, pilot[648] = 1;
    ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(pilot.begin(), pilot.end())));
    shellext_Open_Varnel_Scene(c.scene);
    xerror_Clear_Varnel_Exit();
    depth_ = varnel_task_depth();
    BriefRoom_Brief(&shell_);
    Frame();
    ASSERT_EQ(g_briefingHasMissionChoice, c.choice);
    ASSERT_EQ(g_briefingFocusIndex, 9);
    ExpectArrowSteps(c.steps, [this] { Frame(); }, &g_briefingFocusIndex);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
    xerror_Set_Varnel_Exit(60);
    Leave();
    shellext_Close_Varnel_Scene(c.scene);
  }
}

TEST_F(BriefRoomScene, PlaybackButtonsStopAndSelectOnlyWhileStopped) {
  ClickAt(111, 320, 370);  // Stop
  EXPECT_EQ(g_briefingRuntime->playing, 0);
  // The default briefing has no icons: a click on the map clears the selection.
  g_briefingSelectedIconPlusOne = 3;
  BriefRoom_ApplyMapSelection(300, 200);
  EXPECT_EQ(g_briefingSelectedIconPlusOne, 0);
  g_briefingRuntime->playing = 1;
  g_briefingSelectedIconPlusOne = 3;
  BriefRoom_ApplyMapSelection(300, 200);
  EXPECT_EQ(g_briefingSelectedIconPlusOne, 3);  // playing: the click does nothing
  xerror_Set_Varnel_Exit(60);
  Leave();
}

}  // namespace

namespace {

// With music on but no room music library the room opens, plays and leaves.
TEST_F(BriefRoomScene, WithoutTheMusicLibraryTheRoomStillRuns) {
  g_savedShellPreferences.music_enabled = 1;
  ClickAt(112, 50, 200);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 83);
  Leave();
}

}  // namespace

namespace {

// The tour launch stores the chosen mission of the operation before the
// roster's two-copy write; the historic launch leaves that byte alone.
TEST_F(BriefRoomScene, TheTourLaunchStoresTheChosenMission) {
  ASSERT_EQ(LaunchRoster_LoadPilotRecord(nullptr, 0), 1);
  uint8_t* pilot = reinterpret_cast<uint8_t*>(&g_briefingPilotRecord);
  pilot[647] = 3, pilot[648] = 4;
  g_briefingMissionChoice = 1;
  shipext_Set_Mission_Ship(3);
  char message[120];
  EXPECT_EQ(BriefRoom_Launch(122, message, sizeof message), 282);
  std::string saved = UserFile("ACE.PLT");
  ASSERT_EQ(saved.size(), 3410u);
  EXPECT_EQ(saved[642], 4);
  EXPECT_EQ(saved[1705 + 642], 4);
  pilot[642] = 0;
  EXPECT_EQ(BriefRoom_Launch(120, message, sizeof message), 277);
  EXPECT_EQ(UserFile("ACE.PLT")[642], 0);
  g_briefingMissionChoice = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The room's music, over the films' recording host.

#include <map>

#include "game98/films/film_fixture.h"
#include "game98/sound/soundext.h"
#include "port/config/config.h"
#include "port/music/midi_backend.h"
#include "port/music/music_policy.h"
#include "sonary/core/backend.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"

namespace {

std::map<std::string, int32_t> s_pieceInstances;  // by name; others count FilmHost::instances_

std::string PieceName(VarnelSound* s) { return s ? std::string(s->name, strnlen(s->name, 8)) : "-"; }

class BriefRoomMusic : public FilmHost {
 protected:
  void SetUp() override {
    FilmHost::SetUp();
    // The recording host, also recording shared parts and disabled parts,
    // with instances counted per piece where a test says so.
    KsShellSoundLinks links = *soundext_Links();
    links.share_parts = [](VarnelSound* s, VarnelSound* other) {
      FilmHostCalls().push_back("share " + PieceName(s) + " " + PieceName(other));
      return s;
    };
    links.set_part_enabled = [](VarnelSound* s, int32_t part, int32_t on) {
      FilmHostCalls().push_back("part " + PieceName(s) + " " + std::to_string(part) + " " + std::to_string(on));
      return 0;
    };
    links.count_instances = [](VarnelSound* s) {
      auto it = s_pieceInstances.find(PieceName(s));
      return it != s_pieceInstances.end() ? it->second : FilmHost::instances_;
    };
    soundext_Bind(&links);
    PutMusicLibrary("bfmusic.vrf", {"patrol", "wrkmarch"});
    PutMusicLibrary("flight.vrf", {"adrift", "mission"});
    PutSceneLibrary("brief640.vrf");  // tests that draw the room put their own
    // The tour's room names its mission from the mission library.
    VrfWriter missions;
    missions.Add("TEXT", "tour1", BuildTextResource({{"m6", "m7"}}));
    host_.PutFile(0, "@mission/RESOURCE/missions.vrf", missions.Build());
    // The session's music choice is process-wide: put back as found.
    was_music_system_ = KsMusicPolicy_UsesSonary() != 0;
    was_type_ = KsMidiBackend_ResourceType();
    UseMusicSystem(false);
  }
  void TearDown() override {
    s_pieceInstances.clear();
    UseMusicSystem(was_music_system_);
    g_briefMusicState = BriefMusicState{};
    FilmHost::TearDown();
  }
  // A piece the flight left loaded.
  void Leftover(const char* name) {
    VarnelResFile* library = xres_Open_Resource(":Kestra Data\\RESOURCE\\flight.vrf");
    ASSERT_NE(library, nullptr);
    ASSERT_NE(xsound_Res_Music(library, name), nullptr);
    xres_Close_Resource(library);
  }
  void UseMusicSystem(bool on) {
    const char* arrangement = !on                                ? "windows"
                              : was_type_ == KS_MUSIC_TYPE_ADLB ? "adlb"
                              : was_type_ == KS_MUSIC_TYPE_RLND ? "rlnd"
                                                                : "gmid";
    config_.WriteUser(std::string("version: 1\nmusic:\n  arrangement: \"") + arrangement +
                      "\"\n  backend: \"auto\"\n");
    char message[1024] = "";
    ASSERT_EQ(KsConfig_Load(config_.vfs(), message, sizeof message), 1) << message;
    SonaryMidiBackend* backend = KsMidiBackend_Create(message, sizeof message);
    if (backend) backend->release(backend);
    KsMidiBackend_ReleaseResources();
    ASSERT_EQ(KsMusicPolicy_UsesSonary(), on ? 1 : 0);
  }
  // Whether `expected` appears in the calls in this order (others between).
  static bool InOrder(const std::vector<std::string>& expected) {
    size_t next = 0;
    for (const std::string& call : calls_)
      if (next < expected.size() && call == expected[next]) ++next;
    return next == expected.size();
  }
  static bool Called(const std::string& call) {
    for (const std::string& c : calls_)
      if (c == call) return true;
    return false;
  }
  void Step() {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  // Host frames until the view has drawn one.
  void ViewFrame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) Step();
  }
  bool was_music_system_ = true;
  uint32_t was_type_ = KS_MUSIC_TYPE_GMID;
};

TEST_F(BriefRoomMusic, WithoutTheMusicSystemTheMainPieceIsScannedToTheLeftoverAdrift) {
  Leftover("adrift");
  music_position_ = 57;
  music_tick_ = 3;
  calls_.clear();
  Open(111, BriefRoom_Brief);
  EXPECT_EQ(varnel_task_depth(), depth_ + 2) << "no wait without the music system";
  EXPECT_TRUE(InOrder({"pause", "scan patrol 57 3", "jump adrift 0 1 0", "resume", "fade patrol 95 300"}));
  EXPECT_FALSE(Called("share patrol adrift"));
  EXPECT_EQ(PieceName(g_briefMusicState.second), "adrift");
  EXPECT_EQ(g_briefMusicState.group_level, 128);
  xerror_Set_Varnel_Exit(83);
  EXPECT_LT(RunToEnd(10), 10);
  EXPECT_EQ(xsound_Find_Gmid("patrol"), nullptr);
  EXPECT_EQ(xsound_Find_Gmid("adrift"), nullptr);
}

TEST_F(BriefRoomMusic, WithTheMusicSystemTheSetupWaitsForTheMainPiecesFirstTick) {
  UseMusicSystem(true);
  Leftover("adrift");
  music_position_ = 12;
  calls_.clear();
  Open(111, BriefRoom_Brief);
  EXPECT_TRUE(InOrder({"share patrol adrift"}));
  ASSERT_EQ(varnel_task_depth(), depth_ + 3) << "the wait sits above the view";
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(varnel_task_depth(), depth_ + 3);
  EXPECT_FALSE(Called("jump adrift 0 1 0"));
  EXPECT_FALSE(Called("fade patrol 95 300"));
  music_tick_ = 4;
  Step();
  EXPECT_EQ(varnel_task_depth(), depth_ + 2);
  EXPECT_TRUE(InOrder({"share patrol adrift", "scan patrol 12 4", "jump adrift 0 1 0", "fade patrol 95 300"}));
  xerror_Set_Varnel_Exit(83);
  EXPECT_LT(RunToEnd(10), 10);

  // A main piece that never ticks holds the room only for a bounded time.
  Leftover("adrift");
  music_tick_ = 0;
  calls_.clear();
  Open(111, BriefRoom_Brief);
  ASSERT_EQ(varnel_task_depth(), depth_ + 3);
  for (int i = 0; i <= BRIEF_MUSIC_WAIT_FRAMES && varnel_task_depth() > depth_ + 2; ++i) Step();
  EXPECT_EQ(varnel_task_depth(), depth_ + 2);
  EXPECT_TRUE(Called("fade patrol 95 300"));
  xerror_Set_Varnel_Exit(83);
  EXPECT_LT(RunToEnd(10), 10);
}

// The room's effects (and its ambience) start once the music is set up:
// after the wait for the main piece's first tick when there is one.
TEST_F(BriefRoomMusic, TheRoomsEffectsFollowTheMusicsSetUp) {
  SetPreferences(1, 1);
  PutShellSounds();
  for (bool music_system : {true, false}) {
    SCOPED_TRACE(music_system ? "music system" : "plain music");
    UseMusicSystem(music_system);
    Leftover("adrift");
    music_tick_ = 0;
    soundext_ResetSfxCache(1);
    Open(111, BriefRoom_Brief);
    if (music_system) {
      ASSERT_EQ(varnel_task_depth(), depth_ + 3);
      Step();
      EXPECT_EQ(g_shellSfxEntries[36].sound, nullptr) << "not while the music waits";
      music_tick_ = 4;
      Step();
      ASSERT_EQ(varnel_task_depth(), depth_ + 2);
      EXPECT_TRUE(InOrder({"fade patrol 95 300"}));
    }
    EXPECT_NE(g_shellSfxEntries[36].sound, nullptr);
    xerror_Set_Varnel_Exit(83);
    EXPECT_LT(RunToEnd(10), 10);
  }
}

TEST_F(BriefRoomMusic, ALeftoverMissionPieceHandsOverAtItsTrigger) {
  Leftover("mission");
  calls_.clear();
  Open(111, BriefRoom_Brief);
  const std::vector<std::string> handover = {"clear triggers", "part mission 8 0",   "context mission 2",
                                             "queue 8 patrol 0 0", "queue 258 patrol 95 0", "queue end",
                                             "queue 9 mission 0 0", "queue end",        "fade patrol 95 300"};
  const auto at = std::search(calls_.begin(), calls_.end(), handover.begin(), handover.end());
  EXPECT_NE(at, calls_.end()) << "the hand-over's calls, in a row";
  // The tour room plays its own piece and takes no second one.
  xerror_Set_Varnel_Exit(83);
  EXPECT_LT(RunToEnd(10), 10);
  Leftover("mission");
  calls_.clear();
  Open(112, BriefRoom_Brief);
  EXPECT_TRUE(Called("fade wrkmarch 95 300"));
  EXPECT_FALSE(Called("context mission 2"));
  EXPECT_EQ(g_briefMusicState.second, nullptr);
  xerror_Set_Varnel_Exit(83);
  EXPECT_LT(RunToEnd(10), 10);
}

TEST_F(BriefRoomMusic, TheSecondPieceIsSteeredByHowFarItHasPlayed) {
  Leftover("adrift");
  shellext_Open_Varnel_Scene(111);
  BriefRoom_OpenMusic(nullptr, nullptr);
  ASSERT_NE(g_briefMusicState.second, nullptr);
  const struct {
    int32_t played;
    const char* hook;  // null: none
  } cases[] = {{0, nullptr}, {32, nullptr}, {33, "hook adrift 2"}, {80, "hook adrift 2"}, {81, "hook adrift 3"},
               {133, "hook adrift 3"}, {134, "hook adrift 4"}, {182, "hook adrift 4"}};
  for (const auto& c : cases) {
    music_position_ = c.played;
    calls_.clear();
    BriefRoom_user_Music(g_briefMusicState.main, 0);
    EXPECT_EQ(calls_, c.hook ? std::vector<std::string>{c.hook} : std::vector<std::string>{}) << c.played;
  }
  // Near its end the group level sinks one a frame to 112, then hook 4.
  music_position_ = 183;
  for (int frame = 1; frame <= 15; ++frame) {
    calls_.clear();
    BriefRoom_user_Music(g_briefMusicState.main, 0);
    EXPECT_EQ(g_briefMusicState.group_level, 128 - frame);
    EXPECT_TRUE(calls_.empty()) << frame;
  }
  calls_.clear();
  BriefRoom_user_Music(g_briefMusicState.main, 0);
  EXPECT_EQ(g_briefMusicState.group_level, 112);
  EXPECT_EQ(calls_, std::vector<std::string>{"hook adrift 4"});
  BriefRoom_user_Music(g_briefMusicState.main, 0);
  EXPECT_EQ(g_briefMusicState.group_level, 112);
  // Not exactly one instance of the second piece: nothing.
  s_pieceInstances["adrift"] = 2;
  music_position_ = 100;
  calls_.clear();
  BriefRoom_user_Music(g_briefMusicState.main, 0);
  EXPECT_TRUE(calls_.empty());
  s_pieceInstances.clear();
  BriefRoom_CloseMusic();
}

TEST_F(BriefRoomMusic, LeavingForTheCombatRoomKeepsOnlyAHandOverInProgress) {
  const struct {
    const char* leftover;  // null: none
    int exit;
    int32_t second_count, main_count;
    bool kept;
  } cases[] = {
      {nullptr, 60, 1, 1, false},  {"mission", 60, 1, 0, true},  {"mission", 60, 1, 1, false},
      {"mission", 60, 2, 0, false}, {"adrift", 60, 1, 0, false}, {"mission", 120, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.leftover ? c.leftover : "none") + " exit " + std::to_string(c.exit));
    xsound_PurgeGmidSounds();
    if (c.leftover) Leftover(c.leftover);
    shellext_Open_Varnel_Scene(111);
    BriefRoom_OpenMusic(nullptr, nullptr);
    ASSERT_NE(g_briefMusicState.main, nullptr);
    if (c.leftover) s_pieceInstances[c.leftover] = c.second_count;
    s_pieceInstances["patrol"] = c.main_count;
    xerror_Set_Varnel_Exit((int16_t)c.exit);
    BriefRoom_CloseMusic();
    EXPECT_EQ(xsound_Find_Gmid("patrol") != nullptr, c.kept);
    if (c.leftover) {
      EXPECT_EQ(xsound_Find_Gmid(c.leftover) != nullptr, c.kept);
    }
    EXPECT_EQ(g_briefMusicState.main, nullptr);
    s_pieceInstances.clear();
  }
  xsound_PurgeGmidSounds();
}

}  // namespace

namespace {

class BriefRoomScreen : public BriefRoomMusic {
 protected:
  // The room is briefed for a pilot whose file reads: the page label shows
  // the hints and pages, not the refusal of an unreadable file.
  void SetUp() override {
    BriefRoomMusic::SetUp();
    saved_pilot_ = g_RegisterShellPilot;
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    const std::vector<uint8_t> pilot = PilotFileOf(0);
    ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(pilot.begin(), pilot.end())));
  }
  void TearDown() override {
    g_RegisterShellPilot = saved_pilot_;
    BriefRoomMusic::TearDown();
  }
  RegisterFastPilotRecord saved_pilot_;
  static void Poke(int x, int y, uint8_t value) { xcanvas_Get_Draw_Buffer()[y * xcanvas_Get_Draw_Width() + x] = value; }
};

// The officer's pixels as the map left them come back over whatever was
// drawn between; only the officer's rectangle, its edges exclusive.
TEST_F(BriefRoomScreen, TheOfficerRegionIsSavedAfterTheMapAndPutBackAboveIt) {
  SetPreferences(0, 0);
  Open(111, BriefRoom_Brief);
  ASSERT_NE(xcanvas_Get_Draw_Buffer(), nullptr);
  EXPECT_EQ(BriefRoom_OfficerRegionRestored(), 1);
  const struct {
    int x, y;
    bool inside;
  } points[] = {{38, 172, true}, {100, 200, true}, {206, 322, true}, {37, 200, false}, {207, 200, false},
                {100, 323, false}, {100, 171, false}};
  for (size_t i = 0; i < std::size(points); ++i) Poke(points[i].x, points[i].y, (uint8_t)(10 + i));
  VarnelRect clip = {0, 0, 480, 640};
  BriefRoom_draw_Text(nullptr, &clip, &clip, 0, 0, 0);  // the map draws, then the officer is saved
  EXPECT_EQ(BriefRoom_OfficerRegionRestored(), 0);
  for (size_t i = 0; i < std::size(points); ++i) Poke(points[i].x, points[i].y, (uint8_t)(10 + i));
  BriefRoom_SetOfficerRegionRestored(0);  // unchanged: no second save
  for (const auto& p : points) Poke(p.x, p.y, 99);
  BriefRoom_draw_OfficerRegion(nullptr, &clip, &clip, 0, 0, 1);
  EXPECT_EQ(BriefRoom_OfficerRegionRestored(), 1);
  for (size_t i = 0; i < std::size(points); ++i) {
    if (points[i].inside) {
      EXPECT_NE(CanvasPixel(points[i].x, points[i].y), 99) << points[i].x << "," << points[i].y;
    } else {
      EXPECT_EQ(CanvasPixel(points[i].x, points[i].y), 99) << points[i].x << "," << points[i].y;
    }
  }
  // After a restore the next change saves again.
  Poke(100, 200, 42);
  BriefRoom_SetOfficerRegionRestored(0);
  Poke(100, 200, 43);
  BriefRoom_SetOfficerRegionRestored(1);
  EXPECT_EQ(CanvasPixel(100, 200), 42);
  xerror_Set_Varnel_Exit(60);
  EXPECT_LT(RunToEnd(10), 10);
}

TEST_F(BriefRoomScreen, TheTypingLoopStopsOnTheFirstTickWithoutARequest) {
  PutShellSounds();
  BriefRoom_LoadUiSounds();
  const struct {
    std::vector<int> actions;
    std::vector<std::string> calls;
  } cases[] = {
      {{1, 2, 3}, {"sfx door-6", "sfx dr-cls-2", "sfx target-5"}},
      {{4, 4, 6}, {"sfx text-5"}},                 // asked for this frame: plays on
      {{6, 6}, {"stop text-5"}},                   // not asked for: stops once
      {{4, 6, 5, 5}, {"sfx text-5", "stop text-5"}},
      {{6, 6, 5}, {}},                              // silent: nothing to stop
  };
  for (const auto& c : cases) {
    calls_.clear();
    for (int action : c.actions) BriefRoom_HandleSoundAction(action);
    EXPECT_EQ(calls_, c.calls) << c.actions.size() << " actions starting " << c.actions[0];
  }
  SetPreferences(1, 0);
  calls_.clear();
  for (int action : {1, 4, 6}) BriefRoom_HandleSoundAction(action);
  EXPECT_TRUE(calls_.empty()) << "effects off";
  EXPECT_EQ(g_briefingTextSoundActive, 0);
}

}  // namespace

namespace {

// A button shows its animation's released or pressed frame, moved by the
// animations' offset and clipped to the button; ids 5 / 7 share one.
TEST_F(BriefRoomScreen, PlaybackButtonsDrawTheirAnimationsPressedOrReleased) {
  SetPreferences(0, 0);
  VrfWriter vrf;
  for (const char* name : {"br_stop", "br_log"})
    vrf.Add("ANIM", name,
            BuildAnim({DeltFromPicture(385, 364, {"333"}), DeltFromPicture(385, 364, {"444"})}));
  PutSceneLibrary("brief640.vrf", vrf);
  Open(111, BriefRoom_Brief);
  const VarnelRect stop = {362, 301, 388, 350};
  VarnelRect clip = stop;
  clip.left = 301;
  clip.right = 302;  // the third pixel falls outside
  const struct {
    int id, pressed, redraw;
    int expected;  // at (300, 362), (301, 362)
  } cases[] = {{3, 0, 1, 3}, {3, 1, 1, 4}, {3, 0, 0, -1}, {9, 0, 1, -1}, {-1, 1, 1, -1}};
  for (const auto& c : cases) {
    for (int x : {300, 301, 302}) Poke(x, 362, 99);
    BriefRoom_DrawPlaybackButton(c.id, &stop, &clip, c.pressed, c.redraw);
    EXPECT_EQ(CanvasPixel(300, 362), 99) << c.id << ": outside the clip";
    EXPECT_EQ(CanvasPixel(301, 362), c.expected < 0 ? 99 : c.expected) << c.id << " pressed " << c.pressed;
    EXPECT_EQ(CanvasPixel(302, 362), 99) << c.id << ": outside the clip";
  }
  // The log button (id 7) draws with the mission-A button's animation.
  clip = {362, 301, 363, 302};
  Poke(301, 362, 99);
  BriefRoom_DrawPlaybackButton(7, &stop, &clip, 1, 1);
  EXPECT_EQ(CanvasPixel(301, 362), 4);
  xerror_Set_Varnel_Exit(60);
  EXPECT_LT(RunToEnd(10), 10);
}

}  // namespace

namespace {

// The label below the buttons shows a door's hint in font 2, a pixel up
// and left of the centre, and otherwise the page in font 0.
TEST_F(BriefRoomScreen, TheDoorHintAndThePageShareTheLabel) {
  SetPreferences(0, 0);
  Open(111, BriefRoom_Brief);
  const VarnelRect label = {391, 270, 403, 384};
  auto capture = [] {
    std::vector<int> pixels;
    for (int y = 388; y < 406; ++y)
      for (int x = 266; x < 388; ++x) pixels.push_back(CanvasPixel(x, y));
    return pixels;
  };
  auto wipe = [] {
    for (int y = 388; y < 406; ++y)
      for (int x = 266; x < 388; ++x) Poke(x, y, 99);
  };
  const struct {
    int door;
    const char* text;
    int16_t font, shift;
  } cases[] = {{1, "Enter Mission", 2, -1}, {0, "Abort Mission", 2, -1}, {-1, "Page 1 of 1", 0, 0}};
  for (const auto& c : cases) {
    VarnelRect clip = {0, 0, 480, 640};
    xcanvas_Set_Drawing_Canvas_Clip(&clip);
    wipe();
    BriefRoom_DrawLabel(c.door);
    const std::vector<int> drawn = capture();
    wipe();
    xpaint_Paint_Clipped_Rect(&label, 16);
    VarnelRect field = label;
    xrect_Offset_Rect(&field, c.shift, c.shift);
    xfont_Print_Centered_Text(c.text, &field, c.font, 15);
    const std::vector<int> expected = capture();
    // The test fonts hold only "A" and "B": the left door's hint shows one.
    if (c.door == 0) {
      EXPECT_NE(std::count(expected.begin(), expected.end(), 15), 0) << c.text;
    }
    EXPECT_EQ(drawn, expected) << c.text;
  }
  xerror_Set_Varnel_Exit(60);
  EXPECT_LT(RunToEnd(10), 10);
}

// While the room's film plays the text actor paints its areas every frame;
// afterwards only when its texts change.
TEST_F(BriefRoomScreen, TheTextAreasArePaintedAgainWhileTheFilmPlays) {
  SetPreferences(0, 0);
  VrfWriter vrf;
  vrf.Add("ANIM", "br_intr", BuildAnim({DeltFromPicture(0, 0, {"11"})}));
  FilmScript script;
  script.Stamp(0).Record(4, {630, 470, 0, 0}).Record(13, {1}).End();
  vrf.Add("FILM", "briefdf4", FilmBuilder(4).Object("ANIM", "br_intr", 3, script).Build());
  PutSceneLibrary("brief640.vrf", vrf);
  Open(111, BriefRoom_Brief);
  VarnelActor* text = ActorWithUser(BriefRoom_user_Text);
  ASSERT_NE(text, nullptr);
  static std::vector<int> s_painted;  // per drawn frame: the view time and whether the areas were painted
  s_painted.clear();
  text->draw_function = [](VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
    s_painted.push_back(xview_Get_View_Time() * 2 + (refresh ? 1 : 0));
  };
  for (int i = 0; i < 8; ++i) ViewFrame();
  ASSERT_GE(s_painted.size(), 7u);
  for (int entry : s_painted) {
    const int time = entry / 2;
    // The update at view time t asks for the paint the view draws next.
    if (time >= 1 && time <= 4) {
      EXPECT_EQ(entry % 2, 1) << "painted while the film plays, time " << time;
    } else if (time >= 6) {
      EXPECT_EQ(entry % 2, 0) << "not painted once it has played, time " << time;
    }
  }
  xerror_Set_Varnel_Exit(60);
  EXPECT_LT(RunToEnd(10), 10);
}

TEST_F(BriefRoomScreen, TheInteriorIsRedrawnWhenTheDoorHintChanges) {
  SetPreferences(0, 0);
  VrfWriter vrf;
  vrf.Add("ANIM", "br_intr", BuildAnim({DeltFromPicture(0, 0, {"11"})}));
  FilmScript script;
  script.Stamp(0).Record(4, {630, 470, 0, 0})  // away from the pointer and the map
      .Record(13, {1}).End();
  vrf.Add("FILM", "briefdf4", FilmBuilder(2).Object("ANIM", "br_intr", 3, script).Build());
  PutSceneLibrary("brief640.vrf", vrf);
  Open(111, BriefRoom_Brief);
  VarnelActor* interior = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "br_intr");
  ASSERT_NE(interior, nullptr);
  static int s_draws;
  s_draws = 0;
  interior->draw_function = [](VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
    if (refresh) ++s_draws;
  };
  for (int i = 0; i < 5; ++i) ViewFrame();  // the film to its end, drawn whole
  const struct {
    int16_t x, y;
    bool redrawn;
  } moves[] = {
      {300, 200, false},  // the map: no hint
      {600, 200, true},   // onto the launch door: the hint shows
      {610, 220, false},  // still there
      {50, 200, true},    // the other door
      {300, 210, true},   // off the doors: the hint hides
  };
  for (const auto& m : moves) {
    host_.mouse_dx = (int16_t)(m.x - xio_Mouse_X());
    host_.mouse_dy = (int16_t)(m.y - xio_Mouse_Y());
    s_draws = 0;
    ViewFrame();
    host_.mouse_dx = host_.mouse_dy = 0;
    ViewFrame();  // the room sees the pointer
    ViewFrame();  // and the view draws what it asked for
    ASSERT_EQ(xio_Mouse_X(), m.x);
    EXPECT_EQ(s_draws > 0, m.redrawn) << m.x << "," << m.y;
  }
  xerror_Set_Varnel_Exit(60);
  EXPECT_LT(RunToEnd(10), 10);
}

}  // namespace

// ---------------------------------------------------------------------------
// Narration: the page a text in area 1 names is heard, whichever step showed
// the text.

#include "port/storage/storage.h"
#include "support/briefing_file.h"
#include "support/text_resource.h"
#include "varnel/xmemhdl.h"

namespace {

class BriefRoomNarration : public BriefRoomScreen {
 protected:
  void SetUp() override {
    BriefRoomScreen::SetUp();
    std::snprintf(saved_name_, sizeof saved_name_, "%s", g_shellMissionName);
    shipext_Set_Mission_Name("m7");
    KsStorageEditionSource source = {};
    source.pin_requested_mission = [](KsEditionId* out, char*, size_t) { return *out = KS_EDITION_98, 1; };
    KsStorage_SetEditionSource(&source);
    // Page 0 shows text 3 in area 1 at its start, page 1 text 5; both
    // narrations are on the installation, each of its own length.
    BriefingFileSpec spec;
    spec.layouts[0].areas[4] = {0, 0, 165, 210, 1};
    spec.pages = {BriefingPage{}, BriefingPage{}};
    spec.pages[0].words = BriefingScript({{0, 11, 0}, {0, 12, 3}});
    spec.pages[1].words = BriefingScript({{0, 12, 5}});
    const std::vector<uint8_t> brf = spec.Bytes();
    ASSERT_TRUE(folders_.PutKs98("Kestra Data/mission/m7.brf", std::string(brf.begin(), brf.end())));
    ASSERT_TRUE(folders_.PutKs98("talk/velisko/m7.p03", std::string(103, 'a')));
    ASSERT_TRUE(folders_.PutKs98("talk/velisko/m7.p05", std::string(105, 'b')));
    // The second tour's table names m6 and m7.
    VrfWriter missions;
    missions.Add("TEXT", "tour2", BuildTextResource({{"m6", "m7"}}));
    host_.PutFile(0, "@mission/RESOURCE/missions.vrf", missions.Build());
    SetPreferences(0, 0);
  }
  // The pilot's tour and the bytes of its operation's two missions.
  static void SetTourMissions(uint8_t tour, uint8_t a, uint8_t b) {
    uint8_t* pilot = reinterpret_cast<uint8_t*>(&g_briefingPilotRecord);
    pilot[640] = tour;
    pilot[647] = a;
    pilot[648] = b;
  }
  void TearDown() override {
    KsStorage_SetEditionSource(nullptr);
    shipext_Set_Mission_Name(saved_name_);
    BriefRoomScreen::TearDown();
  }
  static int Voices() { return (int)std::count(calls_.begin(), calls_.end(), "voice talk/vel"); }
  // The narration heard now: its page and length (0: none).
  static std::pair<int, uint32_t> Heard() {
    return {g_briefingLoadedNarrationPage, g_briefingNarrationSound ? g_briefingNarrationSound->size : 0u};
  }
  char saved_name_[SHELL_MISSION_NAME_SIZE] = "";
};

TEST_F(BriefRoomNarration, ThePageShownIsTheNarrationHeard) {
  calls_.clear();
  Open(111, BriefRoom_Brief);
  ASSERT_EQ(g_briefingRuntime->pageCount, 2);
  ViewFrame();
  ViewFrame();
  EXPECT_EQ(Heard(), std::make_pair(3, 103u)) << "the first page's text at its start";
  EXPECT_EQ(Voices(), 1);
  const struct {
    int button;
    int page;
    uint32_t length;
    int voices;  // started so far
  } presses[] = {
      {1, 5, 105, 2},  // the next page speaks its own text
      {2, 5, 105, 2},  // a rewind shows the same text: the narration plays on
      {0, 3, 103, 3},  // back to the first page
  };
  for (const auto& p : presses) {
    BriefRoom_HandlePlaybackButton(p.button);
    ViewFrame();
    EXPECT_EQ(Heard(), std::make_pair(p.page, p.length)) << "button " << p.button;
    EXPECT_EQ(Voices(), p.voices) << "button " << p.button;
  }
  // A narration let go takes its data with it: paging back and forth
  // holds no more memory.
  const int32_t handles = xmemhdl_Count_Handles();
  for (int button : {1, 0, 1, 0}) {
    BriefRoom_HandlePlaybackButton(button);
    ViewFrame();
  }
  EXPECT_EQ(Voices(), 7);
  EXPECT_EQ(xmemhdl_Count_Handles(), handles);
  // A briefing loaded anew (a mission chosen) starts its narration again,
  // even on a page of the same number.
  SetTourMissions(1, 0, 1);
  BriefRoom_LoadMissionChoice(1);
  ViewFrame();
  EXPECT_EQ(Heard(), std::make_pair(3, 103u));
  EXPECT_EQ(Voices(), 8);
  xerror_Set_Varnel_Exit(60);
  EXPECT_LT(RunToEnd(10), 10);
  EXPECT_EQ(g_briefingNarrationSound, nullptr);
}

// The tour's mission is the one its table names: a mission byte past the
// table names none, and neither the briefing nor the launch keep the mission
// briefed before.
TEST_F(BriefRoomNarration, AMissionPastTheToursTableNamesNoMission) {
  Open(111, BriefRoom_Brief);
  SetTourMissions(1, 1, 2);  // mission B is one past the table
  EXPECT_EQ(BriefRoom_LoadMissionChoice(0), 1);
  EXPECT_STREQ(g_shellMissionName, "m7");
  EXPECT_EQ(g_briefingRuntime->pageCount, 2);
  EXPECT_EQ(BriefRoom_LoadMissionChoice(1), 0);
  EXPECT_STREQ(g_shellMissionName, "");
  EXPECT_EQ(g_briefingRuntime->pageCount, 1) << "the empty briefing, not that of the mission before";
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&g_briefingPilotRecord)[642], 2);
  xerror_Set_Varnel_Exit(60);
  EXPECT_LT(RunToEnd(10), 10);
}

// The officer talks while his narration plays, unless the effects are off
// or turned all the way down.
TEST_F(BriefRoomNarration, TheOfficerTalksOnlyWhileHisNarrationCanBeHeard) {
  const uint16_t saved_volume = g_savedShellPreferences.sfx_volume;
  Open(111, BriefRoom_Brief);
  ViewFrame();
  ViewFrame();
  ASSERT_NE(g_briefingNarrationSound, nullptr);
  const struct {
    int sfx, volume, next;  // the frame after frame 0: 1 talking, 2 silent
  } cases[] = {{1, 8, 1}, {1, 0, 2}, {0, 8, 2}};
  for (const auto& c : cases) {
    SetPreferences(0, c.sfx);
    g_savedShellPreferences.sfx_volume = (uint16_t)c.volume;
    VarnelActor officer = {};
    officer.frame_count = 55;
    BriefRoom_user_Officer(&officer, 1);
    EXPECT_EQ(officer.state, c.next) << "effects " << c.sfx << " at " << c.volume;
  }
  g_savedShellPreferences.sfx_volume = saved_volume;
  SetPreferences(0, 0);
  xerror_Set_Varnel_Exit(60);
  EXPECT_LT(RunToEnd(10), 10);
}

}  // namespace
