// Draws decoded 8-bit images as text so tests can compare them at a glance.
#pragma once
#include <string>

#include "ostrel/decode/indexed_frame.h"

namespace vantis_test {

// The index plane as text: '.' for a transparent pixel, otherwise the colour
// in two hex digits followed by `after_colour`; rows separated by '|'. Also
// checks that transparent pixels carry colour 0 and written ones a full mask.
std::string IndexedPicture(const OstrelIndexedFrame& frame, const char* after_colour = "");

}  // namespace vantis_test
