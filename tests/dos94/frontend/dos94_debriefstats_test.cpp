#include "dos94/frontend/dos94_debriefstats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/frontend/shipext.h"
#include "game98/world/pilot.h"
#include "varnel/xrect.h"

namespace {

class Dos94DebriefStatsTest : public ::testing::Test {
 protected:
  void SetUp() override { debrief_ClearState(); }
  void TearDown() override {
    debrief_ClearState();
    shipext_ResetMissionSelections();
  }
  static void Group(int g, int type, int goal, int outcome, const char* name = "RED", int count = 1, int status = 0) {
    DebriefFlightGroup& group = g_debriefFlightGroups[g];
    std::snprintf(group.name, sizeof group.name, "%s", name);
    group.craft_type = (int16_t)type;
    group.goal = (int16_t)goal;
    group.craft_count = (int16_t)count;
    group.initial_status = (int16_t)status;
    g_debriefResults.goal_result[g] = (uint8_t)outcome;
    if (g_debriefFlightGroupCount <= g) g_debriefFlightGroupCount = (int16_t)(g + 1);
  }
  // The lines of a page, with the panel's top left at (19,3).
  static std::vector<DebriefLine> Lines(int scene, int page) {
    std::vector<DebriefLine> lines(DEBRIEF_MAX_LINES);
    const int n = Dos94_DebriefStats_PageLines(scene, page, &g_dos94DebriefStatsPanel, lines.data(), DEBRIEF_MAX_LINES);
    lines.resize((size_t)n);
    return lines;
  }
  static const DebriefLine* Find(const std::vector<DebriefLine>& lines, const std::string& text) {
    for (const DebriefLine& line : lines)
      if (text == line.text) return &line;
    return nullptr;
  }
};

}  // namespace

// The walk over the sections: a section stays while the page's height
// stays below 115; a taller one stands alone; absent sections open no page.
TEST_F(Dos94DebriefStatsTest, SectionsFillPagesBelow115Rows) {
  const struct {
    std::vector<int16_t> heights;
    std::vector<int16_t> pages;
    int16_t count;
  } cases[] = {
      {{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
      // 12 + 12 + 50 + 40 = 114 fits; 12 more reaches 126.
      {{12, 12, 0, 50, 0, 0, 0, 0, 0, 0, 40, 12, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 2},
      // Exactly 115 opens the next page.
      {{12, 0, 0, 63, 0, 0, 0, 0, 0, 0, 40, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}, 2},
      // A section taller than a page stands alone, the next starts a page,
      // and the absent ones after the tall one leave no empty page.
      {{12, 0, 0, 140, 0, 0, 23, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}, 3},
      {{12, 0, 0, 0, 140, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2},
  };
  for (const auto& c : cases) {
    int16_t pages[DEBRIEF_SECTIONS];
    EXPECT_EQ(Dos94_DebriefStats_PagesFromHeights(c.heights.data(), pages), c.count);
    EXPECT_EQ(std::vector<int16_t>(pages, pages + DEBRIEF_SECTIONS), c.pages);
  }
}

// The section heights follow the results: goals 10 + 8 per line + 2, object
// goals 12 each, kills rows x 7 + 16, weapons 40 with surface hits else 24.
TEST_F(Dos94DebriefStatsTest, SectionHeightsFollowTheResults) {
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(0), 12);
  for (int s = 1; s < DEBRIEF_SECTIONS; ++s) EXPECT_EQ(Dos94_DebriefStats_SectionHeight(s), 0) << s;
  EXPECT_EQ(Dos94_DebriefStats_BuildSectionPages(), 1) << "nothing but the result fits one page";
  Group(0, 1, 1, 1);
  Group(1, 4, 2, 1);
  Group(2, 5, 1, 2);
  g_debriefResults.object_goal[1] = 2;
  g_debriefResults.object_goal[4] = 1;
  g_debriefResults.destroyed[0][0] = 2;  // Kestra
  g_debriefResults.destroyed[1][3] = 1;  // fighter
  g_debriefResults.destroyed[0][5] = 4;  // bomber
  g_debriefResults.craft_lost[0] = 1;
  g_debriefResults.lasers_fired = 10;
  g_debriefResults.ions_fired = 5;
  g_debriefResults.ion_surface_hits = 1;
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(3), 10 + 16 + 2);
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(4), 10 + 8 + 2);
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(5), 24);
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(6), 2 * 7 + 16);
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(7), 7 + 16);
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(10), 24);
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(11), 40);
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(12), 0);
  // 12 + 28 + 20 + 24 = 84, + 30 = 114; losses open page 2, and the
  // weapons join them there.
  EXPECT_EQ(Dos94_DebriefStats_BuildSectionPages(), 2);
  EXPECT_EQ(g_debriefSectionPages[6], 0);
  EXPECT_EQ(g_debriefSectionPages[7], 1);
  EXPECT_EQ(g_debriefSectionPages[11], 1);
}

// Goal lines: the category, " Group " for two or more craft, the name and
// the outcome text; a type-2 group whose initial status is above 9 is the
// Dorvan; goal codes and craft types outside the tables give no line.
TEST_F(Dos94DebriefStatsTest, GoalLinesSkipCodesOutOfRange) {
  Group(0, 2, 1, 2, "BLUE", 1, 10);
  Group(1, 8, 16, 1, "TUG", 3);
  Group(2, 1, 17, 1, "BAD GOAL");
  Group(3, 25, 1, 1, "BAD TYPE");
  Group(4, 0, 0, 2, "NO GOAL");
  Group(5, 1, 2, 1, "");
  Dos94_DebriefStats_BuildSectionPages();
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(3), 10 + 2 * 8 + 2);
  EXPECT_EQ(Dos94_DebriefStats_SectionHeight(4), 10 + 8 + 2);
  const std::vector<DebriefLine> lines = Lines(116, 0);
  const DebriefLine* title = Find(lines, "Uncompleted Mission Goals");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->x, 19 + 4);
  EXPECT_EQ(title->y, 3 + 1 + 24 + 12) << "below the result";
  const DebriefLine* tug = Find(lines, "Transport Group TUG did not Arrive.");
  ASSERT_NE(tug, nullptr);
  EXPECT_EQ(tug->x, 19 + 10);
  EXPECT_EQ(tug->y, title->y + 10);
  EXPECT_EQ(tug->font, 1);
  EXPECT_NE(Find(lines, "Kestra Failed Mission."), nullptr) << "an empty name adds no space";
  EXPECT_NE(Find(lines, "Dorvan BLUE was Destroyed."), nullptr);
  for (const DebriefLine& line : lines) EXPECT_EQ(std::string(line.text).find("BAD"), std::string::npos) << line.text;
}

// Kills in three categories: two rows on the left, one on the right, most
// kills first, each with the player's share; losses without a space.
TEST_F(Dos94DebriefStatsTest, KillColumnsAndLosses) {
  g_debriefResults.destroyed[0][5] = 4;  // Vorr bomber
  g_debriefResults.destroyed[1][5] = 1;
  g_debriefResults.player_kills[5] = 2;
  g_debriefResults.destroyed[0][3] = 3;  // Vorr fighter
  g_debriefResults.destroyed[0][7] = 1;  // transport
  g_debriefResults.player_kills[7] = 1;
  g_debriefResults.craft_lost[1] = 2;  // Palisk
  Dos94_DebriefStats_BuildSectionPages();
  const std::vector<DebriefLine> lines = Lines(117, 0);
  const DebriefLine* title = Find(lines, "Spacecraft Kills (Yours): \x02" "9(3)");
  ASSERT_NE(title, nullptr);
  const std::string names[3] = {std::string(g_debriefCategoryNames[2]) + ": ",
                                std::string(g_debriefCategoryNames[0]) + ": ",
                                std::string(g_debriefCategoryNames[8]) + ": "};
  const int xs[3] = {19 + 20, 19 + 20, 19 + 122}, ys[3] = {title->y + 12, title->y + 19, title->y + 12};
  for (int i = 0; i < 3; ++i) {
    const DebriefLine* row = Find(lines, names[i]);
    ASSERT_NE(row, nullptr) << names[i];
    EXPECT_EQ(row->x, xs[i]) << names[i];
    EXPECT_EQ(row->y, ys[i]) << names[i];
  }
  const DebriefLine* count = Find(lines, "\x02" "5(2)");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->x, 19 + 20 + 64);
  EXPECT_EQ(count->colour, 50);
  const DebriefLine* losses = Find(lines, "Spacecraft Losses: \x02" "2");
  ASSERT_NE(losses, nullptr);
  EXPECT_EQ(losses->y, title->y + 2 * 7 + 16);
  EXPECT_NE(Find(lines, std::string(g_debriefCategoryNames[6]) + ":"), nullptr);
}

// Weapon lines: 10 shots, 3 craft hits and 1 surface hit give 4 (40%),
// 3 (30%) and 1 (10%); without surface hits only the spacecraft line.
TEST_F(Dos94DebriefStatsTest, WeaponPercentages) {
  g_debriefResults.lasers_fired = 10;
  g_debriefResults.laser_hits = 3;
  g_debriefResults.laser_surface_hits = 1;
  g_debriefResults.warheads_fired = 3;
  g_debriefResults.warhead_hits = 2;
  Dos94_DebriefStats_BuildSectionPages();
  const std::vector<DebriefLine> lines = Lines(116, 0);
  const DebriefLine* fired = Find(lines, "Lasers Fired: \x02" "10");
  ASSERT_NE(fired, nullptr);
  const DebriefLine* total = Find(lines, "Total Hits: \x02" "4 (40%)");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->y, fired->y + 12);
  EXPECT_EQ(total->x, 19 + 20);
  const DebriefLine* craft = Find(lines, "Spacecraft Hits: \x02" "3 (30%)");
  ASSERT_NE(craft, nullptr);
  EXPECT_EQ(craft->y, fired->y + 20);
  const DebriefLine* surface = Find(lines, "Surface Hits: \x02" "1 (10%)");
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->y, fired->y + 28);
  const DebriefLine* warheads = Find(lines, "Homing Projectiles Fired: \x02" "3");
  ASSERT_NE(warheads, nullptr);
  EXPECT_EQ(warheads->y, fired->y + 40);
  const DebriefLine* warhead_hits = Find(lines, "Spacecraft Hits: \x02" "2 (66%)");
  ASSERT_NE(warhead_hits, nullptr) << "truncated";
  EXPECT_EQ(warhead_hits->y, warheads->y + 12);
  EXPECT_EQ(Find(lines, "Ion Blasts Fired: \x02" "0"), nullptr) << "nothing fired: no section";
}

// The header and the object goals: the tour debriefing names the tour and
// operation; a historic mission from a tour's list counts an A/B operation
// once; battle-station objects on a surface mission, probes everywhere.
TEST_F(Dos94DebriefStatsTest, HeaderAndObjectGoals) {
  g_debriefResults.score = 1234;
  g_debriefResults.success = 1;
  g_debriefResults.new_rank = 3;
  g_debriefResults.object_goal[0] = 1;
  g_debriefResults.object_goal[3] = 2;
  g_debriefResults.object_goal[5] = 2;
  g_debriefMissionSurfaceWord = 1;
  g_debriefPilotRecord.current_tour = 2;
  shipext_Set_Mission_Ship(1);
  shipext_Set_Last_Briefed_Tour_Operation(4);
  Dos94_DebriefStats_BuildSectionPages();
  std::vector<DebriefLine> lines = Lines(117, 0);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_STREQ(lines[0].text, "Palisk Starfighter");
  EXPECT_EQ(lines[0].x, -1);
  EXPECT_STREQ(lines[1].text, "TOD \x02" "3 \x01Mission \x02" "5 \x01Score \x02" "1234");
  EXPECT_EQ(lines[1].y, lines[0].y + 10);
  const DebriefLine* success = Find(lines, "The Mission was a Success!");
  ASSERT_NE(success, nullptr);
  EXPECT_EQ(success->y, lines[0].y + 24);
  EXPECT_EQ(success->colour, 14);
  const DebriefLine* promotion = Find(lines, "Promotion to \x02" "Captain.");
  ASSERT_NE(promotion, nullptr);
  EXPECT_EQ(promotion->y, success->y + 12);
  const DebriefLine* vent = Find(lines, "You did not Protect the Reactor Vent.");
  ASSERT_NE(vent, nullptr);
  EXPECT_EQ(vent->y, promotion->y + 12);
  EXPECT_NE(Find(lines, "You did Destroy the Laser Towers."), nullptr);
  EXPECT_NE(Find(lines, "You did Destroy the Probes."), nullptr);

  // Tour 1's operations from the historic-combat room (source 7): the
  // operation number walks the tour's table over the missions before it.
  const TourOperation* table = g_tourOperationTables[1];
  ASSERT_NE(table, nullptr);
  int mission = 0, operations = 0;
  for (int i = 0; i < 3 && i < g_tourOperationCounts[1]; ++i, ++operations) mission += table[i].second == 255 ? 1 : 2;
  shipext_Set_Combat_Source_Index(7);
  shipext_Set_Combat_Mission((int16_t)mission);
  lines = Lines(116, 0);
  EXPECT_STREQ(lines[1].text, ("TOD \x02" "2 \x01Historic Mission \x02" + std::to_string(operations + 1) +
                               " \x01Score \x02" "1234").c_str());
  shipext_Set_Combat_Source_Index(2);
  shipext_Set_Combat_Mission(3);
  g_debriefResults.success = 0;
  lines = Lines(116, 0);
  EXPECT_STREQ(lines[1].text, "Historic Mission \x02" "4 \x01Score \x02" "1234");
  const DebriefLine* failure = Find(lines, "The Mission was a Failure!");
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->colour, 54);
}

// The proving-ground summary: one level or a range, the badge and the
// promotion pushing the score down, and the hit share of the rounds.
TEST_F(Dos94DebriefStatsTest, ProvingGroundSummary) {
  shipext_Set_Train_Ship(2);
  shipext_Set_Train_Level(1);
  g_debriefResults.last_level = 2;
  g_debriefResults.score = 500;
  g_debriefResults.gates_passed = 7;
  g_debriefResults.lasers_fired = 30;
  g_debriefResults.warheads_fired = 10;
  g_debriefResults.target_hits = 9;
  std::vector<DebriefLine> lines = Lines(115, 0);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_STREQ(lines[0].text, "Teslin Starfighter");
  EXPECT_STREQ(lines[1].text, "Proving Ground Run \x02(Level 2)");
  const DebriefLine* score = Find(lines, "Score: \x02" "500");
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->y, lines[1].y + 16);
  EXPECT_NE(Find(lines, "Gates Passed: \x02" "7"), nullptr);
  EXPECT_NE(Find(lines, "Rounds Fired: \x02" "40"), nullptr);
  const DebriefLine* hits = Find(lines, "Target Hits: \x02" "9 (22%)");
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(hits->y, score->y + 10 + 8 + 8 + 10 + 10);
  g_debriefResults.last_level = 4;
  g_debriefResults.flight_badge = 1;
  g_debriefResults.new_rank = 1;
  lines = Lines(115, 0);
  EXPECT_STREQ(lines[1].text, "Proving Ground Run \x02(Levels 2 to 4)");
  const DebriefLine* badge = Find(lines, "You got a Flight Badge!");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->y, lines[1].y + 16);
  EXPECT_EQ(badge->font, 1);
  const DebriefLine* promotion = Find(lines, "Promotion to \x02" "Flt. Officer.");
  ASSERT_NE(promotion, nullptr);
  EXPECT_EQ(promotion->y, badge->y + 12);
  score = Find(lines, "Score: \x02" "500");
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->y, promotion->y + 12 + 16);
  g_debriefResults.lasers_fired = g_debriefResults.warheads_fired = 0;
  EXPECT_NE(Find(Lines(115, 0), "Target Hits: \x02" "9 (0%)"), nullptr) << "no rounds: no share";
}
