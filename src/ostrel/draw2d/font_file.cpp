#include "ostrel/draw2d/font_file.h"

#include <stb_image.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "ostrel/platform/log.h"

static const char kCategory[] = "ostrel.scene";

static uint16_t ReadU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

int OstrelFontFile_MetricsValid(uint32_t first, uint32_t count, int64_t page_width, int64_t page_height,
                                uint32_t size, uint32_t line_height, uint32_t ascent, const OstrelFontGlyph* glyphs) {
  if (count == 0 || !glyphs || size == 0 || line_height == 0 || ascent > line_height) return 0;
  if (page_width < 1 || page_width > 65535 || page_height < 1 || page_height > 65535) return 0;
  if ((uint64_t)first + count > 65536) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const OstrelFontGlyph& g = glyphs[i];
    if ((int64_t)g.x + g.width > page_width || (int64_t)g.y + g.height > page_height) return 0;
  }
  return 1;
}

int OstrelFontFile_ParseMetrics(const uint8_t* bytes, size_t size, const char* name, OstrelFontMetrics* out) {
  if (!out) return 0;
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

// Whether a PNG of `size` bytes can hold a width x height page at all. The
// decoder allocates what the file states before it knows whether the file
// holds it (a chunk's length when it gathers the image data, the inflated
// rows and the page), so the file is checked first: every chunk must lie
// inside the file, the page must be no larger than any font of this program
// uses, and the rows (a filter byte each and the pixels' bits as the header's
// depth and colour type give them) no more than the image data can inflate
// to (DEFLATE expands at most 1,032-fold).
static int PngPageFits(const uint8_t* bytes, size_t size, int64_t width, int64_t height) {
  if ((uint64_t)width * (uint64_t)height > OSTREL_FONT_PAGE_MAX_PIXELS || size < 33) return 0;
  // The IHDR chunk comes first: its length and type, width, height, bit depth, colour type.
  static const uint8_t kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (std::memcmp(bytes + 8, kIhdr, sizeof kIhdr) != 0) return 0;
  static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const uint32_t depth = bytes[24], colour = bytes[25];
  const uint32_t channels = colour < 7 ? kChannels[colour] : 0;
  if (channels == 0 || depth == 0) return 0;
  uint64_t image_data = 0;
  for (size_t at = 8; at < size;) {
    if (size - at < 12) return 0;
    const uint64_t length = (uint64_t)bytes[at] << 24 | (uint64_t)bytes[at + 1] << 16 | (uint64_t)bytes[at + 2] << 8 |
                            bytes[at + 3];
    if (length > size - at - 12) return 0;
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) image_data += length;
    if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) break;
    at += 12 + (size_t)length;
  }
  const uint64_t row_bytes = 1 + ((uint64_t)width * channels * depth + 7) / 8;
  return row_bytes * (uint64_t)height <= image_data * 1032;
}

uint8_t* OstrelFontFile_DecodePngPage(const uint8_t* bytes, size_t size, int32_t width, int32_t height,
                                      const char* name) {
  if (!bytes || size == 0 || size > INT_MAX) {
    Ostrel_LogError(kCategory, "font: PNG '%s' missing or dimensions mismatch", name ? name : "");
    return nullptr;
  }
  int w = 0, h = 0, channels = 0;
  // The page's size is known before decoding: a header naming another size
  // is refused without decoding the pixels.
  // Only PNG is read: the page format the atlases name, and no other of the
  // decoder's formats is exposed to the files.
  static const uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t* pixels = nullptr;
  if (size >= sizeof kPng && std::memcmp(bytes, kPng, sizeof kPng) == 0 &&
      stbi_info_from_memory(bytes, (int)size, &w, &h, &channels) && w == width && h == height &&
      PngPageFits(bytes, size, width, height))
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
