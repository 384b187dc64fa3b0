// The DOS front end's pilot selection (scene 120 before a historic-combat
// mission, 122 before a tour mission): the registered pilots on a roster of
// 14 a page, the mission's flight groups one at a time as a formation of
// small craft, and the assignment of pilots to craft. "Enter Mission"
// fills the flight's pilot slots and opens the launch film. The flight
// groups and the assignment tables are the 1998 briefing's
// (game98/frontend/launch_roster.h).
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelInput;
struct VarnelRect;

enum : int {
  DOS94_ROSTER_PAGE_SIZE = 14,
  DOS94_MAX_ASSIGNED = 16,
};

// One pilot of the roster.
struct Dos94RosterEntry {
  char name[24];
  uint8_t kind;
  uint8_t unlisted;  // 0 listed, 255 not
  uint8_t rank;
  uint16_t skill;
  uint32_t score;
};

// The keyboard grid: 10 rows of 4 cells (cell = row x 4 + column).
extern const int16_t g_dos94PilotSelNavX[40];
extern const int16_t g_dos94PilotSelNavY[40];
// The formations: craft offsets in 8-pixel units, y upward.
extern const int8_t g_dos94FormationX[10][6];
extern const int8_t g_dos94FormationY[10][6];

// Reads the roster from the pilot files (only alive pilots whose list byte
// is 0): the number listed.
int Dos94_PilotSelection_LoadPilots(void);
// The listed pilot at a roster position, or null.
const Dos94RosterEntry* Dos94_PilotSelection_Pilot(int position);
// The skill label of a skill value.
const char* Dos94_PilotSelection_SkillLabel(uint16_t skill);
// Holds the flight groups' fields to what the screen's tables hold:
// formation 10 and above becomes 8, more than six craft six, a player craft
// beyond the craft count none.
void Dos94_PilotSelection_ClampGroups(void);
// Puts the player's own pilot (the current pilot, when listed) into the
// player's craft of the first group that has one, highlighted, on its page.
void Dos94_PilotSelection_PlaceOwnPilot(void);
// A click on roster position `position`: the highlight and assignment rules.
void Dos94_PilotSelection_ClickPilot(int position);
// The state of the screen for tests: the highlighted pilot (-1 none), the
// player's own position (-1 not listed), the page and the page count.
int16_t Dos94_PilotSelection_Highlight(void);
int16_t Dos94_PilotSelection_Own(void);
int16_t Dos94_PilotSelection_Page(void);
int16_t Dos94_PilotSelection_PageCount(void);
// The exits: id 0 the briefing, 1 "Enter Mission" (the pilot slots are
// filled; scene 120 writes the combat selection into the pilot file first
// and stays when that fails). The scene left to, or -1 to stay.
int16_t Dos94_PilotSelection_Exit(int id);
// Writes the historic-combat craft and mission into the current pilot's
// file (bytes 158 and 159), atomically: 1, or 0 with the file as it was.
int Dos94_PilotSelection_WriteCombatSelection(void);

int16_t Dos94_PilotSelection(ShellContext* shell);
void Dos94_PilotSelection_update_view(int32_t view_time);
