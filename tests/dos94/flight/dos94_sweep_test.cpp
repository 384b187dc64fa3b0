#include "dos94/flight/dos94_sweep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_depth.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_spans.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "port/session/port.h"

namespace {

// A display workspace of our own, a 320 x 190 view with the whole mask
// visible, and quads entered straight into the edge stream: every test here
// checks the sweep, the ordering and the span output against what the stream
// holds.
class DosSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    Dos94Assets_Select(0);
    ws_.reset(static_cast<Dos94DisplayWorkspace*>(std::calloc(1, sizeof(Dos94DisplayWorkspace))));
    Dos94_display = ws_.get();
    g_flightVpWidth = 320, g_flightVpHeight = 190, g_flightVpBaseOffset = 0;
    ws_->evenWidth = 320;
    ws_->backgroundBytes = 320 * 190;
    for (uint32_t i = 0; i < DOS94_BACKGROUND_BYTES; ++i) ws_->background[i] = static_cast<uint8_t>(i % 7 + 1);
    SetMask([](uint32_t) { return std::vector<int>{320}; });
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
  // Each row's runs alternate visible and covered, starting visible; a
  // leading 0 starts covered.
  template <typename F>
  void SetMask(F runs) {
    std::vector<uint8_t> bytes;
    for (uint32_t row = 0; row < 190; ++row) {
      std::vector<int> r = runs(row);
      bool covered = !r.empty() && r[0] == 0;
      if (covered) r.erase(r.begin());
      bytes.push_back(covered ? 0xFF : 1);
      for (int run : r) {
        if (run >= 256) {
          bytes.push_back(0);
          bytes.push_back(static_cast<uint8_t>(run - 256));
        } else {
          bytes.push_back(static_cast<uint8_t>(run));
        }
      }
    }
    ASSERT_LE(bytes.size(), size_t{DOS94_COCKPIT_MASK_BYTES});
    std::memcpy(ws_->cockpitMask, bytes.data(), bytes.size());
  }
  Dos94RasterRegions& R() { return ws_->raster; }
  // A polygon object of one flat face (slot 1, `colour`) whose left and
  // right edges are edge slots 1 and 2; its box overlaps every other quad's in
  // x and y and lies at depth z .. z + 1.
  uint16_t Object(uint8_t colour, int16_t z, uint16_t tag) {
    const uint16_t id = R().control.nextObjectId++;
    Dos94RasterObject* o = &R().objects[id];
    std::memset(o, 0, sizeof *o);
    const int16_t box[6] = {-10, -10, z, 10, 10, static_cast<int16_t>(z + 1)};
    std::memcpy(o->box, box, sizeof box);
    o->drawTag = tag;
    o->faceCount = 1;
    o->colour[1] = colour;
    o->edges[1] = {1, 0, 0};
    o->edges[2] = {1, 0, 0};
    R().objectTable[id] = o;
    return id;
  }
  struct Span {
    int left, right;  // [left, right)
  };
  void Enter(uint16_t id, uint32_t row, Span span) {
    Dos94_TRACE2_enterevent(static_cast<uint16_t>(row), static_cast<uint16_t>(id << 8 | 1), static_cast<uint16_t>(span.left), 0);
    Dos94_TRACE2_enterevent(static_cast<uint16_t>(row), static_cast<uint16_t>(id << 8 | 2), static_cast<uint16_t>(span.right), 0);
  }
  uint8_t At(int x, int row) const { return ws_->frame[row * 320 + x]; }
  std::unique_ptr<Dos94DisplayWorkspace, Free> ws_;
};

// The brute-force painter: quads painted far to near over the background.
struct PaintedQuad {
  uint8_t colour;
  int16_t z;
  std::vector<std::pair<int, int>> rows;  // [left, right) per row, empty when left >= right
};

std::vector<uint8_t> Paint(std::vector<PaintedQuad> quads, uint8_t background) {
  std::vector<uint8_t> frame(320 * 190, background);
  std::stable_sort(quads.begin(), quads.end(), [](const PaintedQuad& a, const PaintedQuad& b) { return a.z > b.z; });
  for (const PaintedQuad& q : quads)
    for (int row = 0; row < 190; ++row)
      for (int x = std::max(0, q.rows[row].first); x < std::min(320, q.rows[row].second); ++x)
        frame[row * 320 + x] = q.colour;
  return frame;
}

TEST_F(DosSweep, RowWithoutEventsDrawsTheBackgroundBetweenMaskRuns) {
  SetMask([](uint32_t row) { return row == 5 ? std::vector<int>{100, 20, 200} : std::vector<int>{320}; });
  std::memset(ws_->frame, 0, sizeof ws_->frame);
  Dos94_XTRANS2_drawxtrans();
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(At(x, 4), 247) << x;
    EXPECT_EQ(At(x, 5), x >= 100 && x < 120 ? 0 : 247) << x;
  }
  EXPECT_EQ(At(0, 190), 0);  // below the view
}

TEST_F(DosSweep, OverlappingQuadsMatchAPainterOverSeededScenes) {
  std::mt19937 random(1234);
  for (int scene = 0; scene < 120; ++scene) {
    Dos94_XTRANS2_initxtrans();
    const int count = 2 + static_cast<int>(random() % 4);
    std::vector<PaintedQuad> quads;
    std::vector<int16_t> depths = {10, 20, 30, 40, 50};
    std::shuffle(depths.begin(), depths.end(), random);
    for (int q = 0; q < count; ++q) {
      PaintedQuad quad;
      quad.colour = static_cast<uint8_t>(10 + q);
      quad.z = depths[q];
      const int top = static_cast<int>(random() % 150), bottom = top + 5 + static_cast<int>(random() % 60);
      const int x0 = static_cast<int>(random() % 330) - 5, x1 = static_cast<int>(random() % 330) - 5;
      const int w0 = 1 + static_cast<int>(random() % 150), w1 = 1 + static_cast<int>(random() % 150);
      const uint16_t id = Object(quad.colour, quad.z, static_cast<uint16_t>(0x5000 + q));
      for (int row = 0; row < 190; ++row) {
        if (row < top || row >= bottom) {
          quad.rows.push_back({0, 0});
          continue;
        }
        const int t = (row - top) * 256 / (bottom - top);
        const int left = std::clamp(x0 + (x1 - x0) * t / 256, 0, 319);
        const int right = std::clamp(left + w0 + (w1 - w0) * t / 256, left + 1, 320);
        quad.rows.push_back({left, right});
        Enter(id, static_cast<uint32_t>(row), {left, right});
      }
      quads.push_back(quad);
    }
    Dos94_XTRANS2_drawxtrans();
    const std::vector<uint8_t> want = Paint(quads, 247);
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

TEST_F(DosSweep, CoveredMaskRunsAreNeverDrawnAndACoveredRowIsSkipped) {
  SetMask([](uint32_t row) {
    if (row == 2) return std::vector<int>{0, 320};
    return std::vector<int>{50, 30, 240};
  });
  const uint16_t id = Object(40, 10, 0x5001);
  for (uint32_t row = 0; row < 4; ++row) Enter(id, row, {20, 100});
  std::memset(ws_->frame, 0, sizeof ws_->frame);
  Dos94_XTRANS2_drawxtrans();
  for (int x = 0; x < 320; ++x) {
    const uint8_t want = x >= 50 && x < 80 ? 0 : x >= 20 && x < 100 ? 40 : 247;
    EXPECT_EQ(At(x, 1), want) << x;
    EXPECT_EQ(At(x, 2), 0) << x;
  }
}

TEST_F(DosSweep, LeftClippedEdgesOpenFacesAtTheLeftBorder) {
  const uint16_t id = Object(40, 10, 0x5001);
  Dos94ClipData clip = {};
  clip.mode = 3, clip.side = 0, clip.direction = 1, clip.step = 0, clip.rowsLeft = 4, clip.x = 30;
  Dos94_TRACE2_enterclipped(10, static_cast<uint16_t>(id << 8 | 1), 0, &clip);
  for (uint32_t row = 10; row < 14; ++row) Dos94_TRACE2_enterevent(static_cast<uint16_t>(row), static_cast<uint16_t>(id << 8 | 2), 60, 0);
  Dos94_XTRANS2_drawxtrans();
  for (uint32_t row = 10; row < 14; ++row)
    for (int x = 0; x < 70; ++x) EXPECT_EQ(At(x, static_cast<int>(row)), x < 60 ? 40 : 247) << x << "," << row;
  EXPECT_EQ(R().lists.leftCount, 0u) << "the clipped edge lasted its 4 rows";
}

TEST_F(DosSweep, VerticalRunsLastTheirRowsAndFaceAtAnEqualKeyAfterACrossing) {
  const uint16_t a = Object(40, 10, 0x5001);
  // A run of 5 rows opening at x 30 and a crossing closing at x 30 on the
  // first row: the crossing goes first, so that row draws nothing of a.
  Dos94_TRACE2_entervertedge(20, 5, 30, 0, static_cast<uint16_t>(a << 8 | 1));
  for (uint32_t row = 20; row < 25; ++row)
    Dos94_TRACE2_enterevent(static_cast<uint16_t>(row), static_cast<uint16_t>(a << 8 | 2), row == 20 ? 30 : 90, 0);
  Dos94_XTRANS2_drawxtrans();
  // Row 20: the crossing at 30 opens first and the run at 30 closes: empty.
  for (int x = 0; x < 320; ++x) EXPECT_EQ(At(x, 20), 247) << x;
  for (int x = 0; x < 320; ++x) EXPECT_EQ(At(x, 22), x >= 30 && x < 90 ? 40 : 247) << x;
  for (int x = 0; x < 320; ++x) EXPECT_EQ(At(x, 25), 247) << x;
}

TEST_F(DosSweep, ASeventeenthOpenFaceIsIgnored) {
  const uint16_t id = Object(40, 10, 0x5001);
  Dos94RasterObject* o = R().objectTable[id];
  // Faces 1..17 open at x 10 + f, each by its own edge, and all close at 200.
  for (uint8_t f = 1; f <= 17; ++f) {
    o->colour[f] = static_cast<uint8_t>(100 + f);
    o->edges[f] = {static_cast<uint8_t>(18 - f), 0, 0};  // the frontmost face opens last
    o->edges[20 + f] = {static_cast<uint8_t>(18 - f), 0, 0};
    Dos94_TRACE2_enterevent(0, static_cast<uint16_t>(id << 8 | f), static_cast<uint16_t>(10 + f), 0);
    Dos94_TRACE2_enterevent(0, static_cast<uint16_t>(id << 8 | (20 + f)), 200, 0);
  }
  Dos94_XTRANS2_drawxtrans();
  EXPECT_EQ(At(11, 0), 100 + 17);  // face 17 opened first
  EXPECT_EQ(At(26, 0), 100 + 2);   // face 2 is the lowest of the first 16
  EXPECT_EQ(At(27, 0), 100 + 2);   // face 1, the 17th, never opens
}

TEST_F(DosSweep, AMarkingLevelShowsItsColourAndTwoTogglesLeaveTheFace) {
  const uint16_t id = Object(40, 10, 0x5001);
  R().control.markingsUsed = 1;
  Dos94MarkingRecord& m = R().markings[1];
  m = {};
  m.object = static_cast<uint8_t>(id), m.faceSlot = 1;
  m.altColour[1] = 77, m.altColour[2] = 78;
  const uint16_t level1 = 255 << 8 | 1, level2 = 254 << 8 | 1;
  Enter(id, 0, {10, 100});
  Dos94_TRACE2_enterevent(0, level1, 20, 0);
  Dos94_TRACE2_enterevent(0, level1, 40, 0);
  Enter(id, 1, {10, 100});
  Dos94_TRACE2_enterevent(1, level1, 20, 0);
  Dos94_TRACE2_enterevent(1, level2, 30, 0);
  Dos94_TRACE2_enterevent(1, level2, 40, 0);
  Dos94_TRACE2_enterevent(1, level1, 50, 0);
  Dos94_XTRANS2_drawxtrans();
  for (int x = 10; x < 100; ++x) {
    EXPECT_EQ(At(x, 0), x >= 20 && x < 40 ? 77 : 40) << x;
    EXPECT_EQ(At(x, 1), x >= 30 && x < 40 ? 78 : x >= 20 && x < 50 ? 77 : 40) << x;
  }
  EXPECT_EQ(R().objectTable[id]->colour[1], 40);
  EXPECT_EQ(m.altColour[1], 77);
}

TEST_F(DosSweep, GouraudFacesShadeBetweenTheirEdges) {
  const uint16_t id = Object(3, 10, 0x5001);  // material 3
  R().objectTable[id]->gouraud[1] = 1;
  Dos94_TRACE2_enterevent(0, static_cast<uint16_t>(id << 8 | 1), 0, 63);
  Dos94_TRACE2_enterevent(0, static_cast<uint16_t>(id << 8 | 2), 64, 0);
  Dos94_XTRANS2_drawxtrans();
  EXPECT_EQ(At(0, 0), Dos94_builtinRamps[2][0]);
  EXPECT_EQ(At(63, 0), Dos94_builtinRamps[2][15]);
  // Shade steps of 504/512 of a ramp position a pixel, dithered between the
  // two neighbouring entries.
  const uint8_t* ramp = Dos94_builtinRamps[2];
  for (int x = 0; x < 64; ++x) {
    const int entry = x * 504 / 2048;
    EXPECT_TRUE(At(x, 0) == ramp[entry] || At(x, 0) == ramp[std::min(15, entry + 1)]) << x;
  }
}

// An edge stream that overflows in a busy scene keeps every object entered
// before the overflow, drops the one that did not fit and those after it,
// and the run goes on.
TEST_F(DosSweep, StreamOverflowDrawsWhatFitsAndKeepsRunning) {
  KsRun_Begin();  // a run of its own: the cockpit tests before it leave theirs failed
  const uint16_t first = Object(40, 10, 0x5001);
  for (uint32_t row = 0; row < 190; ++row) Enter(first, row, {10, 50});
  const uint16_t second = Object(41, 20, 0x5002);
  uint32_t rows = 0;
  while (!R().control.overflow) {
    for (uint32_t row = 0; row < 190 && !R().control.overflow; ++row) Enter(second, row, {30, 90});
    ++rows;
  }
  EXPECT_GT(rows, 1u);
  const uint16_t third = Object(42, 5, 0x5003);
  Enter(third, 0, {0, 320});
  EXPECT_EQ(R().droppedId, second);
  Dos94_XTRANS2_drawxtrans();
  EXPECT_STREQ(KsRun_FailureMessage(), "");
  for (uint32_t row = 0; row < 190; row += 37)
    for (int x = 0; x < 320; ++x) EXPECT_EQ(At(x, static_cast<int>(row)), x >= 10 && x < 50 ? 40 : 247) << x;
}

TEST_F(DosSweep, TheEventPoolAcceptsItsLastEventAndRefusesTheNext) {
  // Rows of few events stay within the block budget: only the pool ends.
  R().control.blockLimit = 0xFFFF;
  const uint16_t id = Object(40, 10, 0x5001);
  for (uint32_t i = 0; i < DOS94_EVENT_POOL; ++i)
    Dos94_TRACE2_enterevent(static_cast<uint16_t>(i % 190), static_cast<uint16_t>(id << 8 | 1), 5, 0);
  EXPECT_EQ(R().control.eventsUsed, DOS94_EVENT_POOL);
  EXPECT_EQ(R().control.overflow, 0);
  const uint16_t line_key = (128 + 3) << 8 | 9;
  Dos94_TRACE2_enterevent(0, line_key, 5, 0);
  EXPECT_EQ(R().control.overflow, 1);
  EXPECT_EQ(R().droppedId, 131);
}

// A second Init (the renderer's assets invalidated) zeroes the control
// block: until the next frame's reset the enter operations refuse, rather
// than the budget loop spinning forever on a block size of 0.
TEST_F(DosSweep, EventsBeforeTheFramesResetAreRefusedAfterASecondInit) {
  const uint16_t id = Object(40, 10, 0x5001);
  Dos94_TRACE2_enterevent(3, static_cast<uint16_t>(id << 8 | 1), 5, 0);
  ASSERT_EQ(R().control.eventsUsed, 1);
  Dos94Raster_Init(ws_.get());
  Dos94ClipData clip = {};
  clip.mode = 1, clip.rowsLeft = 3;
  Dos94_TRACE2_enterevent(3, static_cast<uint16_t>(id << 8 | 1), 5, 0);
  Dos94_TRACE2_entervertedge(4, 2, 7, 0, static_cast<uint16_t>(id << 8 | 1));
  Dos94_TRACE2_enterclipped(5, static_cast<uint16_t>(id << 8 | 1), 0, &clip);
  EXPECT_EQ(R().control.eventsUsed, 0);
  EXPECT_EQ(R().control.blocksUsed, 0);
  EXPECT_EQ(R().control.overflow, 0);
  for (uint32_t row = 3; row < 6; ++row) EXPECT_EQ(R().rowFill[row], 0) << row;
  Dos94_XTRANS2_initxtrans();
  Dos94_TRACE2_enterclipped(5, static_cast<uint16_t>(id << 8 | 1), 0, &clip);
  EXPECT_EQ(R().control.eventsUsed, 1);
  EXPECT_EQ(R().rowHead[5], 0);
}

TEST_F(DosSweep, StreamBlocksPackAcrossRowsAsBudgeted) {
  // 1994 mode: crossings cost 4 bytes of 124-byte blocks.
  const uint16_t key = 1 << 8 | 1;
  Dos94_TRACE2_enterevent(0, key, 1, 0);
  EXPECT_EQ(R().control.blocksUsed, 1);  // a row's first event starts a block
  for (int i = 0; i < 30; ++i) Dos94_TRACE2_enterevent(0, key, 1, 0);
  EXPECT_EQ(R().rowFill[0], 124);
  EXPECT_EQ(R().control.blocksUsed, 1);  // exactly full: no new block
  Dos94_TRACE2_entervertedge(0, 1, 1, 0, key);
  EXPECT_EQ(R().control.blocksUsed, 2);
  EXPECT_EQ(R().rowFill[0], 8);
  Dos94_TRACE2_enterevent(1, key, 1, 0);
  EXPECT_EQ(R().control.blocksUsed, 3);
}

TEST_F(DosSweep, EnterOperationsStoreTheirFields) {
  Dos94_TRACE2_entervertedge(0, 256, 5, 0, 0x0101);
  Dos94_TRACE2_entervertedge(1, 0, 5, 0, 0x0101);
  Dos94_TRACE2_entervertedge(2, 0x103, 5, 0, 0x0101);
  Dos94_TRACE2_entervertedge(3, 0x100, 600, 20 * 512 + 0x55 * 2, 0x0102);
  ASSERT_EQ(R().control.eventsUsed, 3);
  EXPECT_EQ(R().events[0].rows, 256);
  EXPECT_EQ(R().events[1].rows, 3);
  EXPECT_EQ(R().events[2].rows, 256);
  EXPECT_EQ(R().events[2].x, 600 & 0x1FF);
  EXPECT_EQ(R().events[2].shade, 20);
  EXPECT_EQ(R().events[2].fraction, 0x55);
  EXPECT_EQ(R().rowHead[1], DOS94_NO_EVENT);
  Dos94_TRACE2_enterevent(190, 0x0101, 5, 0);  // below the view
  EXPECT_EQ(R().control.eventsUsed, 3);
  Dos94_TRACE2_enterevent(4, 0x0101, 300, 5);
  EXPECT_EQ(Dos94Sweep_EventKey(3), 38405);
}

TEST_F(DosSweep, FrameResetFollowsTheViewAndTheEdition) {
  g_flightVpWidth = 319, g_flightVpHeight = 190;
  Dos94_XTRANS2_initxtrans();
  EXPECT_EQ(g_flightVpCenterX, 159);
  EXPECT_EQ(g_flightVpCenterY, 95);
  EXPECT_EQ(g_flightVpMaxX, 318);
  EXPECT_EQ(g_flightVpMaxY, 189);
  EXPECT_EQ(R().control.blockLimit, 320);
  EXPECT_EQ(R().control.lineIdLimit, 111);
  Dos94Assets_Select(2);
  Dos94_XTRANS2_initxtrans();
  EXPECT_EQ(R().control.mode1993, 1);
  EXPECT_EQ(R().control.firstMarkingId, 249);
  EXPECT_EQ(R().control.objectCostLimit, 7936);
  Dos94_TRACE2_enterevent(0, 0x0105, 10, 33);
  EXPECT_EQ(R().events[0].shade, 0);
  EXPECT_EQ(Dos94Sweep_EventKey(0), 10 << 7 | 5);
  Dos94_DRAWPOL_setmarkingcolors(7);
  EXPECT_EQ(0, std::memcmp(R().ramps[13], Dos94_builtinRamps[13], 16));
  Dos94_DRAWPOL_setmarkingcolors(1);
  EXPECT_EQ(0, std::memcmp(R().ramps[13], Dos94_builtinRamps[12], 16));
}

TEST_F(DosSweep, MarkingColourSetsOfThe1994Edition) {
  const struct {
    uint32_t set;
    const uint8_t* ramp;
    uint8_t code;
  } cases[] = {{0, Dos94_builtinRamps[13], 0}, {1, Dos94_builtinRamps[12], 0xFF}, {6, Dos94_builtinRamps[14], 1}};
  for (const auto& c : cases) {
    Dos94_DRAWPOL_setmarkingcolors(c.set);
    EXPECT_EQ(0, std::memcmp(R().ramps[13], c.ramp, 16)) << c.set;
    EXPECT_EQ(R().colourOffsets[14], c.code) << c.set;
  }
  R().colourOffsets[0] = 9;
  Dos94_DRAWPOL_setmarkingcolors(3);
  EXPECT_EQ(R().ramps[13][0], 9);
  EXPECT_EQ(R().colourOffsets[14], 3);
}

TEST_F(DosSweep, MaterialTableLayout) {
  uint8_t table[780];
  Dos94Raster_MaterialTable(table);
  EXPECT_EQ(0, std::memcmp(table, Dos94_builtinRamps, 624));
  EXPECT_EQ(table[624], 0x18);
  EXPECT_EQ(table[624 + 20], 0x15);
  EXPECT_EQ(table[624 + 23], 0x18);
  EXPECT_EQ(table[663], 0);
  EXPECT_EQ(0, std::memcmp(table + 727, Dos94_builtinRamps[13], 16));
  EXPECT_EQ(0, std::memcmp(table + 743, Dos94_builtinRamps[12], 16));
  EXPECT_EQ(table[776], 13);
  EXPECT_EQ(table[779], 39);
  EXPECT_EQ(R().backgroundColour, 247);
  EXPECT_EQ(R().highlight[21], 0x15);
  Dos94Assets_Select(2);
  Dos94Raster_Init(ws_.get());
  Dos94Raster_MaterialTable(table);
  EXPECT_EQ(table[624 + 24], 13);
  EXPECT_EQ(table[779], 27);
  EXPECT_EQ(R().highlight[25], 13);
}

}  // namespace
