// The 1998 flight code's entry, its hold on the host window and the flight's
// shared state: the port starts the game through Flight_Main, and the flight
// display hands g_flightMainWindowHandle to DirectDraw.
#pragma once
#include <cstddef>
#include <cstdint>

// The host window as the flight code knows it; null until bound.
extern void* g_flightMainWindowHandle;

// Pushes the 1998 start-up task with the start-up switches; its result.
int Flight_Main(const char* switches);
// Binds the host window: the main window handle when it was raised and its
// size could be read, else null (and the handle is null).
void* Flight_CreateMainWindow(void);

// ---------------------------------------------------------------------------
// The flight's shared state, read and written by every part of the flight
// code and, through the flight world, by the port's frame and timing.

enum : uint32_t {
  FLIGHT_COUNTDOWN_TIMERS = 10,
  FLIGHT_TIMER_GOALS = 2,
  FLIGHT_TIMER_ARRIVAL_CHECK = 7,  // reloaded with 1,180 ticks
  FLIGHT_TIMER_ARRIVAL_DELAY = 8,  // reloaded with 236 ticks
  FLIGHT_RANDOM_PAIRS = 256,
};

extern uint16_t g_elapsedTicks;   // the frame's game ticks, 236 a second
extern uint16_t g_simStepScale;   // 236 / the frame's ticks
extern uint8_t g_hyperspaceflag;  // 0 none
extern uint16_t g_replayviewmode;  // nonzero while a recording is viewed
extern uint8_t g_grimholdSurfaceModeActive;  // the flight is over the battle station's surface
extern uint8_t g_flightAudioMode;  // 0 off, 1 and 2 the flight's sound modes
extern uint8_t g_playerEngineLoopSuppressed;  // the player's engine hum held off
// Ticks; 0 idle. Counted down by the flight's clock work.
extern uint16_t g_flightGlobalCountdownTimers[FLIGHT_COUNTDOWN_TIMERS];

// A mission clock: the elapsed mission time, or the mission's countdown.
struct KsMissionClock {
  uint16_t spare0;
  uint8_t hours;
  uint8_t minutes;
  uint8_t seconds;
  uint8_t tickByte;
  int16_t tickAccumulator;
};
static_assert(sizeof(KsMissionClock) == 8, "mission clock is 8 bytes");
static_assert(offsetof(KsMissionClock, seconds) == 4, "mission clock layout");
extern KsMissionClock g_missionElapsedClock;
extern KsMissionClock g_missionCountdownClock;

// The mission's runtime record: the proving-ground course's state at its
// head, the tallies of the debriefing, the end of the flight and the goals'
// results, and the per-craft status of the in-flight screens. The course
// logic and the goals own the meaning of the fields they alone use.
struct KsMissionRuntimeState {
  uint8_t courseActive;  // a proving-ground course runs
  uint8_t courseCraft;   // the craft chosen for the course
  uint8_t courseLevel;   // the course number, from the mission file's name
  int32_t courseScore;  // the course's score; after any other flight the mission score
  uint16_t courseGateIndex;  // 0xffff before the course starts
  uint16_t courseGatesPassed, courseGatesMissed, courseGatesRemaining, courseTargetHits, courseBonus;
  uint8_t courseTimeOver[2];  // both set when a course's clock ran out under a penalty
  uint8_t categoryTallies[24];
  // Kills by side (0-2) and category; the bytes after them are spare (the
  // course's time-over flags took two of them).
  uint8_t tallyBlocks[72];
  uint8_t tallySpare[70];
  uint8_t exitByte0;  // the medal to announce (0xff none); handed to the front end's mission exit
  uint8_t exitByte1;  // the tour film to announce (255 none); handed to the mission exit as well
  uint8_t flightKind;  // 0 proving ground, 1 historic combat, 3 tour mission, 5 historic combat in a tour craft
  uint8_t flightEndState;      // 3 while the flight runs; the session's end codes after
  uint8_t flightEndRequested;  // nonzero when the flight is to end
  uint8_t spare193;
  uint8_t missionComplete;
  uint8_t announcedHistoricMission;  // for the debriefing, after the goals' flag
  uint8_t announcedRank;
  uint8_t missionFailedShown;
  uint16_t failureWord;
  uint8_t failureByte;
  uint8_t groupGoalResult[16];  // 0 no goal, 1 not met, 2 met
  uint8_t protectOtherResult, destroyOtherResult;
  uint8_t protect70Result, destroy70Result;
  uint8_t protect80Result, destroy80Result;
  uint16_t craftDistance[28];
  uint8_t craftStatusByte[28];
};
static_assert(offsetof(KsMissionRuntimeState, courseScore) == 4, "mission runtime record layout");
static_assert(offsetof(KsMissionRuntimeState, categoryTallies) == 22, "mission runtime record layout");
static_assert(offsetof(KsMissionRuntimeState, exitByte0) == 188, "mission runtime record layout");
static_assert(offsetof(KsMissionRuntimeState, flightEndState) == 191, "mission runtime record layout");
static_assert(offsetof(KsMissionRuntimeState, groupGoalResult) == 201, "mission runtime record layout");
static_assert(offsetof(KsMissionRuntimeState, craftDistance) == 224, "mission runtime record layout");
static_assert(sizeof(KsMissionRuntimeState) == 308, "mission runtime record is 308 bytes");
extern KsMissionRuntimeState g_missionRuntimeState;

// The 1998 code's 256 random byte pairs, filled at the start of a flight from
// the C library's generator: the first byte of a pair 0..63, the second 0..7.
extern uint8_t g_flightRandomPairs[FLIGHT_RANDOM_PAIRS][2];
void Flight_FillRandomPairs(void);

// How the next flight is entered: 0 a new mission, 1 resuming the flight
// kept for the in-flight menus, 2 a film playback. Whoever starts a flight
// sets it before the flight buffers are set up.
extern int16_t g_flightEntryMode;
