// The corner brackets of the target box in the flight view, drawn at the
// target's depth among the scene's faces: on the Direct3D path as one-pixel
// bars in the scene's batch, on the software path as spans copied into the
// locked frame only where no nearer face covers them. Main thread only.
#pragma once
#include <cstdint>

// The arm length of a box side: 3 below 24 pixels, an eighth above, never
// more than the side.
int32_t Hud_BoxArm(int32_t side);
// The four corner brackets of the box whose top-left pixel is (x, y) in
// viewport coordinates, in palette colour `colour`, at view distance
// `distance`.
void Hud_DrawBoxInXTrans(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour, int32_t distance);
// The Direct3D version: up to eight bars of the colour's 6-bit palette entry.
void Hud_DrawBoxOverlayHW(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour, int32_t distance);
