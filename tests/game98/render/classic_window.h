// A 1998 flight shown in the real window: the classic presentation set up
// over a 640 x 480 window, a 16-bit display with a primary surface and one
// back buffer made the flight's, and the back buffer's picture flipped,
// presented and read back from the X server.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "port/legacy/ddraw.h"
#include "support/ostrel_fixture.h"
#include "support/window_readback.h"

namespace vantis_test {

// The classic presentation of a 640 x 480 software flight over the running
// window, with the display lock handing the renderer the back buffer; and
// its undoing (the display reset, everything shut down and unbound).
void BindClassicFlightPresentation();
void UnbindClassicFlightPresentation();

class ClassicFlightWindow : public OstrelRunning {
 protected:
  OstrelInitDesc Desc() override;
  void SetUp() override;
  void TearDown() override;
  // The display at 640 x 480 x 16 with its primary and back buffer, set as
  // the flight's surfaces and mode.
  void CreateFlipChain();
  // The back buffer's 640 x 480 picture, as 16-bit pixels.
  std::vector<uint16_t> BackBufferPicture();
  // Flips and presents a few frames, then reads the window; tries again
  // until `accept` takes the image (it says what it saw in `seen`): 1
  // accepted, 0 never, -1 when this environment cannot show the window.
  int PresentUntil(const std::function<bool(const WindowImage&, std::string* seen)>& accept, std::string* seen);
  // A 565 pixel as the window shows it.
  static Rgba Widen565(uint16_t v);

  DDDevice* device_ = nullptr;
  DDSurface* primary_ = nullptr;
  DDSurface* back_ = nullptr;
  uint16_t saved_mode_ = 0;
};

}  // namespace vantis_test
