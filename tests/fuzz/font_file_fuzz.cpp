// Fuzzes the font file reader: the first two bytes give the length of the
// TFNT metrics file that follows (little-endian); the rest is the PNG page.
// Accepted metrics must keep every glyph inside the page; an accepted page
// must have the metrics' size.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "ostrel/draw2d/font_file.h"

// The reader's log lines go nowhere here.
void Ostrel_LogError(const char*, const char*, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t metrics_size = (size_t)data[0] | (size_t)data[1] << 8;
  if (metrics_size > size - 2) metrics_size = size - 2;
  const uint8_t* metrics_bytes = data + 2;
  const uint8_t* page_bytes = metrics_bytes + metrics_size;
  const size_t page_size = size - 2 - metrics_size;

  OstrelFontMetrics metrics;
  int32_t width = 16, height = 16;
  if (OstrelFontFile_ParseMetrics(metrics_bytes, metrics_size, "fuzz", &metrics)) {
    FUZZ_CHECK(metrics.count >= 1 && metrics.glyphs);
    FUZZ_CHECK(metrics.line_height >= 1 && metrics.ascent <= metrics.line_height && metrics.size >= 1);
    FUZZ_CHECK((uint32_t)metrics.first + metrics.count <= 65536);
    for (uint32_t i = 0; i < metrics.count; ++i) {
      const OstrelFontGlyph& g = metrics.glyphs[i];
      FUZZ_CHECK(g.x + g.width <= metrics.page_width && g.y + g.height <= metrics.page_height);
    }
    width = metrics.page_width;
    height = metrics.page_height;
    OstrelFontFile_FreeMetrics(&metrics);
  } else {
    FUZZ_CHECK(metrics.glyphs == nullptr && metrics.count == 0);
  }
  // Every page is decoded, whatever size the metrics state: the run's memory
  // limit finds a page the file's bytes do not hold.
  uint8_t* pixels = OstrelFontFile_DecodePngPage(page_bytes, page_size, width, height, "fuzz");
  if (pixels) {
    FUZZ_CHECK((uint64_t)width * (uint64_t)height <= OSTREL_FONT_PAGE_MAX_PIXELS);
    uint8_t sum = 0;
    for (int64_t i = 0; i < (int64_t)width * height * 4; ++i) sum = (uint8_t)(sum + pixels[i]);
    (void)sum;
    OstrelFontFile_FreePage(pixels);
  }
  return 0;
}
