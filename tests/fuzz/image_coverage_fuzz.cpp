// Fuzzes the coverage builder. Byte 0 gives the width (1-256), the rest the
// RGBA rows. The rectangles stay inside the image, do not overlap and cover
// every pixel with a non-zero alpha.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "ostrel/decode/image_coverage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t width = data[0] + 1;
  const size_t row_bytes = (size_t)width * 4;
  const int32_t height = (int32_t)((size - 1) / row_bytes);
  const uint8_t* pixels = data + 1;
  OstrelImageCoverage coverage;
  if (!Ostrel_ImageBuildCoverageRgba8(pixels, width, height, &coverage)) {
    FUZZ_CHECK(height == 0);
    FUZZ_CHECK(FuzzIsZeroed(coverage));
    return 0;
  }
  FUZZ_CHECK(coverage.image_width == (uint32_t)width && coverage.image_height == (uint32_t)height);
  std::vector<uint8_t> covered((size_t)width * height, 0);
  for (uint32_t i = 0; i < coverage.rect_count; ++i) {
    const OstrelCoverageRect& r = coverage.rects[i];
    FUZZ_CHECK(r.x >= 0 && r.y >= 0 && r.width >= 1 && r.height >= 1);
    FUZZ_CHECK(r.x % 4 == 0 && r.y % 4 == 0);
    FUZZ_CHECK(r.x + r.width <= width && r.y + r.height <= height);
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
      for (int32_t x = r.x; x < r.x + r.width; ++x) {
        FUZZ_CHECK(covered[(size_t)y * width + x] == 0);
        covered[(size_t)y * width + x] = 1;
      }
    }
  }
  for (size_t i = 0; i < covered.size(); ++i) FUZZ_CHECK(covered[i] || pixels[i * 4 + 3] == 0);
  Ostrel_ImageFreeCoverage(&coverage);
  return 0;
}
