#include "game98/frontend/debrief.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "game98/frontend/highscore.h"
#include "port/config/preferences.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/edition/flight_types.h"
#include "shell_fixture.h"
#include "support/high_score_files.h"
#include "support/mission_file.h"
#include "support/pilot_files.h"
#include "support/temp_dir.h"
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

// Module state of the debriefing, cleared around each test.
class DebriefPages : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override {
    Clear();
    shipext_ResetMissionSelections();
  }
  static void Clear() { debrief_ClearState(); }
  static void Group(int index, const char* name, int16_t type, int16_t goal, uint8_t result, int16_t count = 1,
                    int16_t status = 0) {
    DebriefFlightGroup& g = g_debriefFlightGroups[index];
    std::snprintf(g.name, sizeof g.name, "%s", name);
    g.craft_type = type;
    g.goal = goal;
    g.craft_count = count;
    g.initial_status = status;
    g_debriefResults.goal_result[index] = result;
    if (g_debriefFlightGroupCount <= index) g_debriefFlightGroupCount = (int16_t)(index + 1);
  }
  static std::vector<std::string> Texts(int scene, int page) {
    static DebriefLine lines[DEBRIEF_MAX_LINES];
    int count = Debrief_PageLines(scene, page, 216, 68, lines, DEBRIEF_MAX_LINES);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(lines[i].text);
    return texts;
  }
  static bool Has(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
      if (t == text) return true;
    return false;
  }
};

// Sections share a page up to 228 rows; one more row opens the next. A
// section taller than a page stands alone, and the one after it opens a
// page even when empty.
TEST_F(DebriefPages, SectionsFillPagesOf228Rows) {
  struct Case {
    const char* name;
    std::vector<int16_t> heights;
    std::vector<int16_t> pages;
  };
  const Case cases[] = {
      {"228 fits", {22, 206}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"229 opens", {22, 207}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"tall alone", {22, 0, 0, 300}, {0, 0, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {"three pages", {22, 22, 22, 150, 100, 44, 0, 0, 0, 0, 72, 72, 72},
       {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t heights[DEBRIEF_SECTIONS] = {}, pages[DEBRIEF_SECTIONS];
    for (size_t i = 0; i < c.heights.size(); ++i) heights[i] = c.heights[i];
    const int16_t count = Debrief_PagesFromHeights(heights, pages);
    EXPECT_EQ(std::vector<int16_t>(pages, pages + DEBRIEF_SECTIONS), c.pages);
    EXPECT_EQ(count, c.pages.back() + 1);
  }
}

// The heights follow the results: goal lines, object goals, kills in two
// columns (seven categories: four rows), accuracy with or without surface hits.
TEST_F(DebriefPages, SectionHeightsFollowTheResults) {
  Group(0, "RED", 4, 1, 1);
  Group(1, "BLUE", 1, 2, 2);
  Group(2, "GOLD", 1, 2, 2);
  g_debriefResults.new_rank = 2;
  g_debriefResults.object_goal[1] = 2;
  g_debriefResults.object_goal[4] = 1;
  for (int t : {0, 1, 2, 3, 4, 5, 7}) g_debriefResults.destroyed[t % 2][t] = 1;  // seven categories
  g_debriefResults.craft_lost[0] = 2;
  g_debriefResults.lasers_fired = 10;
  g_debriefResults.laser_surface_hits = 1;
  g_debriefResults.warheads_fired = 4;
  int16_t h[DEBRIEF_SECTIONS];
  Debrief_SectionHeights(h);
  const int16_t expected[DEBRIEF_SECTIONS] = {22, 22, 0, 38, 52, 44, 100, 40, 0, 0, 72, 0, 44};
  EXPECT_EQ(std::vector<int16_t>(h, h + DEBRIEF_SECTIONS), std::vector<int16_t>(expected, expected + DEBRIEF_SECTIONS));
}

// Categories go by total, largest first; equal totals keep ascending order.
TEST_F(DebriefPages, KillsSortByTotalAndThenByCategory) {
  uint32_t totals[20] = {};
  totals[3] = 2, totals[9] = 5, totals[1] = 2, totals[19] = 7;
  int16_t order[20];
  ASSERT_EQ(Debrief_SortCategories(totals, order), 4);
  EXPECT_EQ(std::vector<int16_t>(order, order + 5), (std::vector<int16_t>{19, 9, 1, 3, 0}));
}

// The kills section lists every category with the player's share, left
// column first; when only the player destroyed craft the title shows the
// same number twice.
TEST_F(DebriefPages, TheKillsSectionListsCategoriesInTwoColumns) {
  g_debriefResults.destroyed[0][3] = 2;  // type 4: category 0
  g_debriefResults.player_kills[3] = 2;
  g_debriefResults.destroyed[1][0] = 1;  // type 1: category 5
  g_debriefResults.player_kills[0] = 1;
  g_debriefResults.destroyed[0][22] = 1;  // type 23: category 18
  g_debriefResults.player_kills[22] = 1;
  g_debriefPageCount = debrief_BuildSectionPages();
  static DebriefLine lines[DEBRIEF_MAX_LINES];
  const int count = Debrief_PageLines(116, 0, 216, 68, lines, DEBRIEF_MAX_LINES);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(lines[i].text);
  EXPECT_TRUE(Has(texts, "Spacecraft Kills (Yours): \x02" "4(4)"));
  // Three categories: two rows, the third in the right column.
  int vorr = -1, kestra = -1, sat = -1;
  for (int i = 0; i < count; ++i) {
    if (texts[i] == "VORR Fighter: ") vorr = i;
    if (texts[i] == "Kestra: ") kestra = i;
    if (texts[i] == "Comm Sat: ") sat = i;
  }
  ASSERT_GE(vorr, 0);
  ASSERT_GE(kestra, 0);
  ASSERT_GE(sat, 0);
  EXPECT_EQ(texts[vorr + 1], "\x02" "2(2)");
  EXPECT_EQ(lines[vorr].x, 216 + 20);
  EXPECT_EQ(lines[kestra].x, 216 + 20);
  EXPECT_EQ(lines[kestra].y, lines[vorr].y + 14);
  EXPECT_EQ(lines[sat].x, 216 + 220);
  EXPECT_EQ(lines[sat].y, lines[vorr].y);
  EXPECT_FALSE(Has(texts, "Spacecraft Losses: \x02" "0"));
}

// Goal lines: the craft category (a converted second craft type shows as the
// expansion craft), "Group" for groups, the name and the outcome; a craft
// type or goal code past the tables gives no line.
TEST_F(DebriefPages, GoalLinesNameTheGroupAndItsOutcome) {
  struct Case {
    int16_t type, goal, count, status;
    const char* name;
    int met;
    const char* line;  // null: skipped
  };
  const Case cases[] = {
      {4, 1, 3, 0, "RED", 1, "VORR Fighter Group RED was Destroyed."},
      {4, 1, 1, 0, "RED", 0, "VORR Fighter RED was not Destroyed."},
      {2, 16, 1, 10, "", 1, "Dorvan Arrived."},
      {2, 15, 1, 9, "ESCORT", 0, "Palisk ESCORT (50%) was not Identified."},
      {24, 10, 2, 0, "P", 1, "Space Probe Group P 50% Completed Mission."},
      {0, 1, 1, 0, "X", 1, nullptr},
      {25, 1, 1, 0, "X", 1, nullptr},
      {1, 0, 1, 0, "X", 1, nullptr},
      {1, 17, 1, 0, "X", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line ? c.line : "skipped");
    DebriefFlightGroup g = {};
    std::snprintf(g.name, sizeof g.name, "%s", c.name);
    g.craft_type = c.type, g.goal = c.goal, g.craft_count = c.count, g.initial_status = c.status;
    char line[96];
    EXPECT_EQ(Debrief_GoalLine(&g, c.met, line, sizeof line), c.line ? 1 : 0);
    if (c.line) {
      EXPECT_STREQ(line, c.line);
    }
  }
  // A skipped group takes no room in its section either.
  Group(0, "BAD", 30, 1, 2);
  Group(1, "OK", 1, 1, 2);
  int16_t h[DEBRIEF_SECTIONS];
  Debrief_SectionHeights(h);
  EXPECT_EQ(h[4], 24 + 14);
}

// Accuracy lines with truncating percentages, object goals by slot, and the
// headers of the three mission scenes.
TEST_F(DebriefPages, AccuracyObjectGoalsAndHeaders) {
  g_debriefResults.score = 1234;
  g_debriefResults.success = 1;
  g_debriefResults.lasers_fired = 3;
  g_debriefResults.laser_hits = 1;
  g_debriefResults.laser_surface_hits = 1;
  g_debriefResults.ions_fired = 7;
  g_debriefResults.ion_hits = 2;
  g_debriefResults.object_goal[0] = 1;
  g_debriefResults.object_goal[3] = 2;
  g_debriefPilotRecord.current_tour = 2;
  shipext_Set_Mission_Ship(1);
  shipext_Set_Combat_Source_Index(2);
  shipext_Set_Combat_Mission(4);
  shipext_Set_Last_Briefed_Tour_Operation(5);
  g_debriefPageCount = debrief_BuildSectionPages();
  ASSERT_EQ(g_debriefPageCount, 1);
  std::vector<std::string> t = Texts(116, 0);
  EXPECT_TRUE(Has(t, "Palisk Starfighter"));
  EXPECT_TRUE(Has(t, "Historic Mission \x02" "5 \x01Score \x02" "1234"));
  EXPECT_TRUE(Has(t, "The Mission was a Success!"));
  EXPECT_TRUE(Has(t, "You did not Protect the Mines."));
  EXPECT_TRUE(Has(t, "You did Destroy the Sats."));
  EXPECT_TRUE(Has(t, "Lasers Fired: \x02" "3"));
  EXPECT_TRUE(Has(t, "Total Hits: \x02" "2 (66%)"));
  EXPECT_TRUE(Has(t, "Surface Hits: \x02" "1 (33%)"));
  EXPECT_TRUE(Has(t, "Spacecraft Hits: \x02" "2 (28%)"));
  EXPECT_FALSE(Has(t, "Homing Projectiles Fired: \x02" "0"));
  g_debriefMissionSurfaceWord = 1;
  t = Texts(117, 0);
  EXPECT_TRUE(Has(t, "TOD \x02" "3 \x01Mission \x02" "6 \x01Score \x02" "1234"));
  EXPECT_TRUE(Has(t, "You did not Protect the Reactor Vent."));
  EXPECT_TRUE(Has(t, "You did Destroy the Laser Towers."));
  // A historic mission of a tour's list: its operation number, the
  // operations of two missions counted once.
  shipext_Set_Combat_Source_Index(9);
  shipext_Set_Combat_Mission(6);
  EXPECT_TRUE(Has(Texts(116, 0), "TOD \x02" "4 \x01Historic Mission \x02" "6 \x01Score \x02" "1234"));
  shipext_Set_Combat_Mission(7);
  EXPECT_TRUE(Has(Texts(116, 0), "TOD \x02" "4 \x01Historic Mission \x02" "7 \x01Score \x02" "1234"));
}

// The proving-ground page: the levels of the run, badge and promotion, the
// gates and the hit rate over rounds fired.
TEST_F(DebriefPages, TheProvingGroundPage) {
  shipext_Set_Train_Ship(2);
  shipext_Set_Train_Level(1);
  g_debriefResults.last_level = 4;
  g_debriefResults.score = (uint32_t)-50;
  g_debriefResults.flight_badge = 1;
  g_debriefResults.lasers_fired = 6;
  g_debriefResults.warheads_fired = 2;
  g_debriefResults.target_hits = 3;
  g_debriefResults.gates_passed = 9;
  std::vector<std::string> t = Texts(115, 0);
  EXPECT_TRUE(Has(t, "Teslin Starfighter"));
  EXPECT_TRUE(Has(t, "Proving Ground Run \x02(Levels 2 to 4)"));
  EXPECT_TRUE(Has(t, "You got a Flight Badge!"));
  EXPECT_TRUE(Has(t, "Score: \x02-50"));
  EXPECT_TRUE(Has(t, "Gates Passed: \x02" "9"));
  EXPECT_TRUE(Has(t, "Rounds Fired: \x02" "8"));
  EXPECT_TRUE(Has(t, "Target Hits: \x02" "3 (37%)"));
  g_debriefResults.last_level = 2;
  g_debriefResults.lasers_fired = g_debriefResults.warheads_fired = 0;
  t = Texts(115, 0);
  EXPECT_TRUE(Has(t, "Proving Ground Run \x02(Level 2)"));
  EXPECT_TRUE(Has(t, "Target Hits: \x02" "3 (0%)"));
}

// The doors by scene; the pages wrap both ways.
TEST_F(DebriefPages, DoorsAndPageButtons) {
  KsPilotRecord record = {};
  record.current_tour = 3;
  struct Case {
    int scene, door, tour_status, exit;
  };
  const Case cases[] = {{115, 0, 0, 45}, {115, 1, 0, 2},  {116, 0, 0, 60},   {116, 1, 0, 3},
                        {117, 0, 1, 112}, {117, 0, 3, 30}, {117, 1, 1, -1}, {120, 0, 0, -1}};
  for (const Case& c : cases) {
    record.tour_status[3] = (uint8_t)c.tour_status;
    EXPECT_EQ(Debrief_DoorScene(c.scene, c.door, &record), c.exit) << c.scene << " door " << c.door;
  }
  g_debriefPageCount = 3;
  g_debriefPageIndex = 0;
  Debrief_TurnPage(0);
  EXPECT_EQ(g_debriefPageIndex, 2);
  Debrief_TurnPage(1);
  EXPECT_EQ(g_debriefPageIndex, 0);
  g_debriefPageCount = 1;
  Debrief_TurnPage(1);
  EXPECT_EQ(g_debriefPageIndex, 0);
}

// The typing loop of the shared sound actions: started once, stopped by the
// tick only when no start or stop came since the last tick; nothing at all
// with effects off.
TEST_F(DebriefPages, TheTypingLoopStopsWhenTypingPauses) {
  const uint8_t saved = g_savedShellPreferences.sfx_enabled;
  g_savedShellPreferences.sfx_enabled = 1;
  g_debriefSound36Playing = g_debriefSound36Activity = 0;
  debrief_HandleSoundAction(4);
  debrief_HandleSoundAction(4);
  EXPECT_EQ(g_debriefSound36Playing, 1);
  debrief_HandleSoundAction(6);  // typing came since the last tick
  EXPECT_EQ(g_debriefSound36Playing, 1);
  EXPECT_EQ(g_debriefSound36Activity, 0);
  debrief_HandleSoundAction(6);  // none came
  EXPECT_EQ(g_debriefSound36Playing, 0);
  debrief_HandleSoundAction(4);
  debrief_HandleSoundAction(5);
  EXPECT_EQ(g_debriefSound36Playing, 0);
  EXPECT_EQ(g_debriefSound36Activity, 1);
  g_savedShellPreferences.sfx_enabled = 0;
  debrief_HandleSoundAction(4);
  EXPECT_EQ(g_debriefSound36Playing, 0);
  g_savedShellPreferences.sfx_enabled = saved;
  g_debriefSound36Playing = g_debriefSound36Activity = 0;
}

// ---------------------------------------------------------------------------
// The flight's records as the debriefing reads them: the losses are the
// tally of the side the player flew for, the kills the other two sides'.
TEST(DebriefResults, TheLossesAreThePlayersSideAndTheKillsTheOtherTwo) {
  const KsMissionRuntimeState saved_runtime = g_missionRuntimeState;
  const KsPlayerFlightState saved_player = g_playerFlightState;
  g_missionRuntimeState = {};
  g_playerFlightState = {};
  KsFlightObject player = {};
  player.iff = 1;
  g_playerFlightState.object = &player;
  uint8_t* tallies = g_missionRuntimeState.tallyBlocks;
  for (int side = 0; side < 3; ++side) tallies[side * KS_FLIGHT_TYPES_CATEGORIES + 5] = (uint8_t)(10 + side);
  g_missionRuntimeState.courseScore = 700;
  g_missionRuntimeState.groupGoalResult[2] = 2;
  g_missionRuntimeState.protect70Result = 1;
  g_missionRuntimeState.destroy80Result = 2;
  g_playerFlightState.killsByCategory[4] = 3;
  g_playerFlightState.laserShots = 40, g_playerFlightState.laserHits = 12;
  g_playerFlightState.spaceObjectKills = 2;
  EXPECT_EQ(debrief_ReadFlightResults(), 1);
  const DebriefFlightResults& r = g_debriefResults;
  EXPECT_EQ(r.craft_lost[5], 11);
  EXPECT_EQ(r.destroyed[0][5], 10);
  EXPECT_EQ(r.destroyed[1][5], 12);
  EXPECT_EQ(r.score, 700u);
  EXPECT_EQ(r.goal_result[2], 2);
  EXPECT_EQ(r.object_goal[2], 1);
  EXPECT_EQ(r.object_goal[5], 2);
  EXPECT_EQ(r.player_kills[4], 3);
  EXPECT_EQ(r.lasers_fired, 40);
  EXPECT_EQ(r.laser_hits, 12);
  EXPECT_EQ(r.space_objects, 2);
  g_missionRuntimeState = saved_runtime;
  g_playerFlightState = saved_player;
}

// The scene over the shell

// The flight just ended, as its records hold it; the player flew for side
// 0, so the first other side's tally is the first of the kills.
uint8_t* OtherSideTally() { return g_missionRuntimeState.tallyBlocks + KS_FLIGHT_TYPES_CATEGORIES; }

class DebriefScene : public vantis_test::ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_pilot_ = g_RegisterShellPilot;
    PutLibrary();
    PutSceneLibrary("debrief.vrf");  // tests that draw the room put their own
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    saved_runtime_ = g_missionRuntimeState;
    saved_player_ = g_playerFlightState;
    g_missionRuntimeState = {};
    g_playerFlightState = {};
  }
  void TearDown() override {
    varnel_task_clear_all();
    shellext_Close_Varnel();
    g_missionRuntimeState = saved_runtime_;
    g_playerFlightState = saved_player_;
    g_RegisterShellPilot = saved_pilot_;
    shipext_ResetMissionSelections();
    shipext_Set_Mission_Name("");
    ShellHost::TearDown();
  }
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  // The pointer starts at (152, 174) and moves by the host's motion; the
  // press reaches the view a frame later, the release a frame after it.
  void PointAndClick(int16_t x, int16_t y) {
    xerror_Clear_Varnel_Exit();
    host_.mouse_dx = (int16_t)(x - 152);
    host_.mouse_dy = (int16_t)(y - 174);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(xio_Mouse_X(), x);
    host_.mouse_buttons = 1;
    Frame();
    host_.mouse_buttons = 0;
    for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
  }
  RegisterFastPilotRecord saved_pilot_;
  KsMissionRuntimeState saved_runtime_ = {};
  KsPlayerFlightState saved_player_ = {};
};

// A historic-combat debriefing reads the mission's groups and the pilot
// file, enters the result with the player's kills, and leaves through the
// left door to the historic-combat room.
TEST_F(DebriefScene, AHistoricDebriefingRecordsTheFlightAndLeaves) {
  vantis_test::MissionFile mission;
  vantis_test::MissionGroup red;
  red.name = "red";
  red.craft_type = 4;
  red.craft_count = 3;
  red.goal = 1;
  mission.groups.push_back(red);
  host_.PutFile(0, "Kestra Data/mission/HIST9.ksi", mission.Bytes());
  std::vector<uint8_t> pilot = vantis_test::PilotFileOf(0, 3, 777);
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(pilot.begin(), pilot.end())));
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  g_RegisterShellPilot.points = 1;
  shipext_Set_Mission_Name("HIST9");
  shipext_Set_Combat_Source_Index(1);
  g_missionRuntimeState.courseScore = 500;
  g_missionRuntimeState.groupGoalResult[0] = 2;
  g_playerFlightState.killsByCategory[3] = 3;
  g_playerFlightState.spaceObjectKills = 2;
  shellext_Open_Varnel_Scene(116);
  const int depth = varnel_task_depth();
  debrief_Debrief(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  EXPECT_EQ(g_debriefFlightGroupCount, 1);
  EXPECT_STREQ(g_debriefFlightGroups[0].name, "RED");
  EXPECT_EQ(g_RegisterShellPilot.points, 777u);
  EXPECT_EQ(g_RegisterShellPilot.status_rank >> 8, 3);
  std::string bytes;
  ASSERT_TRUE(vantis_test::ReadHostFile(folders_.User("combat2.hgh"), &bytes));
  EXPECT_EQ(bytes, vantis_test::CombatHighScoreFile({{"HIST9", {{"ACE", 500, 5}}}}));
  PointAndClick(40, 200);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 60);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  EXPECT_EQ(varnel_task_depth(), depth);
  // The flight's own update writes the pilot file; the debriefing only reads it.
  ASSERT_TRUE(vantis_test::ReadHostFile(folders_.User("ACE.PLT"), &bytes));
  EXPECT_EQ(bytes, std::string(pilot.begin(), pilot.end()));
}

// The historic debriefing over a high-score file whose count is wrong: the
// records in the file stay beside the new one, and the damage is logged.
TEST_F(DebriefScene, AHistoricDebriefingKeepsTheRecordsOfADamagedHighScoreFile) {
  const std::vector<vantis_test::HighScoreMission> old = {{"HIST1", {{"BEE", 900, 4}}}, {"HIST2", {{"CAT", 800, 2}}}};
  ASSERT_TRUE(folders_.PutUser("combat2.hgh", vantis_test::CombatHighScoreFile(old, 0xffff)));
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  shipext_Set_Mission_Name("HIST9");
  shipext_Set_Combat_Source_Index(1);
  g_missionRuntimeState.courseScore = 500;
  shellext_Open_Varnel_Scene(116);
  debrief_Debrief(&shell_);
  Frame();
  std::string bytes;
  ASSERT_TRUE(vantis_test::ReadHostFile(folders_.User("combat2.hgh"), &bytes));
  std::vector<vantis_test::HighScoreMission> after = old;
  after.push_back({"HIST9", {{"ACE", 500, 0}}});
  EXPECT_EQ(bytes, vantis_test::CombatHighScoreFile(after));
  EXPECT_TRUE(log_.Contains("combat2.hgh are damaged"));
  PointAndClick(40, 200);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 60);
}

// A tour debriefing records nothing and its right-hand door leads nowhere.
TEST_F(DebriefScene, ATourDebriefingRecordsNothing) {
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  shipext_Set_Mission_Name("TOUR1");
  g_missionRuntimeState.courseScore = 900;
  shellext_Open_Varnel_Scene(117);
  debrief_Debrief(&shell_);
  EXPECT_EQ(g_debriefFlightGroupCount, 0);
  std::string bytes;
  EXPECT_FALSE(vantis_test::ReadHostFile(folders_.User("combat1.hgh"), &bytes));
  EXPECT_FALSE(vantis_test::ReadHostFile(folders_.User("train.hgh"), &bytes));
  PointAndClick(150, 240);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  EXPECT_NE(xerror_Get_Varnel_Exit(), 2);
  EXPECT_NE(xerror_Get_Varnel_Exit(), 3);
}

// The arrow keys walk the pointer over the page buttons and the doors, one
// cell a key; the tour debriefing's grid leaves out its idle right door.
TEST_F(DebriefScene, ArrowKeysPutThePointerOnTheControls) {
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  const ArrowStep previous = {SHELL_KEY_RIGHT, 0, 328, 366, 369, 404, "the previous page"};
  const ArrowStep next = {SHELL_KEY_RIGHT, 1, 504, 366, 543, 404, "the next page"};
  const ArrowStep exit = {SHELL_KEY_RIGHT, 2, 0, 185, 87, 287, "the way out"};
  const ArrowStep again = {SHELL_KEY_RIGHT, 3, 115, 195, 200, 290, "the way back into the flight"};
  const auto left = [](ArrowStep step) {
    step.key = SHELL_KEY_LEFT;
    return step;
  };
  const struct {
    int scene;
    const char* mission;
    std::vector<ArrowStep> steps;
  } cases[] = {
      {115, "KTEST1", {exit, again, previous, next, left(previous), left(again)}},
      {117, "TOUR1", {exit, previous, left(exit), left(next)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    shipext_Set_Mission_Name(c.mission);
    shellext_Open_Varnel_Scene(c.scene);
    xerror_Clear_Varnel_Exit();
    const int depth = varnel_task_depth();
    debrief_Debrief(&shell_);
    ASSERT_EQ(varnel_task_depth(), depth + 2);
    Frame();
    ASSERT_EQ(g_debriefKeyboardFocusIndex, 1);
    ExpectArrowSteps(c.steps, [this] { Frame(); }, &g_debriefKeyboardFocusIndex);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
    xerror_Set_Varnel_Exit(30);
    for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
    EXPECT_EQ(varnel_task_depth(), depth);
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// A training debriefing enters the run in the training file, has one page,
// and its left door leads back to the simulator.
TEST_F(DebriefScene, ATrainingDebriefingRecordsTheRun) {
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  shipext_Set_Mission_Name("KTEST1");
  g_missionRuntimeState.courseScore = 250;
  g_missionRuntimeState.courseLevel = 3;
  OtherSideTally()[0] = 9;  // no sections in a training debriefing
  shellext_Open_Varnel_Scene(115);
  debrief_Debrief(&shell_);
  EXPECT_EQ(g_debriefPageCount, 1);
  std::string bytes;
  ASSERT_TRUE(vantis_test::ReadHostFile(folders_.User("train.hgh"), &bytes));
  EXPECT_EQ(bytes, vantis_test::TrainHighScoreFile({{"ACE", 250, 3}}));
  Debrief_TurnPage(1);
  EXPECT_EQ(g_debriefPageIndex, 0);
  PointAndClick(40, 200);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 45);
}

// The page buttons show their pressed frame while held and turn the page
// on release; the room stands on a black screen-sized rectangle behind the
// film.
TEST_F(DebriefScene, PageButtonsShowThePressAndTheRoomStandsOnBlack) {
  vantis_test::VrfWriter vrf;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 2; ++f) frames.push_back(vantis_test::DeltFromPicture(0, 0, {std::string(2, (char)('1' + f))}));
  for (const char* name : {"db_but_l", "db_but_r"}) vrf.Add("ANIM", name, vantis_test::BuildAnim(frames));
  vantis_test::FilmScript left, right;
  left.Stamp(0).Record(4, {328, 366, 0, 0}).Record(13, {0}).Record(9, {-5}).End();
  right.Stamp(0).Record(4, {504, 366, 0, 0}).Record(13, {0}).Record(9, {-5}).End();
  vrf.Add("FILM", "dbrief_3",
          vantis_test::FilmBuilder(40).Object("ANIM", "db_but_l", 3, left).Object("ANIM", "db_but_r", 3, right).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/debrief.vrf", vrf.Build());
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  shipext_Set_Mission_Name("TOUR1");
  for (int t = 0; t < 24; ++t) OtherSideTally()[t] = 1;  // every category: two pages
  shellext_Open_Varnel_Scene(117);
  debrief_Debrief(&shell_);
  ASSERT_EQ(g_debriefPageCount, 2);
  VarnelActor* previous = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "db_but_l");
  VarnelActor* next = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "db_but_r");
  ASSERT_NE(previous, nullptr);
  ASSERT_NE(next, nullptr);

  host_.mouse_dx = (int16_t)(520 - 152);
  host_.mouse_dy = (int16_t)(380 - 174);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(xio_Mouse_X(), 520);
  EXPECT_EQ(next->state, 0);
  host_.mouse_buttons = 1;
  Frame();
  Frame();
  EXPECT_EQ(next->state, 1) << "held down";
  EXPECT_EQ(previous->state, 0);
  EXPECT_EQ(g_debriefPageIndex, 0) << "the page turns on release";
  host_.mouse_buttons = 0;
  Frame();
  Frame();
  EXPECT_EQ(next->state, 0);
  EXPECT_EQ(g_debriefPageIndex, 1);

  int backgrounds = 0;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next) {
    if (a->type != VARNEL_ACTOR_CUST || a->z_plane != 100) continue;
    ++backgrounds;
    EXPECT_EQ(a->frame.left, 0);
    EXPECT_EQ(a->frame.top, 0);
    EXPECT_EQ(a->frame.right, 640);
    EXPECT_EQ(a->frame.bottom, 480);
    EXPECT_EQ(a->color, 0);
  }
  EXPECT_EQ(backgrounds, 1);
}

// The statistics panel is an actor in front of the film: it shows over the
// film's pictures and stays whole when the whole view is drawn again.
TEST_F(DebriefScene, TheStatisticsPanelStaysInFrontOfTheFilm) {
  vantis_test::VrfWriter vrf;
  vrf.Add("DELT", "dbr_base", vantis_test::DeltFromPicture(0, 0, std::vector<std::string>(40, std::string(100, 'Z'))));
  vantis_test::FilmScript base;
  base.Stamp(0).Record(4, {200, 60, 0, 0}).Record(13, {1}).End();
  vrf.Add("FILM", "dbrief_3", vantis_test::FilmBuilder(40).Object("DELT", "dbr_base", 3, base).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/debrief.vrf", vrf.Build());
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  shipext_Set_Mission_Name("TOUR1");
  for (int t = 0; t < 24; ++t) OtherSideTally()[t] = 1;  // two pages
  shellext_Open_Varnel_Scene(117);
  debrief_Debrief(&shell_);
  ASSERT_EQ(g_debriefPageCount, 2);
  int panels = 0;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next) {
    if (a->type != VARNEL_ACTOR_CUST || a->z_plane != -10) continue;
    ++panels;
    EXPECT_EQ(a->frame.left, 216);
    EXPECT_EQ(a->frame.top, 68);
    EXPECT_EQ(a->frame.right, 636);
    EXPECT_EQ(a->frame.bottom, 348);
  }
  EXPECT_EQ(panels, 1);
  const uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  ASSERT_NE(canvas, nullptr);
  const int pitch = xcanvas_Get_Draw_Width();
  auto pixel = [&](int x, int y) { return canvas[y * pitch + x]; };
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(pixel(210, 70), 41) << "the film's picture beside the panel";
  EXPECT_EQ(pixel(220, 70), 27) << "the panel's top band over the film";
  EXPECT_EQ(pixel(220, 120), 23) << "the panel over the film";
  xview_Refresh_View();
  Frame();
  EXPECT_EQ(pixel(210, 70), 41);
  EXPECT_EQ(pixel(220, 70), 27) << "still in front after the view is drawn again";
  EXPECT_EQ(pixel(220, 120), 23);
  Debrief_TurnPage(1);
  Frame();
  Frame();
  EXPECT_EQ(pixel(220, 70), 27) << "the next page";
}

// Keys act as buttons while the room runs: Enter over a door takes it, and
// the room's end gives the keys and the cursor back.
TEST_F(DebriefScene, EnterTakesTheDoorAtThePointer) {
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  shipext_Set_Mission_Name("HIST9");
  shellext_Open_Varnel_Scene(116);
  const int depth = varnel_task_depth();
  debrief_Debrief(&shell_);
  EXPECT_EQ(EnterAt(40, 200, depth), 60);
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_FALSE(xio_Is_Key_Buttons());
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
}

// A hovered door hides the page buttons and shows its name in the page
// number's place; the film's picture comes back where the buttons were, and
// the buttons come back when the pointer leaves the door.
TEST_F(DebriefScene, AHoveredDoorHidesThePageButtons) {
  vantis_test::VrfWriter vrf;
  vrf.Add("DELT", "dbr_base", vantis_test::DeltFromPicture(0, 0, std::vector<std::string>(120, std::string(640, 'Z'))));
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 2; ++f)
    frames.push_back(vantis_test::DeltFromPicture(0, 0, std::vector<std::string>(4, std::string(4, (char)('1' + f)))));
  vrf.Add("ANIM", "db_but_l", vantis_test::BuildAnim(frames));
  vantis_test::FilmScript base, button;
  base.Stamp(0).Record(4, {0, 360, 0, 0}).Record(13, {1}).End();
  button.Stamp(0).Record(4, {330, 370, 0, 0}).Record(6, {-5}).Record(13, {1}).End();
  vrf.Add("FILM", "dbrief_3",
          vantis_test::FilmBuilder(40).Object("DELT", "dbr_base", 3, base).Object("ANIM", "db_but_l", 3, button).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/debrief.vrf", vrf.Build());
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  shipext_Set_Mission_Name("TOUR1");
  shellext_Open_Varnel_Scene(116);
  debrief_Debrief(&shell_);
  WatchPresentedFrames();
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Presented(331, 371), 1) << "the previous-page button";
  EXPECT_EQ(Presented(383, 383), 16) << "the page number";
  host_.mouse_dx = (int16_t)(40 - 152);
  host_.mouse_dy = (int16_t)(200 - 174);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(Presented(331, 371), 41) << "the button hidden, the film's picture in its place";
  EXPECT_EQ(Presented(383, 383), 16) << "the door's name in the page number's place";
  host_.mouse_dx = (int16_t)(300 - 40);
  host_.mouse_dy = (int16_t)(150 - 200);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(Presented(331, 371), 1) << "the button is back";
  EXPECT_EQ(Presented(383, 383), 16);
}

// The room stands on black: what the film leaves uncovered shows black, not
// what the screen held before the debriefing.
TEST_F(DebriefScene, TheRoomStandsOnBlack) {
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  shipext_Set_Mission_Name("TOUR1");
  shellext_Open_Varnel_Scene(117);
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  ASSERT_NE(canvas, nullptr);
  const int pitch = xcanvas_Get_Draw_Width();
  for (int y = 0; y < 480; ++y) std::memset(canvas + (size_t)y * pitch, 99, 640);
  debrief_Debrief(&shell_);
  WatchPresentedFrames();
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Presented(5, 5), 0);
  EXPECT_EQ(Presented(630, 470), 0);
  EXPECT_EQ(Presented(220, 120), 23) << "the panel in front";
}

}  // namespace
