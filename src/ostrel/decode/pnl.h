// PNL run-length panel bitmaps: the cockpit panels and their masks.
//
// A bitmap is a run of rows, each a run of codes ended by 0xFE (next row) or
// 0xFF (end of bitmap). 0x00-0xFA: (code & 3) + 1 pixels of colour
// base + (code >> 2); 0xFB b: the colour base becomes b; 0xFC c n: n + 1
// pixels alternating c and c + 1; 0xFD n c: n + 1 pixels of colour c.
// Several bitmaps may follow each other in one stream.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/decode/decode_error.h"
#include "ostrel/decode/indexed_frame.h"

enum : uint32_t {
  OSTREL_PNL_MAX_DIMENSION = 4096,
  OSTREL_PNL_MAX_STREAM = 64u * 1024u * 1024u,
  OSTREL_PNL_MAX_LIST = 4096,
};

struct OstrelPnlBitmap {
  const uint8_t* data;  // the bitmap's first byte, inside the caller's buffer
  uint64_t length;      // its bytes up to and including the closing 0xFF
};

struct OstrelPnlList {
  OstrelPnlBitmap* bitmaps;  // owned
  uint32_t count;
};

// Measures the bitmap at the start of data; every output is optional.
// `out_consumed` counts the closing 0xFF. Codes 40-43.
int OstrelPnl_Measure(const void* data, size_t size, uint32_t* out_width, uint32_t* out_height,
                      size_t* out_consumed, OstrelDecodeError* error);

// Decodes one bitmap into a frame without palette. With ignore_colour_base
// every 0xFB sets the base to 0. Pixels of a short or 0xFD run whose colour
// (before it wraps at 256) equals transparent_index stay transparent; 0xFC
// runs are always written; -1 disables the test. Codes 31, 40-49.
int OstrelPnl_DecodeIndexed(const void* data, size_t size, int ignore_colour_base, int transparent_index,
                            OstrelIndexedFrame* out_frame, OstrelDecodeError* error);

// The same with the colour base honoured and no transparent index.
int OstrelPnl_Decode(const void* data, size_t size, OstrelIndexedFrame* out_frame, OstrelDecodeError* error);

// Splits a stream of consecutive bitmaps into at most max_count (1-4096)
// entries; empty bitmaps are kept. Codes 30-32, 40-42.
int OstrelPnl_Parse(const void* data, size_t size, uint32_t max_count, OstrelPnlList* out_list,
                    OstrelDecodeError* error);

// Frees the array and zeroes the record; null allowed.
void OstrelPnl_Free(OstrelPnlList* list);
