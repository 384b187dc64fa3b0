// A DOS display workspace for drawing tests: a 320 x 190 view at the top of
// the frame without cockpit, the rasteriser set up and its stream reset, and
// the camera looking along a chosen world axis from a chosen eye. Removed
// (and the display pointer cleared) when the fixture ends. Also a way to put
// a model of our own bytes into a slot.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "dos94/flight/dos94_display.h"

namespace vantis_test {

class DosWorkspace {
 public:
  DosWorkspace();
  ~DosWorkspace();
  DosWorkspace(const DosWorkspace&) = delete;
  DosWorkspace& operator=(const DosWorkspace&) = delete;

  Dos94DisplayWorkspace& ws() { return *ws_; }
  Dos94RasterRegions& raster() { return ws_->raster; }
  // The eye at `eye` (also the flight camera's) looking along world +y,
  // level (pitch 0) or straight down (pitch 1).
  void Look(int32_t x, int32_t y, int32_t z, bool down = false);
  // Resets the stream (line numbers and object ids start again at 1).
  void Reset();
  // Sweeps the stream into the frame.
  void Sweep();

 private:
  struct Free {
    void operator()(Dos94DisplayWorkspace* w) const;
  };
  std::unique_ptr<Dos94DisplayWorkspace, Free> ws_;
};

// The flight's state a world frame reads, set for a plain frame: detail
// level 0 (16 polygons), no backdrops, debris on, no hyperspace, surface or
// recording view, stars of density 1 over fixed random pairs, and the
// camera in cockpit view belonging to object `camera_object`.
void SetPlainWorldFrame(uint16_t camera_object);

// Puts `bytes` into model slot `slot` as an entry of `type` ("BMAP", "CPLX")
// and decodes it; true on success.
bool InstallDosModel(uint32_t slot, const char* type, const std::vector<uint8_t>& bytes);

}  // namespace vantis_test
