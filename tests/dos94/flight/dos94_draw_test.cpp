#include "dos94/flight/dos94_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_emit.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/station/grimhold.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"

namespace {

class DosDetail : public ::testing::Test {
 protected:
  void SetUp() override {
    Dos94Assets_Select(0);
    g_grimholdSurfaceModeActive = 0;
    g_shipDetailValue = 0;
    g_shipDetailPolyCount = 16;
  }
  void TearDown() override {
    Dos94Assets_Select(0);
    g_grimholdSurfaceModeActive = 0;
  }
  // A level-of-detail list: one entry per (switch distance, mesh kind, face
  // count), each mesh's header in a buffer of its own.
  struct Entry {
    int32_t distance;
    uint8_t kind;
    uint8_t faces;
  };
  std::vector<Dos94LodRecord> List(std::initializer_list<Entry> entries) {
    std::vector<Dos94LodRecord> list;
    for (const Entry& e : entries) {
      Dos94AssetRef ref = {};
      EXPECT_EQ(Dos94Assets_Allocate(8, &ref), 1);
      const uint8_t header[8] = {e.kind, 0, 0, 0, e.faces, 0, 0, 0};
      std::memcpy(Dos94Assets_Data(ref), header, sizeof header);
      Dos94LodRecord r = {};
      r.distance = e.distance;
      r.shape.payload = ref;
      r.shape.type = e.kind;
      r.shape.faceCount = e.faces;
      list.push_back(r);
    }
    return list;
  }
  int Pick(const std::vector<Dos94LodRecord>& list, int32_t depth) {
    const Dos94Shape* s = Dos94_DRAW_getdetailptr(list.data(), static_cast<uint16_t>(list.size()), depth);
    if (!s) return -1;
    return static_cast<int>(reinterpret_cast<const Dos94LodRecord*>(reinterpret_cast<const uint8_t*>(s) -
                                                                    offsetof(Dos94LodRecord, shape)) -
                            list.data());
  }
};

TEST_F(DosDetail, LevelsSetTheTableColumnAndLevelFourChangesNothing) {
  for (uint16_t level = 0; level < 4; ++level) {
    Dos94_user_setdetaillevel(level);
    static const uint16_t kLimit[4] = {4, 11, 16, 22};
    static const uint16_t kEffects[4] = {16, 32, 44, 60};
    static const uint16_t kThreshold[4] = {4096, 8192, 16384, 32767};
    EXPECT_EQ(g_surfaceObjectDetailLimit, kLimit[level]);
    EXPECT_EQ(g_trenchObjectDetailLimit, kLimit[level]);
    EXPECT_EQ(g_shipDetailValue, 3 - level);
    EXPECT_EQ(g_starDensity, level == 0 ? 2 : 1);
    EXPECT_EQ(g_backdropsEnabled, level == 3 ? 1 : 0);
    EXPECT_EQ(g_debrisEnabled, level >= 2 ? 1 : 0);
    EXPECT_EQ(g_gouraudEnableMask, level > 1 ? 0x40 : 0);
    EXPECT_EQ(g_hyperspaceEffectObjectCount, kEffects[level]);
    EXPECT_EQ(g_craftExplosionSpawnThreshold, kThreshold[level]);
    EXPECT_EQ(g_transformLightDirectionToObjectSpace, 1);
  }
  Dos94_user_setdetaillevel(1);
  g_transformLightDirectionToObjectSpace = 0;
  Dos94_user_setdetaillevel(4);
  EXPECT_EQ(g_surfaceObjectDetailLimit, 11);
  EXPECT_EQ(g_shipDetailPolyCount, 12);
  EXPECT_EQ(g_transformLightDirectionToObjectSpace, 0);
}

TEST_F(DosDetail, SurfaceModeAndThe1993EditionOverrideTheTable) {
  g_grimholdSurfaceModeActive = 1;
  Dos94_user_setdetaillevel(3);
  EXPECT_EQ(g_backdropsEnabled, 0);
  EXPECT_EQ(g_debrisEnabled, 0);
  EXPECT_EQ(g_starshipDetail, 4);
  Dos94Assets_Select(2);
  Dos94_user_setdetaillevel(3);
  EXPECT_EQ(g_gouraudEnableMask, 0) << "the 1993 engine has no smooth shading";
}

TEST_F(DosDetail, TheFirstEntryWhoseDistanceReachesTheDepthIsChosen) {
  const auto list = List({{1000, 0x80, 4}, {5000, 0x80, 4}, {DOS94_LOD_LAST, 0x80, 4}});
  EXPECT_EQ(Pick(list, 999), 0);
  EXPECT_EQ(Pick(list, 5000), 1);
  EXPECT_EQ(Pick(list, 5001), 2);
  Dos94Assets_Select(2);
  EXPECT_EQ(Pick(list, 5000), 2) << "the 1993 engine switches at the distance itself";
  EXPECT_EQ(Pick(list, 1000), 1);
  Dos94Assets_Select(0);
  EXPECT_EQ(Dos94_DRAW_getdetailptr(nullptr, 3, 0), nullptr);
  EXPECT_EQ(Dos94_DRAW_getdetailptr(list.data(), 0, 0), nullptr);
  EXPECT_EQ(Pick(list, 1 << 30), 2);
  EXPECT_EQ(Dos94_DRAW_getdetailptr(list.data(), 1, 1 << 30), &list[0].shape);
}

TEST_F(DosDetail, TheHighestShipDetailTakesOneEntryFiner) {
  g_shipDetailValue = -1;
  const auto list = List({{1000, 0x80, 4}, {5000, 0x80, 4}, {DOS94_LOD_LAST, 0x80, 4}});
  EXPECT_EQ(Pick(list, 10), 0);
  EXPECT_EQ(Pick(list, 3000), 0);
  EXPECT_EQ(Pick(list, 9000), 1) << "no entry matched: the one before the last";
}

TEST_F(DosDetail, LowShipDetailWalksCoarserPastMeshesWithTooManyFaces) {
  g_shipDetailValue = 2;
  g_shipDetailPolyCount = 12;
  struct Case {
    uint8_t second, third;
    int expected;
  };
  const Case cases[] = {
      {12, 30, 1},  // the next coarser entry is within the limit
      {13, 30, 2},  // two steps taken: the third is not tested
      {13, 5, 2},
  };
  for (const Case& c : cases) {
    const auto list = List({{1000, 0x80, 40}, {2000, 0x80, c.second}, {3000, 0x80, c.third},
                            {DOS94_LOD_LAST, 0x80, 1}});
    EXPECT_EQ(Pick(list, 10), c.expected) << int(c.second) << " " << int(c.third);
  }
  // A line mesh never stops the walk; the last entry is taken untested.
  const auto lines = List({{1000, 0x40, 0}, {DOS94_LOD_LAST, 0x80, 99}});
  EXPECT_EQ(Pick(lines, 10), 1);
  // An entry within the limit stops at once.
  const auto fine = List({{1000, 0x80, 10}, {DOS94_LOD_LAST, 0x80, 1}});
  EXPECT_EQ(Pick(fine, 10), 0);
  // Unreadable mesh data gives nothing.
  auto broken = List({{1000, 0x80, 40}, {DOS94_LOD_LAST, 0x80, 1}});
  broken[0].shape.payload = {};
  EXPECT_EQ(Dos94_DRAW_getdetailptr(broken.data(), 2, 10), nullptr);
}

TEST_F(DosDetail, ComponentListsRecordTheSolidIndex) {
  Dos94_solidindex = -1;
  uint16_t count = 7;
  EXPECT_EQ(Dos94_DRAW_getcomponentptr(200, 5, &count), nullptr);
  EXPECT_EQ(Dos94_solidindex, 5);
}

}  // namespace

// --- Objects ------------------------------------------------------------------

#include <functional>

#include "dos94/flight/dos93_order.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_rotscale.h"
#include "dos94/flight/dos94_sweep.h"
#include "dos_view.h"
#include "game98/world/flightobj.h"
#include "port/world/flight_world.h"
#include "support/dos_shape.h"

namespace {

using vantis_test::DosLodTable;
using vantis_test::DosMeshBytes;
using vantis_test::DosPolygonModel;

constexpr uint32_t kSlot = 40;

class DosObjects : public vantis_test::DosViewTest {
 protected:
  void SetUp() override {
    DosViewTest::SetUp();
    g_shipDetailValue = 0;
    g_shipDetailPolyCount = 16;
    Dos94BitmapQueue_Begin(&W()->bitmaps);
    craft_ = {};
  }
  // A model of `sets` cube components under the component tree `nodes`.
  void Model(const std::vector<std::array<int16_t, 8>>& nodes, uint32_t sets) {
    std::vector<std::vector<uint8_t>> tables;
    for (uint32_t i = 0; i < sets; ++i)
      tables.push_back(DosLodTable({{DOS94_LOD_LAST, DosMeshBytes(vantis_test::DosCubeMesh(100))}}));
    ASSERT_TRUE(InstallModel(kSlot, "CPLX", DosPolygonModel(false, nodes, tables)));
  }
  // Component c's script: one word per state, the sprite chain bytes and
  // the sprite scale 256 (of the model in `slot`).
  void Components(std::vector<Dos94ComponentState> rows, uint32_t slot = kSlot) {
    rows_ = std::move(rows);
    Dos94ModelSlot* m = Dos94Assets_Model(slot);
    m->components = rows_.data();
    m->componentStates = static_cast<uint8_t>(rows_.size());
    m->damageableComponents = static_cast<uint8_t>(rows_.size());
  }
  static Dos94ComponentState Row(const uint16_t* script, uint8_t children = 0, uint8_t count = 0) {
    Dos94ComponentState r = {};
    r.script = script;
    r.length = 1;
    r.children = children;
    r.root = count;
    r.one = 1;  // scale 256
    return r;
  }
  // Flight object 3 of model kSlot at eye position (x, y, z).
  void Object(int32_t x, int32_t y, int32_t z, uint16_t roll = 0) {
    KsFlightObject& o = g_objectTable[3];
    o.type = kSlot;
    o.roll = roll;
    o.state = &craft_;
    Dos94EyeRecord& e = W()->eyeRecord;
    e.eye[0] = x, e.eye[1] = y, e.eye[2] = z;
    for (int i = 0; i < 3; ++i) W()->transform.object.matrix[i][i] = 0x7FFF;
  }
  std::vector<Dos94BitmapRequest> Queued() {
    const Dos94BitmapQueue& q = W()->bitmaps;
    return std::vector<Dos94BitmapRequest>(q.requests, q.requests + (q.count > 0 ? q.count : 0));
  }
  KsCraftState craft_;
  std::vector<Dos94ComponentState> rows_;
};

TEST_F(DosObjects, TheTreeOrderPutsTheCameraSideFirst) {
  // Node 0 splits on x = 0: front link to node 1 (component 1), back link
  // to node 2 (component 2).
  Model({{0x7FFF, 0, 0, 0, 0, 0, 16, 32}, {0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 2}}, 3);
  uint8_t order[16];
  const int16_t right[3] = {500, 0, 0}, left[3] = {-500, 0, 0};
  ASSERT_EQ(Dos94_draw_gettreeorder(kSlot, right, 0, order), 2u);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 2);
  ASSERT_EQ(Dos94_draw_gettreeorder(kSlot, left, 0, order), 2u);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 1);
  // The camera is scaled down by 2^shift: at shift 2 the plane at x = 1000
  // lies at 250, so a camera at 300 is in front of it; at shift 0 behind;
  // at shift -2 the camera's 300 counts as 75.
  Model({{0x7FFF, 0, 0, 1000, 0, 0, 16, 32}, {0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 2}}, 3);
  const int16_t camera[3] = {300, 0, 0};
  for (const auto& [shift, first] : {std::pair{2, 1}, std::pair{0, 2}, std::pair{-2, 2}}) {
    ASSERT_EQ(Dos94_draw_gettreeorder(kSlot, camera, shift, order), 2u);
    EXPECT_EQ(order[0], first) << shift;
  }
}

TEST_F(DosObjects, TheTreeWalkStopsAfterSixteenLeaves) {
  // Twenty splits, each with a leaf in front and the next split behind.
  std::vector<std::array<int16_t, 8>> nodes;
  for (int16_t i = 0; i < 20; ++i) {
    nodes.push_back({0, 0, 0, 0, 0, 0, 16, 32});
    nodes.push_back({0, 0, 0, 0, 0, 0, 0, i});
  }
  nodes.push_back({0, 0, 0, 0, 0, 0, 0, 20});
  Model(nodes, 1);
  uint8_t order[16];
  const int16_t v[3] = {1, 2, 3};
  ASSERT_EQ(Dos94_draw_gettreeorder(kSlot, v, 0, order), 16u);
  for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(order[i], i);
  // A link past the tree ends the walk with what it has.
  Model({{0x7FFF, 0, 0, 0, 0, 0, 16, 0x100}, {0, 0, 0, 0, 0, 0, 0, 1}}, 2);
  EXPECT_EQ(Dos94_draw_gettreeorder(kSlot, v, 0, order), 1u);
}

TEST_F(DosObjects, ACraftDrawsItsMeshesAndQueuesItsSpriteChain) {
  Model({{0, 0, 0, 0, 0, 0, 0, 0}}, 2);
  static const uint16_t kMesh[] = {1}, kFlash[] = {0x8000 | 60 << 8 | 0}, kGlow[] = {0x8000 | 60 << 8 | 1};
  Components({Row(kMesh, 1, 2), Row(kFlash, 2), Row(kGlow)});
  Object(0, 0, 1000, 0x100);
  const uint16_t ids = R().control.nextObjectId;
  const uint8_t order[] = {0};
  Dos94_DRAW_drawcraft(3, kSlot, order, 1);
  EXPECT_EQ(Dos94_solidindex, 1) << "the mesh word names the component list";
  EXPECT_GT(R().control.nextObjectId, ids) << "the mesh reached the rasteriser";
  const auto q = Queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].bitmap, kFlash[0]);
  EXPECT_EQ(q[1].bitmap, kGlow[0]);
  EXPECT_EQ(q[0].drawTag, 3);
  EXPECT_EQ(q[0].depth, 1000);
  EXPECT_EQ(q[0].scale, 256);
  EXPECT_EQ(q[0].x, 160);
  EXPECT_EQ(q[0].y, 2 * 95 - 95) << "the centre, mirrored";
  EXPECT_EQ(static_cast<uint16_t>(q[1].angle - q[0].angle), 0x100) << "every sprite adds the roll";
  // Destroyed: the mesh word has bit 15 set and its children are not visited.
  static const uint16_t kGone[] = {0xFFFF};
  Components({Row(kGone, 1, 2), Row(kFlash, 2), Row(kGlow)});
  Dos94BitmapQueue_Begin(&W()->bitmaps);
  Dos94_DRAW_drawcraft(3, kSlot, order, 1);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(DosObjects, ASpriteOffTheScreenRangeIsNotQueued) {
  Model({{0, 0, 0, 0, 0, 0, 0, 0}}, 2);
  static const uint16_t kMesh[] = {1}, kFlash[] = {0x8000 | 60 << 8}, kGlow[] = {0x8000 | 60 << 8 | 1};
  Components({Row(kMesh, 1, 2), Row(kFlash, 2), Row(kGlow)});
  // 70,000 pixels right of the centre at this depth.
  Object(70000 * 4, 0, 256);
  const uint8_t order[] = {0};
  Dos94_DRAW_drawcraft(3, kSlot, order, 1);
  EXPECT_TRUE(Queued().empty()) << "the chain stays at the failed child";
  Object(0, 0, 256);
  EXPECT_EQ(Dos94_DRAW_queuechild(3, kFlash[0], 70000 * 4, 0, 0, 256, 0), 0);
  EXPECT_EQ(W()->eyeRecord.eye[0], 70000 * 4) << "the offset stays for the rest of the object";
  EXPECT_EQ(Dos94_DRAW_queuechild(3, kFlash[0], -70000 * 4, 0, 0, 256, 0), 1);
  EXPECT_EQ(Queued().size(), 1u);
}

TEST_F(DosObjects, ComplexObjectsOfLargeTypesTakeTheLargeTag) {
  Model({{0, 0, 0, 0, 0, 0, 0, 0}}, 1);
  static const uint16_t kMesh[] = {0};
  Components({Row(kMesh)});
  Object(0, 0, 5000);
  g_objectTable[3].z = 5000;
  Dos94_DRAW_drawcomplexobject(3);
  EXPECT_EQ(R().control.drawTag, 3);
  EXPECT_GT(R().control.nextObjectId, 1);
  // Types 13 and 16 share the model slot table: draw type 16's slot.
  ASSERT_TRUE(InstallModel(16, "CPLX",
                           DosPolygonModel(false, {{0, 0, 0, 0, 0, 0, 0, 0}},
                                           {DosLodTable({{DOS94_LOD_LAST, DosMeshBytes(vantis_test::DosCubeMesh(100))}})})));
  Dos94ModelSlot* m = Dos94Assets_Model(16);
  m->components = rows_.data();
  m->componentStates = m->damageableComponents = 1;
  g_objectTable[3].type = 16;
  Dos94_DRAW_drawcomplexobject(3);
  EXPECT_EQ(R().control.drawTag, 3 + 0x7000);
}

TEST_F(DosObjects, TheDepthOrderingAndThe1993OrderSeeTheObjectAsDrawn) {
  Model({{0, 0, 0, 0, 0, 0, 0, 0}}, 2);
  Object(0, 0, 700);
  KsFlightObject& o = g_objectTable[3];
  o.x = 10, o.y = 20, o.z = 30, o.forwardX = 0x7FFF, o.axis2Y = 0x7FFF, o.axis3Z = -0x7FFF, o.markings = 5;
  craft_.componentAngle[1] = 64;
  Dos94DepthObject d;
  ASSERT_EQ(Dos94Draw_DepthObject(3, 1, &d), 1);
  EXPECT_EQ(d.position[2], 30);
  EXPECT_EQ(d.orientation[2][2], -0x7FFF);
  EXPECT_EQ(d.modelType, kSlot);
  EXPECT_EQ(d.hasModel, 1);
  EXPECT_EQ(d.hasShape, 1);
  EXPECT_EQ(d.shape.faceCount, 6) << "the cube of component 1";
  EXPECT_EQ(Dos94Draw_DepthObject(200, 1, &d), 0);
  o.type = 0x2B, o.ownerType = 7;
  ASSERT_EQ(Dos94Draw_DepthObject(3, 1, &d), 1);
  EXPECT_EQ(d.type, 7) << "a fragment counts as its creator's type";

  g_flightCamera.eye[0] = 110;
  Dos93OrderInput in;
  uint8_t marking = 0;
  ASSERT_EQ(Dos94Draw_OrderObject(3, &in, &marking), 1);
  EXPECT_EQ(in.offset[0], 100);
  EXPECT_EQ(in.side[1], 0x7FFF);
  EXPECT_EQ(in.eyeZ, 700);
  EXPECT_EQ(in.turn, 64);
  EXPECT_EQ(marking, 5);
  o.state = nullptr;
  ASSERT_EQ(Dos94Draw_OrderObject(3, &in, &marking), 1);
  EXPECT_EQ(in.turn, -1) << "no craft state record";
}

// Components c = 0..count-1 whose single state draws component list c.
std::vector<Dos94ComponentState> ListPerComponent(uint32_t count) {
  static const uint16_t kWords[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::vector<Dos94ComponentState> rows;
  for (uint32_t c = 0; c < count; ++c) {
    Dos94ComponentState r = {};
    r.script = &kWords[c];
    r.length = 1;
    r.one = 1;
    rows.push_back(r);
  }
  return rows;
}

// The marked component of a type-9 craft (component 6 in the 1994 models)
// shows its markings while the craft's side byte is 0, and hides them on
// the other side; the markings switch is the drawing's own for the object.
TEST_F(DosObjects, AType9CraftsMarkingsFollowItsSide) {
  std::vector<std::vector<uint8_t>> tables;
  for (uint32_t c = 0; c < 7; ++c) {
    std::vector<uint8_t> mesh = DosMeshBytes(vantis_test::DosCubeMesh(100));
    if (c == 6) {
      // One marking on face 0, a small square from its second corner.
      const uint8_t list[] = {1, 0, 0, 3, 0, 1, 2, 4, 2, 8, 8, 2, 8, 24, 2, 24, 24, 2, 24, 8};
      mesh.insert(mesh.end(), std::begin(list), std::end(list));
    }
    tables.push_back(DosLodTable({{DOS94_LOD_LAST, mesh}}));
  }
  ASSERT_TRUE(InstallModel(9, "CPLX", DosPolygonModel(false, {{0, 0, 0, 0, 0, 0, 0, 0}}, tables)));
  Components(ListPerComponent(7), 9);
  const uint8_t marked[] = {6};
  for (const uint8_t side : {0, 1, 0}) {
    Dos94_XTRANS2_initxtrans();
    Object(0, 0, 1000);
    g_objectTable[3].type = 9;
    g_objectTable[3].iff = side;
    g_drawMarkingsFlag = 0;
    Dos94_DRAW_drawcraft(3, 9, marked, 1);
    EXPECT_EQ(R().control.markingsUsed, side == 0 ? 1 : 0) << "side " << int{side};
    EXPECT_EQ(g_drawMarkingsFlag, 0) << "the player's switch is kept";
  }
}

// The 1993 order draws a type-14 craft's four components at a detail of
// 16 polygons whatever the player's detail, with the craft's marking
// colours, and leaves both as they were. The oracle is the same craft drawn
// whole by hand at each detail.
TEST_F(DosObjects, The1993OrderDrawsAType14CraftAtSixteenPolygonsInItsMarkings) {
  // Choosing the edition releases the models, and with them the display's
  // cached transforms: the camera is set again after it.
  Dos94Assets_Select(2);
  for (int i = 0; i < 3; ++i) W()->transform.camera.matrix[i][i] = 0x7FFF;
  // Each component list: a cube (6 faces, lit, in the marking material)
  // within 100000, else a square of one face.
  vantis_test::DosMeshSpec cube = vantis_test::DosCubeMesh(100, 14);
  cube.type = 0x81;
  vantis_test::DosMeshSpec square;
  square.type = 0x81;
  square.vertices = {{-100, -100, -100}, {100, -100, -100}, {100, 100, -100}, {-100, 100, -100}};
  vantis_test::DosMeshFace face;
  face.normal[2] = -32767;
  face.colour = 14;
  face.vertices = {0, 1, 2, 3};
  square.faces = {face};
  std::vector<std::vector<uint8_t>> tables;
  for (int c = 0; c < 4; ++c)
    tables.push_back(DosLodTable({{100000, DosMeshBytes(cube, vantis_test::kDos1993)},
                                  {DOS94_LOD_LAST, DosMeshBytes(square, vantis_test::kDos1993)}}));
  ASSERT_TRUE(InstallModel(14, "CRFT", DosPolygonModel(true, {}, tables)));
  Components(ListPerComponent(4), 14);
  Object(0, 0, 1000);
  KsFlightObject& o = g_objectTable[3];
  o.type = 14;
  o.markings = 2;
  o.forwardY = 0x7FFF, o.axis2X = 0x7FFF, o.axis3Z = 0x7FFF;
  o.y = 20000;
  g_shipDetailValue = 1;
  // What one drawing leaves: the cost of its meshes and the swept picture.
  struct Drawn {
    uint16_t cost;
    std::vector<uint8_t> colours;
    bool operator==(const Drawn&) const = default;
  };
  auto draw = [&](uint16_t detail, const std::function<void()>& how) {
    Dos94_XTRANS2_initxtrans();
    Dos94_DRAWPOL_setmarkingcolors(0);
    g_shipDetailPolyCount = detail;
    how();
    Drawn d = {R().control.objectCostUsed, {}};
    Dos94_XTRANS2_drawxtrans();
    d.colours.assign(W()->frame, W()->frame + 320 * 190);
    return d;
  };
  const uint8_t all[] = {0, 1, 2, 3};
  auto whole = [&](uint8_t markings) {
    return [&, markings] {
      Dos94_DRAWPOL_setmarkingcolors(markings);
      Dos94_DRAW_drawcraft(3, 14, all, 4);
    };
  };
  const Drawn at16 = draw(16, whole(2)), at5 = draw(5, whole(2)), unmarked = draw(16, whole(0));
  ASSERT_GT(at16.cost, 0);
  ASSERT_NE(at16.cost, at5.cost) << "the details draw differently";
  ASSERT_NE(at16.colours, unmarked.colours) << "the marking colours show";
  uint8_t cleared[16];
  std::memcpy(cleared, R().ramps[13], sizeof cleared);

  EXPECT_EQ(draw(5, [] { Dos93_DRAW_drawcomplexobject(3); }), at16);
  EXPECT_EQ(g_shipDetailPolyCount, 5) << "restored";
  EXPECT_EQ(std::memcmp(R().ramps[13], cleared, sizeof cleared), 0) << "the marking colours are cleared after";
}

}  // namespace
