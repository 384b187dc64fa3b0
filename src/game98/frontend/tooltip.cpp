/*
 * Copies the screen palette's own range into a zeroed 256-colour table, so entries outside it
 * count as black, and passes that to the shade code.
 */
#include "game98/frontend/tooltip.h"

#include <cstring>

#include "game98/frontend/shade.h"
#include "varnel/xpal.h"

int Tooltip_BuildScreenPaletteRemap(void) {
  uint8_t colours[256 * 3] = {};
  const VarnelPalette* screen = xpal_Get_Screen_Palette();
  if (screen && screen->colours > 0 && screen->first >= 0 && screen->count > 0) {
    int count = screen->count;
    // Keeps the copy inside the table: first 200 with count 100 becomes 56.
    if (screen->first + count > 256) count = 256 - screen->first;
    const uint8_t* source = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(screen->colours));
    if (source && count > 0) std::memcpy(colours + 3 * screen->first, source, (size_t)count * 3);
    xmemhdl_Unlock_Handle(screen->colours);
  }
  return shade_Set_Shaded_Palette(colours, 112, 0, 0, 0);
}
