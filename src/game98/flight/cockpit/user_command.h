// The cockpit command switch: once per flight frame the frame's command
// (g_currentActionKey) is handled, one command a frame: weapons and power,
// targeting, throttle, views and cameras, orders to wingmen, the in-flight
// screens, tessfolds, hyperspace, ejection, sound switches and, in a
// recording, the preference changes made while it was recorded. Then the
// player's continuous controls run. During the hyperspace sequence the frame
// belongs to the sequence instead. Main thread only.
#pragma once
#include <cstdint>

#include "port/world/flight_world.h"

enum : uint16_t {
  USER_END_MISSION = 259,  // the flight's end request: end the mission
  USER_END_MAP = 266,      // leave for the in-flight map,
  USER_END_DAMAGE = 267,   // the damage report,
  USER_END_BRIEFING = 268, // the briefing,
  USER_END_OPTIONS = 269,  // the options
  USER_SOUND_CLICK = 29,
  USER_SOUND_THROTTLE = 30,
  USER_SOUND_TESSFOLDS = 27,
  USER_MESSAGE_FILE_ERROR = 79,
  USER_PLAN_HOME = 53,
  USER_ORDER_EVADE = 251,  // the assigned target that makes a wingman evade
};

// The yaw of the view keys and their pilot views, by code - 48 (49..57).
extern const uint16_t g_viewKeyPitchAngles[10];
extern const uint8_t g_viewKeyHudStateOffsets[10];

// Set when the frame acted on a recorded interface event (the recording's
// preference records, the in-flight screens' status); the flight frame
// clears it.
extern uint8_t g_replayUiEventConsumed;

void user_inputforplane(void);
