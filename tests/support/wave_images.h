// RIFF WAVE and Creative Voice images for the 1998 sound tests: chunks in
// any order and of any declared size, and the fixed VOC header with one
// first block, so each damaged form can be built in a line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

struct WaveChunk {
  std::string id;               // four characters
  std::vector<uint8_t> body;
  int64_t declared_size = -1;   // -1: the body's size
};

// "RIFF", the RIFF size (-1: the bytes that follow it), "WAVE", then the
// chunks, each padded to an even length.
std::vector<uint8_t> RiffWave(const std::vector<WaveChunk>& chunks, int64_t riff_size = -1);
// A PCM fmt body (16 bytes, or `size` bytes: shorter cuts it, longer pads with 0).
std::vector<uint8_t> PcmFormatBody(uint16_t channels, uint32_t rate, uint16_t bits, size_t size = 16);
// A playable WAVE: the fmt chunk, then a data chunk of `samples`.
std::vector<uint8_t> PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& samples);
// Bytes that count up, so that any misplaced byte shows.
std::vector<uint8_t> CountingBytes(size_t count, uint8_t start = 1);

struct VocImage {
  uint16_t header_size = 26;
  uint16_t version = 0x010A;
  uint16_t check = 0x1129;
  uint8_t block_type = 1;
  int64_t block_length = -1;  // -1: the samples + 2
  uint8_t time_constant = 0xA6;
  uint8_t packing = 0;
  std::vector<uint8_t> samples;
};
// "Creative Voice File", 0x1A, the header words, then the first block.
std::vector<uint8_t> VocBytes(const VocImage& voc);

}  // namespace vantis_test
