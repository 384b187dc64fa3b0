/*
 * Lays out texture files as byte vectors in memory, filling up short input so that the planes and
 * the colour table keep their full size.
 */
#include "support/texture_files.h"

#include "support/byte_builder.h"

namespace vantis_test {

std::vector<uint8_t> RgbImageFile(uint16_t width, uint16_t height, const std::vector<RgbTexel>& texels) {
  std::vector<uint8_t> file(512, 0);
  // Magic, one byte per channel, three dimensions, then the sides and the
  // channel count, all big-endian.
  const uint16_t words[] = {474, 0x0001, 3, width, height, 3};
  for (size_t i = 0; i < 6; ++i) {
    // High byte first: 474 is 0x01DA, so the file starts with 0x01, 0xDA.
    file[i * 2] = (uint8_t)(words[i] >> 8);
    file[i * 2 + 1] = (uint8_t)words[i];
  }
  size_t count = (size_t)width * height;
  for (int channel = 0; channel < 3; ++channel) {
    for (size_t i = 0; i < count; ++i) {
      RgbTexel t = i < texels.size() ? texels[i] : RgbTexel{0, 0, 0};
      file.push_back(channel == 0 ? t.r : (channel == 1 ? t.g : t.b));
    }
  }
  return file;
}

std::vector<uint8_t> TexFile(int32_t base_size, int32_t data_size, int32_t width, int32_t height,
                             const std::vector<uint8_t>& pixels, const std::vector<uint16_t>& colours) {
  ByteBuilder b;
  // The sizes are written as given and not checked against `pixels`, so a test can build a header
  // that disagrees with its data.
  b.U32(0x20584554).U32(0).I32(base_size).I32(data_size).I32(width).I32(height).Bytes(pixels);
  for (size_t i = 0; i < 4096; ++i) b.U16(i < colours.size() ? colours[i] : 0);
  return b.Take();
}

}  // namespace vantis_test
