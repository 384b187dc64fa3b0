/*
 * Turns a range of 6-bit palette triples into packed 16-bit pixels, scaling the brightness first
 * unless it is unchanged.
 */
#include "game98/render/flight_palette.h"

#include "game98/render/rtsvga2.h"
#include "game98/world/flight_display.h"

namespace {

// Red and blue lose their lowest bit, green only in 5-5-5: in 5-6-5, (63, 32, 1) gives 0xFC00.
uint16_t Pack(int32_t r, int32_t g, int32_t b) {
  if (FlightDisplay_IsPixelFormat555()) return (uint16_t)((r >> 1) << 10 | (g >> 1) << 5 | b >> 1);
  return (uint16_t)((r >> 1) << 11 | g << 5 | b >> 1);
}

}  // namespace

void FlightPalette_Build16BppRange(const uint8_t* palette, uint16_t* out, int32_t first, int32_t count) {
  if (!palette || !out) return;
  for (int32_t i = first; i < first + count; ++i) {
    const uint8_t* in = palette + 3 * i;
    if (g_flightBrightnessScaleQ8 == RTSVGA2_BRIGHTNESS_UNCHANGED) {
      out[i] = Pack(in[0], in[1], in[2]);
      continue;
    }
    uint8_t c[3];
    rtsvga2_ScaleTripletBrightness(in, g_flightBrightnessScaleQ8, c);
    out[i] = Pack(c[0], c[1], c[2]);
  }
}
