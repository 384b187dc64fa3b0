/*
 * Both entry points walk a stream of records up to a zero word, unpack each usable record into the
 * shared scratch buffer and copy it to its possibly mirrored place on the canvas. A record begins
 * with three words: size and encoding, column, row. Records too big for the scratch buffer are
 * stepped over so that the walk stays in step. The first function leaves all bounds to its caller;
 * the second tests rows and then single pixels.
 */
#include "varnel/xflip.h"

#include <cstring>

#include "varnel/xcanvas.h"
#include "varnel/xdelta.h"

// Expands one record's pixels (plain or runs) into `out`; returns the next record.
// `out` is the scratch buffer; records fit it (checked by the callers).
static const uint8_t* Pixels(const uint8_t* record, uint8_t* out, int32_t size) {
  uint16_t word = xdelta_Word(record);
  // The low bit picks run encoding and the rest is the pixel count, so a word of 21 means 10
  // pixels stored as runs.
  int32_t n = word >> 1;
  const uint8_t* data = record + 6;
  // The padded expander is chosen only while 8 bytes beyond the n pixels still fit in the scratch
  // buffer.
  if (word & 1) return n + 8 <= size ? xdelta_Expand_Runs_Padded(data, n, out) : xdelta_Expand_Runs(data, n, out);
  std::memcpy(out, data, (size_t)n);
  return data + n;
}

void xflip_Delta_Flip(const uint8_t* lines, int16_t x, int16_t y, int16_t axis_x, int16_t axis_y, int16_t mirror_x,
                      int16_t mirror_y) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  int32_t pitch = xcanvas_Get_Draw_Width();
  int32_t scratch_size = 0;
  uint8_t* line = xcanvas_Ask_Buffer(&scratch_size);
  if (!canvas || !lines || !line) return;
  for (;;) {
    uint16_t word = xdelta_Word(lines);
    if (word == 0) return;
    int32_t n = word >> 1;
    int32_t xr = (int16_t)xdelta_Word(lines + 2), yr = (int16_t)xdelta_Word(lines + 4);
    if (n > scratch_size) {
      lines = xdelta_Skip_Segment(lines + 6, word);
      continue;
    }
    lines = Pixels(lines, line, scratch_size);
    // With y 50, axis_y 20 and a record row of 3, the mirrored row is 50 + 20 - 3 = 67.
    int32_t row = y + (mirror_y ? axis_y - yr : yr);
    int32_t column = x + (mirror_x ? axis_x - xr : xr);
    uint8_t* to = canvas + (ptrdiff_t)row * pitch + column;
    if (!mirror_x) {
      std::memcpy(to, line, (size_t)n);
    } else {
      // Pixel 0 lands on the mirrored column and the rest extend to its left, so the record covers
      // to - (n - 1) up to to.
      for (int32_t i = 0; i < n; ++i) to[-i] = line[i];
    }
  }
}

void xflip_Delta_Clip_Flip(const uint8_t* lines, int16_t x, int16_t y, int16_t axis_x, int16_t axis_y, int16_t mirror_x,
                           int16_t mirror_y, int16_t clip_left, int16_t clip_top, int16_t clip_right,
                           int16_t clip_bottom) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  int32_t pitch = xcanvas_Get_Draw_Width();
  int32_t scratch_size = 0;
  uint8_t* line = xcanvas_Ask_Buffer(&scratch_size);
  if (!canvas || !lines || !line) return;
  // Never past the canvas, whatever clip the caller passes.
  int32_t left, top, right, bottom;
  xdelta_Limit_Clip(clip_left, clip_top, clip_right, clip_bottom, &left, &top, &right, &bottom);
  for (;;) {
    uint16_t word = xdelta_Word(lines);
    if (word == 0) return;
    int32_t n = word >> 1;
    int32_t xr = (int16_t)xdelta_Word(lines + 2), yr = (int16_t)xdelta_Word(lines + 4);
    int32_t row = y + (mirror_y ? axis_y - yr : yr);
    // The row is tested before unpacking, so a hidden record costs no more than the skip.
    if (row < top || row > bottom || n > scratch_size) {
      lines = xdelta_Skip_Segment(lines + 6, word);
      continue;
    }
    lines = Pixels(lines, line, scratch_size);
    int32_t column = x + (mirror_x ? axis_x - xr : xr);
    int32_t direction = mirror_x ? -1 : 1;
    uint8_t* to = canvas + (ptrdiff_t)row * pitch;
    // The column must advance for rejected pixels too, since a record may enter the clip partway
    // through.
    for (int32_t i = 0; i < n; ++i, column += direction)
      if (column >= left && column <= right && line[i]) to[column] = line[i];
  }
}
