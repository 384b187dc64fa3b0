#include "game98/flight/motion/dynamix.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"

namespace {

// A cleared object table with the frame clock at 8 ticks (step scale 29),
// no player craft among the slots used, and every global put back after.
class Dynamics : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    g_playerFlightState.slot = 27;
    g_elapsedTicks = 8;
    g_simStepScale = 29;
    g_grimholdSurfaceModeActive = 0;
  }
  void TearDown() override { SetUp(), g_playerFlightState.slot = 0, g_curCraft = nullptr; }

  // A live craft of definition `definition` in slot `slot`, all engines at
  // full throttle and every system working, both power settings neutral.
  static KsCraftState& Craft(uint16_t slot, uint8_t definition, uint8_t type, int16_t maxSpeed) {
    KsFlightObject& object = g_objectTable[slot];
    KsCraftState& craft = g_craftTable[slot];
    object.type = type;
    object.pitch = 0x4000;
    object.state = &craft;
    craft.definition = definition;
    craft.maxSpeed = maxSpeed;
    craft.aiPitch = 0x4000;
    craft.ionSystemFlags = 0xff;
    craft.shieldRecharge = craft.laserRecharge = 2;
    for (int j = 0; j < 8; ++j) craft.engineThrottle[j] = 0xffff;
    return craft;
  }
  static void Frames(int count) {
    for (int i = 0; i < count; ++i) dynamix_planedynamics();
  }
};

// The commanded speed of craft status 0 follows both power settings: each
// point below neutral adds an eighth of the top speed (a sixteenth for the
// second player craft type), each point above takes it away. The craft
// settles on it from above and from below.
TEST_F(Dynamics, PowerSettingsGiveTheCommandedSpeed) {
  struct Case {
    uint8_t definition, type, shield, laser;
    int16_t maxSpeed;
    uint16_t expected;
  } cases[] = {
      {0, 1, 2, 2, 1000, 1000}, {0, 1, 4, 4, 1000, 500}, {0, 1, 0, 0, 1000, 1500},
      {0, 1, 3, 2, 1000, 875},  {1, 2, 4, 4, 800, 600},  {1, 2, 0, 0, 800, 1000},
  };
  for (const Case& c : cases) {
    for (int32_t start : {c.expected - 6, c.expected + 6}) {
      SetUp();
      KsCraftState& craft = Craft(3, c.definition, c.type, c.maxSpeed);
      craft.shieldRecharge = c.shield;
      craft.laserRecharge = c.laser;
      g_objectTable[3].speed = static_cast<uint16_t>(start);
      Frames(600);
      EXPECT_EQ(g_objectTable[3].speed, c.expected) << int(c.definition) << " " << int(c.shield) << "/"
                                                    << int(c.laser) << " from " << start;
    }
  }
}

// Without engines the engine factor is 0: the craft slows by 20 a second
// to a stop. Two seconds of 8-tick frames take 40 (and a carried part).
TEST_F(Dynamics, DeadEnginesSlowTheCraftToAStop) {
  KsCraftState& craft = Craft(3, 0, 1, 1000);
  craft.ionSystemFlags = static_cast<uint8_t>(~KS_CRAFT_SYSTEM_ENGINE);
  g_objectTable[3].speed = 100;
  Frames(59);
  EXPECT_GE(g_objectTable[3].speed, 59);
  EXPECT_LE(g_objectTable[3].speed, 60);
  Frames(600);
  EXPECT_EQ(g_objectTable[3].speed, 0);
}

TEST_F(Dynamics, EngineFactorAveragesTheEngines) {
  KsCraftState& craft = Craft(3, 0, 1, 1000);
  craft.engineThrottle[0] = 0x8000;
  craft.engineThrottle[5] = 0;  // engine 1 wrecked
  EXPECT_EQ(dynamix_enginefactor(&craft, 4), 0x2000 + 0 + 0x4000 + 0x4000);
  EXPECT_EQ(craft.engineOutput[0], 0x8000);
  EXPECT_EQ(craft.engineOutput[1], 0);
  Craft(4, 0, 1, 1000);
  EXPECT_EQ(dynamix_enginefactor(&g_craftTable[4], 4), 0xffff) << "held at 1.0 when the sum overflows";
}

// Speed is held at 3,600 and at 0 in native timing, whatever the step.
TEST_F(Dynamics, VelocityOperationsHoldTheSpeedRange) {
  Craft(3, 0, 1, 1000);
  g_simStepScale = 1;
  struct Case {
    uint16_t speed, amount;
    bool add;
    uint16_t expected;
  } cases[] = {{3599, 500, true, 3600}, {3600, 1, true, 3600}, {3, 500, false, 0}, {0, 20, false, 0},
               {100, 20, true, 120},    {100, 20, false, 80}};
  for (const Case& c : cases) {
    g_objectTable[3].speed = c.speed;
    g_objectTable[3].speedFraction = 0;
    c.add ? dynamix_addvelocity(3, c.amount) : dynamix_subvelocity(3, c.amount);
    EXPECT_EQ(g_objectTable[3].speed, c.expected) << c.speed << (c.add ? " + " : " - ") << c.amount;
  }
  // The fraction carries: 29 frames of 1/29 each add exactly 1.
  g_simStepScale = 29;
  g_objectTable[3].speed = 10;
  g_objectTable[3].speedFraction = 0;
  for (int i = 0; i < 29; ++i) dynamix_addvelocity(3, 1);
  EXPECT_EQ(g_objectTable[3].speed, 10);  // the last 1/65,536 of the carry is lost to truncation
  dynamix_addvelocity(3, 1);
  EXPECT_EQ(g_objectTable[3].speed, 11);
}

// Pitch steering: past straight up or down the pitch mirrors, heading and
// roll turn half a turn and the turn goes on the other way; a step that
// reaches the target ends on it.
TEST_F(Dynamics, PitchSteeringMirrorsOverTheTop) {
  struct Case {
    uint16_t pitch, target;
    uint8_t state, continuous;
    uint16_t expectPitch;
    uint8_t expectState;
    bool turned;
  } cases[] = {
      {0x0100, 0x0000, 1, 1, 0x0200, 2, true},   // over the top
      {0x7f00, 0x7fff, 2, 1, 0x7e00, 1, true},   // over the bottom
      {0x4000, 0x4100, 2, 0, 0x4100, 3, false},  // reaches the target
      {0x4000, 0x3000, 1, 0, 0x3d00, 1, false},  // on its way
      {0x4000, 0x4100, 3, 0, 0x4000, 3, false},  // reached: nothing
  };
  for (const Case& c : cases) {
    SetUp();
    g_simStepScale = 1;
    KsCraftState& craft = Craft(3, 4, 1, 0);
    craft.craftStatus = 7;  // no speed rule, so the pitch is the steering's
    craft.pitchRate = 0x0300;
    craft.pitchFactor1 = craft.pitchFactor2 = 0xffff;
    craft.pitchState = c.state;
    craft.pitchContinuous = c.continuous;
    craft.pitchTarget = c.target;
    g_objectTable[3].pitch = c.pitch;
    g_objectTable[3].heading = 0x1000;
    g_objectTable[3].roll = 0x0200;
    dynamix_planedynamics();
    EXPECT_EQ(g_objectTable[3].pitch, c.expectPitch) << std::hex << c.pitch;
    EXPECT_EQ(craft.pitchState, c.expectState) << std::hex << c.pitch;
    EXPECT_EQ(g_objectTable[3].heading, c.turned ? 0x9000 : 0x1000);
    EXPECT_EQ(g_objectTable[3].roll, c.turned ? 0x8200 : 0x0200);
    if (c.turned) {
      EXPECT_EQ(craft.pitchContinuous, 0);
    }
    EXPECT_EQ(g_objectTable[3].moveStale, c.expectPitch != c.pitch ? 1 : 0);
  }
}

// In craft status 0 (holding its speed, as every flying AI craft does) a
// pitch turn stands from frame to frame: aiPitch follows the integrated
// pitch instead of undoing it. A pitch written into aiPitch while no pitch
// turn runs (station keeping, the level-off) is taken over as before, and a
// craft whose flight control is out holds aiPitch.
TEST_F(Dynamics, InCraftStatusZeroAPitchTurnStands) {
  g_simStepScale = 1;
  KsCraftState& craft = Craft(3, 4, 1, 0);
  ASSERT_EQ(craft.craftStatus, 0);
  craft.pitchRate = 0x0300;
  craft.pitchFactor1 = craft.pitchFactor2 = 0xffff;
  craft.pitchState = 1;
  craft.pitchTarget = 0x3000;
  Frames(1);
  EXPECT_EQ(g_objectTable[3].pitch, 0x3d00);
  EXPECT_EQ(craft.aiPitch, 0x3d00);
  Frames(5);  // 0x3a00, 0x3700, 0x3400, 0x3100, then the target
  EXPECT_EQ(g_objectTable[3].pitch, 0x3000);
  EXPECT_EQ(craft.aiPitch, 0x3000);
  EXPECT_EQ(craft.pitchState, 3);

  // Over the bottom the turn goes on nose up on the reversed heading.
  craft.pitchState = 2;
  craft.pitchContinuous = 1;
  craft.pitchTarget = 0x6000;
  g_objectTable[3].pitch = craft.aiPitch = 0x7e00;
  Frames(1);
  EXPECT_EQ(g_objectTable[3].pitch, 0x7f00);
  EXPECT_EQ(g_objectTable[3].heading, 0x8000);
  EXPECT_EQ(craft.pitchState, 1);
  EXPECT_EQ(craft.aiPitch, 0x7f00);
  Frames(1);
  EXPECT_EQ(g_objectTable[3].pitch, 0x7c00);
  EXPECT_EQ(craft.aiPitch, 0x7c00);

  craft.pitchState = 0;  // station keeping takes the leader's pitch at once
  craft.aiPitch = 0x4400;
  Frames(1);
  EXPECT_EQ(g_objectTable[3].pitch, 0x4400);

  craft.ionSystemFlags = static_cast<uint8_t>(~KS_CRAFT_SYSTEM_FLIGHT_CONTROL);
  craft.pitchState = 2;
  craft.pitchTarget = 0x6000;
  Frames(3);
  EXPECT_EQ(g_objectTable[3].pitch, 0x4400) << "no flight control, no pitch turn";
  EXPECT_EQ(craft.aiPitch, 0x4400);
}

// Heading steering banks the craft by its type's bank factor, against the
// turn; a braking craft neither turns nor banks.
TEST_F(Dynamics, HeadingTurnsBankUnlessBraking) {
  KsCraftState& craft = Craft(3, 0, 1, 0);  // bank factor 0x6000
  craft.craftStatus = 7;
  craft.headingRate = 256 * 29;
  craft.headingFactor1 = craft.headingFactor2 = 0xffff;
  craft.headingState = 1;
  craft.headingTarget = 0x1000;
  dynamix_planedynamics();
  EXPECT_EQ(g_objectTable[3].heading, 256);
  EXPECT_EQ(g_objectTable[3].roll, static_cast<uint16_t>(-96));  // 256 x 0x6000 / 0x10000, rounded
  EXPECT_EQ(craft.aiHeading, 256);

  craft.headingTarget = 0xF000;  // the shorter way is down: the bank goes the other way
  g_objectTable[3].roll = 0;
  dynamix_planedynamics();
  EXPECT_EQ(g_objectTable[3].heading, 0);
  EXPECT_EQ(g_objectTable[3].roll, 96);

  craft.craftStatus = 2;
  dynamix_planedynamics();
  EXPECT_EQ(g_objectTable[3].heading, 0);
  EXPECT_EQ(g_objectTable[3].roll, 96);

  craft.craftStatus = 7;
  craft.headingTarget = 0x0010;
  dynamix_planedynamics();
  EXPECT_EQ(g_objectTable[3].heading, 0x0010);
  EXPECT_EQ(craft.headingState, 3);
  EXPECT_EQ(g_objectTable[3].roll, 96) << "the step that reaches the target does not bank";
}

// The player's craft is not steered here, but its speed follows the craft
// status and in status 0 its pitch comes from aiPitch.
TEST_F(Dynamics, PlayerIsNotSteeredButSpeedRulesApply) {
  KsCraftState& craft = Craft(27, 0, 1, 1000);
  craft.headingRate = 0x4000;
  craft.headingFactor1 = craft.headingFactor2 = 0xffff;
  craft.headingState = 1;
  craft.headingTarget = 0x2000;
  craft.aiPitch = 0x3000;
  craft.pullOutWatch = 1;
  craft.aiTargetZ = 1000000;
  g_objectTable[27].speed = 1000;
  dynamix_planedynamics();
  EXPECT_EQ(g_objectTable[27].heading, 0);
  EXPECT_EQ(g_objectTable[27].pitch, 0x3000);
  EXPECT_EQ(craft.pullOutWatch, 1) << "no pull-out check for the player";
  craft.craftStatus = 2;
  Frames(10);
  EXPECT_LT(g_objectTable[27].speed, 1000);
  craft.craftStatus = 5;
  craft.pitchState = 2;
  uint16_t before = g_objectTable[27].speed;
  Frames(1);
  EXPECT_EQ(g_objectTable[27].speed, before + 500 / 29);
  craft.craftStatus = 3;
  craft.rollState = 1;
  Frames(1);
  EXPECT_EQ(craft.pitchState, 0);
  EXPECT_EQ(craft.rollState, 0);
}

// The pull-out check: near the target height the craft levels; in a dive
// that would reach it within k seconds of travel, a nose-down craft pulls
// halfway back to level.
TEST_F(Dynamics, PullOutLevelsNearTheTargetHeight) {
  KsCraftState& craft = Craft(3, 0, 1, 0);
  g_curCraft = &craft;
  craft.pullOutWatch = 1;
  craft.aiTargetZ = 0;
  g_objectTable[3].z = 256;
  craft.aiPitch = 0x6000;
  dynamix_pulloutdive(3);
  EXPECT_EQ(craft.aiPitch, 0x4000);
  EXPECT_EQ(craft.pullOutWatch, 2);

  craft.pullOutWatch = 1;
  craft.aiPitch = 0x6000;
  g_objectTable[3].z = 100000;
  g_objectTable[3].moveZ = -1000;  // reaches 3 x 29 x 1000 = 87,000: short of the height
  dynamix_pulloutdive(3);
  EXPECT_EQ(craft.pitchState, 0);
  g_objectTable[3].moveZ = -2000;
  dynamix_pulloutdive(3);
  EXPECT_EQ(craft.pitchState, 1);
  EXPECT_EQ(craft.pitchTarget, 0x5000);

  craft.climbFlag = 1;
  craft.aiTargetZ = 50000;
  craft.aiPitch = 0x3000;
  craft.craftStatus = 7;
  dynamix_planedynamics();
  EXPECT_EQ(craft.climbFlag, 0);
  EXPECT_EQ(craft.aiPitch, 0x4000) << "a climbing craft levels off at the target height";
}

}  // namespace
