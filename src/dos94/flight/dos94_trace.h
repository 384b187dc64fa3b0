// The DOS engine's edge tracers: a screen edge becomes edge events of the
// stream (dos94_raster). A flat edge (more than half a pixel of x a row)
// gives one crossing a row, stepping x in 1/128 pixel from half a row into
// its first row; a steep one a vertical run a pixel column, stepping rows
// per column in 8.8 from half a column into its first column; and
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
  uint32_t slope;  // integer part: x per row (flat), rows per column (steep);
  uint16_t slopeFraction;  // both 0: the tracer computes them from the points
  int16_t shade0, shade1;  // shade x 512 (0..32767)
  uint16_t key;
  int16_t columnStep;  // shade x 512 per pixel column (steep edges)
  int16_t rowStep;     // shade x 512 per row
  int8_t xDirection, yDirection;
  // Filled by the clipping step: the traced stretch's first and last screen
  // rows, x there (1/128 pixel for flat edges, the pixel column for steep
  // ones), and where an edge that starts beside the view enters it.
  uint8_t firstRow, lastRow;
  int32_t xAtFirstRow;
  uint16_t entryX, skipCount;
};

// The flat-edge tracer record: x and its step per row in 1/128 pixel, the
// shade and its step per row (shade x 512), the first row and the row count.
// A downward tracer enters rows first, first + 1, ...; an upward one
// first - 1, first - 2, ... Without the exact-start flag the tracer first
// moves half a row's step, to the first row's centre line.
struct Dos94FlatTracer {
  uint16_t x;
  uint16_t xStep;
  uint16_t shade;
  uint16_t key;
  int16_t rowStep;
  uint8_t firstRow;
  uint8_t rowCount;
  uint8_t exactStart;
};

// The steep-edge tracer record: y and the rows to cover in 8.8 (row in the
// high byte), the first pixel column, rows per column in 8.8, the shade
// (x 512) and its steps per column and per row.
struct Dos94SteepTracer {
  uint16_t y;
  uint16_t rows;
  uint16_t x;
  uint16_t perColumn;
  uint16_t shade;
  uint16_t key;
  int16_t columnStep;
  int16_t rowStep;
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
// The shade step per pixel column (shade x 512, signed by the shade's
// change along x) of a steep edge.
int16_t Dos94Trace_ColumnStep(int32_t shade0, int32_t shade1, int32_t dx);

// Traces an edge from its first point to its second: a flat edge (more
// than half a pixel of x a row) as one crossing a row, a steep one as one
// vertical run a column. Dos94Trace_Edge decides which.
void Dos94Trace_Edge(Dos94TraceEdge* edge);
void Dos94_TRACE2_xdomedge(Dos94TraceEdge* edge);
void Dos94_TRACE2_ydomedge(Dos94TraceEdge* edge);
// Cut the edge to the view's rows and say where its first row lies: -1
// wholly left of the view, 1 wholly right, 0 traced (from entryX after
// skipCount - 1 rows beside the view when skipCount is not 0), and 2 when no
// row of the view remains.
int Dos94_TRACE2_xdomclipy(Dos94TraceEdge* edge);
int Dos94_TRACE2_ydomclipy(Dos94TraceEdge* edge);

// The octant tracers (1994 data) and their 1993 twins.
void Dos94_TRACE2_xdownright(const Dos94FlatTracer* t);
void Dos94_TRACE2_xdownleft(const Dos94FlatTracer* t);
void Dos94_TRACE2_xupright(const Dos94FlatTracer* t);
void Dos94_TRACE2_xupleft(const Dos94FlatTracer* t);
void Dos94_TRACE2_ydownright(const Dos94SteepTracer* t);
void Dos94_TRACE2_ydownleft(const Dos94SteepTracer* t);
void Dos94_TRACE2_yupright(const Dos94SteepTracer* t);
void Dos94_TRACE2_yupleft(const Dos94SteepTracer* t);
void Dos93_TRACE2_xedge(const Dos94FlatTracer* t, int up, int right);
void Dos93_TRACE2_yedge(const Dos94SteepTracer* t, int up, int right);

int Dos94_TRACE2_drawface(Dos94MeshWorkspace* w, Dos94LightBuffer* light, const Dos94ShapeFace* face,
                          Dos94RasterObject* object, uint8_t face_slot);
void Dos94Trace_SubmitEdge(const Dos94ProjectedPoint* a, const Dos94ProjectedPoint* b, Dos94RasterObject* object,
                           uint8_t edge_slot, uint8_t face_slot, int32_t shade0, int32_t shade1, int gouraud);
// A flat polygon of screen points (packed as Dos94_PackPoint); 1 when traced.
int Dos94_TRACE2_drawscreencoords(const uint64_t* points, uint32_t count, const Dos94ScreenBounds* bounds,
                                  uint8_t colour);
