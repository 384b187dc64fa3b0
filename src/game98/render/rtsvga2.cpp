/*
 * Keeps the state that software drawing depends on: the frame base, the row offsets, the 6-bit
 * palette and its 16-bit twin. Loading a palette changes these tables alone; the display sees it
 * when rtsvga2_unblankVGA sends it, scaled for brightness. Palette conversion for 8-bit frames and
 * the 5-6-5 lookup table both search g_swPalette, so it must be loaded first and their results go
 * stale when it changes. The frame base must be set before rtsvga2_initgraphVGA, which clears
 * through it.
 */
#include "game98/render/rtsvga2.h"

#include <cstring>

#include "game98/render/flight_palette.h"
#include "game98/render/rtsvga2_radar.h"
#include "game98/world/festring.h"
#include "game98/world/flight_display.h"
#include "game98/world/image_set.h"
#include "port/present/display.h"

uint32_t g_flightLineOffsetTable[RTSVGA2_MAX_ROWS];
uint8_t g_swPalette[256 * 3];
uint16_t g_flightTextPalette[256];
uint8_t g_paletteBlankFlags = 0;
uint8_t g_paletteCycleEnabled = 0;
int32_t g_flightBrightnessScaleQ8 = RTSVGA2_BRIGHTNESS_UNCHANGED;
uint8_t g_flightBackgroundPaletteIndex = 251;
const int8_t* g_flightBracketOffsets = g_flightBracketOffsets10;
uint16_t g_flightBracketOffsetCount = FLIGHT_BRACKET_POINTS_SMALL;

namespace {

int32_t PictureRows(void) { return g_surfaceHeight < RTSVGA2_MAX_ROWS ? g_surfaceHeight : RTSVGA2_MAX_ROWS; }

void FillRows(int32_t rows, int32_t pitch) {
  if (rows > RTSVGA2_MAX_ROWS) rows = RTSVGA2_MAX_ROWS;
  // Rows from `rows` upward keep the offsets of an earlier call.
  for (int32_t y = 0; y < rows; ++y) g_flightLineOffsetTable[y] = (uint32_t)y * (uint32_t)pitch;
}

uint32_t ReadU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

// [offset, offset + bytes) inside a buffer of `size` bytes.
bool Inside(uint64_t offset, uint64_t bytes, uint32_t size) { return offset <= size && bytes <= size - offset; }

// One 24-bit palette (4 bytes an entry, 8-bit components) converted into
// the output: 16-bit pixels or palette indices. The palette's entries and
// the output must both lie inside the set; returns the bytes written.
uint32_t ConvertPalette(uint8_t* set, uint32_t size, uint64_t palette, uint32_t count, uint32_t output,
                        bool sixteen) {
  const uint32_t out_bytes = sixteen ? 2 : 1;
  // The products are widened to 64 bits so that a huge count read from the set cannot wrap and
  // pass the check.
  if (!Inside(palette, (uint64_t)count * 4, size) || !Inside(output, (uint64_t)count * out_bytes, size)) return 0;
  const uint8_t* entries = set + palette;
  // The fixed arrays hold 1023 entries; the caller's `convertible` test keeps larger counts out of
  // this branch.
  if (sixteen) {
    uint8_t triplets[RTSVGA2_CONVERTED_16BPP_LIMIT * 3] = {};
    uint16_t pixels[RTSVGA2_CONVERTED_16BPP_LIMIT] = {};
    for (uint32_t i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) triplets[i * 3 + c] = (uint8_t)(entries[i * 4 + c] >> 2);
    FlightPalette_Build16BppRange(triplets, pixels, 0, (int32_t)count);
    for (uint32_t i = 0; i < count; ++i) {
      set[output + 2 * i] = (uint8_t)pixels[i];
      set[output + 2 * i + 1] = (uint8_t)(pixels[i] >> 8);
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      // Dropping two bits brings 8-bit components to the palette's 6-bit scale, 255 becoming 63.
      // The search starts at entry 64, so the first 64 entries are not chosen.
      const uint8_t triplet[3] = {(uint8_t)(entries[i * 4] >> 2), (uint8_t)(entries[i * 4 + 1] >> 2),
                                  (uint8_t)(entries[i * 4 + 2] >> 2)};
      set[output + i] = (uint8_t)rtsvga2_FindNearestRgbTripletIndex(triplet, g_swPalette, 64, 256);
    }
  }
  return count * out_bytes;
}

// Set offsets 0 (free area), 12 (palette), 16 (bitmap table), 20 (written:
// converted palette), 24 (bitmaps), 44 (bits per entry), 48 (entries);
// bitmap offsets 4 (palette), 12 (written: converted palette), 28 (written:
// converted entries), 36 (bits), 40 (entries), all from the record's start
// (image_set.h).
void ConvertPalettes(uint8_t* set, uint32_t size, bool sixteen) {
  // The last header field read is the 4-byte count at offset 48, hence 52 bytes.
  if (!set || size < 52) return;
  // The running output position is local and the set's free-area offset is not advanced, so a
  // second conversion starts at the same place and overwrites the first.
  uint32_t output = ReadU32(set);
  auto convertible = [sixteen](uint32_t bits, uint32_t count) {
    return bits == 24 && (!sixteen || count <= (uint32_t)RTSVGA2_CONVERTED_16BPP_LIMIT);
  };
  if (ReadU32(set + 44) == 24) {
    WriteU32(set + 20, output);
    uint32_t count = ReadU32(set + 48);
    if (convertible(24, count)) output += ConvertPalette(set, size, ReadU32(set + 12), count, output, sixteen);
  }
  uint32_t table = ReadU32(set + 16), bitmaps = ReadU32(set + 24);
  for (uint32_t i = 0; i < bitmaps; ++i) {
    // A table slot outside the buffer ends the loop, as later slots lie further out still; this
    // also bounds a wild bitmap count. A bad record offset costs just that bitmap.
    if (!Inside((uint64_t)table + 4ull * i, 4, size)) return;
    uint32_t bitmap = ReadU32(set + table + 4 * i);
    if (!Inside(bitmap, 44, size)) continue;
    uint8_t* record = set + bitmap;
    // Relative to the record, unlike the set's own converted palette offset: output 5000 for a
    // record at 1200 is stored as 3800.
    WriteU32(record + SPECIES_BITMAP_PALETTE, output - bitmap);
    uint32_t bits = ReadU32(record + SPECIES_BITMAP_DEPTH), count = ReadU32(record + SPECIES_BITMAP_PALETTE_COUNT);
    uint32_t written = 0;
    if (convertible(bits, count))
      written = ConvertPalette(set, size, (uint64_t)bitmap + ReadU32(record + SPECIES_BITMAP_SOURCE_PALETTE), count,
                               output, sixteen);
    // The entries actually converted, for the readers of the converted
    // palette: a palette left unconverted names the next one's place, which
    // may hold fewer entries than its count or none at all.
    WriteU32(record + SPECIES_BITMAP_COLOURS, written / (sixteen ? 2 : 1));
    output += written;
  }
}

int32_t SquaredDistance(const uint8_t* a, const uint8_t* b) {
  int32_t dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return dr * dr + dg * dg + db * db;
}

}  // namespace

void rtsvga2_setvgapointers(uint8_t* pixels, uint16_t pitch, int32_t rows) {
  if (pixels) {
    g_flightSwFramebufferBase = pixels;
    FillRows(rows, pitch);
  } else {
    g_flightSwFramebufferBase = g_surfacePixels;
    FillRows(PictureRows(), g_surfacePitch);
  }
}

int32_t rtsvga2_initgraphVGA(void) {
  FillRows(PictureRows(), g_surfacePitch);
  // Clears pitch x height bytes, padding included, so the current base must point at a buffer of
  // the whole surface's size.
  if (g_flightSwFramebufferBase && g_surfacePitch > 0 && g_surfaceHeight > 0)
    std::memset(g_flightSwFramebufferBase, 0, (size_t)g_surfacePitch * (size_t)g_surfaceHeight);
  // Bit 4 of the mode is masked out, so a mode with or without it gets the same bracket.
  if ((g_flightResolutionMode & ~0x10u) == KS_FLIGHT_MODE_640x480) {
    g_flightBracketOffsets = g_flightBracketOffsets12;
    g_flightBracketOffsetCount = FLIGHT_BRACKET_POINTS_LARGE;
  } else {
    g_flightBracketOffsets = g_flightBracketOffsets10;
    g_flightBracketOffsetCount = FLIGHT_BRACKET_POINTS_SMALL;
  }
  return g_flightBracketOffsetCount;
}

void rtsvga2_blankVGA(void) {
  g_paletteCycleEnabled = 0;
  static const uint8_t kBlack[256 * 3] = {};
  FlightDisplay_SetPaletteEntries(kBlack, 0, 256);
  g_paletteBlankFlags |= 1;
}

void rtsvga2_unblankVGA(void) {
  // Cycling is off while the palette is sent. It is on afterwards whatever its state was before
  // the call.
  g_paletteCycleEnabled = 0;
  uint8_t display[256 * 3];
  // At scale 256 the round trip is skipped because its integer divisions can lose colour: (60, 1,
  // 0) would come back as (60, 0, 0).
  if (g_flightBrightnessScaleQ8 == RTSVGA2_BRIGHTNESS_UNCHANGED) {
    std::memcpy(display, g_swPalette, sizeof display);
  } else {
    for (int i = 0; i < 256; ++i) rtsvga2_ScaleTripletBrightness(g_swPalette + 3 * i, g_flightBrightnessScaleQ8,
                                                                 display + 3 * i);
  }
  FlightDisplay_SetPaletteEntries(display, 0, 256);
  g_paletteBlankFlags &= (uint8_t)~1u;
  g_paletteCycleEnabled = 1;
}

void rtsvga2_buildpaletteVGA(const uint8_t* triplets, int32_t first, int32_t count) {
  if (!triplets || first < 0 || first > 255 || count <= 0) return;
  if (count > 256 - first) count = 256 - first;
  std::memcpy(g_swPalette + 3 * first, triplets, (size_t)count * 3);
  if (g_flightBytesPerPixel != 2) return;
  FlightPalette_Build16BppRange(g_swPalette, g_flightTextPalette, first, count);
  // The pass below runs just for a load of exactly entries 0 to 63; other ranges leave the 16-bit
  // pixels as built.
  if (first != 0 || count != 64) return;
  // No cockpit colour may share the background bypass colour's pixel, or
  // the text layer would take it for background: each one that does moves
  // by its lowest bit. A bypass index below 64 flips its own entry on the
  // way, and the entries after it are compared with the flipped value.
  for (int k = 0; k < 64; ++k)
    if (g_flightTextPalette[k] == g_flightTextPalette[g_flightColorEscapeBypassChar]) g_flightTextPalette[k] ^= 1;
}

void rtsvga2_savepaletteVGA(uint8_t* triplets) {
  if (triplets) std::memcpy(triplets, g_swPalette, sizeof g_swPalette);
}

void rtsvga2_restorepaletteVGA(const uint8_t* triplets) { rtsvga2_buildpaletteVGA(triplets, 0, 256); }

int32_t rtsvga2_calcpositionVGA(uint16_t x, uint16_t y) { return x * g_flightBytesPerPixel + y * g_surfacePitch; }

void rtsvga2_Convert24BppPalettesTo16Bpp(uint8_t* set, uint32_t size) { ConvertPalettes(set, size, true); }

void rtsvga2_Convert24BppPalettesTo8Bpp(uint8_t* set, uint32_t size) { ConvertPalettes(set, size, false); }

int32_t rtsvga2_FindNearestRgbTripletIndex(const uint8_t* triplet, const uint8_t* palette, int32_t start,
                                           int32_t end) {
  int32_t best = start, best_distance = INT32_MAX;
  for (int32_t i = start; i < end; ++i) {
    int32_t distance = SquaredDistance(triplet, palette + 3 * i);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

void rtsvga2_BuildRgb565ToPaletteIndexLut(uint8_t* table, int32_t start, int32_t end) {
  if (!table) return;
  // The counter is wider than 16 bits so that it can reach 65536 and end the loop. Five-bit red
  // and blue are doubled to the 6-bit scale, so pixel 65535 is looked up as (62, 63, 62).
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint8_t colour[3] = {(uint8_t)(2 * (v >> 11 & 31)), (uint8_t)(v >> 5 & 63), (uint8_t)(2 * (v & 31))};
    table[v] = (uint8_t)rtsvga2_FindNearestRgbTripletIndex(colour, g_swPalette, start, end);
  }
}

// Splits the colour into hue, saturation and value, scales the value alone and rebuilds it. With
// scale 320, (40, 20, 10) has s = 47, v = 50 and f = 21 in sector 0, giving p = 12 and t = 25, so
// the result is (50, 25, 12). The input is read before the output is written, so both may be the
// same triplet.
void rtsvga2_ScaleTripletBrightness(const uint8_t* in, int32_t scale, uint8_t* out) {
  const int32_t r = in[0], g = in[1], b = in[2];
  const int32_t max = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int32_t min = r < g ? (r < b ? r : b) : (g < b ? g : b);
  if (max == 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const int32_t s = (max - min) * 63 / max;
  // Capping the value rather than each component keeps the hue when a bright colour would overflow
  // 63.
  int32_t v = (max * scale) >> 8;
  if (v > 63) v = 63;
  if (v < 0) v = 0;
  // Equal components give s = 0 and leave here, which keeps the divisor d below from being zero.
  if (s == 0) {
    out[0] = out[1] = out[2] = (uint8_t)v;
    return;
  }
  // The hue sector; a maximum shared by two components goes to the earlier.
  const int32_t d = max - min;
  int32_t f, k;
  // f is the place within the sector, 0 to 63. A negative difference belongs to the sector before,
  // so 63 is added: (40, 10, 20) gives -21, hence f = 42 in sector 5.
  if (r == max) {
    f = (g - b) * 63 / d, k = 0;
    if (g < b) f += 63, k = 5;
  } else if (g == max) {
    f = (b - r) * 63 / d, k = 2;
    if (b < r) f += 63, k = 1;
  } else {
    f = (r - g) * 63 / d, k = 4;
    if (r < g) f += 63, k = 3;
  }
  const int32_t p = v * (63 - s) / 63;
  const int32_t q = v * (63 - f * s / 63) / 63;
  const int32_t t = v * (63 - (63 - f) * s / 63) / 63;
  const int32_t sectors[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  for (int c = 0; c < 3; ++c) out[c] = (uint8_t)sectors[k][c];
}
