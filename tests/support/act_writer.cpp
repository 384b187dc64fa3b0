/*
 * Serialises sprite frames into one growing byte vector. The header and a frame table sized from
 * the frame count come first; each frame is then appended, and its start is recorded both in the
 * table and in the payload's frame_offsets, which later patches use to find its header. The 32-bit
 * fields go through one bounds-checked little-endian writer, shared with the payload's patch
 * method.
 */
#include "support/act_writer.h"

#include <stdexcept>

namespace vantis_test {

namespace {

constexpr size_t kPayloadHeader = 32;
constexpr size_t kFrameHeader = 44;
constexpr size_t kImageHeader = 16;
constexpr size_t kMinimumPayload = 52;

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  // Throws instead of growing the vector, so a field must lie within bytes that already exist.
  if (at + 4 > bytes.size()) throw std::out_of_range("ACT field outside the payload");
  for (int i = 0; i < 4; ++i) bytes[at + i] = (uint8_t)(value >> (8 * i));
}

}  // namespace

void ActPayload::PutU32(size_t at, uint32_t value) { Put32(bytes, at, value); }

ActPayload BuildActPayload(const std::vector<ActFrame>& frames) {
  ActPayload payload;
  std::vector<uint8_t>& bytes = payload.bytes;
  bytes.assign(kPayloadHeader + 4 * frames.size(), 0);
  Put32(bytes, kActTableOffsetField, (uint32_t)kPayloadHeader);
  Put32(bytes, kActFrameCountField, (uint32_t)frames.size());
  for (size_t f = 0; f < frames.size(); ++f) {
    const ActFrame& frame = frames[f];
    const size_t start = bytes.size();
    payload.frame_offsets.push_back((uint32_t)start);
    Put32(bytes, kPayloadHeader + 4 * f, (uint32_t)start);
    const size_t palette_at = kFrameHeader;
    // Offsets in a frame header count from the frame's start, unlike those in the table, which
    // count from the payload's. Two palette entries put the image at 44 + 8 = 52.
    const size_t image_at = palette_at + 4 * frame.palette.size();
    // Resizing can move the storage, so the raw pointers below are taken only after it, and the
    // codes are appended once those pointers are done with.
    bytes.resize(start + image_at + kImageHeader, 0);
    Put32(bytes, start + kActFramePaletteOffset, (uint32_t)palette_at);
    Put32(bytes, start + kActFrameImageOffset, (uint32_t)image_at);
    Put32(bytes, start + kActFrameWidth, frame.width);
    Put32(bytes, start + kActFrameHeight, frame.height);
    Put32(bytes, start + kActFrameSelector, frame.selector);
    Put32(bytes, start + kActFrameDepth, frame.depth);
    Put32(bytes, start + kActFramePaletteCount, (uint32_t)frame.palette.size());
    for (size_t i = 0; i < frame.palette.size(); ++i) {
      const uint32_t rgb = frame.palette[i];
      uint8_t* entry = &bytes[start + palette_at + 4 * i];
      entry[0] = (uint8_t)(rgb >> 16);
      entry[1] = (uint8_t)(rgb >> 8);
      entry[2] = (uint8_t)rgb;
      entry[3] = 0x5A;  // unused byte, never copied
    }
    uint8_t* image = &bytes[start + image_at];
    image[0] = (uint8_t)frame.x_origin;
    image[1] = (uint8_t)((uint16_t)frame.x_origin >> 8);
    image[4] = (uint8_t)frame.y_value;
    image[5] = (uint8_t)((uint16_t)frame.y_value >> 8);
    // The codes go in as given; their number is not compared with width and height.
    bytes.insert(bytes.end(), frame.codes.begin(), frame.codes.end());
  }
  // Only an empty frame list is padded, from 32 bytes to 52: a single frame already makes at least
  // 32 + 4 + 60 = 96.
  if (bytes.size() < kMinimumPayload) bytes.resize(kMinimumPayload, 0);
  return payload;
}

std::vector<uint32_t> ActGreyPalette(uint32_t count) {
  std::vector<uint32_t> palette;
  // Each byte wraps without carrying into its neighbour: i = 100 gives 100, 200 and 300 - 256 =
  // 44.
  for (uint32_t i = 0; i < count; ++i) palette.push_back(((i & 0xFF) << 16) | (((2 * i) & 0xFF) << 8) | ((3 * i) & 0xFF));
  return palette;
}

}  // namespace vantis_test
