// Rotated, scaled sprite bitmaps of the Direct3D path (explosions,
// billboards, backdrops, animations): a textured quad at one depth among the
// scene's 3D objects, clipped to the viewport and appended to the scene's
// batch, which is submitted first when the quad would overflow it. Main
// thread only.
#pragma once
#include <cstdint>

// Ember colours by frame (`frame` & 31): white with a falling alpha.
extern const uint32_t g_billboardGenus13FrameColors[32];

// Offsets in a sprite bitmap record (little-endian u32, from the record):
// the frame (its run codes start 16 bytes further), the converted 16-bit
// palette, width, height and the run-code packing.
enum : uint32_t {
  SPECIES_BITMAP_FRAME = 8,
  SPECIES_BITMAP_PALETTE = 12,
  SPECIES_BITMAP_WIDTH = 16,
  SPECIES_BITMAP_HEIGHT = 20,
  SPECIES_BITMAP_PACKING = 32,
  SPECIES_BITMAP_FRAME_CODE = 16,
};

// The depth of a view distance on the device: w = 1 / (z / 2048 + 1), or
// 1 - w with a LESS compare.
float RenderQuad_Depth(uint32_t viewDistance);
// The texture side of a bitmap side: a power of two from 2 to 256.
int32_t RenderQuad_TextureSide(uint32_t side);
// Draws the bitmap turned by `angle`, scaled (256 natural size), centred at
// viewport x and at y measured from the viewport's bottom, at the depth of
// the current object (g_objectViewZ).
void RenderQuad_DrawRotatedSprite(uint16_t angle, int32_t x, int32_t y, uint16_t scale, uint8_t* bitmap);
