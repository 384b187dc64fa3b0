/*
 * Turns the bytes of a metrics file into a checked glyph table, and the bytes of a PNG page into
 * RGBA8 pixels. Parsing checks the header, then the exact file length, and then the values, so no
 * glyph entry is read outside the buffer. The table and the pixels come from different allocators,
 * and each has its own free function here.
 */
#include "ostrel/draw2d/font_file.h"

#include <stb_image.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "ostrel/draw2d/png_bound.h"
#include "ostrel/platform/log.h"

static const char kCategory[] = "ostrel.scene";

// Builds the value from single bytes, so alignment and host byte order don't matter: 0x34 0x12
// gives 0x1234.
static uint16_t ReadU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// The parameters are wider than the stored fields so that a caller's larger values are refused
// instead of being cut to 16 bits first.
int OstrelFontFile_MetricsValid(uint32_t first, uint32_t count, int64_t page_width, int64_t page_height,
                                uint32_t size, uint32_t line_height, uint32_t ascent, const OstrelFontGlyph* glyphs) {
  if (count == 0 || !glyphs || size == 0 || line_height == 0 || ascent > line_height) return 0;
  if (page_width < 1 || page_width > 65535 || page_height < 1 || page_height > 65535) return 0;
  // The last code point is first + count - 1: first 65,000 with count 536 ends at 65,535 and
  // passes, while 537 fails.
  if ((uint64_t)first + count > 65536) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const OstrelFontGlyph& g = glyphs[i];
    // A glyph may touch the page edge: x 1,000 with width 24 fits a page 1,024 wide.
    if ((int64_t)g.x + g.width > page_width || (int64_t)g.y + g.height > page_height) return 0;
  }
  return 1;
}

int OstrelFontFile_ParseMetrics(const uint8_t* bytes, size_t size, const char* name, OstrelFontMetrics* out) {
  if (!out) return 0;
  // Zeroed before any check, so after a refusal the result holds no table and can still be passed
  // to OstrelFontFile_FreeMetrics.
  std::memset(out, 0, sizeof *out);
  if (!bytes) return 0;
  if (!name) name = "";
  if (size < OSTREL_FONT_FILE_HEADER_BYTES ||
      ((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24) !=
          OSTREL_FONT_FILE_MAGIC) {
    Ostrel_LogError(kCategory, "font: '%s' bad magic / truncated", name);
    return 0;
  }
  uint16_t version = ReadU16(bytes + 4);
  if (version != OSTREL_FONT_FILE_VERSION) {
    Ostrel_LogError(kCategory, "font: '%s' unsupported version %u", name, (unsigned)version);
    return 0;
  }
  OstrelFontMetrics m;
  std::memset(&m, 0, sizeof m);
  m.first = ReadU16(bytes + 6);
  m.count = ReadU16(bytes + 8);
  m.page_width = ReadU16(bytes + 10);
  m.page_height = ReadU16(bytes + 12);
  m.size = ReadU16(bytes + 14);
  m.line_height = ReadU16(bytes + 16);
  m.ascent = ReadU16(bytes + 18);
  // The length must match exactly, so trailing bytes are refused too: 95 glyphs need 24 + 950 =
  // 974 bytes. This also keeps the glyph loop inside the buffer.
  if (m.count == 0 || size != OSTREL_FONT_FILE_HEADER_BYTES + (size_t)OSTREL_FONT_FILE_GLYPH_BYTES * m.count) {
    Ostrel_LogError(kCategory, "font: '%s' invalid record length", name);
    return 0;
  }
  m.glyphs = (OstrelFontGlyph*)std::malloc(sizeof(OstrelFontGlyph) * m.count);
  if (!m.glyphs) return 0;
  for (uint32_t i = 0; i < m.count; ++i) {
    const uint8_t* p = bytes + OSTREL_FONT_FILE_HEADER_BYTES + (size_t)i * OSTREL_FONT_FILE_GLYPH_BYTES;
    m.glyphs[i] = OstrelFontGlyph{ReadU16(p), ReadU16(p + 2), ReadU16(p + 4), ReadU16(p + 6), ReadU16(p + 8)};
  }
  if (!OstrelFontFile_MetricsValid(m.first, m.count, m.page_width, m.page_height, m.size, m.line_height, m.ascent,
                                   m.glyphs)) {
    Ostrel_LogError(kCategory, "font: '%s' invalid metrics", name);
    std::free(m.glyphs);
    return 0;
  }
  *out = m;
  return 1;
}

void OstrelFontFile_FreeMetrics(OstrelFontMetrics* metrics) {
  if (!metrics) return;
  std::free(metrics->glyphs);
  std::memset(metrics, 0, sizeof *metrics);
}

uint8_t* OstrelFontFile_DecodePngPage(const uint8_t* bytes, size_t size, int32_t width, int32_t height,
                                      const char* name) {
  // stbi_load_from_memory takes the length as an int, hence the upper limit.
  if (!bytes || size == 0 || size > INT_MAX) {
    Ostrel_LogError(kCategory, "font: PNG '%s' missing or dimensions mismatch", name ? name : "");
    return nullptr;
  }
  int32_t header_width = 0, header_height = 0;
  int w = 0, h = 0, channels = 0;
  // The page's size is known before decoding: a header naming another size
  // is refused without decoding the pixels, and so is a page no font of this
  // program uses or the file cannot hold. Only PNG is read: the page format
  // the atlases name, and no other of the decoder's formats is exposed to
  // the files.
  uint8_t* pixels = nullptr;
  if (OstrelPng_Fits(bytes, size, OSTREL_FONT_PAGE_MAX_PIXELS, &header_width, &header_height) &&
      header_width == width && header_height == height)
    pixels = stbi_load_from_memory(bytes, (int)size, &w, &h, &channels, 4);
  if (!pixels || w != width || h != height) {
    Ostrel_LogError(kCategory, "font: PNG '%s' missing or dimensions mismatch", name ? name : "");
    if (pixels) stbi_image_free(pixels);
    return nullptr;
  }
  return pixels;
}

void OstrelFontFile_FreePage(uint8_t* pixels) {
  if (pixels) stbi_image_free(pixels);
}
