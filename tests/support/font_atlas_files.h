// Font atlas files written from their layout: a TFNT metrics file and a PNG
// page, for a font of block glyphs whose shapes a read-back can find.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/draw2d/font_atlas.h"
#include "ostrel/draw2d/font_file.h"

namespace vantis_test {

struct TestFont {
  uint16_t version = 2;
  uint16_t first = 32;
  uint16_t page_width = 64, page_height = 64;
  uint16_t size = 8, line_height = 8, ascent = 6;
  std::vector<OstrelFontGlyph> glyphs;
  std::vector<uint8_t> page;  // RGBA8, page_width x page_height
};

// Glyphs for the code points first .. first + count - 1 in 8 x 8 cells, eight
// to a row of a page 64 wide and as high as the rows need: each a
// solid opaque white block of width 2 + (code point % 4) and height 6 at the
// cell's corner, advancing its width plus 1; the space has no pixels and
// advances 3.
TestFont BlockFont(uint16_t first = 32, uint16_t count = 95);
std::vector<uint8_t> FontMetricsBytes(const TestFont& font);
std::vector<uint8_t> PngBytes(const std::vector<uint8_t>& rgba, int width, int height);
// A real 8 x 8 PNG whose header is made to state another size (the decoder
// does not check the header's checksum): a hostile file of a few dozen bytes.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height);
// Writes "<base>.fnt" and "<base>.png" into a host folder.
bool WriteFontFiles(const std::string& folder, const std::string& base, const TestFont& font);
// Uploads the font's page as a premultiplied RGBA8 atlas on its own command
// buffer (the engine must be running); false when the upload or submit fails.
bool UploadFontAtlas(OstrelFontAtlas* atlas, const TestFont& font);

}  // namespace vantis_test
