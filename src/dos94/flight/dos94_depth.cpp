/*
 * Decides which of two raster ids is in front. Object pairs meet the cheap tests first: equal
 * tags, answers cached in inFront, then gaps between their boxes, whose coordinates are relative
 * to the eye at 0. Pairs the boxes can't settle go to an order of tag classes, then to a gate or
 * face plane test. A flat mesh line is compared with an object by its point alone.
 */
#include "dos94/flight/dos94_depth.h"

#include <cstring>

#include "dos94/flight/dos94_draw.h"
#include "dos94/flight/dos94_gate.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_rotate.h"
#include "game98/world/flightobj.h"

namespace {

// The flight camera's world position.
void Eye(int32_t out[3]) { std::memcpy(out, g_flightCamera.eye, sizeof g_flightCamera.eye); }

bool Cached(const Dos94RasterObject* o, uint16_t id) {
  for (uint8_t c : o->inFront)
    if (c == id) return true;
  return false;
}

// `winner` hides `loser` this frame: remembered in the winner's cache.
uint16_t Remember(Dos94RasterObject* winner, uint16_t winner_id, uint16_t loser) {
  // A 0 entry is free. Once the first four are taken, index 4 is overwritten each time, and a lost
  // answer is simply worked out again.
  uint32_t i = 0;
  while (i < 4 && winner->inFront[i] != 0) ++i;
  winner->inFront[i] = static_cast<uint8_t>(loser);
  return winner_id;
}

uint32_t Class(uint16_t tag) { return tag >> 8; }
bool IsGate(uint16_t tag, int16_t solid) { return Class(tag) == 0x40 && solid == 0; }

int32_t Dot(const int16_t a[3], const int32_t v[3]) {
  return (int32_t{a[0]} * v[0] + int32_t{a[1]} * v[1] + int32_t{a[2]} * v[2]) >> 15;
}

// Tests the other object's position and the eye against the plane of one face of a reference
// object R. Class 0x70 is preferred as R, then the larger model; a tie goes to q.
uint16_t FacePlane(uint8_t face_p, uint16_t p, uint16_t tag_p, int16_t solid_p, uint8_t face_q, uint16_t q,
                   uint16_t tag_q, int16_t solid_q) {
  Dos94DepthObject P = {}, Q = {};
  if (!Dos94Draw_DepthObject(tag_p & 0xFF, solid_p, &P) || !Dos94Draw_DepthObject(tag_q & 0xFF, solid_q, &Q) ||
      !P.hasModel || !Q.hasModel)
    return p;
  const bool r_is_p = Class(tag_p) == 0x70 || (Class(tag_q) != 0x70 && Q.modelSize < P.modelSize);
  const Dos94DepthObject& R = r_is_p ? P : Q;
  const Dos94DepthObject& O = r_is_p ? Q : P;
  const uint16_t r_id = r_is_p ? p : q, o_id = r_is_p ? q : p;
  const uint8_t face = r_is_p ? face_p : face_q;
  int32_t eye[3];
  Eye(eye);
  int32_t other[3], toward[3];
  for (int k = 0; k < 3; ++k) {
    other[k] = O.position[k] - R.position[k];
    toward[k] = eye[k] - R.position[k];
  }
  // Finds the smallest shift that brings the offset into range; one more bit is dropped below. An
  // offset of 100000 gives h = 2 (25000) and is stored as 12500.
  uint32_t h = 0;
  for (;;) {
    bool fits = true;
    for (int k = 0; k < 3; ++k) {
      const int32_t c = other[k] >> h;
      if (c < -16384 || c > 32767) fits = false;
    }
    if (fits || h >= 31) break;
    ++h;
  }
  int16_t o16[3], e16[3];
  for (int k = 0; k < 3; ++k) {
    o16[k] = static_cast<int16_t>(other[k] >> (h + 1));
    e16[k] = static_cast<int16_t>(toward[k] >> (h + 1));
  }
  int32_t ro[3], re[3];
  for (int k = 0; k < 3; ++k) {
    ro[k] = Dos94_math2_dot3Q15(R.orientation[k], o16);
    re[k] = Dos94_math2_dot3Q15(R.orientation[k], e16);
  }
  ro[1] = -ro[1], re[1] = -re[1];
  if (!R.hasShape || R.shape.faceCount == 0) return r_id;
  const uint32_t last = R.shape.faceCount - 1u;
  Dos94ShapeFace f = {};
  int16_t vertex[3];
  if (!Dos94Models_Face(&R.shape, face > last ? last : face, &f)) return r_id;
  const uint8_t* list = Dos94Assets_Data(f.list);
  if (!list || f.list.size < 1 || !Dos94Models_Vertex(&R.shape, list[0], vertex)) return r_id;
  // The vertex is scaled down along with the offsets. Types 13 and 16 count four times as large,
  // and the cap at 31 keeps the shift defined for a large h.
  const uint32_t shift = (R.modelType == 13 || R.modelType == 16) ? h : h + 2;
  for (int k = 0; k < 3; ++k) {
    const int32_t v = int32_t{vertex[k]} >> (shift > 31 ? 31 : shift);
    ro[k] -= v;
    re[k] -= v;
  }
  const int16_t d_other = static_cast<int16_t>(Dot(f.normal, ro));
  const int16_t d_eye = static_cast<int16_t>(Dot(f.normal, re));
  // Equal signs put the other object on the eye's side of the plane, so it hides R; a distance of
  // 0 counts as positive.
  return (d_other ^ d_eye) >= 0 ? o_id : r_id;
}

}  // namespace

uint16_t Dos94_DRAW_polydepthsort(uint8_t face_p, uint16_t p, uint16_t tag_p, int16_t solid_p, uint8_t face_q,
                                  uint16_t q, uint16_t tag_q, int16_t solid_q) {
  const uint32_t cp = Class(tag_p), cq = Class(tag_q);
  // The mask drops bit 0x40, so classes 0x38 and 0x78 both match. Testing p first makes q win when
  // both ids have such a class.
  if ((cp & 0xBF) == 0x38) return q;
  if (cp == 0x10 || cp == 0x20 || cp == 0x30) return q;
  if (cp == 0x40 && solid_p != 0) return q;
  if (tag_q > 0x38FF && (cq == 0x78 || (cq == 0x40 && solid_q != 0))) return p;
  if (tag_q <= 0x38FF && (cq == 0x10 || cq == 0x20 || cq == 0x30 || cq == 0x38)) return p;
  const bool gate_p = IsGate(tag_p, solid_p), gate_q = IsGate(tag_q, solid_q);
  if (gate_p || gate_q) {
    Dos94DepthObject P = {}, Q = {};
    int32_t eye[3] = {};
    Eye(eye);
    Dos94Draw_DepthObject(tag_p & 0xFF, solid_p, &P);
    Dos94Draw_DepthObject(tag_q & 0xFF, solid_q, &Q);
    if (gate_q && !gate_p) return Dos94_gate_PointsOnSameSide(tag_q & 0xFF, eye, P.position) ? p : q;
    if (gate_p && !gate_q) {
      if (Q.type == 0x70) return p;
      return Dos94_gate_PointsOnSameSide(tag_p & 0xFF, eye, Q.position) ? q : p;
    }
    const int32_t origin[3] = {0, 0, 0};
    return Dos94_gate_PointsOnSameSide(tag_p & 0xFF, eye, origin) ? q : p;
  }
  return FacePlane(face_p, p, tag_p, solid_p, face_q, q, tag_q, solid_q);
}

uint16_t Dos94Depth_FlatMesh(uint16_t l, uint16_t o) {
  const Dos94RasterRegions* r = Dos94Raster_Regions();
  const Dos94RasterObject* object = o < DOS94_RASTER_IDS ? r->objectTable[o] : nullptr;
  if (!object) return l;
  const Dos94RasterLine& line = r->lines[(l - 128) & 0x7F];
  if (line.z == -32768 || line.z == -32767) return o;
  if (line.drawTag == object->drawTag) return o < line.owner ? o : l;
  const int16_t* b = object->box;
  // On each axis, a box wholly above the point is nearer only if it starts below 0. With a box
  // from 200 and a point at 50, the line wins.
  if (b[0] >= line.x) return b[0] < 0 ? o : l;
  if (line.x >= b[3]) return b[3] < 0 ? l : o;
  if (b[1] >= line.y) return b[1] < 0 ? o : l;
  if (line.y >= b[4]) return b[4] < 0 ? l : o;
  if (b[2] >= line.z) return b[2] < 0 ? o : l;
  if (line.z >= b[5]) return b[5] < 0 ? l : o;
  return l;
}

uint16_t Dos94_xtrans2_getinfront(uint16_t a, uint16_t b, uint8_t sa, uint8_t sb) {
  if (a >= 129 && b >= 129) return a > b ? a : b;
  if (a >= 129) return Dos94Depth_FlatMesh(a, b);
  if (b >= 129) return Dos94Depth_FlatMesh(b, a);
  Dos94RasterRegions* r = Dos94Raster_Regions();
  Dos94RasterObject* A = a < DOS94_RASTER_IDS ? r->objectTable[a] : nullptr;
  Dos94RasterObject* B = b < DOS94_RASTER_IDS ? r->objectTable[b] : nullptr;
  if (!A) return b;
  if (!B) return a;
  if (A->drawTag == B->drawTag) return a < b ? a : b;
  if (Cached(B, a)) return b;
  if (Cached(A, b)) return a;
  const int16_t *pa = A->box, *pb = B->box;
  // Separated along an axis with the eye (0) on one box's side of the gap.
  for (int k = 0; k < 2; ++k) {
    // With A from 100 and B up to 40, B is nearer the eye; with A from -20 and B up to -60, A is.
    // With A from 30 and B up to -10, the eye is between them and this axis settles nothing.
    if (pa[k] >= pb[3 + k]) {
      if (pa[k] < 0) return Remember(A, a, b);
      if (pb[3 + k] >= 0) return Remember(B, b, a);
    }
    if (pb[k] >= pa[3 + k]) {
      if (pb[k] < 0) return Remember(B, b, a);
      if (pa[3 + k] >= 0) return Remember(A, a, b);
    }
  }
  // This answer is not remembered, because it depends on the faces picked by sa and sb, which can
  // differ between calls for the same pair.
  auto sort = [&] {
    return Dos94_DRAW_polydepthsort(A->modelFace[sa], a, A->drawTag, A->solidIndex, B->modelFace[sb], b, B->drawTag,
                                    B->solidIndex);
  };
  if (pa[2] >= pb[5]) {
    if (pa[2] < 0) return Remember(A, a, b);
    if (pb[5] >= 0) return Remember(B, b, a);
  }
  if (pb[2] < pa[5]) return sort();
  if (pb[2] < 0) return Remember(B, b, a);
  // B starts at or above 0 here, so the eye lies between the boxes and the faces have to decide.
  if (pa[5] < 0) return sort();
  return Remember(A, a, b);
}
