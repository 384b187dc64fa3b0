#include "game98/world/festring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game98/world/dos_engine.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_sim.h"
#include "port/present/display.h"
#include "port/services/legacy_services.h"
#include "port/storage/game_version.h"
#include "support/flight_types_stand_in.h"

namespace {

// Each glyph drawn with the colour it was drawn in.
struct Glyph {
  int32_t ch;
  uint8_t colour;
};
std::vector<Glyph> g_glyphs;
int g_fills = 0;
uint8_t g_fillColour = 0;
int g_dosDisplay = 0;
int g_dosFontSize = 0;
uint8_t g_tiny[170 * 96] = {};
uint8_t g_micro[74 * 96] = {};

void RecordChar(int32_t ch) { g_glyphs.push_back({ch, g_flightTextColorIndex}); }
void RecordFill(void) {
  ++g_fills;
  g_fillColour = g_flightTextBgColor;
}

class CockpitText : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    g_glyphs.clear();
    g_fills = 0;
    g_dosDisplay = g_dosFontSize = 0;
    saved_surface_mode_ = g_flightDisplaySurfaceMode;
    g_flightDisplaySurfaceMode = 0;
    saved_draw_ = g_flightDrawCharFn;
    saved_fill_ = g_flightFillClipRectFn;
    g_flightDrawCharFn = RecordChar;
    g_flightFillClipRectFn = RecordFill;
    saved_tiny_ = gTinyFntBuf;
    saved_micro_ = gMicroFntBuf;
    gTinyFntBuf = g_tiny;
    gMicroFntBuf = g_micro;
    // Every glyph of the large font 7 pixels wide, of the small one 4.
    for (int g = 0; g < 96; ++g) {
      g_tiny[g * 170] = 7;
      g_micro[g * 74] = 4;
    }
    static const KsDosEngine engine = [] {
      KsDosEngine e = {};
      e.display_up = [] { return g_dosDisplay; };
      e.set_font_size = [](int size) { g_dosFontSize = size; };
      return e;
    }();
    KsDosEngine_Register(&engine);
    festring_bindfontsource();
    KsFlightTypes_Select(KS_EDITION_98);
    g_replayviewmode = 0;
    festring_setfontsize(2);
  }
  void TearDown() override {
    festring_unbindfontsource();
    KsDosEngine_Register(nullptr);
    KsFlightTypes_Select(KS_EDITION_98);
    g_replayviewmode = 0;
    g_flightDrawCharFn = saved_draw_;
    g_flightDisplaySurfaceMode = saved_surface_mode_;
    g_flightFillClipRectFn = saved_fill_;
    gTinyFntBuf = saved_tiny_;
    gMicroFntBuf = saved_micro_;
    g_flightFontGlyphTableSw = nullptr;
    g_flightFontTier = 0;
  }
  void (*saved_draw_)(int32_t) = nullptr;
  uint16_t saved_surface_mode_ = 0;
  void (*saved_fill_)(void) = nullptr;
  uint8_t* saved_tiny_ = nullptr;
  uint8_t* saved_micro_ = nullptr;
};

TEST_F(CockpitText, TheColourRuleByStateAndSetter) {
  struct Case {
    int edition;
    uint16_t replay;     // g_replayviewmode
    int surface_mode;    // low byte 0: the replay screen shows
    int setter;          // 0 text, 1 drop, 2 background
    uint16_t code;
    uint8_t expected;
  };
  const Case cases[] = {
      {KS_EDITION_98, 0, 0, 0, 73, 2},     // cockpit table
      {KS_EDITION_98, 1, 0, 0, 73, 15},    // replay table
      {KS_EDITION_98, 1, 0x101, 0, 73, 2}, // a recording viewed but the cockpit shown
      {KS_EDITION_98, 1, 0x100, 0, 73, 15}, // only the low byte counts
      {KS_EDITION_98, 0, 0, 0, 40, 40},
      {KS_EDITION_98, 1, 0, 0, 40, 40},
      {KS_EDITION_98, 1, 0, 2, 64, 16},    // 1998 flight on the replay screen
      {KS_EDITION_94, 1, 0, 2, 64, 0},     // DOS flight on the replay screen
      {KS_EDITION_94, 0, 0, 2, 64, 0},     // DOS flight, cockpit table
      {KS_EDITION_94, 1, 0, 1, 65, 9},
      {KS_EDITION_98, 0, 0, 2, 251, 251},
      {KS_EDITION_98, 1, 0, 2, 251, 251},
      {KS_EDITION_94, 1, 0, 2, 251, 251},
      {KS_EDITION_98, 0, 0, 0, 79, 8},
      {KS_EDITION_98, 0, 0, 1, 64, 0},
      // A code past the colour names is kept rather than read past the table.
      {KS_EDITION_98, 0, 0, 0, 250, 250},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(KsFlightTypes_Select(static_cast<KsEditionId>(c.edition)), 1);
    g_replayviewmode = c.replay;
    g_flightDisplaySurfaceMode = (uint16_t)c.surface_mode;
    uint8_t got = 0;
    if (c.setter == 0) {
      festring_settextcolor(c.code);
      got = g_flightTextColorIndex;
    } else if (c.setter == 1) {
      festring_setdropcolor(c.code);
      got = g_flightTextShadowColor;
    } else {
      festring_setbackcolor(c.code);
      got = g_flightTextBgColor;
    }
    EXPECT_EQ(got, c.expected) << c.edition << " " << c.replay << " " << c.setter << " " << c.code;
  }
}

TEST_F(CockpitText, OutStringTakesBothColourEscapes) {
  festring_outstring("\xfe\x47" "A\x03" "B\xfe\x28" "C");
  ASSERT_EQ(g_glyphs.size(), 3u);
  EXPECT_EQ(g_glyphs[0].ch, 'A');
  EXPECT_EQ(g_glyphs[0].colour, 58);
  EXPECT_EQ(g_glyphs[1].ch, 'B');
  EXPECT_EQ(g_glyphs[1].colour, 3);
  EXPECT_EQ(g_glyphs[2].colour, 40);
  // An escape with no code ends the string.
  g_glyphs.clear();
  festring_outstring("D\xfe");
  ASSERT_EQ(g_glyphs.size(), 1u);
}

TEST_F(CockpitText, AlignmentInTheWindow) {
  struct Case {
    int left, right;
    const char* text;  // small font: 4 pixels a glyph
    int align;         // 0 centre, 1 right
    int expected_x;
  };
  const Case cases[] = {
      {0, 100, "ABCD", 0, 42},        // 50 - 8
      {20, 40, "ABCDEFGHIJ", 0, 20},  // wider than the window: the left edge
      {0, 10, "ABCDEFGHIJ", 0, 0},    // the centred start would be negative
      {0, 100, "ABCD", 1, 82},        // 100 - 16 - 2
      {20, 40, "ABCDEFGHIJ", 1, 20},
      {0, 10, "ABCDEFGHIJ", 1, 0},
  };
  for (const Case& c : cases) {
    festring_setbound(c.left, 0, c.right, 50);
    festring_setcursor(999, 7);
    g_glyphs.clear();
    if (c.align == 0)
      festring_outstringcenter(c.text);
    else
      festring_outstringright(c.text);
    EXPECT_EQ(g_flightCursorY, 7);
    EXPECT_EQ(g_glyphs.size(), std::string(c.text).size());
    // The pen was placed before the glyphs (the recorder does not move it).
    EXPECT_EQ(g_flightCursorX, c.expected_x) << c.text << " " << c.align;
  }
}

TEST_F(CockpitText, FontSizes) {
  festring_setfontsize(1);
  EXPECT_EQ(g_flightFontTier, 1);
  EXPECT_EQ(g_flightFontLineHeight, 21);
  EXPECT_EQ(g_flightFontGlyphStrideSw, 170);
  EXPECT_EQ(g_flightFontHasLowercase, 1);
  EXPECT_EQ(g_flightFontGlyphTableSw, g_tiny);
  EXPECT_EQ(sys2_calclength("AB"), 14);

  festring_setfontsize(3);  // only the tier changes
  EXPECT_EQ(g_flightFontTier, 3);
  EXPECT_EQ(g_flightFontLineHeight, 21);
  EXPECT_EQ(g_flightFontGlyphTableSw, g_tiny);

  festring_setfontsize(2);
  EXPECT_EQ(g_flightFontLineHeight, 9);
  EXPECT_EQ(g_flightFontGlyphStrideSw, 74);
  EXPECT_EQ(g_flightFontHasLowercase, 0);
  EXPECT_EQ(g_flightFontGlyphTableSw, g_micro);

  // A DOS flight with its display up: the DOS engine takes the choice.
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  g_dosDisplay = 1;
  festring_setfontsize(1);
  EXPECT_EQ(g_dosFontSize, 1);
  EXPECT_EQ(g_flightFontTier, 2);
  EXPECT_EQ(g_flightFontLineHeight, 9);
  EXPECT_EQ(g_flightFontGlyphTableSw, g_micro);
}

TEST_F(CockpitText, ScratchStringKeepsItsTerminator) {
  festring_farstrcpy("ABC");
  festring_farstrcat("DE");
  EXPECT_EQ(festring_farstradd('F'), 6);
  EXPECT_STREQ(g_flightTextScratchBuffer, "ABCDEF");
  festring_farstrcpy(std::string(100, 'x').c_str());
  EXPECT_EQ(std::string(g_flightTextScratchBuffer).size(), 63u);
  EXPECT_EQ(festring_farstradd('y'), 63);
  festring_farstrcat("z");
  EXPECT_EQ(std::string(g_flightTextScratchBuffer).size(), 63u);
}

TEST_F(CockpitText, ClearScreenFillsThePictureWithIndexZero) {
  const int32_t w = g_surfaceWidth, h = g_surfaceHeight;
  g_surfaceWidth = 640;
  g_surfaceHeight = 480;
  festring_setbackcolor(30);
  festring_setbound(5, 6, 7, 8);
  festring_clearscreen();
  EXPECT_EQ(g_fills, 1);
  EXPECT_EQ(g_fillColour, 0);
  EXPECT_EQ(g_flightClipLeft, 0);
  EXPECT_EQ(g_flightClipTop, 0);
  EXPECT_EQ(g_flightClipRight, 640);
  EXPECT_EQ(g_flightClipBottom, 480);
  g_surfaceWidth = w;
  g_surfaceHeight = h;
}

}  // namespace
