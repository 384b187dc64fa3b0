/*
 * Draws pixels, sprites, text and radar marks into the 320-pixel-wide frame of the display
 * workspace, with nearly every write passing through one bounds-checked pixel lookup. Panel
 * routines also pass their arguments to the HUD capture before drawing. Text depends on shared
 * state: the font has to be selected first, and each glyph lookup records the height by which the
 * next newline moves down. Blips, bracket and cross are drawn and later removed in pairs, the last
 * two from single static buffers, so each has to be removed before it is drawn elsewhere.
 */
#include "dos94/flight/dos94_vga.h"

#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "game98/render/rtsvga2_radar.h"  // the radar blips and the target's screen position
#include "game98/world/festring.h"
#include "port/present/hud.h"

namespace {

enum : uint8_t { kRadarBackground = 33, kBracketColour = 7 };

// Height of the glyph looked up last.
uint8_t glyphHeight;
// Pixels under the bracket and the cross, in the order of the offset tables below. No offset
// occurs twice in a table, so a mark never saves its own colour.
uint8_t bracketSaved[10];
uint8_t crossSaved[7];

const int8_t kBracket[10][2] = {{-1, 1}, {-2, 1}, {-2, 0}, {-2, -1}, {-1, -1}, {1, -1}, {2, -1}, {2, 0}, {2, 1}, {1, 1}};
const int8_t kCross[7][2] = {{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, -1}};

uint8_t* Frame(void) { return Dos94_display ? Dos94_display->frame : nullptr; }

// The frame byte of a pixel, or null when its 16-bit index is past the frame.
uint8_t* Pixel(int32_t x, int32_t y) {
  uint8_t* frame = Frame();
  // The index wraps at 65536: (-1, 0) gives 65535 and is refused, (320, 0) gives 320, the start of
  // row 1, and (0, 205) gives 64, back in the top row.
  const uint16_t at = Dos94_rtsvga2_calcpositionVGA(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
  return frame && at <= 63999 ? frame + at : nullptr;
}

void Put(int32_t x, int32_t y, uint8_t colour) {
  if (uint8_t* p = Pixel(x, y)) *p = colour;
}

// Fills `rows` rows (0 counts as 256) of columns x0 .. x1 - 1 from y0.
void Fill(int32_t x0, int32_t y0, int32_t x1, uint32_t rows, uint8_t colour) {
  if (rows == 0) rows = 256;
  for (uint32_t r = 0; r < rows; ++r)
    for (int32_t x = x0; x < x1; ++x) Put(x, y0 + static_cast<int32_t>(r), colour);
}

// The glyph of `code` in the selected font, or null.
const uint8_t* Glyph(uint8_t code) {
  const uint8_t* table = g_flightFontGlyphTableSw;
  const Dos94DisplayWorkspace* w = Dos94_display;
  if (!table || !w || code < 32) return nullptr;
  // Any table other than the tiny font is measured against the micro font's size.
  const size_t region = table == w->tinyFont ? DOS94_TINY_FONT_BYTES : DOS94_MICRO_FONT_BYTES;
  const size_t stride = g_flightFontGlyphStrideSw;
  // Glyphs start at the space character: 'A' is entry 33, at byte 528 with a stride of 16.
  const size_t at = static_cast<size_t>(code - 32) * stride;
  if (stride < 2 || at + stride > region) return nullptr;
  const uint8_t* glyph = table + at;
  // Recorded before the checks below, so even an entry refused for zero width sets the next
  // newline's step.
  glyphHeight = glyph[1];
  // A glyph is width, height, then two bytes for each row, and has to fit inside its stride.
  if (glyph[0] == 0 || glyph[1] == 0 || stride < 2u + 2u * glyph[1]) return nullptr;
  return glyph;
}

}  // namespace

uint16_t Dos94_rtsvga2_calcpositionVGA(uint16_t x, uint16_t y) { return static_cast<uint16_t>(x + 320u * y); }

void Dos94_rtsvga2_drawdotVGA(uint16_t x, uint16_t y, uint8_t colour) { Put(x, y, colour); }

int Dos94Sprite_Size(const uint8_t* data, size_t length, size_t* out_size) {
  if (!data || !out_size) return 0;
  size_t at = 0;
  while (at < length) {
    const uint8_t code = data[at++];
    if (code == 255) {
      *out_size = at;
      return 1;
    }
    const size_t operands = code == 253 || code == 252 ? 2 : code == 251 ? 1 : 0;
    // Compared as a remainder, which cannot underflow because at never passes length.
    if (operands > length - at) return 0;
    at += operands;
  }
  return 0;
}

int32_t Dos94_rtsvga2_drawshapeVGA(const uint8_t* data, int32_t x, int32_t y, uint8_t transparent, int32_t mirrored) {
  // The capture is told even when data is null.
  KsHud_Sprite(data, x, y, transparent, mirrored ? 1 : 0);
  if (!data) return 255;
  // A mirrored sprite runs leftwards, so x is then its rightmost column.
  const int32_t step = mirrored ? -1 : 1;
  int32_t px = x, py = y;
  uint8_t base = 0;
  auto run = [&](uint32_t n, uint8_t colour, bool skip) {
    // Skipped pixels still move the position, which is how transparent gaps keep their width.
    for (uint32_t i = 0; i < n; ++i, px += step)
      if (!skip) Put(px, py, colour);
  };
  // No length is known here: the stream has to hold its end code, which Dos94Sprite_Size can check
  // beforehand.
  for (size_t at = 0;;) {
    const uint8_t code = data[at++];
    if (code == 255) break;
    if (code == 254) {
      px = x;
      ++py;
    } else if (code == 253) {
      const uint8_t n = data[at], k = data[at + 1];
      at += 2;
      // Counts are stored less one, so n = 0 draws one pixel.
      run(n + 1u, k, k == transparent);
    } else if (code == 252) {
      const uint8_t k = data[at], n = data[at + 1];
      at += 2;
      // Alternates colours k and k + 1, without a test for the transparent colour.
      for (uint32_t i = 0; i <= n; ++i, px += step) Put(px, py, static_cast<uint8_t>(k + (i & 1)));
    } else if (code == 251) {
      // The base colour holds across rows until the next 251.
      base = data[at++];
    } else {
      // Short runs pack both values: code 14 draws 14 % 4 + 1 = 3 pixels in colour base + 3.
      const uint8_t colour = static_cast<uint8_t>(base + code / 4);
      run(code % 4 + 1u, colour, colour == transparent);
    }
  }
  return 255;
}

void Dos94_rtsvga2_fillboxVGA(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  KsHud_Fill(x0, y0, x1, y1);
  if (x1 - x0 < 1) return;
  // The height is taken modulo 256, so y1 equal to y0 reaches Fill as 0 and means 256 rows.
  Fill(x0, y0, x1, static_cast<uint32_t>(y1 - y0) & 0xFF, g_flightTextBgColor);
}

void Dos94_rtsvga2_clearwindowVGA(void) {
  Dos94_rtsvga2_fillboxVGA(g_flightClipLeft, g_flightClipTop, g_flightClipRight, g_flightClipBottom);
}

void Dos94_rtsvga2_saveboxVGA(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  KsHud_Save(buffer, x, y, width, height);
  if (!buffer || width <= 0 || height <= 0) return;
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      // Pixels off the frame are stored as 0 so that the buffer stays in step with the restore,
      // which skips them again. The buffer needs width times height bytes.
      const uint8_t* p = Pixel(x + c, y + r);
      *buffer++ = p ? *p : 0;
    }
}

void Dos94_rtsvga2_restoreboxVGA(const uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The capture finds the saved box by the buffer's address alone; the pixel loop needs the same
  // position and size as the save.
  KsHud_Restore(buffer);
  if (!buffer || width <= 0 || height <= 0) return;
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) Put(x + c, y + r, *buffer++);
}

void Dos94_festring_setfontsize(uint8_t size) {
  g_flightFontTier = size;
  g_flightFontHasLowercase = 0;
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w) return;
  // The strides fit the line heights: 2 + 2 x 7 = 16 and 2 + 2 x 5 = 12. Another size changes the
  // tier but keeps the previous table.
  if (size == 1) {
    g_flightFontGlyphTableSw = w->tinyFont;
    g_flightFontGlyphStrideSw = 16;
    g_flightFontLineHeight = 7;
  } else if (size == 2) {
    g_flightFontGlyphTableSw = w->microFont;
    g_flightFontGlyphStrideSw = 12;
    g_flightFontLineHeight = 5;
  }
}

void Dos94_rtsvga2_newline(void) {
  // Clears the rest of the line by the font's line height, whereas the cursor moves down by the
  // height of the last glyph.
  if (g_flightClearLineBgEnabled && g_flightCursorX < g_flightClipRight) {
    KsHud_Fill(g_flightCursorX, g_flightCursorY, g_flightClipRight, g_flightCursorY + g_flightFontLineHeight);
    Fill(g_flightCursorX, g_flightCursorY, g_flightClipRight, g_flightFontLineHeight, g_flightTextBgColor);
  }
  g_flightCursorX = g_flightClipLeft;
  g_flightCursorY = static_cast<uint16_t>(g_flightCursorY + glyphHeight);
}

void Dos94_rtsvga2_outcharVGA(uint8_t code) {
  if (code == 10) {
    Dos94_rtsvga2_newline();
    return;
  }
  if (code < 32 || (code >= 128 && Dos94Assets_Version() == 2)) return;
  // Fonts of a nonzero tier show small letters as capitals.
  if (g_flightFontTier != 0 && code >= 'a' && code <= 'z') code = static_cast<uint8_t>(code - 32);
  const uint8_t* glyph = Glyph(code);
  if (!glyph) return;
  const uint8_t width = glyph[0], height = glyph[1];
  // A glyph has to end short of the right edge: at cursor 95 with width 5 and edge 100 it already
  // wraps, or is dropped when wrapping is off.
  if (g_flightCursorX + width >= g_flightClipRight) {
    if (!g_flightWordWrapEnabled) return;
    Dos94_rtsvga2_newline();
  }
  KsHud_Glyph(code, width, height);
  // The shadow needs one column more, but the cursor moves by width only, so the next glyph paints
  // over that column.
  const int32_t columns = width + (g_flightTextShadowEnabled ? 1 : 0);
  for (uint32_t r = 0; r < height; ++r) {
    const uint8_t bits = glyph[2 + 2 * r];
    const uint8_t above = r ? glyph[2 + 2 * (r - 1)] : 0;
    for (int32_t c = 0; c < columns; ++c) {
      // The leftmost pixel is the top bit. Unset pixels take the background colour, so text
      // replaces what was below it.
      const bool set = c < 8 && (bits & (0x80 >> c));
      uint8_t colour = set ? g_flightTextColorIndex : g_flightTextBgColor;
      // The shadow: the row above, one pixel to the right.
      if (!set && g_flightTextShadowEnabled && c >= 1 && c - 1 < 8 && (above & (0x80 >> (c - 1))))
        colour = g_flightTextShadowColor;
      Put(g_flightCursorX + c, g_flightCursorY + static_cast<int32_t>(r), colour);
    }
  }
  g_flightCursorX = static_cast<uint16_t>(g_flightCursorX + width);
  if (g_flightCursorX >= g_flightClipRight && g_flightWordWrapEnabled) Dos94_rtsvga2_newline();
}

void Dos94_rtsvga2_drawblips(FlightRadarBlip* blips, int32_t count) {
  for (int32_t i = 0; blips && i < count; ++i) {
    uint8_t* p = Pixel(blips[i].x, blips[i].y);
    // A blip is drawn only on bare radar background, so of two on one pixel the first wins. The
    // other has its colour byte zeroed, which tells removeblips to leave that pixel alone.
    if (p && *p == kRadarBackground)
      *p = static_cast<uint8_t>(blips[i].colour);
    else
      blips[i].colour = static_cast<int16_t>(blips[i].colour & 0xFF00);
  }
}

void Dos94_rtsvga2_removeblips(const FlightRadarBlip* blips, int32_t count) {
  for (int32_t i = 0; blips && i < count; ++i)
    if (blips[i].colour & 0xFF) Put(blips[i].x, blips[i].y, kRadarBackground);
}

void Dos94_rtsvga2_drawbracket(void) {
  for (int i = 0; i < 10; ++i) {
    uint8_t* p = Pixel(g_radarSelectedTargetScreenX + kBracket[i][0], g_radarSelectedTargetScreenY + kBracket[i][1]);
    bracketSaved[i] = p ? *p : 0;
    if (p) *p = kBracketColour;
  }
}

void Dos94_rtsvga2_removebracket(void) {
  // Erases at the previous target position, so the caller has to copy the drawn position there
  // before this runs.
  for (int i = 0; i < 10; ++i)
    Put(g_radarPreviousTargetScreenX + kBracket[i][0], g_radarPreviousTargetScreenY + kBracket[i][1], bracketSaved[i]);
}

void Dos94_rtsvga2_drawcross(int32_t x, int32_t y, uint8_t colour) {
  for (int i = 0; i < 7; ++i) {
    uint8_t* p = Pixel(x + kCross[i][0], y + kCross[i][1]);
    crossSaved[i] = p ? *p : 0;
    if (p) *p = colour;
  }
}

void Dos94_rtsvga2_removecross(int32_t x, int32_t y) {
  // Needs the x and y given to drawcross; marks that overlap have to be removed in the reverse
  // order of drawing.
  for (int i = 0; i < 7; ++i) Put(x + kCross[i][0], y + kCross[i][1], crossSaved[i]);
}
