// The flight's 2D drawing routines as the program binds them for the
// 640 x 480 8-bit display: the cockpit's text, panel sprites, boxes and
// palette ranges reach the real software routines, which draw into the
// locked flight display when a test has one open and into nothing when it
// has none. A test of flight code that draws (the message band, the panel,
// the course's counters) holds one for its length; what was bound before
// comes back when it goes.
#pragma once
#include <cstdint>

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

}  // namespace vantis_test
