/*
 * Checks the pilot log in two layers. The plain tests fill a zeroed record and look at the page
 * count, page order, completed ranges, sorted statistics and finished text lines without opening
 * the engine. The scene tests write a pilot file, name that pilot as the current one, show the log
 * and drive it with keys or clicks, one view frame at a time. The record, page count and current
 * page are globals shared with the log, so a direct test sets them before it turns pages.
 */
#include "game98/frontend/pilotlog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/world/pilot.h"
#include "shell_fixture.h"
#include "support/pilot_files.h"
#include "varnel/task.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xview.h"

namespace {

// Gives a pilot with no tours, scores or kills, so a test sets just the fields its page depends
// on.
KsPilotRecord Zero() {
  KsPilotRecord r;
  std::memset(&r, 0, sizeof r);
  return r;
}

// Lays out one page and keeps the text of its lines, dropping positions. The control characters
// \x01 and \x02 stay in the strings, so expected texts have to contain them.
std::vector<std::string> Texts(const KsPilotRecord& r, int page) {
  PilotLogLine lines[PILOT_LOG_MAX_LINES];
  int count = PilotLog_PageLines(&r, page, 28, 14, 18, lines, PILOT_LOG_MAX_LINES);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(lines[i].text);
  return texts;
}

// Compares whole lines, spaces included; a line that merely contains the text does not count.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}

}  // namespace

TEST(PilotLog, PagesFollowTheToursWithProgress) {
  KsPilotRecord r = Zero();
  EXPECT_EQ(PilotLog_PageCount(&r), 3) << "no tour: the statistics page is not reachable";
  EXPECT_EQ(PilotLog_PageTour(&r, 4), -1);
  // Progress in one tour adds two pages, the statistics page and that tour's own: 3 + 1 + 1 = 5.
  // Tour pages start at page 4 and PageTour gives the tour's index, so tour 5 reads as 4.
  r.tour_operations_done[4] = 2;  // tour 5 only
  EXPECT_EQ(PilotLog_PageCount(&r), 5);
  EXPECT_EQ(PilotLog_PageTour(&r, 4), 4);
  // A second tour adds one page, and the pages follow tour order, not the order of progress made:
  // tour 2 now takes page 4 and pushes tour 5 to page 5.
  r.tour_operations_done[1] = 1;
  EXPECT_EQ(PilotLog_PageCount(&r), 6);
  EXPECT_EQ(PilotLog_PageTour(&r, 4), 1);
  EXPECT_EQ(PilotLog_PageTour(&r, 5), 4);
  EXPECT_EQ(PilotLog_PageTour(&r, 6), -1);

  g_pilotLogPageCount = 3;
  g_pilotLogPage = 0;
  const struct {
    // Id 0 turns back and 1 turns forward, each from the page the step before left. With three
    // pages, back from 0 wraps to 2 and forward from 2 wraps to 0.
    int id, page;
  } turns[] = {{0, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 0}};
  for (const auto& t : turns) {
    PilotLog_TurnPage(t.id);
    EXPECT_EQ(g_pilotLogPage, t.page);
  }
  g_pilotLogPage = 0;
  // The exit depends on the scene the log was opened from; a scene that is not one of its own,
  // such as 30, gives -1.
  const int exits[][2] = {{127, 111}, {128, 112}, {131, 28}, {30, -1}};
  for (const auto& e : exits) EXPECT_EQ(PilotLog_ExitScene(e[0]), e[1]) << e[0];
}

TEST(PilotLog, CompletedMissionsAsRanges) {
  // Neighbouring missions join into a range, even when there are just two of them, and gaps are
  // set off by commas. The closing bracket is part of the result because the text goes after an
  // opening "(Completed ".
  const struct {
    uint8_t flags[6];
    const char* text;
  } cases[] = {{{0, 0, 0, 0, 0, 0}, "None)"},   {{1, 1, 1, 1, 1, 1}, "1-6)"},     {{1, 0, 0, 0, 0, 0}, "1)"},
               {{1, 1, 1, 0, 1, 0}, "1-3, 5)"}, {{0, 1, 0, 1, 0, 1}, "2, 4, 6)"}, {{0, 0, 0, 0, 1, 1}, "5-6)"}};
  for (const auto& c : cases) {
    char out[48];
    PilotLog_FormatRanges(c.flags, out, sizeof out);
    EXPECT_STREQ(out, c.text);
  }
  char small[4];
  // The full text would be "1, 3, 5)", eight characters, while the buffer has room for three and
  // the terminator.
  const uint8_t all[6] = {1, 0, 1, 0, 1, 0};
  PilotLog_FormatRanges(all, small, sizeof small);
  EXPECT_LT(std::strlen(small), sizeof small) << "a short buffer holds a cut text";
}

TEST(PilotLog, StatisticsSortAndPercentages) {
  KsPilotRecord r = Zero();
  // Craft types and log categories are numbered differently: type 3 counts for category 0 and type
  // 0 for category 5. Types 17 and 20 both feed category 17, giving 2 + 3 = 5 victories.
  r.victories_by_type[3] = 5;   // VORR Fighter
  r.victories_by_type[0] = 5;   // Kestra
  r.captures_by_type[0] = 1;
  r.victories_by_type[17] = 2;  // Mine, from four types
  r.victories_by_type[20] = 3;
  r.captures_by_type[23] = 4;   // Space Probe: captures only
  PilotLogCategory sorted[20];
  PilotLog_SortCategories(&r, sorted);
  // Three categories tie on five victories. The one capture puts category 5 first, and the other
  // two, without captures, stay in index order: 0, then 17.
  EXPECT_EQ(sorted[0].index, 5);  // Kestra: 5 victories, 1 capture
  EXPECT_EQ(sorted[1].index, 0);  // VORR Fighter: 5, 0
  EXPECT_EQ(sorted[2].index, 17);
  EXPECT_EQ(sorted[2].victories, 5);
  EXPECT_EQ(sorted[3].index, 19) << "captures without victories after every category with victories";
  EXPECT_EQ(sorted[4].index, 1) << "the rest keep their order";

  // No shots fired gives 0 instead of a division by zero, and 1 of 3 is cut to 33. In the last row
  // 4000000000 times 100 no longer fits in 32 bits, so the product has to be worked out in a wider
  // type.
  const struct {
    uint32_t hits, fired;
    int64_t percent;
  } cases[] = {{0, 0, 0}, {5, 0, 0}, {1, 3, 33}, {50, 100, 50}, {4000000000u, 4000000000u, 100}};
  for (const auto& c : cases) EXPECT_EQ(PilotLog_Percent(c.hits, c.fired), c.percent) << c.hits << "/" << c.fired;

  r.lasers_fired = 200;
  r.laser_hits = 50;
  std::vector<std::string> page = Texts(r, 3);
  // Victories add up to 5 + 5 + 2 + 3 = 15 and captures to 1 + 4 = 5. The literal is split after
  // \x02 because a hex escape swallows the hex digits that follow it, and "\x0215" would be read
  // as one character.
  EXPECT_TRUE(Has(page, "TOD Space Victories (Captured): \x02" "15 (5)"));
  EXPECT_TRUE(Has(page, "Craft Hits: \x02" "50 (25%)"));
  EXPECT_TRUE(Has(page, "Space Probe:  "));
  EXPECT_FALSE(Has(page, "Tug:  ")) << "categories with neither are skipped";
}

TEST(PilotLog, TourAndHistoricPages) {
  KsPilotRecord r = Zero();
  r.tour_operations_done[0] = 2;
  r.tour_status[0] = 1;
  const TourOperation& first = g_tour1Operations[0];
  // Best scores are stored by mission, so an operation's points are looked up at the index of its
  // first mission.
  r.tour_best[0][first.first] = 1200;
  std::vector<std::string> tour = Texts(r, 4);
  ASSERT_GE(tour.size(), 4u);
  EXPECT_EQ(tour[0], "Tour \x02" "1\x01 is Active");
  EXPECT_EQ(tour[2], "Operation \x02" "1\x01 with \x02" "1200\x01 Points");
  // Two lines head the page and each finished operation adds one: 2 + 2 = 4.
  EXPECT_EQ(tour.size(), 4u);
  // A count past the tour's table lists only the table's operations.
  r.tour_operations_done[0] = 250;
  EXPECT_EQ(Texts(r, 4).size(), 2u + g_tourOperationCounts[0]);

  // Row 1 of the combat fields belongs to page 1. Missions are stored from 0 and shown from 1, so
  // index 5 appears as mission 6.
  r.combat_completed[1][0] = r.combat_completed[1][1] = 1;
  r.combat_best[1][5] = 777;
  std::vector<std::string> historic = Texts(r, 1);
  EXPECT_TRUE(Has(historic, "Palisk Historic Combat Missions (Completed 1-2)"));
  EXPECT_TRUE(Has(historic, "Mission \x02" "6\x01 with \x02" "777\x01 Points"));

  char first_line[96], second_line[96];
  // The low byte of 0x0402 is the status 2; the other byte, 4, goes with the title Commander.
  PilotLog_HeaderTexts(0x0402, "ACE", 900, first_line, second_line, sizeof first_line);
  EXPECT_STREQ(first_line, "Commander ACE");
  EXPECT_STREQ(second_line, "Rescued with \x02" "900\x01 Tour of Duty points") << "status 2 reads Rescued in the log";
}

namespace {

// Opens the engine and scene 131 so the real log can run. The current pilot is saved because each
// test puts its own name there.
class PilotLogScene : public vantis_test::ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_pilot_ = g_RegisterShellPilot;
    PutLibrary();
    PutSceneLibrary("log640.vrf");  // tests that draw the room put their own
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    shellext_Open_Varnel_Scene(131);
  }
  void TearDown() override {
    // Tasks are cleared while the library is still open, which also covers a test that an ASSERT
    // ended with the log showing.
    varnel_task_clear_all();
    shellext_Close_Varnel();
    g_RegisterShellPilot = saved_pilot_;
    ShellHost::TearDown();
  }
  // Advances the host clock by 100 ms a step until the view's time changes, giving up after ten
  // steps so that a closed log cannot stall a test.
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  // Holds the button over two view frames, then lets go for three.
  void ClickAt(int16_t x, int16_t y) {
    // The host is given motion, so the way is measured from the live position: from x 416 to x 200
    // it is -216. Three frames let the pointer arrive before the button goes down.
    int16_t live_x = 0, live_y = 0;
    xio_Get_Live_Mouse_Position(&live_x, &live_y);
    host_.mouse_dx = (int16_t)(x - live_x);
    host_.mouse_dy = (int16_t)(y - live_y);
    for (int i = 0; i < 3; ++i) Frame();
    host_.mouse_buttons = 1;
    Frame();
    Frame();
    host_.mouse_buttons = 0;
    for (int i = 0; i < 3; ++i) Frame();
  }
  // The draw buffer holds one byte per pixel, row after row, so the byte is a palette index and
  // the point must lie inside the buffer.
  uint8_t Pixel(int x, int y) { return xcanvas_Get_Draw_Buffer()[y * xcanvas_Get_Draw_Width() + x]; }
  RegisterFastPilotRecord saved_pilot_;
};

}  // namespace

// The log reads the current pilot's file, pages with the arrow keys and
// leaves to the registration; a missing library leaves the page drawn alone.
TEST_F(PilotLogScene, TheLogReadsThePilotPagesAndLeaves) {
  std::vector<uint8_t> bytes = vantis_test::PilotFileOf(0, 1, 4321);
  // Offset 751 is where the file keeps its progress counts by tour, and index 2 is tour 3. That
  // makes five pages: three fixed ones, the statistics and the tour.
  bytes[751 + 2] = 1;  // tour 3 has progress
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(bytes.begin(), bytes.end())));
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  const int depth = varnel_task_depth();
  PilotLog_Show(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  EXPECT_EQ(g_pilotLogRecord.points, 4321u);
  EXPECT_EQ(g_pilotLogPageCount, 5);
  Frame();
  // Left from page 0 wraps to the last of the five pages, 4.
  Press(SHELL_KEY_LEFT);
  Frame();
  EXPECT_EQ(g_pilotLogPage, 4);
  Press(13);
  Frame();
  // Scene 131 is open, so Enter leads to 28, as PilotLog_ExitScene gives for it.
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 28);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  EXPECT_EQ(varnel_task_depth(), depth);
}

// An arrow key turns one page, however many frames follow it.
TEST_F(PilotLogScene, AnArrowKeyTurnsOnePage) {
  std::vector<uint8_t> bytes = vantis_test::PilotFileOf(0, 1, 4321);
  bytes[751 + 2] = 1;  // five pages
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(bytes.begin(), bytes.end())));
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  const int depth = varnel_task_depth();
  PilotLog_Show(&shell_);
  ASSERT_EQ(g_pilotLogPageCount, 5);
  Frame();
  const struct {
    // Right and down turn forward, left and up turn back. The last step goes up from page 0 and
    // wraps to 4.
    int key, page;
  } turns[] = {{SHELL_KEY_RIGHT, 1}, {SHELL_KEY_DOWN, 2}, {SHELL_KEY_LEFT, 1}, {SHELL_KEY_UP, 0}, {SHELL_KEY_UP, 4}};
  for (const auto& t : turns) {
    Press(t.key);
    // Six frames pass after each press, so a key that went on acting would have moved the page
    // further than one.
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_EQ(g_pilotLogPage, t.page) << t.key;
  }
  xerror_Set_Varnel_Exit(28);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
}

// The page is drawn by its input (the header band over the page colour);
// the arrow buttons turn it both ways with the number following, and
// "Exit Pilot Log" leaves to the briefing room the log was opened from.
TEST_F(PilotLogScene, TheButtonsTurnThePagesAndLeave) {
  std::vector<uint8_t> bytes = vantis_test::PilotFileOf(0, 1, 4321);
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(bytes.begin(), bytes.end())));
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  // The exit depends on the open scene, so 131 is exchanged for 127 before the log is shown;
  // leaving then gives 111 rather than 28.
  shellext_Close_Varnel_Scene(131);
  shellext_Open_Varnel_Scene(127);
  const int depth = varnel_task_depth();
  PilotLog_Show(&shell_);
  Frame();
  Frame();
  EXPECT_EQ(g_pilotLogPageCount, 3);
  EXPECT_EQ(Pixel(600, 20), 27) << "the header band";
  EXPECT_EQ(Pixel(600, 420), 23) << "the page";
  // x 416 is the forward button and 200 the back one. Over three pages the clicks go 1, 2, 0, 2,
  // 1, wrapping once each way, and each click turns one page although the button is held for two
  // frames.
  const struct {
    int16_t x;
    int page;
  } turns[] = {{416, 1}, {416, 2}, {416, 0}, {200, 2}, {200, 1}};
  for (const auto& t : turns) {
    ClickAt(t.x, 460);
    EXPECT_EQ(g_pilotLogPage, t.page) << t.x;
  }
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  ClickAt(540, 460);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 111);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  EXPECT_EQ(varnel_task_depth(), depth);
}
