// Fuzzes the PNL measure, decode and split. The first byte picks the options
// (bit 0 ignores the colour base, bit 1 disables the transparent index, the
// rest the list limit), the second the transparent index; the rest is the stream.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "ostrel/decode/pnl.h"

namespace {

void CheckFrame(const OstrelIndexedFrame& frame, uint32_t width, uint32_t height) {
  FUZZ_CHECK(frame.width == width && frame.height == height);
  FUZZ_CHECK(frame.palette_count == 0);
  for (size_t i = 0; i < (size_t)width * height; ++i) {
    FUZZ_CHECK(frame.mask[i] == 0 || frame.mask[i] == 255);
    FUZZ_CHECK(frame.mask[i] == 255 || frame.indices[i] == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int ignore_base = data[0] & 1;
  const int transparent = (data[0] & 2) ? -1 : data[1];
  const uint32_t max_count = (data[0] >> 2) + 1u;
  const uint8_t* stream = data + 2;
  const size_t stream_size = size - 2;

  uint32_t width = 0, height = 0;
  size_t consumed = 0;
  OstrelDecodeError error{};
  const int measured = OstrelPnl_Measure(stream, stream_size, &width, &height, &consumed, &error);
  if (measured) {
    FUZZ_CHECK(width >= 1 && width <= 4096 && height >= 1 && height <= 4096);
    FUZZ_CHECK(consumed >= 1 && consumed <= stream_size && stream[consumed - 1] == 0xFF);
  } else {
    FuzzCheckError(error, 40, 43);
    FUZZ_CHECK(width == 0 && height == 0 && consumed == 0);
  }

  OstrelIndexedFrame frame;
  OstrelDecodeError decode_error{};
  if (OstrelPnl_DecodeIndexed(stream, stream_size, ignore_base, transparent, &frame, &decode_error)) {
    FUZZ_CHECK(measured);
    CheckFrame(frame, width, height);
    OstrelIndexedFrame_Free(&frame);
  } else {
    // What measures decodes: only an allocation may still fail.
    FUZZ_CHECK(!measured || decode_error.code == 31);
    FuzzCheckError(decode_error, 31, 49);
    FUZZ_CHECK(FuzzIsZeroed(frame));
  }

  OstrelPnlList list;
  OstrelDecodeError list_error{};
  if (OstrelPnl_Parse(stream, stream_size, max_count, &list, &list_error)) {
    FUZZ_CHECK(list.count >= 1 && list.count <= max_count);
    const uint8_t* expected = stream;
    for (uint32_t i = 0; i < list.count; ++i) {
      FUZZ_CHECK(list.bitmaps[i].data == expected);
      FUZZ_CHECK(list.bitmaps[i].length >= 1 && list.bitmaps[i].length <= (size_t)(stream + stream_size - expected));
      expected += list.bitmaps[i].length;
    }
    if (measured) FUZZ_CHECK(list.bitmaps[0].length == consumed);
    OstrelPnl_Free(&list);
  } else {
    FuzzCheckError(list_error, 30, 42);
    FUZZ_CHECK(FuzzIsZeroed(list));
  }
  return 0;
}
