#include "dos94/flight/dos94_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_projection.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_spans.h"
#include "dos94/flight/dos94_sweep.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "support/dos_shape.h"

namespace {

// A model of the tracers' fixed-point arithmetic, written from the rules
// rather than from the code: what each screen row of the view gets from one
// edge traced from (x0, y0) to (x1, y1). Flat edges step x in 1/128 pixel
// from half a row's step into their first row; steep edges cover rows per
// column in 8.8, the first column half a column; rows cut above or below the
// view move the start; stretches beside the view are clipped rows, and an
// edge that starts beside the view and moves towards it is traced from the
// border once it reaches it.
struct RowMark {
  enum Kind { kNone, kCross, kLeft, kRight } kind = kNone;
  int64_t x = 0;     // the crossing's pixel, the run's column, or where the edge stands beside the view
  int64_t fine = 0;  // flat edges: x in 1/128 pixel
};

std::vector<RowMark> ModelEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t width, int64_t height) {
  std::vector<RowMark> rows(static_cast<size_t>(height));
  if (y0 == y1) return rows;
  const int64_t adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
  const int64_t xd = x1 >= x0 ? 1 : -1;
  const bool up = y1 < y0;
  const int64_t start = up ? std::min(y0, height) : std::max<int64_t>(y0, 0);
  const int64_t cut = up ? y0 - start : start - y0;
  const int64_t n = up ? start - std::max<int64_t>(y1, 0) : std::min(y1, height) - start;
  if (n <= 0) return rows;
  auto floor_div = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  auto set = [&](int64_t row, RowMark::Kind kind, int64_t x, int64_t fine = 0) {
    rows[static_cast<size_t>(row)] = {kind, x, fine};
  };
  if (ady / 2 < adx) {
    const int64_t raw = adx * 65536 / ady;  // pixels a row, 16.16
    const int64_t step = raw >= 512 * 65536 ? 0xFFFF : raw / 512;
    const int64_t x = x0 * 128 + xd * (raw * cut / 512);
    auto row_of = [&](int64_t i) { return up ? start - 1 - i : start + i; };
    auto at = [&](int64_t from, int64_t i, bool half) { return from + xd * ((half ? step / 2 : 0) + i * step); };
    // Traced from `from` at trace row `first`; once a crossing leaves the
    // view the rest lies beside it.
    auto trace = [&](int64_t first, int64_t from, bool half) {
      RowMark::Kind beside = RowMark::kNone;
      for (int64_t i = first; i < n; ++i) {
        const int64_t c = at(from, i - first, half);
        if (beside == RowMark::kNone && (c < 0 || c >= width * 128)) beside = c < 0 ? RowMark::kLeft : RowMark::kRight;
        set(row_of(i), beside == RowMark::kNone ? RowMark::kCross : beside, floor_div(c, 128), c);
      }
    };
    auto all_beside = [&](int64_t to, bool left) {
      for (int64_t i = 0; i < to; ++i)
        set(row_of(i), left ? RowMark::kLeft : RowMark::kRight, floor_div(at(x, i, true), 128), at(x, i, true));
    };
    const int64_t px = floor_div(x, 128);
    if (px >= 0 && px < width) {
      trace(0, x, true);
      return rows;
    }
    const bool left = px < 0;
    const int64_t u = left ? -x : x - (width - 1) * 128;
    const int64_t before = u * 512 / raw;
    if (left == (xd < 0) || before > 256 || before >= n) {
      all_beside(n, left);
      return rows;
    }
    all_beside(before, left);
    trace(before, left ? 0 : (width - 1) * 128, false);
    return rows;
  }
  const int64_t raw = adx == ady / 2 ? 2 * 65536 : adx ? ady * 65536 / adx : int64_t{1} << 40;  // rows a column
  const int64_t step = raw >= 256 * 65536 ? 0xFFFF : raw / 256;
  const int64_t column = x0 + xd * (cut * 65536 / raw);
  const int64_t y = start * 256, span = n * 256;
  auto rows_between = [&](int64_t from, int64_t a, int64_t b) {  // 8.8 distances a < b from `from`
    return up ? std::pair{-floor_div(-(from - b), 256), -floor_div(-(from - a), 256)}
              : std::pair{floor_div(from + a, 256), floor_div(from + b, 256)};
  };
  // Columns from `col` at `from`, the first half a column, over `length`.
  auto walk = [&](int64_t from, int64_t col, int64_t length, bool traced) {
    bool beside = !traced;
    RowMark::Kind side = RowMark::kNone;
    for (int64_t j = 0;; ++j) {
      const int64_t a = j == 0 ? 0 : step / 2 + (j - 1) * step;
      if (a >= length) break;
      const int64_t b = std::min(step / 2 + j * step, length);
      const int64_t c = col + xd * j;
      if (!beside && (c < 0 || c >= width)) beside = true, side = c < 0 ? RowMark::kLeft : RowMark::kRight;
      const auto [top, end] = rows_between(from, a, b);
      for (int64_t r = top; r < end; ++r) {
        RowMark& m = rows[static_cast<size_t>(r)];
        m.x = c;
        m.kind = !beside ? RowMark::kCross : side != RowMark::kNone ? side : c < 0 ? RowMark::kLeft : RowMark::kRight;
      }
    }
  };
  auto whole = [&](bool left) {
    walk(y, column, span, false);
    for (RowMark& m : rows)
      if (m.kind != RowMark::kNone) m.kind = left ? RowMark::kLeft : RowMark::kRight;
  };
  // Where the first row's column lies: beside the view for good, or not.
  if (column >= 65536 ||
      (column > 0 && (static_cast<uint16_t>(column) > height + width || (xd > 0 && column >= width))))
    return whole(false), rows;
  if ((column == 0 && xd < 0) || (column < 0 && (xd < 0 || column < -65536 || column <= -height)))
    return whole(true), rows;
  if (raw / 65536 >= height) {  // vertical
    const bool inside = column >= 0 && column < width;
    for (int64_t i = 0; i < n; ++i) {
      RowMark& m = rows[static_cast<size_t>(up ? start - 1 - i : start + i)];
      m.x = column;
      m.kind = inside ? RowMark::kCross : column < 0 ? RowMark::kLeft : RowMark::kRight;
    }
    return rows;
  }
  if (column >= 0 && column < width) return walk(y, column, span, true), rows;
  const bool left = column < 0;
  const int64_t k = left ? -column : column - (width - 1);
  const int64_t beside = step / 2 + (k - 1) * step;
  if (beside >= span) return whole(left), rows;
  walk(y, column, beside, false);
  const int64_t border_y = up ? y - beside : y + beside;
  walk(border_y, left ? 0 : width - 1, span - beside, true);
  return rows;
}

class DosTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    Dos94Assets_Select(0);
    ws_.reset(static_cast<Dos94DisplayWorkspace*>(std::calloc(1, sizeof(Dos94DisplayWorkspace))));
    Dos94_display = ws_.get();
    g_flightVpWidth = 320, g_flightVpHeight = 190, g_flightVpBaseOffset = 0;
    ws_->evenWidth = 320;
    for (uint32_t r = 0; r < 190; ++r) {
      ws_->cockpitMask[3 * r] = 1;
      ws_->cockpitMask[3 * r + 1] = 0;
      ws_->cockpitMask[3 * r + 2] = 64;
    }
    Dos94Raster_Init(ws_.get());
    Dos94_xtrans2_clearruntable();
    Dos94_XTRANS2_initxtrans();
  }
  void TearDown() override {
    Dos94_display = nullptr;
    Dos94Lighting_SetTables(nullptr);  // they lived in the workspace
    Dos94Assets_Select(0);
  }
  struct Free {
    void operator()(Dos94DisplayWorkspace* w) const { std::free(w); }
  };
  Dos94RasterRegions& R() { return ws_->raster; }
  // The row's events in stream order.
  std::vector<Dos94EdgeEvent> Row(uint32_t row) {
    std::vector<Dos94EdgeEvent> out;
    for (uint16_t i = R().rowHead[row]; i != DOS94_NO_EVENT; i = R().events[i].next) out.push_back(R().events[i]);
    return out;
  }
  static int Draw(const std::vector<std::pair<int, int>>& polygon, uint8_t colour) {
    std::vector<uint64_t> points;
    Dos94ScreenBounds bounds;
    Dos94_TRANSFM2_resetbounds(&bounds);
    for (size_t i = 0; i < polygon.size(); ++i) {
      points.push_back(Dos94_PackPoint(polygon[i].first, polygon[i].second));
      Dos94_TRANSFM2_screenbounds(&bounds, points.back(), static_cast<uint16_t>(i), 0);
    }
    return Dos94_TRACE2_drawscreencoords(points.data(), static_cast<uint32_t>(points.size()), &bounds, colour);
  }
  uint8_t At(int x, int row) const { return ws_->frame[row * 320 + x]; }
  // What the stream holds for each row once the sweep's lists are brought
  // up to date: crossings and active runs at their x, clipped edges on their
  // side with the x value the sweep steps them to (on the left: the distance
  // to the left of x = 0). `count` is how many marks a row got.
  std::vector<RowMark> Marks(std::vector<int>* count) {
    std::vector<RowMark> out(190);
    count->assign(190, 0);
    auto lists = std::make_unique<Dos94SweepLists>();
    Dos94Sweep_Begin(lists.get());
    for (uint16_t row = 0; row < 190; ++row) {
      Dos94Sweep_Row(lists.get(), row);
      auto add = [&](RowMark::Kind kind, int64_t x) {
        out[row] = {kind, x, 0};
        ++(*count)[row];
      };
      for (uint32_t i = 0; i < lists->crossingCount; ++i) add(RowMark::kCross, R().events[lists->crossings[i]].x);
      for (uint32_t i = 0; i < lists->runCount; ++i) add(RowMark::kCross, R().events[lists->runs[i].event].x);
      for (uint32_t i = 0; i < lists->leftCount; ++i) add(RowMark::kLeft, lists->left[i].x);
      for (uint32_t i = 0; i < lists->rightCount; ++i) add(RowMark::kRight, lists->right[i].x);
    }
    return out;
  }
  // Traces one edge alone and compares every row with the model.
  void ExpectModel(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Dos94_XTRANS2_initxtrans();
    Dos94TraceEdge e = {};
    e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1, e.key = 0x0101;
    Dos94Trace_Edge(&e);
    const std::vector<RowMark> want = ModelEdge(x0, y0, x1, y1, 320, 190);
    std::vector<int> count;
    const std::vector<RowMark> got = Marks(&count);
    const bool v93 = R().control.mode1993 != 0;
    for (int row = 0; row < 190; ++row) {
      RowMark w = want[row];
      if (v93 && w.kind == RowMark::kLeft) w = {RowMark::kCross, 0, 0};  // a run at x = 0
      if (v93 && w.kind == RowMark::kRight) w = {};                      // nothing
      const std::string where = "edge (" + std::to_string(x0) + ", " + std::to_string(y0) + ") - (" +
                                std::to_string(x1) + ", " + std::to_string(y1) + ") row " + std::to_string(row);
      ASSERT_EQ(count[row], w.kind == RowMark::kNone ? 0 : 1) << where;
      if (w.kind == RowMark::kNone) continue;
      ASSERT_EQ(got[row].kind, w.kind) << where;
      // A flat stretch on the left keeps the distance in 1/128 pixel (its
      // whole pixels are what the sweep lists hold).
      const bool flat_left = w.kind == RowMark::kLeft && w.fine != 0;
      const int64_t x = w.kind == RowMark::kLeft ? (flat_left ? (-w.fine) >> 7 : -w.x) : w.x;
      ASSERT_EQ(got[row].x, x) << where;
    }
  }
  std::unique_ptr<Dos94DisplayWorkspace, Free> ws_;
};

TEST(DosEdgeSlope, PinnedValues) {
  const struct {
    uint32_t a, b, integer, fraction;
  } cases[] = {
      {1, 0, 0x7FFFFFFF, 0}, {10, 4, 2, 0x8000}, {0x30000, 1, 0x30000, 0}, {0, 7, 0, 0},
      {1, 3, 0, 0x5555},     {3, 0x20000, 0, 1}, {0x40000, 0x20000, 2, 0},
  };
  for (const auto& c : cases) {
    const uint64_t s = Dos94_math2_calcEdgeSlope(c.a, c.b);
    EXPECT_EQ(static_cast<uint32_t>(s), c.integer) << c.a << "/" << c.b;
    EXPECT_EQ(static_cast<uint32_t>(s >> 32), c.fraction) << c.a << "/" << c.b;
  }
}

// The 1993 face test compares the slopes of two edges of a face; with the
// tracers' slope (major over minor) it agrees with the geometry of a cube
// seen from 300 random places (the quotient minor over major would get
// about one face in ten wrong).
TEST(Dos93FaceTest, TheTracersSlopeDecidesTheFacingOfCubeFaces) {
  Dos94Assets_Select(2);
  g_flightVpWidth = 320, g_flightVpHeight = 190, g_flightVpCenterX = 160, g_flightVpCenterY = 95;
  g_projOffsetY = 0;
  const vantis_test::DosMeshSpec spec = vantis_test::DosCubeMesh(100);
  const std::vector<uint8_t> bytes = vantis_test::DosMeshBytes(spec, vantis_test::kDos1993);
  Dos94AssetRef ref = {};
  ASSERT_EQ(Dos94Assets_Allocate(bytes.size(), &ref), 1);
  std::memcpy(Dos94Assets_Data(ref), bytes.data(), bytes.size());
  Dos94Shape shape = {};
  ASSERT_EQ(Dos94Models_DecodeMesh(ref, 0, DOS94_ENCODING_1993, &shape), 1);
  auto w = std::make_unique<Dos94MeshWorkspace>();
  Dos94LightBuffer light = {};
  std::mt19937 random(5);
  int agree = 0, decided = 0;
  for (int t = 0; t < 300; ++t) {
    const int ox = static_cast<int>(random() % 600) - 300, oy = static_cast<int>(random() % 400) - 200;
    const int oz = 400 + static_cast<int>(random() % 600);
    std::vector<Dos94EyePoint> eye;
    for (const auto& v : spec.vertices) eye.push_back({v[0] + ox, v[1] + oy, v[2] + oz});
    ASSERT_EQ(Dos94Projection_BeginMesh(w.get(), &shape, eye.data(), 0), 1);
    for (uint32_t f = 0; f < 6; ++f) {
      Dos94ShapeFace face = {};
      ASSERT_EQ(Dos94Models_Face(&shape, f, &face), 1);
      const int result = Dos94_TRANSFM2_getfacescreenxy(w.get(), &light, &face);
      if (result != 5 && result != 16) continue;
      const auto& corner = spec.vertices[spec.faces[f].vertices[0]];
      const int64_t toward = int64_t{spec.faces[f].normal[0]} * -(corner[0] + ox) +
                             int64_t{spec.faces[f].normal[1]} * -(corner[1] + oy) +
                             int64_t{spec.faces[f].normal[2]} * -(corner[2] + oz);
      ++decided;
      agree += (result == 5) == (toward > 0);
    }
  }
  Dos94Assets_Select(0);
  EXPECT_GT(decided, 1000);
  EXPECT_GE(agree * 100, decided * 99) << agree << " of " << decided;
}

TEST_F(DosTrace, FlatEdgesCrossEveryRowAndSteepEdgesRunByColumn) {
  Dos94TraceEdge flat = {};
  flat.x0 = 10, flat.y0 = 5, flat.x1 = 70, flat.y1 = 15, flat.key = 0x0101;  // 6 pixels a row
  Dos94_TRACE2_xdomedge(&flat);
  for (uint32_t row = 5; row < 15; ++row) {
    const auto events = Row(row);
    ASSERT_EQ(events.size(), 1u) << row;
    EXPECT_EQ(events[0].kind, DOS94_EVENT_CROSSING);
    EXPECT_EQ(events[0].x, 10 + 6 * (row - 5) + 3) << row;  // at the row's centre line
  }
  EXPECT_TRUE(Row(15).empty());
  Dos94TraceEdge steep = {};
  steep.x0 = 100, steep.y0 = 20, steep.x1 = 105, steep.y1 = 40, steep.key = 0x0102;  // 4 rows a column
  Dos94_TRACE2_ydomedge(&steep);
  // The edge starts at the centre of column 100: that column gets half a
  // column's rows, the next ones four rows each, the last column the rest.
  const uint32_t want_rows[] = {2, 4, 4, 4, 4, 2};
  uint32_t runs = 0, rows = 0;
  for (uint32_t row = 20; row < 40; ++row)
    for (const auto& e : Row(row)) {
      EXPECT_EQ(e.kind, DOS94_EVENT_RUN);
      EXPECT_EQ(e.x, 100 + (row - 20 + 2) / 4) << row;
      ASSERT_LT(runs, 6u);
      EXPECT_EQ(e.rows, want_rows[runs]) << row;
      ++runs, rows += e.rows;
    }
  EXPECT_EQ(runs, 6u);
  EXPECT_EQ(rows, 20u);
}

// Every octant (flat and steep, up and down, left and right), with edges
// that start, end or run beside the view and above or below it, row by row
// against the model of the fixed-point arithmetic: one pixel off on one row
// fails. Then the same edges with 1993 data, whose stretches beside the view
// are runs at x = 0 on the left and nothing on the right.
TEST_F(DosTrace, EveryOctantFollowsTheFixedPointModel) {
  std::mt19937 random(2024);
  std::vector<std::array<int32_t, 4>> edges = {
      {10, 5, 70, 15},   {70, 15, 10, 5},   {100, 20, 105, 40}, {105, 40, 100, 20}, {280, 0, 380, 10},
      {20, 50, 80, 60},  {-30, 10, 50, 40}, {350, 10, 200, 40}, {330, 10, 340, 50}, {-5, 10, -15, 50},
      {-40, 20, -29, 53}, {345, 10, 331, 52}, {-7, 30, 12, 120},  {330, 150, 300, 60}, {5, -50, 40, 250},
      {160, 250, 150, -60}, {0, 10, -20, 50}, {319, 5, 330, 90},  {-3, 100, 2, 20},  {150, 10, 150, 170},
  };
  for (int i = 0; i < 400; ++i) {
    const int32_t x0 = static_cast<int32_t>(random() % 520) - 100, y0 = static_cast<int32_t>(random() % 330) - 70;
    const int32_t dx = static_cast<int32_t>(random() % 400) - 200, dy = static_cast<int32_t>(random() % 300) - 150;
    edges.push_back({x0, y0, x0 + dx / (1 + static_cast<int32_t>(random() % 8)), y0 + dy});
  }
  for (const bool v93 : {false, true}) {
    Dos94Assets_Select(v93 ? 2 : 0);
    for (const auto& e : edges) {
      ExpectModel(e[0], e[1], e[2], e[3]);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(DosTrace, StretchesBesideTheViewBecomeOneClippedEdge) {
  // Runs right off the view: crossings up to the last column, then one
  // clipped edge on the right for the remaining rows.
  Dos94TraceEdge e = {};
  e.x0 = 280, e.y0 = 0, e.x1 = 380, e.y1 = 10, e.key = 0x0101;
  Dos94_TRACE2_xdomedge(&e);
  uint32_t crossings = 0;
  for (uint32_t row = 0; row < 4; ++row) crossings += Row(row).size();
  EXPECT_EQ(crossings, 4u);
  const auto clipped = Row(4);
  ASSERT_EQ(clipped.size(), 1u);
  EXPECT_EQ(clipped[0].kind, DOS94_EVENT_CLIPPED);
  EXPECT_EQ(clipped[0].clip.side, 1);
  EXPECT_EQ(clipped[0].clip.direction, 1);
  EXPECT_EQ(clipped[0].clip.rowsLeft, 6);
  EXPECT_EQ(clipped[0].clip.mode, 1u);
  EXPECT_EQ(clipped[0].clip.step, 10 * 128);
  for (uint32_t row = 5; row < 12; ++row) EXPECT_TRUE(Row(row).empty()) << row;
  // Left of the view and moving away: the distance grows.
  Dos94TraceEdge left = {};
  left.x0 = 20, left.y0 = 50, left.x1 = -80, left.y1 = 60, left.key = 0x0102;
  Dos94_TRACE2_xdomedge(&left);
  const auto l = Row(52);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].kind, DOS94_EVENT_CLIPPED);
  EXPECT_EQ(l[0].clip.side, 0);
  EXPECT_EQ(l[0].clip.direction, 1);
  EXPECT_EQ(l[0].clip.x, 5u * 128);  // the centre of row 52 lies 5 pixels left of 0
  // With 1993 data the left stretch is a run at x = 0 and the right one
  // enters nothing.
  Dos94Assets_Select(2);
  Dos94_XTRANS2_initxtrans();
  Dos94_TRACE2_xdomedge(&left);
  const auto run = Row(52);
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].kind, DOS94_EVENT_RUN);
  EXPECT_EQ(run[0].x, 0);
  EXPECT_EQ(run[0].rows, 8);
  Dos94_TRACE2_xdomedge(&e);
  EXPECT_TRUE(Row(4).empty());
}

TEST_F(DosTrace, SteepStretchesBesideTheViewStepTheirColumnBresenhamWise) {
  // A steep edge beside the view: one clipped edge in mode 2, rows per
  // column in 8.8, whose column the sweep steps Bresenham-wise to the column
  // the tracer's own arithmetic gives on every row, on either side.
  struct Case {
    int32_t x0, y0, x1, y1;
    uint8_t side, direction;
  };
  const Case cases[] = {
      {330, 10, 340, 50, 1, 1},  // right, moving away: 4 rows a column
      {345, 10, 331, 52, 1, 0},  // right, moving back towards the view: 3 rows a column
      {-5, 10, -15, 50, 0, 1},   // left, moving away
      {-40, 20, -29, 53, 0, 0},  // left, moving towards the view
  };
  for (const Case& c : cases) {
    Dos94_XTRANS2_initxtrans();
    Dos94TraceEdge e = {};
    e.x0 = c.x0, e.y0 = c.y0, e.x1 = c.x1, e.y1 = c.y1, e.key = 0x0102;
    Dos94_TRACE2_ydomedge(&e);
    const auto first = Row(static_cast<uint32_t>(c.y0));
    ASSERT_EQ(first.size(), 1u) << c.x0;
    EXPECT_EQ(first[0].kind, DOS94_EVENT_CLIPPED);
    EXPECT_EQ(first[0].clip.mode, 2u);
    EXPECT_EQ(first[0].clip.side, c.side);
    EXPECT_EQ(first[0].clip.direction, c.direction);
    const int32_t dx = c.x1 - c.x0, dy = c.y1 - c.y0;
    EXPECT_EQ(first[0].clip.step, dy * 256 / std::abs(dx));  // rows a column, 8.8
    EXPECT_EQ(first[0].clip.rowsLeft, dy);
    // Row by row the sweep's column is the model's.
    ExpectModel(c.x0, c.y0, c.x1, c.y1);
    if (HasFatalFailure()) return;
  }
}

// A shaded flat edge carries its shade in the accumulator beside x: half
// the slot's row step into the first row, then one step a row, the event
// taking the integer part. Traced either way, the shade grows downwards.
TEST_F(DosTrace, ShadedFlatEdgesStepTheirShadeWithX) {
  Dos94RasterObject* object = &R().objects[1];
  R().objectTable[1] = object;
  const Dos94ProjectedPoint top = {10, 5, 0}, bottom = {70, 15, 0};
  for (const bool upward : {false, true}) {
    Dos94_XTRANS2_initxtrans();
    const int32_t s_top = 0, s_bottom = 63 * 512;
    if (upward)
      Dos94Trace_SubmitEdge(&bottom, &top, object, 3, 1, s_bottom, s_top, 1);
    else
      Dos94Trace_SubmitEdge(&top, &bottom, object, 3, 1, s_top, s_bottom, 1);
    const int32_t step = object->edges[3].shadeStep;  // 8.8 a row, downwards
    EXPECT_EQ(step, 1612);  // (63 x 512 / 2) / 10 rows, rounded down to even
    for (int32_t i = 0; i < 10; ++i) {
      const int32_t row = upward ? 14 - i : 5 + i;
      const int32_t first = upward ? s_bottom / 2 : s_top / 2, per_row = upward ? -step : step;
      const auto events = Row(static_cast<uint32_t>(row));
      ASSERT_EQ(events.size(), 1u) << row;
      EXPECT_EQ(events[0].shade, ((first + (per_row >> 1) + i * per_row) >> 8) & 63) << upward << " row " << row;
    }
  }
}

TEST_F(DosTrace, RowsOutsideTheViewAreCutOff) {
  Dos94TraceEdge e = {};
  e.x0 = 10, e.y0 = -50, e.x1 = 10 + 300, e.y1 = 250, e.key = 0x0101;
  Dos94_TRACE2_xdomedge(&e);
  EXPECT_EQ(Row(0).size(), 1u);
  EXPECT_EQ(Row(0)[0].x, 60);
  EXPECT_EQ(Row(189).size(), 1u);
  EXPECT_EQ(R().rowHead[190], DOS94_NO_EVENT);
}

TEST_F(DosTrace, FlatPolygonsOfOneColumnOrOneRow) {
  ASSERT_EQ(Draw({{10, 20}, {10, 30}, {10, 25}}, 44), 1);
  const auto events = Row(20);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(events[1].x, 11);
  EXPECT_EQ(events[0].rows, 10);
  EXPECT_EQ(events[0].id, 129);
  EXPECT_EQ(R().lines[1].colour, 44);
  EXPECT_EQ(R().lines[1].z, -32767);
  Dos94_XTRANS2_drawxtrans();
  EXPECT_EQ(At(10, 25), 44);
  EXPECT_EQ(At(11, 25), 247);
  EXPECT_EQ(Draw({{400, 20}, {500, 30}, {450, 40}}, 44), 0) << "wholly right of the view";
  R().control.nextLine = R().control.lineIdLimit;
  EXPECT_EQ(Draw({{10, 20}, {50, 30}, {30, 40}}, 44), 0) << "line numbers used up";
}

// Flat polygons, concave and partly off the view, against an even-odd
// painter whose edges toggle where the model of the tracers' arithmetic puts
// them (edges beside the view on the left toggle at x = 0), the later
// polygon over the earlier.
TEST_F(DosTrace, FlatPolygonsMatchAnEvenOddPainter) {
  std::mt19937 random(77);
  for (int scene = 0; scene < 60; ++scene) {
    Dos94_XTRANS2_initxtrans();
    std::vector<uint8_t> want(320 * 190, 247);
    const int count = 1 + static_cast<int>(random() % 5);
    for (int p = 0; p < count; ++p) {
      std::vector<std::pair<int, int>> polygon;
      const int n = 3 + static_cast<int>(random() % 5);
      for (int i = 0; i < n; ++i)
        polygon.push_back({static_cast<int>(random() % 500) - 90, static_cast<int>(random() % 300) - 55});
      const uint8_t colour = static_cast<uint8_t>(20 + p);
      if (Draw(polygon, colour) == 0) {
        int min_x = 1 << 30, max_x = -(1 << 30), min_y = 1 << 30, max_y = -(1 << 30);
        for (const auto& [x, y] : polygon)
          min_x = std::min(min_x, x), max_x = std::max(max_x, x), min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        ASSERT_TRUE(max_x < 0 || max_y < 0 || min_x >= 320 || min_y >= 190) << "refused though it reaches the view";
        continue;
      }
      std::vector<std::vector<int64_t>> toggles(190);
      for (int i = 0; i < n; ++i) {
        const int64_t xa = polygon[i].first, ya = polygon[i].second;
        const int64_t xb = polygon[(i + 1) % n].first, yb = polygon[(i + 1) % n].second;
        if (ya == yb || (xa >= 320 && xb >= 320)) continue;
        if ((xa <= 0 && xb <= 0) || xa == xb) {  // one run over its rows
          for (int64_t row = std::max<int64_t>(0, std::min(ya, yb)); row < std::min<int64_t>(190, std::max(ya, yb)); ++row)
            toggles[row].push_back(xa <= 0 && xb <= 0 ? 0 : xa);
          continue;
        }
        const std::vector<RowMark> marks = ModelEdge(xa, ya, xb, yb, 320, 190);
        for (int row = 0; row < 190; ++row)
          if (marks[row].kind == RowMark::kCross || marks[row].kind == RowMark::kLeft)
            toggles[row].push_back(marks[row].kind == RowMark::kLeft ? 0 : marks[row].x);
      }
      for (int row = 0; row < 190; ++row) {
        const std::vector<int64_t>& crossings = toggles[row];
        for (int x = 0; x < 320; ++x) {
          int odd = 0;
          for (int64_t c : crossings) odd ^= c <= x ? 1 : 0;
          if (odd) want[row * 320 + x] = colour;
        }
      }
    }
    Dos94_XTRANS2_drawxtrans();
    int wrong = 0;
    for (int i = 0; i < 320 * 190 && wrong < 5; ++i)
      if (ws_->frame[i] != want[i]) {
        ++wrong;
        ADD_FAILURE() << "scene " << scene << " pixel (" << i % 320 << ", " << i / 320 << ") is " << int{ws_->frame[i]}
                      << ", the painter gives " << int{want[i]};
      }
    if (wrong) break;
  }
}

}  // namespace
