#include "dos94/frontend/dos94_debrief.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos94/frontend/dos94_debriefstats.h"
#include "dos_screen_fixture.h"
#include "game98/frontend/debrief.h"
#include "game98/frontend/highscore.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shipext.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/edition/flight_types.h"
#include "support/dos_frontend_libraries.h"
#include "support/high_score_files.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"

using namespace vantis_test;

namespace {

// The flight just ended, as its records hold it; the player flew for side
// 0, so the first other side's tally is the first of the kills.
uint8_t* OtherSideTally() { return g_missionRuntimeState.tallyBlocks + KS_FLIGHT_TYPES_CATEGORIES; }

class Dos94DebriefTest : public DosScreenHost {
 protected:
  void SetUp() override {
    DosScreenHost::SetUp();
    PutScreenLibrary("debrief.vrf", DosDebriefLibraryVrf());
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    saved_runtime_ = g_missionRuntimeState;
    saved_player_ = g_playerFlightState;
    g_missionRuntimeState = {};
    g_playerFlightState = {};
  }
  void TearDown() override {
    varnel_task_clear_all();
    g_missionRuntimeState = saved_runtime_;
    g_playerFlightState = saved_player_;
    debrief_ClearState();
    shipext_ResetMissionSelections();
    DosScreenHost::TearDown();
  }
  void PutAce(uint8_t current_tour, uint8_t tour_status) {
    KsPilotRecord record = {};
    record.current_tour = current_tour;
    record.tour_status[current_tour & 7] = tour_status;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    PutPilot("ACE", std::vector<uint8_t>(bytes, bytes + sizeof record));
  }
  // A mission whose results fill two pages: the result, many kills and
  // the three weapons.
  static void TwoPages() {
    for (int t = 0; t < 20; ++t) OtherSideTally()[t] = (uint8_t)(t + 1);
    g_playerFlightState.laserShots = 10;
    g_playerFlightState.ionShots = 10;
    g_playerFlightState.warheadsFired = 10;
  }
  // The page controls' label and arrows, the hover label's place.
  int LabelText() { return Count(15, 42, 166, 162, 184); }
  KsMissionRuntimeState saved_runtime_ = {};
  KsPlayerFlightState saved_player_ = {};
};

}  // namespace

// The historic-combat debriefing: the panel on its pages, the arrows turning
// and wrapping, the hovered door showing its name in place of the page
// controls, and the doors' exits.
TEST_F(Dos94DebriefTest, PagesDoorsAndExitsAfterHistoricCombat) {
  PutAce(0, 0);
  TwoPages();
  ASSERT_EQ(Open(116, Dos94_Debrief_Debrief), 1);
  EXPECT_EQ(g_debriefPageCount, 2);
  EXPECT_EQ(g_debriefPageIndex, 0);
  EXPECT_GT(Count(27, 19, 3, 231, 25), 0) << "the panel's header band";
  EXPECT_GT(Count(23, 19, 26, 231, 141), 0) << "the panel";
  EXPECT_GT(Count(9, 0, 0, 19, 200), 0) << "the background picture, stamped from the film";
  EXPECT_GT(LabelText(), 0) << "the page number";
  ClickAt(150, 175);
  EXPECT_EQ(g_debriefPageIndex, 1) << "next";
  ClickAt(150, 175);
  EXPECT_EQ(g_debriefPageIndex, 0) << "next wraps";
  ClickAt(51, 175);
  EXPECT_EQ(g_debriefPageIndex, 1) << "previous wraps";

  VarnelActor* door = Dos94_Debrief_Door(0);
  ASSERT_NE(door, nullptr);
  MoveTo(250, 80);
  EXPECT_GT(door->state, 0) << "the hovered door opens";
  Frames(3);
  EXPECT_EQ(door->state, door->frame_count - 1);
  EXPECT_GT(LabelText(), 0) << "the door's name";
  MoveTo(100, 100);
  Frames(3);
  EXPECT_EQ(door->state, 0) << "and closes again";
  ClickAt(51, 175);
  EXPECT_EQ(g_debriefPageIndex, 0) << "the controls are back";
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  ClickAt(310, 80);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 3) << "Reenter Mission flies it again";
  Leave();
  EXPECT_EQ(varnel_task_depth(), depth_);

  ASSERT_EQ(Open(116, Dos94_Debrief_Debrief), 1);
  ClickAt(250, 80);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 60) << "Exit Debriefing: the historic-combat room";
  Leave();
}

// The tour debriefing: "Reenter Mission" neither opens, nor shows its name,
// nor leaves; "Exit Debriefing" goes to the next briefing while the tour is
// under way, else to the concourse.
TEST_F(Dos94DebriefTest, TheTourDebriefingOnlyLeaves) {
  const struct {
    uint8_t status;
    int exit;
  } cases[] = {{1, 112}, {3, 30}};
  for (const auto& c : cases) {
    PutAce(2, c.status);
    ASSERT_EQ(Open(117, Dos94_Debrief_Debrief), 1);
    EXPECT_EQ(g_debriefPageCount, 1);
    VarnelActor* door = Dos94_Debrief_Door(1);
    ASSERT_NE(door, nullptr);
    MoveTo(310, 80);
    Frames(3);
    EXPECT_EQ(door->state, 0);
    ClickAt(310, 80);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
    ClickAt(250, 80);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit) << (int)c.status;
    Leave();
    EXPECT_EQ(varnel_task_depth(), depth_);
  }
}

// After a proving-ground run: one page whatever the results, the arrows
// wrapping onto it; the run is entered in the training scores (an old file
// whose names fill their 24 bytes reads with the names cut, and is replaced
// whole); the doors lead to the simulator or into the run again.
TEST_F(Dos94DebriefTest, TheProvingGroundRunIsOnePageAndScored) {
  PutAce(0, 0);
  TwoPages();
  g_missionRuntimeState.courseScore = 900;
  g_missionRuntimeState.courseLevel = 3;
  const std::string long_name(24, 'Z');
  ASSERT_TRUE(folders_.PutUser("train.hgh", TrainHighScoreFile({{long_name, 1000, 2}, {"BEE", 400, 1}})));
  ASSERT_EQ(Open(115, Dos94_Debrief_Debrief), 1);
  EXPECT_EQ(g_debriefPageCount, 1);
  ClickAt(150, 175);
  EXPECT_EQ(g_debriefPageIndex, 0);
  ClickAt(51, 175);
  EXPECT_EQ(g_debriefPageIndex, 0);
  TrainHighScoreEntry table[HIGH_SCORE_ENTRIES];
  ASSERT_EQ(HighScore_ReadTrain(table), 1);
  EXPECT_EQ(std::string(table[0].name), std::string(23, 'Z'));
  EXPECT_STREQ(table[1].name, "ACE");
  EXPECT_EQ(table[1].score, 900);
  EXPECT_EQ(table[1].level, 3);
  EXPECT_STREQ(table[2].name, "BEE");
  ClickAt(310, 80);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 2);
  Leave();
  ASSERT_EQ(Open(115, Dos94_Debrief_Debrief), 1);
  ClickAt(250, 80);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 45);
  Leave();
  EXPECT_EQ(Dos94_Debrief_FilmName(118), nullptr);
}
