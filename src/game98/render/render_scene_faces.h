// Face drawing of the Direct3D path: each visible face of a projected mesh
// is given its texture coordinates, clipped against the near plane and the
// viewport, and appended to the picture's batch as a fan of triangles with
// a device texture of the right level; a face whose texture has a key
// palette is drawn first with the key texture on white vertices, then with
// the opaque texture on the lit vertices. Main thread only.
#pragma once
#include <cstdint>

#include "game98/render/render_scene.h"

// Render-state words of the batch's triangles.
enum : uint32_t {
  RENDER_FACE_OPAQUE_FILTERED = 0x9993,
  RENDER_FACE_OPAQUE = 0x9813,
  RENDER_FACE_BLENDED_FILTERED = 0x9B93,  // key triangles; the picture's first opaque triangle
  RENDER_FACE_BLENDED = 0x9A13,
};

// Whether the drawing code asks for linear texture filters (1 normally).
extern int32_t g_bilinearEnabled;
// The scale of the faces' minification estimates when a texture level is
// chosen (1.0 normally; 0 keeps every face at full size).
extern float g_textureMipScale;
// The mesh's own projected vertices end here; vertices from there on were
// made while drawing.
extern int32_t g_meshReusableProjectedVertexCount;

// Draws the mesh's visible faces into the batch. A face that could
// overflow the batch submits it first; one that cannot fit even an empty
// batch, or that would need more vertices than the pool holds, is skipped.
void RenderScene_DrawMeshFaces(SceneMesh* mesh);
// Appends the batch vertex of a projected vertex: its batch index.
int32_t RenderScene_EmitFlightVertex(int32_t index, const ProjectedVertex* vertices);
