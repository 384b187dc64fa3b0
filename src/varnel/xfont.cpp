/*
 * Keeps loaded fonts in a linked list and draws strings with them into the current canvas. Loading
 * checks a resource, copies its width and glyph tables into separate handles and appends the font
 * to the list. Drawing resolves an ID, locks both tables and hands each half byte of a glyph row
 * to one of 32 small drawers. Clipped printing works out the covered rectangle first, then draws
 * directly or by way of a temporary bitmap. Measuring, extent and drawing skip the same
 * characters, so a change to that rule must be made in all three.
 */
#include "varnel/xfont.h"

#include <cstring>

#include "varnel/host.h"
#include "varnel/xbitmap.h"
#include "varnel/xcanvas.h"
#include "varnel/xdelta.h"
#include "varnel/xmemptr.h"

// A font's position from this head is its ID, so removing a font shifts the IDs of those behind
// it.
static VarnelFont* s_font_list;

// Glyph drawers. Pixel i of the four is bit 3 - i of the pattern.
template <int P>
static void DrawPlain(uint8_t* d, int32_t, uint8_t colour, uint8_t) {
  // Clear bits leave the canvas as it was, which makes the text background transparent. Pattern 10
  // (binary 1010) writes d[0] and d[2].
  if (P & 8) d[0] = colour;
  if (P & 4) d[1] = colour;
  if (P & 2) d[2] = colour;
  if (P & 1) d[3] = colour;
}

// The ink goes on last so that it covers shadow falling on set pixels of the same group. The
// drawer can write one column past its four and one row below, so that space must exist in the
// canvas.
template <int P>
static void DrawShadow(uint8_t* d, int32_t pitch, uint8_t colour, uint8_t shadow) {
  for (int i = 0; i < 4; ++i) {
    if (!(P & (8 >> i))) continue;
    // Pattern 6 sets pixels 1 and 2: pixel 1 gets no shadow to its right, pixel 2 puts one in
    // d[3], and both put one in the row below. Pixel 3 cannot see the next group, so it shades
    // d[4] regardless; the next group, drawn later, puts its ink over that.
    bool right_set = i < 3 && (P & (8 >> (i + 1)));
    if (!right_set) d[i + 1] = shadow;
    d[pitch + i] = shadow;
  }
  DrawPlain<P>(d, pitch, colour, shadow);
}

// Pasting a 1 in front of the two digits keeps 08 and 09 from being read as invalid octal
// literals: 08 becomes 108 - 100 = 8.
#define VARNEL_GLYPH_DRAWERS(n)                                                       \
  static void xfont_Draw_Font_##n(uint8_t* d, int32_t p, uint8_t c, uint8_t s) {      \
    DrawPlain<1##n - 100>(d, p, c, s);                                                 \
  }                                                                                    \
  static void xfont_Draw_Font_Shadow_##n(uint8_t* d, int32_t p, uint8_t c, uint8_t s) { \
    DrawShadow<1##n - 100>(d, p, c, s);                                                \
  }
VARNEL_GLYPH_DRAWERS(00)
VARNEL_GLYPH_DRAWERS(01)
VARNEL_GLYPH_DRAWERS(02)
VARNEL_GLYPH_DRAWERS(03)
VARNEL_GLYPH_DRAWERS(04)
VARNEL_GLYPH_DRAWERS(05)
VARNEL_GLYPH_DRAWERS(06)
VARNEL_GLYPH_DRAWERS(07)
VARNEL_GLYPH_DRAWERS(08)
VARNEL_GLYPH_DRAWERS(09)
VARNEL_GLYPH_DRAWERS(10)
VARNEL_GLYPH_DRAWERS(11)
VARNEL_GLYPH_DRAWERS(12)
VARNEL_GLYPH_DRAWERS(13)
VARNEL_GLYPH_DRAWERS(14)
VARNEL_GLYPH_DRAWERS(15)
#undef VARNEL_GLYPH_DRAWERS

const VarnelGlyphDrawer textDrawFuncs[32] = {
    xfont_Draw_Font_00,
    xfont_Draw_Font_01,
    xfont_Draw_Font_02,
    xfont_Draw_Font_03,
    xfont_Draw_Font_04,
    xfont_Draw_Font_05,
    xfont_Draw_Font_06,
    xfont_Draw_Font_07,
    xfont_Draw_Font_08,
    xfont_Draw_Font_09,
    xfont_Draw_Font_10,
    xfont_Draw_Font_11,
    xfont_Draw_Font_12,
    xfont_Draw_Font_13,
    xfont_Draw_Font_14,
    xfont_Draw_Font_15,
    xfont_Draw_Font_Shadow_00,
    xfont_Draw_Font_Shadow_01,
    xfont_Draw_Font_Shadow_02,
    xfont_Draw_Font_Shadow_03,
    xfont_Draw_Font_Shadow_04,
    xfont_Draw_Font_Shadow_05,
    xfont_Draw_Font_Shadow_06,
    xfont_Draw_Font_Shadow_07,
    xfont_Draw_Font_Shadow_08,
    xfont_Draw_Font_Shadow_09,
    xfont_Draw_Font_Shadow_10,
    xfont_Draw_Font_Shadow_11,
    xfont_Draw_Font_Shadow_12,
    xfont_Draw_Font_Shadow_13,
    xfont_Draw_Font_Shadow_14,
    xfont_Draw_Font_Shadow_15,
};

void xfont_Create_Font_Module(void) { s_font_list = nullptr; }

// Only the head is dropped; no font or handle is released here.
void xfont_ResetSceneList(void) { s_font_list = nullptr; }

void xfont_Destroy_Font_Module(void) {
  // Freeing the list does not touch the head, so it is cleared separately afterwards.
  xfont_Free_Font_List(s_font_list);
  s_font_list = nullptr;
}

// Resets a font to its defaults but keeps its link and char_count, so a listed font stays listed.
// The handles are overwritten without being freed, which is why xfont_Res_Font stores its own
// after this call.
void xfont_Init_Font(VarnelFont* font) {
  if (!font) return;
  uint16_t count = font->char_count;
  VarnelFont* next = font->next;
  *font = VarnelFont{};
  font->next = next;
  font->char_count = count;
  font->first_char = 32;
  font->spacing_x = 1;
  font->spacing_y = 1;
  font->bold_color = 2;
  font->shadow_color = 16;
}

void xfont_Add_Font_To_System(VarnelFont* font) {
  if (!font) return;
  // Appending at the end leaves the IDs of earlier fonts unchanged. The font must not be listed
  // already: clearing its link would cut off the fonts behind it.
  font->next = nullptr;
  VarnelFont** link = &s_font_list;
  while (*link) link = &(*link)->next;
  *link = font;
}

int16_t xfont_Remove_Font_From_System(VarnelFont* font) {
  if (!font) return 0;
  // Walking the links rather than the fonts lets the head and later entries be unhooked by the
  // same assignment.
  for (VarnelFont** link = &s_font_list; *link; link = &(*link)->next) {
    if (*link != font) continue;
    *link = font->next;
    font->next = nullptr;
    return 1;
  }
  return 0;
}

VarnelFont* xfont_Alloc_Font(void) {
  VarnelFont* font = static_cast<VarnelFont*>(xmemptr_Alloc_Clear_System_Pointer(sizeof(VarnelFont)));
  if (!font) return nullptr;
  xfont_Init_Font(font);
  xfont_Add_Font_To_System(font);
  return font;
}

// Releases both tables and the font itself but does not unlink it. A font that is still listed
// must first go through xfont_Remove_Font_From_System, unless the whole list is being dropped.
void xfont_Free_Font(VarnelFont* font) {
  if (!font) return;
  if (font->widths > 0) xmemhdl_Free_Handle(font->widths);
  if (font->glyphs > 0) xmemhdl_Free_Handle(font->glyphs);
  xmemptr_Free_System_Pointer(font);
}

void xfont_Free_Font_List(VarnelFont* first) {
  while (first) {
    // The link lies inside the memory about to be freed, so it is read first.
    VarnelFont* next = first->next;
    xfont_Free_Font(first);
    first = next;
  }
}

VarnelFont* xfont_Res_Font(VarnelResFile* library, const char* name) {
  int32_t position = 0, length = 0;
  if (!xres_Get_Resource_Offset(library, VARNEL_RES_FONT, name, &position, &length)) return nullptr;
  VarnelHandle whole = xres_Load_Resource_Data(library, position, length, 0);
  if (!whole) return nullptr;
  const uint8_t* data = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(whole));
  uint32_t size = xmemhdl_Get_Handle_Size(whole);
  const char* problem = nullptr;
  uint16_t first = 0, count = 0;
  int16_t row_bits = 0, height = 0, word5 = 0, word6 = 0;
  uint64_t glyph_total = 0;
  // The header is six 16-bit words, so 12 bytes must be present before any of it is read.
  if (size < 12) {
    problem = "shorter than its header";
  } else {
    first = xdelta_Word(data);
    count = xdelta_Word(data + 2);
    row_bits = (int16_t)xdelta_Word(data + 4);
    height = (int16_t)xdelta_Word(data + 6);
    word5 = (int16_t)xdelta_Word(data + 8);
    word6 = (int16_t)xdelta_Word(data + 10);
    // Negative sizes count as 0 in this product and are refused below. For 16-bit rows, height 10
    // and 96 characters, a glyph takes 2 * 10 = 20 bytes and all of them 1920, so the resource
    // needs at least 12 + 96 + 1920 = 2028 bytes.
    uint64_t glyph_bytes = (uint64_t)(row_bits > 0 ? row_bits / 8 : 0) * (uint64_t)(height > 0 ? height : 0);
    glyph_total = glyph_bytes * count;
    if (height > VARNEL_FONT_MAX_HEIGHT || height < 0)
      problem = "taller than 44 rows";
    else if (row_bits < 0 || row_bits % 8 != 0)
      problem = "glyph rows are not whole bytes";
    else if (glyph_bytes > 32767)
      problem = "glyphs too large";
    else if (12 + (uint64_t)count + glyph_total > size)
      problem = "shorter than its header says";
  }
  if (problem) {
    varnel_host_log(VARNEL_LOG_ERROR, "FONT %s refused: %s\n", name, problem);
    xmemhdl_Free_Handle(whole);
    return nullptr;
  }
  VarnelFont* font = static_cast<VarnelFont*>(xmemptr_Alloc_Clear_System_Pointer(sizeof(VarnelFont)));
  // An empty table keeps handle 0 and is not an error; the check below tells it from a failed copy
  // by looking at count and glyph_total.
  VarnelHandle widths = count ? xmemhdl_Data_To_Handle(data + 12, count) : 0;
  VarnelHandle glyphs = glyph_total ? xmemhdl_Data_To_Handle(data + 12 + count, (uint32_t)glyph_total) : 0;
  // This must follow both copies, because data points into this handle's memory.
  xmemhdl_Free_Handle(whole);
  if (!font || (count && !widths) || (glyph_total && !glyphs)) {
    xmemptr_Free_System_Pointer(font);
    xmemhdl_Free_Handle(widths);
    xmemhdl_Free_Handle(glyphs);
    return nullptr;
  }
  xfont_Init_Font(font);
  font->first_char = first;
  font->char_count = count;
  font->row_bits = row_bits;
  font->height = height;
  font->header_word5 = word5;
  font->header_word6 = word6;
  // The limit of 32767 checked above makes this fit its 16-bit field.
  font->glyph_bytes = (int16_t)(height * (row_bits / 8));
  font->widths = widths;
  font->glyphs = glyphs;
  xfont_Add_Font_To_System(font);
  return font;
}

// Follows id links but stops at the last font, so with three fonts IDs 2 and 7 both give the
// third. A negative ID gives the first, and null comes back only when the list is empty.
VarnelFont* xfont_Resolve_FontID(int16_t id) {
  VarnelFont* font = s_font_list;
  if (!font) return nullptr;
  for (int16_t i = 0; i < id && font->next; ++i) font = font->next;
  return font;
}

int16_t xfont_Get_FontID_Height(int16_t id) {
  VarnelFont* f = xfont_Resolve_FontID(id);
  return f ? f->height : 0;
}

void xfont_Get_FontID_Spacing(int16_t id, int16_t* x, int16_t* y) {
  VarnelFont* f = xfont_Resolve_FontID(id);
  if (x) *x = f ? f->spacing_x : 0;
  if (y) *y = f ? f->spacing_y : 0;
}

void xfont_Set_FontID_Spacing(int16_t id, int16_t x, int16_t y) {
  VarnelFont* f = xfont_Resolve_FontID(id);
  if (!f) return;
  f->spacing_x = x;
  f->spacing_y = y;
}

void xfont_Enable_FontID_Shadow(int16_t id) {
  if (VarnelFont* f = xfont_Resolve_FontID(id)) f->shadow = 1;
}

void xfont_Disable_FontID_Shadow(int16_t id) {
  if (VarnelFont* f = xfont_Resolve_FontID(id)) f->shadow = 0;
}

int16_t xfont_Is_FontID_Shadow(int16_t id) {
  VarnelFont* f = xfont_Resolve_FontID(id);
  return f ? f->shadow : 0;
}

void xfont_Set_FontID_Bold_Color(int16_t id, uint8_t colour) {
  if (VarnelFont* f = xfont_Resolve_FontID(id)) f->bold_color = colour;
}

uint8_t xfont_Get_FontID_Bold_Color(int16_t id) {
  VarnelFont* f = xfont_Resolve_FontID(id);
  // With no font loaded the answer is the same default that xfont_Init_Font sets.
  return f ? f->bold_color : 2;
}

uint8_t xfont_Set_FontID_Shadow_Color(int16_t id, uint8_t colour) {
  VarnelFont* f = xfont_Resolve_FontID(id);
  if (!f) return 16;
  // The former colour is returned, which lets a caller put it back later.
  uint8_t old = f->shadow_color;
  f->shadow_color = colour;
  return old;
}

uint8_t xfont_Get_FontID_Shadow_Color(int16_t id) {
  VarnelFont* f = xfont_Resolve_FontID(id);
  return f ? f->shadow_color : 16;
}

static const uint8_t* Widths(const VarnelFont* font) {
  // A table with fewer bytes than char_count counts as absent, so a caller holding a non-null
  // result may index it with any g below char_count.
  if (!font || font->widths <= 0 || xmemhdl_Get_Handle_Size(font->widths) < font->char_count) return nullptr;
  return static_cast<const uint8_t*>(xmemhdl_Lock_Handle(font->widths));
}

static const uint8_t* Glyphs(const VarnelFont* font) {
  if (!font || font->glyphs <= 0) return nullptr;
  // This gives the same assurance for glyph data: each glyph below char_count lies wholly inside
  // the table.
  if (xmemhdl_Get_Handle_Size(font->glyphs) < (uint32_t)font->char_count * (uint32_t)font->glyph_bytes) return nullptr;
  return static_cast<const uint8_t*>(xmemhdl_Lock_Handle(font->glyphs));
}

// Glyph bytes drawn per row for a width: whole bytes, never past the row.
static int32_t RowBytesDrawn(const VarnelFont* font, int32_t width) {
  // On 16-bit rows a width of 9 draws (9 + 7) / 8 = 2 bytes, while a width of 20 would need 3 and
  // is held at 2.
  int32_t bytes = (width + 7) / 8, row = font->row_bits / 8;
  return bytes < row ? bytes : row;
}

int16_t xfont_Get_String_Width(const VarnelFont* font, const char* text) {
  const uint8_t* widths = Widths(font);
  if (!widths || !text) return 0;
  int64_t w = 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    int32_t g = (int32_t)*p - font->first_char;
    if (*p == 1 || *p == 2 || g < 0 || g >= font->char_count) continue;
    w += widths[g];
    // Spacing depends on a following byte, so the last character adds none. Widths 5 and 6 with
    // spacing 1 and a shadow give 5 + 1 + 6 + 1 = 13.
    if (p[1]) w += font->spacing_x;
  }
  if (font->shadow) ++w;
  return (int16_t)w;
}

int16_t xfont_Get_String_Width_0(int16_t id, const char* text) {
  return xfont_Get_String_Width(xfont_Resolve_FontID(id), text);
}

// Moves a pen exactly as xfont_Draw_Font_Text does and notes the outermost columns written. This
// can exceed the measured width, because drawing works in whole glyph bytes.
void xfont_Get_String_Extent(const VarnelFont* font, const char* text, int32_t* left, int32_t* right) {
  int64_t low = 0, high = 0, advance = 0;
  const uint8_t* widths = Widths(font);
  if (widths && text) {
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
      int32_t g = (int32_t)*p - font->first_char;
      if (*p == 1 || *p == 2 || g < 0 || g >= font->char_count) continue;
      int32_t w = widths[g];
      // A glyph of zero width writes no pixels and so cannot widen the extent, though it still
      // advances the pen. At advance 10, a glyph of width 5 with a shadow reaches 10 + 8 + 1 = 19.
      if (w && font->height > 0) {
        // A negative spacing moves later glyphs left of the start, so the
        // left end is measured as well as the right one.
        int64_t reach = advance + 8 * RowBytesDrawn(font, w) + (font->shadow ? 1 : 0);
        if (advance < low) low = advance;
        if (reach > high) high = reach;
      }
      advance += w + font->spacing_x;
    }
  }
  // Text reaching this far can neither lie inside a clip nor fit a temporary
  // bitmap, so holding the ends here changes no decision and keeps the sums
  // of the callers inside 32 bits.
  if (left) *left = low < -65536 ? -65536 : (int32_t)low;
  if (right) *right = high > 65536 ? 65536 : (int32_t)high;
}

void xfont_Allign_String_In_Rect(int16_t id, const VarnelRect* rect, const char* text, int16_t* x, int16_t* y) {
  if (!rect) return;
  int16_t w = xfont_Get_String_Width_0(id, text), h = xfont_Get_FontID_Height(id);
  // For a rectangle from 10 to 110 and text 40 wide, x is 10 + (60 >> 1) = 40. Text wider than the
  // rectangle gives a negative offset and starts left of it.
  if (x) *x = (int16_t)(rect->left + ((rect->right - w - rect->left) >> 1));
  if (y) *y = (int16_t)(rect->top + ((rect->bottom - h - rect->top) >> 1));
}

int16_t xfont_Draw_Font_Text(const VarnelFont* font, const char* text, int16_t x, int16_t y, uint8_t colour,
                             const uint8_t* widths, const uint8_t* glyphs) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  int32_t pitch = xcanvas_Get_Draw_Width();
  if (!font || !text || !widths) return 0;
  uint8_t ink = colour;
  int64_t advance = 0;  // a long string with a wide spacing passes 32 bits
  int32_t row_bytes = font->row_bits / 8;
  // Selects the shadowed half of textDrawFuncs.
  int32_t shadow = font->shadow ? 16 : 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    if (*p == 1) {
      ink = colour;
      continue;
    }
    if (*p == 2) {
      ink = font->bold_color;
      continue;
    }
    int32_t g = (int32_t)*p - font->first_char;
    if (g < 0 || g >= font->char_count) continue;
    int32_t w = widths[g];
    // Without a canvas or glyph table nothing is drawn, yet the advance is still summed and
    // returned.
    if (canvas && glyphs && font->height > 0 && w != 0) {
      const uint8_t* glyph = glyphs + (ptrdiff_t)g * font->glyph_bytes;
      int32_t bytes = RowBytesDrawn(font, w);
      for (int32_t r = 0; r < font->height; ++r) {
        uint8_t* to = canvas + (ptrdiff_t)(y + r) * pitch + x + advance;
        for (int32_t b = 0; b < bytes; ++b) {
          uint8_t bits = glyph[r * row_bytes + b];
          // The byte 0xA5 calls drawers 10 and 5, or 26 and 21 with a shadow. Going left to right
          // and top to bottom matters: later ink must cover the shadow spilled by earlier groups.
          textDrawFuncs[(bits >> 4) + shadow](to + 8 * b, pitch, ink, font->shadow_color);
          textDrawFuncs[(bits & 15) + shadow](to + 8 * b + 4, pitch, ink, font->shadow_color);
        }
      }
    }
    // Unlike the measured width, this includes the spacing after the last glyph.
    advance += w + font->spacing_x;
  }
  return (int16_t)advance;
}

int16_t xfont_Draw_Text(const char* text, int16_t x, int16_t y, int16_t id, uint8_t colour) {
  VarnelFont* font = xfont_Resolve_FontID(id);
  // With no font loaded both table lookups give null, and the call returns 0.
  return xfont_Draw_Font_Text(font, text, x, y, colour, Widths(font), Glyphs(font));
}

int16_t xfont_Draw_Clipped_Text(const char* text, int16_t x, int16_t y, int16_t width, VarnelFont* font, int16_t,
                                uint8_t colour) {
  const uint8_t* widths = Widths(font);
  const uint8_t* glyphs = Glyphs(font);
  if (!font || !text || !widths) return 0;
  // The text rectangle covers every pixel the drawing writes: whole glyph
  // bytes and the shadow reach past the measured width, and a negative
  // spacing draws later glyphs left of x. It is worked out in 32 bits, since
  // the ends may lie outside the 16-bit range near the canvas edges.
  int32_t left = 0, right = 0;
  xfont_Get_String_Extent(font, text, &left, &right);
  // The caller's width can only enlarge the rectangle, never cut off pixels the drawing would
  // write.
  if (right < width) right = width;
  left += x, right += x;
  int32_t top = y, bottom = y + font->height + (font->shadow ? 1 : 0);
  VarnelRect clip;
  xdelta_Drawing_Clip(&clip);
  int32_t cut_left = left > clip.left ? left : clip.left, cut_right = right < clip.right ? right : clip.right;
  int32_t cut_top = top > clip.top ? top : clip.top, cut_bottom = bottom < clip.bottom ? bottom : clip.bottom;
  if (cut_left >= cut_right || cut_top >= cut_bottom) return 0;
  // If the intersection is the whole rectangle, nothing can fall outside the clip and the bitmap
  // is not needed.
  if (cut_left == left && cut_right == right && cut_top == top && cut_bottom == bottom) {
    xfont_Draw_Font_Text(font, text, x, y, colour, widths, glyphs);
    return 1;
  }
  // The temporary bitmap holds the whole text rectangle. Text wider than a
  // bitmap can be is refused as if the bitmap could not be had (nothing
  // drawn, still 1): no screen shows such a string, and cutting it into
  // pieces is not worth the code.
  int32_t bitmap_w = ((right - left) + 15) & ~15;
  // The width is rounded up to a multiple of 16, so 37 columns take 48. These limits also keep the
  // 16-bit casts below from changing a value.
  if (bitmap_w > 32767 || left < -32768) {
    varnel_host_log(VARNEL_LOG_WARNING, "text of %d pixels is too wide to clip, not drawn\n", (int)(right - left));
    return 1;
  }
  VarnelCanvasBinding saved;
  xcanvas_Save_Binding(&saved);
  VarnelBitmap temporary{};
  // The binding has not been changed yet, so a failure here has nothing to restore.
  if (!xbitmap_Alloc_Trans_Bitmap(&temporary, (int16_t)bitmap_w, (int16_t)(bottom - top))) return 1;
  xcanvas_Set_Drawing_Canvas_Bitmap(&temporary);
  xcanvas_Max_Drawing_Canvas_Clip();
  xbitmap_Erase_Bitmap(&temporary);
  // Column 0 of the bitmap stands for canvas column left. With x 5 and left -3 the text therefore
  // starts at 8, leaving room for glyphs drawn left of x.
  xfont_Draw_Font_Text(font, text, (int16_t)(x - left), 0, colour, widths, glyphs);
  // The old binding must return before the copy, or the bitmap would be copied onto itself.
  xcanvas_Restore_Binding(&saved);
  xcanvas_Copy_Bitmap_To_Canvas(&temporary, (int16_t)left, y);
  xbitmap_Free_Bitmap(&temporary);
  return 1;
}

int16_t xfont_Print_Clipped_Text(const char* text, int16_t x, int16_t y, int16_t id, uint8_t colour) {
  VarnelFont* font = xfont_Resolve_FontID(id);
  if (!font) return 0;
  return xfont_Draw_Clipped_Text(text, x, y, xfont_Get_String_Width(font, text), font, id, colour);
}

int16_t xfont_Print_Centered_Text(const char* text, const VarnelRect* rect, int16_t id, uint8_t colour) {
  VarnelFont* font = xfont_Resolve_FontID(id);
  if (!font || !rect) return 0;
  int16_t x = 0, y = 0;
  // The rectangle only positions the text; clipping uses the canvas clip, so text that is too
  // large can run beyond the rectangle.
  xfont_Allign_String_In_Rect(id, rect, text, &x, &y);
  return xfont_Draw_Clipped_Text(text, x, y, xfont_Get_String_Width(font, text), font, id, colour);
}
