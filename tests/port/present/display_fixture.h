// The emulated 1998 display in 8-bit software: a flipping primary with its
// back buffer and palette, and offscreen and auxiliary surfaces of the
// picture size, set into the shared display state the way the flight display
// sets them.
#pragma once
#include <cstdint>

namespace vantis_test {

// False when the emulation refused a part of it.
bool OpenEmulatedDisplay(int32_t width, int32_t height);
// A new picture size: new offscreen and auxiliary surfaces.
void SetEmulatedPictureSize(int32_t width, int32_t height);
// Releases every surface and the emulation's objects.
void CloseEmulatedDisplay();

}  // namespace vantis_test
