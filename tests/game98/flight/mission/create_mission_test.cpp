// The mission file and its loading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/flight_world_fixture.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/maths/math2.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "port/edition/flight_types.h"
#include "port/session/startup.h"

using namespace vantis_test;

namespace {

using MissionLoad = FlightWorldTest;

// The mission type list's position of a few object types.
enum : uint16_t {
  // A record in the file holds the list position, and the loader turns it into the object type
  // noted beside it: a record written with 22 is loaded with missionType 70.
  kMineField = 18,   // type 75
  kAsteroid = 26,    // type 100
  kBackdrop = 34,    // type 114
  kCourseGate = 59,  // type 203
  kCourseTimer = 58, // type 202
  kPlatform = 22,    // type 70
};

// The last two arguments change their meaning with the type: for a mine field count is the side of
// the grid, for the course timer count is the minutes and flags the seconds. The orientation is
// left alone, so a test that needs one sets orient itself.
MissionObjectRecord Object(uint16_t type, int16_t x, int16_t y, int16_t z, uint16_t count = 0, uint16_t flags = 0) {
  MissionObjectRecord o;
  o.type = type;
  o.x = x, o.y = y, o.z = z;
  o.count = count;
  o.flags = flags;
  return o;
}

// Each case takes a fresh small mission, spoils one thing in it and loads it, so a refusal can
// only come from that one change.
TEST_F(MissionLoad, RefusalsCloseTheFileClearTheTablesAndSayWhy) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture anything; all they may
    // touch is the mission handed to them.
    void (*damage)(MissionFile&);
    const char* reason;  // what the loader's error starts with
  };
  const Case cases[] = {
      {"no player word", [](MissionFile& m) { m.groups[0].player = 0; }, "ERROR! No player in mission"},
      {"no groups", [](MissionFile& m) { m.groups.clear(); }, "ERROR! No player in mission"},
      {"a player group without craft", [](MissionFile& m) { m.groups[0].craft_type = 0; },
       "ERROR! No player in mission"},
      {"a delayed player", [](MissionFile& m) { m.groups[0].delay = 1; },
       "ERROR! Player not created at start of mission"},
      {"a player waiting for an event", [](MissionFile& m) { m.groups[0].event = 1; },
       "ERROR! Player not created at start of mission"},
      {"seventeen groups", [](MissionFile& m) { m.group_count = 17; }, "17 flight groups"},
      {"a short group block", [](MissionFile& m) { m.group_count = 5; }, "the flight groups are short"},
      {"a craft type past the list", [](MissionFile& m) { m.groups[1].craft_type = 112; },
       "flight group 1 names craft type 112"},
      // Rows of the craft AI's tables past their ends.
      {"an order past the order tables", [](MissionFile& m) { m.groups[1].order = 33; },
       "flight group 1 has order 33"},
      {"an order parameter past the presets", [](MissionFile& m) { m.groups[2].order_parameter = 10; },
       "flight group 2 has order parameter 10"},
      {"a formation past the formations", [](MissionFile& m) { m.groups[1].formation = 10; },
       "flight group 1 has formation 10"},
      {"a short object record", [](MissionFile& m) { m.object_count = 2; }, "object record 1 is short"},
      {"a backdrop below the six directions", [](MissionFile& m) { m.objects[0] = Object(kBackdrop, 1, 1, -1); },
       "object record 0 places a backdrop in direction -1"},
  };
  for (const Case& c : cases) {
    MissionFile mission = SmallMission();
    // Added before the damage is done, because the last two cases need it: one announces a second
    // record after this one, the other overwrites objects[0] with a backdrop.
    mission.objects.push_back(Object(kPlatform, 5, 5, 5));
    c.damage(mission);
    // Filled with a non-zero pattern so that a type of 0 after the load shows the table was really
    // cleared, not just left empty by the case before.
    std::memset(g_objectTable, 0x5a, sizeof g_objectTable);
    EXPECT_EQ(Load(mission), 0) << c.what;
    // rfind with position 0 matches only at the start of the text, so the loader may add details
    // after the reason without failing the case.
    EXPECT_EQ(std::string(create_loaderror()).rfind(c.reason, 0), 0u) << c.what << ": " << create_loaderror();
    EXPECT_EQ(g_stream, nullptr) << c.what;
    EXPECT_EQ(g_objectTable[5].type, 0) << c.what;
    EXPECT_EQ(g_missionObjects[0].missionType, 0) << c.what;
  }
  MissionFile mission = SmallMission();
  // The last rows of the tables load.
  mission.groups[1].order = 32;
  // One below the refused values: order 33 and parameter and formation 10 fail above, while 32, 9
  // and 9 must pass.
  mission.groups[1].order_parameter = 9;
  mission.groups[1].formation = 9;
  EXPECT_EQ(Load(mission), 1);
  // The last refusal left its text behind, so an empty string here shows that a successful load
  // resets the error.
  EXPECT_STREQ(create_loaderror(), "");
}

// Two loads of one mission: first with a time limit and the surface mode set, then with both zero
// to see the defaults.
TEST_F(MissionLoad, TheHeaderSetsTheFlightsModeLightAndClock) {
  MissionFile mission = SmallMission();
  mission.time_limit = 7;
  // Both bytes are set, so a mode of 1 instead of 257 shows that the high byte is ignored.
  mission.surface = 0x0101;
  g_playerFlightState.object = &g_objectTable[9];  // the last flight's player
  g_playerFlightState.craft = &g_craftTable[9];
  ASSERT_EQ(Load(mission), 1);
  EXPECT_EQ(g_grimholdSurfaceModeActive, 1) << "the low byte";
  EXPECT_EQ(g_modelLightDirectionY, -18000);
  EXPECT_EQ(g_modelLightDirectionZ, 18000);
  EXPECT_EQ(g_missionCountdownClock.minutes, 7);
  EXPECT_EQ(g_playerFlightState.flightGroup, 0);
  // The mission is loaded but not started, so the player's group is known while its slot still
  // holds 255 and both pointers are null.
  EXPECT_EQ(g_playerFlightState.slot, 255) << "no craft yet";
  EXPECT_EQ(g_playerFlightState.object, nullptr);
  EXPECT_EQ(g_playerFlightState.craft, nullptr);
  for (int slot = 0; slot < 28; ++slot) EXPECT_EQ(g_objectTable[slot].iff, 255);
  mission.time_limit = 0;
  mission.surface = 0;
  ASSERT_EQ(Load(mission), 1);
  // A limit of zero does not mean no time: the countdown then gets 20 minutes.
  EXPECT_EQ(g_missionCountdownClock.minutes, 20);
  EXPECT_EQ(g_modelLightDirectionY, 18000);
}

TEST_F(MissionLoad, TextsThatFillTheirFieldsAreEndedInside) {
  MissionFile mission = SmallMission();
  // Text as long as its field leaves no room for the ending zero, so the loader gives up the last
  // character: 64 letters become 63, and 16 become 15.
  mission.text[0] = std::string(64, 'a');
  mission.groups[0].name = std::string(16, 'n');
  mission.groups[0].craft_text = std::string(16, 'c');
  // The mission must be started as well, since the craft's text is read through the player's slot,
  // which a load alone leaves at 255.
  ASSERT_EQ(LoadAndStart(mission), 1);
  EXPECT_EQ(std::strlen(g_missionHeader.text[0]), 63u);
  EXPECT_EQ(std::strlen(g_missionFlightGroups[0].name), 15u);
  EXPECT_EQ(std::string(g_craftTable[g_playerFlightState.slot].name), std::string(15, 'c'));
}

// The start is stored as 0x8000 plus the point's number. With points 4 and 5 both enabled the
// draw's range is cut in three: up to 21844 gives point 0, up to 43689 point 4, and the rest point
// 5.
TEST_F(MissionLoad, OneDrawChoosesTheAlternativeStartOfEveryGroup) {
  MissionFile mission = SmallMission();
  for (MissionGroup& group : mission.groups) group.enabled[4] = group.enabled[5] = 1;
  // The first draw from these seeds is the seed itself.
  const struct {
    uint16_t seed, start;
  } cases[] = {{21844, 0x8000}, {21845, 0x8004}, {43689, 0x8004}, {43690, 0x8005}};
  for (const auto& c : cases) {
    // A load uses up random draws, so the seed is set again before each one.
    Seed(c.seed, 1);
    ASSERT_EQ(Load(mission), 1);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(g_missionFlightGroupStates[g].startPoint, c.start) << c.seed << " " << g;
  }
  mission.groups[0].enabled[5] = 0;  // only point 4
  // With one alternative the range is cut in half, and the low half now picks the alternative:
  // 0x7fff gives point 4 and 0x8000 gives point 0, the reverse of the order with two.
  Seed(0x7fff, 1);
  ASSERT_EQ(Load(mission), 1);
  EXPECT_EQ(g_missionFlightGroupStates[0].startPoint, 0x8004);
  Seed(0x8000, 1);
  ASSERT_EQ(Load(mission), 1);
  EXPECT_EQ(g_missionFlightGroupStates[0].startPoint, 0x8000);
}

// A reference has three forms: a plain object slot, 0x3800 plus a mission object's index, or
// 0x8000 plus a point of the given group. Object slots give their position as it is, the other two
// the file's coordinates times 256, so -20 becomes -5120.
TEST_F(MissionLoad, WorldPositionsOfSlotsObjectsAndPoints) {
  MissionFile mission = SmallMission();
  mission.groups[1].enabled[4] = 1;
  mission.groups[1].x[4] = 3, mission.groups[1].y[4] = -4, mission.groups[1].z[4] = 5;
  mission.groups[1].x[6] = 70;
  mission.objects.push_back(Object(kPlatform, 10, -20, 30));
  Seed(0x100, 1);  // below 0x8000: the group starts at point 4
  ASSERT_EQ(Load(mission), 1);
  struct Case {
    uint16_t reference, group;
    int32_t x, y, z;
  };
  // Set after the load, because loading writes to the object table itself.
  g_objectTable[9].x = 1, g_objectTable[9].y = 2, g_objectTable[9].z = 3;
  const Case cases[] = {{9, 0, 1, 2, 3},
                        {0x3800, 0, 10 * 256, -20 * 256, 30 * 256},
                        {0x8000, 1, 3 * 256, -4 * 256, 5 * 256},
                        {0x8006, 1, 70 * 256, 0, 0},
                        {0x8000, 0, 0, 0, 0}};
  // Reference 0x8000 means the group's chosen start, not point 0 as such: for group 1 it gives the
  // coordinates of point 4, which the draw picked, while 0x8006 goes straight to point 6.
  for (const Case& c : cases) {
    create_getworldposition(c.reference, c.group);
    EXPECT_EQ(g_resolvedWorldX, c.x) << std::hex << c.reference;
    EXPECT_EQ(g_resolvedWorldY, c.y) << std::hex << c.reference;
    EXPECT_EQ(g_resolvedWorldZ, c.z) << std::hex << c.reference;
  }
}

TEST_F(MissionLoad, AMineFieldIsAGridCentredOnItsPoint) {
  MissionFile mission = SmallMission();
  mission.objects.push_back(Object(kMineField, 1000, 2000, 3000, 3, 0x4));  // layout 0, destroy mark
  mission.objects.push_back(Object(kMineField, 0, 0, 0, 0));                // lays none
  mission.objects.push_back(Object(kPlatform, 7, 7, 7));
  ASSERT_EQ(Load(mission), 1);
  // A count of 3 lays 3 by 3 mines, 64 apart, filling x first and then y. Mine 5 is in column 2 of
  // row 1, so it lies at x 1000 - 64 + 128 = 1064 and y 2000 - 64 + 64 = 2000.
  for (int i = 0; i < 9; ++i) {
    const KsMissionObject& mine = g_missionObjects[i];
    EXPECT_EQ(mine.missionType, 75) << i;
    EXPECT_EQ(mine.missionGenus, 7) << i;
    EXPECT_EQ(mine.missionFlags, 4) << i;
    EXPECT_EQ(mine.missionX, 1000 - 64 + 64 * (i % 3)) << i;
    EXPECT_EQ(mine.missionY, 2000 - 64 + 64 * (i / 3)) << i;
    EXPECT_EQ(mine.missionZ, 3000) << i;
  }
  EXPECT_EQ(g_missionObjects[9].missionType, 70) << "the empty field took no object";
}

TEST_F(MissionLoad, AnAsteroidNeverLandsOnAnEarlierObject) {
  // The loader's first draw picks the start points; the asteroid's first
  // three draws would put it exactly on the platform before it.
  Seed(0x4321, 1);
  // The test plays the loader's draws in advance. This one stands for the start point draw and is
  // thrown away; leaving it out would shift all the values below by one.
  math2_getrandom();
  // Declarators in one declaration are evaluated from left to right, so x, y and z get their draws
  // in the loader's order. As arguments of a single call their order would be unspecified.
  uint16_t d1 = (uint16_t)math2_getrandom(), d2 = (uint16_t)math2_getrandom(), d3 = (uint16_t)math2_getrandom();
  uint16_t e1 = (uint16_t)math2_getrandom(), e2 = (uint16_t)math2_getrandom(), e3 = (uint16_t)math2_getrandom();
  uint16_t kind = (uint16_t)math2_getrandom();
  // The low nine bits give 0 to 511, less 256 an offset of -256 to 255. The asteroid's own point
  // is the origin, so the offset is also its position.
  auto at = [](uint16_t d) { return (int16_t)((d & 0x1ff) - 256); };
  MissionFile mission = SmallMission();
  mission.objects.push_back(Object(kPlatform, at(d1), at(d2), at(d3)));
  mission.objects.push_back(Object(kAsteroid, 0, 0, 0, 1));  // random kinds
  // The same seed again, so the load repeats the draws taken above: d1 to d3 hit the platform and
  // are rejected, e1 to e3 place the rock, and the next draw picks its kind.
  Seed(0x4321, 1);
  ASSERT_EQ(Load(mission), 1);
  const KsMissionObject& rock = g_missionObjects[1];
  EXPECT_EQ(rock.missionX, at(e1));
  EXPECT_EQ(rock.missionY, at(e2));
  EXPECT_EQ(rock.missionZ, at(e3));
  EXPECT_EQ(rock.missionType, 100 + kind % 6);
  EXPECT_EQ(rock.missionGenus, 9);
  // The model chosen by the draw must be marked too, not only the types named in the file.
  EXPECT_TRUE(KsFlightTypes_ModelFlags(rock.missionType) & KS_FLIGHT_TYPES_REQUIRED);
}

TEST_F(MissionLoad, BackdropsFillTheirBucketAndRunOnIntoTheNext) {
  MissionFile mission = SmallMission();
  // The record's z picks the bucket, while x and y go into the low and high nibble of one byte.
  // The fifth record finds the four +Y slots taken and lands in slot 4, the first of the next
  // bucket.
  for (int i = 0; i < 5; ++i) mission.objects.push_back(Object(kBackdrop, 1 + i, 2, 0));  // +Y: four slots
  // Direction 9 is past the six but is treated as the last one, unlike -1, which is refused. Its
  // bucket starts at 4 + 4 + 4 + 4 + 3 = 19, so three records fit and five are dropped.
  for (int i = 0; i < 8; ++i) mission.objects.push_back(Object(kBackdrop, 3, 4, 9));      // -Z and beyond
  mission.objects.push_back(Object(kPlatform, 1, 1, 1));
  ASSERT_EQ(Load(mission), 1);
  for (int slot = 0; slot < 5; ++slot) {
    EXPECT_EQ(g_backdropModelTypes[slot], 114) << slot;
    EXPECT_EQ(g_backdropPackedDirections[slot], (1 + slot) | (2 << 4)) << slot;
  }
  for (int slot = 19; slot < 22; ++slot) EXPECT_EQ(g_backdropPackedDirections[slot], 3 | (4 << 4)) << slot;
  EXPECT_NE(g_backdropPackedDirections[5], 3 | (4 << 4)) << "slot 5 keeps its default";
  EXPECT_EQ(g_missionObjects[0].missionType, 70) << "backdrops take no mission object";
  // The defaults: directions of 4 to 12 in each nibble, the sizes 4 4 4 4 3 3.
  for (int slot = 5; slot < 19; ++slot) {
    int low = g_backdropPackedDirections[slot] & 0xf, high = g_backdropPackedDirections[slot] >> 4;
    EXPECT_TRUE(low >= 4 && low <= 12 && high >= 4 && high <= 12 && low % 2 == 0) << slot;
    uint8_t type = g_backdropModelTypes[slot];
    EXPECT_TRUE((type >= 123 && type <= 126) || type == 131 || type == 132) << slot;
  }
  // The counts stay at the bucket sizes, though five and eight records were sent to these two.
  EXPECT_EQ(g_backdropPositiveYCount, 4);
  EXPECT_EQ(g_backdropNegativeZCount, 3);
}

// Backdrops take no mission object, so a file may hold hundreds of them:
// the ones past the last slot are dropped and slot 0 keeps the first.
TEST_F(MissionLoad, ALongRunOfBackdropsIsDroppedPastTheLastSlot) {
  MissionFile mission = SmallMission();
  mission.objects.push_back(Object(kBackdrop, 1, 2, 0));                    // slot 0
  // The first three fill the last bucket and the other 297 are dropped, without failing the load.
  for (int i = 0; i < 300; ++i) mission.objects.push_back(Object(kBackdrop, 5, 6, 5));  // -Z: slots 19..21
  mission.objects.push_back(Object(kPlatform, 1, 1, 1));
  ASSERT_EQ(Load(mission), 1);
  EXPECT_EQ(g_backdropPackedDirections[0], 1 | (2 << 4));
  // The low nibble of a default is even, so a default can't be mistaken for this run's 5.
  for (int slot = 1; slot < 19; ++slot) EXPECT_NE(g_backdropPackedDirections[slot], 5 | (6 << 4)) << slot;
  for (int slot = 19; slot < 22; ++slot) EXPECT_EQ(g_backdropPackedDirections[slot], 5 | (6 << 4)) << slot;
  EXPECT_EQ(g_missionObjects[0].missionType, 70) << "the records after the run are read";
}

TEST_F(MissionLoad, RecordsPastTheSixtyFourthObjectAreNotRead) {
  MissionFile mission = SmallMission();
  for (int i = 0; i < 64; ++i) mission.objects.push_back(Object(kPlatform, (int16_t)i, 0, 0));
  // Record 64 isn't in the file, and a short record makes a load fail, so success here shows that
  // reading stops once the 64 objects are full.
  mission.object_count = 200;  // announces more than the file holds
  ASSERT_EQ(Load(mission), 1);
  EXPECT_EQ(g_missionObjects[63].missionX, 63);
}

TEST_F(MissionLoad, ACourseTakesItsLevelFromTheFileNameAndItsClockFromTheTimer) {
  MissionFile mission = SmallMission();
  MissionObjectRecord gate = Object(kCourseGate, 1, 2, 3, 2, 0x15);
  gate.orient[0] = 10, gate.orient[1] = 20, gate.orient[2] = 30;
  mission.objects.push_back(gate);
  mission.objects.push_back(Object(kCourseTimer, 0, 0, 0, 4, 45));  // 4 minutes 45
  // Set before the load, which uses it to replace the player group's craft type and status.
  g_missionRuntimeState.courseCraft = 4;
  ASSERT_EQ(Load(mission, "KTEST3.KSI"), 1);
  const KsMissionRuntimeState& course = g_missionRuntimeState;
  EXPECT_EQ(course.courseActive, 1);
  EXPECT_EQ(course.courseLevel, 3);
  EXPECT_EQ(course.courseGateIndex, 0xffff);
  EXPECT_EQ(course.courseScore, 20000);
  const KsMissionObject& object = g_missionObjects[0];
  EXPECT_EQ(object.missionFrame, 0x15 | 0x80);
  // The angles are bytes and each axis is converted in its own way: 10 + 128 = 138, 128 - 20 =
  // 108, and -30 wraps to 256 - 30 = 226.
  EXPECT_EQ(object.missionOrient[0], 138);
  EXPECT_EQ(object.missionOrient[1], 108);
  EXPECT_EQ(object.missionOrient[2], 226);
  EXPECT_EQ(g_missionCountdownClock.minutes, 4);
  EXPECT_EQ(g_missionCountdownClock.seconds, 45);
  // The course craft 4 is the second player craft in its variant.
  EXPECT_EQ(g_missionFlightGroups[0].craftType, 2);
  EXPECT_EQ(g_missionFlightGroups[0].status, 10);
  EXPECT_TRUE(KsFlightTypes_ModelFlags(4) & KS_FLIGHT_TYPES_REQUIRED);
  // A name without a dot keeps the level, whatever lies after its end.
  const char name[] = "MISSION\\KTEST5\0" "7.KSI";
  // Copied by sizeof, so the bytes after the inner zero go along: a search running past the end
  // would find a dot with a 7 before it. The literal is split because \07 would be read as a
  // single octal escape.
  std::memcpy(g_currentMissionFile, name, sizeof name);
  // Opens the course file written above, while g_currentMissionFile holds the name without a dot;
  // the level stays 3 and becomes neither 5 nor 7.
  ASSERT_EQ(create_loadmission("MISSION\\KTEST3.KSI"), 1);
  EXPECT_EQ(g_missionRuntimeState.courseLevel, 3);
}

TEST_F(MissionLoad, TheMissionsModelsAreMarkedRequired) {
  MissionFile mission = SmallMission();
  mission.groups[1].craft_type = 16;  // type 53
  // The status swaps the model, so only the variant 51 may be marked and the plain type 53 must
  // stay unmarked.
  mission.groups[1].status = 12;      // its variant, type 51
  mission.objects.push_back(Object(kPlatform, 0, 0, 0));
  // Marked by hand before the load, to show that a load drops the marks of earlier missions.
  KsFlightTypes_RequireModel(140);  // from an earlier mission
  ASSERT_EQ(Load(mission), 1);
  EXPECT_TRUE(KsFlightTypes_ModelFlags(1) & KS_FLIGHT_TYPES_REQUIRED);
  EXPECT_TRUE(KsFlightTypes_ModelFlags(51) & KS_FLIGHT_TYPES_REQUIRED);
  EXPECT_FALSE(KsFlightTypes_ModelFlags(53) & KS_FLIGHT_TYPES_REQUIRED);
  EXPECT_TRUE(KsFlightTypes_ModelFlags(70) & KS_FLIGHT_TYPES_REQUIRED);
  EXPECT_FALSE(KsFlightTypes_ModelFlags(140) & KS_FLIGHT_TYPES_REQUIRED);
}

// Recorded flights replay by loading the mission again from the same
// seeds: every table comes out the same, byte for byte.
TEST_F(MissionLoad, TwoLoadsFromOneSeedGiveTheSameWorld) {
  MissionFile mission = SmallMission();
  // Alternative starts, asteroids and a mine field make the load depend on the draws; without them
  // equal tables would prove little.
  mission.groups[1].enabled[4] = mission.groups[1].enabled[5] = 1;
  mission.objects.push_back(Object(kAsteroid, 100, 100, 100, 5));
  mission.objects.push_back(Object(kMineField, 0, 0, 500, 2, 1));
  struct Tables {
    KsFlightObject objects[FLIGHTOBJ_SLOTS];
    KsCraftState craft[FLIGHTOBJ_CRAFT];
    KsMissionObject mission[FLIGHTOBJ_MISSION_OBJECTS];
    KsFlightGroupState states[CREATE_FLIGHT_GROUPS];
    uint8_t backdrops[2][CREATE_BACKDROPS];
  };
  // Whole tables are copied as raw bytes, so even a difference in padding or in a field no other
  // test looks at would show.
  auto take = [](Tables& t) {
    std::memcpy(t.objects, g_objectTable, sizeof t.objects);
    std::memcpy(t.craft, g_craftTable, sizeof t.craft);
    std::memcpy(t.mission, g_missionObjects, sizeof t.mission);
    std::memcpy(t.states, g_missionFlightGroupStates, sizeof t.states);
    std::memcpy(t.backdrops[0], g_backdropModelTypes, sizeof t.backdrops[0]);
    std::memcpy(t.backdrops[1], g_backdropPackedDirections, sizeof t.backdrops[1]);
  };
  auto first = std::make_unique<Tables>(), second = std::make_unique<Tables>();
  Seed(0xbeef, 77);
  ASSERT_EQ(LoadAndStart(mission), 1);
  take(*first);
  // Seeded again, because the first load and start moved the generator on.
  Seed(0xbeef, 77);
  ASSERT_EQ(LoadAndStart(mission), 1);
  take(*second);
  // The object table holds pointers into the craft table: the same tables,
  // so they compare equal too.
  EXPECT_EQ(std::memcmp(first.get(), second.get(), sizeof(Tables)), 0);
  // One step away from the first seed. Only the mission objects are compared, as that is where the
  // drawn asteroid positions end up.
  Seed(0xbeee, 77);
  ASSERT_EQ(LoadAndStart(mission), 1);
  take(*second);
  EXPECT_NE(std::memcmp(first->mission, second->mission, sizeof first->mission), 0) << "another seed, another field";
}

}  // namespace
