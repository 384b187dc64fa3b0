// Recording fakes of what one flight frame reaches outside the port: the
// flight simulation's frame calls, the flight engines' screen and animation,
// the recording's input buffer and viewer, sound and music. Every call is
// noted by name in `calls`, in order; the answers of the queries are plain
// fields. One instance at a time; it installs itself and a fake flight world
// on construction and removes them on destruction.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "port/flight/flight_fixture.h"
#include "port/flight/flight_input.h"

namespace vantis_test {

struct FlightFrameFakes {
  FlightFrameFakes();
  ~FlightFrameFakes();
  FlightFrameFakes(const FlightFrameFakes&) = delete;
  FlightFrameFakes& operator=(const FlightFrameFakes&) = delete;

  // The calls noted since the last Take, then cleared.
  std::vector<std::string> Take();
  // Appends one input record to the buffer (after those already there).
  void AddRecord(const KsFlightInputValues& values);
  // The bytes of record `index` in the buffer.
  std::vector<uint8_t> Record(size_t index) const;

  FakeFlightWorld world;
  std::vector<std::string> calls;
  std::string fail_at;  // the call that fails the port

  // The simulation's state.
  int surface_active = 0, course = 0, debris_enabled = 0, sounds_loaded = 0, speech_queued = 0, hardware_3d = 0;
  int collision_suspensions = 0;  // times the collision pass suspends itself before it completes
  // The recording.
  int records_available = 1;
  std::string replay_error = "the recording is truncated";
  uint8_t event_consumed = 0, fast_forward = 0;
  int viewer_event_in_ui = 0;  // the viewer consumes an event while the input runs
  int32_t fast_forward_timer = 0;
  uint8_t buffer[KS_FLIGHT_INPUT_BUFFER_BYTES] = {};  // the input buffer, as large as the flight's
  uint8_t* buffer_start = buffer;
  uint8_t* pointer = buffer;
  size_t records_added = 0;
  uint8_t recording = 0, flight_available = 0, return_to_checkpoint = 0;
  uint32_t recorded_frames = 0, buffer_index = 0, replay_seed = 0;
  uint16_t game_seed = 0;
  int checkpoint_saves = 1, spool_writes = 1, spooling = 0, buffer_saves = 1;
  // The player's input.
  std::deque<uint16_t> live_keys;  // one action key per read_input (0 when empty)
  std::deque<uint16_t> raw_keys;   // one per raw_key while paused
  int flight_audio = 1, display_active = 1, player_out = 0, camera_detached = 0;
  int32_t target_found = -1;
  int16_t master_volume = 100;
  uint8_t camera_view = 7;
  int16_t hud_cockpit_view = 3;
};

}  // namespace vantis_test
