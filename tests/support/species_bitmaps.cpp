/*
 * Packs palettised bitmaps into byte vectors laid out like the loader's memory, in two separate
 * layouts. One path goes from run codes to a single bitmap record and then to a set that wraps
 * finished records. The other writes a set with its own palette, a palette after each record and
 * zeroed room at the end. Offsets within a record count from that record's start, while the set's
 * table counts from the start of the set.
 */
#include "support/species_bitmaps.h"

#include "support/byte_builder.h"

namespace vantis_test {

std::vector<uint8_t> SpeciesBitmapBytes(const SpeciesBitmapFields& fields) {
  const uint32_t header = 48, frame = header, palette = frame + 16 + (uint32_t)fields.codes.size();
  ByteBuilder b;
  const uint32_t converted = fields.converted_count < 0 ? fields.palette_count : (uint32_t)fields.converted_count;
  b.Zeros(8).U32(frame).U32(palette).U32(fields.width).U32(fields.height).Zeros(4).U32(converted);
  b.U32(fields.format).Zeros(4);
  b.U32(fields.palette_count).Zeros(4);
  b.I16(fields.origin_x).Zeros(2).I16(fields.origin_y).Zeros(10).Bytes(fields.codes).Bytes(fields.converted_palette);
  return b.Take();
}

std::vector<uint8_t> SpeciesBitmapSetBytes(const std::vector<std::vector<uint8_t>>& bitmaps) {
  const uint32_t header = 52, table = header;
  uint32_t at = table + 4 * (uint32_t)bitmaps.size();
  ByteBuilder b;
  b.Zeros(16).U32(table).Zeros(4).U32((uint32_t)bitmaps.size()).Zeros(header - 28);
  for (const std::vector<uint8_t>& bitmap : bitmaps) {
    b.U32(at);
    // Each start is rounded up to 4 bytes, and the loop below pads by the same rule, so the two
    // must change together. With two bitmaps of 70 bytes the table ends at 60, and they start at
    // 60 and 132.
    at += ((uint32_t)bitmap.size() + 3) & ~3u;
  }
  for (const std::vector<uint8_t>& bitmap : bitmaps)
    b.Bytes(bitmap).Zeros(((bitmap.size() + 3) & ~(size_t)3) - bitmap.size());
  return b.Take();
}

std::vector<uint8_t> LongRunCodes(const std::vector<std::vector<ColourRun>>& rows) {
  std::vector<uint8_t> codes;
  for (const std::vector<ColourRun>& row : rows) {
    // The stored byte is the length less one, so 1 becomes 0 and 256 becomes 255; a length of 0
    // would wrap to 255 too.
    for (const ColourRun& run : row) codes.insert(codes.end(), {253, (uint8_t)(run.length - 1), run.colour});
    codes.push_back(254);
  }
  codes.push_back(255);
  return codes;
}

namespace {

constexpr uint32_t kHeaderBytes = 52;
constexpr uint32_t kBitmapBytes = 44;

void AppendPalette(std::vector<uint8_t>& out, const SpeciesPalette& palette) {
  for (uint32_t i = 0; i < palette.entries(); ++i) {
    out.push_back(palette.rgb[3 * i]);
    out.push_back(palette.rgb[3 * i + 1]);
    out.push_back(palette.rgb[3 * i + 2]);
    out.push_back(0xEE);
  }
}

}  // namespace

SpeciesBitmapSetImage BuildSpeciesBitmapSet(const SpeciesPalette& own, const std::vector<SpeciesPalette>& bitmaps,
                                            uint32_t free_bytes) {
  SpeciesBitmapSetImage image;
  std::vector<uint8_t>& out = image.bytes;
  out.assign(kHeaderBytes, 0);
  const uint32_t own_palette = (uint32_t)out.size();
  AppendPalette(out, own);
  const uint32_t table = (uint32_t)out.size();
  out.resize(out.size() + 4 * bitmaps.size());
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    // Places are kept as offsets because each resize may move the vector's storage.
    const uint32_t record = (uint32_t)out.size();
    image.bitmap_offsets.push_back(record);
    PutU32At(out, table + 4 * i, record);
    out.resize(out.size() + kBitmapBytes);
    PutU32At(out, record + 4, kBitmapBytes);  // its palette follows the record
    PutU32At(out, record + 36, bitmaps[i].bits);
    PutU32At(out, record + 40, bitmaps[i].entries());
    AppendPalette(out, bitmaps[i]);
  }
  image.free_area = (uint32_t)out.size();
  out.resize(out.size() + free_bytes);
  PutU32At(out, 0, image.free_area);
  PutU32At(out, 12, own_palette);
  PutU32At(out, 16, table);
  PutU32At(out, 24, (uint32_t)bitmaps.size());
  PutU32At(out, 44, own.bits);
  PutU32At(out, 48, own.entries());
  return image;
}

}  // namespace vantis_test
