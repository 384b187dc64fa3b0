/*
 * Checks the training room's monitor on two levels. The timeline tests call the plain functions
 * that turn a presentation frame or a counter into an item, a skip target, score rows or panel
 * rectangles. The fixture tests open the room and run it frame by frame, reading actor visibility,
 * the user1 and user2 counters and canvas pixels. They steer by writing
 * g_trainingPresentationFrame, a global the running room also advances, so the room is opened
 * first, then the frame is set close to the item wanted and stepped into it.
 */
#include "dos94/frontend/dos94_trainmon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dos94/frontend/dos94_train.h"
#include "dos_training_fixture.h"
#include "game98/frontend/train.h"
#include "varnel/xactor.h"
#include "varnel/xinpattr.h"
#include "varnel/xrect.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class DosTrainingMonitor : public DosTrainingHost {
 protected:
  // Runs view frames until the presentation frame reaches `frame`.
  void RunTo(int32_t frame) {
    // Stops only on an exact match, so a target behind the current frame is reached by going round
    // the loop. The bound of 1000 leaves room for one full round of 948 frames at a step a frame,
    // and ends the wait if the target never comes.
    for (int i = 0; i < 1000 && g_trainingPresentationFrame != frame; ++i) RunFrames(1);
    // A fatal assertion leaves only this helper; the calling test carries on after a failure here.
    ASSERT_EQ(g_trainingPresentationFrame, frame);
  }
  // Pixels of a colour in (left, top)-(right, bottom) of the canvas.
  static int Count(uint8_t colour, int left, int top, int right, int bottom) {
    int n = 0;
    // The right and bottom edges are exclusive, so 74 to 246 covers 172 columns.
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += CanvasPixel(x, y) == colour;
    return n;
  }
};

// Fills the global table from the top with names alone. Clearing it first leaves the scores and
// levels at zero and the entries after the last name empty, which the row layout skips. The caller
// must not pass more names than the table has entries.
void PutScores(std::initializer_list<const char*> names) {
  std::memset(g_trainingHighScores, 0, sizeof g_trainingHighScores);
  int k = 0;
  for (const char* name : names) std::snprintf(g_trainingHighScores[k++].name, HIGH_SCORE_NAME_SIZE, "%s", name);
}

}  // namespace

// The frames sit on the edges of the items. A skip leads to the last frame of the current item,
// and from a gap to the end of the item that follows: 144 shows nothing yet already skips to 287,
// the end of the scores. Frame 947 has nothing after it and maps to itself.
TEST(DosTrainingTimeline, ItemsAndSkipsByPresentationFrame) {
  const struct {
    int32_t frame;
    int item;
    int32_t skip;
  } cases[] = {{0, DOS94_TRAIN_ITEM_NONE, 143},       {4, DOS94_TRAIN_ITEM_MISSION, 143},
               {143, DOS94_TRAIN_ITEM_MISSION, 143},  {144, DOS94_TRAIN_ITEM_NONE, 287},
               {148, DOS94_TRAIN_ITEM_SCORES, 287},   {292, DOS94_TRAIN_ITEM_TESLIN, 448},
               {300, DOS94_TRAIN_ITEM_TESLIN, 448},   {449, DOS94_TRAIN_ITEM_NONE, 628},
               {453, DOS94_TRAIN_ITEM_KESTRA, 628},   {633, DOS94_TRAIN_ITEM_PALISK, 802},
               {802, DOS94_TRAIN_ITEM_PALISK, 802},   {807, DOS94_TRAIN_ITEM_WELCOME, 946},
               {946, DOS94_TRAIN_ITEM_WELCOME, 946},  {947, DOS94_TRAIN_ITEM_NONE, 947}};
  for (const auto& c : cases) {
    EXPECT_EQ(Dos94TrainMonitor_Item(c.frame), c.item) << c.frame;
    EXPECT_EQ(Dos94TrainMonitor_SkipTarget(c.frame), c.skip) << c.frame;
  }
}

// Rows appear 12 counts apart while the list rises from 90 rows below the
// top to 6; a row without a name is left out and its place kept.
TEST(DosTrainingTimeline, HighScoreRowsAppearTwelveFramesApart) {
  PutScores({"ONE", "TWO", "", "FOUR"});
  Dos94TrainScoreRow rows[8];
  EXPECT_EQ(Dos94TrainMonitor_ScoreRows(-1, rows), 0);
  ASSERT_EQ(Dos94TrainMonitor_ScoreRows(0, rows), 1);
  EXPECT_EQ(rows[0].line_y, 90);
  EXPECT_EQ(rows[0].name_y, 88);
  EXPECT_EQ(rows[0].colour, 16);
  EXPECT_EQ(Dos94TrainMonitor_ScoreRows(11, rows), 1);
  // Each row enters at height 90: the list top has risen to 90 - 12 = 78, and the second row lies
  // 12 below it. Its own count starts at 0 here, while the first row's colour has moved from 16 to
  // 16 + 12 = 28.
  ASSERT_EQ(Dos94TrainMonitor_ScoreRows(12, rows), 2);
  EXPECT_EQ(rows[1].entry, 1);
  EXPECT_EQ(rows[1].line_y, 78 + 12);
  EXPECT_EQ(rows[1].shown, 0);
  EXPECT_EQ(rows[0].colour, 28);
  ASSERT_EQ(Dos94TrainMonitor_ScoreRows(36, rows), 3) << "the empty third is skipped";
  EXPECT_EQ(rows[2].entry, 3);
  EXPECT_EQ(rows[2].line_y, 54 + 36);
  // By count 100 both limits hold: the rise ends at 6 and the colour at 47. The fourth entry stays
  // 36 below the top, since its place comes from its table index and not from its position among
  // the rows returned.
  ASSERT_EQ(Dos94TrainMonitor_ScoreRows(100, rows), 3);
  EXPECT_EQ(rows[0].line_y, 6);
  EXPECT_EQ(rows[0].colour, 47);
  EXPECT_EQ(rows[2].line_y, 6 + 36);
  // The table is global, so the made-up names are removed before other tests run.
  std::memset(g_trainingHighScores, 0, sizeof g_trainingHighScores);
}

// The first argument is the panel's state, as in the actor's user1, and the second its user2
// count. The right strip starts at 246 less the slide and the bottom strip at 127 less half of it:
// a slide of 18 gives 228 and 118. State 2 uses the full 54 whatever the count, giving 192 and
// 100. State 3 counts the way out, so 18 leaves 36, giving 210 and 109.
TEST(DosTrainingTimeline, PanelStripsSlideToTheirPlace) {
  VarnelRect right, bottom;
  EXPECT_EQ(Dos94TrainMonitor_PanelStrips(0, 0, &right, &bottom), 0);
  EXPECT_EQ(Dos94TrainMonitor_PanelStrips(4, 0, &right, &bottom), 0);
  ASSERT_EQ(Dos94TrainMonitor_PanelStrips(1, 18, &right, &bottom), 1);
  EXPECT_EQ(right.left, 228);
  EXPECT_EQ(right.top, 19);
  EXPECT_EQ(bottom.top, 118);
  EXPECT_EQ(bottom.left, 74);
  EXPECT_EQ(bottom.right, 246);
  EXPECT_EQ(bottom.bottom, 127);
  Dos94TrainMonitor_PanelStrips(2, 40, &right, &bottom);
  EXPECT_EQ(right.left, 192);
  EXPECT_EQ(bottom.top, 100);
  Dos94TrainMonitor_PanelStrips(3, 18, &right, &bottom);
  EXPECT_EQ(right.left, 210);
  EXPECT_EQ(bottom.top, 109);
}

// The presentation steps once a frame near the film's end and starts again
// after frame 947; the monitor slides down into place and its press is
// taken once the film has played.
TEST_F(DosTrainingMonitor, ThePresentationLoopsAndTheMonitorSlidesIn) {
  // Opened directly and not run on, so that the monitor can be seen still hidden before it slides
  // in.
  OpenDos(45, Dos94_Train);
  ASSERT_EQ(g_dosEntryResult, 1);
  const Dos94TrainRoom* room = Dos94Train_Room();
  EXPECT_FALSE(xinpattr_Is_Input_Visible(room->monitor));
  RunFrames(40);
  VarnelRect frame;
  xview_Get_View_Frame(1, &frame);
  EXPECT_EQ(frame.top, 22);
  EXPECT_EQ(frame.bottom, 127);
  EXPECT_EQ(frame.left, 74);
  EXPECT_TRUE(xinpattr_Is_Input_Visible(room->monitor));
  g_trainingPresentationFrame = 945;
  RunFrames(1);
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    RunFrames(1);
    seen.push_back(g_trainingPresentationFrame);
  }
  // The modulo carries the check across the wrap, where 947 is followed by 0.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ((seen[i - 1] + 1) % DOS94_TRAIN_LOOP, seen[i]);
  EXPECT_NE(std::find(seen.begin(), seen.end(), 947), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), 0), seen.end());
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 947);
}

// The texts show in their items with a count a frame and go outside them;
// the stars scroll 4 pixels a frame and jump back without a gap.
TEST_F(DosTrainingMonitor, TextsShowInTheirItemsAndTheStarsScroll) {
  OpenRoom(1);
  Dos94TrainMonitor* monitor = Dos94TrainMonitor_State();
  ASSERT_NE(monitor->mission, nullptr);
  RunTo(10);
  EXPECT_TRUE(xactor_Is_Actor_Visible(monitor->mission));
  const int16_t count = monitor->mission->user2;
  RunFrames(3);
  EXPECT_EQ(monitor->mission->user2, count + 3);
  RunTo(50);  // the monitor has come to rest
  EXPECT_GT(Count(15, 74, 26, 246, 38), 0) << "the heading";
  EXPECT_GT(Count(62, 74, 52, 246, 60), 0) << "the description's first line, typed";
  // Lands between 144, where no item shows, and 148, where the scores do, so the list is entered
  // at its start and its count is still at most 3 at frame 150.
  g_trainingPresentationFrame = 146;
  RunTo(150);
  EXPECT_FALSE(xactor_Is_Actor_Visible(monitor->mission));
  EXPECT_TRUE(xactor_Is_Actor_Visible(monitor->scores));
  EXPECT_LE(monitor->scores->user2, 3);
  RunFrames(40);
  Dos94TrainScoreRow rows[8];
  // The count is now between 40 and 43, past the fourth row's start at 36 and short of a fifth at
  // 48.
  EXPECT_EQ(Dos94TrainMonitor_ScoreRows(monitor->scores->user2, rows), 4) << "the built-in names, 12 frames apart";
  g_trainingPresentationFrame = 805;
  RunTo(809);
  EXPECT_FALSE(xactor_Is_Actor_Visible(monitor->scores));
  EXPECT_TRUE(xactor_Is_Actor_Visible(monitor->welcome));
  VarnelActor* stars = monitor->stars[0];
  ASSERT_NE(stars, nullptr);
  EXPECT_TRUE(xactor_Is_Actor_Visible(stars));
  // The two star fields are kept 320 apart. From 308 the first reaches 320 after three steps of 4
  // and jumps to -320, while the second arrives at 0, so the pair still covers the screen.
  xactor_Set_Actor_Pos(stars, 308, 0, 0, 0);
  xactor_Set_Actor_Pos(monitor->stars[1], 308 - 320, 0, 0, 0);
  std::vector<int16_t> xs;
  for (int i = 0; i < 4; ++i) {
    RunFrames(1);
    xs.push_back(stars->x);
    EXPECT_EQ(monitor->stars[1]->x, (int16_t)(stars->x < 0 ? stars->x + 320 : stars->x - 320));
  }
  EXPECT_NE(std::find(xs.begin(), xs.end(), -320), xs.end());
}

// The Teslin's panel slides in over 6 steps of 9 while the craft moves
// aside and shrinks, shows its texts for 85 frames, slides out over 6 steps
// and the craft returns to its place and size.
TEST_F(DosTrainingMonitor, TheCraftDataPanelSlidesInTypesAndSlidesOut) {
  OpenRoom(1);
  Dos94TrainMonitor* monitor = Dos94TrainMonitor_State();
  VarnelActor* panel = monitor->ship_info;
  VarnelActor* teslin = monitor->crafts[0];
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(teslin, nullptr);
  g_trainingPresentationFrame = 290;
  RunTo(300);
  EXPECT_TRUE(xactor_Is_Actor_Visible(teslin));
  EXPECT_EQ(teslin->state_speed, 1) << "animating";
  RunTo(327);
  std::vector<int16_t> slide_in, slide_out;
  int text_frames = 0, smallest = 256;
  int16_t leftmost = teslin->x;
  // The panel's user1 runs through 1 sliding in, 2 showing texts, 3 sliding out and 4 done. The
  // expected 7 + 85 + 7 = 99 frames fit within the limit of 120, which ends the loop if state 4
  // never comes.
  for (int i = 0; i < 120 && panel->user1 != 4; ++i) {
    if (panel->user1 == 1) slide_in.push_back(panel->user2);
    if (panel->user1 == 2) ++text_frames;
    if (panel->user1 == 2 && panel->user2 == 60) {
      EXPECT_EQ(CanvasPixel(244, 125), 48) << "the panel";
      EXPECT_GT(Count(62, 78, 102, 160, 108), 0) << "the speed line, typed whole";
      EXPECT_GT(Count(62, 202, 59, 240, 65), 0) << "the title";
      EXPECT_GT(Count(9, 206, 27, 212, 33), 0) << "the concord logo at rest";
    }
    if (panel->user1 == 3) slide_out.push_back(panel->user2);
    smallest = std::min<int>(smallest, teslin->scale_x);
    leftmost = std::min(leftmost, teslin->x);
    RunFrames(1);
  }
  EXPECT_EQ(slide_in, (std::vector<int16_t>{0, 9, 18, 27, 36, 45, 54}));
  // On the way out user2 counts up from 0 again instead of down from 54, so both lists are the
  // same.
  EXPECT_EQ(slide_out, slide_in);
  EXPECT_EQ(text_frames, 85);
  // Six steps take 20 off the scale and 3 off the position each, down to 136 and -17.
  EXPECT_EQ(smallest, 256 - 6 * 20);
  EXPECT_EQ(leftmost, 1 - 6 * 3);
  EXPECT_EQ(teslin->scale_x, 256);
  EXPECT_EQ(teslin->x, 1);
  RunTo(427);
  RunFrames(1);
  EXPECT_EQ(panel->user1, 0) << "hidden at the end frame";
  EXPECT_EQ(teslin->state_speed, 1) << "animating again";
  RunTo(450);
  EXPECT_FALSE(xactor_Is_Actor_Visible(teslin));
}

// A press on the monitor skips to the end of the item: at frame 300 the
// Teslin's presentation ends and the Kestra's comes next.
TEST_F(DosTrainingMonitor, APressOnTheMonitorSkipsToTheNextItem) {
  OpenRoom(25);
  Dos94TrainMonitor* monitor = Dos94TrainMonitor_State();
  g_trainingPresentationFrame = 298;
  RunTo(300);
  PointAt(160, 60);
  // Set again after pointing, so the press starts from frame 300 even if moving the pointer has
  // run frames.
  g_trainingPresentationFrame = 300;
  host_.mouse_buttons = 1;
  RunFrames(2);
  host_.mouse_buttons = 0;
  // The skip target for frame 300 is 448. The range allows for the two frames run with the button
  // held, and ends before 453, where the Kestra's item is on.
  EXPECT_GE(g_trainingPresentationFrame, 448);
  EXPECT_LT(g_trainingPresentationFrame, 452);
  RunTo(455);
  EXPECT_FALSE(xactor_Is_Actor_Visible(monitor->crafts[0]));
  EXPECT_TRUE(xactor_Is_Actor_Visible(monitor->crafts[1]));
}
