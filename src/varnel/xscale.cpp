/*
 * Draws a sprite made of line segments onto the canvas at separate horizontal and vertical scales,
 * where 256 means actual size. Each draw first works out how many canvas pixels every source
 * column and row covers and where they start, then trims those tables to the clip area. The
 * segment loop can then copy pixels without testing the clip again. The tables are static and
 * rebuilt by each draw, so two draws must not overlap in time.
 */
#include "varnel/xscale.h"

#include <cstring>

#include "varnel/xcanvas.h"
#include "varnel/xdelta.h"

// 32-bit offsets: at the largest scales the sums pass 32,767.
static int32_t column_offsets[VARNEL_SCALE_TABLE];
static int16_t column_counts[VARNEL_SCALE_TABLE];
static int32_t row_offsets[VARNEL_SCALE_TABLE];
static int16_t row_counts[VARNEL_SCALE_TABLE];

void xscale_Scaled_Rect(int16_t x, int16_t y, int16_t width, int16_t height, int16_t scale_x, int16_t scale_y,
                        int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  // Half the growth goes to each side, which keeps the centre in place: x 100, width 50 and scale
  // 512 give w 100, left 75 and right 175.
  int32_t w = (int32_t)width * scale_x / 256, h = (int32_t)height * scale_y / 256;
  int32_t sx = x - (w - width) / 2, sy = y - (h - height) / 2;
  if (left) *left = sx;
  if (top) *top = sy;
  if (right) *right = sx + w;
  if (bottom) *bottom = sy + h;
}

// Counts and offsets for entries 0 to used - 1 (the rest count 0); returns
// the number of canvas pixels they cover.
static int32_t BuildTable(int32_t* offsets, int16_t* counts, int32_t used, int16_t scale) {
  uint32_t accumulator = 0;
  int32_t sum = 0;
  for (int32_t c = 0; c < VARNEL_SCALE_TABLE; ++c) {
    if (c >= used) {
      counts[c] = 0;
      offsets[c] = sum;
      continue;
    }
    // The fraction of the scale is carried from entry to entry, and each carry past 256 adds one
    // pixel. Scale 384 gives counts 1, 2, 1, 2 at offsets 0, 1, 3, 4; scale 128 gives 0, 1, 0, 1,
    // dropping every other entry.
    accumulator += (uint32_t)scale & 0xff;
    int32_t count = scale / 256;
    if (accumulator >= 256) {
      accumulator &= 0xff;
      ++count;
    }
    counts[c] = (int16_t)count;
    offsets[c] = sum;
    sum += count;
  }
  return sum;
}

// Takes `low` pixels from the first entries and `high` from the last ones.
static void CutTable(int32_t* offsets, int16_t* counts, int32_t used, int32_t low, int32_t high) {
  for (int32_t c = 0; c < used && low > 0; ++c) {
    int32_t take = counts[c] < low ? counts[c] : low;
    counts[c] = (int16_t)(counts[c] - take);
    // Moving the offset with the cut keeps the remaining pixels where they were: cutting 2 from
    // counts 1, 2 at offsets 0, 1 leaves 0, 1 with the second offset at 2. Cuts from the high end
    // need no such move.
    offsets[c] += take;
    low -= take;
  }
  for (int32_t c = used - 1; c >= 0 && high > 0; --c) {
    int32_t take = counts[c] < high ? counts[c] : high;
    counts[c] = (int16_t)(counts[c] - take);
    high -= take;
  }
}

int16_t xscale_Scale_Delta_Clip(const uint8_t* lines, int16_t x, int16_t y, int16_t width, int16_t height,
                                int16_t offset_x, int16_t offset_y, int16_t scale_x, int16_t scale_y, int16_t clip_left,
                                int16_t clip_top, int16_t clip_right, int16_t clip_bottom) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  int32_t pitch = xcanvas_Get_Draw_Width();
  int32_t scratch_size = 0;
  uint8_t* line = xcanvas_Ask_Buffer(&scratch_size);
  if (!canvas || !lines || !line) return 0;
  // Never past the canvas, whatever clip the caller passes.
  int32_t left, top, right, bottom;
  xdelta_Limit_Clip(clip_left, clip_top, clip_right, clip_bottom, &left, &top, &right, &bottom);

  int32_t sx, sy, ex, ey;
  xscale_Scaled_Rect(x, y, width, height, scale_x, scale_y, &sx, &sy, &ex, &ey);
  if (sx > right || sy > bottom || ex < left || ey < top) return 0;
  int32_t columns = offset_x + width, rows = offset_y + height;
  // Both table sizes must be from 1 to VARNEL_SCALE_TABLE, or the static arrays would be indexed
  // outside their bounds.
  if (columns - 1 < 0 || columns - 1 >= VARNEL_SCALE_TABLE || rows - 1 < 0 || rows - 1 >= VARNEL_SCALE_TABLE ||
      scale_x < 1 || scale_y < 1)
    return 0;

  int32_t total_x = BuildTable(column_offsets, column_counts, columns, scale_x);
  int32_t total_y = BuildTable(row_offsets, row_counts, rows, scale_y);
  // right and bottom are the last pixels inside the clip, hence the - 1. An amount of zero or less
  // means that side already fits, and CutTable leaves it alone.
  CutTable(column_offsets, column_counts, columns, left - sx, sx + total_x - 1 - right);
  CutTable(row_offsets, row_counts, rows, top - sy, sy + total_y - 1 - bottom);

  for (;;) {
    uint16_t word = xdelta_Word(lines);
    if (word == 0) return 1;
    // Bit 0 of the word marks run-coded data and the remaining bits give the pixel count, so 21
    // means 10 pixels in runs.
    int32_t n = word >> 1;
    int32_t xr = (int16_t)xdelta_Word(lines + 2), yr = (int16_t)xdelta_Word(lines + 4);
    const uint8_t* data = lines + 6;
    // Records outside the tables (frames that do not start at 0, 0) have
    // no canvas rows or columns in this draw.
    if (yr < 0 || yr >= rows || row_counts[yr] == 0 || n > scratch_size) {
      // The segment still has to be stepped over, since the next one starts right after its data.
      lines = xdelta_Skip_Segment(data, word);
      continue;
    }
    if (word & 1) {
      // The padded expander is chosen only when the scratch line has 8 bytes to spare beyond the n
      // pixels.
      lines = n + 8 <= scratch_size ? xdelta_Expand_Runs_Padded(data, n, line) : xdelta_Expand_Runs(data, n, line);
    } else {
      std::memcpy(line, data, (size_t)n);
      lines = data + n;
    }
    for (int32_t repeat = 0; repeat < row_counts[yr]; ++repeat) {
      uint8_t* to = canvas + (ptrdiff_t)(sy + row_offsets[yr] + repeat) * pitch;
      for (int32_t i = 0; i < n; ++i) {
        int32_t c = xr + i;
        // This test must come before the table lookups, because a segment may reach past the
        // columns in use.
        if (c < 0 || c >= columns) continue;
        uint8_t* pixel = to + sx + column_offsets[c];
        for (int32_t k = column_counts[c]; k > 0; --k) *pixel++ = line[i];
      }
    }
  }
}
