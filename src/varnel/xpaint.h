// Paint primitives: pixels, lines, filled and outlined rectangles, single and
// double bevels (the raised or sunken frames of buttons and panels) and an
// XOR rectangle, drawn into the drawing canvas and clipped to its raster
// clip. Each call first turns its shape into a short list of drawing
// commands and then paints the list. All return 1 when they painted
// something. Rectangles are right and bottom exclusive.
#pragma once
#include <cstdint>

#include "varnel/xrect.h"

// Drawing commands, each followed by its words; a 0 word ends the list.
enum : int16_t {
  VARNEL_PAINT_END = 0,
  VARNEL_PAINT_FILL = 1,   // x, y, width, height, colour
  VARNEL_PAINT_HLINE = 2,  // x, y, length, colour
  VARNEL_PAINT_VLINE = 3,  // x, y, length, colour
  VARNEL_PAINT_XOR = 4,    // x, y, width, height, value
};

int16_t xpaint_Plot_Clipped_Pixel(int16_t x, int16_t y, uint8_t colour);
int16_t xpaint_Horiz_Clipped_Line(int16_t x, int16_t y, int16_t length, uint8_t colour);
int16_t xpaint_Vert_Clipped_Line(int16_t x, int16_t y, int16_t length, uint8_t colour);
int16_t xpaint_Paint_Clipped_Rect(const VarnelRect* rect, uint8_t colour);
int16_t xpaint_Frame_Clipped_Rect(const VarnelRect* rect, uint8_t colour);
int16_t xpaint_Paint_Clipped_Bevel(const VarnelRect* rect, uint8_t first, uint8_t second, uint8_t fill, int16_t sunken);
int16_t xpaint_Frame_Clipped_Bevel(const VarnelRect* rect, uint8_t first, uint8_t second, uint8_t third,
                                   int16_t sunken);
int16_t xpaint_Paint_Clipped_DBevel(const VarnelRect* rect, uint8_t outer_first, uint8_t inner_first,
                                    uint8_t outer_second, uint8_t inner_second, uint8_t fill, int16_t sunken);
int16_t xpaint_Frame_Clipped_DBevel(const VarnelRect* rect, uint8_t outer_first, uint8_t inner_first,
                                    uint8_t outer_second, uint8_t inner_second, uint8_t fill, int16_t sunken);
int16_t xpaint_XOR_Clipped_Rect(const VarnelRect* rect, uint8_t value);
// Paints a command list into the drawing canvas (unknown codes are stepped over).
void xpaint_Paint_Draw_List(const int16_t* list);
