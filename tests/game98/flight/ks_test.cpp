#include "game98/flight/ks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/create.h"
#include "game98/flight/flight.h"
#include "game98/flight/flightobj.h"
#include "game98/flight/model_types.h"
#include "port/config/preferences.h"
#include "port/flight/flight_world.h"
#include "sonary/sound/flight_music.h"

namespace {

std::vector<std::string> g_calls;
uint32_t g_nowMs = 0;
int g_cdAvailable = 1;

void Record(const std::string& call) { g_calls.push_back(call); }

// A cleared flight seen through the port's world (so the reference period's
// ticks are the frame's), recording hooks, a fake CD whose tracks last
// 100 + track seconds and a fake millisecond clock.
class FlightClock : public ::testing::Test {
 protected:
  void SetUp() override {
    KsFlightWorld world = {};
    world.elapsed_ticks = &g_elapsedTicks;
    KsFlightWorld_Install(&world);
    static const KsUpdateHooks kHooks = {
        [](int32_t number, int32_t a, int32_t b) {
          Record("message " + std::to_string(number) + (a || b ? " " + std::to_string(a) + " " + std::to_string(b) : ""));
        },
        [](int32_t effect, int32_t) { Record("sound " + std::to_string(effect)); },
        [] { Record("replay camera"); },
        [](int32_t view) { Record("pilot view " + std::to_string(view)); },
        [] { return g_cdAvailable; },
        [](int32_t track, int32_t minute, int32_t second) {
          Record("play " + std::to_string(track) + " " + std::to_string(minute) + ":" + std::to_string(second));
          return 1;
        },
        [](int32_t track) { return (uint32_t)(100 + track) * 1000u; },
        [] { Record("stop"); },
        [] { return g_nowMs; },
        [] { Record("script step"); },
    };
    Ks_SetHooks(&kHooks);
    saved_highlight_ = g_targetHighlightObjectAndBlinkBits;
    saved_blink_ = g_targetHighlightBlinkTicks;
    Clear();
  }
  void TearDown() override {
    Clear();
    g_targetHighlightObjectAndBlinkBits = saved_highlight_;
    g_targetHighlightBlinkTicks = saved_blink_;
    Ks_SetHooks(nullptr);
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
    g_nowMs = 0;
    g_cdAvailable = 1;
    g_calls.clear();
    for (uint16_t& health : g_playerFlightState.subsystemHealth) health = 100;
  }
  uint16_t saved_highlight_ = 0;
  int16_t saved_blink_ = 0;
  // The player's craft in slot 0 of flight group 0.
  static KsCraftState& Player() {
    g_objectTable[0].type = 1;
    g_objectTable[0].state = &g_craftTable[0];
    g_playerFlightState.slot = 0;
    g_playerFlightState.flightGroup = 0;
    return g_craftTable[0];
  }
  // Runs whole seconds of 236-tick frames; the calls of each second that
  // made any, as "second: call".
  static std::vector<std::string> RunSeconds(int seconds) {
    std::vector<std::string> timeline;
    for (int s = 1; s <= seconds; ++s) {
      g_calls.clear();
      g_elapsedTicks = KS_FLIGHT_TICKS_PER_SECOND;
      Ks_updatetime();
      for (const std::string& call : g_calls) timeline.push_back(std::to_string(s) + ": " + call);
    }
    g_calls.clear();
    return timeline;
  }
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
  std::vector<std::string> expected = {"61: message 70", "61: sound 38", "121: message 71", "121: sound 38"};
  for (int s = 166; s <= 180; ++s) expected.push_back(std::to_string(s) + ": sound 23");
  for (const char* call : {"pilot view 0", "sound 29", "message 72", "sound 23"})
    expected.push_back(std::string("181: ") + call);
  EXPECT_EQ(RunSeconds(181), expected);
  EXPECT_EQ(g_hyperspaceflag, 1);
  EXPECT_EQ(g_flightCamera.externalView, 0);
  EXPECT_EQ(g_flightCamera.target, 0);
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
  };
  const Case cases[] = {
      {"ejected over a departure", 1, 0, 1, 1, {"sound 23"}, 3, 1, 0},
      {"no departure", 1, 0, 0, 0, {"replay camera", "sound 23"}, 3, 1, 0},
      {"course", 0, 1, 0, 0, {"replay camera", "sound 23"}, 1, 1, 0},
      {"tour: the clock stays at 0:00", 3, 0, 0, 0, {}, 3, 0, 0},
      {"other kind: a beep", 0, 0, 0, 0, {"sound 23"}, 3, 0, 0},
  };
  for (const Case& c : cases) {
    Clear();
    Player();
    g_missionRuntimeState.flightEndState = 3;
    g_missionRuntimeState.flightKind = c.kind;
    g_missionRuntimeState.courseActive = c.course;
    g_missionFlightGroups[0].departure = c.departure;
    g_playerFlightState.ejected = c.ejected;
    g_elapsedTicks = KS_FLIGHT_TICKS_PER_SECOND;
    Ks_updatetime();
    EXPECT_EQ(g_calls, c.calls) << c.what;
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
  const std::vector<std::string> expected = {"6: message 24 35 26", "6: sound 37", "7: message 24 166 26",
                                             "7: sound 37"};
  EXPECT_EQ(RunSeconds(7), expected);
  EXPECT_EQ(p.subsystemHealth[6], 100);
  EXPECT_EQ(p.subsystemHealth[2], 100);
  EXPECT_EQ(craft.ionSystemFlags, 0x01 | 0x10);
  // A timer restored below 0 has run out: repaired at the next second.
  p.subsystemHealth[3] = 0;
  p.repairTimers[3] = -3;
  EXPECT_EQ(RunSeconds(1), (std::vector<std::string>{"1: message 24 28 26", "1: sound 37"}));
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

class FlightMusic : public FlightClock {
 protected:
  void SetUp() override {
    FlightClock::SetUp();
    saved_[0] = g_flightDigitalSoundEnabled;
    saved_[1] = g_flightMusicEnabled;
    g_flightDigitalSoundEnabled = 1;
    g_flightMusicEnabled = 1;
  }
  void TearDown() override {
    g_flightDigitalSoundEnabled = saved_[0];
    g_flightMusicEnabled = saved_[1];
    FlightClock::TearDown();
  }
  // The loop track as the session starts it at `now`.
  static KsFlightCdMusic& Looping(uint32_t now, int32_t remaining) {
    KsFlightCdMusic& cd = *Ks_CdMusic();
    cd.dynamic_state = KS_TRACK_LOOP;
    cd.remaining_ms = remaining;
    cd.base_duration_ms = 102000;
    cd.last_update_ms = now;
    g_nowMs = now;
    return cd;
  }
  uint8_t saved_[2] = {};
};

// The victory track starts once: after the latch the loop track is not
// replaced again, and when the victory track ends the loop comes back.
TEST_F(FlightMusic, VictoryOncePerFlight) {
  KsFlightCdMusic& cd = Looping(5000, 60000);
  g_nowMs = 6000;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(cd.remaining_ms, 59000);
  EXPECT_TRUE(g_calls.empty());

  g_missionRuntimeState.missionComplete = 1;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_calls, std::vector<std::string>{"play 3 0:0"});
  EXPECT_EQ(cd.dynamic_state, KS_TRACK_VICTORY);
  EXPECT_EQ(cd.remaining_ms, 103000);
  EXPECT_EQ(cd.latch, 1);

  g_calls.clear();
  g_nowMs += 103000;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_calls, std::vector<std::string>{"play 2 0:0"});
  g_calls.clear();
  g_nowMs += 1000;
  Ks_UpdateDynamicMusicState();
  EXPECT_TRUE(g_calls.empty()) << "the latch keeps the loop track";
  EXPECT_EQ(cd.dynamic_state, KS_TRACK_LOOP);
}

// Failure wins over success for the outcome's track.
TEST_F(FlightMusic, DefeatTrack) {
  Looping(0, 60000);
  g_missionRuntimeState.missionComplete = 1;
  g_missionRuntimeState.missionFailedShown = 1;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_calls, std::vector<std::string>{"play 7 0:0"});
}

// A flight resumed after a suspension goes on in the track where it was.
TEST_F(FlightMusic, ResumesFromTheSavedTime) {
  KsFlightCdMusic& cd = Looping(0, 0);
  cd.base_duration_ms = 102000;
  cd.saved_remaining_ms = 102000 - 75500;  // 1:15.5 played
  g_nowMs = 40000;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_calls, std::vector<std::string>{"play 2 1:15"});
  EXPECT_EQ(cd.remaining_ms, 26500);
  EXPECT_EQ(cd.saved_remaining_ms, 0);
  EXPECT_EQ(cd.last_update_ms, 40000u);
  EXPECT_EQ(g_dynamicMusicResumeMinute, 1);
  EXPECT_EQ(g_dynamicMusicResumeSecond, 15);
}

// Without CD music (or with music off) the CD is stopped and its times
// cleared; while the music script runs, its own step runs instead.
TEST_F(FlightMusic, WithoutCdOrWithTheScript) {
  KsFlightCdMusic& cd = Looping(0, 5000);
  cd.saved_remaining_ms = 300;
  g_cdAvailable = 0;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_calls, std::vector<std::string>{"stop"});
  EXPECT_EQ(cd.remaining_ms, 0);
  EXPECT_EQ(cd.saved_remaining_ms, 0);

  g_calls.clear();
  g_cdAvailable = 1;
  g_flightMusicEnabled = 0;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_calls, std::vector<std::string>{"stop"});

  g_calls.clear();
  g_musicEventDispatchGate = 1;
  Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_calls, std::vector<std::string>{"script step"});
}

}  // namespace
