// The flight's clock work and its CD music. Once per flight frame the clock
// counts down the ten shared countdown timers and the AI countdowns of every
// craft, blinks the target highlight and, once per second of mission time,
// advances the elapsed mission clock, runs the mission countdown with its
// warnings and its end (a hyperspace jump out or the end of the flight),
// repairs the player's damaged subsystems in priority order and ages every
// live object. Later in the frame the music step keeps the CD music going:
// the flight loop track, and the victory or defeat track once the goals are
// decided. Main thread only.
#pragma once
#include <cstdint>

#include "port/flight/flight_sim.h"

enum : uint16_t {
  KS_SUBSYSTEMS = 8,
  KS_TIMER_REFERENCE_MASK = 0x1CC,  // timers 2, 3, 6, 7 and 8 count by the reference period
  KS_BLINK_BIT = 0x400,
  KS_BLINK_LONG_TICKS = 118,
  KS_BLINK_SHORT_TICKS = 14,
  KS_MESSAGE_REPAIRED = 24,  // "<system> system is <state>"
  KS_MESSAGE_ARG_REPAIRED = 26,
  KS_MESSAGE_TWO_MINUTES = 70,
  KS_MESSAGE_ONE_MINUTE = 71,
  KS_MESSAGE_TIME_EXPIRED = 72,
  KS_SOUND_COUNTDOWN = 23,
  KS_SOUND_HYPERSPACE = 29,
  KS_SOUND_REPAIRED = 37,
  KS_SOUND_WARNING = 38,
  KS_TRACK_LOOP = 2,
  KS_TRACK_VICTORY = 3,
  KS_TRACK_DEFEAT = 7,
};

// What the clock work and the music reach outside the flight's tables. A null
// entry is skipped and a null query answers 0.
struct KsUpdateHooks {
  // An in-flight message with up to two arguments (0 none).
  void (*message)(int32_t number, int32_t argument0, int32_t argument1);
  void (*trigger_sound)(int32_t effect, int32_t object);
  void (*check_replay_camera)(void);  // prepares the recording's camera before an end of flight
  void (*set_pilot_view)(int32_t view);
  // The CD music: available, a track played from a time (1 when it plays),
  // a track's length, stop; the multimedia clock in milliseconds.
  int (*cd_available)(void);
  int (*cd_play)(int32_t track, int32_t minute, int32_t second);
  uint32_t (*cd_track_end_ms)(int32_t track);
  void (*cd_stop)(void);
  uint32_t (*now_ms)(void);
  // The interactive music script's own step, run instead of the CD music
  // while the script runs.
  void (*script_music_step)(void);
};
void Ks_SetHooks(const KsUpdateHooks* hooks);  // copied; null: none
const KsUpdateHooks* Ks_Hooks(void);

// The eight subsystem numbers in repair order, as the in-flight status
// screen edits them; the copy of the player's repairOrder.
extern uint8_t g_playerSubsystemRepairPriority[KS_SUBSYSTEMS];
extern int16_t g_targetHighlightBlinkTicks;
extern uint16_t g_playerHyperspaceElapsedTicks;  // ticks since the player's jump began
// Set when the player's preferences are applied; nothing clears it.
extern uint8_t g_flightMusicPlaybackEnabled;
// The four start points (minute, second) into the loop track at flight start.
extern const uint8_t g_flightCdStartMinutes[4];
extern const uint8_t g_flightCdStartSeconds[4];

// The CD music's state, shared with the flight session (which starts the
// loop track and keeps the remaining time across the in-flight menus).
KsFlightCdMusic* Ks_CdMusic(void);
extern uint32_t g_dynamicMusicElapsedMs;
extern uint32_t g_dynamicMusicCurrentTick;
extern uint8_t g_dynamicMusicResumeMinute, g_dynamicMusicResumeSecond;

// The countdown timer `index` (0..9), 0 outside.
uint16_t Ks_CountdownTimer(int32_t index);

void Ks_updatetime(void);
void Ks_UpdateDynamicMusicState(void);
