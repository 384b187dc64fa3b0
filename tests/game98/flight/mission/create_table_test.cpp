// The object table: its slot ranges, the free-slot search and the three
// creators of secondary objects.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game98/flight/combat/collide.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/flight/mission/create_table.h"
#include "game98/maths/math2.h"
#include "port/present/render_objects.h"
#include "port/world/flight_integration.h"
#include "support/flight_types_stand_in.h"

using namespace vantis_test;

namespace {

// Clears the object and craft tables before each test, so every slot starts with type 0, which the
// slot search takes as free. Tests then occupy slots by writing a nonzero type, call a creator and
// read the tables back directly. Slot numbers are therefore predictable: the first piece or ember
// goes to the lowest free slot of its range.
class ObjectTable : public FlightWorldTest {
 protected:
  void SetUp() override {
    FlightWorldTest::SetUp();
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
  }
  // A live craft in `slot` with its craft state.
  static KsFlightObject& Craft(uint16_t slot, uint8_t type = 1) {
    // Only type and state are written; the other fields keep whatever the slot held, so a test
    // that needs them zero relies on the cleared table.
    KsFlightObject& object = g_objectTable[slot];
    object.type = type;
    object.state = &g_craftTable[slot];
    return object;
  }
  // Marks the half-open range from first up to, but not including, end as busy. Type 7 serves here
  // only as a nonzero value.
  static void Fill(uint16_t first, uint16_t end) {
    for (uint16_t slot = first; slot < end; ++slot) g_objectTable[slot].type = 7;
  }
};

TEST_F(ObjectTable, EachGenusFindsItsFirstFreeSlotOrNone) {
  struct Case {
    uint16_t genus;
    int32_t first, end;  // -1: the genus has no range
  };
  // Ranges are half-open: genus 5 owns slots 28 to 43. Genera 0 and 4 share one range, so filling
  // it for one also fills it for the other, hence the clearing in each round.
  const Case cases[] = {{0, 0, 28},   {4, 0, 28},    {5, 28, 44},  {6, 44, 76},  {7, -1, -1}, {9, -1, -1},
                        {10, 76, 92}, {11, -1, -1}, {13, 92, 108}, {15, -1, -1}, {16, -1, -1}};
  for (const Case& c : cases) {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    if (c.first < 0) {
      EXPECT_EQ(create_findslot(c.genus), -1) << c.genus;
      continue;
    }
    EXPECT_EQ(create_findslot(c.genus), c.first) << c.genus;
    // Leaves just the last slot free; for genus 5 this fills 28 to 42, and the search must return
    // 43.
    Fill((uint16_t)c.first, (uint16_t)(c.end - 1));
    EXPECT_EQ(create_findslot(c.genus), c.end - 1) << "the last of genus " << c.genus;
    g_objectTable[c.end - 1].type = 7;
    EXPECT_EQ(create_findslot(c.genus), -1) << "genus " << c.genus << " full";
  }
}

TEST_F(ObjectTable, AReusedSlotIsANewObjectWithClearedIntegration) {
  // The type stays 0, so the slot counts as free although its other fields still hold an earlier
  // object's values.
  KsFlightObject& old = g_objectTable[92];
  old.owner = 12;
  old.effectScale = 9;
  KsFlightIntegration_Rate(92, 0, 7, 1, 236);  // leaves a remainder in channel 0
  uint32_t generation = KsRenderObjects_Generation(KS_RENDER_ID_MOBILE, 92);
  // The search also prepares the slot it returns, so the generation has to be read before this
  // call.
  ASSERT_EQ(create_findslot(13), 92);
  EXPECT_EQ(old.owner, 0);
  EXPECT_EQ(old.effectScale, 0);
  EXPECT_NE(KsRenderObjects_Generation(KS_RENDER_ID_MOBILE, 92), generation);
  KsFlightIntegrationState state;
  KsFlightIntegration_Save(&state);
  EXPECT_EQ(state.objects[92].channels[0].remainder, 0);
}

TEST_F(ObjectTable, AComponentIsACopyOfItsParentWithItsOwnLifetime) {
  KsFlightObject& parent = Craft(3, 40);
  parent.x = 100, parent.y = -200, parent.z = 300;
  parent.heading = 0x1234;
  parent.speed = 500;
  Seed(0x1234, 1);  // the first draw is 0x1234: 4 x 236 + 944
  int32_t slot = create_createcomponent(3, 5);
  ASSERT_EQ(slot, 76);
  const KsFlightObject& piece = g_objectTable[slot];
  EXPECT_EQ(piece.x, 100);
  EXPECT_EQ(piece.heading, 0x1234);
  EXPECT_EQ(piece.speed, 500);
  EXPECT_EQ(piece.state, &g_craftTable[3]) << "the component reports the parent's craft state";
  EXPECT_EQ(piece.kind, 3);
  EXPECT_EQ(piece.genus, 10);
  EXPECT_EQ(piece.type, 89);
  EXPECT_EQ(piece.ownerType, 40);
  EXPECT_EQ(piece.frame, 10);
  EXPECT_EQ(piece.timer, 4 * 236 + 944);
}

TEST_F(ObjectTable, WithEveryEmberSlotBusyAnExplosionMakesNoEmberAndDrawsNothing) {
  Craft(2);
  Fill(92, 108);
  KsFlightObject before[FLIGHTOBJ_SLOTS];
  // A copy of the whole table shows a stray write to any slot, the parent's included. The seed is
  // compared too, because a draw spent on a failed creation would shift every later random result.
  std::memcpy(before, g_objectTable, sizeof before);
  uint16_t seed = g_gameRandomSeed;
  EXPECT_EQ(create_createember(2), -1);
  EXPECT_EQ(std::memcmp(before, g_objectTable, sizeof before), 0);
  EXPECT_EQ(g_gameRandomSeed, seed);
  // Slots 92 to 99 remain busy, so the search has to pass them to reach 100.
  g_objectTable[100].type = 0;
  int32_t ember = create_createember(2);
  ASSERT_EQ(ember, 100);
  EXPECT_TRUE(g_objectTable[100].type == 139 || g_objectTable[100].type == 140);
  EXPECT_EQ(g_objectTable[100].genus, 13);
  EXPECT_GE(g_objectTable[100].timer, 236);
  EXPECT_LE(g_objectTable[100].timer, 4 * 236);
}

TEST_F(ObjectTable, BlowingOffNeedsComponentsAndMarksThePiecesAndTheEnd) {
  // The mesh count comes through the object-type interface from the model
  // code; the table's types give it here by the mesh-count hook's stand-in.
  struct Case {
    const char* what;
    uint8_t type;
    int32_t meshes;
    int16_t all;
    int pieces;
  };
  // With all set, the pieces are the mesh count less the first removable component: 6 - 1 = 5, or
  // 6 - 3 = 3 for type 4. With all at 0, one piece is made at most.
  const Case cases[] = {
      {"one component", 40, 1, 1, 0},
      {"the fourth canonical type with three components", 4, 3, 1, 0},
      {"the fourth canonical type from component 3", 4, 6, 1, 3},
      {"one at a time", 40, 6, 0, 1},
      {"all of them", 40, 6, 1, 5},
  };
  for (const Case& c : cases) {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    KsFlightTypesSim sim = spec_typetables();
    // Static, so the lambda below can read it without a capture.
    static int32_t s_meshes;
    s_meshes = c.meshes;
    sim.mesh_count = [](uint16_t) { return (int)s_meshes; };
    vantis_test::BindFlightTypesWithoutDos(&sim);
    Craft(3, c.type);
    create_blowoffcomponent(3, c.all);
    int pieces = 0;
    for (uint16_t slot = 76; slot < 92; ++slot) pieces += g_objectTable[slot].type != 0;
    EXPECT_EQ(pieces, c.pieces) << c.what;
    if (c.pieces) {
      int first = c.type == 4 ? 3 : 1;
      EXPECT_EQ(g_craftTable[3].componentState[first], 2) << c.what;
      // The marker sits one past the last component: six meshes use components 1 to 5 and entry 6
      // ends them, even when only one piece came off.
      EXPECT_EQ(g_craftTable[3].componentState[c.meshes], 2) << c.what << ": the end marker";
      EXPECT_EQ(g_objectTable[76].frame2, 2) << c.what;
      EXPECT_TRUE(g_objectTable[76].orientStale && g_objectTable[76].moveStale) << c.what;
    }
  }
  // The tables bound in the loop are locals of each round; this one has static lifetime and stays
  // valid after the test.
  static const KsFlightTypesSim kTypes = spec_typetables();
  vantis_test::BindFlightTypesWithoutDos(&kTypes);
}

TEST_F(ObjectTable, AModelOfFiftyComponentsWritesNothingPastTheStates) {
  KsFlightTypesSim sim = spec_typetables();
  sim.mesh_count = [](uint16_t) { return 50; };
  vantis_test::BindFlightTypesWithoutDos(&sim);
  Craft(3, 40);
  // A nonzero pattern other than 2 makes an end marker written at entry 50 visible.
  std::memset(g_craftTable[3].componentAngle, 0x33, sizeof g_craftTable[3].componentAngle);
  create_blowoffcomponent(3, 1);
  EXPECT_EQ(g_craftTable[3].componentAngle[0], 0x33) << "entry 50 would be the first angle";
  EXPECT_EQ(g_craftTable[3].componentState[1], 2);
  static const KsFlightTypesSim kTypes = spec_typetables();
  vantis_test::BindFlightTypesWithoutDos(&kTypes);
}

TEST_F(ObjectTable, DebrisNearThePlayerStaysAndOneSlotIsExaminedPerCall) {
  KsFlightObject& player = Craft(0);
  g_playerFlightState.object = &player;
  g_playerFlightState.slot = 0;
  player.x = 100000;
  player.forwardY = 16384;   // the nose along y: forward >> 4 is 1024
  player.axis2X = 32767;     // the side along x
  player.axis3Z = 32767;     // up along z
  g_objectTable[108].x = 100000 + 2048;  // at the edge: stays
  g_objectTable[108].type = 111;
  g_nextDebrisObjectSlot = 108;
  create_checkdebris();
  EXPECT_EQ(g_nextDebrisObjectSlot, 109);
  EXPECT_EQ(g_objectTable[108].x, 100000 + 2048);
  EXPECT_EQ(g_objectTable[108].type, 111);
  EXPECT_EQ(g_objectTable[109].type, 0) << "only the slot at the cursor";

  // Draws the three values in advance, then seeds again so that the call consumes the same
  // sequence: type, sideways offset, vertical offset.
  Seed(0x1234, 1);
  uint16_t draws[3];
  for (uint16_t& d : draws) d = (uint16_t)math2_getrandom();
  Seed(0x1234, 1);
  create_checkdebris();  // slot 109 lies at the origin, far away
  const KsFlightObject& piece = g_objectTable[109];
  // Both offsets run from -512 to 511. The shift rounds down after scaling by 32767, so 100
  // becomes 99 while -100 stays -100.
  int32_t h = (draws[1] & 0x3ff) - 512, t = (draws[2] & 0x3ff) - 512;
  EXPECT_EQ(piece.type, 110 + (draws[0] & 3));
  EXPECT_EQ(piece.x, 100000 + ((32767 * h) >> 15));
  EXPECT_EQ(piece.y, 1024);
  EXPECT_EQ(piece.z, (32767 * t) >> 15);
  EXPECT_EQ(piece.genus, 10);
  EXPECT_EQ(piece.frame, 2);
  g_nextDebrisObjectSlot = 115;
  create_checkdebris();
  EXPECT_EQ(g_nextDebrisObjectSlot, 108) << "115 wraps to 108";
  // A cursor outside 108 to 115 restarts at 108, so it ends at 109 after this call.
  g_nextDebrisObjectSlot = 3;  // from a damaged snapshot
  create_checkdebris();
  EXPECT_EQ(g_nextDebrisObjectSlot, 109);
}

TEST(RoughDistance, IsTheLargestAxisAndAQuarterOfEachOther) {
  struct Case {
    int32_t x, y, z;
    uint32_t expected;
  };
  // Each quarter is truncated before adding: 100, 7, 9 gives 100 + 1 + 2 = 103.
  const Case cases[] = {{0, 0, 0, 0}, {100, 7, 9, 100 + 1 + 2}, {-9, 100, -7, 103}, {3, -5, -1000, 1001},
                        {8, 8, 8, 12}};
  for (const Case& c : cases) EXPECT_EQ(collide_roughdistance3d(c.x, c.y, c.z), c.expected) << c.x << " " << c.y;
  EXPECT_EQ(collide_roughdistance3du(5, 1000, 7), 1000u + 1 + 1);
  // Differences of far-apart world positions, in 64 bits; at most 2^32 - 1.
  for (const Case& c : cases) EXPECT_EQ(collide_roughdistance3d64(c.x, c.y, c.z), c.expected) << c.x << " " << c.y;
  // Widening before the subtraction avoids signed overflow; the difference is exactly the largest
  // 32-bit unsigned value.
  EXPECT_EQ(collide_roughdistance3d64(int64_t{INT32_MAX} - INT32_MIN, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(collide_roughdistance3d64(-(int64_t{1} << 31) - 4, 8, 0), (1u << 31) + 4 + 2);
  // The sum, 2^32 + 2^30, exceeds the result type and is held at its maximum; wrapping would give
  // 2^30, making distant objects seem nearer.
  EXPECT_EQ(collide_roughdistance3d64(int64_t{1} << 32, -(int64_t{1} << 32), 0), 0xFFFFFFFFu);
}

}  // namespace
