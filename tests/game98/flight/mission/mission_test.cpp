#include "game98/flight/mission/mission.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/mission/create.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/pilot.h"
#include "port/edition/flight_types.h"
#include "support/flight_types_stand_in.h"
#include "support/software_display.h"

namespace {

std::vector<std::string> g_calls;

// A running flight (end state 3, goal timer 0) with empty mission tables and
// an empty message band on the flight display; every table the goals read is
// cleared before and after.
class MissionGoals : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    ASSERT_TRUE(vantis_test::OpenSoftwareFlightDisplay());
    Clear();
    g_missionRuntimeState.flightEndState = 3;
  }
  void TearDown() override {
    Clear();
    vantis_test::CloseSoftwareFlightDisplay();
  }
  // The message band as the goals left it: the message shown, then those
  // waiting, each as "message <template>: <text>" (its colour code first);
  // the sounds heard on the way follow.
  static std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    const KsFlightMessage* band = g_readyMessagePaneQueue;
    const int count = band[0].templateIndex == MSG_EMPTY ? 0 : 1 + g_readyMessageQueueCount;
    for (int i = 0; i < count; ++i)
      calls.push_back("message " + std::to_string(band[i].templateIndex) + ": " +
                      std::string(band[i].text, strnlen(band[i].text, MSG_TEXT)));
    calls.insert(calls.end(), g_calls.begin(), g_calls.end());
    return calls;
  }
  static void Clear() {
    std::memset(&g_missionHeader, 0, sizeof g_missionHeader);
    std::memset(g_missionFlightGroups, 0, sizeof g_missionFlightGroups);
    std::memset(g_missionFlightGroupStates, 0, sizeof g_missionFlightGroupStates);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    std::memset(&g_missionRuntimeState, 0, sizeof g_missionRuntimeState);
    std::memset(g_flightGlobalCountdownTimers, 0, sizeof g_flightGlobalCountdownTimers);
    std::memset(g_surfaceCellDamageStates, 0, sizeof g_surfaceCellDamageStates);
    std::memset(g_surfaceGoalCellKeys, 0, sizeof g_surfaceGoalCellKeys);
    std::memset(g_surfaceGoalCellHashSlots, 0, sizeof g_surfaceGoalCellHashSlots);
    g_surfaceSpecialTargetHit = 0;
    g_grimholdSurfaceModeActive = 0;
    g_hyperspaceflag = 0;
    msg_clearmessagequeue();
    std::memset(g_msgArgTable, 0, sizeof g_msgArgTable);
    std::memset(g_messageDynamicStrings, 0, sizeof g_messageDynamicStrings);
    g_calls.clear();
  }
  // Group i with its goal, all its craft and waves out (counters 0).
  static KsFlightGroupState& Group(uint32_t i, uint16_t goal, uint16_t craft, uint16_t waves = 0, uint16_t order = 0) {
    if (g_missionHeader.flightGroupCount <= i) g_missionHeader.flightGroupCount = (uint16_t)(i + 1);
    KsMissionFlightGroup& group = g_missionFlightGroups[i];
    group.goal = goal;
    group.craftCount = craft;
    group.waves = waves;
    group.order = order;
    KsFlightGroupState& state = g_missionFlightGroupStates[i];
    state.created = 1;
    state.craftCreated = (uint8_t)(craft * (waves + 1));
    return state;
  }
  static KsMissionObject& Object(uint32_t k, uint8_t type, uint8_t flags) {
    KsMissionObject& object = g_missionObjects[k];
    object.missionType = object.missionGenus = type;
    object.missionFlags = flags;
    return object;
  }
  static uint16_t GoalTimer() { return g_flightGlobalCountdownTimers[MISSION_TIMER_GOALS]; }
  // The flight's sounds, in order with the other calls.
  vantis_test::FlightCueLog cues_{[](const std::string& line) { g_calls.push_back(line); }};
  // What the goals draw: the message band.
  vantis_test::FlightDrawing drawing_;
};

// Goal code and counters to the group's result.
TEST_F(MissionGoals, GroupGoalTable) {
  struct Case {
    const char* what;
    uint16_t goal, craft, waves, order;
    KsFlightGroupState counters;  // created and craftCreated come from the group
    bool all_out;                 // every craft and wave created
    uint8_t result;
  };
  auto counters = [](uint8_t destroyed, uint8_t departed = 0, uint8_t departed_other = 0) {
    KsFlightGroupState s = {};
    s.craftDestroyed = destroyed;
    s.craftDeparted = departed;
    s.craftDepartedOther = departed_other;
    return s;
  };
  KsFlightGroupState special = {};
  special.specialDestroyed = 1;
  special.specialIdentified = 1;
  KsFlightGroupState captured = {};
  captured.craftCapturedAway = 2;
  captured.craftBoarded = 3;
  captured.craftIdentified = 3;
  const Case cases[] = {
      {"no goal", 0, 3, 0, 0, counters(3), true, MISSION_GOAL_NONE},
      {"all destroyed", 1, 3, 0, 0, counters(3), true, MISSION_GOAL_MET},
      {"one left", 1, 3, 0, 0, counters(2), true, MISSION_GOAL_NOT_MET},
      {"plan: all left by hyperspace", 2, 3, 0, 1, counters(0, 2, 1), true, MISSION_GOAL_MET},
      {"plan: one still here", 2, 3, 0, 1, counters(0, 2, 0), true, MISSION_GOAL_NOT_MET},
      {"no plan: none destroyed", 2, 3, 0, 0, counters(0), true, MISSION_GOAL_MET},
      {"no plan: one destroyed", 2, 3, 0, 0, counters(1), true, MISSION_GOAL_NOT_MET},
      {"special destroyed", 5, 3, 0, 0, special, true, MISSION_GOAL_MET},
      {"special not left", 6, 3, 0, 0, special, true, MISSION_GOAL_NOT_MET},
      {"3 + 1 wave, half is 3", 9, 3, 1, 0, counters(3), true, MISSION_GOAL_MET},
      {"7 craft need 4", 9, 7, 0, 0, counters(3), true, MISSION_GOAL_NOT_MET},
      {"7 craft, 4 destroyed", 9, 7, 0, 0, counters(4), true, MISSION_GOAL_MET},
      {"no plan: at most half destroyed", 10, 7, 0, 0, counters(4), true, MISSION_GOAL_MET},
      {"no plan: more than half destroyed", 10, 7, 0, 0, counters(5), true, MISSION_GOAL_NOT_MET},
      {"plan: half left", 10, 7, 0, 1, counters(0, 3, 1), true, MISSION_GOAL_MET},
      {"half captured", 11, 3, 0, 0, captured, true, MISSION_GOAL_MET},
      {"all boarded", 4, 3, 0, 0, captured, true, MISSION_GOAL_MET},
      {"all captured", 3, 3, 0, 0, captured, true, MISSION_GOAL_NOT_MET},
      {"all identified", 13, 3, 0, 0, captured, true, MISSION_GOAL_MET},
      {"special identified", 14, 3, 0, 0, special, true, MISSION_GOAL_MET},
      {"arrived", 16, 3, 0, 0, counters(0), true, MISSION_GOAL_MET},
      {"always", 40, 3, 0, 0, counters(0), true, MISSION_GOAL_MET},
      // Preconditions: a group not all out is not met before code 16.
      {"waves to come", 1, 3, 1, 0, counters(3), false, MISSION_GOAL_NOT_MET},
      {"first wave of an arrival goal", 16, 3, 1, 0, counters(0), false, MISSION_GOAL_MET},
      {"half destroyed, waves to come", 9, 3, 1, 0, counters(3), false, MISSION_GOAL_NOT_MET},
  };
  for (const Case& c : cases) {
    Clear();
    KsFlightGroupState& state = Group(0, c.goal, c.craft, c.waves, c.order);
    const uint8_t created = state.craftCreated;
    state = c.counters;
    state.created = 1;
    state.craftCreated = c.all_out ? created : (uint8_t)c.craft;
    state.wavesLeft = c.all_out ? 0 : (uint8_t)c.waves;
    EXPECT_EQ(Mission_GroupGoalResult(0), c.result) << c.what;
  }
}

// Under a DOS flight the no-plan goal 10 needs fewer than half destroyed.
TEST_F(MissionGoals, DosFlightCountsHalfStrictly) {
  Group(0, 10, 7).craftDestroyed = 4;
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  const uint8_t dos = Mission_GroupGoalResult(0);
  KsFlightTypes_Select(KS_EDITION_98);
  EXPECT_EQ(dos, MISSION_GOAL_NOT_MET);
  EXPECT_EQ(Mission_GroupGoalResult(0), MISSION_GOAL_MET);
}

// Success: results stored, message 160, sound 37 at no object, then the
// non-empty text lines, each through message 161; a full 64-byte line is
// handed over terminated at its end, not run on into the next line; an empty
// line is left out.
TEST_F(MissionGoals, SuccessAnnouncesTheMissionText) {
  Group(0, 1, 2).craftDestroyed = 2;
  Group(1, 0, 1);
  std::memset(g_missionHeader.text[0], 'A', MISSION_TEXT_LINE_BYTES);  // fills its 64 bytes
  std::strcpy(g_missionHeader.text[1], "Second");
  Mission_UpdateLogic();
  const std::vector<std::string> expected = {
      "message 160: \x01Mission complete", "message 161: \x01" + std::string(64, 'A'), "message 161: \x01Second",
      "sound 37 -1",
  };
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(g_missionRuntimeState.missionComplete, 1);
  EXPECT_EQ(g_missionRuntimeState.groupGoalResult[0], MISSION_GOAL_MET);
  EXPECT_EQ(g_missionRuntimeState.groupGoalResult[1], MISSION_GOAL_NONE);
  EXPECT_EQ(GoalTimer(), MISSION_ANNOUNCED_TICKS);
}

// The check runs only while the flight runs, outside a course and a jump,
// and when its timer has run out or the flight is asked to end.
TEST_F(MissionGoals, RunsOnlyWhenDue) {
  struct Case {
    const char* what;
    uint8_t end_state, end_requested, course, hyperspace;
    uint16_t timer;
    bool runs;
  };
  const Case cases[] = {
      {"due", 3, 0, 0, 0, 0, true},
      {"timer running", 3, 0, 0, 0, 5, false},
      {"end requested", 3, 1, 0, 0, 5, true},
      {"flight over", 1, 1, 0, 0, 0, false},
      {"course", 3, 0, 1, 0, 0, false},
      {"hyperspace", 3, 0, 0, 2, 0, false},
  };
  for (const Case& c : cases) {
    Clear();
    Group(0, 1, 1).craftDestroyed = 1;
    KsMissionRuntimeState& r = g_missionRuntimeState;
    r.flightEndState = c.end_state;
    r.flightEndRequested = c.end_requested;
    r.courseActive = c.course;
    g_hyperspaceflag = c.hyperspace;
    g_flightGlobalCountdownTimers[MISSION_TIMER_GOALS] = c.timer;
    Mission_UpdateLogic();
    EXPECT_EQ(r.missionComplete, c.runs ? 1 : 0) << c.what;
  }
}

// A mission without any goal never succeeds; it fails once every group has
// arrived and nothing goal-carrying is left.
TEST_F(MissionGoals, NoGoalsOnlyFail) {
  Group(0, 0, 2).wavesLeft = 1;
  Mission_UpdateLogic();
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(GoalTimer(), MISSION_CHECK_TICKS);

  g_missionFlightGroupStates[0].wavesLeft = 0;
  g_flightGlobalCountdownTimers[MISSION_TIMER_GOALS] = 0;
  Mission_UpdateLogic();
  EXPECT_EQ(Calls(), std::vector<std::string>{"message 74: \x01Mission objectives not accomplished, return to base"});
  EXPECT_EQ(g_missionRuntimeState.missionFailedShown, 1);
  EXPECT_EQ(g_missionRuntimeState.missionComplete, 0);
  EXPECT_EQ(GoalTimer(), MISSION_ANNOUNCED_TICKS);
}

// What keeps the mission open: a live craft (not the player's) of a group
// with a goal, a group still to arrive, a mission object of the listed types.
TEST_F(MissionGoals, FailureWaitsWhileSomethingIsLeft) {
  enum Left { kCraft, kPlayerOnly, kNotCreated, kObject75, kObject12 };
  struct Case {
    const char* what;
    Left left;
    bool fails;
  };
  const Case cases[] = {
      {"enemy craft of a goal group", kCraft, false},
      {"only the player's craft", kPlayerOnly, true},
      {"a group not created", kNotCreated, false},
      {"an object of type 75", kObject75, false},
      {"an object of type 12", kObject12, true},
  };
  for (const Case& c : cases) {
    Clear();
    g_missionRuntimeState.flightEndState = 3;
    Group(0, 1, 3).craftDestroyed = 2;  // one craft still flies
    Group(1, 0, 1);
    g_playerFlightState.slot = 0;
    g_objectTable[0].type = 1;
    g_objectTable[0].state = &g_craftTable[0];
    if (c.left == kCraft) {
      g_objectTable[5].type = 2;
      g_objectTable[5].state = &g_craftTable[5];
      g_craftTable[5].flightGroup = 0;
    } else if (c.left == kPlayerOnly) {
      g_craftTable[0].flightGroup = 0;
    } else if (c.left == kNotCreated) {
      g_missionFlightGroupStates[1].created = 0;
    } else {
      Object(3, c.left == kObject75 ? 75 : 12, 0);
    }
    Mission_UpdateLogic();
    EXPECT_EQ(g_missionRuntimeState.missionFailedShown, c.fails ? 1 : 0) << c.what;
    EXPECT_EQ(GoalTimer(), c.fails ? MISSION_ANNOUNCED_TICKS : MISSION_CHECK_TICKS) << c.what;
  }
}

// The object goals by category: destroy marks met once the objects are gone,
// protect marks failed once theirs are; a failed protect goal keeps the
// mission from success for good.
TEST_F(MissionGoals, ObjectGoalsByCategory) {
  KsMissionRuntimeState& r = g_missionRuntimeState;
  Object(0, 80, MISSION_MARK_DESTROY);
  Object(1, 83, MISSION_MARK_DESTROY);
  Object(2, 40, MISSION_MARK_PROTECT);
  Object(3, 70, MISSION_MARK_PROTECT);  // a 70/83 destroy goal is present: counts as "other"
  Mission_UpdateLogic();
  EXPECT_EQ(r.destroy80Result, MISSION_GOAL_NOT_MET);
  EXPECT_EQ(r.destroy70Result, MISSION_GOAL_NOT_MET);
  EXPECT_EQ(r.protectOtherResult, MISSION_GOAL_MET);
  EXPECT_EQ(r.protect70Result, 0);
  EXPECT_EQ(r.missionComplete, 0);

  g_missionObjects[0].missionType = 0;
  g_missionObjects[1].missionType = 0;
  g_flightGlobalCountdownTimers[MISSION_TIMER_GOALS] = 0;
  Mission_UpdateLogic();
  EXPECT_EQ(r.destroy80Result, MISSION_GOAL_MET);
  EXPECT_EQ(r.destroy70Result, MISSION_GOAL_MET);
  EXPECT_EQ(r.missionComplete, 1);

  // The protected object is lost: its category fails and so does success.
  Clear();
  r.flightEndState = 3;
  Object(0, 40, MISSION_MARK_PROTECT).missionType = 0;
  Object(1, 12, MISSION_MARK_DESTROY).missionType = 0;
  Mission_UpdateLogic();
  EXPECT_EQ(r.protectOtherResult, MISSION_GOAL_NOT_MET);
  EXPECT_EQ(r.destroyOtherResult, MISSION_GOAL_MET);
  EXPECT_EQ(r.missionComplete, 0);
}

// Success is judged before failure: the frame that meets the last goal
// announces success although nothing else is left.
TEST_F(MissionGoals, SuccessBeforeFailure) {
  Group(0, 1, 2).craftDestroyed = 2;
  Mission_UpdateLogic();
  EXPECT_EQ(g_missionRuntimeState.missionComplete, 1);
  EXPECT_EQ(g_missionRuntimeState.missionFailedShown, 0);
  EXPECT_EQ(Calls().front(), "message 160: \x01Mission complete");
}

// Over the surface: with header flag 4 the special target decides; without
// it every goal cell's damage record must be found (probing on from its
// hash slot, wrapping) with all eight counters at 0. The "no goal at all"
// rule does not apply there.
TEST_F(MissionGoals, SurfaceGoals) {
  KsMissionRuntimeState& r = g_missionRuntimeState;
  g_grimholdSurfaceModeActive = 1;
  g_missionHeader.flags = 4;
  Mission_UpdateLogic();
  EXPECT_EQ(r.destroyOtherResult, MISSION_GOAL_NOT_MET);
  EXPECT_EQ(r.missionComplete, 0);
  EXPECT_TRUE(Calls().empty()) << "no failure over the surface";
  g_surfaceSpecialTargetHit = 1;
  g_flightGlobalCountdownTimers[MISSION_TIMER_GOALS] = 0;
  Mission_UpdateLogic();
  EXPECT_EQ(r.destroyOtherResult, MISSION_GOAL_MET);
  EXPECT_EQ(r.missionComplete, 1);

  struct Case {
    const char* what;
    uint8_t hash_slot;
    uint32_t record_slot;  // where the cell's record lies
    uint8_t counter;       // its first counter
    bool met;
  };
  const Case cases[] = {
      {"at its hash slot, destroyed", 10, 10, 0, true},
      {"at its hash slot, intact", 10, 10, 3, false},
      {"probed on, wrapping", 62, 1, 0, true},
      {"missing", 62, 5, 0, false},
  };
  for (const Case& c : cases) {
    Clear();
    r.flightEndState = 3;
    g_grimholdSurfaceModeActive = 1;
    g_surfaceGoalCellKeys[2] = 0x1234;
    g_surfaceGoalCellHashSlots[2] = c.hash_slot;
    // Other cells occupy the slots between the hash slot and the record.
    for (uint32_t s = c.hash_slot; s != c.record_slot; s = (s + 1) % 64) {
      if (c.record_slot == 5 && s == 2) break;  // "missing": an empty slot ends the probe
      g_surfaceCellDamageStates[s].key = (uint16_t)(0x100 + s);
    }
    g_surfaceCellDamageStates[c.record_slot].key = 0x1234;
    g_surfaceCellDamageStates[c.record_slot].counters[0] = c.counter;
    Mission_UpdateLogic();
    EXPECT_EQ(r.destroy70Result, c.met ? MISSION_GOAL_MET : MISSION_GOAL_NOT_MET) << c.what;
    EXPECT_EQ(r.missionComplete, c.met ? 1 : 0) << c.what;
  }
}

// The pilot records' news goes through the runtime record: what is written
// reads back, and the medal and film are the bytes the front end's mission
// exit is handed.
TEST_F(MissionGoals, PilotNewsRoundTrip) {
  const PilotNews written = {123456, 7, 2, 9, 4};
  Mission_WriteNews(&written);
  PilotNews read = {};
  Mission_ReadNews(&read);
  EXPECT_EQ(read.mission_score, 123456u);
  EXPECT_EQ(read.historic_mission, 7);
  EXPECT_EQ(read.rank, 2);
  EXPECT_EQ(read.medal, 9);
  EXPECT_EQ(read.film, 4);
  EXPECT_EQ(g_missionRuntimeState.exitByte0, 9);
  EXPECT_EQ(g_missionRuntimeState.exitByte1, 4);
  EXPECT_EQ(g_missionRuntimeState.courseScore, 123456);
}

}  // namespace
