// The flight's 2D drawing routines as the program binds them for the
// 640 x 480 8-bit display: the cockpit's text, panel sprites, boxes and
// palette ranges reach the real software routines, which draw into the
// locked flight display when a test has one open and into nothing when it
// has none. A test of flight code that draws (the message band, the panel,
// the course's counters) holds one for its length; what was bound before
// comes back when it goes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantis_test {

class FlightDrawing {
 public:
  FlightDrawing();
  ~FlightDrawing();
  FlightDrawing(const FlightDrawing&) = delete;
  FlightDrawing& operator=(const FlightDrawing&) = delete;

 private:
  struct Bound {
    void (*init)(void);
    void (*blank)(void);
    void (*unblank)(void);
    void (*palette_range)(const uint8_t*, int32_t, int32_t);
    void (*get_palette)(uint8_t*);
    void (*set_palette)(const uint8_t*);
    int32_t (*offset)(int32_t, int32_t);
    void (*sprite)(const void*, int32_t, int32_t, int32_t, int32_t);
    void (*character)(int32_t);
    void (*clear)(void);
    void (*fill)(int32_t, int32_t, int32_t, int32_t);
    void (*save)(void*, int32_t, int32_t, int32_t, int32_t);
    void (*restore)(const void*, int32_t, int32_t, int32_t, int32_t);
  } saved_;
};

// A font of the test's own for the flight's text routine: every glyph
// kReadableCell columns by kReadableRows rows, its first column lit and the
// others carrying the character's bits row by row (bit 7 first), in records
// `stride` bytes long (34 at least), so that the text drawn is read back
// from the picture.
constexpr int kReadableCell = 3, kReadableRows = 4;
std::vector<uint8_t> ReadableFont(uint16_t stride);
// The text drawn in that font from (x, y) rightwards up to `right`, glyph
// by glyph while a glyph's first column is lit: in the colour of the pixel
// at (x, y), which `pixel(x, y)` reads.
std::string ReadText(const std::function<uint32_t(int32_t, int32_t)>& pixel, int32_t x, int32_t y, int32_t right);

}  // namespace vantis_test
