// The craft image sets of the 1998 flight as the species loader holds them
// (SpeciesBitmapSet): a header, the set's own palette, a table of bitmap
// records (SpeciesBitmap), each with its 24-bit palette and its frame (the
// hot spot's offsets, then the run codes that the blitter and the texture
// cache decode), and behind the file's bytes the tail where the palette
// conversion appends the converted palettes. Here: the layout, the walk of a
// frame's run codes, and the check a set passes at load before anything
// reads it, so that no decoder ever needs to look past its set.
#pragma once
#include <cstdint>

// Offsets in a set's header (little-endian u32 from the set's start).
enum : uint32_t {
  IMAGE_SET_HEADER_BYTES = 52,
  IMAGE_SET_FREE_AREA = 0,  // the file's bytes; the converted palettes follow
  IMAGE_SET_ENTRIES = 4,    // the converted entries the tail holds
  IMAGE_SET_PALETTE = 12,
  IMAGE_SET_TABLE = 16,  // u32 offsets of the bitmap records
  IMAGE_SET_CONVERTED = 20,
  IMAGE_SET_COUNT = 24,
  IMAGE_SET_DEPTH = 44,
  IMAGE_SET_PALETTE_COUNT = 48,
};

// Offsets in a bitmap record (little-endian u32 from the record's start) and
// in its frame.
enum : uint32_t {
  SPECIES_BITMAP_BYTES = 44,
  SPECIES_BITMAP_SOURCE_PALETTE = 4,  // the 24-bit palette, 4 bytes an entry
  SPECIES_BITMAP_FRAME = 8,
  SPECIES_BITMAP_PALETTE = 12,  // written: the converted palette
  SPECIES_BITMAP_WIDTH = 16,
  SPECIES_BITMAP_HEIGHT = 20,
  // Written by the palette conversion: how many entries its converted
  // palette holds (0 when the palette was not converted: not 24 bits, too
  // long for the 16-bit conversion, or without room). The readers of the
  // converted palette read no more. The file's word here is not used.
  SPECIES_BITMAP_COLOURS = 28,
  SPECIES_BITMAP_PACKING = 32,  // the run codes' format, 0 to 8
  SPECIES_BITMAP_DEPTH = 36,
  SPECIES_BITMAP_PALETTE_COUNT = 40,
  SPECIES_BITMAP_FRAME_CODE = 16,  // the run codes start this far into the frame
};

// The bytes of the run codes at `codes` through their end code (255), a
// code's operands included, reading no more than `available` bytes: 0 when
// the end code does not come within them. The codes: 0 to 250 a run (one
// byte), 251 a colour base (two more), 252 a gap (one more), 253 a long run
// (two more), 254 the end of a row, 255 the end of the frame.
uint64_t ImageSet_RunCodeBytes(const uint8_t* codes, uint64_t available);

// Whether a set of `total` bytes whose header asks for a tail of `entries`
// converted entries can be read where its words say: its own palette, its
// table, every record and its palette inside the set, the converted
// palettes within the tail, and every frame's header and run codes, through
// their end code, inside the set. 0 with the reason (a static string) when
// not. The loader asks before the palette conversion.
int ImageSet_Check(const uint8_t* set, uint64_t total, uint64_t entries, const char** reason);
// The same promises for the drawing, asked again after the conversion: it
// writes two words into every record, and in a file whose records overlap
// one another or a frame those writes can undo what the first check saw.
// Every record and frame as above, and every bitmap's converted colours (at
// most 256 of `bytes_per_entry` bytes) inside the `bytes` of the block.
int ImageSet_CheckConverted(const uint8_t* set, uint64_t total, uint64_t bytes, int32_t bytes_per_entry,
                            const char** reason);
