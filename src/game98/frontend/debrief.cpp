/*
 * Turns the record of the flight just ended into the debriefing room: the pilot reads the results
 * there, turns pages and leaves by a door. debrief_Debrief copies the flight's figures into
 * g_debriefResults, reads the mission's flight groups and the pilot's record, assigns the report's
 * sections to pages, records the score, then builds the scene's actors and starts the view. From
 * then on debrief_end_View polls the mouse and requests redraws, while the actors' draw functions
 * rebuild the text from the same globals. Section heights and section text are worked out
 * separately and must agree, or text on a page overlaps or leaves gaps.
 */
#include "game98/frontend/debrief.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/highscore.h"
#include "game98/frontend/pilot_file.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/pilot.h"
#include "ostrel/platform/log.h"
#include "port/edition/flight_types.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xfile.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

DebriefFlightResults g_debriefResults;
int16_t g_debriefPageIndex;
int16_t g_debriefPageCount = 1;
// The page of each section, in the order Section draws them. Debrief_PageLines compares it with
// the page asked for, so it must be rebuilt whenever the results or flight groups change.
int16_t g_debriefSectionPages[DEBRIEF_SECTIONS];
int16_t g_debriefKeyboardFocusIndex = 1;
int16_t g_debriefFlightGroupCount;
DebriefFlightGroup g_debriefFlightGroups[DEBRIEF_MAX_GROUPS];
int16_t g_debriefMissionSurfaceWord;
int16_t g_debriefSound36Playing;
int16_t g_debriefSound36Activity;
KsPilotRecord g_debriefPilotRecord;
const char* const g_debriefCategoryNames[20] = {
    "VORR Fighter", "VORR Interceptor", "VORR Bomber", "VORR Advanced", "Assault Lancer", "Kestra",   "Palisk",
    "Teslin",       "Transport",        "Shuttle",     "Tug",           "Container",      "Freighter", "Marovian",
    "Quellan B",    "Corvette",         "Gravemast",   "Dorvan",        "Comm Sat",       "Space Probe"};
// Maps a zero-based craft type to an entry of g_debriefCategoryNames. Several types may share a
// category: indices 17 to 20 all give 17, "Dorvan", so their counts are added together. Tallies
// index it directly, while a flight group's craft_type starts at 1 and is lowered by one first.
const uint8_t g_debriefCraftCategoryMap[24] = {5,  6,  7,  0,  1,  2,  4,  8,  9,  10, 11, 12,
                                               13, 14, 15, 16, 3,  17, 17, 17, 17, 18, 18, 19};

const char* const g_debriefRankNames[6] = {"Flt. Cadet.", "Flt. Officer.", "Lieutenant.",
                                           "Captain.",    "Commander.",    "General."};
// Ordered so that the index is the result less 1, plus 2 for a destroy goal. Results 1 and 2
// therefore pick the "did not" and "did" forms of the same verb.
const char* const g_debriefObjectGoalPrefixes[4] = {"You did not Protect the ", "You did Protect the ",
                                                    "You did not Destroy ", "You did Destroy the "};
const char* const g_debriefObjectCategoryNames[3] = {"Mines.", "Sats.", "Probes."};
const char* const g_debriefSurfaceGoalNames[2] = {"Reactor Vent.", "Laser Towers."};
const char* const g_debriefWeaponShotLabels[3] = {"Lasers Fired: \x02", "Ion Blasts Fired: \x02",
                                                  "Homing Projectiles Fired: \x02"};

namespace {

// What the flight's records hold of the flight just ended. The losses are
// the tally of the side the player flew for, the kills the other two sides'
// tallies. The flight keeps no battle-patch or flight-badge mark and no
// surface-hit counts of its own yet: those read 0 until it does.
void ReadResults(DebriefFlightResults* out) {
  const KsMissionRuntimeState& r = g_missionRuntimeState;
  const KsPlayerFlightState& p = g_playerFlightState;
  *out = {};
  out->score = (uint32_t)r.courseScore;
  out->success = r.missionComplete;
  out->new_rank = r.announcedRank;
  out->last_level = r.courseLevel;
  out->gates_passed = r.courseGatesPassed;
  out->gates_missed = r.courseGatesMissed;
  out->gates_remaining = r.courseGatesRemaining;
  out->target_hits = r.courseTargetHits;
  std::memcpy(out->goal_result, r.groupGoalResult, sizeof out->goal_result);
  const uint8_t objects[6] = {r.protectOtherResult, r.destroyOtherResult, r.protect70Result,
                              r.destroy70Result,    r.protect80Result,    r.destroy80Result};
  std::memcpy(out->object_goal, objects, sizeof objects);
  // Without a player object, or with a side of 3 or more, side 0 is assumed, so that exactly one
  // of the three blocks counts as losses.
  const int side = p.object && p.object->iff < 3 ? p.object->iff : 0;
  // The index `other` advances only on blocks that are not the player's, so it ends at 2 and fills
  // both rows of `destroyed`. With side 1, block 0 goes to destroyed[0], block 1 to craft_lost and
  // block 2 to destroyed[1].
  for (int block = 0, other = 0; block < 3; ++block) {
    const uint8_t* tally = r.tallyBlocks + block * KS_FLIGHT_TYPES_CATEGORIES;
    if (block == side) std::memcpy(out->craft_lost, tally, sizeof out->craft_lost);
    else std::memcpy(out->destroyed[other++], tally, sizeof out->destroyed[0]);
  }
  std::memcpy(out->player_kills, p.killsByCategory, sizeof out->player_kills);
  out->lasers_fired = p.laserShots;
  out->laser_hits = p.laserHits;
  out->ions_fired = p.ionShots;
  out->ion_hits = p.ionHits;
  out->warheads_fired = p.warheadsFired;
  out->warhead_hits = p.warheadHits;
  out->space_objects = p.spaceObjectKills;
  out->station_buildings = p.surfaceKills;
}

// Indexed by a flight group's goal less 1, in step with kGoalNotMet: goal 9 gives "50% was
// Destroyed." here and "50% was not Destroyed." there. A goal added to one table needs its partner
// in the other, and the upper limit of 16 in Debrief_GoalLine raised.
const char* const kGoalMet[16] = {
    "was Destroyed.",     "Completed Mission.",     "was Recovered.",     "was Boarded.",
    "was Destroyed.",     "Completed Mission.",     "was Recovered.",     "was Boarded.",
    "50% was Destroyed.", "50% Completed Mission.", "50% was Recovered.", "50% was Boarded.",
    "was Identified.",    "was Identified.",        "(50%) was Identified.", "Arrived."};
const char* const kGoalNotMet[16] = {
    "was not Destroyed.",     "Failed Mission.",     "was not Recovered.",     "was not Boarded.",
    "was not Destroyed.",     "Failed Mission.",     "was not Recovered.",     "was not Boarded.",
    "50% was not Destroyed.", "50% Failed Mission.", "50% was not Recovered.", "50% was not Boarded.",
    "was not Identified.",    "was not Identified.", "(50%) was not Identified.", "did not Arrive."};
const char* const* const kRanks = g_debriefRankNames;
const char* const* const kObjectPrefixes = g_debriefObjectGoalPrefixes;
const char* const* const kSpaceObjects = g_debriefObjectCategoryNames;
// The third entry is empty because object slots 4 and 5 index this table with 2 as well, and a
// surface mission has only two names to offer.
const char* const kSurfaceObjects[3] = {g_debriefSurfaceGoalNames[0], g_debriefSurfaceGoalNames[1], ""};
const char* const* const kWeaponLabels = g_debriefWeaponShotLabels;
const char* const kShips[4] = {"Kestra", "Palisk", "Teslin", "Dorvan"};
const int16_t kFocusX[4] = {50, 152, 250, 314};
const int16_t kFocusY[4] = {174, 174, 90, 90};


// The first character of the path selects where to look. A plain path is opened as it stands. Both
// '+' and ';' try the "Kestra Data" folder first; after that ';' tries "KestraCD", while '+' tries
// the bare name without its mark. Returns null when the last attempt fails, and the caller closes
// the file otherwise.
void* OpenMission(const char* path) {
  if (path[0] != '+' && path[0] != ';') return xfile_Open_File(0, path, "rb");
  char tried[160];
  std::snprintf(tried, sizeof tried, "Kestra Data\\%s", path + 1);
  void* file = xfile_Open_File(0, tried, "rb");
  if (file) return file;
  if (path[0] == ';') {
    std::snprintf(tried, sizeof tried, "KestraCD\\%s", path + 1);
    return xfile_Open_File(0, tried, "rb");
  }
  return xfile_Open_File(0, path + 1, "rb");
}

// Builds a 16-bit value from two bytes, low byte first, whatever the machine's own order or the
// pointer's alignment: bytes 34 12 (hex) give 0x1234. Callers cast to int16_t where the field is
// signed.
uint16_t Word(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

const char* Ship(int index) { return Debrief_ShipName(index); }
void Weapon(int kind, uint32_t* fired, uint32_t* hits, uint32_t* surface) {
  Debrief_WeaponFigures(kind, fired, hits, surface);
}
void KillTotals(uint32_t totals[20], uint32_t yours[20], uint32_t* all, uint32_t* mine) {
  Debrief_KillTotals(totals, yours, all, mine);
}
void LossTotals(uint32_t totals[20], uint32_t* all) { Debrief_LossTotals(totals, all); }

// Counts the goal lines with this result (1 not met, 2 met) that can really be worded. It applies
// the same two tests as Section, so the height reserved for the list matches the number of lines
// drawn.
int GoalLines(int result) {
  int n = 0;
  char line[96];
  for (int g = 0; g < g_debriefFlightGroupCount && g < DEBRIEF_MAX_GROUPS; ++g)
    if (g_debriefResults.goal_result[g] == result &&
        Debrief_GoalLine(&g_debriefFlightGroups[g], result == 2, line, sizeof line))
      ++n;
  return n;
}

// Only 1 and 2 have a wording. Section subtracts 1 from the value to index the prefixes, so a 0
// let through here would read before the table for slot 0.
bool ObjectGoalShown(int slot) {
  uint8_t v = g_debriefResults.object_goal[slot];
  return v == 1 || v == 2;
}

// Collects positioned text lines into an array owned by the caller. Nothing is drawn here, so the
// page's contents are settled before any painting starts. `left` is the panel's left edge, from
// which titles, items and columns are indented.
struct Layout {
  DebriefLine* lines;
  int capacity;
  int count;
  int16_t left;
  // Appends one line; a negative x asks for centring, which DrawPanel carries out. Once the array
  // is full further lines are dropped silently, and text longer than the line's buffer is cut. In
  // the format attribute the hidden `this` counts as argument 1, so the format string is the
  // sixth.
  void Add(int16_t x, int16_t y, int16_t font, uint8_t colour, const char* format, ...)
      __attribute__((format(printf, 6, 7))) {
    if (count >= capacity) return;
    DebriefLine& line = lines[count++];
    line.x = x;
    line.y = y;
    line.font = font;
    line.colour = colour;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line.text, sizeof line.text, format, args);
    va_end(args);
  }
  // The text just added, used to measure where a number must follow its label. If the label was
  // dropped for lack of room this returns an older line, which does no harm because the number
  // after it is dropped too.
  const char* Last() const { return count ? lines[count - 1].text : ""; }
  void Title(int16_t y, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char text[96];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text is passed through "%s" and not as a format, since it may hold percent
    // signs of its own that a second formatting would take for directives.
    Add((int16_t)(left + 4), y, 3, 2, "%s", text);
  }
  void Item(int16_t y, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char text[96];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Add((int16_t)(left + 20), y, 2, 51, "%s", text);
  }
};

void Header(int scene, Layout& l, int16_t top) {
  l.Add(-1, top, 3, 14, "%s Starfighter", Ship(shipext_Get_Mission_Ship()));
  char line[96];
  Debrief_MissionLine(scene, line, sizeof line);
  l.Add(-1, (int16_t)(top + 22), 3, 14, "%s", line);
}

// Lists the categories that have a count, largest first, down the left column and then the right.
// The left column takes the odd one: with five categories there are three rows, so entries 0 to 2
// stand on the left and 3 and 4 on the right, beginning again at the top row. Pass null for
// `yours` to leave out the player's share in brackets.
void Categories(Layout& l, int16_t top, const uint32_t totals[20], const uint32_t* yours) {
  int16_t order[20];
  const int n = Debrief_SortCategories(totals, order);
  const int rows = (n + 1) / 2;
  for (int i = 0; i < n; ++i) {
    const int column = i < rows ? 0 : 1;
    const int16_t x = (int16_t)(l.left + (column ? 220 : 20));
    const int16_t y = (int16_t)(top + 24 + 14 * (column ? i - rows : i));
    const int c = order[i];
    if (yours) {
      l.Add(x, y, 2, 51, "%s: ", g_debriefCategoryNames[c]);
      // The label and its figures are separate lines in different colours, so the label is
      // measured and the figures placed just after its end.
      const int16_t width = xfont_Get_String_Width_0(2, l.Last());
      l.Add((int16_t)(x + width), y, 2, 50, "\x02%d(%d)", (int)totals[c], (int)yours[c]);
    } else {
      l.Add(x, y, 2, 51, "%s:", g_debriefCategoryNames[c]);
      const int16_t width = (int16_t)(xfont_Get_String_Width_0(2, l.Last()) + xfont_Get_String_Width_0(2, " "));
      l.Add((int16_t)(x + width), y, 2, 50, "\x02%d", (int)totals[c]);
    }
  }
}

// Adds the text of one section at y, or nothing when the flight gives it no content. Each case
// must keep to the condition and size that Debrief_SectionHeights uses for the same number,
// because the caller advances y by that height and not by what was drawn.
void Section(int section, Layout& l, int16_t y) {
  const DebriefFlightResults& r = g_debriefResults;
  switch (section) {
    case 0:
      if (r.success) l.Add(-1, y, 3, 14, "The Mission was a Success!");
      else l.Add(-1, y, 3, 4, "The Mission was a Failure!");
      break;
    case 1:
      // The rank table has six names, so a larger value prints the heading with nothing after it.
      if (r.new_rank) l.Title(y, "Promotion to \x02%s", r.new_rank < 6 ? kRanks[r.new_rank] : "");
      break;
    case 2:
      if (r.battle_patch) l.Title(y, "Battle Patch Awarded!");
      break;
    case 3:
    case 4: {
      const int result = section == 3 ? 1 : 2;
      if (!GoalLines(result)) break;
      l.Title(y, section == 3 ? "Uncompleted Mission Goals" : "Completed Mission Goals");
      int16_t line_y = (int16_t)(y + 22);
      char line[96];
      for (int g = 0; g < g_debriefFlightGroupCount && g < DEBRIEF_MAX_GROUPS; ++g) {
        if (r.goal_result[g] != result) continue;
        if (!Debrief_GoalLine(&g_debriefFlightGroups[g], result == 2, line, sizeof line)) continue;
        l.Add((int16_t)(l.left + 10), line_y, 2, 51, "%s", line);
        line_y = (int16_t)(line_y + 14);
      }
      break;
    }
    case 5: {
      int16_t line_y = y;
      for (int s = 0; s < 6; ++s) {
        if (!ObjectGoalShown(s)) continue;
        const char* const* names = g_debriefMissionSurfaceWord ? kSurfaceObjects : kSpaceObjects;
        // The slots alternate protect and destroy, two for each kind of object, so s % 2 chooses
        // the verb and s / 2 the name. Slot 3 with result 2 gives prefix 2 - 1 + 2 = 3 and name 1:
        // "You did Destroy the Sats." in a mission whose surface word is 0.
        l.Title(line_y, "%s%s", kObjectPrefixes[r.object_goal[s] - 1 + 2 * (s % 2)], names[s / 2]);
        line_y = (int16_t)(line_y + 22);
      }
      break;
    }
    case 6: {
      uint32_t totals[20], yours[20], all, mine;
      KillTotals(totals, yours, &all, &mine);
      if (!all) break;
      l.Title(y, "Spacecraft Kills (Yours): \x02%d(%d)", (int)all, (int)mine);
      Categories(l, y, totals, yours);
      break;
    }
    case 7: {
      uint32_t totals[20], all;
      LossTotals(totals, &all);
      if (!all) break;
      l.Title(y, "Spacecraft Losses: \x02%d", (int)all);
      Categories(l, y, totals, nullptr);
      break;
    }
    case 8:
      if (r.space_objects) l.Title(y, "Space Objects Destroyed: \x02%d", (int)r.space_objects);
      break;
    case 9:
      if (r.station_buildings) l.Title(y, "Grimhold Buildings Destroyed: \x02%d", (int)r.station_buildings);
      break;
    // Sections 10, 11 and 12 are the three weapons, numbered 0 to 2 for Debrief_WeaponFigures.
    default: {
      uint32_t fired, hits, surface;
      Weapon(section - 10, &fired, &hits, &surface);
      // A weapon that was never fired gets no section, and this test also keeps the percentages
      // below from dividing by zero.
      if (!fired) break;
      l.Title(y, "%s%u", kWeaponLabels[section - 10], (unsigned)fired);
      int16_t line_y = (int16_t)(y + 22);
      // The product is formed in 64 bits because n * 100 would overflow 32 bits above 42,949,672
      // hits. The division drops the fraction. With 200 fired, 50 craft hits and 30 surface hits,
      // the lines show 40%, 25% and 15%.
      auto percent = [fired](uint32_t n) { return (unsigned long)((uint64_t)n * 100 / fired); };
      if (surface) {
        l.Item(line_y, "Total Hits: \x02%u (%lu%%)", (unsigned)(hits + surface), percent(hits + surface));
        line_y = (int16_t)(line_y + 14);
      }
      l.Item(line_y, "Spacecraft Hits: \x02%u (%lu%%)", (unsigned)hits, percent(hits));
      if (surface) l.Item((int16_t)(line_y + 14), "Surface Hits: \x02%u (%lu%%)", (unsigned)surface, percent(surface));
      break;
    }
  }
}

// Lays out the training report, a single page with fixed spacing that uses neither the section
// heights nor the page table.
void ProvingGround(Layout& l, int16_t top) {
  const DebriefFlightResults& r = g_debriefResults;
  l.Add(-1, top, 3, 14, "%s Starfighter", Ship(shipext_Get_Train_Ship()));
  int16_t y = (int16_t)(top + 20);
  // The first level flown is stored from 0 and shown from 1, while last_level is compared and
  // shown as it is. A start of 0 with a last level of 3 reads "Levels 1 to 3".
  const int a = shipext_Get_Train_Level() + 1, b = r.last_level;
  if (a == b) l.Add(-1, y, 3, 14, "Proving Ground Run \x02(Level %d)", a);
  else l.Add(-1, y, 3, 14, "Proving Ground Run \x02(Levels %d to %d)", a, b);
  bool moved = false;
  if (r.flight_badge) {
    y = (int16_t)(y + 28);
    l.Title(y, "You got a Flight Badge!");
    y = (int16_t)(y + 22);
    moved = true;
  }
  if (r.new_rank) {
    // The 28-row gap under the heading is added once: by the badge if there is one, otherwise by
    // the promotion, so that the two lines stand together 22 rows apart.
    if (!moved) y = (int16_t)(y + 28);
    l.Title(y, "Promotion to \x02%s", r.new_rank < 6 ? kRanks[r.new_rank] : "");
    y = (int16_t)(y + 22);
  }
  y = (int16_t)(y + 28);
  l.Title(y, "Score: \x02%ld", (long)(int32_t)r.score);
  y = (int16_t)(y + 22);
  l.Item(y, "Gates Passed: \x02%u", (unsigned)r.gates_passed);
  y = (int16_t)(y + 14);
  l.Item(y, "Gates Missed: \x02%u", (unsigned)r.gates_missed);
  y = (int16_t)(y + 14);
  l.Item(y, "Gates Remaining: \x02%u", (unsigned)r.gates_remaining);
  // Rounds are laser shots plus warheads; ion shots are not counted. With no rounds at all the
  // percentage below is given as 0 in place of a division by zero.
  const unsigned rounds = (unsigned)r.lasers_fired + r.warheads_fired;
  y = (int16_t)(y + 14);
  l.Title(y, "Rounds Fired: \x02%u", rounds);
  y = (int16_t)(y + 22);
  l.Item(y, "Target Hits: \x02%u (%ld%%)", (unsigned)r.target_hits,
         rounds ? (long)((uint64_t)r.target_hits * 100 / rounds) : 0L);
}

}  // namespace

const char* Debrief_ShipName(int index) { return index >= 0 && index < 4 ? kShips[index] : ""; }

void Debrief_WeaponFigures(int kind, uint32_t* fired, uint32_t* hits, uint32_t* surface) {
  const DebriefFlightResults& r = g_debriefResults;
  switch (kind) {
    case 0: *fired = r.lasers_fired, *hits = r.laser_hits, *surface = r.laser_surface_hits; break;
    case 1: *fired = r.ions_fired, *hits = r.ion_hits, *surface = r.ion_surface_hits; break;
    default: *fired = r.warheads_fired, *hits = r.warhead_hits, *surface = r.warhead_surface_hits; break;
  }
}

// Adds the 24 craft types into the 20 categories, for the whole side and for the player alone.
// Both arrays and both sums are cleared first, so callers may pass uninitialised storage.
void Debrief_KillTotals(uint32_t totals[20], uint32_t yours[20], uint32_t* all, uint32_t* mine) {
  *all = *mine = 0;
  for (int c = 0; c < 20; ++c) totals[c] = yours[c] = 0;
  for (int t = 0; t < 24; ++t) {
    uint32_t destroyed = (uint32_t)g_debriefResults.destroyed[0][t] + g_debriefResults.destroyed[1][t];
    // Going through uint16_t keeps a sign from being extended into the 32-bit sum.
    uint32_t player = (uint32_t)(uint16_t)g_debriefResults.player_kills[t];
    totals[g_debriefCraftCategoryMap[t]] += destroyed;
    yours[g_debriefCraftCategoryMap[t]] += player;
    *all += destroyed;
    *mine += player;
  }
}

void Debrief_LossTotals(uint32_t totals[20], uint32_t* all) {
  *all = 0;
  for (int c = 0; c < 20; ++c) totals[c] = 0;
  for (int t = 0; t < 24; ++t) {
    totals[g_debriefCraftCategoryMap[t]] += g_debriefResults.craft_lost[t];
    *all += g_debriefResults.craft_lost[t];
  }
}

// Converts a mission's slot in a tour into the operation's number, counted from 1. An operation
// takes two slots, or one when its second entry is 255. With sizes 1, 2, 1 mission 2 falls in the
// second operation: slot reaches 1, and 1 + 2 is past 2, so one operation was passed and the
// answer is 2. An unknown tour gives 1; a mission past the end gives the count plus 1.
int Debrief_TourOperationNumber(int tour, int mission) {
  if (tour < 0 || tour >= PILOT_TOUR_COUNT || !g_tourOperationTables[tour]) return 1;
  const TourOperation* table = g_tourOperationTables[tour];
  int slot = 0, passed = 0;
  for (int i = 0; i < g_tourOperationCounts[tour]; ++i) {
    int size = table[i].second == 255 ? 1 : 2;
    if (slot + size > mission) break;
    slot += size;
    ++passed;
  }
  return passed + 1;
}

// Words the second heading line by where the mission came from. Scene 117 is the pilot's current
// tour; otherwise sources up to 5 are plain historic missions and later ones belong to a tour.
// Source 6 is tour index 0 and is shown as TOD 1, hence the two different offsets.
void Debrief_MissionLine(int scene, char* out, size_t capacity) {
  if (!out || !capacity) return;
  const long score = (long)g_debriefResults.score;
  const int source = shipext_Get_Combat_Source_Index();
  if (scene == 117)
    std::snprintf(out, capacity, "TOD \x02%d \x01Mission \x02%d \x01Score \x02%ld", g_debriefPilotRecord.current_tour + 1,
                  shipext_Get_Last_Briefed_Tour_Operation() + 1, score);
  else if (source <= 5)
    std::snprintf(out, capacity, "Historic Mission \x02%d \x01Score \x02%ld", shipext_Get_Combat_Mission() + 1, score);
  else
    std::snprintf(out, capacity, "TOD \x02%d \x01Historic Mission \x02%d \x01Score \x02%ld", source - 5,
                  Debrief_TourOperationNumber(source - 6, shipext_Get_Combat_Mission()), score);
}

void debrief_ClearState(void) {
  std::memset(&g_debriefResults, 0, sizeof g_debriefResults);
  std::memset(g_debriefFlightGroups, 0, sizeof g_debriefFlightGroups);
  std::memset(g_debriefSectionPages, 0, sizeof g_debriefSectionPages);
  std::memset(&g_debriefPilotRecord, 0, sizeof g_debriefPilotRecord);
  g_debriefFlightGroupCount = 0;
  g_debriefMissionSurfaceWord = 0;
  g_debriefPageIndex = 0;
  // A report has at least one page, and Debrief_TurnPage wraps to this count less 1.
  g_debriefPageCount = 1;
}

int debrief_ReadFlightResults(void) {
  ReadResults(&g_debriefResults);
  return 1;
}

// Reads the mission file's header and its flight groups into g_debriefFlightGroups. Everything is
// cleared first, so a mission that cannot be found or read leaves no groups and no surface word
// from an earlier one; the report then simply has no goal lines. Returns 1 once the header was
// read, even if the group records end early.
int debrief_LoadMissionFlightGroups(void) {
  g_debriefFlightGroupCount = 0;
  g_debriefMissionSurfaceWord = 0;
  std::memset(g_debriefFlightGroups, 0, sizeof g_debriefFlightGroups);
  char path[128];
  if (!shipext_Get_Mission_Path(path, sizeof path, g_shellMissionName, 1)) return 0;
  void* file = OpenMission(path);
  if (!file) return 0;
  uint8_t header[206];
  if (!xfile_Read_Data_From_File(file, header, sizeof header)) {
    xfile_Close_File(file);
    return 0;
  }
  g_debriefMissionSurfaceWord = (int16_t)Word(header + 8);
  int groups = (int16_t)Word(header + 202);
  // The table holds 16 groups; a file that claims more is read that far.
  if (groups < 0) groups = 0;
  if (groups > DEBRIEF_MAX_GROUPS) groups = DEBRIEF_MAX_GROUPS;
  for (int g = 0; g < groups; ++g) {
    uint8_t record[148];
    if (!xfile_Read_Data_From_File(file, record, sizeof record)) break;
    DebriefFlightGroup& out = g_debriefFlightGroups[g];
    // Names are shown in capitals. A name shorter than 16 characters ends at the zeros left by the
    // clearing above, as no terminator is written here.
    for (int i = 0; i < 16 && record[i]; ++i) out.name[i] = (char)std::toupper(record[i]);
    out.craft_type = (int16_t)Word(record + 50);
    out.initial_status = (int16_t)Word(record + 54);
    out.craft_count = (int16_t)Word(record + 56);
    out.goal = (int16_t)Word(record + 142);
    // Raised only after a whole record has been stored, so a truncated file leaves a count that
    // covers complete groups alone.
    g_debriefFlightGroupCount = (int16_t)(g + 1);
  }
  xfile_Close_File(file);
  return 1;
}

// Reads the pilot's file again, because the flight may have changed it, and copies the fields the
// shell keeps to its own record. If the file cannot be read the shell's copy stays as it was.
int debrief_ReloadPilotRecord(void) {
  if (PilotFile_Load(g_RegisterShellPilot.name, &g_debriefPilotRecord, PILOT_FILE_REFUSE, nullptr, 0) != PILOT_FILE_READ)
    return 0;
  // Status goes in the low byte and rank in the high byte: status 1 with rank 3 gives 0x0301.
  g_RegisterShellPilot.status_rank = (uint16_t)(g_debriefPilotRecord.status | g_debriefPilotRecord.rank << 8);
  g_RegisterShellPilot.current_tour = g_debriefPilotRecord.current_tour;
  g_RegisterShellPilot.rating = g_debriefPilotRecord.rating;
  g_RegisterShellPilot.points = g_debriefPilotRecord.points;
  return 1;
}

// Enters the score in the list for the scene: 115 the training scores, 116 the combat scores,
// where kills are craft, space objects and buildings together. Tour debriefings (117) record
// nothing here. It reads g_debriefResults, so the results must be in place first, and each call
// submits the score again.
int debrief_Update_Debrief_Scores(int scene) {
  const DebriefFlightResults& r = g_debriefResults;
  char message[160] = "";
  int result = HIGH_SCORE_NOT_RECORDED;
  if (scene == 115) {
    result = HighScore_RecordTrain(g_RegisterShellPilot.name, (int32_t)r.score, r.last_level, message, sizeof message);
  } else if (scene == 116) {
    uint32_t kills = (uint32_t)r.space_objects + r.station_buildings;
    for (int t = 0; t < 24; ++t) kills += (uint32_t)r.player_kills[t];
    result = HighScore_RecordCombat(shipext_Get_Combat_Source_Index(), g_shellMissionName, g_RegisterShellPilot.name,
                                    r.score, (uint16_t)kills, message, sizeof message);
  }
  if (result == HIGH_SCORE_FAILED) Ostrel_LogError("ks.frontend", "Debriefing: %s", message);
  return result;
}

// Words one flight group's goal and returns 1, or leaves an empty string and returns 0 when the
// group has none to show. Craft type 8, three craft, name "ALPHA" and goal 1 met give "Transport
// Group ALPHA was Destroyed."; a nameless group gets no doubled space.
int Debrief_GoalLine(const DebriefFlightGroup* group, int met, char* out, size_t capacity) {
  if (!out || !capacity) return 0;
  out[0] = '\0';
  // A craft type or goal code past the tables has no name or text: the line
  // is left out rather than read beyond them.
  if (!group || group->craft_type < 1 || group->craft_type > 24 || group->goal < 1 || group->goal > 16) return 0;
  const char* category = g_debriefCategoryNames[g_debriefCraftCategoryMap[group->craft_type - 1]];
  // Type 2 is normally "Palisk"; a starting status of 10 or more marks the craft that is shown
  // under another name.
  if (group->craft_type == 2 && group->initial_status >= 10) category = "Dorvan";
  std::snprintf(out, capacity, "%s%s%s%s%s", category, group->craft_count < 2 ? " " : " Group ", group->name,
                group->name[0] ? " " : "", met ? kGoalMet[group->goal - 1] : kGoalNotMet[group->goal - 1]);
  return 1;
}

// Computes the rows each section takes, 0 for one that does not appear. The index is the section
// number of Section, and the conditions repeat the ones there. Three unmet goals take 24 + 14 * 3
// = 66 rows; five kill categories make three rows in two columns, 20 + 20 * 3 = 80.
void Debrief_SectionHeights(int16_t h[DEBRIEF_SECTIONS]) {
  const DebriefFlightResults& r = g_debriefResults;
  h[0] = 22;
  h[1] = r.new_rank ? 22 : 0;
  h[2] = r.battle_patch ? 22 : 0;
  const int unmet = GoalLines(1), met = GoalLines(2);
  h[3] = (int16_t)(unmet ? 24 + 14 * unmet : 0);
  h[4] = (int16_t)(met ? 24 + 14 * met : 0);
  int objects = 0;
  for (int s = 0; s < 6; ++s) objects += ObjectGoalShown(s);
  h[5] = (int16_t)(22 * objects);
  uint32_t totals[20], yours[20], all, mine;
  int16_t order[20];
  KillTotals(totals, yours, &all, &mine);
  h[6] = (int16_t)(all ? 20 + 20 * ((Debrief_SortCategories(totals, order) + 1) / 2) : 0);
  // This overwrites both `totals` and `all`, so the kill section's height has to be finished
  // before it.
  LossTotals(totals, &all);
  h[7] = (int16_t)(all ? 20 + 20 * ((Debrief_SortCategories(totals, order) + 1) / 2) : 0);
  h[8] = r.space_objects ? 22 : 0;
  h[9] = r.station_buildings ? 22 : 0;
  for (int kind = 0; kind < 3; ++kind) {
    uint32_t fired, hits, surface;
    Weapon(kind, &fired, &hits, &surface);
    // Surface hits add two lines, the total and the surface count, so the section grows from 44 to
    // 72 rows.
    h[10 + kind] = (int16_t)(!fired ? 0 : surface ? 72 : 44);
  }
}

int16_t Debrief_PagesFromHeights(const int16_t heights[DEBRIEF_SECTIONS], int16_t pages[DEBRIEF_SECTIONS]) {
  // A section that would take the page past 228 rows opens the next one.
  // A section taller than a page therefore stands alone and overflows, and
  // the one after it, even an empty one, opens a page of its own.
  int page = 0, sum = 0;
  for (int s = 0; s < DEBRIEF_SECTIONS; ++s) {
    sum += heights[s];
    // With heights 22, 94, 80 and 60 the sum reaches 196 after the third, and the fourth would
    // make 256. It therefore opens the next page, where the sum starts again at its own 60. A sum
    // of exactly 228 still fits.
    if (sum > DEBRIEF_PAGE_HEIGHT) {
      ++page;
      sum = heights[s];
    }
    pages[s] = (int16_t)page;
  }
  // Page numbers never fall from one section to the next, so the last section's page is the
  // highest.
  return (int16_t)(pages[DEBRIEF_SECTIONS - 1] + 1);
}

int16_t debrief_BuildSectionPages(void) {
  int16_t heights[DEBRIEF_SECTIONS];
  Debrief_SectionHeights(heights);
  return Debrief_PagesFromHeights(heights, g_debriefSectionPages);
}

// Sorts the categories by falling total and returns how many are not zero. As zeros sink to the
// end, the first n entries of `order` are exactly the ones to show.
int Debrief_SortCategories(const uint32_t totals[20], int16_t order[20]) {
  for (int c = 0; c < 20; ++c) order[c] = (int16_t)c;
  // Neighbours swap only when the later total is larger: equal totals keep
  // ascending index.
  for (int pass = 0; pass < 20; ++pass)
    for (int i = 0; i + 1 < 20; ++i)
      if (totals[order[i + 1]] > totals[order[i]]) {
        int16_t swap = order[i];
        order[i] = order[i + 1];
        order[i + 1] = swap;
      }
  int n = 0;
  for (int c = 0; c < 20; ++c) n += totals[c] != 0;
  return n;
}

// Builds the lines of one page without drawing and returns their number. It relies on
// g_debriefSectionPages having been built from the same results. Scene 115 ignores the page
// number.
int Debrief_PageLines(int scene, int page, int16_t left, int16_t top, DebriefLine* lines, int capacity) {
  Layout l = {lines, capacity, 0, left};
  const int16_t first = (int16_t)(top + 1);
  if (scene == 115) {
    ProvingGround(l, first);
    return l.count;
  }
  Header(scene, l, first);
  int16_t heights[DEBRIEF_SECTIONS];
  Debrief_SectionHeights(heights);
  // The two heading lines take 48 rows. With the panel's top at 68 the sections start at 117, and
  // a full page of 228 rows ends at 345, just inside the panel's bottom at 348.
  int16_t y = (int16_t)(first + 48);
  for (int s = 0; s < DEBRIEF_SECTIONS; ++s) {
    if (g_debriefSectionPages[s] != page) continue;
    Section(s, l, y);
    y = (int16_t)(y + heights[s]);
  }
  return l.count;
}

// Gives the scene a door leads to, or -1 for a door that is shut. From a tour the exit leads to
// 112 when the current tour's status is 1 and to 30 otherwise, including when there is no record
// or the tour number is out of range. The second door leads back to 2 or 3, and a tour has none.
int16_t Debrief_DoorScene(int scene, int door, const KsPilotRecord* record) {
  if (door == 0) {
    switch (scene) {
      case 115: return 45;
      case 116: return 60;
      case 117: {
        const int tour = record ? record->current_tour : -1;
        return tour >= 0 && tour < 8 && record->tour_status[tour] == 1 ? 112 : 30;
      }
      default: return -1;
    }
  }
  if (door == 1) {
    if (scene == 115) return 2;
    if (scene == 116) return 3;
  }
  return -1;
}

void Debrief_TurnPage(int id) {
  if (g_debriefPageCount < 1) g_debriefPageCount = 1;
  // Paging wraps at both ends: with three pages, next from index 2 goes to 0 and previous from 0
  // goes to 2. Other ids leave the page alone.
  if (id == 1) g_debriefPageIndex = (int16_t)(g_debriefPageIndex + 1 < g_debriefPageCount ? g_debriefPageIndex + 1 : 0);
  else if (id == 0) g_debriefPageIndex = (int16_t)(g_debriefPageIndex > 0 ? g_debriefPageIndex - 1 : g_debriefPageCount - 1);
}

// ---------------------------------------------------------------------------
// The scene

namespace {

// Rectangles are given as top, left, bottom, right, so the panel is 420 wide and 280 high.
const VarnelRect kPanel = {68, 216, 348, 636};
const VarnelRect kDoors[2] = {{185, 0, 287, 87}, {195, 115, 290, 200}};
const VarnelRect kPrevious = {366, 328, 404, 369};
const VarnelRect kNext = {366, 504, 404, 543};
const VarnelRect kLabel = {381, 381, 394, 482};
// The focus table's points are laid out for the 320x200 debriefing and miss
// these 640x480 areas; the arrow keys keep that table for their moves, and
// each cell puts the pointer in the middle of the control it stands for:
// the page buttons, then the doors (the last, "Reenter Mission", is the one
// the tour debriefing's three cells leave out).
const VarnelRect* const kFocusControls[4] = {&kPrevious, &kNext, &kDoors[0], &kDoors[1]};
const char* const kDoorTexts[2] = {"Exit Debriefing", "Reenter Mission"};

// The state of the running scene. Actor pointers are null where the film lacks the actor, so each
// use tests them first. The drawn_ fields remember what is on the screen, which lets
// debrief_end_View redraw just what has changed.
struct Scene {
  int scene;
  VarnelActor* doors[2];
  VarnelActor* buttons[2];  // previous, next: their frame is the button's pressed state
  VarnelActor* background;
  VarnelActor* statistics;  // the panel, in front of the film
  VarnelActor* stills[2];   // the film's still pictures, drawn on request
  int16_t hovered[2];
  int16_t drawn_page;
  int16_t drawn_label;  // -2 nothing yet, -1 the page number, else the door
  int16_t controls_hidden;  // a door is hovered: the page buttons are hidden
  int16_t label_again;      // the label is painted again after the film's stills
};
Scene s_scene;
VarnelSound* s_music;

// The right and bottom edges lie outside, so areas that share an edge never both claim a point.
bool Inside(const VarnelRect& r, int16_t x, int16_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The black behind the film, drawn whenever the whole view is: what the
// film leaves uncovered shows black, not what the screen held before.
void DrawBackground(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (!refresh) return;
  const VarnelRect whole = {0, 0, 480, 640};
  xpaint_Paint_Clipped_Rect(&whole, 0);
  xdirty_Dirty_Rect(&whole);
}

// The statistics panel's draw function: the actor lies in front of the
// film, so the panel stays whole whenever the view is drawn again.
void DrawPanel(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (!refresh) return;
  xpaint_Paint_Clipped_Rect(&kPanel, 23);
  xfont_Enable_FontID_Shadow(3);
  xfont_Enable_FontID_Shadow(2);
  xfont_Set_FontID_Bold_Color(3, 15);
  xfont_Set_FontID_Bold_Color(2, 15);
  VarnelRect band = {kPanel.top, kPanel.left, (int16_t)(kPanel.top + 42), kPanel.right};
  xpaint_Paint_Clipped_Rect(&band, 27);
  VarnelRect rule = {(int16_t)(kPanel.top + 42), kPanel.left, (int16_t)(kPanel.top + 43), kPanel.right};
  xpaint_Paint_Clipped_Rect(&rule, 1);
  // Static, to keep the large array off the stack. Each draw fills it from the start, and the
  // entries past `count` are left over from earlier pages.
  static DebriefLine lines[DEBRIEF_MAX_LINES];
  const int count = Debrief_PageLines(s_scene.scene, g_debriefPageIndex, kPanel.left, kPanel.top, lines, DEBRIEF_MAX_LINES);
  for (int i = 0; i < count; ++i) {
    if (lines[i].x < 0) {
      // A negative x marks a centred line: it is centred in a band 20 rows high across the full
      // width of the panel.
      VarnelRect row = {lines[i].y, kPanel.left, (int16_t)(lines[i].y + 20), kPanel.right};
      xfont_Print_Centered_Text(lines[i].text, &row, lines[i].font, lines[i].colour);
    } else {
      xfont_Print_Clipped_Text(lines[i].text, lines[i].x, lines[i].y, lines[i].font, lines[i].colour);
    }
  }
  // The shadow is a setting of the font itself, so it is switched off again for whoever prints
  // with these fonts next.
  xfont_Disable_FontID_Shadow(3);
  xfont_Disable_FontID_Shadow(2);
  xdirty_Dirty_Rect(&kPanel);
}

// Paints the strip between the page buttons: a door's name, or the page number when `door` is -1.
// It records what it drew, so the view can tell when the strip is out of date.
void DrawLabel(int door) {
  xpaint_Paint_Clipped_Rect(&kLabel, 16);
  char text[32];
  if (door >= 0) std::snprintf(text, sizeof text, "%s", kDoorTexts[door]);
  else std::snprintf(text, sizeof text, "Page %d of %d", g_debriefPageIndex + 1, g_debriefPageCount);
  VarnelRect shifted = {(int16_t)(kLabel.top + 1), (int16_t)(kLabel.left + 1), (int16_t)(kLabel.bottom + 1),
                        (int16_t)(kLabel.right + 1)};
  xfont_Print_Centered_Text(text, &shifted, 0, 15);
  s_scene.drawn_label = (int16_t)door;
  xdirty_Dirty_Rect(&kLabel);
}

int DoorOf(const VarnelActor* actor) {
  for (int d = 0; d < 2; ++d)
    if (actor && s_scene.doors[d] == actor) return d;
  return -1;
}

// The page buttons show frame 1 while the pointer holds them down.
void DrawPageButtons(int16_t x, int16_t y, bool held) {
  const VarnelRect* rects[2] = {&kPrevious, &kNext};
  for (int b = 0; b < 2; ++b) {
    VarnelActor* button = s_scene.buttons[b];
    if (!button) continue;
    const int16_t pressed = held && Inside(*rects[b], x, y) ? 1 : 0;
    // An unchanged button is left alone, so its area is not marked for redrawing on each frame the
    // pointer stays still.
    if (button->state == pressed) continue;
    xactor_Set_Actor_State(button, pressed, 0);
    xactor_Dirty_Actor(button);
  }
}

// A hovered door hides the page buttons and puts its name in the page
// number's place; the film's stills are drawn again where the buttons were,
// with the panel over them, and the label once more after them.
void ShowPageControls(bool shown) {
  s_scene.controls_hidden = shown ? 0 : 1;
  for (VarnelActor* button : s_scene.buttons) {
    if (!button) continue;
    if (shown) xactor_Show_Actor(button);
    else xactor_Hide_Actor(button);
    xactor_Refresh_Actor(button);
  }
  for (VarnelActor* still : s_scene.stills)
    if (still) xactor_Refresh_Actor(still);
  // The doors stand in front of the stills and are drawn only when asked:
  // drawn again with them, or the stills would cover them.
  for (VarnelActor* door : s_scene.doors)
    if (door) xactor_Refresh_Actor(door);
  if (s_scene.statistics) xactor_Refresh_Actor(s_scene.statistics);
  s_scene.label_again = 1;
}

// Runs a door's animation one frame per call: towards open while the pointer is on it, back
// towards shut otherwise. The view sets `hovered` anew each frame and this function uses it up, so
// a door starts to close as soon as the view stops setting it. The sounds play on leaving frame 0
// and on returning to it.
void UserDoor(VarnelActor* actor, int32_t) {
  const int door = DoorOf(actor);
  if (door < 0) return;
  const bool sfx = ShellPreferences_GetSfxEnabled();
  const int16_t before = actor->state;
  if (s_scene.hovered[door]) {
    if (actor->state == 0 && sfx) soundext_Play_SFX(31);
    if (actor->state + 1 < actor->frame_count) actor->state++;
    s_scene.hovered[door] = 0;
  } else {
    if (actor->state == 1 && sfx) soundext_Play_SFX(32);
    if (actor->state > 0) actor->state--;
  }
  // A door is not redrawn every frame: one that moved is drawn again in its
  // new frame (without this the door never opened on the window).
  if (actor->state != before) xactor_Refresh_Actor(actor);
}

// Ends the scene's hold on its actors and music. debrief_CloseMusic needs s_music for its fade, so
// clearing the pointer before that would let the music play on.
void ReleaseScene(KsViewContinuation*) {
  shellext_ReleaseRoomInput();
  s_scene = {};
  s_music = nullptr;
}

constexpr KsFilmFinish kFinish = KsViewContinuation_RoomFinish(debrief_CloseMusic, ReleaseScene);

}  // namespace

// Takes over the "patrol" music if it is already loaded, so that it carries on without a restart;
// otherwise loads it from the library and starts it. Either way it fades to volume 95 and is
// marked kept. Without the music or its library the room stays silent.
void debrief_OpenMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  s_music = xsound_Find_Gmid("patrol");
  if (!s_music) {
    VarnelResFile* library = shellext_OpenLibrary("bfmusic.vrf");
    if (library) {
      s_music = xsound_Res_Music(library, "patrol");
      if (s_music) soundext_Start_Resource_Sound(s_music);
      xres_Close_Resource(library);
    }
  }
  if (!s_music) return;
  soundext_FadeVolume(s_music, 95, 300);
  xsound_Set_Sound_Keep(s_music);
  xsound_Set_Sound_User_Function(s_music, Cutscene_IgnoreSoundEvent);
}

// Drops the priority and fades the piece out without freeing it. The music setting is tested
// again, so music switched off in the meantime is left untouched.
void debrief_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled() || !s_music) return;
  soundext_SetPriority(s_music, 0);
  soundext_FadeVolume(s_music, 0, 300);
}

// Loads the effects and resets the typing loop's two state words. The return value tells whether
// effects are switched on, not whether they were loaded.
int debrief_LoadSoundEffects(void) {
  const int enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) {
    soundext_LoadSfx(31, 0, nullptr, 0);
    soundext_LoadSfx(32, 0, nullptr, 1);
    soundext_LoadSfx(36, 0, nullptr, 0);
    soundext_LoadSfx(38, 0, nullptr, 0);
    g_debriefSound36Playing = g_debriefSound36Activity = 0;
  }
  return enabled;
}

void debrief_HandleSoundAction(int action) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  switch (action) {
    case 1: soundext_Play_SFX(31); break;
    case 2: soundext_Play_SFX(32); break;
    case 3: soundext_Play_SFX(38); break;
    case 4: shellext_TypingLoop(SHELL_TYPING_START, &g_debriefSound36Playing, &g_debriefSound36Activity); break;
    case 5: shellext_TypingLoop(SHELL_TYPING_STOP, &g_debriefSound36Playing, &g_debriefSound36Activity); break;
    case 6: shellext_TypingLoop(SHELL_TYPING_SETTLE, &g_debriefSound36Playing, &g_debriefSound36Activity); break;
    default: break;
  }
}

// Runs once per view update. It first finds the hovered door, then handles the page buttons, which
// count only while no door is hovered, and last compares the outcome with what is on the screen.
// The page must be turned before that comparison, or the new page would appear an update late.
void debrief_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  shellext_FocusByKey(&g_debriefKeyboardFocusIndex, kFocusX, kFocusY, 1, s_scene.scene == 117 ? 3 : 4, kFocusControls);
  const int16_t x = xio_Mouse_X(), y = xio_Mouse_Y();
  const bool released = xio_Left_Button_Release() || xio_Right_Button_Release();
  int hovered = -1;
  for (int d = 0; d < 2; ++d) {
    if (!Inside(kDoors[d], x, y)) continue;
    const int16_t exit = Debrief_DoorScene(s_scene.scene, d, &g_debriefPilotRecord);
    if (exit < 0) continue;  // the tour's right-hand door is shut
    s_scene.hovered[d] = 1;
    hovered = d;
    // The exit is taken on release of either mouse button, with the pointer still on the door. The
    // rest of the update runs as usual.
    if (released) xerror_Set_Varnel_Exit(exit);
  }
  DrawPageButtons(x, y, hovered < 0 && xio_Left_Button());
  if (released && hovered < 0) {
    if (Inside(kPrevious, x, y)) Debrief_TurnPage(0);
    else if (Inside(kNext, x, y)) Debrief_TurnPage(1);
  }
  const bool turned = s_scene.drawn_page != g_debriefPageIndex;
  if (turned && s_scene.statistics) xactor_Refresh_Actor(s_scene.statistics);
  // Read and cleared before ShowPageControls can set it again. A request made in this update is
  // therefore kept for the next one, when the stills have been drawn and the label can go on top.
  const bool redraw_label = s_scene.label_again;
  s_scene.label_again = 0;
  // Acts only when hovering begins or ends. Calling it on each update would redraw the stills, the
  // doors and the panel without pause.
  if ((hovered >= 0) != (s_scene.controls_hidden != 0)) ShowPageControls(hovered < 0);
  // The label is out of date when a door is entered or left, when the page number it shows has
  // changed, or when the stills were drawn over it. The starting value of -2 matches neither a
  // door nor -1, so the first update always draws it.
  if (hovered != s_scene.drawn_label || (hovered < 0 && turned) || redraw_label) DrawLabel(hovered);
  s_scene.drawn_page = g_debriefPageIndex;
}

// Prepares and opens the room. The order matters at the start: the page table counts lines from
// both the results and the flight groups, and the heading uses the pilot's record, so all three
// are read before anything is laid out.
void debrief_Debrief(ShellContext* shell) {
  const int scene = shellext_Get_Cur_Scene();
  s_scene = {};
  s_scene.scene = scene;
  // No page has this number, so the first update counts as a page turn.
  s_scene.drawn_page = -1;
  s_scene.drawn_label = -2;
  debrief_ReadFlightResults();
  debrief_LoadMissionFlightGroups();
  debrief_ReloadPilotRecord();
  g_debriefPageIndex = 0;
  g_debriefPageCount = scene == 115 ? 1 : debrief_BuildSectionPages();
  if (scene == 115) std::memset(g_debriefSectionPages, 0, sizeof g_debriefSectionPages);
  g_debriefKeyboardFocusIndex = 1;
  // The same point as entry 1 of the focus table, the starting focus. It lies outside both doors
  // and both page buttons, so nothing is hovered when the room opens.
  xio_Set_Mouse_Position(152, 174);
  // Done before the library is opened, so the score is recorded even when the screen itself cannot
  // be shown.
  debrief_Update_Debrief_Scores(scene);
  // Without its library the screen has no picture: its safe screen follows
  // with a box naming the file.
  VarnelResFile* library = shellext_OpenScreenLibrary("debrief.vrf");
  if (!library) return;
  VarnelRect frame = {0, 0, 480, 640};
  VarnelFilm* film = library ? xfilm_Res_Film(library, "dbrief_3", &frame, 0, 0, 0) : nullptr;
  if (film && shell) film->def_palette = shell->palette;
  const char* const stills[2] = {"dbr_base", "db_intr"};
  for (int i = 0; i < 2; ++i) {
    // The actors are looked up by name, so the film that brings them must be loaded first. One
    // that is not found stays null and its part of the room is left out.
    s_scene.stills[i] = xactor_Find_Actor(VarnelResTypeOf("DELT"), stills[i]);
    // Taken out of the regular redraw: the stills are drawn when ShowPageControls asks for them,
    // together with the doors and the panel that must lie over them.
    if (s_scene.stills[i]) xactor_Non_Refreshable_Actor(s_scene.stills[i]);
  }
  const char* const doors[2] = {"db_dor_l", "db_dor_r"};
  for (int d = 0; d < 2; ++d) {
    VarnelActor* door = xactor_Find_Actor(VarnelResTypeOf("ANIM"), doors[d]);
    s_scene.doors[d] = door;
    if (door) {
      door->user_function = UserDoor;
      xactor_Non_Refreshable_Actor(door);
    }
  }
  const char* const buttons[2] = {"db_but_l", "db_but_r"};
  for (int b = 0; b < 2; ++b) {
    s_scene.buttons[b] = xactor_Find_Actor(VarnelResTypeOf("ANIM"), buttons[b]);
    if (s_scene.buttons[b]) xactor_Set_Actor_State(s_scene.buttons[b], 0, 0);
  }
  // The room stands on black: a screen-sized black rectangle behind the film.
  const VarnelRect whole = {0, 0, 480, 640};
  // A higher z lies further back: 100 puts this behind the film, and the panel's -10 below puts it
  // in front.
  s_scene.background = xactcust_Alloc_Custom_Actor(0, &whole, 0, 0, 100);
  if (s_scene.background) {
    xactor_Set_Actor_Color(s_scene.background, 0, 0);
    s_scene.background->draw_function = DrawBackground;
    xactor_Non_Refreshable_Actor(s_scene.background);
  }
  s_scene.statistics = xactcust_Alloc_Custom_Actor(0, &kPanel, 0, 0, -10);
  if (s_scene.statistics) {
    s_scene.statistics->draw_function = DrawPanel;
    xactor_Non_Refreshable_Actor(s_scene.statistics);
    // The panel is not refreshed on its own, so its first drawing has to be requested.
    xactor_Refresh_Actor(s_scene.statistics);
  }
  debrief_OpenMusic();
  debrief_LoadSoundEffects();
  FrontendAudio_PlayFile("KestraCD\\music\\regbrief.wav", 1);
  xio_Set_Key_Buttons();  // Enter clicks at the pointer
  xview_Set_View_Update_Function(debrief_end_View);
  xview_Disable_All_View_Erase();
  // The library is handed to the view instead of being closed here, and kFinish carries the music
  // fade and the release of the scene for when the room is left.
  KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
