#include "game98/frontend/combat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "shell_fixture.h"
#include "port/config/preferences.h"
#include "support/combat_missions.h"
#include "support/high_score_files.h"
#include "support/pilot_files.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "support/vrf_writer.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xview.h"
#include "varnel/xcursor.h"

namespace {

using vantis_test::BuildTextResource;

class HistoricCombat : public vantis_test::ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_pilot_ = g_RegisterShellPilot;
    std::memcpy(saved_ships_, g_availableShips, sizeof saved_ships_);
    std::memcpy(saved_tours_, g_availableTours, sizeof saved_tours_);
    PutLibrary();
    PutSceneLibrary("combat64.vrf");  // tests that draw the room put their own
    // The room lists its missions from the mission library, without which
    // it does not open; tests that list their own put theirs.
    host_.PutFile(0, "@mission/RESOURCE/missions.vrf", Missions(0, 4).Build());
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    std::memset(&g_combatPilotData, 0, sizeof g_combatPilotData);
    for (uint8_t& m : g_combatPilotData.tour_last_mission) m = 255;
  }
  void TearDown() override {
    varnel_task_clear_all();
    combat_FreeList();
    if (g_combatShips > 0) xparagrp_Free_Paragraph(g_combatShips);
    g_combatShips = 0;
    if (library_) xres_Close_Resource(library_);
    shellext_Close_Varnel();
    g_RegisterShellPilot = saved_pilot_;
    std::memcpy(g_availableShips, saved_ships_, sizeof saved_ships_);
    std::memcpy(g_availableTours, saved_tours_, sizeof saved_tours_);
    std::memset(g_combatMissionCursors, 0, sizeof g_combatMissionCursors);
    shipext_ResetMissionSelections();
    shipext_Set_Combat_Ship(0, 0);
    shipext_Set_Combat_Source_Index(0);
    shipext_Set_Mission_Name("");
    g_combatScoreSelection = -1;
    g_combatCloseCount = 0;
    ShellHost::TearDown();
  }
  static vantis_test::VrfWriter Missions(int tours, int missions_each) {
    return vantis_test::CombatMissionLibrary(tours, missions_each);
  }
  void OpenList(int tours, int missions_each) {
    host_.PutFile(0, "Kestra Data/RESOURCE/mtest.vrf", Missions(tours, missions_each).Build());
    library_ = xres_Open_Resource(":Kestra Data\\RESOURCE\\mtest.vrf");
    ASSERT_NE(library_, nullptr);
    g_combatShips = xparagrp_Res_Paragraph(library_, "comships");
    ASSERT_GT(g_combatShips, 0);
    combat_BuildList(g_combatShips, library_);
  }
  void Ships(std::initializer_list<int> ships) {
    std::memset(g_availableShips, 0, sizeof g_availableShips);
    for (int s : ships) g_availableShips[s] = 1;
  }
  void Tours(std::initializer_list<int> tours) {
    std::memset(g_availableTours, 0, sizeof g_availableTours);
    for (int t : tours) g_availableTours[t] = 1;
  }
  std::string MissionLabel() {
    char text[64];
    Combat_MissionLabel(text, sizeof text);
    return text;
  }
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  RegisterFastPilotRecord saved_pilot_;
  uint16_t saved_ships_[6], saved_tours_[8];
  VarnelResFile* library_ = nullptr;
};

// The installed craft come first; a tour is listed when installed, not
// inactive and with a mission completed, offering the missions of the
// operations done.
TEST_F(HistoricCombat, TheListHoldsInstalledCraftAndFlownTours) {
  Ships({0, 2});
  Tours({0, 1, 2});
  g_combatPilotData.tour_status[0] = 1, g_combatPilotData.tour_last_mission[0] = 3;
  g_combatPilotData.tour_operations_done[0] = 4;
  g_combatPilotData.tour_status[1] = 0, g_combatPilotData.tour_last_mission[1] = 3;  // inactive
  g_combatPilotData.tour_status[2] = 3, g_combatPilotData.tour_last_mission[2] = 255;  // nothing completed
  OpenList(3, 6);
  ASSERT_EQ(Combat_EntryCount(), 3);
  EXPECT_EQ(g_combatAvailableShipCount, 2);
  EXPECT_EQ(g_combatAvailableTourCount, 1);
  EXPECT_EQ(std::vector<int16_t>(g_combatSelectionSourceIndices, g_combatSelectionSourceIndices + 3),
            (std::vector<int16_t>{0, 2, 6}));
  EXPECT_EQ(g_combatMissionCounts[0], 6);
  EXPECT_EQ(g_combatMissionCounts[2], 4);
  shipext_Set_Combat_Ship(1, 0);
  shipext_Set_Combat_Mission(2);
  Combat_SetMissionName();
  EXPECT_STREQ(g_shellMissionName, "E2M2");
  char label[64];
  Combat_EntryLabel(label, sizeof label);
  EXPECT_STREQ(label, "Craft 2");
  EXPECT_EQ(MissionLabel(), "Mission 3/6");
}

// Eight tours and six craft fill the 14 places; tours past the eighth
// are never offered.
TEST_F(HistoricCombat, TheListKeepsToItsFourteenPlaces) {
  Ships({0, 1, 2, 3, 4, 5});
  Tours({0, 1, 2, 3, 4, 5, 6, 7});
  for (int t = 0; t < 8; ++t) g_combatPilotData.tour_status[t] = 1, g_combatPilotData.tour_last_mission[t] = 0;
  OpenList(10, 2);
  EXPECT_EQ(Combat_EntryCount(), COMBAT_MAX_ENTRIES);
  EXPECT_EQ(g_combatSelectionSourceIndices[13], 13);
}

// A tour's missions are named by operation, the two missions of a
// two-mission operation "a" and "b"; the count is of whole operations.
TEST_F(HistoricCombat, TourMissionsAreNamedByOperation) {
  EXPECT_EQ(Combat_TourMissionCount(3, 6), 7);  // operations 1-5 alone, 6 with two
  EXPECT_EQ(Combat_TourMissionCount(3, 99), Combat_TourMissionCount(3, 20));
  EXPECT_EQ(Combat_TourMissionCount(6, 4), 0);  // no table
  Ships({});
  Tours({3});
  g_combatPilotData.tour_status[3] = 1, g_combatPilotData.tour_last_mission[3] = 6;
  g_combatPilotData.tour_operations_done[3] = 6;
  OpenList(4, 10);
  ASSERT_EQ(Combat_EntryCount(), 1);
  EXPECT_EQ(g_combatMissionCounts[0], 7);
  shipext_Set_Combat_Ship(0, 1);
  const struct {
    int mission;
    const char* label;
  } cases[] = {{0, "Mission 1/6"}, {4, "Mission 5/6"}, {5, "Mission 6a/6"}, {6, "Mission 6b/6"}};
  for (const auto& c : cases) {
    shipext_Set_Combat_Mission((int16_t)c.mission);
    EXPECT_EQ(MissionLabel(), c.label);
  }
  g_combatMissionCounts[0] = 0;
  EXPECT_EQ(MissionLabel(), "Mission 1/0");
}

// The selection is kept inside a short list; the buttons wrap.
TEST_F(HistoricCombat, TheSelectionStaysInTheListAndWraps) {
  Ships({0, 1, 2});
  Tours({});
  OpenList(0, 3);
  ASSERT_EQ(Combat_EntryCount(), 3);
  shipext_Set_Combat_Ship(7, 0);
  Combat_ClampSelection();
  EXPECT_EQ(shipext_Get_Combat_Ship(), 2);
  EXPECT_EQ(shipext_Get_Combat_Source_Index(), 2);
  shipext_Set_Combat_Mission(9);
  Combat_ClampSelection();
  EXPECT_EQ(shipext_Get_Combat_Mission(), 2);
  Combat_StepEntry(1);
  EXPECT_EQ(shipext_Get_Combat_Ship(), 0);
  Combat_StepEntry(-1);
  EXPECT_EQ(shipext_Get_Combat_Ship(), 2);
  Combat_StepMission(1);
  EXPECT_EQ(shipext_Get_Combat_Mission(), 0);
  Combat_StepMission(-1);
  EXPECT_EQ(shipext_Get_Combat_Mission(), 2);
}

// A press on the monitor ends the running segment; the clock runs in the
// film's last 16 frames and on, round 653.
TEST_F(HistoricCombat, TheMonitorClockJumpsAndRuns) {
  const int32_t presses[][2] = {{4, 119}, {200, 243}, {300, 322}, {350, 407}, {407, 407}, {500, 507}, {600, 651}};
  for (const auto& p : presses) EXPECT_EQ(Combat_PressMonitor(p[0]), p[1]) << p[0];
  EXPECT_EQ(Combat_AdvanceClock(10, 83, 100), 10);
  EXPECT_EQ(Combat_AdvanceClock(10, 84, 100), 11);
  EXPECT_EQ(Combat_AdvanceClock(652, 200, 100), 0);
}

// The monitor's segments and what they type: a block of lines typed two
// characters a count, each line holding back the next by half its length;
// the high scores rising into place and fading in entry by entry.
TEST_F(HistoricCombat, TheMonitorTypesItsSegments) {
  const struct {
    int32_t clock;
    int segment, counter;
  } segments[] = {{3, COMBAT_SEGMENT_NONE, 0},      {4, COMBAT_SEGMENT_MISSION, 0},
                  {119, COMBAT_SEGMENT_MISSION, 115}, {124, COMBAT_SEGMENT_SCORES, 0},
                  {130, COMBAT_SEGMENT_SCORES, 12},  {322, COMBAT_SEGMENT_FIGHTER, 74},
                  {407, COMBAT_SEGMENT_INTERCEPTOR, 80}, {412, COMBAT_SEGMENT_BOMBER, 0},
                  {651, COMBAT_SEGMENT_WELCOME, 278}, {652, COMBAT_SEGMENT_NONE, 0}};
  for (const auto& c : segments) {
    int32_t counter = -1;
    EXPECT_EQ(Combat_Segment(c.clock, &counter), c.segment) << c.clock;
    EXPECT_EQ(counter, c.counter) << c.clock;
  }
  const int16_t lengths[3] = {10, 8, 20};
  int16_t shown[3] = {};
  EXPECT_EQ(Combat_RevealLines(0, lengths, 3, shown), 0);
  EXPECT_EQ(Combat_RevealLines(5, lengths, 3, shown), 1);  // 5 - 10 / 2 leaves nothing
  EXPECT_EQ(shown[0], 10);
  ASSERT_EQ(Combat_RevealLines(12, lengths, 3, shown), 3);
  EXPECT_EQ(std::vector<int16_t>(shown, shown + 3), (std::vector<int16_t>{24, 14, 6}));
  const bool named[8] = {true, false, true, true, true, true, true, true};
  CombatScoreRow rows[8];
  ASSERT_EQ(Combat_ScoreRows(0, named, rows), 1);
  EXPECT_EQ(rows[0].y, 172);
  EXPECT_EQ(rows[0].colour, 16);
  ASSERT_EQ(Combat_ScoreRows(30, named, rows), 2);  // entry 1 has no name, entry 3 not yet
  EXPECT_EQ(rows[1].entry, 2);
  EXPECT_EQ(rows[1].y, 142 + 28);
  EXPECT_EQ(rows[1].shown, 6);
  EXPECT_EQ(rows[0].colour, 46);
  ASSERT_EQ(Combat_ScoreRows(200, named, rows), 7);
  EXPECT_EQ(rows[0].y, 4);
  EXPECT_EQ(rows[0].colour, 47);
}

// The enemy panel: closed, the bracket for thirteen frames, then the data
// typed out; the interceptor's three lines and the bomber's five.
TEST_F(HistoricCombat, TheEnemyPanelOpensAndTypesItsData) {
  const struct {
    int segment, counter, panel, step;
  } cases[] = {{COMBAT_SEGMENT_FIGHTER, 16, 0, 0},      {COMBAT_SEGMENT_FIGHTER, 17, 1, 0},
               {COMBAT_SEGMENT_FIGHTER, 29, 1, 12},     {COMBAT_SEGMENT_FIGHTER, 30, 2, 0},
               {COMBAT_SEGMENT_FIGHTER, 67, 0, 0},      {COMBAT_SEGMENT_INTERCEPTOR, 40, 2, 0},
               {COMBAT_SEGMENT_BOMBER, 75, 2, 36},      {COMBAT_SEGMENT_SCORES, 30, 0, 0}};
  for (const auto& c : cases) {
    int32_t step = -1;
    EXPECT_EQ(Combat_EnemyPanel(c.segment, c.counter, &step), c.panel) << c.segment << "@" << c.counter;
    EXPECT_EQ(step, c.step) << c.segment << "@" << c.counter;
  }
  CombatEnemyLine lines[8];
  ASSERT_EQ(Combat_EnemyLines(1, 2, lines), 5);
  EXPECT_STREQ(lines[0].text, "Hegemony");
  EXPECT_STREQ(lines[1].text, "VORR Interceptor");
  EXPECT_EQ(lines[1].colour, 24);
  EXPECT_STREQ(lines[4].text, "Quad Lasers");
  EXPECT_EQ(lines[4].x, 220);
  EXPECT_EQ(lines[4].y, 96 + 28);
  EXPECT_EQ(lines[4].shown, 2);
  ASSERT_EQ(Combat_EnemyLines(2, 9, lines), 7);
  EXPECT_STREQ(lines[6].text, "Krell Torpedoes");
  EXPECT_EQ(lines[0].colour, 47);
}

// The typing loop: started once, stopped by the tick only after a frame
// without typing; nothing with effects off.
TEST_F(HistoricCombat, TheTypingLoopStopsWhenTypingPauses) {
  const uint8_t saved = g_savedShellPreferences.sfx_enabled;
  g_savedShellPreferences.sfx_enabled = 1;
  g_combatTypingRequested = g_combatTypingSoundActive = 0;
  combat_HandleSoundAction(6);
  combat_HandleSoundAction(8);
  EXPECT_EQ(g_combatTypingSoundActive, 1);
  combat_HandleSoundAction(8);
  EXPECT_EQ(g_combatTypingSoundActive, 0);
  combat_HandleSoundAction(6);
  combat_HandleSoundAction(7);
  EXPECT_EQ(g_combatTypingSoundActive, 0);
  EXPECT_EQ(g_combatTypingRequested, 1);
  g_savedShellPreferences.sfx_enabled = 0;
  combat_HandleSoundAction(6);
  EXPECT_EQ(g_combatTypingSoundActive, 0);
  g_savedShellPreferences.sfx_enabled = saved;
  g_combatTypingRequested = g_combatTypingSoundActive = 0;
}

// The music follows the monitor: the steps and their hooks, and the hooks
// of a close by the music's position and the visits.
TEST_F(HistoricCombat, TheMusicStepsFollowTheMonitor) {
  struct Case {
    int step, clock, moved, instances, next;
    std::vector<int> hooks;  // class, value, extra ...
  };
  const Case cases[] = {
      {0, 0, 0, 1, 0, {}},
      {0, 0, 1, 2, 0, {}},
      {0, 0, 1, 1, 1, {0, 1, 0}},
      {1, 243, 1, 1, 1, {}},
      {1, 244, 1, 1, 3, {0, 2, 0}},
      {3, 247, 1, 1, 3, {}},
      {3, 248, 1, 1, 4, {2, 1, 5}},
      {4, 327, 1, 1, 5, {2, 1, 4}},
      {5, 411, 1, 1, 5, {}},
      {5, 412, 1, 1, 6, {2, 1, 6, 2, 1, 8}},
      {6, 488, 1, 1, 7, {0, 3, 0}},
      {7, 412, 1, 1, 7, {}},
      {7, 4, 1, 1, 3, {2, 0, 5, 2, 0, 4, 2, 0, 6, 2, 0, 8}},
  };
  for (const Case& c : cases) {
    CombatHook hooks[4];
    int count = -1;
    EXPECT_EQ(Combat_MusicStep(c.step, c.clock, c.moved, c.instances, hooks, &count), c.next) << c.step << "@" << c.clock;
    std::vector<int> got;
    for (int i = 0; i < count; ++i) got.insert(got.end(), {hooks[i].hook_class, hooks[i].value, hooks[i].extra});
    EXPECT_EQ(got, c.hooks) << c.step << "@" << c.clock;
  }
  const struct {
    int closes, position;
    std::vector<int> values;
  } closes[] = {{0, 10, {1, 3}}, {1, 33, {2, 3}}, {2, 133, {3, 3}}, {0, 182, {4, 3}}, {0, 183, {3}}, {3, 10, {5}}};
  for (const auto& c : closes) {
    CombatHook hooks[2];
    const int n = Combat_CloseHooks(c.closes, c.position, hooks);
    std::vector<int> values;
    for (int i = 0; i < n; ++i) values.push_back(hooks[i].value);
    EXPECT_EQ(values, c.values) << c.closes << "/" << c.position;
  }
}

// The room's high scores are those of the current source, loaded once.
TEST_F(HistoricCombat, HighScoresAreLoadedForTheCurrentSource) {
  ASSERT_TRUE(folders_.PutUser("combat2.hgh", vantis_test::CombatHighScoreFile({{"E1M0", {{"ACE", 70, 1}}}})));
  shipext_Set_Combat_Source_Index(1);
  g_combatScoreSelection = -1;
  EXPECT_EQ(combat_Load_Combat_High_Scores(), 1);
  EXPECT_EQ(g_combatHighScoreCount, 1);
  EXPECT_NE(HighScore_FindRecord(g_combatHighScores, g_combatHighScoreCount, "E1M0"), nullptr);
  EXPECT_EQ(combat_Load_Combat_High_Scores(), 0);  // the same source: not read again
  shipext_Set_Combat_Source_Index(0);
  EXPECT_EQ(combat_Load_Combat_High_Scores(), 0);
  EXPECT_EQ(g_combatHighScoreCount, 0);
}

// The room over the shell: the list from the game's mission library, the
// right door to the combat briefing with the chosen mission named.
TEST_F(HistoricCombat, TheRoomLeavesForTheBriefingWithTheMission) {
  Ships({0, 1});
  Tours({});
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", Missions(0, 4).Build());
  shipext_Set_Combat_Ship(1, 0);
  shipext_Set_Combat_Mission(3);
  shipext_Set_Combat_Ship(5, 0);  // past the list: the last entry
  shellext_Open_Varnel_Scene(60);
  const int depth = varnel_task_depth();
  combat_Combat(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  ASSERT_EQ(Combat_EntryCount(), 2);
  EXPECT_EQ(shipext_Get_Combat_Ship(), 1);
  host_.mouse_dx = (int16_t)(600 - 284);
  host_.mouse_dy = (int16_t)(200 - 116);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(xio_Mouse_X(), 600);
  host_.mouse_buttons = 1;
  Frame();
  host_.mouse_buttons = 0;
  for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 111);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_STREQ(g_shellMissionName, "E1M3");
}

// The arrow keys walk the pointer over the doors, the monitor, the four
// arrow buttons and the labels between them, one cell a key.
TEST_F(HistoricCombat, ArrowKeysPutThePointerOnTheControls) {
  Ships({0, 1});
  Tours({});
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", Missions(0, 4).Build());
  shellext_Open_Varnel_Scene(60);
  const int depth = varnel_task_depth();
  combat_Combat(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  Frame();
  const int left = SHELL_KEY_LEFT, right = SHELL_KEY_RIGHT, up = SHELL_KEY_UP, down = SHELL_KEY_DOWN;
  ExpectArrowSteps({{left, 8, 433, 381, 494, 425, "the next entry"},
                    {left, 7, 227, 396, 415, 415, "the entry label"},
                    {left, 6, 149, 381, 212, 426, "the previous entry"},
                    {left, 5, 0, 134, 89, 420, "the way out"},
                    {right, 6, 149, 381, 212, 426, "the previous entry"},
                    {down, 11, 136, 440, 203, 479, "the previous mission"},
                    {right, 12, 219, 447, 418, 465, "the mission label"},
                    {right, 13, 441, 440, 508, 479, "the next mission"},
                    {right, 14, 529, 134, 640, 420, "the way to the briefing"},
                    {left, 13, 441, 440, 508, 479, "the next mission"},
                    {up, 8, 433, 381, 494, 425, "the next entry"},
                    {up, 3, 156, 78, 475, 280, "the monitor"},
                    {left, 0, 0, 134, 89, 420, "the way out"}},
                   [this] { Frame(); });
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  xerror_Set_Varnel_Exit(53);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
}

// The decorations of the room's film show a random frame other than frame
// 1; back from the combat briefing they show the frames of the visit before.
TEST_F(HistoricCombat, DecorationsKeepTheirFramesBackFromTheBriefing) {
  Ships({0});
  Tours({});
  vantis_test::VrfWriter vrf;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 6; ++f) frames.push_back(vantis_test::DeltFromPicture(0, 0, {std::string(2, (char)('1' + f))}));
  vrf.Add("ANIM", "deco", vantis_test::BuildAnim(frames));
  vantis_test::FilmScript script;
  script.Stamp(0).Record(4, {300, 20, 0, 0}).Record(13, {1}).Record(9, {8}).End();
  vrf.Add("FILM", "combat", vantis_test::FilmBuilder(40).Object("ANIM", "deco", 3, script).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/combat64.vrf", vrf.Build());
  auto visit = [&](int from) {
    shellext_Open_Varnel_Scene(from);
    shellext_Close_Varnel_Scene(from);
    shellext_Open_Varnel_Scene(60);
    combat_Combat(&shell_);
    Frame();
    VarnelActor* deco = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "deco");
    const int frame = deco ? deco->state : -1;
    varnel_task_clear_all();
    return frame;
  };
  int first = -1;
  std::set<int> seen;
  for (int i = 0; i < 12; ++i) {
    first = visit(53);
    ASSERT_GE(first, 0);
    EXPECT_NE(first, 1);
    EXPECT_LT(first, 6);
    seen.insert(first);
  }
  EXPECT_GT(seen.size(), 1u) << "a new frame is rolled on each visit";
  EXPECT_EQ(visit(111), first);
  EXPECT_EQ(visit(111), first);
}

// The bracket closes in around the preview: growing nested frames, four
// frames moving in, then fewer until none is left.
TEST(CombatBracket, FramesCloseInAroundThePreview) {
  const VarnelRect r = {100, 200, 150, 300};
  const struct {
    int counter, frames, inset;
    uint8_t first_colour;
  } cases[] = {{0, 0, 0, 0},    {1, 1, -18, 47}, {3, 3, -18, 31}, {4, 4, -18, 23},
               {9, 4, -8, 23},  {10, 3, -6, 23}, {12, 1, -2, 23}, {13, 0, 0, 0}};
  for (const auto& c : cases) {
    VarnelRect frames[4];
    uint8_t colours[4];
    ASSERT_EQ(Combat_BracketFrames(&r, c.counter, frames, colours), c.frames) << c.counter;
    if (!c.frames) continue;
    EXPECT_EQ(frames[0].top, r.top + c.inset) << c.counter;
    EXPECT_EQ(frames[0].left, r.left + c.inset) << c.counter;
    EXPECT_EQ(frames[0].bottom, r.bottom - c.inset) << c.counter;
    EXPECT_EQ(frames[0].right, r.right - c.inset) << c.counter;
    EXPECT_EQ(colours[0], c.first_colour) << c.counter;
    const int last = c.frames - 1;
    EXPECT_EQ(frames[last].left, r.left + c.inset + 2 * last) << "each frame 2 further in, at " << c.counter;
    EXPECT_EQ(colours[last], c.first_colour + 8 * last) << c.counter;
  }
}

// Each preview shows in its own segment only: animated, held still while
// its data panel is open.
TEST(CombatBracket, PreviewsFollowTheMonitorClock) {
  const struct {
    int enemy;
    int32_t clock;
    int mode;
  } cases[] = {{0, 247, COMBAT_PREVIEW_HIDDEN},   {0, 248, COMBAT_PREVIEW_ANIMATED}, {0, 265, COMBAT_PREVIEW_STILL},
               {0, 314, COMBAT_PREVIEW_STILL},    {0, 315, COMBAT_PREVIEW_ANIMATED}, {0, 327, COMBAT_PREVIEW_HIDDEN},
               {1, 327, COMBAT_PREVIEW_ANIMATED}, {1, 354, COMBAT_PREVIEW_STILL},    {2, 438, COMBAT_PREVIEW_STILL},
               {2, 488, COMBAT_PREVIEW_ANIMATED}, {2, 512, COMBAT_PREVIEW_HIDDEN},   {3, 300, COMBAT_PREVIEW_HIDDEN}};
  for (const auto& c : cases) EXPECT_EQ(Combat_PreviewMode(c.enemy, c.clock), c.mode) << c.enemy << "@" << c.clock;
}

// The typing loop follows the characters at the reveal point.
TEST(CombatBracket, TypingFollowsTheRevealPoint) {
  const struct {
    const char* text;
    int shown, action;
  } cases[] = {{"Twin Lasers", 2, 6}, {"Twin Lasers", 4, 7}, {"Twin Lasers", 5, 7}, {"Twin Lasers", 6, 6},
               {"Twin Lasers", 0, 6}, {"Twin Lasers", 11, 0}, {"Twin Lasers", 40, 0}, {"", 0, 0}, {nullptr, 3, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(Combat_TypingAction(c.text, c.shown), c.action) << (c.text ? c.text : "null") << "@" << c.shown;
}

// The enemy previews come from the room's library, hidden; the clock shows
// the fighter's and leaves the others hidden; past its segment it hides
// again on frame 0.
TEST_F(HistoricCombat, EnemyPreviewsShowInTheirSegments) {
  Ships({0});
  Tours({});
  vantis_test::VrfWriter vrf;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 4; ++f) frames.push_back(vantis_test::DeltFromPicture(0, 0, {std::string(3, (char)('1' + f))}));
  for (const char* name : {"cbr-fght", "cbr-intr", "cbr-bomb"}) vrf.Add("ANIM", name, vantis_test::BuildAnim(frames));
  host_.PutFile(0, "Kestra Data/RESOURCE/combat64.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(60);
  combat_Combat(&shell_);
  VarnelActor* previews[3];
  const char* const names[3] = {"cbr-fght", "cbr-intr", "cbr-bomb"};
  for (int e = 0; e < 3; ++e) {
    previews[e] = xactor_Find_Actor(VarnelResTypeOf("ANIM"), names[e]);
    ASSERT_NE(previews[e], nullptr) << names[e];
    EXPECT_FALSE(xactor_Is_Actor_Visible(previews[e])) << names[e];
  }
  g_combatMonitorTime = 250;
  Frame();
  EXPECT_TRUE(xactor_Is_Actor_Visible(previews[0]));
  EXPECT_FALSE(xactor_Is_Actor_Visible(previews[1]));
  EXPECT_FALSE(xactor_Is_Actor_Visible(previews[2]));
  EXPECT_TRUE(xactor_Is_Actor_Active(previews[0]));
  g_combatMonitorTime = 270;  // the data panel is open: held still, still shown
  Frame();
  EXPECT_TRUE(xactor_Is_Actor_Visible(previews[0]));
  EXPECT_FALSE(xactor_Is_Actor_Active(previews[0]));
  g_combatMonitorTime = 330;
  Frame();
  EXPECT_FALSE(xactor_Is_Actor_Visible(previews[0]));
  EXPECT_EQ(previews[0]->state, 0);
  EXPECT_EQ(previews[0]->x, 158);
  EXPECT_TRUE(xactor_Is_Actor_Visible(previews[1]));
}

// The film's own actors: the monitor screen (code 2) settles on frame 0,
// the navigation answers only once the reveal (code 6) has reached its last
// frame.
TEST_F(HistoricCombat, TheNavigationWaitsForTheFilmsReveal) {
  Ships({0, 1});
  Tours({});
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", Missions(0, 4).Build());
  vantis_test::VrfWriter vrf;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 3; ++f) frames.push_back(vantis_test::DeltFromPicture(0, 0, {std::string(2, (char)('1' + f))}));
  vrf.Add("ANIM", "screen", vantis_test::BuildAnim(frames));
  vrf.Add("ANIM", "reveal", vantis_test::BuildAnim(frames));
  vantis_test::FilmScript screen, reveal;
  screen.Stamp(0).Record(4, {156, 78, 0, 0}).Record(13, {1}).Record(9, {2}).Record(7, {2, 0}).End();
  reveal.Stamp(0).Record(4, {136, 379, 0, 0}).Record(13, {1}).Record(9, {6}).Record(7, {0, 0});
  reveal.Stamp(12).Record(7, {2, 0}).End();
  vrf.Add("FILM", "combat",
          vantis_test::FilmBuilder(40).Object("ANIM", "screen", 3, screen).Object("ANIM", "reveal", 3, reveal).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/combat64.vrf", vrf.Build());
  shipext_Set_Combat_Ship(0, 0);
  shellext_Open_Varnel_Scene(60);
  combat_Combat(&shell_);
  ASSERT_EQ(Combat_EntryCount(), 2);
  VarnelActor* monitor = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "screen");
  VarnelActor* nav = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "reveal");
  ASSERT_NE(monitor, nullptr);
  ASSERT_NE(nav, nullptr);
  auto click_next_entry = [&] {
    host_.mouse_dx = (int16_t)(460 - xio_Mouse_X());
    host_.mouse_dy = (int16_t)(400 - xio_Mouse_Y());
    Frame();
    Frame();
    host_.mouse_buttons = 1;
    Frame();
    host_.mouse_buttons = 0;
    Frame();
    Frame();
  };
  click_next_entry();
  EXPECT_LT(nav->state, 2);
  EXPECT_EQ(shipext_Get_Combat_Ship(), 0) << "no navigation before the reveal";
  for (int i = 0; i < 12; ++i) Frame();
  ASSERT_EQ(nav->state, 2);
  EXPECT_EQ(monitor->state, 0) << "the screen settles on frame 0";
  click_next_entry();
  EXPECT_EQ(shipext_Get_Combat_Ship(), 1);
}

// A door hovered while the film's reveal still plays shows its label; when
// the pointer leaves the door the label goes and the navigation comes back
// at once, without waiting for the reveal.
TEST_F(HistoricCombat, LeavingADoorBringsTheNavigationBeforeTheReveal) {
  Ships({0, 1});
  Tours({});
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", Missions(0, 4).Build());
  vantis_test::VrfWriter vrf;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 3; ++f) frames.push_back(vantis_test::DeltFromPicture(0, 0, {std::string(2, (char)('1' + f))}));
  vrf.Add("ANIM", "reveal", vantis_test::BuildAnim(frames));
  vantis_test::FilmScript reveal;
  reveal.Stamp(0).Record(4, {136, 379, 0, 0}).Record(13, {1}).Record(9, {6}).Record(7, {0, 0});
  reveal.Stamp(30).Record(7, {2, 0}).End();
  vrf.Add("FILM", "combat", vantis_test::FilmBuilder(60).Object("ANIM", "reveal", 3, reveal).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/combat64.vrf", vrf.Build());
  shipext_Set_Combat_Ship(0, 0);
  shellext_Open_Varnel_Scene(60);
  combat_Combat(&shell_);
  ASSERT_EQ(Combat_EntryCount(), 2);
  VarnelActor* nav = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "reveal");
  ASSERT_NE(nav, nullptr);
  auto move_to = [&](int16_t x, int16_t y) {
    host_.mouse_dx = (int16_t)(x - xio_Mouse_X());
    host_.mouse_dy = (int16_t)(y - xio_Mouse_Y());
    Frame();
    Frame();
    ASSERT_EQ(xio_Mouse_X(), x);
  };
  auto click = [&] {
    host_.mouse_buttons = 1;
    Frame();
    host_.mouse_buttons = 0;
    Frame();
    Frame();
  };
  move_to(460, 400);
  click();
  EXPECT_EQ(shipext_Get_Combat_Ship(), 0) << "no navigation before the reveal";
  move_to(40, 200);
  move_to(460, 400);
  click();
  ASSERT_LT(nav->state, 2) << "the reveal is still playing";
  EXPECT_EQ(shipext_Get_Combat_Ship(), 1) << "the navigation is back once the pointer has left the door";
}

// The welcome text rises into the monitor; each line takes half its length
// from the typing budget, and the text ends at the empty slot or at the first
// line the budget cannot reach.
TEST(CombatWelcome, LinesRiseAndTypeOneAfterAnother) {
  const char lines[COMBAT_WELCOME_LINES][COMBAT_WELCOME_SLOT] = {"abcdefghij", "abcd", "abcdef", ""};
  const struct {
    int32_t counter;
    int rows;
    int16_t top, shown[3];
  } cases[] = {
      {0, 1, 172, {0}},           // the first line waits at the bottom, nothing typed
      {4, 1, 168, {8}},           // 4 - 5 < 0: the second line does not come yet
      {5, 2, 167, {10, 0}},       // the second line starts with nothing typed
      {8, 3, 164, {16, 6, 2}},    // 8 - 5 - 2 = 1
      {100, 3, 72, {200, 190, 186}},
      {168, 3, 4, {336, 326, 322}},  // risen to the top
      {169, 3, 4, {338, 328, 324}},
  };
  for (const auto& c : cases) {
    CombatWelcomeRow rows[COMBAT_WELCOME_LINES];
    ASSERT_EQ(Combat_WelcomeRows(lines, c.counter, rows), c.rows) << c.counter;
    for (int i = 0; i < c.rows; ++i) {
      EXPECT_EQ(rows[i].line, i) << c.counter;
      EXPECT_EQ(rows[i].y, c.top + 22 * i) << c.counter << " line " << i;
      EXPECT_EQ(rows[i].shown, c.shown[i]) << c.counter << " line " << i;
    }
  }
  const char full[COMBAT_WELCOME_LINES][COMBAT_WELCOME_SLOT] = {"ab", "ab", "ab", "ab", "ab", "ab", "ab", "ab"};
  CombatWelcomeRow rows[COMBAT_WELCOME_LINES];
  EXPECT_EQ(Combat_WelcomeRows(full, 300, rows), 8) << "eight slots without an empty one";
  EXPECT_EQ(Combat_WelcomeRows(nullptr, 300, rows), 0);
  for (int i = 0; i < COMBAT_WELCOME_LINES && g_combatWelcomeLines[i][0]; ++i)
    EXPECT_LT(std::strlen(g_combatWelcomeLines[i]), (size_t)COMBAT_WELCOME_SLOT) << i;
  EXPECT_NE(g_combatWelcomeLines[0][0], '\0');
}

// The welcome segment types the room's welcome text into the monitor and
// nothing of it lands below the monitor while it rises.
TEST_F(HistoricCombat, TheWelcomeIsTypedInsideTheMonitor) {
  Ships({0});
  Tours({});
  shellext_Open_Varnel_Scene(60);
  combat_Combat(&shell_);
  Frame();
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  ASSERT_NE(canvas, nullptr);
  const int pitch = xcanvas_Get_Draw_Width();
  auto count = [&](int top, int bottom, uint8_t other_than) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 156; x < 475; ++x) n += canvas[y * pitch + x] != other_than;
    return n;
  };
  for (int y = 280; y < 330; ++y) std::memset(canvas + y * pitch + 156, 99, 475 - 156);
  // The test font draws only two letters; the typing cursor shows where a
  // line is being typed, rising from below the monitor.
  int shown = 0;
  for (g_combatMonitorTime = 511; g_combatMonitorTime < 651;) {
    Frame();
    shown += count(78, 280, 0) > 0;
    ASSERT_EQ(count(280, 330, 99), 0) << "cut at the monitor's bottom at " << g_combatMonitorTime;
  }
  EXPECT_GT(shown, 0) << "the welcome text shows";
}

// Keys act as buttons while the room runs: Enter over a door takes it, and
// the room's end gives the keys and the cursor back.
TEST_F(HistoricCombat, EnterTakesTheDoorAtThePointer) {
  Ships({0});
  Tours({});
  shellext_Open_Varnel_Scene(60);
  const int depth = varnel_task_depth();
  combat_Combat(&shell_);
  EXPECT_EQ(EnterAt(40, 200, depth), 53);
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_FALSE(xio_Is_Key_Buttons());
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
}

// The monitor is built from the back: a blank, the scrolling stars, the
// texts, the enemy previews. The stars move 4 pixels right on every frame
// and show through wherever nothing is typed.
TEST_F(HistoricCombat, StarsScrollBehindTheMonitor) {
  Ships({0});
  Tours({});
  vantis_test::VrfWriter vrf;
  vrf.Add("DELT", "stars", vantis_test::DeltFromPicture(320, 200, std::vector<std::string>(10, std::string(8, 'f'))));
  host_.PutFile(0, "Kestra Data/RESOURCE/combat64.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(60);
  combat_Combat(&shell_);
  WatchPresentedFrames();
  for (int i = 0; i < 3; ++i) Frame();
  auto stars_left = [&] {
    for (int x = 156; x < 475; ++x)
      if (Presented(x, 125) == 15) return x;
    return -1;
  };
  const int before = stars_left();
  ASSERT_GE(before, 156) << "the stars show in the monitor";
  Frame();
  EXPECT_EQ(stars_left(), before + 4);
  EXPECT_EQ(Presented(before, 125), 0) << "the blank behind them";
  int layers = 0;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
    if (a->type == VARNEL_ACTOR_CUST && (a->z_plane == 140 || a->z_plane == 110)) ++layers;
  EXPECT_EQ(layers, 2) << "the blank and the texts";
}

// While the film plays, the monitor's screen is drawn again on every frame,
// here over the labels' place; the labels are drawn again with it, so they
// stand on top once the film has ended.
TEST_F(HistoricCombat, TheLabelsStandOverTheFilmsLastFrame) {
  Ships({0, 1});
  Tours({});
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", Missions(0, 4).Build());
  vantis_test::VrfWriter vrf;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 3; ++f)
    frames.push_back(vantis_test::DeltFromPicture(220, 390, std::vector<std::string>(30, std::string(200, 'Z'))));
  vrf.Add("ANIM", "screen", vantis_test::BuildAnim(frames));
  vantis_test::FilmScript screen;
  screen.Stamp(0).Record(4, {0, 0, 0, 0}).Record(13, {1}).Record(9, {2}).Record(7, {2, 0}).End();
  vrf.Add("FILM", "combat", vantis_test::FilmBuilder(30).Object("ANIM", "screen", 3, screen).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/combat64.vrf", vrf.Build());
  shipext_Set_Combat_Ship(0, 0);
  shellext_Open_Varnel_Scene(60);
  combat_Combat(&shell_);
  WatchPresentedFrames();
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(Presented(230, 400), 16) << "the entry label over the screen";
  EXPECT_EQ(Presented(222, 400), 41) << "the screen beside it";
}

// A press on a label starts the presentation again: a mission text already
// showing is shown whole at once, from any other segment it is typed anew.
TEST_F(HistoricCombat, ALabelPressCompletesAShowingMissionText) {
  Ships({0});
  Tours({});
  vantis_test::VrfWriter missions;
  missions.Add("TEXT", "entry0",
               BuildTextResource({{"M0", "M1"}, {"T0", "T1"}, {std::string(40, 'A')}, {std::string(40, 'A')}}));
  missions.Add("TEXT", "comships", BuildTextResource({{"Craft 0"}, {}, {"entry0"}}));
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", missions.Build());
  shipext_Set_Combat_Ship(0, 0);
  shellext_Open_Varnel_Scene(60);
  combat_Combat(&shell_);
  WatchPresentedFrames();
  host_.mouse_dx = (int16_t)(300 - 284);
  host_.mouse_dy = (int16_t)(405 - 116);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(xio_Mouse_X(), 300);
  auto description = [&] { return PresentedCount(156, 124, 475, 144, 0); };
  const struct {
    int32_t clock;
    bool whole;
  } cases[] = {{20, true}, {300, false}};
  for (const auto& c : cases) {
    g_combatMonitorTime = c.clock;
    host_.mouse_buttons = 1;
    Frame();
    host_.mouse_buttons = 0;
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_LT(g_combatMonitorTime, 12) << c.clock << ": the presentation starts again";
    if (c.whole) EXPECT_GT(description(), 0) << c.clock << ": the text shows whole";
    else EXPECT_EQ(description(), 0) << c.clock << ": the text is typed anew";
  }
}

// The arrow buttons show their pressed picture while held; the release
// steps the selection.
TEST_F(HistoricCombat, TheArrowButtonsShowThePress) {
  Ships({0, 1});
  Tours({});
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", Missions(0, 4).Build());
  vantis_test::VrfWriter vrf;
  vantis_test::FilmBuilder film(40);
  AddTwoFrameButtons(vrf, film, {"tlbutt", "trbutt", "blbutt", "brbutt"});
  vrf.Add("FILM", "combat", film.Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/combat64.vrf", vrf.Build());
  shipext_Set_Combat_Ship(0, 0);
  shellext_Open_Varnel_Scene(60);
  combat_Combat(&shell_);
  int held = -1, after = -1;
  PressAt(460, 400, "trbutt", &held, &after);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(xactor_Find_Actor(VARNEL_ACTOR_ANIM, "tlbutt")->state, 0) << "only the button held";
  EXPECT_EQ(shipext_Get_Combat_Ship(), 1);
}

// A hovered door hides the arrow buttons; they come back when the pointer
// leaves the door.
TEST_F(HistoricCombat, AHoveredDoorHidesTheArrowButtons) {
  Ships({0});
  Tours({});
  vantis_test::VrfWriter vrf;
  vantis_test::FilmBuilder film(40);
  AddTwoFrameButtons(vrf, film, {"tlbutt", "trbutt", "blbutt", "brbutt"});
  vrf.Add("FILM", "combat", film.Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/combat64.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(60);
  combat_Combat(&shell_);
  VarnelActor* button = xactor_Find_Actor(VARNEL_ACTOR_ANIM, "trbutt");
  ASSERT_NE(button, nullptr);
  PointAt(40, 200);  // over the left door: no button pressed
  EXPECT_FALSE(xactor_Is_Actor_Visible(button)) << "hidden while the door is hovered";
  PointAt(300, 150);
  EXPECT_TRUE(xactor_Is_Actor_Visible(button)) << "back once the pointer has left";
}

// The monitor answers the press itself, also while the film's reveal still
// holds the navigation back: the running text jumps to its end.
TEST_F(HistoricCombat, TheMonitorAnswersThePress) {
  Ships({0});
  Tours({});
  vantis_test::VrfWriter vrf;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 3; ++f) frames.push_back(vantis_test::DeltFromPicture(0, 0, {std::string(2, (char)('1' + f))}));
  vrf.Add("ANIM", "reveal", vantis_test::BuildAnim(frames));
  vantis_test::FilmScript reveal;
  reveal.Stamp(0).Record(4, {136, 379, 0, 0}).Record(13, {1}).Record(9, {6}).Record(7, {0, 0});
  reveal.Stamp(50).Record(7, {2, 0}).End();
  vrf.Add("FILM", "combat", vantis_test::FilmBuilder(60).Object("ANIM", "reveal", 3, reveal).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/combat64.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(60);
  combat_Combat(&shell_);
  PointAt(300, 150);
  g_combatMonitorTime = 50;
  host_.mouse_buttons = 1;
  Frame();
  Frame();
  EXPECT_EQ(g_combatMonitorTime, 119) << "the mission text's end, on the press";
  host_.mouse_buttons = 0;
  Frame();
  EXPECT_EQ(g_combatMonitorTime, 119) << "the release does not jump again";
}

}  // namespace
