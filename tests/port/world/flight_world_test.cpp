#include "port/world/flight_world.h"

#include <gtest/gtest.h>

#include <string>

#include "port/flight/flight_fixture.h"

using namespace vantis_test;

namespace {

// An object's state pointer names a craft state or a guidance entry only
// when it points at a whole record of the world's own table and the slot is
// of the range that carries such records.
TEST(FlightWorld, StatePointersNameOnlyWholeRecordsOfTheirRange) {
  FakeFlightWorld world;
  struct Case {
    const char* what;
    uint16_t slot;
    void* state;
    bool craft, guidance;
  };
  const Case cases[] = {
      {"a craft slot's record", 3, &world.craft[3], true, false},
      {"another craft's record", 3, &world.craft[7], true, false},
      {"inside a record", 3, reinterpret_cast<uint8_t*>(&world.craft[3]) + 2, false, false},
      {"past the table", 3, &world.craft[0] + KS_FLIGHT_WORLD_CRAFT, false, false},
      {"a guidance entry", 40, &world.guidance[12], false, true},
      {"a component with its parent's state", 80, &world.craft[3], false, false},
      {"a craft slot with a guidance entry", 3, &world.guidance[0], false, false},
      {"none", 5, nullptr, false, false},
  };
  for (const Case& c : cases) {
    world.objects[c.slot].state = c.state;
    EXPECT_EQ(KsFlightWorld_Craft(c.slot) != nullptr, c.craft) << c.what;
    EXPECT_EQ(KsFlightWorld_Guidance(c.slot) != nullptr, c.guidance) << c.what;
  }
  EXPECT_EQ(KsFlightWorld_Craft(200), nullptr);
  EXPECT_EQ(KsFlightWorld_Guidance(200), nullptr);
}

// The port writes into the engine's records, not into copies: what it
// writes mid-frame is the engine's at once.
TEST(FlightWorld, ThePortReadsAndWritesTheEnginesOwnRecords) {
  FakeFlightWorld world;
  EXPECT_EQ(KsFlightWorld_Object(4), &world.objects[4]);
  EXPECT_EQ(KsFlightWorld_Get()->player, &world.player);
  EXPECT_EQ(KsFlightWorld_Get()->camera, &world.camera);
  *KsFlightWorld_MoveDelta(1) = 77;
  EXPECT_EQ(world.move_delta[1], 77);
  world.camera_forward[2] = -5;
  EXPECT_EQ(KsFlightWorld_CameraForward(2), -5);
  EXPECT_EQ(KsFlightWorld_Installed()->objects, world.objects);
  EXPECT_EQ(KsFlightWorld_Installed()->framerate_adjust != nullptr, true);
}

TEST(FlightWorld, WithoutAWorldThePortSeesAnEmptyOne) {
  KsFlightWorld partial = {};
  uint16_t ticks = 9;
  partial.elapsed_ticks = &ticks;
  KsFlightWorld_Install(&partial);
  EXPECT_EQ(KsFlightWorld_Ticks(), 9);
  EXPECT_EQ(KsFlightWorld_InUse(0), 0);
  EXPECT_EQ(KsFlightWorld_Get()->camera->target, KS_FLIGHT_WORLD_NO_OBJECT);
  EXPECT_EQ(KsFlightWorld_Installed()->objects, nullptr);
  KsFlightWorld_Install(nullptr);
  EXPECT_EQ(KsFlightWorld_Ticks(), 0);
  EXPECT_EQ(KsFlightWorld_Object(116), nullptr);
}

// An engine routine the installed world left out, or any routine with no
// world installed, stops the program naming the routine: the port never
// skips a step of the flight it was asked to take.
TEST(FlightWorld, ARoutineWithNoEngineStopsTheProgramNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KsFlightWorld partial = {};
  partial.percentage = [](int32_t value, uint16_t) { return value; };
  struct Case {
    const KsFlightWorld* world;
    void (*call)();
    const char* named;
  } cases[] = {
      {nullptr, [] { KsFlightWorld_Get()->percentage(5, 0x3000); }, "'percentage'"},
      {&partial, [] { KsFlightWorld_Get()->framerate_adjust(5); }, "'framerate_adjust'"},
      {&partial, [] { KsFlightWorld_Get()->calc_view(0, 0, 0, 0, 0, 0, nullptr); }, "'calc_view'"},
      {&partial, [] { KsFlightWorld_Get()->ctop(1, 2, 3); }, "'ctop'"},
      {nullptr, [] { KsFlightWorld_Get()->ctop93(1, 2, 3); }, "'ctop93'"},
      {&partial, [] { KsFlightWorld_Get()->replay_view(); }, "'replay_view'"},
  };
  for (const Case& c : cases) {
    KsFlightWorld_Install(c.world);
    EXPECT_DEATH(c.call(), std::string("routine ") + c.named) << c.named;
  }
  KsFlightWorld_Install(&partial);
  EXPECT_EQ(KsFlightWorld_Get()->percentage(5, 0x3000), 5);
  KsFlightWorld_Install(nullptr);
}

}  // namespace

namespace {

// The throttle belongs to the player while the player flies a live craft of
// the dynamics whose object and craft state are the player's own.
TEST(FlightWorld, ThePlayersThrottleHasAnOwnerOnlyWhileThePlayerFlies) {
  struct Case {
    const char* what;
    void (*spoil)(FakeFlightWorld& world);
    bool owned;
  };
  const Case cases[] = {
      {"flying", [](FakeFlightWorld&) {}, true},
      {"the mission ended", [](FakeFlightWorld& w) { w.mission_end = 1; }, false},
      {"in hyperspace", [](FakeFlightWorld& w) { w.hyperspace = 2; }, false},
      {"ejected", [](FakeFlightWorld& w) { w.player.ejected = 1; }, false},
      {"a slot past the craft", [](FakeFlightWorld& w) { w.player.slot = 30; }, false},
      {"another object", [](FakeFlightWorld& w) { w.player.object = &w.objects[4]; }, false},
      {"a free slot", [](FakeFlightWorld& w) { w.objects[2].type = 0; }, false},
      {"not run by the dynamics", [](FakeFlightWorld& w) { w.objects[2].kind = 1; }, false},
      {"another craft state", [](FakeFlightWorld& w) { w.player.craft = &w.craft[5]; }, false},
  };
  for (const Case& c : cases) {
    FakeFlightWorld world;
    world.Place(2);
    world.player.slot = 2;
    world.player.object = &world.objects[2];
    world.player.craft = &world.craft[2];
    c.spoil(world);
    int16_t slot = 99;
    const void* craft = &world;
    EXPECT_EQ(KsFlightWorld_ThrottleOwner(&slot, &craft), c.owned ? 1 : 0) << c.what;
    EXPECT_EQ(slot, c.owned ? 2 : -1) << c.what;
    EXPECT_EQ(craft, c.owned ? (const void*)&world.craft[2] : nullptr) << c.what;
  }
}

}  // namespace
