// The preferences' side of a flight: what a mission takes from the
// preferences and the settings when it begins, and the gameplay switches
// changed during a flight, written into a recording as an options group.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/settings_fixture.h"
#include "port/flight/flight_fixture.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_input.h"
#include "port/flight/flight_preferences.h"
#include "support/config_fixture.h"
#include "support/flight_session_stand_in.h"

using namespace vantis_test;

namespace {

// The hooks and services are lambdas without captures, so they cannot reach the fixture and log to
// this file-wide list instead. Tests compare the whole list, which checks the order of the calls
// as well as their presence.
std::vector<std::string> g_calls;

// The hooks and services hold addresses of this fixture's members, so the code under test reads
// and writes them directly: a test sets a member, calls in, then looks at the same member.
class FlightPreferences : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KsConfig_Load(folders_.vfs(), message_, sizeof message_)) << message_;
    // BeginMission's test writes to this global through a reference; TearDown puts the copy back
    // so that later tests see the original values.
    saved_ = g_savedShellPreferences;
    g_calls.clear();
    KsPreferencesHooks hooks = {};
    hooks.craft_collisions = &collisions_;
    hooks.invulnerable = &invulnerable_;
    hooks.unlimited_weapons = &unlimited_;
    hooks.set_flight_resolution = [](uint16_t mode) { g_calls.push_back("mode " + std::to_string(mode)); };
    hooks.apply_flight = [] { g_calls.push_back("apply"); };
    hooks.recording_capacity = &capacity_;
    hooks.spool_enabled = &spool_;
    KsPreferences_SetHooks(&hooks);
    // The filler shows which bytes were written: a byte still at 0xee was left alone.
    buffer_.assign(KS_FLIGHT_INPUT_BUFFER_BYTES, 0xee);
    pointer_ = start_ = buffer_.data();
    KsFlightInputServices input = {};
    input.recording = &recording_;
    input.recorded_frames = &frames_;
    input.buffer_index = &index_;
    // Passing the address of pointer_ lets the recording code move it forward, so its distance
    // from buffer_.data() tells how much was written.
    input.replay_input_pointer = &pointer_;
    input.replay_buffer_start = &start_;
    input.next_replay_store = [] { g_calls.push_back("store"); };
    input.message = [](int number) { g_calls.push_back("message " + std::to_string(number)); };
    input.spool_input = [] {
      g_calls.push_back("spool");
      return 1;
    };
    KsFlightInput_SetServices(&input);
    KsFlightFrameServices frame = QuietFlightFrame();
    frame.replay_event_consumed = &consumed_;
    KsFlightFrame_SetServices(&frame);
  }
  // Everything registered in SetUp is withdrawn here, because the hooks and services point into
  // members that end with the fixture.
  void TearDown() override {
    KsPreferences_SetHooks(nullptr);
    KsFlightInput_SetServices(nullptr);
    KsFlightFrame_SetServices(nullptr);
    g_savedShellPreferences = saved_;
    KsConfig_Shutdown();
  }
  // A failed ASSERT in here returns from this helper only; the calling test is marked as failed
  // but carries on.
  void SetUser(const std::string& text) {
    ConfigDoc user = ParseYaml(text);
    ASSERT_TRUE(KsConfig_UpdateUser(user.get(), 0, message_, sizeof message_)) << message_;
  }
  // The three gameplay switches equal to the settings.
  void Settle() {
    const KsSettings* s = KsConfig_Settings();
    collisions_ = s->starfighter_collision_damage ? 1 : 0;
    invulnerable_ = s->player_invulnerable ? 1 : 0;
    unlimited_ = s->unlimited_ammunition ? 1 : 0;
  }
  // Records are 13 bytes long, so Record(1) copies bytes 13 to 25. It copies whatever the buffer
  // holds, written or not.
  std::vector<uint8_t> Record(int n) const {
    return std::vector<uint8_t>(buffer_.begin() + n * 13, buffer_.begin() + (n + 1) * 13);
  }

  ConfigFolders folders_;
  char message_[1024] = "";
  ShellPreferences saved_ = {};
  FakeFlightWorld world_;
  uint8_t collisions_ = 0, invulnerable_ = 0, unlimited_ = 0, spool_ = 0, recording_ = 0, consumed_ = 0;
  uint32_t capacity_ = 100000, frames_ = 0, index_ = 0;
  std::vector<uint8_t> buffer_;
  uint8_t* pointer_ = nullptr;
  uint8_t* start_ = nullptr;
};

}  // namespace

TEST_F(FlightPreferences, AMissionTakesThePreferencesAndTheGameplaySettings) {
  SetUser("version: 1\ngame:\n  player_invulnerable: true\n  unlimited_ammunition: true\n");
  ShellPreferences& p = g_savedShellPreferences;
  p.resolution_index = 3;
  p.starship_detail = 5;
  p.grimhold_detail = 9;
  p.high_detail_starfield = 0;
  p.field_15 = 0;
  p.brightness = 6;
  p.joystick_actions[4] = 77;
  KsPreferences_BeginMission();
  EXPECT_EQ(invulnerable_, 1);
  EXPECT_EQ(unlimited_, 1);
  // The user text does not set this switch, so the expectation is read from the loaded settings
  // instead of being a fixed value.
  EXPECT_EQ(collisions_, KsConfig_Settings()->starfighter_collision_damage ? 1 : 0);
  EXPECT_EQ(g_flightStarshipDetail, 5);
  EXPECT_EQ(g_flightGrimholdDetail, 9);
  EXPECT_EQ(g_flightHighDetailStarfield, 0);
  EXPECT_EQ(g_flightMarkingsPreference, 0);
  EXPECT_EQ(g_flightBrightnessSetting, 6);
  EXPECT_EQ(g_flightJoystickActions[4], 77);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"mode 511", "apply"}));
  // The renderer chosen now is in force until the next mission.
  EXPECT_EQ(KsPreferences_RendererPending(3), 0);
  EXPECT_EQ(KsPreferences_RendererPending(1), 1);
  // The preference now differs from the one the mission began with, yet restoring must ask for
  // mode 511 again: the choice made at the start counts, not the current one.
  p.resolution_index = 1;
  g_calls.clear();
  KsPreferences_RestoreFlightResolution();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"mode 511"}));
}

TEST_F(FlightPreferences, ChangedGameplaySwitchesReachTheFlightOnlyWhenItRuns) {
  // Without this the switches might already differ from the settings, and the first call would
  // have a change to apply.
  Settle();
  EXPECT_EQ(KsFlightPreferences_ApplyGameplay(), 0);
  EXPECT_TRUE(g_calls.empty());
  SetUser("version: 1\ngame:\n  player_invulnerable: true\n");
  // Not while a recording is viewed, in hyperspace or once the player is out.
  world_.replay_view_mode = 1;
  EXPECT_EQ(KsFlightPreferences_ApplyGameplay(), 0);
  world_.replay_view_mode = 0;
  world_.hyperspace = 1;
  EXPECT_EQ(KsFlightPreferences_ApplyGameplay(), 0);
  world_.hyperspace = 0;
  world_.player.ejected = 1;
  EXPECT_EQ(KsFlightPreferences_ApplyGameplay(), 0);
  world_.player.ejected = 0;
  // The three refused calls left the switch alone and did not use up the change, so the next call
  // can still apply it.
  EXPECT_EQ(invulnerable_, 0);
  EXPECT_EQ(KsFlightPreferences_ApplyGameplay(), 1);
  EXPECT_EQ(invulnerable_, 1);
  EXPECT_EQ(consumed_, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"apply"}));
  EXPECT_EQ(buffer_[0], 0xee) << "not recording: nothing written";
  // The switches match the settings again, so a repeated call finds nothing to do.
  EXPECT_EQ(KsFlightPreferences_ApplyGameplay(), 0);
}

// While recording: the marker record with the frame's ticks, then the two
// option records, each counted.
TEST_F(FlightPreferences, ARecordingGetsTheMarkerAndTheTwoOptionRecords) {
  Settle();
  SetUser("version: 1\ngame:\n  player_invulnerable: true\n");
  recording_ = 1;
  world_.elapsed_ticks = 9;
  // The values differ from one another so that an option landing in the wrong byte is noticed.
  g_flightStarshipDetail = 4;
  g_flightMusicVolume = 11;
  g_flightVoiceEnabled = 1;
  g_flightDigitalSoundEnabled = 0;
  EXPECT_EQ(KsFlightPreferences_ApplyGameplay(), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"apply", "store", "store", "store"}));
  // Three records of 13 bytes each, the marker and the two option records.
  EXPECT_EQ(pointer_, buffer_.data() + 39);
  // Byte 7 is the 9 from elapsed_ticks.
  EXPECT_EQ(Record(0), (std::vector<uint8_t>{27, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0}));
  std::vector<uint8_t> first = Record(1), second = Record(2);
  EXPECT_EQ(first[1], 1) << "invulnerable";
  EXPECT_EQ(first[4], 4);
  EXPECT_EQ(second[3], 11);
  EXPECT_EQ(second[6], 2) << "voice x 2 + digital sound";
  EXPECT_EQ(first[12], 0);
}

TEST_F(FlightPreferences, ARecordingWithoutRoomForTheGroupStops) {
  struct Case {
    uint32_t frames, capacity, index;
    uint8_t spool;
    std::vector<std::string> calls;
    uint8_t recording;
  };
  // The group needs three records. In the first case 10 of 12 frames are used, which leaves two.
  // In the second the film has plenty of capacity, but the buffer is near its end and cannot be
  // spooled.
  const Case cases[] = {
      {10, 12, 10, 0, {"apply", "message 59"}, 0},      // the film is used up
      {1021, 100000, 1021, 0, {"apply", "message 59"}, 0},  // the buffer is full, no spool
      {1022, 100000, 1022, 1, {"apply", "spool", "store", "store", "store"}, 1},  // spooled first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Settle();
    g_calls.clear();
    // Each pass flips the switch away from the value Settle just copied; setting the same value
    // twice would leave nothing to apply, and the call would return 0.
    SetUser(invulnerable_ ? "version: 1\ngame:\n  player_invulnerable: false\n"
                          : "version: 1\ngame:\n  player_invulnerable: true\n");
    recording_ = 1;
    frames_ = c.frames;
    capacity_ = c.capacity;
    index_ = c.index;
    spool_ = c.spool;
    // Starting far from the front makes the rewind visible: without it the pointer would end
    // beyond record 1000 instead of at byte 39.
    pointer_ = buffer_.data() + 13 * 1000;
    EXPECT_EQ(KsFlightPreferences_ApplyGameplay(), 1);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(recording_, c.recording);
    if (c.recording) {
      EXPECT_EQ(index_, 0u);
      EXPECT_EQ(pointer_, buffer_.data() + 39) << "the group starts the rewound buffer";
    }
  }
}
