/*
 * Tests one collision path, from segment start to probe, against the polygons of DOS shapes. The
 * ship test and the mission-object test share a plan: take both ends relative to the target, halve
 * them until they fit 16-bit arithmetic, turn them into the model's axes, and hand them to the
 * polygon test with a matching shift for the vertices. The fraction that comes back is turned into
 * a world-space hit offset. The path is read from the g_collisionProbeWorld and
 * g_collisionSegmentStartWorld globals, so these must be set before either test is called.
 */
#include "game98/flight/combat/dos94_collide.h"

#include <cstring>

#include "game98/flight/combat/collide.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/flight/station/grimhold.h"
#include "game98/world/dos_engine.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"

// Filled by the mission-object test once it gets past the box test for small objects: point 1 is
// the probe and point 2 the start, both scaled and rotated but with y and z not yet swapped into
// the model's order.
int32_t g_collisionScratchPoint1X, g_collisionScratchPoint1Y, g_collisionScratchPoint1Z;
int32_t g_collisionScratchPoint2X, g_collisionScratchPoint2Y, g_collisionScratchPoint2Z;

namespace {

// World units. A mission object is tested only when both ends of the path are within this rough
// distance of it.
constexpr uint32_t kNear = 131072;
constexpr int32_t kLastRecord = 2147483647;

// Copying the bytes lets p sit at an odd address; the value is taken in the host's byte order.
int16_t Read16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The saturating Q15 dot product of two 16-bit vectors.
int16_t Dot(const int16_t a[3], const int16_t b[3]) {
  // Three products of up to 2^30 can pass 32 bits, hence the 64-bit sum. The shift rounds down, so
  // a Q15 "one" of 32767 times 1000 gives 999, and times -1000 gives -1000.
  const int64_t sum = (int64_t{a[0]} * b[0] + int64_t{a[1]} * b[1] + int64_t{a[2]} * b[2]) >> 15;
  return static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
}

int16_t Abs16(int32_t v) { return static_cast<int16_t>(v < 0 ? -v : v); }

bool Vertex(const uint8_t* view, uint32_t n, int32_t shift, int16_t out[3]) {
  if (!KS_DOS(vertex)(view, n, out)) return false;
  // The vertex must be brought to the scale of the path's points, otherwise the differences taken
  // from it mean nothing.
  for (int a = 0; a < 3; ++a) out[a] = static_cast<int16_t>(out[a] >> shift);
  return true;
}

// The two axes kept when the normal's dominant one is dropped.
void Plane(const int16_t n[3], int* u, int* v) {
  // Dropping the largest component keeps the projection in which the face has the most area. A
  // normal of (0, 30000, 10000) drops y and keeps x and z; when y and z tie for largest, z is
  // dropped.
  const int32_t nx = Abs16(n[0]), ny = Abs16(n[1]), nz = Abs16(n[2]);
  int drop;
  if (nz < ny) drop = ny < nx ? 0 : 1;
  else drop = nz < nx ? 0 : 2;
  *u = drop == 0 ? 1 : 0;
  *v = drop == 2 ? 1 : 2;
}

// 1 inside, 0 outside, -1 a vertex could not be read.
int Inside(const uint8_t* view, const Dos94CollideFace& face, int32_t shift, const int16_t point[3]) {
  int u, v;
  Plane(face.normal, &u, &v);
  const uint32_t n = face.count;
  int first = 0;
  int16_t from[3];
  if (face.listBytes < 2 || !Vertex(view, face.list[1], shift, from)) return -1;
  // Walks the edges and compares on which side of each the point lies, which is valid only for
  // convex faces. The loop takes count + 1 edges: for a count of 4 the far ends are at list bytes
  // 3, 5, 7, 9 and 11, and a list that ends sooner gives -1.
  for (uint32_t e = 0; e <= n; ++e) {
    const size_t at = 2 * (e + 1) + 1;
    int16_t to[3];
    if (at >= face.listBytes || !Vertex(view, face.list[at], shift, to)) return -1;
    // In 64 bits: each factor spans 17 bits, and a 32-bit product of two
    // overflows for a face (or a crossing point) wider than half the range.
    const int64_t cross = int64_t{to[u] - from[u]} * (point[v] - from[v]) - int64_t{to[v] - from[v]} * (point[u] - from[u]);
    // Zero counts as positive, so a point exactly on an edge passes or fails depending on the
    // winding of the face.
    const int sign = cross < 0 ? -1 : 1;
    if (e == 0) first = sign;
    else if (sign != first) return 0;
    std::memcpy(from, to, sizeof from);
  }
  return 1;
}

// The level-of-detail record a component is tested with; null for none.
const uint8_t* Record(uint16_t type, int32_t component) {
  uint32_t count = 0;
  const uint8_t* records = KS_DOS(component)(type, component, &count);
  if (!records || count == 0) return nullptr;
  // Takes the first record with fewer faces than the limit, so counts of 40, 20 and 12 select the
  // third. If none is small enough, the last usable record serves.
  const uint32_t limit = type == 14 && component == 2 ? 35 : 16;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = records + static_cast<size_t>(i) * DOS94_COLLIDE_RECORD_BYTES;
    int32_t distance;
    std::memcpy(&distance, r, sizeof distance);
    if (i + 1 == count || distance == kLastRecord || r[DOS94_COLLIDE_VIEW_OFFSET + DOS94_COLLIDE_VIEW_FACES] < limit)
      return r + DOS94_COLLIDE_VIEW_OFFSET;
  }
  return nullptr;
}

// Halvings until every component of both points fits 14 bits (at least 1).
// The components are differences of world positions, taken in 64 bits; the
// magnitudes shifted right by 14 are kept whole, not cut to 16 bits as the
// DOS engine's were, so that a difference of 2^30 or more still halves to
// 14 bits instead of wrapping.
int32_t Scale(const int64_t p[3], const int64_t s[3]) {
  // Only the highest set bit matters, so the six magnitudes can be merged with OR. A largest
  // difference of 100000 leaves 6 after the shift, which takes 3 halvings, and 100000 >> 3 is
  // 12500. Fourteen bits per axis keep the length of the rotated vector below 32768.
  uint64_t bits = 0;
  for (int a = 0; a < 3; ++a) {
    bits |= static_cast<uint64_t>(p[a] < 0 ? -p[a] : p[a]) >> 14;
    bits |= static_cast<uint64_t>(s[a] < 0 ? -s[a] : s[a]) >> 14;
  }
  int32_t h = 0;
  while (bits) bits >>= 1, ++h;
  // The minimum of 1 matters to the ship test, which passes shift - 1: with 0 halvings, types 13
  // and 16 would pass -1 and be refused as a miss.
  return h < 1 ? 1 : h;
}

// True only when both ends lie beyond the same side of the box. False does not prove that the path
// enters the box; the faces decide that.
bool Outside(const int16_t a[3], const int16_t b[3], const int16_t low[3], const int16_t high[3]) {
  for (int i = 0; i < 3; ++i) {
    if (a[i] < low[i] && b[i] < low[i]) return true;
    if (a[i] > high[i] && b[i] > high[i]) return true;
  }
  return false;
}

void Box(const uint8_t* view, int32_t shift, int16_t low[3], int16_t high[3]) {
  for (int i = 0; i < 3; ++i) {
    low[i] = static_cast<int16_t>(Read16(view + DOS94_COLLIDE_VIEW_BOX + 2 * i) >> shift);
    high[i] = static_cast<int16_t>(Read16(view + DOS94_COLLIDE_VIEW_BOX + 6 + 2 * i) >> shift);
  }
}

}  // namespace

int16_t Dos94_COLLIDE_checkhitpolygons(const uint8_t* view, const int16_t a[3], const int16_t b[3], int32_t shift) {
  // Both points must already be scaled to suit this shift. A very distant path can need a shift
  // above 15, and it then counts as a miss.
  if (!view || shift < 0 || shift > 15) return 0;
  int16_t low[3], high[3];
  Box(view, shift, low, high);
  if (Outside(a, b, low, high)) return 0;
  const uint32_t faces = view[DOS94_COLLIDE_VIEW_FACES];
  // Faces are tried in model order and the first one hit ends the search, even if the path crosses
  // another face nearer to its start.
  for (uint32_t n = 0; n < faces; ++n) {
    Dos94CollideFace face = {};
    // A face that cannot be read ends the whole test as a miss, while a face with a null list is
    // merely passed over.
    if (!KS_DOS(face)(view, n, &face)) return 0;
    if (!face.list) continue;
    int16_t q[3];
    if (face.listBytes < 2 || !Vertex(view, face.list[1], shift, q)) return 0;
    if (face.count <= 2) continue;
    const int16_t da[3] = {static_cast<int16_t>(a[0] - q[0]), static_cast<int16_t>(a[1] - q[1]),
                           static_cast<int16_t>(a[2] - q[2])};
    const int16_t db[3] = {static_cast<int16_t>(b[0] - q[0]), static_cast<int16_t>(b[1] - q[1]),
                           static_cast<int16_t>(b[2] - q[2])};
    // Signed distances of the two ends from the face's plane, measured from its first vertex;
    // opposite signs mean that the path crosses the plane.
    const int32_t d = Dot(face.normal, da), e = Dot(face.normal, db);
    int16_t k;
    int16_t point[3];
    // An end within the band is used as the crossing point itself. End a is checked first, so it
    // wins when both ends lie in the band.
    if (d >= -static_cast<int32_t>(DOS94_COLLIDE_PLANE_BAND) && d <= static_cast<int32_t>(DOS94_COLLIDE_PLANE_BAND)) {
      k = 0;
      std::memcpy(point, a, sizeof point);
    } else if (e >= -static_cast<int32_t>(DOS94_COLLIDE_PLANE_BAND) && e <= static_cast<int32_t>(DOS94_COLLIDE_PLANE_BAND)) {
      k = 32767;
      std::memcpy(point, b, sizeof point);
    } else if ((d < 0) == (e < 0)) {
      continue;
    } else {
      const int16_t* front = d > 0 ? a : b;
      const int16_t* back = d > 0 ? b : a;
      const int32_t f = d > 0 ? d : e, g = d > 0 ? e : d;
      // The fraction runs from the end on the positive side of the normal. Distances of 300 and
      // -100 give 300 * 65536 / 400 = 49152, halved to 24576, which is three quarters in Q15. The
      // signs differ here, so the divisor cannot be 0 and the quotient stays below 65536.
      k = static_cast<int16_t>(static_cast<uint16_t>((int64_t{f} * 65536) / (f - g)) >> 1);
      for (int i = 0; i < 3; ++i) point[i] = static_cast<int16_t>(front[i] + (((back[i] - front[i]) * int32_t{k}) >> 15));
    }
    const int inside = Inside(view, face, shift, point);
    // An unreadable vertex (-1) is treated like a point outside: only this face is given up.
    if (inside != 1) continue;
    if (n == 11 && g_surfaceSpecialTargetCollisionMode) g_surfaceSpecialTargetHit = 1;
    // Zero means a miss, so a hit with k = 0 must come back as 1.
    return static_cast<int16_t>(k | 1);
  }
  return 0;
}

void Dos94_collide_hitoffsets(int16_t k) {
  // The path cut to 16 bits, from a difference taken in 64 (in 32 it can
  // overflow).
  const int16_t d[3] = {static_cast<int16_t>(int64_t{g_collisionProbeWorldX} - g_collisionSegmentStartWorldX),
                        static_cast<int16_t>(int64_t{g_collisionProbeWorldY} - g_collisionSegmentStartWorldY),
                        static_cast<int16_t>(int64_t{g_collisionProbeWorldZ} - g_collisionSegmentStartWorldZ)};
  // A fraction does not depend on scale, so it applies directly to the unscaled world path: k =
  // 16385 on a path of 1000 gives 500.
  g_collisionHitOffsetX = static_cast<int16_t>((int32_t{k} * d[0]) >> 15);
  g_collisionHitOffsetY = static_cast<int16_t>((int32_t{k} * d[1]) >> 15);
  g_collisionHitOffsetZ = static_cast<int16_t>((int32_t{k} * d[2]) >> 15);
}

int16_t Dos94_starship_checkstarshiphit(uint16_t mover, uint16_t ship) {
  (void)mover;
  if (ship >= FLIGHTOBJ_CRAFT) return 0;
  KsFlightObject& s = g_objectTable[ship];
  // The points relative to the ship in 64 bits (in 32 they can wrap).
  int64_t p[3] = {int64_t{g_collisionProbeWorldX} - s.x, int64_t{g_collisionProbeWorldY} - s.y,
                  int64_t{g_collisionProbeWorldZ} - s.z};
  int64_t st[3] = {int64_t{g_collisionSegmentStartWorldX} - s.x, int64_t{g_collisionSegmentStartWorldY} - s.y,
                   int64_t{g_collisionSegmentStartWorldZ} - s.z};
  const int32_t h = Scale(p, st);
  for (int a = 0; a < 3; ++a) p[a] >>= h, st[a] >>= h;
  // With the shift - 1 passed below, one model unit equals 2 world units for types 13 and 16 and
  // half a world unit for the other types.
  const int32_t shift = s.type == 13 || s.type == 16 ? h : h + 2;
  // Must come before the rows are copied below, or the path would be turned by an outdated
  // orientation.
  if (s.orientStale) {
    fview_calcrotatemove(s.pitch, s.heading, &s);
    fview_calcrotateorient(s.roll, 0, &s);
  }
  const int16_t r0[3] = {s.forwardX, s.forwardY, s.forwardZ};
  const int16_t r1[3] = {s.axis2X, s.axis2Y, s.axis2Z};
  const int16_t r2[3] = {s.axis3X, s.axis3Y, s.axis3Z};
  int16_t probe[3], start[3];
  for (int end = 0; end < 2; ++end) {
    const int64_t* src = end == 0 ? p : st;
    int16_t* out = end == 0 ? probe : start;
    const int16_t d[3] = {static_cast<int16_t>(src[0]), static_cast<int16_t>(src[1]), static_cast<int16_t>(src[2])};
    out[0] = Dot(r1, d);
    // The model's y axis points against the ship's forward direction, hence the minus sign.
    out[1] = static_cast<int16_t>(-Dot(r0, d));
    out[2] = Dot(r2, d);
  }
  const int index = flightobj_craftindex(&s);
  const int32_t components = KS_DOS(component_count)(s.type);
  if (index < 0 || components <= 0) return 0;
  const KsCraftState& craft = g_craftTable[index];
  // Goes from the last component down and stops at the first hit, so the higher number wins where
  // components overlap.
  for (int32_t c = components - 1; c >= 0; --c) {
    // The path passes through a component whose health is 0. Components numbered beyond the health
    // array have no health entry and are tested regardless.
    if (c < int32_t{FLIGHTOBJ_COMPONENTS} && craft.componentHealth[c] == 0) continue;
    const uint8_t* view = Record(s.type, c);
    if (!view) continue;
    const int16_t k = Dos94_COLLIDE_checkhitpolygons(view, probe, start, shift - 1);
    if (!k) continue;
    Dos94_collide_hitoffsets(k);
    return static_cast<int16_t>(c + 1);
  }
  return 0;
}

int16_t Dos94_static_laserstaticcollide(uint16_t mover, uint16_t k) {
  if (mover >= FLIGHTOBJ_SLOTS || k >= FLIGHTOBJ_MISSION_OBJECTS) return 0;
  const KsFlightObject& m = g_objectTable[mover];
  const KsMissionObject& o = g_missionObjects[k];
  // A projectile cannot hit the mission object that fired it.
  if (m.owner == COLLIDE_MISSION_OBJECT + k) return 0;
  const uint8_t genus = o.missionGenus;
  if (genus == 10 || genus == 14) return 0;
  if ((genus == 7 || genus == 8) && m.iff == 1) return 0;
  create_getworldposition(static_cast<uint16_t>(COLLIDE_MISSION_OBJECT + k), 0);
  const int32_t w[3] = {g_resolvedWorldX, g_resolvedWorldY, g_resolvedWorldZ};
  // The points relative to the object in 64 bits: in 32 the difference of
  // far-apart positions wraps and a path across the world looks near.
  int64_t p[3] = {int64_t{g_collisionProbeWorldX} - w[0], int64_t{g_collisionProbeWorldY} - w[1],
                  int64_t{g_collisionProbeWorldZ} - w[2]};
  int64_t s[3] = {int64_t{g_collisionSegmentStartWorldX} - w[0], int64_t{g_collisionSegmentStartWorldY} - w[1],
                  int64_t{g_collisionSegmentStartWorldZ} - w[2]};
  if (collide_roughdistance3d64(p[0], p[1], p[2]) > kNear || collide_roughdistance3d64(s[0], s[1], s[2]) > kNear)
    return 0;
  const uint16_t type = o.missionType;
  const uint16_t size = type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].size : 0;
  // Small objects get a box test instead of polygons. The object does not move, so the sweep
  // starts and ends at its position. The box argument is about three eighths of the size: 100
  // gives 25 + 12 = 37. A type outside the table has size 0 and also ends here.
  if (size <= COLLIDE_LARGE_SIZE) {
    g_collisionSweepStartX = g_collisionSweepEndX = w[0];
    g_collisionSweepStartY = g_collisionSweepEndY = w[1];
    g_collisionSweepStartZ = g_collisionSweepEndZ = w[2];
    return collide_checkboxcollision(size / 4 + size / 8);
  }
  const int32_t h = Scale(p, s);
  const int32_t shift = h + 2;
  for (int a = 0; a < 3; ++a) p[a] >>= h, s[a] >>= h;
  // Each orientation byte becomes the high byte of a 16-bit angle, so 64 turns into 16384. With no
  // object passed, the rows are read from the g_fview globals afterwards, so both calls must come
  // first.
  fview_calcrotatemove(static_cast<uint16_t>(o.missionOrient[1] << 8), static_cast<uint16_t>(o.missionOrient[0] << 8),
                       nullptr);
  fview_calcrotateorient(static_cast<uint16_t>(o.missionOrient[2] << 8), 0, nullptr);
  const int16_t side[3] = {static_cast<int16_t>(g_fviewSideX_Q15), static_cast<int16_t>(g_fviewSideY_Q15),
                           static_cast<int16_t>(g_fviewSideZ_Q15)};
  const int16_t up[3] = {static_cast<int16_t>(g_fviewUpX_Q15), static_cast<int16_t>(g_fviewUpY_Q15),
                         static_cast<int16_t>(g_fviewUpZ_Q15)};
  const int16_t forward[3] = {static_cast<int16_t>(g_fviewForwardX_Q15), static_cast<int16_t>(g_fviewForwardY_Q15),
                              static_cast<int16_t>(g_fviewForwardZ_Q15)};
  int16_t local[2][3];
  for (int end = 0; end < 2; ++end) {
    const int64_t* src = end == 0 ? p : s;
    const int16_t d[3] = {static_cast<int16_t>(src[0]), static_cast<int16_t>(src[1]), static_cast<int16_t>(src[2])};
    local[end][0] = Dot(side, d);
    local[end][1] = Dot(up, d);
    local[end][2] = static_cast<int16_t>(-Dot(forward, d));
  }
  g_collisionScratchPoint1X = local[0][0], g_collisionScratchPoint1Y = local[0][1], g_collisionScratchPoint1Z = local[0][2];
  g_collisionScratchPoint2X = local[1][0], g_collisionScratchPoint2Y = local[1][1], g_collisionScratchPoint2Z = local[1][2];
  uint32_t count = 0;
  // Always uses the first record of component 0, with no search for one with fewer faces as in the
  // ship test.
  const uint8_t* records = KS_DOS(component)(type, 0, &count);
  if (!records || count == 0) return 0;
  const uint8_t* view = records + DOS94_COLLIDE_VIEW_OFFSET;
  // The points in the model's own axes: local y is the model's z and local
  // z its y, for the box and for the faces alike.
  const int16_t probe[3] = {local[0][0], local[0][2], local[0][1]};
  const int16_t start[3] = {local[1][0], local[1][2], local[1][1]};
  int16_t low[3], high[3];
  Box(view, shift, low, high);
  if (Outside(probe, start, low, high)) return 0;
  const int16_t hit = Dos94_COLLIDE_checkhitpolygons(view, probe, start, shift);
  if (!hit) return 0;
  Dos94_collide_hitoffsets(hit);
  return 1;
}
