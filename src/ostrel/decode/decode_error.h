// The error record every decoder of the game's binary formats fills when it
// refuses its input: a number in the decoder's own range and a message.
//
// Code ranges: 20-24 VRF view, 30-49 PNL bitmaps, 60-72 ACT sprites,
// 80-87 cockpit fonts.
#pragma once
#include <cstdint>

struct OstrelDecodeError {
  uint32_t code;
  char message[256];
};

// Fills the record (when there is one) with the code and the formatted
// message, cut to fit.
void OstrelDecodeError_Set(OstrelDecodeError* error, uint32_t code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
