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

// --- BC7 mode 6 ---

struct Bc7Endpoints {
  int32_t q[2][4];  // 7-bit
  int32_t p[2];     // shared low bits
};

void Bc7Palette(const Bc7Endpoints& e, int32_t palette[16][4]) {
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 4; ++c) {
      int32_t a = (e.q[0][c] << 1) | e.p[0], b = (e.q[1][c] << 1) | e.p[1];
      palette[k][c] = ((64 - kWeights4[k]) * a + kWeights4[k] * b + 32) >> 6;
    }
}

// Nearest palette entry for every pixel; returns the summed squared error.
uint64_t Bc7Assign(const Bc7Endpoints& e, const uint8_t* pixels, uint8_t indices[16]) {
  int32_t palette[16][4];
  Bc7Palette(e, palette);
  // The projection onto the palette's line picks a level; its neighbours
  // are checked too, since rounding bends the line slightly.
  int32_t dir[4], length = 0;
  for (int c = 0; c < 4; ++c) dir[c] = palette[15][c] - palette[0][c], length += dir[c] * dir[c];
  uint64_t total = 0;
  for (int i = 0; i < 16; ++i) {
    int32_t guess = 0;
    if (length > 0) {
      int32_t dot = 0;
      for (int c = 0; c < 4; ++c) dot += (pixels[i * 4 + c] - palette[0][c]) * dir[c];
      float w = 64.0f * (float)dot / (float)length;
      while (guess < 15 && (float)kWeights4[guess + 1] <= w) ++guess;
    }
    uint32_t best = UINT32_MAX;
    for (int k = guess > 0 ? guess - 1 : 0; k <= guess + 2 && k < 16; ++k) {
      uint32_t err = 0;
      for (int c = 0; c < 4; ++c) {
        int32_t d = palette[k][c] - pixels[i * 4 + c];
        err += (uint32_t)(d * d);
      }
      if (err < best) best = err, indices[i] = (uint8_t)k;
    }
    total += best;
  }
  return total;
}

// Quantises two float endpoints with every shared-bit pair and keeps the
// pair whose indices give the least error.
uint64_t Bc7QuantiseBest(const float lo[4], const float hi[4], const uint8_t* pixels,
                         Bc7Endpoints* best, uint8_t bestIndices[16]) {
  uint64_t bestError = UINT64_MAX;
  for (int32_t pbits = 0; pbits < 4; ++pbits) {
    Bc7Endpoints e;
    e.p[0] = pbits & 1;
    e.p[1] = pbits >> 1;
    for (int c = 0; c < 4; ++c) {
      e.q[0][c] = ClampInt((int32_t)std::lround((lo[c] - (float)e.p[0]) * 0.5f), 0, 127);
      e.q[1][c] = ClampInt((int32_t)std::lround((hi[c] - (float)e.p[1]) * 0.5f), 0, 127);
    }
    uint8_t indices[16];
    uint64_t error = Bc7Assign(e, pixels, indices);
    if (error < bestError) {
      bestError = error;
      *best = e;
      std::memcpy(bestIndices, indices, 16);
    }
  }
  return bestError;
}

void Bc7Pack(Bc7Endpoints e, uint8_t indices[16], uint8_t out[16]) {
  // The first index's top bit is implied zero: flip the endpoints when it
  // would be set.
  if (indices[0] & 8) {
    for (int c = 0; c < 4; ++c) {
      int32_t t = e.q[0][c];
      e.q[0][c] = e.q[1][c];
      e.q[1][c] = t;
    }
    int32_t t = e.p[0];
    e.p[0] = e.p[1];
    e.p[1] = t;
    for (int i = 0; i < 16; ++i) indices[i] = (uint8_t)(15 - indices[i]);
  }
  std::memset(out, 0, 16);
  BitWriter w{out};
  w.Put(1u << 6, 7);
  for (int c = 0; c < 4; ++c) {
    w.Put((uint32_t)e.q[0][c], 7);
    w.Put((uint32_t)e.q[1][c], 7);
  }
  w.Put((uint32_t)e.p[0], 1);
  w.Put((uint32_t)e.p[1], 1);
  w.Put(indices[0], 3);
  for (int i = 1; i < 16; ++i) w.Put(indices[i], 4);
}

int32_t Bc7RefinePasses(int32_t type) {
  switch (type) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 4;
    default: return 1;
  }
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
  float points[16][4];
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 4; ++c) points[i][c] = pixels[i * 4 + c];
  float mean[4], axis[4], lo[4], hi[4];
  if (PrincipalAxis(points, 16, 4, mean, axis)) {
    AxisExtent(points, 16, 4, mean, axis, lo, hi);
  } else {
    for (int c = 0; c < 4; ++c) lo[c] = hi[c] = mean[c];
  }
  Bc7Endpoints e;
  uint8_t indices[16];
  uint64_t error = Bc7QuantiseBest(lo, hi, pixels, &e, indices);
  for (int32_t pass = Bc7RefinePasses(type); pass > 0 && error; --pass) {
    float weights[16];
    for (int i = 0; i < 16; ++i) weights[i] = (float)kWeights4[indices[i]] / 64.0f;
    float flo[4], fhi[4];
    if (!LeastSquaresEndpoints(points, weights, 16, 4, flo, fhi)) break;
    Bc7Endpoints t;
    uint8_t trial[16];
    uint64_t te = Bc7QuantiseBest(flo, fhi, pixels, &t, trial);
    if (te >= error) break;
    e = t, error = te;
    std::memcpy(indices, trial, 16);
  }
  Bc7Pack(e, indices, out);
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
  std::memset(outPixels, 0, 64);
  if ((block[0] & 0x7F) != 0x40) return 0;  // mode 6: bits 0-5 clear, bit 6 set
  BitReader r{block};
  r.Get(7);
  Bc7Endpoints e;
  for (int c = 0; c < 4; ++c) {
    e.q[0][c] = (int32_t)r.Get(7);
    e.q[1][c] = (int32_t)r.Get(7);
  }
  e.p[0] = (int32_t)r.Get(1);
  e.p[1] = (int32_t)r.Get(1);
  int32_t palette[16][4];
  Bc7Palette(e, palette);
  for (int i = 0; i < 16; ++i) {
    uint32_t k = r.Get(i == 0 ? 3 : 4);
    for (int c = 0; c < 4; ++c) outPixels[i * 4 + c] = (uint8_t)palette[k][c];
  }
  return 1;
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
