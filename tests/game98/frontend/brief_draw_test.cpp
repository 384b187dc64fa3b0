// Drawing a briefing: the grid, highlight, icon and readout decisions, the
// paragraph wrap, and the typed text and grid on the shell's canvas.
#include "game98/frontend/brief_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/frontend/shellext.h"
#include "shell_fixture.h"
#include "varnel/xcanvas.h"
#include "varnel/xfont.h"

using namespace vantis_test;

namespace {

// The table pins a pattern that repeats every four lines. Lines divisible by 4 are kind 2 at all
// four zooms, the other even lines become kind 1 from zoom 16, and odd lines join them from 32.
// The pairs 15/16 and 31/32 sit on either side of those thresholds, and negative k checks that the
// pattern carries on across zero.
TEST(BriefDrawDecisions, GridLinesByZoom) {
  const struct {
    int zoom;
    int kinds[8];  // lines k = -4..3
  } cases[] = {
      {15, {2, 0, 0, 0, 2, 0, 0, 0}},
      {16, {2, 0, 1, 0, 2, 0, 1, 0}},
      {31, {2, 0, 1, 0, 2, 0, 1, 0}},
      {32, {2, 1, 1, 1, 2, 1, 1, 1}},
  };
  for (const auto& c : cases)
    for (int k = -4; k < 4; ++k) EXPECT_EQ(BriefDraw_GridLineKind(k, c.zoom), c.kinds[k + 4]) << c.zoom << " k " << k;
}

// The grow column follows 2 * (12 - counter), held at 18: counter 9 gives 6, counter 8 gives 8,
// and counter 2 would give 20 but stays at 18. Outlines build up to four and run out again by
// counter 12. From 13 on the box is filled with a grow of 2, and its second frame blinks: there at
// 13, gone at 14 and 18, back at 19 and still there at 64.
TEST(BriefDrawDecisions, HighlightClosesInThenBlinksAndSettles) {
  const VarnelRect box = {100, 100, 117, 117};  // top, left, bottom, right
  const struct {
    int counter;
    int frames;
    int grow;  // of the first frame
    int first_colour;
    int fill;
  } cases[] = {
      {0, 1, 18, 47, 0}, {2, 3, 18, 31, 0}, {3, 4, 18, 23, 0}, {8, 4, 8, 23, 0}, {9, 3, 6, 23, 0},
      {12, 0, 0, 0, 0},  {13, 2, 2, 52, 1}, {14, 1, 2, 52, 1}, {18, 1, 2, 52, 1}, {19, 2, 2, 52, 1},
      {64, 2, 2, 52, 1}, {20, 2, 2, 52, 1},
  };
  for (const auto& c : cases) {
    BriefHighlightFrame frames[BRIEF_HIGHLIGHT_MAX_FRAMES];
    ASSERT_EQ(BriefDraw_HighlightFrames(&box, c.counter, frames), c.frames) << c.counter;
    // Counter 12 yields no frames, and the array has no initial values, so the checks below must
    // not read it.
    if (!c.frames) continue;
    EXPECT_EQ(frames[0].rect.left, 100 - c.grow) << c.counter;
    EXPECT_EQ(frames[0].rect.bottom, 117 + c.grow) << c.counter;
    EXPECT_EQ(frames[0].colour, c.first_colour) << c.counter;
    EXPECT_EQ(frames[0].fill, c.fill) << c.counter;
    // The outlines nest inwards: at counter 3 the first has left 82 and colour 23, the next left
    // 84 and colour 31.
    if (c.frames > 1 && !c.fill) {
      EXPECT_EQ(frames[1].rect.left, frames[0].rect.left + 2) << c.counter;
      EXPECT_EQ(frames[1].colour, frames[0].colour + 8) << c.counter;
    }
    if (c.fill && c.frames == 2) {
      EXPECT_EQ(frames[1].colour, 54) << c.counter;
    }
  }
}

// In the rows that draw, the frame is type - 1, and below zoom 32 an offset that depends on the
// group is added: 108 for group 0, 25 for group 2. Type 4 at zoom 31 therefore gives 111 with
// colour 1 but 28 with colour 3. The group depends on the type as well as the colour: colour 0
// gives groups 0, 1 and 2 for types 1, 4 and 8.
TEST(BriefDrawDecisions, IconFramesBySetAndZoom) {
  const struct {
    int type, colour, zoom, drawn, group, frame;
  } cases[] = {
      {0, 0, 40, 0, -1, -1},  {1, 0, 32, 1, 0, 0},    {4, 0, 32, 1, 1, 3},  {8, 0, 31, 1, 2, 32},
      {1, 0, 31, 1, 0, 108},  {4, 1, 31, 1, 0, 111},  {4, 3, 31, 1, 2, 28}, {4, 9, 40, 1, 2, 3},
      {25, 0, 20, 1, 0, 132}, {26, 2, 32, 1, 0, 25},  {30, 2, 8, 1, 0, 137},
  };
  for (const auto& c : cases) {
    int group = -1, frame = -1;
    EXPECT_EQ(BriefDraw_IconFrame(c.type, c.colour, c.zoom, &group, &frame), c.drawn) << c.type;
    EXPECT_EQ(group, c.group) << c.type << "/" << c.colour << "@" << c.zoom;
    EXPECT_EQ(frame, c.frame) << c.type << "/" << c.colour << "@" << c.zoom;
  }
}

// The type picks the tag and the name follows in capitals. Type 13 in group 1 reads UNKNOWN but
// keeps frame 12, while type 7 in the same group keeps its name. The frame is not simply type - 1:
// type 17 gives 16, but 19 gives 17 and 23 gives 19.
TEST(BriefDrawDecisions, ReadoutLineAndBox) {
  const struct {
    int type, group;
    const char* name;
    const char* line;
    int frame;
  } cases[] = {
      {1, 0, "Alpha one", "K-R: ALPHA ONE", 0},     {13, 0, "big", "CRS: BIG", 12},
      {13, 1, "big", "CRS: UNKNOWN", 12},           {7, 1, "gun", "GUN: GUN", 6},
      {17, 2, "x", "V/A: X", 16},                   {19, 0, "m", "MIN: M", 17},
      {23, 0, "beacon", "NAV: BEACON", 19},         {25, 0, "d", "D-V: D", -1},
  };
  for (const auto& c : cases) {
    char line[64];
    // No row expects 99, so the -1 of type 25 has to be written by the call.
    int frame = 99;
    BriefDraw_ReadoutLine(c.type, c.group, c.name, line, sizeof line, &frame);
    EXPECT_STREQ(line, c.line);
    EXPECT_EQ(frame, c.frame) << c.type;
  }
  const VarnelRect map = {50, 10, 300, 400};
  // The box keeps clear of the pointer. From 140 on it sits at the map's left edge, 10 to 146, so
  // 136 wide; at 139 it starts at 152 instead.
  EXPECT_EQ(BriefDraw_ReadoutBox(&map, 139).left, 152);
  EXPECT_EQ(BriefDraw_ReadoutBox(&map, 140).left, 10);
  EXPECT_EQ(BriefDraw_ReadoutBox(&map, 140).right, 146);
  EXPECT_EQ(BriefDraw_ReadoutBox(&map, 140).bottom, 134);
}

// Every character is 10 pixels wide.
int TenEach(const char* text, void*) { return 10 * (int)std::strlen(text); }

// The wrapper reports offsets and lengths into the source text and does not terminate the lines,
// so each string is built from a pointer and a size. The 32 passed as the limit must match the
// array.
std::vector<std::string> Wrap(const char* text, int width) {
  BriefLine lines[32];
  const int n = BriefDraw_WrapLines(text, width, TenEach, nullptr, lines, 32);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.emplace_back(text + lines[i].start, (size_t)lines[i].length);
  return out;
}

TEST(BriefDrawDecisions, ParagraphWrap) {
  using V = std::vector<std::string>;
  // "one two" measures 70, below 80, while the whole text would be 130. The break falls on the
  // space, which ends up in neither line.
  EXPECT_EQ(Wrap("one two three", 80), (V{"one two", "three"}));
  EXPECT_EQ(Wrap("one two three", 71), (V{"one two", "three"}));
  EXPECT_EQ(Wrap("one two three", 70), (V{"one", "two", "three"}));  // width must stay below
  // '$' ends a line and is dropped, but '>' stays in the text, where the paragraph drawing looks
  // for it. Two '$' in a row leave an empty line between them.
  EXPECT_EQ(Wrap(">Head$body text", 200), (V{">Head", "body text"}));
  EXPECT_EQ(Wrap("a$$b", 200), (V{"a", "", "b"}));
  EXPECT_EQ(Wrap("", 200), V{});
  // A word wider than the area is broken at the width rather than looping.
  EXPECT_EQ(Wrap("abcdefghij xy", 45), (V{"abcd", "efgh", "ij", "xy"}));
  // One character already measures 10, over the limit of 5, yet a line takes at least one, so the
  // wrap still moves forward.
  EXPECT_EQ(Wrap("abc", 5), (V{"a", "b", "c"}));
}

// There is one attribute per character and a line starts out plain. A marker is written where the
// state changes: 2 on entering a bright run, 1 on leaving it.
TEST(BriefDrawDecisions, RunMarkers) {
  const char* text = "ab cd";
  const uint8_t plain_start[] = {0, 0, 1, 1, 0};
  const uint8_t bright_start[] = {1, 0, 0, 0, 0};
  BriefLine line = {0, 5};
  char out[32];
  BriefDraw_MarkRuns(text, plain_start, &line, out, sizeof out);
  // The literal is split because a hex escape swallows the hex digits after it: "\x01d" would be
  // the single character 0x1D.
  EXPECT_EQ(std::string(out), std::string("ab\x02 c\x01" "d"));
  BriefDraw_MarkRuns(text, bright_start, &line, out, sizeof out);
  EXPECT_EQ(std::string(out), std::string("\x02" "a\x01" "b cd"));
  // Attributes are indexed by position in the text, not in the line. This line starts at offset 3,
  // so 'c' reads entry 3, which is set, and the marker precedes the first character.
  line = {3, 2};
  BriefDraw_MarkRuns(text, plain_start, &line, out, sizeof out);
  EXPECT_EQ(std::string(out), std::string("\x02" "c\x01" "d"));
}

// Opens the shell's canvas and exposes its draw buffer as raw bytes, one colour index per pixel.
// The pointer is fetched after the canvas opens and must not be used once TearDown has closed it.
class BriefCanvas : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    PutLibrary();
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the buffer
    // without checking it.
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    pixels_ = xcanvas_Get_Draw_Buffer();
    pitch_ = xcanvas_Get_Draw_Width();
    ASSERT_NE(pixels_, nullptr);
    std::memset(pixels_, 0, (size_t)pitch_ * xcanvas_Get_Draw_Height());
  }
  void TearDown() override {
    shellext_Close_Varnel();
    ShellHost::TearDown();
  }
  uint8_t& At(int x, int y) { return pixels_[y * pitch_ + x]; }
  // The right and bottom edges are exclusive. Neither this nor At checks bounds, so coordinates
  // must lie inside the buffer.
  int Count(int left, int top, int right, int bottom, uint8_t colour) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += At(x, y) == colour;
    return n;
  }
  uint8_t* pixels_ = nullptr;
  int pitch_ = 0;
};

// A count of n shows 2n characters, so count 5 shows ten. The 6 x 6 cursor starts two pixels after
// them, from x + ten + 2 to x + ten + 7. The text is 70 long so that typing is still under way.
TEST_F(BriefCanvas, TypedLabelShowsTwoCharactersPerCountWithACursor) {
  const std::string text(70, 'A');
  const int x = 20, y = 30;
  BriefDraw_DoubleReadoutText(text.c_str(), 0, x, y, 0);
  EXPECT_EQ(Count(x, y - 2, x + 100, y + 12, 51), 36);  // the cursor only: 6 x 6
  EXPECT_EQ(At(x + 2, y), 51);
  std::memset(pixels_, 0, (size_t)pitch_ * 60);
  BriefDraw_DoubleReadoutText(text.c_str(), 0, x, y, 5);
  const int ten = xfont_Get_String_Width_0(0, text.substr(0, 10).c_str());
  EXPECT_EQ(At(x + ten + 2, y), 51);  // the cursor after ten characters
  EXPECT_EQ(At(x + ten + 7, y + 5), 51);
  int fading = 0;
  // Adds one for a colour that is present, however many pixels it has, so 3 means that all three
  // shades appear.
  for (int c = 48; c <= 50; ++c) fading += Count(x, y, x + ten, y + 8, (uint8_t)c) > 0;
  EXPECT_EQ(fading, 3);  // the last three characters in 48, 49, 50
  std::memset(pixels_, 0, (size_t)pitch_ * 60);
  BriefDraw_DoubleReadoutText(text.c_str(), 0, x, y, 0x4000 | 5);  // bit 14: nothing
  BriefDraw_ReadoutText(text.c_str(), 0, x, y, 0x8000 | 5);
  EXPECT_EQ(Count(0, 0, 200, 60, 51), 0);
  BriefDraw_ReadoutText("AB", 0, x, y, 9);  // done typing: all settled, no cursor
  EXPECT_EQ(At(x, y), 51);
  EXPECT_EQ(Count(0, 0, 200, 60, 48) + Count(0, 0, 200, 60, 49) + Count(0, 0, 200, 60, 50), 0);
}

TEST_F(BriefCanvas, GridAndSettledHighlightOnASpaceMap) {
  const VarnelRect map = {0, 0, 200, 400};  // centre (200, 100)
  for (int zoom : {15, 31, 32}) {
    std::memset(pixels_, 0, (size_t)pitch_ * 220);
    BriefDraw_Grid(0, &map, nullptr, 0, 0, zoom, zoom, nullptr);
    const int step = zoom;  // pixels per 256 map units
    EXPECT_EQ(At(200, 50), 62) << zoom;                          // k = 0: major
    EXPECT_EQ(At(200 + 4 * step, 50), 62) << zoom;               // k = 4: major
    EXPECT_EQ(At(200 + 2 * step, 50), zoom > 15 ? 63 : 16) << zoom;  // k = 2
    EXPECT_EQ(At(200 + step, 50), zoom > 31 ? 63 : 16) << zoom;      // k = 1
    EXPECT_EQ(At(0, 7), 63) << zoom;                             // the frame
  }
  std::memset(pixels_, 0, (size_t)pitch_ * 220);
  const VarnelRect box = {50, 50, 67, 67};
  BriefDraw_CraftIconHighlight(&box, 64, 1, nullptr);
  // At counter 64 the box 50 to 67 has grown by 2 to 48 up to but not including 69, so 48 and 68
  // lie on the rim and 58 in the fill.
  EXPECT_EQ(At(48, 48), 54);
  EXPECT_EQ(At(58, 58), 52);
  EXPECT_EQ(At(68, 68), 54);
}

TEST_F(BriefCanvas, HeadingsAreCentredUnlessTheyStartHighlighted) {
  const VarnelRect rect = {10, 10, 60, 410};
  auto first_ink = [this](uint8_t colour) {
    for (int x = 0; x < 640; ++x)
      for (int y = 10; y < 30; ++y)
        if (At(x, y) == colour) return x;
    return -1;
  };
  uint8_t attributes[8] = {};
  BriefDraw_Paragraph(&rect, ">AB", attributes, 0, 0);
  EXPECT_EQ(first_ink(47), -1);
  EXPECT_GT(first_ink(59), 150);  // centred in 400 pixels
  std::memset(pixels_, 0, (size_t)pitch_ * 60);
  // Entry 0 belongs to the '>' itself, so this one attribute switches the heading from centred in
  // 59 to left-aligned in 2.
  attributes[0] = 1;
  BriefDraw_Paragraph(&rect, ">AB", attributes, 0, 0);
  EXPECT_EQ(first_ink(59), -1);
  EXPECT_LT(first_ink(2), 40);  // printed at the left, highlighted
}

}  // namespace

#include "game98/frontend/brief_player.h"
#include "support/briefing_file.h"

namespace {

TEST_F(BriefCanvas, TheViewportShowsTextAreasTheMapAndTheReadout) {
  BriefingFileSpec spec;
  spec.layouts[0].areas[0] = {0, 0, 30, 200, 1};  // doubled: 0,0 - 400,60
  spec.layouts[0].areas[4] = {0, 0, 100, 200, 1};
  BriefingIcon icon;
  icon.type = 13, icon.colour = 1, icon.name = "Hauler";
  spec.icons = {icon};
  spec.pages[0].words = BriefingScript({{0, 11, 0}});
  spec.texts = {{">Title", {}}};
  std::unique_ptr<BriefRuntime> r(new BriefRuntime);
  std::memset(r.get(), 0, sizeof *r);
  // The order matters: the defaults go in first, the file is decoded over them, the layout then
  // places the areas, and the rewind runs the tick 0 command that puts text 0 into area 0.
  BriefPlayer_InitRuntime(r.get());
  std::vector<uint8_t> bytes = spec.Bytes();
  ASSERT_EQ(BriefFile_Decode(bytes.data(), bytes.size(), r.get(), nullptr, nullptr, 0), 1);
  BriefPlayer_ApplyLayout(r.get(), 0);
  BriefPlayer_RewindPage(r.get(), 0);
  // Areas are placed relative to this rectangle's corner at (100, 20). The map is 400 wide, which
  // puts its centre column at 300.
  const VarnelRect actor = {20, 100, 400, 560};
  BriefDraw_ViewportAndSelection(r.get(), &actor, nullptr, 1, 1, 300, nullptr);
  EXPECT_EQ(At(104, 24), 1);  // text area 0, inside its inset
  EXPECT_EQ(At(99, 24), 0);   // left of the actor: untouched
  // The map starts one pixel below text area 0 (60): a space map, framed.
  EXPECT_EQ(At(100, 20 + 61 + 150), 63);
  EXPECT_EQ(At(310, 20 + 61 + 150), 16);
  EXPECT_EQ(At(300, 20 + 61 + 150), 62);  // the major line through the centre
  // The readout of the selected icon at the map's top left (the pointer is
  // right of 140): framed in 54, filled with 52.
  EXPECT_EQ(At(100 + 135, 20 + 61 + 40), 54);
  EXPECT_EQ(At(100 + 130, 20 + 61 + 80), 52);
  // Not redrawn: the text areas are left alone, the map is drawn again.
  std::memset(pixels_, 0, (size_t)pitch_ * 480);
  BriefDraw_ViewportAndSelection(r.get(), &actor, nullptr, 0, 0, 300, nullptr);
  EXPECT_EQ(At(104, 24), 0);
  EXPECT_EQ(At(100, 20 + 61), 63);
  EXPECT_NE(At(100 + 130, 20 + 61 + 80), 52);  // nothing selected: no readout
}

}  // namespace
