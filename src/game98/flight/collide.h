// The flight's collision module: so far its rough distance, which the
// object table's debris and the rest of the flight measure with.
#pragma once
#include <cstdint>

// The largest of the three absolute components plus a quarter (each shifted
// right by 2 on its own) of each of the other two. The first takes signed
// components, the second non-negative ones.
uint32_t collide_roughdistance3d(int32_t dx, int32_t dy, int32_t dz);
uint32_t collide_roughdistance3du(uint32_t a, uint32_t b, uint32_t c);
