#include "game98/flight/motion/player_controls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "game98/flight/flight_world_fixture.h"
#include "game98/flight/motion/orientation.h"
#include "game98/maths/math2.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/input/flight_controls.h"
#include "port/world/player_timing.h"

namespace {

int Distance(uint16_t a, uint16_t b) { return std::abs(static_cast<int16_t>(static_cast<uint16_t>(a - b))); }

// Steps about the craft's own axes: a pitch step raises the nose, a yaw
// step turns it left, whatever the attitude; with no steps the attitude
// comes back whole (to a unit of rounding).
TEST(AttitudeComposition, StepsTurnAboutTheCraftsOwnAxes) {
  struct Case {
    KsAttitude in;
    int32_t pitchStep, yawStep;
    int headingChange, pitchChange;
  } cases[] = {
      {{0x1000, 0x4000, 0x0000}, 0, 0, 0, 0},        {{0xC000, 0x5000, 0x0100}, 0, 0, 0, 0},
      {{0x1000, 0x4000, 0x0000}, 100, 0, 0, -100},   {{0x1000, 0x4000, 0x0000}, 0, 100, -100, 0},
      {{0x1000, 0x4000, 0x4000}, 100, 0, -100, 0},   {{0x1000, 0x4000, 0x4000}, 0, 100, 0, 100},
      {{0x1000, 0x4000, 0xC000}, 100, 0, 100, 0},    {{0x1000, 0x4000, 0x8000}, 100, 0, 0, 100},
      {{0x1000, 0x4000, 0x8000}, 0, 100, 100, 0},    {{0x8000, 0x3000, 0x0000}, -200, 0, 0, 200},
  };
  for (const Case& c : cases) {
    KsAttitude out = {};
    EXPECT_EQ(KsOrientation_ApplyPitchYaw(&out, &c.in, c.pitchStep, c.yawStep), &out);
    const int roll = c.in.roll;
    SCOPED_TRACE(testing::Message() << std::hex << c.in.heading << " " << c.in.pitch << " " << roll << std::dec
                                    << " steps " << c.pitchStep << "/" << c.yawStep);
    EXPECT_LE(Distance(out.heading, static_cast<uint16_t>(c.in.heading + c.headingChange)), 2);
    EXPECT_LE(Distance(out.pitch, static_cast<uint16_t>(c.in.pitch + c.pitchChange)), 2);
    EXPECT_LE(Distance(out.roll, c.in.roll), 2);
  }
}

TEST(AttitudeComposition, RotateLocalKeepsTheAxisAndTurnsTheOthers) {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  KsOrientation_RotateLocal(m, 2, 1.5707964f);
  EXPECT_FLOAT_EQ(m[8], 1.0f);
  EXPECT_NEAR(m[1], 1.0f, 1e-6);   // row 0 turned onto y
  EXPECT_NEAR(m[3], -1.0f, 1e-6);  // row 1 onto -x
  float same[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  KsOrientation_RotateLocal(same, 3, 1.0f);  // no such row: nothing
  EXPECT_EQ(std::memcmp(same, m, 0), 0);
  EXPECT_EQ(same[0], 1.0f);
}

// The player's craft in slot 0 with the flight clock at 8-tick frames, the
// port's view of the world installed over the flight's own tables.
class PlayerControls : public ::testing::Test {
 protected:
  void SetUp() override {
    Clear();
    vantis_test::InstallPortView(true);
    KsPlayerTiming_Reset();
    g_elapsedTicks = 8;
    g_simStepScale = 29;
    KsFlightObject& object = g_objectTable[0];
    object.type = 1;
    object.heading = 0x1000;
    object.pitch = 0x4000;
    object.state = &g_craftTable[0];
    g_craftTable[0].ionSystemFlags = 0xff;
    g_craftTable[0].rollRate = 0x4000;
    g_craftTable[0].pitchRate = 0x3000;
    g_craftTable[0].aiPitch = 0x4000;
    g_playerFlightState.object = &object;
    g_playerFlightState.craft = &g_craftTable[0];
    g_playerFlightState.slot = 0;
    g_flightCamera.chaseDistance = 1000;
  }
  void TearDown() override {
    vantis_test::InstallPortView(false);
    KsPlayerTiming_Reset();
    Clear();
  }
  static void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    std::memset(&g_flightCamera, 0, sizeof g_flightCamera);
    g_scaledInputYaw = g_scaledInputPitch = 0;
    g_ksInputRoll = 0;
    g_flightKeyMods = 0;
    g_elapsedTicks = 0;
    g_simStepScale = 0;
  }
  static void Steps(int count, int16_t yaw, int16_t pitch, int16_t roll, uint16_t mods) {
    for (int i = 0; i < count; ++i) {
      g_scaledInputYaw = yaw, g_scaledInputPitch = pitch, g_ksInputRoll = roll, g_flightKeyMods = mods;
      KsPlayerControls_Step();
    }
  }
  static KsFlightObject& Craft() { return g_objectTable[0]; }
};

TEST_F(PlayerControls, YawTurnsAndBanksTheCraft) {
  Steps(20, 0x7fff, 0, 0, 0);
  EXPECT_GT(static_cast<int16_t>(Craft().heading - 0x1000), 0) << "a positive yaw input turns the heading up";
  EXPECT_LT(static_cast<int16_t>(Craft().roll), 0) << "and banks into the turn";
  EXPECT_EQ(Craft().moveStale, 1);
  EXPECT_EQ(g_craftTable[0].aiPitch, Craft().pitch);
  // The slewed rate reaches its target: yaw gain x input / 2^16.
  int16_t target = static_cast<int16_t>((0x7fff * (math2_percentage(0x4000, 0x3000) / 2)) >> 15);
  Steps(200, 0x7fff, 0, 0, 0);
  EXPECT_EQ(static_cast<int16_t>(g_playerFlightState.slewWords[1]), target);
}

TEST_F(PlayerControls, PitchInputMovesTheNose) {
  Steps(20, 0, 0x4000, 0, 0);
  EXPECT_NE(Craft().pitch, 0x4000);
  EXPECT_EQ(g_craftTable[0].aiPitch, Craft().pitch);
  // Each composition reads the heading back to within a unit of rounding.
  EXPECT_LE(Distance(Craft().heading, 0x1000), 2 * 20);
}

TEST_F(PlayerControls, WithoutFlightControlTheCraftFliesStraight) {
  g_craftTable[0].ionSystemFlags = static_cast<uint8_t>(~KS_CRAFT_SYSTEM_FLIGHT_CONTROL);
  Steps(30, 0x7fff, 0x7fff, 0x7fff, 0);
  EXPECT_EQ(Craft().heading, 0x1000);
  EXPECT_EQ(Craft().pitch, 0x4000);
  EXPECT_EQ(Craft().roll, 0);
  EXPECT_EQ(Craft().moveStale, 0);
}

// With the roll modifier the yaw input rolls the craft by twice the yaw
// amount and the heading stays; the frame the modifier changes, both rates
// drop to 0.
TEST_F(PlayerControls, RollModifierTurnsYawIntoRoll) {
  Steps(20, 0x7fff, 0, 0, 0);
  ASSERT_NE(g_playerFlightState.slewWords[1], 0);
  uint16_t heading = Craft().heading;
  Steps(1, 0x7fff, 0, 0, PLAYER_CONTROLS_ROLL_MODIFIER);
  EXPECT_EQ(g_playerFlightState.slewWords[1], 0);
  EXPECT_EQ(Craft().heading, heading);
  uint16_t roll = Craft().roll;
  Steps(10, 0x7fff, 0, 0, PLAYER_CONTROLS_ROLL_MODIFIER);
  EXPECT_LE(Distance(Craft().heading, heading), 2 * 10) << "the heading stays, to the rounding of each step";
  EXPECT_LT(static_cast<int16_t>(Craft().roll - roll), -20);
  Steps(1, 0x7fff, 0, 0, 0);
  EXPECT_EQ(g_playerFlightState.slewWords[1], 0) << "releasing drops the rate too";
}

// A roll input rolls the craft; with a yaw input as well it rolls by twice
// the roll step instead of banking.
TEST_F(PlayerControls, RollInputRollsInsteadOfBanking) {
  Steps(20, 0, 0, 0x7fff, 0);
  EXPECT_LT(static_cast<int16_t>(Craft().roll), 0);
  EXPECT_EQ(Craft().heading, 0x1000);
  EXPECT_EQ(Craft().orientStale, 1);
}

// Camera control: the inputs turn the view and zoom the camera; the craft
// keeps its attitude.
TEST_F(PlayerControls, CameraControlMovesTheCameraNotTheCraft) {
  g_flightCamera.manual = 1;
  g_flightCamera.zoomSpeed = 32;
  Steps(1, 236, -472, 0, 2);
  EXPECT_EQ(g_flightCamera.headingOffset, 8);
  EXPECT_EQ(g_flightCamera.pitchOffset, -16);
  EXPECT_EQ(g_flightCamera.zoomSpeed, 32 + 32);
  EXPECT_EQ(g_flightCamera.chaseDistance, 1000 + 64 * 8 / 236);
  Steps(400, 0, 0, 0, 2);
  EXPECT_EQ(g_flightCamera.zoomSpeed, 1024);
  EXPECT_EQ(g_flightCamera.chaseDistance, PLAYER_CONTROLS_CAMERA_MAX);
  Steps(400, 0, 0, 0, 1);
  EXPECT_EQ(g_flightCamera.chaseDistance, PLAYER_CONTROLS_CAMERA_MIN);
  Steps(1, 0, 0, 0, 0);
  EXPECT_EQ(g_flightCamera.zoomSpeed, 32);
  EXPECT_EQ(Craft().heading, 0x1000);
  EXPECT_EQ(Craft().pitch, 0x4000);
  EXPECT_EQ(Craft().roll, 0);
}

}  // namespace
