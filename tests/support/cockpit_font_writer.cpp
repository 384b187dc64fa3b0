/*
 * Turns glyphs drawn as text rows into records of equal size laid end to end, each row holding the
 * first picture's bytes and then the second's.
 */
#include "support/cockpit_font_writer.h"

namespace vantis_test {

namespace {

// Writes a row's set pixels: pixel x is bit 7 - x % 8 of byte variant - 1 - x / 8.
void PutRow(uint8_t* out, uint32_t variant, const std::vector<std::string>& rows, size_t row) {
  if (row >= rows.size()) return;
  const std::string& text = rows[row];
  for (size_t x = 0; x < text.size() && x < 8 * variant; ++x) {
    // The bytes of a row run right to left: with variant 4, pixel 9 is bit 0x40 of byte 2.
    if (text[x] == '#') out[variant - 1 - x / 8] |= (uint8_t)(0x80u >> (x % 8));
  }
}

}  // namespace

std::vector<uint8_t> BuildCockpitFont(uint32_t variant, uint8_t height, const std::vector<CockpitGlyph>& glyphs) {
  std::vector<uint8_t> bytes;
  const size_t record = 2 + 2 * (size_t)variant * height;
  for (const CockpitGlyph& glyph : glyphs) {
    const size_t start = bytes.size();
    bytes.resize(start + record, 0);
    bytes[start] = glyph.width;
    // An override changes this byte alone; the record keeps `height` rows, so the next glyph still
    // starts where expected.
    bytes[start + 1] = glyph.height_override >= 0 ? (uint8_t)glyph.height_override : height;
    for (size_t row = 0; row < height; ++row) {
      uint8_t* first = &bytes[start + 2 + row * 2 * variant];
      PutRow(first, variant, glyph.first, row);
      PutRow(first + variant, variant, glyph.second, row);
    }
  }
  return bytes;
}

}  // namespace vantis_test
