// Shading of the front end's 8-bit canvas: a remap table built from a
// palette (every colour moved toward a target colour and matched back to
// the nearest colour of the palette), and the remapping of rectangles and
// blocks of the canvas through such a table.
#pragma once
#include <cstdint>

#include "varnel/xrect.h"

// Entry j: the index colour j becomes when shaded.
extern uint8_t g_shadePalette[256];

// `palette`: 256 red, green, blue triples of 6-bit components; `amount`
// 0..255 is how far each colour moves toward the target. Returns 1.
int shade_Set_Shaded_Palette(const uint8_t* palette, int amount, int red, int green, int blue);
// Remaps the canvas pixels of a rectangle, clipped to the raster clip,
// through g_shadePalette: 1, or 0 when it lies outside the clip.
int shade_RemapClippedRect(const VarnelRect* rect);
// Remaps `rows` rows of `width` pixels from (x, y) through `table`. The
// block is kept inside the canvas.
void shade_Shadow_Line_List(const uint8_t* table, int x, int y, int width, int rows);
