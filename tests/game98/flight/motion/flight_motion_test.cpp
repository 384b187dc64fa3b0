// A whole flight of the simulation's motion: the player's controls, the
// weapons, the dynamics and the movement of the built mission, frame after
// frame, from a fixed input script.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game98/flight/combat/laser.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/flight/motion/dynamix.h"
#include "game98/flight/motion/move.h"
#include "game98/flight/motion/player_controls.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/input/flight_controls.h"
#include "port/world/player_timing.h"

using namespace vantis_test;

namespace {

uint64_t Hash(uint64_t hash, const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

class FlightMotion : public FlightWorldTest {
 protected:
  void TearDown() override {
    KsPlayerTiming_Reset();
    g_scaledInputYaw = g_scaledInputPitch = 0;
    g_ksInputRoll = 0;
    g_flightKeyMods = 0;
    FlightWorldTest::TearDown();
  }

  // Loads and starts the mission afresh and flies 600 frames of 8 ticks;
  // the hash of the object table, the craft states, the guidance entries
  // and the player's record after each frame.
  std::vector<uint64_t> Fly() {
    std::vector<uint64_t> hashes;
    Seed(0x1234, 1);
    EXPECT_EQ(LoadAndStart(SmallMission()), 1);
    // The mission start leaves the cockpit eye of the last flight in the
    // player's record; the first movement pass would carry it over.
    g_playerFlightState.eyeNow = g_playerFlightState.eyeBefore = {};
    InstallPortView(true);
    KsPlayerTiming_Reset();
    g_elapsedTicks = 8;
    g_simStepScale = 29;
    KsCraftState* craft = g_playerFlightState.craft;
    EXPECT_NE(craft, nullptr);
    if (!craft) return hashes;
    craft->fireMode[0] = 3;
    for (int frame = 0; frame < 600; ++frame) {
      g_scaledInputYaw = static_cast<int16_t>((frame / 60 % 3 - 1) * 20000);
      g_scaledInputPitch = static_cast<int16_t>((frame / 90 % 3 - 1) * 12000);
      g_ksInputRoll = static_cast<int16_t>(frame % 200 < 40 ? 9000 : 0);
      g_flightKeyMods = static_cast<uint16_t>(frame % 250 < 30 ? PLAYER_CONTROLS_ROLL_MODIFIER : 0);
      if (frame % 30 == 0) g_flightGlobalCountdownTimers[LASER_TIMER_ENERGY] = 0;  // a second passed
      KsPlayerControls_Step();
      if (frame % 20 == 0) laser_fireplayerweapon();
      laser_weaponsfire();
      dynamix_planedynamics();
      move_moveobjects();
      uint64_t hash = 14695981039346656037ull;
      hash = Hash(hash, g_objectTable, sizeof g_objectTable);
      hash = Hash(hash, g_craftTable, sizeof g_craftTable);
      hash = Hash(hash, g_warheadGuidanceTable, sizeof g_warheadGuidanceTable);
      hash = Hash(hash, &g_playerFlightState, sizeof g_playerFlightState);
      hashes.push_back(hash);
    }
    return hashes;
  }
};

TEST_F(FlightMotion, ScriptedFlightReplaysFrameByFrame) {
  std::vector<uint64_t> first = Fly();
  ASSERT_EQ(first.size(), 600u);
  const KsFlightObject player = *g_playerFlightState.object;
  std::vector<uint64_t> second = Fly();
  ASSERT_EQ(second.size(), 600u);
  for (size_t frame = 0; frame < first.size(); ++frame)
    ASSERT_EQ(first[frame], second[frame]) << "the flights part at frame " << frame;
  // The script did fly: the tables changed from frame to frame and the
  // player's craft turned, moved and fired.
  EXPECT_NE(first[0], first[599]);
  EXPECT_NE(first[298], first[299]);
  EXPECT_NE(player.heading, 0);
  EXPECT_NE(player.x | player.y | player.z, 0);
  EXPECT_GT(g_playerFlightState.laserShots, 0);
}

}  // namespace
