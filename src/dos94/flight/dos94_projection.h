// The DOS projection of one mesh, face by face: a mesh workspace with the
// mesh's eye points, a pool of projected points its faces share, and one
// record per mesh edge caching the edge's screen extent, direction and
// visibility class, so that an edge two faces share is classified once. For
// each face it decides from its edges alone whether the face can touch the
// viewport, and it gives the two end points of line faces. Crossings of the
// eye plane are projected at depth 1, with a shade along the edge for vertex
// shaded faces (1994 data). Main thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_transform.h"

enum : uint32_t {
  DOS94_MESH_VERTICES = 128,
  DOS94_MESH_POINTS = 640,
  DOS94_MESH_EDGES = 256,
};

enum : uint8_t {
  DOS94_EDGE_UNCLASSIFIED = 0,
  DOS94_EDGE_RIGHT = 1,
  DOS94_EDGE_LEFT = 2,
  DOS94_EDGE_BAND = 4,    // above, below or horizontal
  DOS94_EDGE_INSIDE = 8,  // may cross the viewport
  DOS94_EDGE_BEHIND = 128,
};

struct Dos94ProjectedPoint {
  int32_t x, y;
  int32_t shade;  // low 16 bits used
};

struct Dos94FaceEdge {
  Dos94ProjectedPoint* first;
  Dos94ProjectedPoint* second;
  int32_t dx, dy;
  int32_t slope;
  uint16_t slopeFraction;
  uint8_t slopeKnown;
  uint8_t yMajor;
  int8_t xDirection, yDirection;
  uint8_t edgeClass;
};

struct Dos94MeshWorkspace {
  Dos94Shape shape;
  Dos94EyePoint eye[DOS94_MESH_VERTICES];
  Dos94ProjectedPoint pool[DOS94_MESH_POINTS];
  Dos94ProjectedPoint* vertexPoints[DOS94_MESH_VERTICES];
  Dos94FaceEdge edges[DOS94_MESH_EDGES];
  Dos94ProjectedPoint* lineStart;
  uint16_t usedPoints;
  uint8_t inside, skipped, band, left;
  uint8_t wholeFaceTest;
  uint8_t error;
};

struct Dos94LightBuffer;

int Dos94Projection_BeginMesh(Dos94MeshWorkspace* w, const Dos94Shape* shape, const Dos94EyePoint* eye, int whole_face);
Dos94ProjectedPoint* Dos94Projection_Point(Dos94MeshWorkspace* w, Dos94LightBuffer* light, uint32_t a, uint32_t b,
                                           const Dos94ShapeFace* face);
int Dos94_TRANSFM2_getfacescreenxy(Dos94MeshWorkspace* w, Dos94LightBuffer* light, const Dos94ShapeFace* face);
Dos94ProjectedPoint* Dos94_TRANSFM2_calclinepts(Dos94MeshWorkspace* w, Dos94LightBuffer* light, uint32_t a,
                                                uint32_t b, const Dos94ShapeFace* face);
uint64_t Dos94_TRANSFM2_facezintersect(const Dos94EyePoint* behind, const Dos94EyePoint* front, int32_t shade_behind,
                                       int32_t shade_front, int32_t* out_shade);
int Dos93_TRANSFM2_checkfaceorientation(Dos94MeshWorkspace* w, const Dos94ShapeFace* face);
