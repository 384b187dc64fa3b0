// The mission's backdrops (planets, nebulae, distant stations): bitmaps fixed
// to directions in the sky, drawn first of everything in the flight view.
// Each picture also fills two sets of camera tables that other drawing reads
// afterwards: the steps that turn world-axis steps into view space, and the
// starfield's jitter. On the software path a backdrop goes through the
// rotate-and-scale blitter, on the Direct3D path through a rotated sprite
// quad. Main thread only.
#pragma once
#include <cstdint>

enum : uint32_t {
  BACKDRP2_SLOTS = 22,     // backdrop entries of a mission
  BACKDRP2_STEPS = 16,     // entries of a step table
  BACKDRP2_JITTERS = 125,  // entries of a jitter table: 5 x 5 x 5
};

// World axis W to view axis V: entry n = ((n + 1) x camera element) >> 5.
extern int32_t g_cameraWorldXToViewXSteps[BACKDRP2_STEPS], g_cameraWorldXToViewYSteps[BACKDRP2_STEPS],
    g_cameraWorldXToViewZSteps[BACKDRP2_STEPS];
extern int32_t g_cameraWorldYToViewXSteps[BACKDRP2_STEPS], g_cameraWorldYToViewYSteps[BACKDRP2_STEPS],
    g_cameraWorldYToViewZSteps[BACKDRP2_STEPS];
extern int32_t g_cameraWorldZToViewXSteps[BACKDRP2_STEPS], g_cameraWorldZToViewYSteps[BACKDRP2_STEPS],
    g_cameraWorldZToViewZSteps[BACKDRP2_STEPS];
// For i, j, k from -2 to 2, entry 25(i + 2) + 5(j + 2) + (k + 2) = (i x row
// X + j x row Y + k x row Z) >> 7 of camera row 0, 1 and 2.
extern int32_t g_starfieldJitterX[BACKDRP2_JITTERS], g_starfieldJitterY[BACKDRP2_JITTERS],
    g_starfieldJitterZ[BACKDRP2_JITTERS];

// The detail switch; with it off the tables are still filled each picture.
extern uint8_t g_backdropsEnabled;

// The mission's lists: the counts of the buckets +Y, -Y, +X, -X, +Z, -Z,
// and by entry (numbered from 1 in that bucket order, stored from 0) its
// packed direction and its object type.
struct Backdrp2Lists {
  uint16_t counts[6];
  uint8_t directions[BACKDRP2_SLOTS];
  uint8_t modelTypes[BACKDRP2_SLOTS];
};

void backdrp2_backdrop(void);
// One backdrop at view position (x, y, z), turned by `angle`; n numbers the
// entry from 1.
void backdrp2_backdrawbitmap(int32_t x, int32_t y, int32_t z, uint16_t angle, uint16_t n);
