// The check every PNG passes before the image decoder sees it. The decoder
// allocates what a file states before it knows whether the file holds it (a
// chunk's length when it gathers the image data, the inflated rows and the
// image), so a few hundred bytes could make it ask for gigabytes.
#pragma once
#include <cstddef>
#include <cstdint>

// Whether `bytes` is a PNG whose image the file can hold: the signature and
// an IHDR chunk first, every chunk inside the file, no more than
// `max_pixels` pixels, and rows (a filter byte each and the pixels' bits as
// the header's depth and colour type give them) no more than the image data
// chunks can inflate to (DEFLATE expands at most 1,032-fold). On 1 the
// header's width and height are in the out parameters (either may be null).
int OstrelPng_Fits(const uint8_t* bytes, size_t size, uint64_t max_pixels, int32_t* out_width, int32_t* out_height);
