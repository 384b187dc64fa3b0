#include "game98/flight/picture/ks.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game98/flight/cockpit/band_fixture.h"
#include "game98/flight/cockpit/flight_panel.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/course/course_models.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/station/grimhold.h"
#include "game98/opt/opt_fixture.h"
#include "game98/maths/transfm2.h"
#include "game98/render/flight_light.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/rtsvga2.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "ostrel/audio/audio_mixer.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/legacy/winmm.h"
#include "port/music/midi_backend.h"
#include "port/music/music_policy.h"
#include "port/present/capture_source.h"
#include "port/present/display.h"
#include "port/present/render_capture.h"
#include "port/present/render_objects.h"
#include "port/present/render_snapshot.h"
#include "port/session/startup.h"
#include "port/storage/storage.h"
#include "port/world/flight_world.h"
#include "port/world/time.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/flight_music_chooser.h"
#include "sonary/sound/quiet_flight_music.h"
#include "settings_fixture.h"
#include "support/audio_files.h"
#include "support/audio_fixture.h"
#include "support/flight_types_stand_in.h"
#include "support/temp_dir.h"
#include "support/varnel_host_fake.h"
#include "varnel/host.h"
#include "varnel/xtimer.h"
#include "support/flight_session_stand_in.h"
#include "support/raster_scene.h"
#include "support/software_display.h"
#include "support/craft_scene.h"
#include "support/ostrel_fixture.h"
#include "port/legacy/ddraw_fixture.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/std3d_execute.h"
#include "support/station_scene.h"

namespace {

std::vector<std::string> g_calls;

void Record(const std::string& call) { g_calls.push_back(call); }

// The host clock, which answers the game's millisecond clock, at `ms`.
void SetNow(uint32_t ms) {
  KsTime_Reset();
  KsTime_AdvanceHostClock((int64_t)ms * 1000);
}

// A cleared flight seen through the port's world (so the reference period's
// ticks are the frame's), the real message band, cockpit views and
// recording, and the host clock set by hand.
class FlightClock : public ::testing::Test {
 protected:
  void SetUp() override {
    KsFlightWorld world = {};
    world.elapsed_ticks = &g_elapsedTicks;
    KsFlightWorld_Install(&world);
    cockpit_ = std::make_unique<vantis_test::CockpitBand>();
    ASSERT_TRUE(cockpit_->ok());
    saved_highlight_ = g_targetHighlightObjectAndBlinkBits;
    saved_blink_ = g_targetHighlightBlinkTicks;
    Clear();
  }
  void TearDown() override {
    Clear();
    g_targetHighlightObjectAndBlinkBits = saved_highlight_;
    g_targetHighlightBlinkTicks = saved_blink_;
    cockpit_.reset();
    KsFlightWorld_Install(nullptr);
  }
  void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    std::memset(g_missionFlightGroups, 0, sizeof g_missionFlightGroups);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    std::memset(&g_flightCamera, 0, sizeof g_flightCamera);
    std::memset(&g_missionRuntimeState, 0, sizeof g_missionRuntimeState);
    std::memset(g_flightGlobalCountdownTimers, 0, sizeof g_flightGlobalCountdownTimers);
    g_missionElapsedClock = {};
    g_missionCountdownClock = {};
    for (uint8_t i = 0; i < KS_SUBSYSTEMS; ++i) g_playerSubsystemRepairPriority[i] = i;
    *Ks_CdMusic() = {};
    g_playerFlightState.target = KS_FLIGHT_WORLD_NO_OBJECT;
    g_targetHighlightObjectAndBlinkBits = 0xffff;
    g_targetHighlightBlinkTicks = 0;
    g_hyperspaceflag = 0;
    g_hyperspaceAbortAndCollisionsAllowed = 0;
    g_playerHyperspaceElapsedTicks = 0;
    g_curCraft = nullptr;
    g_elapsedTicks = 0;
    g_musicEventDispatchGate = 0;
    SetNow(0);
    g_calls.clear();
    for (uint16_t& health : g_playerFlightState.subsystemHealth) health = 100;
    vantis_test::CockpitBand::Clear();
  }
  uint16_t saved_highlight_ = 0;
  int16_t saved_blink_ = 0;
  std::unique_ptr<vantis_test::CockpitBand> cockpit_;
  // The player's craft in slot 0 of flight group 0.
  static KsCraftState& Player() {
    g_objectTable[0].type = 1;
    g_objectTable[0].state = &g_craftTable[0];
    g_playerFlightState.slot = 0;
    g_playerFlightState.flightGroup = 0;
    return g_craftTable[0];
  }
  // Runs whole seconds of 236-tick frames over an empty band; what each
  // second that made any sounds or messages played and put on the band, as
  // "second: call" (the band's text last).
  static std::vector<std::string> RunSeconds(int seconds) {
    std::vector<std::string> timeline;
    for (int s = 1; s <= seconds; ++s) {
      g_calls.clear();
      msg_clearmessagequeue();
      g_elapsedTicks = KS_FLIGHT_TICKS_PER_SECOND;
      Ks_updatetime();
      for (const std::string& call : g_calls) timeline.push_back(std::to_string(s) + ": " + call);
      if (!vantis_test::BandText().empty()) timeline.push_back(std::to_string(s) + ": band " + vantis_test::BandText());
    }
    g_calls.clear();
    return timeline;
  }
  // The flight's sounds, in order with the other calls.
  vantis_test::FlightCueLog cues_{Record};
  vantis_test::QuietFlightModeBound flight_mode_;
};

// Every timer and AI countdown stops at 0; the craft pointer is left on the
// last craft.
TEST_F(FlightClock, CountdownsStopAtZero) {
  for (uint16_t& t : g_flightGlobalCountdownTimers) t = 5;
  g_flightGlobalCountdownTimers[7] = 1180;
  for (uint32_t slot : {3u, 9u}) {
    g_objectTable[slot].type = 2;
    g_objectTable[slot].state = &g_craftTable[slot];
    g_craftTable[slot].aiCountdown = 5;
    g_craftTable[slot].aiManeuverTimer = 100;
    g_craftTable[slot].aiManeuverTimer2 = 0;
  }
  g_elapsedTicks = 8;
  g_missionElapsedClock.tickAccumulator = 100;
  Ks_updatetime();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(g_flightGlobalCountdownTimers[i], i == 7 ? 1172 : 0) << i;
  EXPECT_EQ(g_craftTable[3].aiCountdown, 0);
  EXPECT_EQ(g_craftTable[9].aiManeuverTimer, 92);
  EXPECT_EQ(g_craftTable[9].aiManeuverTimer2, 0);
  EXPECT_EQ(g_curCraft, &g_craftTable[9]);
  EXPECT_EQ(g_missionElapsedClock.tickAccumulator, 92);
  EXPECT_EQ(g_missionElapsedClock.seconds, 0);
}

// The elapsed clock: one second when the accumulator runs out, rolling over
// at a day.
TEST_F(FlightClock, ElapsedClockRollsOver) {
  g_missionElapsedClock.hours = 23;
  g_missionElapsedClock.minutes = 59;
  g_missionElapsedClock.seconds = 59;
  g_missionElapsedClock.tickAccumulator = 8;
  g_missionCountdownClock.minutes = 10;
  g_elapsedTicks = 10;
  Ks_updatetime();
  EXPECT_EQ(g_missionElapsedClock.hours, 0);
  EXPECT_EQ(g_missionElapsedClock.minutes, 0);
  EXPECT_EQ(g_missionElapsedClock.seconds, 0);
  EXPECT_EQ(g_missionElapsedClock.tickAccumulator, 234);
  EXPECT_EQ(g_missionCountdownClock.minutes, 9);
  EXPECT_EQ(g_missionCountdownClock.seconds, 59);
}

// A 3:00 limit of historic combat: message 70 with 1:59 left, 71 with 0:59,
// a beep each of the last 15 seconds, and the jump out when the time passes
// 0:00 in a group that leaves by hyperspace.
TEST_F(FlightClock, HistoricCombatTimeline) {
  Player();
  g_missionRuntimeState.flightKind = 1;
  g_missionFlightGroups[0].departure = 1;
  g_missionCountdownClock.minutes = 3;
  g_flightCamera.externalView = 1;
  g_flightCamera.target = 7;
  // The pilot looks out of a side view of a cockpit that has a front one.
  g_hudCockpitResourceDescriptors[0].kind = 1;
  g_hudCockpitResourceDescriptors[3].kind = 1;
  g_flightCamera.panelView = 3;
  std::vector<std::string> expected = {"61: sound 38 -1", "61: band Mission ends in 2 minutes", "121: sound 38 -1",
                                       "121: band Mission ends in 1 minute"};
  for (int s = 166; s <= 180; ++s) expected.push_back(std::to_string(s) + ": sound 23 -1");
  for (const char* call : {"sound 29 -1", "sound 23 -1", "band Mission time expired, hyperspace sequence begun.."})
    expected.push_back(std::string("181: ") + call);
  EXPECT_EQ(RunSeconds(181), expected);
  EXPECT_EQ(g_hyperspaceflag, 1);
  EXPECT_EQ(g_flightCamera.externalView, 0);
  EXPECT_EQ(g_flightCamera.target, 0);
  EXPECT_EQ(g_flightCamera.panelView, 0) << "the jump turns the pilot to the front view";
  EXPECT_EQ(g_missionRuntimeState.flightEndRequested, 0);
  // The jump stops the mission clock.
  EXPECT_TRUE(RunSeconds(5).empty());
  EXPECT_EQ(g_missionCountdownClock.minutes, 0);
  EXPECT_EQ(g_missionCountdownClock.seconds, 0);
}

// How the time running out ends the flight, by kind of flight.
TEST_F(FlightClock, TimeRunningOut) {
  struct Case {
    const char* what;
    uint8_t kind, course, departure, ejected;
    std::vector<std::string> calls;
    uint8_t end_state, end_requested, hyperspace;
    bool recording_stopped;  // the recording's camera made ready for the end
  };
  const Case cases[] = {
      {"ejected over a departure", 1, 0, 1, 1, {"sound 23 -1"}, 3, 1, 0, false},
      {"no departure", 1, 0, 0, 0, {"sound 23 -1"}, 3, 1, 0, true},
      {"course", 0, 1, 0, 0, {"sound 23 -1"}, 1, 1, 0, true},
      {"tour: the clock stays at 0:00", 3, 0, 0, 0, {}, 3, 0, 0, false},
      {"other kind: a beep", 0, 0, 0, 0, {"sound 23 -1"}, 3, 0, 0, false},
  };
  for (const Case& c : cases) {
    Clear();
    Player();
    // A recording runs with 4 of its 10 frames not yet written out; the
    // spool is off, so a stop writes nothing and keeps the frames.
    g_ReplayRecording = 1;
    g_ReplayFrameCount = 10;
    g_ReplayBufferIndex = 4;
    g_missionRuntimeState.flightEndState = 3;
    g_missionRuntimeState.flightKind = c.kind;
    g_missionRuntimeState.courseActive = c.course;
    g_missionFlightGroups[0].departure = c.departure;
    g_playerFlightState.ejected = c.ejected;
    g_elapsedTicks = KS_FLIGHT_TICKS_PER_SECOND;
    Ks_updatetime();
    EXPECT_EQ(g_calls, c.calls) << c.what;
    EXPECT_EQ(g_ReplayRecording, c.recording_stopped ? 0 : 1) << c.what;
    EXPECT_EQ(g_ReplayFrameCount, 10u) << c.what;
    EXPECT_EQ(g_ReplayBufferIndex, c.recording_stopped ? 0u : 4u) << c.what << ": a stop empties the input buffer";
    EXPECT_EQ(g_missionRuntimeState.flightEndState, c.end_state) << c.what;
    EXPECT_EQ(g_missionRuntimeState.flightEndRequested, c.end_requested) << c.what;
    EXPECT_EQ(g_hyperspaceflag, c.hyperspace) << c.what;
    EXPECT_EQ(g_missionCountdownClock.minutes, 0) << c.what;
    EXPECT_EQ(g_missionCountdownClock.seconds, 0) << c.what;
  }
}

// Repairs work on the first damaged subsystem in priority order only; a
// timer of 5 completes on the sixth second. A priority byte that names no
// subsystem is passed over, and a timer below 0 counts as run out.
TEST_F(FlightClock, RepairsInPriorityOrder) {
  KsCraftState& craft = Player();
  g_missionCountdownClock.minutes = 30;
  const uint8_t order[8] = {200, 6, 2, 0, 1, 3, 4, 5};
  std::memcpy(g_playerSubsystemRepairPriority, order, 8);
  KsPlayerFlightState& p = g_playerFlightState;
  p.subsystemHealth[6] = 0;
  p.repairTimers[6] = 5;
  p.subsystemHealth[2] = 0;
  p.repairTimers[2] = 0;
  craft.ionSystemFlags = 0;
  const std::vector<std::string> expected = {"6: sound 37 -1", "6: band Deflector shield system is repaired",
                                             "7: sound 37 -1", "7: band Cannon system is repaired"};
  EXPECT_EQ(RunSeconds(7), expected);
  EXPECT_EQ(p.subsystemHealth[6], 100);
  EXPECT_EQ(p.subsystemHealth[2], 100);
  EXPECT_EQ(craft.ionSystemFlags, 0x01 | 0x10);
  // A timer restored below 0 has run out: repaired at the next second.
  p.subsystemHealth[3] = 0;
  p.repairTimers[3] = -3;
  EXPECT_EQ(RunSeconds(1), (std::vector<std::string>{"1: sound 37 -1", "1: band Flight control system is repaired"}));
  EXPECT_EQ(p.repairTimers[3], 0);
}

// During a hyperspace jump the mission clock, countdown, repairs and ageing
// stand still; the timers and the AI countdowns keep running.
TEST_F(FlightClock, HyperspaceFreezesTheMissionClock) {
  KsCraftState& craft = Player();
  craft.aiCountdown = 1000;
  g_objectTable[50].type = 140;
  g_playerFlightState.subsystemHealth[0] = 0;
  g_missionCountdownClock.minutes = 5;
  g_flightGlobalCountdownTimers[2] = 1000;
  g_hyperspaceflag = 3;
  EXPECT_TRUE(RunSeconds(3).empty());
  EXPECT_EQ(g_missionElapsedClock.seconds, 0);
  EXPECT_EQ(g_missionCountdownClock.minutes, 5);
  EXPECT_EQ(g_playerFlightState.subsystemHealth[0], 0);
  EXPECT_EQ(g_objectTable[50].age, 0);
  EXPECT_EQ(craft.aiCountdown, 1000 - 3 * 236);
  EXPECT_EQ(g_flightGlobalCountdownTimers[2], 1000 - 3 * 236);
  g_hyperspaceflag = 0;
  RunSeconds(1);
  EXPECT_EQ(g_objectTable[50].age, 1);
  g_objectTable[50].age = INT16_MAX;
  RunSeconds(1);
  EXPECT_EQ(g_objectTable[50].age, INT16_MAX) << "ages are held, not wrapped";
}

// The target highlight: without a target the word is 0xffff; a near target
// blinks mostly on (long while lit), a far one mostly off.
TEST_F(FlightClock, TargetHighlightBlinks) {
  Player();
  g_elapsedTicks = 1;
  g_missionElapsedClock.tickAccumulator = 30000;
  g_targetHighlightObjectAndBlinkBits = 0x0400;
  Ks_updatetime();
  EXPECT_EQ(g_targetHighlightObjectAndBlinkBits, 0xffff);
  EXPECT_EQ(g_targetHighlightBlinkTicks, KS_BLINK_LONG_TICKS);

  const uint16_t type = 5;
  const uint16_t saved_size = g_modelTypeTable[type].size;
  g_modelTypeTable[type].size = 100;  // near below 3,200 units
  g_objectTable[4].type = (uint8_t)type;
  g_playerFlightState.target = 4;
  struct Case {
    int32_t distance;
    uint16_t word_before;
    uint16_t word_after;
    int16_t interval;
  };
  const Case cases[] = {
      {1000, 0x0000, 0x0404, KS_BLINK_LONG_TICKS},  // near, lit: long
      {1000, 0x0400, 0x0004, KS_BLINK_SHORT_TICKS},
      {90000, 0x0000, 0x0404, KS_BLINK_SHORT_TICKS},  // far, lit: short
      {90000, 0x0400, 0x0004, KS_BLINK_LONG_TICKS},
  };
  for (const Case& c : cases) {
    g_objectTable[4].y = c.distance;
    g_targetHighlightObjectAndBlinkBits = c.word_before;
    g_targetHighlightBlinkTicks = 0;
    Ks_updatetime();
    EXPECT_EQ(g_targetHighlightObjectAndBlinkBits, c.word_after) << c.distance;
    EXPECT_EQ(g_targetHighlightBlinkTicks, c.interval) << c.distance;
  }
  // Between flips the word follows the target with its current bit.
  g_targetHighlightBlinkTicks = 50;
  g_targetHighlightObjectAndBlinkBits = 0x0404;
  g_playerFlightState.target = 6;
  Ks_updatetime();
  EXPECT_EQ(g_targetHighlightObjectAndBlinkBits, 0x0406);
  g_modelTypeTable[type].size = saved_size;
}

int g_window = 0;

// The CD music as a flight opens it (the main window up, the policy's
// consent) over a music folder of Ogg tracks: the loop track 2 of 80 s, a
// lossless ramp so that where it plays from can be heard, and the victory
// and defeat tracks 3 and 7 of 3 and 7 s. The session plays the recorded
// soundtrack, not the music system; the mixer is drained by hand. The music
// is on.
class FlightMusic : public FlightClock {
 protected:
  void SetUp() override {
    FlightClock::SetUp();
    if (HasFatalFailure()) return;
    saved_[0] = g_flightDigitalSoundEnabled;
    saved_[1] = g_flightMusicEnabled;
    g_flightDigitalSoundEnabled = 1;
    g_flightMusicEnabled = 1;
    ASSERT_EQ(Ostrel_AudioInitWithoutDevice(), 1);
    config_.WriteUser("version: 1\nmusic:\n  arrangement: \"windows\"\n");
    char message[256] = "";
    ASSERT_EQ(KsConfig_Load(config_.vfs(), message, sizeof message), 1) << message;
    ASSERT_EQ(KsMidiBackend_Create(message, sizeof message), nullptr);
    ASSERT_EQ(KsMidiBackend_UsesSonary(), 0) << message;
    vantis_test::OggTrackSpec loop;
    loop.seconds = 80, loop.sample_rate = 48000, loop.codec = "flac", loop.signal = "ramp";
    ASSERT_TRUE(vantis_test::MakeOggTrack(dir_.Path("MUSIC/Track02.ogg"), loop));
    for (int track : {KS_TRACK_VICTORY, KS_TRACK_DEFEAT}) {
      vantis_test::OggTrackSpec outcome;
      outcome.seconds = track, outcome.sample_rate = 8000, outcome.codec = "flac";
      ASSERT_TRUE(vantis_test::MakeOggTrack(dir_.Path("MUSIC/Track0" + std::to_string(track) + ".ogg"), outcome));
    }
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", dir_.path().c_str(), nullptr, dir_.path().c_str(), nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
    KsStorage_BindInstallations(nullptr, nullptr, vfs_);
    g_flightMainWindowHandle = &g_window;
    KsMusicPolicy_Init([] { return 1; });
    ASSERT_EQ(CDAudio_Initialize(), 1);
  }
  void TearDown() override {
    CDAudio_CloseDevice();
    g_musicCdTrackCount = 0;
    KsMusicPolicy_DisableCd("end of test");
    OstrelWinmm_Shutdown();
    KsStorage_BindInstallations(nullptr, nullptr, nullptr);
    g_flightMainWindowHandle = nullptr;
    KsConfig_Shutdown();
    Ostrel_AudioShutdown();
    if (vfs_) OstrelVfs_Destroy(vfs_);
    g_flightDigitalSoundEnabled = saved_[0];
    g_flightMusicEnabled = saved_[1];
    FlightClock::TearDown();
  }
  // The loop track as the session starts it at `now`, playing from its start.
  static KsFlightCdMusic& Looping(uint32_t now, int32_t remaining) {
    KsFlightCdMusic& cd = *Ks_CdMusic();
    EXPECT_EQ(CDAudio_PlayTrackFromTime(KS_TRACK_LOOP, 0, 0), 1);
    cd.dynamic_state = KS_TRACK_LOOP;
    cd.remaining_ms = remaining;
    cd.base_duration_ms = 80000;
    cd.last_update_ms = now;
    SetNow(now);
    return cd;
  }
  // Whether the next frames heard are the loop track's from `second` on
  // (the ramp repeats every 20,000 frames, so this tells the second within
  // five).
  static ::testing::AssertionResult HearsTheLoopFrom(int second) {
    constexpr uint64_t kFrames = 2048;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!OstrelWinmm_CdStream() || Ostrel_AudioStreamQueuedFrames(OstrelWinmm_CdStream()) < kFrames) {
      if (std::chrono::steady_clock::now() > deadline) return ::testing::AssertionFailure() << "nothing was queued";
      SDL_Delay(1);
    }
    const std::vector<int16_t> heard = vantis_test::RenderFrames(kFrames);
    const long start = (long)second * 48000;
    for (uint64_t i = 0; i < kFrames; ++i)
      if (std::abs(heard[2 * i] - vantis_test::RampSample(start + (long)i)) > 1)
        return ::testing::AssertionFailure() << "frame " << i << " reads " << heard[2 * i];
    return ::testing::AssertionSuccess();
  }
  static bool Silent() {
    for (int16_t sample : vantis_test::RenderFrames(1024))
      if (sample != 0) return false;
    return true;
  }
  uint8_t saved_[2] = {};
  vantis_test::ConfigFolders config_;
  vantis_test::TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
};

// The victory track starts once: after the latch the loop track is not
// replaced again, and when the victory track ends the loop comes back.
TEST_F(FlightMusic, VictoryOncePerFlight) {
  KsFlightCdMusic& cd = Looping(5000, 60000);
  SetNow(6000);
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(cd.remaining_ms, 59000);
  EXPECT_EQ(g_musicCdCurrentTrack, KS_TRACK_LOOP);

  g_missionRuntimeState.missionComplete = 1;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_musicCdCurrentTrack, KS_TRACK_VICTORY);
  EXPECT_EQ(cd.dynamic_state, KS_TRACK_VICTORY);
  EXPECT_EQ(cd.remaining_ms, 3000) << "the victory track's length";
  EXPECT_EQ(cd.latch, 1);

  KsTime_AdvanceHostClock(3000 * 1000LL);
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_musicCdCurrentTrack, KS_TRACK_LOOP);
  EXPECT_EQ(cd.remaining_ms, 80000);
  EXPECT_TRUE(HearsTheLoopFrom(0));
  KsTime_AdvanceHostClock(1000 * 1000LL);
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_musicCdCurrentTrack, KS_TRACK_LOOP) << "the latch keeps the loop track";
  EXPECT_EQ(cd.dynamic_state, KS_TRACK_LOOP);
  EXPECT_EQ(cd.remaining_ms, 79000) << "and the loop plays on";
}

// Failure wins over success for the outcome's track.
TEST_F(FlightMusic, DefeatTrack) {
  KsFlightCdMusic& cd = Looping(0, 60000);
  g_missionRuntimeState.missionComplete = 1;
  g_missionRuntimeState.missionFailedShown = 1;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_musicCdCurrentTrack, KS_TRACK_DEFEAT);
  EXPECT_EQ(cd.remaining_ms, 7000);
}

// A flight resumed after a suspension (which stopped the CD) goes on in the
// track where it was.
TEST_F(FlightMusic, ResumesFromTheSavedTime) {
  KsFlightCdMusic& cd = Looping(0, 0);
  CDAudio_StopTrack();
  cd.saved_remaining_ms = 80000 - 76500;  // 1:16.5 played
  SetNow(40000);
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_musicCdCurrentTrack, KS_TRACK_LOOP);
  EXPECT_TRUE(HearsTheLoopFrom(76));
  EXPECT_EQ(cd.remaining_ms, 3500);
  EXPECT_EQ(cd.saved_remaining_ms, 0);
  EXPECT_EQ(cd.last_update_ms, 40000u);
  EXPECT_EQ(g_dynamicMusicResumeMinute, 1);
  EXPECT_EQ(g_dynamicMusicResumeSecond, 16);
}

// While the music script runs, its own step runs instead and the CD is left
// alone; with the music off or without CD music the CD is stopped and its
// times cleared.
TEST_F(FlightMusic, WithoutCdOrWithTheScript) {
  KsFlightCdMusic& cd = Looping(0, 5000);
  // The script's chooser reads a flight over the battle station on a due
  // period with the music on: it picks the station's state.
  static const KsFlightMusicHost kHost = [] {
    KsFlightMusicHost host = vantis_test::QuietFlightMusicHost();
    host.read_situation = [](KsFlightMusicSituation* out) {
      *out = {};
      out->reference_due = 1;
      out->reference_elapsed = 20;
      out->audio_on = out->music_on = 1;
      out->mission_seconds = 30;
      out->shield_front = 50;
      out->surface_mode = 1;
      return (int32_t)1;
    };
    return host;
  }();
  KsFlightMusic_Bind(&kHost);
  KsFlightMusicChooser_Reset();
  g_dos94DynamicMusicState = 0;
  g_musicEventDispatchGate = 1;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_musicCdCurrentTrack, KS_TRACK_LOOP);
  EXPECT_EQ(cd.remaining_ms, 5000);
  EXPECT_EQ(g_dos94DynamicMusicState, 5);
  EXPECT_EQ(g_dos94MusicChangeCooldownTicks, 59);
  KsFlightMusicChooser_Reset();
  g_dos94DynamicMusicState = 0;
  KsFlightMusic_Bind(nullptr);
  g_musicEventDispatchGate = 0;

  struct Case {
    const char* what;
    void (*turn_off)(void);
  };
  const Case cases[] = {
      {"music off", [] { g_flightMusicEnabled = 0; }},
      {"CD music disabled", [] { KsMusicPolicy_DisableCd("the test turns CD music off"); }},
  };
  for (const Case& c : cases) {
    Looping(0, 5000);
    cd.saved_remaining_ms = 300;
    c.turn_off();
    Ks_UpdateDynamicMusicState();
    EXPECT_EQ(g_musicCdCurrentTrack, 0) << c.what;
    EXPECT_TRUE(Silent()) << c.what;
    EXPECT_EQ(cd.remaining_ms, 0) << c.what;
    EXPECT_EQ(cd.saved_remaining_ms, 0) << c.what;
    g_flightMusicEnabled = 1;
  }
}

}  // namespace

namespace {

// What the renderer's bitmap queue was asked, in order.
std::vector<std::string> g_pictureCalls;

void RecordPicture(const std::string& call) { g_pictureCalls.push_back(call); }
std::string Number(const char* what, long n) { return std::string(what) + " " + std::to_string(n); }

// One picture into a black 16-bit frame: its 5-6-5 pixels row by row.
std::vector<uint16_t> TakePicture(vantis_test::FrameSurface& frame) {
  frame.Clear(0);
  Ks_updatescreen();
  const std::vector<uint8_t> bytes = frame.Read();
  std::vector<uint16_t> pixels(bytes.size() / 2);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return pixels;
}

// Every global the picture reads or writes, put back after each test.
struct SavedFlight {
  KsFlightObject objects[FLIGHTOBJ_SLOTS];
  KsCraftState craft[FLIGHTOBJ_CRAFT];
  KsMissionObject mission[FLIGHTOBJ_MISSION_OBJECTS];
  KsFlightCameraState camera;
  KsModelTypeInfo types[MODEL_TYPES_COUNT];
  int32_t matrix[9];
  uint8_t hyperspace, surface, course, flush, transform, lock_offscreen;
  uint16_t replay, elapsed, accumulated, sky_index, mode, applied, default_mode;
  int hardware;
  uint8_t* list;
  KsCraftState* current_craft;
  KsRenderFlight picture;
  int32_t brightness, bytes_per_pixel, pitch, proj_scale;
  uint32_t proj_half;
  uint8_t shift;
  uint16_t aspect;
  char directory[8];
  uint16_t debris, streaks;
  int32_t lights;
  AnimScript scripts[KS_FLIGHT_TYPES_1998_COUNT];
};

// The explosions' animation: one bitmap, which the animations queue when
// the picture has them draw an explosion. Mission objects of the beacon
// type show it too: the picture has the static objects queue it.
const uint16_t kExplosionScript[] = {ANIM_CODE_BITMAP | 1};
constexpr uint8_t kExplosionType = 134, kBeaconType = 40;

class KsTest : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    SavedFlight& s = saved_;
    s.debris = g_debrisEnabled, s.streaks = g_hyperspaceEffectObjectCount, s.lights = g_localLightsLevel;
    std::memcpy(s.scripts, g_objectTypeAnimationScripts, sizeof s.scripts);
    g_objectTypeAnimationScripts[kExplosionType] = {kExplosionScript, 1};
    g_objectTypeAnimationScripts[kBeaconType] = {kExplosionScript, 1};
    anim_clearbitmapqueue();
    std::memcpy(s.objects, g_objectTable, sizeof s.objects);
    std::memcpy(s.craft, g_craftTable, sizeof s.craft);
    std::memcpy(s.mission, g_missionObjects, sizeof s.mission);
    s.camera = g_flightCamera;
    std::memcpy(s.types, g_modelTypeTable, sizeof s.types);
    int32_t* m[9] = {&g_camMatR0_X, &g_camMatR0_Y, &g_camMatR0_Z, &g_camMatR1_X, &g_camMatR1_Y,
                     &g_camMatR1_Z, &g_camMatR2_X, &g_camMatR2_Y, &g_camMatR2_Z};
    for (int i = 0; i < 9; ++i) s.matrix[i] = *m[i];
    s.hyperspace = g_hyperspaceflag, s.surface = g_grimholdSurfaceModeActive;
    s.course = g_missionRuntimeState.courseActive, s.flush = g_textureCacheFlushPending;
    s.transform = g_transformLightDirectionToObjectSpace, s.lock_offscreen = g_flightLockOffscreenSurface;
    s.replay = g_replayviewmode, s.elapsed = g_elapsedTicks, s.accumulated = g_flightAccumulatedTicks;
    s.sky_index = g_billboardObjectOrTypeIndex, s.mode = g_flightResolutionMode;
    s.applied = g_appliedDisplayMode, s.default_mode = g_flightDefaultResolutionMode;
    s.hardware = g_useHardware3D, s.list = g_renderObjectListEntries, s.current_craft = g_curCraft;
    s.picture = KsRenderFlight_Registered() ? *KsRenderFlight_Registered() : KsRenderFlight{};
    s.brightness = g_flightBrightnessScaleQ8, s.bytes_per_pixel = g_flightBytesPerPixel, s.pitch = g_surfacePitch;
    s.proj_scale = g_projScaleInt, s.proj_half = g_projScaleHalfInt, s.shift = g_projPerspectiveShift;
    s.aspect = g_projAspectY;
    std::memcpy(s.directory, g_hudCockpitResolutionDirectory, sizeof s.directory);

    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    g_flightCamera = {};
    g_flightCamera.target = KS_FLIGHT_WORLD_NO_OBJECT;
    // A camera at the origin looking along +z, its matrix exactly one.
    for (int i = 0; i < 9; ++i) *m[i] = i % 4 == 0 ? 32768 : 0;
    g_hyperspaceflag = 0, g_grimholdSurfaceModeActive = 0, g_missionRuntimeState.courseActive = 0;
    g_textureCacheFlushPending = 0, g_replayviewmode = 0, g_useHardware3D = 0;
    g_renderObjectListEntries = reinterpret_cast<uint8_t*>(list_);
    Ks_ClearRenderList();
    g_pictureCalls.clear();
    // The framework's clock, which the picture reads the frame's elapsed
    // periods from, stands still until a test moves it.
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
    xtimer_Reset_Elapsed_Sample();
    xtimer_Time_Elapsed();
    // The player's detail settings: debris on, local lights off, no streaks.
    g_debrisEnabled = 1, g_localLightsLevel = 0, g_hyperspaceEffectObjectCount = 0;
    g_playerFlightState.target = KS_FLIGHT_WORLD_NO_OBJECT;  // no target box
    KsRenderFlight picture = {};
    picture.clear_bitmap_queue = [] {
      RecordPicture("clear bitmaps");
      anim_clearbitmapqueue();
    };
    picture.draw_bitmaps = [] { RecordPicture("bitmaps"); };
    // The rest of what the renderer asks of the flight, the program's own.
    picture.add_bitmap_draw = anim_add_bitmap_draw;
    picture.make_local_lights = Ks_MakeLocalLights;
    picture.read_backdrop_lists = create_ReadBackdropLists;
    KsRenderFlight_Register(&picture);
    vantis_test::InstallHeldView();
    // The display's surface the picture locks for the sky's stars.
    frame_ = std::make_unique<vantis_test::FrameSurface>(640, 480, 2);
    SetFlightViewport(640, 480, 0, 0);
  }

  void TearDown() override {
    while (FlightDisplay_GetSurfaceLockCount() > 0) FlightDisplay_UnlockSurface();
    FlightStarfield_Release();
    SetFlightViewport(0, 0, 0, 0);
    frame_.reset();
    const SavedFlight& s = saved_;
    g_debrisEnabled = s.debris, g_hyperspaceEffectObjectCount = s.streaks, g_localLightsLevel = s.lights;
    std::memcpy(g_objectTypeAnimationScripts, s.scripts, sizeof s.scripts);
    anim_clearbitmapqueue();
    varnel_clear_host();
    xtimer_Reset_Elapsed_Sample();
    KsRenderFlight_Register(&s.picture);
    Ks_ClearRenderList();
    g_objectPointLightCount = 0;
    std::memcpy(g_objectTable, s.objects, sizeof s.objects);
    std::memcpy(g_craftTable, s.craft, sizeof s.craft);
    std::memcpy(g_missionObjects, s.mission, sizeof s.mission);
    g_flightCamera = s.camera;
    std::memcpy(g_modelTypeTable, s.types, sizeof s.types);
    int32_t* m[9] = {&g_camMatR0_X, &g_camMatR0_Y, &g_camMatR0_Z, &g_camMatR1_X, &g_camMatR1_Y,
                     &g_camMatR1_Z, &g_camMatR2_X, &g_camMatR2_Y, &g_camMatR2_Z};
    for (int i = 0; i < 9; ++i) *m[i] = s.matrix[i];
    g_hyperspaceflag = s.hyperspace, g_grimholdSurfaceModeActive = s.surface;
    g_missionRuntimeState.courseActive = s.course, g_textureCacheFlushPending = s.flush;
    g_transformLightDirectionToObjectSpace = s.transform, g_flightLockOffscreenSurface = s.lock_offscreen;
    g_replayviewmode = s.replay, g_elapsedTicks = s.elapsed, g_flightAccumulatedTicks = s.accumulated;
    g_billboardObjectOrTypeIndex = s.sky_index, g_flightResolutionMode = s.mode;
    g_appliedDisplayMode = s.applied, g_flightDefaultResolutionMode = s.default_mode;
    g_useHardware3D = s.hardware, g_renderObjectListEntries = s.list, g_curCraft = s.current_craft;
    g_flightBrightnessScaleQ8 = s.brightness, g_flightBytesPerPixel = s.bytes_per_pixel, g_surfacePitch = s.pitch;
    g_projScaleInt = s.proj_scale, g_projScaleHalfInt = s.proj_half, g_projPerspectiveShift = s.shift;
    g_projAspectY = s.aspect;
    std::memcpy(g_hudCockpitResolutionDirectory, s.directory, sizeof s.directory);
    KsFlightWorld_Install(nullptr);
  }

  // An object of a type of the given size in a slot, with its craft state
  // for craft slots.
  static KsFlightObject& Place(uint16_t slot, uint8_t genus, uint8_t type, int32_t x, int32_t y, int32_t z,
                               uint16_t size = 100) {
    KsFlightObject& o = g_objectTable[slot];
    o = {};
    o.genus = genus, o.type = type, o.x = x, o.y = y, o.z = z;
    o.forwardX = o.axis2Y = o.axis3Z = 32767;
    if (slot < FLIGHTOBJ_CRAFT) o.state = &g_craftTable[slot];
    g_modelTypeTable[type].size = size;
    return o;
  }
  static KsMissionObject& PlaceMission(uint16_t k, uint8_t genus, uint8_t type, int16_t x, int16_t y, int16_t z,
                                       uint16_t size = 100) {
    KsMissionObject& m = g_missionObjects[k];
    m = {};
    m.missionGenus = genus, m.missionType = type, m.missionX = x, m.missionY = y, m.missionZ = z;
    g_modelTypeTable[type].size = size;
    return m;
  }
  // The references of the list from its head.
  static std::vector<uint16_t> ListReferences() {
    std::vector<uint16_t> out;
    for (const KsRenderListEntry* e = g_renderListHead; e; e = e->next) out.push_back(e->reference);
    return out;
  }
  // The embers, explosions, simple pieces and static objects the picture
  // had queued as bitmaps, in the order it drew them, with their eye depths.
  static std::vector<std::string> Queued() {
    std::vector<std::string> out;
    for (int16_t i = 0; i < g_sceneBillboardQueueCount; ++i)
      out.push_back(Number("simple", g_sceneBillboardQueue[i].reference) + Number(" at", g_sceneBillboardQueue[i].depth));
    return out;
  }

  // The pixels of the display's surface that are not black.
  int Lit() const {
    const std::vector<uint8_t> bytes = frame_->Read();
    int n = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) n += (bytes[i] | bytes[i + 1]) != 0;
    return n;
  }
  // Moves the framework's clock on by `periods` elapsed periods.
  void Elapse(uint32_t periods) { host_.now_us += (uint64_t)periods * xtimer_Elapsed_Period_Us(); }

  SavedFlight saved_;
  KsRenderListEntry list_[KS_RENDER_LIST_CAPACITY] = {};
  vantis_test::VarnelHostFake host_;
  std::unique_ptr<vantis_test::FrameSurface> frame_;
};

using KsRenderList = KsTest;
using KsVisibility = KsTest;
using KsLocalLights = KsTest;
using KsPicture = KsTest;
using KsFlightResolution = KsTest;

}  // namespace

// The sort is stable over the list as queued, which is newest first: of
// equal depths the entry queued later comes first.
TEST_F(KsRenderList, SortsByDepthNewestFirstAmongEqualDepths) {
  std::mt19937 random(7);
  for (int count : {0, 1, 2, 3, 5, 16, 17, 100, 180}) {
    Ks_ClearRenderList();
    std::vector<std::pair<int32_t, uint16_t>> queued;
    for (int i = 0; i < count; ++i) {
      const int32_t depth = (int32_t)(random() % 9) * 1000 - 3000;
      ASSERT_EQ(Ks_QueueRenderListEntry(depth, (uint16_t)i), 1);
      queued.push_back({depth, (uint16_t)i});
    }
    std::vector<std::pair<int32_t, uint16_t>> expected(queued.rbegin(), queued.rend());
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
    Ks_SortRenderListDepthAscending();
    std::vector<uint16_t> want;
    for (auto& e : expected) want.push_back(e.second);
    EXPECT_EQ(ListReferences(), want) << count << " entries";
  }
}

TEST_F(KsRenderList, HoldsAtMost180EntriesAndNoneWithoutItsBuffer) {
  for (int i = 0; i < 200; ++i) Ks_QueueRenderListEntry(200 - i, (uint16_t)i);
  EXPECT_EQ(g_renderObjectListCount, 180);
  Ks_SortRenderListDepthAscending();
  const std::vector<uint16_t> references = ListReferences();
  ASSERT_EQ(references.size(), 180u);
  EXPECT_EQ(references.front(), 179);  // the nearest of those queued
  EXPECT_EQ(references.back(), 0);

  Ks_ClearRenderList();
  g_renderObjectListEntries = nullptr;
  EXPECT_EQ(Ks_QueueRenderListEntry(5, 1), 0);
  EXPECT_EQ(g_renderListHead, nullptr);
}

// The depth test first, then the sides: the sphere is in view while it
// reaches in front of the camera, is no more than about 256 radii away and
// lies within the 90-degree pyramid widened by its radius.
TEST_F(KsVisibility, TestsDepthThenSidesOfTheViewPyramid) {
  struct Case {
    int32_t x, y, z;
    uint16_t radius;
    uint16_t visible;
  };
  const Case cases[] = {
      {0, 0, 1000, 100, 1},
      {0, 0, -100, 100, 1},      // behind the camera but reaching in front
      {0, 0, -101, 100, 0},      // depth plus radius negative
      {0, 0, 30000, 100, 0},     // (30,100 >> 8) = 117 > 100
      {0, 0, 25500, 100, 1},     // (25,600 >> 8) = 100
      {1200, 0, 1000, 100, 1},   // h = 1,100 = |x| - r
      {1201, 0, 1000, 100, 0},
      {-1201, 0, 1000, 100, 0},
      {0, 1200, 1000, 100, 1},
      {0, -1201, 1000, 100, 0},
  };
  for (const Case& c : cases) {
    Place(3, 0, 20, c.x, c.y, c.z);
    EXPECT_EQ(Ks_checkobjecteyexyz(3, c.radius), c.visible) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(g_objectViewZ, c.z);
    EXPECT_EQ(g_renderSphereRadius, c.radius);
  }
  // The camera's position is taken off first, and the results stay behind:
  // y only when x passed.
  g_flightCamera.eye[0] = 5000, g_flightCamera.eye[2] = -1000;
  Place(3, 0, 20, 5000 + 4000, 77, 0);
  g_objectViewY = -1;
  EXPECT_EQ(Ks_checkobjecteyexyz(3, 100), 0);
  EXPECT_EQ(g_camRelWorldX, 4000);
  EXPECT_EQ(g_objectViewX, 4000);
  EXPECT_EQ(g_objectViewZ, 1000);
  EXPECT_EQ(g_objectViewY, -1);
  // The static form takes mission units of 256.
  g_flightCamera.eye[0] = g_flightCamera.eye[2] = 0;
  EXPECT_EQ(Ks_checkstaticobjecteyexyz(0, 0, 117, 100), 0);  // (29,952 + 100) >> 8 = 117
  EXPECT_EQ(Ks_checkstaticobjecteyexyz(0, 0, 99, 100), 1);
  g_flightCamera.eye[0] = 5000, g_flightCamera.eye[2] = -1000;
  EXPECT_EQ(Ks_checkstaticobjecteyexyz(20, 0, 4, 1000), 1);  // (5,120 - 5,000, 0, 1,024 + 1,000)
  EXPECT_EQ(g_objectViewX, 120);
  EXPECT_EQ(g_objectViewZ, 2024);
}

TEST_F(KsVisibility, EyeResultsOfACraftAreKeptInItsState) {
  g_flightCamera.eye[1] = 100;
  Place(5, 1, 20, 10, 150, 900);
  Ks_getobjecteyexyz(5);
  EXPECT_EQ(g_craftTable[5].eyeX, 10);
  EXPECT_EQ(g_craftTable[5].eyeY, 50);
  EXPECT_EQ(g_craftTable[5].eyeZ, 900);
  Place(40, 5, 21, 1, 2, 3);
  Ks_getobjecteyexyz(40);
  EXPECT_EQ(g_objectViewZ, 3);
  PlaceMission(9, 7, 22, 1, 2, 3);
  Ks_GetMissionObjectEyeXYZ(9);
  EXPECT_EQ(g_objectViewX, 256);
  EXPECT_EQ(g_objectViewY, 512 - 100);
  EXPECT_EQ(g_objectViewZ, 768);
}

TEST_F(KsLocalLights, IntensityByTypeAndFrame) {
  g_flightBrightnessScaleQ8 = 704;
  struct Case {
    uint8_t type, frame;
    int32_t intensity;
  };
  const Case cases[] = {
      {133, 0, 128},   {134, 1, 128},   {135, 2, 1536},  {136, 9, 1536},  {133, 4, 3840},  {133, 10, 768},
      {133, 11, 384},  {133, 3, 2560},  {134, 5, 2560},  {136, 8, 2560},  {133, 12, 128},  {137, 2, 384},
      {138, 3, 768},   {137, 4, 512},   {138, 5, 256},   {137, 0, 128},   {138, 9, 128},
      {132, 4, 8 * 704 - 2048},         {139, 4, 8 * 704 - 2048},         {90, 0, 8 * 704 - 2048},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ks_LocalLightIntensity(c.type, c.frame), c.intensity) << int(c.type) << " frame " << int(c.frame);
}

// The lights are embers and explosions within the craft's size and 0x4000,
// turned into the craft's axes (side, up as minus forward, and the third).
TEST_F(KsLocalLights, CollectsNearbyEmbersInTheObjectsAxes) {
  g_localLightsLevel = 1;
  KsFlightObject& craft = Place(2, 0, 20, 1000, 2000, 3000, 0x100);
  craft.forwardX = 0, craft.forwardY = 32767, craft.forwardZ = 0;
  craft.axis2X = 32767, craft.axis2Y = 0, craft.axis2Z = 0;
  craft.axis3X = 0, craft.axis3Y = 0, craft.axis3Z = 32767;
  Place(92, 13, 133, 1000 + 600, 2000 - 800, 3000 + 50).frame = 4;
  Place(93, 13, 137, 1000 + 0x4100, 2000, 3000).frame = 3;          // rough distance 0x4100: out of reach
  Place(94, 12, 133, 1000, 2000, 3000);                             // not an ember
  Place(95, 13, 137, 1000 + 0x40FF, 2000, 3000).frame = 3;          // just in reach
  EXPECT_EQ(Ks_MakeLocalLights(&g_objectTable[2]), 2);
  EXPECT_EQ(g_objectPointLightCount, 2);
  const FlightPointLight& a = g_objectPointLights[0];
  EXPECT_EQ(a.x, (600 * 32767) >> 15);
  EXPECT_EQ(a.y, -((-800 * 32767) >> 15));
  EXPECT_EQ(a.z, (50 * 32767) >> 15);
  EXPECT_EQ(a.intensity, 3840);
  EXPECT_EQ(g_objectPointLights[1].intensity, 768);

  // Products beyond 2^30 saturate (a large craft reaches that far).
  g_modelTypeTable[20].size = 0xF000;
  craft.axis2X = craft.axis2Y = craft.axis2Z = 32767;
  craft.forwardX = craft.forwardY = craft.forwardZ = -32767;
  craft.axis3X = craft.axis3Y = craft.axis3Z = -32767;
  for (uint16_t s = 93; s <= 95; ++s) g_objectTable[s] = {};
  Place(92, 13, 133, 1000 + 0x3000, 2000 + 0x3000, 3000 + 0x3000);
  ASSERT_EQ(Ks_MakeLocalLights(&g_objectTable[2]), 1);
  EXPECT_EQ(g_objectPointLights[0].x, 0x7FFF);
  EXPECT_EQ(g_objectPointLights[0].y, 32766);
  EXPECT_EQ(g_objectPointLights[0].z, -32766);

  // At most eight.
  for (uint16_t s = 92; s < 104; ++s) Place(s, 13, 134, 1000, 2000, 3000);
  EXPECT_EQ(Ks_MakeLocalLights(&g_objectTable[2]), 8);
}

TEST_F(KsLocalLights, NoneWhileOffOrForRecordsOutsideTheObjectTable) {
  Place(2, 0, 20, 0, 0, 0);
  Place(92, 13, 133, 10, 0, 0);
  g_localLightsLevel = 0;
  g_objectPointLightCount = 5;
  EXPECT_EQ(Ks_MakeLocalLights(&g_objectTable[2]), 0);
  EXPECT_EQ(g_objectPointLightCount, 0);
  g_localLightsLevel = 1;
  EXPECT_EQ(Ks_MakeLocalLights(&g_missionObjects[0]), 0);
  EXPECT_EQ(Ks_MakeLocalLights(reinterpret_cast<uint8_t*>(&g_objectTable[2]) + 4), 0);
  EXPECT_EQ(Ks_MakeLocalLights(&g_objectTable[2]), 1);
}

// The whole software picture: camera and capture, the scene, the objects
// nearest first with their eye results set, the sky after them, the faces
// with the target markers on, then bitmaps and the box. (What the objects
// put into the frame: KsCraftPicture below.)
TEST_F(KsPicture, SoftwarePathDrawsTheSortedListBetweenSceneAndSky) {
  Place(3, 0, 20, 0, 0, 3000);                         // craft, far
  Place(30, 5, 21, 0, 0, 500);                         // projectile, near
  Place(80, 10, 83, 0, 0, 1500);                       // the surface target
  Place(92, 13, kExplosionType, 0, 0, 2500);           // an explosion
  Place(60, 9, 23, 0, 0, 700);                         // genus 9: not drawn
  PlaceMission(2, 8, kBeaconType, 0, 0, 8);            // 2,048
  PlaceMission(3, 14, 41, 0, 0, 4);                    // a course object, 1,024 (drawn: KsFramePicture)
  PlaceMission(4, 11, 42, 0, 0, 6);                    // genus 11: not drawn
  Elapse(3);
  g_flightAccumulatedTicks = 10;
  Ks_updatescreen();
  EXPECT_EQ(g_pictureCalls, (std::vector<std::string>{"clear bitmaps", "bitmaps"}));
  EXPECT_EQ(g_billboardObjectOrTypeIndex, 12288) << "the sky is drawn last, under its own index";
  // The static object (mission object 2) at its eye depth, before the
  // explosion behind it.
  EXPECT_EQ(Queued(), (std::vector<std::string>{"simple 14338 at 2048", "simple 92 at 2500"}));
  EXPECT_EQ(g_sceneFlushDrawTargetMarkers, 0);
  // The periods since the last picture, counted before the buffers are
  // unlocked; none passed before the second count.
  EXPECT_EQ(g_flightAccumulatedTicks, 10 + 3);
  EXPECT_EQ(g_flightLockOffscreenSurface, 1);
  EXPECT_GT(Lit(), 100) << "the stars, drawn under the display's lock";
  EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 0) << "the lock given back";
  EXPECT_EQ(g_craftTable[3].eyeZ, 3000);
  EXPECT_EQ(g_curCraft, &g_craftTable[3]);
}

// The Direct3D picture: a pending flush empties the texture cache first,
// the sky comes before the objects, the faces' pass draws the bitmaps with
// the target markers on, and at the end the software surface (the cockpit
// and what the CPU drew) is put over the Direct3D frame in the back buffer.
TEST_F(KsPicture, Direct3DPathDrawsTheSkyFirstAndCompositesAtTheEnd) {
  DDDevice* device = ddraw_test::MakeDevice(640, 480, 16);
  ASSERT_NE(device, nullptr);
  DDSurface* back = ddraw_test::MakePlain(device, 640, 480, 16);
  DDSurface* offscreen = ddraw_test::MakePlain(device, 640, 480, 16);
  ASSERT_TRUE(back && offscreen);
  ddraw_test::Draw(offscreen, [](uint8_t* p, LONG pitch) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) ((uint16_t*)(p + y * pitch))[x] = (uint16_t)(0x1000 + x);
  });
  DDSurface* const saved_back = g_flightBackBuffer;
  DDSurface* const saved_offscreen = g_flightOffscreenSurface;
  const int32_t saved_display[2] = {g_flightDisplayWidth, g_flightDisplayHeight};
  const uint32_t saved_tag = g_std3DTextureFrameTag;
  g_flightBackBuffer = back, g_flightOffscreenSurface = offscreen;
  g_flightDisplayWidth = 640, g_flightDisplayHeight = 480;
  SetFlightViewport(640, 360, 0, 0);  // the cockpit below the view
  g_useHardware3D = 1;
  g_textureCacheFlushPending = 1;
  g_std3DTextureFrameTag = 7;
  Place(3, 0, 20, 0, 0, 3000);
  Elapse(0xFFFF);
  g_flightAccumulatedTicks = 10;
  Ks_updatescreen();
  EXPECT_EQ(g_std3DTextureFrameTag, 1) << "the texture cache was flushed";
  EXPECT_EQ(g_pictureCalls, (std::vector<std::string>{"clear bitmaps", "bitmaps", "clear bitmaps"}))
      << "the faces' pass draws the bitmaps";
  EXPECT_EQ(g_billboardObjectOrTypeIndex, 3) << "the sky first, then the craft";
  EXPECT_EQ(g_textureCacheFlushPending, 0);
  EXPECT_EQ(g_flightAccumulatedTicks, 0xFFFF);  // saturates
  EXPECT_GT(Lit(), 100) << "the stars";
  EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 0);
  // The software surface's rows below the 3D view, and none of the view.
  int composited[2] = {};
  ddraw_test::Draw(back, [&](uint8_t* p, LONG pitch) {
    for (int y = 0; y < 480; y += 7)
      for (int x = 0; x < 640; x += 5) composited[y >= 360] += ((const uint16_t*)(p + y * pitch))[x] == 0x1000 + x;
  });
  EXPECT_EQ(composited[0], 0) << "the Direct3D frame shows in the view";
  EXPECT_EQ(composited[1], 17 * 128) << "the software surface over the back buffer below it";

  // The software path forgets a pending flush without one.
  g_useHardware3D = 0;
  g_textureCacheFlushPending = 1;
  g_std3DTextureFrameTag = 7;
  Ks_updatescreen();
  EXPECT_EQ(g_std3DTextureFrameTag, 7);
  EXPECT_EQ(g_textureCacheFlushPending, 0);

  g_flightBackBuffer = saved_back, g_flightOffscreenSurface = saved_offscreen;
  g_flightDisplayWidth = saved_display[0], g_flightDisplayHeight = saved_display[1];
  g_std3DTextureFrameTag = saved_tag;
  offscreen->lpVtbl->Release(offscreen);
  back->lpVtbl->Release(back);
  device->lpVtbl->Release(device);
}

// Equal depths: the later queued first, so a mission object before any
// slot and a higher slot before a lower one.
TEST_F(KsPicture, EqualDepthsDrawMissionObjectsThenHigherSlotsFirst) {
  Place(4, 0, 20, 0, 0, 1024);
  Place(7, 1, 20, 0, 0, 1024);
  PlaceMission(1, 7, 40, 0, 0, 4);
  Ks_updatescreen();
  EXPECT_EQ(ListReferences(), (std::vector<uint16_t>{0x3801, 7, 4}));
  EXPECT_EQ(g_curCraft, &g_craftTable[4]) << "the lower slot drawn last";
}

TEST_F(KsPicture, DebrisSlotsOnlyWithDebrisOnAndNoCourse) {
  Place(107, 13, kExplosionType, 0, 0, 1000);
  Place(108, 13, kExplosionType, 0, 0, 1000);
  Place(115, 13, kExplosionType, 0, 0, 1000);
  struct Case {
    int debris;
    uint8_t course;
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {1, 0, {"simple 115 at 1000", "simple 108 at 1000", "simple 107 at 1000"}},
      {0, 0, {"simple 107 at 1000"}},
      {1, 1, {"simple 107 at 1000"}},
  };
  for (const Case& c : cases) {
    g_debrisEnabled = c.debris;
    g_missionRuntimeState.courseActive = c.course;
    Ks_updatescreen();
    EXPECT_EQ(Queued(), c.drawn) << c.debris << " " << int(c.course);
  }
}

TEST_F(KsPicture, TheFollowedCraftOnlyFromOutsideOrInAReplay) {
  Place(0, 0, 20, 0, 0, 1000);
  Place(1, 0, 20, 0, 0, 2000);
  g_flightCamera.target = 0;
  struct Case {
    uint16_t external, replay;
    size_t models;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 2}, Case{0, 1, 2}}) {
    g_flightCamera.externalView = c.external;
    g_replayviewmode = c.replay;
    Ks_updatescreen();
    EXPECT_EQ(ListReferences().size(), c.models) << c.external << " " << c.replay;
  }
}

// Asteroids in view turn by the frame's ticks; other mission objects keep
// their orientation. (The captured view holds the turned pose: below.)
TEST_F(KsPicture, AsteroidsInViewTumbleByTheFramesTicks) {
  vantis_test::InstallHeldView();
  g_elapsedTicks = 64;
  KsMissionObject& rock = PlaceMission(40, 9, 100, 0, 0, 8);
  rock.missionOrient[0] = 250, rock.missionOrient[1] = 1, rock.missionOrient[2] = 2;
  KsMissionObject& behind = PlaceMission(42, 9, 101, 0, 0, -8);
  behind.missionOrient[0] = 7;
  KsMissionObject& other = PlaceMission(41, 9, 99, 0, 0, 8);
  Ks_updatescreen();
  // k = 40: roll += (2 x 64) >> 4, heading += ((4 - 2) x 64) >> 4 (wrapping),
  // pitch += (64 x 5) >> 5.
  EXPECT_EQ(std::vector<uint8_t>(rock.missionOrient, rock.missionOrient + 3), (std::vector<uint8_t>{2, 11, 10}));
  EXPECT_EQ(std::vector<uint8_t>(behind.missionOrient, behind.missionOrient + 3), (std::vector<uint8_t>{7, 0, 0}))
      << "an asteroid out of view stays as it was";
  EXPECT_EQ(std::vector<uint8_t>(other.missionOrient, other.missionOrient + 3), (std::vector<uint8_t>{0, 0, 0}));
}

// The picture moves the flight camera of the flight's world to the craft it
// follows, and every object's eye results are taken from there.
TEST_F(KsPicture, ThePictureLooksFromWhereItMovesTheCamera) {
  vantis_test::InstallPortView(true);
  Place(3, 0, 20, 100, 200, 1000);
  Place(4, 0, 20, 100, 200, 3000);
  g_flightCamera.target = 3;
  Ks_updatescreen();
  EXPECT_EQ(g_flightCamera.eye[0], 100);
  EXPECT_EQ(g_flightCamera.eye[1], 200);
  EXPECT_EQ(g_flightCamera.eye[2], 1000);
  EXPECT_EQ(ListReferences(), std::vector<uint16_t>{4}) << "the followed craft is the cockpit's";
  EXPECT_EQ(g_craftTable[4].eyeX, transfm2_geteyex(0, 0, 2000));
  EXPECT_EQ(g_craftTable[4].eyeY, transfm2_geteyey(0, 0, 2000));
  EXPECT_EQ(g_craftTable[4].eyeZ, transfm2_geteyez(0, 0, 2000));
  EXPECT_NE(g_craftTable[4].eyeZ, transfm2_geteyez(100, 200, 3000));
}

// With the capture behind the picture, the open view holds the world as
// the picture found it and the asteroid's pose as the picture turned it.
TEST_F(KsPicture, TheCapturedViewHoldsThePoseThePictureDrew) {
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  vantis_test::InstallHeldView();
  g_elapsedTicks = 64;
  KsRenderSnapshot_Init();
  KsRenderCapture_BeginMission(98, 0);
  KsRenderCapture_BeginView(2);
  flightobj_bindcapture();
  KsMissionObject& rock = PlaceMission(40, 9, 100, 0, 0, 8);
  rock.missionOrient[0] = 250, rock.missionOrient[1] = 1, rock.missionOrient[2] = 2;
  Ks_updatescreen();
  const KsRenderSnapshot* view = KsRenderCapture_Pending();
  ASSERT_NE(view, nullptr);
  const KsRenderObject* captured = nullptr;
  for (uint32_t i = 0; i < view->object_count; ++i)
    if (view->objects[i].id == KsRenderObjects_Id(KS_RENDER_LIST_MISSION_BASE + 40)) captured = &view->objects[i];
  ASSERT_NE(captured, nullptr);
  EXPECT_EQ(captured->heading, 2 << 8);
  EXPECT_EQ(captured->pitch, 11 << 8);
  EXPECT_EQ(captured->roll, 10 << 8);
  flightobj_unbindcapture();
  KsRenderCapture_CancelView();
  KsRenderSnapshot_Shutdown();
}

// While the jump streaks the mission objects stand for stars: each at its
// place and mirrored in z, the first half twice more nearer the middle (the
// streaks as the captured view holds them, in world units); the starfield
// and the mission objects' own drawings are left out.
TEST_F(KsPicture, HyperspaceStreaksReplaceTheMissionObjects) {
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  KsRenderSnapshot_Init();
  KsRenderCapture_BeginMission(98, 0);
  KsRenderCapture_BeginView(2);
  g_hyperspaceflag = 3;
  g_hyperspaceEffectObjectCount = 3;
  PlaceMission(0, 7, kBeaconType, 100, 5, 40);
  PlaceMission(1, 7, kBeaconType, -7, 5, -9);
  PlaceMission(2, 7, kBeaconType, 8, 5, 12);
  Ks_updatescreen();
  std::vector<std::string> streaks;
  if (const KsRenderSnapshot* view = KsRenderCapture_Pending())
    for (uint32_t i = 0; i < view->sky.streak_count; ++i) {
      const KsRenderHyperstar& h = view->sky.streaks[i];
      EXPECT_EQ(h.y, 5 * 256);
      streaks.push_back(Number("streak", h.star_index) + Number(" x", h.x / 256) + Number(" z", h.z / 256));
    }
  KsRenderCapture_CancelView();
  KsRenderSnapshot_Shutdown();
  const std::vector<std::string> expected = {
      "streak 0 x 100 z 40", "streak 0 x 100 z -40", "streak 0 x -50 z -20", "streak 0 x -25 z 10",
      "streak 1 x -7 z -9",  "streak 1 x -7 z 9",    "streak 2 x 8 z 12",    "streak 2 x 8 z -12"};
  EXPECT_EQ(streaks, expected);
  EXPECT_TRUE(Queued().empty()) << "no static object drawn";
  EXPECT_EQ(Lit(), 0) << "no stars";
  EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 0);
  EXPECT_EQ(g_missionObjects[0].missionX, 100);
  EXPECT_EQ(g_missionObjects[0].missionZ, 40);
  EXPECT_EQ(g_renderSphereRadius, 0xFFFF);
}

namespace {

// The picture over the real renderer and the software rasteriser with a
// built craft model (vantis_test::CraftScene) as object type 1, also shown
// for type 83 (the surface target, drawn by its root meshes): what the
// picture drew is read from the 640 x 480 16-bit frame.
class KsCraftPicture : public KsTest {
 protected:
  static constexpr uint8_t kCraftType = 1, kSurfaceTargetType = 83;
  void SetUp() override {
    KsTest::SetUp();
    if (HasFatalFailure()) return;
    g_projScaleInt = 512, g_projScaleHalfInt = 256, g_projPerspectiveShift = 9;
    scene_ = std::make_unique<vantis_test::CraftScene>(0);
    ASSERT_TRUE(scene_->ok());
    // The surface target's type shows the craft's model too.
    const ModelMeshTypes* bound = ModelMesh_Types();
    ASSERT_NE(bound, nullptr);
    std::memcpy(models_, bound->loadedModels, sizeof models_);
    std::memcpy(rows_, bound->modelTypes, sizeof rows_);
    models_[kSurfaceTargetType] = models_[kCraftType];
    rows_[kSurfaceTargetType] = rows_[kCraftType];
    rows_[kSurfaceTargetType].flags |= 1;  // a model of its own meshes
    types_ = {models_, rows_};
    ModelMesh_BindTypes(&types_);
    saved_lighting_ = g_dirLightingEnabled;
  }
  void TearDown() override {
    g_dirLightingEnabled = saved_lighting_;
    scene_.reset();
    KsTest::TearDown();
  }
  std::vector<uint16_t> Picture() { return TakePicture(*frame_); }
  // The pixels of `picture` that differ from `sky` within `radius` of (x, y).
  static int DifferNear(const std::vector<uint16_t>& picture, const std::vector<uint16_t>& sky, int x, int y,
                        int radius) {
    int n = 0;
    for (int v = std::max(0, y - radius); v <= std::min(479, y + radius); ++v)
      for (int u = std::max(0, x - radius); u <= std::min(639, x + radius); ++u)
        n += picture[(size_t)v * 640 + u] != sky[(size_t)v * 640 + u];
    return n;
  }
  // The summed red and blue of the pixels within `radius` of (x, y).
  static long Brightness(const std::vector<uint16_t>& picture, int x, int y, int radius) {
    long sum = 0;
    for (int v = y - radius; v <= y + radius; ++v)
      for (int u = x - radius; u <= x + radius; ++u) {
        const uint16_t p = picture[(size_t)v * 640 + u];
        sum += (p >> 11) + (p & 31);
      }
    return sum;
  }

  std::unique_ptr<vantis_test::CraftScene> scene_;
  uint16_t models_[MODEL_MESH_TYPES] = {};
  KsModelTypeInfo rows_[MODEL_MESH_TYPES] = {};
  ModelMeshTypes types_ = {};
  int32_t saved_lighting_ = 0;
};

}  // namespace

// A craft, a projectile (turned to face the eye about its roll) and the
// surface target (its root meshes) of the built model, each alone in the
// middle of the view: each covers the middle of the frame where the sky
// alone shows none of it, and the picture's work pools are given back at
// its end.
TEST_F(KsCraftPicture, CraftProjectilesAndTheSurfaceTargetShowInTheFrame) {
  const std::vector<uint16_t> sky = Picture();
  struct Case {
    const char* what;
    uint16_t slot;
    uint8_t genus, type;
  };
  const Case cases[] = {
      {"a craft", 3, 0, kCraftType},
      {"a projectile", 30, 5, kCraftType},
      {"the surface target", 80, 10, kSurfaceTargetType},
  };
  for (const Case& c : cases) {
    Place(c.slot, c.genus, c.type, 0, 0, 250, 64);
    const std::vector<uint16_t> shown = Picture();
    g_objectTable[c.slot] = {};
    EXPECT_EQ(ListReferences(), std::vector<uint16_t>{c.slot}) << c.what;
    EXPECT_GT(DifferNear(shown, sky, 320, 240, 40), 1000) << c.what << " drawn in the middle";
    EXPECT_NE(shown[240 * 640 + 320], 0) << c.what;
    EXPECT_EQ(g_visFaceList, nullptr) << c.what << ": the picture's pools unlocked at its end";
  }
  EXPECT_EQ(DifferNear(Picture(), sky, 320, 240, 40), 0) << "nothing in view: the sky alone";
}

// With local lights on, an explosion beside a craft lights the side facing
// it: the craft's pixels there are brighter than with the lights off. (The
// software faces take their lights per pixel; the lights the picture gives
// the craft's vertices show in mode 511: PictureModes.)
TEST_F(KsCraftPicture, CraftAreLitOnlyWithLocalLightsOn) {
  g_dirLightingEnabled = 0;  // only the point lights light the craft
  Place(2, 0, kCraftType, 0, 0, 400, 0x100);
  Place(92, 13, 133, -300, 0, 400).frame = 4;
  long brightness[2] = {};
  for (int level : {0, 2}) {
    g_localLightsLevel = level;
    g_transformLightDirectionToObjectSpace = 0;
    const std::vector<uint16_t> shown = Picture();
    brightness[level ? 1 : 0] = Brightness(shown, 320, 240, 30);
    EXPECT_EQ(g_transformLightDirectionToObjectSpace, 1);
  }
  EXPECT_GT(brightness[1], brightness[0] + 100) << "lit by the explosion";
}

TEST_F(KsFlightResolution, ModesSetTheDisplayConstants) {
  struct Case {
    uint16_t mode;
    int32_t width, height, clear, scale, half, shift, aspect, resolution_scale;
    const char* directory;
  };
  const Case cases[] = {
      {KS_FLIGHT_MODE_640x480, 640, 480, 455, 512, 256, 9, 0, 2, ";CP640\\"},
      {KS_FLIGHT_MODE_640x480x16, 640, 480, 455, 512, 256, 9, 0, 2, ";CP640\\"},
      {KS_FLIGHT_MODE_DIRECT3D, 640, 480, 455, 512, 256, 9, 0, 2, ";CP640\\"},
      {KS_FLIGHT_MODE_320x200, 320, 200, 189, 256, 128, 8, 59578, 1, ";CP320\\"},
  };
  for (const Case& c : cases) {
    g_flightResolutionMode = c.mode;
    g_flightDefaultResolutionMode = c.mode;
    g_surfacePitch = 7;
    EXPECT_STREQ(Ks_InitFlightResolution(), c.directory);
    EXPECT_EQ(g_flightScreenWidth, c.width);
    EXPECT_EQ(g_flightScreenHeight, c.height);
    EXPECT_EQ(g_hudClearHeight, c.clear);
    EXPECT_EQ(g_projScaleInt, c.scale);
    EXPECT_EQ(g_projScaleHalfInt, (uint32_t)c.half);
    EXPECT_EQ(g_projPerspectiveShift, c.shift);
    EXPECT_EQ(g_projAspectY, c.aspect);
    EXPECT_EQ(g_flightResolutionScale, c.resolution_scale);
    EXPECT_EQ(g_surfacePitch, 7);  // the lock's
  }
  EXPECT_EQ(g_swFramebufferClearChunkSize, 0x10000);
  EXPECT_EQ(g_flightLowResolutionState, 1);
}

// A rebuild that does not happen (here: no flight display is up, only the
// fixture's 16-bit surface) keeps the bytes a pixel. Over the flight display
// (windowed, 640 x 480 at 8 bits) the default mode leaves the display as it
// is; another mode rebuilds it, and the flight's lock is held again after
// it, on the new surface.
TEST_F(KsFlightResolution, OnlyAnotherModeThanTheDefaultRebuildsTheDisplay) {
  g_flightDefaultResolutionMode = KS_FLIGHT_MODE_640x480;
  g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
  g_appliedDisplayMode = KS_FLIGHT_MODE_640x480;
  ASSERT_EQ(g_flightBytesPerPixel, 2);
  FlightDisplay_LockSurface();
  Ks_InitFlightResolution();
  EXPECT_EQ(g_appliedDisplayMode, KS_FLIGHT_MODE_640x480);
  EXPECT_EQ(g_flightBytesPerPixel, 2) << "kept: no rebuild happened";
  EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 1);
  FlightDisplay_UnlockSurface();

  frame_.reset();  // the display's own surfaces instead
  vantis_test::MessageBoxRecorder boxes;
  ASSERT_TRUE(vantis_test::OpenSoftwareFlightDisplay());
  g_flightDefaultResolutionMode = g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
  FlightDisplay_LockSurface();  // as the flight holds it
  ASSERT_EQ(FlightDisplay_GetSurfaceLockCount(), 1);
  Ks_InitFlightResolution();
  EXPECT_EQ(g_appliedDisplayMode, KS_FLIGHT_MODE_640x480) << "the default mode: no rebuild";
  EXPECT_EQ(g_flightBytesPerPixel, 1);

  g_flightDefaultResolutionMode = KS_FLIGHT_MODE_640x480;
  Ks_InitFlightResolution();
  EXPECT_EQ(g_appliedDisplayMode, KS_FLIGHT_MODE_640x480x16);
  EXPECT_EQ(g_flightBytesPerPixel, 2);
  EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 1) << "locked again after it";
  EXPECT_NE(g_surfacePixels, nullptr);
  EXPECT_EQ(g_surfacePitch, 1280) << "the new 16-bit surface's";
  FlightDisplay_UnlockSurface();
  vantis_test::CloseSoftwareFlightDisplay();
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST(KsFlightPanel, LayoutOfTheEngineThatFlies) {
  vantis_test::QuietFlightTypesBound flight_types;
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  const KsFlightPanelLayout* layout = KsFlightPanel_Layout();
  EXPECT_EQ(layout->entry[0], 132);
  EXPECT_EQ(layout->entry[13], 114);
  EXPECT_EQ(layout->entry[25], 5);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  layout = KsFlightPanel_Layout();
  KsFlightTypes_Select(KS_EDITION_98);
  EXPECT_EQ(layout->entry[0], 66);
  EXPECT_EQ(layout->entry[13], 57);
  EXPECT_EQ(layout->entry[25], 2);
}

namespace {

// The picture step over the real renderer and the software rasteriser,
// drawing into a 640 x 480 16-bit frame what a flight over the battle
// station or on the proving grounds shows: the station's surface and trench
// (its two textures in storage) and course objects built as boxes of one
// colour each. The eye looks along +y with +z up; the picture is read back
// from the frame.
constexpr uint16_t kCourseColour = vantis_test::Rgb565(248, 128, 0);

class KsFramePicture : public vantis_test::OptRuntime {
 protected:
  void SetUp() override {
    OptRuntime::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Put(vantis_test::kStationSurfaceFile, vantis_test::StationSurfaceTextureFile()));
    ASSERT_TRUE(Put(vantis_test::kStationTrenchFile, vantis_test::StationTrenchTextureFile()));
    saved_mode_ = g_flightResolutionMode, saved_preset_ = g_flightGraphicsDetailPreset;
    saved_mip_ = g_textureMipScale, saved_surface_ = g_grimholdSurfaceModeActive;
    saved_list_ = g_renderObjectListEntries, saved_target_ = g_playerFlightState.target;
    saved_hardware_ = g_useHardware3D;
    std::memcpy(saved_sizes_, g_modelTypeTable, sizeof saved_sizes_);
    std::memcpy(saved_mission_, g_missionObjects, sizeof saved_mission_);
    std::memcpy(saved_objects_, g_objectTable, sizeof saved_objects_);
    for (int i = 0; i < 9; ++i) saved_view_[i] = *kObjectView[i];
    g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
    g_flightGraphicsDetailPreset = 3;
    g_textureMipScale = 1.0f;
    g_useHardware3D = 0;
    std::memset(g_surfaceCellDamageStates, 0, sizeof(KsSurfaceCellDamage) * CREATE_SURFACE_CELLS);
    for (int t = 160; t < 211; ++t) g_modelTypeTable[t].size = 3000;
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    g_renderObjectListEntries = reinterpret_cast<uint8_t*>(list_);
    g_playerFlightState.target = KS_FLIGHT_WORLD_NO_OBJECT;  // no target box
    frame_ = std::make_unique<vantis_test::FrameSurface>(640, 480, 2);
    scene_ = std::make_unique<vantis_test::StationScene>();
    ASSERT_TRUE(scene_->ok());
    // The camera stays where the test puts it.
    KsFlightWorld world = {};
    world.camera = &g_flightCamera;
    world.elapsed_ticks = &g_elapsedTicks;
    world.calc_view = [](int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, KsFlightObject*) {};
    KsFlightWorld_Install(&world);
  }
  void TearDown() override {
    Ks_ClearRenderList();
    FlightStarfield_Release();
    models_.Free();
    scene_.reset();
    frame_.reset();
    gate_Reset();
    g_flightResolutionMode = saved_mode_, g_flightGraphicsDetailPreset = saved_preset_;
    g_textureMipScale = saved_mip_, g_grimholdSurfaceModeActive = saved_surface_;
    g_renderObjectListEntries = saved_list_, g_playerFlightState.target = saved_target_;
    g_useHardware3D = saved_hardware_;
    std::memcpy(g_modelTypeTable, saved_sizes_, sizeof saved_sizes_);
    std::memcpy(g_missionObjects, saved_mission_, sizeof saved_mission_);
    std::memcpy(g_objectTable, saved_objects_, sizeof saved_objects_);
    for (int i = 0; i < 9; ++i) *kObjectView[i] = saved_view_[i];
    std::memset(g_surfaceCellDamageStates, 0, sizeof(KsSurfaceCellDamage) * CREATE_SURFACE_CELLS);
    OptRuntime::TearDown();
  }
  // The eye at (x, y, z) looking along +y tilted `up` (sine and cosine in
  // 32,767ths) above the horizon; the objects' view matrix is the camera's.
  static void Look(int32_t x, int32_t y, int32_t z, int32_t sine = 0, int32_t cosine = 32767) {
    g_flightCamera.eye[0] = x, g_flightCamera.eye[1] = y, g_flightCamera.eye[2] = z;
    const int32_t m[9] = {32767, 0, 0, 0, sine, -cosine, 0, cosine, sine};
    int32_t* camera[9] = {&g_camMatR0_X, &g_camMatR0_Y, &g_camMatR0_Z, &g_camMatR1_X, &g_camMatR1_Y,
                          &g_camMatR1_Z, &g_camMatR2_X, &g_camMatR2_Y, &g_camMatR2_Z};
    for (int i = 0; i < 9; ++i) *camera[i] = *kObjectView[i] = m[i];
  }
  std::vector<uint16_t> Picture() { return TakePicture(*frame_); }
  static inline int32_t* const kObjectView[9] = {&g_objViewMat_R0_X, &g_objViewMat_R0_Y, &g_objViewMat_R0_Z,
                                                 &g_objViewMat_R1_X, &g_objViewMat_R1_Y, &g_objViewMat_R1_Z,
                                                 &g_objViewMat_R2_X, &g_objViewMat_R2_Y, &g_objViewMat_R2_Z};
  std::unique_ptr<vantis_test::FrameSurface> frame_;
  std::unique_ptr<vantis_test::StationScene> scene_;
  vantis_test::CourseModels models_;
  KsRenderListEntry list_[KS_RENDER_LIST_CAPACITY] = {};
  uint16_t saved_mode_ = 0, saved_target_ = 0;
  uint8_t saved_preset_ = 0, saved_surface_ = 0;
  float saved_mip_ = 0;
  int saved_hardware_ = 0;
  uint8_t* saved_list_ = nullptr;
  int32_t saved_view_[9] = {};
  KsModelTypeInfo saved_sizes_[MODEL_TYPES_COUNT] = {};
  KsMissionObject saved_mission_[FLIGHTOBJ_MISSION_OBJECTS] = {};
  KsFlightObject saved_objects_[FLIGHTOBJ_SLOTS] = {};
};

}  // namespace

// Over the battle station the picture shows its surface and trench while
// the view tilts down or the camera is below the surface (in the trench,
// looking up at its walls); looking up from above it there is nothing of
// the station to show, and away from the station never.
TEST_F(KsFramePicture, TheBattleStationShowsWhenTheViewTiltsDownOrTheCameraIsBelow) {
  struct Case {
    const char* what;
    int32_t x, z, sine, cosine;
    int least, most;  // pixels that differ from the sky alone
  };
  const Case cases[] = {
      {"level, beside the trench: the surface below the horizon", 0x8000, 0x100, 0, 32767, 100000, 640 * 480},
      {"near the trench's floor, 53 degrees up: its walls", 0, -6000, 26214, 19660, 10000, 640 * 480},
      {"53 degrees up from above the surface: nothing", 0x8000, 0x100, 26214, 19660, 0, 0},
  };
  for (const Case& c : cases) {
    Look(c.x, 0x8000, c.z, c.sine, c.cosine);
    g_grimholdSurfaceModeActive = 0;
    const std::vector<uint16_t> sky = Picture();
    EXPECT_LT(640 * 480 - std::count(sky.begin(), sky.end(), 0), 1000) << c.what << ": only stars without the station";
    g_grimholdSurfaceModeActive = 1;
    const std::vector<uint16_t> station = Picture();
    int differ = 0;
    for (size_t i = 0; i < sky.size(); ++i) differ += station[i] != sky[i];
    EXPECT_GE(differ, c.least) << c.what;
    EXPECT_LE(differ, c.most) << c.what;
  }
  EXPECT_TRUE(boxes_.boxes().empty()) << LastBox();
}

// A course object in view is drawn by the course with its own parts; a
// static object's genus beside it draws nothing of the course's.
TEST_F(KsFramePicture, CourseObjectsInViewAreDrawnByTheCourse) {
  vantis_test::CourseBoxes boxes;
  vantis_test::CourseLooks looks;
  for (int mesh = 0; mesh < 2; ++mesh) {
    boxes[{GATE_FINISH_TYPE, mesh}] = {{-500, -500, -500}, {500, 500, 500}, {0, 0, 0}};
    looks[{GATE_FINISH_TYPE, mesh}] = {{kCourseColour}, 0};
  }
  ASSERT_TRUE(models_.Load(boxes, looks));
  g_modelTypeTable[GATE_FINISH_TYPE].size = 1000;
  Look(0, 0, 0);
  KsMissionObject& gate = g_missionObjects[5];
  gate.missionGenus = GATE_GENUS, gate.missionType = GATE_FINISH_TYPE;
  gate.missionY = 16;  // 4,096 ahead
  const std::vector<uint16_t> shown = Picture();
  EXPECT_GT(std::count(shown.begin(), shown.end(), kCourseColour), 1000);
  EXPECT_EQ(shown[240 * 640 + 320], kCourseColour) << "in the middle of the view";
  gate.missionY = -16;  // behind the eye
  const std::vector<uint16_t> behind = Picture();
  EXPECT_EQ(std::count(behind.begin(), behind.end(), kCourseColour), 0);
  EXPECT_TRUE(boxes_.boxes().empty()) << LastBox();
}
