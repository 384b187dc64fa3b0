// Builds the native texture files of the 1998 flight: ".rgb" images (a
// 512-byte header with the sides as big-endian 16-bit words at 6 and 8, then
// the red, green and blue planes) and prepared ".tex" textures (a 24-byte
// header whose bytes 8-23 are base size, data size, width and height, the
// pixels, then 4,096 5-6-5 colours).
#pragma once
#include <cstdint>
#include <vector>

namespace vantis_test {

struct RgbTexel {
  uint8_t r, g, b;
};

// `texels` row by row, width x height of them (fewer are padded with black).
std::vector<uint8_t> RgbImageFile(uint16_t width, uint16_t height, const std::vector<RgbTexel>& texels);
// `pixels` as given; `colours` padded with zeros to 4,096.
std::vector<uint8_t> TexFile(int32_t base_size, int32_t data_size, int32_t width, int32_t height,
                             const std::vector<uint8_t>& pixels, const std::vector<uint16_t>& colours);

}  // namespace vantis_test
