/*
 * Makes repeatable test images and measures how well the block codecs keep them. The image
 * functions return tightly packed rows, which the measures cut into 4 x 4 blocks with BlockOf. A
 * round trip encodes the whole image, checks the size the encoder reports, then decodes block by
 * block against the source; for BC7 that second half is a function of its own, so blocks from
 * another encoder can be measured too. The reference encoder asks the codec for each layout in
 * turn and keeps the best.
 */
#include "support/codec_images.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "ostrel/model/block_codec.h"
#include "support/opt_writer.h"

namespace vantis_test {

std::vector<uint8_t> PhotoImage(int w, int h) {
  std::vector<uint8_t> rgba((size_t)w * h * 4);
  // The seed is fixed so that runs repeat. The standard fixes the engine's sequence but not how
  // the distribution draws from it, so the noise can differ between standard libraries.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-3, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float fx = (float)x / w, fy = (float)y / h;
      float base[3] = {40 + 170 * fx, 60 + 120 * fy + 40 * std::sin(fx * 6.0f), 200 - 150 * fx * fy};
      for (int c = 0; c < 3; ++c)
        rgba[((size_t)y * w + x) * 4 + c] = (uint8_t)std::clamp((int)std::lround(base[c]) + noise(rng), 0, 255);
      rgba[((size_t)y * w + x) * 4 + 3] = 255;
    }
  return rgba;
}

std::vector<uint8_t> NormalMapImage(int w, int h) {
  std::vector<uint8_t> rgba((size_t)w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The factor 0.6 holds x² + y² to 0.72 at most, so a unit normal with these two parts
      // exists, and keeps the bytes within 51 to 204.
      float nx = 0.6f * std::sin((float)x * 0.35f) * std::cos((float)y * 0.2f);
      float ny = 0.6f * std::cos((float)x * 0.15f + (float)y * 0.3f);
      uint8_t* p = &rgba[((size_t)y * w + x) * 4];
      p[0] = (uint8_t)std::lround((nx * 0.5f + 0.5f) * 255.0f);
      p[1] = (uint8_t)std::lround((ny * 0.5f + 0.5f) * 255.0f);
      p[2] = 255;
      p[3] = 255;
    }
  return rgba;
}

std::vector<float> HdrRamp(int w, int h, const float tint[3]) {
  static const float kNeutral[3] = {1.0f, 0.5f, 0.25f};
  if (!tint) tint = kNeutral;
  std::vector<float> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The exponent is -4 at the origin; at x = 128, y = 64 it is -4 + 4 + 1 = 1, a brightness of
      // 2. The result is above zero everywhere.
      float v = std::exp2(-4.0f + 8.0f * (float)x / 256.0f + (float)y / 64.0f);
      float* p = &rgb[((size_t)y * w + x) * 3];
      for (int c = 0; c < 3; ++c) p[c] = v * tint[c];
    }
  return rgb;
}

std::vector<uint8_t> ColourCellsImage(int w, int h, int cell, uint32_t seed) {
  std::mt19937 rng(seed);
  // Rounded up so that a cell cut by the edge has a colour too: 10 pixels in cells of 4 need 3
  // cells.
  const int across = (w + cell - 1) / cell, down = (h + cell - 1) / cell;
  std::vector<uint8_t> colours((size_t)across * down * 3);
  // Takes the engine's low byte without a distribution, so a seed gives the same colours with
  // every standard library.
  for (uint8_t& c : colours) c = (uint8_t)rng();
  std::vector<uint8_t> rgba((size_t)w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[((size_t)y * w + x) * 4];
      for (int c = 0; c < 3; ++c) p[c] = colours[((size_t)(y / cell) * across + x / cell) * 3 + c];
      p[3] = 255;
    }
  return rgba;
}

std::vector<uint8_t> CraftTextureImage(int w, int h, uint32_t seed) {
  const std::vector<uint8_t> texels = OptTexture(w, h, false, seed).pixels;
  const std::vector<uint8_t> block = OptPaletteBlock(seed);
  std::vector<uint8_t> rgba((size_t)w * h * 4);
  for (size_t i = 0; i < (size_t)w * h; ++i) {
    // The 16-bit colours start 4,096 bytes into the block, 256 to a shade level, so texel 0 at
    // level 8 is at 4096 + 2048 * 2 = 8192.
    const size_t at = 4096 + (8 * 256 + (size_t)texels[i]) * 2;
    const int colour = block[at] | block[at + 1] << 8;
    const int r5 = (colour >> 11) & 31, g6 = (colour >> 5) & 63, b5 = colour & 31;
    // Adding the top bits again at the bottom makes the range full: 31 gives 248 + 7 = 255, and
    // green 63 gives 252 + 3 = 255.
    rgba[i * 4] = (uint8_t)(r5 * 8 + r5 / 4);
    rgba[i * 4 + 1] = (uint8_t)(g6 * 4 + g6 / 16);
    rgba[i * 4 + 2] = (uint8_t)(b5 * 8 + b5 / 4);
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

bool Bc7RoundTripPsnr(const std::vector<uint8_t>& rgba, int w, int h, int type, double* psnr) {
  std::vector<uint8_t> blocks(Ostrel_Bc7CodecImageSize(w, h));
  if (Ostrel_Bc7CodecEncodeImage(blocks.data(), blocks.size(), rgba.data(), w, h, type) != blocks.size()) return false;
  return Bc7BlocksPsnr(rgba, w, h, blocks, psnr);
}

bool Bc7BlocksPsnr(const std::vector<uint8_t>& rgba, int w, int h, const std::vector<uint8_t>& blocks, double* psnr,
                   int* modeCounts) {
  if (blocks.size() != Ostrel_Bc7CodecImageSize(w, h)) return false;
  // Cleared here, so the caller need not do it. When a block fails to decode, the counts are
  // partial and `psnr` is not written.
  if (modeCounts) std::fill(modeCounts, modeCounts + 8, 0);
  // Sum of squared differences over red, green and blue; alpha is left out. If every value is off
  // by one, the result is 10 log10(65025), about 48.1 dB. An exact match would divide by zero and
  // is reported as 99.
  double error = 0.0;
  // Visits whole blocks only, while the mean divides by w * h, so both sides must be multiples of
  // 4.
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      uint8_t decoded[64];
      const uint8_t* block = &blocks[((size_t)by * (w / 4) + bx) * 16];
      if (Ostrel_Bc7CodecDecodeBlock(block, decoded) != 1) return false;
      if (modeCounts) ++modeCounts[Ostrel_Bc7CodecBlockMode(block)];
      std::vector<uint8_t> source = BlockOf(rgba, w, h, 4, bx, by);
      for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) error += std::pow((double)decoded[i * 4 + c] - source[i * 4 + c], 2.0);
    }
  *psnr = error == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * (double)w * h * 3 / error);
  return true;
}

// Indexed by mode number. The rows multiply out to 16 + 3 x 64 + 8 + 4 + 1 + 64 = 285 layouts.
const Bc7ModeLayouts kBc7ModeLayouts[8] = {{16, 1, 1}, {64, 1, 1}, {64, 1, 1}, {64, 1, 1},
                                           {1, 4, 2},  {1, 4, 1},  {1, 1, 1},  {64, 1, 1}};

std::vector<uint8_t> Bc7ReferenceEncode(const std::vector<uint8_t>& rgba, int w, int h) {
  std::vector<uint8_t> blocks(Ostrel_Bc7CodecImageSize(w, h));
  // Rounded up, unlike in the measures: an edge block that is only partly covered is encoded too,
  // filled by repeating the last pixels.
  const int across = (w + 3) / 4;
  for (int by = 0; by < (h + 3) / 4; ++by)
    for (int bx = 0; bx < across; ++bx) {
      const std::vector<uint8_t> pixels = BlockOf(rgba, w, h, 4, bx, by);
      uint64_t best = UINT64_MAX;
      for (int mode = 0; mode < 8; ++mode)
        for (int partition = 0; partition < kBc7ModeLayouts[mode].partitions; ++partition)
          for (int rotation = 0; rotation < kBc7ModeLayouts[mode].rotations; ++rotation)
            for (int selector = 0; selector < kBc7ModeLayouts[mode].selectors; ++selector) {
              const OstrelBc7Layout layout{mode, partition, rotation, selector};
              uint8_t block[16];
              const uint64_t error = Ostrel_Bc7CodecEncodeBlockAs(block, pixels.data(), &layout, 1);
              // Strictly less, so among equal errors the layout tried first stays, which favours
              // the lower mode.
              if (error < best) {
                best = error;
                std::memcpy(&blocks[((size_t)by * across + bx) * 16], block, 16);
              }
            }
    }
  return blocks;
}

bool Bc5RoundTripExcess(const std::vector<uint8_t>& rgba, int w, int h, Bc5Excess* out) {
  std::vector<uint8_t> blocks(Ostrel_Bc5CodecImageSize(w, h));
  if (Ostrel_Bc5CodecEncodeImageFromRgba(blocks.data(), blocks.size(), rgba.data(), w, h) != blocks.size())
    return false;
  *out = {-1000, -1, -1, -1};
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      uint8_t decoded[32];
      Ostrel_Bc5CodecDecodeBlock(&blocks[((size_t)by * (w / 4) + bx) * 16], decoded);
      std::vector<uint8_t> source = BlockOf(rgba, w, h, 4, bx, by);
      for (int c = 0; c < 2; ++c) {
        int lo = 255, hi = 0, worst = 0;
        for (int i = 0; i < 16; ++i) {
          lo = std::min(lo, (int)source[i * 4 + c]);
          hi = std::max(hi, (int)source[i * 4 + c]);
          worst = std::max(worst, std::abs((int)decoded[i * 2 + c] - source[i * 4 + c]));
        }
        // Adding 13 rounds the division up: a range of 28 allows 41 / 14 + 1 = 3, so a worst error
        // of 5 is an excess of 2.
        const int excess = worst - ((hi - lo + 13) / 14 + 1);
        // The lowest possible excess is -20, for a range of 255 without error, so the first
        // channel measured replaces the starting -1000. Equal excesses keep the earlier block.
        if (excess > out->excess) *out = {excess, bx, by, c};
      }
    }
  return true;
}

bool Bc6hRoundTripError(const std::vector<float>& rgb, int w, int h, double* worst, double* mean) {
  std::vector<uint8_t> blocks(Ostrel_Bc6hCodecImageSize(w, h));
  if (Ostrel_Bc6hCodecEncodeImage(blocks.data(), blocks.size(), rgb.data(), w, h, 0) != blocks.size()) return false;
  double sum = 0.0;
  *worst = 0.0;
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      float decoded[48];
      if (Ostrel_Bc6hCodecDecodeBlock(&blocks[((size_t)by * (w / 4) + bx) * 16], decoded) != 1) return false;
      std::vector<float> source = BlockOf(rgb, w, h, 3, bx, by);
      for (int i = 0; i < 48; ++i) {
        // Divides by the source value, so the image must hold no zeros and a tint passed to
        // HdrRamp must be above zero in each channel.
        const double relative = std::fabs((double)decoded[i] - source[i]) / source[i];
        *worst = std::max(*worst, relative);
        sum += relative;
      }
    }
  *mean = sum / ((double)w * h * 3);
  return true;
}

}  // namespace vantis_test
