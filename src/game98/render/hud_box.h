// The corner brackets of the target box in the flight view, drawn at the
// target's depth among the scene's faces: on the Direct3D path as one-pixel
// bars in the scene's batch, on the software path as spans copied into the
// locked frame only where no nearer face covers them. Main thread only.
#pragma once
#include <cstdint>

// What the software path asks of the rasteriser's span buffer.
struct HudBoxLinks {
  // Copies the pixels [first, end) of a viewport row from `pixels` (which
  // addresses column `first`) into the frame where no face nearer than the
  // inverse depth covers them.
  void (*blit_occluded_span)(const uint8_t* pixels, int32_t first, int32_t end, int32_t row, float inverseDepth);
};
void Hud_BindLinks(const HudBoxLinks* links);  // null: none
const HudBoxLinks* Hud_Links(void);            // null while unset

// The arm length of a box side: 3 below 24 pixels, an eighth above, never
// more than the side.
int32_t Hud_BoxArm(int32_t side);
// The four corner brackets of the box whose top-left pixel is (x, y) in
// viewport coordinates, in palette colour `colour`, at view distance
// `distance`.
void Hud_DrawBoxInXTrans(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour, int32_t distance);
// The Direct3D version: up to eight bars of the colour's 6-bit palette entry.
void Hud_DrawBoxOverlayHW(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour, int32_t distance);
