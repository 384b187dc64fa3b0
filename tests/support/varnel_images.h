// Builders of the framework's image and font resources for tests (DELT
// images, ANIM resources, FONT resources), and the text-row pictures that
// tests draw them from and compare canvases against.
//
// Pictures are rows of characters: '.' is "no pixel" (transparent in an
// image, the background on a canvas), '0'-'9' and 'a'-'f' are palette
// indexes 0 to 15, and 'A' to 'Z' stand for 16 to 41.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

// The value a picture character stands for (-1 for '.').
int PictureValue(char c);
// The picture character of a value ('.' for the background, '?' when none fits).
char PictureChar(int value, int background);

// One line segment of a DELT image as stored.
struct DeltSegment {
  int16_t x, y;
  bool runs;                  // run-encoded
  uint16_t length;            // pixel count N
  std::vector<uint8_t> data;  // plain bytes or run codes, stored as given
};

class DeltWriter {
 public:
  // Header bounds, inclusive.
  DeltWriter(int16_t left, int16_t top, int16_t right, int16_t bottom);
  DeltWriter& Plain(int16_t x, int16_t y, const std::vector<uint8_t>& pixels);
  // Encodes the pixels as runs: fill runs for repeats, copy runs otherwise.
  DeltWriter& Runs(int16_t x, int16_t y, const std::vector<uint8_t>& pixels);
  // A run segment of `length` pixels with run codes exactly as given.
  DeltWriter& RawRuns(int16_t x, int16_t y, uint16_t length, const std::vector<uint8_t>& codes);
  // The image with its end word (or without it, for damage tests).
  std::vector<uint8_t> Build(bool terminate = true) const;

 private:
  int16_t left_, top_, right_, bottom_;
  std::vector<DeltSegment> segments_;
};

// A DELT image from picture rows: row r lies at y = top + r and column c at
// x = left + c; each stretch of pixels becomes one segment (run-encoded when
// `runs`). The header is the tight bounds of the pixels.
std::vector<uint8_t> DeltFromPicture(int16_t left, int16_t top, const std::vector<std::string>& rows,
                                     bool runs = false);

// An ANIM resource: frame count, then per frame a 32-bit size and its DELT
// image (an empty vector is an empty frame of size 0).
std::vector<uint8_t> BuildAnim(const std::vector<std::vector<uint8_t>>& frames);

// A FONT resource. Glyph rows are drawn as text: '#' is ink, anything else
// clear; every glyph has `height` rows of `row_bits` / 8 bytes.
struct FontGlyph {
  uint8_t width = 0;
  std::vector<std::string> rows;
};
std::vector<uint8_t> BuildFont(uint16_t first_char, uint16_t row_bits, uint16_t height,
                               const std::vector<FontGlyph>& glyphs, uint16_t word5 = 0, uint16_t word6 = 0);

// Reads a w x h block at (x, y) of an 8-bit buffer back as picture rows.
std::vector<std::string> ReadPicture(const uint8_t* pixels, int pitch, int x, int y, int w, int h,
                                     int background);
// Writes picture rows into a buffer at (x, y); '.' leaves a pixel alone.
void WritePicture(uint8_t* pixels, int pitch, int x, int y, const std::vector<std::string>& rows);

}  // namespace vantis_test
