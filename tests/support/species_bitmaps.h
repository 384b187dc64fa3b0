// Builds a craft bitmap set as the flight loader holds it in memory: a
// header with the set's own palette and a table of bitmap records, each
// with a palette of its own, followed by a free area where the palette
// conversions append their output. Only the fields the palette conversions
// read are filled; the rest of each record is zero.
#pragma once
#include <cstdint>
#include <vector>

namespace vantis_test {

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
