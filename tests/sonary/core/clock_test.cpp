/*
 * Checks how elapsed microseconds become driver ticks, how those ticks feed the slower 60 Hz and
 * 10 Hz clocks, and how a back end is opened, closed and released around an instance. Most tests
 * create an instance through the fixture, push time in with sonary_advance or Tick, then read the
 * accumulators, group levels or recorded events. The ducking tests also need a sound that is still
 * playing and has been moved to the speech group. The last test bypasses the fixture and calls
 * sonary_create itself, so it can make each start-up stage fail.
 */
#include "sonary/core/clock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sonary/core/groups.h"
#include "sonary/core/wave.h"
#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

using vantis_test::MidiContainer;
using vantis_test::MidiTrackWriter;
using vantis_test::RecordingJournal;
using vantis_test::RecordingOptions;

namespace {

class SonaryClock : public vantis_test::SonaryTest {
 protected:
  // Counts ticks indirectly: with the service option on, the recording back end logs an event
  // containing "service" for a tick that was not paused.
  int Services() {
    std::vector<std::string> events = TakeEvents();
    return (int)std::count_if(events.begin(), events.end(),
                              [](const std::string& e) { return e.find("service") != std::string::npos; });
  }
};

// A sound that keeps playing: one note, then nothing for a long while.
std::vector<uint8_t> LongSound() {
  // 0x0FFFFFFF is the largest delta time a MIDI file can encode, so the track does not end during
  // a test and the speech group stays active.
  return MidiContainer("MIDI", {MidiTrackWriter().NoteOn(0, 0, 60, 1).EndOfTrack(0x0FFFFFFF).Bytes()});
}

// File-level because CountDeferred receives only an int64_t pointer and cannot reach the fixture;
// a test must zero it before use.
int g_deferredRuns = 0;
void CountDeferred(const int64_t*) { ++g_deferredRuns; }

}  // namespace

TEST_F(SonaryClock, ElapsedTimeIsCappedAndRunsWholeTicks) {
  struct Case {
    int timing_mode;
    std::vector<int> calls;
    int ticks;
    int carried;
  };
  // Time above the cap is dropped, not carried: 100,000 in mode 1 leaves 0, not 72,536. Zero and
  // negative calls leave the remainder untouched, so 7,999 survives both.
  const Case cases[] = {
      {1, {100000}, 8, 0},   // taken as 27,464 = 8 x 3,433
      {1, {3432}, 0, 3432},  // no tick yet
      {1, {3432, 1}, 1, 0},  // the next microsecond completes it
      {0, {100000}, 8, 0},   // taken as 64,000 = 8 x 8,000
      {0, {7999, 0, -5}, 0, 7999},
  };
  for (const Case& c : cases) {
    Create(c.timing_mode, RecordingOptions{.service = true});
    for (int e : c.calls) sonary_advance(instance, e);
    EXPECT_EQ(Services(), c.ticks) << c.timing_mode << " " << c.calls[0];
    EXPECT_EQ(instance->tick_accumulator, c.carried);
    Destroy();
  }
}

TEST_F(SonaryClock, SlowClocksAdvanceByWholeTicksAndRunFastInMode0) {
  Create(0);
  g_deferredRuns = 0;
  SonaryCommand command = {};
  command.kind = SONARY_COMMAND_DEFERRED_FN;
  command.deferred_fn = CountDeferred;
  ASSERT_EQ(sonary_defer_command(instance, 60, &command), 0);
  // Each mode 0 tick credits 8,060 us to the slow clocks though it consumes 8,000. After 124 ticks
  // that is 999,440, just short of the 60th step at 60 x 16,667 = 1,000,020.
  Tick(124);
  EXPECT_EQ(g_deferredRuns, 0);
  Tick(1);
  // 125 ticks credit 1,007,500 us: 60 steps of 16,667 and 10 of 100,000.
  EXPECT_EQ(g_deferredRuns, 1);
  EXPECT_EQ(instance->accumulator_60hz, 7480);
  EXPECT_EQ(instance->accumulator_10hz, 7500);
}

TEST_F(SonaryClock, PausedSlowClocksStandStillWhileTicksRun) {
  Create(1, RecordingOptions{.service = true});
  EXPECT_EQ(sonary_resume(instance), 0);  // running: nothing changes
  // Pauses nest: each call returns the new depth, and only the resume that brings it back to 0
  // restarts the clocks.
  EXPECT_EQ(sonary_pause(instance), 1);
  EXPECT_EQ(sonary_pause(instance), 2);
  sonary_advance(instance, 27464);
  EXPECT_EQ(Services(), 0);  // the MIDI tick does its own pause handling
  // All eight ticks were consumed, yet none of their time reached the 60 Hz accumulator.
  EXPECT_EQ(instance->tick_accumulator, 0);
  EXPECT_EQ(instance->accumulator_60hz, 0);
  EXPECT_EQ(sonary_resume(instance), 1);
  EXPECT_EQ(instance->midi.paused, 1);
  EXPECT_EQ(sonary_resume(instance), 0);
  EXPECT_EQ(instance->midi.paused, 0);
  sonary_advance(instance, 3433);
  EXPECT_EQ(Services(), 1);
  EXPECT_EQ(instance->accumulator_60hz, 3433);
}

TEST_F(SonaryClock, SpeechDucksTheMusicLevelAndReleasesItSlowly) {
  Create(1);
  vantis_test::SonarySoundAdd(7, LongSound());
  ASSERT_EQ(sonary_start_sound(instance, 7, 50), 0);
  ASSERT_EQ(sonary_set_param(instance, 7, SONARY_PARAM_GROUP, SN_GROUP_SPEECH), 0);
  EXPECT_EQ(instance->ducking_factor, 47);
  std::vector<int> levels;
  for (int step = 0; step < 6; ++step) {
    SnClock_DuckStep(instance);
    levels.push_back(SnGroups_Raw(instance, SN_GROUP_DUCKED_MUSIC));
  }
  // From 127 the level falls 18 a step; the fifth step would give 37 but stops at the floor of 46.
  EXPECT_EQ(levels, (std::vector<int>{109, 91, 73, 55, 46, 46}));
  ASSERT_EQ(sonary_stop_sound(instance, 7), 0);
  levels.clear();
  for (int step = 0; step < 3; ++step) {
    SnClock_DuckStep(instance);
    levels.push_back(SnGroups_Raw(instance, SN_GROUP_DUCKED_MUSIC));
  }
  // With no speech left, the level climbs by only 3 a step.
  EXPECT_EQ(levels, (std::vector<int>{49, 52, 55}));
  EXPECT_EQ(sonary_set_music_ducking_factor(instance, 129), -5);
  EXPECT_EQ(sonary_set_music_ducking_factor(instance, 128), 0);
}

TEST_F(SonaryClock, TheTenHertzClockRunsTheDuckingStep) {
  Create(1);
  vantis_test::SonarySoundAdd(7, LongSound());
  ASSERT_EQ(sonary_start_sound(instance, 7, 50), 0);
  ASSERT_EQ(sonary_set_param(instance, 7, SONARY_PARAM_GROUP, SN_GROUP_SPEECH), 0);
  // 29 x 3,433 stays under the 100,000 us period; the 30th tick crosses it and triggers one
  // ducking step.
  Tick(29);  // 99,557 us
  EXPECT_EQ(SnGroups_Raw(instance, SN_GROUP_DUCKED_MUSIC), 127);
  Tick(1);  // 102,990 us
  EXPECT_EQ(SnGroups_Raw(instance, SN_GROUP_DUCKED_MUSIC), 109);
}

TEST(SonaryCreate, StartAndStopSequencesOwnTheBackEnd) {
  std::vector<std::pair<int, std::string>> logs;
  SonaryHost host = vantis_test::SonaryTestHost(&logs);
  SonarySettings settings = {0, 1, 0, 1, 0};

  {  // A back end whose open fails is released without close.
    RecordingJournal journal;
    EXPECT_EQ(sonary_create(&host, &settings, RecordingBackendCreate(&journal, {.open_result = 1})), nullptr);
    EXPECT_EQ(journal.opens, 1);
    EXPECT_EQ(journal.closes, 0);
    // sonary_create takes ownership of the back end even when it returns null, so the caller must
    // not release it again.
    EXPECT_EQ(journal.releases, 1);
  }
  {  // Missing host or settings: released at once.
    RecordingJournal journal;
    EXPECT_EQ(sonary_create(nullptr, &settings, RecordingBackendCreate(&journal)), nullptr);
    EXPECT_EQ(sonary_create(&host, nullptr, RecordingBackendCreate(&journal)), nullptr);
    EXPECT_EQ(journal.opens, 0);
    EXPECT_EQ(journal.releases, 2);
  }
  {  // A module that fails (files without a sound-address slot) closes and releases.
    RecordingJournal journal;
    SonaryHost broken = host;
    broken.sound_address = nullptr;
    EXPECT_EQ(sonary_create(&broken, &settings, RecordingBackendCreate(&journal)), nullptr);
    // The back end was already open when the module failed, so unlike the cases above it needs a
    // close too.
    EXPECT_EQ(journal.closes, 1);
    EXPECT_EQ(journal.releases, 1);
  }
  {  // Success: rate 0 means 44,100; a wave mix count of 0 becomes 4.
    RecordingJournal journal;
    // The failed creations share this log, so it is emptied to keep the checks below to this run's
    // messages.
    logs.clear();
    SonaryInstance* instance = sonary_create(&host, &settings, RecordingBackendCreate(&journal));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(journal.open_rate, 44100);
    EXPECT_EQ(instance->settings.wave_mix_count, 4);
    bool replaced = false;
    for (auto& entry : logs) replaced |= entry.second == "TR: waveMixCount out of range, defaulting to 4...";
    EXPECT_TRUE(replaced);
    EXPECT_EQ(logs.back().second, "Initialization complete...");
    EXPECT_EQ(sonary_destroy(instance), 0);
    EXPECT_EQ(journal.closes, 1);
    EXPECT_EQ(journal.releases, 1);
    EXPECT_EQ(sonary_destroy(nullptr), -1);
  }
}
