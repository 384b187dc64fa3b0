// The software rasteriser's set-up: from a queued mesh to the spans of its
// visible faces. The vertices the visible faces use are projected and lit
// once per mesh, each face gets its depth range and its planes (texture
// coordinates over depth, and W = 1 / z), edges shared by two faces are set
// up once, edges that cross the near plane are clipped there, and every
// face is scan-converted row by row into the span buffer (sw3d_spanbuffer).
//
// Coverage: a screen position v >= 0 covers from ceil(v); an edge from y0 to
// y1 covers the rows ceil(y0) up to ceil(y1), so a vertex exactly on a row
// belongs to the edge below it. Projected vertices and edges are scratch of
// one mesh; faces, their row span pointers and the spans live for the
// picture. While a face is scan-converted its intensity origin is its
// current left edge's point. Main thread only.
#pragma once
#include <cstdint>

#include "game98/render/render_scene.h"

enum : int32_t {
  SW3D_FACE_EDGES = 5,  // a quad cut by the near plane
  SW3D_EDGE_NOT_BUILT = -1,
  SW3D_EDGE_REJECTED = -2,
  SW3D_PLANE_V = 0,  // first texture coordinate (along the width) over z
  SW3D_PLANE_U = 3,  // second texture coordinate (along the height) over z
  SW3D_PLANE_W = 6,  // 1 / z
};

// The newest and the previous vertex made on the near plane for the face
// being set up, and the one made by the last clipped edge.
extern ProjectedVertex* g_sw3dClipTop;
extern ProjectedVertex* g_sw3dClipBottom;
extern ProjectedVertex* g_sw3dGeneratedClipVertex;

// Projects and lights the vertices of the mesh's visible faces and gives
// each face its depth range, planes and minification estimate; returns the
// vertices made (also added to g_projVertCount).
int32_t sw3d_ProjectMeshVertices(SceneMesh* mesh);
// Builds the edges of the mesh's visible faces and scan-converts each face;
// returns the edges built (also added to g_sceneEdgeCursor).
int32_t sw3d_RasterizeMeshFaces(SceneMesh* mesh);
// The edge from a to b; its start row, or -1 when it covers no visible row.
int32_t sw3d_SetupEdge(SceneEdge* edge, const ProjectedVertex* a, const ProjectedVertex* b);
// As sw3d_SetupEdge after clipping against the near plane, which may append
// a vertex to the mesh's projected vertices.
int32_t sw3d_SetupClippedEdge(SceneMesh* mesh, SceneEdge* edge, ProjectedVertex* a, ProjectedVertex* b);
// Inserts the face's span of every row it covers.
void sw3d_ScanConvertFace(VisibleFace* face);
