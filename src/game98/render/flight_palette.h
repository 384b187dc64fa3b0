// The flight's 16-bit colours: a range of the 6-bit palette turned into
// pixels of the display's 16-bit format (5-5-5 or 5-6-5, asked for every
// entry), with the player's brightness applied through an integer hue,
// saturation and value round trip. The cockpit artwork, the model textures'
// palettes and the software palette use it. Main thread only.
#pragma once
#include <cstdint>

// Q8: 256 leaves the colours as they are; the flight start and the
// preferences set (min(brightness, 7) + 4) x 64.
extern int32_t g_flightBrightnessScaleQ8;

// Writes out[first .. first + count - 1] from the triples palette[first ..].
void FlightPalette_Build16BppRange(const uint8_t* palette, uint16_t* out, int32_t first, int32_t count);
