/*
 * Judges from a PNG's header and chunk lengths alone, with nothing inflated or allocated, whether
 * its image data could fill the rows it declares.
 */
#include "ostrel/draw2d/png_bound.h"

#include <cstring>

static uint32_t ReadBigEndian32(const uint8_t* at) {
  return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}

int OstrelPng_Fits(const uint8_t* bytes, size_t size, uint64_t max_pixels, int32_t* out_width, int32_t* out_height) {
  // The signature, then the IHDR chunk: its length and type, width, height,
  // bit depth, colour type.
  static const uint8_t kHead[16] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (!bytes || size < 33 || std::memcmp(bytes, kHead, sizeof kHead) != 0) return 0;
  const uint64_t width = ReadBigEndian32(bytes + 16), height = ReadBigEndian32(bytes + 20);
  // Both sides are below 2^32, so the 64-bit product cannot wrap.
  if (width == 0 || height == 0 || width * height > max_pixels || width > INT32_MAX || height > INT32_MAX) return 0;
  static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const uint32_t depth = bytes[24], colour = bytes[25];
  const uint32_t channels = colour < 7 ? kChannels[colour] : 0;
  if (channels == 0 || depth == 0) return 0;
  uint64_t image_data = 0;
  for (size_t at = 8; at < size;) {
    if (size - at < 12) return 0;
    const uint64_t length = ReadBigEndian32(bytes + at);
    // The 12 bytes are the chunk's length, type and CRC; subtracting them from what remains avoids
    // an overflowing sum.
    if (length > size - at - 12) return 0;
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) image_data += length;
    if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) break;
    at += 12 + (size_t)length;
  }
  // A 100 x 50 RGBA image at 8 bits has rows of 401 bytes, 20,050 in all, so 20 IDAT bytes pass
  // and 19 do not.
  const uint64_t row_bytes = 1 + (width * channels * depth + 7) / 8;
  if (row_bytes * height > image_data * 1032) return 0;
  if (out_width) *out_width = (int32_t)width;
  if (out_height) *out_height = (int32_t)height;
  return 1;
}
