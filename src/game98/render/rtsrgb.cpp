/*
 * Draws the cockpit's shapes, text, fills, saved boxes and radar markers into a frame of 2 bytes
 * per pixel. Shapes, text, fills and boxes forward to the shared rtsvga2_draw routines with a
 * pixel size of 2. The markers work pixel by pixel through rtsvga2_PixelAddress, which gives null
 * outside the picture. Bracket and cross each keep the pixels they cover in one global buffer, so
 * a marker must be removed before it is drawn elsewhere.
 */
#include "game98/render/rtsrgb.h"

#include <cstring>

#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/render/rtsvga2_radar.h"
#include "port/present/hud.h"

void rtsrgb_drawshapeRGB(const void* shape, int32_t x, int32_t y, int32_t transparent, int32_t mirror) {
  rtsvga2_DrawShapeInFrame(shape, (int16_t)x, (int16_t)y, (int16_t)transparent, (int16_t)mirror, 2);
}

void rtsrgb_outcharRGB(int32_t character) { rtsvga2_OutCharInFrame(character, 32, 2); }
void rtsrgb_clearwindowRGB(void) { rtsvga2_ClearWindowInFrame(2); }

void rtsrgb_fillboxRGB(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  rtsvga2_FillBoxInFrame(left, top, right, bottom, 2);
}

void rtsrgb_fillrectangleRGB(void) {
  rtsvga2_FillInFrame(g_flightFillRectLeft, g_flightFillRectTop, g_flightFillRectRight, g_flightFillRectBottom, 2);
}

void rtsrgb_saveboxRGB(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  KsHud_Save(buffer, (uint16_t)x, (uint16_t)y, (uint16_t)width, (uint16_t)height);
  rtsvga2_CopyBoxInFrame(static_cast<uint8_t*>(buffer), (uint16_t)x, (uint16_t)y, (uint16_t)width, (uint16_t)height, 2,
                         2 * (uint16_t)width, 0);
}

void rtsrgb_restoreboxRGB(const void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  KsHud_Restore(buffer);
  // With the last argument 1 the buffer is the source of the copy, so the const_cast leads to no
  // write into it.
  rtsvga2_CopyBoxInFrame(const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)), (uint16_t)x, (uint16_t)y,
                         (uint16_t)width, (uint16_t)height, 2, 2 * (uint16_t)width, 1);
}

namespace {

uint16_t Read(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Write(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Saves each covered pixel, then overwrites it; a point off the picture stores 0 and draws
// nothing. The points must be distinct, or a second save would pick up the marker's own pixel.
void Stamp(const int8_t* offsets, uint16_t count, int32_t x, int32_t y, uint16_t* saved, uint16_t pixel) {
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t* p = rtsvga2_PixelAddress(x + offsets[2 * i], y + offsets[2 * i + 1], 2);
    saved[i] = p ? Read(p) : 0;
    if (p) Write(p, pixel);
  }
}

void Unstamp(const int8_t* offsets, uint16_t count, int32_t x, int32_t y, const uint16_t* saved) {
  for (uint16_t i = 0; i < count; ++i)
    if (uint8_t* p = rtsvga2_PixelAddress(x + offsets[2 * i], y + offsets[2 * i + 1], 2)) Write(p, saved[i]);
}

}  // namespace

void rtsrgb_drawblipsRGB(FlightRadarBlip* blips, uint16_t count) {
  if (!blips) return;
  for (uint16_t i = 0; i < count; ++i) {
    FlightRadarBlip& b = blips[i];
    uint8_t* p = rtsvga2_PixelAddress(b.x, b.y, 2);
    // A blip goes down only on a bare background pixel. One that is not drawn gets colour 0, which
    // makes rtsrgb_removeblipsRGB pass over it and leave what is there.
    if (p && Read(p) == g_flightTextPalette[FLIGHT_RADAR_BACKGROUND])
      Write(p, g_flightTextPalette[(uint8_t)b.colour]);
    else
      b.colour = 0;
  }
}

void rtsrgb_removeblipsRGB(FlightRadarBlip* blips, uint16_t count) {
  if (!blips) return;
  for (uint16_t i = 0; i < count; ++i)
    if (blips[i].colour)
      if (uint8_t* p = rtsvga2_PixelAddress(blips[i].x, blips[i].y, 2)) Write(p, g_flightTextPalette[FLIGHT_RADAR_BACKGROUND]);
}

void rtsrgb_drawbracketRGB(void) {
  Stamp(g_flightBracketOffsets10, FLIGHT_BRACKET_POINTS_SMALL, g_radarSelectedTargetScreenX,
        g_radarSelectedTargetScreenY, g_radarBracketSavedPixels16, g_flightTextPalette[FLIGHT_BRACKET_COLOUR]);
}

void rtsrgb_removebracketRGB(void) {
  // The saved pixels belong where the bracket was last drawn, so the previous-target position must
  // hold that spot by now.
  Unstamp(g_flightBracketOffsets10, FLIGHT_BRACKET_POINTS_SMALL, g_radarPreviousTargetScreenX,
          g_radarPreviousTargetScreenY, g_radarBracketSavedPixels16);
}

void rtsrgb_drawcrossRGB(uint16_t x, uint16_t y, uint8_t colour) {
  Stamp(g_crossMarkerOffsets8, FLIGHT_CROSS_POINTS, x, y, g_crossMarkerSavedPixels16, g_flightTextPalette[colour]);
}

void rtsrgb_removecrossRGB(uint16_t x, uint16_t y) {
  Unstamp(g_crossMarkerOffsets8, FLIGHT_CROSS_POINTS, x, y, g_crossMarkerSavedPixels16);
}
