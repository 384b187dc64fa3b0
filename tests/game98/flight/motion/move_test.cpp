#include "game98/flight/motion/move.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "game98/flight/mission/create.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "support/flight_types_stand_in.h"

namespace {

// A cleared object table at 8-tick frames (step scale 29) and no player;
// every global is put back after.
class Movement : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    Clear();
    g_elapsedTicks = 8;
    g_simStepScale = 29;
  }
  void TearDown() override { Clear(); }
  static void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_warheadGuidanceTable, 0, sizeof g_warheadGuidanceTable);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    g_playerFlightState.slot = KS_FLIGHT_WORLD_NO_OBJECT;
    g_moveDeltaX = g_moveDeltaY = g_moveDeltaZ = 0;
    g_elapsedTicks = 0;
    g_simStepScale = 0;
    g_movementCurrentObject = nullptr;
  }
  // The objects of the table that are explosions (slot, type), in slot order.
  static std::vector<std::pair<uint16_t, uint16_t>> Explosions() {
    std::vector<std::pair<uint16_t, uint16_t>> found;
    for (uint16_t slot = 0; slot < FLIGHTOBJ_SLOTS; ++slot)
      if (g_objectTable[slot].type != 0 && g_objectTable[slot].genus == 13) found.emplace_back(slot, g_objectTable[slot].type);
    return found;
  }
  static KsFlightObject& Place(uint16_t slot, uint8_t genus, uint8_t type) {
    KsFlightObject& object = g_objectTable[slot];
    object.type = type;
    object.genus = genus;
    object.kind = genus <= 4 ? 0 : 1;
    object.pitch = 0x4000;
    object.moveStale = 1;
    if (slot < FLIGHTOBJ_CRAFT) object.state = &g_craftTable[slot];
    return object;
  }
  static KsWarheadGuidance& Guidance(uint16_t slot) { return g_warheadGuidanceTable[slot - 28]; }
  // The flight's sounds.
  vantis_test::FlightCueLog cues_;
};

// Push decays by at most the definition's limit a second; what is smaller
// than one frame's share is applied whole.
TEST_F(Movement, PushDecaysByTheLimitPerSecond) {
  struct Case {
    int32_t push;
    uint8_t maneuver;
    int32_t applied;
  } cases[] = {
      {5, 0, 5}, {-5, 0, -5}, {10000, 0, 600 / 29}, {-10000, 0, -(600 / 29)}, {10000, 18, 250 / 29}, {30, 0, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    Place(3, 0, 1);
    KsCraftState& craft = g_craftTable[3];
    craft.definition = 0;  // push decay 600
    craft.ionSystemFlags = 0xff;
    craft.aiManeuver = c.maneuver;
    craft.pushY = c.push;
    move_moveobjects();
    EXPECT_EQ(g_objectTable[3].y, c.applied) << c.push;
    EXPECT_EQ(craft.pushY, c.push - c.applied) << c.push;
  }
  SetUp();
  Place(3, 0, 1);
  g_craftTable[3].pushX = 10000;  // disabled: no push
  move_moveobjects();
  EXPECT_EQ(g_objectTable[3].x, 0);
  EXPECT_EQ(g_craftTable[3].pushX, 10000);
}

// Speed carries an object along its direction of motion: a level heading-0
// craft at speed 236 goes ahead along +y.
TEST_F(Movement, SpeedMovesAlongTheDirectionOfMotion) {
  KsFlightObject& object = Place(3, 0, 1);
  object.speed = 236;
  object.x = 100;
  move_moveobjects();
  EXPECT_EQ(object.prevX, 100);
  EXPECT_EQ(object.moveStale, 0);
  EXPECT_GT(object.y, 0);
  uint32_t step = math2_mphconvert(236, 29);
  EXPECT_NEAR(object.y, static_cast<int32_t>(step), 1);
  EXPECT_NEAR(object.x, 100, 1);
}

TEST_F(Movement, PositionsAreHeldInsideTheWorld) {
  struct Case {
    int32_t start, delta, expected;
  } cases[] = {{16777000, 1000, 16777216}, {-16777000, -1000, -16777216}, {16777216, 0x7fffffff, 16777216},
               {0, 5, 5}};
  for (const Case& c : cases) {
    KsFlightObject object = {};
    object.z = c.start;
    g_moveDeltaX = g_moveDeltaY = 0;
    g_moveDeltaZ = c.delta;
    move_updatexyz(&object);
    EXPECT_EQ(object.z, c.expected) << c.start << " + " << c.delta;
  }
}

// Expiry: a plain projectile vanishes, warheads and genus-10 pieces explode
// (without a random draw); a craft explodes by the type plus one random bit.
TEST_F(Movement, ExpiringObjectsVanishOrExplode) {
  Place(30, 5, 143).timer = 8;
  Place(31, 5, 149).timer = 5;
  Place(32, 6, 150).timer = 8;
  Place(80, 10, 90).timer = 3;
  Place(33, 6, 145).timer = 9;  // one tick left after this frame
  const uint16_t saved = g_gameRandomSeed;
  g_gameRandomSeed = 0x1234;
  uint16_t seed = g_gameRandomSeed;
  move_moveobjects();
  EXPECT_EQ(g_gameRandomSeed, seed) << "no random draw for these";
  EXPECT_EQ(g_objectTable[30].type, 0);
  EXPECT_EQ(g_objectTable[33].timer, 1);
  std::vector<std::pair<uint16_t, uint16_t>> expected = {{31, 133}, {32, 133}, {80, 133}};
  EXPECT_EQ(Explosions(), expected);

  for (uint16_t slot : {31, 32, 80}) g_objectTable[slot] = {};
  Place(3, 0, 1).timer = 8;
  move_moveobjects();
  const std::vector<std::pair<uint16_t, uint16_t>> craft = Explosions();
  ASSERT_EQ(craft.size(), 1u);
  EXPECT_EQ(craft[0].first, 3);
  EXPECT_TRUE(craft[0].second == 133 || craft[0].second == 134);
  EXPECT_NE(g_gameRandomSeed, seed);
  g_gameRandomSeed = saved;
}

// Homing: a guided warhead turns toward its target by its tier's rate; tier
// 0 flies straight; a freed target slot makes it explode; a mission-object
// target is not checked.
TEST_F(Movement, WarheadsHomeOnTheirTargets) {
  KsFlightObject& warhead = Place(30, 5, 149);
  Guidance(30) = {1, 5};
  Place(5, 0, 1).x = 100000;  // due east: a bearing of 0x4000
  move_moveobjects();
  EXPECT_EQ(warhead.heading, 512 / 29) << "the heavy warhead tier-1 rate";
  EXPECT_EQ(warhead.orientStale, 1);

  Guidance(30).tier = 0;
  warhead.heading = 0;
  move_moveobjects();
  EXPECT_EQ(warhead.heading, 0) << "tier 0 flies straight";

  KsFlightObject& light = Place(31, 5, 150);
  Guidance(31) = {6, 5};
  move_moveobjects();
  EXPECT_EQ(light.heading, 9216 / 29);

  g_objectTable[5].type = 0;
  Guidance(30).tier = 2;
  move_moveobjects();
  std::vector<std::pair<uint16_t, uint16_t>> expected = {{30, 133}, {31, 133}};
  EXPECT_EQ(Explosions(), expected);

  g_objectTable[31] = {};
  Place(30, 5, 149);
  Guidance(30) = {3, 0x3800 + 4};  // a mission object that is not there
  move_moveobjects();
  EXPECT_TRUE(Explosions().empty());
}

TEST_F(Movement, TumblingPiecesPitchUntilStraightDown) {
  KsFlightObject& piece = Place(80, 10, 90);
  piece.owner = MOVE_TUMBLE_OWNER;
  piece.pitch = 0x7e00;
  move_moveobjects();
  EXPECT_EQ(piece.pitch, 0x7e00 + 32 * 8);
  move_moveobjects();
  EXPECT_EQ(piece.pitch, 0x7fff);
  move_moveobjects();
  EXPECT_EQ(piece.pitch, 0x7fff);
  KsFlightObject& still = Place(81, 10, 90);
  move_moveobjects();
  EXPECT_EQ(still.pitch, 0x4000);
}

TEST_F(Movement, RollRateTurnsTheRoll) {
  KsFlightObject& object = Place(40, 6, 143);
  object.rollRate = -100;
  move_moveobjects();
  EXPECT_EQ(object.roll, static_cast<uint16_t>(4 * (-100 / 29)));
  EXPECT_EQ(object.orientStale, 1);
}

// The player's eye: the cockpit offset of the craft turned into world axes,
// the previous one kept.
TEST_F(Movement, PlayerEyeFollowsTheCraft) {
  KsFlightObject& craft = Place(0, 0, 1);
  craft.orientStale = 1;
  g_playerFlightState.object = &craft;
  g_playerFlightState.slot = 0;
  g_playerFlightState.craftDefinition = 0;
  g_playerFlightState.eyeNow = {1, 2, 3};
  move_moveobjects();
  EXPECT_EQ(g_playerFlightState.eyeBefore.x, 1);
  EXPECT_EQ(g_playerFlightState.eyeBefore.z, 3);
  // Level and heading 0: forward is +y and up is +z, to the rows' rounding.
  EXPECT_NEAR(g_playerFlightState.eyeNow.y, 48, 1);
  EXPECT_NEAR(g_playerFlightState.eyeNow.z, 43, 1);
  g_playerFlightState.craftDefinition = 3;
  move_moveobjects();
  EXPECT_NEAR(g_playerFlightState.eyeNow.z, 176, 1);
}

}  // namespace
