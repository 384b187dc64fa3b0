/*
 * Turns one shape and its eye position into edge events for the rasteriser. The entry function
 * loads a transform block and the light, culls by the eye-space box, then transforms the vertices
 * and projects the faces, leaving flags per face and ends per line. Only then does it take an
 * object id and record and submit the faces in order, each lit, traced and followed by its
 * markings. Flat and segment meshes branch off before the budget test. The file-level mesh, light,
 * eye and line buffers are overwritten by each shape, so one shape must be finished before the
 * next begins.
 */
#include "dos94/flight/dos94_emit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_projection.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_trace.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/render/render_scene.h"

int16_t Dos94_solidindex;
int32_t Dos94_objectEye[3];
int32_t Dos94_objectSize;
uint8_t Dos94_courseState;

namespace {

Dos94MeshWorkspace mesh;
Dos94LightBuffer light;
Dos94EyePoint eye[DOS94_MESH_VERTICES];
struct LineEnds {
  Dos94ProjectedPoint* a;
  Dos94ProjectedPoint* b;
};
// Projected ends of the two-vertex faces, indexed by the edge number in byte 5 of the face list.
// The projection pass fills it and SubmitFace reads it; a null pair means the line was not
// projected.
LineEnds lineTable[DOS94_MESH_EDGES];

bool Is1993(const Dos94RasterRegions* r) { return r->control.mode1993 != 0; }

// A line's width from its width value and the mean eye depth of its ends.
int32_t Width(uint32_t value, int32_t za, int32_t zb) {
  // Each depth is halved before the sum so that two large depths cannot overflow. Value 600 with
  // ends at 1024 and 2048 gives z = 1536, so 600 / 6 + 1 = 101. Mean depths below 256, negative
  // ones included, skip the division, which would otherwise divide by zero.
  const int32_t z = za / 2 + zb / 2;
  if (z >= 0 && z / 256 != 0) return static_cast<int32_t>(value) / (z / 256) + 1;
  return static_cast<int32_t>(value) + 1;
}

int32_t Shade(int32_t s) { return s < 0 ? 0 : s; }

// A thick line's coordinate or extent held within 32 bits, either sign: the
// ends of a line far outside the view may lie more than 2^31 apart, and a
// corner (an end less half the width) may pass the 32-bit range; held at
// the limit, it is not wrapped to the other side.
int32_t Held(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -INT32_MAX, INT32_MAX)); }

// State carried from face to face of one mesh. The slot starts at 1 and advances only for a
// submitted face, so slots follow drawing order and not model order.
struct MeshDraw {
  Dos94RasterRegions* r;
  Dos94RasterObject* object;
  const Dos94Shape* shape;
  uint32_t slot;  // the face slot counter
  bool v93;
};

// The marking list at the mesh's end: each entry names a face and the
// definition (relative to its face byte) of its markings.
void ReadMarkingList(Dos94RasterRegions* r, const Dos94Shape* shape) {
  const uint8_t* payload = Dos94Assets_Data(shape->payload);
  const uint64_t size = shape->payload.size;
  // An end offset of zero means no list. The two bytes at the end hold the entry count, so both
  // must lie inside the payload.
  if (!g_drawMarkingsFlag || !payload || shape->end == 0 || shape->end + 2ull > size) return;
  const uint32_t n = uint32_t{payload[shape->end]} | uint32_t{payload[shape->end + 1]} << 8;
  // The list is taken whole or not at all: if its entries would reach the record limit, the mesh
  // goes without markings.
  if (n < 1 || n + r->control.markingsUsed >= DOS94_MARKING_RECORDS) return;
  for (uint32_t i = 0; i < n; ++i) {
    // Entries are three bytes, a face and a 16-bit offset counted from the entry itself. With the
    // end at 100, entry 1 sits at 105, and an offset of 20 puts its definition at 125.
    const uint64_t at = shape->end + 2ull + 3ull * i;
    if (at + 3 > size) return;
    const uint32_t face = payload[at];
    const uint32_t offset = uint32_t{payload[at + 1]} | uint32_t{payload[at + 2]} << 8;
    // Incremented before use, so record numbers start at 1 and a zero in faceMarking can mean an
    // unmarked face.
    const uint16_t m = ++r->control.markingsUsed;
    if (face < 256) r->faceMarking[face] = static_cast<uint8_t>(m);
    r->markingPositions[m] = static_cast<uint16_t>(at + offset);
  }
}

// t/32 of d for an even t 0..30, with shifts as the marking data expects.
int32_t Part(int32_t d, uint32_t t) {
  // Works in sixteenths, so an odd t loses its low bit. For t = 10 and d = 64, h is 5 and the sum
  // is 4 + 16 = 20. The cases 7, 14 and 15 subtract instead of adding, which rounds differently: d
  // = 15 at h = 7 gives 7, where the sum of shifts would give 4.
  const uint32_t h = t / 2;
  if (h == 7) return (d >> 1) - (d >> 4);
  if (h == 14) return d - (d >> 3);
  if (h == 15) return d - (d >> 4);
  int32_t sum = 0;
  if (h & 1) sum += d >> 4;
  if (h & 2) sum += d >> 3;
  if (h & 4) sum += d >> 2;
  if (h & 8) sum += d >> 1;
  return sum;
}

// The ramp entry of material r at the light buffer's level, less k >> shift;
// false when outside the ramps.
bool RampEntry(const Dos94RasterRegions* r, uint32_t material, uint32_t k, uint32_t shift, uint8_t* out) {
  // Materials count from 1 and a higher level steps back through the sixteen entries: material 3
  // at level 4 gives 48 - 4 - 1 = 43. Material 0 at level 0 gives -1 and is refused, with the
  // output left untouched.
  const int64_t at = int64_t{material} * 16 - light.level - 1;
  if (at < 0 || at >= DOS94_MATERIALS * 16) return false;
  *out = static_cast<uint8_t>((&r->ramps[0][0])[at] - (k >> shift));
  return true;
}

// The painted markings of one face: one marking-layer polygon (or line) per
// level, and the record whose colours the sweep swaps into the face while a
// level is open. Any malformed definition drops the rest silently.
void DrawMarkings(MeshDraw& d, const Dos94ShapeFace& face, uint32_t m, uint32_t at, uint8_t slot) {
  Dos94RasterRegions* r = d.r;
  const uint8_t* payload = Dos94Assets_Data(d.shape->payload);
  const uint64_t size = d.shape->payload.size;
  const uint8_t* list = Dos94Assets_Data(face.list);
  const uint64_t list_size = face.list.size;
  if (!payload || !list || at >= size) return;
  const uint32_t levels = payload[at];
  const uint32_t most = d.v93 ? 7 : 16;
  if (levels == 0 || levels > most || at + 1 + levels > size) return;
  if (!d.v93 && r->control.objectCostUsed + 32u * levels >= r->control.objectCostLimit) return;
  // Both values are borrowed from the tracer's running state while the markings are traced. From
  // here on the level loop leaves only by break, so that the restore below it is reached.
  const uint8_t saved_colour = r->tracer.lineColour;
  const uint16_t saved_line = r->control.nextLine;
  r->tracer.lineColour = static_cast<uint8_t>(m);
  // One colour byte per level comes first, then the levels' outlines: an optional distance prefix,
  // a head byte, and three bytes per point.
  uint64_t p = at + 1 + levels;
  uint32_t processed = 0;
  const uint32_t first_vertex = list_size > 1 ? list[1] : 0;
  for (uint32_t k = 0; k < levels; ++k) {
    // Each level takes a fixed number from the top down, 127 for level 0, whatever the previous
    // level's tracing did to the counter.
    r->control.nextLine = static_cast<uint16_t>(127 - k);
    if (p >= size) break;
    // The prefix 0xFF carries a 32-bit depth limit. If the face's first vertex lies deeper, this
    // level and the ones after it are not traced.
    if (payload[p] == 0xFF) {
      if (p + 5 > size) break;
      const int32_t distance = static_cast<int32_t>(uint32_t{payload[p + 1]} | uint32_t{payload[p + 2]} << 8 |
                                                    uint32_t{payload[p + 3]} << 16 | uint32_t{payload[p + 4]} << 24);
      p += 5;
      if (first_vertex < DOS94_MESH_VERTICES && mesh.eye[first_vertex].z > distance) break;
    }
    if (p >= size) break;
    // Zero ends the list, 1 to 16 is the number of polygon points, and a larger value is a
    // two-point line whose width value is the excess over 16.
    const uint32_t h = payload[p++];
    if (h == 0) break;
    const uint32_t count = h <= 16 ? h : 2;
    if (p + 3ull * count > size) break;
    const bool as_line = h > 16;
    // Lines need eye depths for their width and for cutting an end behind the eye, and a near mesh
    // may cross the eye plane. Other polygons are placed directly between the projected points.
    const bool eye_space = as_line || r->nearFlag;
    Dos94EyePoint eyes[16];
    uint64_t screen[34];
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
      const uint32_t c = payload[p + 3 * i], u = payload[p + 3 * i + 1], v = payload[p + 3 * i + 2];
      // c is a position in the face list, where vertices stand two bytes apart. With c = 2 the
      // corner is list[3] and its neighbours are list[1] and list[5]; c = 0 would reach before the
      // list.
      if (c == 0 || c + 3ull >= list_size) {
        ok = false;
        break;
      }
      const uint32_t vc = list[c + 1], vp = list[c - 1], vn = list[c + 3];
      if (vc >= d.shape->vertexCount || vp >= d.shape->vertexCount || vn >= d.shape->vertexCount) {
        ok = false;
        break;
      }
      if (eye_space) {
        const Dos94EyePoint &C = mesh.eye[vc], &P = mesh.eye[vp], &N = mesh.eye[vn];
        // The point starts at the corner and moves u/32 of the way to the previous vertex and v/32
        // to the next: u = 16, v = 0 is halfway to the previous one.
        eyes[i] = {C.x + Part(P.x - C.x, u) + Part(N.x - C.x, v), C.y + Part(P.y - C.y, u) + Part(N.y - C.y, v),
                   C.z + Part(P.z - C.z, u) + Part(N.z - C.z, v)};
      } else {
        const Dos94ProjectedPoint *C = mesh.vertexPoints[vc], *P = mesh.vertexPoints[vp], *N = mesh.vertexPoints[vn];
        if (!C || !P || !N) {
          ok = false;
          break;
        }
        screen[i] = Dos94_PackPoint(C->x + Part(P->x - C->x, u) + Part(N->x - C->x, v),
                                    C->y + Part(P->y - C->y, u) + Part(N->y - C->y, v));
      }
    }
    if (!ok) break;
    p += 3ull * count;
    // Counted once the definition has been read, even if the level then proves to be behind the
    // eye, so the marking record is still written.
    ++processed;
    // The high byte is the level's line number plus 128, as in SegmentMesh's keys, and the low
    // byte is the marking record. Level 2 of record 5 gives 0xFD05.
    const uint16_t key = static_cast<uint16_t>((255 - k) << 8 | m);
    uint32_t n = count;
    Dos94ScreenBounds bounds;
    Dos94_TRANSFM2_resetbounds(&bounds);
    if (as_line) {
      if (eyes[0].z < 0 && eyes[1].z < 0) continue;
      uint64_t ends[2];
      for (int e = 0; e < 2; ++e) {
        const Dos94EyePoint& a = eyes[e];
        const Dos94EyePoint& b = eyes[1 - e];
        ends[e] = a.z >= 0 ? Dos94_PackPoint(Dos94_TRANSFM2_getscreenx(a.x, a.z), Dos94_TRANSFM2_getscreeny(a.y, a.z))
                           : Dos94_TRANSFM2_calczintersect(&a, &b);
      }
      const int32_t z = eyes[0].z / 2 + eyes[1].z / 2;
      // A head byte of 20 at mean depth 512 gives 4 / 2 + 1 = 3.
      const int32_t width = static_cast<int32_t>(h - 16) / (z >= 256 ? z / 256 : 1) + 1;
      Dos94_DRAWLN2_tracelineedges(Dos94_PointX(ends[0]), Dos94_PointY(ends[0]), Dos94_PointX(ends[1]),
                                   Dos94_PointY(ends[1]), width, 0, 0, key);
      continue;
    }
    if (eye_space) {
      n = Dos94_TRANSFM2_getscreencoords(eyes, count, screen, &bounds);
    } else {
      for (uint32_t i = 0; i < count; ++i) Dos94_TRANSFM2_screenbounds(&bounds, screen[i], static_cast<uint16_t>(i), 0);
    }
    // A polygon of two points encloses nothing, so it is traced as a line of width 1.
    if (n == 2) {
      Dos94_DRAWLN2_tracelineedges(Dos94_PointX(screen[0]), Dos94_PointY(screen[0]), Dos94_PointX(screen[1]),
                                   Dos94_PointY(screen[1]), 1, 0, 0, key);
    } else if (n > 2) {
      Dos94_TRACE2_drawscreencoords(screen, n, &bounds, 0);
    }
  }
  r->tracer.lineColour = saved_colour;
  r->control.nextLine = saved_line;
  if (processed == 0 || m >= DOS94_MARKING_RECORDS) return;
  Dos94MarkingRecord& record = r->markings[m];
  record = {};
  record.object = static_cast<uint8_t>(r->control.nextObjectId);
  record.faceSlot = slot;
  // A colour byte holds the material in its low bits and an amount to subtract from the ramp entry
  // above them. In 1994 data 0x85 is material 5 less 2.
  const uint32_t mask = d.v93 ? 0x1F : 0x3F, shift = d.v93 ? 5 : 6, materials = d.v93 ? 27 : 39;
  for (uint32_t i = 0; i < levels; ++i) {
    const uint32_t k = payload[at + 1 + i];
    const uint32_t c = k & mask;
    // Level 0 is stored at entry 1; entry 0 keeps the zero from the clearing above.
    uint8_t& alt = record.altColour[i + 1];
    // A highlighted object's markings take their material through the highlight table, so they
    // change along with the object.
    if (c >= 1 && c <= materials && r->control.drawTag == r->highlightWord) {
      RampEntry(r, r->highlight[c], k, shift, &alt);
    } else if (light.gouraud && !d.v93) {
      const uint32_t value = (k + r->colourOffsets[c]) & 0xFF;
      alt = static_cast<uint8_t>(value);
      record.altGouraud[i + 1] = value < 64 ? 1 : 0;
    } else {
      RampEntry(r, c, k, shift, &alt);
    }
  }
  r->control.objectCostUsed = static_cast<uint16_t>(r->control.objectCostUsed + (d.v93 ? 18 : 34));
}

// Submits one face under the next slot: the projection flags decide whether it is drawn, then its
// light value goes into the object record, its edges are traced and its markings follow.
// `reversed` means the face is seen from behind, which only two-sided faces survive. A rejected
// face uses no slot.
void SubmitFace(MeshDraw& d, uint32_t index, bool reversed) {
  Dos94RasterRegions* r = d.r;
  const uint8_t flags = r->faceFlags[index];
  if (d.v93) {
    const bool all = d.shape->extras == 0;
    // The mask 0x15 joins bits 1, 4 and 16, so a reversed 1993 face passes on any of the
    // projection's drawn results. A 1993 shape with zero extras skips this test altogether.
    if (!all && !(reversed ? (flags & 0x15) : (flags & 4))) return;
  } else if (!(flags & 4)) {
    return;
  }
  Dos94ShapeFace face = {};
  if (!Dos94Models_Face(d.shape, index, &face)) {
    mesh.error = 1;
    return;
  }
  if (reversed && !face.flag7) return;
  // Slots are stored in a byte, so a mesh keeps at most 255 submitted faces and later ones are
  // dropped.
  if (d.slot > 255) return;
  uint32_t value = 0;
  // The back of a face is lit by turning the light around. It is turned back before the result is
  // tested, so the next face starts from the proper direction.
  if (reversed) {
    for (int16_t& c : light.light) c = static_cast<int16_t>(-c);
  }
  const int lit = Dos94_DRAWPOL_getlightvalue(&light, &mesh, index, face.colour, &value);
  if (reversed) {
    for (int16_t& c : light.light) c = static_cast<int16_t>(-c);
  }
  if (!lit) {
    mesh.error = 1;
    return;
  }
  const uint8_t s = static_cast<uint8_t>(d.slot);
  d.object->colour[s] = static_cast<uint8_t>(value);
  d.object->gouraud[s] = value <= 63 && light.gouraud ? 1 : 0;
  d.object->modelFace[s] = static_cast<uint8_t>(index);
  const uint8_t* list = Dos94Assets_Data(face.list);
  if (face.vertexCount == 2) {
    // A line's list holds its width value in bytes 1 and 2, its vertices in 3 and 4 and its edge
    // number in 5.
    if (list && face.list.size >= 6) {
      const uint8_t g = list[5];
      const uint32_t a = list[3], b = list[4];
      const LineEnds ends = lineTable[g];
      if (ends.a && ends.b && a < DOS94_MESH_VERTICES && b < DOS94_MESH_VERTICES) {
        const uint32_t width_value = uint32_t{list[1]} | uint32_t{list[2]} << 8;
        d.object->edges[g] = {s, 0, 0};
        // The key here names the object and edge, not a line number, so the number the tracer uses
        // up is given back afterwards.
        const uint16_t line = r->control.nextLine;
        const int16_t sa = light.vertexLights[a] < 0 ? 0 : light.vertexLights[a];
        const int16_t sb = light.vertexLights[b] < 0 ? 0 : light.vertexLights[b];
        Dos94_DRAWLN2_tracelineedges(ends.a->x, ends.a->y, ends.b->x, ends.b->y,
                                     Width(width_value, mesh.eye[a].z, mesh.eye[b].z), sa, sb,
                                     static_cast<uint16_t>(r->control.nextObjectId << 8 | g));
        r->control.nextLine = line;
        // Must follow the trace, which is what computes this line's row step.
        d.object->edges[g].shadeStep = r->tracer.steps[0];
      }
    }
  } else {
    Dos94_TRACE2_drawface(&mesh, &light, &face, d.object, s);
  }
  const uint8_t m = r->faceMarking[index];
  if (m) DrawMarkings(d, face, m, r->markingPositions[m], s);
  ++d.slot;
}

// Front subtree first when the node's face faces the eye, else the back.
void WalkTree(MeshDraw& d) {
  // Explicit stack entry for the walk. A node is met twice: first to push the subtree on the eye's
  // side, then to submit its own face.
  struct Entry {
    uint32_t position;
    bool visited;
  };
  // Static storage, so only one walk can be in progress at a time.
  static Entry stack[511];
  uint32_t depth = 0, steps = 0;
  stack[depth++] = {d.shape->extras, false};
  const uint8_t* payload = Dos94Assets_Data(d.shape->payload);
  const uint64_t size = d.shape->payload.size;
  while (depth > 0) {
    Entry& top = stack[depth - 1];
    // A node takes two steps, so a sound tree stays well under this limit; it ends a walk whose
    // bad offsets keep leading to the same nodes.
    if (++steps > 4u * d.shape->faceCount || !payload || top.position + 3ull > size) {
      mesh.error = 1;
      return;
    }
    const uint8_t face = payload[top.position];
    // The front child follows the node directly and this offset leads to the back child. A node at
    // 200 with offset 9 has its front at 203 and its back at 209; below 4 there is no front child,
    // and 0 marks a leaf.
    const uint16_t skip = static_cast<uint16_t>(payload[top.position + 1] | payload[top.position + 2] << 8);
    if (face >= d.shape->faceCount) {
      mesh.error = 1;
      return;
    }
    const uint8_t flags = d.r->faceFlags[face];
    const bool facing = d.v93 ? (flags & 3) != 0 : (flags & 1) != 0;
    const bool has_front = skip >= 4, has_back = skip >= 1;
    const uint32_t front = top.position + 3, back = top.position + skip;
    if (!top.visited) {
      top.visited = true;
      if (facing ? has_front : has_back) {
        if (depth >= 510) {
          mesh.error = 1;
          return;
        }
        stack[depth++] = {facing ? front : back, false};
      }
      continue;
    }
    SubmitFace(d, face, !facing);
    if (mesh.error) return;
    // The far subtree takes over the finished node's stack entry, so only the near side deepens
    // the stack.
    if (facing ? has_back : has_front)
      top = {facing ? back : front, false};
    else
      --depth;
  }
}

// Draws the whole shape as one flat polygon in the colour of its byte1. It takes no object id,
// record or cost.
int FlatScreenMesh(Dos94TransformBlock* block, const Dos94Shape* shape) {
  const int shift = shape->pointByte3 == 8 || shape->pointByte3 == 16 ? shape->pointByte3 : 0;
  if (shape->vertexCount > DOS94_MESH_VERTICES || !Dos94_TRANSFM2_geteyecoordsZ0(block, shape, shift, eye)) return -1;
  if (block->front == 0) return 0;
  uint64_t points[DOS94_MESH_VERTICES * 2];
  Dos94ScreenBounds bounds;
  Dos94_TRANSFM2_resetbounds(&bounds);
  const uint32_t n = Dos94_TRANSFM2_getscreencoords(eye, shape->vertexCount, points, &bounds);
  return Dos94_TRACE2_drawscreencoords(points, n, &bounds, shape->byte1);
}

// Each segment is five bytes: a 16-bit width value, two vertex numbers and a colour. A malformed
// segment stops the loop with -1, but lines already traced stay.
int SegmentMesh(Dos94RasterRegions* r, Dos94TransformBlock* block, const Dos94Shape* shape) {
  if (shape->vertexCount > DOS94_MESH_VERTICES || !Dos94_TRANSFM2_geteyecoords(block, shape, 0, eye) ||
      !Dos94Projection_BeginMesh(&mesh, shape, eye, 0))
    return -1;
  Dos94Lighting_BeginMesh(&light);
  if (block->front == 0) return 0;
  const uint8_t* payload = Dos94Assets_Data(shape->payload);
  for (uint32_t k = 0; k < shape->edgeOrSegments; ++k) {
    const uint64_t at = shape->faceData + 5ull * k;
    if (!payload || at + 5 > shape->payload.size) {
      mesh.error = 1;
      break;
    }
    const uint32_t value = uint32_t{payload[at]} | uint32_t{payload[at + 1]} << 8;
    const uint32_t a = payload[at + 2], b = payload[at + 3];
    if (a >= shape->vertexCount || b >= shape->vertexCount) {
      mesh.error = 1;
      break;
    }
    if (eye[a].z < 0 && eye[b].z < 0) continue;
    // The second end is the return value and the first is left in mesh.lineStart, so it must be
    // read before another line is projected.
    Dos94ProjectedPoint* second = Dos94_TRANSFM2_calclinepts(&mesh, &light, a, b, nullptr);
    Dos94ProjectedPoint* first = mesh.lineStart;
    if (!first || !second) continue;
    if (r->control.nextLine >= r->control.lineIdLimit) continue;
    // Read before tracing because the tracer advances the counter. If the band misses the view the
    // number is not used up, and the next segment overwrites this record.
    const uint16_t n = r->control.nextLine;
    Dos94RasterLine& line = r->lines[n & 0x7F];
    line = {};
    line.x = static_cast<int16_t>(Dos94_objectEye[0] / 32);
    line.y = static_cast<int16_t>(Dos94_objectEye[1] / 32);
    line.z = static_cast<int16_t>(Dos94_objectEye[2] / 32);
    line.drawTag = r->control.drawTag;
    line.owner = r->control.nextObjectId;
    line.colour = payload[at + 4];
    Dos94_DRAWLN2_tracelineedges(first->x, first->y, second->x, second->y, Width(value, eye[a].z, eye[b].z),
                                 r->tracer.endShade[0], r->tracer.endShade[1],
                                 static_cast<uint16_t>((n + 128) << 8 | r->tracer.lineColour));
  }
  return mesh.error ? -1 : 1;
}

}  // namespace

void Dos94_DRAWLN2_tracelineedges(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, int16_t shade0,
                                  int16_t shade1, uint16_t key) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r) return;
  const int32_t width = g_flightVpWidth, height = g_flightVpHeight;
  // Rejects a line whose two ends lie beyond the same side of the view by more than its width.
  // This comes before the increment, so an unseen line costs no number.
  if ((y0 < -w && y1 < -w) || (y0 > height + w && y1 > height + w) || (x0 < -w && x1 < -w) ||
      (x0 > width + w && x1 > width + w) || r->control.nextLine == r->control.lineIdLimit ||
      r->control.nextLine >= DOS94_LINE_RECORDS)
    return;
  ++r->control.nextLine;
  // The band runs from -h to -h + w, which keeps its extent exactly w: for w = 5 it spans -3 to
  // +2.
  const int32_t h = (w + 1) / 2;
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  // The width is laid along the minor axis, vertically for flat lines and horizontally for steep
  // ones; an exact diagonal counts as flat.
  const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;  // shades at the four corners, in band order
  if (!r->control.mode1993) {
    // Unequal end shades run along the line. Equal ones run across it, one long edge at the shade
    // and the other at its negative, held at zero: a shade of 20 gives 20 and 0. In 1993 mode all
    // corners stay 0.
    if (shade0 != shade1) {
      s0 = s3 = Shade(shade0);
      s1 = s2 = Shade(shade1);
    } else {
      s0 = s1 = Shade(shade0);
      s2 = s3 = Shade(-shade0);
    }
  }
  r->tracer.endShade[0] = shade0, r->tracer.endShade[1] = shade1;
  r->tracer.steps[0] = Dos94Trace_RowStep(s0, s1, Held(x_major ? dx : dy));
  // The band is the parallelogram between the line's two edges; both edges
  // and the caps carry the line's key, so each row of the band lies between
  // an opening and a closing event of the same id.
  int64_t cx[4], cy[4];
  if (x_major) {
    cx[0] = x0, cy[0] = y0 - h, cx[1] = x1, cy[1] = y1 - h;
    cx[2] = x1, cy[2] = y1 - h + w, cx[3] = x0, cy[3] = y0 - h + w;
  } else {
    cx[0] = x0 - h, cy[0] = y0, cx[1] = x1 - h, cy[1] = y1;
    cx[2] = x1 - h + w, cy[2] = y1, cx[3] = x0 - h + w, cy[3] = y0;
  }
  const int32_t shades[4] = {s0, s1, s2, s3};
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    Dos94TraceEdge e = {};
    e.x0 = Held(cx[i]), e.y0 = Held(cy[i]);
    e.x1 = Held(cx[j]), e.y1 = Held(cy[j]);
    e.shade0 = static_cast<int16_t>(shades[i]), e.shade1 = static_cast<int16_t>(shades[j]);
    // Held again because two ends already held at opposite limits can still differ by more than 32
    // bits allow.
    e.rowStep = static_cast<int16_t>(2 * Dos94Trace_RowStep(shades[i], shades[j], Held(int64_t{e.y1} - e.y0)));
    e.key = key;
    Dos94Trace_Edge(&e);
  }
}

// The four points are already in eye space, so no transform block or object record is involved.
void Dos94_DRAWPOL_drawsurfacepoly(const Dos94EyePoint points[4], uint8_t colour) {
  if (!points) return;
  uint64_t screen[8];
  Dos94ScreenBounds bounds;
  Dos94_TRANSFM2_resetbounds(&bounds);
  const uint32_t n = Dos94_TRANSFM2_getscreencoords(points, 4, screen, &bounds);
  if (n) Dos94_TRACE2_drawscreencoords(screen, n, &bounds, static_cast<uint8_t>(colour - 80));
}

int Dos94_drawpol_drawpolyobject(const Dos94Shape* shape, const int32_t position[3]) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r || !shape || !position) return -1;
  Dos94TransformState& t = Dos94_display->transform;
  // Bit 0 of the type selects the object's own axes. Transform and light must be chosen together,
  // since both have to be in the axes of the vertices. Type 0xFF has that bit set but uses the
  // camera's axes.
  const bool object_axes = shape->type != 0xFF && (shape->type & 1);
  Dos94TransformBlock* block = object_axes ? &t.object : &t.camera;
  std::memcpy(block->eye, position, sizeof block->eye);
  std::memset(&light, 0, sizeof light);
  light.blink = Dos94_courseState;
  std::memcpy(light.light, object_axes ? t.objectLight : t.worldLight, sizeof light.light);
  light.lit = object_axes ? 1 : 0;
  light.drawTag = r->control.drawTag;
  light.highlightTag = r->highlightWord;
  r->tracer.firstClippedSlot = 0;
  if (shape->type == 0xFF) return FlatScreenMesh(&t.camera, shape);
  if (shape->type == 0x40 || shape->type == 0x41) return SegmentMesh(r, block, shape);

  const bool v93 = Is1993(r);
  // A 1994 mesh of 30 edges and 12 faces costs 120 + 64 + 39 + 24 = 247; the same counts in 1993
  // data cost 60 + 39 + 24 = 123.
  const uint32_t cost =
      v93 ? 2u * shape->edgeOrSegments + 39 + 2u * shape->faceCount : 4u * shape->edgeOrSegments + 64 + 39 + 2u * shape->faceCount;
  // Stopping at 126 leaves room for a second id of 127, and keeps object keys below the 128 and up
  // used as owners by lines.
  if (r->control.nextObjectId > 126 || r->control.objectCostUsed + cost >= r->control.objectCostLimit) return -1;
  const int s = r->control.drawTag < 0x5000 ? 0 : 2;
  int32_t box[6];
  Dos94_TRANSFM2_geteyeminmax(block, shape, s, box);
  if (box[5] < 0) return 0;
  // The box is compared with the planes x = z and x = -z at its farthest depth, where the view is
  // widest. With x from 500 to 900 and a farthest depth of 400 it is wholly outside.
  if ((box[3] < 0 && box[3] <= -box[5]) || (box[3] >= 0 && box[0] >= box[5])) return 0;
  if ((box[4] < 0 && box[4] <= -box[5]) || (box[4] >= 0 && box[1] >= box[5])) return 0;
  // Near means crossing the eye plane or having the closest depth within about four model sizes:
  // size 100 reaches to depth 403. DrawMarkings chooses its method by this flag.
  r->nearFlag = box[2] < 0 || box[2] / 4 <= Dos94_objectSize ? 1 : 0;
  if (shape->vertexCount > DOS94_MESH_VERTICES || !Dos94_TRANSFM2_geteyecoords(block, shape, s, eye) ||
      !Dos94Projection_BeginMesh(&mesh, shape, eye, box[2] < 0))
    return -1;
  Dos94Lighting_BeginMesh(&light);
  // Cleared so that no line can pick up ends left by an earlier mesh.
  std::memset(lineTable, 0, sizeof lineTable);

  // 1994 data: the normal test first, and only faces it lets through (or
  // two-sided ones) are projected. 1993 data: every face is projected first
  // (a polygon face's flags are the projection's result: 4 drawn, 5 drawn
  // and facing, 16 drawn and facing away, 0 not drawn), and the normal test
  // then settles the faces the projection left undecided.
  bool any = false, two_sided_undrawn = false;
  for (uint32_t i = 0; i < shape->faceCount; ++i) {
    Dos94ShapeFace face = {};
    if (!Dos94Models_Face(shape, i, &face)) {
      mesh.error = 1;
      return -1;
    }
    uint8_t flags = 0;
    if (!v93) {
      flags = Dos94_DRAWPOL_checknormal(block->matrix, &face, eye, shape->vertexCount) ? 1 : 16;
      if ((flags & 16) && !face.flag7) {
        // Stored although the face is not drawn: WalkTree still reads which way it faces, and the
        // old value belongs to another mesh.
        r->faceFlags[i] = flags;
        continue;
      }
    }
    if (face.vertexCount == 2) {
      const uint8_t* list = Dos94Assets_Data(face.list);
      const bool slot_ok = list && face.list.size >= 6 && list[5] < DOS94_MESH_EDGES;
      // A bad edge number fails a 1993 mesh outright, while in 1994 data the line merely stays
      // undrawn.
      if (v93 && (!slot_ok || list[5] >= shape->edgeOrSegments)) {
        mesh.error = 1;
        return -1;
      }
      if (slot_ok) {
        Dos94ProjectedPoint* b = Dos94_TRANSFM2_calclinepts(&mesh, &light, list[3], list[4], &face);
        if (b && mesh.lineStart) {
          lineTable[list[5]] = {mesh.lineStart, b};
          flags |= 4;
        }
      }
    } else if (v93) {
      flags = static_cast<uint8_t>(Dos94_TRANSFM2_getfacescreenxy(&mesh, &light, &face));
      if (mesh.error) return -1;
    } else if (Dos94_TRANSFM2_getfacescreenxy(&mesh, &light, &face) == 4) {
      flags |= 4;
    }
    r->faceFlags[i] = flags;
    any = any || (flags & 4);
    if (!(flags & 4) && face.flag7) two_sided_undrawn = true;
  }
  if (v93 && (any || two_sided_undrawn)) {
    for (uint32_t i = 0; i < shape->faceCount; ++i) {
      // Only flags 0 and 4 are still undecided. A 4 that passes the test becomes 6 and counts as
      // facing; one that fails stays 4 and is submitted as reversed.
      if (r->faceFlags[i] & (1 | 16)) continue;
      Dos94ShapeFace face = {};
      if (!Dos94Models_Face(shape, i, &face)) {
        mesh.error = 1;
        return -1;
      }
      if (Dos93_DRAWPOL_checknormal(block->matrix, &face, eye, shape->vertexCount)) r->faceFlags[i] |= 2;
    }
  }
  // Leaves before an id, record or cost is taken, so an invisible mesh uses none of the frame's
  // budget.
  if (!any && !(v93 && two_sided_undrawn)) return mesh.error ? -1 : 0;

  const uint16_t id = r->control.nextObjectId;
  Dos94RasterObject* object = &r->objects[id];
  std::memset(object, 0, sizeof *object);
  object->faceCount = shape->faceCount;
  object->drawTag = r->control.drawTag;
  object->solidIndex = Dos94_solidindex;
  // The box starts as a single point at the object's eye position, and the extents are added to it
  // below.
  for (int k = 0; k < 3; ++k) object->box[k] = object->box[3 + k] = static_cast<int16_t>(Dos94_objectEye[k] / 32);
  if (object_axes) {
    int16_t bounds[6];
    Dos94_TRANSFM2_getworldminmax(t.columns, shape, s, bounds);
    for (int k = 0; k < 6; ++k) object->box[k] = static_cast<int16_t>(object->box[k] + bounds[k]);
  } else {
    // Without axes of its own the mesh uses its model bounds unrotated, only scaled: a bound of
    // 640 adds 10 at shift 6 and 40 at shift 4.
    const int shift = s == 2 ? 4 : 6;
    for (int k = 0; k < 6; ++k) object->box[k] = static_cast<int16_t>(object->box[k] + (shape->bounds[k] >> shift));
  }
  r->objectTable[id] = object;
  r->control.objectCostUsed = static_cast<uint16_t>(r->control.objectCostUsed + cost);
  // The table is indexed by face number, so entries left from the previous mesh would put its
  // markings on this one.
  std::memset(r->faceMarking, 0, sizeof r->faceMarking);
  ReadMarkingList(r, shape);

  MeshDraw d = {r, object, shape, 1, v93};
  // Bit 1 of the type marks a shape with a face tree; the others are submitted in model order.
  if (shape->type & 2) {
    WalkTree(d);
  } else {
    for (uint32_t i = 0; i < shape->faceCount && !mesh.error; ++i)
      SubmitFace(d, i, v93 ? (r->faceFlags[i] & 3) == 0 : (r->faceFlags[i] & 1) == 0);
  }
  // A mesh of 128 edges or more takes two ids, and the second table entry leads to the same
  // record.
  r->control.nextObjectId = static_cast<uint16_t>(id + (shape->edgeOrSegments >= 128 ? 2 : 1));
  // (A record the stream dropped on overflow stays out of the table.)
  if (shape->edgeOrSegments >= 128 && id + 1u < DOS94_RASTER_IDS && r->objectTable[id] == object)
    r->objectTable[id + 1] = object;
  // An error during submission returns -1, yet the id and cost stay taken and the faces already
  // traced remain.
  return mesh.error ? -1 : 1;
}
