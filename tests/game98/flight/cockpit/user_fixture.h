// A cleared flight for the player's commands, targeting, views and
// recording counters: empty tables, the player's craft placed on request,
// the real message band over the software flight display, the real pilot
// views (every one of them defined), a real music-system instance for the
// sound groups and the music, the real recording spool in a folder of its
// own, and a log of the flight's sound cues. Every global they touch is put
// back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/flight_drawing.h"
#include "game98/sound/flight_cues_log.h"
#include "port/world/flight_world.h"
#include "support/display_stand_in.h"
#include "support/flight_session_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/temp_dir.h"

struct OstrelVfs;

namespace vantis_test {

class UserFlight : public ::testing::Test {
 public:
  // What the logs saw, in order ("sound 29", "voice 46", "save preferences").
  static std::vector<std::string> calls;
  // The recording holds `count` input records past the one playback reads
  // next, as the recording's own counters tell it.
  static void RecordsLeft(uint32_t count) { g_ReplayFrameCount = g_ReplayPlaybackFrameIndex + count; }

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

  // A sound group's volume in the music system, and whether its music is
  // paused.
  static int32_t GroupVolume(uint32_t group);
  static bool MusicPaused();
  // The bytes of the recording's input spool (empty while there is none).
  std::string Spooled() const;
  // Makes the spool fail to be written: a folder takes its name.
  void BreakSpool() const;

  // The input buffer the recording counters walk.
  std::vector<uint8_t> buffer_;
  // What the commands draw (the message band, the panel).
  FlightDrawing drawing_;
  // The recording's folders ("user", "work") and the storage over them.
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  QuietFlightModeBound flight_mode_;
  vantis_test::QuietInputRegistered input_;  // the input bridge's neighbours, quiet
  vantis_test::QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
  // The flight's sounds among the calls, by effect ("sound 30").
  FlightCueLog cues_{[](const std::string& line) {
    calls.push_back(line.rfind("sound ", 0) == 0 ? line.substr(0, line.rfind(' ')) : line);
  }};
};

}  // namespace vantis_test
