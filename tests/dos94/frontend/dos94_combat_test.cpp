#include "dos94/frontend/dos94_combat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos_screen_fixture.h"
#include "game98/frontend/combat.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shipext.h"
#include "support/combat_missions.h"
#include "support/dos_frontend_libraries.h"
#include "support/high_score_files.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xinpattr.h"

using namespace vantis_test;

namespace {

constexpr int kLeft = DOS94_COMBAT_MONITOR_LEFT, kTop = DOS94_COMBAT_MONITOR_TOP;

class Dos94CombatTest : public DosScreenHost {
 protected:
  void SetUp() override {
    DosScreenHost::SetUp();
    PutScreenLibrary("combat.vrf", DosCombatLibraryVrf());
    host_.PutFile(0, "@mission/RESOURCE/missions.vrf", CombatMissionLibrary(5, 8).Build());
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    shipext_ResetMissionSelections();
    shipext_Set_Combat_Ship(0, 0);
    shipext_Set_Combat_Mission(0);
    // Tours 0-4 installed (the fixture's); the pilot has flown tour 1 two
    // operations and tour 3 six (its sixth holds two missions); tour 0 is
    // marked flown but not listed (last mission 255), tour 2 never begun.
    std::memset(&record_, 0, sizeof record_);
    std::memset(record_.tour_last_mission, 255, sizeof record_.tour_last_mission);
    record_.tour_status[0] = 1;
    record_.tour_status[1] = record_.tour_status[3] = 2;
    record_.tour_last_mission[1] = record_.tour_last_mission[3] = 0;
    record_.tour_operations_done[1] = 2;
    record_.tour_operations_done[3] = 6;
    const char* bytes = reinterpret_cast<const char*>(&record_);
    PutPilot("ACE", std::vector<uint8_t>(bytes, bytes + sizeof record_));
  }
  void TearDown() override {
    DosScreenHost::TearDown();
    shipext_ResetMissionSelections();
    g_combatScoreSelection = -1;
    g_combatMonitorTime = 0;
  }
  void OpenRoom() {
    ASSERT_NE(Open(60, Dos94_combat_Combat), 0);
    ASSERT_TRUE(xinpattr_Is_Input_Visible(Dos94_combat_Panel())) << "the reveal has played";
  }
  static std::string Label(bool mission) {
    char text[64];
    if (mission) Combat_MissionLabel(text, sizeof text);
    else Combat_EntryLabel(text, sizeof text);
    return text;
  }
  // Runs the monitor from `time` for `frames` view frames.
  void MonitorFrom(int32_t time, int frames) {
    g_combatMonitorTime = time;
    Frames(frames);
  }
  KsPilotRecord record_;
};

}  // namespace

// The entries: the installed craft, then the tours the pilot has flown,
// each offering the missions its operations reached; the arrows walk
// them through the panel's buttons and the labels follow.
TEST_F(Dos94CombatTest, TheEntriesAreTheCraftAndTheFlownTours) {
  OpenRoom();
  ASSERT_EQ(g_combatAvailableShipCount, 4);
  ASSERT_EQ(g_combatAvailableTourCount, 2);
  EXPECT_EQ(g_combatSelectionSourceIndices[4], 7);
  EXPECT_EQ(g_combatSelectionSourceIndices[5], 9);
  EXPECT_EQ(g_combatMissionCounts[0], 8);
  EXPECT_EQ(g_combatMissionCounts[4], 2) << "two single operations";
  EXPECT_EQ(g_combatMissionCounts[5], 7) << "five single operations and one of two";
  EXPECT_EQ(Label(false), "Craft 0");
  EXPECT_EQ(Label(true), "Mission 1/8");
  ClickAt(110, 162);  // previous entry: wraps to the last
  EXPECT_EQ(shipext_Get_Combat_Ship(), 5);
  EXPECT_EQ(Label(false), "Tour 3");
  ClickAt(110, 186);  // previous mission: wraps to the last
  EXPECT_EQ(Label(true), "Mission 6b/6");
  ClickAt(212, 186);
  EXPECT_EQ(Label(true), "Mission 1/6");
  ClickAt(212, 162);  // next entry: wraps to the first
  EXPECT_EQ(shipext_Get_Combat_Ship(), 0);
  EXPECT_GE(g_combatMonitorTime, 4) << "a change restarts the monitor at the mission text";
  EXPECT_LT(g_combatMonitorTime, 20);
  EXPECT_GT(Count(15, 120, 154, 201, 168), 0) << "the entry label";
}

// The monitor loop: a click moves it to the end of its phase, the first
// enemy craft comes at 248 and stops for its data at 265; the monitor's
// actors show only in their windows.
TEST_F(Dos94CombatTest, TheMonitorLoopsThroughItsPhases) {
  OpenRoom();
  VarnelActor* mission = Dos94_combat_MonitorActor(0);
  VarnelActor* scores = Dos94_combat_MonitorActor(1);
  VarnelActor* flyby = Dos94_combat_MonitorActor(2);
  VarnelActor* fighter = Dos94_combat_Enemy(0);
  ASSERT_TRUE(mission && scores && flyby && fighter);
  MonitorFrom(30, 2);
  EXPECT_TRUE(xactor_Is_Actor_Visible(mission));
  EXPECT_GT(mission->user2, 0);
  MonitorFrom(130, 1);
  EXPECT_TRUE(xactor_Is_Actor_Visible(scores));
  EXPECT_FALSE(xactor_Is_Actor_Visible(mission));
  g_combatMonitorTime = 130;
  ClickAt(160, 80);
  EXPECT_GE(g_combatMonitorTime, 243);
  EXPECT_LT(g_combatMonitorTime, 248 + 10);
  MonitorFrom(246, 1);
  EXPECT_FALSE(xactor_Is_Actor_Visible(fighter));
  MonitorFrom(248, 1);
  EXPECT_TRUE(xactor_Is_Actor_Visible(fighter));
  EXPECT_EQ(fighter->state_speed, 1);
  MonitorFrom(265, 1);
  EXPECT_EQ(fighter->state_speed, 0);
  EXPECT_TRUE(xactor_Is_Actor_Visible(flyby));
  Frames(16);
  EXPECT_EQ(flyby->user1, 2) << "the bracket has closed in; the data is typed";
  MonitorFrom(315, 1);
  EXPECT_FALSE(xactor_Is_Actor_Visible(flyby));
  MonitorFrom(330, 1);
  EXPECT_FALSE(xactor_Is_Actor_Visible(fighter)) << "back to its start, hidden";
  EXPECT_EQ(fighter->x, 82);
}

// The high scores: a mission with a record lists its pilots (their names
// in the left column, a 24-byte name without its NUL among them); a
// mission without one reads "No High Scores".
TEST_F(Dos94CombatTest, TheMonitorShowsTheMissionsHighScores) {
  ASSERT_TRUE(folders_.PutUser("combat1.hgh", CombatHighScoreFile({{"E0M0",
                                                                    {{"ACE", 900, 12},
                                                                     {"ABCDEFGHIJKLMNOPQRSTUVWX", 800, 3}}}})));
  OpenRoom();
  MonitorFrom(124, 60);
  EXPECT_GT(Count(47, kLeft + 4, kTop + 4, kLeft + 60, kTop + 60), 0) << "the names, settled";
  EXPECT_STREQ(g_shellMissionName, "E0M0");
  ClickAt(212, 186);  // mission 2 has no record
  MonitorFrom(124, 3);
  EXPECT_STREQ(g_shellMissionName, "E0M1");
  EXPECT_GT(Count(47, kLeft + 44, kTop + 6, kLeft + 100, kTop + 14), 0) << "No High Scores";
  EXPECT_EQ(Count(47, kLeft + 4, kTop + 20, kLeft + 40, kTop + 100), 0);
}

// The doors: hovering swaps the panel for the door's caption; the right
// door leads to the combat briefing, which gets the chosen mission's name.
TEST_F(Dos94CombatTest, TheDoorsLeadToTheBriefingAndTheSpaceport) {
  OpenRoom();
  ClickAt(212, 186);
  MoveTo(300, 100);
  EXPECT_TRUE(xinpattr_Is_Input_Visible(Dos94_combat_Caption()));
  EXPECT_FALSE(xinpattr_Is_Input_Visible(Dos94_combat_Panel()));
  EXPECT_EQ(Dos94_combat_Caption()->word1, 1);
  MoveTo(160, 100);
  EXPECT_FALSE(xinpattr_Is_Input_Visible(Dos94_combat_Caption()));
  EXPECT_TRUE(xinpattr_Is_Input_Visible(Dos94_combat_Panel()));
  ClickAt(300, 100);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 111);
  Leave();
  EXPECT_STREQ(g_shellMissionName, "E0M1");

  OpenRoom();
  ClickAt(10, 100);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 53);
  Leave();
}

// With only one craft and no tour, the entry arrows keep that craft.
TEST_F(Dos94CombatTest, ASingleEntryStaysSelected) {
  std::memset(g_availableShips, 0, sizeof g_availableShips);
  std::memset(g_availableTours, 0, sizeof g_availableTours);
  g_availableShips[2] = 1;
  OpenRoom();
  ASSERT_EQ(Combat_EntryCount(), 1);
  ClickAt(212, 162);
  EXPECT_EQ(shipext_Get_Combat_Ship(), 0);
  EXPECT_EQ(Label(false), "Craft 2");
  ClickAt(110, 162);
  EXPECT_EQ(Label(false), "Craft 2");
}
