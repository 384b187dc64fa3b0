/*
 * Tests the pilot log at two levels. The content tests fill a record in memory and ask for the
 * lines of one page at a time, without opening the screen; the last test stores the record as the
 * current pilot's file, opens the screen and works it with clicks. Expected texts carry the
 * control bytes 1 and 2 among the words, and since comparisons are exact those bytes must match
 * too.
 */
#include "dos94/frontend/dos94_pilotlog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos_screen_fixture.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "support/dos_frontend_libraries.h"
#include "support/pilot_files.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xrect.h"

using namespace vantis_test;

namespace {

class Dos94PilotLogTest : public DosScreenHost {
 protected:
  void SetUp() override {
    DosScreenHost::SetUp();
    PutScreenLibrary("log.vrf", DosPilotLogLibraryVrf());
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    std::memset(&record_, 0, sizeof record_);
  }
  // The log keeps its record and page in globals, which would otherwise carry over into the next
  // test.
  void TearDown() override {
    std::memset(&g_pilotLogRecord, 0, sizeof g_pilotLogRecord);
    g_pilotLogPage = 0;
    DosScreenHost::TearDown();
  }
  // Builds the page from record_ afresh at each call, so a change to the record or to the
  // installed craft shows in the next call.
  std::vector<std::string> Texts(int page) {
    VarnelRect rect;
    xrect_Set_Rect(&rect, 14, 6, 306, 180);
    PilotLogLine lines[PILOT_LOG_MAX_LINES];
    const int n = Dos94_PilotLog_PageLines(&record_, page, &rect, lines, PILOT_LOG_MAX_LINES);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) texts.push_back(lines[i].text);
    return texts;
  }
  static bool Has(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
      if (t == text) return true;
    return false;
  }
  // Stores the struct's memory as the file, so record_ must be filled before this call and the
  // screen opened after it.
  void PutAce() {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record_);
    PutPilot("ACE", std::vector<uint8_t>(bytes, bytes + sizeof record_));
  }
  KsPilotRecord record_;
};

}  // namespace

// An all-zero record: three pages; only the installed craft train (slots
// 0-3 here), none has levels; every historic list reads "None".
TEST_F(Dos94PilotLogTest, AZeroRecordHasThreePages) {
  EXPECT_EQ(PilotLog_PageCount(&record_), 3);
  const std::vector<std::string> training = Texts(0);
  EXPECT_TRUE(Has(training, "Kestra has not completed any levels"));
  EXPECT_TRUE(Has(training, "Dorvan has not completed any levels"));
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // 0 would become part of the escape instead of a character of its own.
  EXPECT_TRUE(Has(training, "Teslin has a best score of \x02" "0"));
  g_availableShips[3] = 0;
  EXPECT_FALSE(Has(Texts(0), "Dorvan has not completed any levels"));
  const std::vector<std::string> historic = Texts(1);
  EXPECT_TRUE(Has(historic, "Palisk Historic Combat Missions (Completed None)"));
  EXPECT_TRUE(Has(historic, "Mission \x02" "6\x01 with \x02" "0\x01 Points"));
  EXPECT_TRUE(Has(Texts(2), "Bonus Historic Combat Missions (Completed None)"));
}

// The pages fill from the record: levels, runs of completed missions,
// statistics sorted by victories then captures with percentages, and one
// page per tour with operations whose rows read their table.
TEST_F(Dos94PilotLogTest, PagesShowTheRecord) {
  // Tables index the same craft differently: Kestra is 1 in course_level but 0 in combat_completed
  // and victories_by_type.
  record_.course_level[1] = 3;
  // Missions are stored from 0 but shown from 1, so the flags 1, 1, 1, 0, 1 read as "1-3, 5".
  record_.combat_completed[0][0] = record_.combat_completed[0][1] = record_.combat_completed[0][2] = 1;
  record_.combat_completed[0][4] = 1;
  record_.combat_best[0][4] = 777;
  record_.victories_by_type[0] = 5;  // Kestra
  record_.captures_by_type[3] = 2;   // a fighter, captured only
  record_.lasers_fired = 200;
  record_.laser_hits = 50;
  record_.tour_operations_done[1] = 3;
  record_.tour_status[1] = 1;
  record_.tour_operations_done[6] = 4;  // a slot without an operation table
  record_.tour_status[6] = 9;           // not a status
  EXPECT_TRUE(Has(Texts(0), "Kestra has completed \x02level 3"));
  const std::vector<std::string> historic = Texts(1);
  EXPECT_TRUE(Has(historic, "Kestra Historic Combat Missions (Completed 1-3, 5)"));
  EXPECT_TRUE(Has(historic, "Mission \x02" "5\x01 with \x02" "777\x01 Points"));
  const std::vector<std::string> stats = Texts(3);
  ASSERT_GE(stats.size(), 5u);
  EXPECT_EQ(stats[0], "TOD Space Victories (Captured): \x02" "5 (2)");
  EXPECT_EQ(stats[1], "Kestra:  ");
  EXPECT_EQ(stats[3], "VORR Fighter:  ") << "captures only: after the victories";
  EXPECT_TRUE(Has(stats, "Craft Hits: \x02" "50 (25%)"));
  // Pages 0 to 2 are there even for a zero record; the statistics and the tours in slots 1 and 6
  // add three more.
  EXPECT_EQ(PilotLog_PageCount(&record_), 6);
  const std::vector<std::string> tour = Texts(4);
  EXPECT_EQ(tour[0], "Tour \x02" "2\x01 is Active");
  EXPECT_EQ(tour.size(), 2u + 3u) << "three operations";
  EXPECT_TRUE(Has(tour, "Operation \x02" "3\x01 with \x02" "0\x01 Points"));
  const std::vector<std::string> lost = Texts(5);
  EXPECT_EQ(lost[0], "Tour \x02" "7\x01 ?");
  EXPECT_EQ(lost.size(), 2u) << "no table: no rows";
}

// The screen through its buttons: the arrows turn and wrap, the label
// follows, and "Exit Pilot Log" goes back where the log was opened from.
TEST_F(Dos94PilotLogTest, TheButtonsTurnPagesAndLeave) {
  record_.tour_operations_done[0] = 2;
  record_.points = 4321;
  PutAce();
  const struct {
    int scene, exit;
  } cases[] = {{131, 28}, {127, 120}, {128, 122}};
  for (const auto& c : cases) {
    ASSERT_EQ(Open(c.scene, Dos94_PilotLog_Show), 1);
    EXPECT_EQ(g_pilotLogPageCount, 5);
    // The points come back through ACE's file, which shows that opening the screen loaded the
    // pilot named in SetUp.
    EXPECT_EQ(g_pilotLogRecord.points, 4321u);
    EXPECT_GT(Count(27, 14, 6, 306, 28), 0) << "the header strip";
    EXPECT_GT(Count(14, 14, 6, 306, 28), 0) << "the header's text";
    EXPECT_GT(Count(15, 98, 184, 222, 198), 0) << "the page label";
    // The pass before this one ended on page 1, so reaching page 4 here also needs each opening to
    // start again at page 0.
    ClickAt(88, 191);
    EXPECT_EQ(g_pilotLogPage, 4) << "back from the first wraps to the last";
    ClickAt(232, 191);
    EXPECT_EQ(g_pilotLogPage, 0);
    ClickAt(232, 191);
    EXPECT_EQ(g_pilotLogPage, 1);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
    ClickAt(275, 191);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit) << c.scene;
    Leave();
    EXPECT_EQ(varnel_task_depth(), depth_);
  }
  // A scene the log is not opened from has no way back, which is reported as -1.
  EXPECT_EQ(Dos94_PilotLog_ExitScene(30), -1);
}
