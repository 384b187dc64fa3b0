#include "game98/flight/cockpit/panel_instruments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/mission/species.h"
#include "game98/render/frame_fixture.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/dos_engine_log.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "support/cockpit_panel_files.h"
#include "support/flight_types_stand_in.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"

using vantis_test::TestFrame;

namespace {

// Every panel sprite record r is a single pixel of colour r + 1 (none is
// the transparent 0): the record an instrument shows is read back from the
// frame the real sprite routine drew it into. The damage mark's record (116)
// has a second pixel of colour kTail after it, which a mirrored mark draws
// to its left.
constexpr uint8_t kTail = 200;
const std::vector<std::vector<uint8_t>> g_records = [] {
  std::vector<std::vector<uint8_t>> records;
  for (uint32_t r = 0; r < FEDISKIO_PANEL_SPRITE_COUNT; ++r)
    records.push_back(vantis_test::PanelSolidSprite(1, 1, (uint8_t)(r + 1)));
  records[116] = {253, 0, 116 + 1, 253, 0, kTail, 255};
  return records;
}();
// The dots a DOS flight's display was handed.
std::vector<std::array<int, 3>> g_dosDots;

// The readouts' small font: glyphs that carry their characters' bits, so
// the numbers are read back from the frame the real text routine drew.
const std::vector<uint8_t> g_smallFont = vantis_test::ReadableFont(74), g_largeFont = vantis_test::ReadableFont(170);

// Element e's sprites start at record 2 e, and it sits at (10 e, 100 + e).
// The numeric readouts (speed 21, speed limit 27, clock 32, warhead counts
// 13 and 14) are drawn there in the readable font, each glyph 3 pixels
// wide: none reaches another element's place.
class CockpitInstruments : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    saved_def_ = g_craftTypeDefs[0];
    for (uint32_t i = 0; i < FEDISKIO_PANEL_SPRITE_COUNT; ++i)
      g_hudPanelSpriteDataByIndex[i] = const_cast<uint8_t*>(g_records[i].data());
    for (int e = 0; e < (int)PANEL_ELEMENTS; ++e)
      g_hudElementLayouts[e] = {(int16_t)(10 * e), (int16_t)(100 + e), (uint8_t)(e < 87 ? 2 * e : 0), 0};
    // The throttle (element 22, 74 columns) and the recording's field
    // (element 34, a box cleared in its colour) lie below the other
    // instruments, where they cover none of them.
    g_hudElementLayouts[22].y = 300;
    g_hudElementLayouts[34].y = 400;
    fonts_[0] = gTinyFntBuf, fonts_[1] = gMicroFntBuf;
    gTinyFntBuf = const_cast<uint8_t*>(g_largeFont.data());
    gMicroFntBuf = const_cast<uint8_t*>(g_smallFont.data());
    // A DOS flight's display is up and takes the dots it is handed.
    dos_.engine.draw_dot = [](uint16_t x, uint16_t y, uint8_t colour) { g_dosDots.push_back({x, y, colour}); };
    g_dosDots.clear();
    KsCraftTypeDef& def = g_craftTypeDefs[0];
    def = {};
    def.frontShield = def.rearShield = 100;
    def.maxSpeed = 100;
    def.weaponLast[0] = 1;
    g_objectTable[0] = {};
    g_objectTable[0].type = 2;
    g_craftTable[0] = {};
    craft().systemFlags = 0xFF;
    craft().ionSystemFlags = 0xFF;
    craft().hullStrength = 90;
    g_objectTable[0].state = &craft();
    g_playerFlightState = {};
    g_playerFlightState.object = &g_objectTable[0];
    g_playerFlightState.craft = &craft();
    g_playerFlightState.target = KS_FLIGHT_WORLD_NO_OBJECT;
    g_flightCamera = {};
    for (uint16_t& entry : g_hudElementStateCache) entry = PANEL_NOT_DRAWN;
  }
  void TearDown() override {
    g_craftTypeDefs[0] = saved_def_;
    for (uint8_t*& entry : g_hudPanelSpriteDataByIndex) entry = nullptr;
    for (KsCockpitElementLayout& e : g_hudElementLayouts) e = {};
    gTinyFntBuf = fonts_[0], gMicroFntBuf = fonts_[1];
    g_flightFontGlyphTableSw = nullptr;
    g_missionCountdownClock = {};
    panel_resettargetdisplays();
    g_objectTable[0] = {};
    g_craftTable[0] = {};
    g_playerFlightState = {};
    g_flightCamera = {};
    for (uint16_t& t : g_flightGlobalCountdownTimers) t = 0;
    g_missionElapsedClock = {};
    g_targetLockActive = 0;
  }
  static KsCraftState& craft() { return g_craftTable[0]; }
  // The state element e shows (its record less its first one), or -1 when
  // it was not drawn since the frame was last blanked.
  int Drawn(int element) const { return Record(10 * element, 100 + element) - 2 * element; }
  // The record whose pixel is at (x, y); far below any record when nothing
  // was drawn there.
  int Record(int32_t x, int32_t y) const {
    const uint32_t pixel = frame_.At(x, y);
    return pixel == frame_.fill_ ? -1000 : (int)pixel - 1;
  }
  // The records drawn along row y from x0 up to x1, in order, as (x, record).
  std::vector<std::pair<int32_t, int>> Row(int32_t y, int32_t x0, int32_t x1) const {
    std::vector<std::pair<int32_t, int>> drawn;
    for (int32_t x = x0; x < x1; ++x)
      if (frame_.At(x, y) != frame_.fill_) drawn.push_back({x, Record(x, y)});
    return drawn;
  }
  // The readout at (x, y) in colour code `colour`, `glyphs` glyphs long,
  // as the frame shows it; "" when its first glyph is not there.
  std::string Readout(int32_t x, int32_t y, uint16_t colour, int glyphs) const {
    const uint32_t ink = festring_translatecolor(colour);
    if (frame_.At(x, y) != ink) return "";
    auto pixel = [&](int32_t px, int32_t py) -> uint32_t { return frame_.At(px, py) == ink ? 1 : 0; };
    return vantis_test::ReadText(pixel, x, y, x + vantis_test::kReadableCell * glyphs);
  }
  // Every pixel back to the fill: nothing drawn.
  void Blank() { std::fill(frame_.pixels_.begin(), frame_.pixels_.end(), frame_.fill_); }
  // The gunsight's tones among the flight's sounds, in order.
  std::vector<int32_t> Gunsight() const {
    std::vector<int32_t> states;
    for (const std::string& line : cues_.lines)
      if (line.rfind("gunsight ", 0) == 0) states.push_back(std::stoi(line.substr(9)));
    return states;
  }
  // The panel draws through the real routines: sprites, digits, boxes.
  vantis_test::FlightDrawing drawing_;
  uint8_t* fonts_[2] = {};
  KsCraftTypeDef saved_def_;
  TestFrame frame_{640, 480, 1};
  // The flight's sounds, and a DOS flight's engine.
  vantis_test::FlightCueLog cues_;
  vantis_test::DosEngineLog dos_;
};

}  // namespace

// The numbers are read back from a picture the real text routine drew
// them into, in a font whose glyphs carry their characters' bits.
TEST(CockpitNumbers, DigitsBlanksAndTheCap) {
  vantis_test::FlightDrawing drawing;
  TestFrame frame(64, 8, 1);
  static const std::vector<uint8_t> font = vantis_test::ReadableFont(2 + vantis_test::kReadableRows * 8);
  const uint8_t* saved_font = g_flightFontGlyphTableSw;
  const uint16_t saved_stride = g_flightFontGlyphStrideSw;
  const uint8_t saved_background = g_flightTextBgColor, saved_drop = g_flightTextShadowColor;
  g_flightFontGlyphTableSw = font.data();
  g_flightFontGlyphStrideSw = (uint16_t)(2 + vantis_test::kReadableRows * 8);
  g_flightTextBgColor = 7;
  g_flightTextShadowColor = 9;
  festring_setbound(0, 0, 64, 8);
  auto shown = [&](uint16_t value, int digits, int minimum) {
    std::fill(frame.pixels_.begin(), frame.pixels_.end(), frame.fill_);
    festring_setcursor(0, 0);
    panelrts_outnum(value, digits, minimum);
    return vantis_test::ReadText([&](int32_t x, int32_t y) { return frame.At(x, y); }, 0, 0, 64);
  };
  struct Case {
    uint16_t value;
    int digits, minimum;
    const char* text;
  } cases[] = {{7, 3, 1, "  7"}, {7, 3, 3, "007"}, {1234, 3, 1, "934"}, {0, 3, 1, "  0"},
               {50, 2, 1, "50"}, {5, 2, 2, "05"},  {305, 3, 1, "305"}};
  g_flightTextColorIndex = 40;
  g_flightTextShadowEnabled = 0;
  for (const Case& c : cases) EXPECT_EQ(shown(c.value, c.digits, c.minimum), c.text) << c.value;
  // The empty reading is zeros in the dark colour without their shadow, the
  // text state kept.
  g_flightTextColorIndex = 33;
  g_flightTextShadowEnabled = 1;
  EXPECT_EQ(shown(0xFFFF, 3, 1), "000");
  EXPECT_EQ(frame.At(0, 0), g_flightCharToColorLut[0]);
  for (const TestFrame::Written& w : frame.Changes()) ASSERT_NE(w.value, 9u) << "a shadow at " << w.x << ", " << w.y;
  EXPECT_EQ(g_flightTextColorIndex, 33);
  EXPECT_EQ(g_flightTextShadowEnabled, 1);
  g_flightTextShadowEnabled = 0;
  g_flightFontGlyphTableSw = saved_font;
  g_flightFontGlyphStrideSw = saved_stride;
  g_flightTextBgColor = saved_background, g_flightTextShadowColor = saved_drop;
}

TEST_F(CockpitInstruments, ShieldsAndHullShowTheirStates) {
  struct Case {
    const char* name;
    int16_t front, rear;
    uint16_t damage, strength, shield_timer, hull_timer;
    int hit_side;
    int inner_front, outer_front, inner_rear, outer_rear, hull;
  } cases[] = {
      {"full", 100, 50, 0, 90, 0, 0, -1, 9, 0, 5, 0, 2},
      {"charged past the maximum", 150, 0, 30, 90, 0, 0, -1, 9, 5, 0, 0, 1},
      {"negative counts as empty", -20, 100, 60, 90, 0, 0, -1, 0, 0, 9, 0, 0},
      {"front hit below its maximum", 40, 0, 0, 90, 5, 0, 0, 10, 0, 0, 0, 2},
      {"rear hit above it", 0, 150, 0, 90, 5, 0, 1, 0, 0, 9, 10, 2},
      {"rear hit at its maximum", 0, 100, 0, 90, 5, 0, 1, 0, 0, 10, 0, 2},
      {"hull hit", 100, 100, 0, 90, 0, 7, -1, 9, 0, 9, 0, 3},
      // The wreck's damage passes its strength: the last third, not before it.
      {"wreck", 0, 0, 400, 90, 0, 0, -1, 0, 0, 0, 0, 0},
      // A strength that is no multiple of 3: damage 9 of 10 is the last
      // third, not the state before the hull's first.
      {"strength of ten", 0, 0, 9, 10, 0, 0, -1, 0, 0, 0, 0, 0},
      // A hull weaker than 3 has no thirds: its lamp shows it whole.
      {"weak hull", 0, 0, 0, 2, 0, 0, -1, 0, 0, 0, 0, 2},
  };
  const uint8_t saved_side = g_lastShieldDamageSide;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    craft().shield[0] = c.front, craft().shield[1] = c.rear;
    craft().hullDamage = c.damage, craft().hullStrength = c.strength;
    g_flightGlobalCountdownTimers[4] = c.shield_timer;
    g_flightGlobalCountdownTimers[5] = c.hull_timer;
    g_lastShieldDamageSide = (uint8_t)c.hit_side;  // -1: neither side
    Blank();
    panel_initpanel();
    EXPECT_EQ(Drawn(15), c.inner_front);
    EXPECT_EQ(Drawn(16), c.outer_front);
    EXPECT_EQ(Drawn(17), c.inner_rear);
    EXPECT_EQ(Drawn(18), c.outer_rear);
    EXPECT_EQ(Drawn(20), c.hull);
  }
  g_lastShieldDamageSide = saved_side;
}

TEST_F(CockpitInstruments, InstrumentsDrawOnlyWhenTheirValuesChange) {
  craft().shield[0] = 100;
  panel_initpanel();
  EXPECT_GE(Drawn(15), 0);
  Blank();
  panel_updatepanel();
  // Neither a sprite nor a readout's digits drawn again.
  EXPECT_TRUE(frame_.Changes().empty());
  craft().shield[0] = 50;
  panel_updatepanel();
  EXPECT_EQ(frame_.Changes(), (std::vector<TestFrame::Written>{{150, 115, 2 * 15 + 5 + 1}}));
  // A view change draws everything again.
  Blank();
  panel_initpanel();
  EXPECT_EQ(Drawn(15), 5);
  EXPECT_EQ(Drawn(20), 2);
}

TEST_F(CockpitInstruments, TheThrottleLightsItsColumnsByHowFarItIsOpen) {
  craft().engineThrottle[0] = 8620;  // 10 columns
  panel_initpanel();
  const int x = 220, y = 300;  // element 22
  EXPECT_EQ(frame_.At(x, y), 62u);
  EXPECT_EQ(frame_.At(x + 1, y + 1), 60u);
  EXPECT_EQ(frame_.At(x + 9, y), 60u);
  EXPECT_EQ(frame_.At(x + 10, y), 0u);
  EXPECT_EQ(frame_.At(x + 73, y), 0u);
  EXPECT_EQ(frame_.At(x + 74, y), frame_.fill_);
  craft().engineThrottle[0] = 0xFFFF;  // 76: every column, the last ones past the limit
  panel_updatepanel();
  EXPECT_EQ(frame_.At(x + 59, y), 60u);
  EXPECT_EQ(frame_.At(x + 60, y), 58u);
  EXPECT_EQ(frame_.At(x + 67, y), 52u);
  EXPECT_EQ(frame_.At(x + 68, y), 54u);
  // Unchanged, it is not drawn again.
  frame_.Set(x, y, 7);
  panel_updatepanel();
  EXPECT_EQ(frame_.At(x, y), 7u);
}

// A DOS flight's forward panel draws its throttle as single dots through
// the DOS frame's link, one row high, 38 columns with the last one unlit,
// and leaves the 1998 surface alone.
TEST_F(CockpitInstruments, ADosFlightsForwardPanelDrawsTheDosThrottle) {
  const std::vector<std::array<int, 3>>& dots = g_dosDots;
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  g_hudCockpitResourcesLoaded = 1;
  craft().engineThrottle[0] = 0xFFFF;  // 37 columns lit
  panel_updatepanel();
  g_hudCockpitResourcesLoaded = 0;
  KsFlightTypes_Select(KS_EDITION_98);
  ASSERT_EQ(dots.size(), 38u);
  const int x = 220, y = 300;  // element 22
  for (int i = 0; i < 38; ++i) {
    EXPECT_EQ(dots[i][0], x + i);
    EXPECT_EQ(dots[i][1], y);
  }
  EXPECT_EQ(dots[0][2], 62);
  EXPECT_EQ(dots[1][2], 60);
  EXPECT_EQ(dots[30][2], 58);
  EXPECT_EQ(dots[34][2], 54);
  EXPECT_EQ(dots[37][2], 0);
  EXPECT_EQ(frame_.At(x, y), frame_.fill_) << "the 1998 gauge drawn in a DOS flight";
}

// A DOS flight's laser bars are the 320-wide cockpit's, 8 segments 4
// pixels apart lit an eighth of the charge a segment, while the 1998
// surface beside it stays 640 wide.
TEST_F(CockpitInstruments, ADosFlightsLaserBarsAreEightSegmentsFourApart) {
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  ASSERT_NE(festring_screenwidth(), 320);
  g_hudCockpitResourcesLoaded = 1;
  craft().gunCount = 2;
  craft().hardpoint[0].charge = 100;  // second stage: (100 - 63) / 8, 4 segments
  craft().hardpoint[1].charge = 30;   // first stage: 31 / 8, 3 segments
  panel_updatepanel();
  g_hudCockpitResourcesLoaded = 0;
  KsFlightTypes_Select(KS_EDITION_98);
  for (int gun = 0; gun < 2; ++gun) {
    std::vector<int> bar;
    std::vector<int32_t> xs;
    for (const auto& [x, record] : Row(103 + gun, 0, 640)) bar.push_back(record - 6 - 2 * gun), xs.push_back(x);
    EXPECT_EQ(bar, gun == 0 ? (std::vector<int>{2, 2, 2, 2, 1, 1, 1, 1}) : (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 0}));
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(xs[i], 10 * (3 + gun) + 4 * (int)i);
  }
}

TEST_F(CockpitInstruments, LaserChargeAndReadiness) {
  craft().gunCount = 4;
  craft().hardpoint[0].charge = 100;  // second stage: 6 segments
  craft().hardpoint[1].charge = 30;   // first stage: 5 segments
  craft().hardpoint[2].charge = 0;
  craft().hardpoint[3].charge = 60;
  craft().fireMode[0] = 1;  // single fire: the next gun
  craft().nextGun[0] = 1;
  craft().fireMode[1] = 3;  // linked: every gun
  g_playerFlightState.weaponSystem = 0;
  panel_initpanel();
  // Gun 0's bar: 6 segments of variant 2, 4 of variant 1, 6 pixels apart
  // (the power bars climb through its row further right).
  std::vector<int> bar;
  for (const auto& [x, record] : Row(103, 30, 30 + 6 * 10)) bar.push_back(record - 6);
  EXPECT_EQ(bar, (std::vector<int>{2, 2, 2, 2, 2, 2, 1, 1, 1, 1}));
  // Readiness: gun 0 charged, not next (1, +1 second stage); gun 1 fires
  // next (3); gun 2 has no charge; gun 3 is the other system's.
  EXPECT_EQ(Drawn(7), 2);
  EXPECT_EQ(Drawn(8), 3);
  EXPECT_EQ(Drawn(9), 0);
  EXPECT_EQ(Drawn(10), 1);
  EXPECT_EQ(Drawn(38), 1);
  EXPECT_EQ(Drawn(39), 3);
  EXPECT_EQ(Drawn(40), 0);
  EXPECT_EQ(Drawn(41), 0);
  EXPECT_EQ(Drawn(43), 1);  // no target
  EXPECT_EQ(Drawn(37), 0);
  // With a target in the reach of a shot fired now (the system's type-143
  // bolts, along +y) the firing gun's lamp and the gun sight light; out of
  // reach they do not.
  const KsModelTypeInfo saved_type = g_modelTypeTable[3];
  const uint16_t saved_scale = g_simStepScale;
  g_modelTypeTable[3].size = 400;
  g_craftTypeDefs[0].weaponType[0] = 143;
  g_simStepScale = 30;
  g_objectTable[0].pitch = 0x4000;
  g_objectTable[0].orientStale = g_objectTable[0].moveStale = 1;
  g_playerFlightState.target = 5;
  KsFlightObject& target = g_objectTable[5];
  target.type = 3;
  target.kind = 1;
  target.y = target.prevY = 2000;
  target.orientStale = target.moveStale = 1;
  panel_updatepanel();
  EXPECT_EQ(Drawn(43), 2);
  EXPECT_EQ(Drawn(37), 4);
  ASSERT_FALSE(Gunsight().empty());
  EXPECT_EQ(Gunsight().back(), 4);
  target.y = target.prevY = 2000000;
  panel_updatepanel();
  EXPECT_EQ(Drawn(43), 1);
  g_objectTable[5] = {};
  g_modelTypeTable[3] = saved_type;
  g_simStepScale = saved_scale;
}

TEST_F(CockpitInstruments, LosingTheTargetingComputerDropsTheTarget) {
  g_objectTable[5].type = 3;
  g_objectTable[5].kind = 1;
  g_playerFlightState.target = 5;
  panel_updatepanel();
  EXPECT_EQ(g_playerFlightState.target, 5);
  craft().ionSystemFlags &= (uint8_t)~0x04;
  panel_updatepanel();
  EXPECT_EQ(g_playerFlightState.target, KS_FLIGHT_WORLD_NO_OBJECT);
  EXPECT_EQ(g_playerFlightState.previousTarget, 5);
  g_objectTable[5] = {};
}

// The upkeep alone (a film's frame draws no panel) drops a target that is
// gone the way the panel's update does, and draws nothing.
TEST_F(CockpitInstruments, TheTargetUpkeepAloneDropsALostTargetAndDrawsNothing) {
  struct Case {
    const char* name;
    uint8_t type, genus, status;
    bool kept;
  } cases[] = {
      {"a live craft", 2, 1, 0, true},  {"a free slot", 0, 0, 0, false},
      {"an explosion", 2, 13, 0, false}, {"a dying craft", 2, 1, 3, false},
      {"an exploded craft", 2, 1, 4, false},
  };
  g_craftTable[1] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_objectTable[1] = {};
    g_objectTable[1].type = c.type;
    g_objectTable[1].genus = c.genus;
    g_objectTable[1].state = &g_craftTable[1];
    g_craftTable[1].craftStatus = c.status;
    g_playerFlightState.target = 1;
    g_playerFlightState.previousTarget = KS_FLIGHT_WORLD_NO_OBJECT;
    panel_droplosttarget();
    EXPECT_EQ(g_playerFlightState.target, c.kept ? 1 : KS_FLIGHT_WORLD_NO_OBJECT);
    EXPECT_EQ(g_playerFlightState.previousTarget, c.kept ? KS_FLIGHT_WORLD_NO_OBJECT : 1);
  }
  EXPECT_TRUE(frame_.Changes().empty());
  g_objectTable[1] = {};
  g_craftTable[1] = {};
}

TEST_F(CockpitInstruments, TheCriticalLampBlinksWithItsSound) {
  craft().shield[0] = 60, craft().shield[1] = 39;
  craft().hullDamage = 70;  // the last third of 90
  struct Case {
    int16_t ticks;
    int state;
  } cases[] = {{0, 0}, {58, 0}, {59, 1}, {117, 1}, {118, 0}, {177, 1}, {235, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    g_missionElapsedClock.tickAccumulator = c.ticks;
    cues_.lines.clear();
    panel_initpanel();
    EXPECT_EQ(Drawn(36), c.state);
    // The gunsight's tone goes with every drawing of the panel.
    std::vector<std::string> heard = {"gunsight 0"};
    if (c.state) heard.push_back("sound 22 -1");
    EXPECT_EQ(cues_.lines, heard);
  }
  // The hull's last third: a hull weaker than 3, and damage past two
  // thirds however the strength divides.
  struct Hull {
    uint16_t damage, strength;
    int state;
  } hulls[] = {{0, 2, 1}, {0, 0, 1}, {9, 10, 1}, {6, 10, 1}, {5, 10, 0}, {400, 90, 1}};
  g_missionElapsedClock.tickAccumulator = 59;
  for (const Hull& h : hulls) {
    craft().hullDamage = h.damage, craft().hullStrength = h.strength;
    panel_initpanel();
    EXPECT_EQ(Drawn(36), h.state) << h.damage << " of " << h.strength;
  }
  craft().shield[1] = 40;  // 100: the ejection system's lamp instead
  craft().ionSystemFlags &= (uint8_t)~0x02;
  panel_initpanel();
  EXPECT_EQ(Drawn(36), 1);
}

TEST_F(CockpitInstruments, StatusLampsAndDamageMarksBelongToTheirView) {
  for (int k = 0; k < 8; ++k) g_hudElementLayouts[46 + k].extra = 0;
  g_hudElementLayouts[47].extra = 3;  // another view's
  g_hudElementLayouts[58].extra = 3;
  g_hudElementLayouts[58].x = 40;
  craft().systemFlags = 0xFF & ~0x02 & ~0x04 & ~0x01;
  craft().cockpitDamageMask = 0x0001;
  g_flightCamera.panelView = 0;
  panel_UpdateCraftSystemStatusIndicators();
  panel_updatecockpitdamage();
  EXPECT_EQ(frame_.Changes(), (std::vector<TestFrame::Written>{{460, 146, 92 + 1}, {480, 148, 96 + 1}}));
  // The mark of view 3, a mirrored view, at 320 - x and drawn leftwards.
  g_hudCockpitResourceDescriptors[3].kind = 193;
  g_flightCamera.panelView = 3;
  Blank();
  panel_updatecockpitdamage();
  EXPECT_EQ(frame_.Changes(), (std::vector<TestFrame::Written>{{279, 158, kTail}, {280, 158, 116 + 1}}));
  g_hudCockpitResourceDescriptors[3].kind = 0;
}

TEST_F(CockpitInstruments, TheGunSightFollowsTheWarheadLock) {
  g_objectTable[5].type = 3;
  g_objectTable[5].kind = 1;
  struct Case {
    uint8_t warheads;
    uint16_t target;
    uint8_t lock;
    int state;
    uint8_t locked;
  } cases[] = {{1, 0xFFFF, 0, 1, 0}, {1, 5, 0, 1, 0}, {1, 5, 1, 2, 0}, {1, 5, 2, 3, 1}, {0, 5, 2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state * 10 + c.lock);
    g_playerFlightState.warheadsSelected = c.warheads;
    g_playerFlightState.target = c.target;
    g_playerFlightState.lockState = c.lock;
    cues_.lines.clear();
    panel_initpanel();
    EXPECT_EQ(Drawn(37), c.state);
    EXPECT_EQ(g_targetLockActive, c.locked);
    EXPECT_EQ(Gunsight(), std::vector<int32_t>{c.state});
  }
  g_objectTable[5] = {};
}

TEST_F(CockpitInstruments, TheMissileLockWarningTakesTheLongestLock) {
  g_objectTable[3].type = 3;
  g_objectTable[3].state = &g_craftTable[3];
  g_craftTable[3] = {};
  g_craftTable[3].aiTarget = 0;  // the player's slot
  g_craftTable[3].aiManeuver = 23;
  struct Case {
    int16_t timer, ticks;
    int state;
  } cases[] = {{1000, 0, 2}, {945, 59, 2}, {944, 59, 1}, {500, 0, 0}, {500, 177, 1}, {0, 59, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timer * 1000 + c.ticks);
    g_craftTable[3].lockTimer = c.timer;
    g_missionElapsedClock.tickAccumulator = c.ticks;
    panel_initpanel();
    EXPECT_EQ(Drawn(23), c.state);
  }
  g_craftTable[3].aiManeuver = 0;  // another manoeuvre: no warning
  g_craftTable[3].lockTimer = 1000;
  panel_initpanel();
  EXPECT_EQ(Drawn(23), 0);
  g_craftTable[3] = {};
  g_objectTable[3] = {};
}

TEST_F(CockpitInstruments, PowerSettingsSetTheBarsAndTheSpeedLimit) {
  craft().laserRecharge = 2, craft().shieldRecharge = 1;
  panel_initpanel();
  // v + (4 - 2 - 1) x fraction (v, 8192) with v 100.
  EXPECT_EQ(Readout(270, 127, 65, 3), "113");  // element 27
  // A bar's segments climb from its element's place, the cockpit layout's
  // spacing apart.
  auto segments = [this](int element) {
    std::vector<int> out;
    for (int32_t y = 100 + element; y >= 0; --y)
      if (frame_.At(10 * element, y) != frame_.fill_) out.push_back(Record(10 * element, y) - 2 * element);
    return out;
  };
  EXPECT_EQ(segments(29), (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(segments(30), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(segments(28), (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0}));
  // Without the power group nothing of it is drawn.
  craft().systemFlags &= (uint8_t)~0x02;
  Blank();
  panel_initpanel();
  EXPECT_TRUE(segments(29).empty());
}

// A flight updates the combat display inside the panel's update, before
// the readouts, and each of its texts sets its own box: with a target
// selected the speed, the speed limit, the clock and the warhead count
// still show in the picture, and show each new value.
TEST_F(CockpitInstruments, TheReadoutsShowAndChangeWithATargetOnTheCombatDisplay) {
  g_hudElementLayouts[2] = {400, 200, 0, 0};  // the combat display, clear of the readouts
  g_objectTable[5].type = 3;
  g_objectTable[5].kind = 1;
  g_playerFlightState.target = 5;
  g_craftTypeDefs[0].launcherType[0] = 1;
  g_craftTypeDefs[0].launcherFirst[0] = 2;
  craft().hardpoint[2].count = 4;
  craft().laserRecharge = 2, craft().shieldRecharge = 1;
  g_objectTable[0].speed = 450;  // 450 x 29127 / 65536: 200
  g_missionCountdownClock.minutes = 9, g_missionCountdownClock.seconds = 5;
  panel_initpanel();
  auto shown = [this] {
    return Readout(210, 121, 69, 3) + "|" + Readout(270, 127, 65, 3) + "|" + Readout(320, 132, 78, 2) + ":" +
           Readout(340, 132, 78, 2) + "|" + Readout(130, 113, 67, 1);
  };
  EXPECT_EQ(shown(), "200|113| 9:05|4");
  // The combat display showed the target: its boxes were set.
  EXPECT_NE(frame_.At(400, 200), frame_.fill_);
  g_objectTable[0].speed = 1000;  // 444
  craft().laserRecharge = 0;       // 100 + 3 x 13
  g_missionCountdownClock.minutes = 8, g_missionCountdownClock.seconds = 59;
  craft().hardpoint[2].count = 3;
  panel_updatepanel();
  EXPECT_EQ(shown(), "444|139| 8:59|3");
  g_objectTable[5] = {};
}
