/*
 * Points the software renderer's frame globals and text palette at a test's own buffer while a
 * TestFrame lives, then lets the test inspect what was drawn. Changes reads the picture through
 * At, while PaddingIntact checks the bytes past each row, which Changes does not look at.
 */
#include "frame_fixture.h"

#include <cstring>

#include "game98/render/rtsvga2.h"
#include "port/present/display.h"

namespace vantis_test {

// The initialiser list saves the globals before the body replaces them. A pitch of 0 means rows
// without padding: 10 pixels of 2 bytes give 20.
TestFrame::TestFrame(int32_t width, int32_t height, int32_t bytes_per_pixel, int32_t pitch, uint8_t fill)
    : width_(width),
      height_(height),
      bytes_(bytes_per_pixel),
      pitch_(pitch ? pitch : width * bytes_per_pixel),
      fill_(fill),
      pixels_((size_t)pitch_ * height, fill),
      saved_base_(g_flightSwFramebufferBase),
      saved_pitch_(g_surfacePitch),
      saved_width_(g_surfaceWidth),
      saved_height_(g_surfaceHeight),
      saved_bytes_(g_flightBytesPerPixel) {
  std::memcpy(saved_colours_, g_flightTextPalette, sizeof saved_colours_);
  // 255 * 97 is 24735, below 0x8000, so the product never reaches the top bit and no two indices
  // share a colour.
  for (int i = 0; i < 256; ++i) colours_[i] = Colour((uint8_t)i);
  g_flightSwFramebufferBase = pixels_.data();
  g_surfacePitch = pitch_;
  g_surfaceWidth = width;
  g_surfaceHeight = height;
  g_flightBytesPerPixel = bytes_per_pixel;
  std::memcpy(g_flightTextPalette, colours_, sizeof colours_);
}

TestFrame::~TestFrame() {
  g_flightSwFramebufferBase = saved_base_;
  g_surfacePitch = saved_pitch_;
  g_surfaceWidth = saved_width_;
  g_surfaceHeight = saved_height_;
  g_flightBytesPerPixel = saved_bytes_;
  std::memcpy(g_flightTextPalette, saved_colours_, sizeof saved_colours_);
}

uint32_t TestFrame::At(int32_t x, int32_t y) const {
  const uint8_t* p = pixels_.data() + (size_t)y * pitch_ + (size_t)x * bytes_;
  if (bytes_ == 1) return *p;
  // Copied as bytes because an odd pitch can leave a 16-bit pixel misaligned.
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void TestFrame::Set(int32_t x, int32_t y, uint32_t value) {
  uint8_t* p = pixels_.data() + (size_t)y * pitch_ + (size_t)x * bytes_;
  if (bytes_ == 1) {
    *p = (uint8_t)value;
  } else {
    uint16_t v = (uint16_t)value;
    std::memcpy(p, &v, 2);
  }
}

std::vector<TestFrame::Written> TestFrame::Changes() const {
  std::vector<Written> out;
  // A 16-bit blank is the fill byte twice, so 0xEE gives 0xEEEE. A pixel drawn in exactly that
  // value is not reported.
  const uint32_t blank = bytes_ == 1 ? fill_ : (uint32_t)(fill_ | fill_ << 8);
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x)
      if (At(x, y) != blank) out.push_back({x, y, At(x, y)});
  return out;
}

bool TestFrame::PaddingIntact() const {
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t i = width_ * bytes_; i < pitch_; ++i)
      if (pixels_[(size_t)y * pitch_ + i] != fill_) return false;
  return true;
}

}  // namespace vantis_test
