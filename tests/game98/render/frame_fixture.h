// A locked flight picture for the software 2D routines' tests: pixels of
// their own with the frame globals pointing at them, a 16-bit colour table
// that tells every palette index apart, and the text state of a test. The
// globals the routines read come back as they were when the frame ends.
#pragma once
#include <cstdint>
#include <vector>

#include "game98/render/rtsvga2_draw.h"

namespace vantis_test {

class TestFrame {
 public:
  // Every byte starts as `fill`; the pitch may exceed the row.
  TestFrame(int32_t width, int32_t height, int32_t bytes_per_pixel, int32_t pitch = 0, uint8_t fill = 0xEE);
  ~TestFrame();
  TestFrame(const TestFrame&) = delete;
  TestFrame& operator=(const TestFrame&) = delete;

  // The 16-bit pixel the table gives palette index i.
  static uint16_t Colour(uint8_t index) { return (uint16_t)(0x8000 | index * 97); }
  // Index or 16-bit pixel at (x, y).
  uint32_t At(int32_t x, int32_t y) const;
  void Set(int32_t x, int32_t y, uint32_t value);
  // The pixel a palette index becomes in this frame.
  uint32_t Pixel(uint8_t index) const { return bytes_ == 2 ? Colour(index) : index; }
  // Every pixel that differs from the fill value, as (x, y, value).
  struct Written {
    int32_t x, y;
    uint32_t value;
    bool operator==(const Written&) const = default;
  };
  std::vector<Written> Changes() const;
  // No byte between a row's last pixel and the next row was touched.
  bool PaddingIntact() const;

  int32_t width_, height_, bytes_, pitch_;
  uint8_t fill_;
  std::vector<uint8_t> pixels_;
  uint16_t colours_[256];

 private:
  uint8_t* saved_base_;
  int32_t saved_pitch_, saved_width_, saved_height_, saved_bytes_;
  uint16_t saved_colours_[256];
};

}  // namespace vantis_test
