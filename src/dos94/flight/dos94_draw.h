// The DOS engine's object drawing: the detail level the player chooses, the
// level-of-detail choice every mesh drawer goes through, and the drawing of
// one flight object, mission object, laser bolt or hyperspace star. A complex
// object's components are ordered by the model's component tree as seen from
// the camera; meshes go to the mesh drawer, sprite components are queued as
// bitmap requests and drawn after every mesh. Main thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos94_models.h"

enum : uint16_t {
  DOS94_DETAIL_LEVELS = 4,
  DOS94_TAG_LARGE = 0x7000,     // added to complex objects of model types 13 and 16
  DOS94_TAG_STATIC = 0x3800,    // added to mission objects and hyperspace stars
  DOS94_TAG_BACKDROP = 0x3000,  // backdrop images
};

// Sets the detail globals to the column of `level` (0..3); a level above 3
// changes nothing.
void Dos94_user_setdetaillevel(uint16_t level);

// Records `component` as the solid index the rasteriser reads, then gives
// the component's level-of-detail list of model `type`, or null.
const Dos94LodRecord* Dos94_DRAW_getcomponentptr(uint32_t type, uint32_t component, uint16_t* out_count);
// The mesh of `list` to draw at eye depth `depth` under the player's ship
// detail, or null.
const Dos94Shape* Dos94_DRAW_getdetailptr(const Dos94LodRecord* list, uint16_t count, int32_t depth);
