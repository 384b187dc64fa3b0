/*
 * Checks collision of a shot's path with polygon faces, ships built from components, and large
 * mission objects, using made-up shapes in place of loaded models. Each test stores shapes in the
 * maps behind a fake engine table, fills the global object tables and the path globals, then calls
 * a collision routine and compares its result. The fixture registers the engine table and clears
 * that shared state before and after each test, because the routines take their input from globals
 * as well as arguments.
 */
#include "game98/flight/combat/dos94_collide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "game98/flight/combat/collide.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/station/grimhold.h"
#include "game98/world/dos_engine.h"
#include "game98/world/flightobj.h"
#include "game98/world/model_types.h"
#include "support/dos_shape.h"

using namespace vantis_test;

namespace {

// The shapes the accessors hand out: by view, and by type and component.
std::map<const uint8_t*, const DosShape*> g_views;
std::map<std::pair<uint16_t, int32_t>, const DosShape*> g_components;
// Minus one stands for a type with no model, so a ship test that forgets to set a count gets no
// hit.
int32_t g_componentCount = -1;
// The callbacks are plain function pointers and cannot capture, which is why the shapes live in
// namespace-scope maps. The table is static, so the registered address stays valid through every
// test.
const KsDosEngine kEngine = [] {
  KsDosEngine e = {};
  e.component_count = [](uint16_t) { return g_componentCount; };
  e.component = [](uint16_t type, int32_t component, uint32_t* count) -> const uint8_t* {
    // find is used rather than operator[], which would insert a null shape for an unknown pair and
    // change the map during a lookup.
    auto it = g_components.find({type, component});
    *count = it == g_components.end() ? 0 : 1;
    return it == g_components.end() ? nullptr : it->second->Records();
  };
  e.face = [](const uint8_t* view, uint32_t n, Dos94CollideFace* out) {
    auto it = g_views.find(view);
    if (it == g_views.end()) return 0;
    return it->second->Face(n, out->normal, &out->count, &out->list, &out->listBytes) ? 1 : 0;
  };
  e.vertex = [](const uint8_t* view, uint32_t n, int16_t out[3]) {
    auto it = g_views.find(view);
    return it != g_views.end() && it->second->Vertex(n, out) ? 1 : 0;
  };
  return e;
}();

class DosHits : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing here as well as in TearDown keeps a test independent of whatever ran earlier in the
    // same program.
    Clear();
    ModelTypes_Reset();
    KsDosEngine_Register(&kEngine);
  }
  void TearDown() override {
    KsDosEngine_Register(nullptr);
    ModelTypes_Reset();
    Clear();
  }
  static void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    g_views.clear();
    g_components.clear();
    g_componentCount = -1;
    g_surfaceSpecialTargetCollisionMode = 0;
    g_surfaceSpecialTargetHit = 0;
  }
  // The map keeps a pointer, not a copy, so the shape must stay alive until the last collision
  // call of the test.
  static void Give(const DosShape& shape) { g_views[shape.View()] = &shape; }
  static void Component(uint16_t type, int32_t c, const DosShape& shape) {
    // The component callback hands out records, but the face and vertex callbacks look shapes up
    // by view. Without this entry they would answer 0 for the component's shape.
    Give(shape);
    g_components[{type, c}] = &shape;
  }
  // Start and probe are the two ends of the path; the ship, mission object and hit offset calls
  // take them from these globals.
  static void Path(int32_t sx, int32_t sy, int32_t sz, int32_t px, int32_t py, int32_t pz) {
    g_collisionSegmentStartWorldX = sx, g_collisionSegmentStartWorldY = sy, g_collisionSegmentStartWorldZ = sz;
    g_collisionProbeWorldX = px, g_collisionProbeWorldY = py, g_collisionProbeWorldZ = pz;
  }
  // A ship of DOS type `type` in slot 5 at the origin, its model axes the
  // world's (x side, y against forward, z up).
  static KsCraftState& Ship(uint8_t type) {
    KsFlightObject& o = g_objectTable[5];
    o.type = type;
    o.genus = 3;
    o.pitch = 0x4000;
    o.orientStale = o.moveStale = 1;
    // Links the object to the craft entry returned below, so a test that changes componentHealth
    // changes the ship being tested.
    o.state = &g_craftTable[5];
    std::memset(g_craftTable[5].componentHealth, 255, FLIGHTOBJ_COMPONENTS);
    return g_craftTable[5];
  }
};

TEST_F(DosHits, TheCrossingFractionAndTheNineUnitBand) {
  const DosShape square = DosSquare(100);
  Give(square);
  struct Case {
    const char* what;
    int16_t a[3], b[3];
    int32_t shift;
    int16_t k;
  };
  // The non-trivial fractions fit a distance scaled by 32767/32768 and rounded down: 50 and -50
  // become 49 and -50, 32767 * 49 / 99 gives 16218, and setting bit 0 makes 16219. From behind, 20
  // and -60 become 19 and -60, giving 7880 and then 7881. The path beside the face crosses the
  // plane at x 140, past the edge at 100.
  const Case cases[] = {
      {"A within 9 of the plane: K 0, bit 0 set", {10, 10, 9}, {10, 10, -80}, 0, 1},
      {"only B within 9: K 32,767", {10, 10, 80}, {10, 10, -9}, 0, 32767},
      {"A 11 off the plane crosses", {10, 10, 11}, {10, 10, -11}, 0, 15603},
      {"through the middle", {0, 0, 50}, {0, 0, -50}, 0, 16219},
      {"from behind: K from the end in front", {0, 0, -60}, {0, 0, 20}, 0, 7881},
      {"both in front", {0, 0, 80}, {0, 0, 20}, 0, 0},
      {"beside the face, inside the box's reach", {190, 0, 50}, {90, 0, -50}, 0, 0},
      {"outside the box", {150, 0, 50}, {150, 0, -50}, 0, 0},
      {"a shift above 15 misses", {0, 0, 50}, {0, 0, -50}, 16, 0},
      {"shifted: the face is 25 either side", {20, 0, 50}, {20, 0, -50}, 2, 16219},
      {"shifted: 30 is beside it", {30, 0, 50}, {30, 0, -50}, 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Dos94_COLLIDE_checkhitpolygons(square.View(), c.a, c.b, c.shift), c.k) << c.what;
}

// The point-in-face cross products of a face 60,000 wide: a crossing near
// one corner multiplies two differences near 60,000, past 32 bits.
TEST_F(DosHits, WideFacesAreHitToTheirCorners) {
  const DosShape square = DosSquare(30000);
  Give(square);
  // Measured from the corner at -30000, both differences are 59,000, and their product
  // 3,481,000,000 exceeds the signed 32-bit limit of 2,147,483,647.
  const int16_t a[3] = {29000, 29000, 50}, b[3] = {29000, 29000, -50};
  EXPECT_EQ(Dos94_COLLIDE_checkhitpolygons(square.View(), a, b, 0), 16219);
  const int16_t c[3] = {-29000, 29500, 50}, d[3] = {-29000, 29500, -50};
  EXPECT_EQ(Dos94_COLLIDE_checkhitpolygons(square.View(), c, d, 0), 16219);
}

TEST_F(DosHits, LinesAreNeverHitAndFaceElevenMarksTheSpecialTarget) {
  std::vector<DosShapeFace> faces;
  // These take indices 0 to 10, so the square is face 11. Each line is the diagonal through the
  // centre, exactly where the path crosses, so a routine that tested lines would meet them first.
  for (int i = 0; i < 11; ++i) faces.push_back({{0, 0, 32767}, {0, 2}});  // lines across the square
  faces.push_back({{0, 0, 32767}, {0, 1, 2, 3}});
  const DosShape shape({{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}}, faces);
  Give(shape);
  const int16_t a[3] = {0, 0, 50}, b[3] = {0, 0, -50};
  EXPECT_EQ(Dos94_COLLIDE_checkhitpolygons(shape.View(), a, b, 0), 16219);
  EXPECT_EQ(g_surfaceSpecialTargetHit, 0);
  // The same hit is repeated with the mode on: the fraction must not change, and just the flag may
  // differ.
  g_surfaceSpecialTargetCollisionMode = 1;
  EXPECT_EQ(Dos94_COLLIDE_checkhitpolygons(shape.View(), a, b, 0), 16219);
  EXPECT_EQ(g_surfaceSpecialTargetHit, 1);
}

TEST_F(DosHits, HitOffsetsAreSixteenBitFractionsOfThePath) {
  Path(0, 0, 0, 1000, -1000, 40000);
  // 16384 is half of 32768, so each offset is half the path's extent on that axis.
  Dos94_collide_hitoffsets(16384);
  EXPECT_EQ(g_collisionHitOffsetX, 500);
  EXPECT_EQ(g_collisionHitOffsetY, -500);
  EXPECT_EQ(g_collisionHitOffsetZ, static_cast<int16_t>(-25536) / 2) << "40,000 taken as 16 bits";
}

TEST_F(DosHits, ShipsAreTestedComponentByComponentFromTheLast) {
  const DosShape first = DosSquare(2000), second = DosSquare(2000);
  Component(20, 0, first);
  Component(20, 1, second);
  g_componentCount = 2;
  KsCraftState& ship = Ship(20);
  Path(0, 0, 3000, 0, 0, -3000);
  // The result is the component index plus one, leaving 0 for a miss. Both squares are identical,
  // so the order of testing alone decides the answer.
  EXPECT_EQ(Dos94_starship_checkstarshiphit(1, 5), 2) << "the last component first";
  ship.componentHealth[1] = 0;
  EXPECT_EQ(Dos94_starship_checkstarshiphit(1, 5), 1) << "a destroyed one passes the shot on";
  ship.componentHealth[0] = 0;
  EXPECT_EQ(Dos94_starship_checkstarshiphit(1, 5), 0);
  // Health is restored along with this, so the miss below comes from the missing model and not
  // from a destroyed component.
  g_componentCount = -1;
  ship.componentHealth[0] = 255;
  EXPECT_EQ(Dos94_starship_checkstarshiphit(1, 5), 0) << "no model";
}

// Positions at the two ends of the world are far apart: their 32-bit
// difference would wrap to 2,001 and put the path through the ship.
TEST_F(DosHits, AShipAcrossTheWorldIsNotHit) {
  const DosShape square = DosSquare(2000);
  Component(20, 0, square);
  g_componentCount = 1;
  Ship(20);
  g_objectTable[5].x = INT32_MAX - 1000;
  Path(INT32_MIN + 1000, 0, 3000, INT32_MIN + 1000, 0, -3000);
  EXPECT_EQ(Dos94_starship_checkstarshiphit(1, 5), 0);
  Path(INT32_MAX - 1000, 0, 3000, INT32_MAX - 1000, 0, -3000);
  EXPECT_EQ(Dos94_starship_checkstarshiphit(1, 5), 1) << "the same path beside it hits";
  // The path's 16-bit offsets from a start at the other end of the world.
  Path(INT32_MIN, 0, 0, INT32_MAX, 0, 0);
  Dos94_collide_hitoffsets(16384);
  // Half of -1 is expected as -1, so the fraction rounds down; rounding toward zero would give 0.
  EXPECT_EQ(g_collisionHitOffsetX, -1) << "2^32 - 1 taken as 16 bits";
}

TEST_F(DosHits, TypesThirteenAndSixteenAreTestedAtFourTimesTheResolution) {
  // The face is 1,000 either side and the path passes 1,200 from the
  // centre: types 13 and 16 hold the face at its full size against the
  // halved path, other types at a quarter of it.
  const DosShape square = DosSquare(1000);
  g_componentCount = 1;
  for (uint8_t type : {13, 20}) {
    Component(type, 0, square);
    Ship(type);
    // Halved, 1,200 becomes 600: inside a face reaching 1,000 for type 13, but outside one
    // reaching 250 for type 20.
    Path(1200, 0, 3000, 1200, 0, -3000);
    EXPECT_EQ(Dos94_starship_checkstarshiphit(1, 5), type == 13 ? 1 : 0) << int{type};
  }
}

TEST_F(DosHits, LargeMissionObjects) {
  g_modelTypeTable[100].size = 6000;
  const DosShape square = DosSquare(2000);
  Component(100, 0, square);
  KsMissionObject& o = g_missionObjects[3];
  o.missionGenus = 5;
  o.missionType = 100;
  o.missionOrient[1] = 64;  // level: model z is up
  g_objectTable[50].type = 144;
  g_objectTable[50].owner = 1;
  Path(0, 500, 3000, 0, 500, -3000);
  EXPECT_EQ(Dos94_static_laserstaticcollide(50, 3), 1);
  EXPECT_EQ(g_collisionScratchPoint1Y, -1500) << "the probe's local height, halved";
  // Halved, 3,000 is 1,500, still less than the square's 2,000, so a miss here shows that the face
  // is scaled down too.
  Path(0, 3000, 3000, 0, 3000, -3000);
  EXPECT_EQ(Dos94_static_laserstaticcollide(50, 3), 0) << "beside the face";
  g_objectTable[50].owner = 0x3803;
  // The path that hit earlier is set again, so the changed owner is the sole reason for the miss.
  // The low byte of 0x3803 is 3, the index of this mission object.
  Path(0, 500, 3000, 0, 500, -3000);
  EXPECT_EQ(Dos94_static_laserstaticcollide(50, 3), 0) << "its own shot";
  // An object near the edge of the world and a path at the far edge.
  g_objectTable[50].owner = 1;
  o.missionX = -32000;
  Path(INT32_MAX, 500, 3000, INT32_MAX, 500, -3000);
  EXPECT_EQ(Dos94_static_laserstaticcollide(50, 3), 0) << "across the world";
}

}  // namespace
