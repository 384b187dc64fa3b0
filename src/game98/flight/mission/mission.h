// The mission's goals: once a second of the flight (every frame while the
// flight is asked to end) the goal of every flight group is judged from the
// group's counters, the destroy and protect marks of the mission objects are
// checked and, over the battle-station surface, the surface goals; the
// results go to the mission runtime record for the cockpit and the
// debriefing. When everything asked for is done the flight announces success;
// when nothing is left that could still complete the mission it announces
// failure. Ending the flight after an announcement is the clock work's and
// the flight session's. Main thread only.
#pragma once
#include <cstdint>

enum : uint16_t {
  MISSION_TIMER_GOALS = 2,          // the flight countdown timer of the goal checks
  MISSION_CHECK_TICKS = 236,        // between two ordinary checks
  MISSION_ANNOUNCED_TICKS = 14160,  // after an announcement (60 seconds)
  MISSION_MESSAGE_COMPLETE = 160,
  MISSION_MESSAGE_TEXT_LINE = 161,  // shows its argument, a line of the mission's text
  MISSION_MESSAGE_FAILED = 74,
  MISSION_SOUND_COMPLETE = 37,
  MISSION_TEXT_LINE_BYTES = 64,
};

// Results of a goal: none asked, not (yet) met, met.
enum : uint8_t { MISSION_GOAL_NONE = 0, MISSION_GOAL_NOT_MET = 1, MISSION_GOAL_MET = 2 };

// Marks of a mission object's flags.
enum : uint8_t { MISSION_MARK_DESTROY = 4, MISSION_MARK_PROTECT = 8 };

// The goal check of one flight frame.
void Mission_UpdateLogic(void);

// What the pilot records' update reads of and tells the debriefing through
// the runtime record: the mission score, the historic mission, rank, medal
// and tour film to announce.
struct PilotNews;
void Mission_ReadNews(PilotNews* out);
void Mission_WriteNews(const PilotNews* news);

// Whether flight group `group` (0..15) has met its goal as the counters stand
// now: the group's result byte, MISSION_GOAL_NONE for a group without a goal.
uint8_t Mission_GroupGoalResult(uint32_t group);
