/*
 * Expands run-length coded ACT images into frames of palette indices, each with a mask of the
 * pixels that were drawn. OstrelAct_Decode checks the frame table and hands each offset to
 * DecodeFrame, which checks the frame's header, copies its palette and then runs through its
 * codes. If one frame fails, the whole set is released and the result is 0.
 */
#include "ostrel/decode/act.h"

#include <cstdlib>
#include <cstring>

const uint8_t OstrelAct_RunShift[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6};
const uint8_t OstrelAct_RunMask[16] = {0, 1, 3, 7, 15, 31, 63, 127, 255, 0, 1, 2, 3, 4, 5, 6};

namespace {

constexpr uint8_t kSetBase = 0xFB;
constexpr uint8_t kSkip = 0xFC;
constexpr uint8_t kRepeat = 0xFD;
constexpr uint8_t kEndRow = 0xFE;
constexpr uint8_t kEnd = 0xFF;

uint32_t ReadLe32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Going through uint16_t keeps the bit pattern, so the bytes FF FF read as -1.
int16_t ReadLe16(const uint8_t* p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }

// Decodes frame `index` into `frame`; 0 with the error filled.
int DecodeFrame(const uint8_t* payload, size_t size, uint32_t index, uint32_t frame_offset, OstrelIndexedFrame* frame,
                OstrelDecodeError* error) {
  // The first test keeps the subtraction in the second from wrapping.
  if (frame_offset > size || size - frame_offset < OSTREL_ACT_FRAME_HEADER_SIZE) {
    OstrelDecodeError_Set(error, 60, "ACT frame %u header is truncated", index);
    return 0;
  }
  const uint8_t* header = payload + frame_offset;
  const uint32_t palette_offset = ReadLe32(header + 4);
  const uint32_t image_offset = ReadLe32(header + 8);
  const uint32_t width = ReadLe32(header + 16);
  const uint32_t height = ReadLe32(header + 20);
  const uint32_t selector = ReadLe32(header + 32) & 15u;
  const uint32_t depth = ReadLe32(header + 36);
  const uint32_t palette_count = ReadLe32(header + 40);
  if (depth != 24) {
    OstrelDecodeError_Set(error, 72, "ACT frame %u requires a 24-bit palette", index);
    return 0;
  }
  // The row loop depends on a height of at least 1, as it compares only after counting a row.
  if (width < 1 || width > OSTREL_ACT_MAX_DIMENSION || height < 1 || height > OSTREL_ACT_MAX_DIMENSION ||
      palette_count < 1 || palette_count > 256) {
    OstrelDecodeError_Set(error, 61, "ACT frame %u dimensions or palette are invalid", index);
    return 0;
  }
  // Both offsets count from the frame's header. If the larger sum fits 32 bits, so does the
  // smaller.
  const uint64_t largest = palette_offset > image_offset ? palette_offset : image_offset;
  if ((uint64_t)frame_offset + largest > 0xFFFFFFFFull) {
    OstrelDecodeError_Set(error, 62, "ACT frame %u offset overflows", index);
    return 0;
  }
  const uint64_t palette_at = (uint64_t)frame_offset + palette_offset;
  const uint64_t image_at = (uint64_t)frame_offset + image_offset;
  if (palette_at + (uint64_t)palette_count * 4 > size || image_at + OSTREL_ACT_IMAGE_HEADER_SIZE > size) {
    OstrelDecodeError_Set(error, 63, "ACT frame %u data is truncated", index);
    return 0;
  }

  const size_t pixels = (size_t)width * height;
  // Zeroed, so skipped or unreached pixels keep mask 0. Index 0 is also a usable colour, so only
  // the mask tells the two apart. Both buffers hang on the frame at once, where the caller's
  // cleanup can find them.
  frame->indices = static_cast<uint8_t*>(std::calloc(pixels, 1));
  frame->mask = static_cast<uint8_t*>(std::calloc(pixels, 1));
  if (!frame->indices || !frame->mask) {
    OstrelDecodeError_Set(error, 65, "ACT frame allocation failed");
    return 0;
  }
  frame->width = (uint16_t)width;
  frame->height = (uint16_t)height;
  frame->frame_index = (uint16_t)index;
  frame->palette_count = (uint16_t)palette_count;
  for (uint32_t i = 0; i < palette_count; ++i) {
    const uint8_t* entry = payload + palette_at + (size_t)i * 4;
    frame->palette[i][0] = entry[0];
    frame->palette[i][1] = entry[1];
    frame->palette[i][2] = entry[2];
    // The fourth stored byte is ignored and every entry made opaque.
    frame->palette[i][3] = 255;
  }
  const uint8_t* image = payload + image_at;
  frame->x_origin = ReadLe16(image);
  // The vertical origin changes sign: a stored 12 becomes -12.
  frame->y_origin = (int16_t)-ReadLe16(image + 4);

  const uint8_t shift = OstrelAct_RunShift[selector];
  const uint8_t mask = OstrelAct_RunMask[selector];
  // Stays in force across rows until the next kSetBase.
  uint32_t base = 0;
  uint32_t row = 0;
  uint32_t column = 0;
  size_t pos = image_at + OSTREL_ACT_IMAGE_HEADER_SIZE;
  for (;;) {
    if (pos >= size) {
      OstrelDecodeError_Set(error, 66, "ACT frame %u RLE is truncated", index);
      return 0;
    }
    const uint8_t code = payload[pos++];
    // The end code may come before the last row; the rest stays undrawn.
    if (code == kEnd) return 1;
    if (code == kEndRow) {
      column = 0;
      // Ending the last row also finishes the frame, so no kEnd is needed after it.
      if (++row == height) return 1;
      continue;
    }
    size_t operands = 0;
    if (code == kSetBase || code == kRepeat) operands = 2;
    if (code == kSkip) operands = 1;
    if (size - pos < operands) {
      OstrelDecodeError_Set(error, 66, "ACT frame %u RLE is truncated", index);
      return 0;
    }
    if (code == kSetBase) {
      // Only the first of the two operand bytes is used; the second is stepped over.
      base = payload[pos];
      pos += operands;
      continue;
    }
    uint32_t count = 0;
    uint32_t colour = 0;
    bool draw = true;
    if (code == kSkip) {
      // Stored lengths are one less than the run, so 0 means one pixel and 255 means 256.
      count = payload[pos] + 1u;
      draw = false;
    } else if (code == kRepeat) {
      count = payload[pos] + 1u;
      colour = payload[pos + 1];
    } else {
      // One byte carries both length and colour. With shift 3 and mask 7, code 42 gives a count of
      // (42 & 7) + 1 = 3 and a colour of base + 5, wrapped to eight bits.
      count = (uint8_t)((code & mask) + 1);
      colour = (base + (uint32_t)(code >> shift)) & 0xFFu;
    }
    pos += operands;
    // column never passes width, so the subtraction cannot wrap. A full row does not advance by
    // itself: any further run fails until kEndRow comes.
    if (count > width - column) {
      OstrelDecodeError_Set(error, 67, "ACT frame %u run exceeds its row", index);
      return 0;
    }
    if (draw) {
      if (colour >= palette_count) {
        OstrelDecodeError_Set(error, 68, "ACT frame %u palette index is invalid", index);
        return 0;
      }
      const size_t at = (size_t)row * width + column;
      std::memset(frame->indices + at, (int)colour, count);
      std::memset(frame->mask + at, 255, count);
    }
    column += count;
  }
}

}  // namespace

// The output is cleared before the checks, so a refused payload or frame table leaves it empty.
int OstrelAct_Decode(const void* payload, size_t size, OstrelIndexedFrames* out_frames, OstrelDecodeError* error) {
  if (out_frames) std::memset(out_frames, 0, sizeof *out_frames);
  if (!out_frames || !payload || size < OSTREL_ACT_MIN_SIZE || size > OSTREL_ACT_MAX_SIZE) {
    OstrelDecodeError_Set(error, 69, "invalid ACT payload size");
    return 0;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(payload);
  const uint32_t table_offset = ReadLe32(bytes + 16);
  const uint32_t frame_count = ReadLe32(bytes + 24);
  if (frame_count < 1 || frame_count > OSTREL_ACT_MAX_FRAMES ||
      (uint64_t)table_offset + (uint64_t)frame_count * 4 > size) {
    OstrelDecodeError_Set(error, 70, "invalid ACT frame table");
    return 0;
  }
  // Zeroed and attached to out_frames before decoding, so that when a frame fails, the release
  // finds null buffers in the frames not yet reached.
  OstrelIndexedFrame* frames = static_cast<OstrelIndexedFrame*>(std::calloc(frame_count, sizeof(OstrelIndexedFrame)));
  if (!frames) {
    OstrelDecodeError_Set(error, 71, "ACT frame allocation failed");
    return 0;
  }
  out_frames->frames = frames;
  out_frames->count = (uint16_t)frame_count;
  for (uint32_t i = 0; i < frame_count; ++i) {
    const uint32_t frame_offset = ReadLe32(bytes + table_offset + (size_t)i * 4);
    if (!DecodeFrame(bytes, size, i, frame_offset, &frames[i], error)) {
      OstrelIndexedFrames_Free(out_frames);
      return 0;
    }
  }
  return 1;
}
