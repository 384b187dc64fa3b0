// The 1998 flight display opened in hardware mode over the real Direct3D
// layer and the GPU-backed compatibility objects, as the program opens it
// for a flight, for tests and benchmarks that draw through the layer. The
// caller starts and shuts down the engine itself.
#pragma once
#include <cstdint>

#include "game98/render/render_scene.h"

namespace vantis_test {

// The display's and the presentation's quiet hosts (support/display_stand_in.h;
// the caller may replace entries after the open), DirectDraw as the base
// source, the compatibility objects installed, fullscreen page flipping at width x height,
// and the flight display brought up with the layer's device. False when the
// display or the hardware device did not open.
bool OpenHardwareFlightDisplay(int32_t width, int32_t height);
// Closes the device and the display and empties the hosts the open set.
void CloseHardwareFlightDisplay();

// What reaches the open device: the execute buffers it records into its
// batch and the triangles they add there.
struct DeviceCounts {
  int64_t executes = 0, triangles = 0;
};
// Counts into `counts` what the open device executes from now on, until
// it closes.
void CountDeviceExecutes(DeviceCounts* counts);

}  // namespace vantis_test
