// The DOS engine's emitters: one shape, placed in the eye's frame by the
// transforms, becomes edge events. A polygon mesh is accepted within the
// frame's id and cost budgets, given an object id, an object record and a
// view-space box, and its faces are submitted front first (model order, or
// the face tree's order), each with its face slot and light value; its
// edges are traced once (dos94_trace) and its two-vertex faces as thick
// lines. Segment meshes become line records traced as thick lines, flat
// screen meshes flat polygons, and the battle-station surface is drawn one
// screen quadrilateral at a time. Main thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos94_transform.h"

struct Dos94Shape;

// Set by the object drawing before each mesh: the mesh's solid index, the
// object's eye position and its model size.
extern int16_t Dos94_solidindex;
extern int32_t Dos94_objectEye[3];
extern int32_t Dos94_objectSize;
// The training-course part state (0 idle, 1 current, 2 missed, 3 passed) of
// the gate part being drawn; it picks the part's colour shift.
extern uint8_t Dos94_courseState;

// 1 emitted, 0 nothing to draw, -1 refused or failed.
int Dos94_drawpol_drawpolyobject(const Dos94Shape* shape, const int32_t position[3]);
void Dos94_DRAWPOL_drawsurfacepoly(const Dos94EyePoint points[4], uint8_t colour);
// A thick line from p0 to p1 (screen points) of `width`, key owner << 8 |
// slot. Uses up a line number unless the band misses the view.
void Dos94_DRAWLN2_tracelineedges(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int16_t shade0,
                                  int16_t shade1, uint16_t key);
