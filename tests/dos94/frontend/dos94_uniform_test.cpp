#include "dos94/frontend/dos94_uniform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../films/dos_film_fixture.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "support/pilot_files.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"

using namespace vantis_test;

namespace {

std::vector<int> Active(UniformScreen screen, const uint8_t* available) {
  std::vector<int> on;
  for (int s = 0; s < (screen == UNIFORM_MEDAL_CASE ? UNIFORM_HOTSPOT_COUNT : AWARD_BOX_HOTSPOT_COUNT); ++s)
    if (available[s]) on.push_back(s);
  return on;
}

// The slots the arrow keys visit from `from`, `steps` times, with every
// slot active.
std::vector<int> Walk(UniformScreen screen, int from, int direction, int steps) {
  uint8_t all[UNIFORM_HOTSPOT_COUNT];
  std::memset(all, 1, sizeof all);
  std::vector<int> visited;
  for (int i = 0; i < steps; ++i) visited.push_back(from = Dos94Uniform_MoveFocus(screen, all, from, direction));
  return visited;
}

KsPilotRecord Record(uint8_t rank) {
  KsPilotRecord r;
  std::memset(&r, 0, sizeof r);
  r.rank = rank;
  return r;
}

}  // namespace

// The keyboard orders: the uniform passes over 21, 23 and 35; the award box
// goes 0..6, 8, 9, 11..14 forward and 14, 13, 12, 10, 9, 7, 6..0 back; a
// search that finds nothing else stays after one round, also from the
// award box's slots that its order never comes back to.
TEST(DosUniformKeys, EachScreenHasItsOrderAndEverySearchEnds) {
  EXPECT_EQ(Walk(UNIFORM_MEDAL_CASE, 19, 1, 5), (std::vector<int>{20, 22, 24, 25, 26}));
  EXPECT_EQ(Walk(UNIFORM_MEDAL_CASE, 33, 1, 3), (std::vector<int>{34, 0, 1}));
  EXPECT_EQ(Walk(UNIFORM_MEDAL_CASE, 1, -1, 3), (std::vector<int>{0, 34, 33}));
  EXPECT_EQ(Walk(UNIFORM_MEDAL_CASE, 25, -1, 3), (std::vector<int>{24, 22, 20}));
  EXPECT_EQ(Walk(UNIFORM_AWARD_BOX, 5, 1, 7), (std::vector<int>{6, 8, 9, 11, 12, 13, 14}));
  EXPECT_EQ(Walk(UNIFORM_AWARD_BOX, 0, -1, 8), (std::vector<int>{14, 13, 12, 10, 9, 7, 6, 5}));
  uint8_t only[UNIFORM_HOTSPOT_COUNT] = {};
  only[7] = 1;
  EXPECT_EQ(Dos94Uniform_MoveFocus(UNIFORM_AWARD_BOX, only, 7, 1), 7) << "ends after one round";
  only[7] = 0;
  only[10] = 1;
  EXPECT_EQ(Dos94Uniform_MoveFocus(UNIFORM_AWARD_BOX, only, 3, 1), 3) << "10 is never reached forward";
  EXPECT_EQ(Dos94Uniform_MoveFocus(UNIFORM_AWARD_BOX, only, 3, -1), 10);
}

// Hovering: the nearest active slot within 19 (the lower on a tie);
// tooltips placed beside the pointer and kept on the screen; a rank the
// file cannot hold reads "?"; the exits of both screens.
TEST(DosUniformKeys, HoverTooltipsAndExits) {
  KsPilotRecord r = Record(2);
  uint8_t a[UNIFORM_HOTSPOT_COUNT];
  Uniform_Availability(UNIFORM_MEDAL_CASE, &r, a);
  EXPECT_EQ(Dos94Uniform_NearestSlot(UNIFORM_MEDAL_CASE, a, 245, 52), 28);
  EXPECT_EQ(Dos94Uniform_NearestSlot(UNIFORM_MEDAL_CASE, a, 245, 71), 28);
  EXPECT_EQ(Dos94Uniform_NearestSlot(UNIFORM_MEDAL_CASE, a, 245, 72), -1) << "20 away";
  EXPECT_EQ(Dos94Uniform_NearestSlot(UNIFORM_MEDAL_CASE, a, 180, 115), 21) << "a tie: the lower slot";
  const VarnelRect left = Dos94Uniform_TooltipRect(100, 50, 60, 1);
  EXPECT_EQ(left.left, 124);
  EXPECT_EQ(left.top, 46);
  const VarnelRect right = Dos94Uniform_TooltipRect(300, 190, 60, 3);
  EXPECT_EQ(right.right, 284);
  EXPECT_EQ(right.bottom, 180) << "moved up onto the screen";
  char lines[UNIFORM_TOOLTIP_LINES][DOS94_UNIFORM_TOOLTIP_LINE];
  ASSERT_EQ(Dos94Uniform_TooltipLines(UNIFORM_MEDAL_CASE, &r, 28, lines), 1);
  EXPECT_STREQ(lines[0], "Rank of Lieutenant");
  r.rank = 9;
  ASSERT_EQ(Dos94Uniform_TooltipLines(UNIFORM_MEDAL_CASE, &r, 28, lines), 1);
  EXPECT_STREQ(lines[0], "?");
  r.tour_operations_done[3] = 100;
  ASSERT_EQ(Dos94Uniform_TooltipLines(UNIFORM_AWARD_BOX, &r, 8, lines), 1);
  EXPECT_STREQ(lines[0], "60 Tour Four Ribbon(s)") << "3n / 5 without a cap";
  const int exits[][4] = {{125, 120, 135}, {126, 122, 136}, {130, 28, 137},
                          {135, 120, 125}, {136, 122, 126}, {137, 28, 130}};
  for (const auto& e : exits) {
    EXPECT_EQ(Dos94Uniform_ExitScene(e[0], 1), e[1]) << e[0];
    EXPECT_EQ(Dos94Uniform_ExitScene(e[0], 2), e[2]) << e[0];
  }
}

namespace {

class DosUniform : public DosFilmHost {
 protected:
  void SetUp() override {
    DosFilmHost::SetUp();
    PutMusicLibrary("unmusic.vrf", {"uniform"});
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    Dos94Uniform_ResetFocus();
    // The decorations by code: 1 the crescent, 12 the first medal, 15 the rank.
    VrfWriter uniform, box;
    AddCodedFilm(uniform, "uniform", 2, {{1, 0}, {12, 0}, {15, 0}});
    PutSceneLibrary("uniform.vrf", uniform);
    AddCodedFilm(box, "medals", 2, {{1, 0}, {6, 0}});
    PutSceneLibrary("box.vrf", box);
  }
  void TearDown() override {
    FreeShellMusic({"uniform"});
    g_RegisterShellPilot.name[0] = '\0';
    DosFilmHost::TearDown();
  }
  void PutPilot(uint8_t rank, uint8_t level, uint8_t medal) {
    std::vector<uint8_t> bytes = PilotFileOf(0, rank);
    bytes[17] = level;
    bytes[10] = medal;
    ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(bytes.begin(), bytes.end())));
  }
  void OpenScreen(int scene) {
    OpenDos(scene, scene < 135 ? Dos94_Uniform_Uniform : Dos94_AwardBox_AwardBox);
    ASSERT_EQ(g_dosEntryResult, 1);
    RunFrames(2);
  }
  static bool Shown(int code) {
    for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
      if (a->user1 == code && a->type == VARNEL_ACTOR_DELT) return !(a->start_time == 0 && a->stop_time == 0);
    return false;
  }
  int ClickAndLeave(int16_t x, int16_t y) {
    PointAt(x, y);
    host_.mouse_buttons = 1;
    RunFrames(2);
    host_.mouse_buttons = 0;
    RunToEnd(60);
    return varnel_task_depth() > depth_ ? -1 : xerror_Get_Varnel_Exit();
  }
};

// The pilot's file decides what shows: the crescent and the medal with
// them in the file, the rank insignia always; hovering the insignia names
// the rank; "Exit" leads back to the pilot selection.
TEST_F(DosUniform, ThePilotFileDecidesAndExitLeadsBack) {
  PutPilot(3, 1, 0);
  OpenScreen(125);
  EXPECT_TRUE(Shown(1));
  EXPECT_FALSE(Shown(12));
  EXPECT_TRUE(Shown(15));
  EXPECT_EQ(Active(UNIFORM_MEDAL_CASE, Dos94Uniform_Available()), (std::vector<int>{21, 22, 23, 24, 28, 29}));
  PointAt(247, 55);
  EXPECT_EQ(Dos94Uniform_Hovered(), 28);
  PointAt(290, 8);  // on "Exit": no tooltip
  EXPECT_EQ(Dos94Uniform_Hovered(), -1);
  EXPECT_EQ(ClickAndLeave(290, 8), 120);
}

// A rank byte outside the ranks shows no insignia and a "?"; without the
// expansion tours there is no "Medals Case" button; with them it leads to
// the award box.
TEST_F(DosUniform, ADamagedRankAndTheMedalsCaseButton) {
  PutPilot(9, 0, 1);
  OpenScreen(130);
  EXPECT_FALSE(Shown(15));
  EXPECT_TRUE(Shown(12));
  EXPECT_EQ(ClickAndLeave(220, 8), -1) << "no Medals Case button";
  CloseScene(130);
  g_availableTours[3] = 1;
  g_contentAvailabilityInitialized = 1;
  OpenScreen(130);
  EXPECT_EQ(ClickAndLeave(220, 8), 137);
}

// The arrow keys put the pointer on the next decoration there is; the award
// box of a pilot without its decorations shows no tooltip anywhere.
TEST_F(DosUniform, ArrowKeysAndAnEmptyAwardBox) {
  PutPilot(0, 0, 0);
  OpenScreen(126);
  // Slots 21 and 23 are never focused by keys.
  ExpectArrowSteps({{SHELL_KEY_RIGHT, 22, 195, 115, 196, 116, "the second ribbon"},
                    {SHELL_KEY_RIGHT, 24, 255, 115, 256, 116, "the last ribbon"},
                    {SHELL_KEY_RIGHT, 28, 245, 52, 246, 53, "the rank"},
                    {SHELL_KEY_RIGHT, 22, 195, 115, 196, 116, "round again"},
                    {SHELL_KEY_LEFT, 28, 245, 52, 246, 53, "back round"}},
                   [this] { RunFrames(1); });
  EXPECT_EQ(Dos94Uniform_Focus(UNIFORM_MEDAL_CASE), 28);
  EXPECT_EQ(ClickAndLeave(290, 8), 122);
  CloseScene(126);
  OpenScreen(136);
  EXPECT_FALSE(Shown(1));
  for (int s = 0; s < AWARD_BOX_HOTSPOT_COUNT; ++s) {
    PointAt(g_dos94AwardBoxHotspots[s].x, g_dos94AwardBoxHotspots[s].y);
    char lines[UNIFORM_TOOLTIP_LINES][DOS94_UNIFORM_TOOLTIP_LINE];
    const int16_t hovered = Dos94Uniform_Hovered();
    EXPECT_TRUE(hovered < 0 || Dos94Uniform_TooltipLines(UNIFORM_AWARD_BOX, Dos94Uniform_Record(), hovered, lines) == 0)
        << s;
  }
  EXPECT_EQ(ClickAndLeave(200, 190), 126) << "View Uniform";
}

}  // namespace
