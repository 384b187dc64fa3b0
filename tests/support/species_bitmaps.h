// Craft bitmap records as the flight loader holds them in memory. Two
// builders: one bitmap (its frame with the hot-spot offsets and run codes,
// and its converted palette) and a set of such bitmaps with its offset
// table, as the renderer reads them; and a whole set with the set's own
// palette and a 24-bit palette for each bitmap, followed by a free area
// where the palette conversions append their output. Only the fields the
// reader under test uses are filled; the rest are zero.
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
  int64_t converted_count = -1;  // the entries the conversion wrote; -1: the palette count
};

// Bitmap record: frame offset at 8, converted palette at 12, width 16,
// height 20, converted entries 28, format 32, palette count 40; the frame's
// x at 0 and y at 4, its run codes from 16.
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

// A whole set for the palette conversions: its own palette and one palette
// for each bitmap.
struct SpeciesPalette {
  uint32_t bits = 24;                       // bits per entry
  std::vector<uint8_t> rgb;                 // 8-bit red, green, blue per entry
  uint32_t entries() const { return (uint32_t)(rgb.size() / 3); }
};

struct SpeciesBitmapSetImage {
  std::vector<uint8_t> bytes;
  uint32_t free_area = 0;                // where converted palettes go
  std::vector<uint32_t> bitmap_offsets;  // of each bitmap record
};

// The set's header (52 bytes), its palette, the bitmap table, the bitmap
// records (44 bytes each) with their palettes, then `free_bytes` zero bytes.
// Palette entries are 4 bytes: red, green, blue and a fourth byte 0xEE that
// is never read.
SpeciesBitmapSetImage BuildSpeciesBitmapSet(const SpeciesPalette& own, const std::vector<SpeciesPalette>& bitmaps,
                                            uint32_t free_bytes);

}  // namespace vantis_test
