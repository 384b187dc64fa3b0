/*
 * Keeps the front end's selections and the results of a flight in globals, so that one screen can
 * leave them for the next. When a flight ends, shipext_Flight_Exit hands its result to
 * shipext_Mission_Exit, which picks the scene to open from the exit tables and, for a tour, notes
 * the film, medal and closing scene still to come. The pilot functions work on one shared record,
 * which is loaded, changed in memory and then written back.
 */
#include "game98/frontend/shipext.h"

#include <cstdio>
#include <cstring>

#include "game98/frontend/pilot_file.h"
#include "game98/frontend/shell_flight.h"
#include "game98/world/flight.h"
#include "game98/world/pilot.h"
#include "ostrel/platform/log.h"
#include "port/config/profile.h"
#include "port/legacy/pilot_record.h"
#include "port/storage/storage.h"

uint16_t g_trainingSelectedShip = 0;
uint16_t g_trainingSelectedLevel = 0;
uint16_t g_combatSelectedShip = 4;
uint16_t g_combatSelectionIsTour = 0;
uint16_t g_combatMissionCursors[14] = {};
uint16_t g_combatSelectedSourceIndex = 0;
uint16_t g_shellMissionShip = 0;
uint16_t g_shellMissionOutcome = 0;
uint16_t g_lastBriefedTourOperation = 0;
uint16_t g_pendingTourCutscene = 70;
uint16_t g_pendingMedalScene = 70;
uint16_t g_pendingMedalIndex = 1;
uint16_t g_postAwardScene = 70;
uint16_t g_availableTours[8] = {1, 1, 1, 0, 0, 0, 0, 0};
uint16_t g_availableShips[6] = {1, 1, 1, 0, 0, 0};
char g_shellMissionName[SHELL_MISSION_NAME_SIZE] = "";

const uint16_t g_trainingExitScenes[6] = {311, 312, 310, 313, 310, 310};
// A row for each mission craft, a column for each outcome 0 to 3: craft 1 with outcome 3 gives
// 302.
const uint16_t g_combatExitScenes[6][4] = {{116, 116, 116, 301}, {116, 116, 116, 302}, {116, 116, 116, 300},
                                           {116, 116, 116, 306}, {116, 116, 116, 300}, {116, 116, 116, 300}};
const uint16_t g_tourExitScenes[6][4] = {{230, 221, 220, 251}, {230, 221, 220, 252}, {230, 221, 220, 250},
                                         {230, 221, 220, 253}, {230, 221, 220, 250}, {230, 221, 220, 250}};
// Indexed by film number. Only the first 14 entries are filled and the last two are 0, so
// shipext_Mission_Exit turns film numbers above 13 into 255 first.
const uint16_t g_tourCutsceneScenes[16] = {190, 140, 180, 186, 160, 150, 170, 410, 420, 400, 430, 510, 520, 500};

void shipext_Set_Mission_Name(const char* name) {
  std::snprintf(g_shellMissionName, sizeof g_shellMissionName, "%s", name ? name : "");
}

void shipext_Set_Train_Ship(int16_t ship) { g_trainingSelectedShip = (uint16_t)ship; }
int16_t shipext_Get_Train_Ship(void) { return (int16_t)g_trainingSelectedShip; }
void shipext_Set_Train_Level(int16_t level) { g_trainingSelectedLevel = (uint16_t)level; }
int16_t shipext_Get_Train_Level(void) { return (int16_t)g_trainingSelectedLevel; }
// The entry also picks the cursor that the combat mission functions use, so set it before setting
// a mission.
void shipext_Set_Combat_Ship(int16_t entry, int16_t is_tour) {
  g_combatSelectedShip = (uint16_t)entry;
  g_combatSelectionIsTour = (uint16_t)is_tour;
}
int16_t shipext_Get_Combat_Ship(void) { return (int16_t)g_combatSelectedShip; }
int16_t shipext_Is_Combat_Ship_Tour(void) { return (int16_t)g_combatSelectionIsTour; }

// The mission cursor of the current historic-combat entry. An entry past
// the 14 cursors has none: setting it does nothing and it reads as 0.
void shipext_Set_Combat_Mission(int16_t mission) {
  // The entry is unsigned here: a negative one, such as -1 stored as 65535, fails this test too
  // and touches no cursor.
  if (g_combatSelectedShip < 14) g_combatMissionCursors[g_combatSelectedShip] = (uint16_t)mission;
}
int16_t shipext_Get_Combat_Mission(void) {
  return g_combatSelectedShip < 14 ? (int16_t)g_combatMissionCursors[g_combatSelectedShip] : 0;
}

void shipext_Set_Combat_Source_Index(int16_t index) { g_combatSelectedSourceIndex = (uint16_t)index; }
int16_t shipext_Get_Combat_Source_Index(void) { return (int16_t)g_combatSelectedSourceIndex; }
void shipext_Set_Mission_Ship(int16_t ship) { g_shellMissionShip = (uint16_t)ship; }
int16_t shipext_Get_Mission_Ship(void) { return (int16_t)g_shellMissionShip; }
int16_t shipext_IsShipAvailable(int index) { return index >= 0 && index < 6 ? (int16_t)g_availableShips[index] : 0; }
int16_t shipext_IsTourAvailable(int index) { return index >= 0 && index < 8 ? (int16_t)g_availableTours[index] : 0; }
void shipext_Set_Mission_Outcome(int16_t outcome) { g_shellMissionOutcome = (uint16_t)outcome; }
int16_t shipext_Get_Mission_Outcome(void) { return (int16_t)g_shellMissionOutcome; }
void shipext_Set_Last_Briefed_Tour_Operation(int16_t operation) { g_lastBriefedTourOperation = (uint16_t)operation; }
int16_t shipext_Get_Last_Briefed_Tour_Operation(void) { return (int16_t)g_lastBriefedTourOperation; }
void shipext_Set_Pending_Tour_Cutscene(int16_t scene) { g_pendingTourCutscene = (uint16_t)scene; }
int16_t shipext_Get_Pending_Tour_Cutscene(void) { return (int16_t)g_pendingTourCutscene; }
void shipext_Set_Pending_Medal(int16_t scene, int16_t medal) {
  g_pendingMedalScene = (uint16_t)scene;
  g_pendingMedalIndex = (uint16_t)medal;
}
int16_t shipext_Get_Pending_Medal_Scene(void) { return (int16_t)g_pendingMedalScene; }
int16_t shipext_Get_Pending_Medal_Index(void) { return (int16_t)g_pendingMedalIndex; }
void shipext_Set_Post_Award_Scene(int16_t scene) { g_postAwardScene = (uint16_t)scene; }
int16_t shipext_Get_Post_Award_Scene(void) { return (int16_t)g_postAwardScene; }

// Clears the training and combat choices and all mission cursors. The source index, mission craft,
// outcome and pending scenes keep their values.
int shipext_ResetMissionSelections(void) {
  g_trainingSelectedShip = 0;
  g_trainingSelectedLevel = 0;
  g_combatSelectedShip = 0;
  g_combatSelectionIsTour = 0;
  std::memset(g_combatMissionCursors, 0, sizeof g_combatMissionCursors);
  return 0;
}

// The exit tables know mission craft 0..5 and outcomes 0..3, which is all
// the flight produces. Other values (a damaged recording, a future
// outcome) must not read past them: an unknown craft reads as the first
// row, and an unknown outcome leads to the debriefing of its kind.
static int16_t TourExit(int outcome) {
  int row = g_shellMissionShip < 6 ? g_shellMissionShip : 0;
  return outcome >= 0 && outcome < 4 ? (int16_t)g_tourExitScenes[row][outcome] : 117;
}

// Besides returning a scene, this records the outcome and, for a tour flight survived in freedom,
// rewrites the pending film, medal and post-award globals that later scenes read.
int16_t shipext_Mission_Exit(int16_t flight_scene, int16_t outcome, int16_t medal, int16_t film) {
  switch (outcome) {
    // The in-flight menu outcomes return before anything is stored, so the last outcome and the
    // pending scenes stay as they were.
    case 10: return 360;
    case 11: return 362;
    case 12: return 361;
    case 13: return 363;
    default: break;
  }
  // Stored one higher than the flight reports it: outcome 0 is kept as 1, distinct from the start
  // value 0.
  g_shellMissionOutcome = (uint16_t)(outcome + 1);
  if (flight_scene == 4) {
    // Killed or captured: the pending film and medal are not updated and still hold their earlier
    // values.
    if (outcome == 0 || outcome == 1) return TourExit(outcome);
    g_postAwardScene = 117;
    if (film < 0 || film > 13) film = 255;  // only films 0..13 exist
    if (film == 255) {
      // Neither film nor medal: every pending scene is the debriefing, 117, and the exit table
      // below picks the scene to open.
      if (medal == 255) {
        g_pendingTourCutscene = 117;
        g_pendingMedalIndex = 255;
        g_pendingMedalScene = 117;
      } else {
        g_pendingMedalIndex = (uint16_t)medal;
        // A medal without a film: the ceremony, 240, also stands in for the film. A completed
        // mission goes straight there, while a rescued pilot sees scene 220 first and 240 stays
        // pending.
        g_pendingTourCutscene = 240;
        g_pendingMedalScene = 240;
        if (outcome == 3) return 240;
      }
    } else {
      g_pendingTourCutscene = g_tourCutsceneScenes[film];
      // Film 6 leads to scene 170, which has its own ending: scene 29 follows in place of 117, and
      // a medal passed in is dropped.
      if (g_pendingTourCutscene == 170) {
        g_postAwardScene = 29;
        g_pendingMedalIndex = 255;
        g_pendingMedalScene = 117;
      } else if (medal == 255) {
        g_pendingMedalIndex = 255;
        g_pendingMedalScene = 117;
      } else {
        g_pendingMedalIndex = (uint16_t)medal;
        g_pendingMedalScene = 240;
      }
      // A completed mission opens its film at once. With film 0 and medal 2 this returns 190 and
      // leaves scene 240 and medal 2 pending, then 117 after the award.
      if (outcome == 3) return (int16_t)g_pendingTourCutscene;
    }
    return TourExit(outcome);
  }
  if (flight_scene == 350) return outcome == 14 || outcome == 16 ? 90 : 30;
  if (flight_scene == 351) return 30;
  // Training goes by the craft chosen in the simulator, not by g_shellMissionShip, and the outcome
  // plays no part: craft 3 gives 313.
  if (flight_scene == 2) return g_trainingSelectedShip < 6 ? (int16_t)g_trainingExitScenes[g_trainingSelectedShip] : 310;
  if (flight_scene == 3) {
    int row = g_shellMissionShip < 6 ? g_shellMissionShip : 0;
    return outcome >= 0 && outcome < 4 ? (int16_t)g_combatExitScenes[row][outcome] : 116;
  }
  return 60;
}

// Reads the live mission runtime state, so call it while that still holds the flight that ended.
int16_t shipext_Flight_Exit(int16_t flight_scene) {
  const KsMissionRuntimeState& ended = g_missionRuntimeState;
  return shipext_Mission_Exit(flight_scene, ended.flightEndState, ended.exitByte0, ended.exitByte1);
}

int16_t shipext_Refused_Exit(int16_t flight_scene, char* name, size_t capacity) {
  struct Back {
    int16_t flight, scene;
    const char* name;
  };
  static const Back kBack[] = {
      {SHELL_FLIGHT_HISTORIC_COMBAT, 111, "the briefing room"},
      {SHELL_FLIGHT_TOUR_MISSION, 112, "the briefing room"},
      {SHELL_FLIGHT_TRAINING, 45, "the proving ground"},
      {SHELL_FLIGHT_FILM_PLAYBACK, 90, "the film room"},
  };
  // What a flight scene outside the table gets, such as a resumed flight: scene 30, named after
  // the front end in use.
  int16_t scene = 30;
  const char* shown = KsProfile_DosFrontend() ? "the main menu" : "the concourse";
  for (const Back& back : kBack)
    if (back.flight == flight_scene) scene = back.scene, shown = back.name;
  // The name is optional: with a null buffer or no capacity the scene is still returned.
  if (name && capacity) std::snprintf(name, capacity, "%s", shown);
  return scene;
}

int shipext_Get_Mission_Path(char* destination, size_t capacity, const char* base, int mission) {
  if (!destination || capacity == 0) return 0;
  // Base "M01" with the mission flag set gives ";mission\M01.ksi", or ";classic\M01.ksi" with
  // classic missions. That first path has 16 characters and needs a capacity of 17.
  int written = std::snprintf(destination, capacity, "%s%s%s", KsProfile_MissionClassic() ? ";classic\\" : ";mission\\",
                              base ? base : "", mission ? ".ksi" : ".brf");
  // snprintf returns the full length even when it had to cut. A cut path could name another file,
  // so it is emptied instead.
  if (written < 0 || (size_t)written >= capacity) {
    destination[0] = '\0';
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Pilot files

KsPilotRecord g_RegisterPilotData;

int shipext_Load_Pilot(const char* path, int unused) {
  (void)unused;
  const int status = PilotFile_ReadPath(path, &g_RegisterPilotData);
  // Only a damaged file is logged; other failures just return 0, and the caller has to tell the
  // player.
  if (status == PILOT_FILE_DAMAGED) Ostrel_LogWarn("ks.files", "Pilot file %s is not a pilot file; it is kept", path);
  return status == PILOT_FILE_READ;
}

int shipext_Save_Pilot(const char* path, const KsPilotRecord* record, int copies) {
  if (!path || !record) return 0;
  // The whole file goes through storage's atomic write: a failed write
  // leaves the old file as it was, never a half-written pilot.
  uint8_t bytes[2 * KS_PILOT_RECORD_SIZE];
  // Exactly 2 writes the record twice, back to back; any other value writes it once.
  size_t size = copies == 2 ? sizeof bytes : KS_PILOT_RECORD_SIZE;
  std::memcpy(bytes, record, KS_PILOT_RECORD_SIZE);
  if (copies == 2) std::memcpy(bytes + KS_PILOT_RECORD_SIZE, record, KS_PILOT_RECORD_SIZE);
  if (!KsStorage_WriteAtomic(path, bytes, size)) {
    char message[1400];
    Ostrel_LogError("ks.files", "%s", KsStorage_SaveFailure("Pilot file", message, sizeof message));
    // After a failed write the record is handed over as unsaved under its path, so the change is
    // not known only to the caller. A later successful save to that path withdraws it before
    // noting the record as saved.
    KsPilotRecord_KeepUnsaved(path, record);
    return 0;
  }
  KsPilotRecord_ForgetUnsaved(path);
  KsPilotRecord_RememberSaved(path, record);
  return 1;
}

// Load the pilot of this same path first: whatever g_RegisterPilotData holds is revived and
// written there, as a single copy. If the save fails, the record in memory stays changed although
// the answer is 0.
int shipext_Revive_Pilot(const char* path, int mode) {
  pilot_Revive(&g_RegisterPilotData, mode);
  return shipext_Save_Pilot(path, &g_RegisterPilotData, 1);
}
