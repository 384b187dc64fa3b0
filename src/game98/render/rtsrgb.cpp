#include "game98/render/rtsrgb.h"

#include "game98/render/rtsvga2_draw.h"
#include "port/present/hud.h"

void rtsrgb_drawshapeRGB(const void* shape, int32_t x, int32_t y, int32_t transparent, int32_t mirror) {
  rtsvga2_DrawShapeInFrame(shape, (int16_t)x, (int16_t)y, (int16_t)transparent, (int16_t)mirror, 2);
}

void rtsrgb_outcharRGB(int32_t character) { rtsvga2_OutCharInFrame(character, 32, 2); }
void rtsrgb_clearwindowRGB(void) { rtsvga2_ClearWindowInFrame(2); }

void rtsrgb_fillboxRGB(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  rtsvga2_FillBoxInFrame(left, top, right, bottom, 2);
}

void rtsrgb_fillrectangleRGB(void) {
  rtsvga2_FillInFrame(g_flightFillRectLeft, g_flightFillRectTop, g_flightFillRectRight, g_flightFillRectBottom, 2);
}

void rtsrgb_saveboxRGB(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  KsHud_Save(buffer, (uint16_t)x, (uint16_t)y, (uint16_t)width, (uint16_t)height);
  rtsvga2_CopyBoxInFrame(static_cast<uint8_t*>(buffer), (uint16_t)x, (uint16_t)y, (uint16_t)width, (uint16_t)height,
                         2, 2 * (uint16_t)width, 0);
}

void rtsrgb_restoreboxRGB(const void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  KsHud_Restore(buffer);
  rtsvga2_CopyBoxInFrame(const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)), (uint16_t)x, (uint16_t)y,
                         (uint16_t)width, (uint16_t)height, 2, 2 * (uint16_t)width, 1);
}
