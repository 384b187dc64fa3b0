#include "dos94/flight/dos94_emit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_projection.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_spans.h"
#include "dos94/flight/dos94_sweep.h"
#include "dos94/flight/dos94_trace.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "support/dos_shape.h"

namespace {

// The cube of the shared builders, its faces coloured 10 + face number,
// drawn through the mesh drawer with the camera looking down +z, then swept.
class DosEmit : public ::testing::Test {
 protected:
  void SetUp() override {
    Dos94Assets_Select(0);
    ws_.reset(static_cast<Dos94DisplayWorkspace*>(std::calloc(1, sizeof(Dos94DisplayWorkspace))));
    Dos94_display = ws_.get();
    g_flightVpWidth = 320, g_flightVpHeight = 190, g_flightVpBaseOffset = 0;
    g_flightVpCenterX = 160, g_flightVpCenterY = 95, g_projOffsetY = 0;
    ws_->evenWidth = 320;
    for (uint32_t r = 0; r < 190; ++r) {
      ws_->cockpitMask[3 * r] = 1;
      ws_->cockpitMask[3 * r + 1] = 0;
      ws_->cockpitMask[3 * r + 2] = 64;
    }
    for (int i = 0; i < 3; ++i) ws_->transform.camera.matrix[i][i] = 0x7FFF;
    Dos94Raster_Init(ws_.get());
    Dos94_xtrans2_clearruntable();
    Dos94_XTRANS2_initxtrans();
    R().control.drawTag = 0x5001;
  }
  void TearDown() override {
    Dos94_display = nullptr;
    Dos94Lighting_SetTables(nullptr);
    std::memset(Dos94_objectEye, 0, sizeof Dos94_objectEye);
  }
  struct Free {
    void operator()(Dos94DisplayWorkspace* w) const { std::free(w); }
  };
  Dos94RasterRegions& R() { return ws_->raster; }
  // A decoded mesh of the cube with `extra` bytes after it (a face tree).
  Dos94Shape Cube(uint8_t edge_count = 12, const std::vector<uint8_t>& tree = {},
                  const std::vector<uint8_t>& markings = {}) {
    vantis_test::DosMeshSpec spec = vantis_test::DosCubeMesh(100);
    // The face test draws a face whose normal points away from the eye side
    // of its plane (as the game's models store them): the builder's outward
    // normals are turned inward.
    for (size_t i = 0; i < spec.faces.size(); ++i) {
      spec.faces[i].colour = static_cast<uint8_t>(10 + i);
      for (int16_t& n : spec.faces[i].normal) n = static_cast<int16_t>(-n);
    }
    spec.edge_count = edge_count;
    std::vector<uint8_t> bytes = vantis_test::DosMeshBytes(spec);
    const size_t tree_at = bytes.size();
    bytes.insert(bytes.end(), tree.begin(), tree.end());
    bytes.insert(bytes.end(), markings.begin(), markings.end());
    Dos94AssetRef ref = {};
    EXPECT_EQ(Dos94Assets_Allocate(bytes.size(), &ref), 1);
    std::memcpy(Dos94Assets_Data(ref), bytes.data(), bytes.size());
    Dos94Shape shape = {};
    EXPECT_EQ(Dos94Models_DecodeMesh(ref, 0, DOS94_ENCODING_1994, &shape), 1);
    if (!tree.empty()) {
      shape.type |= 2;
      shape.extras = static_cast<uint16_t>(tree_at);
    }
    if (!markings.empty()) shape.end = static_cast<uint16_t>(tree_at);
    return shape;
  }
  int Draw(const Dos94Shape& shape, int32_t x, int32_t y, int32_t z) {
    const int32_t position[3] = {x, y, z};
    Dos94_objectEye[0] = x, Dos94_objectEye[1] = y, Dos94_objectEye[2] = z;
    return Dos94_drawpol_drawpolyobject(&shape, position);
  }
  std::vector<uint8_t> Slots(uint16_t id) {
    std::vector<uint8_t> faces;
    const Dos94RasterObject* o = R().objectTable[id];
    for (uint32_t s = 1; o && s < 256 && (o->modelFace[s] || o->colour[s]); ++s) faces.push_back(o->modelFace[s]);
    return faces;
  }
  uint8_t At(int x, int row) const { return ws_->frame[row * 320 + x]; }
  std::unique_ptr<Dos94DisplayWorkspace, Free> ws_;
};

TEST_F(DosEmit, ACubeInFrontShowsItsNearFace) {
  const Dos94Shape cube = Cube();
  ASSERT_EQ(Draw(cube, 0, 0, 1000), 1);
  EXPECT_EQ(R().control.nextObjectId, 2);
  EXPECT_EQ(Slots(1), std::vector<uint8_t>{0}) << "only the -z face faces the eye";
  Dos94_XTRANS2_drawxtrans();
  EXPECT_EQ(At(160, 95), 10);
  EXPECT_EQ(At(5, 5), 247);
  // The face is a square around the centre.
  int left = 160, right = 160;
  while (left > 0 && At(left - 1, 95) == 10) --left;
  while (right < 319 && At(right + 1, 95) == 10) ++right;
  EXPECT_LE(std::abs((160 - left) - (right + 1 - 160)), 2);
  EXPECT_GT(right - left, 10);
  EXPECT_EQ(Draw(cube, 0, 0, -1000), 0) << "behind the eye";
  EXPECT_EQ(Draw(cube, 100000, 0, 1000), 0) << "beside the view";
}

TEST_F(DosEmit, SharedEdgesAreTracedOnceAndNameBothFaces) {
  const Dos94Shape cube = Cube();
  ASSERT_EQ(Draw(cube, 400, 0, 1000), 1);
  const std::vector<uint8_t> faces = Slots(1);
  ASSERT_EQ(faces, (std::vector<uint8_t>{0, 5})) << "-z and -x face the eye";
  const Dos94RasterObject* o = R().objectTable[1];
  // Edge 3 lies between the -z face (slot 1) and the -x face (slot 2); edge
  // 1 (right of the view) is the -z face's alone; edge 0 is horizontal on
  // the screen and not traced.
  EXPECT_EQ(o->edges[3].face1, 1);
  EXPECT_EQ(o->edges[3].face2, 2);
  EXPECT_EQ(o->edges[1].face1, 1);
  EXPECT_EQ(o->edges[1].face2, 0);
  EXPECT_EQ(o->edges[0].face1, 0);
  Dos94_XTRANS2_drawxtrans();
  int seen[2] = {};
  for (int i = 0; i < 320 * 190; ++i)
    for (int f = 0; f < 2; ++f) seen[f] += ws_->frame[i] == 10 + faces[f];
  for (int f = 0; f < 2; ++f) EXPECT_GT(seen[f], 0) << "face " << int{faces[f]};
}

TEST_F(DosEmit, BudgetsRefuseWithoutTouchingTheStream) {
  const Dos94Shape cube = Cube();
  const uint32_t cost = 4 * 12 + 64 + 39 + 2 * 6;
  R().control.objectCostUsed = static_cast<uint16_t>(R().control.objectCostLimit - cost);
  EXPECT_EQ(Draw(cube, 0, 0, 1000), -1) << "the cost would reach the limit";
  R().control.objectCostUsed = static_cast<uint16_t>(R().control.objectCostLimit - cost - 1);
  EXPECT_EQ(Draw(cube, 0, 0, 1000), 1);
  EXPECT_EQ(R().control.objectCostUsed, R().control.objectCostLimit - 1);
  R().control.objectCostUsed = 0;
  R().control.nextObjectId = 127;
  const uint16_t events = R().control.eventsUsed;
  EXPECT_EQ(Draw(cube, 0, 0, 1000), -1) << "ids run out at 126";
  EXPECT_EQ(R().control.eventsUsed, events);
  R().control.nextObjectId = 126;
  EXPECT_EQ(Draw(cube, 0, 0, 1000), 1);
}

TEST_F(DosEmit, AMeshOfManyEdgesTakesTwoIds) {
  const Dos94Shape cube = Cube(128);
  ASSERT_EQ(Draw(cube, 0, 0, 1000), 1);
  EXPECT_EQ(R().control.nextObjectId, 3);
  EXPECT_EQ(R().objectTable[2], R().objectTable[1]);
  ASSERT_EQ(Draw(Cube(), 0, 0, 2000), 1);
  EXPECT_NE(R().objectTable[3], nullptr);
}

TEST_F(DosEmit, TheFaceTreeSubmitsTheEyesSideFirst) {
  // Node {face, skip}: the root -z face (facing) with the -x face in front
  // (at +3) and the +z face behind (at +6): front, node, back.
  const std::vector<uint8_t> facing_root = {0, 6, 0, 5, 0, 0, 1, 0, 0};
  ASSERT_EQ(Draw(Cube(12, facing_root), 400, 0, 1000), 1);
  EXPECT_EQ(Slots(1), (std::vector<uint8_t>{5, 0})) << "without the tree: 0, 5";
  // A root facing away (+z) with -x in front and -z behind: back, node (one
  // sided, not drawn), front.
  Dos94_XTRANS2_initxtrans();
  R().control.drawTag = 0x5001;
  const std::vector<uint8_t> away_root = {1, 6, 0, 5, 0, 0, 0, 0, 0};
  ASSERT_EQ(Draw(Cube(12, away_root), 400, 0, 1000), 1);
  EXPECT_EQ(Slots(1), (std::vector<uint8_t>{0, 5}));
  // A tree whose node lies beyond the payload sets the mesh error.
  Dos94_XTRANS2_initxtrans();
  R().control.drawTag = 0x5001;
  const std::vector<uint8_t> runaway = {0, 0xFD, 0xFF};
  EXPECT_EQ(Draw(Cube(12, runaway), 400, 0, 1000), -1);
}

// With 1993 data every face is projected first and the projection's own
// orientation (5 facing, 16 facing away) stands; the normal test only
// settles faces it left open. A two-sided cube seen from outside: the faces
// the projection finds facing away are drawn reversed, the near face as it
// is; one-sided, only the near face is drawn.
TEST_F(DosEmit, The1993ClassificationKeepsTheProjectionsOrientation) {
  // Choosing the edition releases the models, and with them the display's
  // cached transforms: the camera is set again after it.
  Dos94Assets_Select(2);
  for (int i = 0; i < 3; ++i) ws_->transform.camera.matrix[i][i] = 0x7FFF;
  Dos94Raster_Init(ws_.get());
  Dos94_XTRANS2_initxtrans();
  for (const bool two_sided : {false, true}) {
    Dos94_XTRANS2_initxtrans();
    R().control.drawTag = 0x5001;
    vantis_test::DosMeshSpec spec = vantis_test::DosCubeMesh(100);
    for (size_t i = 0; i < spec.faces.size(); ++i) {
      spec.faces[i].colour = static_cast<uint8_t>(10 + i);
      spec.faces[i].flags = two_sided ? 0x80 : 0;
    }
    const std::vector<uint8_t> bytes = vantis_test::DosMeshBytes(spec, vantis_test::kDos1993);
    Dos94AssetRef ref = {};
    ASSERT_EQ(Dos94Assets_Allocate(bytes.size(), &ref), 1);
    std::memcpy(Dos94Assets_Data(ref), bytes.data(), bytes.size());
    Dos94Shape shape = {};
    ASSERT_EQ(Dos94Models_DecodeMesh(ref, 0, DOS94_ENCODING_1993, &shape), 1);
    shape.extras = 1;  // faces are tested (a mesh without extras submits all)
    ASSERT_EQ(Draw(shape, 30, 20, 1000), 1) << two_sided;
    uint32_t facing = 0, away = 0;
    for (uint32_t f = 0; f < 6; ++f) {
      const uint8_t flags = R().faceFlags[f];
      EXPECT_TRUE(flags == 5 || flags == 16 || flags == 0) << "face " << f << " flags " << int{flags};
      facing += flags == 5, away += flags == 16;
    }
    EXPECT_EQ(facing, 1u);
    EXPECT_GE(away, 3u) << "the far face and the sides seen past the near face";
    EXPECT_EQ(Slots(1).size(), two_sided ? facing + away : facing) << two_sided;
  }
  Dos94Assets_Select(0);
}

// A marking list of one entry (face 0) whose definition has one level of
// colour code 2: a square from 1/4 to 3/4 of the face, its corners taken
// from corner position 2 of the face's list (C = its second vertex, P the
// first, N the third).
std::vector<uint8_t> CentreMarking() {
  std::vector<uint8_t> m = {1, 0, 0, 0, 0};  // count 1; face 0; offset filled below
  const size_t definition = m.size();
  m[3] = static_cast<uint8_t>(definition - 2);  // from the face byte
  const uint8_t square[] = {1, 2, 4, 2, 8, 8, 2, 8, 24, 2, 24, 24, 2, 24, 8};
  m.insert(m.end(), std::begin(square), std::end(square));
  return m;
}

TEST_F(DosEmit, MarkingsPaintTheirLevelOverTheFace) {
  g_drawMarkingsFlag = 1;
  ASSERT_EQ(Draw(Cube(12, {}, CentreMarking()), 0, 0, 1000), 1);
  g_drawMarkingsFlag = 0;
  EXPECT_EQ(R().control.markingsUsed, 1);
  EXPECT_EQ(R().markings[1].object, 1);
  EXPECT_EQ(R().markings[1].faceSlot, 1);
  const uint8_t alt = static_cast<uint8_t>(Dos94_builtinRamps[1][15]);  // material 2 at light level 0
  EXPECT_EQ(R().markings[1].altColour[1], alt);
  EXPECT_EQ(R().control.objectCostUsed, 4 * 12 + 64 + 39 + 2 * 6 + 34);
  Dos94_XTRANS2_drawxtrans();
  EXPECT_EQ(At(160, 95), alt);
  int left = 160;
  while (left > 0 && At(left - 1, 95) != 247) --left;
  EXPECT_EQ(At(left, 95), 10) << "the face's rim keeps its colour";
  EXPECT_EQ(R().objectTable[1]->colour[1], 10) << "each row ends with the face's own colour back";
  // Without the markings flag the face carries none.
  Dos94_XTRANS2_initxtrans();
  R().control.drawTag = 0x5001;
  ASSERT_EQ(Draw(Cube(12, {}, CentreMarking()), 0, 0, 1000), 1);
  EXPECT_EQ(R().control.markingsUsed, 0);
  Dos94_XTRANS2_drawxtrans();
  EXPECT_EQ(At(160, 95), 10);
}

TEST_F(DosEmit, ThickLinesFillTheirBand) {
  Dos94_DRAWLN2_tracelineedges(20, 50, 120, 60, 5, 0, 0, (128 + 1) << 8);
  R().lines[1].colour = 33;
  R().lines[1].z = -32767;
  EXPECT_EQ(R().control.nextLine, 2);
  Dos94_XTRANS2_drawxtrans();
  // At x 70 the line's centre is at row 55; its upper edge lies h = 3 rows
  // above, its lower edge w = 5 rows below that: rows 52 .. 56.
  for (int row = 48; row < 61; ++row) EXPECT_EQ(At(70, row), row >= 52 && row < 57 ? 33 : 247) << row;
  Dos94_DRAWLN2_tracelineedges(-100, 50, -50, 60, 5, 0, 0, (128 + 2) << 8);
  EXPECT_EQ(R().control.nextLine, 2) << "a band wholly outside uses no line number";
}

// Lines whose ends lie as far out as 32 bits reach, one end on either side
// of the view: each still crosses the whole view as one band of its width
// (5, give or take the pixel an edge's rounding may move) over the line (a vertical line at x 100, a level one at row 95), and
// nothing in the tracing overflows.
TEST_F(DosEmit, ThickLinesWithEndsAtThe32BitLimitsCrossTheView) {
  const struct {
    int32_t x0, y0, x1, y1;
    bool vertical;
  } cases[] = {
      {100, 68334472, 100, INT32_MIN, true},
      {100, INT32_MIN, 100, INT32_MAX, true},
      {100, INT32_MAX, 100, -5, true},
      {INT32_MIN, 95, INT32_MAX, 95, false},
      {INT32_MAX, 95, -7, 95, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << ", " << c.y0 << " to " << c.x1 << ", " << c.y1);
    Dos94Raster_Init(ws_.get());
    Dos94_xtrans2_clearruntable();
    Dos94_XTRANS2_initxtrans();
    R().control.drawTag = 0x5001;
    std::memset(ws_->frame, 0, sizeof ws_->frame);
    const uint16_t line = R().control.nextLine;
    Dos94_DRAWLN2_tracelineedges(c.x0, c.y0, c.x1, c.y1, 5, 0, 0, static_cast<uint16_t>((128 + line) << 8));
    ASSERT_EQ(R().control.nextLine, line + 1);
    R().lines[line].colour = 33;
    R().lines[line].z = -32767;
    Dos94_XTRANS2_drawxtrans();
    // Along the line, in the middle of the view and near its borders.
    for (int along : {2, 95, 187}) {
      int first = -1, last = -1, lit = 0;
      for (int across = 90; across < 110; ++across) {
        const int x = c.vertical ? across : along + 60, row = c.vertical ? along : across;
        if (At(x, row) != 33) continue;
        if (first < 0) first = across;
        last = across, ++lit;
      }
      const int centre = c.vertical ? 100 : 95;
      // The edges' pixel rule at such slopes may place an edge a pixel
      // either way; the band stays one run of about its width.
      EXPECT_GE(lit, 4) << "at " << along;
      EXPECT_LE(lit, 6) << "at " << along;
      EXPECT_EQ(last - first, lit - 1) << "one band at " << along;
      EXPECT_LE(first, centre) << "at " << along;
      EXPECT_GE(last, centre) << "at " << along;
    }
  }
}

}  // namespace
