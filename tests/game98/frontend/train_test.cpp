#include "game98/frontend/train.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "shell_fixture.h"
#include "port/config/preferences.h"
#include "support/high_score_files.h"
#include "support/pilot_files.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "support/vrf_writer.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xview.h"
#include "varnel/xcursor.h"

namespace {

class TrainingRoom : public vantis_test::ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_pilot_ = g_RegisterShellPilot;
    std::memcpy(saved_ships_, g_availableShips, sizeof saved_ships_);
    PutLibrary();
    PutSceneLibrary("train640.vrf");  // tests that draw the room put their own
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    std::memset(&g_trainingPilot, 0, sizeof g_trainingPilot);
    g_trainingTotalLevels = 6;
    g_trainingHighScoresReady = false;
  }
  void TearDown() override {
    varnel_task_clear_all();
    shellext_Close_Varnel();
    g_RegisterShellPilot = saved_pilot_;
    std::memcpy(g_availableShips, saved_ships_, sizeof saved_ships_);
    shipext_ResetMissionSelections();
    shipext_Set_Train_Ship(0);
    shipext_Set_Train_Level(0);
    shipext_Set_Mission_Name("");
    g_trainingTotalLevels = 0;
    g_trainingAvailableLevels = 0;
    g_trainingOpenCount = 0;
    g_trainingHighScoresReady = false;
    ShellHost::TearDown();
  }
  void Ships(std::initializer_list<int> ships) {
    std::memset(g_availableShips, 0, sizeof g_availableShips);
    for (int s : ships) g_availableShips[s] = 1;
  }
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  RegisterFastPilotRecord saved_pilot_;
  uint16_t saved_ships_[6];
};

// One level past the highest passed is offered, never more than the course
// list holds; another craft's fewer levels clamp the chosen one.
TEST_F(TrainingRoom, TheLevelsOfferedFollowThePilotsProgress) {
  Ships({0, 1, 2});
  g_trainingPilot.course_level[2] = 3;  // Palisk passed level 3
  g_trainingPilot.course_level[1] = 9;  // Kestra beyond the list
  EXPECT_EQ(Train_LevelsOffered(1), 4);
  EXPECT_EQ(Train_LevelsOffered(0), 6);
  EXPECT_EQ(Train_LevelsOffered(2), 1);
  EXPECT_EQ(Train_LevelsOffered(4), 0);
  shipext_Set_Train_Ship(0);
  shipext_Set_Train_Level(5);
  Train_ClampLevel();
  EXPECT_EQ(shipext_Get_Train_Level(), 5);
  Train_StepCraft(1);  // Palisk: four levels
  EXPECT_EQ(shipext_Get_Train_Ship(), 1);
  EXPECT_EQ(shipext_Get_Train_Level(), 3);
  char label[32];
  Train_LevelLabel(label, sizeof label);
  EXPECT_STREQ(label, "Level 4/4");
  Train_StepLevel(1);
  EXPECT_EQ(shipext_Get_Train_Level(), 0);
  Train_StepLevel(-1);
  EXPECT_EQ(shipext_Get_Train_Level(), 3);
}

// The craft buttons step over installed craft and wrap; only the four craft
// of the room are reached, even with further markers installed.
TEST_F(TrainingRoom, TheCraftButtonsKeepToTheFourCraft) {
  Ships({0, 1, 2});
  shipext_Set_Train_Ship(2);
  Train_StepCraft(1);
  EXPECT_EQ(shipext_Get_Train_Ship(), 0);
  Train_StepCraft(-1);
  EXPECT_EQ(shipext_Get_Train_Ship(), 2);
  Ships({0, 1, 2, 3, 4, 5});
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    Train_StepCraft(1);
    seen.push_back(shipext_Get_Train_Ship());
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 0, 1, 2, 3, 0}));
  for (int i = 0; i < 6; ++i) {
    Train_StepCraft(-1);
    EXPECT_LT(shipext_Get_Train_Ship(), TRAIN_CRAFT_COUNT);
  }
  const int16_t launches[] = {263, 264, 265, 267};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(Train_LaunchScene(c), launches[c]);
  EXPECT_EQ(Train_LaunchScene(4), -1);
}

// The monitor: a press ends the running segment; the clock runs from the
// film's last 11 frames on, round 1178; the music follows it.
TEST_F(TrainingRoom, TheMonitorClockAndTheMusic) {
  const int32_t segments[][3] = {{3, 0, 0},    {4, 1, 0},    {143, 1, 139},  {148, 2, 0},  {150, 2, 4},
                                 {472, 3, 180}, {477, 4, 0},  {662, 4, 185},  {852, 6, 0},  {1176, 7, 278},
                                 {1177, 0, 0}};
  for (const auto& c : segments) {
    int32_t counter = -1;
    EXPECT_EQ(Train_Segment(c[0], &counter), c[1]) << c[0];
    EXPECT_EQ(counter, c[2]) << c[0];
  }
  const int32_t presses[][2] = {{4, 143}, {200, 287}, {400, 472}, {500, 662}, {700, 847}, {900, 1176}};
  for (const auto& p : presses) EXPECT_EQ(Train_PressMonitor(p[0]), p[1]) << p[0];
  EXPECT_EQ(Train_AdvanceClock(7, 88, 100), 7);
  EXPECT_EQ(Train_AdvanceClock(7, 89, 100), 8);
  EXPECT_EQ(Train_AdvanceClock(1177, 300, 100), 0);
  struct Case {
    int step, frame, clock, opens, position, next, hook;
  };
  const Case cases[] = {{0, 3, 0, 1, 0, 0, 0},     {0, 4, 0, 1, 0, 1, 1},     {0, 4, 0, 4, 0, 1, 3},
                        {1, 9, 272, 1, 0, 1, 0},   {1, 9, 273, 1, 0, 2, 5},   {2, 9, 982, 1, 0, 2, 0},
                        {2, 9, 983, 1, 127, 4, 3}, {2, 9, 983, 1, 128, 4, 2}, {4, 9, 1100, 1, 0, 4, 0}};
  for (const Case& c : cases) {
    int hook = -1;
    EXPECT_EQ(Train_MusicStep(c.step, c.frame, c.clock, c.opens, c.position, &hook), c.next) << c.step << "@" << c.clock;
    EXPECT_EQ(hook, c.hook) << c.step << "@" << c.clock;
  }
}

// A craft's page is typed in three stages ten counts apart while its logo
// slides 40 pixels left into place; the page shows while the panel is open.
TEST_F(TrainingRoom, TheDataPageIsTypedInStages) {
  TrainSpecLine lines[TRAIN_SPEC_LINES];
  int16_t logo_x = 0;
  const char* logo = nullptr;
  ASSERT_EQ(Train_SpecPage(2, 0, lines, &logo_x, &logo), TRAIN_SPEC_LINES);
  EXPECT_STREQ(lines[0].text, "Speed: 120 TAVU");
  EXPECT_EQ(lines[0].shown, 0);
  EXPECT_LT(lines[1].shown, 0);
  EXPECT_EQ(logo_x, 379 + 40);
  EXPECT_STREQ(logo, "concord");
  Train_SpecPage(2, 15, lines, &logo_x, &logo);
  EXPECT_EQ(lines[1].shown, 5);
  EXPECT_EQ(lines[3].shown, 5);
  EXPECT_STREQ(lines[3].text, "TESLIN");
  EXPECT_LT(lines[2].shown, 0);
  EXPECT_EQ(logo_x, 379 + 10);
  Train_SpecPage(3, 25, lines, &logo_x, &logo);
  EXPECT_EQ(lines[2].shown, 5);
  EXPECT_STREQ(lines[1].text, "Shields/Hull:  125 PDU/60 HU");
  EXPECT_STREQ(lines[3].text, "Dorvan");
  EXPECT_EQ(logo_x, 375);
  EXPECT_EQ(Train_SpecPage(4, 0, lines, &logo_x, &logo), 0);
  // Teslin's panel opens 34 counts into its segment and closes at 134.
  EXPECT_EQ(Train_SpecCount(3, 39), -1);
  EXPECT_EQ(Train_SpecCount(3, 40), 0);
  EXPECT_EQ(Train_SpecCount(3, 45), 10);
  EXPECT_EQ(Train_SpecCount(3, 133), 168);
  EXPECT_EQ(Train_SpecCount(3, 134), -1);
  EXPECT_EQ(Train_SpecCount(2, 50), -1);
}

// The typing loop: started once, stopped by the tick only after a frame
// without typing.
TEST_F(TrainingRoom, TheTypingLoopStopsWhenTypingPauses) {
  const uint8_t saved = g_savedShellPreferences.sfx_enabled;
  g_savedShellPreferences.sfx_enabled = 1;
  g_trainingTypingSoundActive = g_trainingTypingSoundActivity = 0;
  train_HandleSoundAction(10);
  train_HandleSoundAction(12);
  EXPECT_EQ(g_trainingTypingSoundActive, 1);
  train_HandleSoundAction(12);
  EXPECT_EQ(g_trainingTypingSoundActive, 0);
  train_HandleSoundAction(10);
  train_HandleSoundAction(11);
  EXPECT_EQ(g_trainingTypingSoundActive, 0);
  EXPECT_EQ(g_trainingTypingSoundActivity, 1);
  g_savedShellPreferences.sfx_enabled = saved;
  g_trainingTypingSoundActive = g_trainingTypingSoundActivity = 0;
}

// The room over the shell: the built-in high scores until a run was
// debriefed, the pilot's progress, and the launch door to the craft's walk
// with the level's mission named.
// The arrow keys walk the pointer over the doors, the monitor, the four
// arrow buttons and the labels between them, one cell a key.
TEST_F(TrainingRoom, ArrowKeysPutThePointerOnTheControls) {
  Ships({0, 1, 2});
  vantis_test::VrfWriter vrf;
  vrf.Add("TEXT", "level", vantis_test::BuildTextResource({{"KTEST1", "KTEST2"}, {"One", "Two"}}));
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(45);
  const int depth = varnel_task_depth();
  train_Train(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  Frame();
  const int left = SHELL_KEY_LEFT, right = SHELL_KEY_RIGHT, up = SHELL_KEY_UP, down = SHELL_KEY_DOWN;
  ExpectArrowSteps({{left, 8, 372, 378, 436, 423, "the next craft"},
                    {left, 7, 171, 392, 357, 404, "the craft label"},
                    {left, 6, 87, 378, 151, 422, "the previous craft"},
                    {left, 5, 0, 132, 117, 370, "the way out"},
                    {right, 6, 87, 378, 151, 422, "the previous craft"},
                    {down, 11, 67, 436, 139, 479, "the previous level"},
                    {right, 12, 161, 441, 361, 455, "the level label"},
                    {right, 13, 378, 435, 447, 479, "the next level"},
                    {right, 14, 518, 132, 640, 480, "the launch"},
                    {left, 13, 378, 435, 447, 479, "the next level"},
                    {up, 8, 372, 378, 436, 423, "the next craft"},
                    {up, 3, 156, 78, 473, 279, "the monitor"},
                    {left, 0, 0, 132, 117, 370, "the way out"}},
                   [this] { Frame(); });
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  xerror_Set_Varnel_Exit(43);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
}

TEST_F(TrainingRoom, TheRoomLaunchesTheChosenLevel) {
  Ships({0, 1, 2});
  vantis_test::VrfWriter vrf;
  vrf.Add("TEXT", "level", vantis_test::BuildTextResource({{"KTEST1", "KTEST2", "KTEST3"}, {"One", "Two", "Three"}}));
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", vrf.Build());
  std::vector<uint8_t> pilot = vantis_test::PilotFileOf(0);
  pilot[134 + 1] = 1;  // Palisk passed level 1
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(pilot.begin(), pilot.end())));
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  shipext_Set_Train_Ship(1);
  shipext_Set_Train_Level(2);
  shellext_Open_Varnel_Scene(45);
  const int depth = varnel_task_depth();
  train_Train(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  EXPECT_EQ(g_trainingTotalLevels, 3);
  EXPECT_EQ(g_trainingAvailableLevels, 2);
  EXPECT_EQ(shipext_Get_Train_Level(), 1);
  EXPECT_EQ(g_trainingHighScores[7].score, 100);  // the built-in table
  host_.mouse_dx = (int16_t)(600 - 270);
  host_.mouse_dy = (int16_t)(200 - 98);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(xio_Mouse_X(), 600);
  host_.mouse_buttons = 1;
  Frame();
  host_.mouse_buttons = 0;
  for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 264);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_STREQ(g_shellMissionName, "KTEST2");
  // After a debriefed run the file replaces the built-in table.
  ASSERT_TRUE(folders_.PutUser("train.hgh", vantis_test::TrainHighScoreFile({{"ACE", 300, 2}})));
  train_Train(&shell_);
  EXPECT_STREQ(g_trainingHighScores[0].name, "ACE");
  EXPECT_EQ(g_trainingHighScores[1].name[0], '\0');
}

// The panel slides open over six frames, is typed, slides shut over six
// and stays shut until it closes 100 counts after opening.
TEST(TrainingPanel, TheCraftSlidesAsideForItsPanel) {
  const struct {
    int segment;
    int32_t counter;
    int step, panel_counter, slide;
  } panels[] = {{3, 33, 0, 0, 0},  {3, 34, 1, 0, 1},   {3, 39, 1, 90, 6},  {3, 40, 2, 0, 6}, {3, 123, 2, 166, 6},
                {3, 124, 3, 0, 6}, {3, 127, 3, 54, 3}, {3, 130, 3, 108, 0}, {3, 131, 4, 0, 0}, {3, 134, 0, 0, 0},
                {4, 56, 1, 0, 1},  {1, 50, 0, 0, 0}};
  for (const auto& c : panels) {
    const TrainPanel p = Train_PanelAt(c.segment, c.counter);
    EXPECT_EQ(p.step, c.step) << c.segment << "@" << c.counter;
    EXPECT_EQ(p.counter, c.panel_counter) << c.segment << "@" << c.counter;
    EXPECT_EQ(p.slide, c.slide) << c.segment << "@" << c.counter;
  }
  // Craft 0 Kestra (477-662, home (1, 2), step 4), 2 Teslin (292-472,
  // home (1, 8), step 3), 3 Dorvan (852-1032, home (24, 1), step 8).
  const struct {
    int craft;
    int32_t clock;
    int shown, animated, x, y, scale;
  } poses[] = {{2, 291, 0, 0, 1, 8, 256},  {2, 292, 1, 1, 1, 8, 256},  {2, 326, 1, 0, -2, 8, 236},
               {2, 340, 1, 0, -17, 8, 136}, {2, 426, 1, 1, 1, 8, 256}, {2, 477, 0, 0, 1, 8, 256},
               {0, 477, 1, 1, 1, 2, 256},  {0, 540, 1, 0, -23, 2, 136}, {3, 880, 1, 0, -8, 1, 176},
               {1, 300, 0, 0, 19, 14, 256}, {4, 300, 0, 0, 0, 0, 256}};
  for (const auto& c : poses) {
    const TrainCraftPose p = Train_CraftPose(c.craft, c.clock);
    EXPECT_EQ(p.shown, c.shown) << c.craft << "@" << c.clock;
    EXPECT_EQ(p.animated, c.animated) << c.craft << "@" << c.clock;
    EXPECT_EQ(p.x, c.x) << c.craft << "@" << c.clock;
    EXPECT_EQ(p.y, c.y) << c.craft << "@" << c.clock;
    EXPECT_EQ(p.scale, c.scale) << c.craft << "@" << c.clock;
  }
}

// The room splits the view: the room in frame 0 (z-planes 60-100), the
// monitor in frame 1 (0-50); the presentation actors follow the clock; on
// leaving, both frames get their full range back and frame 1 is emptied.
TEST_F(TrainingRoom, TheMonitorFrameAndTheCraftPresentation) {
  Ships({0, 1, 2});
  vantis_test::VrfWriter vrf;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 3; ++f) frames.push_back(vantis_test::DeltFromPicture(0, 0, {std::string(4, (char)('1' + f))}));
  for (const char* name : {"kestra", "palisk", "teslin", "dorvan"}) vrf.Add("ANIM", name, vantis_test::BuildAnim(frames));
  vrf.Add("DELT", "concord", vantis_test::DeltFromPicture(0, 0, {"ZZZZ"}));
  host_.PutFile(0, "Kestra Data/RESOURCE/train640.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(45);
  const int depth = varnel_task_depth();
  train_Train(&shell_);
  int16_t low = 0, high = 0;
  xview_Get_View_ZPlane(0, &low, &high);
  EXPECT_EQ(low, 60);
  EXPECT_EQ(high, 100);
  xview_Get_View_ZPlane(1, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 50);
  VarnelRect monitor;
  xview_Get_View_Frame(1, &monitor);
  EXPECT_EQ(monitor.left, 156);
  EXPECT_EQ(monitor.right, 473);
  EXPECT_FALSE(xview_Is_View_Copy(1));
  VarnelActor* teslin = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "teslin");
  VarnelActor* kestra = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "kestra");
  ASSERT_NE(teslin, nullptr);
  ASSERT_NE(kestra, nullptr);
  EXPECT_FALSE(xactor_Is_Actor_Visible(teslin));
  g_trainingPresentationFrame = 328;  // two frames into Teslin's panel
  Frame();
  EXPECT_TRUE(xactor_Is_Actor_Visible(teslin));
  EXPECT_FALSE(xactor_Is_Actor_Visible(kestra));
  EXPECT_LT(teslin->x, 1);
  EXPECT_LT(teslin->scale_x, 256);
  g_trainingPresentationFrame = 347;  // Teslin's page, typed past its third stage
  Frame();
  const uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  ASSERT_NE(pixels, nullptr);
  const int pitch = xcanvas_Get_Draw_Width();
  EXPECT_EQ(pixels[86 * pitch + 379], 41) << "the maker's logo in its place";
  EXPECT_EQ(pixels[86 * pitch + 382], 41);
  EXPECT_NE(pixels[86 * pitch + 383], 41);
  g_trainingPresentationFrame = 480;
  Frame();
  EXPECT_FALSE(xactor_Is_Actor_Visible(teslin));
  EXPECT_EQ(teslin->x, 1);
  EXPECT_EQ(teslin->scale_x, 256);
  EXPECT_EQ(teslin->state, 0);
  EXPECT_TRUE(xactor_Is_Actor_Visible(kestra));

  host_.mouse_dx = (int16_t)(40 - 270);
  host_.mouse_dy = (int16_t)(200 - 98);
  for (int i = 0; i < 3; ++i) Frame();
  host_.mouse_buttons = 1;
  Frame();
  host_.mouse_buttons = 0;
  for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 43);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  ASSERT_EQ(varnel_task_depth(), depth);
  xview_Get_View_ZPlane(0, &low, &high);
  EXPECT_EQ(low, -32000);
  EXPECT_EQ(high, 32000);
  xview_Get_View_ZPlane(1, &low, &high);
  EXPECT_EQ(low, -32000);
  EXPECT_EQ(high, 32000);
  xview_Get_View_Frame(1, &monitor);
  EXPECT_EQ(monitor.right - monitor.left, 0);
  EXPECT_TRUE(xview_Is_View_Copy(1));
}

// The monitor's typed texts start and stop the typing loop as they are
// revealed, and the welcome segment types the room's welcome text inside
// the monitor, cut at its bottom while it rises.
TEST_F(TrainingRoom, TheWelcomeAndTheTypingLoop) {
  const uint8_t saved = g_savedShellPreferences.sfx_enabled;
  g_savedShellPreferences.sfx_enabled = 1;
  Ships({0, 1, 2});
  shellext_Open_Varnel_Scene(45);
  train_Train(&shell_);
  Frame();
  g_trainingTypingSoundActive = 0;
  g_trainingPresentationFrame = 148;  // the high scores, two characters of the first score line typed
  Frame();
  EXPECT_EQ(g_trainingTypingSoundActive, 1) << "typing started";
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  ASSERT_NE(canvas, nullptr);
  const int pitch = xcanvas_Get_Draw_Width();
  auto count = [&](int top, int bottom, uint8_t other_than) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 156; x < 473; ++x) n += canvas[y * pitch + x] != other_than;
    return n;
  };
  for (int y = 279; y < 330; ++y) std::memset(canvas + y * pitch + 156, 99, 473 - 156);
  // The test font draws only two letters; the typing cursor shows where a
  // line is being typed, rising from below the monitor.
  int shown = 0;
  for (g_trainingPresentationFrame = 1036; g_trainingPresentationFrame < 1176;) {
    Frame();
    shown += count(78, 279, 0) > 0;
    ASSERT_EQ(count(279, 330, 99), 0) << "cut at the monitor's bottom at " << g_trainingPresentationFrame;
  }
  EXPECT_GT(shown, 0) << "the welcome text shows";
  EXPECT_LT(std::strlen(g_trainingWelcomeLines[0]), 40u);
  g_savedShellPreferences.sfx_enabled = saved;
  g_trainingTypingSoundActive = g_trainingTypingSoundActivity = 0;
}

// Keys act as buttons while the room runs: Enter over a door takes it, and
// the room's end gives the keys and the cursor back.
TEST_F(TrainingRoom, EnterTakesTheDoorAtThePointer) {
  Ships({0, 1, 2});
  shellext_Open_Varnel_Scene(45);
  const int depth = varnel_task_depth();
  train_Train(&shell_);
  EXPECT_EQ(EnterAt(40, 200, depth), 43);
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_FALSE(xio_Is_Key_Buttons());
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
}

// The monitor is a view frame of its own, erased on every frame: the craft,
// the typed texts and the data panel are drawn into it as the frame is
// drawn, so they are what the frame shows.
TEST_F(TrainingRoom, TheMonitorShowsItsCraftAndTexts) {
  Ships({0, 1, 2});
  vantis_test::VrfWriter vrf;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 3; ++f) frames.push_back(vantis_test::DeltFromPicture(0, 0, {std::string(4, (char)('1' + f))}));
  for (const char* name : {"kestra", "palisk", "teslin", "dorvan"}) vrf.Add("ANIM", name, vantis_test::BuildAnim(frames));
  vrf.Add("DELT", "stars", vantis_test::DeltFromPicture(0, 0, std::vector<std::string>(100, std::string(8, 'f'))));
  host_.PutFile(0, "Kestra Data/RESOURCE/train640.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(45);
  train_Train(&shell_);
  WatchPresentedFrames();
  for (int i = 0; i < 14; ++i) Frame();
  g_trainingPresentationFrame = 298;  // Teslin at home, animated
  Frame();
  Frame();
  EXPECT_NE(Presented(157, 86), 0) << "the craft at its home in the monitor";
  EXPECT_GT(PresentedCount(156, 78, 473, 279, 0), 0);
  // The stars (colour 15) move 4 pixels right a frame.
  auto stars_left = [&] {
    for (int x = 156; x < 473; ++x)
      if (Presented(x, 90) == 15) return x;
    return -1;
  };
  const int before = stars_left();
  ASSERT_GE(before, 156) << "the stars show in the monitor";
  Frame();
  EXPECT_EQ(stars_left(), before + 4);
  g_trainingPresentationFrame = 160;  // the high scores: the built-in names
  Frame();
  Frame();
  EXPECT_GT(PresentedCount(156, 78, 473, 279, 0), 0) << "the scores show";
  g_trainingPresentationFrame = 340;  // Teslin's page
  Frame();
  Frame();
  EXPECT_EQ(Presented(470, 100), 48) << "the panel slid open";
}

// The room's background is drawn once, so the craft and level labels
// stand on it.
TEST_F(TrainingRoom, TheLabelsStandOnTheBackground) {
  Ships({0, 1, 2});
  vantis_test::VrfWriter vrf;
  vrf.Add("DELT", "train", vantis_test::DeltFromPicture(0, 0, std::vector<std::string>(100, std::string(640, 'Z'))));
  vantis_test::FilmScript background;
  background.Stamp(0).Record(4, {0, 380, 0, 0}).Record(6, {100}).Record(13, {1}).End();
  vrf.Add("FILM", "train", vantis_test::FilmBuilder(30).Object("DELT", "train", 3, background).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/train640.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(45);
  train_Train(&shell_);
  WatchPresentedFrames();
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Presented(172, 393), 16) << "the craft label";
  EXPECT_EQ(Presented(162, 442), 16) << "the level label";
  EXPECT_EQ(Presented(100, 393), 41) << "the background beside them";
}

// A press on a label starts the presentation again: a course text already
// showing is shown whole at once, from any other segment it is typed anew.
TEST_F(TrainingRoom, ALabelPressCompletesAShowingCourseText) {
  Ships({0, 1, 2});
  vantis_test::VrfWriter vrf;
  vrf.Add("TEXT", "level",
          vantis_test::BuildTextResource({{"KTEST1"}, {"One"}, {std::string(40, 'A')}}));
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", vrf.Build());
  shipext_Set_Train_Level(0);
  shellext_Open_Varnel_Scene(45);
  train_Train(&shell_);
  WatchPresentedFrames();
  host_.mouse_dx = (int16_t)(260 - 270);
  host_.mouse_dy = (int16_t)(398 - 98);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(xio_Mouse_X(), 260);
  auto description = [&] { return PresentedCount(156, 124, 473, 144, 0); };
  const struct {
    int32_t clock;
    bool whole;
  } cases[] = {{20, true}, {300, false}};
  for (const auto& c : cases) {
    g_trainingPresentationFrame = c.clock;
    host_.mouse_buttons = 1;
    Frame();
    host_.mouse_buttons = 0;
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_LT(g_trainingPresentationFrame, 12) << c.clock << ": the presentation starts again";
    if (c.whole) EXPECT_GT(description(), 0) << c.clock << ": the text shows whole";
    else EXPECT_EQ(description(), 0) << c.clock << ": the text is typed anew";
  }
}

// The monitor answers a press only once the room's film has played.
TEST_F(TrainingRoom, TheMonitorWaitsForTheFilm) {
  Ships({0, 1, 2});
  vantis_test::VrfWriter vrf;
  vantis_test::FilmScript still;
  still.Stamp(0).Record(4, {0, 0, 0, 0}).Record(6, {100}).Record(13, {1}).End();
  vrf.Add("DELT", "train", vantis_test::DeltFromPicture(0, 0, {"Z"}));
  vrf.Add("FILM", "train", vantis_test::FilmBuilder(30).Object("DELT", "train", 3, still).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/train640.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(45);
  train_Train(&shell_);
  auto press_monitor = [&] {
    host_.mouse_buttons = 1;
    Frame();
    host_.mouse_buttons = 0;
    Frame();
    Frame();
  };
  host_.mouse_dx = (int16_t)(300 - 270);
  host_.mouse_dy = (int16_t)(150 - 98);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(xio_Mouse_X(), 300);
  press_monitor();
  EXPECT_EQ(g_trainingPresentationFrame, 0) << "the film still plays";
  while (xview_Get_View_Time() < 32) Frame();
  g_trainingPresentationFrame = 50;
  press_monitor();
  EXPECT_GE(g_trainingPresentationFrame, 143) << "the course text jumps to its end";
  EXPECT_LT(g_trainingPresentationFrame, 148);
  g_trainingPresentationFrame = 300;
  host_.mouse_buttons = 1;
  Frame();
  Frame();
  EXPECT_GE(g_trainingPresentationFrame, 472) << "the press itself jumps";
  EXPECT_LT(g_trainingPresentationFrame, 477);
  host_.mouse_buttons = 0;
  Frame();
}

// The arrow buttons show their pressed picture while held; the release
// steps the selection.
TEST_F(TrainingRoom, TheArrowButtonsShowThePress) {
  Ships({0, 1, 2});
  vantis_test::VrfWriter vrf;
  vantis_test::FilmBuilder film(40);
  AddTwoFrameButtons(vrf, film, {"butttl", "butttr", "buttbl", "buttbr"});
  vrf.Add("FILM", "train", film.Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/train640.vrf", vrf.Build());
  shipext_Set_Train_Ship(0);
  shellext_Open_Varnel_Scene(45);
  train_Train(&shell_);
  int held = -1, after = -1;
  PressAt(400, 400, "butttr", &held, &after);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(xactor_Find_Actor(VARNEL_ACTOR_ANIM, "butttl")->state, 0) << "only the button held";
  EXPECT_EQ(shipext_Get_Train_Ship(), 1);
}

// A hovered door hides the arrow buttons, the background coming back in
// their place; they return when the pointer leaves the door.
TEST_F(TrainingRoom, AHoveredDoorHidesTheArrowButtons) {
  Ships({0, 1, 2});
  vantis_test::VrfWriter vrf;
  vantis_test::FilmBuilder film(40);
  vantis_test::FilmScript script;
  script.Stamp(0).Record(4, {380, 380, 0, 0}).Record(6, {60}).Record(13, {1}).End();
  AddTwoFrameButtons(vrf, film, {"butttl", "butttr", "buttbl", "buttbr"}, &script);
  vrf.Add("DELT", "train", vantis_test::DeltFromPicture(0, 0, std::vector<std::string>(40, std::string(100, 'Z'))));
  vantis_test::FilmScript background;
  background.Stamp(0).Record(4, {360, 370, 0, 0}).Record(6, {100}).Record(13, {1}).End();
  film.Object("DELT", "train", 3, background);
  vrf.Add("FILM", "train", film.Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/train640.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(45);
  train_Train(&shell_);
  WatchPresentedFrames();
  PointAt(300, 150);
  EXPECT_EQ(Presented(380, 380), 1) << "a button over the background";
  PointAt(40, 200);  // over the exit door
  EXPECT_EQ(Presented(380, 380), 41) << "the background in the buttons' place";
  PointAt(300, 150);
  EXPECT_EQ(Presented(380, 380), 1) << "the buttons are back";
}

}  // namespace
