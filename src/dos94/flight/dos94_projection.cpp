/*
 * Projects a mesh's eye-space vertices to the screen, cuts edges where they cross z = 0, and
 * decides for each face whether it can be seen in the viewport. Dos94Projection_BeginMesh must
 * come first: it copies the shape and eye points and clears the caches in the workspace.
 * Dos94_TRANSFM2_getfacescreenxy then walks a face's edges, reusing points and edges that
 * neighbouring faces have already computed. For 1993 data the edges it leaves behind also give the
 * direction in which the face turns. An error stays set in the workspace until the next mesh
 * begins.
 */
#include "dos94/flight/dos94_projection.h"

#include <cstring>
#include <initializer_list>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_trace.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"

namespace {

bool Is1993(void) { return Dos94Assets_Version() == 2; }

// Adds with wraparound through unsigned arithmetic, since signed overflow is undefined in C++.
int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// Returns 0 so that callers can fail in one statement; w->error tells a failure apart from a face
// that is merely out of view.
int Fail(Dos94MeshWorkspace* w) {
  w->error = 1;
  return 0;
}

const uint8_t* List(const Dos94ShapeFace* face, uint64_t* size) {
  const uint8_t* list = face ? Dos94Assets_Data(face->list) : nullptr;
  *size = list ? face->list.size : 0;
  return list;
}

// Sorts an edge by its bounding box. The vertical test comes first, so an edge above or below the
// viewport, or a flat one, is BAND wherever it lies in x. An edge from x = -5 to 10 still reaches
// the viewport and is INSIDE, while one ending at x = 0 is LEFT.
uint8_t Classify(const Dos94FaceEdge& e) {
  const int32_t top = e.first->y < e.second->y ? e.first->y : e.second->y;
  const int32_t bottom = e.first->y < e.second->y ? e.second->y : e.first->y;
  const int32_t left = e.first->x < e.second->x ? e.first->x : e.second->x;
  const int32_t right = e.first->x < e.second->x ? e.second->x : e.first->x;
  if (bottom < 0 || top == bottom || top >= g_flightVpHeight) return DOS94_EDGE_BAND;
  if (right <= 0) return DOS94_EDGE_LEFT;
  if (left < g_flightVpWidth) return DOS94_EDGE_INSIDE;
  return DOS94_EDGE_RIGHT;
}

// Counts an edge's class into the face; true when every edge so far lies on
// one side of the viewport.
bool Count(Dos94MeshWorkspace* w, uint8_t edge_class) {
  switch (edge_class) {
    case DOS94_EDGE_INSIDE: ++w->inside; break;
    case DOS94_EDGE_RIGHT: ++w->skipped, ++w->band; break;
    case DOS94_EDGE_BAND: ++w->band; break;
    case DOS94_EDGE_LEFT: ++w->left; break;
    default: break;
  }
  // Both counters start at minus the number of edges, modulo 256, and reach 0 only when all edges
  // have been counted there. With 4 edges they start at 252, and four counts bring them to 0.
  // Right edges count as band too, so a mix of the two also rejects the face.
  return w->band == 0 || w->left == 0;
}

uint32_t Magnitude(int64_t v) { return static_cast<uint32_t>(v < 0 ? -v : v); }

int32_t Saturated(int64_t v, int64_t limit, int32_t scaled) {
  if (v < -limit || v > limit - 1) return v >= 0 ? 0x7FFFF000 : static_cast<int32_t>(0x80001000u);
  return scaled;
}

int Orientation(Dos94MeshWorkspace* w, const Dos94ShapeFace* face) {
  // 1994 data gets 4 without a test. For 1993 the result 0 becomes 16, because 0 from the face
  // routine means that the face is not drawn.
  if (!Is1993()) return 4;
  const int r = Dos93_TRANSFM2_checkfaceorientation(w, face);
  return r == 0 ? 16 : r;
}

}  // namespace

// Prepares the workspace for one mesh; `eye` must hold vertexCount points. Cleared vertex pointers
// mean "not projected yet". With `whole` set, faces that fail the edge test get a second check on
// their vertices.
int Dos94Projection_BeginMesh(Dos94MeshWorkspace* w, const Dos94Shape* shape, const Dos94EyePoint* eye, int whole) {
  if (!w || !shape || !eye || shape->vertexCount > DOS94_MESH_VERTICES) return 0;
  w->shape = *shape;
  w->usedPoints = 0;
  w->lineStart = nullptr;
  w->error = 0;
  w->wholeFaceTest = whole ? 1 : 0;
  std::memset(w->vertexPoints, 0, sizeof(w->vertexPoints[0]) * shape->vertexCount);
  std::memset(w->edges, 0, sizeof(w->edges[0]) * shape->edgeOrSegments);
  std::memcpy(w->eye, eye, sizeof(eye[0]) * shape->vertexCount);
  return 1;
}

// Finds where the edge from q to p crosses z = 0. It needs p.z < 0 <= q.z, which keeps the divisor
// positive and t below 1.0 in 16.16. With q.z = 300 and p.z = -100, t is 49152, or 0.75, so the
// point lies three quarters of the way to p.
uint64_t Dos94_TRANSFM2_facezintersect(const Dos94EyePoint* p, const Dos94EyePoint* q, int32_t shade_p,
                                       int32_t shade_q, int32_t* out_shade) {
  const uint64_t t =
      (static_cast<uint64_t>(static_cast<uint32_t>(q->z)) << 16) / static_cast<uint64_t>(int64_t{q->z} - p->z);
  // t is halved to Q15 so that it fits a signed 16-bit factor. Continuing with t = 0.75, shades
  // 100 at p and 20 at q give 20 + 60 = 80.
  const int16_t shade = static_cast<int16_t>(
      shade_q + ((int32_t{static_cast<int16_t>(shade_p - shade_q)} * static_cast<int16_t>(t >> 1)) >> 15));
  if (out_shade) *out_shade = shade;
  const int64_t x = int64_t{q->x} + ((int64_t{p->x} - q->x) * static_cast<int64_t>(t) >> 16);
  const int64_t y = int64_t{q->y} + ((int64_t{p->y} - q->y) * static_cast<int64_t>(t) >> 16);
  const int32_t sx = Saturated(x, int64_t{1} << 24, static_cast<int32_t>(static_cast<uint32_t>(x) << 8));
  // Scales y by 59578 / 65536, about 0.909, relative to x.
  const int64_t big_y = y * 59578;
  const int32_t sy = Saturated(big_y, int64_t{1} << 40, static_cast<int32_t>(big_y >> 8));
  return Dos94_PackPoint(Add32(sx, g_flightVpCenterX), Add32(Add32(sy, g_flightVpCenterY), g_projOffsetY));
}

// Gives the screen point for end a of edge a-b. The result is null without an error when both ends
// are behind the eye, and null with w->error set on a bad index, a full pool or failed lighting.
Dos94ProjectedPoint* Dos94Projection_Point(Dos94MeshWorkspace* w, Dos94LightBuffer* light, uint32_t a, uint32_t b,
                                           const Dos94ShapeFace* face) {
  const uint32_t n = w->shape.vertexCount;
  if (a >= n || b >= n) {
    Fail(w);
    return nullptr;
  }
  if (w->vertexPoints[a]) return w->vertexPoints[a];
  if (w->usedPoints >= DOS94_MESH_POINTS) {
    Fail(w);
    return nullptr;
  }
  Dos94ProjectedPoint* point = &w->pool[w->usedPoints++];
  *point = {};
  const Dos94EyePoint &pa = w->eye[a], &pb = w->eye[b];
  if (pa.z >= 0) {
    point->x = Dos94_TRANSFM2_getscreenx(pa.x, pa.z);
    point->y = Dos94_TRANSFM2_getscreeny(pa.y, pa.z);
    // Only true vertices are cached. A cut point depends on the other end of its edge, so each
    // edge gets its own.
    w->vertexPoints[a] = point;
    return point;
  }
  if (pb.z < 0) return nullptr;
  uint64_t packed;
  if (Is1993()) {
    packed = Dos94_TRANSFM2_calczintersect(&pa, &pb);
  } else if (face && face->flag6) {
    const int keep = face->vertexCount == 2 ? face->flag7 : 0;
    // The shade at the cut is interpolated, so both ends must be lit first, including the one
    // behind the eye.
    if (!light || !Dos94_DRAWPOL_vertexlight(light, w, a, keep, 0) || !Dos94_DRAWPOL_vertexlight(light, w, b, keep, 0)) {
      Fail(w);
      return nullptr;
    }
    packed = Dos94_TRANSFM2_facezintersect(&pa, &pb, light->vertexLights[a], light->vertexLights[b], &point->shade);
  } else {
    packed = Dos94_TRANSFM2_facezintersect(&pa, &pb, 0, 0, &point->shade);
  }
  point->x = Dos94_PointX(packed);
  point->y = Dos94_PointY(packed);
  return point;
}

// Returns 0 when the face is not drawn, otherwise its orientation code. The list holds vertex and
// edge numbers in turn from byte 1 and repeats the first vertex at the end, so a triangle reads
// bytes 1 to 7. Call it once per face and mesh, because a second pass would reverse the edges
// again.
int Dos94_TRANSFM2_getfacescreenxy(Dos94MeshWorkspace* w, Dos94LightBuffer* light, const Dos94ShapeFace* face) {
  uint64_t size = 0;
  const uint8_t* list = List(face, &size);
  const uint32_t n = face ? face->vertexCount : 0;
  if (!list || n == 0 || size < 2ull * n + 2) return Fail(w);
  const uint32_t vertices = w->shape.vertexCount;
  w->inside = w->skipped = 0;
  w->band = w->left = static_cast<uint8_t>(0u - n);
  bool rejected = false;
  for (uint32_t i = 0; i < n && !rejected; ++i) {
    const uint32_t v = list[1 + 2 * i], e = list[2 + 2 * i], next = list[3 + 2 * i];
    if (e >= w->shape.edgeOrSegments) return Fail(w);
    Dos94FaceEdge& edge = w->edges[e];
    if (edge.edgeClass == DOS94_EDGE_BEHIND) ++w->skipped;
    if (edge.edgeClass != DOS94_EDGE_UNCLASSIFIED) {
      // Met before by the face on its other side: seen the other way round.
      edge.xDirection = static_cast<int8_t>(-edge.xDirection);
      edge.yDirection = static_cast<int8_t>(-edge.yDirection);
      Dos94ProjectedPoint* first = edge.first;
      edge.first = edge.second;
      edge.second = first;
      rejected = Count(w, edge.edgeClass);
      continue;
    }
    if (v >= vertices || next >= vertices) return Fail(w);
    if (w->eye[v].z < 0 && w->eye[next].z < 0) {
      edge.edgeClass = DOS94_EDGE_BEHIND;
      continue;
    }
    Dos94ProjectedPoint* a = Dos94Projection_Point(w, light, v, next, face);
    Dos94ProjectedPoint* b = a ? Dos94Projection_Point(w, light, next, v, face) : nullptr;
    // At least one end is in front here, so a null point means that w->error is set and the face
    // returns 0 below.
    if (!a || !b) {
      rejected = true;
      break;
    }
    edge.first = a, edge.second = b;
    edge.dx = static_cast<int32_t>(Magnitude(int64_t{b->x} - a->x));
    edge.dy = static_cast<int32_t>(Magnitude(int64_t{b->y} - a->y));
    edge.xDirection = b->x > a->x ? 1 : -1;
    edge.yDirection = b->y > a->y ? 1 : -1;
    edge.edgeClass = Classify(edge);
    rejected = Count(w, edge.edgeClass);
  }
  if (!rejected && (w->inside || w->skipped)) return Orientation(w, face);
  if (w->error || !w->wholeFaceTest) return 0;
  // A face that failed the edge test is still kept if one of its vertices has no projected point,
  // as a vertex behind the eye does.
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = list[1 + 2 * i];
    if (v >= vertices) return Fail(w);
    if (!w->vertexPoints[v]) return Orientation(w, face);
  }
  return 0;
}

// Returns the projected end of line a-b and leaves its start in w->lineStart. Null means that the
// line is entirely behind the eye or that an error is set.
Dos94ProjectedPoint* Dos94_TRANSFM2_calclinepts(Dos94MeshWorkspace* w, Dos94LightBuffer* light, uint32_t a, uint32_t b,
                                                const Dos94ShapeFace* face) {
  Dos94ProjectedPoint* start = Dos94Projection_Point(w, light, a, b, face);
  w->lineStart = start;
  if (!start) return nullptr;
  if (a >= w->shape.vertexCount || b >= w->shape.vertexCount) {
    Fail(w);
    return nullptr;
  }
  return Dos94Projection_Point(w, light, b, a, face);
}

// Compares two consecutive edges to see which way the face turns: 5 for one direction, 0 for the
// other, 4 when it cannot tell. It relies on the ends and directions that
// Dos94_TRANSFM2_getfacescreenxy stored for this face.
int Dos93_TRANSFM2_checkfaceorientation(Dos94MeshWorkspace* w, const Dos94ShapeFace* face) {
  uint64_t size = 0;
  const uint8_t* list = List(face, &size);
  const uint32_t n = face ? face->vertexCount : 0;
  if (!list || n == 0 || size < 2ull * n + 4) return 4;
  Dos94FaceEdge* c = nullptr;
  Dos94FaceEdge* d = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t ce = list[2 + 2 * i], de = list[2 + 2 * ((i + 1) % n)];
    if (ce >= w->shape.edgeOrSegments || de >= w->shape.edgeOrSegments) {
      w->error = 1;
      return 4;
    }
    Dos94FaceEdge &ec = w->edges[ce], &ed = w->edges[de];
    // The edges must share the same point object, not just equal coordinates. Cut points are
    // created per edge, so a corner lost behind the eye never matches.
    if (ec.second && ec.second == ed.first && ec.edgeClass != DOS94_EDGE_BEHIND && ed.edgeClass != DOS94_EDGE_BEHIND) {
      c = &ec, d = &ed;
      break;
    }
  }
  if (!c) return 4;
  // Edges of at most one pixel each way are too short to give a reliable direction.
  if ((c->dx <= 1 && c->dy <= 1) || (d->dx <= 1 && d->dy <= 1)) return 4;
  // A sum of 2 or -2 means that exactly one of the two axis directions changes, so the signs alone
  // settle the turn. With c going (1, 1) and d going (1, -1) the sum is -2 and the result 5. Other
  // sums mean the same or opposite directions and need the slopes.
  const int s = d->yDirection + d->xDirection - c->xDirection - c->yDirection;
  if (s == -2) return c->yDirection == -1 || d->xDirection == 1 ? 5 : 0;
  if (s == 2) return c->yDirection == 1 || d->xDirection == -1 ? 5 : 0;
  for (Dos94FaceEdge* e : {c, d}) {
    // An edge counts as steep when it is at least about twice as tall as it is wide. At the limit,
    // such as 10 by 20, the slope is set to 2 without a division.
    e->yMajor = e->dx <= (e->dy >> 1) ? 1 : 0;
    if (e->dx == (e->dy >> 1)) e->slope = 2, e->slopeFraction = 0, e->slopeKnown = 1;
  }
  if (c->yMajor != d->yMajor) {
    if (!c->yMajor) return d->yDirection != c->xDirection ? 5 : 0;
    return d->xDirection == c->yDirection ? 5 : 0;
  }
  auto slope = [](Dos94FaceEdge* e) -> int64_t {
    if (!e->slopeKnown) {
      const uint32_t major = static_cast<uint32_t>(e->yMajor ? e->dy : e->dx);
      const uint32_t minor = static_cast<uint32_t>(e->yMajor ? e->dx : e->dy);
      // The edge tracers' own slope routine.
      const uint32_t q = Dos94Trace_ProjectionSlope(major, minor);
      e->slope = static_cast<int32_t>(q >> 16);
      e->slopeFraction = static_cast<uint16_t>(q);
      e->slopeKnown = 1;
    }
    const int64_t v = (int64_t{e->slope} << 16) | e->slopeFraction;
    return e->xDirection == e->yDirection ? v : -v;
  };
  // Only the whole part of the difference counts, and the shift rounds down: 0.5 becomes 0 and
  // gives 4, while -0.5 becomes -1 and counts as negative.
  const int64_t diff = (slope(c) - slope(d)) >> 16;
  if (diff == 0) return 4;
  const bool negative = diff < 0;
  const bool wanted = c->yMajor ? d->xDirection != c->xDirection : d->yDirection + c->yDirection != 0;
  return negative == wanted ? 5 : 0;
}
