/*
 * Builds a table that maps each palette index to the palette colour nearest its shaded version,
 * then darkens or tints canvas pixels in place by looking them up. The table must be built before
 * the rectangle remap uses it; the block remap takes its own table from the caller. Remapping the
 * same pixels twice shades them twice.
 */
#include "game98/frontend/shade.h"

#include "varnel/xcanvas.h"

uint8_t g_shadePalette[256];

int shade_Set_Shaded_Palette(const uint8_t* palette, int amount, int red, int green, int blue) {
  int toward[256], square[256];
  for (int k = 0; k < 256; ++k) {
    toward[k] = amount * k / 256;
    square[k] = k * k;
  }
  auto move = [&toward](int component, int target) {
    // The step is a truncated fraction of the gap: with amount 128, component 10 and target 42, it
    // is 128 * 32 / 256 = 16, giving 26.
    if (component < target) return component + toward[target - component];
    if (component > target) return component - toward[component - target];
    return component;
  };
  auto distance = [&square](int a, int b) { return square[a > b ? a - b : b - a]; };
  const int target[3] = {red & 255, green & 255, blue & 255};
  for (int j = 0; j < 256; ++j) {
    int shaded[3];
    for (int c = 0; c < 3; ++c) shaded[c] = move(palette[3 * j + c], target[c]);
    // Index j stands unless a candidate's squared distance is below 4095; on equal distances the
    // lowest index wins.
    int best = j, best_sum = 4095;
    for (int k = 0; k < 256; ++k) {
      if (toward[k] == 0) continue;
      const uint8_t* colour = palette + 3 * k;
      int sum = distance(shaded[0], colour[0]) + distance(shaded[1], colour[1]) + distance(shaded[2], colour[2]);
      if (sum < best_sum) {
        best_sum = sum;
        best = k;
      }
    }
    g_shadePalette[j] = (uint8_t)best;
  }
  return 1;
}

int shade_RemapClippedRect(const VarnelRect* rect) {
  if (!rect) return 0;
  // Clipping works on a copy, so the caller's rectangle stays unchanged.
  VarnelRect clipped = *rect;
  if (!xcanvas_Clip_Rect_To_Raster(&clipped)) return 0;
  uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  int pitch = xcanvas_Get_Draw_Width();
  if (!pixels) return 0;
  for (int y = clipped.top; y < clipped.bottom; ++y)
    for (int x = clipped.left; x < clipped.right; ++x) pixels[y * pitch + x] = g_shadePalette[pixels[y * pitch + x]];
  return 1;
}

void shade_Shadow_Line_List(const uint8_t* table, int x, int y, int width, int rows) {
  uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  int pitch = xcanvas_Get_Draw_Width(), height = xcanvas_Get_Draw_Height();
  if (!table || !pixels || width < 1 || rows < 1) return;
  // The block is not clipped to the raster clip, but never leaves the
  // canvas: a block past its edge would write outside the buffer.
  for (int row = y; row < y + rows; ++row) {
    // Rows are skipped singly: y = -2 with 5 rows still remaps rows 0 to 2.
    if (row < 0 || row >= height) continue;
    for (int column = x; column < x + width; ++column)
      if (column >= 0 && column < pitch) pixels[row * pitch + column] = table[pixels[row * pitch + column]];
  }
}
