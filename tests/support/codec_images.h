// Test images for the block codecs and the round-trip measures their tests
// and benchmark share: a photo-like picture, a normal map, an HDR ramp and
// two images of unrelated colours; and a reference BC7 encoder that tries
// every layout of the format.
#pragma once
#include <cstdint>
#include <vector>

namespace vantis_test {

// A photo-like picture: smooth colour gradients with a soft diagonal feature
// and up to +-3 of per-channel noise, opaque.
std::vector<uint8_t> PhotoImage(int w, int h);
// A tangent-space normal map of a field of bumps: x and y in red and green.
std::vector<uint8_t> NormalMapImage(int w, int h);
// An HDR ramp: brightness doubling every 32 pixels from 1/16 (eight stops
// across 256 pixels), brighter down the rows, each channel scaled by its
// tint ({1, 0.5, 0.25} when none is given).
std::vector<float> HdrRamp(int w, int h, const float tint[3] = nullptr);

// Opaque cells of `cell` x `cell` pixels, each a random colour: every 4 x 4
// block holds up to four unrelated colours.
std::vector<uint8_t> ColourCellsImage(int w, int h, int cell, uint32_t seed);
// A craft texture as the model conversion reads it from the fixture's OPT
// textures: OptTexture's texels through OptPaletteBlock's colours at shade
// level 8, widened from 5-6-5. Neighbouring texels are unrelated colours.
std::vector<uint8_t> CraftTextureImage(int w, int h, uint32_t seed);

// The pixels of block (bx, by) of an image, edges repeated.
template <typename T>
std::vector<T> BlockOf(const std::vector<T>& image, int w, int h, int channels, int bx, int by) {
  std::vector<T> block;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int sx = bx * 4 + x < w ? bx * 4 + x : w - 1, sy = by * 4 + y < h ? by * 4 + y : h - 1;
      for (int c = 0; c < channels; ++c) block.push_back(image[((size_t)sy * w + sx) * channels + c]);
    }
  return block;
}

// Round trips through the engine's codecs over whole images (sides
// multiples of 4). Each answers false when an encode or decode fails.
// RGB PSNR in dB of BC7 with the quality type.
bool Bc7RoundTripPsnr(const std::vector<uint8_t>& rgba, int w, int h, int type, double* psnr);
// RGB PSNR in dB of BC7 blocks already encoded from the image; false when a
// block does not decode. `modeCounts` (8 entries), when given, counts the
// blocks of each mode.
bool Bc7BlocksPsnr(const std::vector<uint8_t>& rgba, int w, int h, const std::vector<uint8_t>& blocks, double* psnr,
                   int* modeCounts = nullptr);
// The layouts each BC7 mode has: partitions, rotations, index selections.
struct Bc7ModeLayouts {
  int partitions, rotations, selectors;
};
extern const Bc7ModeLayouts kBc7ModeLayouts[8];
// The reference BC7 encoder: for every block, every mode with every
// partition, rotation and index selection the format has, each with the
// codec's slow endpoint search; keeps the layout of least error. About a
// thousand layouts a block: small images only.
std::vector<uint8_t> Bc7ReferenceEncode(const std::vector<uint8_t>& rgba, int w, int h);
// BC5: the largest amount by which a channel's error exceeds its block's
// quantisation bound (half a palette step of the block's range, range / 14,
// plus one for the palette's rounding); 0 or less is within the format's
// quantisation. The block and channel where it happens.
struct Bc5Excess {
  int excess;
  int bx, by, channel;
};
bool Bc5RoundTripExcess(const std::vector<uint8_t>& rgba, int w, int h, Bc5Excess* out);
// BC6H: worst and mean relative error per channel value.
bool Bc6hRoundTripError(const std::vector<float>& rgb, int w, int h, double* worst, double* mean);

}  // namespace vantis_test
