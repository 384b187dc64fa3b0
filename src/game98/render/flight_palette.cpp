#include "game98/render/flight_palette.h"

#include "game98/flight/flight_display.h"

int32_t g_flightBrightnessScaleQ8 = 256;

namespace {

uint16_t Pack(int32_t r, int32_t g, int32_t b) {
  if (FlightDisplay_IsPixelFormat555()) return (uint16_t)((r >> 1) << 10 | (g >> 1) << 5 | b >> 1);
  return (uint16_t)((r >> 1) << 11 | g << 5 | b >> 1);
}

// The colour at the brightness scale, on the 0..63 scale; every division
// truncates toward zero.
void Brighten(int32_t r, int32_t g, int32_t b, int32_t scale, int32_t out[3]) {
  const int32_t v = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int32_t m = r < g ? (r < b ? r : b) : (g < b ? g : b);
  if (v == 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const int32_t s = (v - m) * 63 / v;
  int32_t vb = (v * scale) >> 8;
  if (vb > 63) vb = 63;
  if (s == 0) {
    out[0] = out[1] = out[2] = vb;
    return;
  }
  const int32_t d = v - m;
  int32_t f, k;
  if (v == r) {
    f = (g - b) * 63 / d, k = 0;
    if (g < b) f += 63, k = 5;
  } else if (v == g) {
    f = (b - r) * 63 / d, k = 2;
    if (b < r) f += 63, k = 1;
  } else {
    f = (r - g) * 63 / d, k = 4;
    if (r < g) f += 63, k = 3;
  }
  const int32_t p = (63 - s) * vb / 63;
  const int32_t q = (63 - s * f / 63) * vb / 63;
  const int32_t t = (63 - (63 - f) * s / 63) * vb / 63;
  const int32_t sectors[6][3] = {{vb, t, p}, {q, vb, p}, {p, vb, t}, {p, q, vb}, {t, p, vb}, {vb, p, q}};
  out[0] = sectors[k][0], out[1] = sectors[k][1], out[2] = sectors[k][2];
}

}  // namespace

void FlightPalette_Build16BppRange(const uint8_t* palette, uint16_t* out, int32_t first, int32_t count) {
  if (!palette || !out) return;
  for (int32_t i = first; i < first + count; ++i) {
    const int32_t r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
    if (g_flightBrightnessScaleQ8 == 256) {
      out[i] = Pack(r, g, b);
      continue;
    }
    int32_t c[3];
    Brighten(r, g, b, g_flightBrightnessScaleQ8, c);
    out[i] = Pack(c[0], c[1], c[2]);
  }
}
