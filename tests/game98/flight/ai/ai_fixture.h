// The craft AI over the built mission fixture: the mission is loaded and
// started by the flight's own code with the real plan start, the port's
// view installed, and the flight's sound cues recorded by the cue log.
// Frames run the AI, the weapons, the dynamics and the movement the way the
// flight frame does, with the clock work that lowers the AI's countdowns. The plan programs and the
// craft traits a test changes are put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game98/flight/ai/pai.h"
#include "game98/flight/ai/paiman.h"
#include "game98/flight/ai/paiorder.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/sound/flight_cues_log.h"

namespace vantis_test {

class AiTest : public FlightWorldTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One flight frame of `ticks`: the clock work on the AI's countdowns and
  // timers, then the AI, the weapons, the dynamics and the movement.
  void Frame(uint16_t ticks = 8);
  // Makes the craft in `slot` the one the AI routines work on.
  static KsCraftState& Select(uint16_t slot);
  // Puts an object at a point facing `heading`, level, at rest.
  static void Place(uint16_t slot, int32_t x, int32_t y, int32_t z, uint16_t heading = 0);
  // Lowers the AI's countdowns and timers as the clock work does.
  static void RunClock(uint16_t ticks);

  // What the flight's sound cues heard: "sound 37 -1", "voice 71".
  std::vector<std::string> ai_calls_;

 private:
  std::optional<FlightCueLog> cues_;
  uint8_t hangar_program_[5] = {}, hyperspace_program_[5] = {};
  const uint8_t* programs_[PAI_PLANS] = {};
  PaiCraftTraits traits_[SPECIES_CRAFT_DEFS] = {};
};

}  // namespace vantis_test
