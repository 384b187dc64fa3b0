#include "game98/frontend/brief_room.h"

#include <gtest/gtest.h>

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
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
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
  std::memset(&g_briefingPilotRecord, 0, sizeof g_briefingPilotRecord);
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
