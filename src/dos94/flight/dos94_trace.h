// The DOS engine's edge tracers: a screen edge becomes edge events of the
// stream (dos94_raster). A flat edge (more than half a pixel of x a row)
// gives one crossing a row, a steep one a vertical run a pixel column, and
// the stretches beside the view one clipped edge each (with 1993 data a run
// at x = 0 on the left and nothing on the right), which the sweep continues
// row by row. A face traces each mesh edge once, by the first face that
// meets it, and closes a face cut by the eye plane along the cut; flat
// screen polygons are traced as lines' flat polygons. Main thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos94_transform.h"

struct Dos94MeshWorkspace;
struct Dos94LightBuffer;
struct Dos94ShapeFace;
struct Dos94RasterObject;
struct Dos94ProjectedPoint;

struct Dos94TraceEdge {
  int32_t x0, y0, x1, y1;
  uint32_t slope;  // integer part: x per row (flat), rows per column (steep)
  uint16_t slopeFraction;
  int16_t shade0, shade1;  // shade x 512 (0..32767)
  uint16_t key;
  int16_t columnStep;
  int16_t rowStep;  // shade x 512 per row
  int8_t xDirection, yDirection;
  uint8_t firstRow, lastRow;
  int32_t xAtFirstRow;
  uint16_t entryX, skipCount;
};

// a / b as a 16.16 slope: the u32 integer in the low half, the u16 fraction
// in bits 32..47.
uint64_t Dos94_math2_calcEdgeSlope(uint32_t a, uint32_t b);
// The projection's edge slope: major / minor as 16.16 in 32 bits (integer
// in the high half, saturated).
uint32_t Dos94Trace_ProjectionSlope(uint32_t major, uint32_t minor);
// The shade step per row (8.8 shade units, signed) of a shade difference
// over dy rows.
int16_t Dos94Trace_RowStep(int32_t shade0, int32_t shade1, int32_t dy);

// Traces one edge: rows [min y, max y) inside the view get their crossing
// (or their column's run), rows beside the view a clipped edge; `wholly`
// edges beside the view without shading become a run at x = 0 on the left
// and nothing on the right.
void Dos94_TRACE2_xdomedge(Dos94TraceEdge* edge);
void Dos94_TRACE2_ydomedge(Dos94TraceEdge* edge);

int Dos94_TRACE2_drawface(Dos94MeshWorkspace* w, Dos94LightBuffer* light, const Dos94ShapeFace* face,
                          Dos94RasterObject* object, uint8_t face_slot);
void Dos94Trace_SubmitEdge(const Dos94ProjectedPoint* a, const Dos94ProjectedPoint* b, Dos94RasterObject* object,
                           uint8_t edge_slot, uint8_t face_slot, int32_t shade0, int32_t shade1, int gouraud);
// A flat polygon of screen points (packed as Dos94_PackPoint); 1 when traced.
int Dos94_TRACE2_drawscreencoords(const uint64_t* points, uint32_t count, const Dos94ScreenBounds* bounds,
                                  uint8_t colour);
