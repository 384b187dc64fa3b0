// The polygon clippers of the Direct3D path: the near plane and the four
// viewport edges. A clipper handles one edge (previous vertex P, current
// vertex Q) of a polygon given as indices into an array of projected
// vertices, and appends to its output list: the near clipper to list A, top
// to B, bottom to A, left to B, right to A, so that the caller walks the
// other list and empties the output before each stage. Crossing vertices
// are made at g_clipVertCursor, which rises; the caller sets how far it may
// rise. "Inside" includes the boundary. Main thread only.
#pragma once
#include <cstdint>

#include "game98/render/render_scene.h"

enum : int32_t { RENDER_CLIP_LIST = 32 };

extern int32_t g_clipIdxA[RENDER_CLIP_LIST], g_clipIdxB[RENDER_CLIP_LIST];
extern int32_t g_clipCountA, g_clipCountB;
extern int32_t g_clipVertCursor;  // the next free vertex for crossings
extern int32_t g_clipVertLimit;   // crossings are made below it
// Set when a crossing could not be made or a list was full: the polygon
// being clipped is incomplete. The caller clears it.
extern int32_t g_clipOverflow;

// Near plane: a vertex is in front when its w >= 0; a crossing lies at
// depth 1 (w = the projection scale).
void RenderClip_ClipPolyNear(int32_t previous, int32_t current, ProjectedVertex* vertices);
// y >= 0, y <= the last viewport row, x >= 0, x <= the viewport width.
void RenderClip_ClipPolyTop(int32_t previous, int32_t current, ProjectedVertex* vertices);
void RenderClip_ClipPolyBottom(int32_t previous, int32_t current, ProjectedVertex* vertices);
void RenderClip_ClipPolyLeft(int32_t previous, int32_t current, ProjectedVertex* vertices);
void RenderClip_ClipPolyRight(int32_t previous, int32_t current, ProjectedVertex* vertices);
