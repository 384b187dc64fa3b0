// A test of the world's drawing over a DOS display workspace (dos_workspace):
// the background filled with the sky's colour, the camera at the origin
// looking down world +z, empty object tables and the model slots of the 1994
// edition; and a way to put a model of our own bytes into a slot.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "dos94/flight/dos94_display.h"
#include "dos_workspace.h"

namespace vantis_test {

class DosViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts `bytes` into model slot `slot` as an entry of `type` ("BMAP",
  // "CPLX") and decodes it; true on success.
  static bool InstallModel(uint32_t slot, const char* type, const std::vector<uint8_t>& bytes);
  Dos94RasterRegions& R() { return ws_->raster(); }
  Dos94DisplayWorkspace* W() { return &ws_->ws(); }
  uint8_t Background(int32_t x, int32_t row) const {
    return ws_->ws().background[row * ws_->ws().evenWidth + x];
  }

 private:
  std::unique_ptr<DosWorkspace> ws_;
};

}  // namespace vantis_test
