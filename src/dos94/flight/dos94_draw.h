// The DOS engine's object drawing: the detail level the player chooses, the
// level-of-detail choice every mesh drawer goes through, and the drawing of
// one flight object, mission object, laser bolt or hyperspace star. A complex
// object's components are ordered by the model's component tree as seen from
// the camera; meshes go to the mesh drawer, sprite components are queued as
// bitmap requests and drawn after every mesh. Main thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos93_order.h"
#include "dos94/flight/dos94_depth.h"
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

// The order of a complex object's components from the camera's position V
// in the model's axes, scaled down by 2^shift against the model's units
// (shift may be negative): at most 16 component numbers into `order`, the
// count as the result.
uint32_t Dos94_draw_gettreeorder(uint32_t type, const int16_t v[3], int32_t shift, uint8_t order[16]);

// The object drawers of the world frame. Each draws at the workspace's eye
// record after the camera and the object's orientation are set.
void Dos94_DRAW_drawcomplexobject(uint16_t index);
void Dos94_DRAW_drawcraft(uint16_t index, uint16_t type, const uint8_t* order, uint32_t length);
void Dos94_DRAW_drawcomponent(uint16_t type, uint32_t component, const int32_t position[3]);
// Component `component` of model `type` alone at the eye record's position,
// under draw tag `tag` (the 1993 far meshes).
void Dos94Draw_ComponentAtEye(uint16_t type, uint8_t component, uint16_t tag);
void Dos94_ANIM_drawverysimpleobject(uint16_t index);
void Dos94_static_drawstaticobject(uint16_t index);
void Dos94_DRAW_drawlaser(uint16_t index);
void Dos94_DRAW_drawhyperstar(uint16_t index);
// Queues a sprite at the eye record's position moved by (dx, dy, dz): 1
// when queued, 0 when its centre is off the 16-bit screen range.
int Dos94_DRAW_queuechild(uint16_t tag, uint16_t word, int32_t dx, int32_t dy, int32_t dz, uint16_t scale,
                          uint16_t angle);

// What the depth ordering's plane tests and the 1993 component order read of
// flight object `index`: 0 when there is no such object.
int Dos94Draw_DepthObject(uint16_t index, int16_t solid_index, Dos94DepthObject* out);
int Dos94Draw_OrderObject(uint16_t index, Dos93OrderInput* out, uint8_t* marking_colour);
