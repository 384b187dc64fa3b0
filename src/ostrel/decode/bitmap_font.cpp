/*
 * Turns a run of equal-sized glyph records into two byte-per-pixel atlases and a table that
 * locates each glyph in both. One pass checks every record and finds the widest glyph, which fixes
 * the cell pitch and the atlas size; a second pass places the glyphs sixteen to a row and expands
 * their bits. A refused font leaves a zeroed record, and a decoded one owns three buffers until it
 * is freed.
 */
#include "ostrel/decode/bitmap_font.h"

#include <cstdlib>
#include <cstring>

namespace {

// Margin around each glyph inside its atlas cell.
constexpr uint32_t kMargin = 2;

// The byte index runs backwards because the last byte of a plane row holds the leftmost pixels.
// With variant 4, x = 10 reads byte 4 - 1 - 1 = 2 and shifts by 5. Needs x < 8 * variant, or the
// index wraps.
bool PlaneBit(const uint8_t* row_bytes, uint32_t variant, uint32_t x) {
  return (row_bytes[variant - 1 - x / 8] >> (7 - x % 8)) & 1u;
}

}  // namespace

int OstrelBitmapFont_Decode(const void* data, size_t size, uint32_t variant, uint16_t first_char,
                            OstrelDecodedFont* out_font, OstrelDecodeError* error) {
  if (out_font) std::memset(out_font, 0, sizeof *out_font);
  if (!out_font || !data || (variant != OSTREL_BITMAP_FONT_320 && variant != OSTREL_BITMAP_FONT_640) || size < 2 ||
      size > OSTREL_BITMAP_FONT_MAX_SIZE) {
    OstrelDecodeError_Set(error, 80, "invalid cockpit font input");
    return 0;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The first record sets the height for the whole font; the record size derives from it, so it
  // must be checked before the division into records.
  const uint32_t height = bytes[1];
  if (height < 1 || height > OSTREL_BITMAP_FONT_MAX_HEIGHT) {
    OstrelDecodeError_Set(error, 81, "invalid cockpit font height");
    return 0;
  }
  const size_t record_size = OstrelBitmapFont_RecordSize(variant, height);
  if (size % record_size != 0) {
    OstrelDecodeError_Set(error, 82, "cockpit font size does not match its variant");
    return 0;
  }
  const size_t count = size / record_size;
  // The last character code must still fit 16 bits: first_char 65535 leaves room for one glyph.
  if (count < 1 || count > OSTREL_BITMAP_FONT_MAX_GLYPHS || count > 65536u - first_char) {
    OstrelDecodeError_Set(error, 83, "invalid cockpit font glyph count");
    return 0;
  }
  const uint32_t max_width = 8 * variant;
  uint32_t widest = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = bytes + i * record_size;
    // The width limit keeps PlaneBit inside the row. A width of 0 passes here, as long as some
    // other glyph has pixels.
    if (record[0] > max_width || record[1] != height) {
      OstrelDecodeError_Set(error, 84, "cockpit font glyph %u is invalid", (unsigned)i);
      return 0;
    }
    if (record[0] > widest) widest = record[0];
  }
  if (widest == 0) {
    OstrelDecodeError_Set(error, 85, "cockpit font is empty");
    return 0;
  }

  // A margin on both sides plus the extra column of cell_width: a widest glyph of 8 gives a pitch
  // of 13.
  const uint32_t pitch_x = widest + 2 * kMargin + 1;
  const uint32_t pitch_y = height + 2 * kMargin;
  const uint32_t atlas_rows = (uint32_t)((count + OSTREL_BITMAP_FONT_ATLAS_COLUMNS - 1) / OSTREL_BITMAP_FONT_ATLAS_COLUMNS);
  const uint32_t atlas_width = pitch_x * OSTREL_BITMAP_FONT_ATLAS_COLUMNS;
  const uint32_t atlas_height = pitch_y * atlas_rows;
  const size_t atlas_size = (size_t)atlas_width * atlas_height;
  // Zero-filled, so the loop below writes only the set bits and the margins stay 0.
  out_font->first_plane = static_cast<uint8_t*>(std::calloc(atlas_size, 1));
  out_font->second_plane = static_cast<uint8_t*>(std::calloc(atlas_size, 1));
  out_font->glyphs = static_cast<OstrelDecodedFontGlyph*>(std::calloc(count, sizeof(OstrelDecodedFontGlyph)));
  // The free call copes with a partial allocation, since the pointers that failed are null.
  if (!out_font->first_plane || !out_font->second_plane || !out_font->glyphs) {
    OstrelDecodedFont_Free(out_font);
    OstrelDecodeError_Set(error, 87, "cockpit font allocation failed");
    return 0;
  }
  out_font->atlas_width = (uint16_t)atlas_width;
  out_font->atlas_height = (uint16_t)atlas_height;
  out_font->first_char = first_char;
  out_font->glyph_count = (uint16_t)count;
  out_font->cell_width = (uint16_t)(widest + 1);
  out_font->font_height = (uint16_t)height;
  out_font->line_height = (uint16_t)height;

  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = bytes + i * record_size;
    OstrelDecodedFontGlyph& glyph = out_font->glyphs[i];
    // With a pitch of 13 by 12, glyph 17 lands in column 1 of row 1, at x = 15 and y = 14.
    glyph.x = (uint16_t)((i % OSTREL_BITMAP_FONT_ATLAS_COLUMNS) * pitch_x + kMargin);
    glyph.y = (uint16_t)((i / OSTREL_BITMAP_FONT_ATLAS_COLUMNS) * pitch_y + kMargin);
    glyph.cell_width = (uint16_t)(widest + 1);
    glyph.height = (uint16_t)height;
    glyph.width = record[0];
    glyph.source_offset = (uint32_t)(i * record_size);
    for (uint32_t row = 0; row < height; ++row) {
      const uint8_t* first = record + 2 + (size_t)row * 2 * variant;
      const uint8_t* second = first + variant;
      uint8_t* first_out = out_font->first_plane + (size_t)(glyph.y + row) * atlas_width + glyph.x;
      uint8_t* second_out = out_font->second_plane + (size_t)(glyph.y + row) * atlas_width + glyph.x;
      for (uint32_t x = 0; x < glyph.width; ++x) {
        if (PlaneBit(first, variant, x)) first_out[x] = 255;
        if (PlaneBit(second, variant, x)) second_out[x] = 255;
      }
    }
  }
  return 1;
}

void OstrelDecodedFont_Free(OstrelDecodedFont* font) {
  if (!font) return;
  std::free(font->first_plane);
  std::free(font->second_plane);
  std::free(font->glyphs);
  std::memset(font, 0, sizeof *font);
}
