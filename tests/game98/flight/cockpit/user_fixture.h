// A cleared flight for the player's commands, targeting, views and
// recording counters: empty tables, the player's craft placed on request,
// the real message band over the software flight display, and recording
// fakes of the cockpit, sound and recording that these operations reach. Every global they touch is put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game98/sound/flight_cues_log.h"
#include "port/world/flight_world.h"

namespace vantis_test {

class UserFlight : public ::testing::Test {
 public:
  // What the fakes saw, in order ("view 18", "message 55", "spool", ...).
  static std::vector<std::string> calls;
  // What the fakes answer.
  static int spool_result;
  static int records_available;  // input records the recording still has
  static int32_t master_volume;

 protected:
  void SetUp() override;
  void TearDown() override;
  static void Clear();

  // A live craft at `slot` with every system working, shields and guns as
  // its definition row gives them.
  static KsCraftState& Craft(uint16_t slot, uint8_t definition, uint8_t type, uint8_t iff = 0, uint8_t genus = 0);
  static KsCraftState& Player(uint8_t definition, uint8_t type = 1);
  static void Targetable(uint16_t type);
  static void Place(uint16_t slot, int32_t x, int32_t y, int32_t z);
  // Calls that start with `prefix`.
  static std::vector<std::string> CallsOf(const std::string& prefix);
  // The texts on the message band without their colour bytes, the shown
  // one first, then the waiting ones.
  static std::vector<std::string> BandTexts();
  // The templates on the message band in the same order ("message 80");
  // the band is emptied for what follows.
  static std::vector<std::string> Said();

  // The input buffer the recording counters walk.
  std::vector<uint8_t> buffer_;
  // The flight's sounds among the calls, by effect ("sound 30").
  FlightCueLog cues_{[](const std::string& line) {
    calls.push_back(line.rfind("sound ", 0) == 0 ? line.substr(0, line.rfind(' ')) : line);
  }};
};

}  // namespace vantis_test
