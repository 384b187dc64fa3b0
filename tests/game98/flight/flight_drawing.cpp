/*
 * Points the flight's drawing hooks at the 8-bit software routines for as long as a FlightDrawing
 * lives, and gives tests a font whose pixels can be turned back into characters. The constructor
 * keeps the old hooks before replacing them and the destructor puts them back. ReadText undoes the
 * bit layout that ReadableFont writes, so the two must change together.
 */
#include "game98/flight/flight_drawing.h"

#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/world/feinput.h"

namespace vantis_test {

// saved_ is filled by position, so this list must follow the member order of Bound. Nested holders
// must end in reverse order of creation for the first hooks to come back.
FlightDrawing::FlightDrawing()
    : saved_{g_flightInitLineBufferFn, g_flightRenderTransitionHook, g_flightResetPaletteFn,
             g_flightSetPaletteRangeFn, g_flightGetPaletteFn,         g_flightSetPaletteFn,
             g_flightComputePixelOffsetFn, g_flightBlitSpriteFn,      g_flightDrawCharFn,
             g_flightFillClipRectFn,    g_flightFillRectClippedFn,    g_flightSaveScreenRectFn,
             g_flightRestoreScreenRectFn} {
  g_flightInitLineBufferFn = [] { rtsvga2_initgraphVGA(); };
  g_flightRenderTransitionHook = rtsvga2_blankVGA;
  g_flightResetPaletteFn = rtsvga2_unblankVGA;
  g_flightSetPaletteRangeFn = rtsvga2_buildpaletteVGA;
  g_flightGetPaletteFn = rtsvga2_savepaletteVGA;
  g_flightSetPaletteFn = rtsvga2_restorepaletteVGA;
  // The casts keep the low 16 bits, so a coordinate of -1 reaches the routine as 65535.
  g_flightComputePixelOffsetFn = [](int32_t x, int32_t y) {
    return rtsvga2_calcpositionVGA((uint16_t)x, (uint16_t)y);
  };
  g_flightBlitSpriteFn = rtsvga2_drawshapeVGA;
  g_flightDrawCharFn = rtsvga2_outchar32VGA;
  g_flightFillClipRectFn = rtsvga2_clearwindowVGA;
  g_flightFillRectClippedFn = rtsvga2_fillboxVGA;
  g_flightSaveScreenRectFn = rtsvga2_saveboxVGA;
  g_flightRestoreScreenRectFn = rtsvga2_restoreboxVGA;
}

FlightDrawing::~FlightDrawing() {
  g_flightInitLineBufferFn = saved_.init;
  g_flightRenderTransitionHook = saved_.blank;
  g_flightResetPaletteFn = saved_.unblank;
  g_flightSetPaletteRangeFn = saved_.palette_range;
  g_flightGetPaletteFn = saved_.get_palette;
  g_flightSetPaletteFn = saved_.set_palette;
  g_flightComputePixelOffsetFn = saved_.offset;
  g_flightBlitSpriteFn = saved_.sprite;
  g_flightDrawCharFn = saved_.character;
  g_flightFillClipRectFn = saved_.clear;
  g_flightFillRectClippedFn = saved_.fill;
  g_flightSaveScreenRectFn = saved_.save;
  g_flightRestoreScreenRectFn = saved_.restore;
}

std::vector<uint8_t> ReadableFont(uint16_t stride) {
  std::vector<uint8_t> font((size_t)96 * stride, 0);
  constexpr int kBits = kReadableCell - 1;
  for (int c = 32; c < 128; ++c) {
    uint8_t* glyph = &font[(size_t)(c - 32) * stride];
    glyph[0] = kReadableCell, glyph[1] = kReadableRows;
    for (int r = 0; r < kReadableRows; ++r) {
      // Bit 31 is the leftmost column; bits 30 and 29 carry two bits of the character. 'A' (0x41)
      // gives the rows 01, 00, 00, 01, so row 0 is 0xA0000000, stored low byte first as 00 00 00
      // A0.
      uint32_t mask = 1u << 31;
      for (int k = 0; k < kBits; ++k)
        if ((c >> (kBits * kReadableRows - 1 - (kBits * r + k))) & 1) mask |= 1u << (30 - k);
      for (int b = 0; b < 4; ++b) glyph[2 + r * 8 + b] = (uint8_t)(mask >> (8 * b));
    }
  }
  return font;
}

std::string ReadText(const std::function<uint32_t(int32_t, int32_t)>& pixel, int32_t x, int32_t y, int32_t right) {
  // (x, y) must be the top left pixel of a glyph, since its colour is taken as the ink.
  const uint32_t ink = pixel(x, y);
  auto lit = [&](int32_t column) {
    for (int r = 0; r < kReadableRows; ++r)
      if (pixel(column, y + r) != ink) return false;
    return true;
  };
  std::string text;
  // `right` is exclusive: a cell that would cross it is not read.
  for (; x + kReadableCell <= right && lit(x); x += kReadableCell) {
    int c = 0;
    for (int r = 0; r < kReadableRows; ++r)
      for (int k = 1; k < kReadableCell; ++k) c = c << 1 | (pixel(x + k, y + r) == ink ? 1 : 0);
    text += static_cast<char>(c);
  }
  return text;
}

}  // namespace vantis_test
