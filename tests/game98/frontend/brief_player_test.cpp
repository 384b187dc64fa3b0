/*
 * Runs page scripts through the player and checks the runtime after chosen ticks. A script is a
 * flat list of words, each command being a tick, an opcode and its arguments. Rewinding runs the
 * commands of tick 0, a step runs those due at the current tick and moves on, and Advance adds map
 * easing and the ageing of counters. All of this state lives in one BriefRuntime, which has to be
 * zeroed, initialised, decoded into and given a layout, in that order, before a page is played.
 * The in-flight player has its own calls, obeys text commands only and does not double the layout.
 */
#include "game98/frontend/brief_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/briefing_file.h"

namespace {

using vantis_test::BriefingFileSpec;
using vantis_test::BriefingIcon;
using vantis_test::BriefingPage;
using vantis_test::BriefingScript;

// A runtime holding the default briefing, then the file when one is given.
std::unique_ptr<BriefRuntime> Runtime(const BriefingFileSpec* spec = nullptr) {
  std::unique_ptr<BriefRuntime> r(new BriefRuntime);
  std::memset(r.get(), 0, sizeof *r);
  BriefPlayer_InitRuntime(r.get());
  if (spec) {
    std::vector<uint8_t> bytes = spec->Bytes();
    char message[120];
    // This has to be EXPECT: a fatal ASSERT returns without a value and will not compile in a
    // function that returns one.
    EXPECT_EQ(BriefFile_Decode(bytes.data(), bytes.size(), r.get(), nullptr, message, sizeof message), 1) << message;
    // Initialising has already laid out the default briefing, so the areas must be computed again
    // from the layout of the file's first page.
    BriefPlayer_ApplyLayout(r.get(), r->pageLayout[0]);
  }
  return r;
}

// The two icons make index 1 valid and index 2 the first one out of range, which the highlight
// tests rely on.
BriefingFileSpec OnePage(std::vector<int16_t> words, int16_t duration = 200) {
  BriefingFileSpec spec;
  spec.pages[0].words = std::move(words);
  spec.pages[0].duration = duration;
  spec.icons.resize(2);
  return spec;
}

TEST(BriefPlayer, DefaultBriefingShowsOnlyTheMap) {
  auto r = Runtime();
  EXPECT_EQ(r->playing, 1);
  EXPECT_EQ(r->pageCount, 1);
  EXPECT_EQ(r->zoomX, 20);
  EXPECT_EQ(r->targetZoomY, 20);
  EXPECT_EQ(r->mapAreaShown, 1);
  for (int a = 0; a < 4; ++a) EXPECT_EQ(r->textAreaShown[a], 0) << a;
  // Slots and areas are separate: slot 0 holds text 1 although no text area is shown.
  EXPECT_EQ(r->textSlotShown[0], 1);
  EXPECT_EQ(r->textSlotText[0], 1);
  // Text area 0 is empty and 0 high: made 40 high, the map below it.
  EXPECT_EQ(r->textArea[0].bottom, 40);
  EXPECT_EQ(r->mapArea.top, 41);
  EXPECT_EQ(r->mapArea.bottom, 41 + 660);
  EXPECT_EQ(r->mapArea.right, 840);
}

TEST(BriefPlayer, CommandsRunAtTheirTickAndTheFirstTextOfAnAreaStays) {
  auto spec = OnePage(BriefingScript({{0, 11, 4}, {3, 12, 6}, {3, 12, 7}, {5, 10}, {6, 12, 8}}));
  auto r = Runtime(&spec);
  // The rewind has already run tick 0, so the page is left at tick 1 and the first step below
  // handles tick 1, not tick 0.
  BriefStepResult step = BriefPlayer_RewindPage(r.get(), 0);
  EXPECT_EQ(step.textChanged, 1);
  EXPECT_EQ(step.narrationPage, -1);  // area 0 has no narration
  EXPECT_EQ(r->textSlotText[0], 4);
  EXPECT_EQ(r->pageTick[0], 1);
  BriefPlayer_StepPage(r.get(), 0, 0);  // tick 1
  step = BriefPlayer_StepPage(r.get(), 0, 0);  // tick 2
  EXPECT_EQ(step.textChanged, 0);
  EXPECT_EQ(r->textSlotShown[1], 0);
  step = BriefPlayer_StepPage(r.get(), 0, 0);  // tick 3: two texts for area 1
  // Both commands of tick 3 aim at area 1. The slot is free for text 6, which then blocks text 7,
  // and the narration follows the text that was kept.
  EXPECT_EQ(r->textSlotText[1], 6);
  EXPECT_EQ(step.narrationPage, 6);
  BriefPlayer_StepPage(r.get(), 0, 0);
  BriefPlayer_StepPage(r.get(), 0, 0);  // tick 5 clears
  EXPECT_EQ(r->textCleared, 1);
  EXPECT_EQ(r->textSlotShown[0] + r->textSlotShown[1], 0);
  BriefPlayer_StepPage(r.get(), 0, 0);  // tick 6
  EXPECT_EQ(r->textCleared, 0);         // the last-step flags last one step
  // The clear at tick 5 freed the slot, so text 8 can take the place that text 6 held.
  EXPECT_EQ(r->textSlotText[1], 8);
}

// The duration of 200 is an exclusive end: the command at tick 199 runs, while the one at 200 is
// never reached because the tick has gone back to 0. The 450 frames cover the page more than
// twice.
TEST(BriefPlayer, PageLoopsAtItsDurationAndNeverRunsACommandThere) {
  auto spec = OnePage(BriefingScript({{0, 21}, {199, 22, 0}, {200, 23, 1}}));
  auto r = Runtime(&spec);
  BriefPlayer_RewindPage(r.get(), 0);
  bool slot1 = false, slot0 = false;
  for (int frame = 1; frame <= 450; ++frame) {
    BriefPlayer_Advance(r.get(), frame);
    // The flags are gathered over the frames, since the state after the last one would not show a
    // highlight that came and went in an earlier pass.
    slot0 = slot0 || r->highlightActive[0];
    slot1 = slot1 || r->highlightActive[1];
  }
  EXPECT_TRUE(slot0);
  EXPECT_FALSE(slot1);
  r->playing = 0;
  const int16_t tick = r->pageTick[0];
  // A paused page must not move even though the frame number is new.
  BriefPlayer_Advance(r.get(), 451);
  EXPECT_EQ(r->pageTick[0], tick);
}

TEST(BriefPlayer, MoveMapJumpsAtTickZeroOrWhenSeekingAndEasesOtherwise) {
  auto spec = OnePage(BriefingScript({{0, 15, 512, -512}, {2, 15, 4000, 0}}));
  auto r = Runtime(&spec);
  BriefPlayer_RewindPage(r.get(), 0);
  EXPECT_EQ(r->centreX, 512);
  EXPECT_EQ(r->centreY, -512);
  EXPECT_EQ(r->mapMoved, 1);
  BriefPlayer_Advance(r.get(), 1);  // tick 1: nothing; easing is already there
  BriefPlayer_Advance(r.get(), 2);  // tick 2: the move eases
  // Outside seeking, the command sets the target alone and the centre follows: 512 + 68 = 580
  // after this frame.
  EXPECT_EQ(r->targetCentreX, 4000);
  // Zoom 16: q = 17; the distance 3488 / 17 > 15, so four steps of q.
  EXPECT_EQ(r->centreX, 512 + 4 * 17);
  BriefPlayer_Advance(r.get(), 3);
  BriefPlayer_Advance(r.get(), 4);
  // Selecting the page again replays its commands up to the current tick. The move at tick 2 is
  // replayed too, and this time it sets the centre straight to 4000.
  BriefPlayer_SelectPage(r.get(), 0);  // rebuilt in seeking mode: jumps
  EXPECT_EQ(r->centreX, 4000);
}

// The step shrinks near the target: 84 is 16 short and still moves by 8, but 92 is 8 short and
// moves by 2. It also depends on the current zoom, as the last case shows: at 5 the step is 1
// although 35 remain.
TEST(BriefPlayer, ZoomEasesInNineStepsOfEightThenFourOfTwo) {
  auto r = Runtime();
  r->zoomX = r->zoomY = 20;
  r->targetZoomX = r->targetZoomY = 100;
  std::vector<int> seen;
  // The limit of 40 entries makes an easing that never arrives fail the comparison instead of
  // hanging.
  while (r->zoomX != 100 && seen.size() < 40) {
    BriefPlayer_MoveDisplayMap(r.get());
    seen.push_back(r->zoomX);
  }
  EXPECT_EQ(seen, (std::vector<int>{28, 36, 44, 52, 60, 68, 76, 84, 92, 94, 96, 98, 100}));
  r->zoomX = r->zoomY = 5;
  r->targetZoomX = r->targetZoomY = 40;
  BriefPlayer_MoveDisplayMap(r.get());
  EXPECT_EQ(r->zoomX, 6);
}

TEST(BriefPlayer, ZoomZeroIsTakenAsOne) {
  auto spec = OnePage(BriefingScript({{0, 16, 0, 0}}));
  auto r = Runtime(&spec);
  BriefPlayer_RewindPage(r.get(), 0);
  EXPECT_EQ(r->zoomX, 1);
  EXPECT_EQ(r->targetZoomY, 1);
  r->targetCentreX = 1000;
  BriefPlayer_MoveDisplayMap(r.get());  // divides by the zoom
  EXPECT_GT(r->centreX, 0);
}

// These word lists are passed without BriefingScript, so they lack the closing pair and the word
// count is the only thing that ends them. In the last case opcode 15 wants two arguments and finds
// one.
TEST(BriefPlayer, APageStopsAtItsWordCount) {
  struct Case {
    const char* what;
    std::vector<int16_t> words;
  } cases[] = {
      {"no words", {}},
      {"no closing command", {0, 11, 2, 1, 12, 3}},
      {"arguments cut off", {0, 11, 2, 1, 15, 7}},
  };
  for (const Case& c : cases) {
    auto spec = OnePage(c.words, 50);
    auto r = Runtime(&spec);
    BriefPlayer_RewindPage(r.get(), 0);
    // With a duration of 50, 119 frames also take the page through its loop more than once.
    for (int frame = 1; frame < 120; ++frame) BriefPlayer_Advance(r.get(), frame);
    EXPECT_LE(r->pagePosition[0], r->pageWordCount[0]) << c.what;
    BriefPlayer_SeekPageSection(r.get(), 0);  // terminates
    EXPECT_LE(r->pagePosition[0], r->pageWordCount[0]) << c.what;
  }
}

// Texts and strings have 32 entries and the file has two icons, so 32, 2 and -1 are each just
// outside. The commands must leave their slots unused rather than read past an array.
TEST(BriefPlayer, OutOfRangeIndexesAreIgnored) {
  auto spec = OnePage(BriefingScript({{0, 11, 32}, {0, 12, -1}, {0, 22, 2}, {0, 23, -1}, {0, 27, 32, 0, 0}}));
  auto r = Runtime(&spec);
  BriefPlayer_RewindPage(r.get(), 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r->textSlotShown[k], 0) << k;
    EXPECT_EQ(r->highlightActive[k], 0) << k;
    EXPECT_EQ(r->labelActive[k], 0) << k;
  }
}

TEST(BriefPlayer, HighlightAndLabelCountersStartAtZeroLiveAnd64Seeking) {
  auto spec = OnePage(BriefingScript({{0, 22, 1}, {1, 27, 0, 5, 6}, {1, 32, 1, 2, 3}}));
  auto r = Runtime(&spec);
  BriefPlayer_RewindPage(r.get(), 0);
  EXPECT_EQ(r->highlightIcon[0], 1);
  // The rewind runs in seeking mode, which starts a highlight at 64, past its opening animation,
  // so that a page reached by a jump looks settled.
  EXPECT_EQ(r->highlightCounter[0], 64);
  BriefPlayer_Advance(r.get(), 1);  // live: the label starts at 0, then ages
  EXPECT_EQ(r->labelCounter[0], 1);
  EXPECT_EQ(r->labelX[0], 5);
  EXPECT_EQ(r->labelY[0], 6);
  EXPECT_EQ(r->highlightCounter[0], 65);
  EXPECT_EQ(r->markerActive, 1);
  EXPECT_EQ(r->markerW, 3);
  // The label and the highlight were aged by this frame, but the marker's counter stays at 0.
  EXPECT_EQ(r->markerCounter, 0);
}

TEST(BriefPlayer, LayoutRule) {
  struct Case {
    const char* what;
    int16_t enables[5];
    int16_t first_bottom_half;
    int16_t want_text_bottom[4];
    int16_t want_map_top, want_text1_top;
  } cases[] = {
      // Map shown: text area 0 at least 40 high, the map below it, area 1 below the map down to 352.
      {"map, short first area", {1, 1, 0, 0, 1}, 5, {40, 352, 60, 80}, 41, 41 + 100 + 1},
      {"map, tall first area", {1, 1, 0, 0, 1}, 30, {60, 352, 60, 80}, 61, 61 + 100 + 1},
      // No map: an area reaches to 352 when the next is disabled.
      {"no map, areas 0 and 2", {1, 0, 1, 0, 0}, 30, {352, 40, 352, 80}, 0, 20},
      {"no map, all four", {1, 1, 1, 1, 0}, 30, {60, 40, 60, 80}, 0, 20},
  };
  for (const Case& c : cases) {
    BriefingFileSpec spec;
    // The values are half size and double on the way in: area 1 spans 10 to 20 here and 20 to 40
    // in the runtime, which is why the rows expect 40, 60 and 80 for areas left alone.
    for (int a = 0; a < 4; ++a) spec.layouts[0].areas[a] = {(int16_t)(10 * a), 5, (int16_t)(10 * a + 10), 100, c.enables[a]};
    // A half value of 5 doubles to 10 and is raised to 40 when the map is shown, while 30 doubles
    // to 60 and stays.
    spec.layouts[0].areas[0].bottom = c.first_bottom_half;
    spec.layouts[0].areas[4] = {0, 0, 50, 200, c.enables[4]};
    auto r = Runtime(&spec);
    for (int a = 0; a < 4; ++a) {
      EXPECT_EQ(r->textArea[a].bottom, c.want_text_bottom[a]) << c.what << " area " << a;
      EXPECT_EQ(r->textAreaShown[a], c.enables[a]) << c.what;
      EXPECT_EQ(r->textArea[a].left, 10) << c.what;
    }
    EXPECT_EQ(r->mapAreaShown, c.enables[4]) << c.what;
    // The map's top is compared only when the map is enabled; the 0 in the other rows is just a
    // filler.
    if (c.enables[4]) {
      EXPECT_EQ(r->mapArea.top, c.want_map_top) << c.what;
    }
    EXPECT_EQ(r->textArea[1].top, c.want_text1_top) << c.what;
  }
}

// At zoom 32, 256 map units span 32 pixels, so -512 lands 64 left of the centre. The picks show an
// icon reaching 15 pixels from its middle: the one at x = 132 is hit at 147 and missed at 148. The
// page uses position set 1, so x[1] and y[1] are the coordinates that count.
TEST(BriefPlayer, ProjectionAndPicking) {
  BriefingFileSpec spec;
  spec.position_sets = 2;
  BriefingIcon near_icon, far_icon, scenery;
  near_icon.type = 3, near_icon.x[1] = 256, near_icon.y[1] = 0;
  far_icon.type = 25, far_icon.x[1] = -512, far_icon.y[1] = 256;
  scenery.type = 26, scenery.x[1] = 0, scenery.y[1] = 0;  // drawn, never picked
  spec.icons = {near_icon, far_icon, scenery};
  spec.pages[0].position_set = 1;
  auto r = Runtime(&spec);
  r->zoomX = r->zoomY = 32;
  r->centreX = 0, r->centreY = 0;
  const VarnelRect rect = {0, 0, 101, 201};  // centre (100, 50)
  int x = 0, y = 0;
  BriefPlayer_MapToScreen(r.get(), &rect, -512, 256, &x, &y);
  EXPECT_EQ(x, 100 - 64);
  EXPECT_EQ(y, 50 + 32);
  // One unit is an eighth of a pixel here. Rounding down would give 99 and make lines and icons
  // jitter around the centre.
  BriefPlayer_MapToScreen(r.get(), &rect, -1, -1, &x, &y);  // truncation towards zero
  EXPECT_EQ(x, 100);
  const struct {
    int x, y, hit, icon;
  } picks[] = {{132, 50, 1, 0}, {147, 65, 1, 0}, {148, 50, 0, -1}, {36, 82, 1, 1}, {100, 50, 0, -1}, {51, 82, 1, 1}, {52, 82, 0, -1}};
  for (const auto& p : picks) {
    int icon = -1;
    EXPECT_EQ(BriefPlayer_FindShipOnScreen(r.get(), &rect, p.x, p.y, &icon), p.hit) << p.x << "," << p.y;
    EXPECT_EQ(icon, p.icon) << p.x << "," << p.y;
  }
}

// A seek stops just past the next section mark or text command, two ticks beyond it: 50 leads to
// 52 and 100 to 102. When nothing is left it behaves like a rewind, with the tick at 1 and the
// late text gone.
TEST(BriefPlayer, SeekingSkipsToEachSectionThenWraps) {
  auto spec = OnePage(BriefingScript({{0, 15, 100, 100}, {50, 1}, {100, 13, 2}}), 400);
  auto r = Runtime(&spec);
  BriefPlayer_RewindPage(r.get(), 0);
  for (int i = 0; i < 9; ++i) BriefPlayer_StepPage(r.get(), 0, 0);
  ASSERT_EQ(r->pageTick[0], 10);
  BriefPlayer_SeekPageSection(r.get(), 0);  // past the section mark at 50
  EXPECT_EQ(r->pageTick[0], 52);
  EXPECT_EQ(r->textSlotShown[2], 0);
  BriefPlayer_SeekPageSection(r.get(), 0);  // to the text at 100
  EXPECT_EQ(r->pageTick[0], 102);
  EXPECT_EQ(r->textSlotShown[2], 1);
  BriefPlayer_SeekPageSection(r.get(), 0);  // nothing after it: back to the start
  EXPECT_EQ(r->pageTick[0], 1);
  EXPECT_EQ(r->textSlotShown[2], 0);
}

// The index wraps both ways: of two pages, -1 gives page 1 and 2 gives page 0. The layout changes
// along with the page, which is why area 2 appears and disappears.
TEST(BriefPlayer, SelectPageWrapsAndResumesWhereThePageWas) {
  BriefingFileSpec spec;
  spec.layouts.resize(2);
  spec.layouts[1].areas[2] = {0, 0, 10, 10, 1};
  BriefingPage second;
  second.layout = 1;
  second.words = BriefingScript({{0, 11, 1}, {30, 12, 2}});
  spec.pages.push_back(second);
  auto r = Runtime(&spec);
  BriefPlayer_SelectPage(r.get(), -1);
  EXPECT_EQ(r->currentPage, 1);
  EXPECT_EQ(r->textAreaShown[2], 1);
  for (int i = 0; i < 40; ++i) BriefPlayer_StepPage(r.get(), 1, 0);
  BriefPlayer_SelectPage(r.get(), 2);
  EXPECT_EQ(r->currentPage, 0);
  EXPECT_EQ(r->textAreaShown[2], 0);
  // A page keeps its tick while another is shown. Coming back replays its commands from the start
  // to one tick short of that, so text 2 from tick 30 is in place again.
  const int16_t tick = r->pageTick[1];
  BriefPlayer_SelectPage(r.get(), 1);
  EXPECT_EQ(r->pageTick[1], tick - 1);
  EXPECT_EQ(r->textSlotText[1], 2);  // rebuilt past tick 30
}

// Opcodes 15 and 22 have no effect here, but their arguments must still be stepped over. Otherwise
// the text command at tick 2 would not be found, and the check on slot 1 would fail.
TEST(BriefPlayer, InflightPlayerKnowsTextCommandsOnly) {
  auto spec = OnePage(BriefingScript({{0, 11, 3}, {0, 15, 500, 500}, {0, 22, 0}, {2, 12, 4}}));
  spec.layouts[0].areas[0] = {10, 20, 30, 40, 1};
  std::unique_ptr<BriefRuntime> r(new BriefRuntime);
  std::memset(r.get(), 0, sizeof *r);
  BriefPlayer_InflightInit(r.get());
  EXPECT_EQ(r->mapArea.right, 421);  // copied without doubling
  EXPECT_EQ(r->mapArea.bottom, 327);
  std::vector<uint8_t> bytes = spec.Bytes();
  ASSERT_EQ(BriefFile_Decode(bytes.data(), bytes.size(), r.get(), nullptr, nullptr, 0), 1);
  BriefPlayer_InflightApplyLayout(r.get(), 0);
  // The bottom stays at 30; the other player would have made it 60.
  EXPECT_EQ(r->textArea[0].bottom, 30);
  BriefPlayer_InflightRewindPage(r.get(), 0);
  EXPECT_EQ(r->textSlotText[0], 3);
  EXPECT_EQ(r->centreX, 0);
  EXPECT_EQ(r->highlightActive[0], 0);
  // The result says whether a text changed: nothing is due at tick 1, and tick 2 brings text 4.
  EXPECT_EQ(BriefPlayer_InflightStepPage(r.get(), 0), 0);
  EXPECT_EQ(BriefPlayer_InflightStepPage(r.get(), 0), 1);
  EXPECT_EQ(r->textSlotText[1], 4);
  BriefPlayer_InflightReseekPage(r.get(), 0);  // rebuilt to its tick
  EXPECT_EQ(r->pageTick[0], 3);
  EXPECT_EQ(r->textSlotShown[1], 1);
  BriefPlayer_InflightClearPageCommands(r.get(), 0);
  // Two words remain, as many as the closing pair takes, and the tick is back where a rewind
  // leaves it.
  EXPECT_EQ(r->pageWordCount[0], 2);
  EXPECT_EQ(r->pageTick[0], 1);
}

}  // namespace
