// The flight's 16-bit colours: a range of the 6-bit palette turned into
// pixels of the display's 16-bit format (5-5-5 or 5-6-5, asked for every
// entry), with the player's brightness (g_flightBrightnessScaleQ8 of the
// software frame) applied through the same integer hue, saturation and value
// round trip as the display palette. The cockpit artwork, the model
// textures' palettes and the software palette use it. Main thread only.
#pragma once
#include <cstdint>

// Writes out[first .. first + count - 1] from the triples palette[first ..].
void FlightPalette_Build16BppRange(const uint8_t* palette, uint16_t* out, int32_t first, int32_t count);
