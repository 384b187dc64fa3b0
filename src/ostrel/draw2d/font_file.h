// The font file reader: the TFNT metrics file of a font atlas (a 24-byte
// header and one 10-byte entry per glyph, little-endian) and the PNG page
// beside it. It reads bytes it is given and uploads nothing.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  OSTREL_FONT_FILE_MAGIC = 0x544E4654,  // "TFNT"
  OSTREL_FONT_FILE_VERSION = 2,
  OSTREL_FONT_FILE_HEADER_BYTES = 24,
  OSTREL_FONT_FILE_GLYPH_BYTES = 10,
};

struct OstrelFontGlyph {
  uint16_t x, y, width, height;  // pixels inside the page
  uint16_t advance;              // 0: the glyph counts as absent
};

struct OstrelFontMetrics {
  uint16_t first;  // code point of glyph 0
  uint16_t count;
  uint16_t page_width, page_height;
  uint16_t size;  // kept, not read by the text functions
  uint16_t line_height;
  uint16_t ascent;  // kept, not read by the text functions
  OstrelFontGlyph* glyphs;  // count entries, from malloc
};

// The rules every atlas's metrics keep: a non-zero count, size and line
// height, an ascent no taller than the line, code points below 65,536 and
// every glyph inside the page. 1 when they hold.
int OstrelFontFile_MetricsValid(uint32_t first, uint32_t count, int64_t page_width, int64_t page_height,
                                uint32_t size, uint32_t line_height, uint32_t ascent, const OstrelFontGlyph* glyphs);
// Parses a metrics file; each refusal logs its message with `name` (the
// atlas's base name). The glyph table is the caller's to free.
int OstrelFontFile_ParseMetrics(const uint8_t* bytes, size_t size, const char* name, OstrelFontMetrics* out);
void OstrelFontFile_FreeMetrics(OstrelFontMetrics* metrics);
// The largest PNG page decoded, in pixels (4,096 x 4,096, 64 MiB as RGBA8;
// the UI font's page is 1,024 wide): metrics may state pages up to 65,535
// on a side, and decoding one of those would take 17 GB.
constexpr uint64_t OSTREL_FONT_PAGE_MAX_PIXELS = 4096ull * 4096ull;

// Decodes a PNG page to RGBA8 that must be `width` x `height`, no larger
// than OSTREL_FONT_PAGE_MAX_PIXELS and no larger than the file's bytes can
// inflate to; logs and returns null otherwise. Free the pixels with OstrelFontFile_FreePage.
uint8_t* OstrelFontFile_DecodePngPage(const uint8_t* bytes, size_t size, int32_t width, int32_t height,
                                      const char* name);
void OstrelFontFile_FreePage(uint8_t* pixels);
