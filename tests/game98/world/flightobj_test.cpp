/*
 * Tests how the flight's object, craft and mission tables are handed to the capture code. The
 * fixture empties the tables and binds the reader; a test then writes records straight into the
 * tables and reads them back through the callbacks of KsCaptureSource_Get, which fill a record and
 * return 1, or return 0 for an index past the end.
 */
#include "game98/world/flightobj.h"

#include <gtest/gtest.h>

#include <cstring>

#include "port/present/capture_source.h"

namespace {

class FlightObj : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    // Unbinding comes first because flightobj_bindcapture keeps the parts of a source already
    // bound, and those of an earlier test would otherwise stay.
    KsCaptureSource_Bind(nullptr);
    flightobj_bindcapture();
  }
  void TearDown() override { KsCaptureSource_Bind(nullptr); }
};

// A state pointer becomes an index only when it is exactly the start of a record, 0 to 27; null
// and other addresses give -1.
TEST_F(FlightObj, CraftPointersMustNameAWholeRecordOfTheCraftTable) {
  KsFlightObject object = {};
  uint8_t* base = reinterpret_cast<uint8_t*>(g_craftTable);
  const struct {
    void* state;
    int index;
  } cases[] = {
      {nullptr, -1},
      {&g_craftTable[0], 0},
      {&g_craftTable[27], 27},
      {base + sizeof(KsCraftState) + 1, -1},  // inside a record, not its start
      {&g_craftTable[27] + 1, -1},            // one past the table
      {&g_objectTable[3], -1},                // a record of another table
  };
  for (const auto& c : cases) {
    object.state = c.state;
    EXPECT_EQ(flightobj_craftindex(&object), c.index);
  }
}

// Fields get mostly distinct values, so two that were swapped on the way to the capture record
// would show.
TEST_F(FlightObj, TheCaptureReadsTheTablesInItsOwnOrder) {
  KsFlightObject& o = g_objectTable[12];
  o.kind = 0, o.genus = 2, o.type = 44, o.effectScale = 9;
  o.x = -5, o.prevZ = 77;
  o.heading = 0x1000, o.roll = 0x3000;
  o.owner = 12, o.ownerType = 44, o.iff = 1, o.markings = 3, o.frame = 4, o.frame2 = 5;
  o.orientStale = 1;
  o.forwardX = 1, o.axis2Y = 2, o.axis3Z = 3;
  o.state = &g_craftTable[12];
  KsCraftState& c = g_craftTable[12];
  c.componentState[0] = 1, c.componentAngle[0] = 2, c.componentHealth[0] = 3;
  c.foldState = 6, c.craftStatus = 7, c.ionSystemFlags = 8, c.capturedBy = 9;
  c.systemFlags = 0x40;
  c.hardpoint[3].recharge = -2;
  KsMissionObject& m = g_missionObjects[63];
  m.missionType = 120, m.missionGenus = 14, m.missionY = -3;
  m.missionOrient[0] = 0x40, m.missionOrient[2] = 0x80;
  m.missionFrame = 0x21, m.missionParts = 0x43;

  const KsCaptureSource* source = KsCaptureSource_Get();
  KsCaptureObject object;
  ASSERT_EQ(source->object(12, &object), 1);
  EXPECT_EQ(object.type, 44);
  EXPECT_EQ(object.header_byte, 9);
  EXPECT_EQ(object.position[0], -5);
  EXPECT_EQ(object.previous[2], 77);
  EXPECT_EQ(object.roll, 0x3000);
  EXPECT_EQ(object.creation_type, 44);
  EXPECT_EQ(object.group, 3);
  EXPECT_EQ(object.spare, 4);
  EXPECT_EQ(object.extra, 5);
  EXPECT_EQ(object.matrix_stale, 1);
  // One row per axis: forward, axis2 and axis3, each with a single component set above.
  const int16_t rows[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3};
  EXPECT_EQ(std::memcmp(object.orientation, rows, sizeof rows), 0);
  EXPECT_EQ(object.craft, 12);
  EXPECT_EQ(source->object(116, &object), 0);

  KsCaptureCraft craft;
  ASSERT_EQ(source->craft(12, &craft), 1);
  EXPECT_EQ(craft.states[0], 1);
  EXPECT_EQ(craft.second[0], 2);
  EXPECT_EQ(craft.third[0], 3);
  const uint8_t bytes[4] = {6, 7, 8, 9};
  EXPECT_EQ(std::memcmp(craft.pose_bytes, bytes, 4), 0);
  EXPECT_EQ(craft.system_flags, 0x40);
  // The signed recharge of -2 arrives as the same 16 bits read unsigned, 0xFFFE.
  EXPECT_EQ(craft.hardpoints[3], 0xFFFE);
  EXPECT_EQ(source->craft(28, &craft), 0);

  KsCaptureMissionObject mission;
  ASSERT_EQ(source->mission_object(63, &mission), 1);
  EXPECT_EQ(mission.type, 120);
  EXPECT_EQ(mission.genus, 14);
  EXPECT_EQ(mission.y, -3);
  EXPECT_EQ(mission.heading, 0x40);
  EXPECT_EQ(mission.roll, 0x80);
  // Two bytes joined: missionFrame 0x21 is the low one and missionParts 0x43 the high one.
  EXPECT_EQ(mission.last_word, 0x4321);
  EXPECT_EQ(source->mission_object(64, &mission), 0);
}

// Binds over a source that holds only damage frames: that pointer must survive while the table
// readers are added.
TEST_F(FlightObj, BindingKeepsTheOtherPartsOfTheSource) {
  KsCaptureSource other = {};
  const uint16_t frames[25] = {};
  other.damage_frames = frames;
  KsCaptureSource_Bind(&other);
  flightobj_bindcapture();
  EXPECT_EQ(KsCaptureSource_Get()->damage_frames, frames);
  EXPECT_NE(KsCaptureSource_Get()->object, nullptr);
}

}  // namespace
