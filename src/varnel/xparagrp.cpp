/*
 * Finds lines of text inside a packed resource and measures or draws them through the font calls.
 * Each lookup goes in two steps: the paragraph number is turned into a byte range by hopping over
 * length words, then that range is scanned for the wanted zero-terminated line. No index or
 * position is kept between calls, so each request walks again from the start of the data.
 */
#include "varnel/xparagrp.h"

#include <cstring>

#include "varnel/xfont.h"

static const char kEmpty[] = "";

// Reads two bytes without a bounds check, so the caller must first make sure that at + 2 does not
// exceed the size.
static uint16_t WordAt(const uint8_t* data, uint32_t at) { return (uint16_t)(data[at] | data[at + 1] << 8); }

// The byte range [begin, end) of paragraph p's lines, bounded by the data.
static bool ParagraphRange(const uint8_t* data, uint32_t size, int16_t paragraph, uint32_t* begin, uint32_t* end) {
  if (!data || size < 2 || paragraph < 0 || paragraph >= WordAt(data, 0)) return false;
  // 64-bit arithmetic keeps at + 2 from wrapping when the size is close to the 32-bit limit.
  uint64_t at = 2;
  for (int16_t i = 0; i < paragraph; ++i) {
    if (at + 2 > size) return false;
    // The next length word is expected right after the L bytes. With L = 4 for paragraph 0, its
    // lines occupy bytes 4 to 7 and paragraph 1 has its length word at 8.
    at += 2 + (uint64_t)WordAt(data, (uint32_t)at);
  }
  if (at + 2 > size) return false;
  // A length word reaching past the data is cut back to the size, so whole lines before that point
  // can still be found.
  uint64_t last = at + 2 + WordAt(data, (uint32_t)at);
  *begin = (uint32_t)(at + 2);
  *end = (uint32_t)(last < size ? last : size);
  return true;
}

// Line n of the paragraph: its offset and length. A line must be terminated
// inside the paragraph; the first empty line ends the paragraph.
static bool LineRange(const uint8_t* data, uint32_t begin, uint32_t end, int16_t line, uint32_t* at,
                      uint32_t* length) {
  if (line < 0) return false;
  uint32_t pos = begin;
  for (int16_t i = 0;; ++i) {
    if (pos >= end) return false;
    const void* nul = std::memchr(data + pos, 0, end - pos);
    // Requiring the zero before end is what lets callers hand the result to string functions.
    if (!nul) return false;
    uint32_t n = (uint32_t)(static_cast<const uint8_t*>(nul) - (data + pos));
    if (n == 0) return false;
    if (i == line) {
      *at = pos;
      *length = n;
      return true;
    }
    pos += n + 1;
  }
}

VarnelHandle xparagrp_Res_Paragraph(VarnelResFile* library, const char* name) {
  int32_t position = 0, length = 0;
  if (!xres_Get_Resource_Offset(library, VARNEL_RES_TEXT, name, &position, &length)) return 0;
  return xres_Load_Resource_Data(library, position, length, 0);
}

void xparagrp_Free_Paragraph(VarnelHandle handle) { xmemhdl_Free_Handle(handle); }

int16_t xparagrp_Count_Paragraphs(VarnelHandle handle) {
  const uint8_t* data = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(handle));
  // The count is the stored word itself; the paragraphs are not walked to confirm it.
  if (!data || xmemhdl_Get_Handle_Size(handle) < 2) return 0;
  return (int16_t)WordAt(data, 0);
}

int16_t xparagrp_Count_Paragraph_Strings(VarnelHandle handle, int16_t paragraph) {
  const uint8_t* data = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(handle));
  uint32_t begin, end, at, length;
  if (!ParagraphRange(data, xmemhdl_Get_Handle_Size(handle), paragraph, &begin, &end)) return 0;
  int16_t count = 0;
  while (count < INT16_MAX && LineRange(data, begin, end, 0, &at, &length)) {
    ++count;
    begin = at + length + 1;
  }
  return count;
}

const char* xparagrp_Find_Paragraph_String(const uint8_t* data, uint32_t size, int16_t paragraph, int16_t line) {
  uint32_t begin, end, at, length;
  if (!ParagraphRange(data, size, paragraph, &begin, &end)) return kEmpty;
  if (!LineRange(data, begin, end, line, &at, &length)) return kEmpty;
  // Points into the caller's data, so it is usable only as long as that data stays in place and
  // must not be freed.
  return reinterpret_cast<const char*>(data + at);
}

const char* xparagrp_Find_Paragraph(const uint8_t* data, uint32_t size, int16_t paragraph) {
  return xparagrp_Find_Paragraph_String(data, size, paragraph, 0);
}

int32_t xparagrp_Get_Paragraph_String(VarnelHandle handle, char* buffer, uint32_t capacity, int16_t paragraph,
                                      int16_t line) {
  // A capacity of 0 has to leave here, because capacity - 1 below is unsigned and would wrap to a
  // huge limit.
  if (!buffer || capacity == 0) return 0;
  const char* text = xparagrp_Find_Paragraph_String(static_cast<const uint8_t*>(xmemhdl_Lock_Handle(handle)),
                                                    xmemhdl_Get_Handle_Size(handle), paragraph, line);
  size_t n = std::strlen(text);
  // With capacity 4, "HELLO" is stored as "HEL" and 3 is returned, so the result alone does not
  // reveal a cut.
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return (int32_t)n;
}

static int16_t LineSpacing(int16_t font) {
  int16_t x = 0, y = 0;
  xfont_Get_FontID_Spacing(font, &x, &y);
  return y;
}

void xparagrp_Get_Paragraph_Size(VarnelHandle handle, int16_t font, int16_t paragraph, int16_t* width,
                                 int16_t* height) {
  const uint8_t* data = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(handle));
  const uint32_t size = xmemhdl_Get_Handle_Size(handle);
  const int16_t lines = xparagrp_Count_Paragraph_Strings(handle, paragraph);
  int16_t widest = 0;
  for (int16_t n = 0; n < lines; ++n) {
    int16_t w = xfont_Get_String_Width_0(font, xparagrp_Find_Paragraph_String(data, size, paragraph, n));
    if (w > widest) widest = w;
  }
  const int16_t spacing = LineSpacing(font);
  if (width) *width = widest;
  // The gap after the last line is taken off: 3 lines of height 8 with spacing 2 give 3 x 10 - 2 =
  // 28.
  if (height) *height = (int16_t)(lines * (xfont_Get_FontID_Height(font) + spacing) - spacing);
}

void xparagrp_Draw_Paragraph(VarnelHandle handle, const VarnelRect* rect, int16_t x, int16_t y, int16_t font,
                             uint8_t colour, int16_t paragraph) {
  if (!rect) return;
  const uint8_t* data = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(handle));
  const uint32_t size = xmemhdl_Get_Handle_Size(handle);
  const int16_t lines = xparagrp_Count_Paragraph_Strings(handle, paragraph);
  const int16_t height = xfont_Get_FontID_Height(font);
  const int16_t step = (int16_t)(height + LineSpacing(font));
  for (int16_t n = 0; n < lines; ++n, y = (int16_t)(y + step)) {
    // The rectangle only selects lines and is not passed to the print call. With height 8, step
    // 10, y 0, top 10 and bottom 25, the lines at 10 and 20 are printed, those at 0 and 30
    // skipped.
    if (y + height >= rect->top && y < rect->bottom)
      xfont_Print_Clipped_Text(xparagrp_Find_Paragraph_String(data, size, paragraph, n), x, y, font, colour);
  }
}
