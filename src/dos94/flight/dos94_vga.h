// The DOS flight's mode-19 pixel routines: dots, run-length sprites, filled
// boxes, the text window, saved and restored boxes, HUD characters in the two
// DOS fonts, radar blips, the target bracket and the cross-hair. All write
// into the display workspace's frame (dos94_display); a pixel is written only
// when its 16-bit linear index x + 320 y is at most 63,999, so a position
// above or left of the frame wraps away and one right of it continues on the
// next row. Panel and HUD content is also reported to the HUD capture.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// Radar blips are the simulation's records (game98/render/rtsvga2_radar.h):
// x, y and a colour word whose low byte is the blip's colour; its high byte
// is the caller's and never touched.
struct FlightRadarBlip;

uint16_t Dos94_rtsvga2_calcpositionVGA(uint16_t x, uint16_t y);
void Dos94_rtsvga2_drawdotVGA(uint16_t x, uint16_t y, uint8_t colour);
// The byte length of a sprite stream up to and including its end code; 0
// when the end code is missing or the last code's operands are cut off.
int Dos94Sprite_Size(const uint8_t* data, size_t length, size_t* out_size);
int32_t Dos94_rtsvga2_drawshapeVGA(const uint8_t* data, int32_t x, int32_t y, uint8_t transparent, int32_t mirrored);
void Dos94_rtsvga2_fillboxVGA(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void Dos94_rtsvga2_clearwindowVGA(void);
void Dos94_rtsvga2_saveboxVGA(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
void Dos94_rtsvga2_restoreboxVGA(const uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
void Dos94_festring_setfontsize(uint8_t size);
void Dos94_rtsvga2_outcharVGA(uint8_t character);
void Dos94_rtsvga2_newline(void);
void Dos94_rtsvga2_drawblips(FlightRadarBlip* blips, int32_t count);
void Dos94_rtsvga2_removeblips(const FlightRadarBlip* blips, int32_t count);
void Dos94_rtsvga2_drawbracket(void);
void Dos94_rtsvga2_removebracket(void);
void Dos94_rtsvga2_drawcross(int32_t x, int32_t y, uint8_t colour);
void Dos94_rtsvga2_removecross(int32_t x, int32_t y);
