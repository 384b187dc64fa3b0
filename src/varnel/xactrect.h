// BLANK actors: CUST rectangles named "BLANK" of type "RECT", colour 0.
#pragma once
#include <cstdint>

#include "varnel/xactor.h"

// The handle is ignored.
VarnelActor* xactrect_Alloc_Blank_Actor(VarnelHandle handle, const VarnelRect* rect, int16_t x, int16_t y, int16_t z);
