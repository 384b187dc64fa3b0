#include "dos94/flight/dos94_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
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
// seen from 300 random places (the quotient the projection falls back to
// without it, minor over major, gets about one face in ten wrong).
TEST(Dos93FaceTest, TheTracersSlopeDecidesTheFacingOfCubeFaces) {
  Dos94Assets_Select(2);
  g_flightVpWidth = 320, g_flightVpHeight = 190, g_flightVpCenterX = 160, g_flightVpCenterY = 95;
  g_projOffsetY = 0;
  static const Dos94ProjectionHooks hooks = {Dos94Trace_ProjectionSlope};
  Dos94Projection_SetHooks(&hooks);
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
  Dos94Projection_SetHooks(nullptr);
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
  uint32_t runs = 0, rows = 0;
  for (uint32_t row = 20; row < 40; ++row)
    for (const auto& e : Row(row)) {
      EXPECT_EQ(e.kind, DOS94_EVENT_RUN);
      EXPECT_EQ(e.x, 100 + (row - 20) / 4) << row;
      ++runs, rows += e.rows;
    }
  EXPECT_EQ(runs, 5u);
  EXPECT_EQ(rows, 20u);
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
  // column in 8.8, whose column the sweep steps to the edge's own crossing
  // on every row, on either side.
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
  auto lists = std::make_unique<Dos94SweepLists>();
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
    EXPECT_EQ(first[0].clip.step, dy * 256 / std::abs(dx));
    EXPECT_EQ(first[0].clip.rowsLeft, dy);
    Dos94Sweep_Begin(lists.get());
    for (int32_t row = c.y0; row < c.y1; ++row) {
      Dos94Sweep_Row(lists.get(), static_cast<uint16_t>(row));
      const uint32_t count = c.side ? lists->rightCount : lists->leftCount;
      ASSERT_EQ(count, 1u) << c.x0 << " row " << row;
      const int32_t exact = static_cast<int32_t>(std::floor(c.x0 + (row + 0.5 - c.y0) * dx / dy));
      const int32_t x = (c.side ? lists->right : lists->left)[0].x;
      EXPECT_EQ(x, c.side ? exact : -exact) << c.x0 << " row " << row;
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

// Flat polygons, concave and partly off the view, against a painter that
// fills each pixel whose centre line crossing count (even-odd) is odd, the
// later polygon over the earlier.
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
      for (int row = 0; row < 190; ++row) {
        std::vector<int64_t> crossings;
        for (int i = 0; i < n; ++i) {
          int64_t xa = polygon[i].first, ya = polygon[i].second;
          int64_t xb = polygon[(i + 1) % n].first, yb = polygon[(i + 1) % n].second;
          if (ya > yb) std::swap(xa, xb), std::swap(ya, yb);
          if (!(ya <= row && row < yb)) continue;
          // x at the row's centre line, rounded down.
          const int64_t num = 2 * xa * (yb - ya) + (2 * row + 1 - 2 * ya) * (xb - xa), den = 2 * (yb - ya);
          crossings.push_back(num >= 0 ? num / den : -((-num + den - 1) / den));
        }
        for (int x = 0; x < 320; ++x) {
          int odd = 0;
          for (int64_t c : crossings) odd ^= (std::max<int64_t>(c, 0) <= x) ? 1 : 0;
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
