// The undither filter for 8-bit cockpit artwork: ordered dithering mixes
// two palette colours in a checkerboard to stand for the colour between
// them. Each opaque pixel becomes a weighted blend of itself and its eight
// neighbours, the weight of each neighbouring pair of colours steered by
// whether the palette holds a colour nearer their midpoint: a pair with no
// colour between them is a dither and blends fully, a pair with one close
// to the middle is a real edge and stays apart. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/decode/indexed_frame.h"

// Filters `rgba` (width x height pixels converted from `frame` with `table`)
// in place: red, green and blue change, alpha never. False for missing or
// empty input, a count outside 1..256, an opaque index of count or above,
// or a failed allocation; the pixels are then untouched.
bool KsUndither_Apply(const OstrelIndexedFrame* frame, const uint8_t (*table)[4], uint32_t count, uint8_t* rgba);
