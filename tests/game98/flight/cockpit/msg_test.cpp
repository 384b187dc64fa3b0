#include "game98/flight/cockpit/msg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/picture/ks.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "port/present/display.h"
#include "port/present/hud.h"
#include "support/ostrel_fixture.h"
#include "support/software_display.h"

using namespace vantis_test;

namespace {

// The band's own font, of our own: every glyph kCell columns wide and kCell
// rows high, its character's bits laid out row by row (bit 8 first), so
// that the text the band drew is read back from the picture. Records of
// the tiny font's size (21 rows of 32 columns).
constexpr int kCell = 3;
constexpr uint16_t kTinyStride = 170;
const std::vector<uint8_t> g_font = [] {
  std::vector<uint8_t> font((size_t)96 * kTinyStride, 0);
  for (int c = 32; c < 128; ++c) {
    uint8_t* glyph = &font[(size_t)(c - 32) * kTinyStride];
    glyph[0] = kCell, glyph[1] = kCell;
    for (int r = 0; r < kCell; ++r) {
      uint32_t mask = 0;
      for (int k = 0; k < kCell; ++k)
        if ((c >> (kCell * kCell - 1 - (kCell * r + k))) & 1) mask |= 1u << (31 - k);
      for (int b = 0; b < 4; ++b) glyph[2 + r * 8 + b] = (uint8_t)(mask >> (8 * b));
    }
  }
  return font;
}();

// What the display's picture shows, read under a lock of the test's own.
constexpr uint8_t kMarker = 250;  // no colour the band uses
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int32_t x, int32_t y) const { return pixels[(size_t)y * width + x]; }
  bool operator==(const Picture&) const = default;
};
Picture Screen() {
  Picture p;
  FlightDisplay_LockSurface();
  p.width = g_surfaceWidth, p.height = g_surfaceHeight;
  p.pixels.assign((size_t)p.width * p.height, 0);
  for (int32_t y = 0; g_flightSwFramebufferBase && y < p.height; ++y)
    std::memcpy(&p.pixels[(size_t)y * p.width], g_flightSwFramebufferBase + (size_t)y * g_surfacePitch, p.width);
  FlightDisplay_UnlockSurface();
  return p;
}
// Every pixel of the picture back to the marker: nothing drawn.
void Blank() {
  FlightDisplay_LockSurface();
  for (int32_t y = 0; g_flightSwFramebufferBase && y < g_surfaceHeight; ++y)
    std::memset(g_flightSwFramebufferBase + (size_t)y * g_surfacePitch, kMarker, g_surfaceWidth);
  FlightDisplay_UnlockSurface();
}
// A blank picture with rows [top, bottom) filled in `colour` from the left
// edge up to `right`, for each fill in turn.
struct Fill {
  int32_t top, bottom;
  uint8_t colour;
};
Picture Filled(const std::vector<Fill>& fills, int32_t right) {
  Picture p;
  p.width = g_surfaceWidth, p.height = g_surfaceHeight;
  p.pixels.assign((size_t)p.width * p.height, kMarker);
  for (const Fill& f : fills)
    for (int32_t y = std::max(f.top, 0); y < std::min(f.bottom, p.height); ++y)
      std::fill_n(&p.pixels[(size_t)y * p.width], std::min(right, p.width), f.colour);
  return p;
}
// Pixels that differ between two pictures of one size.
size_t Differences(const Picture& a, const Picture& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n + (a.pixels.size() > b.pixels.size() ? a.pixels.size() - b.pixels.size() : b.pixels.size() - a.pixels.size());
}

// The panes the band's characters were drawn in: the HUD's pane is no part
// of the picture, so it is checked as each character reaches the real
// routine.
std::vector<int> g_panes;
void DrawInPane(int32_t ch) {
  EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 1) << "the band draws on the locked display";
  g_panes.push_back(KsHud_Pane());
  rtsvga2_outchar32VGA(ch);
}
// The fills the band asked for. Only where a fill lies beyond the display's
// surface, where the picture cannot show it, is it checked this way.
std::vector<Fill> g_fills;
void FillRecorded(void) {
  g_fills.push_back({g_flightClipTop, g_flightClipBottom, g_flightTextBgColor});
  rtsvga2_clearwindowVGA();
}
std::vector<int32_t> g_voices;

// The text the band's line shows from its start (2, top + 1), read glyph by
// glyph from the picture, with "\n" when the rest of the line was then
// cleared to the band's colour; `colour` gets the first glyph's colour.
std::string Drawn(uint8_t* colour = nullptr) {
  const Picture p = Screen();
  const int32_t y = g_flightClipTop + 1, bg = g_flightTextBgColor, shadow = g_flightTextShadowColor;
  std::string s;
  int32_t x = 2;
  for (; x + kCell <= p.width; x += kCell) {
    int c = 0;
    for (int r = 0; r < kCell; ++r)
      for (int k = 0; k < kCell; ++k) {
        const uint8_t pixel = p.At(x + k, y + r);
        const bool set = pixel != bg && pixel != shadow && pixel != kMarker;
        if (set && colour && s.empty() && c == 0) *colour = pixel;
        c = c << 1 | (set ? 1 : 0);
      }
    if (c == 0) break;
    s += static_cast<char>(c);
  }
  bool cleared = x < g_flightClipRight;
  for (int32_t row = y; row < std::min<int32_t>(g_flightClipBottom, p.height); ++row)
    for (int32_t column = x; column < std::min<int32_t>(g_flightClipRight, p.width); ++column)
      cleared = cleared && p.At(column, row) == bg;
  return cleared ? s + "\n" : s;
}

std::string Text(const KsFlightMessage& m) { return std::string(m.text, strnlen(m.text, MSG_TEXT)); }

// The band over the flight display, with the flight's voices recorded.
class MessageBand : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOstrelState();
    ASSERT_TRUE(OpenSoftwareFlightDisplay());
    // The band draws with the real routines in its own font.
    tiny_font_ = gTinyFntBuf;
    gTinyFntBuf = const_cast<uint8_t*>(g_font.data());
    g_flightDrawCharFn = DrawInPane;
    g_flightFillClipRectFn = FillRecorded;
    width_ = g_surfaceWidth;
    height_ = g_surfaceHeight;
    screen_width_ = g_flightScreenWidth;
    screen_height_ = g_flightScreenHeight;
    std::memcpy(definitions_, g_craftTypeDefs, sizeof definitions_);
    g_surfaceWidth = 320;
    g_surfaceHeight = 200;
    g_flightScreenWidth = 320;
    g_flightScreenHeight = 200;
    Reset();
    Blank();
  }
  void TearDown() override {
    Reset();
    // The craft definitions are the program's data: the next suite reads them.
    std::memcpy(g_craftTypeDefs, definitions_, sizeof definitions_);
    gTinyFntBuf = tiny_font_;
    g_surfaceWidth = width_;
    g_surfaceHeight = height_;
    g_flightScreenWidth = screen_width_;
    g_flightScreenHeight = screen_height_;
    CloseSoftwareFlightDisplay();
    ResetOstrelState();
  }
  static void Reset(void) {
    msg_clearmessagequeue();
    std::memset(g_msgArgTable, 0, sizeof g_msgArgTable);
    std::memset(g_messageDynamicStrings, 0, sizeof g_messageDynamicStrings);
    std::memset(g_flightGlobalCountdownTimers, 0, sizeof g_flightGlobalCountdownTimers);
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_missionFlightGroups, 0, sizeof g_missionFlightGroups);
    std::memset(g_missionFlightGroupStates, 0, sizeof g_missionFlightGroupStates);
    std::memset(g_craftTypeDefs, 0, sizeof g_craftTypeDefs);
    g_playerFlightState = {};
    g_panes.clear();
    g_fills.clear();
    g_voices.clear();
  }
  // Runs the band until its timer lapses once more.
  static void Expire(void) {
    g_flightGlobalCountdownTimers[0] = 0;
    msg_messageupdate();
  }
  // The real drawing routines, held for the test's length.
  FlightDrawing drawing_;
  uint8_t* tiny_font_ = nullptr;
  // The band speaks through the flight's voices and starts no other sound.
  vantis_test::FlightCueLog cues_{[](const std::string& line) {
    if (line.rfind("voice ", 0) == 0)
      g_voices.push_back(std::stoi(line.substr(6)));
    else
      ADD_FAILURE() << "the message band started " << line;
  }};
  int32_t width_ = 0, height_ = 0, screen_width_ = 0, screen_height_ = 0;
  KsCraftTypeDef definitions_[SPECIES_CRAFT_DEFS] = {};
};

TEST_F(MessageBand, Formatting) {
  struct Case {
    uint16_t index;
    std::vector<uint16_t> arguments;
    const char* expected;
    int message_class;
  };
  const Case cases[] = {
      {49, {1234}, "Bonus points awarded:  1234", 0},
      {49, {0}, "Bonus points awarded:     0", 0},
      {49, {65535}, "Bonus points awarded: 65535", 0},
      {45, {3, 29, 150}, "\x01Sensors detect \x07" "3 \x01new \x07Laser \x01" "at \x07" "90 \x01KM", 1},
      {45, {3, 29, 7}, "\x01Sensors detect \x07" "3 \x01new \x07Laser \x01" "at \x07 7 \x01KM", 1},
      {24, {33, 26}, "\x07Targeting computer \x01system is repaired", 0},
  };
  for (const Case& c : cases) {
    uint16_t arguments[MSG_ARGUMENTS] = {};
    for (size_t i = 0; i < c.arguments.size(); ++i) arguments[i] = c.arguments[i];
    char out[MSG_TEXT];
    EXPECT_EQ(msg_format(c.index, arguments, g_messageDynamicStrings, out), c.message_class) << c.index;
    EXPECT_EQ(std::string(out, strnlen(out, MSG_TEXT)), c.expected) << c.index;
  }
}

TEST_F(MessageBand, OverlongLinesAreCutAtEightyWithoutTerminator) {
  const std::string longName(70, 'N');
  msg_addmessageptr(0, longName.c_str());
  msg_addmessageptr(1, longName.c_str());
  g_msgArgTable[2] = 98;
  msg_messageprintf(96);
  const KsFlightMessage& m = g_readyMessagePaneQueue[0];
  EXPECT_NE(std::memchr(m.text, 0, MSG_TEXT), m.text + MSG_TEXT);  // no terminator
  EXPECT_EQ(Text(m).size(), MSG_TEXT);
  EXPECT_EQ(m.text[MSG_TEXT - 1], 'N');
  // The band draws the 80 bytes less the colour bytes, then the full stop.
  EXPECT_EQ(Drawn().size(), 80u - 2u + 1u + 1u);
}

TEST_F(MessageBand, DisplayColoursCompletionAndPane) {
  struct Case {
    uint16_t index;
    const char* drawn;
  };
  const Case cases[] = {
      {3, "Laser cannons armed.\n"},
      {168, "Direct Hit on the Reactor Vent!!\n"},  // no full stop after "!"
      {42, "Preparing for hyperspace jump...\n"},     // ".." gets a third
      {75, "Enter file name:\n"},
      {47, "                     \n"},  // a blank last character
  };
  for (const Case& c : cases) {
    Blank();
    g_panes.clear();
    msg_messageprintf(c.index);
    EXPECT_EQ(Drawn(), c.drawn);
    EXPECT_FALSE(g_panes.empty());
    for (int pane : g_panes) EXPECT_EQ(pane, MSG_HUD_PANE);
  }
  Blank();
  msg_messageprintf(3);  // "\x05Laser...": colour byte 5 is cockpit colour 69
  uint8_t colour = 0;
  EXPECT_EQ(Drawn(&colour), "Laser cannons armed.\n");
  EXPECT_EQ(colour, 61);
  // The line was read from row 191, one below the band's top; its end
  // moved the cursor a tiny font's line (21 rows) further down.
  EXPECT_EQ(g_flightClipTop, 190);
  EXPECT_EQ(g_flightCursorY, 191 + 21);
  EXPECT_EQ(g_flightTextShadowEnabled, 1);
  EXPECT_EQ(g_flightFontTier, 2);  // the small font is left selected
  EXPECT_EQ(g_flightClearLineBgEnabled, 0);
}

TEST_F(MessageBand, OrdinaryMessagesReplaceEachOther) {
  msg_messageprintf(2);
  msg_messageprintf(3);
  msg_messageprintf(4);
  EXPECT_EQ(g_readyMessagePaneQueue[0].templateIndex, 4);
  EXPECT_EQ(g_readyMessageQueueCount, 0);
  EXPECT_EQ(g_flightGlobalCountdownTimers[0], 944);
  Blank();
  Expire();
  EXPECT_EQ(g_readyMessagePaneQueue[0].templateIndex, MSG_EMPTY);
  // The band's rows, and nothing else, back to the band's colour.
  EXPECT_EQ(Differences(Screen(), Filled({{190, 200, 25}}, 320)), 0u);
}

TEST_F(MessageBand, AnOrdinaryMessageInterruptsALastingOne) {
  msg_messageprintf(52);  // class 1
  EXPECT_EQ(g_flightGlobalCountdownTimers[0], 1652);
  msg_messageprintf(2);  // class 0: shown now, for 2 s since one waits
  EXPECT_EQ(g_readyMessagePaneQueue[0].templateIndex, 2);
  EXPECT_EQ(g_readyMessageQueueCount, 1);
  EXPECT_EQ(g_flightGlobalCountdownTimers[0], 472);
  Blank();
  Expire();
  EXPECT_EQ(g_readyMessagePaneQueue[0].templateIndex, 52);
  EXPECT_EQ(Drawn(), "Missile was targeted.\n");  // from the start
  EXPECT_EQ(g_flightGlobalCountdownTimers[0], 1652);
  Expire();
  EXPECT_EQ(g_readyMessagePaneQueue[0].templateIndex, MSG_EMPTY);
}

TEST_F(MessageBand, LastingMessagesQueueUpToNine) {
  const uint16_t lasting[] = {52, 160, 162, 70, 71, 72, 73, 74, 161, 45, 46};
  for (uint16_t index : lasting) msg_messageprintf(index);
  EXPECT_EQ(g_readyMessagePaneQueue[0].templateIndex, 52);
  ASSERT_EQ(g_readyMessageQueueCount, MSG_WAITING);
  for (uint32_t i = 1; i <= MSG_WAITING; ++i) {
    Expire();
    EXPECT_EQ(g_readyMessagePaneQueue[0].templateIndex, lasting[i]);
  }
  Expire();  // the eleventh was lost
  EXPECT_EQ(g_readyMessagePaneQueue[0].templateIndex, MSG_EMPTY);

  // An ordinary message with nine waiting drops the last waiting one.
  for (size_t i = 0; i < 10; ++i) msg_messageprintf(lasting[i]);
  msg_messageprintf(2);
  ASSERT_EQ(g_readyMessageQueueCount, MSG_WAITING);
  EXPECT_EQ(g_readyMessagePaneQueue[1].templateIndex, 52);
  EXPECT_EQ(g_readyMessagePaneQueue[MSG_WAITING].templateIndex, lasting[8]);
}

TEST_F(MessageBand, DynamicStringsReuseTheLastSlot) {
  const char* names[5] = {"A1", "B2", "C3", "D4", "E5"};
  for (int i = 0; i < 5; ++i) msg_addmessageptr(static_cast<uint16_t>(i), names[i]);
  EXPECT_EQ(g_msgArgTable[3], g_msgArgTable[4]);
  uint16_t arguments[MSG_ARGUMENTS] = {g_msgArgTable[3], g_msgArgTable[4], 98};
  std::memcpy(g_msgArgTable, arguments, sizeof arguments);
  msg_messageprintf(96);
  EXPECT_EQ(Text(g_readyMessagePaneQueue[0]), "\x01\x07 E5 E5 \x01has been \x07" "destroyed");
  EXPECT_EQ(g_messageDynamicStringCursor, 0);
}

TEST_F(MessageBand, ClearingTheQueueLeavesThePixels) {
  msg_messageprintf(52);
  msg_messageprintf(160);
  Blank();
  msg_clearmessagequeue();
  EXPECT_EQ(Differences(Screen(), Filled({}, 320)), 0u);
  EXPECT_EQ(g_readyMessageQueueCount, 0);
  Expire();  // nothing current: the band is not touched
  EXPECT_EQ(Differences(Screen(), Filled({}, 320)), 0u);
  msg_messageinit();
  EXPECT_EQ(Differences(Screen(), Filled({{189, 190, 31}, {190, 200, 25}}, 320)), 0u);
}

// The band lies at the bottom of the flight's screen, whatever the size of
// the display's surface: a DOS flight shows a 320 x 200 screen while the
// 1998 display keeps a 640 x 480 surface.
TEST_F(MessageBand, TheBandFollowsTheFlightScreen) {
  const struct {
    int32_t screen_width, screen_height, surface_width, surface_height;
    int32_t separator, bottom;
  } cases[] = {
      {320, 200, 640, 480, 189, 200},  // a DOS flight
      {640, 480, 320, 200, 455, 480},
      {640, 480, 640, 480, 455, 480},
  };
  for (const auto& c : cases) {
    g_flightScreenWidth = c.screen_width, g_flightScreenHeight = c.screen_height;
    g_surfaceWidth = c.surface_width, g_surfaceHeight = c.surface_height;
    g_fills.clear();
    Blank();
    msg_messageinit();
    // The separator's row and the band's below it, as wide as the flight's
    // screen, and nothing else.
    const std::vector<Fill> band = {{c.separator, c.separator + 1, 31}, {c.separator + 1, c.bottom, 25}};
    EXPECT_EQ(Differences(Screen(), Filled(band, c.screen_width)), 0u) << c.screen_width;
    // A band beyond a smaller surface shows nothing of itself: the fills it
    // asked for are checked as they were asked.
    ASSERT_EQ(g_fills.size(), 2u) << c.screen_width;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(g_fills[i].top, band[i].top) << c.screen_width;
      EXPECT_EQ(g_fills[i].bottom, band[i].bottom) << c.screen_width;
      EXPECT_EQ(g_fills[i].colour, band[i].colour) << c.screen_width;
    }
    EXPECT_EQ(g_flightClipRight, c.screen_width) << c.screen_width;
  }
}

TEST_F(MessageBand, CraftRadioAndReportArguments) {
  spec_setnames(&g_craftTypeDefs[4], "SCT", "Scout");  // the messages announce the long name
  std::strcpy(g_missionFlightGroups[2].name, "Blue");
  KsCraftState craft = {};
  craft.definition = 4;
  craft.flightGroup = 2;
  craft.ordinal = 1;
  struct Case {
    int kind;  // 0 craft message, 1 radio, 2 report
    uint16_t count, event;
    int reveal;
    const char* expected;
    std::vector<int32_t> voices;
  };
  const Case cases[] = {
      {0, 1, 98, 0, "\x01\x07 Scout ???? \x01has been \x07" "destroyed", {}},
      {0, 3, 98, 1, "\x01\x07 Scout Blue 2 \x01has been \x07" "destroyed", {}},
      {1, 1, 112, 0, "\x03Message acknowledged:\x07 Scout Blue \x03heading home", {46}},
      {1, 1, 115, 0, "\x03Message acknowledged:\x07 Scout Blue \x03waiting for further orders", {46, 50}},
      {1, 2, 119, 0, "\x03Message acknowledged:\x07 Scout Blue 2 \x03reports docking operation complete", {}},
      {2, 1, 149, 0, "\x03\x07 Scout Blue \x03reporting in: flying home", {}},
  };
  for (const Case& c : cases) {
    g_missionFlightGroups[2].craftCount = c.count;
    // A craft's group is named once the craft is identified.
    craft.identified = (uint8_t)c.reveal;
    g_objectTable[5].genus = 1;
    g_voices.clear();
    if (c.kind == 0) msg_craftmessage(5, &craft, c.event);
    if (c.kind == 1) msg_radiomessage(&craft, c.event);
    if (c.kind == 2) msg_reportmessage(&craft, c.event);
    EXPECT_EQ(Text(g_readyMessagePaneQueue[0]), c.expected) << c.event;
    EXPECT_EQ(g_voices, c.voices) << c.event;
    msg_clearmessagequeue();
  }
  msg_radiomessage(&craft, 113);
  ASSERT_EQ(g_voices.size(), 2u);
  EXPECT_TRUE(g_voices[1] == 47 || g_voices[1] == 48);
}

TEST_F(MessageBand, ArrivalReportDistance) {
  spec_setnames(&g_craftTypeDefs[4], "SCT", "Scout");  // the messages announce the long name
  g_objectTable[0].type = 1;
  g_playerFlightState.object = &g_objectTable[0];
  struct Case {
    uint16_t hyperspace, count;
    int32_t dx;  // world units from the player
    const char* km;
    uint16_t index;
  };
  const Case cases[] = {
      {0, 1, 100, " 1", 45},          // at least 1 KM
      {0, 2, 407040, "10", 46},       // (407040 x 161 >> 16) = 1000, + 50, / 100
      {1, 1, 256 * 2000, "13", 45},   // the waypoint, in mission units of 256: 1257 + 50, / 100
  };
  for (const Case& c : cases) {
    std::memset(g_objectTable + 1, 0, sizeof(KsFlightObject) * 4);
    KsMissionFlightGroup& group = g_missionFlightGroups[3];
    group.hyperspace = c.hyperspace;
    group.craftCount = c.count;
    group.pointX[0] = static_cast<int16_t>(c.dx / 256);
    // A follower and then the leader of the group in flight.
    g_craftTable[1].flightGroup = 3;
    g_craftTable[1].leaderSlot = 2;
    g_craftTable[2].flightGroup = 3;
    g_craftTable[2].leaderSlot = 255;
    for (int s = 1; s <= 2; ++s) {
      g_objectTable[s].type = 7;
      g_objectTable[s].state = &g_craftTable[s];
      g_objectTable[s].x = s == 2 ? c.dx : 999999;
    }
    msg_reportfgcreation(3, 4);
    const std::string text = Text(g_readyMessagePaneQueue[0]);
    EXPECT_EQ(g_readyMessagePaneQueue[0].templateIndex, c.index);
    EXPECT_NE(text.find(std::string("\x07") + c.km + " \x01KM"), std::string::npos) << text;
    EXPECT_NE(text.find("Scout"), std::string::npos);
    msg_clearmessagequeue();
  }
}

TEST_F(MessageBand, PendingQuestionIsWithdrawn) {
  struct Case {
    uint8_t question;
    uint16_t window;
    uint8_t warhead_type;
    uint8_t expected;
  };
  const Case cases[] = {
      {1, 100, 150, 1},  // open while the warhead flies
      {1, 0, 150, 0},    // the window ran out
      {1, 100, 0, 0},    // the warhead is gone
      {2, 100, 0, 2},    // another question does not watch a warhead
      {2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    g_playerFlightState.pendingQuestion = c.question;
    g_playerFlightState.inboundWarheadSlot = 40;
    g_objectTable[40].type = c.warhead_type;
    g_flightGlobalCountdownTimers[9] = c.window;
    msg_messageupdate();
    EXPECT_EQ(g_playerFlightState.pendingQuestion, c.expected);
  }
}

}  // namespace
