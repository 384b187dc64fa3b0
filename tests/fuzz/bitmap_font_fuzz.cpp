// Fuzzes the cockpit font decoder. Byte 0 picks the variant (bit 0: 640
// pixels), bytes 1-2 the first character code; the rest is the font.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "ostrel/decode/bitmap_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t variant = (data[0] & 1) ? OSTREL_BITMAP_FONT_640 : OSTREL_BITMAP_FONT_320;
  const uint16_t first_char = (uint16_t)(data[1] | (data[2] << 8));
  OstrelDecodedFont font;
  OstrelDecodeError error{};
  if (!OstrelBitmapFont_Decode(data + 3, size - 3, variant, first_char, &font, &error)) {
    FuzzCheckError(error, 80, 87);
    FUZZ_CHECK(FuzzIsZeroed(font));
    return 0;
  }
  FUZZ_CHECK(font.glyph_count >= 1 && font.glyph_count <= 256);
  FUZZ_CHECK((uint32_t)font.first_char + font.glyph_count <= 65536);
  FUZZ_CHECK(font.cell_width >= 2 && font.cell_width <= 8 * variant + 1);
  for (uint16_t i = 0; i < font.glyph_count; ++i) {
    const OstrelDecodedFontGlyph& glyph = font.glyphs[i];
    FUZZ_CHECK(glyph.width < font.cell_width && glyph.height == font.font_height);
    // A margin of at least 2 pixels on every side inside the atlas.
    FUZZ_CHECK(glyph.x >= 2 && glyph.y >= 2);
    FUZZ_CHECK(glyph.x + glyph.width + 2u <= font.atlas_width);
    FUZZ_CHECK(glyph.y + glyph.height + 2u <= font.atlas_height);
    FUZZ_CHECK(glyph.source_offset + OstrelBitmapFont_RecordSize(variant, font.font_height) <= size - 3);
  }
  for (size_t i = 0; i < (size_t)font.atlas_width * font.atlas_height; ++i) {
    FUZZ_CHECK(font.first_plane[i] == 0 || font.first_plane[i] == 255);
    FUZZ_CHECK(font.second_plane[i] == 0 || font.second_plane[i] == 255);
  }
  OstrelDecodedFont_Free(&font);
  return 0;
}
