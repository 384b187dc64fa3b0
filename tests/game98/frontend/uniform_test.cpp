#include "game98/frontend/uniform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

KsPilotRecord Zero() {
  KsPilotRecord r;
  std::memset(&r, 0, sizeof r);
  return r;
}

std::vector<int> Available(UniformScreen screen, const KsPilotRecord& r) {
  uint8_t a[UNIFORM_HOTSPOT_COUNT];
  Uniform_Availability(screen, &r, a);
  std::vector<int> on;
  for (int h = 0; h < (screen == UNIFORM_MEDAL_CASE ? UNIFORM_HOTSPOT_COUNT : AWARD_BOX_HOTSPOT_COUNT); ++h)
    if (a[h]) on.push_back(h);
  return on;
}

std::vector<std::string> Tooltip(UniformScreen screen, const KsPilotRecord& r, int hotspot) {
  char lines[UNIFORM_TOOLTIP_LINES][48];
  int n = Uniform_TooltipLines(screen, &r, hotspot, lines);
  return std::vector<std::string>(lines, lines + n);
}

}  // namespace

// A pilot file with no awards shows only the rank insignia; medals, ribbons
// and patches show as the record holds them.
TEST(MedalCase, DecorationsFollowThePilotFile) {
  KsPilotRecord r = Zero();
  EXPECT_EQ(Available(UNIFORM_MEDAL_CASE, r), (std::vector<int>{21, 22, 23, 24, 28}));
  for (int code = 1; code <= 15; ++code) {
    UniformDecoration d = Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, code);
    EXPECT_EQ(d.shown, code == 15 || (code >= 6 && code <= 8)) << code;
  }
  EXPECT_EQ(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 15).frame, 1);
  int16_t frames[12];
  EXPECT_EQ(Uniform_PatchFrames(UNIFORM_MEDAL_CASE, &r, 6, frames), 0);

  r.score_medals = 3;
  UniformDecoration upgrades = Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 2);
  EXPECT_TRUE(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 1).shown);
  EXPECT_TRUE(upgrades.shown);
  EXPECT_EQ(upgrades.frame, 2);
  EXPECT_EQ(Available(UNIFORM_MEDAL_CASE, r), (std::vector<int>{21, 22, 23, 24, 28, 29, 30, 31, 35}));

  const struct {
    uint8_t rank;
    int16_t frame;
  } ranks[] = {{0, 1}, {3, 4}, {4, 6}, {5, 7}};
  for (const auto& k : ranks) {
    r.rank = k.rank;
    EXPECT_EQ(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 15).frame, k.frame) << +k.rank;
  }
  r.tour_operations_done[0] = 15;
  r.tour_operations_done[2] = 255;  // not a count a tour reaches
  EXPECT_EQ(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 9).frame, 11) << "12 ribbons at most";
  EXPECT_FALSE(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 11).shown);
  r.course_level[1] = 8;  // the Kestra course
  EXPECT_TRUE(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 5).shown);
  r.combat_completed[2][0] = r.combat_completed[2][5] = 1;  // Teslin patches
  EXPECT_EQ(Uniform_PatchFrames(UNIFORM_MEDAL_CASE, &r, 6, frames), 2);
  EXPECT_EQ(frames[0], 5);
  EXPECT_EQ(frames[1], 0);
  std::vector<int> on = Available(UNIFORM_MEDAL_CASE, r);
  EXPECT_NE(std::find(on.begin(), on.end(), 2), on.end());
  EXPECT_NE(std::find(on.begin(), on.end(), 3), on.end());
  EXPECT_NE(std::find(on.begin(), on.end(), 8), on.end());
}

TEST(AwardBox, DecorationsFollowThePilotFile) {
  KsPilotRecord r = Zero();
  EXPECT_EQ(Available(UNIFORM_AWARD_BOX, r), (std::vector<int>{7, 8, 9, 10, 11}));
  r.tour_operations_done[3] = 15;
  UniformDecoration ribbons = Uniform_Decoration(UNIFORM_AWARD_BOX, &r, 3);
  EXPECT_TRUE(ribbons.shown);
  EXPECT_EQ(ribbons.frame, 12 * 3 - 29 + 9);
  int16_t frames[12];
  EXPECT_EQ(Uniform_PatchFrames(UNIFORM_AWARD_BOX, &r, 3, frames), 9) << "a count of 15 shows 9 ribbons";
  r.tour_operations_done[4] = 1;
  EXPECT_EQ(Uniform_PatchFrames(UNIFORM_AWARD_BOX, &r, 4, frames), 0);
  r.combat_completed[3][1] = 1;
  EXPECT_EQ(Uniform_PatchFrames(UNIFORM_AWARD_BOX, &r, 2, frames), 1);
  EXPECT_EQ(frames[0], 2);
  r.tour_completed[5] = 1;
  EXPECT_TRUE(Uniform_Decoration(UNIFORM_AWARD_BOX, &r, 8).shown);
  EXPECT_EQ(Available(UNIFORM_AWARD_BOX, r), (std::vector<int>{2, 7, 8, 9, 10, 11, 14}));
}

TEST(MedalCase, HoverAndTooltips) {
  KsPilotRecord r = Zero();
  r.score_medals = 6;
  r.tour_operations_done[0] = 15;
  r.tour_operations_done[2] = 4;
  r.rank = 2;
  uint8_t a[UNIFORM_HOTSPOT_COUNT];
  Uniform_Availability(UNIFORM_MEDAL_CASE, &r, a);
  const struct {
    int16_t x, y;
    int hotspot;
  } hovers[] = {{490, 125, 28}, {500, 140, 28}, {490, 170, -1}, {38, 168, 30} /* as near to 34: the lower index */, {330, 276, 21}, {600, 20, -1}};
  for (const auto& h : hovers) EXPECT_EQ(Uniform_NearestHotspot(UNIFORM_MEDAL_CASE, a, h.x, h.y), h.hotspot) << h.x;

  EXPECT_EQ(Tooltip(UNIFORM_MEDAL_CASE, r, 28), (std::vector<std::string>{"Rank of Lieutenant"}));
  EXPECT_EQ(Tooltip(UNIFORM_MEDAL_CASE, r, 10), (std::vector<std::string>{"Kestra Battle Patch", "Mission 2"}));
  EXPECT_EQ(Tooltip(UNIFORM_MEDAL_CASE, r, 22),
            (std::vector<std::string>{"12 Tour One Ribbon(s)", "4 Tour Three Ribbon(s)"}));
  EXPECT_EQ(Tooltip(UNIFORM_MEDAL_CASE, r, 35), (std::vector<std::string>{"Silver Claws"}));
  EXPECT_EQ(Tooltip(UNIFORM_MEDAL_CASE, Zero(), 21), std::vector<std::string>{}) << "no ribbons: nothing";
  r.tour_operations_done[4] = 15;
  EXPECT_EQ(Tooltip(UNIFORM_AWARD_BOX, r, 9), (std::vector<std::string>{"9 Tour Five Ribbon(s)"}));
  EXPECT_EQ(Tooltip(UNIFORM_AWARD_BOX, r, 3), (std::vector<std::string>{"Dorvan Battle Patch", "Mission 3"}));
}

// The box sits right of the pointer on the left half and left of it on the
// right half, and is moved back inside the screen.
TEST(MedalCase, TheTooltipBoxStaysOnTheScreen) {
  const struct {
    int16_t x, y, width;
    int count;
    int16_t left, top, right, bottom;
  } cases[] = {
      {100, 200, 80, 1, 148, 196, 228, 204}, {400, 200, 80, 2, 288, 192, 368, 200},
      {100, 200, 80, 3, 148, 188, 228, 196}, {300, 200, 600, 1, 32, 196, 632, 204},
      {330, 200, 400, 1, 4, 196, 404, 204},  {100, 2, 80, 1, 148, 4, 228, 12},
      {100, 470, 80, 1, 148, 452, 228, 460},
  };
  for (const auto& c : cases) {
    VarnelRect box = Uniform_TooltipBox(c.x, c.y, c.width, c.count);
    EXPECT_EQ(box.left, c.left) << c.x << "," << c.y;
    EXPECT_EQ(box.top, c.top) << c.x << "," << c.y;
    EXPECT_EQ(box.right, c.right) << c.x << "," << c.y;
    EXPECT_EQ(box.bottom, c.bottom) << c.x << "," << c.y;
  }
}

TEST(MedalCase, FocusStepsOverThePassedIndicesAndExitsLeadBack) {
  uint8_t box[AWARD_BOX_HOTSPOT_COUNT] = {};
  for (int h = 0; h < AWARD_BOX_HOTSPOT_COUNT; ++h) box[h] = 1;
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_AWARD_BOX, box, 6, 1), 8);
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_AWARD_BOX, box, 9, -1), 7);
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_AWARD_BOX, box, 14, 1), 0);
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_AWARD_BOX, box, 0, -1), 14);
  uint8_t one[AWARD_BOX_HOTSPOT_COUNT] = {};
  one[3] = 1;
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_AWARD_BOX, one, 3, 1), 3) << "nothing else: the focus stays";

  uint8_t medals[UNIFORM_HOTSPOT_COUNT] = {};
  medals[20] = medals[22] = medals[24] = medals[28] = 1;
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_MEDAL_CASE, medals, 20, 1), 22);
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_MEDAL_CASE, medals, 22, 1), 24);
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_MEDAL_CASE, medals, 28, 1), 20);

  const int exits[][3] = {{125, 1, 111}, {126, 1, 112}, {130, 1, 28}, {135, 1, 111}, {137, 1, 28},
                          {125, 2, 135}, {137, 2, 130}, {136, 2, 126}, {30, 1, -1},   {125, 0, -1}};
  for (const auto& e : exits) EXPECT_EQ(Uniform_ExitScene(e[0], e[1]), e[2]) << e[0] << " " << e[1];
}
