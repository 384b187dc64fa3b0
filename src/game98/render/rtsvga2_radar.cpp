/*
 * Draws and removes the radar's blips, target bracket and cross on the 8-bit picture, and passes
 * each call on to the DOS engine or the 16-bit routines when one of those is in charge. The
 * bracket and cross keep the pixels they cover in shared arrays, one set per marker, so a removal
 * must follow its own draw with the same point and display mode before that marker is drawn again.
 * Blips save no pixels: they land only on the background index, and the blip record itself
 * remembers which pixels to set back.
 */
#include "game98/render/rtsvga2_radar.h"

#include "game98/render/rtsrgb.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/world/dos_engine.h"
#include "game98/world/flight_display.h"
#include "port/edition/flight_types.h"
#include "port/present/display.h"
#include "port/present/hud.h"

// The points span columns -2 to 2 and rows -1 to 1 and leave column 0 open, so the blip in the
// middle is not covered.
const int8_t g_flightBracketOffsets10[2 * FLIGHT_BRACKET_POINTS_SMALL] = {-1, 1,  -2, 1,  -2, 0, -2, -1, -1, -1,
                                                                          1,  -1, 2,  -1, 2,  0, 2,  1,  1,  1};
// Rows run from -1 to 2, one row above and one below a blip that is two pixels tall (rows 0 and
// 1).
const int8_t g_flightBracketOffsets12[2 * FLIGHT_BRACKET_POINTS_LARGE] = {-1, 2,  -2, 2,  -2, 1, -2, 0, -2, -1, -1, -1,
                                                                          1,  -1, 2,  -1, 2,  0, 2,  1, 2,  2,  1,  2};
// No point occurs twice; a repeated one would save the marker's own colour as if it were the
// picture beneath.
const int8_t g_crossMarkerOffsets8[2 * FLIGHT_CROSS_POINTS] = {-2, 0, -1, 0, 0, 0, 1, 0, 2, 0, 0, 1, 0, -1};

uint8_t g_radarBracketSavedPixels8[FLIGHT_BRACKET_POINTS_LARGE] = {};
uint16_t g_radarBracketSavedPixels16[FLIGHT_BRACKET_POINTS_SMALL] = {};
uint8_t g_crossMarkerSavedPixels8[FLIGHT_CROSS_POINTS] = {};
uint16_t g_crossMarkerSavedPixels16[FLIGHT_CROSS_POINTS] = {};

uint16_t g_radarSelectedTargetScreenX = 0, g_radarSelectedTargetScreenY = 0;
uint16_t g_radarPreviousTargetScreenX = 0, g_radarPreviousTargetScreenY = 0;

namespace {

bool SixteenBit(void) { return g_flightBytesPerPixel == 2; }

// The bracket table the display mode chose, cut to the saved pixels' room.
uint16_t BracketTable(const int8_t** offsets) {
  // With no table the count is 0, so the callers' loops do not run and never read the null
  // offsets.
  if (!g_flightBracketOffsets) return 0;
  *offsets = g_flightBracketOffsets;
  uint16_t count = g_flightBracketOffsetCount;
  return count > FLIGHT_BRACKET_POINTS_LARGE ? (uint16_t)FLIGHT_BRACKET_POINTS_LARGE : count;
}

// Saves the byte under each point and writes `colour` there.
void Stamp(const int8_t* offsets, uint16_t count, int32_t x, int32_t y, uint8_t* saved, uint8_t colour) {
  // The sums are signed 32-bit: x = 0 with offset -2 gives -2, which lies outside the picture,
  // instead of wrapping to a large column.
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t* p = rtsvga2_PixelAddress(x + offsets[2 * i], y + offsets[2 * i + 1], 1);
    saved[i] = p ? *p : 0;
    if (p) *p = colour;
  }
}

// Needs the table, count and position of the matching Stamp. Points outside the picture are
// skipped again, so their placeholder 0 is not written.
void Unstamp(const int8_t* offsets, uint16_t count, int32_t x, int32_t y, const uint8_t* saved) {
  for (uint16_t i = 0; i < count; ++i)
    if (uint8_t* p = rtsvga2_PixelAddress(x + offsets[2 * i], y + offsets[2 * i + 1], 1)) *p = saved[i];
}

// A blip pixel over the background: drawn, and 1.
int DrawOver(int32_t x, int32_t y, uint8_t colour) {
  uint8_t* p = rtsvga2_PixelAddress(x, y, 1);
  // A pixel already taken by another blip or marker is refused, so just the blip that painted it
  // will clear it.
  if (!p || *p != FLIGHT_RADAR_BACKGROUND) return 0;
  *p = colour;
  return 1;
}

void Clear(int32_t x, int32_t y) {
  if (uint8_t* p = rtsvga2_PixelAddress(x, y, 1)) *p = FLIGHT_RADAR_BACKGROUND;
}

}  // namespace

// Overwrites each blip's colour with its removal state, so the colours must be filled in again
// before the array is drawn another time.
void rtsvga2_drawblips(FlightRadarBlip* blips, uint16_t count) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(draw_blips)(blips, count);
    return;
  }
  if (SixteenBit()) return rtsrgb_drawblipsRGB(blips, count);
  if (!blips) return;
  const bool two_rows = g_flightResolutionMode != KS_FLIGHT_MODE_320x200;
  for (uint16_t i = 0; i < count; ++i) {
    FlightRadarBlip& b = blips[i];
    const uint8_t colour = (uint8_t)b.colour;
    int16_t state = (int16_t)DrawOver(b.x, b.y, colour);
    // If the upper pixel is taken and the lower one free, the state becomes 2; with both drawn it
    // is 3.
    if (two_rows && DrawOver(b.x, b.y + 1, colour)) state |= 2;
    b.colour = state;
  }
}

// Expects the array as the draw left it. A colour not yet turned into a state would be read as
// bits: index 7 would clear both pixels.
void rtsvga2_removeblips(FlightRadarBlip* blips, uint16_t count) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(remove_blips)(blips, count);
    return;
  }
  if (SixteenBit()) return rtsrgb_removeblipsRGB(blips, count);
  if (!blips) return;
  const bool two_rows = g_flightResolutionMode != KS_FLIGHT_MODE_320x200;
  for (uint16_t i = 0; i < count; ++i) {
    const FlightRadarBlip& b = blips[i];
    if (b.colour & 1) Clear(b.x, b.y);
    if (two_rows && (b.colour & 2)) Clear(b.x, b.y + 1);
  }
}

// Draws at the selected position but does not copy it to the previous one, which the removal
// reads; that is left to the caller.
void rtsvga2_drawbracket(void) {
  KsHud_Marker(0, FLIGHT_BRACKET_COLOUR, g_radarSelectedTargetScreenX, g_radarSelectedTargetScreenY,
               FLIGHT_CROSS_STYLE);
  if (KsFlightTypes_Dos()) {
    KS_DOS(draw_bracket)();
    return;
  }
  if (SixteenBit()) return rtsrgb_drawbracketRGB();
  const int8_t* offsets = nullptr;
  uint16_t count = BracketTable(&offsets);
  Stamp(offsets, count, g_radarSelectedTargetScreenX, g_radarSelectedTargetScreenY, g_radarBracketSavedPixels8,
        FLIGHT_BRACKET_COLOUR);
}

void rtsvga2_removebracket(void) {
  KsHud_Marker(0, FLIGHT_MARKER_REMOVED, g_radarPreviousTargetScreenX, g_radarPreviousTargetScreenY,
               FLIGHT_CROSS_STYLE);
  if (KsFlightTypes_Dos()) {
    KS_DOS(remove_bracket)();
    return;
  }
  if (SixteenBit()) return rtsrgb_removebracketRGB();
  const int8_t* offsets = nullptr;
  uint16_t count = BracketTable(&offsets);
  Unstamp(offsets, count, g_radarPreviousTargetScreenX, g_radarPreviousTargetScreenY, g_radarBracketSavedPixels8);
}

void rtsvga2_drawcross(uint16_t x, uint16_t y, uint8_t colour) {
  KsHud_Marker(1, colour, x, y, FLIGHT_CROSS_STYLE);
  if (KsFlightTypes_Dos()) {
    KS_DOS(draw_cross)(x, y, colour);
    return;
  }
  if (SixteenBit()) return rtsrgb_drawcrossRGB(x, y, colour);
  Stamp(g_crossMarkerOffsets8, FLIGHT_CROSS_POINTS, x, y, g_crossMarkerSavedPixels8, colour);
}

// The caller must pass the x and y of the last draw, because the position is not kept with the
// saved pixels.
void rtsvga2_removecross(uint16_t x, uint16_t y) {
  KsHud_Marker(1, FLIGHT_MARKER_REMOVED, x, y, FLIGHT_CROSS_STYLE);
  if (KsFlightTypes_Dos()) {
    KS_DOS(remove_cross)(x, y);
    return;
  }
  if (SixteenBit()) return rtsrgb_removecrossRGB(x, y);
  Unstamp(g_crossMarkerOffsets8, FLIGHT_CROSS_POINTS, x, y, g_crossMarkerSavedPixels8);
}
