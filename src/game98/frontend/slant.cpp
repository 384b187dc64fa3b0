#include "game98/frontend/slant.h"

#include "varnel/xcanvas.h"

void slant_Scale_Line(const uint8_t* mask, size_t mask_size, int source_x, int source_row, int step,
                      uint16_t fraction, int x, int y, int count, uint8_t colour) {
  uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  int pitch = xcanvas_Get_Draw_Width(), height = xcanvas_Get_Draw_Height();
  if (!mask || !pixels || count < 1) return;
  int64_t source = (int64_t)source_row * 320 + source_x;
  uint32_t accumulator = (uint16_t)step;
  for (int i = 0; i < count; ++i) {
    // The mask's length bounds the walk: a step or row from damaged data
    // must not read past it.
    if (source < 0 || (uint64_t)source >= mask_size) return;
    int column = x + i;
    if (mask[source] && y >= 0 && y < height && column >= 0 && column < pitch) pixels[y * pitch + column] = colour;
    accumulator += fraction;
    if (accumulator > 65535) {
      accumulator &= 0xFFFF;
      source += step + 2;
    } else {
      source += step + 1;
    }
  }
}
