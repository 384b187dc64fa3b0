/*
 * Decodes run-length bitmaps in two passes over the same codes. Measure walks a stream without
 * writing pixels, checks that its operands and terminator are present, and yields the size and the
 * bytes used. The decoder allocates from that size and replays the codes through a Canvas that
 * tracks the write position. The list parser uses Measure alone to find where each bitmap ends, so
 * its entries still hold encoded data and point into the caller's buffer.
 */
#include "ostrel/decode/pnl.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kSetBase = 0xFB;
constexpr uint8_t kAlternate = 0xFC;
constexpr uint8_t kRepeat = 0xFD;
constexpr uint8_t kEndRow = 0xFE;
constexpr uint8_t kEnd = 0xFF;

// The outputs are written only on success. With allow_empty a bitmap without pixels is accepted,
// which lets the list parser keep its place in the sequence.
int Measure(const uint8_t* bytes, size_t size, bool allow_empty, uint32_t* out_width, uint32_t* out_height,
            size_t* out_consumed, OstrelDecodeError* error) {
  if (!bytes || size == 0 || size > OSTREL_PNL_MAX_STREAM) {
    OstrelDecodeError_Set(error, 40, "empty PNL bitmap stream");
    return 0;
  }
  uint32_t width = 0;
  uint32_t height = 0;
  size_t pos = 0;
  for (;;) {
    const size_t row_start = pos;
    uint32_t row_pixels = 0;
    bool row_has_codes = false;
    for (;;) {
      if (pos >= size) {
        OstrelDecodeError_Set(error, 41, "truncated PNL bitmap at byte %zu", row_start);
        return 0;
      }
      const uint8_t code = bytes[pos++];
      if (code == kEndRow || code == kEnd) {
        // A row closed by 0xFF counts only if it held a code, so a stream ending in 0xFE 0xFF
        // gains no extra row. A bare 0xFE does count as an empty row. The width is that of the
        // longest row.
        if (code == kEndRow || row_has_codes) {
          ++height;
          if (row_pixels > width) width = row_pixels;
          if (height > OSTREL_PNL_MAX_DIMENSION || width > OSTREL_PNL_MAX_DIMENSION) {
            OstrelDecodeError_Set(error, 42, "PNL bitmap dimensions exceed 4096");
            return 0;
          }
        }
        if (code == kEndRow) break;
        if (!allow_empty && (width < 1 || height < 1)) {
          OstrelDecodeError_Set(error, 43, "PNL bitmap has no pixels");
          return 0;
        }
        if (out_width) *out_width = width;
        if (out_height) *out_height = height;
        if (out_consumed) *out_consumed = pos;
        return 1;
      }
      row_has_codes = true;
      size_t operands = 0;
      uint32_t pixels = 0;
      if (code == kSetBase) {
        operands = 1;
      } else if (code == kAlternate || code == kRepeat) {
        operands = 2;
      } else {
        pixels = (code & 3u) + 1;
      }
      // Operands must be present before the counts are read from them below.
      if (size - pos < operands) {
        OstrelDecodeError_Set(error, 41, "truncated PNL bitmap at byte %zu", row_start);
        return 0;
      }
      // The two runs store their operands in opposite order: the count is the second byte after
      // 0xFC but the first after 0xFD. A stored 0 means one pixel and 255 means 256.
      if (code == kAlternate) pixels = bytes[pos + 1] + 1u;
      if (code == kRepeat) pixels = bytes[pos] + 1u;
      pos += operands;
      row_pixels += pixels;
      // Tested after every run, and a run adds at most 256, so the counter cannot wrap.
      if (row_pixels > OSTREL_PNL_MAX_DIMENSION) {
        OstrelDecodeError_Set(error, 41, "truncated PNL bitmap at byte %zu", row_start);
        return 0;
      }
    }
  }
}

// Write position over a frame whose planes and size must already be set, as Put takes its bounds
// from them.
struct Canvas {
  OstrelIndexedFrame* frame;
  uint32_t row;
  uint32_t column;
  // The column advances even when nothing is written, so transparent pixels leave a gap with mask
  // 0 and later pixels keep their place. The colour is cut to eight bits only here, after the
  // callers have compared it with the transparent index.
  void Put(uint32_t colour, bool write) {
    if (write && row < frame->height && column < frame->width) {
      const size_t at = (size_t)row * frame->width + column;
      frame->indices[at] = (uint8_t)(colour & 0xFFu);
      frame->mask[at] = 255;
    }
    ++column;
  }
};

// Frees whatever the frame holds so far and leaves it zeroed, so a failed decode hands no planes
// to the caller.
int Fail(OstrelIndexedFrame* frame, OstrelDecodeError* error, uint32_t code, const char* message) {
  OstrelIndexedFrame_Free(frame);
  OstrelDecodeError_Set(error, code, "%s", message);
  return 0;
}

}  // namespace

int OstrelPnl_Measure(const void* data, size_t size, uint32_t* out_width, uint32_t* out_height,
                      size_t* out_consumed, OstrelDecodeError* error) {
  if (out_width) *out_width = 0;
  if (out_height) *out_height = 0;
  if (out_consumed) *out_consumed = 0;
  return Measure(static_cast<const uint8_t*>(data), size, false, out_width, out_height, out_consumed, error);
}

int OstrelPnl_DecodeIndexed(const void* data, size_t size, int ignore_colour_base, int transparent_index,
                            OstrelIndexedFrame* out_frame, OstrelDecodeError* error) {
  if (!out_frame) {
    OstrelDecodeError_Set(error, 44, "invalid PNL bitmap output");
    return 0;
  }
  std::memset(out_frame, 0, sizeof *out_frame);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t width = 0;
  uint32_t height = 0;
  // Rejects empty bitmaps, so both allocations below have a non-zero size, and limits each side to
  // 4096, which fits the 16-bit fields.
  if (!Measure(bytes, size, false, &width, &height, nullptr, error)) return 0;

  const size_t pixels = (size_t)width * height;
  out_frame->indices = static_cast<uint8_t*>(std::calloc(pixels, 1));
  out_frame->mask = static_cast<uint8_t*>(std::calloc(pixels, 1));
  if (!out_frame->indices || !out_frame->mask) return Fail(out_frame, error, 31, "PNL bitmap allocation failed");
  out_frame->width = (uint16_t)width;
  out_frame->height = (uint16_t)height;

  Canvas canvas{out_frame, 0, 0};
  const bool test_transparent = transparent_index >= 0;
  const uint32_t transparent = test_transparent ? (uint32_t)transparent_index : 0;
  // The base carries over from row to row until another 0xFB changes it; 0xFE resets only the
  // column.
  uint32_t base = 0;
  size_t pos = 0;
  while (pos < size) {
    const uint8_t code = bytes[pos++];
    switch (code) {
      case kEnd:
        return 1;
      case kEndRow:
        ++canvas.row;
        canvas.column = 0;
        // Being equal to height is legal: a stream ending in 0xFE 0xFF steps past the last row
        // before it stops.
        if (canvas.row > height) return Fail(out_frame, error, 48, "PNL bitmap has too many rows");
        break;
      case kSetBase:
        if (size - pos < 1) return Fail(out_frame, error, 45, "truncated PNL bitmap 0xFB");
        base = ignore_colour_base ? 0 : bytes[pos];
        pos += 1;
        break;
      case kAlternate: {
        if (size - pos < 2) return Fail(out_frame, error, 46, "truncated PNL bitmap 0xFC");
        const uint32_t colour = bytes[pos];
        const uint32_t count = bytes[pos + 1] + 1u;
        pos += 2;
        // The base is not added here. The bytes FC 05 03 give the four pixels 5, 6, 5, 6.
        for (uint32_t i = 0; i < count; ++i) canvas.Put(colour + (i & 1u), true);
        break;
      }
      case kRepeat: {
        if (size - pos < 2) return Fail(out_frame, error, 47, "truncated PNL bitmap 0xFD");
        const uint32_t count = bytes[pos] + 1u;
        const uint32_t colour = bytes[pos + 1];
        pos += 2;
        // The colour of a repeat run is literal too, so it is compared without the base.
        const bool write = !test_transparent || colour != transparent;
        for (uint32_t i = 0; i < count; ++i) canvas.Put(colour, write);
        break;
      }
      default: {
        const uint32_t count = (code & 3u) + 1;
        // The sum can pass 255. With base 250, code 0x1D gives two pixels of 250 + 7 = 257, stored
        // as 1; a transparent index of 1 does not match them.
        const uint32_t colour = base + (code >> 2);
        const bool write = !test_transparent || colour != transparent;
        for (uint32_t i = 0; i < count; ++i) canvas.Put(colour, write);
        break;
      }
    }
  }
  return Fail(out_frame, error, 49, "PNL bitmap stream has no terminator");
}

int OstrelPnl_Decode(const void* data, size_t size, OstrelIndexedFrame* out_frame, OstrelDecodeError* error) {
  return OstrelPnl_DecodeIndexed(data, size, 0, -1, out_frame, error);
}

int OstrelPnl_Parse(const void* data, size_t size, uint32_t max_count, OstrelPnlList* out_list,
                    OstrelDecodeError* error) {
  if (out_list) std::memset(out_list, 0, sizeof *out_list);
  if (!data || !out_list || max_count < 1 || max_count > OSTREL_PNL_MAX_LIST || size > OSTREL_PNL_MAX_STREAM) {
    OstrelDecodeError_Set(error, 30, "invalid PNL bitmap list");
    return 0;
  }
  if (size == 0) {
    OstrelDecodeError_Set(error, 32, "PNL contains no complete bitmaps");
    return 0;
  }
  // Sized for max_count up front, as the number of bitmaps is known only after the walk.
  OstrelPnlBitmap* bitmaps = static_cast<OstrelPnlBitmap*>(std::calloc(max_count, sizeof(OstrelPnlBitmap)));
  if (!bitmaps) {
    OstrelDecodeError_Set(error, 31, "PNL list allocation failed");
    return 0;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t count = 0;
  size_t offset = 0;
  // Each successful Measure consumes at least the closing 0xFF, so the offset always moves on.
  // Reaching max_count ends the walk with the remaining bytes unread, while a damaged bitmap
  // before that fails the whole list.
  while (count < max_count && offset < size) {
    size_t consumed = 0;
    if (!Measure(bytes + offset, size - offset, true, nullptr, nullptr, &consumed, error)) {
      std::free(bitmaps);
      return 0;
    }
    // No bytes are copied, so the caller's buffer must outlive the list.
    bitmaps[count].data = bytes + offset;
    bitmaps[count].length = consumed;
    ++count;
    offset += consumed;
  }
  out_list->bitmaps = bitmaps;
  out_list->count = count;
  return 1;
}

void OstrelPnl_Free(OstrelPnlList* list) {
  if (!list) return;
  std::free(list->bitmaps);
  std::memset(list, 0, sizeof *list);
}
