#include "game98/flight/mission/mission.h"

#include <cstring>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/mission/create.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/pilot.h"
#include "port/edition/flight_types.h"

namespace {

// The mission's text lines as the message band shows them. A line of the
// header fills its 64 bytes without a terminator when it is that long; the
// band keeps a pointer and reads up to a terminator, so it is handed a
// terminated copy instead of the header's bytes (which would run on into
// the next line and the group count).
char s_textLines[3][MISSION_TEXT_LINE_BYTES + 1];

void Message(int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); }
void Sound(int32_t effect) {
  KsFlightCues_Sound(effect, -1);
}

uint32_t GroupCount() {
  const uint16_t count = g_missionHeader.flightGroupCount;
  return count < CREATE_FLIGHT_GROUPS ? count : (uint32_t)CREATE_FLIGHT_GROUPS;
}

bool Met(const KsMissionFlightGroup& group, const KsFlightGroupState& state) {
  const uint16_t code = group.goal;
  const uint32_t total = (uint32_t)group.craftCount * ((uint32_t)group.waves + 1);
  const uint32_t half = (total + 1) / 2;
  // Goals 16 and above are about the group's first arrival (or nothing), so
  // they are judged while craft or waves are still to come; every other goal
  // waits for the whole group. (Judging goal 16 only once every wave is out
  // would leave "the group has arrived" unmet while it is plainly there.)
  if (code < 16 && (state.craftCreated != total || state.wavesLeft != 0)) return false;
  const uint8_t plan = group.order < CREATE_ORDERS ? g_orderLeaderPlanId[group.order] : 0;
  const uint32_t departed = (uint32_t)state.craftDeparted + state.craftDepartedOther;
  switch (code) {
    case 1: return state.craftDestroyed == total;
    case 2: return plan ? departed == total : state.craftDestroyed == 0;
    case 3: return state.craftCapturedAway == total;
    case 4: return state.craftBoarded == total;
    case 5: return state.specialDestroyed != 0;
    case 6: return state.specialDeparted != 0;
    case 7: return state.specialCapturedAway != 0;
    case 8: return state.specialBoarded != 0;
    case 9: return state.craftDestroyed >= half;
    case 10:
      if (plan) return departed >= half;
      return KsFlightTypes_Dos() ? state.craftDestroyed < half : state.craftDestroyed <= half;
    case 11: return state.craftCapturedAway >= half;
    case 12: return state.craftBoarded >= half;
    case 13: return state.craftIdentified == total;
    case 14: return state.specialIdentified != 0;
    case 15: return state.craftIdentified >= half;
    case 16: return state.craftCreated != 0;
    default: return true;
  }
}

bool IsType70Or83(uint16_t type) { return type == 70 || type == 83; }

// The goal cells of the surface: 1 when every cell named has its damage
// record and every counter of the record is 0.
bool SurfaceCellsDestroyed() {
  for (uint32_t c = 0; c < 4; ++c) {
    const uint16_t key = g_surfaceGoalCellKeys[c];
    if (key == 0) continue;
    const uint32_t start = g_surfaceGoalCellHashSlots[c] % CREATE_SURFACE_CELLS;
    uint32_t slot = start;
    const KsSurfaceCellDamage* found = nullptr;
    for (;;) {
      const KsSurfaceCellDamage& cell = g_surfaceCellDamageStates[slot];
      if (cell.key == key) {
        found = &cell;
        break;
      }
      if (cell.key == 0) break;
      slot = (slot + 1) % CREATE_SURFACE_CELLS;
      if (slot == start) break;
    }
    if (!found) return false;
    for (uint8_t counter : found->counters)
      if (counter != 0) return false;
  }
  return true;
}

void AnnounceSuccess() {
  KsMissionRuntimeState& r = g_missionRuntimeState;
  r.missionComplete = 1;
  g_flightGlobalCountdownTimers[MISSION_TIMER_GOALS] = MISSION_ANNOUNCED_TICKS;
  Message(MISSION_MESSAGE_COMPLETE);
  Sound(MISSION_SOUND_COMPLETE);
  for (uint32_t i = 0; i < 3; ++i) {
    if (g_missionHeader.text[i][0] == '\0') continue;
    std::memcpy(s_textLines[i], g_missionHeader.text[i], MISSION_TEXT_LINE_BYTES);
    s_textLines[i][MISSION_TEXT_LINE_BYTES] = '\0';
    msg_addmessageptr(0, s_textLines[i]);
    Message(MISSION_MESSAGE_TEXT_LINE);
  }
}

// Nothing is left that could still complete the mission.
bool NothingLeft() {
  const uint32_t groups = GroupCount();
  for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& object = g_objectTable[slot];
    if (object.type == 0 || slot == g_playerFlightState.slot) continue;
    const int index = flightobj_craftindex(&object);
    if (index < 0) continue;
    const uint8_t group = g_craftTable[index].flightGroup;
    if (group < groups && g_missionFlightGroups[group].goal != 0) return false;
  }
  for (uint32_t i = 0; i < groups; ++i) {
    const KsFlightGroupState& state = g_missionFlightGroupStates[i];
    if (!state.created || state.wavesLeft) return false;
  }
  for (const KsMissionObject& object : g_missionObjects) {
    const uint16_t type = object.missionType ? KsFlightTypes_CanonicalType(object.missionType) : 0;
    switch (type) {
      case 70: case 75: case 76: case 77: case 78: case 80: case 83: return false;
      default: break;
    }
  }
  return true;
}

}  // namespace


void Mission_ReadNews(PilotNews* out) {
  const KsMissionRuntimeState& r = g_missionRuntimeState;
  out->mission_score = (uint32_t)r.courseScore;
  out->historic_mission = r.announcedHistoricMission;
  out->rank = r.announcedRank;
  out->medal = r.exitByte0;
  out->film = r.exitByte1;
}

void Mission_WriteNews(const PilotNews* news) {
  KsMissionRuntimeState& r = g_missionRuntimeState;
  r.courseScore = (int32_t)news->mission_score;
  r.announcedHistoricMission = news->historic_mission;
  r.announcedRank = news->rank;
  r.exitByte0 = news->medal;
  r.exitByte1 = news->film;
}

uint8_t Mission_GroupGoalResult(uint32_t group) {
  if (group >= CREATE_FLIGHT_GROUPS) return MISSION_GOAL_NONE;
  const KsMissionFlightGroup& g = g_missionFlightGroups[group];
  if (g.goal == 0) return MISSION_GOAL_NONE;
  return Met(g, g_missionFlightGroupStates[group]) ? MISSION_GOAL_MET : MISSION_GOAL_NOT_MET;
}

void Mission_UpdateLogic(void) {
  KsMissionRuntimeState& r = g_missionRuntimeState;
  uint16_t& timer = g_flightGlobalCountdownTimers[MISSION_TIMER_GOALS];
  if (r.flightEndState != 3) return;
  if (r.courseActive || g_hyperspaceflag) return;
  if (timer != 0 && r.flightEndRequested == 0) return;

  bool met = true, any = false;
  const uint32_t groups = GroupCount();
  for (uint32_t i = 0; i < CREATE_FLIGHT_GROUPS; ++i) {
    const uint8_t result = i < groups ? Mission_GroupGoalResult(i) : (uint8_t)MISSION_GOAL_NONE;
    if (result != MISSION_GOAL_NONE) any = true;
    if (result == MISSION_GOAL_NOT_MET) met = false;
    r.groupGoalResult[i] = result;
  }

  // First pass: which kinds of object goals the mission has.
  uint8_t a = 0, d = 0;
  r.protectOtherResult = r.destroyOtherResult = 0;
  r.protect70Result = r.destroy70Result = 0;
  r.protect80Result = r.destroy80Result = 0;
  for (const KsMissionObject& object : g_missionObjects) {
    const bool destroy = (object.missionFlags & MISSION_MARK_DESTROY) != 0;
    const bool protect = !destroy && (object.missionFlags & MISSION_MARK_PROTECT) != 0;
    if (!destroy && !protect) continue;
    const uint16_t type = KsFlightTypes_CanonicalType(object.missionType ? object.missionType : object.missionGenus);
    any = true;
    if (destroy) {
      if (type == 80)
        r.destroy80Result = MISSION_GOAL_MET;
      else if (IsType70Or83(type))
        d = MISSION_GOAL_MET;
      else
        a = MISSION_GOAL_MET;
    } else if (IsType70Or83(type) && d == 0) {
      r.protect70Result = MISSION_GOAL_MET;
    } else if (type == 80 && r.destroy80Result == 0) {
      r.protect80Result = MISSION_GOAL_MET;
    } else if (a == 0) {
      r.protectOtherResult = MISSION_GOAL_MET;
    }
  }
  r.destroyOtherResult = a;
  r.destroy70Result = d;

  // Second pass: a marked object still there fails its destroy goal, a
  // protected one that is gone its protect goal.
  for (const KsMissionObject& object : g_missionObjects) {
    if (object.missionFlags & MISSION_MARK_DESTROY) {
      if (object.missionType == 0) continue;
      const uint16_t type = KsFlightTypes_CanonicalType(object.missionType);
      if (type == 80)
        r.destroy80Result = MISSION_GOAL_NOT_MET;
      else if (IsType70Or83(type))
        r.destroy70Result = MISSION_GOAL_NOT_MET;
      else
        r.destroyOtherResult = MISSION_GOAL_NOT_MET;
      met = false;
    } else if (object.missionFlags & MISSION_MARK_PROTECT) {
      if (object.missionType != 0) continue;
      const uint8_t genus = object.missionGenus;
      if (genus == 80)
        r.protect80Result = MISSION_GOAL_NOT_MET;
      else if (IsType70Or83(genus))
        r.protect70Result = MISSION_GOAL_NOT_MET;
      else
        r.protectOtherResult = MISSION_GOAL_NOT_MET;
      met = false;
    }
  }

  bool judge = true;
  if (!g_grimholdSurfaceModeActive) {
    met = met && any;
  } else if (g_missionHeader.flags & 4) {
    if (g_surfaceSpecialTargetHit) {
      r.destroyOtherResult = MISSION_GOAL_MET;
    } else {
      r.destroyOtherResult = MISSION_GOAL_NOT_MET;
      judge = false;
    }
  } else {
    r.destroy70Result = MISSION_GOAL_MET;
    if (!SurfaceCellsDestroyed()) {
      r.destroy70Result = MISSION_GOAL_NOT_MET;
      judge = false;
    }
  }

  if (judge && met) {
    AnnounceSuccess();
    return;
  }
  if (!g_grimholdSurfaceModeActive && NothingLeft()) {
    if (!KsFlightTypes_Dos()) r.missionFailedShown = 1;
    Message(MISSION_MESSAGE_FAILED);
    timer = MISSION_ANNOUNCED_TICKS;
  } else {
    timer = MISSION_CHECK_TICKS;
  }
}
