/*
 * Paints clipped shapes in two stages. Each shape call empties one shared static command list,
 * adds pieces already cut to the raster clip, and then ends the list and paints it. The painter
 * does no clipping of its own and relies on the pieces being cut beforehand. Because the list is
 * shared, one shape must be finished before the next begins. Bevels are built from the same row
 * and column pieces as plain outlines, only with different colours per side.
 */
#include "varnel/xpaint.h"

#include <cstring>
#include <initializer_list>

#include "varnel/xcanvas.h"

// The largest shape, a filled double bevel, takes eight lines of 5 words and one fill of 6, 46
// words plus the end word.
enum : int32_t { DRAW_LIST_WORDS = 64 };

static int16_t draw_list[DRAW_LIST_WORDS];
static int32_t draw_list_size;
static void Begin(void) { draw_list_size = 0; }

static void Emit(std::initializer_list<int16_t> words) {
  // The >= keeps one word free for the end code that Finish writes; a command that does not fit is
  // dropped whole.
  if (draw_list_size + (int32_t)words.size() >= DRAW_LIST_WORDS) return;
  for (int16_t w : words) draw_list[draw_list_size++] = w;
}

static VarnelRect Clip(void) {
  VarnelRect clip;
  xcanvas_Get_Raster_Clip(&clip);
  return clip;
}

// Clipped pieces; each adds a command when something is left.
static void AddHLine(int32_t x, int32_t y, int32_t length, uint8_t colour) {
  VarnelRect c = Clip();
  if (length < 1 || y < c.top || y >= c.bottom) return;
  // With a clip from 10 to 100, x 4 and length 20 give a = 10 and b = 24, so 14 pixels remain. The
  // sums are 32-bit, so x + length cannot wrap.
  int32_t a = x < c.left ? c.left : x, b = x + length > c.right ? c.right : x + length;
  if (b > a) Emit({VARNEL_PAINT_HLINE, (int16_t)a, (int16_t)y, (int16_t)(b - a), colour});
}

static void AddVLine(int32_t x, int32_t y, int32_t length, uint8_t colour) {
  VarnelRect c = Clip();
  if (length < 1 || x < c.left || x >= c.right) return;
  int32_t a = y < c.top ? c.top : y, b = y + length > c.bottom ? c.bottom : y + length;
  if (b > a) Emit({VARNEL_PAINT_VLINE, (int16_t)x, (int16_t)a, (int16_t)(b - a), colour});
}

static void AddBlock(int16_t code, VarnelRect r, uint8_t value) {
  VarnelRect c = Clip();
  // r is a copy, so clipping it leaves the caller's rectangle alone.
  if (xrect_Empty_Rect(&r) || !xrect_Clip_Rect(&r, &c)) return;
  Emit({code, r.left, r.top, (int16_t)(r.right - r.left), (int16_t)(r.bottom - r.top), value});
}

void xpaint_Paint_Draw_List(const int16_t* list) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  const int32_t pitch = xcanvas_Get_Draw_Width();
  if (!canvas || !list) return;
  for (int32_t i = 0; list[i] != VARNEL_PAINT_END;) {
    const int16_t* w = list + i + 1;
    switch (list[i]) {
      case VARNEL_PAINT_FILL:
      case VARNEL_PAINT_XOR:
        for (int32_t row = 0; row < w[3]; ++row) {
          uint8_t* p = canvas + (ptrdiff_t)(w[1] + row) * pitch + w[0];
          if (list[i] == VARNEL_PAINT_FILL) {
            std::memset(p, (uint8_t)w[4], (size_t)w[2]);
          } else {
            // Painting the same XOR block twice brings the old pixels back.
            for (int32_t col = 0; col < w[2]; ++col) p[col] ^= (uint8_t)w[4];
          }
        }
        // The step is the code word plus its five operands; the line commands have four.
        i += 6;
        break;
      case VARNEL_PAINT_HLINE:
        std::memset(canvas + (ptrdiff_t)w[1] * pitch + w[0], (uint8_t)w[3], (size_t)w[2]);
        i += 5;
        break;
      case VARNEL_PAINT_VLINE:
        for (int32_t row = 0; row < w[2]; ++row) canvas[(ptrdiff_t)(w[1] + row) * pitch + w[0]] = (uint8_t)w[3];
        i += 5;
        break;
      default:
        i += 1;
        break;
    }
  }
}

static int16_t Finish(void) {
  draw_list[draw_list_size] = VARNEL_PAINT_END;
  // A shape clipped away entirely leaves the canvas untouched and reports 0.
  if (draw_list_size == 0) return 0;
  xpaint_Paint_Draw_List(draw_list);
  return 1;
}

int16_t xpaint_Plot_Clipped_Pixel(int16_t x, int16_t y, uint8_t colour) {
  Begin();
  VarnelRect c = Clip();
  // A pixel is a horizontal line of length 1, so the list needs no command of its own for it.
  if (xrect_Point_In_Rect(&c, x, y)) Emit({VARNEL_PAINT_HLINE, x, y, 1, colour});
  return Finish();
}

int16_t xpaint_Horiz_Clipped_Line(int16_t x, int16_t y, int16_t length, uint8_t colour) {
  Begin();
  AddHLine(x, y, length, colour);
  return Finish();
}

int16_t xpaint_Vert_Clipped_Line(int16_t x, int16_t y, int16_t length, uint8_t colour) {
  Begin();
  AddVLine(x, y, length, colour);
  return Finish();
}

int16_t xpaint_Paint_Clipped_Rect(const VarnelRect* rect, uint8_t colour) {
  if (!rect) return 0;
  Begin();
  AddBlock(VARNEL_PAINT_FILL, *rect, colour);
  return Finish();
}

int16_t xpaint_XOR_Clipped_Rect(const VarnelRect* rect, uint8_t value) {
  if (!rect) return 0;
  Begin();
  AddBlock(VARNEL_PAINT_XOR, *rect, value);
  return Finish();
}

// The outline's pieces: columns, bottom row, top row.
static void AddRing(const VarnelRect& r, uint8_t columns, uint8_t bottom, uint8_t top) {
  const int32_t h = r.bottom - r.top, w = r.right - r.left;
  if (h < 1 || w < 1) return;
  // The rows own the corners and the columns fill only what lies between: at height 5 the columns
  // cover rows 1 to 3. No pixel is painted twice.
  if (h >= 3) {
    AddVLine(r.left, r.top + 1, h - 2, columns);
    // At width 1 the left column is also the right one.
    if (w > 1) AddVLine(r.right - 1, r.top + 1, h - 2, columns);
  }
  // A rectangle one pixel high gets only its top row, in the top colour.
  if (h >= 2) AddHLine(r.left, r.bottom - 1, w, bottom);
  AddHLine(r.left, r.top, w, top);
}

static void AddBevelRing(const VarnelRect& r, uint8_t first, uint8_t second, int16_t sunken) {
  // The first colour goes to the top row when raised and to the bottom row when sunken; the
  // columns take the second colour either way.
  AddRing(r, second, sunken ? first : second, sunken ? second : first);
}

int16_t xpaint_Frame_Clipped_Rect(const VarnelRect* rect, uint8_t colour) {
  if (!rect) return 0;
  Begin();
  AddRing(*rect, colour, colour, colour);
  return Finish();
}

static void AddInset(const VarnelRect& r, int16_t by, uint8_t fill) {
  VarnelRect inside = r;
  xrect_Inset_Rect(&inside, by, by);
  // A small rectangle can turn inside out when inset, so both sides are tested before the fill is
  // added.
  if (inside.right > inside.left && inside.bottom > inside.top) AddBlock(VARNEL_PAINT_FILL, inside, fill);
}

int16_t xpaint_Paint_Clipped_Bevel(const VarnelRect* rect, uint8_t first, uint8_t second, uint8_t fill,
                                   int16_t sunken) {
  if (!rect) return 0;
  Begin();
  AddBevelRing(*rect, first, second, sunken);
  AddInset(*rect, 1, fill);
  return Finish();
}

// A frame has no inside: the fill colour its callers pass is not drawn.
int16_t xpaint_Frame_Clipped_Bevel(const VarnelRect* rect, uint8_t first, uint8_t second, uint8_t /*fill*/,
                                   int16_t sunken) {
  if (!rect) return 0;
  Begin();
  AddBevelRing(*rect, first, second, sunken);
  return Finish();
}

static void AddDoubleBevel(const VarnelRect& r, uint8_t outer_first, uint8_t inner_first, uint8_t outer_second,
                           uint8_t inner_second, int16_t sunken) {
  AddBevelRing(r, outer_first, outer_second, sunken);
  const int32_t h = r.bottom - r.top, w = r.right - r.left;
  // Below 3 pixels either way the outer ring leaves no room for an inner one.
  if (h < 3 || w < 3) return;
  uint8_t columns = inner_second;
  uint8_t bottom = sunken ? inner_first : inner_second;
  uint8_t top = sunken ? inner_second : inner_first;
  // The inner ring is h - 2 high and its columns skip its two rows, which leaves h - 4: one pixel
  // at height 5.
  if (h > 4) {
    AddVLine(r.left + 1, r.top + 2, h - 4, columns);
    // At width 3 the inner ring is a single column, already drawn.
    if (w >= 4) AddVLine(r.right - 2, r.top + 2, h - 4, columns);
  }
  // At height 3 the inner ring is one row, drawn below in the top colour.
  if (h >= 4) AddHLine(r.left + 1, r.bottom - 2, w - 2, bottom);
  AddHLine(r.left + 1, r.top + 1, w - 2, top);
}

int16_t xpaint_Paint_Clipped_DBevel(const VarnelRect* rect, uint8_t outer_first, uint8_t inner_first,
                                    uint8_t outer_second, uint8_t inner_second, uint8_t fill, int16_t sunken) {
  if (!rect) return 0;
  Begin();
  AddDoubleBevel(*rect, outer_first, inner_first, outer_second, inner_second, sunken);
  // Inset by 2 so that the fill starts inside both rings.
  AddInset(*rect, 2, fill);
  return Finish();
}

int16_t xpaint_Frame_Clipped_DBevel(const VarnelRect* rect, uint8_t outer_first, uint8_t inner_first,
                                    uint8_t outer_second, uint8_t inner_second, uint8_t /*fill*/, int16_t sunken) {
  if (!rect) return 0;
  Begin();
  AddDoubleBevel(*rect, outer_first, inner_first, outer_second, inner_second, sunken);
  return Finish();
}
