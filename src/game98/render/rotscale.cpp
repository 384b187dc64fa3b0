#include "game98/render/rotscale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/render/render_scene.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/world/flight_display.h"
#include "game98/world/image_set.h"
#include "port/present/display.h"

namespace {

struct TangentTables {
  uint16_t t110[ROTSPRITE_TANGENTS], t91[ROTSPRITE_TANGENTS], t100[ROTSPRITE_TANGENTS];
  TangentTables() {
    auto entry = [](double v) { return (uint16_t)std::min<long>(65535, std::lround(v)); };
    for (uint32_t k = 0; k < ROTSPRITE_TANGENTS; ++k) {
      const double t = std::tan(k * 64.0 * 2.0 * std::numbers::pi / 65536.0);
      t110[k] = entry(65536.0 * 1.1 * t);
      t91[k] = entry(65536.0 * t / 1.1);
    }
    t91[127] += 1;  // one above the rule, as the tables have always held it
    const uint16_t low[8] = {0, 402, 804, 1206, 1608, 2011, 2414, 2817};
    for (uint32_t k = 0; k < ROTSPRITE_TANGENTS; ++k) t100[k] = k < 8 ? low[k] : t91[k];
  }
};
const TangentTables s_tangents;

}  // namespace

const uint16_t* const g_rotSpriteTangent110 = s_tangents.t110;
const uint16_t* const g_rotSpriteTangent91 = s_tangents.t91;
const uint16_t* const g_rotSpriteTangent100 = s_tangents.t100;
const uint8_t g_rotSpriteColorShiftByFormat[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t g_rotSpriteRunLengthMaskByFormat[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

RotSpriteLineData g_flightSwRotSpriteCoeffStorage = {};
uint16_t g_rotSpriteScaleState[518] = {};
int16_t g_flightSwRotSpriteEdgeCursorX = 0, g_flightSwRotSpriteEdgeCursorY = 0;
int32_t g_flightSwRotSpritePrimaryEdge = 0, g_flightSwRotSpriteSecondaryEdge = 0;
int32_t g_flightSwRotSpriteSpanBaseX = 0;
int32_t g_flightSwRotSpriteClipMinX = -1, g_flightSwRotSpriteClipMaxX = -1;
uint8_t g_flightSwRotSpriteSpanRunsEnabled = 0;

namespace {

// The sprite buffer and the viewport bound by the last preparation.
struct Target {
  uint8_t* buffer;
  size_t bytes;
  int32_t width, height, maxX, maxY, bpp, pitch;
  bool square;
  uint16_t threshold;
} s_target = {};

// The colour tables of the current bitmap.
uint8_t s_tint[ROTSPRITE_COLOURS], s_tintLo[ROTSPRITE_COLOURS], s_tintHi[ROTSPRITE_COLOURS];

struct SpanRun {
  int32_t start, colour, length;
};
SpanRun s_runs[ROTSPRITE_SPAN_RUNS];

// The first and last byte a draw wrote into the sprite buffer.
intptr_t s_dirtyFirst = INTPTR_MAX, s_dirtyLast = -1;

// The line walk's state beside the published globals.
struct Walk {
  int32_t minorSign;    // +1: points go up (x-major) or right (y-major)
  int32_t stepSign;     // +1: the next line is one row up or one column right
  int32_t maxMinor;     // the viewport's last row (x-major) or column (y-major)
  int32_t majorOrigin;  // column or row of point 0
  uint16_t accumulator;
  bool skip;
} s_walk = {};

RotSpriteLineData& Line() { return g_flightSwRotSpriteCoeffStorage; }

int32_t Minor(const RotSpritePoint& p, const RotSpriteLineData& d) { return d.major ? p.x : p.y; }

// Index of the first point whose minor coordinate is at least v (n when none).
int32_t FirstAtLeast(int32_t v) {
  const RotSpriteLineData& d = Line();
  int32_t lo = 0, hi = d.pointCount;
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (Minor(d.points[mid], d) < v)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The visible index range of the line whose point 0 is at minor coordinate
// m0: the points with 0 <= m0 + sign x minor <= max minor. The minor
// coordinates rise along the line, so the range is one run of indices.
void ClipLine(int32_t m0) {
  const int32_t s = s_walk.minorSign;
  const int32_t lo = s > 0 ? -m0 : m0 - s_walk.maxMinor;
  const int32_t hi = s > 0 ? s_walk.maxMinor - m0 : m0;
  const int32_t first = FirstAtLeast(lo), past = FirstAtLeast(hi + 1);
  if (first >= past) {
    g_flightSwRotSpriteClipMinX = g_flightSwRotSpriteClipMaxX = -1;
  } else {
    g_flightSwRotSpriteClipMinX = first;
    g_flightSwRotSpriteClipMaxX = past - 1;
  }
}

// The whole line has left the viewport in the stepping direction.
bool Stopped() {
  const int32_t m0 = g_flightSwRotSpritePrimaryEdge, far = g_flightSwRotSpriteSecondaryEdge;
  if (s_walk.stepSign > 0) return std::min(m0, far) > s_walk.maxMinor;
  return std::max(m0, far) < 0;
}

// Byte offset in the sprite buffer of the current line's point 0.
intptr_t LineOffset() {
  const RotSpriteLineData& d = Line();
  const intptr_t m0 = g_flightSwRotSpritePrimaryEdge;
  if (d.major == 0) return s_walk.majorOrigin * (intptr_t)s_target.bpp + (s_target.maxY - m0) * s_target.pitch;
  return m0 * s_target.bpp + (intptr_t)(s_target.maxY - s_walk.majorOrigin) * s_target.pitch;
}

void BuildLine(uint16_t angle) {
  RotSpriteLineData& d = Line();
  const bool square = s_target.square;
  const uint16_t threshold = s_target.threshold;
  d.angle = angle;
  d.sineSign = angle & 0x8000;
  d.cosineSign = (uint16_t)(angle + 0x4000) & 0x8000;
  uint16_t e;
  if (angle < 0x8000) {
    d.flipY = 0;
    if (angle > 0x3FFF)
      d.flipX = 2, e = (uint16_t)(0x8000 - angle);
    else
      d.flipX = 0, e = angle;
  } else {
    const uint16_t h = angle & 0x7FFF;
    d.flipY = 1;
    if (h & 0x4000)
      d.flipX = 0, e = (uint16_t)(0x8000 - h);
    else
      d.flipX = 2, e = h;
  }
  d.sine = trig2_calcsineofangle(e);
  d.cosine = trig2_calcsineofangle((uint16_t)(e + 0x4000));
  const uint16_t* minor_table = square ? g_rotSpriteTangent100 : g_rotSpriteTangent91;
  const uint16_t* major_table = square ? g_rotSpriteTangent100 : g_rotSpriteTangent110;
  if (e < threshold) {
    d.major = 0;
    d.tangent = minor_table[e >> 6];
    d.majorCosine = d.cosine;
    d.pointCount = (uint16_t)s_target.width;
  } else {
    d.major = 4;
    d.tangent = major_table[(0x4000 - e) >> 6];
    d.majorCosine = trig2_calcsineofangle((uint16_t)(0x8000 - e));
    d.pointCount = (uint16_t)s_target.height;
  }
  uint16_t accumulator = 0x8000;
  int16_t minor = 0;
  for (uint32_t i = 0; i < d.pointCount; ++i) {
    if (i) {
      const uint32_t sum = (uint32_t)accumulator + d.tangent;
      accumulator = (uint16_t)sum;
      minor = (int16_t)(minor + (sum >> 16));
    }
    d.points[i] = d.major ? RotSpritePoint{minor, (int16_t)i} : RotSpritePoint{(int16_t)i, minor};
  }
  d.minorExtent = d.pointCount ? (uint16_t)Minor(d.points[d.pointCount - 1], d) : 0;

  const uint16_t p = (uint16_t)(angle - 0x4000);
  uint16_t q = p & 0x7FFF;
  if (p & 0x4000) q = (uint16_t)(0x8000 - q);
  if (q < threshold) {
    d.perpMajor = 0;
    d.perpStep = minor_table[q >> 6];
  } else {
    d.perpMajor = 4;
    d.perpStep = major_table[(0x4000 - q) >> 6];
  }
  d.rowFactor = (uint16_t)(((uint64_t)d.perpStep * d.tangent + 0x800000) >> 24);
  if (!square && d.perpMajor == d.major) {
    if ((uint16_t)((angle & 0x7FFF) - 0x2000) <= 0x3FFF) {
      // Near the diagonal both steps are tangents of about 45 degrees, never 0.
      d.perpStep = d.perpStep ? ((0x1000000u / d.perpStep) << 8) & 0xFFFF00u : 0;
      d.rowFactor = d.tangent >> 8;
    } else {
      d.perpStep = 0x01000100u;
      d.rowFactor = (uint16_t)(((uint32_t)d.tangent * 0xD800u) >> 24);
    }
  }
  d.singleFlip = (uint16_t)(d.flipY + d.flipX / 2);
  d.lineCase = (uint16_t)(d.major + d.flipX + d.flipY);
  for (uint32_t i = 0; i < d.pointCount; ++i) {
    const int32_t x = d.flipX ? -d.points[i].x : d.points[i].x;
    const int32_t y = d.flipY ? d.points[i].y : -d.points[i].y;
    d.offsets[i] = x * s_target.bpp + y * s_target.pitch;
  }
  d.viewportWidth = (uint16_t)s_target.width;
  d.viewportHeight = (uint16_t)s_target.height;
  d.pitch = s_target.pitch;
  d.axisSwapThreshold = threshold;
  d.valid = 1;
}

// The perpendicular shift after a line step: the start point's index moves
// along the line by the accumulated perpendicular step.
void ShiftPerpendicular() {
  const RotSpriteLineData& d = Line();
  const uint32_t sum = (uint32_t)s_walk.accumulator + (d.perpStep & 0xFFFF);
  s_walk.accumulator = (uint16_t)sum;
  const int32_t shift = (int32_t)(sum >> 16) + ((d.perpStep >> 16) ? 1 : 0);
  if (!shift || !d.pointCount) return;
  const int32_t n = d.pointCount;
  const int32_t f = ((g_flightSwRotSpriteSpanBaseX % n) + n) % n;
  static const bool kBack[8] = {true, false, false, true, false, true, true, false};
  const bool back = kBack[d.lineCase & 7];
  g_flightSwRotSpriteSpanBaseX += back ? -shift : shift;
  // The neighbour in the moving direction; before point 0 stands the minor
  // extent, after the last point the next level.
  const int32_t here = Minor(d.points[f], d);
  int32_t next;
  if (back)
    next = f == 0 ? d.minorExtent : Minor(d.points[f - 1], d);
  else
    next = f == n - 1 ? here + 1 : Minor(d.points[f + 1], d);
  if (next != here) s_walk.skip = true;
}

// Writes the recorded runs on the current line.
void DrawRuns(int32_t count, int32_t total) {
  if (g_flightSwRotSpriteClipMaxX < 0) return;
  const RotSpriteLineData& d = Line();
  const int32_t base = g_flightSwRotSpriteSpanBaseX;
  const int32_t lo = g_flightSwRotSpriteClipMinX, hi = g_flightSwRotSpriteClipMaxX;
  const intptr_t line = LineOffset();
  const bool whole = base + total < hi && base >= 0 && base >= lo;
  for (int32_t r = 0; r < count; ++r) {
    const SpanRun& run = s_runs[r];
    int32_t from = base + run.start, to = from + run.length;
    if (!whole) from = std::max(from, lo), to = std::min(to, hi);
    for (int32_t i = from; i < to; ++i) {
      const intptr_t at = line + d.offsets[i];
      // The clip range keeps every point inside the viewport; the check
      // keeps a fault there from writing outside the buffer.
      if (at < 0 || at + s_target.bpp > (intptr_t)s_target.bytes) continue;
      s_target.buffer[at] = (uint8_t)run.colour;
      if (s_target.bpp == 2) s_target.buffer[at + 1] = ROTSPRITE_OPAQUE_HIGH;
      s_dirtyFirst = std::min(s_dirtyFirst, at);
      s_dirtyLast = std::max(s_dirtyLast, at);
    }
  }
}

// (in x, in y) rotated by the line data's angle at the current scale.
void RotatePoint(int32_t in_x, int32_t in_y, int32_t* out_x, int32_t* out_y) {
  const RotSpriteLineData& d = Line();
  const int64_t s = g_rotSpriteScaleState[0];
  const int64_t ax = in_x < 0 ? -(int64_t)in_x : in_x, ay = in_y < 0 ? -(int64_t)in_y : in_y;
  int64_t X = (ax * s + 128) >> 8;
  int64_t Y = (s * ((ay * g_rotSpriteScaleState[517] + 128) >> 8) + 128) >> 8;
  if (in_x < 0) X = -X;
  if (in_y < 0) Y = -Y;
  const int64_t c = d.cosineSign ? -(int64_t)d.cosine : d.cosine;
  const int64_t sn = d.sineSign ? -(int64_t)d.sine : d.sine;
  *out_x = (int32_t)((X * c + Y * sn + 0x8000) >> 16);
  const int64_t v = (X * sn - Y * c + 0x8000) >> 16;
  const int64_t aspect = g_rotSpriteScaleState[516];
  *out_y = (int32_t)(v >= 0 ? (v * aspect + 128) >> 8 : -((-v * aspect + 128) >> 8));
}

void ScaleSetup(uint16_t scale) {
  const RotSpriteLineData& d = Line();
  uint16_t* st = g_rotSpriteScaleState;
  st[0] = scale;
  st[516] = s_target.square ? 256 : 233;
  st[517] = s_target.square ? 256 : 282;
  const uint32_t b = ((uint32_t)d.majorCosine * scale) >> 16;
  st[2] = (uint16_t)(d.major ? (b * st[516]) >> 8 : b);
  const uint32_t dd = b + (b * d.rowFactor) / 256;
  st[3] = (uint16_t)(d.perpMajor ? dd : (dd * st[517]) >> 8);
  if (st[2] != st[1]) {
    st[1] = st[2];
    for (uint32_t j = 0; j < 256; ++j) {
      const uint32_t v = (j + 1) * (uint32_t)st[2] * 256u;
      st[4 + j] = (uint16_t)v;
      st[260 + j] = (uint16_t)(v >> 16);
    }
  }
}

// Records a run of `pixels` source pixels (count + 1) at the position.
void AddRun(int32_t* runs, int32_t* position, uint16_t* fraction, int32_t colour, uint32_t count) {
  const uint32_t sum = (uint32_t)*fraction + g_rotSpriteScaleState[4 + count];
  *fraction = (uint16_t)sum;
  const int32_t advance = g_rotSpriteScaleState[260 + count] + (int32_t)(sum >> 16);
  if (colour >= 0 && *runs < (int32_t)ROTSPRITE_SPAN_RUNS) s_runs[(*runs)++] = {*position, colour, advance + 1};
  *position += advance;
}

// Draws every row of the frame's run codes; returns at the end code or when
// the bitmap has left the viewport.
void DrawRows(const uint8_t* code, uint32_t format) {
  const uint8_t shift = g_rotSpriteColorShiftByFormat[format];
  const uint8_t mask = g_rotSpriteRunLengthMaskByFormat[format];
  uint32_t base = 0;
  uint8_t row_fraction = 0;
  for (;;) {
    int32_t runs = 0, position = 0;
    uint16_t fraction = 0;
    bool last = false;
    for (;;) {
      const uint8_t b = *code++;
      if (b <= 250) {
        AddRun(&runs, &position, &fraction, (int32_t)(((b >> shift) + base) & 255), b & mask);
      } else if (b == 251) {
        base = (uint32_t)code[0] | (uint32_t)code[1] << 8;
        code += 2;
      } else if (b == 252) {
        AddRun(&runs, &position, &fraction, -1, *code++);
      } else if (b == 253) {
        AddRun(&runs, &position, &fraction, code[1], code[0]);
        code += 2;
      } else {
        last = b == 255;
        break;
      }
    }
    if (last && runs == 0) return;
    const uint32_t lines = (uint32_t)row_fraction + g_rotSpriteScaleState[3];
    row_fraction = (uint8_t)lines;
    const uint32_t count = lines >> 8;
    if (count == 0) DrawRuns(runs, position);
    for (uint32_t i = 0; i < count; ++i) {
      DrawRuns(runs, position);
      if (!rotscale_StepLine()) return;
    }
    if (last) return;
  }
}

// Empties every row a draw wrote into. An 8-bit buffer empties itself as it
// is copied, but a converted 16-bit pixel whose high byte happens to be 128
// would read as opaque in the next draw, and pixels the copy box missed
// would stay behind; so the rows written go back to the empty value.
void ClearWrittenRows() {
  if (s_dirtyLast < 0) return;
  const size_t first = (size_t)s_dirtyFirst / s_target.pitch, last = (size_t)s_dirtyLast / s_target.pitch;
  std::memset(s_target.buffer + first * s_target.pitch, ROTSPRITE_EMPTY_8BPP, (last - first + 1) * s_target.pitch);
  s_dirtyFirst = INTPTR_MAX, s_dirtyLast = -1;
}

}  // namespace


void rotscale_SetRotatedSpriteDestBuffer(uint8_t* buffer, size_t bytes) {
  s_target.buffer = buffer;
  s_target.bytes = buffer ? bytes : 0;
}

void rotscale_preparefastdraw(uint16_t angle) {
  s_target.width = g_flightVpWidth;
  s_target.height = g_flightVpHeight;
  s_target.maxX = g_flightVpMaxX;
  s_target.maxY = g_flightVpMaxY;
  s_target.bpp = g_flightBytesPerPixel == 2 ? 2 : 1;
  s_target.pitch = s_target.width * s_target.bpp;
  s_target.square = g_projAspectY == 0;
  s_target.threshold = s_target.square ? 8192 : 8704;
  RotSpriteLineData& d = Line();
  // A line holds at most ROTSPRITE_POINTS points: a larger viewport draws
  // nothing.
  if (s_target.width > (int32_t)ROTSPRITE_POINTS || s_target.height > (int32_t)ROTSPRITE_POINTS || !s_target.width ||
      !s_target.height) {
    d.valid = 0;
    return;
  }
  // The line's points and byte offsets depend on the viewport, the pitch
  // and the pixel aspect as well as on the angle: data built for another
  // viewport would lay lines outside this one.
  if (!d.valid || d.angle != angle || d.viewportWidth != s_target.width || d.viewportHeight != s_target.height ||
      d.pitch != s_target.pitch || d.axisSwapThreshold != s_target.threshold)
    BuildLine(angle);
}

void rotscale_preparecolor(const uint8_t* bitmap) {
  if (!bitmap) return;
  uint32_t offset, count;
  std::memcpy(&offset, bitmap + SPECIES_BITMAP_PALETTE, 4);
  // Only the entries the palette conversion wrote are read, not the
  // bitmap's palette count: a palette left unconverted names where the next
  // one went, which may hold fewer entries or lie at the end of the set.
  std::memcpy(&count, bitmap + SPECIES_BITMAP_COLOURS, 4);
  // The colour tables hold 256 entries; a longer palette is cut there.
  if (count > ROTSPRITE_COLOURS) count = ROTSPRITE_COLOURS;
  const uint8_t* palette = bitmap + offset;
  for (uint32_t i = 0; i < count; ++i) {
    if (g_flightBytesPerPixel == 2) {
      s_tintLo[i] = palette[2 * i];
      s_tintHi[i] = palette[2 * i + 1];
    } else {
      s_tint[i] = palette[i];
    }
  }
  // A colour past the converted ones shows as entry 0 of the frame, not as
  // whatever an earlier bitmap left in the tables.
  for (uint32_t i = count; i < ROTSPRITE_COLOURS; ++i) s_tint[i] = s_tintLo[i] = s_tintHi[i] = 0;
}

int rotscale_SetStartLine(int32_t x, int32_t y) {
  const RotSpriteLineData& d = Line();
  g_flightSwRotSpriteEdgeCursorX = (int16_t)x;
  g_flightSwRotSpriteEdgeCursorY = (int16_t)y;
  const bool y_major = d.major != 0;
  const bool major_back = y_major ? d.flipY != 0 : d.flipX != 0;  // points run left or down
  s_walk.minorSign = (y_major ? d.flipX : d.flipY) ? -1 : 1;
  s_walk.maxMinor = y_major ? s_target.maxX : s_target.maxY;
  const int32_t max_major = y_major ? s_target.maxY : s_target.maxX;
  s_walk.majorOrigin = major_back ? max_major : 0;
  // Cases 0, 1, 5 and 7 step up or right, the others down or left.
  static const int8_t kStep[8] = {1, 1, -1, -1, -1, 1, -1, 1};
  s_walk.stepSign = kStep[d.lineCase & 7];
  s_walk.accumulator = 0;
  s_walk.skip = true;
  const int32_t n = d.pointCount;
  if (!n) return 0;
  const int32_t major = y_major ? y : x, minor = y_major ? x : y;
  const int32_t j = major_back ? max_major - major : major;
  g_flightSwRotSpriteSpanBaseX = j;
  // The line repeats every n points, shifted by the minor extent + 1.
  const int32_t periods = j >= 0 ? j / n : -((-j + n - 1) / n);
  const int32_t k = j - periods * n;
  const int32_t along = Minor(d.points[k], d) + periods * (d.minorExtent + 1);
  g_flightSwRotSpritePrimaryEdge = minor - s_walk.minorSign * along;
  g_flightSwRotSpriteSecondaryEdge = g_flightSwRotSpritePrimaryEdge + s_walk.minorSign * d.minorExtent;
  ClipLine(g_flightSwRotSpritePrimaryEdge);
  return Stopped() ? 0 : 1;
}

int rotscale_StepLine(void) {
  g_flightSwRotSpritePrimaryEdge += s_walk.stepSign;
  g_flightSwRotSpriteSecondaryEdge += s_walk.stepSign;
  if (Stopped()) return 0;
  ClipLine(g_flightSwRotSpritePrimaryEdge);
  if (s_walk.skip)
    s_walk.skip = false;
  else
    ShiftPerpendicular();
  return 1;
}

void rotscale_rotatescaleimage(int16_t x, int16_t y, uint16_t scale, const uint8_t* bitmap) {
  g_flightSwRotSpriteSpanRunsEnabled = 1;
  const RotSpriteLineData& d = Line();
  if (!bitmap || !s_target.buffer || !d.valid) return;
  if ((size_t)s_target.pitch * (size_t)s_target.height > s_target.bytes) return;
  uint32_t frame_offset, width, height, format;
  std::memcpy(&frame_offset, bitmap + 8, 4);
  std::memcpy(&width, bitmap + 16, 4);
  std::memcpy(&height, bitmap + 20, 4);
  std::memcpy(&format, bitmap + 32, 4);
  if (format > 8) return;
  const uint8_t* frame = bitmap + frame_offset;
  int16_t ox, oy;
  std::memcpy(&ox, frame, 2);
  std::memcpy(&oy, frame + 4, 2);

  ScaleSetup(scale);
  int32_t rx, ry;
  RotatePoint(ox, -oy, &rx, &ry);
  if (rotscale_SetStartLine(x + rx, y + ry)) DrawRows(frame + 16, format);

  // The box to copy: the rotated corners, two pixels around. The sides are
  // the file's words: a side past 65,535 (no bitmap is that large) is held
  // there, so that the corners stay within 32 bits.
  const int32_t w = (int32_t)std::min<uint32_t>(width, 0xFFFF), h = (int32_t)std::min<uint32_t>(height, 0xFFFF);
  const int32_t cx[4] = {ox, ox + w, ox + w, ox};
  const int32_t cy[4] = {-oy, -oy, -oy - h, -oy - h};
  int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_row = INT32_MAX, max_row = INT32_MIN;
  for (int i = 0; i < 4; ++i) {
    int32_t px, py;
    RotatePoint(cx[i], cy[i], &px, &py);
    px += x, py += y;
    const int32_t row = s_target.maxY - py;
    min_x = std::min(min_x, px), max_x = std::max(max_x, px);
    min_row = std::min(min_row, row), max_row = std::max(max_row, row);
  }
  if (max_row + 2 < 0 || min_row - 2 >= s_target.height || max_x + 2 < 0 || min_x - 2 >= s_target.width) {
    ClearWrittenRows();
    return;
  }
  // The box ends with the viewport's last row and column (inclusive): a
  // bitmap reaching them is copied whole.
  const int32_t top = std::max(min_row - 2, 0), bottom = std::min(max_row + 2, s_target.height);
  const int32_t left = std::max(min_x - 2, 0), right = std::min(max_x + 2, s_target.width);
  const bool locked = FlightDisplay_GetSurfaceLockCount() == 0;
  if (locked) FlightDisplay_LockSurface();
  const int32_t z = g_objectViewZ < 1 ? 1 : g_objectViewZ;
  const float depth = (float)g_projScaleInt / (float)z;
  const int32_t bpp = s_target.bpp;
  for (int32_t row = top; row < bottom; ++row) {
    uint8_t* line = s_target.buffer + (size_t)row * s_target.pitch;
    for (int32_t col = left; col < right;) {
      auto opaque = [&](int32_t c) {
        const uint8_t* p = line + (size_t)c * bpp;
        return bpp == 1 ? p[0] < ROTSPRITE_EMPTY_8BPP : p[1] == ROTSPRITE_OPAQUE_HIGH;
      };
      if (!opaque(col)) {
        ++col;
        continue;
      }
      const int32_t first = col;
      for (; col < right && opaque(col); ++col) {
        uint8_t* p = line + (size_t)col * bpp;
        if (bpp == 1) {
          p[0] = s_tint[p[0]];
        } else {
          const uint8_t index = p[0];
          p[0] = s_tintLo[index];
          p[1] = s_tintHi[index];
        }
      }
      sw3d_BlitOccludedSpan(line + (size_t)first * bpp, first, col, row, depth);
    }
  }
  if (locked) FlightDisplay_UnlockSurface();
  ClearWrittenRows();
}

uint16_t rotscale_calcscale(int32_t depth, uint16_t size, uint16_t factor) {
  const uint32_t magnitude = depth < 0 ? 0u - (uint32_t)depth : (uint32_t)depth;
  const uint32_t d = magnitude >> 8;
  if (!d) return 0;
  const uint32_t scale = ((size / d) * (uint32_t)factor) >> 8;
  return (uint16_t)(scale > 512 ? 512 : scale);
}
