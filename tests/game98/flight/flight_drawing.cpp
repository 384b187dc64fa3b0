#include "game98/flight/flight_drawing.h"

#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/world/feinput.h"

namespace vantis_test {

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

}  // namespace vantis_test
