#include "game98/world/image_set.h"

#include <vector>

namespace {

constexpr uint8_t kEndOfFrame = 255;

uint32_t Word(const uint8_t* at) {
  return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

// The bytes of the code starting with `code`, its operands included.
uint32_t CodeBytes(uint8_t code) {
  if (code == 251 || code == 253) return 3;
  if (code == 252) return 2;
  return 1;
}

bool Fail(const char** reason, const char* why) {
  if (reason) *reason = why;
  return false;
}

}  // namespace

uint64_t ImageSet_RunCodeBytes(const uint8_t* codes, uint64_t available) {
  if (!codes) return 0;
  for (uint64_t at = 0; at < available;) {
    if (codes[at] == kEndOfFrame) return at + 1;
    at += CodeBytes(codes[at]);
  }
  return 0;
}

namespace {

// Every bitmap of the table: its record inside the set, its frame's header
// and run codes, through their end code, inside the set; with
// `converted_bytes`, its converted colours (at most 256) inside that many
// bytes of the block.
bool BitmapsFit(const uint8_t* set, uint64_t total, uint64_t converted_bytes, int32_t bytes_per_entry,
                const char** reason) {
  const uint64_t table = Word(set + IMAGE_SET_TABLE), images = Word(set + IMAGE_SET_COUNT);
  if (table + images * 4 > total) return Fail(reason, "the bitmap table leaves the set");
  if (!images) return true;
  // Whether run codes starting at each byte reach an end code inside the
  // set, found once for the whole set from its end backwards: frames may
  // share codes or overlap, and walking each one anew could take the square
  // of the set's size.
  std::vector<uint8_t> ends(total + 1, 0);
  for (uint64_t at = total; at-- > 0;) {
    const uint64_t next = at + CodeBytes(set[at]);
    ends[at] = set[at] == kEndOfFrame || (next < total && ends[next]);
  }
  for (uint64_t i = 0; i < images; ++i) {
    const uint64_t record = Word(set + table + i * 4);
    if (record + SPECIES_BITMAP_BYTES > total) return Fail(reason, "a bitmap record leaves the set");
    const uint8_t* r = set + record;
    const uint64_t codes = record + Word(r + SPECIES_BITMAP_FRAME) + SPECIES_BITMAP_FRAME_CODE;
    if (codes > total) return Fail(reason, "a bitmap's frame leaves the set");
    // A frame whose codes run to the set's end without an end code would
    // take every decoder past the set.
    if (codes == total || !ends[codes]) return Fail(reason, "a bitmap's run codes have no end inside the set");
    if (!converted_bytes) continue;
    uint64_t colours = Word(r + SPECIES_BITMAP_COLOURS);
    if (colours > 256) colours = 256;
    if (colours && record + Word(r + SPECIES_BITMAP_PALETTE) + colours * (uint64_t)bytes_per_entry > converted_bytes)
      return Fail(reason, "a bitmap's converted palette leaves the block");
  }
  return true;
}

}  // namespace

int ImageSet_Check(const uint8_t* set, uint64_t total, uint64_t entries, const char** reason) {
  if (reason) *reason = "";
  if (!set || total < IMAGE_SET_HEADER_BYTES) return Fail(reason, "the set is shorter than its header");
  uint64_t converted = 0;
  auto palette_fits = [&](uint64_t at, uint32_t depth, uint32_t count) {
    if (depth != 24) return true;
    converted += count;
    return at + (uint64_t)count * 4 <= total;
  };
  if (!palette_fits(Word(set + IMAGE_SET_PALETTE), Word(set + IMAGE_SET_DEPTH), Word(set + IMAGE_SET_PALETTE_COUNT)))
    return Fail(reason, "the set's palette leaves the set");
  if (!BitmapsFit(set, total, 0, 0, reason)) return 0;
  const uint64_t table = Word(set + IMAGE_SET_TABLE), images = Word(set + IMAGE_SET_COUNT);
  for (uint64_t i = 0; i < images; ++i) {
    const uint64_t record = Word(set + table + i * 4);
    const uint8_t* r = set + record;
    if (!palette_fits(record + Word(r + SPECIES_BITMAP_SOURCE_PALETTE), Word(r + SPECIES_BITMAP_DEPTH),
                      Word(r + SPECIES_BITMAP_PALETTE_COUNT)))
      return Fail(reason, "a bitmap's palette leaves the set");
  }
  if (converted > entries) return Fail(reason, "the converted palettes do not fit the tail");
  return 1;
}

int ImageSet_CheckConverted(const uint8_t* set, uint64_t total, uint64_t bytes, int32_t bytes_per_entry,
                            const char** reason) {
  if (reason) *reason = "";
  if (!set || total < IMAGE_SET_HEADER_BYTES || bytes < total) return Fail(reason, "the set is shorter than its header");
  return BitmapsFit(set, total, bytes, bytes_per_entry, reason) ? 1 : 0;
}
