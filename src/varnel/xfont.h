// Bitmap fonts from FONT resources, kept in one list in load order and
// addressed by font ID (the position in that list; IDs past the end select
// the last font). Text is drawn straight into the canvas four pixels at a
// time, optionally with a one-pixel shadow right and below; code 1 selects
// the caller's colour and code 2 the font's bold colour. Text that crosses
// the clip is drawn through a temporary bitmap.
//
// FONT resource (16-bit little-endian words): first character, count n,
// glyph row width in bits (a multiple of 8), height in rows (at most 44),
// two unused words; then n width bytes; then n glyphs of height rows of
// row-bits / 8 bytes, bit 7 the leftmost pixel.
#pragma once
#include <cstdint>

#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"

enum : int16_t { VARNEL_FONT_MAX_HEIGHT = 44 };

struct VarnelFont {
  VarnelFont* next;
  uint16_t first_char;
  uint16_t char_count;
  int16_t spacing_x;
  int16_t spacing_y;
  int16_t row_bits;
  int16_t height;
  int16_t header_word5;
  int16_t glyph_bytes;
  uint8_t bold_color;
  uint8_t shadow_color;
  int16_t shadow;
  int16_t header_word6;
  VarnelHandle widths;
  VarnelHandle glyphs;
};

// One glyph drawer: four pixels of a glyph row from a 4-bit pattern (bit 3
// leftmost). The plain drawers ignore the shadow colour.
typedef void (*VarnelGlyphDrawer)(uint8_t* destination, int32_t pitch, uint8_t colour, uint8_t shadow);
// Entries 0 to 15 plain, 16 to 31 with the shadow.
extern const VarnelGlyphDrawer textDrawFuncs[32];

void xfont_Create_Font_Module(void);
void xfont_ResetSceneList(void);
void xfont_Destroy_Font_Module(void);
// Null when the resource is missing or damaged (shorter than its header
// says, rows not whole bytes, taller than 44 rows) or memory runs out.
VarnelFont* xfont_Res_Font(VarnelResFile* library, const char* name);
VarnelFont* xfont_Alloc_Font(void);
void xfont_Init_Font(VarnelFont* font);
void xfont_Add_Font_To_System(VarnelFont* font);
// Takes a font off the list (the caller frees it); 1 when it was listed.
int16_t xfont_Remove_Font_From_System(VarnelFont* font);
void xfont_Free_Font(VarnelFont* font);
void xfont_Free_Font_List(VarnelFont* first);
VarnelFont* xfont_Resolve_FontID(int16_t id);

int16_t xfont_Get_FontID_Height(int16_t id);
void xfont_Get_FontID_Spacing(int16_t id, int16_t* x, int16_t* y);
void xfont_Set_FontID_Spacing(int16_t id, int16_t x, int16_t y);
void xfont_Enable_FontID_Shadow(int16_t id);
void xfont_Disable_FontID_Shadow(int16_t id);
int16_t xfont_Is_FontID_Shadow(int16_t id);
void xfont_Set_FontID_Bold_Color(int16_t id, uint8_t colour);
uint8_t xfont_Get_FontID_Bold_Color(int16_t id);
uint8_t xfont_Set_FontID_Shadow_Color(int16_t id, uint8_t colour);
uint8_t xfont_Get_FontID_Shadow_Color(int16_t id);

int16_t xfont_Get_String_Width_0(int16_t id, const char* text);
int16_t xfont_Get_String_Width(const VarnelFont* font, const char* text);
void xfont_Allign_String_In_Rect(int16_t id, const VarnelRect* rect, const char* text, int16_t* x, int16_t* y);

// Clipped printing: 1 when something was drawn, 0 when the text lies wholly
// outside the clip or no font is loaded.
int16_t xfont_Print_Centered_Text(const char* text, const VarnelRect* rect, int16_t id, uint8_t colour);
int16_t xfont_Print_Clipped_Text(const char* text, int16_t x, int16_t y, int16_t id, uint8_t colour);
int16_t xfont_Draw_Clipped_Text(const char* text, int16_t x, int16_t y, int16_t width, VarnelFont* font, int16_t id,
                                uint8_t colour);
// Unclipped printing: the caller keeps the text inside the canvas. The
// result is the advance in pixels.
int16_t xfont_Draw_Text(const char* text, int16_t x, int16_t y, int16_t id, uint8_t colour);
int16_t xfont_Draw_Font_Text(const VarnelFont* font, const char* text, int16_t x, int16_t y, uint8_t colour,
                             const uint8_t* widths, const uint8_t* glyphs);
// The columns the drawing of a string covers, relative to its start: from
// left (0 or less; a negative spacing draws later glyphs left of the start)
// up to right, exclusive (whole glyph bytes, and the shadow column when
// shadowed). Both are held within -65536 to 65536.
void xfont_Get_String_Extent(const VarnelFont* font, const char* text, int32_t* left, int32_t* right);
