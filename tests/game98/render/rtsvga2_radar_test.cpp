#include "game98/render/rtsvga2_radar.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "frame_fixture.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/dos_engine.h"
#include "game98/world/flight_display.h"
#include "port/edition/flight_types.h"
#include "port/present/hud.h"
#include "support/display_stand_in.h"
#include "support/flight_types_stand_in.h"

namespace {

using vantis_test::TestFrame;

// A frame whose every pixel differs from its neighbours, with the display
// mode and the bracket table of a test; all put back at the end.
class Markers : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void TearDown() override {
    g_flightResolutionMode = saved_mode_;
    g_flightBracketOffsets = saved_table_;
    g_flightBracketOffsetCount = saved_count_;
    frame_.reset();
  }
  TestFrame& Frame(int bytes, uint16_t mode) {
    g_flightResolutionMode = mode;
    frame_.reset();
    frame_ = std::make_unique<TestFrame>(48, 32, bytes);
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x)
        frame_->Set(x, y, (uint32_t)(bytes == 2 ? 0x4000 + y * 48 + x : 100 + (x + 3 * y) % 150));
    g_flightBracketOffsets = mode == KS_FLIGHT_MODE_640x480 ? g_flightBracketOffsets12 : g_flightBracketOffsets10;
    g_flightBracketOffsetCount = mode == KS_FLIGHT_MODE_640x480 ? 12 : 10;
    return *frame_;
  }
  std::vector<uint8_t> Pixels() const { return frame_->pixels_; }

  uint16_t saved_mode_ = g_flightResolutionMode;
  std::unique_ptr<TestFrame> frame_;
  const int8_t* saved_table_ = g_flightBracketOffsets;
  uint16_t saved_count_ = g_flightBracketOffsetCount;
  vantis_test::QuietDisplayRegistered hosts_;  // the HUD asks the display which surface is drawn
};

}  // namespace

// 8-bit blips: drawn only over the radar's background, the pixel below too
// in the 640x480 modes; the state the removal reads, and the removal.
TEST_F(Markers, EightBitBlipsDrawOverTheBackgroundAndComeOffExactly) {
  struct Case {
    const char* name;
    uint16_t mode;
    uint8_t here, below;  // the pixels under the blip at (5, 6) and (5, 7)
    int16_t state;
    uint32_t after_here, after_below;
  } cases[] = {
      {"both background", KS_FLIGHT_MODE_640x480, 33, 33, 3, 12, 12},
      {"only the lower pixel", KS_FLIGHT_MODE_640x480, 40, 33, 2, 40, 12},
      {"no background", KS_FLIGHT_MODE_640x480, 40, 41, 0, 40, 41},
      {"one row at 320x200", KS_FLIGHT_MODE_320x200, 33, 33, 1, 12, 33},
  };
  for (const Case& c : cases) {
    TestFrame& frame = Frame(1, c.mode);
    frame.Set(5, 6, c.here), frame.Set(5, 7, c.below);
    const std::vector<uint8_t> before = Pixels();
    FlightRadarBlip blips[2] = {{5, 6, 0x30C}, {48, 0, 12}};  // the second lies outside the frame
    rtsvga2_drawblips(blips, 2);
    EXPECT_EQ(blips[0].colour, c.state) << c.name;
    EXPECT_EQ(blips[1].colour, 0) << c.name;
    EXPECT_EQ(frame.At(5, 6), c.after_here) << c.name;
    EXPECT_EQ(frame.At(5, 7), c.after_below) << c.name;
    rtsvga2_removeblips(blips, 2);
    std::vector<uint8_t> after = Pixels();
    // The removal writes the background back where the blip drew.
    if (c.state & 1) after[6 * 48 + 5] = c.here;
    if (c.state & 2) after[7 * 48 + 5] = c.below;
    EXPECT_EQ(after, before) << c.name;
  }
}

// 16-bit blips: one pixel at every resolution; a blip not drawn gets colour
// 0, and a blip of colour 0 is drawn but never removed.
TEST_F(Markers, SixteenBitBlipsKeepTheirColourAsTheirState) {
  TestFrame& frame = Frame(2, KS_FLIGHT_MODE_640x480x16);
  frame.Set(1, 1, TestFrame::Colour(33));
  frame.Set(2, 2, TestFrame::Colour(33));
  frame.Set(3, 3, TestFrame::Colour(33));
  FlightRadarBlip blips[3] = {{1, 1, 0x105}, {2, 2, 0}, {4, 4, 5}};
  rtsvga2_drawblips(blips, 3);
  EXPECT_EQ(frame.At(1, 1), TestFrame::Colour(5));
  EXPECT_EQ(frame.At(1, 2), 0x4000u + 2 * 48 + 1);  // one pixel only
  EXPECT_EQ(frame.At(2, 2), TestFrame::Colour(0));
  EXPECT_EQ(blips[0].colour, 0x105);
  EXPECT_EQ(blips[2].colour, 0);
  rtsvga2_removeblips(blips, 3);
  EXPECT_EQ(frame.At(1, 1), TestFrame::Colour(33));
  EXPECT_EQ(frame.At(2, 2), TestFrame::Colour(0));
}

// The bracket: 12 points from row y - 1 to y + 2 in the 640x480 8-bit mode,
// 10 points from y - 1 to y + 1 at 320x200 and in 16-bit frames; it comes
// off at the previous position, leaving the picture as it was, also where
// points fall outside the picture.
TEST_F(Markers, TheBracketComesOffWhereItWasDrawn) {
  struct Case {
    int bytes;
    uint16_t mode;
    size_t points;
    int32_t last_row;
  } cases[] = {
      {1, KS_FLIGHT_MODE_640x480, 12, 2}, {1, KS_FLIGHT_MODE_320x200, 10, 1}, {2, KS_FLIGHT_MODE_640x480x16, 10, 1}};
  for (const Case& c : cases) {
    TestFrame& frame = Frame(c.bytes, c.mode);
    const std::vector<uint8_t> before = Pixels();
    g_radarSelectedTargetScreenX = 10, g_radarSelectedTargetScreenY = 10;
    rtsvga2_drawbracket();
    std::vector<TestFrame::Written> marked;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x)
        if (frame.At(x, y) == frame.Pixel(7)) marked.push_back({x, y, 0});
    EXPECT_EQ(marked.size(), c.points) << c.mode;
    EXPECT_EQ(marked.front().y, 9) << c.mode;
    EXPECT_EQ(marked.back().y, 10 + c.last_row) << c.mode;
    // The panel moves the target, then removes the old bracket.
    g_radarPreviousTargetScreenX = 10, g_radarPreviousTargetScreenY = 10;
    g_radarSelectedTargetScreenX = 30, g_radarSelectedTargetScreenY = 20;
    rtsvga2_removebracket();
    EXPECT_EQ(Pixels(), before) << c.mode;
    // At the corner half the points lie outside.
    g_radarSelectedTargetScreenX = 0, g_radarSelectedTargetScreenY = 0;
    rtsvga2_drawbracket();
    g_radarPreviousTargetScreenX = 0, g_radarPreviousTargetScreenY = 0;
    rtsvga2_removebracket();
    EXPECT_EQ(Pixels(), before) << c.mode;
    EXPECT_TRUE(frame.PaddingIntact());
  }
}

TEST_F(Markers, TheCrossComesOffExactly) {
  for (int bytes : {1, 2}) {
    TestFrame& frame = Frame(bytes, bytes == 2 ? KS_FLIGHT_MODE_640x480x16 : KS_FLIGHT_MODE_640x480);
    const std::vector<uint8_t> before = Pixels();
    rtsvga2_drawcross(20, 5, 63);
    for (auto [dx, dy] : {std::pair{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, -1}})
      EXPECT_EQ(frame.At(20 + dx, 5 + dy), frame.Pixel(63)) << bytes;
    EXPECT_EQ(frame.At(21, 6), before[(6 * 48 + 21) * bytes] | (bytes == 2 ? before[(6 * 48 + 21) * 2 + 1] << 8 : 0));
    rtsvga2_removecross(20, 5);
    EXPECT_EQ(Pixels(), before) << bytes;
  }
}

// The capture takes (kind, colour, x, y, style): each marker call records
// its colour at its point, and a removal records colour 0 at the point it
// clears, in 8-bit and 16-bit frames alike. The frame shows the same.
TEST_F(Markers, TheCaptureRecordsEachMarkerAsItIsDrawnAndTakenAway) {
  for (int bytes : {1, 2}) {
    SCOPED_TRACE(bytes);
    TestFrame& frame = Frame(bytes, bytes == 2 ? KS_FLIGHT_MODE_640x480x16 : KS_FLIGHT_MODE_640x480);
    KsHud_Reset();
    KsHud_Enable(1);
    const KsRenderHud& hud = KsHud_Record(4)->shown;  // a 1998 flight's picture with no view open

    // (-2, 1) is a point of both brackets.
    const uint32_t under = frame.At(10, 9);
    g_radarSelectedTargetScreenX = 12, g_radarSelectedTargetScreenY = 8;
    rtsvga2_drawbracket();
    EXPECT_EQ(frame.At(10, 9), frame.Pixel(FLIGHT_BRACKET_COLOUR));
    EXPECT_EQ(hud.bracket_colour, FLIGHT_BRACKET_COLOUR);
    EXPECT_EQ(hud.bracket_x, 12);
    EXPECT_EQ(hud.bracket_y, 8);
    rtsvga2_drawcross(30, 20, 63);
    EXPECT_EQ(frame.At(30, 20), frame.Pixel(63));
    EXPECT_EQ(hud.crosshair_colour, 63);
    EXPECT_EQ(hud.crosshair_style, FLIGHT_CROSS_STYLE);
    EXPECT_EQ(hud.crosshair_x, 30);
    EXPECT_EQ(hud.crosshair_y, 20);
    EXPECT_EQ(hud.bracket_colour, FLIGHT_BRACKET_COLOUR) << "the cross leaves the bracket alone";

    g_radarPreviousTargetScreenX = 12, g_radarPreviousTargetScreenY = 8;
    rtsvga2_removebracket();
    EXPECT_EQ(frame.At(10, 9), under);
    EXPECT_EQ(hud.bracket_colour, FLIGHT_MARKER_REMOVED);
    EXPECT_EQ(hud.bracket_x, 12);
    EXPECT_EQ(hud.bracket_y, 8);
    EXPECT_EQ(hud.crosshair_colour, 63) << "the bracket's removal leaves the cross alone";
    rtsvga2_removecross(30, 20);
    EXPECT_EQ(hud.crosshair_colour, FLIGHT_MARKER_REMOVED);
    EXPECT_EQ(hud.crosshair_x, 30);
    EXPECT_EQ(hud.crosshair_y, 20);
    KsHud_Enable(0);
    KsHud_Reset();
  }
}

// During a DOS flight the DOS engine's markers draw, and the bracket and
// cross are still reported to the HUD capture.
TEST_F(Markers, DosFlightsUseTheDosMarkersAndStillReport) {
  TestFrame& frame = Frame(1, KS_FLIGHT_MODE_640x480);
  const std::vector<uint8_t> before = Pixels();
  static int calls;
  calls = 0;
  KsDosEngine dos = {};
  dos.draw_blips = [](FlightRadarBlip*, uint16_t) { calls += 1; };
  dos.draw_bracket = [] { calls += 10; };
  dos.draw_cross = [](uint16_t, uint16_t, uint8_t) { calls += 100; };
  dos.remove_cross = [](uint16_t, uint16_t) { calls += 1000; };
  KsDosEngine_Register(&dos);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  KsHud_Reset();
  KsHud_Enable(1);
  g_radarSelectedTargetScreenX = 17, g_radarSelectedTargetScreenY = 9;
  FlightRadarBlip blip = {5, 5, 12};
  rtsvga2_drawblips(&blip, 1);
  rtsvga2_drawbracket();
  const KsRenderHud shown = KsHud_Record(5)->shown;
  rtsvga2_drawcross(3, 4, 63);
  rtsvga2_removecross(3, 4);
  KsHud_Enable(0);
  KsHud_Reset();
  KsFlightTypes_Select(KS_EDITION_98);
  KsDosEngine_Register(nullptr);
  EXPECT_EQ(calls, 1111);
  EXPECT_EQ(Pixels(), before);
  EXPECT_EQ(shown.bracket_x, 17);
  EXPECT_EQ(shown.bracket_y, 9);
  EXPECT_EQ(shown.bracket_colour, FLIGHT_BRACKET_COLOUR);
  (void)frame;
}
