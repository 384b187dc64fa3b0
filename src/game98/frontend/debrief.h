// The debriefing room (scenes 115 training run, 116 historic combat, 117
// tour mission): the flight's result on a paged statistics panel, the
// result entered in the high-score files, and two doors: leave, or fly the
// same mission again. It reads the flight's results, the mission's flight
// groups and the pilot file the flight has just written; it writes no pilot
// file (the flight's own pilot update has done that).
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/legacy/pilot_record.h"
#include "port/session/frontend.h"

// What the flight left behind, by meaning.
struct DebriefFlightResults {
  uint32_t score;
  uint8_t success;
  uint8_t new_rank;  // 0 none, else the rank index
  uint8_t battle_patch;
  uint8_t flight_badge;
  uint8_t last_level;  // proving ground: the last level reached in the run
  uint16_t gates_passed, gates_missed, gates_remaining, target_hits;
  uint8_t goal_result[16];   // per flight group: 1 not met, 2 met, other: no goal line
  uint8_t object_goal[6];    // 0 none, 1 not achieved, 2 achieved; even slots protect, odd destroy
  uint8_t craft_lost[24];    // by craft type
  uint8_t destroyed[2][24];  // two tallies by craft type, added together
  int16_t player_kills[24];  // the player's kills by craft type
  uint16_t lasers_fired, laser_hits, laser_surface_hits;
  uint16_t ions_fired, ion_hits, ion_surface_hits;
  uint8_t warheads_fired, warhead_hits, warhead_surface_hits;
  uint16_t space_objects, station_buildings;
};

struct DebriefFlightGroup {
  char name[17];  // upper-cased
  int16_t craft_type, initial_status, craft_count, goal;
};
enum : int { DEBRIEF_MAX_GROUPS = 16, DEBRIEF_SECTIONS = 13, DEBRIEF_PAGE_HEIGHT = 228 };

extern DebriefFlightResults g_debriefResults;
extern int16_t g_debriefPageIndex;
extern int16_t g_debriefPageCount;
extern int16_t g_debriefSectionPages[DEBRIEF_SECTIONS];
extern int16_t g_debriefKeyboardFocusIndex;
extern int16_t g_debriefFlightGroupCount;
extern DebriefFlightGroup g_debriefFlightGroups[DEBRIEF_MAX_GROUPS];
extern int16_t g_debriefMissionSurfaceWord;
extern KsPilotRecord g_debriefPilotRecord;
extern const char* const g_debriefCategoryNames[20];
extern const uint8_t g_debriefCraftCategoryMap[24];
// The panel's texts: ranks 0-5, the object-goal prefixes (protect not /
// done, destroy not / done), the objects of a space mission (mines, sats,
// probes) and of a battle-station surface (vent, towers), and the shot
// labels of lasers, ions and warheads.
extern const char* const g_debriefRankNames[6];
extern const char* const g_debriefObjectGoalPrefixes[4];
extern const char* const g_debriefObjectCategoryNames[3];
extern const char* const g_debriefSurfaceGoalNames[2];
extern const char* const g_debriefWeaponShotLabels[3];

// Clears the results, the flight groups, the pilot record and the page
// state (one page shown).
void debrief_ClearState(void);
// Fills g_debriefResults from the flight's records of the flight just
// ended: 1.
int debrief_ReadFlightResults(void);
// "Kestra", "Palisk", "Teslin", "Dorvan" by craft index; "" otherwise.
const char* Debrief_ShipName(int index);
// The shots, craft hits and surface hits of lasers (0), ions (1) or
// warheads (2).
void Debrief_WeaponFigures(int kind, uint32_t* fired, uint32_t* hits, uint32_t* surface);
// Kills (both tallies) and the player's kills by category, with their
// totals; losses by category with their total.
void Debrief_KillTotals(uint32_t totals[20], uint32_t yours[20], uint32_t* all, uint32_t* mine);
void Debrief_LossTotals(uint32_t totals[20], uint32_t* all);
// The operation number (1-based) of the historic mission `mission` of a
// tour's list: an operation with a B mission counts its two missions as
// one. 1 for a tour without an operation table; never past its count.
int Debrief_TourOperationNumber(int tour, int mission);
// The panel's second header line for the scene: the tour and mission (117)
// or the historic mission (116), then the score.
void Debrief_MissionLine(int scene, char* out, size_t capacity);

// Reads the flight groups of g_shellMissionName's mission file: 1, or 0
// (no groups) when the file cannot be opened.
int debrief_LoadMissionFlightGroups(void);
// Rereads the current pilot's file and refreshes the shell's pilot entry:
// 1, or 0 when it cannot be read (the entry kept, the copy a new pilot's).
int debrief_ReloadPilotRecord(void);
// Enters the result in the high-score file of the scene (115 training,
// 116 historic combat; others none): a HighScoreResult.
int debrief_Update_Debrief_Scores(int scene);

// The heights of the 13 sections for the current results and groups.
void Debrief_SectionHeights(int16_t heights[DEBRIEF_SECTIONS]);
// Places sections on pages of 228 rows; returns the page count.
int16_t Debrief_PagesFromHeights(const int16_t heights[DEBRIEF_SECTIONS], int16_t pages[DEBRIEF_SECTIONS]);
int16_t debrief_BuildSectionPages(void);
// The 20 categories ordered by total, largest first, equal totals by
// ascending index; returns how many have a non-zero total.
int Debrief_SortCategories(const uint32_t totals[20], int16_t order[20]);
// The goal line of a flight group ("Kestra Group RED was Destroyed."):
// 1, or 0 when the group's craft type or goal code has no entry (skipped).
int Debrief_GoalLine(const DebriefFlightGroup* group, int met, char* out, size_t capacity);

// One printed line of the statistics panel.
struct DebriefLine {
  int16_t x, y;  // x < 0: centred across the panel
  int16_t font;
  uint8_t colour;
  char text[96];
};
enum : int { DEBRIEF_MAX_LINES = 96 };
// The panel's lines for the scene and page, from the panel's top left.
int Debrief_PageLines(int scene, int page, int16_t left, int16_t top, DebriefLine* lines, int capacity);

// The scene a door leads to from a scene (door 0 leave, door 1 fly again),
// or -1 when the door leads nowhere.
int16_t Debrief_DoorScene(int scene, int door, const KsPilotRecord* record);
// The page buttons: id 1 next, id 0 previous, both wrapping.
void Debrief_TurnPage(int id);

// The room's sounds, shared with the other front end's debriefing: effects
// 31 and 32 (the doors), 36 (the typing loop) and 38. Actions (effects on
// only): 1 plays 31, 2 plays 32, 3 plays 38, 4 starts the typing loop unless
// it plays, 5 stops it, 6 is the tick that stops it when neither 4 nor 5
// came since the last tick.
extern int16_t g_debriefSound36Playing;
extern int16_t g_debriefSound36Activity;
int debrief_LoadSoundEffects(void);
void debrief_HandleSoundAction(int action);
// The room's music "patrol" (music on only); the close fades it out.
void debrief_OpenMusic(void);
void debrief_CloseMusic(void);

void debrief_Debrief(ShellContext* shell);
void debrief_end_View(int32_t view_time);
