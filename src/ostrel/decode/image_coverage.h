// Coverage of an RGBA image: the opaque parts as a short list of rectangles
// on a grid of 4 x 4 pixel cells, so that only those are drawn.
#pragma once
#include <cstdint>

enum : uint32_t {
  OSTREL_COVERAGE_CELL = 4,
  OSTREL_COVERAGE_MAX_DIMENSION = 65535,
};

struct OstrelCoverageRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

struct OstrelImageCoverage {
  OstrelCoverageRect* rects;  // owned
  uint32_t rect_count;
  uint32_t image_width;
  uint32_t image_height;
};

// Builds the rectangles of the cells holding any pixel with a non-zero alpha
// byte (pixels are tightly packed RGBA8 rows). 1 on success; 0 for bad
// arguments or a failed allocation, with the record left empty.
int Ostrel_ImageBuildCoverageRgba8(const uint8_t* pixels, int32_t width, int32_t height,
                                   OstrelImageCoverage* out_coverage);

// Frees the rectangles and zeroes the record; null allowed.
void Ostrel_ImageFreeCoverage(OstrelImageCoverage* coverage);
