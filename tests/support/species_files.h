// Builders of the 1998 flight's species data: the craft lists that name a
// file per line, the image sets they can name (a header, an own palette, a
// table of image records, each record with its palette and run data), and
// the 224-byte craft definition rows of the craft types.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

// A craft list: the lines, each followed by `end`.
std::string SpeciesList(const std::vector<std::string>& lines, const std::string& end = "\r\n");

// Field offsets of an image set's header and of an image record.
enum : size_t {
  kImageSetTotal = 0,
  kImageSetEntries = 4,
  kImageSetPalette = 12,
  kImageSetTable = 16,
  kImageSetConverted = 20,
  kImageSetCount = 24,
  kImageSetDepth = 44,
  kImageSetPaletteCount = 48,
  kImageSetHeaderSize = 52,
  kImagePalette = 4,
  kImageRuns = 8,
  kImageConverted = 12,
  kImageWidth = 16,
  kImageHeight = 20,
  kImagePacking = 32,
  kImageDepth = 36,
  kImagePaletteCount = 40,
  kImageRecordSize = 44,
};

struct ImageSetColour {
  uint8_t red, green, blue;
};
struct ImageSetImage {
  uint32_t width = 1, height = 1, packing = 0;
  std::vector<ImageSetColour> palette;  // 24-bit; none: depth 0
  std::vector<uint8_t> runs;            // the frame's bytes (ImageSetFrame)
};

// A frame: the first pixel of a row and the first row from the hot spot
// (y upwards), then the run codes (which end with 255 in a sound frame).
std::vector<uint8_t> ImageSetFrame(int16_t x, int16_t y, const std::vector<uint8_t>& codes);
struct ImageSetSpec {
  std::vector<ImageSetColour> palette;  // the set's own; none: depth 0
  std::vector<ImageSetImage> images;
};

// The file: header, own palette, image table, then each record followed by
// its palette and run data. The entry total counts every palette's entries.
std::vector<uint8_t> ImageSetFile(const ImageSetSpec& spec);
// Where image record `index` starts in a built file.
uint32_t ImageSetRecord(const std::vector<uint8_t>& file, uint32_t index);

// One row of the craft definitions, by the byte offsets the flight reads.
class CraftTypeRow {
 public:
  static constexpr size_t kSize = 224;
  static constexpr int kSystems = 4, kLaunchers = 2, kHardpoints = 14;

  CraftTypeRow& Side(uint8_t side) { return U8(34, side); }
  CraftTypeRow& Engines(uint8_t count) { return U8(36, count); }
  CraftTypeRow& Shields(int16_t front, int16_t rear) { return I16(40, front).I16(42, rear); }
  CraftTypeRow& Hull(int16_t strength, int16_t second) { return I16(46, strength).I16(48, second); }
  CraftTypeRow& MaxSpeed(int16_t speed) { return I16(50, speed); }
  CraftTypeRow& Acceleration(uint16_t per_second) { return U16(52, per_second); }
  CraftTypeRow& Deceleration(uint16_t fraction) { return U16(54, fraction); }
  CraftTypeRow& AiWords(int16_t a, int16_t b, int16_t c) { return I16(56, a).I16(60, b).I16(62, c); }
  CraftTypeRow& BankFactor(uint16_t fraction) { return U16(58, fraction); }
  CraftTypeRow& PushDecay(uint16_t per_second) { return U16(66, per_second); }
  // Weapon system 0-3: projectile type, first and last gun, links, kind.
  CraftTypeRow& System(int i, uint8_t projectile, uint8_t first, uint8_t last, uint8_t links = 1, uint8_t kind = 0);
  // Launcher 0-1: warhead type, first and last hardpoint.
  CraftTypeRow& Launcher(int i, uint8_t warhead, uint8_t first, uint8_t last);
  // Gun or hardpoint 0-13: launch offset and capacity.
  CraftTypeRow& Hardpoint(int i, int16_t x, int16_t y, int16_t z, uint8_t capacity = 0);

  CraftTypeRow& U8(size_t offset, uint8_t value);
  CraftTypeRow& U16(size_t offset, uint16_t value);
  CraftTypeRow& I16(size_t offset, int16_t value) { return U16(offset, (uint16_t)value); }
  const uint8_t* Data() const { return bytes_; }

 private:
  uint8_t bytes_[kSize] = {};
};

// Rows back to back, as the flight's table holds them.
std::vector<uint8_t> CraftTypeTable(const std::vector<CraftTypeRow>& rows);

}  // namespace vantis_test
