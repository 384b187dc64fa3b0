// Builds ACT sprite payloads for tests: a 32-byte payload header, the frame
// table, then each frame's 44-byte header, palette and image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantis_test {

// Field offsets inside a payload and a frame header, for tests that damage them.
enum : size_t {
  kActTableOffsetField = 16,
  kActFrameCountField = 24,
  kActFramePaletteOffset = 4,
  kActFrameImageOffset = 8,
  kActFrameWidth = 16,
  kActFrameHeight = 20,
  kActFrameSelector = 32,
  kActFrameDepth = 36,
  kActFramePaletteCount = 40,
};

struct ActFrame {
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t selector = 4;
  uint32_t depth = 24;
  std::vector<uint32_t> palette;  // 0xRRGGBB entries
  int16_t x_origin = 0;
  int16_t y_value = 0;  // stored as it stands; the decoder negates it
  std::vector<uint8_t> codes;
};

struct ActPayload {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> frame_offsets;
  void PutU32(size_t at, uint32_t value);
  // Writes a field of frame `frame`'s header.
  void PutFrameU32(size_t frame, size_t field, uint32_t value) { PutU32(frame_offsets.at(frame) + field, value); }
};

ActPayload BuildActPayload(const std::vector<ActFrame>& frames);

// A palette of `count` entries, entry i = 0x010203 * i (wrapping per byte).
std::vector<uint32_t> ActGreyPalette(uint32_t count);

}  // namespace vantis_test
