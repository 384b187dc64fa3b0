// A DOS display workspace for the world's drawing tests: a 320 x 190 view
// centred at (160, 95), the rasteriser set up, the camera looking down +z,
// and the model slots of the 1994 edition; and a way to put a model of our
// own bytes into a slot.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "dos94/flight/dos94_display.h"

namespace vantis_test {

class DosViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts `bytes` into model slot `slot` as an entry of `type` ("BMAP",
  // "CPLX") and decodes it; true on success.
  static bool InstallModel(uint32_t slot, const char* type, const std::vector<uint8_t>& bytes);
  Dos94RasterRegions& R() { return ws_->raster; }
  Dos94DisplayWorkspace* W() { return ws_.get(); }
  uint8_t Background(int32_t x, int32_t row) const { return ws_->background[row * ws_->evenWidth + x]; }

 private:
  struct Free {
    void operator()(Dos94DisplayWorkspace* w) const;
  };
  std::unique_ptr<Dos94DisplayWorkspace, Free> ws_;
};

}  // namespace vantis_test
