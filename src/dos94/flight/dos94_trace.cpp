#include "dos94/flight/dos94_trace.h"

#include "dos94/flight/dos93_math.h"
#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_projection.h"
#include "dos94/flight/dos94_raster.h"
#include "game98/render/render_scene.h"

namespace {

enum : uint8_t { kTraced = 0x20 };
enum { kNoRows = 2 };  // the clipping steps' answer when no row of the view remains

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t RowBelow(int64_t y) { return FloorDiv(y, 256); }   // the row an 8.8 y lies in
int64_t RowAbove(int64_t y) { return -FloorDiv(-y, 256); }  // the first row at or below y

uint16_t Shade16(int64_t s) { return static_cast<uint16_t>(s < 0 ? 0 : s > 32767 ? 32767 : s); }

bool Mode1993(void) { return Dos94Raster_Regions()->control.mode1993 != 0; }

// A stretch of an edge beside the view, as entered at its upper row: the
// stepping the sweep continues it with and where the edge stands there.
struct Beside {
  int64_t row, rows;
  bool right;
  bool away;  // the accumulator grows row by row going down
  uint32_t mode;
  uint16_t step, error;
  int64_t x;  // mode 1: x in 1/128 pixel; modes 2 and 3: the pixel column
  int64_t shade;
  uint16_t key;
};

// Dos94Trace_Outside. With 1994 data one clipped edge; with 1993 data, and
// for an unshaded edge wholly beside the view, a run at x = 0 on the left
// (the faces stay open from the border) and nothing on the right.
void Outside(const Beside& b, bool runs_only) {
  int64_t row = b.row, rows = b.rows;
  if (row < 0) rows += row, row = 0;
  if (row + rows > g_flightVpHeight) rows = g_flightVpHeight - row;
  if (rows <= 0) return;
  if (runs_only || Mode1993()) {
    if (!b.right)
      Dos94_TRACE2_entervertedge(static_cast<uint16_t>(row), static_cast<uint16_t>(rows), 0, Shade16(b.shade), b.key);
    return;
  }
  Dos94ClipData clip = {};
  clip.mode = b.mode;
  clip.side = b.right ? 1 : 0;
  clip.direction = b.away ? 1 : 0;
  clip.step = b.step;
  clip.error = b.error;
  clip.rowsLeft = static_cast<uint16_t>(rows);
  // The left side keeps the distance to the left of x = 0.
  const int64_t distance = b.right ? b.x : -b.x;
  clip.x = static_cast<uint32_t>(distance < 0 ? 0 : distance > 0xFFFFFF ? 0xFFFFFF : distance);
  Dos94_TRACE2_enterclipped(static_cast<uint16_t>(row), b.key, Shade16(b.shade), &clip);
}

// --- Flat edges ---------------------------------------------------------

// A flat edge after the row cut: x (1/128 pixel) where tracing starts, the
// step per row, and the rows. Trace row i (0 first) is screen row
// start + i going down, start - 1 - i going up; the crossing of trace row i
// is x + (half step + i steps) in the edge's x direction.
struct Flat {
  int64_t x;
  uint32_t step;
  uint32_t slope;  // integer pixels a row
  int xdir;
  bool up;
  int64_t start, rows;
  int64_t shade, rowStep;  // shade x 512, per trace row
  uint16_t key;
};

int64_t FlatRow(const Flat& f, int64_t i) { return f.up ? f.start - 1 - i : f.start + i; }

// Trace rows [i, i + count) of a flat edge beside the view.
Beside FlatBeside(const Flat& f, int64_t i, int64_t count, bool right) {
  const int64_t at = f.up ? i + count - 1 : i;  // the trace row of the upper screen row
  const int64_t half = f.step >> 1;
  Beside b = {};
  b.row = f.up ? FlatRow(f, at) : FlatRow(f, i);
  b.rows = count;
  b.right = right;
  b.key = f.key;
  b.shade = f.shade + f.rowStep / 2 + at * f.rowStep;
  const int64_t x = f.x + f.xdir * (half + at * int64_t{f.step});
  // Going down the screen x moves by xdir (down) or against it (up).
  const int down_dir = f.up ? -f.xdir : f.xdir;
  b.away = right ? down_dir > 0 : down_dir < 0;
  if (f.slope < 512) {
    b.mode = 1, b.step = static_cast<uint16_t>(f.step), b.x = x;
  } else {
    b.mode = 3, b.step = static_cast<uint16_t>(f.slope > 0xFFFF ? 0xFFFF : f.slope), b.x = FloorDiv(x, 128);
  }
  return b;
}

void FlatOctant(const Dos94FlatTracer* t, bool up, bool right) {
  if (!t || !Dos94Raster_Regions()) return;
  const bool v93 = Mode1993();
  const int64_t width128 = int64_t{g_flightVpWidth} * 128;
  const int64_t xdir = right ? 1 : -1;
  const int32_t shade_step = v93 ? 0 : t->rowStep / 2;  // the accumulator holds shade / 2
  // x (1/128 pixel) above bit 16, shade / 2 below it: integer in bits 8..13,
  // fraction in bits 0..7, bits 14 and 15 guard bits. One addition steps both.
  int64_t acc = int64_t{t->x} << 16 | (v93 ? 0 : (t->shade >> 1) & 0x3FFF);
  const int64_t step = xdir * int64_t{t->xStep} * 65536 + shade_step;
  if (!t->exactStart) acc += xdir * int64_t{t->xStep >> 1} * 65536 + (shade_step >> 1);
  for (int32_t i = 0; i < t->rowCount; ++i) {
    const int64_t row = up ? int64_t{t->firstRow} - 1 - i : int64_t{t->firstRow} + i;
    if (row < 0 || row >= g_flightVpHeight) return;
    // Guard bits 01: a shade that steps past 0 or 63 wraps within its own
    // bits and never carries into or borrows from x.
    acc = (acc & ~int64_t{0xFFFF}) | 0x4000 | (acc & 0x3FFF);
    const int64_t x = acc >> 16;
    if (x < 0 || x >= width128) {
      // The rest of the edge lies beside the view, on the side it moves to.
      const int64_t rest = t->rowCount - i;
      if (v93) {
        if (!right)
          Dos94_TRACE2_entervertedge(static_cast<uint16_t>(up ? row - rest + 1 : row), static_cast<uint16_t>(rest), 0, 0,
                                     t->key);
        return;
      }
      Beside b = {};
      b.row = up ? row - rest + 1 : row;
      b.rows = rest;
      b.right = x >= 0;
      b.away = !up;
      b.mode = 1;
      b.step = t->xStep;
      b.x = up ? x + xdir * (rest - 1) * t->xStep : x;
      b.shade = 2 * ((acc & 0x3FFF) + (up ? (rest - 1) * shade_step : 0));
      b.key = t->key;
      Outside(b, false);
      return;
    }
    Dos94_TRACE2_enterevent(static_cast<uint16_t>(row), t->key, static_cast<uint16_t>(x >> 7),
                            static_cast<uint8_t>((acc >> 8) & 63));
    acc += step;
  }
}

void FlatTracer(const Dos94FlatTracer& t, bool up, bool right) {
  if (Mode1993())
    Dos93_TRACE2_xedge(&t, up, right);
  else if (up)
    right ? Dos94_TRACE2_xupright(&t) : Dos94_TRACE2_xupleft(&t);
  else
    right ? Dos94_TRACE2_xdownright(&t) : Dos94_TRACE2_xdownleft(&t);
}

// --- Steep edges --------------------------------------------------------

// A steep edge stands at pixel column `column` from y (8.8) for `a` more
// (8.8) and then `step` a column; `span` (8.8) of it, from y on in its own
// direction, lies beside the view. The sweep steps the stretch's column
// Bresenham-wise from its upper row: the error is how far (8.8, less one
// row) the column at that row reaches down.
Beside SteepBeside(int64_t y, int64_t a, int64_t step, int64_t column, int xdir, bool up, int64_t span, int64_t shade,
                   int64_t column_shade, uint16_t key, bool right) {
  Beside b = {};
  b.right = right;
  b.mode = 2;
  b.step = static_cast<uint16_t>(step > 0xFFFF ? 0xFFFF : step);
  b.key = key;
  b.shade = shade;
  int64_t error;
  if (!up) {
    b.row = RowBelow(y);
    b.rows = RowBelow(y + span) - b.row;
    b.x = column;
    error = y + a - (b.row + 1) * 256;
  } else {
    // The upper row lies some columns further on: the j-th column after the
    // present one ends (at its lower side) at y - a - (j - 1) step.
    b.row = RowAbove(y - span);
    b.rows = RowAbove(y) - b.row;
    const int64_t reach = y - a - b.row * 256;
    const int64_t j = reach <= 0 ? 0 : 1 + (reach - 1) / step;
    b.x = column + xdir * j;
    b.shade = shade + j * column_shade;
    error = (j == 0 ? y : y - a - (j - 1) * step) + 255 - (b.row + 1) * 256;
  }
  b.error = static_cast<uint16_t>(error < 0 ? 0 : error > 0xFFFF ? 0xFFFF : error);
  const int down_dir = up ? -xdir : xdir;
  b.away = right ? down_dir > 0 : down_dir < 0;
  return b;
}

void SteepOctant(const Dos94SteepTracer* t, bool up, bool right) {
  if (!t || !Dos94Raster_Regions()) return;
  const bool v93 = Mode1993();
  const int xdir = right ? 1 : -1;
  const int64_t step = t->perColumn;
  const int64_t column_shade = v93 ? 0 : t->columnStep / 2;  // shade / 2 units, as the accumulator
  int64_t y = t->y, left = t->rows, x = t->x, shade = v93 ? 0 : t->shade >> 1;
  bool first = true;
  while (left > 0) {
    // The first column is half a column: the edge starts at its centre.
    int64_t advance = first ? step >> 1 : step;
    if (advance > left) advance = left;
    const int64_t next_y = up ? y - advance : y + advance;
    const int64_t next_shade = shade + (first ? column_shade >> 1 : column_shade);
    int64_t top = up ? RowAbove(next_y) : RowBelow(y);
    int64_t rows = up ? RowAbove(y) - top : RowBelow(next_y) - top;
    if (rows <= 0) return;  // no new row reached
    if (top < 0) rows += top, top = 0;
    if (top + rows > g_flightVpHeight) rows = g_flightVpHeight - top;
    if (rows <= 0) return;
    // The run carries the shade of its upper row.
    Dos94_TRACE2_entervertedge(static_cast<uint16_t>(top), static_cast<uint16_t>(rows), static_cast<uint16_t>(x),
                               Shade16(2 * (up ? next_shade : shade)), t->key);
    y = next_y, shade = next_shade, left -= advance, first = false;
    if (left <= 0 || (up ? y <= 0 : RowBelow(y) >= g_flightVpHeight)) return;
    x += xdir;
    if (x < 0 || x >= g_flightVpWidth) {
      // clipped_y: the rest of the edge beside the view.
      if (v93) {
        const int64_t from = up ? RowAbove(y - left) : RowBelow(y);
        const int64_t to = up ? RowAbove(y) : RowBelow(y + left);
        Beside b = {};
        b.row = from, b.rows = to - from, b.key = t->key, b.right = right;
        Outside(b, true);
        return;
      }
      Outside(SteepBeside(y, step, step, x, xdir, up, left, 2 * shade, 2 * column_shade, t->key, right), false);
      return;
    }
  }
}

void SteepTracer(const Dos94SteepTracer& t, bool up, bool right) {
  if (Mode1993())
    Dos93_TRACE2_yedge(&t, up, right);
  else if (up)
    right ? Dos94_TRACE2_yupright(&t) : Dos94_TRACE2_yupleft(&t);
  else
    right ? Dos94_TRACE2_ydownright(&t) : Dos94_TRACE2_ydownleft(&t);
}

// --- Both ---------------------------------------------------------------

// Fills in what the tracer computes itself: the slope (flat: x per row,
// steep: rows per column) and the directions.
void Prepare(Dos94TraceEdge* e, bool steep) {
  const int64_t dx = int64_t{e->x1} - e->x0, dy = int64_t{e->y1} - e->y0;
  e->xDirection = static_cast<int8_t>(dx < 0 ? -1 : 1);
  e->yDirection = static_cast<int8_t>(dy < 0 ? -1 : 1);
  if (e->slope != 0 || e->slopeFraction != 0) return;
  const uint32_t ax = static_cast<uint32_t>(dx < 0 ? -dx : dx), ay = static_cast<uint32_t>(dy < 0 ? -dy : dy);
  if (steep && ax == ay / 2) {
    e->slope = 2;
    return;
  }
  const uint64_t s = steep ? Dos94_math2_calcEdgeSlope(ay, ax) : Dos94_math2_calcEdgeSlope(ax, ay);
  e->slope = static_cast<uint32_t>(s);
  e->slopeFraction = static_cast<uint16_t>(s >> 32);
}

// The row cut shared by both clipping steps: the first row inside the view
// the tracer starts at, the rows cut before it and the rows it covers.
struct RowCut {
  bool up;
  int64_t start, cut, rows;
};
RowCut CutRows(const Dos94TraceEdge* e) {
  RowCut c = {};
  c.up = e->y1 < e->y0;
  const int64_t h = g_flightVpHeight;
  c.start = e->y0;
  if (!c.up && c.start < 0) c.cut = -c.start, c.start = 0;
  if (c.up && c.start > h) c.cut = c.start - h, c.start = h;
  c.rows = c.up ? c.start - (e->y1 > 0 ? e->y1 : 0) : (e->y1 < h ? e->y1 : h) - c.start;
  return c;
}

uint64_t RawSlope(const Dos94TraceEdge* e) { return uint64_t{e->slope} << 16 | e->slopeFraction; }

Flat FlatOf(const Dos94TraceEdge* e, const RowCut& c) {
  Flat f = {};
  f.slope = e->slope;
  f.step = e->slope >= 512 ? 0xFFFF : e->slope * 128 + (e->slopeFraction >> 9);
  f.xdir = e->xDirection;
  f.up = c.up;
  f.start = c.start;
  f.rows = c.rows;
  f.key = e->key;
  // Per trace row; the edge's row step is signed by the downward direction.
  f.rowStep = c.up ? -int64_t{e->rowStep} : e->rowStep;
  // The cut moves x by slope x rows (16.16), kept to 1/128 pixel.
  f.x = int64_t{e->x0} * 128 + f.xdir * static_cast<int64_t>(RawSlope(e) * static_cast<uint64_t>(c.cut) >> 9);
  f.shade = e->shade0 + c.cut * f.rowStep;
  return f;
}

// The steep counterpart: the column after the cut and the tracer's values.
struct Steep {
  int64_t column;
  int64_t step;  // rows per column, 8.8
  int xdir;
  bool up;
  int64_t y, span;  // 8.8: where tracing starts, and how far it goes
  int64_t shade, rowStep, columnStep;
  uint16_t key;
};

Steep SteepOf(const Dos94TraceEdge* e, const RowCut& c) {
  Steep s = {};
  s.xdir = e->xDirection;
  s.up = c.up;
  s.step = e->slope >= 256 ? 0xFFFF : e->slope * 256 + (e->slopeFraction >> 8);
  s.y = c.start * 256;
  s.span = c.rows * 256;
  s.key = e->key;
  s.rowStep = c.up ? -int64_t{e->rowStep} : e->rowStep;
  s.columnStep = e->columnStep;
  const uint64_t raw = RawSlope(e);
  // The cut moves x by rows / slope columns.
  s.column = e->x0 + s.xdir * static_cast<int64_t>(raw ? (static_cast<uint64_t>(c.cut) << 16) / raw : 0);
  s.shade = e->shade0 + c.cut * s.rowStep;
  return s;
}

// Where the first row lies, for a flat edge: -1 left of the view, 1 right
// of it, 0 inside it or entering it (the rows to skip before it enters),
// with entry x and skip count.
int ClassifyFlat(Dos94TraceEdge* e, const Flat& f) {
  const int64_t width = g_flightVpWidth;
  const int64_t px = FloorDiv(f.x, 128);
  e->xAtFirstRow = static_cast<int32_t>(f.x);
  e->entryX = static_cast<uint16_t>(px < 0 ? 0 : px);
  e->skipCount = 0;
  if (px >= 0 && px < width) return 0;
  const bool left = px < 0;
  if (left ? f.xdir < 0 : f.xdir > 0) return left ? -1 : 1;
  // Moving towards the view: it enters after k = u / slope + 1 rows.
  const int64_t u = left ? -f.x : f.x - (width - 1) * 128;  // 1/128 pixel
  const uint64_t raw = RawSlope(e);
  if (u >= (int64_t{1} << 24) * 128 || raw == 0) return left ? -1 : 1;
  const int64_t before = static_cast<int64_t>((static_cast<uint64_t>(u) << 9) / raw);
  if (before > 256 || before >= f.rows) return left ? -1 : 1;
  e->skipCount = static_cast<uint16_t>(before + 1);
  e->entryX = static_cast<uint16_t>(left ? 0 : width - 1);
  return 0;
}

int ClassifySteep(const Steep& s) {
  const int64_t x = s.column, w = g_flightVpWidth, h = g_flightVpHeight;
  if (x >= 65536) return 1;
  if (x > 0) return (static_cast<uint16_t>(x) > h + w || (s.xdir > 0 && x >= w)) ? 1 : 0;
  if (x == 0) return s.xdir < 0 ? -1 : 0;
  return (s.xdir < 0 || x < -65536 || x <= -h) ? -1 : 0;
}

void TraceFlat(Dos94TraceEdge* e, bool wholly, bool shaded) {
  Prepare(e, false);
  if (e->y0 == e->y1) return;
  if (e->slope >= 65536) {
    // A horizontal edge: at most a run at x = 0 when its end lies left of the view.
    const RowCut c = CutRows(e);
    if (c.rows > 0 && e->x1 < 0)
      Dos94_TRACE2_entervertedge(static_cast<uint16_t>(c.up ? c.start - c.rows : c.start), static_cast<uint16_t>(c.rows),
                                 0, 0, e->key);
    return;
  }
  const RowCut c = CutRows(e);
  if (c.rows <= 0) return;
  const Flat f = FlatOf(e, c);
  if (wholly) {
    Outside(FlatBeside(f, 0, f.rows, e->x0 > 0), !shaded);
    return;
  }
  const int where = ClassifyFlat(e, f);
  if (where != 0) {
    Outside(FlatBeside(f, 0, f.rows, where > 0), false);
    return;
  }
  Dos94FlatTracer t = {};
  t.xStep = static_cast<uint16_t>(f.step);
  t.key = f.key;
  t.rowStep = static_cast<int16_t>(f.rowStep);
  int64_t skipped = 0;
  if (e->skipCount == 0) {
    t.x = static_cast<uint16_t>(f.x);
  } else {
    // The rows before the edge reaches the border lie beside the view; the
    // rest is traced from the border column itself.
    skipped = e->skipCount - 1;
    if (skipped > 0) Outside(FlatBeside(f, 0, skipped, e->entryX != 0), false);
    t.x = static_cast<uint16_t>(int64_t{e->entryX} * 128);
    t.exactStart = 1;
  }
  t.shade = Shade16(f.shade + skipped * f.rowStep);
  t.firstRow = static_cast<uint8_t>(c.up ? f.start - skipped : f.start + skipped);
  t.rowCount = static_cast<uint8_t>(f.rows - skipped);
  e->firstRow = static_cast<uint8_t>(FlatRow(f, skipped));
  e->lastRow = static_cast<uint8_t>(FlatRow(f, f.rows - 1));
  FlatTracer(t, c.up, f.xdir > 0);
}

void TraceSteep(Dos94TraceEdge* e, bool wholly, bool shaded) {
  Prepare(e, true);
  if (e->y0 == e->y1) return;
  const RowCut c = CutRows(e);
  if (c.rows <= 0) return;
  const Steep s = SteepOf(e, c);
  const bool inside = s.column >= 0 && s.column < g_flightVpWidth;
  auto whole_beside = [&](bool right) {
    Outside(SteepBeside(s.y, s.step >> 1, s.step, s.column, s.xdir, s.up, s.span, s.shade, s.columnStep, s.key, right),
            wholly && !shaded);
  };
  if (wholly) return whole_beside(e->x0 > 0);
  const int where = ClassifySteep(s);
  e->xAtFirstRow = static_cast<int32_t>(s.column);
  if (where != 0) return whole_beside(where > 0);
  const int64_t upper = s.up ? c.start - c.rows : c.start;
  if (e->slope >= static_cast<uint32_t>(g_flightVpHeight)) {
    // A vertical edge: one run of its rows, with the shade of its upper end.
    if (!inside) return whole_beside(s.column >= g_flightVpWidth);
    Dos94_TRACE2_entervertedge(static_cast<uint16_t>(upper), static_cast<uint16_t>(c.rows),
                               static_cast<uint16_t>(s.column), Shade16(s.up ? e->shade1 : s.shade), s.key);
    return;
  }
  int64_t y = s.y, span = s.span, column = s.column, shade = s.shade;
  if (!inside) {
    // Columns to the border: k columns, the first one half, lie beside the view.
    const bool right = column >= g_flightVpWidth;
    const int64_t k = right ? column - (g_flightVpWidth - 1) : -column;
    const int64_t beside = (s.step >> 1) + (k - 1) * s.step;
    if (beside >= span || beside > 0xFFFF * 256) return whole_beside(right);
    const int64_t border_y = s.up ? y - beside : y + beside;
    const int64_t rows = s.up ? RowAbove(y) - RowAbove(border_y) : RowBelow(border_y) - RowBelow(y);
    if (rows >= 1)
      Outside(SteepBeside(y, s.step >> 1, s.step, column, s.xdir, s.up, beside, shade, s.columnStep, s.key, right), false);
    // (Less than a row: the fraction becomes the tracer's starting y.)
    y = border_y, span -= beside;
    shade += s.columnStep / 2 + (k - 1) * s.columnStep;
    column = right ? g_flightVpWidth - 1 : 0;
    e->skipCount = static_cast<uint16_t>(rows);
    e->entryX = static_cast<uint16_t>(column);
  }
  Dos94SteepTracer t = {};
  t.y = static_cast<uint16_t>(y);
  t.rows = static_cast<uint16_t>(span);
  t.x = static_cast<uint16_t>(column);
  t.perColumn = static_cast<uint16_t>(s.step);
  t.shade = Shade16(shade);
  t.key = s.key;
  t.columnStep = static_cast<int16_t>(s.columnStep);
  t.rowStep = static_cast<int16_t>(s.rowStep);
  e->firstRow = static_cast<uint8_t>(upper);
  e->lastRow = static_cast<uint8_t>(upper + c.rows - 1);
  SteepTracer(t, s.up, s.xdir > 0);
}

bool IsFlat(const Dos94TraceEdge* e) {
  const int64_t dx = int64_t{e->x1} - e->x0, dy = int64_t{e->y1} - e->y0;
  return (dy < 0 ? -dy : dy) / 2 < (dx < 0 ? -dx : dx);
}

void TraceAny(Dos94TraceEdge* e, bool wholly, bool shaded) {
  if (IsFlat(e))
    TraceFlat(e, wholly, shaded);
  else
    TraceSteep(e, wholly, shaded);
}

bool WhollyBeside(int64_t xa, int64_t xb) {
  return (xa <= 0 && xb <= 0) || (xa >= g_flightVpWidth && xb >= g_flightVpWidth);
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

int16_t Dos94Trace_ColumnStep(int32_t shade0, int32_t shade1, int32_t dx) {
  const int32_t d = shade1 - shade0;
  const int32_t m = d < 0 ? -d : d;
  const int32_t columns = dx < 0 ? -dx : dx;
  if (columns >= m) return 0;
  int32_t step = columns ? m / columns : m;
  step &= ~3;
  if (step > 32764) step = 32764;
  return static_cast<int16_t>(d < 0 ? -step : step);
}

void Dos94Trace_Edge(Dos94TraceEdge* e) {
  if (e && Dos94Raster_Regions()) TraceAny(e, false, true);
}
void Dos94_TRACE2_xdomedge(Dos94TraceEdge* e) {
  if (e && Dos94Raster_Regions()) TraceFlat(e, false, true);
}
void Dos94_TRACE2_ydomedge(Dos94TraceEdge* e) {
  if (e && Dos94Raster_Regions()) TraceSteep(e, false, true);
}

int Dos94_TRACE2_xdomclipy(Dos94TraceEdge* e) {
  if (!e) return kNoRows;
  Prepare(e, false);
  const RowCut c = CutRows(e);
  if (c.rows <= 0 || e->y0 == e->y1) return kNoRows;
  const Flat f = FlatOf(e, c);
  e->firstRow = static_cast<uint8_t>(FlatRow(f, 0));
  e->lastRow = static_cast<uint8_t>(FlatRow(f, f.rows - 1));
  return ClassifyFlat(e, f);
}

int Dos94_TRACE2_ydomclipy(Dos94TraceEdge* e) {
  if (!e) return kNoRows;
  Prepare(e, true);
  const RowCut c = CutRows(e);
  if (c.rows <= 0 || e->y0 == e->y1) return kNoRows;
  const Steep s = SteepOf(e, c);
  e->xAtFirstRow = static_cast<int32_t>(s.column);
  e->firstRow = static_cast<uint8_t>(c.up ? c.start - 1 : c.start);
  e->lastRow = static_cast<uint8_t>(c.up ? c.start - c.rows : c.start + c.rows - 1);
  return ClassifySteep(s);
}

void Dos94_TRACE2_xdownright(const Dos94FlatTracer* t) { FlatOctant(t, false, true); }
void Dos94_TRACE2_xdownleft(const Dos94FlatTracer* t) { FlatOctant(t, false, false); }
void Dos94_TRACE2_xupright(const Dos94FlatTracer* t) { FlatOctant(t, true, true); }
void Dos94_TRACE2_xupleft(const Dos94FlatTracer* t) { FlatOctant(t, true, false); }
void Dos94_TRACE2_ydownright(const Dos94SteepTracer* t) { SteepOctant(t, false, true); }
void Dos94_TRACE2_ydownleft(const Dos94SteepTracer* t) { SteepOctant(t, false, false); }
void Dos94_TRACE2_yupright(const Dos94SteepTracer* t) { SteepOctant(t, true, true); }
void Dos94_TRACE2_yupleft(const Dos94SteepTracer* t) { SteepOctant(t, true, false); }
// The 1993 tracers step the same x (1/128 pixel) and y (8.8) values, all of
// which stay within 16 bits; they carry no shade and never enter clipped
// edges (the octant cores ask the edition). A steep edge's last run never
// ends within a row here (it starts on a row boundary, or on the border
// column's y with its rows reduced by as much), so no closing crossing
// after the last run is needed; one on the row below the edge would leave
// its face open for the rest of that row.
void Dos93_TRACE2_xedge(const Dos94FlatTracer* t, int up, int right) { FlatOctant(t, up != 0, right != 0); }
void Dos93_TRACE2_yedge(const Dos94SteepTracer* t, int up, int right) { SteepOctant(t, up != 0, right != 0); }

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
  const bool shaded = gouraud && !r->control.mode1993;
  if (shaded) r->tracer.steps[1] = Dos94Trace_ColumnStep(shade0, shade1, b->x - a->x);
  // Traced from the edge's first point; an unshaded edge carries shade 0.
  Dos94TraceEdge e = {};
  e.x0 = a->x, e.y0 = a->y, e.x1 = b->x, e.y1 = b->y;
  e.shade0 = static_cast<int16_t>(shaded ? shade0 : 0);
  e.shade1 = static_cast<int16_t>(shaded ? shade1 : 0);
  e.rowStep = static_cast<int16_t>(shaded ? 2 * r->tracer.steps[0] : 0);
  e.columnStep = shaded ? r->tracer.steps[1] : int16_t{0};
  e.key = key;
  TraceAny(&e, WhollyBeside(a->x, b->x), gouraud != 0);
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
    Dos94TraceEdge e = {};
    e.x0 = static_cast<int32_t>(xa), e.y0 = static_cast<int32_t>(ya);
    e.x1 = static_cast<int32_t>(xb), e.y1 = static_cast<int32_t>(yb);
    e.key = key;
    TraceAny(&e, false, false);
  }
  return 1;
}
