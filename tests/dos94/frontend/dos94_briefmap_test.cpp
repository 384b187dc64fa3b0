#include "dos94/frontend/dos94_briefmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos94/frontend/dos94_brieffile.h"
#include "support/briefing_file.h"

namespace {

using vantis_test::BriefingFileSpec;
using vantis_test::BriefingIcon;
using vantis_test::BriefingPage;
using vantis_test::BriefingScript;

// The room's defaults, then the file (when given) as the room reads it.
std::unique_ptr<BriefRuntime> Runtime(const BriefingFileSpec* spec = nullptr) {
  std::unique_ptr<BriefRuntime> r(new BriefRuntime);
  std::memset(r.get(), 0, sizeof *r);
  Dos94BriefMap_Defaults(r.get());
  if (spec) {
    const std::vector<uint8_t> bytes = spec->Bytes();
    char message[120] = "";
    EXPECT_EQ(Dos94BriefFile_Decode(bytes.data(), bytes.size(), r.get(), nullptr, message, sizeof message), 1)
        << message;
    Dos94BriefMap_RewindPage(r.get(), 0);
  }
  return r;
}

BriefingFileSpec OnePage(std::vector<int16_t> words, int16_t length = 200) {
  BriefingFileSpec spec;
  spec.pages[0].words = std::move(words);
  spec.pages[0].duration = length;
  spec.icons.resize(2);
  spec.strings = {"A", "B"};
  return spec;
}

// Steps page 0 (normal steps) until its frame is `frame`.
void StepTo(BriefRuntime* r, int frame) {
  while (r->pageTick[0] < frame) Dos94BriefMap_StepPage(r, 0, 0);
}

TEST(Dos94BriefMap, DefaultsShowTheEmptyMapAtRoomSize) {
  auto r = Runtime();
  EXPECT_EQ(r->playing, 1);
  EXPECT_EQ(r->pageCount, 1);
  EXPECT_EQ(r->pageDuration[0], 200);
  EXPECT_EQ(r->zoomX, 20);
  EXPECT_EQ(r->targetZoomY, 20);
  EXPECT_EQ(r->mapAreaShown, 1);
  EXPECT_EQ(r->mapArea.right, 212) << "not doubled";
  EXPECT_EQ(r->mapArea.bottom, 138);
  EXPECT_EQ(r->textSlotShown[0], 1);
  EXPECT_EQ(r->textSlotText[0], 1);
  for (int a = 0; a < 4; ++a) EXPECT_EQ(r->textAreaShown[a], 0);
}

// What each command does at frame 0 (instantly, from the rewind) and later
// (a normal step): moves jump at frame 0 and ease later, zoom values are
// the file's own, slots take the first value they are given, and a value
// the record does not have is passed over.
TEST(Dos94BriefMap, CommandEffects) {
  auto spec = OnePage(BriefingScript({{0, 15, 300, -200},
                                      {0, 16, 40, 40},
                                      {0, 22, 1},
                                      {0, 23, 7},       // no icon 7
                                      {0, 27, 1, 50, 60},
                                      {0, 28, 40, 0, 0},  // no string 40
                                      {0, 32, 5, 6, 7},
                                      {0, 1},
                                      {4, 15, 900, 900},
                                      {4, 16, 0, 0},  // a zero zoom is passed over
                                      {4, 11, 2},
                                      {4, 12, 5},
                                      {4, 12, 6},  // the slot is taken: the first stays
                                      {4, 31},
                                      {4, 22, 0},
                                      {4, 60}}));
  auto r = Runtime(&spec);
  EXPECT_EQ(r->centreX, 300);
  EXPECT_EQ(r->targetCentreY, -200);
  EXPECT_EQ(r->zoomX, 40);
  EXPECT_EQ(r->targetZoomY, 40);
  EXPECT_EQ(r->highlightActive[0], 1);
  EXPECT_EQ(r->highlightIcon[0], 1);
  EXPECT_EQ(r->highlightCounter[0], DOS94_BRIEFMAP_INSTANT_COUNTER);
  EXPECT_EQ(r->highlightActive[1], 0);
  EXPECT_EQ(r->labelActive[0], 1);
  EXPECT_EQ(r->labelX[0], 50);
  EXPECT_EQ(r->labelY[0], 60);
  EXPECT_EQ(r->labelActive[1], 0);
  EXPECT_EQ(r->markerActive, 1);
  EXPECT_EQ(r->markerW, 7);
  EXPECT_EQ(r->sectionMark, 1);
  StepTo(r.get(), 4);
  const Dos94BriefMapStep step = Dos94BriefMap_StepPage(r.get(), 0, 0);
  EXPECT_EQ(step.textChanged, 1);
  EXPECT_EQ(step.narrationPage, 5);
  EXPECT_EQ(r->centreX, 300) << "eases later";
  EXPECT_EQ(r->targetCentreX, 900);
  EXPECT_EQ(r->mapMoved, 1);
  EXPECT_EQ(r->zoomX, 40);
  EXPECT_EQ(r->mapZoomed, 0);
  EXPECT_EQ(r->textSlotText[0], 2);
  EXPECT_EQ(r->textSlotText[1], 5);
  EXPECT_EQ(r->markerActive, 0);
  EXPECT_EQ(r->markerCleared, 1);
  EXPECT_EQ(r->highlightActive[0], 1);
  EXPECT_EQ(r->highlightIcon[0], 1) << "slot 0 was taken";
  EXPECT_EQ(r->sectionMark, 0) << "the step flags last one step";
  EXPECT_EQ(r->pagePosition[0], (int)r->pageWordCount[0] - 2) << "on the end marker";
}

// Instant steps show what they start complete; normal steps start it from
// the beginning and the map eases toward its targets as the page plays.
TEST(Dos94BriefMap, InstantAndEasedSteps) {
  auto spec = OnePage(BriefingScript({{2, 22, 0}, {2, 16, 40, 40}, {2, 15, 256, 0}}));
  auto r = Runtime(&spec);
  StepTo(r.get(), 2);
  Dos94BriefMap_StepPage(r.get(), 0, 0);
  EXPECT_EQ(r->highlightCounter[0], 0);
  EXPECT_EQ(r->zoomX, 16);
  EXPECT_EQ(r->targetZoomX, 40);
  int before = r->zoomX;
  for (int t = 1; t <= 40; ++t) {
    Dos94BriefMap_Advance(r.get(), t);
    EXPECT_GE(r->zoomX, before);
    before = r->zoomX;
  }
  EXPECT_EQ(r->zoomX, 40);
  EXPECT_EQ(r->centreX, 256);
  EXPECT_GT(r->highlightCounter[0], 30);
  // The same page rebuilt instantly.
  auto again = Runtime(&spec);
  while (again->pageTick[0] < 3) Dos94BriefMap_StepPage(again.get(), 0, 1);
  EXPECT_EQ(again->highlightCounter[0], DOS94_BRIEFMAP_INSTANT_COUNTER);
  EXPECT_EQ(again->zoomX, 40);
  EXPECT_EQ(again->centreX, 256);
}

// A page plays to its length and starts over; what lies beyond its length
// never shows; stopped, neither the page nor the map moves.
TEST(Dos94BriefMap, PagesLoopAtTheirLengthAndStopFreezes) {
  auto spec = OnePage(BriefingScript({{3, 11, 0}, {12, 11, 1}}), 10);
  auto r = Runtime(&spec);
  for (int t = 1; t <= 9; ++t) Dos94BriefMap_Advance(r.get(), t);
  EXPECT_EQ(r->pageTick[0], 10);
  EXPECT_EQ(r->textSlotText[0], 0);
  Dos94BriefMap_Advance(r.get(), 10);
  EXPECT_EQ(r->pageTick[0], 1) << "rewound";
  EXPECT_EQ(r->textSlotShown[0], 0);
  for (int t = 11; t <= 40; ++t) Dos94BriefMap_Advance(r.get(), t);
  EXPECT_EQ(r->textSlotText[0], 0) << "the command at 12 never runs";
  r->targetZoomX = r->targetZoomY = 60;
  r->playing = 0;
  const int frame = r->pageTick[0], zoom = r->zoomX;
  for (int t = 41; t <= 50; ++t) Dos94BriefMap_Advance(r.get(), t);
  EXPECT_EQ(r->pageTick[0], frame);
  EXPECT_EQ(r->zoomX, zoom);
  r->playing = 1;
  Dos94BriefMap_Advance(r.get(), 51);
  EXPECT_NE(r->zoomX, zoom);
  Dos94BriefMap_Advance(r.get(), 0);  // view time 0 does nothing
}

// The walk ends at the page's command words: a page without an end marker,
// a command cut off by its end, or an unknown code.
TEST(Dos94BriefMap, WalksStopAtTheCommandCount) {
  for (const std::vector<int16_t>& words :
       {std::vector<int16_t>{0, 11, 0}, std::vector<int16_t>{0, 22}, std::vector<int16_t>{0, 60, 1, 11, 0}}) {
    auto spec = OnePage(words);
    auto r = Runtime(&spec);
    EXPECT_EQ(r->highlightActive[0], 0);
    for (int i = 0; i < 300; ++i) Dos94BriefMap_StepPage(r.get(), 0, 0);
    EXPECT_LE(r->pagePosition[0], r->pageWordCount[0]);
    EXPECT_EQ(r->pageTick[0], 301);
  }
}

TEST(Dos94BriefMap, SelectingPagesWrapsAndKeepsTheirPlace) {
  BriefingFileSpec spec;
  spec.layouts.resize(2);
  spec.layouts[1].areas[0] = {1, 2, 30, 200, 1};
  spec.pages.resize(3);
  spec.pages[1].layout = 1;
  spec.pages[1].words = BriefingScript({{5, 11, 3}});
  auto r = Runtime(&spec);
  Dos94BriefMap_SelectPage(r.get(), -1);
  EXPECT_EQ(r->currentPage, 2) << "previous from page 0";
  Dos94BriefMap_SelectPage(r.get(), 3);
  EXPECT_EQ(r->currentPage, 0) << "next from the last";
  Dos94BriefMap_SelectPage(r.get(), 1);
  EXPECT_EQ(r->textAreaShown[0], 1);
  EXPECT_EQ(r->textArea[0].right, 200);
  EXPECT_EQ(r->mapAreaShown, 0);
  for (int t = 1; t <= 7; ++t) Dos94BriefMap_Advance(r.get(), t);
  EXPECT_EQ(r->textSlotText[0], 3);
  Dos94BriefMap_SelectPage(r.get(), 0);
  EXPECT_EQ(r->textSlotShown[0], 0);
  Dos94BriefMap_SelectPage(r.get(), 1);
  EXPECT_EQ(r->pageTick[1], 8) << "back where it was";
  EXPECT_EQ(r->textSlotText[0], 3);
  EXPECT_EQ(r->textSlotShown[0], 1);
}

// The page label's seek stops after a text appears, at the command after a
// map move, and from the last stop goes back to the start.
TEST(Dos94BriefMap, SeekStopsAtTheNextPlaceWorthStopping) {
  auto spec = OnePage(BriefingScript({{10, 11, 0}, {20, 15, 500, 500}, {50, 26}}), 100);
  auto r = Runtime(&spec);
  Dos94BriefMap_Seek(r.get());
  EXPECT_EQ(r->pageTick[0], 12);
  EXPECT_EQ(r->textSlotShown[0], 1);
  Dos94BriefMap_Seek(r.get());
  EXPECT_EQ(r->pageTick[0], 51);
  EXPECT_EQ(r->centreX, 500);
  Dos94BriefMap_Seek(r.get());
  EXPECT_EQ(r->pageTick[0], 1);
}

// Without an end marker the seek still ends, within the page's length.
TEST(Dos94BriefMap, SeekIsBoundedByThePageLength) {
  for (const std::vector<int16_t>& words : {std::vector<int16_t>{10, 11, 0}, std::vector<int16_t>{30000, 11, 0},
                                            std::vector<int16_t>{}}) {
    auto spec = OnePage(words, 100);
    auto r = Runtime(&spec);
    StepTo(r.get(), 40);
    Dos94BriefMap_Seek(r.get());
    EXPECT_LE(r->pageTick[0], 100);
  }
}

TEST(Dos94BriefMap, IconStates) {
  struct Case {
    int type, colour, zoom, strip, state;
  };
  const Case cases[] = {
      {4, 0, 40, 1, 3},    {4, 0, 20, 1, 28},  {1, 0, 40, 0, 0},   {1, 0, 20, 0, 108}, {9, 4, 40, 2, 8},
      {9, 1, 20, 0, 116},  {30, 0, 20, 0, 137}, {30, 0, 40, 0, 29}, {5, -1, 20, 0, 112}, {0, 0, 40, 0, -1},
  };
  for (const Case& c : cases) {
    int strip = -9;
    EXPECT_EQ(Dos94BriefMap_IconState(c.type, c.colour, c.zoom, &strip), c.state) << c.type << "/" << c.colour;
    if (c.state >= 0) {
      EXPECT_EQ(strip, c.strip) << c.type << "/" << c.colour;
    }
  }
}

TEST(Dos94BriefMap, SelectionText) {
  struct Case {
    int type, colour;
    const char* text;
    int preview, group;
  };
  const Case cases[] = {
      {13, 0, "CRS: HUNTER 1", 12, 0}, {9, 0, "SHU: UNKNOWN", 8, 2}, {9, 1, "SHU: HUNTER 1", 8, 0},
      {19, 0, "MIN: HUNTER 1", 17, 1}, {23, 0, "NAV: HUNTER 1", 19, 1}, {25, 0, "D-V: HUNTER 1", -1, 0},
      {28, 3, ": HUNTER 1", 27, 0},
  };
  for (const Case& c : cases) {
    char text[40];
    int preview = -9, group = -9;
    Dos94BriefMap_SelectionText(c.type, c.colour, "Hunter 1", text, sizeof text, &preview, &group);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(preview, c.preview) << c.type;
    EXPECT_EQ(group, c.group) << c.type;
  }
  VarnelRect map = {4, 35, 142, 247};  // top, left, bottom, right
  EXPECT_EQ(Dos94BriefMap_SelectionBox(&map, 139).left, 35 + 142);
  EXPECT_EQ(Dos94BriefMap_SelectionBox(&map, 140).left, 35);
  EXPECT_EQ(Dos94BriefMap_SelectionBox(&map, 140).bottom, 44);
}

int FourPerCharacter(const char* text, void*) { return 4 * (int)std::strlen(text); }

// Lines break at the last blank before the width, at '$' and at the end;
// highlighted runs are marked; a '>' line is a heading.
TEST(Dos94BriefMap, TextWrapsAtBlanksAndDollarsWithHighlights) {
  const std::string text = ">Orders$Escort the convoy home";
  std::vector<uint8_t> attributes(text.size(), 0);
  for (size_t i = 11; i < 17; ++i) attributes[i] = 1;  // "ort th" highlighted
  Dos94BriefMapLine lines[DOS94_BRIEFMAP_MAX_LINES];
  const int n = Dos94BriefMap_WrapText(text.c_str(), attributes.data(), 60, FourPerCharacter, nullptr, lines,
                                       DOS94_BRIEFMAP_MAX_LINES);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(lines[0].text, "Orders");
  EXPECT_EQ(lines[0].heading, 1);
  EXPECT_EQ(std::string(lines[1].text), std::string("Esc\x02ort th\x01" "e"));
  EXPECT_EQ(lines[1].heading, 0);
  EXPECT_STREQ(lines[2].text, "convoy home");
  // A word wider than the box is cut where it stops fitting.
  EXPECT_EQ(Dos94BriefMap_WrapText("Supercalifragilistic", nullptr, 20, FourPerCharacter, nullptr, lines, 16), 5);
  EXPECT_STREQ(lines[0].text, "Supe");
}

}  // namespace
