#include "ostrel/model/block_codec.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// --- Shared: bit packing, block gathering, the principal axis ---

struct BitWriter {
  uint8_t* bytes;
  uint32_t pos = 0;
  void Put(uint32_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, ++pos)
      if ((value >> i) & 1u) bytes[pos >> 3] |= (uint8_t)(1u << (pos & 7));
  }
};

struct BitReader {
  const uint8_t* bytes;
  uint32_t pos = 0;
  uint32_t Get(uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i, ++pos) value |= (uint32_t)((bytes[pos >> 3] >> (pos & 7)) & 1u) << i;
    return value;
  }
};

// Copies the 4 x 4 pixels at block (bx, by), each `pixelBytes` wide,
// repeating the last column and row past the image's edges.
void GatherBlock(const uint8_t* image, int32_t width, int32_t height, uint32_t pixelBytes,
                 uint32_t bx, uint32_t by, uint8_t* out) {
  for (uint32_t y = 0; y < 4; ++y) {
    int64_t sy = (int64_t)by * 4 + y;
    if (sy >= height) sy = height - 1;
    for (uint32_t x = 0; x < 4; ++x) {
      int64_t sx = (int64_t)bx * 4 + x;
      if (sx >= width) sx = width - 1;
      std::memcpy(out + (y * 4 + x) * pixelBytes,
                  image + ((uint64_t)sy * (uint64_t)width + (uint64_t)sx) * pixelBytes, pixelBytes);
    }
  }
}

// The image size when the arguments pass, else 0.
uint64_t CheckedImageSize(const void* out, uint64_t outSize, const void* pixels, int32_t width,
                          int32_t height) {
  if (!out || !pixels) return 0;
  uint64_t size = Ostrel_BlockCodecImageSize(width, height);
  if (size == 0 || outSize < size) return 0;
  return size;
}

// The unit principal axis of `count` points of `dims` channels (up to 4)
// about their mean, by power iteration; false when the points coincide.
bool PrincipalAxis(const float (*points)[4], uint32_t count, uint32_t dims, float mean[4],
                   float axis[4]) {
  for (uint32_t c = 0; c < 4; ++c) mean[c] = 0.0f, axis[c] = 0.0f;
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t c = 0; c < dims; ++c) mean[c] += points[i][c];
  for (uint32_t c = 0; c < dims; ++c) mean[c] /= (float)count;
  float cov[4][4] = {};
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t a = 0; a < dims; ++a)
      for (uint32_t b = 0; b < dims; ++b)
        cov[a][b] += (points[i][a] - mean[a]) * (points[i][b] - mean[b]);
  // Start from the channel of largest spread so the iteration never starts
  // orthogonal to the answer.
  uint32_t start = 0;
  for (uint32_t c = 1; c < dims; ++c)
    if (cov[c][c] > cov[start][start]) start = c;
  if (cov[start][start] <= 1e-12f) return false;
  float v[4] = {};
  for (uint32_t c = 0; c < dims; ++c) v[c] = cov[start][c];
  for (int iter = 0; iter < 8; ++iter) {
    float next[4] = {};
    float largest = 0.0f;
    for (uint32_t a = 0; a < dims; ++a) {
      for (uint32_t b = 0; b < dims; ++b) next[a] += cov[a][b] * v[b];
      largest = std::fmax(largest, std::fabs(next[a]));
    }
    if (largest <= 0.0f) return false;
    for (uint32_t c = 0; c < dims; ++c) v[c] = next[c] / largest;
  }
  float length = 0.0f;
  for (uint32_t c = 0; c < dims; ++c) length += v[c] * v[c];
  length = std::sqrt(length);
  if (length <= 0.0f) return false;
  for (uint32_t c = 0; c < dims; ++c) axis[c] = v[c] / length;
  return true;
}

// The ends of the points' extent along the axis through their mean.
void AxisExtent(const float (*points)[4], uint32_t count, uint32_t dims, const float mean[4],
                const float axis[4], float lo[4], float hi[4]) {
  float tmin = 0.0f, tmax = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    float t = 0.0f;
    for (uint32_t c = 0; c < dims; ++c) t += (points[i][c] - mean[c]) * axis[c];
    tmin = std::fmin(tmin, t);
    tmax = std::fmax(tmax, t);
  }
  for (uint32_t c = 0; c < 4; ++c) {
    lo[c] = mean[c] + tmin * axis[c];
    hi[c] = mean[c] + tmax * axis[c];
  }
}

// The least-squares endpoints for points whose interpolation weights
// (0..1) are fixed; false when the weights do not determine two endpoints.
bool LeastSquaresEndpoints(const float (*points)[4], const float* weights, uint32_t count,
                           uint32_t dims, float lo[4], float hi[4]) {
  float aa = 0.0f, ab = 0.0f, bb = 0.0f;
  float ax[4] = {}, bx[4] = {};
  for (uint32_t i = 0; i < count; ++i) {
    float b = weights[i], a = 1.0f - b;
    aa += a * a;
    ab += a * b;
    bb += b * b;
    for (uint32_t c = 0; c < dims; ++c) {
      ax[c] += a * points[i][c];
      bx[c] += b * points[i][c];
    }
  }
  float det = aa * bb - ab * ab;
  if (std::fabs(det) < 1e-6f) return false;
  for (uint32_t c = 0; c < dims; ++c) {
    lo[c] = (bb * ax[c] - ab * bx[c]) / det;
    hi[c] = (aa * bx[c] - ab * ax[c]) / det;
  }
  return true;
}

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The 4-bit index weights of BC7 and BC6H.
constexpr int32_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// --- BC7: the format ---

// Two-subset partitions: bit i set when pixel i belongs to subset 1.
constexpr uint16_t kBc7Partitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22};

// Three-subset partitions: the subset of each pixel.
constexpr uint8_t kBc7Partitions3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0}};

// The pixel whose index drops its top bit: subset 1 of two, subsets 1 and
// 2 of three (subset 0's is always pixel 0).
constexpr uint8_t kBc7Anchor2[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                     15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
                                     15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
                                     6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15};
constexpr uint8_t kBc7Anchor3Second[64] = {3,  3, 15, 15, 8,  3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,
                                           3,  3, 8,  15, 3,  3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,
                                           8,  15, 3, 5,  6,  10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,
                                           3,  15, 5, 5,  5,  8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3};
constexpr uint8_t kBc7Anchor3Third[64] = {15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
                                          15, 8,  15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
                                          15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
                                          15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

constexpr int32_t kWeights2[4] = {0, 21, 43, 64};
constexpr int32_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
const int32_t* Bc7Weights(int32_t bits) { return bits == 2 ? kWeights2 : (bits == 3 ? kWeights3 : kWeights4); }

enum Bc7PBits { kBc7NoPBit, kBc7SharedPBit, kBc7UniquePBit };

struct Bc7Mode {
  int32_t subsets, partitionBits, rotationBits, selectorBits;
  int32_t colourBits, alphaBits;      // stored bits, without the p-bit; alpha 0: always 255
  int32_t pbits;                      // Bc7PBits: none, one a subset, one an endpoint
  int32_t indexBits, alphaIndexBits;  // alpha 0: one index set for all four channels
};

constexpr Bc7Mode kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, kBc7UniquePBit, 3, 0}, {2, 6, 0, 0, 6, 0, kBc7SharedPBit, 3, 0},
    {3, 6, 0, 0, 5, 0, kBc7NoPBit, 2, 0},     {2, 6, 0, 0, 7, 0, kBc7UniquePBit, 2, 0},
    {1, 0, 2, 1, 5, 6, kBc7NoPBit, 2, 3},     {1, 0, 2, 0, 7, 8, kBc7NoPBit, 2, 2},
    {1, 0, 0, 0, 7, 7, kBc7UniquePBit, 4, 0}, {2, 6, 0, 0, 5, 5, kBc7UniquePBit, 2, 0}};

int32_t Bc7SubsetOf(int32_t subsets, int32_t partition, int32_t pixel) {
  if (subsets == 2) return (kBc7Partitions2[partition] >> pixel) & 1;
  if (subsets == 3) return kBc7Partitions3[partition][pixel];
  return 0;
}

bool Bc7IsAnchor(int32_t subsets, int32_t partition, int32_t pixel) {
  if (pixel == 0) return true;
  if (subsets == 2) return pixel == kBc7Anchor2[partition];
  if (subsets == 3) return pixel == kBc7Anchor3Second[partition] || pixel == kBc7Anchor3Third[partition];
  return false;
}

// The index bits of the colour channels and of alpha; mode 4's selection
// swaps its two sets.
void Bc7IndexBits(const Bc7Mode& m, int32_t selector, int32_t* colour, int32_t* alpha) {
  *colour = m.indexBits;
  *alpha = m.alphaIndexBits ? m.alphaIndexBits : m.indexBits;
  if (selector) {
    int32_t t = *colour;
    *colour = *alpha;
    *alpha = t;
  }
}

// A block taken apart. Endpoints are stored values without their p-bits;
// channel 3 is the alpha slot, which holds the rotated channel in modes 4
// and 5. Alpha indices are used only by modes 4 and 5.
struct Bc7Block {
  int32_t mode = 6, partition = 0, rotation = 0, selector = 0;
  int32_t e[3][2][4] = {};
  int32_t p[3][2] = {};
  uint8_t colourIndex[16] = {}, alphaIndex[16] = {};
};

// A stored endpoint value widened to 8 bits: its p-bit below it, then its
// top bits repeated into the low bits.
int32_t Bc7Widen(int32_t value, int32_t bits, bool hasP, int32_t pbit) {
  if (hasP) value = (value << 1) | pbit, ++bits;
  if (bits >= 8) return value;
  return (value << (8 - bits)) | (value >> (2 * bits - 8));
}

int32_t Bc7Interpolate(int32_t a, int32_t b, int32_t weight) { return ((64 - weight) * a + weight * b + 32) >> 6; }

void Bc7Decode(const Bc7Block& b, uint8_t out[64]) {
  const Bc7Mode& m = kBc7Modes[b.mode];
  int32_t colourBits, alphaBits;
  Bc7IndexBits(m, b.selector, &colourBits, &alphaBits);
  const bool hasP = m.pbits != kBc7NoPBit;
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t s = Bc7SubsetOf(m.subsets, b.partition, i);
    for (int32_t c = 0; c < 4; ++c) {
      int32_t value = 255;
      if (c < 3 || m.alphaBits) {
        const int32_t bits = c < 3 ? m.colourBits : m.alphaBits;
        const int32_t lo = Bc7Widen(b.e[s][0][c], bits, hasP, b.p[s][0]);
        const int32_t hi = Bc7Widen(b.e[s][1][c], bits, hasP, b.p[s][1]);
        const bool ownAlpha = c == 3 && m.alphaIndexBits;
        const int32_t weight = ownAlpha ? Bc7Weights(alphaBits)[b.alphaIndex[i]]
                                        : Bc7Weights(colourBits)[b.colourIndex[i]];
        value = Bc7Interpolate(lo, hi, weight);
      }
      out[i * 4 + c] = (uint8_t)value;
    }
    if (b.rotation) {
      uint8_t t = out[i * 4 + b.rotation - 1];
      out[i * 4 + b.rotation - 1] = out[i * 4 + 3];
      out[i * 4 + 3] = t;
    }
  }
}

void Bc7SwapEndpoints(Bc7Block* b, int32_t s, int32_t firstChannel, int32_t endChannel) {
  for (int32_t c = firstChannel; c < endChannel; ++c) {
    int32_t t = b->e[s][0][c];
    b->e[s][0][c] = b->e[s][1][c];
    b->e[s][1][c] = t;
  }
}

// Writes the block. An anchor pixel's index has no top bit: where it would
// be set, the subset's endpoints trade places and its indices flip.
void Bc7Pack(Bc7Block b, uint8_t out[16]) {
  const Bc7Mode& m = kBc7Modes[b.mode];
  int32_t colourBits, alphaBits;
  Bc7IndexBits(m, b.selector, &colourBits, &alphaBits);
  const int32_t colourTop = (1 << colourBits) - 1, alphaTop = (1 << alphaBits) - 1;
  for (int32_t s = 0; s < m.subsets; ++s) {
    int32_t anchor = 0;
    for (int32_t i = 0; i < 16; ++i)
      if (Bc7SubsetOf(m.subsets, b.partition, i) == s && Bc7IsAnchor(m.subsets, b.partition, i)) anchor = i;
    if (!(b.colourIndex[anchor] >> (colourBits - 1))) continue;
    Bc7SwapEndpoints(&b, s, 0, m.alphaIndexBits ? 3 : 4);
    int32_t t = b.p[s][0];
    b.p[s][0] = b.p[s][1];
    b.p[s][1] = t;
    for (int32_t i = 0; i < 16; ++i)
      if (Bc7SubsetOf(m.subsets, b.partition, i) == s) b.colourIndex[i] = (uint8_t)(colourTop - b.colourIndex[i]);
  }
  if (m.alphaIndexBits && (b.alphaIndex[0] >> (alphaBits - 1))) {
    Bc7SwapEndpoints(&b, 0, 3, 4);
    for (int32_t i = 0; i < 16; ++i) b.alphaIndex[i] = (uint8_t)(alphaTop - b.alphaIndex[i]);
  }
  std::memset(out, 0, 16);
  BitWriter w{out};
  w.Put(1u << b.mode, (uint32_t)b.mode + 1);
  w.Put((uint32_t)b.partition, (uint32_t)m.partitionBits);
  w.Put((uint32_t)b.rotation, (uint32_t)m.rotationBits);
  w.Put((uint32_t)b.selector, (uint32_t)m.selectorBits);
  for (int32_t c = 0; c < 4; ++c) {
    const int32_t bits = c < 3 ? m.colourBits : m.alphaBits;
    for (int32_t s = 0; s < m.subsets; ++s)
      for (int32_t end = 0; end < 2; ++end) w.Put((uint32_t)b.e[s][end][c], (uint32_t)bits);
  }
  for (int32_t s = 0; s < m.subsets; ++s) {
    if (m.pbits == kBc7UniquePBit) w.Put((uint32_t)b.p[s][0], 1), w.Put((uint32_t)b.p[s][1], 1);
    if (m.pbits == kBc7SharedPBit) w.Put((uint32_t)b.p[s][0], 1);
  }
  // Modes 4 and 5 store the set of mode 4's shorter indices first.
  const uint8_t* first = b.selector ? b.alphaIndex : b.colourIndex;
  const uint8_t* second = b.selector ? b.colourIndex : b.alphaIndex;
  for (int32_t i = 0; i < 16; ++i)
    w.Put(first[i], (uint32_t)(m.indexBits - Bc7IsAnchor(m.subsets, b.partition, i)));
  if (m.alphaIndexBits)
    for (int32_t i = 0; i < 16; ++i) w.Put(second[i], (uint32_t)(m.alphaIndexBits - (i == 0)));
}

// Reads a block; false for the reserved mode (no mode bit in the first byte).
bool Bc7Unpack(const uint8_t in[16], Bc7Block* b) {
  if (in[0] == 0) return false;
  *b = Bc7Block{};
  BitReader r{in};
  b->mode = 0;
  while (!r.Get(1)) ++b->mode;
  const Bc7Mode& m = kBc7Modes[b->mode];
  b->partition = (int32_t)r.Get((uint32_t)m.partitionBits);
  b->rotation = (int32_t)r.Get((uint32_t)m.rotationBits);
  b->selector = (int32_t)r.Get((uint32_t)m.selectorBits);
  for (int32_t c = 0; c < 4; ++c) {
    const int32_t bits = c < 3 ? m.colourBits : m.alphaBits;
    for (int32_t s = 0; s < m.subsets; ++s)
      for (int32_t end = 0; end < 2; ++end) b->e[s][end][c] = (int32_t)r.Get((uint32_t)bits);
  }
  for (int32_t s = 0; s < m.subsets; ++s) {
    if (m.pbits == kBc7UniquePBit) b->p[s][0] = (int32_t)r.Get(1), b->p[s][1] = (int32_t)r.Get(1);
    if (m.pbits == kBc7SharedPBit) b->p[s][0] = b->p[s][1] = (int32_t)r.Get(1);
  }
  uint8_t* first = b->selector ? b->alphaIndex : b->colourIndex;
  uint8_t* second = b->selector ? b->colourIndex : b->alphaIndex;
  for (int32_t i = 0; i < 16; ++i)
    first[i] = (uint8_t)r.Get((uint32_t)(m.indexBits - Bc7IsAnchor(m.subsets, b->partition, i)));
  if (m.alphaIndexBits)
    for (int32_t i = 0; i < 16; ++i) second[i] = (uint8_t)r.Get((uint32_t)(m.alphaIndexBits - (i == 0)));
  return true;
}

// --- BC7: the encoder ---

// How hard one subset's endpoints are searched: least-squares passes
// (each kept only while it lowers the error), then, for a reference
// encoder, a descent over neighbouring stored values and p-bits.
struct Bc7Search {
  int32_t passes;
  bool descend;
};

// What one subset fit covers: channels [first, end), each stored with
// bits[c] bits, the mode's p-bits and one index set.
struct Bc7Shape {
  int32_t first, end;
  int32_t bits[4];
  int32_t pbits;
  int32_t indexBits;
  bool exact;  // every palette level tried for every pixel
};

struct Bc7Fit {
  int32_t e[2][4];
  int32_t p[2];
  uint8_t index[16];  // by position in the member list
  uint64_t error;
};

// The subset's pixels: `count` members, their values in `px`.
struct Bc7Members {
  const uint8_t (*px)[4];
  uint8_t at[16];
  int32_t count;
};

// The level of each weight 0-64 nearest it, for 2-, 3- and 4-bit indices.
struct Bc7NearestLevels {
  uint8_t level[3][65];
  Bc7NearestLevels() {
    for (int32_t bits = 2; bits <= 4; ++bits)
      for (int32_t w = 0; w <= 64; ++w) {
        int32_t best = 0;
        for (int32_t k = 1; k < (1 << bits); ++k)
          if (std::abs(Bc7Weights(bits)[k] - w) < std::abs(Bc7Weights(bits)[best] - w)) best = k;
        level[bits - 2][w] = (uint8_t)best;
      }
  }
};
const Bc7NearestLevels g_bc7NearestLevels;

// Nearest palette level for every member; the summed squared error. The
// exact search tries every level; otherwise the projection onto the
// palette's line picks a level and only its neighbours are checked too,
// since rounding bends the line slightly.
uint64_t Bc7Assign(const Bc7Shape& shape, Bc7Fit* f, const Bc7Members& m) {
  const bool hasP = shape.pbits != kBc7NoPBit;
  const int32_t levels = 1 << shape.indexBits;
  const int32_t* weights = Bc7Weights(shape.indexBits);
  int32_t palette[16][4] = {};
  int32_t dir[4] = {}, length = 0;
  for (int32_t c = shape.first; c < shape.end; ++c) {
    const int32_t lo = Bc7Widen(f->e[0][c], shape.bits[c], hasP, f->p[0]);
    const int32_t hi = Bc7Widen(f->e[1][c], shape.bits[c], hasP, f->p[1]);
    for (int32_t k = 0; k < levels; ++k) palette[k][c] = Bc7Interpolate(lo, hi, weights[k]);
    dir[c] = hi - lo;
    length += dir[c] * dir[c];
  }
  const uint8_t* nearest = g_bc7NearestLevels.level[shape.indexBits - 2];
  uint64_t total = 0;
  for (int32_t i = 0; i < m.count; ++i) {
    const uint8_t* px = m.px[m.at[i]];
    int32_t from = 0, to = levels - 1;
    if (!shape.exact) {
      int32_t guess = 0;
      if (length > 0) {
        int32_t dot = 0;
        for (int32_t c = shape.first; c < shape.end; ++c) dot += (px[c] - palette[0][c]) * dir[c];
        guess = nearest[ClampInt((dot * 64 + length / 2) / length, 0, 64)];
      }
      from = guess > 0 ? guess - 1 : 0;
      to = guess < levels - 1 ? guess + 1 : levels - 1;
    }
    uint32_t best = UINT32_MAX;
    for (int32_t k = from; k <= to; ++k) {
      uint32_t err = 0;
      for (int32_t c = shape.first; c < shape.end; ++c) {
        const int32_t d = palette[k][c] - px[c];
        err += (uint32_t)(d * d);
      }
      if (err < best) best = err, f->index[i] = (uint8_t)k;
    }
    total += best;
  }
  return f->error = total;
}

// The stored value (bits wide, with p-bit `p` when the mode has them)
// whose widened value lies nearest each 8-bit value.
struct Bc7QuantiseTable {
  uint8_t q[5][3][256];  // bits 4-8; no p-bit, p-bit 0, p-bit 1
  Bc7QuantiseTable() {
    for (int32_t bits = 4; bits <= 8; ++bits)
      for (int32_t kind = 0; kind < 3; ++kind)
        for (int32_t v = 0; v < 256; ++v) {
          int32_t best = 0;
          for (int32_t t = 1; t < (1 << bits); ++t)
            if (std::abs(Bc7Widen(t, bits, kind > 0, kind - 1) - v) < std::abs(Bc7Widen(best, bits, kind > 0, kind - 1) - v))
              best = t;
          q[bits - 4][kind][v] = (uint8_t)best;
        }
  }
};
const Bc7QuantiseTable g_bc7Quantise;

int32_t Bc7Quantise(float v, int32_t bits, bool hasP, int32_t p) {
  return g_bc7Quantise.q[bits - 4][hasP ? 1 + p : 0][ClampInt((int32_t)std::lround(v), 0, 255)];
}

// The squared distance of an endpoint's channels from their widened
// stored values with p-bit `p`.
float Bc7QuantiseLoss(const Bc7Shape& shape, const float v[4], int32_t p) {
  float loss = 0.0f;
  for (int32_t c = shape.first; c < shape.end; ++c) {
    const float d = (float)Bc7Widen(Bc7Quantise(v[c], shape.bits[c], true, p), shape.bits[c], true, p) - v[c];
    loss += d * d;
  }
  return loss;
}

// Quantises float endpoints and keeps them in `best` when they beat
// `best->error`. Every p-bit choice is tried when `everyPBit` is set;
// otherwise each endpoint takes the p-bit that stores it most closely.
void Bc7QuantiseBest(const Bc7Shape& shape, const float lo[4], const float hi[4], const Bc7Members& m,
                     bool everyPBit, Bc7Fit* best) {
  const bool hasP = shape.pbits != kBc7NoPBit;
  int32_t choices = shape.pbits == kBc7UniquePBit ? 4 : (shape.pbits == kBc7SharedPBit ? 2 : 1), only = -1;
  if (hasP && !everyPBit) {
    const float lo0 = Bc7QuantiseLoss(shape, lo, 0), lo1 = Bc7QuantiseLoss(shape, lo, 1);
    const float hi0 = Bc7QuantiseLoss(shape, hi, 0), hi1 = Bc7QuantiseLoss(shape, hi, 1);
    only = shape.pbits == kBc7SharedPBit ? (lo1 + hi1 < lo0 + hi0) : (lo1 < lo0) | (hi1 < hi0) << 1;
  }
  for (int32_t choice = 0; choice < choices; ++choice) {
    if (only >= 0 && choice != only) continue;
    Bc7Fit f;
    f.p[0] = choice & 1;
    f.p[1] = shape.pbits == kBc7SharedPBit ? f.p[0] : choice >> 1;
    for (int32_t c = shape.first; c < shape.end; ++c) {
      f.e[0][c] = Bc7Quantise(lo[c], shape.bits[c], hasP, f.p[0]);
      f.e[1][c] = Bc7Quantise(hi[c], shape.bits[c], hasP, f.p[1]);
    }
    if (Bc7Assign(shape, &f, m) < best->error) *best = f;
  }
}

// Moves single stored values and p-bits by one while the error falls.
void Bc7Descend(const Bc7Shape& shape, const Bc7Members& m, Bc7Fit* best) {
  for (int32_t round = 0; round < 64 && best->error; ++round) {
    bool improved = false;
    for (int32_t end = 0; end < 2; ++end)
      for (int32_t c = shape.first; c < shape.end; ++c)
        for (int32_t move : {-1, 1}) {
          Bc7Fit t = *best;
          t.e[end][c] = ClampInt(t.e[end][c] + move, 0, (1 << shape.bits[c]) - 1);
          if (t.e[end][c] != best->e[end][c] && Bc7Assign(shape, &t, m) < best->error) *best = t, improved = true;
        }
    if (shape.pbits != kBc7NoPBit)
      for (int32_t end = 0; end < 2; ++end) {
        Bc7Fit t = *best;
        t.p[end] ^= 1;
        if (shape.pbits == kBc7SharedPBit) t.p[1 - end] = t.p[end];
        if (Bc7Assign(shape, &t, m) < best->error) *best = t, improved = true;
      }
    if (!improved) break;
  }
}

// Fits one subset: the ends of its principal axis, then least squares on
// the indices found, then (when asked) the descent.
void Bc7FitSubset(const Bc7Shape& shape, const Bc7Members& m, Bc7Search search, Bc7Fit* best) {
  float points[16][4] = {};
  const int32_t dims = shape.end - shape.first;
  for (int32_t i = 0; i < m.count; ++i)
    for (int32_t c = 0; c < dims; ++c) points[i][c] = m.px[m.at[i]][shape.first + c];
  float mean[4], axis[4], lo[4] = {}, hi[4] = {}, flo[4], fhi[4];
  if (PrincipalAxis(points, (uint32_t)m.count, (uint32_t)dims, mean, axis)) {
    AxisExtent(points, (uint32_t)m.count, (uint32_t)dims, mean, axis, flo, fhi);
  } else {
    for (int32_t c = 0; c < 4; ++c) flo[c] = fhi[c] = mean[c];
  }
  for (int32_t c = 0; c < dims; ++c) lo[shape.first + c] = flo[c], hi[shape.first + c] = fhi[c];
  best->error = UINT64_MAX;
  Bc7QuantiseBest(shape, lo, hi, m, true, best);
  for (int32_t pass = 0; pass < search.passes && best->error; ++pass) {
    float weights[16];
    for (int32_t i = 0; i < m.count; ++i) weights[i] = (float)Bc7Weights(shape.indexBits)[best->index[i]] / 64.0f;
    if (!LeastSquaresEndpoints(points, weights, (uint32_t)m.count, (uint32_t)dims, flo, fhi)) break;
    for (int32_t c = 0; c < dims; ++c) lo[shape.first + c] = flo[c], hi[shape.first + c] = fhi[c];
    const uint64_t before = best->error;
    Bc7QuantiseBest(shape, lo, hi, m, search.descend, best);
    if (best->error >= before) break;
  }
  if (search.descend) Bc7Descend(shape, m, best);
}

// Encodes a block in one layout (mode, partition, rotation, index
// selection) and returns its summed squared error over the four channels.
uint64_t Bc7EncodeLayout(const uint8_t pixels[64], int32_t mode, int32_t partition, int32_t rotation,
                         int32_t selector, Bc7Search search, Bc7Block* out) {
  const Bc7Mode& m = kBc7Modes[mode];
  uint8_t px[16][4];
  std::memcpy(px, pixels, 64);
  if (rotation)
    for (int32_t i = 0; i < 16; ++i) {
      uint8_t t = px[i][rotation - 1];
      px[i][rotation - 1] = px[i][3];
      px[i][3] = t;
    }
  *out = Bc7Block{};
  out->mode = mode, out->partition = partition, out->rotation = rotation, out->selector = selector;
  int32_t colourBits, alphaBits;
  Bc7IndexBits(m, selector, &colourBits, &alphaBits);
  uint64_t total = 0;
  for (int32_t s = 0; s < m.subsets; ++s) {
    Bc7Members members{px, {}, 0};
    for (int32_t i = 0; i < 16; ++i)
      if (Bc7SubsetOf(m.subsets, partition, i) == s) members.at[members.count++] = (uint8_t)i;
    const bool oneIndexSet = m.alphaIndexBits == 0;
    const bool withAlpha = oneIndexSet && m.alphaBits;
    Bc7Shape shape{0, withAlpha ? 4 : 3, {m.colourBits, m.colourBits, m.colourBits, m.alphaBits}, m.pbits, colourBits,
                   search.descend};
    Bc7Fit fit;
    Bc7FitSubset(shape, members, search, &fit);
    total += fit.error;
    for (int32_t end = 0; end < 2; ++end) {
      for (int32_t c = 0; c < shape.end; ++c) out->e[s][end][c] = fit.e[end][c];
      out->p[s][end] = fit.p[end];
    }
    for (int32_t i = 0; i < members.count; ++i) out->colourIndex[members.at[i]] = fit.index[i];
    if (!m.alphaBits) {
      // Modes without alpha decode it as 255.
      for (int32_t i = 0; i < members.count; ++i) total += (uint64_t)((255 - px[members.at[i]][3]) * (255 - px[members.at[i]][3]));
    } else if (!oneIndexSet) {
      Bc7Shape alpha{3, 4, {0, 0, 0, m.alphaBits}, kBc7NoPBit, alphaBits, search.descend};
      Bc7FitSubset(alpha, members, search, &fit);
      total += fit.error;
      out->e[s][0][3] = fit.e[0][3];
      out->e[s][1][3] = fit.e[1][3];
      for (int32_t i = 0; i < members.count; ++i) out->alphaIndex[members.at[i]] = fit.index[i];
    }
  }
  return total;
}

// How far each partition's pixels lie from one line a subset, summed: the
// error its subsets' endpoints could reach with indices of every level.
// `channels` is 3 for opaque blocks, 4 when alpha varies.
float Bc7PartitionEstimate(const uint8_t pixels[64], int32_t subsets, int32_t partition, int32_t channels) {
  float sum[3][4] = {}, cross[3][4][4] = {};
  int32_t count[3] = {};
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t s = Bc7SubsetOf(subsets, partition, i);
    ++count[s];
    for (int32_t a = 0; a < channels; ++a) {
      sum[s][a] += pixels[i * 4 + a];
      for (int32_t b = a; b < channels; ++b) cross[s][a][b] += (float)(pixels[i * 4 + a] * pixels[i * 4 + b]);
    }
  }
  float total = 0.0f;
  for (int32_t s = 0; s < subsets; ++s) {
    if (count[s] < 2) continue;
    float cov[4][4], trace = 0.0f;
    for (int32_t a = 0; a < channels; ++a)
      for (int32_t b = a; b < channels; ++b)
        cov[a][b] = cov[b][a] = cross[s][a][b] - sum[s][a] * sum[s][b] / (float)count[s];
    uint32_t start = 0;
    for (int32_t c = 0; c < channels; ++c) {
      trace += cov[c][c];
      if (cov[c][c] > cov[start][start]) start = (uint32_t)c;
    }
    // The largest eigenvalue by a few steps of power iteration.
    float v[4] = {};
    for (int32_t c = 0; c < channels; ++c) v[c] = cov[start][c];
    float lambda = 0.0f;
    for (int32_t iter = 0; iter < 4; ++iter) {
      float next[4] = {}, length = 0.0f;
      for (int32_t a = 0; a < channels; ++a) {
        for (int32_t b = 0; b < channels; ++b) next[a] += cov[a][b] * v[b];
        length += next[a] * next[a];
      }
      if (length <= 0.0f) break;
      float vv = 0.0f, vn = 0.0f;
      for (int32_t c = 0; c < channels; ++c) vv += v[c] * v[c], vn += v[c] * next[c];
      lambda = vv > 0.0f ? vn / vv : 0.0f;
      length = std::sqrt(length);
      for (int32_t c = 0; c < channels; ++c) v[c] = next[c] / length;
    }
    // Plus a little of the spread along the line, which the indices'
    // levels quantise: of partitions that each leave on one line, the one
    // whose subsets are tightest wins (two-colour blocks leave every
    // partition on lines, but only the one that parts the colours flat).
    total += std::fmax(trace - lambda, 0.0f) + lambda / 16.0f;
  }
  return total;
}

// The `want` partitions of [0, count) with the lowest estimates, best first.
int32_t Bc7BestPartitions(const uint8_t pixels[64], int32_t subsets, int32_t count, int32_t channels,
                          int32_t want, int32_t out[8]) {
  float kept[8];
  int32_t n = 0;
  for (int32_t p = 0; p < count; ++p) {
    const float e = Bc7PartitionEstimate(pixels, subsets, p, channels);
    if (n == want && e >= kept[n - 1]) continue;
    int32_t at = n < want ? n++ : n - 1;
    while (at > 0 && kept[at - 1] > e) kept[at] = kept[at - 1], out[at] = out[at - 1], --at;
    kept[at] = e, out[at] = p;
  }
  return n;
}

// What a quality type searches.
struct Bc7Plan {
  Bc7Search search;
  uint64_t enough;  // a mode-6 error at or below this ends the search
  int32_t twoSubsetPartitions, threeSubsetPartitions;
  bool rotations;   // modes 4 and 5 with every rotation, also for opaque blocks
};

Bc7Plan Bc7PlanOf(int32_t type) {
  switch (type) {
    case 0: return {{0, false}, 16 * 3 * 16, 2, 2, false};
    case 2: return {{4, false}, 16 * 3 * 2, 6, 6, true};
    case 1: return {{2, false}, 16 * 3 * 4, 3, 3, false};
    default: return {{1, false}, 16 * 3 * 8, 2, 2, false};
  }
}

// Whether the block holds at most `most` distinct pixel values.
bool Bc7FewColours(const uint8_t pixels[64], int32_t most) {
  uint32_t seen[16];
  int32_t count = 0;
  for (int32_t i = 0; i < 16; ++i) {
    uint32_t v;
    std::memcpy(&v, pixels + i * 4, 4);
    int32_t k = 0;
    while (k < count && seen[k] != v) ++k;
    if (k == count) {
      if (count == most) return false;
      seen[count++] = v;
    }
  }
  return true;
}

uint64_t Bc7EncodeBest(const uint8_t pixels[64], int32_t type, Bc7Block* best) {
  const Bc7Plan plan = Bc7PlanOf(type);
  // A block of a few flat colours (cartoon-like art, cells of colour) can
  // usually be held exactly, in a partition that parts its colours and
  // often only with endpoints that straddle them, which the fit from their
  // extent does not find: such a block tries the partitions even when mode
  // 6 holds it closely, each with the descent. Photographic art, where such
  // blocks are rare, never pays for it.
  const bool fewColours = Bc7FewColours(pixels, 4);
  const Bc7Search search{plan.search.passes, fewColours};
  uint64_t bestError = Bc7EncodeLayout(pixels, 6, 0, 0, 0, search, best);
  if (bestError == 0 || (bestError <= plan.enough && !fewColours)) return bestError;
  Bc7Block trial;
  auto consider = [&](int32_t mode, int32_t partition, int32_t rotation, int32_t selector) {
    const uint64_t error = Bc7EncodeLayout(pixels, mode, partition, rotation, selector, search, &trial);
    if (error < bestError) bestError = error, *best = trial;
  };
  bool alphaVaries = false, opaque = true;
  for (int32_t i = 0; i < 16; ++i) {
    alphaVaries |= pixels[i * 4 + 3] != pixels[3];
    opaque &= pixels[i * 4 + 3] == 255;
  }
  const int32_t channels = alphaVaries ? 4 : 3;
  int32_t partitions[8];
  const int32_t two = Bc7BestPartitions(pixels, 2, 64, channels, plan.twoSubsetPartitions, partitions);
  for (int32_t i = 0; i < two; ++i) {
    if (opaque) consider(1, partitions[i], 0, 0), consider(3, partitions[i], 0, 0);
    else consider(7, partitions[i], 0, 0);
  }
  if (opaque) {
    const int32_t three = Bc7BestPartitions(pixels, 3, 64, 3, plan.threeSubsetPartitions, partitions);
    for (int32_t i = 0; i < three; ++i) consider(2, partitions[i], 0, 0);
    const int32_t threeOf16 = Bc7BestPartitions(pixels, 3, 16, 3, plan.threeSubsetPartitions, partitions);
    for (int32_t i = 0; i < threeOf16; ++i) consider(0, partitions[i], 0, 0);
  }
  if (!opaque || plan.rotations)
    for (int32_t rotation = 0; rotation < 4; ++rotation) {
      consider(5, 0, rotation, 0);
      consider(4, 0, rotation, 0);
      consider(4, 0, rotation, 1);
    }
  return bestError;
}

std::once_flag g_bc7Once;
std::once_flag g_bc6hOnce;

// --- BC5: one BC4 channel ---

// Palette of a BC4 endpoint pair: eight levels when a > b, else six
// levels with 0 and 255.
void Bc4Palette(int32_t a, int32_t b, int32_t palette[8]) {
  palette[0] = a;
  palette[1] = b;
  if (a > b) {
    for (int k = 1; k < 7; ++k) palette[k + 1] = ((7 - k) * a + k * b + 3) / 7;
  } else {
    for (int k = 1; k < 5; ++k) palette[k + 1] = ((5 - k) * a + k * b + 2) / 5;
    palette[6] = 0;
    palette[7] = 255;
  }
}

uint32_t Bc4Assign(int32_t a, int32_t b, const uint8_t values[16], uint8_t indices[16]) {
  int32_t palette[8];
  Bc4Palette(a, b, palette);
  uint32_t total = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t best = UINT32_MAX;
    for (int k = 0; k < 8; ++k) {
      int32_t d = palette[k] - values[i];
      if ((uint32_t)(d * d) < best) best = (uint32_t)(d * d), indices[i] = (uint8_t)k;
    }
    total += best;
  }
  return total;
}

// Searches endpoint pairs around the channel's range in both palettes.
void Bc4Encode(const uint8_t values[16], uint8_t out[8]) {
  int32_t lo = 255, hi = 0, loInner = 255, hiInner = 0;
  for (int i = 0; i < 16; ++i) {
    lo = values[i] < lo ? values[i] : lo;
    hi = values[i] > hi ? values[i] : hi;
    if (values[i] != 0 && values[i] < loInner) loInner = values[i];
    if (values[i] != 255 && values[i] > hiInner) hiInner = values[i];
  }
  uint32_t bestError = UINT32_MAX;
  int32_t bestA = hi, bestB = lo;
  uint8_t best[16] = {}, indices[16];
  auto consider = [&](int32_t a, int32_t b) {
    uint32_t error = Bc4Assign(a, b, values, indices);
    if (error < bestError) {
      bestError = error, bestA = a, bestB = b;
      std::memcpy(best, indices, 16);
    }
  };
  constexpr int32_t kReach = 2;
  for (int32_t da = -kReach; da <= kReach && bestError; ++da)
    for (int32_t db = -kReach; db <= kReach && bestError; ++db) {
      int32_t a = ClampInt(hi + da, 0, 255), b = ClampInt(lo + db, 0, 255);
      if (a > b) consider(a, b);
      else consider(a, b), consider(b, a);  // a flat or near-flat channel
    }
  // The six-level palette spends two levels on 0 and 255 and spreads the
  // rest over the values between.
  if (loInner <= hiInner)
    for (int32_t da = -kReach; da <= kReach && bestError; ++da)
      for (int32_t db = -kReach; db <= kReach && bestError; ++db) {
        int32_t a = ClampInt(loInner + da, 0, 255), b = ClampInt(hiInner + db, 0, 255);
        if (a <= b) consider(a, b);
      }
  std::memset(out, 0, 8);
  out[0] = (uint8_t)bestA;
  out[1] = (uint8_t)bestB;
  BitWriter w{out + 2};
  for (int i = 0; i < 16; ++i) w.Put(best[i], 3);
}

void Bc4Decode(const uint8_t in[8], uint8_t* out, uint32_t stride) {
  int32_t palette[8];
  Bc4Palette(in[0], in[1], palette);
  BitReader r{in + 2};
  for (int i = 0; i < 16; ++i) out[i * stride] = (uint8_t)palette[r.Get(3)];
}

// --- BC6H mode 11 ---

// Half-float bits of a float, rounded to nearest; negatives and NaN give
// 0, anything past 65504 gives 65504 (0x7BFF).
uint16_t HalfBits(float f) {
  if (!(f > 0.0f)) return 0;
  if (f >= 65504.0f) return 0x7BFF;
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  int32_t exponent = (int32_t)((bits >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = bits & 0x7FFFFF;
  if (exponent <= 0) {  // subnormal half
    if (exponent < -10) return 0;
    mantissa |= 0x800000;
    uint32_t shift = (uint32_t)(14 - exponent);
    uint32_t half = mantissa >> shift;
    uint32_t rest = mantissa & ((1u << shift) - 1), midpoint = 1u << (shift - 1);
    if (rest > midpoint || (rest == midpoint && (half & 1))) ++half;
    return (uint16_t)half;
  }
  uint32_t half = ((uint32_t)exponent << 10) | (mantissa >> 13);
  uint32_t rest = mantissa & 0x1FFF;
  if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;
  return (uint16_t)(half > 0x7BFF ? 0x7BFF : half);
}

float HalfToFloat(uint16_t h) {
  uint32_t exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  if (exponent == 0) return std::ldexp((float)mantissa, -24);
  return std::ldexp((float)(mantissa | 0x400), (int)exponent - 25);
}

// An endpoint of `bits` bits widened to 16 bits as the decoder does.
int32_t Bc6hUnquantise(int32_t q, int32_t bits) {
  if (q == 0) return 0;
  if (q == (1 << bits) - 1) return 0xFFFF;
  return ((q << 16) + 0x8000) >> bits;
}

// The half bits of index k between two endpoints.
int32_t Bc6hLevel(int32_t a, int32_t b, int32_t k, int32_t bits) {
  int32_t v = ((64 - kWeights4[k]) * Bc6hUnquantise(a, bits) + kWeights4[k] * Bc6hUnquantise(b, bits) + 32) >> 6;
  return (v * 31) >> 6;
}

// Mode 11: two 10-bit endpoints. Mode 13: a 12-bit endpoint and the other
// as an 8-bit signed difference from it, for blocks of narrow range, where
// 10-bit endpoints (31 half-float steps apart) are too coarse.
constexpr uint32_t kBc6hMode11 = 0x03, kBc6hMode13 = 0x0B;

struct Bc6hEndpoints {
  int32_t q[2][3];
  int32_t bits;
};

// Nearest level for every pixel, error measured in half-float bits.
uint64_t Bc6hAssign(const Bc6hEndpoints& e, const int32_t halves[16][3], uint8_t indices[16]) {
  int32_t levels[16][3];
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) levels[k][c] = Bc6hLevel(e.q[0][c], e.q[1][c], k, e.bits);
  uint64_t total = 0;
  for (int i = 0; i < 16; ++i) {
    uint64_t best = UINT64_MAX;
    for (int k = 0; k < 16; ++k) {
      uint64_t err = 0;
      for (int c = 0; c < 3; ++c) {
        int64_t d = levels[k][c] - halves[i][c];
        err += (uint64_t)(d * d);
      }
      if (err < best) best = err, indices[i] = (uint8_t)k;
    }
    total += best;
  }
  return total;
}

// Mode 13 holds the second endpoint as a difference of -128..127.
bool Bc6hFits(const Bc6hEndpoints& e) {
  if (e.bits == 10) return true;
  for (int c = 0; c < 3; ++c)
    if (e.q[1][c] - e.q[0][c] < -128 || e.q[1][c] - e.q[0][c] > 127) return false;
  return true;
}

// Fits endpoints of `bits` bits to the block's extent along its axis (in
// half-float bits) and refines them by coordinate descent; UINT64_MAX when
// they do not fit the mode.
uint64_t Bc6hFit(const int32_t halves[16][3], const float lo[4], const float hi[4], int32_t bits,
                 Bc6hEndpoints* e, uint8_t indices[16]) {
  // An endpoint q decodes to about half bits (q + 0.5) x step with step
  // 31 x 2^(10 - bits): round the range outward so the levels can cover it.
  const float step = 31.0f * std::ldexp(1.0f, 10 - bits);
  const int32_t top = (1 << bits) - 1;
  e->bits = bits;
  for (int c = 0; c < 3; ++c) {
    float a = lo[c] / step - 0.5f, b = hi[c] / step - 0.5f;
    e->q[0][c] = ClampInt((int32_t)(a <= b ? std::floor(a) : std::ceil(a)), 0, top);
    e->q[1][c] = ClampInt((int32_t)(a <= b ? std::ceil(b) : std::floor(b)), 0, top);
  }
  if (!Bc6hFits(*e)) return UINT64_MAX;
  uint8_t trial[16];
  uint64_t error = Bc6hAssign(*e, halves, indices);
  for (int pass = 0; pass < 4 && error; ++pass) {
    bool improved = false;
    for (int end = 0; end < 2; ++end)
      for (int c = 0; c < 3; ++c)
        for (int32_t move : {-1, 1}) {
          Bc6hEndpoints t = *e;
          t.q[end][c] = ClampInt(t.q[end][c] + move, 0, top);
          if (!Bc6hFits(t)) continue;
          uint64_t te = Bc6hAssign(t, halves, trial);
          if (te < error) {
            *e = t, error = te, improved = true;
            std::memcpy(indices, trial, 16);
          }
        }
    if (!improved) break;
  }
  return error;
}

void Bc6hEncode(const float pixels[48], uint8_t out[16]) {
  int32_t halves[16][3];
  float points[16][4] = {};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) {
      halves[i][c] = HalfBits(pixels[i * 3 + c]);
      points[i][c] = (float)halves[i][c];
    }
  float mean[4], axis[4], lo[4], hi[4];
  if (PrincipalAxis(points, 16, 3, mean, axis)) {
    AxisExtent(points, 16, 3, mean, axis, lo, hi);
  } else {
    for (int c = 0; c < 4; ++c) lo[c] = hi[c] = mean[c];
  }
  Bc6hEndpoints e, fine;
  uint8_t indices[16], fineIndices[16];
  uint64_t error = Bc6hFit(halves, lo, hi, 10, &e, indices);
  if (error && Bc6hFit(halves, lo, hi, 12, &fine, fineIndices) < error) {
    e = fine;
    std::memcpy(indices, fineIndices, 16);
  }
  if (indices[0] & 8) {
    for (int c = 0; c < 3; ++c) {
      int32_t t = e.q[0][c];
      e.q[0][c] = e.q[1][c];
      e.q[1][c] = t;
    }
    for (int i = 0; i < 16; ++i) indices[i] = (uint8_t)(15 - indices[i]);
  }
  std::memset(out, 0, 16);
  BitWriter w{out};
  if (e.bits == 10) {
    w.Put(kBc6hMode11, 5);
    for (int end = 0; end < 2; ++end)
      for (int c = 0; c < 3; ++c) w.Put((uint32_t)e.q[end][c], 10);
  } else {
    w.Put(kBc6hMode13, 5);
    for (int c = 0; c < 3; ++c) w.Put((uint32_t)e.q[0][c] & 0x3FF, 10);
    for (int c = 0; c < 3; ++c) {
      w.Put((uint32_t)(e.q[1][c] - e.q[0][c]) & 0xFF, 8);
      w.Put((uint32_t)e.q[0][c] >> 11, 1);  // the top two bits, highest first
      w.Put((uint32_t)(e.q[0][c] >> 10) & 1, 1);
    }
  }
  w.Put(indices[0], 3);
  for (int i = 1; i < 16; ++i) w.Put(indices[i], 4);
}

// --- BC6H workers ---

int32_t SdlHardwareThreads() { return (int32_t)SDL_GetNumLogicalCPUCores(); }
void* SdlStart(int (*run)(void*), void* data) { return SDL_CreateThread(run, "bc6h", data); }
void SdlJoin(void* thread) { SDL_WaitThread((SDL_Thread*)thread, nullptr); }

OstrelBc6hWorkerHooks g_hooks = {SdlHardwareThreads, SdlStart, SdlJoin};

struct Bc6hJob {
  uint8_t* out;
  const float* pixels;
  int32_t width, height;
  uint32_t blocksPerRow, first, end;
};

int RunBc6hJob(void* data) {
  const Bc6hJob* job = (const Bc6hJob*)data;
  Ostrel_Bc6hCodecEncodeBlockRange(job->out, job->pixels, job->width, job->height, job->blocksPerRow,
                                   job->first, job->end);
  return 0;
}

constexpr uint32_t kBc6hMaxWorkers = 64;

}  // namespace

uint64_t Ostrel_BlockCodecImageSize(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  return (uint64_t)((width + 3) / 4) * (uint64_t)((height + 3) / 4) * kOstrelBlockBytes;
}

// --- BC7 ---

int Ostrel_Bc7CodecInit() {
  // Our encoder has no tables to build; the once-flag keeps the contract
  // that initialisation runs exactly once.
  std::call_once(g_bc7Once, [] {});
  return 0;
}

uint64_t Ostrel_Bc7CodecImageSize(int32_t width, int32_t height) {
  return Ostrel_BlockCodecImageSize(width, height);
}

uint64_t Ostrel_Bc7CodecEncodeBlock(uint8_t out[16], const uint8_t pixels[64], int32_t type) {
  Bc7Block block;
  const uint64_t error = Bc7EncodeBest(pixels, type, &block);
  Bc7Pack(block, out);
  return error;
}

uint64_t Ostrel_Bc7CodecEncodeBlockAs(uint8_t out[16], const uint8_t pixels[64], const OstrelBc7Layout* layout,
                                      int32_t search) {
  if (!layout || layout->mode < 0 || layout->mode > 7) return UINT64_MAX;
  const Bc7Mode& m = kBc7Modes[layout->mode];
  if (layout->partition < 0 || layout->partition >= (1 << m.partitionBits) || layout->rotation < 0 ||
      layout->rotation >= (1 << m.rotationBits) || layout->selector < 0 || layout->selector >= (1 << m.selectorBits))
    return UINT64_MAX;
  const Bc7Search strength = search == 1 ? Bc7Search{16, true} : Bc7PlanOf(0).search;
  Bc7Block block;
  const uint64_t error =
      Bc7EncodeLayout(pixels, layout->mode, layout->partition, layout->rotation, layout->selector, strength, &block);
  Bc7Pack(block, out);
  return error;
}

uint64_t Ostrel_Bc7CodecEncodeImage(uint8_t* out, uint64_t outSize, const uint8_t* pixels,
                                    int32_t width, int32_t height, int32_t type) {
  uint64_t size = CheckedImageSize(out, outSize, pixels, width, height);
  if (size == 0) return 0;
  Ostrel_Bc7CodecInit();
  uint32_t bw = (uint32_t)(width + 3) / 4, bh = (uint32_t)(height + 3) / 4;
  uint8_t block[64];
  for (uint32_t by = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx) {
      GatherBlock(pixels, width, height, 4, bx, by, block);
      Ostrel_Bc7CodecEncodeBlock(out + ((uint64_t)by * bw + bx) * 16, block, type);
    }
  return size;
}

int Ostrel_Bc7CodecDecodeBlock(const uint8_t block[16], uint8_t outPixels[64]) {
  Bc7Block b;
  if (!Bc7Unpack(block, &b)) {
    std::memset(outPixels, 0, 64);
    return 0;
  }
  Bc7Decode(b, outPixels);
  return 1;
}

int Ostrel_Bc7CodecBlockMode(const uint8_t block[16]) {
  for (int mode = 0; mode < 8; ++mode)
    if (block[0] & (1u << mode)) return mode;
  return -1;
}

// --- BC5 ---

void Ostrel_Bc5CodecEncodeBlockFromRgba(uint8_t out[16], const uint8_t pixels[64]) {
  uint8_t red[16], green[16];
  for (int i = 0; i < 16; ++i) red[i] = pixels[i * 4], green[i] = pixels[i * 4 + 1];
  Bc4Encode(red, out);
  Bc4Encode(green, out + 8);
}

uint64_t Ostrel_Bc5CodecImageSize(int32_t width, int32_t height) {
  return Ostrel_BlockCodecImageSize(width, height);
}

uint64_t Ostrel_Bc5CodecEncodeImageFromRgba(uint8_t* out, uint64_t outSize, const uint8_t* pixels,
                                            int32_t width, int32_t height) {
  uint64_t size = CheckedImageSize(out, outSize, pixels, width, height);
  if (size == 0) return 0;
  uint32_t bw = (uint32_t)(width + 3) / 4, bh = (uint32_t)(height + 3) / 4;
  uint8_t block[64];
  for (uint32_t by = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx) {
      GatherBlock(pixels, width, height, 4, bx, by, block);
      Ostrel_Bc5CodecEncodeBlockFromRgba(out + ((uint64_t)by * bw + bx) * 16, block);
    }
  return size;
}

void Ostrel_Bc5CodecDecodeBlock(const uint8_t block[16], uint8_t outRedGreen[32]) {
  Bc4Decode(block, outRedGreen, 2);
  Bc4Decode(block + 8, outRedGreen + 1, 2);
}

// --- BC6H ---

int Ostrel_Bc6hCodecInit() {
  std::call_once(g_bc6hOnce, [] {});
  return 0;
}

uint64_t Ostrel_Bc6hCodecImageSize(int32_t width, int32_t height) {
  return Ostrel_BlockCodecImageSize(width, height);
}

void Ostrel_Bc6hCodecEncodeBlock(uint8_t out[16], const float pixels[48]) { Bc6hEncode(pixels, out); }

void Ostrel_Bc6hCodecEncodeBlockRange(uint8_t* out, const float* pixels, int32_t width,
                                      int32_t height, uint32_t blocksPerRow, uint32_t firstBlock,
                                      uint32_t endBlock) {
  float block[48];
  for (uint32_t b = firstBlock; b < endBlock; ++b) {
    GatherBlock((const uint8_t*)pixels, width, height, 12, b % blocksPerRow, b / blocksPerRow,
                (uint8_t*)block);
    Bc6hEncode(block, out + (uint64_t)b * 16);
  }
}

uint32_t Ostrel_Bc6hCodecPlanWorkers(uint32_t blocks, int32_t hardwareThreads, uint32_t* outChunk) {
  *outChunk = blocks;
  if (blocks < 256) return 0;
  uint32_t threads = hardwareThreads < 1 ? 1u : (uint32_t)hardwareThreads;
  if (threads > kBc6hMaxWorkers) threads = kBc6hMaxWorkers;
  if (threads > blocks) threads = blocks;
  else if (threads == 1) return 0;
  uint32_t chunk = (blocks + threads - 1) / threads;
  uint32_t workers = 0;
  while (workers < threads && workers * chunk < blocks) ++workers;
  *outChunk = chunk;
  return workers;
}

uint64_t Ostrel_Bc6hCodecEncodeImage(uint8_t* out, uint64_t outSize, const float* pixels,
                                     int32_t width, int32_t height, int32_t /*quality*/) {
  uint64_t size = CheckedImageSize(out, outSize, pixels, width, height);
  if (size == 0) return 0;
  Ostrel_Bc6hCodecInit();
  uint32_t bw = (uint32_t)(width + 3) / 4;
  uint32_t blocks = (uint32_t)(size / 16);
  uint32_t chunk = 0;
  uint32_t workers = Ostrel_Bc6hCodecPlanWorkers(blocks, g_hooks.hardwareThreads(), &chunk);
  if (workers == 0) {
    Ostrel_Bc6hCodecEncodeBlockRange(out, pixels, width, height, bw, 0, blocks);
    return size;
  }
  Bc6hJob jobs[kBc6hMaxWorkers];
  void* threads[kBc6hMaxWorkers] = {};
  for (uint32_t i = 0; i < workers; ++i) {
    uint32_t end = (i + 1) * chunk < blocks ? (i + 1) * chunk : blocks;
    jobs[i] = {out, pixels, width, height, bw, i * chunk, end};
    threads[i] = g_hooks.start(RunBc6hJob, &jobs[i]);
  }
  // A worker that could not start leaves its range to this thread, so the
  // image is always whole when we return.
  for (uint32_t i = 0; i < workers; ++i)
    if (!threads[i]) RunBc6hJob(&jobs[i]);
  for (uint32_t i = 0; i < workers; ++i)
    if (threads[i]) g_hooks.join(threads[i]);
  return size;
}

int Ostrel_Bc6hCodecDecodeBlock(const uint8_t block[16], float outPixels[48]) {
  for (int i = 0; i < 48; ++i) outPixels[i] = 0.0f;
  BitReader r{block};
  uint32_t mode = r.Get(5);
  Bc6hEndpoints e;
  if (mode == kBc6hMode11) {
    e.bits = 10;
    for (int end = 0; end < 2; ++end)
      for (int c = 0; c < 3; ++c) e.q[end][c] = (int32_t)r.Get(10);
  } else if (mode == kBc6hMode13) {
    e.bits = 12;
    for (int c = 0; c < 3; ++c) e.q[0][c] = (int32_t)r.Get(10);
    for (int c = 0; c < 3; ++c) {
      int32_t delta = (int32_t)r.Get(8);
      if (delta & 0x80) delta -= 256;
      e.q[0][c] |= (int32_t)(r.Get(1) << 11);
      e.q[0][c] |= (int32_t)(r.Get(1) << 10);
      e.q[1][c] = (e.q[0][c] + delta) & 0xFFF;
    }
  } else {
    return 0;
  }
  for (int i = 0; i < 16; ++i) {
    int32_t k = (int32_t)r.Get(i == 0 ? 3 : 4);
    for (int c = 0; c < 3; ++c)
      outPixels[i * 3 + c] = HalfToFloat((uint16_t)Bc6hLevel(e.q[0][c], e.q[1][c], k, e.bits));
  }
  return 1;
}

void Ostrel_Bc6hCodecSetWorkerHooks(const OstrelBc6hWorkerHooks* hooks) {
  g_hooks.hardwareThreads = hooks && hooks->hardwareThreads ? hooks->hardwareThreads : SdlHardwareThreads;
  g_hooks.start = hooks && hooks->start ? hooks->start : SdlStart;
  g_hooks.join = hooks && hooks->join ? hooks->join : SdlJoin;
}
