// The DOS engine's depth ordering of two ids that overlap on a sweep row,
// without a depth buffer: by the kind of id, the draw tags, a per-object
// cache of this frame's earlier answers and the view-space boxes, and when
// those leave it open by the plane of a face (or of a training gate). Main
// thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos94_models.h"

// What the face-plane and gate tests need to know of one flight object (an
// entry of the object table named by a draw tag's low byte).
struct Dos94DepthObject {
  int32_t position[3];       // world position
  int16_t orientation[3][3];  // Q15 rows
  uint8_t type;               // object type (the alternate type for 0x2B)
  uint8_t modelType;          // the model's type (13 and 16 shift less)
  uint8_t hasModel;
  uint8_t hasShape;
  uint32_t modelSize;
  Dos94Shape shape;  // the detail shape for the object's solid index
};

uint16_t Dos94_xtrans2_getinfront(uint16_t a, uint16_t b, uint8_t slot_a, uint8_t slot_b);
uint16_t Dos94Depth_FlatMesh(uint16_t line, uint16_t other);
uint16_t Dos94_DRAW_polydepthsort(uint8_t face_p, uint16_t p, uint16_t tag_p, int16_t solid_p, uint8_t face_q,
                                  uint16_t q, uint16_t tag_q, int16_t solid_q);
