/*
 * Smooths dithered artwork by averaging each opaque pixel with its opaque neighbours, using
 * weights that depend on the pair of palette colours. PairWeight derives a weight from the palette
 * alone, so each pair is worked out once and kept in a count x count table for the rest of the
 * call. Input is validated in full before the first pixel is written.
 */
#include "remaster/assets/undither.h"

#include <cstdlib>

namespace {

// Marks a pair not yet computed; real weights run from 0 to 8.
constexpr uint8_t kUnknown = 255;

uint32_t Distance(const uint8_t* a, const uint32_t* b) {
  uint32_t d = 0;
  for (int c = 0; c < 3; ++c) {
    const int32_t delta = (int32_t)a[c] - (int32_t)b[c];
    d += (uint32_t)(delta * delta);
  }
  return d;
}

// How strongly a neighbour of colour n blends into a pixel of colour c.
uint8_t PairWeight(const uint8_t (*table)[4], uint32_t count, uint32_t c, uint32_t n) {
  if (c == n) return 7;
  // The midpoint rounds down, so the two colours may differ slightly in distance from it. Ordering
  // them gives the same weight whichever one is the centre.
  const uint32_t lo = c < n ? c : n, hi = c < n ? n : c;
  uint32_t mid[3];
  for (int k = 0; k < 3; ++k) mid[k] = ((uint32_t)table[lo][k] + table[hi][k]) / 2;
  const uint32_t f = Distance(table[lo], mid);
  uint32_t g = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < count; ++i) {
    if (i == lo || i == hi) continue;
    const uint32_t d = Distance(table[i], mid);
    if (d < g) g = d;
  }
  // f is at most 3 x 128^2, so 2f and 3g do not overflow a u64.
  const uint64_t f2 = 2ull * f, g3 = 3ull * g;
  // For greys 0 and 20 the midpoint is 10 and f is 300. A third colour at squared distance 600 or
  // more gives 8, from 300 gives 6, from 200 gives 1, and anything nearer gives 0.
  if (g >= f2) return 8;
  if (g >= f) return 6;
  if (g3 >= f2) return 1;
  return 0;
}

}  // namespace

bool KsUndither_Apply(const OstrelIndexedFrame* frame, const uint8_t (*table)[4], uint32_t count, uint8_t* rgba) {
  if (!frame || !table || !rgba || !frame->indices || !frame->mask || frame->width == 0 || frame->height == 0 ||
      count < 1 || count > 256)
    return false;
  const int32_t w = frame->width, h = frame->height;
  const size_t pixels = (size_t)w * (size_t)h;
  for (size_t i = 0; i < pixels; ++i)
    if (frame->mask[i] && frame->indices[i] >= count) return false;
  uint8_t* weights = (uint8_t*)std::malloc((size_t)count * count);
  if (!weights) return false;
  for (size_t i = 0; i < (size_t)count * count; ++i) weights[i] = kUnknown;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = (size_t)y * (size_t)w + (size_t)x;
      if (!frame->mask[at]) continue;
      const uint32_t c = frame->indices[at];
      // The pixel's own weight of 8 keeps the total above zero even when no neighbour counts.
      uint32_t sum[3] = {8u * table[c][0], 8u * table[c][1], 8u * table[c][2]};
      uint32_t total = 8;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          int32_t ny = y + dy, nx = x + dx;
          // Beyond the border the nearest edge pixel is repeated, which can be the centre pixel
          // itself.
          ny = ny < 0 ? 0 : ny >= h ? h - 1 : ny;
          nx = nx < 0 ? 0 : nx >= w ? w - 1 : nx;
          const size_t near = (size_t)ny * (size_t)w + (size_t)nx;
          // Transparent neighbours must be skipped before the table lookup, since their indices
          // were not checked against count.
          if (!frame->mask[near]) continue;
          const uint32_t n = frame->indices[near];
          uint8_t& weight = weights[(size_t)c * count + n];
          if (weight == kUnknown) {
            weight = PairWeight(table, count, c, n);
            weights[(size_t)n * count + c] = weight;
          }
          for (int k = 0; k < 3; ++k) sum[k] += weight * (uint32_t)table[n][k];
          total += weight;
        }
      }
      // The sums read indices and palette, never `rgba`, so pixels already filtered don't affect
      // later ones.
      for (int k = 0; k < 3; ++k) rgba[at * 4 + (size_t)k] = (uint8_t)(sum[k] / total);
    }
  }
  std::free(weights);
  return true;
}
