// The captured sky: star density, backdrops, the star field image and the
// hyperspace streaks. The capture of the view's sky runs inside the world
// capture; the star field and the streaks are recorded by the engines at
// their own draw points and go into the open view, so they do nothing when
// no view is open.
#pragma once
#include <cstdint>

struct KsRenderSnapshot;

enum : uint32_t {
  KS_SKY_STARS = 3072,
  KS_SKY_STAR_IMAGE_BYTES = KS_SKY_STARS * 5,  // directions, then 32-bit colours
  KS_SKY_DOS_STAR_BYTES = 512,
  KS_SKY_STAR_INDICES = 64,
};

int KsRenderSky_Capture(KsRenderSnapshot* view);
// The 1998 star field as drawn: 3,072 direction bytes and 3,072 colours
// (16-bit pixels on a 16-bit display, palette indices on an 8-bit one).
void KsRenderSky_Stars(const uint8_t* directions, const uint16_t* colours);
// One hyperspace streak: the 1998 renderer gives the world position and
// heading, the DOS engine the position relative to the eye.
void KsRenderSky_Hyperstar(uint32_t star_index, int32_t x, int32_t y, int32_t z, int16_t heading);
void KsRenderSky_DosHyperstar(uint32_t star_index, int32_t x, int32_t y, int32_t z);
