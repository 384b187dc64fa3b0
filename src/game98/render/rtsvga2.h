// The flight's software frame and palette: the frame base and row offsets
// that every software primitive draws through, the 256-entry software
// palette (6-bit red, green, blue) with its blanking and brightness, the
// 16-bit colour of every palette index for the 16-bit frames, the
// conversion of the craft bitmaps' 24-bit palettes into the frame's pixels,
// and the nearest-colour searches that map true colours onto the palette.
// Its initialise, blank, unblank, build, save, restore and position
// routines are the first seven graphics callbacks of every display mode.
// Main thread only; the caller holds the surface lock around every routine
// that touches pixels.
#pragma once
#include <cstdint>

enum : int32_t {
  RTSVGA2_MAX_ROWS = 480,
  RTSVGA2_BRIGHTNESS_UNCHANGED = 256,  // Q8 scale 1.0
  RTSVGA2_CONVERTED_16BPP_LIMIT = 1023,  // larger 24-bit palettes stay unconverted in 16-bit frames
};

extern uint32_t g_flightLineOffsetTable[RTSVGA2_MAX_ROWS];  // byte offset of row y: y x pitch
extern uint8_t g_swPalette[256 * 3];                         // red, green, blue, 0 to 63
extern uint16_t g_flightTextPalette[256];                    // 16-bit pixel of each index
extern uint8_t g_paletteBlankFlags;                          // bit 0 while blanked
extern uint8_t g_paletteCycleEnabled;
// The brightness of the 8-bit display palette and of the 16-bit colours,
// Q8: 256 unchanged; a flight sets (min(level, 7) + 4) x 64.
extern int32_t g_flightBrightnessScaleQ8;
// The flight's background colour index, 251 until the flight's resources
// choose the entry nearest (0, 0, 2). The colour the starfield and the
// cockpit text treat as background, set to the same index, is the text
// layer's (g_flightColorEscapeBypassChar, festring).
extern uint8_t g_flightBackgroundPaletteIndex;

// The target bracket's (dx, dy) pairs chosen for the display mode by
// initialise graphics, and their count: the radar markers' 12-point table
// in the 640x480 modes, their 10-point table otherwise (rtsvga2_radar).
extern const int8_t* g_flightBracketOffsets;
extern uint16_t g_flightBracketOffsetCount;

// The frame the primitives draw into: with pixels, that base and `rows`
// rows (at most 480) of `pitch` bytes; with null, the locked surface's
// pixels and pitch for the picture's height. The display's surface lock
// calls it with each newly locked picture.
void rtsvga2_setvgapointers(uint8_t* pixels, uint16_t pitch, int32_t rows);

// Fills the row table from the surface pitch, clears the frame and chooses
// the bracket for the display mode; returns the bracket's point count.
int32_t rtsvga2_initgraphVGA(void);
// The display palette black, the software palette kept.
void rtsvga2_blankVGA(void);
// The software palette to the display at the current brightness.
void rtsvga2_unblankVGA(void);
// Copies `count` triplets into the software palette from index `first`
// (nothing is sent to the display) and, in 16-bit frames, into the 16-bit
// colours. A range past entry 255 is cut at it.
void rtsvga2_buildpaletteVGA(const uint8_t* triplets, int32_t first, int32_t count);
void rtsvga2_savepaletteVGA(uint8_t* triplets);           // 768 bytes
void rtsvga2_restorepaletteVGA(const uint8_t* triplets);  // 768 bytes
// x x bytes per pixel + y x pitch.
int32_t rtsvga2_calcpositionVGA(uint16_t x, uint16_t y);

// The 24-bit palettes of a craft bitmap set rewritten as 16-bit pixels or
// as indices of palette entries 64 to 255, appended at the set's free area;
// the offsets of the converted palettes are written into the set and each
// bitmap, and each bitmap's count of converted entries beside them (0 when
// its palette stays unconverted). `size` is the bytes of the set's buffer, free area included: a
// record, palette or table that does not lie inside it is not read, and a
// palette whose conversion would not fit is not converted (its offset still
// names the output position).
void rtsvga2_Convert24BppPalettesTo16Bpp(uint8_t* set, uint32_t size);
void rtsvga2_Convert24BppPalettesTo8Bpp(uint8_t* set, uint32_t size);

// The entry of palette[start .. end - 1] (triplets) nearest the triplet by
// squared distance, the lowest index among equals; `start` when empty.
int32_t rtsvga2_FindNearestRgbTripletIndex(const uint8_t* triplet, const uint8_t* palette, int32_t start, int32_t end);
// table[v] for every 5-6-5 pixel v: the software palette entry in
// [start, end) nearest its colour on the 6-bit scale.
void rtsvga2_BuildRgb565ToPaletteIndexLut(uint8_t* table, int32_t start, int32_t end);

// A 6-bit colour brightened by the Q8 scale through the integer hue,
// saturation and value round trip that the display palette and the 16-bit
// colours share.
void rtsvga2_ScaleTripletBrightness(const uint8_t* in, int32_t scale, uint8_t* out);
