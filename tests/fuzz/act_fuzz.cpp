// Fuzzes the ACT sprite decoder: decoded frames hold only palette colours.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "ostrel/decode/act.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OstrelIndexedFrames frames;
  OstrelDecodeError error{};
  if (!OstrelAct_Decode(data, size, &frames, &error)) {
    FuzzCheckError(error, 60, 72);
    // A failed decode must leave the frames zeroed, since this path returns without freeing them.
    FUZZ_CHECK(FuzzIsZeroed(frames));
    return 0;
  }
  FUZZ_CHECK(frames.count >= 1 && frames.count <= OSTREL_ACT_MAX_FRAMES);
  for (uint16_t f = 0; f < frames.count; ++f) {
    const OstrelIndexedFrame& frame = frames.frames[f];
    FUZZ_CHECK(frame.frame_index == f);
    FUZZ_CHECK(frame.width >= 1 && frame.width <= 4096 && frame.height >= 1 && frame.height <= 4096);
    FUZZ_CHECK(frame.palette_count >= 1 && frame.palette_count <= 256);
    // Used palette entries are opaque and the rest have alpha 0: with a count of 16, entries 0 to
    // 15 hold 255.
    for (uint32_t i = 0; i < 256; ++i) FUZZ_CHECK(frame.palette[i][3] == (i < frame.palette_count ? 255 : 0));
    for (size_t i = 0; i < (size_t)frame.width * frame.height; ++i) {
      FUZZ_CHECK(frame.mask[i] == 0 || frame.mask[i] == 255);
      if (frame.mask[i]) {
        FUZZ_CHECK(frame.indices[i] < frame.palette_count);
      } else {
        // Masked-out pixels carry index 0, which is also a valid colour, so only the mask tells
        // them apart.
        FUZZ_CHECK(frame.indices[i] == 0);
      }
    }
  }
  OstrelIndexedFrames_Free(&frames);
  return 0;
}
