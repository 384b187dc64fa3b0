// The cockpit's 2D primitives on 16-bit frames: the twins of the 8-bit
// routines (rtsvga2_draw), taking the same palette indices and writing the
// 16-bit pixel of each from the software frame's colour table. The fills use
// the second fill rectangle. Saved boxes are packed: width x height pixels,
// row after row. The caller holds the flight display's surface lock. Main
// thread only.
#pragma once
#include <cstdint>

void rtsrgb_drawshapeRGB(const void* shape, int32_t x, int32_t y, int32_t transparent, int32_t mirror);
void rtsrgb_outcharRGB(int32_t character);  // rows of 32 pixels
void rtsrgb_clearwindowRGB(void);
void rtsrgb_fillboxRGB(int32_t left, int32_t top, int32_t right, int32_t bottom);
void rtsrgb_fillrectangleRGB(void);
void rtsrgb_saveboxRGB(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
void rtsrgb_restoreboxRGB(const void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
