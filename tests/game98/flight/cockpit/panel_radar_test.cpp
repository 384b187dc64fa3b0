#include "game98/flight/cockpit/panel_radar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/hudship.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/trig2.h"
#include "game98/render/frame_fixture.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/render/rtsvga2_radar.h"
#include "game98/world/dos_engine.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/model_types.h"
#include "port/world/flight_world.h"

#include "port/edition/flight_types.h"
#include "port/present/hud.h"
#include "port/storage/game_version.h"
#include "support/cockpit_panel_files.h"
#include "support/display_stand_in.h"
#include "support/flight_types_stand_in.h"
#include "support/software_display.h"

namespace {

int g_divides = 0;

class DosRadarProjection : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override { g_divides = 0; }
  void TearDown() override {
    KsDosEngine_Register(nullptr);
    KsFlightTypes_Select(KS_EDITION_98);
  }
};

TEST_F(DosRadarProjection, ClampsToTheScopeBoundaryWithTheSigns) {
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  struct Case {
    int32_t side, up, depth;
    int16_t x, y;
  };
  const Case cases[] = {
      {0, 0, 100, 0, 0},
      {0, 1000, 100, 0, 18},    // straight up: the top of the scope
      {0, -1000, 100, 0, -18},
      {1000, 0, 100, 21, 0},    // straight right: the side of the scope
      {-1000, 0, 100, -21, 0},
      {1, 1, 100, 0, 0},        // small offsets stay near the middle
      // a = 24, b = 16: about 33.7 degrees from the side, m = 10251, entry 23 (17, 10)
      {-3, 2, 1, -17, 10},
  };
  for (const Case& c : cases) {
    Dos94_math2_getradarcoord(c.side, c.up, c.depth);
    EXPECT_EQ(g_radarProjectedX, c.x) << c.side << " " << c.up << " " << c.depth;
    EXPECT_EQ(g_radarProjectedY, c.y) << c.side << " " << c.up << " " << c.depth;
  }
}

TEST_F(DosRadarProjection, ADepthOfZeroIsLeftUndividedInBothEditions) {
  // The 1993 engine's division counted; its arctangent takes its arguments
  // the other way round.
  static const KsDosEngine engine = [] {
    KsDosEngine e = {};
    e.divide = [](uint32_t value, uint32_t divisor) {
      ++g_divides;
      return value / divisor;
    };
    e.arctan = [](int32_t a, int32_t b, uint16_t* angle) {
      uint16_t index = 0;
      trig2_calcarctan(b, a, angle, &index);
    };
    return e;
  }();
  KsDosEngine_Register(&engine);
  for (KsEditionId edition : {KS_EDITION_94, KS_EDITION_93}) {
    ASSERT_EQ(KsFlightTypes_Select(edition), 1);
    g_divides = 0;
    Dos94_math2_getradarcoord(0, 2, 0);  // b = 16, undivided
    EXPECT_EQ(g_radarProjectedY, 16) << edition;
    EXPECT_EQ(g_divides, 0) << edition;
  }
  Dos94_math2_getradarcoord(0, 200, 100);  // the 1993 division is used otherwise
  EXPECT_EQ(g_divides, 2);
  EXPECT_EQ(g_radarProjectedY, 16);
}

TEST(CraftStatus, ByTheCraftState) {
  struct Case {
    uint8_t systems, captured;
    uint16_t hull;
    int16_t front_def, front, rear;
    uint8_t plan;
    int expected;
  };
  const Case cases[] = {
      {0, 0x81, 500, 100, 0, 0, 66, 2},  // disabled before everything else
      {1, 0x81, 500, 100, 0, 0, 66, 3},
      {1, 0, 400, 100, 0, 0, 66, 7},     // at the failure threshold
      {1, 0, 399, 100, 0, 0, 66, 6},     // shields down
      {1, 0, 399, 0, 0, 0, 66, 8},       // a craft without shields is not "down"
      {1, 0, 0, 100, 5, 0, 67, 8},
      {1, 0, 0, 100, 0, 5, 12, 0},
  };
  const KsCraftTypeDef saved = g_craftTypeDefs[3];
  std::memset(g_craftTable, 0, sizeof g_craftTable);
  for (const Case& c : cases) {
    g_craftTypeDefs[3].systemFailureThreshold = 400;
    g_craftTypeDefs[3].frontShield = c.front_def;
    KsCraftState& craft = g_craftTable[5];
    craft.definition = 3;
    craft.ionSystemFlags = c.systems;
    craft.capturedBy = c.captured;
    craft.hullDamage = c.hull;
    craft.shield[0] = c.front;
    craft.shield[1] = c.rear;
    craft.aiPlan = c.plan;
    EXPECT_EQ(panel_getcraftstatus(5), c.expected) << c.hull << " " << (int)c.plan;
  }
  EXPECT_EQ(panel_getcraftstatus(FLIGHTOBJ_CRAFT), 0);
  std::memset(g_craftTable, 0, sizeof g_craftTable);
  g_craftTypeDefs[3] = saved;  // the shared craft table as the next test expects it
}

}  // namespace

namespace {

// The scopes' text is drawn in a font whose glyphs carry their characters'
// bits, read back from the picture; the text's colours are the cockpit's
// colours 1..15, which no box, sprite or shadow uses.
constexpr uint16_t kStride = 2 + vantis_test::kReadableRows * 8;
const std::vector<uint8_t> g_font = vantis_test::ReadableFont(kStride), g_tiny = vantis_test::ReadableFont(170),
                           g_micro = vantis_test::ReadableFont(74);
bool Ink(uint32_t pixel) {
  for (int i = 1; i < 16; ++i)
    if (pixel == g_flightCharToColorLut[i]) return true;
  return false;
}

// A player at the origin looking along +x with y to its side and z up; the
// element layout puts the front scope at (100, 50), the rear at (200, 50)
// and the combat display at (300, 10).
class RadarScopes : public ::testing::Test {
 protected:
  void SetUp() override {
    types_ = spec_typetables();
    vantis_test::BindFlightTypesWithoutDos(&types_);
    saved_rows_[0] = g_modelTypeTable[3], saved_rows_[1] = g_modelTypeTable[9];
    g_modelTypeTable[3].marks = 1;  // a targetable type
    g_modelTypeTable[9].marks = 1;
    g_hudElementLayouts[0] = {100, 50, 0, 0};
    g_hudElementLayouts[1] = {200, 50, 0, 0};
    g_hudElementLayouts[2] = {300, 10, 0, 0};
    for (KsFlightObject& o : g_objectTable) o = {};
    g_objectTable[0].type = 2;
    g_objectTable[0].forwardX = 32767;
    g_objectTable[0].axis2Y = 32767;
    g_objectTable[0].axis3Z = -32767;
    g_playerFlightState = {};
    g_playerFlightState.object = &g_objectTable[0];
    g_playerFlightState.target = 0xFFFF;
    g_radarFrontBlipCount = g_radarRearBlipCount = 0;
    font_ = g_flightFontGlyphTableSw, stride_ = g_flightFontGlyphStrideSw;
    lowercase_ = g_flightFontHasLowercase, shadow_ = g_flightTextShadowEnabled;
    fonts_[0] = gTinyFntBuf, fonts_[1] = gMicroFntBuf;
    g_flightFontGlyphTableSw = g_font.data(), g_flightFontGlyphStrideSw = kStride;
    gTinyFntBuf = const_cast<uint8_t*>(g_tiny.data()), gMicroFntBuf = const_cast<uint8_t*>(g_micro.data());
    g_flightFontHasLowercase = 1, g_flightTextShadowEnabled = 0;
    festring_bindfontsource();
  }
  void TearDown() override {
    g_modelTypeTable[3] = saved_rows_[0], g_modelTypeTable[9] = saved_rows_[1];
    KsFlightTypes_Bind(nullptr, nullptr);
    for (KsFlightObject& o : g_objectTable) o = {};
    for (KsMissionObject& m : g_missionObjects) m = {};
    for (KsCockpitElementLayout& e : g_hudElementLayouts) e = {};
    g_playerFlightState = {};
    g_radarFrontBlipCount = g_radarRearBlipCount = 0;
    festring_unbindfontsource();
    g_flightFontGlyphTableSw = font_, g_flightFontGlyphStrideSw = stride_;
    g_flightFontHasLowercase = lowercase_, g_flightTextShadowEnabled = shadow_;
    gTinyFntBuf = fonts_[0], gMicroFntBuf = fonts_[1];
  }
  static void Place(uint16_t slot, int32_t x, int32_t y, uint8_t iff = 1, uint8_t kind = 0) {
    g_objectTable[slot].type = 3;
    g_objectTable[slot].kind = kind;
    g_objectTable[slot].iff = iff;
    g_objectTable[slot].x = x, g_objectTable[slot].y = y;
  }
  // Every pixel back to untouched: nothing drawn.
  void Blank() { std::fill(frame_.pixels_.begin(), frame_.pixels_.end(), frame_.fill_); }
  // The texts the picture shows, row by row and left to right, each read
  // glyph by glyph from its first glyph on.
  std::vector<std::string> Texts() const {
    auto ink = [&](int32_t x, int32_t y) -> uint32_t { return Ink(frame_.At(x, y)) ? 1 : 0; };
    std::vector<bool> read((size_t)frame_.width_ * frame_.height_, false);
    std::vector<std::string> texts;
    for (int32_t y = 0; y + vantis_test::kReadableRows <= frame_.height_; ++y)
      for (int32_t x = 0; x + vantis_test::kReadableCell <= frame_.width_; ++x) {
        bool start = !read[(size_t)y * frame_.width_ + x];
        for (int r = 0; start && r < vantis_test::kReadableRows; ++r) start = ink(x, y + r);
        if (!start) continue;
        const std::string text = vantis_test::ReadText(ink, x, y, frame_.width_);
        const int32_t end = x + vantis_test::kReadableCell * (int32_t)text.size();
        for (int r = 0; r < vantis_test::kReadableRows; ++r)
          for (int32_t k = x; k < end; ++k) read[(size_t)(y + r) * frame_.width_ + k] = true;
        texts.push_back(text);
        x = end - 1;
      }
    return texts;
  }
  // All the texts shown, joined by "|".
  std::string Shown() const {
    std::string joined;
    for (const std::string& t : Texts()) joined += (joined.empty() ? "" : "|") + t;
    return joined;
  }
  // The scopes draw through the real routines into a 640 x 480 picture.
  vantis_test::FlightDrawing drawing_;
  vantis_test::TestFrame frame_{640, 480, 1};
  vantis_test::QuietDisplayRegistered hosts_;  // the HUD asks the display which surface is drawn
  const uint8_t* font_ = nullptr;
  uint8_t* fonts_[2] = {};
  uint16_t stride_ = 0;
  uint8_t lowercase_ = 0, shadow_ = 0;
  KsFlightTypesSim types_;
  KsModelTypeInfo saved_rows_[2];
  std::vector<uint8_t> saved_hud_;
};

}  // namespace

TEST_F(RadarScopes, BlipColoursDimWithDistance) {
  struct Case {
    const char* name;
    uint16_t object;
    uint8_t iff, kind;
    uint32_t distance;
    uint16_t colour;
  } cases[] = {
      {"friend", 5, 0, 0, 1000, 63},        {"enemy", 5, 1, 0, 1000, 55},
      {"enemy at 70,000", 5, 1, 0, 70000, 54}, {"enemy at 130,000", 5, 1, 0, 130000, 53},
      {"other side", 5, 2, 0, 1000, 51},    {"projectile", 40, 1, 1, 1000, 59},
      {"mission object at 130,000", 0x3801, 0, 0, 130000, 8},
      {"mission object at 70,000", 0x3801, 0, 0, 70000, 5},
  };
  g_missionObjects[1].missionType = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Straight ahead of the player at the origin, `distance` away (a mission
    // object's position counts in steps of 256).
    if (c.object < FLIGHTOBJ_SLOTS)
      Place(c.object, (int32_t)c.distance, 0, c.iff, c.kind);
    else
      g_missionObjects[1].missionX = (int16_t)(c.distance / 256 + 1);
    panel_addbliptoradar(c.object);
    EXPECT_EQ(g_radarBlipColorIndex, c.colour);
  }
}

// A running course puts its current gate on the scopes, once it has started;
// without a course the gate is not shown.
TEST_F(RadarScopes, ARunningCourseShowsItsCurrentGate) {
  const KsMissionRuntimeState saved = g_missionRuntimeState;
  g_missionObjects[7].missionX = 20;  // ahead, at 5,120
  struct Case {
    uint8_t active;
    uint16_t gate;
    uint16_t blips;
  } cases[] = {{1, GATE_NO_GATE, 0}, {1, 7, 1}, {0, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "course " << (int)c.active << " gate " << c.gate);
    g_missionRuntimeState.courseActive = c.active;
    g_missionRuntimeState.courseGateIndex = c.gate;
    panel_updateradar();
    EXPECT_EQ(g_radarFrontBlipCount, c.blips);
    if (c.blips) {
      EXPECT_EQ(g_radarBlipColorIndex, 2);  // a mission object's colour
    }
  }
  g_missionRuntimeState = saved;
}

TEST_F(RadarScopes, AScopeCountsFortySevenBlips) {
  for (uint16_t slot = 28; slot < 76; ++slot) Place(slot, 5000, (int32_t)slot * 10);
  panel_updateradar();
  EXPECT_EQ(g_radarFrontBlipCount, 47);
  EXPECT_EQ(g_radarRearBlipCount, 0);
  // The 48th blip went into the spare record and is not drawn.
  EXPECT_NE(g_radarFrontBlips[47].colour, 0);
  // The next frame fills the other list and keeps this one as last frame's.
  FlightRadarBlip* first = g_radarFrontBlips;
  panel_updateradar();
  EXPECT_NE(g_radarFrontBlips, first);
  EXPECT_EQ(g_radarPreviousFrontBlips, first);
  EXPECT_EQ(g_radarPreviousFrontBlipCount, 47);
}

TEST_F(RadarScopes, ATargetBehindGoesOnTheRearScopeWithoutACross) {
  Place(5, 5000, 0);
  g_playerFlightState.target = 5;
  panel_addbliptoradar(5);
  ASSERT_EQ(g_radarFrontBlipCount, 1);
  EXPECT_EQ(g_radarFrontBlips[0].x, 100);
  EXPECT_EQ(g_radarSelectedTargetScreenX, 100);
  EXPECT_EQ(g_targetComputerMarkerScreenX, 300 + 66);
  EXPECT_EQ(g_targetComputerMarkerScreenY, 10 + 46);
  Place(5, -5000, 0);
  panel_addbliptoradar(5);
  EXPECT_EQ(g_radarRearBlipCount, 1);
  EXPECT_EQ(g_radarRearBlips[0].x, 200);
  EXPECT_EQ(g_targetComputerMarkerScreenX, -1);
}

// A blip far to the side sits on the scope's edge, and the edge is the one
// of the display mode the flight runs in: the small scope's own edge at
// 320x200 (21 across), a circle of radius 44 in the 640x480 modes (44
// across at the last of its 37 directions); a change of mode changes it.
TEST_F(RadarScopes, ABlipOnTheEdgeFollowsTheFlightsDisplayMode) {
  const uint16_t saved_mode = g_flightResolutionMode;
  Place(5, 1000, 1000000);  // ahead, far to the side
  const struct {
    uint16_t mode;
    int16_t x;
  } cases[] = {{KS_FLIGHT_MODE_320x200, 100 + 21},
               {KS_FLIGHT_MODE_640x480, 100 + 44},
               {KS_FLIGHT_MODE_640x480x16, 100 + 44},
               {KS_FLIGHT_MODE_320x200, 100 + 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    g_flightResolutionMode = c.mode;
    g_radarFrontBlipCount = 0;
    panel_addbliptoradar(5);
    ASSERT_EQ(g_radarFrontBlipCount, 1);
    EXPECT_EQ(g_radarFrontBlips[0].x, c.x);
    EXPECT_EQ(g_radarFrontBlips[0].y, 50);
  }
  g_flightResolutionMode = saved_mode;
}

// The radar update reports its bracket to the HUD capture in the capture's
// order: drawn in its colour at the target's blip, then, once the target is
// gone, taken away (colour 0) where it was.
TEST_F(RadarScopes, TheRadarUpdateReportsItsBracketToTheCapture) {
  KsHud_Reset();
  KsHud_Enable(1);
  const KsRenderHud& hud = KsHud_Record(4)->shown;  // a 1998 flight's picture with no view open
  Place(5, 5000, 0);
  g_playerFlightState.target = 5;
  panel_updateradar();
  EXPECT_EQ(hud.bracket_colour, FLIGHT_BRACKET_COLOUR);
  EXPECT_EQ(hud.bracket_x, 100);
  EXPECT_EQ(hud.bracket_y, g_radarSelectedTargetScreenY);
  g_playerFlightState.target = 0xFFFF;
  panel_updateradar();
  EXPECT_EQ(hud.bracket_colour, FLIGHT_MARKER_REMOVED);
  EXPECT_EQ(hud.bracket_x, 100);
  panel_updateradar();
  EXPECT_EQ(hud.bracket_colour, FLIGHT_MARKER_REMOVED) << "nothing more to take away";
  KsHud_Enable(0);
  KsHud_Reset();
}

TEST_F(RadarScopes, TheDistanceReadsInTwoPartsDrawnOnChange) {
  festring_setbound(0, 0, 640, 480);  // the combat display's box, which its caller sets
  struct Case {
    uint32_t distance;
    const char* text;
  } cases[] = {{40000, " 098"}, {5000000, "9999"}, {30000000, "9999"}, {0, " 000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    g_hudElementStateCache[55] = g_hudElementStateCache[56] = 0xFFFF;
    Blank();
    panel_outputdistance(c.distance, 0, 0);
    const std::vector<std::string> parts = Texts();  // the whole part, then the hundredths
    ASSERT_EQ(parts.size(), 2u) << Shown();
    EXPECT_EQ(parts[0] + parts[1], c.text);
  }
  Blank();
  panel_outputdistance(0, 0, 0);
  EXPECT_TRUE(frame_.Changes().empty()) << Shown();
}

TEST_F(RadarScopes, ObjectNamesCarryTheirColoursAndGroups) {
  KsCraftTypeDef saved = g_craftTypeDefs[1];
  std::strcpy(g_craftTypeDefs[1].name, "LANCER");
  KsMissionFlightGroup saved_group = g_missionFlightGroups[2];
  std::strcpy(g_missionFlightGroups[2].name, "RED");
  g_missionFlightGroups[2].craftCount = 3;
  Place(5, 5000, 0, 1);
  g_objectTable[5].state = &g_craftTable[5];
  g_craftTable[5] = {};
  g_craftTable[5].definition = 1;
  g_craftTable[5].flightGroup = 2;
  g_craftTable[5].ordinal = 1;
  panel_buildobjectname(5);
  EXPECT_STREQ(g_flightTextScratchBuffer, "\xFE" "DLANCER: \xFE" "CRED 2");
  g_objectTable[5].genus = 1;  // another side's craft not yet identified
  panel_buildobjectname(5);
  EXPECT_STREQ(g_flightTextScratchBuffer, "\xFE" "DLANCER: \xFE" "CUNKNOWN");
  g_craftTable[5] = {};
  g_craftTypeDefs[1] = saved;
  g_missionFlightGroups[2] = saved_group;
}

// The box draws under the flight display's lock, inside the one the
// simulation step holds in a flight (the frame stands in for that surface),
// and gives its own back.
TEST_F(RadarScopes, TargetBoxCornersHaveArmsByTheBoxSize) {
  ASSERT_TRUE(vantis_test::OpenSoftwareFlightDisplay());
  FlightDisplay_LockSurface();
  ASSERT_EQ(FlightDisplay_GetSurfaceLockCount(), 1);
  {
    vantis_test::TestFrame frame(320, 200, 1);
    g_flightVpWidth = 320, g_flightVpHeight = 200;
    g_flightClipLeft = g_flightClipTop = 0;
    struct Case {
      int32_t x, y, w, h;
      size_t pixels;
    } cases[] = {{10, 10, 10, 10, 4 * 3 + 4 * 3 - 4}, {50, 50, 100, 40, 4 * 12 + 4 * 5 - 4}, {-50, 10, 20, 20, 0},
                 {400, 10, 20, 20, 0}, {10, 10, 0, 5, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.w * 1000 + c.h);
      std::fill(frame.pixels_.begin(), frame.pixels_.end(), frame.fill_);
      panel_DrawObjectBoxCorners(c.x, c.y, c.w, c.h, 9);
      EXPECT_EQ(frame.Changes().size(), c.pixels);
      EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 1);
    }
  }
  FlightDisplay_UnlockSurface();
  vantis_test::CloseSoftwareFlightDisplay();
  g_flightVpWidth = g_flightVpHeight = 0;
}

TEST_F(RadarScopes, OverTheTrenchTheDisplayShowsTheReactorVent) {
  // Every panel sprite record r is a single pixel of colour r + 1, drawn by
  // the real sprite routine into a frame of the test's own: the vent's
  // record is read back from the frame.
  static const std::vector<std::vector<uint8_t>> s_sprites = [] {
    std::vector<std::vector<uint8_t>> records;
    for (uint32_t r = 0; r < FEDISKIO_PANEL_SPRITE_COUNT; ++r)
      records.push_back(vantis_test::PanelSolidSprite(1, 1, (uint8_t)(r + 1)));
    return records;
  }();
  for (uint32_t i = 0; i < FEDISKIO_PANEL_SPRITE_COUNT; ++i)
    g_hudPanelSpriteDataByIndex[i] = const_cast<uint8_t*>(s_sprites[i].data());
  vantis_test::TestFrame& frame = frame_;
  static int s_sprites_drawn = 0;
  g_flightBlitSpriteFn = [](const void* shape, int32_t x, int32_t y, int32_t transparent, int32_t mirror) {
    ++s_sprites_drawn;
    rtsvga2_drawshapeVGA(shape, x, y, transparent, mirror);
  };
  KsFlightWorld world = {};
  world.ctop = [](int32_t x, int32_t y, int32_t z) { trig2_ctop(x, y, z); };
  KsFlightWorld_Install(&world);
  g_craftTable[0] = {};
  g_craftTable[0].systemFlags = 0x01;
  g_playerFlightState.craft = &g_craftTable[0];
  g_grimholdSurfaceModeActive = 1;
  struct Case {
    int32_t x;
    int record;
    const char* status;
  } cases[] = {{100000, 173, "IN RANGE"}, {400000, -1, "CLOSING"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    g_objectTable[0].x = c.x, g_objectTable[0].y = 61248, g_objectTable[0].z = -10;
    g_hudReactorVentDisplayMode = 0xFF;
    g_hudCachedReactorVentFrame = 0xFFFF;
    for (uint16_t& e : g_hudElementStateCache) e = 0xFFFF;
    std::fill(frame.pixels_.begin(), frame.pixels_.end(), frame.fill_);
    s_sprites_drawn = 0;
    panel_updatecmd();
    // The vent's frames are records 170 to 173: the records of those
    // colours in the frame. The display's boxes share the frame's colours,
    // so that one sprite alone was drawn is counted as the sprites reach
    // the real routine.
    std::vector<int> s_records;
    for (const vantis_test::TestFrame::Written& w : frame.Changes())
      if (w.value >= 170 + 1 && w.value <= 173 + 1) s_records.push_back((int)w.value - 1);
    EXPECT_EQ(s_sprites_drawn, 1);
    const std::vector<std::string> texts = Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "REACTOR VENT"), texts.end()) << Shown();
    EXPECT_NE(Shown().find(c.status), std::string::npos) << Shown();
    ASSERT_EQ(s_records.size(), 1u);
    if (c.record >= 0) {
      EXPECT_EQ(s_records[0], c.record);
    }
    EXPECT_GE(s_records[0], 170);
    EXPECT_LE(s_records[0], 173);
    EXPECT_EQ(g_hudReactorVentDisplayMode, 1);
  }
  g_grimholdSurfaceModeActive = 0;
  g_hudReactorVentDisplayMode = 0xFF;
  g_craftTable[0] = {};
  KsFlightWorld_Install(nullptr);
  g_flightBlitSpriteFn = rtsvga2_drawshapeVGA;
  for (uint8_t*& e : g_hudPanelSpriteDataByIndex) e = nullptr;
}

TEST_F(RadarScopes, TheCombatDisplayNamesTheTargetAndRedrawsOnlyWhatChanged) {
  KsFlightWorld world = {};
  KsFlightWorld_Install(&world);
  KsCraftTypeDef saved = g_craftTypeDefs[1];
  std::strcpy(g_craftTypeDefs[1].name, "LANCER");
  g_craftTypeDefs[1].systemFailureThreshold = 100;
  KsMissionFlightGroup saved_group = g_missionFlightGroups[2];
  std::strcpy(g_missionFlightGroups[2].name, "RED");
  g_missionFlightGroups[2].craftCount = 1;
  Place(5, 40000, 0, 1);
  g_objectTable[5].state = &g_craftTable[5];
  g_craftTable[5] = {};
  g_craftTable[5].definition = 1;
  g_craftTable[5].flightGroup = 2;
  g_craftTable[5].ionSystemFlags = 0xFF;
  g_craftTable[5].aiPlan = 66;  // waiting
  g_craftTable[5].shield[0] = 10;
  g_craftTable[0] = {};
  g_craftTable[0].systemFlags = 0x01;
  g_playerFlightState.craft = &g_craftTable[0];
  g_playerFlightState.target = 5;
  g_hudCachedTargetObjectIdx = 0xFFFF;
  for (uint16_t& e : g_hudElementStateCache) e = 0xFFFF;
  panel_updatecmd();
  const std::string shown = Shown();
  EXPECT_NE(shown.find("LANCER: RED"), std::string::npos) << shown;
  EXPECT_NE(shown.find("DIS:"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" WAITING"), std::string::npos) << shown;
  EXPECT_EQ(g_hudCachedTargetObjectIdx, 5);
  // The same target, distance and status: nothing is written again.
  Blank();
  panel_updatecmd();
  EXPECT_EQ(Shown(), "");
  // A new status is, alone.
  g_craftTable[5].aiPlan = 0;
  panel_updatecmd();
  EXPECT_EQ(Shown(), "      OK");
  // A value naming no object makes the whole box be drawn again.
  Blank();
  g_hudCachedTargetObjectIdx = 0xFFFE;
  panel_updatecmd();
  EXPECT_NE(Shown().find("LANCER: RED"), std::string::npos) << Shown();
  g_craftTable[5] = {};
  g_craftTable[0] = {};
  g_craftTypeDefs[1] = saved;
  g_missionFlightGroups[2] = saved_group;
  g_hudCachedTargetObjectIdx = 0xFFFF;
  KsFlightWorld_Install(nullptr);
}

TEST_F(RadarScopes, WarheadsMinesAndBuoysHaveNamesOfTheirOwn) {
  saved_hud_ = {g_objectTypeHudShipIds[70], g_objectTypeHudShipIds[83], g_objectTypeHudShipIds[9]};
  g_objectTypeHudShipIds[70] = 30;
  g_objectTypeHudShipIds[83] = 31;
  g_objectTypeHudShipIds[9] = 32;
  g_objectTable[40].type = 149;
  g_objectTable[40].kind = 1;
  g_objectTable[41].type = 83;
  g_objectTable[41].kind = 3;
  g_objectTable[41].iff = 0;
  g_missionObjects[2].missionType = 9;
  struct Case {
    uint16_t object;
    const char* name;
  } cases[] = {{40, "\xFE" "FTORPEDO"}, {41, "\xFE" "FNAV BUOY"}, {0x3802, "\xFE" "IPROBE"}};
  for (const Case& c : cases) {
    panel_buildobjectname(c.object);
    EXPECT_STREQ(g_flightTextScratchBuffer, c.name) << c.object;
  }
  g_objectTypeHudShipIds[70] = saved_hud_[0];
  g_objectTypeHudShipIds[83] = saved_hud_[1];
  g_objectTypeHudShipIds[9] = saved_hud_[2];
}

// The flight hands every craft type a mission may name its HUD ship
// identifier, as a flight start does: the seventeen craft kinds count in
// their own statistics categories, the transports carry a cargo line, and
// the buoys a mission places are named by their identifiers.
TEST_F(RadarScopes, TheAssignedHudShipIdsCountTheKindsAndNameTheBuoys) {
  uint8_t saved[SPECIES_TYPES];
  std::memcpy(saved, g_objectTypeHudShipIds, sizeof saved);
  std::memset(g_objectTypeHudShipIds, 0, sizeof g_objectTypeHudShipIds);
  for (uint16_t position = 1; KsFlightTypes_MissionType(position) != 0; ++position)
    hudship_assign(KsFlightTypes_MissionType(position), position);
  for (uint16_t kind = 1; kind <= 17; ++kind)
    EXPECT_EQ(spec_getstatisticscategory(g_craftTypeToObjectType[kind]), kind - 1) << "craft kind " << kind;
  EXPECT_EQ(g_objectTypeHudShipIds[g_craftTypeToObjectType[8]], 8) << "a transport: a cargo line";
  EXPECT_EQ(g_objectTypeHudShipIds[75], 26) << "the mines share a picture";
  struct Case {
    uint8_t type;
    const char* name;
  } cases[] = {{70, "\xFE" "ICOMM SAT"}, {83, "\xFE" "INAV BUOY"}, {80, "\xFE" "IPROBE"}};
  for (const Case& c : cases) {
    g_missionObjects[2].missionType = c.type;
    panel_buildobjectname(0x3802);
    EXPECT_STREQ(g_flightTextScratchBuffer, c.name) << (int)c.type;
  }
  hudship_assign(SPECIES_TYPES, 1);  // past the tables: ignored
  hudship_assign(1, SPECIES_MISSION_TYPES);
  EXPECT_EQ(g_objectTypeHudShipIds[1], 1);
  std::memcpy(g_objectTypeHudShipIds, saved, sizeof saved);
}

TEST_F(RadarScopes, IdentifiedCargoIsShownWhenItsChoiceChanges) {
  KsFlightWorld world = {};
  KsFlightWorld_Install(&world);
  const uint8_t saved_id = g_objectTypeHudShipIds[3];
  g_objectTypeHudShipIds[3] = 9;  // a type with a cargo readout
  Place(5, 40000, 0, 1);
  g_objectTable[5].state = &g_craftTable[5];
  g_craftTable[5] = {};
  g_craftTable[0] = {};
  g_craftTable[0].systemFlags = 0x01;
  g_playerFlightState.craft = &g_craftTable[0];
  g_playerFlightState.target = 5;
  g_playerFlightState.commandToggle = 1;
  g_hudCachedTargetObjectIdx = 0xFFFF;
  for (uint16_t& e : g_hudElementStateCache) e = 0xFFFF;
  panel_updatecmd();
  const std::vector<std::string> texts = Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "UNKNOWN"), texts.end()) << Shown();
  g_craftTable[5].identified = 1;
  Blank();
  panel_updatecmd();
  EXPECT_EQ(Shown(), "NONE");
  std::strcpy(g_craftTable[5].name, "SPARES");
  Blank();
  panel_updatecmd();
  EXPECT_EQ(Shown(), "SPARES");
  Blank();
  panel_updatecmd();
  EXPECT_EQ(Shown(), "");
  g_objectTypeHudShipIds[3] = saved_id;
  g_craftTable[5] = {};
  g_craftTable[0] = {};
  g_hudCachedTargetObjectIdx = 0xFFFF;
  KsFlightWorld_Install(nullptr);
}
