/*
 * Draws shapes, text, fills and boxes into the locked frame for both pixel sizes, with thin 8-bit
 * entry points at the end. Each operation takes a fresh snapshot from LockedFrame, whose null base
 * turns the pixel writes off. Shapes, fills, glyphs and the box entry points also report to KsHud
 * before touching pixels, so those calls happen even with no frame locked. Text shares a global
 * pen and clip window, and the fills share one stored rectangle per pixel size.
 */
#include "game98/render/rtsvga2_draw.h"

#include <cstring>

#include "game98/render/rtsvga2.h"
#include "game98/world/festring.h"
#include "port/present/display.h"
#include "port/present/hud.h"

uint16_t g_flightFillRectLeft8bpp = 0, g_flightFillRectTop8bpp = 0, g_flightFillRectRight8bpp = 0,
         g_flightFillRectBottom8bpp = 0;
uint16_t g_flightFillRectLeft = 0, g_flightFillRectTop = 0, g_flightFillRectRight = 0, g_flightFillRectBottom = 0;
// The current shape's position and transparent value; the row moves down as the shape is decoded.
int16_t g_flightSwRleSpriteX = 0, g_flightSwRleSpriteY = 0, g_flightSwRleSpriteEndMarker = 0;
uint8_t g_flightSwRlePaletteShift = 0;

namespace {

// The locked picture as the writes see it.
struct Frame {
  uint8_t* base;
  int32_t pitch, width, height, bytes;
  const uint16_t* colours;  // 16-bit pixels by index, for 2 bytes per pixel
};

// Null base: nothing may be written (no lock).
Frame LockedFrame(int bytes_per_pixel) {
  Frame f = {g_flightSwFramebufferBase, g_surfacePitch, g_surfaceWidth, g_surfaceHeight, bytes_per_pixel, nullptr};
  if (bytes_per_pixel == 2) {
    f.colours = g_flightTextPalette;
    // 16-bit pixels start at an even address.
    if (f.base) f.base = (uint8_t*)((uintptr_t)f.base & ~(uintptr_t)1);
  }
  // A pitch too short for a row at this pixel size disables drawing: a 640-pixel row at 2 bytes
  // needs 1280, so a 640-byte pitch gives a null base.
  if (f.pitch < f.width * f.bytes) f.base = nullptr;
  return f;
}

bool Inside(const Frame& f, int32_t x, int32_t y) { return f.base && x >= 0 && y >= 0 && x < f.width && y < f.height; }

// Does no checking; callers must have clipped the point to a frame with a non-null base.
uint8_t* At(const Frame& f, int32_t x, int32_t y) { return f.base + (intptr_t)y * f.pitch + (intptr_t)x * f.bytes; }

void Put(const Frame& f, int32_t x, int32_t y, uint8_t index) {
  if (!Inside(f, x, y)) return;
  uint8_t* p = At(f, x, y);
  if (f.bytes == 1) {
    *p = index;
  } else {
    uint16_t v = f.colours[index];
    std::memcpy(p, &v, 2);
  }
}

// The fill rectangle of a depth.
struct FillRect {
  // Pointers to the globals, so that SetRect can store through them as well as RunFill read them.
  uint16_t *left, *top, *right, *bottom;
};
FillRect RectOf(int bytes_per_pixel) {
  if (bytes_per_pixel == 2)
    return {&g_flightFillRectLeft, &g_flightFillRectTop, &g_flightFillRectRight, &g_flightFillRectBottom};
  return {&g_flightFillRectLeft8bpp, &g_flightFillRectTop8bpp, &g_flightFillRectRight8bpp, &g_flightFillRectBottom8bpp};
}

// Fills the stored rectangle with the text background colour, right and bottom excluded: left 10
// and right 20 cover columns 10 to 19. KsHud receives the rectangle before it is cut to the
// picture.
void RunFill(int bytes_per_pixel) {
  FillRect r = RectOf(bytes_per_pixel);
  KsHud_Fill(*r.left, *r.top, *r.right, *r.bottom);
  // An inverted rectangle (possible through an inverted text window) fills
  // nothing, like an empty one.
  if (*r.right <= *r.left || *r.bottom <= *r.top) return;
  Frame f = LockedFrame(bytes_per_pixel);
  if (!f.base) return;
  int32_t x0 = *r.left, x1 = *r.right < f.width ? *r.right : f.width;
  int32_t y1 = *r.bottom < f.height ? *r.bottom : f.height;
  for (int32_t y = *r.top; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) Put(f, x, y, g_flightTextBgColor);
}

// The rectangle stays stored afterwards, so box fills, window clears and line clears all replace
// what a later plain rectangle fill would use.
void SetRect(int bytes_per_pixel, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FillRect r = RectOf(bytes_per_pixel);
  *r.left = (uint16_t)left, *r.top = (uint16_t)top, *r.right = (uint16_t)right, *r.bottom = (uint16_t)bottom;
}

// The line clear: the rest of the pen's line, one font line high, when the
// autofill switch is on and the pen is left of the window's right edge.
void ClearLine(int bytes_per_pixel) {
  if (!g_flightClearLineBgEnabled || g_flightCursorX >= g_flightClipRight) return;
  int32_t left = g_flightCursorX > g_flightClipLeft ? g_flightCursorX : g_flightClipLeft;
  int32_t top = g_flightCursorY > g_flightClipTop ? g_flightCursorY : g_flightClipTop;
  int32_t bottom = g_flightCursorY + g_flightFontLineHeight;
  if (bottom > g_flightClipBottom) bottom = g_flightClipBottom;
  if (top >= bottom) return;
  SetRect(bytes_per_pixel, left, top, g_flightClipRight, bottom);
  RunFill(bytes_per_pixel);
}

// Glyph column k of a row (bit 7, or bit 31, is column 0).
bool GlyphBit(const uint8_t* row, int mask_bits, int32_t k) {
  // Columns outside the mask read as empty, which lets the shadow test ask for column -1 and for
  // the extra column past the glyph.
  if (k < 0 || k >= mask_bits) return false;
  if (mask_bits == 8) return (row[0] >> (7 - k)) & 1;
  // The bytes are joined lowest first, so column 0 is the top bit of the fourth byte.
  uint32_t mask = (uint32_t)row[0] | (uint32_t)row[1] << 8 | (uint32_t)row[2] << 16 | (uint32_t)row[3] << 24;
  return (mask >> (31 - k)) & 1;
}

}  // namespace


// Decodes a run-length byte stream that has no stored size, so it must end with a 255 code. When
// mirrored, the pen moves left from x, making x the rightmost column.
void rtsvga2_DrawShapeInFrame(const void* shape, int16_t x, int16_t y, int16_t transparent, int16_t mirror,
                              int bytes_per_pixel) {
  KsHud_Sprite(shape, x, y, (uint16_t)transparent, mirror != 0);
  if (!shape) return;
  const uint8_t* code = static_cast<const uint8_t*>(shape);
  g_flightSwRlePaletteShift = 0;
  g_flightSwRleSpriteX = x;
  g_flightSwRleSpriteY = y;
  g_flightSwRleSpriteEndMarker = transparent;
  const Frame f = LockedFrame(bytes_per_pixel);
  const int32_t step = mirror ? -1 : 1;
  // Compared as 16 bits against 8-bit colours, so a value outside 0 to 255, such as -1, matches
  // none and the shape is drawn solid.
  const uint16_t clear = (uint16_t)transparent;
  int32_t pen = x;
  auto run = [&](uint8_t colour, int32_t length) {
    if (colour != clear)
      for (int32_t i = 0; i < length; ++i) Put(f, pen + i * step, g_flightSwRleSpriteY, colour);
    // Transparent runs still move the pen, which is how gaps are skipped.
    pen += length * step;
  };
  for (;;) {
    uint8_t b = *code++;
    if (b <= 250) {
      // The upper six bits are the colour and the lower two the length less one: 42 draws three
      // pixels of colour 10 plus the shift.
      run((uint8_t)((b >> 2) + g_flightSwRlePaletteShift), (b & 3) + 1);
    } else if (b == 251) {
      // The shift affects the short runs that follow, across rows, until another 251 code or the
      // next shape; the longer run codes carry their full colour.
      g_flightSwRlePaletteShift = *code++;
    } else if (b == 252) {
      // Always drawn, never transparent.
      uint8_t v = code[0];
      int32_t n = code[1] + 1;
      code += 2;
      // Alternates colours v and v + 1 along the run, starting with v at the run's first pixel.
      for (int32_t i = 0; i < n; ++i, pen += step) Put(f, pen, g_flightSwRleSpriteY, (uint8_t)(v + (i & 1)));
    } else if (b == 253) {
      int32_t n = code[0] + 1;
      uint8_t c = code[1];
      code += 2;
      run(c, n);
    } else if (b == 254) {
      ++g_flightSwRleSpriteY;
      pen = x;
    } else {
      return;
    }
  }
}

void rtsvga2_FillInFrame(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, int bytes_per_pixel) {
  SetRect(bytes_per_pixel, left, top, right, bottom);
  RunFill(bytes_per_pixel);
}

void rtsvga2_FillBoxInFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, int bytes_per_pixel) {
  // Coordinates are reduced to 16 bits before clipping, so a left edge of -5 becomes 65531 and
  // lies beyond the window. A box left empty by the clipping does not replace the stored
  // rectangle.
  uint16_t l = (uint16_t)left, t = (uint16_t)top, r = (uint16_t)right, b = (uint16_t)bottom;
  if (l < g_flightClipLeft) l = g_flightClipLeft;
  if (t < g_flightClipTop) t = g_flightClipTop;
  if (r > g_flightClipRight) r = g_flightClipRight;
  if (b > g_flightClipBottom) b = g_flightClipBottom;
  if (t < b && l < r) rtsvga2_FillInFrame(l, t, r, b, bytes_per_pixel);
}

void rtsvga2_ClearWindowInFrame(int bytes_per_pixel) {
  rtsvga2_FillInFrame(g_flightClipLeft, g_flightClipTop, g_flightClipRight, g_flightClipBottom, bytes_per_pixel);
}

// Draws one character at the pen and advances it. mask_bits must match the selected font's layout:
// rows take 2 bytes for 8 and 8 bytes otherwise, of which the first one or four hold the columns.
void rtsvga2_OutCharInFrame(int32_t character, int mask_bits, int bytes_per_pixel) {
  if (character == 10) {
    ClearLine(bytes_per_pixel);
    g_flightCursorY = (uint16_t)(g_flightCursorY + g_flightFontLineHeight);
    g_flightCursorX = g_flightClipLeft;
    return;
  }
  if (character < 32 || character > 127) return;
  // Folds small letters to capitals for a font without them, 97 becoming 65, before the glyph is
  // looked up.
  if (g_flightFontTier && !g_flightFontHasLowercase && character >= 'a' && character <= 'z') character -= 'a' - 'A';
  // No font is selected before the flight loads one.
  if (!g_flightFontGlyphTableSw) return;
  const uint8_t* glyph = g_flightFontGlyphTableSw + (size_t)(character - 32) * g_flightFontGlyphStrideSw;
  const int32_t w = glyph[0];
  int32_t h = glyph[1];
  // Reaching the right edge exactly also wraps: with the edge at 100, an 8-wide glyph at 92 goes
  // to the next line. The pen drops by the glyph's height here, but by the font's line height on a
  // newline.
  if (g_flightCursorX + w >= g_flightClipRight && g_flightWordWrapEnabled) {
    ClearLine(bytes_per_pixel);
    g_flightCursorY = (uint16_t)(g_flightCursorY + h);
    g_flightCursorX = g_flightClipLeft;
  }
  KsHud_Glyph((uint16_t)character, (uint16_t)w, (uint16_t)h);

  // A glyph's rows end with its record: a height byte past the record's room
  // is cut there rather than read into the next glyph and beyond the table.
  const int32_t row_bytes = mask_bits == 8 ? 2 : 8;
  // The record starts with a width and a height byte, so a stride of 18 with 2-byte rows has room
  // for 8 rows.
  const int32_t room = g_flightFontGlyphStrideSw > 2 ? (g_flightFontGlyphStrideSw - 2) / row_bytes : 0;
  if (h > room) h = room;
  const Frame f = LockedFrame(bytes_per_pixel);
  // The shadow needs one column more, yet the pen advances by w alone, so the next glyph on the
  // line draws over that column.
  const int32_t span = w + (g_flightTextShadowEnabled ? 1 : 0);
  const int32_t pen_x = g_flightCursorX, pen_y = g_flightCursorY;
  for (int32_t r = 0; r < h; ++r) {
    int32_t start = pen_x, end = pen_x + span;
    if (start < g_flightClipLeft) {
      if (g_flightClipLeft - start >= span) break;
      start = g_flightClipLeft;
    }
    const int32_t y = pen_y + r;
    if (y >= g_flightClipBottom) break;
    // Rows above the window are skipped because later ones may still fall inside; the other misses
    // end the glyph.
    if (y < g_flightClipTop) continue;
    if (start >= g_flightClipRight) break;
    if (end > g_flightClipRight) end = g_flightClipRight;
    const uint8_t* row = glyph + 2 + r * row_bytes;
    for (int32_t x = start; x < end; ++x) {
      const int32_t k = x - pen_x;
      // Text is opaque: a pixel that is neither glyph nor shadow gets the background colour. The
      // shadow falls one pixel right and down, so it looks up column k - 1 of the row above, which
      // row 0 does not have.
      uint8_t colour = g_flightTextBgColor;
      if (GlyphBit(row, mask_bits, k))
        colour = g_flightTextColorIndex;
      else if (g_flightTextShadowEnabled && r > 0 && GlyphBit(row - row_bytes, mask_bits, k - 1))
        colour = g_flightTextShadowColor;
      Put(f, x, y, colour);
    }
  }
  g_flightCursorX = (uint16_t)(g_flightCursorX + w);
  // With wrapping on, the earlier check has already made room, so this takes effect when the glyph
  // is at least as wide as the window.
  if (g_flightCursorX >= g_flightClipRight && g_flightWordWrapEnabled) {
    g_flightCursorY = (uint16_t)(g_flightCursorY + h);
    g_flightCursorX = g_flightClipLeft;
  }
}

void rtsvga2_drawshapeVGA(const void* shape, int32_t x, int32_t y, int32_t transparent, int32_t mirror) {
  rtsvga2_DrawShapeInFrame(shape, (int16_t)x, (int16_t)y, (int16_t)transparent, (int16_t)mirror, 1);
}
void rtsvga2_outcharVGA(int32_t character) { rtsvga2_OutCharInFrame(character, 8, 1); }
void rtsvga2_outchar32VGA(int32_t character) { rtsvga2_OutCharInFrame(character, 32, 1); }
void rtsvga2_clearwindowVGA(void) { rtsvga2_ClearWindowInFrame(1); }
void rtsvga2_fillboxVGA(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  rtsvga2_FillBoxInFrame(left, top, right, bottom, 1);
}
void rtsvga2_fillrectangleVGA(void) { RunFill(1); }

void rtsvga2_saveboxVGA(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  KsHud_Save(buffer, (uint16_t)x, (uint16_t)y, (uint16_t)width, (uint16_t)height);
  // Buffer rows are a full surface pitch apart, not packed: a 10 x 4 box at pitch 640 spans 3 x
  // 640 + 10 = 1930 bytes. The restore must run under the same pitch.
  rtsvga2_CopyBoxInFrame(static_cast<uint8_t*>(buffer), (uint16_t)x, (uint16_t)y, (uint16_t)width, (uint16_t)height, 1,
                         g_surfacePitch, 0);
}

void rtsvga2_restoreboxVGA(const void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  KsHud_Restore(buffer);
  rtsvga2_CopyBoxInFrame(const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)), (uint16_t)x, (uint16_t)y,
                         (uint16_t)width, (uint16_t)height, 1, g_surfacePitch, 1);
}

void rtsvga2_CopyBoxInFrame(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height, int bytes_per_pixel,
                            int32_t row_bytes, int to_frame) {
  const Frame f = LockedFrame(bytes_per_pixel);
  if (!f.base || !buffer) return;
  // Only the part of the box inside the picture is copied; the buffer keeps
  // the layout of the whole box.
  int32_t x0 = x > 0 ? x : 0, x1 = x + width < f.width ? x + width : f.width;
  if (x1 <= x0) return;
  for (int32_t k = 0; k < height; ++k) {
    const int32_t row = y + k;
    if (row < 0 || row >= f.height) continue;
    // Skips the columns cut off at the left so the rest keeps its place: with x = -3 at 2 bytes
    // per pixel, copying starts 6 bytes into the row. Parts outside the picture are left untouched
    // in the buffer.
    uint8_t* saved = buffer + (intptr_t)k * row_bytes + (intptr_t)(x0 - x) * bytes_per_pixel;
    uint8_t* screen = At(f, x0, row);
    size_t bytes = (size_t)(x1 - x0) * bytes_per_pixel;
    if (to_frame)
      std::memcpy(screen, saved, bytes);
    else
      std::memcpy(saved, screen, bytes);
  }
}

// Null means no usable frame or a point outside the picture, so callers must test it before
// reading or writing.
uint8_t* rtsvga2_PixelAddress(int32_t x, int32_t y, int bytes_per_pixel) {
  const Frame f = LockedFrame(bytes_per_pixel);
  return Inside(f, x, y) ? At(f, x, y) : nullptr;
}

void rtsvga2_drawdotVGA(uint16_t x, uint16_t y, uint8_t value) {
  // The gauge keeps its dots inside its panel; a stray one is dropped.
  const Frame f = LockedFrame(1);
  if (Inside(f, x, y)) *At(f, x, y) = value;
}
