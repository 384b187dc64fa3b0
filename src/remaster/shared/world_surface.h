// The battle station's surface: a plane at z = 0 in cells of 65,536 world
// units, crossed by the trench along the y axis at x = 0. For the current
// camera it records the ground (1998: textured tiles around the camera, cut
// where they straddle the trench; DOS: a far ground trapezoid and rectangles
// at up to six scales) and the objects standing in the cells near the camera,
// thinned by distance, projected size and the captured damage, into the
// special world's build record.
#pragma once

struct KsWorldBuild;

// False on inconsistent data or exhausted capacity.
bool KsWorld_Surface(KsWorldBuild* build);
