// A flight for the timing tests without an engine: a flight profile made
// active for one edition and update rate (over placeholder installations),
// and a fake flight world of plain values installed as the port's view of
// the engine's state. The engine routines the port calls are recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/files/vfs.h"
#include "port/config/settings_fixture.h"
#include "port/world/flight_world.h"
#include "support/active_flight.h"
#include "support/display_stand_in.h"
#include "support/flight_session_stand_in.h"
#include "support/flight_types_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/temp_dir.h"

namespace vantis_test {

// What activating a flight needs: the shipped settings loaded with a flight
// request of the user's, storage bound to them and to placeholder
// installations, and the edition profiles set up. Undone on destruction.
class FlightSettings {
 public:
  FlightSettings();
  ~FlightSettings();
  FlightSettings(const FlightSettings&) = delete;
  FlightSettings& operator=(const FlightSettings&) = delete;
  bool ok() const { return ok_; }
  OstrelVfs* installation() const { return installation_; }
  // The 1998 installation is always there; the DOS ones when asked for.
  void Install(bool dos);
  // The user asks for the next flight's edition ("ks93", "ks94", "ks98") and
  // rate, and the soundtrack ("windows" is the recorded one, any other
  // plays through the music system).
  void Request(const std::string& version, const std::string& rate = "unlocked",
               const std::string& arrangement = "windows");
  // The session's music opened on the requested soundtrack, as the sound
  // system opens it.
  void OpenMusic();

 private:
  QuietFlightTypesBound flight_types_;  // the profiles save the object types' tables at start
  std::unique_ptr<ConfigFolders> folders_;
  TempDir roots_;
  OstrelVfs* installation_ = nullptr;
  bool ok_ = false;
};

// A test with a flight session of its own: Begin activates the profile of
// an edition at an update rate and starts the flight timing; the end of the
// test ends both.
class FlightSessionTest : public ::testing::Test {
 protected:
  QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void TearDown() override;
  void Begin(int32_t edition, int rate);
  // A DOS flight's picture switches the presentation's base source, which
  // puts the pointer back through the input bridge.
  QuietInputRegistered input_;
  QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
  QuietFlightModeBound flight_mode_;
  std::unique_ptr<ActiveFlight> flight_;
};

struct FakeFlightWorld {
  FakeFlightWorld();
  ~FakeFlightWorld();
  FakeFlightWorld(const FakeFlightWorld&) = delete;
  FakeFlightWorld& operator=(const FakeFlightWorld&) = delete;
  // Sets the game clock to a frame of `ticks` (step scale 236 / ticks).
  void Frame(uint16_t ticks);
  // Puts an object in `slot` (type 1) at a position; craft slots get their
  // craft state, projectile slots their guidance entry.
  KsFlightObject& Place(uint16_t slot, int32_t x = 0, int32_t y = 0, int32_t z = 0);
  KsWarheadGuidance& Guidance(uint16_t slot) { return guidance[slot - KS_FLIGHT_WORLD_FIRST_PROJECTILE]; }

  uint16_t elapsed_ticks = 0, sim_step_scale = 0, replay_view_mode = 0, flight_key_mods = 0;
  uint16_t divide_fraction = 0, trig_yaw = 0, trig_pitch = 0;
  uint32_t trig_distance = 0;
  int32_t move_delta[3] = {};
  int32_t camera_forward[3] = {};
  int16_t scaled_input_yaw = 0, scaled_input_pitch = 0;
  uint8_t hyperspace = 0;
  uint8_t mission_result = 0, mission_end = 0;
  uint16_t current_action_key = 0, action_key = 0;
  KsFlightObject objects[KS_FLIGHT_WORLD_OBJECTS] = {};
  KsCraftState craft[KS_FLIGHT_WORLD_CRAFT] = {};
  KsWarheadGuidance guidance[KS_FLIGHT_WORLD_GUIDANCE] = {};
  KsPlayerFlightState player = {};
  KsFlightCameraState camera = {};
  // The calls made to the engine routines, as text.
  std::vector<std::string> calls;
};

}  // namespace vantis_test
