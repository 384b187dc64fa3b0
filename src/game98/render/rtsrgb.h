// The cockpit's 2D primitives on 16-bit frames: the twins of the 8-bit
// routines (rtsvga2_draw), taking the same palette indices and writing the
// 16-bit pixel of each from the software frame's colour table. The fills use
// the second fill rectangle. Saved boxes are packed: width x height pixels,
// row after row. The caller holds the flight display's surface lock. Main
// thread only.
#pragma once
#include <cstdint>

struct FlightRadarBlip;

void rtsrgb_drawshapeRGB(const void* shape, int32_t x, int32_t y, int32_t transparent, int32_t mirror);
void rtsrgb_outcharRGB(int32_t character);  // rows of 32 pixels
void rtsrgb_clearwindowRGB(void);
void rtsrgb_fillboxRGB(int32_t left, int32_t top, int32_t right, int32_t bottom);
void rtsrgb_fillrectangleRGB(void);
void rtsrgb_saveboxRGB(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
void rtsrgb_restoreboxRGB(const void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);

// The markers on 16-bit frames (see rtsvga2_radar): one pixel a blip, the
// 10-point bracket, the cross; colours from the frame's 16-bit table.
void rtsrgb_drawblipsRGB(FlightRadarBlip* blips, uint16_t count);
void rtsrgb_removeblipsRGB(FlightRadarBlip* blips, uint16_t count);
void rtsrgb_drawbracketRGB(void);
void rtsrgb_removebracketRGB(void);
void rtsrgb_drawcrossRGB(uint16_t x, uint16_t y, uint8_t colour);
void rtsrgb_removecrossRGB(uint16_t x, uint16_t y);
