#include "dos94/flight/dos94_trace.h"

#include "dos94/flight/dos93_math.h"
#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_projection.h"
#include "dos94/flight/dos94_raster.h"
#include "game98/render/render_scene.h"

namespace {

enum : uint8_t { kTraced = 0x20 };

enum Region { kInside, kLeft, kRight };

int64_t FloorDiv(__int128 a, __int128 b) {
  __int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int64_t>(q);
}

uint16_t Shade16(int64_t s) { return static_cast<uint16_t>(s < 0 ? 0 : s > 32767 ? 32767 : s); }

// One stretch of rows [row, row + rows) beside the view.
// A steep stretch steps its column Bresenham-wise: `error` is how far (8.8
// rows, less one 256th) the stretch's first row centre lies above the row
// where the edge next changes column.
void Beside(Region side, int32_t row, int32_t rows, int64_t x, int64_t dx, int64_t dy, bool steep, uint16_t error,
            uint16_t shade, uint16_t key, bool shaded, bool whole) {
  const Dos94RasterRegions* r = Dos94Raster_Regions();
  // 1993 data, and unshaded edges wholly beside the view: the left side
  // keeps the band open from x = 0, the right side enters nothing.
  if (r->control.mode1993 || (whole && !shaded)) {
    if (side == kLeft) Dos94_TRACE2_entervertedge(static_cast<uint16_t>(row), static_cast<uint16_t>(rows), 0, shade, key);
    return;
  }
  Dos94ClipData clip = {};
  clip.side = side == kRight ? 1 : 0;
  const int64_t distance = side == kRight ? x : -x;
  const int64_t step128 = (dx < 0 ? -dx : dx) * 128 / dy;
  if (steep) {
    clip.mode = 2;
    const int64_t per_column = dx == 0 ? 0xFFFF : dy * 256 / (dx < 0 ? -dx : dx);
    clip.step = static_cast<uint16_t>(per_column > 0xFFFF ? 0xFFFF : per_column);
    clip.error = error;
    clip.x = static_cast<uint32_t>(distance > 0xFFFFFF ? 0xFFFFFF : distance);
  } else if (step128 < 65536) {
    clip.mode = 1;
    clip.step = static_cast<uint16_t>(step128);
    clip.x = static_cast<uint32_t>((distance > 0x1FFFF ? 0x1FFFF : distance) * 128) & 0xFFFFFF;
  } else {
    clip.mode = 3;
    const int64_t step = (dx < 0 ? -dx : dx) / dy;
    clip.step = static_cast<uint16_t>(step > 0xFFFF ? 0xFFFF : step);
    clip.x = static_cast<uint32_t>(distance > 0xFFFFFF ? 0xFFFFFF : distance);
  }
  // The accumulator grows by row when the edge moves away from the view.
  clip.direction = (side == kRight) == (dx > 0) ? 1 : 0;
  clip.rowsLeft = static_cast<uint16_t>(rows);
  Dos94_TRACE2_enterclipped(static_cast<uint16_t>(row), key, shade, &clip);
}

// Traces the rows [min y, max y) of an edge inside the view's rows. The x
// of a row is where the edge crosses the row's centre line, exactly, so two
// faces that share an edge (traced once) and the brute-force definition of
// a polygon's pixels agree on every row.
void Trace(int64_t xa, int64_t ya, int32_t sa, int64_t xb, int64_t yb, int32_t sb, int32_t row_step, uint16_t key,
           bool shaded, bool whole) {
  if (ya == yb) return;
  if (ya > yb) {
    int64_t t = xa;
    xa = xb, xb = t;
    t = ya;
    ya = yb, yb = t;
    const int32_t s = sa;
    sa = sb, sb = s;
  }
  const int64_t dy = yb - ya, dx = xb - xa;
  const int64_t first = ya < 0 ? 0 : ya;
  const int64_t end = yb < g_flightVpHeight ? yb : g_flightVpHeight;
  if (first >= end) return;
  const bool steep = !((dy >> 1) < (dx < 0 ? -dx : dx));
  const int32_t width = g_flightVpWidth;
  auto x_at = [&](int64_t row) {
    return FloorDiv(__int128{2} * xa * dy + __int128{2 * row + 1 - 2 * ya} * dx, __int128{2} * dy);
  };
  auto shade_at = [&](int64_t row) { return Shade16(sa + int64_t{row_step} * 2 * (row - ya) + row_step); };
  // 256ths of a row, less one, from the centre of `row` down to where the
  // edge leaves column x (it enters the next column on the row after).
  auto column_error = [&](int64_t row, int64_t x) -> uint16_t {
    if (dx == 0) return 0xFFFF;
    const int64_t boundary = dx > 0 ? x + 1 : x;
    __int128 num = __int128{256} * (__int128{2} * ya * dx + __int128{2} * (boundary - xa) * dy - (2 * row + 1) * dx);
    __int128 den = __int128{2} * dx;
    if (den < 0) num = -num, den = -den;
    const int64_t e = -FloorDiv(-num, den) - 1;
    return static_cast<uint16_t>(e < 0 ? 0 : e > 0xFFFF ? 0xFFFF : e);
  };
  auto region_of = [&](int64_t x) { return x < 0 ? kLeft : x >= width ? kRight : kInside; };
  int64_t row = first;
  while (row < end) {
    const int64_t x = x_at(row);
    const Region region = region_of(x);
    int64_t next = row + 1;
    if (region == kInside && !steep) {
      Dos94_TRACE2_enterevent(static_cast<uint16_t>(row), key, static_cast<uint16_t>(x),
                              static_cast<uint8_t>((shade_at(row) >> 9) & 63));
      row = next;
      continue;
    }
    while (next < end) {
      const int64_t nx = x_at(next);
      if (region_of(nx) != region || (region == kInside && nx != x)) break;
      ++next;
    }
    const int32_t rows = static_cast<int32_t>(next - row);
    if (region == kInside)
      Dos94_TRACE2_entervertedge(static_cast<uint16_t>(row), static_cast<uint16_t>(rows), static_cast<uint16_t>(x),
                                 shade_at(row), key);
    else
      Beside(region, static_cast<int32_t>(row), rows, x, dx, dy, steep, steep ? column_error(row, x) : 0,
             shade_at(row), key, shaded, whole);
    row = next;
  }
}

bool WhollyBeside(int64_t xa, int64_t xb) {
  return (xa <= 0 && xb <= 0) || (xa >= g_flightVpWidth && xb >= g_flightVpWidth);
}

void TraceEdge(const Dos94TraceEdge* e) {
  Trace(e->x0, e->y0, e->shade0, e->x1, e->y1, e->shade1, e->rowStep / 2, e->key, true, false);
}

int32_t PointShade(const Dos94MeshWorkspace* w, const Dos94LightBuffer* light, const Dos94ProjectedPoint* p,
                   uint32_t v, uint32_t next) {
  if (p == w->vertexPoints[v] && light && light->vertexLights[v] >= 0) return light->vertexLights[v];
  if (p == w->vertexPoints[next] && light && light->vertexLights[next] >= 0) return light->vertexLights[next];
  return p->shade & 0x7FFF;
}

}  // namespace

uint64_t Dos94_math2_calcEdgeSlope(uint32_t a, uint32_t b) {
  auto pack = [](uint32_t integer, uint32_t fraction) { return uint64_t{integer} | uint64_t{fraction & 0xFFFF} << 32; };
  auto general = [&](uint32_t a2, uint32_t b2) {
    if (b2 == 0) return pack(0x7FFFFFFF, 0);
    if (b2 == 1) return pack(a2, 0);
    const uint32_t q = a2 / b2, rem = a2 % b2;
    if (a2 / 65536 < b2) return pack(q, static_cast<uint32_t>((uint64_t{rem} << 16) / b2));
    return pack(rem > b2 / 2 ? q + 1 : q, rem);
  };
  if (a < 65536) {
    if (b >= 65536) {
      const bool v93 = Dos94Raster_Regions() && Dos94Raster_Regions()->control.mode1993;
      return pack(0, v93 ? Dos93_math2_divide32u(a << 16, b) : static_cast<uint32_t>((uint64_t{a} << 16) / b));
    }
    if (a == 0) return 0;
    return general(a, b);
  }
  if (b >= (1u << 24)) a >>= 8, b >>= 8;
  if (b < 65536) return general(a, b);
  while (b >= 131072) a >>= 1, b >>= 1;
  return pack(a / b, static_cast<uint32_t>((uint64_t{a % b} << 16) / b));
}

uint32_t Dos94Trace_ProjectionSlope(uint32_t major, uint32_t minor) {
  const uint64_t s = Dos94_math2_calcEdgeSlope(major, minor);
  const uint32_t integer = static_cast<uint32_t>(s);
  return integer > 0xFFFF ? 0xFFFFFFFFu : integer << 16 | static_cast<uint32_t>(s >> 32);
}

int16_t Dos94Trace_RowStep(int32_t shade0, int32_t shade1, int32_t dy) {
  const int32_t d = shade1 - shade0;
  const int32_t m = (d < 0 ? -d : d) / 2;
  const int32_t rows = dy < 0 ? -dy : dy;
  int32_t step = rows ? m / rows : m;
  if (step >= 256) step &= ~1;
  if (step > 32767) step = 32767;
  // Signed by the shade's growth downwards.
  const bool grows_down = (dy >= 0) == (d >= 0);
  return static_cast<int16_t>(grows_down ? step : -step);
}

void Dos94_TRACE2_xdomedge(Dos94TraceEdge* e) {
  if (e) TraceEdge(e);
}
void Dos94_TRACE2_ydomedge(Dos94TraceEdge* e) {
  if (e) TraceEdge(e);
}

void Dos94Trace_SubmitEdge(const Dos94ProjectedPoint* a, const Dos94ProjectedPoint* b, Dos94RasterObject* object,
                           uint8_t slot, uint8_t face_slot, int32_t shade0, int32_t shade1, int gouraud) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r || !a || !b || !object) return;
  ++r->control.edgeCounter;
  object->edges[slot].face1 = face_slot;
  object->edges[slot].face2 = 0;
  if (gouraud && !r->control.mode1993) r->tracer.steps[0] = Dos94Trace_RowStep(shade0, shade1, b->y - a->y);
  object->edges[slot].shadeStep = r->tracer.steps[0];
  const uint16_t key = static_cast<uint16_t>(r->control.nextObjectId << 8 | slot);
  const int32_t step = gouraud && !r->control.mode1993 ? r->tracer.steps[0] : 0;
  // The step is signed by the shade's growth downwards: the trace starts at
  // the upper end with that end's shade.
  Trace(a->x, a->y, gouraud ? shade0 : 0, b->x, b->y, gouraud ? shade1 : 0, step, key, gouraud != 0,
        WhollyBeside(a->x, b->x));
}

int Dos94_TRACE2_drawface(Dos94MeshWorkspace* w, Dos94LightBuffer* light, const Dos94ShapeFace* face,
                          Dos94RasterObject* object, uint8_t face_slot) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r || !w || !face || !object) return 0;
  const uint8_t* list = Dos94Assets_Data(face->list);
  const uint32_t n = face->vertexCount;
  if (!list || n == 0 || face->list.size < 2ull * n + 2) {
    w->error = 1;
    return 0;
  }
  const bool v93 = r->control.mode1993 != 0;
  const int gouraud = light ? light->gouraud : 0;
  const uint8_t skip_bits = v93 ? (DOS94_EDGE_BAND | DOS94_EDGE_RIGHT) : DOS94_EDGE_BAND;
  uint32_t with_points = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = list[1 + 2 * i], e = list[2 + 2 * i], next = list[3 + 2 * i];
    if (e >= w->shape.edgeOrSegments || v >= w->shape.vertexCount || next >= w->shape.vertexCount) {
      w->error = 1;
      return 0;
    }
    if (w->vertexPoints[v]) ++with_points;
    Dos94FaceEdge& edge = w->edges[e];
    const uint8_t cls = edge.edgeClass & static_cast<uint8_t>(~kTraced);
    if (cls == DOS94_EDGE_BEHIND || (cls & skip_bits)) {
      if (!(edge.edgeClass & kTraced) && r->tracer.firstClippedSlot == 0) r->tracer.firstClippedSlot = static_cast<uint16_t>(e);
      continue;
    }
    if (edge.edgeClass & kTraced) {
      object->edges[e].face2 = face_slot;
      continue;
    }
    if (!edge.first || !edge.second) {
      w->error = 1;
      return 0;
    }
    edge.edgeClass |= kTraced;
    Dos94Trace_SubmitEdge(edge.first, edge.second, object, static_cast<uint8_t>(e), face_slot,
                          PointShade(w, light, edge.first, v, next), PointShade(w, light, edge.second, v, next),
                          gouraud);
  }
  // A face cut by the eye plane: close it along the cut.
  if (with_points == 0 || with_points == n) return 1;
  const Dos94ProjectedPoint* cut[2] = {};
  uint32_t found = 0;
  for (uint32_t i = 0; i < n && found < 2; ++i) {
    const uint32_t v = list[1 + 2 * i], e = list[2 + 2 * i], next = list[3 + 2 * i];
    if (!w->vertexPoints[v] == !w->vertexPoints[next]) continue;
    const Dos94FaceEdge& edge = w->edges[e];
    const Dos94ProjectedPoint* own = w->vertexPoints[v] ? w->vertexPoints[v] : w->vertexPoints[next];
    cut[found++] = edge.first == own ? edge.second : edge.first;
  }
  if (found < 2 || !cut[0] || !cut[1] || cut[0]->y == cut[1]->y || (cut[0]->y < 0 && cut[1]->y < 0) ||
      (cut[0]->y >= g_flightVpHeight && cut[1]->y >= g_flightVpHeight))
    return 1;
  const bool right = cut[0]->x >= g_flightVpWidth && cut[1]->x >= g_flightVpWidth;
  if (right && !gouraud) return 1;
  uint32_t slot = r->tracer.firstClippedSlot;
  if (slot == 0) {
    slot = w->shape.edgeOrSegments ? w->shape.edgeOrSegments - 1u : 0;
    for (uint32_t e = 0; e < w->shape.edgeOrSegments; ++e)
      if (!(w->edges[e].edgeClass & 0x2A)) {
        slot = e;
        break;
      }
  }
  const uint16_t counter = r->control.edgeCounter;
  Dos94Trace_SubmitEdge(cut[0], cut[1], object, static_cast<uint8_t>(slot), face_slot, cut[0]->shade & 0x7FFF,
                        cut[1]->shade & 0x7FFF, gouraud);
  r->control.edgeCounter = counter;
  if (slot < DOS94_MESH_EDGES) w->edges[slot].edgeClass |= kTraced;
  r->tracer.firstClippedSlot = 0;
  return 1;
}

int Dos94_TRACE2_drawscreencoords(const uint64_t* points, uint32_t count, const Dos94ScreenBounds* bounds,
                                  uint8_t colour) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r || !points || count == 0 || !bounds) return 0;
  const int32_t width = g_flightVpWidth, height = g_flightVpHeight;
  if (bounds->maxX < 0 || bounds->maxY < 0 || bounds->minX >= width || bounds->minY >= height) return 0;
  // Equality only: the marking layers use the numbers above the limit.
  if (r->control.nextLine == r->control.lineIdLimit || r->control.nextLine >= DOS94_LINE_RECORDS) return 0;
  const uint16_t n = r->control.nextLine++;
  Dos94RasterLine& line = r->lines[n & 0x7F];
  line = {};
  line.colour = colour;
  line.owner = r->control.nextObjectId;
  line.drawTag = r->control.drawTag;
  line.z = -32767;
  const uint16_t key = static_cast<uint16_t>((n + 128) << 8 | r->tracer.lineColour);
  auto rows_of = [&](int64_t top, int64_t bottom, int64_t* first) {
    *first = top < 0 ? 0 : top;
    const int64_t last = bottom < height ? bottom : height;
    return last > *first ? last - *first : 0;
  };
  if (bounds->minX == bounds->maxX) {
    int64_t first;
    const int64_t rows = rows_of(bounds->minY, bounds->maxY, &first);
    if (rows > 0) {
      Dos94_TRACE2_entervertedge(static_cast<uint16_t>(first), static_cast<uint16_t>(rows), static_cast<uint16_t>(bounds->minX), 0, key);
      Dos94_TRACE2_entervertedge(static_cast<uint16_t>(first), static_cast<uint16_t>(rows), static_cast<uint16_t>(bounds->minX + 1), 0, key);
    }
    return 1;
  }
  if (bounds->minY == bounds->maxY) {
    const uint16_t row = static_cast<uint16_t>(bounds->minY);
    Dos94_TRACE2_enterevent(row, key, static_cast<uint16_t>(bounds->minX < 0 ? 0 : bounds->minX), 0);
    if (bounds->maxX < width) Dos94_TRACE2_enterevent(row, key, static_cast<uint16_t>(bounds->maxX), 0);
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t a = points[i], b = points[(i + 1) % count];
    const int64_t xa = Dos94_PointX(a), ya = Dos94_PointY(a), xb = Dos94_PointX(b), yb = Dos94_PointY(b);
    if (ya == yb || (ya < 0 && yb < 0) || (ya >= height && yb >= height)) continue;
    if (xa >= width && xb >= width) continue;
    if ((xa <= 0 && xb <= 0) || xa == xb) {
      int64_t first;
      const int64_t rows = rows_of(ya < yb ? ya : yb, ya < yb ? yb : ya, &first);
      if (rows > 0)
        Dos94_TRACE2_entervertedge(static_cast<uint16_t>(first), static_cast<uint16_t>(rows),
                                   static_cast<uint16_t>(xa <= 0 && xb <= 0 ? 0 : xa), 0, key);
      continue;
    }
    Trace(xa, ya, 0, xb, yb, 0, 0, key, false, false);
  }
  return 1;
}
