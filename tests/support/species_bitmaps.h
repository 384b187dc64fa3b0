// Craft bitmap records as the flight loads them: one bitmap (its frame with
// the hot-spot offsets and run codes, and its converted palette) and a set
// of bitmaps with its offset table. Only the fields the renderer reads are
// filled; the rest are zero.
#pragma once
#include <cstdint>
#include <vector>

namespace vantis_test {

struct SpeciesBitmapFields {
  int16_t origin_x = 0, origin_y = 0;  // the first pixel of a row and the first row from the hot spot
  uint32_t width = 0, height = 0;
  uint32_t format = 0;         // run-code format k, 0..8
  std::vector<uint8_t> codes;  // the frame's run codes
  std::vector<uint8_t> converted_palette;  // one byte (8-bit) or two (16-bit) an entry
  uint32_t palette_count = 0;
};

// Bitmap record: frame offset at 8, converted palette at 12, width 16,
// height 20, format 32, palette count 40; the frame's x at 0 and y at 4,
// its run codes from 16.
std::vector<uint8_t> SpeciesBitmapBytes(const SpeciesBitmapFields& fields);

// Bitmap set: the offset of its table of bitmap offsets at 16 and the
// number of bitmaps at 24, then the table and the bitmaps.
std::vector<uint8_t> SpeciesBitmapSetBytes(const std::vector<std::vector<uint8_t>>& bitmaps);

// Run codes of one frame: rows of (colour, length) runs written as long runs
// (253), rows ended by 254 and the frame by 255.
struct ColourRun {
  uint8_t colour;
  uint32_t length;  // 1..256
};
std::vector<uint8_t> LongRunCodes(const std::vector<std::vector<ColourRun>>& rows);

}  // namespace vantis_test
