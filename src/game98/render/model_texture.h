// Model textures of the flight: 8-bit pixels with a palette block of two
// shade tables, 16 light levels of 256 software-palette indices (the
// software spans' table) followed by 16 light levels of 256 5-6-5 colours
// (the 16-bit frames' and the Direct3D path's table). Built here for
// textures given as 24-bit pixels; the 16-bit table of a loaded texture is
// prepared here for the Direct3D path's colour-key overlay.
//
// Light level k of a 5-bit component x: x (8 + k) / 16 for k = 0 to 7 (half
// brightness to fifteen sixteenths), x + (31 - x)(k - 8) / 8 for k = 8 to 15
// (the colour itself to seven eighths of the way to white), rounded down.
#pragma once
#include <cstdint>

#include "game98/opt/opt_model_texture.h"

enum : uint32_t {
  MODEL_TEXTURE_SHADE_BYTES = 4096,    // 16 x 256 palette indices
  MODEL_TEXTURE_COLOUR_BYTES = 8192,   // 16 x 256 16-bit colours
  MODEL_TEXTURE_KEY_FIRST = OPT_PALETTE_KEY_FIRST,  // in the 16-bit table: the first transparent entry
  MODEL_TEXTURE_KEY_COUNT = OPT_PALETTE_KEY_COUNT,  // transparent entries; 0: no key variant
};

// Light level `level` (0 to 15) of a 5-bit component.
int32_t ModelTexture_ShadeComponent(int32_t component, int32_t level);

// Writes at `out` the w x h pixels as indices into a palette of the
// texture's own colours (the first 256 distinct 5-bit colours in pixel
// order; later colours take the nearest), then both shade tables. Pixels are
// three bytes, blue first. The 8-bit table holds the nearest entries 64 to
// 255 of the software palette; without one it is left zero.
void ModelTexture_BuildPalettedShadeTable(uint8_t* out, const uint8_t* rgb24, uint32_t width, uint32_t height);

// Row 0 of the 16 x 256 table becomes the key palette: the colours that do
// not darken over levels 1 to 6, brightened to level 10, the others (and
// near black) transparent 0; entry 256 the first transparent entry (0xffff
// none), entry 2304 their count (0 when all are, and at texture quality
// other than 2, where no key variant is made).
void ModelTexture_FilterHardwarePalette(uint16_t* colours);

// 1 when the Direct3D opaque texture format has 5 green bits.
int32_t ModelTexture_IsHardwareFormat555(void);
