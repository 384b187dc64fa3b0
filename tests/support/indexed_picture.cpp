/*
 * Walks the frame row by row and lets the mask choose between a dot and hex digits: a clear pixel
 * beside colour 10 reads ".0a". A broken mask rule fails the test but the text is still finished.
 */
#include "support/indexed_picture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vantis_test {

std::string IndexedPicture(const OstrelIndexedFrame& frame, const char* after_colour) {
  std::string text;
  for (uint32_t y = 0; y < frame.height; ++y) {
    if (y) text += '|';
    for (uint32_t x = 0; x < frame.width; ++x) {
      const size_t at = (size_t)y * frame.width + x;
      if (frame.mask[at] == 0) {
        EXPECT_EQ(frame.indices[at], 0) << "transparent pixel with a colour";
        text += '.';
      } else {
        EXPECT_EQ(frame.mask[at], 255);
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", frame.indices[at]);
        text += hex;
        text += after_colour;
      }
    }
  }
  return text;
}

}  // namespace vantis_test
