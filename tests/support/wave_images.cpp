/*
 * Builds sound files in memory from the inside out: chunk bodies first, then the RIFF wrapper
 * whose size depends on them. Declared sizes are written as given and never change how many bytes
 * follow, so a false size affects only its own field.
 */
#include "support/wave_images.h"

#include "support/byte_builder.h"

namespace vantis_test {

std::vector<uint8_t> RiffWave(const std::vector<WaveChunk>& chunks, int64_t riff_size) {
  ByteBuilder body;
  body.Tag("WAVE");
  for (const WaveChunk& chunk : chunks) {
    body.Tag(chunk.id.c_str());
    body.U32((uint32_t)(chunk.declared_size < 0 ? (int64_t)chunk.body.size() : chunk.declared_size));
    body.Bytes(chunk.body);
    // The pad byte is not in the chunk's default size but does count towards the RIFF size.
    if (chunk.body.size() & 1) body.U8(0);
  }
  ByteBuilder file;
  // The default size leaves out the 8 bytes of tag and size field: PcmWave with 4 sample bytes
  // gives 4 + 24 + 12 = 40.
  file.Tag("RIFF").U32((uint32_t)(riff_size < 0 ? (int64_t)body.Size() : riff_size)).Bytes(body.Data());
  return file.Take();
}

std::vector<uint8_t> PcmFormatBody(uint16_t channels, uint32_t rate, uint16_t bits, size_t size) {
  // Bytes in one frame across all channels: 2 channels of 16 bits give 4.
  const uint16_t align = (uint16_t)(channels * bits / 8);
  ByteBuilder b;
  b.U16(1).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
  std::vector<uint8_t> bytes = b.Take();
  bytes.resize(size, 0);
  return bytes;
}

std::vector<uint8_t> PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& samples) {
  return RiffWave({{"fmt ", PcmFormatBody(channels, rate, bits)}, {"data", samples}});
}

std::vector<uint8_t> CountingBytes(size_t count, uint8_t start) {
  std::vector<uint8_t> bytes(count);
  // The step of 7 is odd, so a value repeats only after 256 bytes: 1, 8, 15 and so on.
  for (size_t i = 0; i < count; ++i) bytes[i] = (uint8_t)(start + i * 7);
  return bytes;
}

std::vector<uint8_t> VocBytes(const VocImage& voc) {
  ByteBuilder b;
  b.Text("Creative Voice File", 19).U8(0x1A).U16(voc.header_size).U16(voc.version).U16(voc.check);
  const uint32_t length =
      (uint32_t)(voc.block_length < 0 ? (int64_t)voc.samples.size() + 2 : voc.block_length);
  b.U8(voc.block_type).U8((uint8_t)length).U8((uint8_t)(length >> 8)).U8((uint8_t)(length >> 16));
  b.U8(voc.time_constant).U8(voc.packing).Bytes(voc.samples);
  return b.Take();
}

}  // namespace vantis_test
