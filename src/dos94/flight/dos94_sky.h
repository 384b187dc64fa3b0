// The DOS engine's sky: the backdrop images that the mission places on the
// faces of a cube around the eye, and the starfield put over the finished
// frame. A world direction is a point on a small cube around the eye; every
// eye-space position is a sum of precomputed eye-space images of world
// steps, so that a star or an image costs additions only. The backdrop
// builds the step tables once per frame; the starfield reads them and keeps
// last frame's stars to erase those not drawn again. Main thread only.
#pragma once
#include <cstdint>

enum : uint32_t {
  DOS94_SKY_STEPS = 16,
  DOS94_SKY_JITTER = 64,
  DOS94_STAR_MASK_BYTES = 8000,
  DOS94_STARS = 768,
  DOS94_BACKDROP_IMAGES = 64,
};

struct Dos94SkyTables {
  int16_t steps[3][3][DOS94_SKY_STEPS];  // world axis j, camera row r, step k (1..16 at k - 1)
  int16_t jitter[DOS94_SKY_JITTER][3];
  uint8_t starMask[DOS94_STAR_MASK_BYTES];  // one bit per pixel of the 320 x 200 frame
  uint16_t stars[DOS94_STARS];             // frame offsets of last frame's stars
  uint16_t starCount;
};

// Builds the step tables from the camera, then draws the backdrop images.
void Dos94_backdrp2_backdrop(void);
// Draws the starfield into the workspace's frame and erases last frame's
// stars that are not drawn again.
void Dos94_RTSVGA2_drawstars(void);
// Frame 0 of bitmap model `type` centred at (x, y), y mirrored.
void Dos94_DRAW_drawbackdropimage(uint32_t type, int32_t x, int32_t y, uint16_t angle);
// The workspace's tables, or null while no DOS display exists.
Dos94SkyTables* Dos94Sky_Tables(void);
