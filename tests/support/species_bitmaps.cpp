#include "support/species_bitmaps.h"

#include "support/byte_builder.h"

namespace vantis_test {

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
