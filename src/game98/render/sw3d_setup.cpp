#include "game98/render/sw3d_setup.h"

#include <cstring>

#include "game98/maths/math3d.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/ks_opt.h"
#include "game98/render/render_scene_project.h"
#include "game98/render/sw3d_spanbuffer.h"

ProjectedVertex* g_sw3dClipTop = nullptr;
ProjectedVertex* g_sw3dClipBottom = nullptr;
ProjectedVertex* g_sw3dGeneratedClipVertex = nullptr;

namespace {

// A near flag that marks a face the projection could not take (the pool
// of projected vertices is full): it gets no edges and no rows.
constexpr int32_t kLeftOut = -3;

float CentreX(void) { return (float)(g_flightVpWidth >> 1); }
float CentreY(void) { return (float)(g_flightVpHeight / 2 + g_projOffsetY); }

// ceil(v) for a row or column; a negative v counts as 0, and a v beyond any
// screen (or not a number) as a row far below it.
int32_t CoverageStart(float v) {
  if (v < 0) return 0;
  if (!(v < 1e9f)) return 1000000000;
  int32_t whole = (int32_t)v;
  return (float)whole == v ? whole : whole + 1;
}

int32_t Corners(const int32_t* record) { return record[3] == -1 ? 3 : 4; }

void CameraPosition(const SceneMesh* mesh, int32_t vertex, float* out) {
  for (int c = 0; c < 3; ++c) out[c] = mesh->vertices[3 * vertex + c];
  Math3D_RotateVec3(out, mesh->rotation);
  for (int c = 0; c < 3; ++c) out[c] += mesh->translation[c];
}

// A face without texture vertices still needs its W plane, or nothing
// could tell its spans from those of the faces around it: it is made from
// the plane through its first three corners (as the planes of a texture
// laid along two of its edges). Its coordinate planes are zero, so it is
// drawn in the texture's first texel.
void UntexturedPlanes(VisibleFace* face, const float corners[4][3], int32_t count, float sum) {
  float along[3], across[3];
  for (int c = 0; c < 3; ++c) along[c] = corners[1][c] - corners[0][c], across[c] = corners[2][c] - corners[0][c];
  RenderScene_ComputeFacePlanes(face, corners[0], 0, 0, along, across, count, sum, 0, 0);
  for (int i = 0; i < 6; ++i) face->planes[i] = 0;
  face->minification = 0;
}

void AddEdge(VisibleFace* face, SceneEdge* edge) {
  if (face->edgeCount < SW3D_FACE_EDGES) face->edges[face->edgeCount++] = edge;
}

ProjectedVertex* CornerVertex(const SceneMesh* mesh, int32_t vertex) {
  return &g_projVertList[mesh->firstProjectedVertex + g_vertexRemap[vertex]];
}

double Gradient(const SceneEdge* left, const SceneEdge* right, int32_t rows) {
  const double xl = (double)left->at.x + (double)left->xStep * rows;
  const double xr = (double)right->at.x + (double)right->xStep * rows;
  const double il = (double)left->at.intensity + (double)left->intensityStep * rows;
  const double ir = (double)right->at.intensity + (double)right->intensityStep * rows;
  return (ir - il) / (xr - xl);
}

double WidthAfter(const SceneEdge* left, const SceneEdge* right, int32_t rows) {
  return ((double)right->at.x + (double)right->xStep * rows) - ((double)left->at.x + (double)left->xStep * rows);
}

// Left and right of a pair at its first row: the smaller x, then the smaller step.
void OrderPair(SceneEdge*& left, SceneEdge*& right) {
  if (right->at.x < left->at.x || (right->at.x == left->at.x && right->xStep < left->xStep)) {
    SceneEdge* t = left;
    left = right;
    right = t;
  }
}

}  // namespace

int32_t sw3d_ProjectMeshVertices(SceneMesh* mesh) {
  for (int32_t v = 0; v < mesh->vertexCount; ++v) g_vertexRemap[v] = -1;
  mesh->firstProjectedVertex = g_projVertCount;
  mesh->projectedVertexCount = 0;
  const float scale = (float)g_projScaleInt, cx = CentreX(), cy = CentreY();
  const OptModelTexture* texture = mesh->texture;

  for (int32_t i = 0; i < mesh->visibleFaceCount; ++i) {
    VisibleFace* face = &g_visFaceList[mesh->firstVisibleFace + i];
    const int32_t* record = mesh->faces + 16 * face->faceNumber;
    RenderScene_TransformFaceTextureGradients(face, mesh->faceTextureAxes + 6 * face->faceNumber, mesh->rotation);
    const float axis_a[3] = {face->planes[0], face->planes[1], face->planes[2]};
    const float axis_b[3] = {face->planes[3], face->planes[4], face->planes[5]};
    face->nearestW = 0;
    face->farthestW = scale;
    float sum = 0;
    float corners[4][3] = {};
    const int32_t count = Corners(record);
    for (int32_t k = 0; k < count; ++k) {
      const int32_t index = record[k];
      CameraPosition(mesh, index, corners[k]);
      float w;
      if (g_vertexRemap[index] == -1) {
        const int32_t slot = mesh->firstProjectedVertex + mesh->projectedVertexCount;
        if (slot >= g_projVertMax) {  // the pool is full: the face is left out
          face->nearFlag = kLeftOut;
          break;
        }
        g_vertexRemap[index] = mesh->projectedVertexCount++;
        ProjectedVertex* vertex = &g_projVertList[slot];
        const float* p = corners[k];
        if (p[2] >= 1) {
          w = scale / p[2];
          *vertex = {cx + p[0] * w, cy + p[1] * w, w, 0, 0, 0};
        } else {
          *vertex = {p[0], p[1], p[2] - 1, 0, 0, 0};
          face->nearFlag = -1;
          w = scale;
        }
        RenderScene_ComputeVertexLighting(mesh, vertex, mesh->vertexNormals + 3 * record[12 + k],
                                          mesh->vertices + 3 * index, g_meshCullEyePosition);
      } else {
        w = CornerVertex(mesh, index)->w;
        if (!(w >= 0)) {
          face->nearFlag = -1;
          w = scale;
        }
      }
      if (w > face->nearestW) face->nearestW = w;
      if (w < face->farthestW) face->farthestW = w;
      sum += w;
    }
    if (face->nearFlag == kLeftOut) continue;
    if (mesh->texCoords) {
      const float* t = mesh->texCoords + 2 * record[8];
      RenderScene_ComputeFacePlanes(face, corners[0], t[0], t[1], axis_a, axis_b, count, sum,
                                    texture ? texture->width : 0, texture ? texture->height : 0);
    } else {
      UntexturedPlanes(face, corners, count, sum);
    }
  }
  g_projVertCount += mesh->projectedVertexCount;
  return mesh->projectedVertexCount;
}

int32_t sw3d_SetupEdge(SceneEdge* edge, const ProjectedVertex* a, const ProjectedVertex* b) {
  const float ya = a->y, yb = b->y;
  if (ya < 0 && yb < 0) return -1;
  int32_t start, end;
  const ProjectedVertex *upper, *lower;
  if (yb < 0) {
    start = 0, end = CoverageStart(ya), lower = a, upper = b;
  } else {
    const int32_t ra = CoverageStart(ya), rb = CoverageStart(yb);
    if (ra == rb) return -1;
    if (ra < rb)
      start = ra, end = rb, upper = a, lower = b;
    else
      start = rb, end = ra, upper = b, lower = a;
  }
  if (end <= 0 || start >= g_flightVpHeight) return -1;
  if (end > g_flightVpHeight) end = g_flightVpHeight;
  const float r = 1.0f / (lower->y - upper->y);
  edge->xStep = (lower->x - upper->x) * r;
  edge->intensityStep = (lower->intensity - upper->intensity) * r;
  edge->clipVertex = nullptr;
  const float d = (float)start - upper->y;
  if (start == 0 && lower->y < d) {
    // The upper vertex lies farther above the view than the lower one lies
    // below its top: row 0 is reached from the nearer end.
    edge->at.x = lower->x - edge->xStep * lower->y;
    edge->at.intensity = lower->intensity - lower->y * edge->intensityStep;
  } else {
    edge->at.x = upper->x + edge->xStep * d;
    edge->at.intensity = upper->intensity + edge->intensityStep * d;
  }
  edge->startRow = start;
  edge->endRow = end;
  return start;
}

int32_t sw3d_SetupClippedEdge(SceneMesh* mesh, SceneEdge* edge, ProjectedVertex* a, ProjectedVertex* b) {
  const bool a_behind = a->w < 0, b_behind = b->w < 0;
  if (a_behind && b_behind) return -1;
  if (!a_behind && !b_behind) return sw3d_SetupEdge(edge, a, b);
  if (g_projVertCount >= g_projVertMax) return -1;  // no room for the crossing: the edge is left out
  const ProjectedVertex* p = a_behind ? a : b;
  const ProjectedVertex* q = a_behind ? b : a;
  const float scale = (float)g_projScaleInt, cx = CentreX(), cy = CentreY();
  // Q's camera x and y back from its screen position; the crossing
  // fraction from P to Q is (zP - 1) / (zP - zQ).
  const float qx = (q->x - cx) / q->w, qy = (q->y - cy) / q->w;
  const float t = p->w / (1 + p->w - scale / q->w);
  ProjectedVertex* x = &g_projVertList[g_projVertCount++];
  ++mesh->projectedVertexCount;
  *x = {cx + scale * (p->x + (qx - p->x) * t), cy + scale * (p->y + (qy - p->y) * t), scale,
        p->intensity + (q->intensity - p->intensity) * t, 0, 0};
  g_sw3dClipBottom = g_sw3dClipTop;
  g_sw3dClipTop = g_sw3dGeneratedClipVertex = x;
  return a_behind ? sw3d_SetupEdge(edge, x, b) : sw3d_SetupEdge(edge, a, x);
}

int32_t sw3d_RasterizeMeshFaces(SceneMesh* mesh) {
  mesh->firstSceneEdge = g_sceneEdgeCursor;
  int32_t built = 0;
  for (int32_t e = 0; e < mesh->edgeCount; ++e) g_sceneEdgeFlags[e] = SW3D_EDGE_NOT_BUILT;

  for (int32_t i = 0; i < mesh->visibleFaceCount; ++i) {
    VisibleFace* face = &g_visFaceList[mesh->firstVisibleFace + i];
    const int32_t near_flag = face->nearFlag;
    face->nearFlag = g_flightVpHeight;
    face->edgeCount = 0;
    if (near_flag == kLeftOut) {
      face->topRow = face->bottomRow = 0;
      continue;
    }
    const bool clipped = near_flag == -1;
    const int32_t* record = mesh->faces + 16 * face->faceNumber;
    const int32_t corners = Corners(record);
    g_sw3dClipTop = g_sw3dClipBottom = g_sw3dGeneratedClipVertex = nullptr;
    // Edges from the last to the first: edge k joins corner k and the next.
    for (int32_t k = corners - 1; k >= 0; --k) {
      g_sw3dGeneratedClipVertex = nullptr;
      const int32_t number = record[4 + k];
      const int32_t flag = g_sceneEdgeFlags[number];
      if (flag == SW3D_EDGE_REJECTED) continue;
      if (flag >= 0) {
        SceneEdge* edge = &g_sceneEdgeList[mesh->firstSceneEdge + flag];
        AddEdge(face, edge);
        if (clipped && edge->clipVertex) {
          g_sw3dClipBottom = g_sw3dClipTop;
          g_sw3dClipTop = edge->clipVertex;
        }
        continue;
      }
      const int32_t slot = mesh->firstSceneEdge + built;
      if (slot >= g_sceneEdgeMax) continue;  // the edge pool is full
      SceneEdge* edge = &g_sceneEdgeList[slot];
      ProjectedVertex* a = CornerVertex(mesh, record[k]);
      ProjectedVertex* b = CornerVertex(mesh, record[(k + 1) % corners]);
      const int32_t start = clipped ? sw3d_SetupClippedEdge(mesh, edge, a, b) : sw3d_SetupEdge(edge, a, b);
      if (start >= 0) {
        g_sceneEdgeFlags[number] = built++;
        if (clipped) edge->clipVertex = g_sw3dGeneratedClipVertex;
        AddEdge(face, edge);
      } else {
        // A crossing made for a rejected edge still closes this face; the
        // edge is set up again for the next face that uses it.
        g_sceneEdgeFlags[number] = clipped && g_sw3dGeneratedClipVertex ? SW3D_EDGE_NOT_BUILT : SW3D_EDGE_REJECTED;
      }
    }
    // Two crossings of the near plane: the face is closed along it. The
    // closing edge belongs to this face alone but takes a slot of its own.
    if (clipped && g_sw3dClipBottom && mesh->firstSceneEdge + built < g_sceneEdgeMax) {
      SceneEdge* edge = &g_sceneEdgeList[mesh->firstSceneEdge + built];
      if (sw3d_SetupClippedEdge(mesh, edge, g_sw3dClipTop, g_sw3dClipBottom) >= 0) {
        ++built;
        AddEdge(face, edge);
      }
    }
    if (face->edgeCount >= 1)
      sw3d_ScanConvertFace(face);
    else
      face->topRow = face->bottomRow = 0;
  }
  g_sceneEdgeCursor += built;
  mesh->sceneEdgeCount = built;
  return built;
}

void sw3d_ScanConvertFace(VisibleFace* face) {
  const int32_t count = face->edgeCount;
  SceneEdge** edges = face->edges;
  int32_t top_edge = 0, top = edges[0]->startRow, bottom = edges[0]->endRow;
  for (int32_t i = 1; i < count; ++i) {
    if (edges[i]->startRow < top) top = edges[i]->startRow, top_edge = i;
    if (edges[i]->endRow > bottom) bottom = edges[i]->endRow;
  }
  face->topRow = top;
  face->bottomRow = bottom;
  const int32_t rows = bottom - top;
  if (rows < g_sceneSpanPtrAvail) {
    g_sceneSpanPtrAvail -= rows;
    face->rowSpans = g_sceneSpanPtrList + g_sceneSpanPtrAvail;
    std::memset(face->rowSpans, 0, (size_t)rows * sizeof(SceneSpan*));
  } else {
    face->bottomRow = top;  // no row pointers left: the face is not drawn this picture
    return;
  }

  bool used[SW3D_FACE_EDGES] = {};
  // The first unused edge of the face's list that starts at the row.
  auto starting_at = [&](int32_t row) -> int32_t {
    for (int32_t i = 0; i < count; ++i)
      if (!used[i] && edges[i]->startRow == row) return i;
    return -1;
  };
  used[top_edge] = true;
  const int32_t second = starting_at(top);
  if (count < 2 || second < 0) {
    face->bottomRow = top;
    return;
  }
  used[second] = true;
  int32_t consumed = 2;
  // Each edge's x and intensity at its start row, given back when it ends
  // and at the end, for the faces that share it.
  Sw3dIntensityPoint saved[SW3D_FACE_EDGES];
  for (int32_t i = 0; i < count; ++i) saved[i] = edges[i]->at;
  auto restore = [&](SceneEdge* edge) {
    for (int32_t i = 0; i < count; ++i)
      if (edges[i] == edge) edge->at = saved[i];
  };

  SceneEdge *left = edges[top_edge], *right = edges[second];
  OrderPair(left, right);
  bool first_pair = true;
  int32_t y = top;
  for (;;) {
    const int32_t pair_end = left->endRow < right->endRow ? left->endRow : right->endRow;
    // The intensity gradient along the row: anew at every row, or once
    // for a pair too narrow to measure it at its first row.
    bool per_row;
    double gradient = 0;
    if (first_pair) {
      per_row = (double)right->at.x - (double)left->at.x > 1;
      if (!per_row) gradient = Gradient(left, right, pair_end - y);
    } else if (consumed < count) {
      per_row = true;
    } else {
      per_row = WidthAfter(left, right, pair_end - y) > 1;
      if (!per_row) gradient = Gradient(left, right, 0);
    }
    for (; y < pair_end; ++y) {
      if (per_row) gradient = Gradient(left, right, 0);
      face->intensityOrigin = &left->at;
      face->intensityGradient = (float)gradient;
      sw3d_InsertSpan(left->at.x, right->at.x, y, face);
      left->at.x += left->xStep;
      left->at.intensity += left->intensityStep;
      right->at.x += right->xStep;
      right->at.intensity += right->intensityStep;
    }
    first_pair = false;
    const bool left_ends = left->endRow == pair_end, right_ends = right->endRow == pair_end;
    if (left_ends != right_ends) {
      SceneEdge*& ended = left_ends ? left : right;
      restore(ended);
      const int32_t next = starting_at(pair_end);
      if (next < 0) {
        face->bottomRow = pair_end;
        break;
      }
      used[next] = true;
      ++consumed;
      ended = edges[next];
      continue;
    }
    restore(left);
    restore(right);
    const int32_t a = starting_at(pair_end);
    if (a >= 0) used[a] = true;
    const int32_t b = a >= 0 ? starting_at(pair_end) : -1;
    if (b < 0) {
      face->bottomRow = pair_end;
      break;
    }
    used[b] = true;
    consumed += 2;
    // The last two edges of the face ending on different rows cannot close
    // it: their rows are left out.
    if (consumed == count && edges[a]->endRow != edges[b]->endRow) {
      face->bottomRow = pair_end;
      break;
    }
    left = edges[a], right = edges[b];
    OrderPair(left, right);
  }
  for (int32_t i = 0; i < count; ++i) restore(edges[i]);
}
