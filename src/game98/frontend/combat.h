// The historic-combat room (scene 60): the player picks an entry (a craft's
// historic missions, or a tour whose missions the pilot has reached) and a
// mission of it, to fly outside a tour. A monitor cycles through the
// mission's text, its high scores and a presentation of the enemy craft;
// the left door returns to the spaceport (53), the right one leads to the
// combat briefing (111). The room leaves the chosen mission's base name in
// g_shellMissionName.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/frontend/highscore.h"
#include "port/legacy/pilot_record.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelInput;

enum : int {
  COMBAT_MAX_ENTRIES = 14,
  COMBAT_CLOCK_PERIOD = 653,  // the monitor clock runs 0 .. 652
};

extern int16_t g_combatSelectionSourceIndices[COMBAT_MAX_ENTRIES];
extern VarnelHandle g_combatMissionParagraphs[COMBAT_MAX_ENTRIES];
extern int16_t g_combatMissionCounts[COMBAT_MAX_ENTRIES];
extern int16_t g_combatAvailableShipCount;
extern int16_t g_combatAvailableTourCount;
extern int32_t g_combatMonitorTime;
extern KsPilotRecord g_combatPilotData;
extern VarnelHandle g_combatShips;  // the "comships" text
extern KsHighScoreRecord g_combatHighScores[HIGH_SCORE_TOUR_LIMIT];
extern int16_t g_combatHighScoreCount;
extern int16_t g_combatScoreSelection;  // the source loaded last; -1 forces a load
extern int16_t g_combatCloseCount;      // how often the room has closed (kept between visits)
extern int16_t g_combatDecorationFrames[2];  // the decorations' frames, kept for the return from the briefing

// Reads the current pilot's file into g_combatPilotData: 1, or 0 (a new
// pilot's record then).
int combat_ReadPilot(void);
// Loads the current source's high scores unless they are the ones loaded
// last. Returns 1 when a file was read, 0 otherwise.
int combat_Load_Combat_High_Scores(void);

// The missions a tour offers after `operations_done` operations.
int Combat_TourMissionCount(int tour, int operations_done);
// Builds the entry list from "comships" and the entries' mission texts in
// `library`: the installed craft, then the tours the pilot has flown, at
// most 14 entries. Returns the number of entries.
int combat_BuildList(VarnelHandle comships, VarnelResFile* library);
void combat_FreeList(void);
// Opens the mission library, loads "comships" into g_combatShips, builds
// the list from it and keeps the selection inside it. 1; 0 when the library
// is missing or damaged (the list is then empty), with the library's path
// in the installation folder and what is wrong with it in `failure`.
struct ShellLibraryFailure;
int combat_LoadList(ShellLibraryFailure* failure);
int Combat_EntryCount(void);
// Keeps the shell's selection inside the list: a position or mission past
// the end becomes the last one.
void Combat_ClampSelection(void);
void Combat_StepEntry(int direction);    // +1 next, -1 previous, wrapping
void Combat_StepMission(int direction);  // within the entry, wrapping

// The number a mission of the selected entry is called by: "3" for a craft
// entry; for a tour, its operation, with "a"/"b" for the two missions of an
// operation that has two.
void Combat_MissionNumber(int mission, char* out, size_t capacity);
// The labels: the entry's display name, and "Mission 2/6" or "Mission 2a/2".
void Combat_EntryLabel(char* out, size_t capacity);
void Combat_MissionLabel(char* out, size_t capacity);
// Copies the selected mission's base name into g_shellMissionName.
void Combat_SetMissionName(void);

// A press on the monitor: the clock jumps to the end of its segment.
int32_t Combat_PressMonitor(int32_t clock);
// The monitor clock after a view frame.
int32_t Combat_AdvanceClock(int32_t clock, int32_t view_time, int32_t film_length);

// The monitor's presentation by its clock: the segment and the segment's
// counter (the mission text counts one a frame, the high scores and the
// welcome two).
enum CombatSegment : int {
  COMBAT_SEGMENT_NONE,
  COMBAT_SEGMENT_MISSION,      // 4-119
  COMBAT_SEGMENT_SCORES,       // 124-243
  COMBAT_SEGMENT_FIGHTER,      // 248-322
  COMBAT_SEGMENT_INTERCEPTOR,  // 327-407
  COMBAT_SEGMENT_BOMBER,       // 412-507
  COMBAT_SEGMENT_WELCOME,      // 512-651
};
int Combat_Segment(int32_t clock, int32_t* counter);
// A typed-out block: line i shows 2 n(i) characters, n(0) = `first` and
// n(i + 1) = n(i) - length(i) / 2; the block ends after the first line that
// leaves nothing for the next. Returns the lines shown.
int Combat_RevealLines(int first, const int16_t* lengths, int count, int16_t* shown);
// The high-score list at counter n: it rises from 172 - n to 4 rows below
// the monitor's top; entry k appears once n - 12 k is not negative, fading
// in with that value. Entries without a name are left out.
struct CombatScoreRow {
  int16_t entry;  // 0-7
  int16_t y;      // from the monitor's top
  int16_t shown;  // characters of the score line
  uint8_t colour;
};
int Combat_ScoreRows(int32_t n, const bool named[8], CombatScoreRow rows[8]);

// The welcome text: up to eight stored lines in 40-byte slots, ended by an
// empty slot. It rises from 172 - counter to 4 rows below the monitor's
// top, 22 rows a line; line i shows 2 b(i) characters, b(0) = `counter` and
// b(i + 1) = b(i) - length(i) / 2, and the text ends at the empty slot or
// at the first line whose b is negative. Returns the lines shown.
enum : int { COMBAT_WELCOME_LINES = 8, COMBAT_WELCOME_SLOT = 40 };
extern const char g_combatWelcomeLines[COMBAT_WELCOME_LINES][COMBAT_WELCOME_SLOT];
struct CombatWelcomeRow {
  int16_t line;   // 0-7
  int16_t y;      // from the monitor's top
  int16_t shown;  // characters typed
};
int Combat_WelcomeRows(const char (*lines)[COMBAT_WELCOME_SLOT], int32_t counter,
                       CombatWelcomeRow rows[COMBAT_WELCOME_LINES]);

// The enemy data panel of a craft segment (fighter, interceptor, bomber):
// 0 closed, 1 the bracket closing in (`step_counter` 0-12), 2 the data
// typed out (`step_counter` from 0).
int Combat_EnemyPanel(int segment, int32_t counter, int32_t* step_counter);
// The panel's texts at a step-2 count: "Hegemony" and the craft's name in
// colour min(4 n + 16, 47), then the craft's data lines showing n
// characters. Returns the lines.
struct CombatEnemyLine {
  const char* text;
  int16_t x, y;  // x < 0: centred; from the monitor's top left
  int16_t font, shown;  // shown < 0: drawn whole
  uint8_t colour;
};
int Combat_EnemyLines(int enemy, int32_t n, CombatEnemyLine lines[8]);
// The enemy texts: 0 the heading, 1-3 the craft's names, then their data
// lines: craft e's from g_combatEnemyFirstLine[e] up to, not including,
// g_combatEnemyFirstLine[e + 1].
enum : int { COMBAT_ENEMY_TEXTS = 15 };
extern const char* const g_combatEnemyText[COMBAT_ENEMY_TEXTS];
extern const int16_t g_combatEnemyFirstLine[4];

// The bracket that closes in around an enemy preview's rectangle while the
// data panel opens (`step_counter` 1-12 of step 1): up to four nested frames
// with their colours. Returns the frames (0 at counter 0 and past 12).
int Combat_BracketFrames(const VarnelRect* preview, int32_t step_counter, VarnelRect frames[4], uint8_t colours[4]);
// The enemy previews (0 fighter, 1 interceptor, 2 bomber) by the monitor
// clock: hidden outside their segment, animated while the data panel is
// closed, held still while it is open.
enum CombatPreviewMode : int { COMBAT_PREVIEW_HIDDEN, COMBAT_PREVIEW_ANIMATED, COMBAT_PREVIEW_STILL };
int Combat_PreviewMode(int enemy, int32_t clock);
// The typing loop while a typewriter line shows `shown` of its characters:
// 0 when the line is not being typed (nothing or all of it shown), else the
// sound action: 7 (stop) when the last typed or the next character is a
// space, 6 (start) otherwise.
int Combat_TypingAction(const char* text, int shown);

// The room music's steps: the hooks (class, value, extra) a frame asks for
// and the next step. `film_moved`: the film has left frame 0; `instances`:
// the music's playing instances.
struct CombatHook {
  int16_t hook_class, value, extra;
};
int Combat_MusicStep(int step, int32_t clock, int film_moved, int instances, CombatHook hooks[4], int* count);
// The hooks of the music's close for an exit other than 53, from the close
// counter and the music's parameter 7.
int Combat_CloseHooks(int close_count, int32_t position, CombatHook hooks[2]);

// The room's sounds, shared with the other front end's room (effects on
// only): 1 plays 31, 2 plays 32, 3 plays 40, 4 stops 40, 5 plays 38, 6
// starts the typing loop 36 unless it plays, 7 stops it, 8 the tick that
// stops it when no 6 or 7 came since the last tick.
extern int16_t g_combatTypingRequested, g_combatTypingSoundActive;
int combat_LoadSoundEffects(void);
void combat_HandleSoundAction(int action);

// The monitor input's update (the training monitor's too): a press with a
// button, not a key, selects the input and is used up.
int16_t KsCombat_UpdateMonitor(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip, uint16_t key,
                               int16_t left, int16_t right, int16_t x, int16_t y);
// The decorations (film codes 8 and 9): a random frame other than 1 picked
// as the film loads them, or the frame of the last visit when the room is
// entered back from the combat briefing; the frame is taken at view time 0.
void combat_PickDecorState(VarnelActor* actor);
void combat_user_DecorState(VarnelActor* actor, int32_t view_time);

// The keyboard's focus grid, 3 rows of 5 cells, on the 320x200 room.
extern const int16_t g_combatKeyboardFocusX[15];
extern const int16_t g_combatKeyboardFocusY[15];

// The room's music ("mission" of "cbmusic.vrf"): opened with the room,
// stepped each frame by the monitor clock and the room's film, closed by
// the exit (which also leaves the chosen mission's name in
// g_shellMissionName). combat_BeginScene forgets an earlier room's state
// and follows `film`; combat_ReleaseScene frees the entry list and texts.
void combat_BeginScene(VarnelFilm* film);
void combat_OpenMusic(void);
void combat_RunMusic(void);
void combat_CloseMusic(void);
void combat_ReleaseScene(void);

void combat_Combat(ShellContext* shell);
void combat_end_Combat_View(int32_t view_time);
