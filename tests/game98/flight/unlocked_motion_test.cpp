// Unlocked timing: the dynamics give the same motion for N frames of one
// tick as for one frame of N ticks, with the player's controls running
// beside them.
#include <gtest/gtest.h>

#include <cstring>

#include "flight_world_fixture.h"
#include "game98/flight/dynamix.h"
#include "game98/flight/feinput.h"
#include "game98/flight/flight.h"
#include "game98/flight/flightobj.h"
#include "game98/flight/player_controls.h"
#include "ostrel/files/vfs.h"
#include "port/flight/flight_integration.h"
#include "port/flight/flight_timing.h"
#include "port/flight/player_timing.h"
#include "port/input/flight_controls.h"
#include "port/session/profile.h"
#include "port/storage/storage.h"
#include "support/temp_dir.h"

namespace {

// A 1998 flight at the unlocked update rate over placeholder
// installations, the port's view installed over the flight's tables.
class UnlockedMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    Clear();
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", roots_.path().c_str(), roots_.path().c_str(),
                          roots_.path().c_str(), nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
    // One file system stands in for all three installations, so it must outlive the binding.
    KsStorage_BindInstallations(vfs_, vfs_, vfs_);
    // Starts as an empty string so the assertions can print it even if a call wrote nothing.
    char message[1024] = "";
    ASSERT_EQ(KsProfile_PinMission(KS_EDITION_98, message, sizeof message), 1) << message;
    ASSERT_EQ(KsProfile_RestoreMissionTiming(1), 1);
    ASSERT_EQ(KsProfile_ActivateFlight(message, sizeof message), 1) << message;
    KsFlightTiming_BeginSession();
    vantis_test::InstallPortView(true);
    // The test below is about the unlocked rate, so stop here if the steps above did not select
    // it.
    ASSERT_EQ(KsFlightTiming_IsUnlocked(), 1);
  }
  void TearDown() override {
    vantis_test::InstallPortView(false);
    KsFlightTiming_EndSession();
    KsFlightIntegration_ClearAll();
    KsPlayerTiming_Reset();
    KsProfile_DeactivateFlight();
    KsProfile_ReleaseMission();
    // Drop the bindings before the file system they point to is destroyed. GoogleTest runs
    // TearDown even after a failed assertion in SetUp, so vfs_ may still be null.
    KsStorage_BindInstallations(nullptr, nullptr, nullptr);
    if (vfs_) OstrelVfs_Destroy(vfs_);
    Clear();
  }
  static void Clear() {
    // The flight state is global and would otherwise leak from one run or test into the next.
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    std::memset(&g_flightCamera, 0, sizeof g_flightCamera);
    g_scaledInputYaw = g_scaledInputPitch = 0;
    g_ksInputRoll = 0;
    g_flightKeyMods = 0;
    g_elapsedTicks = g_simStepScale = 0;
  }
  // An AI craft turning and accelerating in slot 3, the player's craft
  // under a steady stick in slot 0.
  static void Build() {
    // Both runs of a comparison must start from the same state. Clear() zeroes the tables, so it
    // has to come before the values are filled in.
    Clear();
    KsFlightIntegration_ClearAll();
    KsPlayerTiming_Reset();
    for (uint16_t slot : {0, 3}) {
      KsFlightObject& object = g_objectTable[slot];
      KsCraftState& craft = g_craftTable[slot];
      object.type = 1;
      object.pitch = 0x4000;
      // Each object points to the craft entry of its own slot.
      object.state = &craft;
      craft.ionSystemFlags = 0xff;
      craft.aiPitch = 0x4000;
      craft.rollRate = 0x4000;
      craft.pitchRate = 0x3000;
    }
    KsCraftState& ai = g_craftTable[3];
    ai.craftStatus = 5;
    ai.headingRate = 3000;
    ai.headingFactor1 = ai.headingFactor2 = 0xffff;
    ai.headingState = 1;
    // The heading starts at zero, so a target away from it gives the craft a turn to make.
    ai.headingTarget = 0x4000;
    g_craftTable[0].craftStatus = 7;
    // The slot number and the two pointers must all name the same craft.
    g_playerFlightState.slot = 0;
    g_playerFlightState.object = &g_objectTable[0];
    g_playerFlightState.craft = &g_craftTable[0];
    g_scaledInputYaw = 20000;
    g_scaledInputPitch = 8000;
  }
  static void Frame(uint16_t ticks) {
    g_elapsedTicks = ticks;
    // Integer division drops the fraction: 1 tick gives 236, 2 give 118, 8 give 29 and 24 give 9.
    // Zero ticks would divide by zero.
    g_simStepScale = static_cast<uint16_t>(236 / ticks);
    // The controls and then the dynamics run inside one advance, and the movement is reported
    // complete before the advance ends.
    KsFlightTiming_BeginAdvance(ticks);
    KsPlayerControls_Step();
    dynamix_planedynamics();
    KsFlightTiming_MovementCompleted();
    KsFlightTiming_EndAdvance();
  }

  vantis_test::TempDir roots_;
  OstrelVfs* vfs_ = nullptr;
};

// Both runs cover the same total of ticks: for n = 8, 40 frames of 8 and 320 frames of 1 each make
// 320. Only the AI craft in slot 3 is compared, and the match must be exact.
TEST_F(UnlockedMotion, ManyShortFramesMatchOneLongFrame) {
  for (uint16_t n : {2, 8, 24}) {
    Build();
    for (int i = 0; i < 40; ++i) Frame(n);
    // A copy, because the next Build() wipes the table.
    const KsFlightObject ai = g_objectTable[3];
    Build();
    for (int i = 0; i < 40 * n; ++i) Frame(1);
    SCOPED_TRACE(n);
    EXPECT_EQ(g_objectTable[3].speed, ai.speed);
    EXPECT_EQ(g_objectTable[3].heading, ai.heading);
    EXPECT_EQ(g_objectTable[3].roll, ai.roll);
    // Two craft that never moved would also match, so the long-frame run must show real speed and
    // a changed heading.
    EXPECT_GT(ai.speed, 0);
    EXPECT_NE(ai.heading, 0);
  }
}

}  // namespace
