// Builds cockpit bitmap fonts for tests: one glyph record after another.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

// A glyph drawn as text rows: '#' is a set pixel, anything else clear. Rows
// past the end of a list, and columns past a row's end, are clear.
struct CockpitGlyph {
  uint8_t width = 0;
  std::vector<std::string> first;
  std::vector<std::string> second;
  int height_override = -1;  // writes another height byte when 0-255
};

// variant 1 (8-pixel rows) or 4 (32-pixel rows); every record gets `height` rows.
std::vector<uint8_t> BuildCockpitFont(uint32_t variant, uint8_t height, const std::vector<CockpitGlyph>& glyphs);

}  // namespace vantis_test
