// The shell state that outlives a screen: the craft and missions the
// training simulator, the historic-combat room and the briefing room have
// selected, the installed content, the last flight's outcome and what a
// tour mission still owes the player (a film, a medal ceremony, the scene
// after it). `shipext_Mission_Exit` turns a finished flight into the scene
// that reopens the front end. The pilot file's load, revive and save live
// here too, over the record of the registration screen.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/legacy/pilot_record.h"

extern uint16_t g_trainingSelectedShip;
extern uint16_t g_trainingSelectedLevel;
extern uint16_t g_combatSelectedShip;
extern uint16_t g_combatSelectionIsTour;
extern uint16_t g_combatMissionCursors[14];
extern uint16_t g_combatSelectedSourceIndex;
extern uint16_t g_shellMissionShip;
extern uint16_t g_shellMissionOutcome;
extern uint16_t g_lastBriefedTourOperation;
extern uint16_t g_pendingTourCutscene;
extern uint16_t g_pendingMedalScene;
extern uint16_t g_pendingMedalIndex;
extern uint16_t g_postAwardScene;
extern uint16_t g_availableTours[8];
extern uint16_t g_availableShips[6];

extern const uint16_t g_trainingExitScenes[6];
extern const uint16_t g_combatExitScenes[6][4];
extern const uint16_t g_tourExitScenes[6][4];
extern const uint16_t g_tourCutsceneScenes[16];

// The base name of the mission now selected, always terminated.
enum : size_t { SHELL_MISSION_NAME_SIZE = 64 };
extern char g_shellMissionName[SHELL_MISSION_NAME_SIZE];
// Copies a name into g_shellMissionName, cut to fit.
void shipext_Set_Mission_Name(const char* name);

void shipext_Set_Train_Ship(int16_t ship);
int16_t shipext_Get_Train_Ship(void);
void shipext_Set_Train_Level(int16_t level);
int16_t shipext_Get_Train_Level(void);
void shipext_Set_Combat_Ship(int16_t entry, int16_t is_tour);
int16_t shipext_Get_Combat_Ship(void);
int16_t shipext_Is_Combat_Ship_Tour(void);
void shipext_Set_Combat_Mission(int16_t mission);
int16_t shipext_Get_Combat_Mission(void);
void shipext_Set_Combat_Source_Index(int16_t index);
int16_t shipext_Get_Combat_Source_Index(void);
void shipext_Set_Mission_Ship(int16_t ship);
int16_t shipext_Get_Mission_Ship(void);
int16_t shipext_IsShipAvailable(int index);  // 0..5; 0 outside
int16_t shipext_IsTourAvailable(int index);  // 0..7; 0 outside
void shipext_Set_Mission_Outcome(int16_t outcome);
int16_t shipext_Get_Mission_Outcome(void);
void shipext_Set_Last_Briefed_Tour_Operation(int16_t operation);
int16_t shipext_Get_Last_Briefed_Tour_Operation(void);
void shipext_Set_Pending_Tour_Cutscene(int16_t scene);
int16_t shipext_Get_Pending_Tour_Cutscene(void);
void shipext_Set_Pending_Medal(int16_t scene, int16_t medal);
int16_t shipext_Get_Pending_Medal_Scene(void);
int16_t shipext_Get_Pending_Medal_Index(void);
void shipext_Set_Post_Award_Scene(int16_t scene);
int16_t shipext_Get_Post_Award_Scene(void);
int shipext_ResetMissionSelections(void);

// The scene that reopens the front end after a flight: from the flight's
// scene code (2 training, 3 historic combat, 4 tour, 350 film replay, 351
// resumed flight), its outcome (0 killed, 1 captured, 2 rescued,
// 3 completed; 10-13 the in-flight menus; 14-16 a film replay's endings),
// the medal earned and the tour film (255 none). 0 ends the program.
int16_t shipext_Mission_Exit(int16_t flight_scene, int16_t outcome, int16_t medal, int16_t film);

// shipext_Mission_Exit for the flight that just ended, from the mission
// runtime state's outcome, medal and tour film.
int16_t shipext_Flight_Exit(int16_t flight_scene);
// The screen a flight goes back to when it could not start because its
// mission or a model it needs did not load: the room it was launched from
// (the briefing room of a historic mission or of the tour, the proving
// ground, the film room; a resumed flight the concourse), its name for the
// player in `name`. Both front ends number these screens alike.
int16_t shipext_Refused_Exit(int16_t flight_scene, char* name, size_t capacity);

// The storage path of a mission (flag non-zero: ".ksi") or briefing file
// (".brf"): ";classic\" or ";mission\" and the base name. 1, or 0 with an
// empty destination when it does not fit.
int shipext_Get_Mission_Path(char* destination, size_t capacity, const char* base, int mission);

// The registration's copy of the chosen pilot's record.
extern KsPilotRecord g_RegisterPilotData;
// Reads a pilot file (in the user's storage) into g_RegisterPilotData: 1,
// or 0 when the file cannot be opened or is not a pilot file (the record is
// then as it was).
int shipext_Load_Pilot(const char* path, int unused);
// Changes g_RegisterPilotData by the revive mode and saves it; 1 when saved.
int shipext_Revive_Pilot(const char* path, int mode);
// Saves a record as a pilot file, one copy or the two copies of a launch.
// The file is replaced whole or not at all: 1, or 0 (logged) with the old
// file kept.
int shipext_Save_Pilot(const char* path, const KsPilotRecord* record, int copies);
