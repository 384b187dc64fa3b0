// The flight's motion under an active 1998 flight: unlocked timing, whose
// dynamics give the same motion for N frames of one tick as for one frame
// of N ticks (with the player's controls running beside them), and the
// mission's laser convergence.
#include <gtest/gtest.h>

#include <cstring>

#include "game98/flight/combat/laser.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/motion/dynamix.h"
#include "game98/flight/motion/player_controls.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "ostrel/files/vfs.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/input/flight_controls.h"
#include "port/storage/storage.h"
#include "port/world/flight_integration.h"
#include "port/world/flight_timing.h"
#include "port/world/player_timing.h"
#include "support/flight_types_stand_in.h"
#include "support/temp_dir.h"

namespace {

// A 1998 flight at the unlocked update rate over placeholder
// installations, the port's view installed over the flight's tables.
class ActiveFlightMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    Clear();
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", roots_.path().c_str(), roots_.path().c_str(),
                          roots_.path().c_str(), nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
    KsStorage_BindInstallations(vfs_, vfs_, vfs_);
    char message[1024] = "";
    ASSERT_EQ(KsProfile_PinMission(KS_EDITION_98, message, sizeof message), 1) << message;
    ASSERT_EQ(KsProfile_RestoreMissionTiming(1), 1);
    ASSERT_EQ(KsProfile_ActivateFlight(message, sizeof message), 1) << message;
    static const KsFlightTypesSim kTypes = spec_typetables();
    vantis_test::BindFlightTypesWithoutDos(&kTypes);
    KsFlightTypes_Init();
    ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
    KsFlightTiming_BeginSession();
    vantis_test::InstallPortView(true);
    ASSERT_EQ(KsFlightTiming_IsUnlocked(), 1);
  }
  void TearDown() override {
    vantis_test::InstallPortView(false);
    KsFlightTiming_EndSession();
    KsFlightTypes_Bind(nullptr, nullptr);
    KsFlightIntegration_ClearAll();
    KsPlayerTiming_Reset();
    KsProfile_DeactivateFlight();
    KsProfile_ReleaseMission();
    KsStorage_BindInstallations(nullptr, nullptr, nullptr);
    if (vfs_) OstrelVfs_Destroy(vfs_);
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
    g_elapsedTicks = g_simStepScale = 0;
  }
  // An AI craft turning and accelerating in slot 3, the player's craft
  // under a steady stick in slot 0.
  static void Build() {
    Clear();
    KsFlightIntegration_ClearAll();
    KsPlayerTiming_Reset();
    for (uint16_t slot : {0, 3}) {
      KsFlightObject& object = g_objectTable[slot];
      KsCraftState& craft = g_craftTable[slot];
      object.type = 1;
      object.pitch = 0x4000;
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
    ai.headingTarget = 0x4000;
    g_craftTable[0].craftStatus = 7;
    g_playerFlightState.slot = 0;
    g_playerFlightState.object = &g_objectTable[0];
    g_playerFlightState.craft = &g_craftTable[0];
    g_scaledInputYaw = 20000;
    g_scaledInputPitch = 8000;
  }
  static void Frame(uint16_t ticks) {
    g_elapsedTicks = ticks;
    g_simStepScale = static_cast<uint16_t>(236 / ticks);
    KsFlightTiming_BeginAdvance(ticks);
    KsPlayerControls_Step();
    dynamix_planedynamics();
    KsFlightTiming_MovementCompleted();
    KsFlightTiming_EndAdvance();
  }

  vantis_test::TempDir roots_;
  OstrelVfs* vfs_ = nullptr;
  // The flight's sounds.
  vantis_test::FlightCueLog cues_;
};

TEST_F(ActiveFlightMotion, UnlockedDynamicsAgreeInShortAndLongFrames) {
  for (uint16_t n : {2, 8, 24}) {
    Build();
    for (int i = 0; i < 40; ++i) Frame(n);
    const KsFlightObject ai = g_objectTable[3];
    Build();
    for (int i = 0; i < 40 * n; ++i) Frame(1);
    SCOPED_TRACE(n);
    EXPECT_EQ(g_objectTable[3].speed, ai.speed);
    EXPECT_EQ(g_objectTable[3].heading, ai.heading);
    EXPECT_EQ(g_objectTable[3].roll, ai.roll);
    EXPECT_GT(ai.speed, 0);
    EXPECT_NE(ai.heading, 0);
  }
}

// The player's controls under the same stick: the slewed rates, the turn
// they give and the attitude they compose come out the same for N frames of
// one tick as for one frame of N ticks.
TEST_F(ActiveFlightMotion, ThePlayersControlsAgreeInShortAndLongFrames) {
  struct Stick {
    int16_t yaw, pitch, roll;
  };
  for (const Stick stick : {Stick{20000, 8000, 0}, Stick{-32767, 0, 0}, Stick{0, -12000, 0}, Stick{9000, 3000, 20000}}) {
    for (uint16_t n : {2, 8, 13, 24}) {
      SCOPED_TRACE(testing::Message() << stick.yaw << "/" << stick.pitch << "/" << stick.roll << " over " << n);
      KsFlightObject player[2];
      uint16_t rates[2][3];
      for (int whole = 0; whole < 2; ++whole) {
        Build();
        for (int i = 0; i < (whole ? 10 : 10 * n); ++i) {
          g_scaledInputYaw = stick.yaw, g_scaledInputPitch = stick.pitch, g_ksInputRoll = stick.roll;
          Frame(whole ? n : 1);
        }
        player[whole] = g_objectTable[0];
        std::memcpy(rates[whole], g_playerFlightState.slewWords, sizeof rates[whole]);
      }
      EXPECT_EQ(player[0].heading, player[1].heading);
      EXPECT_EQ(player[0].pitch, player[1].pitch);
      EXPECT_EQ(player[0].roll, player[1].roll);
      EXPECT_EQ(std::memcmp(rates[0], rates[1], sizeof rates[0]), 0);
      EXPECT_TRUE(player[1].heading != 0 || player[1].pitch != 0x4000 || player[1].roll != 0) << "the craft turned";
    }
  }
}

// Camera control: the zoom gathers speed while it zooms, the view turns.
TEST_F(ActiveFlightMotion, TheManualCameraAgreesInShortAndLongFrames) {
  for (uint16_t n : {3, 8, 24}) {
    SCOPED_TRACE(n);
    int16_t results[2][4];
    for (int whole = 0; whole < 2; ++whole) {
      Build();
      g_flightCamera.manual = 1;
      g_flightCamera.zoomSpeed = 32;
      g_flightCamera.chaseDistance = 1280;
      for (int i = 0; i < (whole ? 6 : 6 * n); ++i) {
        g_scaledInputYaw = 700, g_scaledInputPitch = -300, g_flightKeyMods = 2;
        Frame(whole ? n : 1);
      }
      const int16_t got[4] = {g_flightCamera.zoomSpeed, g_flightCamera.chaseDistance, g_flightCamera.headingOffset,
                              g_flightCamera.pitchOffset};
      std::memcpy(results[whole], got, sizeof got);
    }
    EXPECT_EQ(std::memcmp(results[0], results[1], sizeof results[0]), 0)
        << results[0][0] << " " << results[0][1] << " / " << results[1][0] << " " << results[1][1];
    EXPECT_GT(results[1][1], 1280);
  }
}

// With the mission's convergence on, the player's bolt from an offset gun
// turns toward the point ahead at the target's distance; off, or without a
// valid target, it flies along the shooter's axis.
TEST_F(ActiveFlightMotion, PlayersBoltsConverge) {
  const KsCraftTypeDef saved = g_craftTypeDefs[0];
  g_craftTypeDefs[0].hardpoint[0].x = 1000;
  struct Case {
    int convergence;
    uint16_t target;
    bool bent;
  } cases[] = {{1, 5, true}, {0, 5, false}, {1, KS_FLIGHT_WORLD_NO_OBJECT, false}, {1, 0, false}};
  for (const Case& c : cases) {
    Build();
    ASSERT_EQ(KsProfile_RestoreMissionLaserConvergence(c.convergence), 1);
    KsCraftState& craft = g_craftTable[0];
    craft.hardpoint[0] = {0, 127, 0};
    craft.fireMode[0] = 1;
    craft.nextGun[0] = 0;
    g_objectTable[0].orientStale = 1;
    g_objectTable[0].moveStale = 1;
    g_objectTable[5].type = 1;
    g_objectTable[5].y = 20000;
    g_playerFlightState.target = c.target;
    laser_firelasersystem(0, 0);
    const KsFlightObject& bolt = g_objectTable[28];
    ASSERT_NE(bolt.type, 0);
    SCOPED_TRACE(c.convergence);
    SCOPED_TRACE(c.target);
    EXPECT_NEAR(bolt.prevX, 1000, 1) << "the gun sits to the side, turned by Q15 rows";
    if (c.bent) {
      EXPECT_LT(bolt.moveX, 0) << "toward the aim point, back across the axis";
      EXPECT_GT(bolt.heading, 0x8000u) << "a small turn to the left";
      EXPECT_EQ(bolt.moveStale, 1);
      EXPECT_LT(bolt.x, 999);
    } else {
      EXPECT_EQ(bolt.heading, 0);
      EXPECT_EQ(bolt.moveStale, 0);
      EXPECT_NEAR(bolt.x, 1000, 1);
    }
    g_objectTable[28].type = 0;
  }
  KsProfile_RestoreMissionLaserConvergence(0);
  g_craftTypeDefs[0] = saved;
}

}  // namespace
