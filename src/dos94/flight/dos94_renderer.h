// The DOS engine's world frame: one picture of a DOS flight, in the order
// the camera is taken, the frame captured for the modern renderer, the sky,
// the battle-station surface, the flight objects, the mission objects or
// hyperspace stars and the sprites handed to the rasteriser, the sweep run
// and the stars put over it. Objects are culled against a 90-degree view
// pyramid before any mesh is touched. Main thread only.
#pragma once
#include <cstdint>

// Draws one picture of the running DOS flight (nothing without an active
// display workspace).
void Dos94_Ks_updatescreen(void);
// Fills the camera-relative and eye-space position of a sphere of radius
// `size` at world `position` (the globals and the workspace's eye record);
// 1 when the sphere can be in view.
int Dos94Renderer_CheckEye(const int32_t position[3], uint16_t size);
// Throws away every cached drawing state: the next frame starts afresh.
void Dos94Renderer_InvalidateAssets(void);
