// Rotated, scaled sprite bitmaps of the Direct3D path (explosions,
// billboards, backdrops, animations): a textured quad at one depth among the
// scene's 3D objects, clipped to the viewport and appended to the scene's
// batch, which is submitted first when the quad would overflow it. Main
// thread only.
#pragma once
#include <cstdint>

// The sprite bitmap records (SPECIES_BITMAP_* offsets).
#include "game98/world/image_set.h"

// Ember colours by frame (`frame` & 31): white with a falling alpha.
extern const uint32_t g_billboardGenus13FrameColors[32];


// The depth of a view distance on the device: w = 1 / (z / 2048 + 1), or
// 1 - w with a LESS compare.
float RenderQuad_Depth(uint32_t viewDistance);
// The texture side of a bitmap side: a power of two from 2 to 256.
int32_t RenderQuad_TextureSide(uint32_t side);
// Draws the bitmap turned by `angle`, scaled (256 natural size), centred at
// viewport x and at y measured from the viewport's bottom, at the depth of
// the current object (g_objectViewZ).
void RenderQuad_DrawRotatedSprite(uint16_t angle, int32_t x, int32_t y, uint16_t scale, uint8_t* bitmap);
