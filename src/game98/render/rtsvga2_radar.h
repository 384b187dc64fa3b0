// The cockpit's small markers drawn straight into the software picture over
// the panel: radar blips on the scopes, a bracket around the selected
// target's blip and a cross on the targeting display. Each draw remembers
// what it needs to undo itself, and the panel removes the old markers before
// it draws the new ones. Every call picks its implementation then: the DOS
// engine's during a DOS flight, the 16-bit one (rtsrgb) on 16-bit frames,
// else the 8-bit one here. The bracket and the cross are reported to the HUD
// capture before that choice, in every kind of flight, in the capture's own
// argument order (kind, colour, x, y, style): a draw as its colour at its
// point, a removal as colour 0 at the point it clears. (The calls once
// passed a shown flag where the capture takes the colour and the colour
// where it takes the style, and a removal recorded colour 0 at (0, 0).)
//
// No point is written outside the locked picture: a point outside saves 0
// and is skipped, and a blip outside counts as not drawn. The caller holds
// the flight display's surface lock. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// One blip of the panel's arrays.
struct FlightRadarBlip {
  uint16_t x, y;
  // In: the blip's palette index (low byte). Out: what the removal undoes
  // (8-bit: bit 0 the pixel, bit 1 the one below; 16-bit: 0 when not drawn).
  int16_t colour;
};
static_assert(sizeof(FlightRadarBlip) == 6, "a radar blip is 6 bytes");
static_assert(offsetof(FlightRadarBlip, colour) == 4, "radar blip layout");

enum : uint32_t {
  FLIGHT_RADAR_BACKGROUND = 33,  // a blip is drawn only over this index
  FLIGHT_BRACKET_COLOUR = 7,
  FLIGHT_BRACKET_POINTS_SMALL = 10,
  FLIGHT_BRACKET_POINTS_LARGE = 12,
  FLIGHT_CROSS_POINTS = 7,
  FLIGHT_MARKER_REMOVED = 0,  // the colour the capture records for a marker taken away
  FLIGHT_CROSS_STYLE = 0,     // the capture's style of the one cross shape
};

// The bracket's points around the target, (dx, dy) pairs in drawing order:
// the small bracket, and the taller one of the 640x480 8-bit modes. The
// software frame's initialise graphics chooses the one the 8-bit bracket
// draws (g_flightBracketOffsets, rtsvga2); the 16-bit bracket always draws
// the small one.
extern const int8_t g_flightBracketOffsets10[2 * FLIGHT_BRACKET_POINTS_SMALL];
extern const int8_t g_flightBracketOffsets12[2 * FLIGHT_BRACKET_POINTS_LARGE];
extern const int8_t g_crossMarkerOffsets8[2 * FLIGHT_CROSS_POINTS];

// What the last draw of each marker covered, one entry per point.
extern uint8_t g_radarBracketSavedPixels8[FLIGHT_BRACKET_POINTS_LARGE];
extern uint16_t g_radarBracketSavedPixels16[FLIGHT_BRACKET_POINTS_SMALL];
extern uint8_t g_crossMarkerSavedPixels8[FLIGHT_CROSS_POINTS];
extern uint16_t g_crossMarkerSavedPixels16[FLIGHT_CROSS_POINTS];

// Where the panel wants the bracket, and where the last one was drawn.
extern uint16_t g_radarSelectedTargetScreenX, g_radarSelectedTargetScreenY;
extern uint16_t g_radarPreviousTargetScreenX, g_radarPreviousTargetScreenY;

void rtsvga2_drawblips(FlightRadarBlip* blips, uint16_t count);
void rtsvga2_removeblips(FlightRadarBlip* blips, uint16_t count);
// At the selected position; the removal at the previous one.
void rtsvga2_drawbracket(void);
void rtsvga2_removebracket(void);
void rtsvga2_drawcross(uint16_t x, uint16_t y, uint8_t colour);
void rtsvga2_removecross(uint16_t x, uint16_t y);
