/*
 * Paints the shape of a segment-coded image onto the drawing canvas in one colour. A segment
 * starts with a 16-bit word whose upper 15 bits are the pixel count, then a signed column and row
 * relative to the image position; a zero word ends the list. One routine writes straight to the
 * canvas, the other clips and goes through the scratch buffer.
 */
#include "varnel/xcolor.h"

#include <cstring>

#include "varnel/xcanvas.h"
#include "varnel/xdelta.h"

void xcolor_Delta_Color_Image(const uint8_t* records, int16_t x, int16_t y, uint8_t colour) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  int32_t pitch = xcanvas_Get_Draw_Width();
  if (!canvas || !records) return;
  for (;;) {
    uint16_t word = xdelta_Word(records);
    if (word == 0) return;
    int32_t column = x + (int16_t)xdelta_Word(records + 2);
    int32_t row = y + (int16_t)xdelta_Word(records + 4);
    // Nothing is clipped here, so the caller must make sure that each segment lies on the canvas.
    std::memset(canvas + (ptrdiff_t)row * pitch + column, colour, (size_t)(word >> 1));
    records = xdelta_Skip_Segment(records + 6, word);
  }
}

void xcolor_Delta_Color_Clip(const uint8_t* records, int16_t x, int16_t y, int16_t clip_left, int16_t clip_top,
                             int16_t clip_right, int16_t clip_bottom, uint8_t colour) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  int32_t pitch = xcanvas_Get_Draw_Width();
  int32_t scratch_size = 0;
  uint8_t* line = xcanvas_Ask_Buffer(&scratch_size);
  if (!canvas || !records || !line) return;
  // Never past the canvas, whatever clip the caller passes.
  int32_t left, top, right, bottom;
  xdelta_Limit_Clip(clip_left, clip_top, clip_right, clip_bottom, &left, &top, &right, &bottom);
  for (;;) {
    uint16_t word = xdelta_Word(records);
    if (word == 0) return;
    int32_t n = word >> 1;
    int32_t first = x + (int16_t)xdelta_Word(records + 2);
    int32_t row = y + (int16_t)xdelta_Word(records + 4);
    // Advanced before the tests, so that a continue below goes on to the next segment.
    records = xdelta_Skip_Segment(records + 6, word);
    if (row < top || row > bottom || n > scratch_size) continue;
    // Both ends are inclusive: first = -3 and n = 10 give last = 6, and a left limit of 0 leaves
    // columns 0 to 6, 7 pixels.
    int32_t last = first + n - 1;
    int32_t from = first < left ? left : first;
    int32_t to = last > right ? right : last;
    if (from > to) continue;
    std::memset(line, colour, (size_t)(to - from + 1));
    xcolor_Copy_Transparent(canvas + (ptrdiff_t)row * pitch + from, line, to - from + 1);
  }
}

void xcolor_Copy_Transparent(uint8_t* destination, const uint8_t* source, int32_t length) {
  if (!destination || !source) return;
  for (int32_t i = 0; i < length; ++i)
    if (source[i]) destination[i] = source[i];
}
