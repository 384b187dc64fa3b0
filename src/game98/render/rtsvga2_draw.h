// The cockpit's 2D primitives on the software frame: run-length sprites,
// glyphs of the cockpit text, fills of the text window and of boxes, and
// boxes saved from the screen and put back, plus the one-byte dot of the
// throttle gauge. These are the 8-bit routines (palette indices); the 16-bit
// twins (rtsrgb) write the 16-bit pixel of the same index and share the
// walks below, which take the frame's bytes per pixel. Every routine tells
// the HUD capture what it draws before it writes a pixel, so the modern
// cockpit can be rebuilt from the same calls.
//
// The frame is the locked flight picture (its first pixel, pitch, width and
// height from the display surfaces). Every write is clipped to it, also for
// the routines whose callers are meant to stay inside: a mirrored panel is
// anchored at column 639 on pictures 320 wide as well, and a box or sprite
// that strays must not write past the surface. With no locked picture
// nothing is written. The glyphs and fills are clipped to the text window
// first. The caller holds the flight display's surface lock. Main thread
// only.
#pragma once
#include <cstdint>

// The fills' rectangles (right and bottom exclusive), set by fill box, clear
// window and the line clear before they fill: the first set for the 8-bit
// routines, the second for the 16-bit ones.
extern uint16_t g_flightFillRectLeft8bpp, g_flightFillRectTop8bpp, g_flightFillRectRight8bpp,
    g_flightFillRectBottom8bpp;
extern uint16_t g_flightFillRectLeft, g_flightFillRectTop, g_flightFillRectRight, g_flightFillRectBottom;

// The sprite walk's start column, current row, transparent colour and
// colour offset.
extern int16_t g_flightSwRleSpriteX, g_flightSwRleSpriteY, g_flightSwRleSpriteEndMarker;
extern uint8_t g_flightSwRlePaletteShift;

// The 8-bit routines, in the argument order of the graphics callbacks.
// Draws a run-length sprite with its first pixel at (x, y) (i16); a non-zero
// mirror runs the rows leftwards from x. A run whose colour equals the
// transparent value (compared as 16 bits) is skipped.
void rtsvga2_drawshapeVGA(const void* shape, int32_t x, int32_t y, int32_t transparent, int32_t mirror);
// One glyph at the text pen: rows of 8 pixels (320-wide fonts) or of 32.
void rtsvga2_outcharVGA(int32_t character);
void rtsvga2_outchar32VGA(int32_t character);
void rtsvga2_clearwindowVGA(void);
// Fills (left, top)-(right, bottom), right and bottom exclusive, cut to the
// text window, with the background colour.
void rtsvga2_fillboxVGA(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Fills the 8-bit fill rectangle.
void rtsvga2_fillrectangleVGA(void);
// Rows k = 0..height - 1 of the box go to buffer + k x the frame's pitch.
void rtsvga2_saveboxVGA(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
void rtsvga2_restoreboxVGA(const void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
// One byte at (x, y); no report.
void rtsvga2_drawdotVGA(uint16_t x, uint16_t y, uint8_t value);

// Pixel (x, y) of the locked picture at a depth (16-bit pixels at an even
// address), or null outside it or with no picture locked.
uint8_t* rtsvga2_PixelAddress(int32_t x, int32_t y, int bytes_per_pixel);

// The walks behind both depths (bytes per pixel 1 or 2).
void rtsvga2_DrawShapeInFrame(const void* shape, int16_t x, int16_t y, int16_t transparent, int16_t mirror,
                              int bytes_per_pixel);
// mask_bits: 8 (two bytes a row, the first used) or 32 (eight bytes a row,
// the first four a little-endian mask).
void rtsvga2_OutCharInFrame(int32_t character, int mask_bits, int bytes_per_pixel);
// Reports the rectangle, then fills it with the background colour.
void rtsvga2_FillInFrame(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, int bytes_per_pixel);
void rtsvga2_FillBoxInFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, int bytes_per_pixel);
void rtsvga2_ClearWindowInFrame(int bytes_per_pixel);
// Copies the box between the frame and a buffer whose row k starts k x
// row_bytes in: into the frame when to_frame is set, else out of it.
void rtsvga2_CopyBoxInFrame(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height,
                            int bytes_per_pixel, int32_t row_bytes, int to_frame);
