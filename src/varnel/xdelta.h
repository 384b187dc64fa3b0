// DELT images: sparse 8-bit images stored as horizontal line segments, each
// plain bytes or runs, with everything between segments transparent.
//
// Layout (16-bit little-endian words): header left, top, right, bottom
// (inclusive, relative to the drawing position), then line records: length
// word W (bit 0 set: runs; W >> 1 pixels), x, y, segment data; a word 0 ends
// the list. Run codes K: odd = (K >> 1) pixels of the next byte; even =
// (K >> 1) literal bytes follow.
//
// The decoders trust their records: every image is checked once with
// xdelta_Check_Image when it is loaded, and images that fail are refused.
#pragma once
#include <cstdint>

#include "varnel/xrect.h"

enum : int32_t { VARNEL_DELT_HEADER = 8 };

struct VarnelDeltHeader {
  int16_t left, top, right, bottom;  // inclusive
};

// Reads the header of an image of at least 8 bytes.
VarnelDeltHeader xdelta_Get_Header(const uint8_t* image);
// The bounds at (x, y): left + x, top + y, right + x + 1, bottom + y + 1.
void xdelta_Get_Image_Rect(const uint8_t* image, int16_t x, int16_t y, VarnelRect* out);
// 1 when the image is sound: the records and their runs lie inside the data,
// every segment lies inside the header's bounds and fits the scratch buffer,
// runs add up to their segment's length and a terminating word follows. On
// failure, 0 and a reason in `message` (when given, `capacity` bytes).
int16_t xdelta_Check_Image(const uint8_t* image, uint32_t size, char* message, uint32_t capacity);

// Decoders: (x, y) is the drawing position, records the image + 8 bytes.
void xdelta_Delta_Image(int16_t x, int16_t y, const uint8_t* records);
void xdelta_Delta_Clip(int16_t x, int16_t y, const uint8_t* records);

// Helpers shared with the mirrored and scaled decoders.
// Steps over one segment's data (plain: n bytes, runs: codes up to n pixels).
const uint8_t* xdelta_Skip_Segment(const uint8_t* data, uint16_t word);
// Expands a run segment of n pixels into `out`; returns the end of its data.
const uint8_t* xdelta_Expand_Runs(const uint8_t* data, int32_t n, uint8_t* out);
// The same for an output with at least 8 spare bytes past the n pixels
// (fill runs are stored 8 bytes at a time).
const uint8_t* xdelta_Expand_Runs_Padded(const uint8_t* data, int32_t n, uint8_t* out);
// The raster clip cut to the canvas: the area every decoder may write.
void xdelta_Drawing_Clip(VarnelRect* out);
// A caller's inclusive clip edges cut to the drawing clip (also inclusive).
void xdelta_Limit_Clip(int16_t clip_left, int16_t clip_top, int16_t clip_right, int16_t clip_bottom, int32_t* left,
                       int32_t* top, int32_t* right, int32_t* bottom);

inline uint16_t xdelta_Word(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
