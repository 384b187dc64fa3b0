// Decoded 8-bit images: the common output of the decoders of the game's
// panel and sprite formats.
#pragma once
#include <cstdint>

struct OstrelIndexedFrame {
  uint8_t* indices;  // width x height palette indexes, row by row (owned)
  uint8_t* mask;     // same size: 0 transparent, 255 written (owned)
  uint16_t width;
  uint16_t height;
  int16_t x_origin;
  int16_t y_origin;
  uint16_t frame_index;
  uint8_t palette[256][4];  // red, green, blue, alpha
  uint16_t palette_count;   // 0 when the caller supplies the palette
};

struct OstrelIndexedFrames {
  OstrelIndexedFrame* frames;  // owned
  uint16_t count;
};

// Free the planes (and the array) and zero the record; null allowed.
void OstrelIndexedFrame_Free(OstrelIndexedFrame* frame);
void OstrelIndexedFrames_Free(OstrelIndexedFrames* frames);
