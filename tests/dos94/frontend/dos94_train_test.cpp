#include "dos94/frontend/dos94_train.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dos94/frontend/dos94_trainmon.h"
#include "dos_training_fixture.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/train.h"
#include "support/high_score_files.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xinpattr.h"
#include "varnel/xio.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

// The navigation panel's controls, by the focus grid's points.
const int16_t kPrevCraft[2] = {94, 166}, kNextCraft[2] = {194, 166};
const int16_t kPrevLevel[2] = {94, 184}, kNextLevel[2] = {194, 184};

class DosTrainingRoom : public DosTrainingHost {
 protected:
  void Click(const int16_t* at) { ClickAt(at[0], at[1]); }
  int Calls(const std::string& call) { return (int)std::count(calls_.begin(), calls_.end(), call); }
};

}  // namespace

// The room opens on the pilot's progress: a pilot who passed level 2 with
// a craft is offered three levels, and switching to a craft without
// progress clamps the level to 0; the pointer starts on the launch door.
TEST_F(DosTrainingRoom, TheLevelsFollowThePilotsProgressAndClampOnACraftChange) {
  PutAce({0, 2});  // Palisk passed level 2
  shipext_Set_Train_Ship(1);
  shipext_Set_Train_Level(3);
  OpenRoom();
  EXPECT_EQ(g_trainingTotalLevels, 4);
  EXPECT_EQ(g_trainingAvailableLevels, 3);
  EXPECT_EQ(shipext_Get_Train_Level(), 2) << "a level beyond those offered becomes the last one";
  EXPECT_EQ(xio_Mouse_X(), 270);
  EXPECT_EQ(xio_Mouse_Y(), 98);
  Click(kNextLevel);
  EXPECT_EQ(shipext_Get_Train_Level(), 0) << "from the last level to the first";
  Click(kPrevLevel);
  EXPECT_EQ(shipext_Get_Train_Level(), 2);
  Click(kNextCraft);  // Teslin: no progress
  EXPECT_EQ(shipext_Get_Train_Ship(), 2);
  EXPECT_EQ(g_trainingAvailableLevels, 1);
  EXPECT_EQ(shipext_Get_Train_Level(), 0);
  Click(kPrevCraft);
  Click(kPrevCraft);
  EXPECT_EQ(shipext_Get_Train_Ship(), 0);
  Click(kPrevCraft);
  EXPECT_EQ(shipext_Get_Train_Ship(), 3) << "from the first craft round to the last";
}

// With only the first craft installed both craft buttons keep it.
TEST_F(DosTrainingRoom, WithOneCraftInstalledTheCraftButtonsKeepIt) {
  Ships({0});
  shipext_Set_Train_Ship(2);
  OpenRoom();
  EXPECT_EQ(shipext_Get_Train_Ship(), 0) << "a craft not installed gives way";
  for (const int16_t* button : {kNextCraft, kPrevCraft, kNextCraft}) {
    Click(button);
    EXPECT_EQ(shipext_Get_Train_Ship(), 0);
  }
}

// A button restarts the presentation at frame 4; a mission text on show is
// then shown whole.
TEST_F(DosTrainingRoom, AChoiceRestartsThePresentationWithTheMissionTextWhole) {
  PutAce({3});
  OpenRoom(30);
  VarnelActor* mission = Dos94TrainMonitor_State()->mission;
  ASSERT_NE(mission, nullptr);
  ASSERT_TRUE(xactor_Is_Actor_Visible(mission));
  Click(kNextLevel);
  EXPECT_GE(mission->user2, 120);
  EXPECT_LT(mission->user2, 130);
  EXPECT_EQ(shipext_Get_Train_Level(), 1);
  EXPECT_LT(g_trainingPresentationFrame, 12);
  // Elsewhere in the loop the mission text starts afresh.
  g_trainingPresentationFrame = 500;
  RunFrames(2);
  EXPECT_FALSE(xactor_Is_Actor_Visible(mission));
  Click(kNextLevel);
  EXPECT_LT(mission->user2, 10);
}

// The doors ignore the pointer for the first eight frames; a hovered door
// opens and swaps the navigation panel for its hint, which goes when the
// pointer leaves.
TEST_F(DosTrainingRoom, HoveredDoorsOpenAndShowTheirHintAfterEightFrames) {
  OpenDos(45, Dos94_Train);
  ASSERT_EQ(g_dosEntryResult, 1);
  const Dos94TrainRoom* room = Dos94Train_Room();
  VarnelInput* exit_door = room->door_inputs[0];
  ASSERT_NE(exit_door, nullptr);
  ASSERT_NE(room->doors[1], nullptr);
  // Pointing and releasing over the exit door within the first frames.
  PointAt(20, 80);
  host_.mouse_buttons = 1;
  RunFrames(1);
  host_.mouse_buttons = 0;
  RunFrames(1);
  EXPECT_LT(xview_Get_View_Time(), 8);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  EXPECT_EQ(room->doors[0]->state, 0);
  EXPECT_FALSE(xinpattr_Is_Input_Visible(room->hint));
  PointAt(300, 80);
  RunFrames(8);
  EXPECT_EQ(room->doors[1]->state, 3) << "open";
  EXPECT_TRUE(xinpattr_Is_Input_Visible(room->hint));
  EXPECT_EQ(room->hint->word1, 1);
  EXPECT_FALSE(xinpattr_Is_Input_Visible(room->navigation));
  PointAt(160, 60);
  RunFrames(6);
  EXPECT_EQ(room->doors[1]->state, 0) << "closed again";
  EXPECT_FALSE(xinpattr_Is_Input_Visible(room->hint));
  EXPECT_TRUE(xinpattr_Is_Input_Visible(room->navigation));
}

struct LaunchCase {
  int craft;
  int scene;
};

// The launch door leads to the chosen craft's launch with the level's
// mission named; the music plays on into it.
TEST_F(DosTrainingRoom, TheLaunchDoorLeadsToTheCraftsLaunch) {
  PutAce({1, 1, 1, 1});
  for (const LaunchCase& c : {LaunchCase{0, 260}, LaunchCase{1, 261}, LaunchCase{2, 262}, LaunchCase{3, 266}}) {
    SCOPED_TRACE(c.craft);
    shipext_Set_Train_Ship((int16_t)c.craft);
    shipext_Set_Train_Level(1);
    OpenRoom(10);
    calls_.clear();
    ClickAt(300, 80);
    EXPECT_EQ(Leave(), c.scene);
    EXPECT_STREQ(g_shellMissionName, "KTEST2");
    EXPECT_EQ(Calls("fade concord 0 300"), 0);
    EXPECT_EQ(Calls("fade concord 0 600"), 0);
  }
}

// The exit door leads back towards the spaceport: the music jumps on and
// fades out and in again.
TEST_F(DosTrainingRoom, TheExitDoorLeadsBackWithTheMusicsEnding) {
  OpenRoom(10);
  music_tick_ = 77;
  calls_.clear();
  ClickAt(20, 80);
  EXPECT_EQ(Leave(), 43);
  EXPECT_EQ(Calls("jump concord 3 3 77"), 1);
  EXPECT_EQ(Calls("fade concord 0 600"), 1);
  EXPECT_EQ(Calls("fade concord 127 180"), 1);
  EXPECT_EQ(varnel_task_depth(), depth_);
}

// The music: scanned on the first visits, hooked from the third; then the
// hooks follow the film and the presentation.
TEST_F(DosTrainingRoom, TheMusicFollowsThePresentation) {
  OpenDos(45, Dos94_Train);
  ASSERT_EQ(g_dosEntryResult, 1);
  EXPECT_EQ(Calls("start concord"), 1);
  EXPECT_EQ(Calls("scan concord 13 0"), 1);
  EXPECT_EQ(Calls("fade concord 95 300"), 1);
  EXPECT_EQ(g_trainingOpenCount, 1);
  RunFrames(8);
  EXPECT_EQ(Calls("clear triggers"), 1);
  EXPECT_EQ(Calls("hook concord 1"), 1);
  g_trainingPresentationFrame = 272;
  RunFrames(2);
  EXPECT_EQ(Calls("hook concord 5"), 1);
  music_position_ = 200;
  g_trainingPresentationFrame = 752;
  RunFrames(2);
  EXPECT_EQ(Calls("hook concord 2"), 1);
  RunFrames(2);
  EXPECT_EQ(Calls("hook concord 2"), 1) << "once";
  varnel_task_clear_all();
  FreeShellMusic({"concord"});
  // A later visit with the piece gone: loaded again and hooked, not scanned.
  g_trainingOpenCount = 3;
  calls_.clear();
  OpenDos(45, Dos94_Train);
  EXPECT_EQ(Calls("scan concord 13 0"), 0);
  EXPECT_EQ(Calls("hook concord 4"), 1);
}

// The arrow keys walk the pointer over the focus grid from the launch door.
TEST_F(DosTrainingRoom, ArrowKeysMoveThePointerOverTheGrid) {
  OpenRoom();
  EXPECT_EQ(Dos94Train_Room()->focus, 9);
  Press(SHELL_KEY_LEFT);
  RunFrames(2);
  EXPECT_EQ(Dos94Train_Room()->focus, 8);
  EXPECT_EQ(xio_Mouse_X(), 194);
  EXPECT_EQ(xio_Mouse_Y(), 166);
  Press(SHELL_KEY_UP);
  RunFrames(2);
  EXPECT_EQ(xio_Mouse_X(), 160);
  EXPECT_EQ(xio_Mouse_Y(), 74);
}

// The high scores: the built-in table without "train.hgh"; the file's
// table with it, a full 24-byte name ending in a NUL.
TEST_F(DosTrainingRoom, TheHighScoresComeFromTheFileWhenThereIsOne) {
  OpenRoom();
  EXPECT_EQ(g_trainingHighScores[0].score, 100);
  EXPECT_EQ(g_trainingHighScores[7].level, 1);
  EXPECT_NE(g_trainingHighScores[7].name[0], '\0');
  varnel_task_clear_all();
  ASSERT_TRUE(folders_.PutUser("train.hgh", TrainHighScoreFile({{std::string(24, 'N'), 900, 3}, {"ACE", 500, 2}})));
  OpenRoom();
  EXPECT_EQ(std::strlen(g_trainingHighScores[0].name), 23u);
  EXPECT_EQ(g_trainingHighScores[0].score, 900);
  EXPECT_STREQ(g_trainingHighScores[1].name, "ACE");
  EXPECT_EQ(g_trainingHighScores[2].name[0], '\0');
}

// The robot turns while a button is held and rests or fidgets otherwise;
// with the expansion installed but its library missing, the craft icons
// come from the room's library.
TEST_F(DosTrainingRoom, TheRobotTurnsWhileAButtonIsHeld) {
  g_availableTours[4] = 1;
  OpenRoom(10);
  const Dos94TrainRoom* room = Dos94Train_Room();
  EXPECT_NE(room->ships, nullptr);
  VarnelActor* robot = room->robot;
  ASSERT_NE(robot, nullptr);
  PointAt(160, 140);
  host_.mouse_buttons = 1;
  RunFrames(2);
  EXPECT_EQ(robot->user1, 1);
  EXPECT_EQ(robot->user2, 8);
  EXPECT_EQ(robot->state_speed, 1);
  EXPECT_EQ(robot->state_speed_fraction, 0);
  host_.mouse_buttons = 0;
  RunFrames(4);
  EXPECT_EQ(robot->user1, 1);
  EXPECT_GE(robot->user2, 3) << "counting down once let go";
  EXPECT_LE(robot->user2, 5);
  EXPECT_GT(room->robot_ticks, 0);
  EXPECT_LT(room->robot_ticks, 80);
}
