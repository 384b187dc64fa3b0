/*
 * Runs the historic combat room, where the player picks a craft or tour and one of its missions
 * and the monitor cycles through presentations. combat_Combat reads the pilot, builds the list of
 * entries, loads the film and actors and starts the view; combat_end_Combat_View then handles
 * input and moves everything on at each update. One clock, g_combatMonitorTime, decides which
 * text, preview and music step is current, so these stay in step with each other. The selection is
 * held by the shipext functions, and the pure Combat_ functions turn clock and selection into
 * rows, labels and hooks for the drawing code. The pilot must be read before the list is built.
 */
#include "game98/frontend/combat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/pilot_file.h"
#include "game98/frontend/push_buttons.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/textext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "game98/world/pilot.h"
#include "ostrel/platform/log.h"
#include "port/legacy/crt_random.h"
#include "port/session/varnel.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xparagrp.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

// These three arrays run in parallel by list position. The source index counts through the craft
// and then the tours of "comships", so it differs from the position once an entry has been left
// out. Values past Combat_EntryCount() are leftovers, which is why readers check the position
// first.
int16_t g_combatSelectionSourceIndices[COMBAT_MAX_ENTRIES];
VarnelHandle g_combatMissionParagraphs[COMBAT_MAX_ENTRIES];
int16_t g_combatMissionCounts[COMBAT_MAX_ENTRIES];
int16_t g_combatAvailableShipCount;
int16_t g_combatAvailableTourCount;
int32_t g_combatMonitorTime;
KsPilotRecord g_combatPilotData;
// The "comships" paragraph, owned here: combat_LoadList replaces it and combat_ReleaseScene frees
// it. Zero means none is loaded.
VarnelHandle g_combatShips;
KsHighScoreRecord g_combatHighScores[HIGH_SCORE_TOUR_LIMIT];
int16_t g_combatHighScoreCount;
// The source index whose scores are in g_combatHighScores; -1 forces the next load to read them
// again.
int16_t g_combatScoreSelection = -1;
// Counts how often the room's music was closed. It lives outside the scene record because the
// music is handled differently from the fourth visit on, when it is above 2.
int16_t g_combatCloseCount;
// Kept outside the scene record, which is cleared on each visit, so that the decorations can show
// the same frames again after a return from scene 111.
int16_t g_combatDecorationFrames[2];
int16_t g_combatTypingRequested, g_combatTypingSoundActive;
const int16_t g_combatKeyboardFocusX[15] = {8, 160, 160, 160, 312, 8, 110, 160, 212, 312, 8, 110, 160, 212, 312};
const int16_t g_combatKeyboardFocusY[15] = {116, 90, 90, 90, 116, 116, 162, 162, 162, 116, 116, 186, 186, 186, 116};

namespace {

// The operations of a tour, or null.
const TourOperation* Operations(int tour, int* count) {
  *count = 0;
  if (tour < 0 || tour >= PILOT_TOUR_COUNT || !g_tourOperationTables[tour]) return nullptr;
  *count = g_tourOperationCounts[tour];
  return g_tourOperationTables[tour];
}
// A second of 255 means that the operation has a single mission; with other values it has two,
// numbered a and b.
int Size(const TourOperation& op) { return op.second == 255 ? 1 : 2; }

int Position(void) { return shipext_Get_Combat_Ship(); }
// Craft come before tours in the list, so the craft count is the first tour position. With 4 craft
// and 2 tours, positions 0 to 3 are craft and 4 and 5 are tours.
bool IsTourEntry(int position) { return position >= g_combatAvailableShipCount; }
int TourOf(int position) {
  // Source indices 0 to 5 stand for craft, so source index 8 is tour 2. A craft gives a negative
  // number, which Operations answers with null.
  return position >= 0 && position < Combat_EntryCount() ? g_combatSelectionSourceIndices[position] - 6 : -1;
}

// Stores position, kind and source index together, since the scores are looked up by source index.
// With a position outside the list the source index keeps its earlier value.
void Select(int position) {
  shipext_Set_Combat_Ship((int16_t)position, (int16_t)IsTourEntry(position));
  if (position >= 0 && position < Combat_EntryCount())
    shipext_Set_Combat_Source_Index(g_combatSelectionSourceIndices[position]);
}

}  // namespace

int combat_ReadPilot(void) {
  return PilotFile_Load(g_RegisterShellPilot.name, &g_combatPilotData, PILOT_FILE_REFUSE, nullptr, 0) ==
         PILOT_FILE_READ;
}

// Reads the score file only when the selected source has changed, so it can be called on every
// drawing. A return of 0 can mean that the records are already loaded, not just that there are
// none.
int combat_Load_Combat_High_Scores(void) {
  const int16_t source = shipext_Get_Combat_Source_Index();
  if (source == g_combatScoreSelection) return 0;
  g_combatScoreSelection = source;
  g_combatHighScoreCount = (int16_t)HighScore_ReadCombat(source, g_combatHighScores, HIGH_SCORE_TOUR_LIMIT);
  return g_combatHighScoreCount > 0;
}

// Turns finished operations into a number of missions. With operations of 1, 2 and 1 missions, 2
// done gives 3, and 9 done is cut to the 3 operations there are and gives 4. An unknown tour, or
// none done, gives 0.
int Combat_TourMissionCount(int tour, int operations_done) {
  int count = 0;
  const TourOperation* ops = Operations(tour, &count);
  if (!ops) return 0;
  if (operations_done > count) operations_done = count;
  int missions = 0;
  for (int i = 0; i < operations_done; ++i) missions += Size(ops[i]);
  return missions;
}

int Combat_EntryCount(void) { return g_combatAvailableShipCount + g_combatAvailableTourCount; }

// Frees the mission paragraphs and empties the list. Clearing the handles lets it run twice
// without a double free, and zero counts make the position checks elsewhere turn every position
// away.
void combat_FreeList(void) {
  for (VarnelHandle& h : g_combatMissionParagraphs) {
    if (h > 0) xparagrp_Free_Paragraph(h);
    h = 0;
  }
  g_combatAvailableShipCount = g_combatAvailableTourCount = 0;
}

// Fills the list from "comships": paragraph 0 holds the craft, paragraph 1 the tours, and
// paragraph 2 the name of the mission paragraph for each, craft first. It reads g_combatPilotData,
// so combat_ReadPilot has to come before it. Without a library the entries have no missions.
int combat_BuildList(VarnelHandle comships, VarnelResFile* library) {
  combat_FreeList();
  if (comships <= 0) return 0;
  const int ships = xparagrp_Count_Paragraph_Strings(comships, 0);
  const int tours = xparagrp_Count_Paragraph_Strings(comships, 1);
  int taken = 0;
  for (int i = 0; i < ships + tours; ++i) {
    // The list has room for 14 entries; further entries are not offered.
    if (taken >= COMBAT_MAX_ENTRIES) {
      Ostrel_LogWarn("ks.frontend", "Historic combat: only %d entries are offered", COMBAT_MAX_ENTRIES);
      break;
    }
    bool take;
    if (i < ships) {
      take = shipext_IsShipAvailable(i);
    } else {
      const int t = i - ships;
      // A tour needs more than being available: the pilot must have a nonzero status in it and a
      // last mission other than 255.
      take = t < PILOT_TOUR_COUNT && shipext_IsTourAvailable(t) && g_combatPilotData.tour_status[t] != 0 &&
             g_combatPilotData.tour_last_mission[t] != 255;
    }
    if (!take) continue;
    char name[16] = "";
    xparagrp_Get_Paragraph_String(comships, name, sizeof name, 2, (int16_t)i);
    const VarnelHandle missions = library ? xparagrp_Res_Paragraph(library, name) : 0;
    int count = missions > 0 ? xparagrp_Count_Paragraph_Strings(missions, 0) : 0;
    if (i >= ships) {
      // Takes the tour number the way TourOf does, by subtracting 6. This equals the t used above
      // while paragraph 0 holds six craft.
      const int k = i - 6;
      const int offered = k >= 0 && k < PILOT_TOUR_COUNT ? Combat_TourMissionCount(k, g_combatPilotData.tour_operations_done[k]) : 0;
      // A tour offers just the missions of the operations the pilot has done. If the paragraph
      // lists 20 missions and the finished operations hold 7, the count becomes 7.
      if (count > offered) count = offered;
    }
    g_combatSelectionSourceIndices[taken] = (int16_t)i;
    g_combatMissionParagraphs[taken] = missions > 0 ? missions : 0;
    g_combatMissionCounts[taken] = (int16_t)count;
    if (i < ships) ++g_combatAvailableShipCount;
    else ++g_combatAvailableTourCount;
    ++taken;
  }
  return taken;
}

int combat_LoadList(ShellLibraryFailure* failure) {
  VarnelResFile* missions = shellext_OpenMissionLibrary(failure);
  if (!missions) Ostrel_LogWarn("ks.frontend", "Historic combat: the mission library is missing; nothing is offered");
  // A visit that ends before the view starts does not reach combat_ReleaseScene, so a paragraph
  // from an earlier load may still be held here.
  if (g_combatShips > 0) xparagrp_Free_Paragraph(g_combatShips);
  g_combatShips = missions ? xparagrp_Res_Paragraph(missions, "comships") : 0;
  if (g_combatShips <= 0) g_combatShips = 0;
  combat_BuildList(g_combatShips, missions);
  // The library can be closed now because the list works from the loaded paragraphs, which remain
  // in use until they are freed.
  if (missions) xres_Close_Resource(missions);
  Combat_ClampSelection();
  return missions != nullptr;
}

// Brings the stored selection back into the list after the list or the entry has changed. Values
// out of range go to the last entry or mission, not the first: mission 7 of an entry with 5
// missions becomes 4, and with no missions it becomes 0. An empty list leaves the selection
// untouched.
void Combat_ClampSelection(void) {
  const int n = Combat_EntryCount();
  if (n <= 0) return;
  int position = Position();
  if (position < 0 || position >= n) position = n - 1;
  Select(position);
  const int missions = g_combatMissionCounts[position];
  const int mission = shipext_Get_Combat_Mission();
  if (mission < 0 || mission >= missions) shipext_Set_Combat_Mission((int16_t)(missions > 0 ? missions - 1 : 0));
}

// Moves one entry on or back and wraps at both ends. The loop makes at most n tries, so it ends
// even when no position is accepted, by then back where it started.
void Combat_StepEntry(int direction) {
  const int n = Combat_EntryCount();
  if (n <= 0) return;
  int p = Position();
  for (int tries = 0; tries < n; ++tries) {
    p = direction > 0 ? (p + 1 >= n ? 0 : p + 1) : (p <= 0 ? n - 1 : p - 1);
    // A craft position is passed over while the craft of that number is
    // missing (the flag is read by list position).
    if (p >= g_combatAvailableShipCount || shipext_IsShipAvailable(p)) break;
  }
  Select(p);
  // The mission index is carried over from the previous entry, which may have had more missions,
  // so it has to be fitted to the new one.
  Combat_ClampSelection();
}

void Combat_StepMission(int direction) {
  const int p = Position();
  if (p < 0 || p >= Combat_EntryCount()) return;
  const int count = g_combatMissionCounts[p];
  if (count <= 0) return;
  int m = shipext_Get_Combat_Mission();
  m = direction > 0 ? (m + 1 >= count ? 0 : m + 1) : (m <= 0 ? count - 1 : m - 1);
  shipext_Set_Combat_Mission((int16_t)m);
}

// Writes the number a player sees for a zero-based mission. Craft missions count from 1; tour
// missions are numbered by operation. With operations of 1, 2 and 1 missions, missions 0 to 3 read
// "1", "2a", "2b" and "3". A mission past the table falls back to its index plus 1.
void Combat_MissionNumber(int mission, char* out, size_t capacity) {
  const int p = Position();
  if (!IsTourEntry(p)) {
    std::snprintf(out, capacity, "%d", mission + 1);
    return;
  }
  int count = 0;
  const TourOperation* ops = Operations(TourOf(p), &count);
  int slot = 0;
  for (int i = 0; ops && i < count; ++i) {
    const int size = Size(ops[i]);
    if (mission < slot + size) {
      if (size == 1) std::snprintf(out, capacity, "%d", i + 1);
      else std::snprintf(out, capacity, "%d%c", i + 1, mission == slot ? 'a' : 'b');
      return;
    }
    slot += size;
  }
  std::snprintf(out, capacity, "%d", mission + 1);
}

// Gives an empty text when nothing can be named, so the buffer must hold at least one character.
// Tours are numbered from 0 in their own paragraph, so the craft count is taken off their source
// index.
void Combat_EntryLabel(char* out, size_t capacity) {
  out[0] = '\0';
  const int p = Position();
  if (p < 0 || p >= Combat_EntryCount() || g_combatShips <= 0) return;
  const bool tour = IsTourEntry(p);
  const int ships = xparagrp_Count_Paragraph_Strings(g_combatShips, 0);
  const int index = g_combatSelectionSourceIndices[p];
  xparagrp_Get_Paragraph_String(g_combatShips, out, capacity, tour ? 1 : 0, (int16_t)(tour ? index - ships : index));
}

void Combat_MissionLabel(char* out, size_t capacity) {
  const int p = Position();
  if (p < 0 || p >= Combat_EntryCount()) {
    std::snprintf(out, capacity, "Mission");
    return;
  }
  const int count = g_combatMissionCounts[p];
  if (!IsTourEntry(p)) {
    std::snprintf(out, capacity, "Mission %d/%d", shipext_Get_Combat_Mission() + 1, count);
    return;
  }
  // For a tour the total counts operations, not missions. With operations of 1, 2 and 1 missions
  // and 3 missions offered, the loop covers two operations, and mission 2 reads "Mission 2b/2".
  int ops_count = 0;
  const TourOperation* ops = Operations(TourOf(p), &ops_count);
  int covered = 0;
  for (int i = 0, slot = 0; ops && i < ops_count && slot + Size(ops[i]) <= count; ++i) {
    slot += Size(ops[i]);
    ++covered;
  }
  // With nothing offered, the label still takes the form of the tour's first operation: "1a" if it
  // has two missions, otherwise "1".
  if (count <= 0) {
    const bool single = !ops || ops_count == 0 || Size(ops[0]) == 1;
    std::snprintf(out, capacity, single ? "Mission 1/0" : "Mission 1a/0");
    return;
  }
  char number[16];
  Combat_MissionNumber(shipext_Get_Combat_Mission(), number, sizeof number);
  std::snprintf(out, capacity, "Mission %s/%d", number, covered);
}

// Paragraph 0 of an entry's mission paragraph holds the mission names by index. With no valid
// entry or no paragraph the earlier name stays set.
void Combat_SetMissionName(void) {
  const int p = Position();
  if (p < 0 || p >= Combat_EntryCount() || g_combatMissionParagraphs[p] <= 0) return;
  char name[SHELL_MISSION_NAME_SIZE];
  xparagrp_Get_Paragraph_String(g_combatMissionParagraphs[p], name, sizeof name, 0, shipext_Get_Combat_Mission());
  shipext_Set_Mission_Name(name);
}

// Jumps to the last count of the current part, so the next advance moves into the short gap before
// the following one. A press at 50 gives 119, then come the empty counts 120 to 123, and the
// scores start at 124.
int32_t Combat_PressMonitor(int32_t clock) {
  if (clock < 120) return 119;
  if (clock < 244) return 243;
  if (clock < 323) return 322;
  if (clock < 408) return 407;
  if (clock < 508) return 507;
  return 651;
}

// Holds the clock until 16 updates before the film ends, then moves it by one and wraps at the
// period. With a film of 60 it stands still through view time 43 and first moves at 44. A length
// of 0 lets it run from the start.
int32_t Combat_AdvanceClock(int32_t clock, int32_t view_time, int32_t film_length) {
  if (view_time < film_length - 16) return clock;
  return (clock + 1) % COMBAT_CLOCK_PERIOD;
}

// Finds the part of the presentation for a clock value and how far into it the clock is. The
// counts between the ranges belong to no part and leave the monitor to the stars. A step of 2
// makes scores and welcome run twice as fast: clock 130 gives scores with counter 12.
int Combat_Segment(int32_t clock, int32_t* counter) {
  struct Range {
    int32_t first, last;
    int step;
    int segment;
  };
  static const Range kRanges[] = {{4, 119, 1, COMBAT_SEGMENT_MISSION},     {124, 243, 2, COMBAT_SEGMENT_SCORES},
                                  {248, 322, 1, COMBAT_SEGMENT_FIGHTER},   {327, 407, 1, COMBAT_SEGMENT_INTERCEPTOR},
                                  {412, 507, 1, COMBAT_SEGMENT_BOMBER},    {512, 651, 2, COMBAT_SEGMENT_WELCOME}};
  for (const Range& r : kRanges)
    if (clock >= r.first && clock <= r.last) {
      if (counter) *counter = (clock - r.first) * r.step;
      return r.segment;
    }
  if (counter) *counter = 0;
  return COMBAT_SEGMENT_NONE;
}

// Spreads one reveal budget over lines typed one after another, two characters to a count. With
// first 10 and lengths 12 and 8, the first line gets 20, more than it needs, 4 counts are left and
// the second line gets 8. A line with no budget left is not started, so the result may be below
// count.
int Combat_RevealLines(int first, const int16_t* lengths, int count, int16_t* shown) {
  int n = first, lines = 0;
  for (int i = 0; i < count && n > 0; ++i) {
    shown[lines++] = (int16_t)(2 * n);
    n -= lengths[i] / 2;
  }
  return lines;
}

int Combat_ScoreRows(int32_t n, const bool named[8], CombatScoreRow rows[8]) {
  // The table rises one pixel a count from 172, below the monitor's edge, and rests at 4 from
  // count 168 on.
  const int16_t top = (int16_t)(n < 169 ? 172 - n : 4);
  int count = 0;
  for (int k = 0; k < 8; ++k) {
    // Each entry starts 12 counts after the one above. At n 30 entry 0 is at 142 with 30
    // characters and colour 46, entry 1 at 156 with 18 and colour 34, entry 2 at 170 with 6 and
    // colour 22; entry 3 has not started.
    const int32_t value = n - 12 * k;
    if (value < 0) break;
    // An unnamed entry is left out but keeps its gap, since the row's place comes from k and not
    // from count.
    if (!named[k]) continue;
    rows[count++] = {(int16_t)k, (int16_t)(top + 14 * k), (int16_t)(value > 0x7fff ? 0x7fff : value),
                     (uint8_t)(value < 32 ? value + 16 : 47)};
  }
  return count;
}

const char g_combatWelcomeLines[COMBAT_WELCOME_LINES][COMBAT_WELCOME_SLOT] = {
    "Welcome to historic combat.", "Pick a craft or a tour with the", "upper arrows and a mission with",
    "the lower ones. Each mission is", "a battle of the past; the best", "flights of each are kept here.",
    "The right door leads to the", "briefing. Good hunting, pilot."};

// Combines the rise of the score table with a line-by-line reveal. At counter 20 the first row is
// at 152 with 40 characters allowed; its 27 characters use up 13, so the second row, at 174, gets
// 14. An empty line ends the text. A row whose budget is exactly 0 is returned too, with nothing
// shown yet.
int Combat_WelcomeRows(const char (*lines)[COMBAT_WELCOME_SLOT], int32_t counter,
                       CombatWelcomeRow rows[COMBAT_WELCOME_LINES]) {
  if (!lines) return 0;
  const int32_t top = counter < 169 ? 172 - counter : 4;
  int32_t budget = counter;
  int count = 0;
  for (int i = 0; i < COMBAT_WELCOME_LINES && lines[i][0] && budget >= 0; ++i) {
    const int32_t shown = 2 * budget;
    rows[count++] = {(int16_t)i, (int16_t)(top + 22 * i), (int16_t)(shown > 0x7fff ? 0x7fff : shown)};
    budget -= (int32_t)strnlen(lines[i], COMBAT_WELCOME_SLOT) / 2;
  }
  return count;
}

int combat_LoadSoundEffects(void) {
  const int enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) {
    for (int effect : {31, 32, 40, 38, 36}) soundext_LoadSfx(effect, 0, nullptr, 0);
    g_combatTypingRequested = g_combatTypingSoundActive = 0;
  }
  return enabled;
}

// One place for the room's sounds, so the preference is checked for each. Actions 3 and 4 start
// and stop the same effect; 6 and 7 come from Combat_TypingAction, and 8 is sent once per update.
void combat_HandleSoundAction(int action) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  switch (action) {
    case 1: soundext_Play_SFX(31); break;
    case 2: soundext_Play_SFX(32); break;
    case 3: soundext_Play_SFX(40); break;
    case 4: soundext_Stop_SFX(40); break;
    case 5: soundext_Play_SFX(38); break;
    case 6: shellext_TypingLoop(SHELL_TYPING_START, &g_combatTypingSoundActive, &g_combatTypingRequested); break;
    case 7: shellext_TypingLoop(SHELL_TYPING_STOP, &g_combatTypingSoundActive, &g_combatTypingRequested); break;
    case 8: shellext_TypingLoop(SHELL_TYPING_SETTLE, &g_combatTypingSoundActive, &g_combatTypingRequested); break;
    default: break;
  }
}

// Returns 0 while the panel is closed, 1 while the bracket closes in and 2 while the data shows,
// each open state with its own counter. For the fighter, counter 17 gives 1 with step 0, 29 gives
// 1 with step 12, 30 gives 2 with step 0, and 67 closes the panel.
int Combat_EnemyPanel(int segment, int32_t counter, int32_t* step_counter) {
  // Counts into the segment at which the panel opens and closes.
  static const int32_t kOpen[3] = {17, 27, 26}, kClose[3] = {67, 77, 76};
  *step_counter = 0;
  if (segment < COMBAT_SEGMENT_FIGHTER || segment > COMBAT_SEGMENT_BOMBER) return 0;
  const int e = segment - COMBAT_SEGMENT_FIGHTER;
  if (counter < kOpen[e] || counter >= kClose[e]) return 0;
  const int32_t since = counter - kOpen[e];
  if (since <= 12) {
    *step_counter = since;
    return 1;
  }
  *step_counter = since - 13;
  return 2;
}

const char* const g_combatEnemyText[COMBAT_ENEMY_TEXTS] = {
    "Hegemony",   "VORR Fighter", "VORR Interceptor", "VORR Bomber", "100 TAVU",
    "15 HU Hull", "Twin Lasers",  "110 TAVU",         "20 HU Hull",  "Quad Lasers",
    "80 TAVU",    "50 HU Hull",   "Twin Lasers",      "Missiles",    "Krell Torpedoes"};
const int16_t g_combatEnemyFirstLine[4] = {4, 7, 10, 15};

// Builds two centred headings, marked by x of -1, and the data lines typed below them. The
// headings brighten from colour 16 to 47, reached at n 8. The bomber makes the most lines, 2 and
// 5, which fits the array of 8.
int Combat_EnemyLines(int enemy, int32_t n, CombatEnemyLine lines[8]) {
  const char* const* kTexts = g_combatEnemyText;
  const int16_t* kFirst = g_combatEnemyFirstLine;
  const int16_t* kEnd = g_combatEnemyFirstLine + 1;
  static const int16_t kX[3] = {20, 220, 8};
  if (enemy < 0 || enemy > 2) return 0;
  const uint8_t colour = (uint8_t)(4 * n + 16 < 47 ? 4 * n + 16 : 47);
  int count = 0;
  lines[count++] = {kTexts[0], -1, 4, 3, -1, colour};
  lines[count++] = {kTexts[1 + enemy], -1, 26, 3, -1, colour};
  for (int i = kFirst[enemy]; i < kEnd[enemy]; ++i)
    lines[count++] = {kTexts[i], kX[enemy], (int16_t)(96 + 14 * (i - kFirst[enemy])), 2,
                      (int16_t)(n > 0x7fff ? 0x7fff : n), 0};
  return count;
}

// Builds up to four nested frames, each 2 pixels further in and 8 colours higher than the one
// outside it. Steps 1 to 3 add frames, steps 4 to 9 move all four inwards, and steps 10 to 12 drop
// one at a time.
int Combat_BracketFrames(const VarnelRect* preview, int32_t step_counter, VarnelRect frames[4], uint8_t colours[4]) {
  if (!preview || step_counter < 1 || step_counter > 12) return 0;
  int count, inset, colour;
  if (step_counter <= 3) {
    count = step_counter, inset = -18, colour = 55 - 8 * step_counter;
  } else {
    count = step_counter <= 9 ? 4 : 13 - step_counter;
    // At step 4 the outermost frame is 18 pixels outside the preview, at step 9 it is 8. As frames
    // drop off from step 10, the innermost stays 2 pixels outside, so step 12 leaves a single
    // frame there.
    inset = 2 * step_counter - 26, colour = 23;
  }
  for (int i = 0; i < count; ++i, inset += 2, colour += 8) {
    frames[i] = {(int16_t)(preview->top + inset), (int16_t)(preview->left + inset), (int16_t)(preview->bottom - inset),
                 (int16_t)(preview->right - inset)};
    colours[i] = (uint8_t)colour;
  }
  return count;
}

// The preview moves through its part of the clock but is held still while its panel is open,
// because the bracket and plate are drawn around its bounds.
int Combat_PreviewMode(int enemy, int32_t clock) {
  int32_t counter = 0, step_counter = 0;
  const int segment = Combat_Segment(clock, &counter);
  if (enemy < 0 || enemy > 2 || segment != COMBAT_SEGMENT_FIGHTER + enemy) return COMBAT_PREVIEW_HIDDEN;
  return Combat_EnemyPanel(segment, counter, &step_counter) ? COMBAT_PREVIEW_STILL : COMBAT_PREVIEW_ANIMATED;
}

int Combat_TypingAction(const char* text, int shown) {
  if (!text || shown < 0) return 0;
  const int length = (int)std::strlen(text);
  if (shown >= length) return 0;
  // Both the character at the reveal point and the one before it are tested, because a mission
  // line grows by two characters a count and could otherwise step over a space. In "Twin Lasers",
  // 4 and 5 stop the sound and 6 starts it again.
  const bool space = text[shown] == ' ' || (shown > 0 && text[shown - 1] == ' ');
  return space ? 7 : 6;
}

// Returns the next step and the hooks to set for it, at most one step a call, so it has to be
// asked on every update. Steps 3 to 7 follow the clock through the enemy parts and repeat each
// round; steps 0 and 1 happen once after the music is opened.
int Combat_MusicStep(int step, int32_t clock, int film_moved, int instances, CombatHook hooks[4], int* count) {
  int n = 0;
  auto hook = [&](int a, int b, int c) { hooks[n++] = {(int16_t)a, (int16_t)b, (int16_t)c}; };
  int next = step;
  switch (step) {
    case 0:
      if (film_moved && instances == 1) hook(0, 1, 0), next = 1;
      break;
    case 1:
      if (clock >= 244) hook(0, 2, 0), next = 3;
      break;
    case 3:
      if (clock >= 248 && clock <= 322) hook(2, 1, 5), next = 4;
      break;
    case 4:
      if (clock >= 327) hook(2, 1, 4), next = 5;
      break;
    case 5:
      if (clock > 411) hook(2, 1, 6), hook(2, 1, 8), next = 6;
      break;
    case 6:
      if (clock >= 488) hook(0, 3, 0), next = 7;
      break;
    case 7:
      // The clock has wrapped or been set back, so the four hooks set in steps 3 to 5 are sent
      // again with 0 in place of 1. Going back to step 3 leaves out the opening hooks.
      if (clock <= 411) hook(2, 0, 5), hook(2, 0, 4), hook(2, 0, 6), hook(2, 0, 8), next = 3;
      break;
    default: break;
  }
  *count = n;
  return next;
}

// Chooses the hooks for leaving by how far the music has got. Position 50 gives value 2 and then
// 3; position 200 is past the last range and gives just the final 3. After more than two closings
// a single hook replaces them all.
int Combat_CloseHooks(int close_count, int32_t position, CombatHook hooks[2]) {
  if (close_count > 2) {
    hooks[0] = {0, 5, 0};
    return 1;
  }
  int n = 0;
  if (position <= 182) {
    const int16_t d = position < 33 ? 1 : position <= 80 ? 2 : position <= 133 ? 3 : 4;
    hooks[n++] = {0, d, 0};
  }
  hooks[n++] = {0, 3, 0};
  return n;
}

int16_t KsCombat_UpdateMonitor(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                               int16_t right, int16_t, int16_t) {
  if (!input || key) return 0;
  if (left != VARNEL_BUTTON_PRESSED && right != VARNEL_BUTTON_PRESSED) return 0;
  xinpattr_Selected_Input(input);
  return 1;
}

// Applies the chosen frame at the view's first time only, which leaves the actor's state alone
// afterwards.
void combat_user_DecorState(VarnelActor* actor, int32_t view_time) {
  if (view_time != 0 || !actor || (actor->user1 != 8 && actor->user1 != 9)) return;
  xactor_Set_Actor_State(actor, g_combatDecorationFrames[actor->user1 - 8], 0);
}

void combat_PickDecorState(VarnelActor* actor) {
  if (!actor || (actor->user1 != 8 && actor->user1 != 9)) return;
  int16_t& frame = g_combatDecorationFrames[actor->user1 - 8];
  // A remembered frame is kept only after scene 111 and only if this actor has it; otherwise a new
  // one is drawn.
  if (shellext_Get_Last_Scene() != 111 || frame >= actor->frame_count) {
    // Frame 1 is skipped by drawing from one number fewer and moving the results above 0 up by
    // one. With 5 frames, r of 0 to 3 gives frames 0, 2, 3 and 4. An actor with one frame takes 0,
    // which also avoids a division by zero.
    const int r = actor->frame_count > 1 ? KsCrtRandom_Next() % (actor->frame_count - 1) : 0;
    frame = (int16_t)(r > 0 ? r + 1 : 0);
  }
  actor->user_function = combat_user_DecorState;
}

// ---------------------------------------------------------------------------
// The scene

namespace {

// Rectangles here are given as top, left, bottom, right.
const VarnelRect kMonitor = {78, 156, 280, 475};
const VarnelRect kDoors[2] = {{134, 0, 420, 89}, {134, 529, 420, 640}};
const VarnelRect kButtons[4] = {{381, 149, 426, 212}, {381, 433, 425, 494}, {440, 136, 479, 203}, {440, 441, 479, 508}};
const VarnelRect kEntryLabel = {396, 227, 415, 415};
const VarnelRect kMissionLabel = {447, 219, 465, 418};
const int16_t* const kFocusX = g_combatKeyboardFocusX;
const int16_t* const kFocusY = g_combatKeyboardFocusY;
// The focus table's points are laid out for the 320x200 room and miss these
// 640x480 areas; the arrow keys keep that table for their moves, and each
// cell puts the pointer in the middle of the control it stands for: the
// doors at either end, the monitor in the first row, the entry buttons
// around their label in the second, the mission buttons around theirs in
// the third.
const VarnelRect* const kFocusControls[15] = {
    &kDoors[0], &kMonitor,   &kMonitor,     &kMonitor,   &kDoors[1], &kDoors[0],  &kButtons[0],   &kEntryLabel,
    &kButtons[1], &kDoors[1], &kDoors[0], &kButtons[2], &kMissionLabel, &kButtons[3], &kDoors[1]};
const char* const kDoorTexts[2] = {"Return To Spaceport", "Enter Combat Briefing"};

// Everything that belongs to one visit. It is cleared on entry and on release, so no actor or film
// pointer outlives the visit; whatever must survive is kept in the globals above. A drawn_label of
// -1 stands for the entry and mission labels, 0 and 1 for a door, and -2 for nothing drawn yet.
struct Scene {
  VarnelFilm* film;
  VarnelActor* doors[2];
  VarnelActor* previews[3];
  VarnelActor* still;     // code 1
  VarnelActor* screen[2];  // codes 2 (the monitor screen) and 3: closed doors that settle on frame 0
  VarnelActor* reveal;     // code 6: its last frame brings the navigation
  VarnelActor* icon;       // code 7: the ship icon frame
  VarnelActor* buttons[4];  // the arrow buttons' pictures
  int16_t buttons_hidden;   // a door is hovered
  int16_t label_again;      // the labels are drawn again after the still
  int16_t navigation_shown;
  int16_t hovered[2];
  int16_t focus;
  int16_t music_step;
  VarnelSound* music;
  int32_t mission_complete;  // the mission text shows whole (after a change of selection)
  VarnelActor* stars[2];
  VarnelActor* blank;
  VarnelActor* monitor;  // the monitor's texts
  int16_t drawn_selection;
  int16_t drawn_label;
};
Scene s_scene;

// The right and bottom edges do not count as inside.
bool Inside(const VarnelRect& r, int16_t x, int16_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A typed-out line: the characters at its reveal point start or stop the
// typing loop.
void TypewriterLine(const char* text, int font, int x, int y, int shown) {
  if (const int action = Combat_TypingAction(text, shown)) combat_HandleSoundAction(action);
  textext_Draw_Typewriter_Line(text, font, x, y, shown);
}

// The enemy previews follow the monitor clock; a hidden one waits at its
// place on frame 0.
void RunPreviews(void) {
  static const int16_t kX[3] = {158, 158, 214}, kY[3] = {80, 80, 114};
  for (int e = 0; e < 3; ++e) {
    VarnelActor* preview = s_scene.previews[e];
    if (!preview) continue;
    const int mode = Combat_PreviewMode(e, g_combatMonitorTime);
    // The reset is done once, on the change from shown to hidden, so the next showing starts from
    // the same place and frame.
    if (mode == COMBAT_PREVIEW_HIDDEN) {
      if (xactor_Is_Actor_Visible(preview)) {
        xactor_Hide_Actor(preview);
        xactor_Set_Actor_Pos(preview, kX[e], kY[e], 0, 0);
        xactor_Set_Actor_State(preview, 0, 0);
        xactor_Stop_Actor(preview);
      }
      continue;
    }
    if (!xactor_Is_Actor_Visible(preview)) xactor_Show_Actor(preview);
    // Held still: inactive, but still shown.
    if (mode == COMBAT_PREVIEW_ANIMATED) xactor_Activate_Actor(preview);
    else xactor_Deactivate_Actor(preview);
  }
}

// The bracket closing in around the current preview; its first frame
// sounds the target tone.
void DrawBracket(int enemy, int32_t step_counter) {
  VarnelActor* preview = enemy >= 0 && enemy < 3 ? s_scene.previews[enemy] : nullptr;
  if (!preview) return;
  if (step_counter == 1) combat_HandleSoundAction(5);
  VarnelRect r;
  xactanim_Get_Anim_Actor_Bounds(preview, &r);
  VarnelRect frames[4];
  uint8_t colours[4];
  const int n = Combat_BracketFrames(&r, step_counter, frames, colours);
  for (int i = 0; i < n; ++i) xpaint_Frame_Clipped_Rect(&frames[i], colours[i]);
}

// Behind the preview while its data shows: a plate framed in a lighter tone.
void DrawPlate(int enemy) {
  VarnelActor* preview = enemy >= 0 && enemy < 3 ? s_scene.previews[enemy] : nullptr;
  if (!preview) return;
  VarnelRect r;
  xactanim_Get_Anim_Actor_Bounds(preview, &r);
  r = {(int16_t)(r.top - 2), (int16_t)(r.left - 2), (int16_t)(r.bottom + 2), (int16_t)(r.right + 2)};
  xpaint_Paint_Clipped_Rect(&r, 52);
  xpaint_Frame_Clipped_Rect(&r, 54);
}

// A door number shows that door's text in the upper label and leaves the lower one empty; -1 shows
// entry and mission. It records what was drawn, which the view compares to decide whether to draw
// again.
void DrawLabels(int door) {
  char text[64];
  xpaint_Paint_Clipped_Rect(&kEntryLabel, 16);
  xpaint_Paint_Clipped_Rect(&kMissionLabel, 16);
  if (door >= 0) {
    VarnelRect shadow = {(int16_t)(kEntryLabel.top + 1), (int16_t)(kEntryLabel.left + 1),
                         (int16_t)(kEntryLabel.bottom + 1), (int16_t)(kEntryLabel.right + 1)};
    xfont_Print_Centered_Text(kDoorTexts[door], &shadow, 0, 16);
    xfont_Print_Centered_Text(kDoorTexts[door], &kEntryLabel, 0, 15);
  } else {
    Combat_EntryLabel(text, sizeof text);
    xfont_Print_Centered_Text(text, &kEntryLabel, 0, 15);
    Combat_MissionLabel(text, sizeof text);
    xfont_Print_Centered_Text(text, &kMissionLabel, 0, 15);
  }
  s_scene.drawn_label = (int16_t)door;
  // Packs entry and mission into one number to compare; it tells selections apart as long as
  // mission indices stay below 64.
  s_scene.drawn_selection = (int16_t)(Position() * 64 + shipext_Get_Combat_Mission());
  xdirty_Dirty_Rect(&kEntryLabel);
  xdirty_Dirty_Rect(&kMissionLabel);
}

// The monitor: the segment of the clock, typed out.
void DrawMission(int32_t counter) {
  const int p = Position();
  if (p < 0 || p >= Combat_EntryCount()) return;
  char name[48], number[16], title[96];
  Combat_EntryLabel(name, sizeof name);
  Combat_MissionNumber(shipext_Get_Combat_Mission(), number, sizeof number);
  std::snprintf(title, sizeof title, "%s Mission %s", name, number);
  VarnelRect row = {(int16_t)(kMonitor.top + 4), kMonitor.left, (int16_t)(kMonitor.top + 24), kMonitor.right};
  xfont_Print_Centered_Text(title, &row, 3, 15);
  // In an entry's paragraph, 0 holds the mission names, 1 the second title line, and mission + 2
  // the text of that mission.
  const VarnelHandle text = g_combatMissionParagraphs[p];
  if (text <= 0) return;
  const int16_t mission = shipext_Get_Combat_Mission();
  xparagrp_Get_Paragraph_String(text, title, sizeof title, 1, mission);
  row.top = (int16_t)(row.top + 22), row.bottom = (int16_t)(row.bottom + 22);
  xfont_Print_Centered_Text(title, &row, 3, 15);
  // The titles stand alone for the first counts; at counter 11 the text starts with a reveal
  // budget of 1.
  if (counter < 11) return;
  const int16_t paragraph = (int16_t)(mission + 2);
  int16_t count = xparagrp_Count_Paragraph_Strings(text, paragraph);
  if (count > 16) count = 16;
  int16_t lengths[16], shown[16], width = 0, height = 0;
  char lines[16][96];
  for (int i = 0; i < count; ++i) {
    xparagrp_Get_Paragraph_String(text, lines[i], sizeof lines[i], paragraph, (int16_t)i);
    lengths[i] = (int16_t)std::strlen(lines[i]);
  }
  xparagrp_Get_Paragraph_Size(text, 3, paragraph, &width, &height);
  // The block is centred by the paragraph's own width, while its lines share one left edge, so
  // they do not shift as they are typed.
  const int16_t left = (int16_t)(kMonitor.left + (kMonitor.right - kMonitor.left - width) / 2);
  const int n = Combat_RevealLines(counter - 10, lengths, count, shown);
  for (int i = 0; i < n; ++i)
    TypewriterLine(lines[i], 3, left, kMonitor.top + 46 + 22 * i, shown[i]);
}

void DrawScores(int32_t counter) {
  // The selection can change while the scores show, so the records and the mission name are
  // brought up to date before each lookup by name.
  combat_Load_Combat_High_Scores();
  Combat_SetMissionName();
  const KsHighScoreRecord* record = HighScore_FindRecord(g_combatHighScores, g_combatHighScoreCount, g_shellMissionName);
  if (!record) {
    VarnelRect row = {(int16_t)(kMonitor.top + 4), kMonitor.left, (int16_t)(kMonitor.top + 24), kMonitor.right};
    xfont_Print_Centered_Text("No High Scores", &row, 3, 47);
    return;
  }
  bool named[8];
  for (int k = 0; k < 8; ++k) named[k] = record->entries[k].name[0] != '\0';
  CombatScoreRow rows[8];
  const int n = Combat_ScoreRows(counter, named, rows);
  // The score column starts after the width of a fixed sample text, so it lines up whatever the
  // length of each name.
  const int16_t score_x = (int16_t)(kMonitor.left + 4 + xfont_Get_String_Width_0(2, "abcdefghijklmnopqr "));
  for (int i = 0; i < n; ++i) {
    const KsHighScoreEntry& e = record->entries[rows[i].entry];
    const int16_t y = (int16_t)(kMonitor.top + rows[i].y);
    xfont_Print_Clipped_Text(e.name, (int16_t)(kMonitor.left + 4), y, 2, rows[i].colour);
    char line[64];
    std::snprintf(line, sizeof line, "Score %6ld    Kills %u", (long)e.score, (unsigned)e.kills);
    TypewriterLine(line, 0, score_x, y + 2, rows[i].shown);
  }
}

void DrawEnemy(int enemy, int32_t n) {
  CombatEnemyLine lines[8];
  const int count = Combat_EnemyLines(enemy, n, lines);
  for (int i = 0; i < count; ++i) {
    if (lines[i].x < 0) {
      VarnelRect row = {(int16_t)(kMonitor.top + lines[i].y), kMonitor.left, (int16_t)(kMonitor.top + lines[i].y + 20),
                        kMonitor.right};
      xfont_Print_Centered_Text(lines[i].text, &row, lines[i].font, lines[i].colour);
    } else {
      TypewriterLine(lines[i].text, lines[i].font, kMonitor.left + lines[i].x,
                                   kMonitor.top + lines[i].y, lines[i].shown);
    }
  }
}

void DrawWelcome(int32_t counter) {
  CombatWelcomeRow rows[COMBAT_WELCOME_LINES];
  const int n = Combat_WelcomeRows(g_combatWelcomeLines, counter, rows);
  for (int i = 0; i < n; ++i)
    TypewriterLine(g_combatWelcomeLines[rows[i].line], 3, kMonitor.left + 2, kMonitor.top + rows[i].y, rows[i].shown);
}

// The monitor's texts, bracket and plate: an actor in front of the stars
// and behind the enemy previews, drawn on every frame over the blank that
// closes the monitor at the back. The canvas clip is the monitor: texts
// rising from below it are cut at its edge.
void DrawMonitor(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t) {
  int32_t counter = 0;
  const int segment = Combat_Segment(g_combatMonitorTime, &counter);
  int32_t step_counter = 0;
  const int panel = Combat_EnemyPanel(segment, counter, &step_counter);
  // Adding 120 starts the text with a budget of at least 110 counts, about 220 characters, so it
  // does not type out from the beginning again.
  if (segment == COMBAT_SEGMENT_MISSION) DrawMission(s_scene.mission_complete ? 120 + counter : counter);
  else if (segment == COMBAT_SEGMENT_SCORES) DrawScores(counter);
  else if (segment == COMBAT_SEGMENT_WELCOME) DrawWelcome(counter);
  else if (panel == 1) DrawBracket(segment - COMBAT_SEGMENT_FIGHTER, step_counter);
  else if (panel == 2) {
    DrawEnemy(segment - COMBAT_SEGMENT_FIGHTER, step_counter);
    // Painted after the texts, the plate covers any of them that reach beneath the preview.
    DrawPlate(segment - COMBAT_SEGMENT_FIGHTER);
  }
  xdirty_Dirty_Rect(&kMonitor);
}

// The monitor's back: black, under the stars.
void DrawBlank(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t) {
  xpaint_Paint_Clipped_Rect(&kMonitor, 0);
  xdirty_Dirty_Rect(&kMonitor);
}

// The star field: two copies side by side moving right 4 pixels a frame,
// jumping back 1,280 once past the right edge.
void RunStars(void) {
  // The copies start at 0 and 640 and stay 640 apart: one that reaches 640 goes to -640, so the
  // field has no gap.
  for (VarnelActor* stars : s_scene.stars) {
    if (!stars) continue;
    int16_t x = (int16_t)(stars->x + 4);
    if (x > 639) x = (int16_t)(x - 1280);
    xactor_Set_Actor_Pos(stars, x, stars->y, 0, 0);
    if (!xactor_Is_Actor_Visible(stars)) xactor_Show_Actor(stars);
  }
}

void UserDoor(VarnelActor* actor, int32_t) {
  if (!actor) return;
  // Doors 0 and 1 open when hovered; the film's other doors (codes 2 and 3)
  // are never asked to, so they close and settle on frame 0.
  int door = 2;
  for (int d = 0; d < 2; ++d)
    if (actor == s_scene.doors[d]) door = d;
  const bool sfx = ShellPreferences_GetSfxEnabled();
  if (door < 2 && s_scene.hovered[door]) {
    if (actor->state == 0 && sfx) soundext_Play_SFX(31);
    if (actor->state + 1 < actor->frame_count) actor->state++;
    // The hover mark is used up here and has to be set again by the next update; without that the
    // door starts to close, one frame at a time.
    s_scene.hovered[door] = 0;
  } else {
    if (actor->state == 1 && sfx) soundext_Play_SFX(32);
    if (actor->state > 0) actor->state--;
  }
}


// The film's actors by their code: 4 and 5 are the left and right doors;
// 8 and 9 decorations that show a random frame (never frame 1), or, back
// from the combat briefing, the frame of the visit before; 10 on a coin
// toss takes no part in the view.
int16_t FilmCallback(VarnelFilm* film, VarnelFilmObject* object) {
  // The callback runs while the film is being loaded, before s_scene.film is set, and stores
  // actors straight into s_scene. The scene must therefore be cleared before the load, not after
  // it.
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  switch (actor->user1) {
    case 1:
      s_scene.still = actor;
      xactor_Non_Refreshable_Actor(actor);
      break;
    case 2:
    case 3:
      s_scene.screen[actor->user1 - 2] = actor;
      actor->user_function = UserDoor;
      break;
    case 6:
      s_scene.reveal = actor;
      break;
    case 7:
      s_scene.icon = actor;
      break;
    case 4:
    case 5:
      s_scene.doors[actor->user1 - 4] = actor;
      actor->user_function = UserDoor;
      break;
    case 8:
    case 9:
      combat_PickDecorState(actor);
      break;
    case 10:
      if (KsCrtRandom_Next() & 1) xactor_Set_Actor_Time(actor, 0, 0);
      break;
    default: break;
  }
  return 0;
}

}  // namespace

void combat_OpenMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  int loaded = 0;
  VarnelSound* music = shellext_FindOrLoadMusic("mission", "cbmusic.vrf", &loaded);
  if (loaded && g_combatCloseCount <= 2) soundext_ScanMidi(music, 0, 33, 0);
  if (!music) return;
  // From the fourth visit on, the music gets another opening hook and parts 4 to 6 are switched
  // off.
  if (g_combatCloseCount > 2) {
    soundext_SetHook(music, 0, 4, 0);
    for (int part : {4, 5, 6}) soundext_SetPartEnabled(music, part, 0);
  }
  soundext_FadeVolume(music, 95, 300);
  xsound_Set_Sound_Keep(music);
  s_scene.music = music;
  s_scene.music_step = 0;
}

// Reads the clock after it has moved in the same update, so the hooks match the part about to be
// shown.
void combat_RunMusic(void) {
  if (!s_scene.music || !ShellPreferences_GetMusicEnabled()) return;
  CombatHook hooks[4];
  int count = 0;
  const int moved = s_scene.film && s_scene.film->current_frame > 0;
  s_scene.music_step = (int16_t)Combat_MusicStep(s_scene.music_step, g_combatMonitorTime, moved,
                                                 soundext_Count_Resource_Instances(s_scene.music), hooks, &count);
  for (int i = 0; i < count; ++i) soundext_SetHook(s_scene.music, hooks[i].hook_class, hooks[i].value, hooks[i].extra);
}

void combat_CloseMusic(void) {
  if (ShellPreferences_GetMusicEnabled() && s_scene.music) {
    // Exit 53 is the left door, back to the spaceport: the music jumps and fades to another
    // volume. Other exits end it through hooks chosen by its position.
    if (xerror_Get_Varnel_Exit() == 53) {
      soundext_JumpMidi(s_scene.music, 1, 3, soundext_GetMusicParam(s_scene.music, 8));
      soundext_FadeVolume(s_scene.music, 127, 180);
    } else {
      CombatHook hooks[2];
      const int n = Combat_CloseHooks(g_combatCloseCount, soundext_GetMusicParam(s_scene.music, 7), hooks);
      for (int i = 0; i < n; ++i) soundext_SetHook(s_scene.music, hooks[i].hook_class, hooks[i].value, hooks[i].extra);
    }
  }
  ++g_combatCloseCount;
  s_scene.music_step = 0;
  // Needs the mission list, so the music must be closed before combat_ReleaseScene empties it.
  // This leaves the selected mission's name set for what follows the room.
  Combat_SetMissionName();
}

void combat_BeginScene(VarnelFilm* film) {
  s_scene = {};
  s_scene.film = film;
}

void combat_ReleaseScene(void) {
  shellext_ReleaseRoomInput();
  combat_FreeList();
  if (g_combatShips > 0) xparagrp_Free_Paragraph(g_combatShips);
  g_combatShips = 0;
  s_scene = {};
}

namespace {

void ReleaseScene(KsViewContinuation*) { combat_ReleaseScene(); }

constexpr KsFilmFinish kFinish = KsViewContinuation_RoomFinish(combat_CloseMusic, ReleaseScene);

}  // namespace

// Runs once per update of the view. Doors come first: a hovered door blocks the buttons, the
// labels and the monitor. Then the selection is changed, the labels drawn, the clock moved, and
// last the previews, stars and music follow the new clock.
void combat_end_Combat_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  if (view_time == 7) combat_HandleSoundAction(3);
  if (view_time == 20) combat_HandleSoundAction(4);
  combat_HandleSoundAction(8);
  shellext_FocusByKey(&s_scene.focus, kFocusX, kFocusY, 3, 5, kFocusControls);
  const int16_t x = xio_Mouse_X(), y = xio_Mouse_Y();
  const bool released = xio_Left_Button_Release() || xio_Right_Button_Release();
  const int hovered = shellext_HoveredDoor(kDoors, x, y, s_scene.hovered);
  if (hovered >= 0 && released) xerror_Set_Varnel_Exit(hovered == 0 ? 53 : 111);
  // The buttons show as pressed while the mouse button is held, but the step is made on release,
  // below.
  PushButtons_Show(s_scene.buttons, kButtons, 4, x, y, hovered < 0 && s_scene.navigation_shown && xio_Left_Button());
  bool restart = false;
  if (released && hovered < 0 && s_scene.navigation_shown) {
    if (Inside(kButtons[0], x, y)) Combat_StepEntry(-1), restart = true;
    else if (Inside(kButtons[1], x, y)) Combat_StepEntry(1), restart = true;
    else if (Inside(kButtons[2], x, y)) Combat_StepMission(-1), restart = true;
    else if (Inside(kButtons[3], x, y)) Combat_StepMission(1), restart = true;
    else if (Inside(kEntryLabel, x, y) || Inside(kMissionLabel, x, y)) restart = true;
  }
  // The monitor answers the press itself, with or without the navigation.
  const bool pressed = xio_Button_Changed() && (xio_Left_Button() || xio_Right_Button());
  if (pressed && hovered < 0 && Inside(kMonitor, x, y)) g_combatMonitorTime = Combat_PressMonitor(g_combatMonitorTime);
  if (restart) {
    // The presentation starts again; a mission text already showing is
    // shown whole at once, any other is typed out anew.
    if (Combat_Segment(g_combatMonitorTime, nullptr) == COMBAT_SEGMENT_MISSION) s_scene.mission_complete = 1;
    // The first count of the mission part, so the new selection's text shows without the empty
    // counts before it.
    g_combatMonitorTime = 4;
  }
  const int32_t length = s_scene.film ? s_scene.film->length : 0;
  // The navigation appears once the film's reveal has reached its last frame.
  if (!s_scene.navigation_shown && s_scene.reveal && s_scene.reveal->state + 1 >= s_scene.reveal->frame_count &&
      hovered < 0)
    s_scene.navigation_shown = 1;
  // Leaving a door takes its label down and brings the navigation back, also
  // while the reveal still plays: the door's label would otherwise stay on
  // until the reveal ends.
  if (hovered < 0 && s_scene.drawn_label >= 0) s_scene.navigation_shown = 1;
  if (view_time == 18 && s_scene.screen[0]) xactor_Non_Refreshable_Actor(s_scene.screen[0]);
  if (view_time < length) {
    for (VarnelActor* actor : {s_scene.screen[0], s_scene.screen[1], s_scene.reveal})
      if (actor) xactor_Refresh_Actor(actor);
  }
  if (view_time < length - 1 && s_scene.icon) xactor_Refresh_Actor(s_scene.icon);
  // Made the same way as drawn_selection in DrawLabels; the two must be changed together.
  const int16_t selection = (int16_t)(Position() * 64 + shipext_Get_Combat_Mission());
  // While the film plays its actors are drawn again on every frame, over
  // the labels: the labels are drawn again too, up to the frame that draws
  // the film's actors for the last time, so they are left on top.
  // A hovered door hides the arrow buttons; the room's still is drawn again
  // in their place and the labels once more after it.
  const bool again = PushButtons_GiveWayToDoor(s_scene.buttons, 4, hovered >= 0, &s_scene.buttons_hidden,
                                               &s_scene.label_again, &s_scene.still, 1);
  if ((s_scene.navigation_shown || hovered >= 0) &&
      (hovered != s_scene.drawn_label || selection != s_scene.drawn_selection || view_time <= length || again))
    DrawLabels(hovered);
  g_combatMonitorTime = Combat_AdvanceClock(g_combatMonitorTime, view_time, length);
  // The whole-text mark lasts for one showing, so the mission is typed out again when the clock
  // comes round.
  if (Combat_Segment(g_combatMonitorTime, nullptr) != COMBAT_SEGMENT_MISSION) s_scene.mission_complete = 0;
  RunPreviews();
  RunStars();
  combat_RunMusic();
}

// Sets the room up in an order that matters: the pilot before the list, the list before the
// scores, and the scene cleared before the film callback fills it. If either library is missing it
// returns before the view starts.
void combat_Combat(ShellContext* shell) {
  s_scene = {};
  s_scene.focus = 9;
  // Values that match no real label or selection, so the first comparison finds a difference and
  // the labels are drawn.
  s_scene.drawn_label = -2;
  s_scene.drawn_selection = -1;
  s_scene.navigation_shown = 1;  // until the film brings a reveal of its own
  g_combatMonitorTime = 0;
  xio_Set_Mouse_Position(284, 116);
  combat_ReadPilot();
  // Without the mission library the room has nothing to offer, and a
  // briefing and launch from it would fly no mission: its safe screen
  // follows with a box naming the library.
  ShellLibraryFailure failure = {};
  if (!combat_LoadList(&failure)) {
    shellext_ScreenLibraryFailed(&failure, shellext_Get_Cur_Scene());
    return;
  }
  // Scores may have been added since the last visit, so the same source has to be read again.
  g_combatScoreSelection = -1;
  combat_Load_Combat_High_Scores();
  // Without its library the screen has no picture: its safe screen follows
  // with a box naming the file.
  VarnelResFile* library = shellext_OpenScreenLibrary("combat64.vrf");
  if (!library) return;
  xview_Disable_All_View_Erase();
  VarnelRect frame = {0, 0, 480, 640};
  s_scene.film = library ? xfilm_Res_Callback_Film(library, "combat", &frame, 0, 0, 0, FilmCallback) : nullptr;
  if (s_scene.film && shell) s_scene.film->def_palette = shell->palette;
  // The callback found a reveal, so the buttons and labels wait for its last frame. A film without
  // one leaves them usable from the start.
  if (s_scene.reveal) s_scene.navigation_shown = 0;
  static const char* const kButtonNames[4] = {"tlbutt", "trbutt", "blbutt", "brbutt"};
  PushButtons_Find(kButtonNames, 4, s_scene.buttons);
  // The monitor, from the back: a blank, the stars, the texts, the previews.
  s_scene.blank = xactcust_Alloc_Custom_Actor(0, &kMonitor, 0, 0, 140);
  if (s_scene.blank) s_scene.blank->draw_function = DrawBlank;
  for (int i = 0; i < 2; ++i)
    s_scene.stars[i] = library ? xactdelt_Res_Delta_Actor(library, "stars", &kMonitor, (int16_t)(640 * i), 0, 120) : nullptr;
  s_scene.monitor = xactcust_Alloc_Custom_Actor(0, &kMonitor, 0, 0, 110);
  if (s_scene.monitor) s_scene.monitor->draw_function = DrawMonitor;
  static const char* const kPreviews[3] = {"cbr-fght", "cbr-intr", "cbr-bomb"};
  for (int e = 0; e < 3; ++e) {
    VarnelActor* preview =
        library ? xactanim_Res_Anim_Actor(library, kPreviews[e], &kMonitor, 156, 78, 100) : nullptr;
    s_scene.previews[e] = preview;
    if (!preview) continue;
    preview->user1 = (int16_t)e;
    xactor_Set_Actor_State_Speed(preview, 1, 0);
    // Previews start hidden and stopped; RunPreviews shows each one when the clock reaches its
    // part.
    xactor_Hide_Actor(preview);
    xactor_Stop_Actor(preview);
  }
  combat_OpenMusic();
  combat_LoadSoundEffects();
  FrontendAudio_PlayFile("KestraCD\\music\\combat.wav", 1);
  xio_Set_Key_Buttons();  // Enter clicks at the pointer
  xview_Set_View_Update_Function(combat_end_Combat_View);
  // The finish carries combat_CloseMusic and the release of the scene, so the cleanup belongs to
  // the end of the view and not to this function.
  KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
