/*
 * Builds craft lists, image set files and craft definition rows as plain bytes. An image set is
 * laid out in two passes: the first works out where each record lands, the second writes the bytes
 * in that same order. Craft rows are filled by chained setters that all end in the single-byte
 * write, and are then joined into a table.
 */
#include "support/species_files.h"

#include <cstring>

#include "support/byte_builder.h"

namespace vantis_test {

std::string SpeciesList(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

namespace {

void Palette(ByteBuilder& out, const std::vector<ImageSetColour>& palette) {
  for (const ImageSetColour& c : palette) out.U8(c.red).U8(c.green).U8(c.blue).U8(0);
}

}  // namespace

std::vector<uint8_t> ImageSetFile(const ImageSetSpec& spec) {
  const uint32_t count = (uint32_t)spec.images.size();
  const uint32_t own = (uint32_t)kImageSetHeaderSize;
  const uint32_t table = own + (uint32_t)spec.palette.size() * 4;
  uint32_t at = table + count * 4;
  uint32_t entries = (uint32_t)spec.palette.size();
  std::vector<uint32_t> records;
  for (const ImageSetImage& image : spec.images) {
    records.push_back(at);
    // This sum must match what the second loop writes for an image. Two own colours and one image
    // with one colour and 10 run bytes give a table at 60, a record at 64, a total of 122 and 3
    // entries.
    at += (uint32_t)kImageRecordSize + (uint32_t)image.palette.size() * 4 + (uint32_t)image.runs.size();
    entries += (uint32_t)image.palette.size();
  }
  ByteBuilder out;
  out.U32(at).U32(entries).U32(0).U32(own).U32(table).U32(0).U32(count).Zeros(16);
  out.U32(spec.palette.empty() ? 0 : 24).U32((uint32_t)spec.palette.size());
  Palette(out, spec.palette);
  for (uint32_t record : records) out.U32(record);
  for (const ImageSetImage& image : spec.images) {
    const uint32_t palette = (uint32_t)kImageRecordSize;
    // Counted from the record's own start, unlike the table's offsets, which count from the start
    // of the file.
    const uint32_t runs = palette + (uint32_t)image.palette.size() * 4;
    out.U32(0).U32(palette).U32(runs).U32(0).U32(image.width).U32(image.height).Zeros(8).U32(image.packing);
    out.U32(image.palette.empty() ? 0 : 24).U32((uint32_t)image.palette.size());
    Palette(out, image.palette);
    out.Bytes(image.runs);
  }
  return out.Take();
}

std::vector<uint8_t> ImageSetFrame(int16_t x, int16_t y, const std::vector<uint8_t>& codes) {
  ByteBuilder frame;
  frame.I16(x).Zeros(2).I16(y).Zeros(10).Bytes(codes);
  return frame.Take();
}

uint32_t ImageSetRecord(const std::vector<uint8_t>& file, uint32_t index) {
  uint32_t table = 0, record = 0;
  // Copied bytewise because run data is not padded, so a record can start at an odd offset. The
  // index must be below the image count, as it is not checked here.
  std::memcpy(&table, file.data() + kImageSetTable, 4);
  std::memcpy(&record, file.data() + table + index * 4, 4);
  return record;
}

CraftTypeRow& CraftTypeRow::U8(size_t offset, uint8_t value) {
  // A write past the row's end is dropped, so a 16-bit value at 223 keeps only its low byte.
  if (offset < kSize) bytes_[offset] = value;
  return *this;
}

CraftTypeRow& CraftTypeRow::U16(size_t offset, uint16_t value) {
  return U8(offset, (uint8_t)value).U8(offset + 1, (uint8_t)(value >> 8));
}

CraftTypeRow& CraftTypeRow::System(int i, uint8_t projectile, uint8_t first, uint8_t last, uint8_t links,
                                   uint8_t kind) {
  if (i < 0 || i >= kSystems) return *this;
  // Each property has its own run of four bytes, one per system: system 2 fills 79, 83, 87, 91 and
  // 95.
  return U8(77 + i, projectile).U8(81 + i, first).U8(85 + i, last).U8(89 + i, links).U8(93 + i, kind);
}

CraftTypeRow& CraftTypeRow::Launcher(int i, uint8_t warhead, uint8_t first, uint8_t last) {
  if (i < 0 || i >= kLaunchers) return *this;
  return U8(97 + i, warhead).U8(99 + i, first).U8(101 + i, last);
}

CraftTypeRow& CraftTypeRow::Hardpoint(int i, int16_t x, int16_t y, int16_t z, uint8_t capacity) {
  if (i < 0 || i >= kHardpoints) return *this;
  // Hardpoints are whole 8-byte records instead: number 13 starts at 210 and has its capacity at
  // 216. The eighth byte is left as it was.
  const size_t at = 106 + (size_t)i * 8;
  return I16(at, x).I16(at + 2, y).I16(at + 4, z).U8(at + 6, capacity);
}

std::vector<uint8_t> CraftTypeTable(const std::vector<CraftTypeRow>& rows) {
  std::vector<uint8_t> table;
  for (const CraftTypeRow& row : rows) table.insert(table.end(), row.Data(), row.Data() + CraftTypeRow::kSize);
  return table;
}

}  // namespace vantis_test
