/*
 * Checks, measures and draws sparse images made of horizontal segments. xdelta_Check_Image walks
 * an image with bounds tests, while the expanders and the two drawing functions walk the same
 * records without knowing the size of the data, so they may only be given images that passed. Run
 * segments are normally expanded in the canvas module's scratch buffer and then copied to the draw
 * buffer. xdelta_Delta_Image writes without clipping; xdelta_Delta_Clip cuts each segment to the
 * area from xdelta_Drawing_Clip.
 */
#include "varnel/xdelta.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "varnel/xcanvas.h"

VarnelDeltHeader xdelta_Get_Header(const uint8_t* image) {
  VarnelDeltHeader h;
  h.left = (int16_t)xdelta_Word(image);
  h.top = (int16_t)xdelta_Word(image + 2);
  h.right = (int16_t)xdelta_Word(image + 4);
  h.bottom = (int16_t)xdelta_Word(image + 6);
  return h;
}

// The inclusive right and bottom edges become exclusive: left 0 and right 15 drawn at x 10 give 10
// to 26, a width of 16.
void xdelta_Get_Image_Rect(const uint8_t* image, int16_t x, int16_t y, VarnelRect* out) {
  if (!out) return;
  VarnelDeltHeader h = xdelta_Get_Header(image);
  xrect_Set_Rect(out, (int16_t)(h.left + x), (int16_t)(h.top + y), (int16_t)(h.right + x + 1),
                 (int16_t)(h.bottom + y + 1));
}

// Returns 0 in every case, so a failed check can store its reason and return in one statement. The
// text is cut to fit `capacity`.
static int16_t Refuse(char* message, uint32_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
static int16_t Refuse(char* message, uint32_t capacity, const char* format, ...) {
  if (message && capacity) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, capacity, format, args);
    va_end(args);
  }
  return 0;
}

int16_t xdelta_Check_Image(const uint8_t* image, uint32_t size, char* message, uint32_t capacity) {
  if (!image || size < VARNEL_DELT_HEADER + 2) return Refuse(message, capacity, "image of %u bytes is too short", size);
  VarnelDeltHeader h = xdelta_Get_Header(image);
  uint32_t at = VARNEL_DELT_HEADER;
  for (int32_t record = 0;; ++record) {
    // `at` never passes `size`, because each advance is tested first, so the unsigned `size - at`
    // cannot wrap.
    if (size - at < 2) return Refuse(message, capacity, "record %d runs past the data", record);
    uint16_t word = xdelta_Word(image + at);
    if (word == 0) return 1;
    if (size - at < 6) return Refuse(message, capacity, "record %d runs past the data", record);
    int32_t n = word >> 1;
    int32_t rx = (int16_t)xdelta_Word(image + at + 2), ry = (int16_t)xdelta_Word(image + at + 4);
    at += 6;
    if (n > VARNEL_SCRATCH_SIZE) return Refuse(message, capacity, "record %d is %d pixels long", record, n);
    if (rx < h.left || rx + n - 1 > h.right || ry < h.top || ry > h.bottom)
      return Refuse(message, capacity, "record %d (%d pixels at %d, %d) leaves the bounds", record, n, rx, ry);
    if (!(word & 1)) {
      if ((uint32_t)n > size - at) return Refuse(message, capacity, "record %d runs past the data", record);
      at += (uint32_t)n;
      continue;
    }
    int32_t produced = 0;
    // A code may give 0 pixels but still moves `at` on, so the loop ends. Word 11, for example, is
    // a run segment of 5 pixels: codes 7 (3 repeated) and 4 (2 literal) fill it, while 7 and 6
    // would give 6 pixels and be refused below.
    while (produced < n) {
      if (at >= size) return Refuse(message, capacity, "runs of record %d run past the data", record);
      uint8_t k = image[at++];
      int32_t count = k >> 1;
      uint32_t bytes = (k & 1) ? 1u : (uint32_t)count;
      if (bytes > size - at) return Refuse(message, capacity, "runs of record %d run past the data", record);
      at += bytes;
      produced += count;
    }
    if (produced != n)
      return Refuse(message, capacity, "runs of record %d give %d pixels, not %d", record, produced, n);
  }
}

const uint8_t* xdelta_Skip_Segment(const uint8_t* data, uint16_t word) {
  int32_t n = word >> 1;
  if (!(word & 1)) return data + n;
  while (n > 0) {
    uint8_t k = *data++;
    int32_t count = k >> 1;
    data += (k & 1) ? 1 : count;
    n -= count;
  }
  return data;
}

const uint8_t* xdelta_Expand_Runs(const uint8_t* data, int32_t n, uint8_t* out) {
  while (n > 0) {
    uint8_t k = *data++;
    int32_t count = k >> 1;
    if (k & 1) {
      std::memset(out, *data++, (size_t)count);
    } else {
      std::memcpy(out, data, (size_t)count);
      data += count;
    }
    out += count;
    n -= count;
  }
  return data;
}

const uint8_t* xdelta_Expand_Runs_Padded(const uint8_t* data, int32_t n, uint8_t* out) {
  while (n > 0) {
    uint8_t k = *data++;
    int32_t count = k >> 1;
    if (k & 1) {
      // The product repeats the byte in all eight positions. A run of 3 still stores 8 bytes; the
      // next code overwrites the 5 extra ones, and the last run spills at most 7 bytes past the n
      // pixels.
      uint64_t v = 0x0101010101010101ull * *data++;
      for (int32_t i = 0; i < count; i += 8) std::memcpy(out + i, &v, 8);
    } else {
      std::memcpy(out, data, (size_t)count);
      data += count;
    }
    out += count;
    n -= count;
  }
  return data;
}

void xdelta_Drawing_Clip(VarnelRect* out) {
  VarnelRect bounds;
  xcanvas_Get_Raster_Clip(out);
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  // Without a draw buffer the area is empty, so clipped drawing has nothing to write.
  if (!xcanvas_Get_Draw_Buffer()) *out = VarnelRect{};
  xrect_Clip_Rect(out, &bounds);
}

// The drawing clip's right and bottom are exclusive, hence the - 1: a limit of 320 allows column
// 319. An all-zero clip yields right and bottom below left and top, so a loop over the inclusive
// range runs zero times.
void xdelta_Limit_Clip(int16_t clip_left, int16_t clip_top, int16_t clip_right, int16_t clip_bottom, int32_t* left,
                       int32_t* top, int32_t* right, int32_t* bottom) {
  VarnelRect limit;
  xdelta_Drawing_Clip(&limit);
  *left = clip_left > limit.left ? clip_left : limit.left;
  *top = clip_top > limit.top ? clip_top : limit.top;
  *right = clip_right < limit.right - 1 ? clip_right : limit.right - 1;
  *bottom = clip_bottom < limit.bottom - 1 ? clip_bottom : limit.bottom - 1;
}

// Does no clipping: the caller must know that every segment falls inside the canvas at this
// position.
void xdelta_Delta_Image(int16_t x, int16_t y, const uint8_t* records) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  int32_t pitch = xcanvas_Get_Draw_Width();
  int32_t scratch_size = 0;
  uint8_t* scratch = xcanvas_Ask_Buffer(&scratch_size);
  if (!canvas || !records) return;
  for (;;) {
    uint16_t word = xdelta_Word(records);
    if (word == 0) return;
    int32_t n = word >> 1;
    int32_t column = x + (int16_t)xdelta_Word(records + 2);
    int32_t row = y + (int16_t)xdelta_Word(records + 4);
    records += 6;
    uint8_t* to = canvas + (ptrdiff_t)row * pitch + column;
    // The padded expander may write past the segment, which on the canvas would damage
    // neighbouring pixels, so it only writes to scratch. Without enough scratch the exact expander
    // writes straight to the canvas.
    if ((word & 1) && scratch && n + 8 <= scratch_size) {
      records = xdelta_Expand_Runs_Padded(records, n, scratch);
      std::memcpy(to, scratch, (size_t)n);
    } else if (word & 1) {
      records = xdelta_Expand_Runs(records, n, to);
    } else {
      std::memcpy(to, records, (size_t)n);
      records += n;
    }
  }
}

void xdelta_Delta_Clip(int16_t x, int16_t y, const uint8_t* records) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  int32_t pitch = xcanvas_Get_Draw_Width();
  int32_t scratch_size = 0;
  uint8_t* scratch = xcanvas_Ask_Buffer(&scratch_size);
  if (!canvas || !records || !scratch) return;
  VarnelRect clip;
  xdelta_Drawing_Clip(&clip);
  for (;;) {
    uint16_t word = xdelta_Word(records);
    if (word == 0) return;
    int32_t n = word >> 1;
    int32_t s = x + (int16_t)xdelta_Word(records + 2);
    int32_t row = y + (int16_t)xdelta_Word(records + 4);
    const uint8_t* data = records + 6;
    // Ends the whole image, not just this record, so records must be stored with rows that do not
    // decrease.
    if (row >= clip.bottom) return;
    int32_t k = 0;
    // k counts the pixels cut off on the left. With clip.left 0 and clip.right 5, a segment of 10
    // at s = -3 gets k = 3 and s = 0; 7 pixels remain, and the right edge cuts them to 5.
    if (s < clip.left) {
      k = clip.left - s;
      s = clip.left;
    }
    if (row < clip.top || s >= clip.right || k >= n) {
      records = xdelta_Skip_Segment(data, word);
      continue;
    }
    int32_t visible = n - k;
    if (visible > clip.right - s) visible = clip.right - s;
    uint8_t* to = canvas + (ptrdiff_t)row * pitch + s;
    if (word & 1) {
      if (n > scratch_size) {  // never for checked images
        records = xdelta_Skip_Segment(data, word);
        continue;
      }
      // Runs cannot be entered in the middle, so the whole segment is expanded and the visible
      // part is copied from scratch + k.
      records = n + 8 <= scratch_size ? xdelta_Expand_Runs_Padded(data, n, scratch)
                                      : xdelta_Expand_Runs(data, n, scratch);
      std::memcpy(to, scratch + k, (size_t)visible);
    } else {
      std::memcpy(to, data + k, (size_t)visible);
      records = data + n;
    }
  }
}
