/*
 * Builds a font of block glyphs in memory and passes it on in two ways: as a metrics file with a
 * PNG page, or straight to the GPU as an atlas. BlockFont lays out the page and the glyph records
 * together, and the writers and the uploader take both from the same TestFont, so the two routes
 * describe the same font. Glyphs are stored in code point order, which lets the first code point
 * and the count identify them.
 */
#include "support/font_atlas_files.h"

#include <stb_image_write.h>

#include <cstring>

#include "ostrel/gpu/command_buffer.h"
#include "support/byte_builder.h"

namespace vantis_test {

TestFont BlockFont(uint16_t first, uint16_t count) {
  TestFont font;
  font.first = first;
  int columns = font.page_width / 8;
  // Rounds the row count up: the default 95 glyphs in 8 columns need (95 + 7) / 8 = 12 rows, a
  // page 96 high.
  font.page_height = (uint16_t)((count + columns - 1) / columns * 8);
  font.page.assign((size_t)font.page_width * font.page_height * 4, 0);
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t c = (uint32_t)first + i;
    uint16_t x = (uint16_t)(i % columns * 8), y = (uint16_t)(i / columns * 8);
    if (c == ' ') {
      // The space still gets a record, so that a glyph's index stays its code point minus first.
      font.glyphs.push_back(OstrelFontGlyph{x, y, 0, 0, 3});
      continue;
    }
    // With first at 32, 'A' (65) is glyph 33: cell x 8, y 32, width 2 + 1 = 3, advance 4. Widths
    // run from 2 to 5, so a block never touches the next cell.
    uint16_t w = (uint16_t)(2 + c % 4);
    font.glyphs.push_back(OstrelFontGlyph{x, y, w, 6, (uint16_t)(w + 1)});
    for (int py = y; py < y + 6; ++py)
      for (int px = x; px < x + w; ++px)
        for (int k = 0; k < 4; ++k) font.page[((size_t)py * font.page_width + px) * 4 + k] = 255;
  }
  return font;
}

std::vector<uint8_t> FontMetricsBytes(const TestFont& font) {
  ByteBuilder out;
  out.Tag("TFNT").U16(font.version).U16(font.first).U16((uint16_t)font.glyphs.size());
  out.U16(font.page_width).U16(font.page_height).U16(font.size).U16(font.line_height).U16(font.ascent).U32(0);
  // Records follow the header in code point order, five 16-bit values each.
  for (const OstrelFontGlyph& g : font.glyphs) out.U16(g.x).U16(g.y).U16(g.width).U16(g.height).U16(g.advance);
  return out.Take();
}

std::vector<uint8_t> PngBytes(const std::vector<uint8_t>& rgba, int width, int height) {
  std::vector<uint8_t> bytes;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // Appends, so the vector holds the whole file however the encoder splits it; if encoding
        // fails it stays empty.
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size);
      },
      &bytes, width, height, 4, rgba.data(), width * 4);
  return bytes;
}

std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = PngBytes(std::vector<uint8_t>(8 * 8 * 4, 0), 8, 8);
  // In a PNG the width starts at byte 16 and the height at byte 20, both big-endian: 4096 becomes
  // 00 00 10 00. The pixel data stays that of the 8 x 8 image.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = (uint8_t)(width >> (24 - 8 * i));
    png[20 + i] = (uint8_t)(height >> (24 - 8 * i));
  }
  return png;
}

bool WriteFontFiles(const std::string& folder, const std::string& base, const TestFont& font) {
  // The page is written only once the metrics file has succeeded.
  return WriteBytesToFile(folder + "/" + base + ".fnt", FontMetricsBytes(font)) &&
         WriteBytesToFile(folder + "/" + base + ".png", PngBytes(font.page, font.page_width, font.page_height));
}

bool UploadFontAtlas(OstrelFontAtlas* atlas, const TestFont& font) {
  OstrelFontAtlasRgba8Desc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.pixels = font.page.data();
  desc.width = font.page_width;
  desc.height = font.page_height;
  desc.pitch = (uint64_t)font.page_width * 4;
  desc.first = font.first;
  desc.size = font.size;
  desc.line_height = font.line_height;
  desc.ascent = font.ascent;
  desc.glyphs = font.glyphs.data();
  desc.glyph_count = (uint16_t)font.glyphs.size();
  desc.format = OSTREL_TEXTURE_RGBA8;
  desc.premultiplied = 1;
  // Clears the atlas without releasing anything, so the caller passes one that holds no live
  // atlas.
  std::memset(atlas, 0, sizeof *atlas);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  return OstrelFontAtlas_InitRgba8(atlas, cb, &desc) && Ostrel_SubmitCommandBuffer(cb);
}

}  // namespace vantis_test
