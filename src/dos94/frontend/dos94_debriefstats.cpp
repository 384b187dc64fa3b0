/*
 * Turns the results of a flight into positioned text lines and paints them on the statistics
 * panel. Each result section goes through one function that returns its height and, when given a
 * layout, also adds its lines, so both uses share the same conditions.
 * Dos94_DebriefStats_BuildSectionPages measures the sections and records their pages in
 * g_debriefSectionPages. Dos94_DebriefStats_PageLines reads that table, so it has to be filled
 * before a mission page is shown and again when the results change. Scene 115 bypasses the
 * sections and gets a fixed summary.
 */
#include "dos94/frontend/dos94_debriefstats.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include "dos94/frontend/dos94_screen.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "varnel/xfont.h"
#include "varnel/xpaint.h"
#include "varnel/xrect.h"

// The members run top, left, bottom, right, as in the row rectangle built by the draw function.
const VarnelRect g_dos94DebriefStatsPanel = {3, 19, 141, 231};

namespace {

enum : uint8_t { kTitleColour = 2, kItemColour = 51, kCountColour = 50, kHeaderColour = 14, kFailureColour = 54 };

// The panel's lines as they are laid out; without lines (a height asked
// for) nothing is kept.
struct Layout {
  // Belongs to the caller; text is formatted straight into it.
  DebriefLine* lines;
  int capacity;
  int count;
  int16_t left;
  // The implicit this counts as argument 1 for the format attribute, so format is number 6. The 0
  // says that the values arrive as a va_list, so the compiler can check just the string.
  void AddV(int16_t x, int16_t y, int16_t font, uint8_t colour, const char* format, va_list args)
      __attribute__((format(printf, 6, 0))) {
    // Lines past the capacity are dropped silently, so count never exceeds capacity.
    if (!lines || count >= capacity) return;
    DebriefLine& line = lines[count++];
    line.x = x;
    line.y = y;
    line.font = font;
    line.colour = colour;
    // Text longer than the line's buffer is cut but still terminated.
    std::vsnprintf(line.text, sizeof line.text, format, args);
  }
  void Add(int16_t x, int16_t y, int16_t font, uint8_t colour, const char* format, ...)
      __attribute__((format(printf, 6, 7))) {
    va_list args;
    va_start(args, format);
    AddV(x, y, font, colour, format, args);
    va_end(args);
  }
  // A title line (font 0, colour 2, left + 4) and an item line (font 1,
  // colour 51, left + 20).
  void Title(int16_t y, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list args;
    va_start(args, format);
    AddV((int16_t)(left + 4), y, 0, kTitleColour, format, args);
    va_end(args);
  }
  void Item(int16_t y, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list args;
    va_start(args, format);
    AddV((int16_t)(left + 20), y, 1, kItemColour, format, args);
    va_end(args);
  }
};

const char* RankName(int rank) { return rank >= 0 && rank < 6 ? g_debriefRankNames[rank] : ""; }

unsigned long Percent(uint32_t part, uint32_t whole) {
  // The product is formed in 64 bits because part * 100 would overflow 32 bits from about 43
  // million on. The result is rounded down, so 2 of 3 gives 66, and a whole of 0 gives 0 instead
  // of a division by zero.
  return whole ? (unsigned long)((uint64_t)part * 100 / whole) : 0UL;
}

// The goal lines of one outcome (1 uncompleted, 2 completed); a group whose
// craft type or goal code lies outside the tables has no line.
int16_t Goals(int outcome, Layout* l, int16_t y) {
  char line[96];
  int n = 0;
  for (int g = 0; g < g_debriefFlightGroupCount && g < DEBRIEF_MAX_GROUPS; ++g) {
    if (g_debriefResults.goal_result[g] != outcome) continue;
    if (!Debrief_GoalLine(&g_debriefFlightGroups[g], outcome == 2, line, sizeof line)) continue;
    if (l) l->Add((int16_t)(l->left + 10), (int16_t)(y + 10 + 8 * n), 1, kItemColour, "%s", line);
    ++n;
  }
  if (!n) return 0;
  // The title is added after the goal lines because only now is it known that there are any. Each
  // line carries its own position, so the title still stands above them on the panel.
  if (l) l->Title(y, outcome == 2 ? "Completed Mission Goals" : "Uncompleted Mission Goals");
  // Title, lines and a gap of 2 rows: three goals take 10 + 24 + 2 = 36.
  return (int16_t)(10 + 8 * n + 2);
}

// The six slots are three kinds of object with two goals each: slot / 2 picks the object and slot
// % 2 the pair of prefixes. Slot 3 with outcome 2 takes object 1 and prefix 2 - 1 + 2 * 1 = 3.
// Skipped slots leave no gap, since the row comes from n.
int16_t ObjectGoals(Layout* l, int16_t y) {
  int n = 0;
  for (int slot = 0; slot < 6; ++slot) {
    const uint8_t outcome = g_debriefResults.object_goal[slot];
    if (outcome != 1 && outcome != 2) continue;
    // Probes are probes on any mission; the first two kinds are the
    // battle station's vent and towers on its surface.
    const char* object = g_debriefMissionSurfaceWord && slot < 4 ? g_debriefSurfaceGoalNames[slot / 2]
                                                                  : g_debriefObjectCategoryNames[slot / 2];
    if (l) l->Title((int16_t)(y + 12 * n), "%s%s", g_debriefObjectGoalPrefixes[outcome - 1 + 2 * (slot % 2)], object);
    ++n;
  }
  return (int16_t)(12 * n);
}

// Kills (yours given) or losses by category in two columns, most first.
int16_t Categories(Layout* l, int16_t y, const uint32_t totals[20], const uint32_t* yours, uint32_t all,
                   uint32_t mine) {
  if (!all) return 0;
  int16_t order[20];
  const int n = Debrief_SortCategories(totals, order);
  // An odd count puts the extra category on the left. With 5 categories rows is 3: items 0 to 2 go
  // down the left column, items 3 and 4 to rows 0 and 1 of the right one, and the height is 3 * 7
  // + 16 = 37.
  const int rows = (n + 1) / 2;
  if (l) {
    if (yours) l->Title(y, "Spacecraft Kills (Yours): \x02%d(%d)", (int)all, (int)mine);
    else l->Title(y, "Spacecraft Losses: \x02%d", (int)all);
    for (int i = 0; i < n; ++i) {
      const int column = i < rows ? 0 : 1;
      const int16_t x = (int16_t)(l->left + (column ? 122 : 20));
      const int16_t row_y = (int16_t)(y + 12 + 7 * (column ? i - rows : i));
      const int c = order[i];
      l->Add(x, row_y, 1, kItemColour, yours ? "%s: " : "%s:", g_debriefCategoryNames[c]);
      if (yours) l->Add((int16_t)(x + 64), row_y, 1, kCountColour, "\x02%d(%d)", (int)totals[c], (int)yours[c]);
      else l->Add((int16_t)(x + 64), row_y, 1, kCountColour, "\x02%d", (int)totals[c]);
    }
  }
  return (int16_t)(rows * 7 + 16);
}

// A weapon that was not fired has no section. Percentages are of the shots fired: 200 shots with
// 50 craft and 30 surface hits show 80 (40%), 50 (25%) and 30 (15%). Without surface hits the
// total would repeat the craft hits, so a single line is left and the height falls from 40 to 24.
int16_t Weapon(int kind, Layout* l, int16_t y) {
  uint32_t fired = 0, hits = 0, surface = 0;
  Debrief_WeaponFigures(kind, &fired, &hits, &surface);
  if (!fired) return 0;
  if (l) {
    l->Title(y, "%s%u", g_debriefWeaponShotLabels[kind], (unsigned)fired);
    int16_t line = (int16_t)(y + 12);
    if (surface) {
      l->Item(line, "Total Hits: \x02%u (%lu%%)", (unsigned)(hits + surface), Percent(hits + surface, fired));
      line = (int16_t)(line + 8);
    }
    l->Item(line, "Spacecraft Hits: \x02%u (%lu%%)", (unsigned)hits, Percent(hits, fired));
    if (surface) l->Item((int16_t)(line + 8), "Surface Hits: \x02%u (%lu%%)", (unsigned)surface, Percent(surface, fired));
  }
  return (int16_t)(surface ? 40 : 24);
}

// A section at y: its height (0 absent); its lines when `l` is given.
int16_t Section(int section, Layout* l, int16_t y) {
  const DebriefFlightResults& r = g_debriefResults;
  switch (section) {
    case 0:
      if (l) l->Add(-1, y, 0, r.success ? kHeaderColour : kFailureColour, "%s",
                    r.success ? "The Mission was a Success!" : "The Mission was a Failure!");
      return 12;
    case 1:
      if (!r.new_rank) return 0;
      if (l) l->Title(y, "Promotion to \x02%s", RankName(r.new_rank));
      return 12;
    case 2:
      if (!r.battle_patch) return 0;
      if (l) l->Title(y, "Battle Patch Awarded!");
      return 12;
    case 3: return Goals(1, l, y);
    case 4: return Goals(2, l, y);
    case 5: return ObjectGoals(l, y);
    case 6: {
      uint32_t totals[20], yours[20], all, mine;
      Debrief_KillTotals(totals, yours, &all, &mine);
      return Categories(l, y, totals, yours, all, mine);
    }
    case 7: {
      uint32_t totals[20], all;
      Debrief_LossTotals(totals, &all);
      // Passing no kills of your own selects the losses wording and the single figures.
      return Categories(l, y, totals, nullptr, all, 0);
    }
    case 8:
      if (!r.space_objects) return 0;
      if (l) l->Title(y, "Space Objects Destroyed: \x02%d", (int)r.space_objects);
      return 12;
    case 9:
      if (!r.station_buildings) return 0;
      if (l) l->Title(y, "Grimhold Buildings Destroyed: \x02%d", (int)r.station_buildings);
      return 12;
    case 10:
    case 11:
    case 12: return Weapon(section - 10, l, y);
    default: return 0;
  }
}

void ProvingGround(Layout& l, int16_t top) {
  const DebriefFlightResults& r = g_debriefResults;
  l.Add(-1, top, 0, kHeaderColour, "%s Starfighter", Debrief_ShipName(shipext_Get_Train_Ship()));
  int16_t y = (int16_t)(top + 10);
  // The starting level is counted from 0 and shown from 1, while last_level is shown as it stands:
  // a start of 0 and a last level of 3 read "Levels 1 to 3".
  const int first = shipext_Get_Train_Level() + 1, last = r.last_level;
  if (first == last) l.Add(-1, y, 0, kHeaderColour, "Proving Ground Run \x02(Level %d)", first);
  else l.Add(-1, y, 0, kHeaderColour, "Proving Ground Run \x02(Levels %d to %d)", first, last);
  y = (int16_t)(y + 16);
  if (r.flight_badge) {
    l.Add((int16_t)(l.left + 4), y, 1, kTitleColour, "You got a Flight Badge!");
    y = (int16_t)(y + 12);
  }
  if (r.new_rank) {
    l.Title(y, "Promotion to \x02%s", RankName(r.new_rank));
    y = (int16_t)(y + 12);
  }
  // The score stands 16 rows below the run's line, or 16 below the last
  // of the badge and promotion lines.
  y = (int16_t)(y + (r.flight_badge || r.new_rank ? 16 : 0));
  // Read as a signed 32-bit number, so a score below zero prints with its minus sign.
  l.Title(y, "Score: \x02%ld", (long)(int32_t)r.score);
  y = (int16_t)(y + 10);
  l.Item(y, "Gates Passed: \x02%u", (unsigned)r.gates_passed);
  y = (int16_t)(y + 8);
  l.Item(y, "Gates Missed: \x02%u", (unsigned)r.gates_missed);
  y = (int16_t)(y + 8);
  l.Item(y, "Gates Remaining: \x02%u", (unsigned)r.gates_remaining);
  const uint32_t rounds = (uint32_t)r.lasers_fired + r.warheads_fired;
  y = (int16_t)(y + 10);
  l.Title(y, "Rounds Fired: \x02%u", (unsigned)rounds);
  y = (int16_t)(y + 10);
  l.Item(y, "Target Hits: \x02%u (%ld%%)", (unsigned)r.target_hits, (long)Percent(r.target_hits, rounds));
}

}  // namespace

int16_t Dos94_DebriefStats_SectionHeight(int section) { return Section(section, nullptr, 0); }

int16_t Dos94_DebriefStats_PagesFromHeights(const int16_t heights[DEBRIEF_SECTIONS], int16_t pages[DEBRIEF_SECTIONS]) {
  int page = 0, running = 0;
  for (int s = 0; s < DEBRIEF_SECTIONS; ++s) {
    // An absent section takes no room and opens no page: after a section
    // taller than a page, absent ones would otherwise leave a last page
    // with nothing on it. Nor does a section open a page on an empty one.
    if (heights[s] > 0) {
      // The test for an empty page lets a section taller than the limit stand alone instead of
      // leaving a blank page before it. Heights 12, 100 and 20 give pages 0, 0 and 1: 112 is below
      // 115, but 132 is not. A sum of exactly 115 also opens a new page.
      if (running == 0 || running + heights[s] < DOS94_DEBRIEF_PAGE_ROWS) {
        running += heights[s];
      } else {
        ++page;
        running = heights[s];
      }
    }
    // An absent section is filed under the current page, where it adds no lines. The last entry
    // therefore holds the highest page number even when the last section is absent, and the return
    // value relies on that.
    pages[s] = (int16_t)page;
  }
  return (int16_t)(pages[DEBRIEF_SECTIONS - 1] + 1);
}

int16_t Dos94_DebriefStats_BuildSectionPages(void) {
  int16_t heights[DEBRIEF_SECTIONS];
  for (int s = 0; s < DEBRIEF_SECTIONS; ++s) heights[s] = Dos94_DebriefStats_SectionHeight(s);
  return Dos94_DebriefStats_PagesFromHeights(heights, g_debriefSectionPages);
}

int Dos94_DebriefStats_PageLines(int scene, int page, const VarnelRect* panel, DebriefLine* lines, int capacity) {
  if (!panel || !lines || capacity <= 0) return 0;
  Layout l = {lines, capacity, 0, panel->left};
  const int16_t first = (int16_t)(panel->top + 1);
  if (scene == 115) {
    ProvingGround(l, first);
    return l.count;
  }
  l.Add(-1, first, 0, kHeaderColour, "%s Starfighter", Debrief_ShipName(shipext_Get_Mission_Ship()));
  char line[96];
  Debrief_MissionLine(scene, line, sizeof line);
  l.Add(-1, (int16_t)(first + 10), 0, kHeaderColour, "%s", line);
  int16_t y = (int16_t)(first + 24);
  for (int s = 0; s < DEBRIEF_SECTIONS; ++s) {
    if (g_debriefSectionPages[s] != page) continue;
    // The returned height moves y to the next section, and an absent one adds 0, so sections stack
    // without holes.
    y = (int16_t)(y + Section(s, &l, y));
  }
  return l.count;
}

void Dos94_DebriefStats_Draw(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (!refresh) return;
  const VarnelRect& panel = g_dos94DebriefStatsPanel;
  const Dos94ScreenPanel painted = Dos94Screen_BeginPanel(&panel);
  // The buffer is shared by all calls and refilled on each repaint, which keeps the array off the
  // stack.
  static DebriefLine lines[DEBRIEF_MAX_LINES];
  const int count = Dos94_DebriefStats_PageLines(shellext_Get_Cur_Scene(), g_debriefPageIndex, &panel, lines,
                                                 DEBRIEF_MAX_LINES);
  for (int i = 0; i < count; ++i) {
    // A negative x is the mark for a centred line, so a real position must be 0 or more.
    if (lines[i].x < 0) {
      const VarnelRect row = {lines[i].y, panel.left, (int16_t)(lines[i].y + 10), panel.right};
      xfont_Print_Centered_Text(lines[i].text, &row, lines[i].font, lines[i].colour);
    } else {
      xfont_Print_Clipped_Text(lines[i].text, lines[i].x, lines[i].y, lines[i].font, lines[i].colour);
    }
  }
  Dos94Screen_EndPanel(painted);
}
