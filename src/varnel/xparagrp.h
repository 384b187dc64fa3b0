// TEXT paragraphs: a TEXT resource is a numbered list of paragraphs, each a
// list of zero-terminated lines. The calls answer how many paragraphs and
// lines there are and the text of a line. Every walk stays inside the loaded
// resource: numbers beyond the counts and damaged length words give the
// empty text, never a read past the data.
//
// Resource layout (little-endian words): paragraph count P, then P times a
// byte length L and L bytes of lines, each ended by 0, then one more 0.
#pragma once
#include <cstdint>

#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"

VarnelHandle xparagrp_Res_Paragraph(VarnelResFile* library, const char* name);
void xparagrp_Free_Paragraph(VarnelHandle handle);
int16_t xparagrp_Count_Paragraphs(VarnelHandle handle);
// 0 for a paragraph without lines or one that does not exist.
int16_t xparagrp_Count_Paragraph_Strings(VarnelHandle handle, int16_t paragraph);
// Copies line n of paragraph p into the buffer, cut to capacity - 1 bytes
// and always terminated; the empty string for a line or paragraph that does
// not exist. Returns the number of characters copied.
int32_t xparagrp_Get_Paragraph_String(VarnelHandle handle, char* buffer, uint32_t capacity, int16_t paragraph,
                                      int16_t line);
// Width of the widest line in the font; height = lines x (font height + line
// spacing) - line spacing.
void xparagrp_Get_Paragraph_Size(VarnelHandle handle, int16_t font, int16_t paragraph, int16_t* width,
                                 int16_t* height);
// Prints the lines from (x, y) downwards, one every font height + line
// spacing, leaving out lines wholly above or below the rectangle.
void xparagrp_Draw_Paragraph(VarnelHandle handle, const VarnelRect* rect, int16_t x, int16_t y, int16_t font,
                             uint8_t colour, int16_t paragraph);
// Pointers into resource data of `size` bytes: the first line of paragraph p,
// and line n of paragraph p. Both give a terminated string; a paragraph or
// line that does not exist (or whose text runs past its bounds) gives "".
const char* xparagrp_Find_Paragraph(const uint8_t* data, uint32_t size, int16_t paragraph);
const char* xparagrp_Find_Paragraph_String(const uint8_t* data, uint32_t size, int16_t paragraph, int16_t line);
