/*
 * Turns the fixed interface colours into screen palette indices by a nearest-colour search.
 * xremap_Remap_Interface builds the colours on first use, searches the current palette and fills
 * remap_table, which xremap_Get_Remap only reads. A palette change therefore reaches lookups only
 * after another xremap_Remap_Interface.
 */
#include "varnel/xremap.h"

#include <cstring>

#include "varnel/xpal.h"

static uint8_t remap_colors[VARNEL_REMAP_COLOURS][3];
static uint8_t remap_table[VARNEL_REMAP_COLOURS];
static bool s_colours_built;

// Black, then ramps of grey, red, green, blue, magenta and yellow.
static void BuildColours(void) {
  static const uint8_t levels[6] = {42, 84, 126, 168, 210, 255};
  static const uint8_t ramps[6][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 0}};
  std::memset(remap_colors, 0, sizeof remap_colors);
  for (int ramp = 0; ramp < 6; ++ramp)
    for (int level = 0; level < 6; ++level)
      for (int c = 0; c < 3; ++c) remap_colors[1 + ramp * 6 + level][c] = (uint8_t)(ramps[ramp][c] * levels[level]);
  s_colours_built = true;
}

void xremap_Create_Remap_Module(void) {}
void xremap_Destroy_Remap_Module(void) {}
void xremap_Reset_Module(void) { std::memset(remap_table, 0, sizeof remap_table); }

void xremap_Remap_Interface(void) {
  VarnelPalette* palette = xpal_Get_Screen_Palette();
  if (!palette || !xmemhdl_Lock_Handle(palette->colours)) return;
  if (!s_colours_built) BuildColours();
  // Differences of six-bit components run from -63 to 63, so adding 63 gives an index from 0 to
  // 126.
  static int squares[128];
  for (int d = -63; d <= 63; ++d) squares[d + 63] = d * d;
  for (int j = 0; j < VARNEL_REMAP_COLOURS; ++j) {
    int r = remap_colors[j][0] / 4, g = remap_colors[j][1] / 4, b = remap_colors[j][2] / 4;
    // An entry must be nearer than 4095 to count; if none is, colour j keeps index j. The strict
    // comparison below lets the lowest index win a tie.
    int best = j, best_distance = 4095;
    for (int k = 0; k < 256; ++k) {
      const uint8_t* entry = xpal_Palette_Entry(palette, (int16_t)k);
      if (!entry) continue;
      int distance = squares[(entry[0] & 63) - r + 63] + squares[(entry[1] & 63) - g + 63] +
                     squares[(entry[2] & 63) - b + 63];
      if (distance < best_distance) {
        best_distance = distance;
        best = k;
      }
    }
    remap_table[j] = (uint8_t)best;
  }
}

uint8_t xremap_Get_Remap(int16_t index) {
  return index >= 0 && index < VARNEL_REMAP_COLOURS ? remap_table[index] : 0;
}
