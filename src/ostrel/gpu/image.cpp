/*
 * Works on tightly packed RGBA8 pixels in plain CPU loops. Premultiplying rewrites its input in
 * place, while the scaling routines return a new malloc'd image and leave the source untouched.
 * The two reductions share a size check and a 2 x 2 block lookup and differ in how they average:
 * one treats the four channels alike, the other weights colour by alpha. Output sizes are written
 * just before a successful return, so a null result leaves the caller's variables as they were.
 */
#include "ostrel/gpu/image.h"

#include <cstdlib>
#include <cstring>

void Ostrel_ImagePremultiplyRgba8(uint8_t* pixels, size_t pixel_count) {
  if (!pixels) return;
  // Plain integer loop over independent pixels: the compiler vectorises it.
  for (size_t i = 0; i < pixel_count; ++i) {
    uint8_t* p = pixels + i * 4;
    uint32_t a = p[3];
    // Adding 127 before the division rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255
    // = 100. Alpha stays unchanged, so a second run over the same pixels would darken them again.
    p[0] = (uint8_t)((p[0] * a + 127) / 255);
    p[1] = (uint8_t)((p[1] * a + 127) / 255);
    p[2] = (uint8_t)((p[2] * a + 127) / 255);
  }
}

uint8_t* Ostrel_ImageUpscaleNearestRgba8(const uint8_t* pixels, int32_t width, int32_t height, int32_t factor,
                                         int32_t* width_out, int32_t* height_out) {
  if (!pixels || !width_out || !height_out || width < 1 || height < 1 || factor < 1) return nullptr;
  // Dividing instead of multiplying keeps the test itself from overflowing: with factor 4, a
  // larger side above 536870911 is refused.
  if (INT32_MAX / factor < (width > height ? width : height)) return nullptr;
  int32_t out_w = width * factor, out_h = height * factor;
  uint8_t* out = (uint8_t*)std::malloc((size_t)out_w * (size_t)out_h * 4);
  if (!out) return nullptr;
  for (int32_t y = 0; y < out_h; ++y) {
    // Integer division repeats each source row factor times: with factor 3, output rows 3 to 5
    // read source row 1.
    const uint8_t* src = pixels + (size_t)(y / factor) * (size_t)width * 4;
    uint8_t* dst = out + (size_t)y * (size_t)out_w * 4;
    for (int32_t x = 0; x < out_w; ++x) std::memcpy(dst + (size_t)x * 4, src + (size_t)(x / factor) * 4, 4);
  }
  *width_out = out_w;
  *height_out = out_h;
  return out;
}

// Halves each side rounding down, but never below 1: 5 x 1 becomes 2 x 1. Block then reads columns
// 0 to 3, so the last column of an odd width does not contribute.
static int ReducedSize(const uint8_t* pixels, int32_t width, int32_t height, int32_t* width_out, int32_t* height_out,
                       int32_t* out_w, int32_t* out_h) {
  if (!pixels || !width_out || !height_out || width < 1 || height < 1) return 0;
  *out_w = width == 1 ? 1 : width / 2;
  *out_h = height == 1 ? 1 : height / 2;
  return 1;
}

// The four source pixels of output (x, y); a dimension of 1 repeats its one column or row.
static void Block(const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, const uint8_t* s[4]) {
  int32_t x0 = width == 1 ? 0 : 2 * x, x1 = width == 1 ? 0 : 2 * x + 1;
  int32_t y0 = height == 1 ? 0 : 2 * y, y1 = height == 1 ? 0 : 2 * y + 1;
  s[0] = pixels + ((size_t)y0 * (size_t)width + (size_t)x0) * 4;
  s[1] = pixels + ((size_t)y0 * (size_t)width + (size_t)x1) * 4;
  s[2] = pixels + ((size_t)y1 * (size_t)width + (size_t)x0) * 4;
  s[3] = pixels + ((size_t)y1 * (size_t)width + (size_t)x1) * 4;
}

uint8_t* Ostrel_ImageDownsampleRgba8(const uint8_t* pixels, int32_t width, int32_t height, int32_t* width_out,
                                     int32_t* height_out) {
  int32_t out_w, out_h;
  if (!ReducedSize(pixels, width, height, width_out, height_out, &out_w, &out_h)) return nullptr;
  uint8_t* out = (uint8_t*)std::malloc((size_t)out_w * (size_t)out_h * 4);
  if (!out) return nullptr;
  for (int32_t y = 0; y < out_h; ++y)
    for (int32_t x = 0; x < out_w; ++x) {
      const uint8_t* s[4];
      Block(pixels, width, height, x, y, s);
      uint8_t* d = out + ((size_t)y * (size_t)out_w + (size_t)x) * 4;
      // Adding 2 rounds the average to nearest: 1 + 2 + 2 + 2 gives 9 >> 2 = 2.
      for (int c = 0; c < 4; ++c) d[c] = (uint8_t)((s[0][c] + s[1][c] + s[2][c] + s[3][c] + 2) >> 2);
    }
  *width_out = out_w;
  *height_out = out_h;
  return out;
}

uint8_t* Ostrel_ImageDownsampleStraightAlphaRgba8(const uint8_t* pixels, int32_t width, int32_t height,
                                                  int32_t* width_out, int32_t* height_out) {
  int32_t out_w, out_h;
  if (!ReducedSize(pixels, width, height, width_out, height_out, &out_w, &out_h)) return nullptr;
  uint8_t* out = (uint8_t*)std::malloc((size_t)out_w * (size_t)out_h * 4);
  if (!out) return nullptr;
  // The distinct pixels of a block: 4, 2 when one dimension is 1, 1 for a single pixel.
  const int n = (width == 1 ? 1 : 2) * (height == 1 ? 1 : 2);
  for (int32_t y = 0; y < out_h; ++y)
    for (int32_t x = 0; x < out_w; ++x) {
      const uint8_t* s[4];
      Block(pixels, width, height, x, y, s);
      const uint8_t* distinct[4];
      int count = 0;
      // Block repeats an address when a side is 1; comparing addresses, not colours, leaves each
      // source pixel counted once.
      for (int i = 0; i < 4 && count < n; ++i) {
        bool seen = false;
        for (int j = 0; j < count; ++j) seen = seen || distinct[j] == s[i];
        if (!seen) distinct[count++] = s[i];
      }
      uint32_t alpha = 0, sum[3] = {0, 0, 0};
      for (int i = 0; i < count; ++i) {
        uint32_t a = distinct[i][3];
        alpha += a;
        for (int c = 0; c < 3; ++c) sum[c] += distinct[i][c] * a;
      }
      uint8_t* d = out + ((size_t)y * (size_t)out_w + (size_t)x) * 4;
      // Fully transparent blocks have no weight to divide by, so they become all zeros.
      if (alpha == 0) {
        std::memset(d, 0, 4);
        continue;
      }
      // Transparent pixels add no colour: one opaque red pixel among three clear ones keeps red at
      // 255, while alpha becomes (255 + 2) / 4 = 64.
      for (int c = 0; c < 3; ++c) d[c] = (uint8_t)((sum[c] + alpha / 2) / alpha);
      d[3] = (uint8_t)((alpha + (uint32_t)count / 2) / (uint32_t)count);
    }
  *width_out = out_w;
  *height_out = out_h;
  return out;
}
