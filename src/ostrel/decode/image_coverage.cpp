/*
 * Reduces the alpha channel of an image to a grid of marked cells, then covers the marked cells
 * with rectangles that do not overlap. The cover is greedy: in reading order, each rectangle grows
 * right and then down, and clears the cells it takes. The result owns its rectangle array; a fully
 * transparent image succeeds with a null array and a count of 0.
 */
#include "ostrel/decode/image_coverage.h"

#include <cstdlib>
#include <cstring>

int Ostrel_ImageBuildCoverageRgba8(const uint8_t* pixels, int32_t width, int32_t height,
                                   OstrelImageCoverage* out_coverage) {
  if (!out_coverage) return 0;
  std::memset(out_coverage, 0, sizeof *out_coverage);
  if (!pixels || width < 1 || height < 1 || width > (int32_t)OSTREL_COVERAGE_MAX_DIMENSION ||
      height > (int32_t)OSTREL_COVERAGE_MAX_DIMENSION) {
    return 0;
  }
  // Rounded up so a partial cell at the edge counts: a width of 10 gives 3 columns.
  const size_t cols = ((size_t)width + OSTREL_COVERAGE_CELL - 1) / OSTREL_COVERAGE_CELL;
  const size_t rows = ((size_t)height + OSTREL_COVERAGE_CELL - 1) / OSTREL_COVERAGE_CELL;
  uint8_t* marked = static_cast<uint8_t*>(std::calloc(cols * rows, 1));
  if (!marked) return 0;

  size_t marked_count = 0;
  const size_t stride = (size_t)width * 4;
  for (size_t y = 0; y < (size_t)height; ++y) {
    const uint8_t* row = pixels + y * stride;
    uint8_t* cell_row = marked + (y / OSTREL_COVERAGE_CELL) * cols;
    for (size_t x = 0; x < (size_t)width; ++x) {
      // The second test counts a cell once however many visible pixels it has, since the count
      // sizes the rectangle array.
      if (row[x * 4 + 3] != 0 && !cell_row[x / OSTREL_COVERAGE_CELL]) {
        cell_row[x / OSTREL_COVERAGE_CELL] = 1;
        ++marked_count;
      }
    }
  }

  // Every rectangle takes at least one marked cell.
  OstrelCoverageRect* rects = nullptr;
  if (marked_count > 0) {
    rects = static_cast<OstrelCoverageRect*>(std::malloc(marked_count * sizeof(OstrelCoverageRect)));
    if (!rects) {
      std::free(marked);
      return 0;
    }
  }
  uint32_t count = 0;
  for (size_t cy = 0; cy < rows; ++cy) {
    for (size_t cx = 0; cx < cols; ++cx) {
      if (!marked[cy * cols + cx]) continue;
      size_t span = 1;
      while (cx + span < cols && marked[cy * cols + cx + span]) ++span;
      size_t depth = 1;
      // A row joins only if it is marked across the full span; a single gap ends the growth.
      while (cy + depth < rows) {
        const uint8_t* next = marked + (cy + depth) * cols + cx;
        size_t i = 0;
        while (i < span && next[i]) ++i;
        if (i < span) break;
        ++depth;
      }
      // Clearing the taken cells stops the scan from starting another rectangle in them.
      for (size_t r = 0; r < depth; ++r) std::memset(marked + (cy + r) * cols + cx, 0, span);
      OstrelCoverageRect& rect = rects[count++];
      rect.x = (int32_t)(cx * OSTREL_COVERAGE_CELL);
      rect.y = (int32_t)(cy * OSTREL_COVERAGE_CELL);
      const size_t right = (cx + span) * OSTREL_COVERAGE_CELL;
      const size_t bottom = (cy + depth) * OSTREL_COVERAGE_CELL;
      // Edge cells can reach past the image, so the far side is clipped: at width 10, a rectangle
      // in the third column starts at 8 and is 2 wide, not 4.
      rect.width = (int32_t)((right < (size_t)width ? right : (size_t)width) - (size_t)rect.x);
      rect.height = (int32_t)((bottom < (size_t)height ? bottom : (size_t)height) - (size_t)rect.y);
    }
  }
  std::free(marked);
  out_coverage->rects = rects;
  out_coverage->rect_count = count;
  out_coverage->image_width = (uint32_t)width;
  out_coverage->image_height = (uint32_t)height;
  return 1;
}

void Ostrel_ImageFreeCoverage(OstrelImageCoverage* coverage) {
  if (!coverage) return;
  std::free(coverage->rects);
  std::memset(coverage, 0, sizeof *coverage);
}
