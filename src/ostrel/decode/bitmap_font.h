// Cockpit bitmap fonts: one fixed-size glyph record after another, decoded
// into two one-byte-per-pixel atlases (one per bit plane) and a glyph table.
//
// Record: width (0 to 8 x variant), height (the font height, 1-64), then per
// row `variant` bytes of the first plane and `variant` of the second. The
// bytes of a plane row form a little-endian number whose top bit is the
// leftmost pixel. Variant 1 is the 320-pixel cockpit, 4 the 640-pixel one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/decode/decode_error.h"

enum : uint32_t {
  OSTREL_BITMAP_FONT_320 = 1,
  OSTREL_BITMAP_FONT_640 = 4,
  OSTREL_BITMAP_FONT_MAX_HEIGHT = 64,
  OSTREL_BITMAP_FONT_MAX_GLYPHS = 256,
  OSTREL_BITMAP_FONT_ATLAS_COLUMNS = 16,
  OSTREL_BITMAP_FONT_MAX_SIZE = 64u * 1024u * 1024u,
};

struct OstrelDecodedFontGlyph {
  uint16_t x;  // top-left pixel of the glyph in the atlases
  uint16_t y;
  uint16_t cell_width;
  uint16_t height;
  uint16_t width;
  uint32_t source_offset;  // byte offset of the glyph's record in the data
};

struct OstrelDecodedFont {
  uint8_t* first_plane;   // atlas_width x atlas_height, 0 or 255 (owned)
  uint8_t* second_plane;  // same size (owned)
  OstrelDecodedFontGlyph* glyphs;  // glyph_count entries (owned)
  uint16_t atlas_width;
  uint16_t atlas_height;
  uint16_t first_char;
  uint16_t glyph_count;
  uint16_t cell_width;  // widest glyph + 1
  uint16_t font_height;
  uint16_t line_height;
};

// Size in bytes of one glyph record.
constexpr size_t OstrelBitmapFont_RecordSize(uint32_t variant, uint32_t height) {
  return 2 + 2 * (size_t)variant * height;
}

// Decodes the font; glyph i stands for character first_char + i. The caller
// trims the size to whole records. Codes 80-87.
int OstrelBitmapFont_Decode(const void* data, size_t size, uint32_t variant, uint16_t first_char,
                            OstrelDecodedFont* out_font, OstrelDecodeError* error);

// Frees the atlases and the glyph table and zeroes the record; null allowed.
void OstrelDecodedFont_Free(OstrelDecodedFont* font);
