#include "game98/frontend/pilotlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game98/frontend/pilot.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "ostrel/platform/log.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xres.h"
#include "varnel/xview.h"

KsPilotRecord g_pilotLogRecord;
int16_t g_pilotLogPage;
int16_t g_pilotLogPageCount = 3;
const uint8_t g_pilotLogCraftCategoryMap[24] = {5,  6,  7,  0,  1,  2,  4,  8,  9,  10, 11, 12,
                                                13, 14, 15, 16, 3,  17, 17, 17, 17, 18, 18, 19};
const char* const g_pilotLogCategoryNames[20] = {
    "VORR Fighter", "VORR Interceptor", "VORR Bomber", "VORR Advanced", "Assault Lancer", "Kestra",   "Palisk",
    "Teslin",       "Transport",        "Shuttle",     "Tug",           "Container",      "Freighter", "Marovian",
    "Quellan B",    "Corvette",         "Gravemast",   "Mine",          "Comm Sat",       "Space Probe"};

namespace {

const char* const kRanks[6] = {"Flight Cadet ", "Flight Officer ", "Lieutenant ", "Captain ", "Commander ", "General "};
const char* const kStatuses[4] = {"Alive", "Captured", "Rescued", "Dead"};
const char* const kTourStatuses[4] = {"is Inactive", "is Active", "is Incomplete", "is Complete"};
const char* const kCraft[5] = {"Kestra", "Palisk", "Teslin", "Dorvan", "Bonus"};

constexpr int16_t kLineStep = 14;

const char* Pick(const char* const* table, int count, int index) {
  return index >= 0 && index < count ? table[index] : "";
}

struct Layout {
  PilotLogLine* lines;
  int capacity;
  int count;
  int16_t left, heading_height;
  int16_t y;
  void Add(int16_t dx, int16_t font, uint8_t colour, const char* format, ...) __attribute__((format(printf, 5, 6))) {
    if (count >= capacity) return;
    PilotLogLine& line = lines[count++];
    line.x = (int16_t)(left + dx);
    line.y = y;
    line.font = font;
    line.colour = colour;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line.text, sizeof line.text, format, args);
    va_end(args);
  }
  void Heading(const char* text) {
    Add(0, 3, 2, "%s", text);
    y = (int16_t)(y + heading_height + 8);
  }
};

void Training(const KsPilotRecord& r, Layout& l) {
  l.Heading("Completed Training Levels");
  for (int craft = 0; craft < 4; ++craft) {
    if (!shipext_IsShipAvailable(craft)) continue;
    unsigned level = r.course_level[craft + 1];
    if (level)
      l.Add(20, 2, 51, "%s has completed \x02level %u", kCraft[craft], level);
    else
      l.Add(20, 2, 51, "%s has not completed any levels", kCraft[craft]);
    l.y = (int16_t)(l.y + kLineStep);
  }
  l.y = (int16_t)(l.y + 24);
  l.Heading("Training Best Scores");
  for (int craft = 0; craft < 4; ++craft) {
    if (!shipext_IsShipAvailable(craft)) continue;
    l.Add(20, 2, 51, "%s has a best score of \x02%lu", kCraft[craft], (unsigned long)r.course_best[craft + 1]);
    l.y = (int16_t)(l.y + kLineStep);
  }
}

void Missions(const KsPilotRecord& r, int entry, Layout& l, uint8_t colour, bool two_columns) {
  for (int m = 0; m < 6; ++m) {
    int column = two_columns && m >= 3 ? 1 : 0;
    int row = two_columns ? m % 3 : m;
    int16_t y = l.y;
    l.y = (int16_t)(y + row * kLineStep);
    l.Add((int16_t)(column ? 240 : 20), 2, colour, "Mission \x02%d\x01 with \x02%lu\x01 Points", m + 1,
          (unsigned long)r.combat_best[entry][m]);
    l.y = y;
  }
  l.y = (int16_t)(l.y + (two_columns ? 3 : 6) * kLineStep);
}

void Historic(const KsPilotRecord& r, Layout& l) {
  l.Add(0, 3, 2, "Best Scores for Historic Combat Mission");
  l.y = (int16_t)(l.y + 24);
  for (int craft = 0; craft < 4; ++craft) {
    bool alternate = craft == 1 || craft == 3;
    char ranges[48];
    PilotLog_FormatRanges(r.combat_completed[craft], ranges, sizeof ranges);
    l.Add(10, 2, alternate ? 61 : 51, "%s Historic Combat Missions (Completed %s", kCraft[craft], ranges);
    l.y = (int16_t)(l.y + kLineStep);
    Missions(r, craft, l, alternate ? 62 : 50, true);
    l.y = (int16_t)(l.y + 20);
  }
}

void Bonus(const KsPilotRecord& r, Layout& l) {
  l.Add(0, 3, 2, "Best Scores for Historic Combat Mission");
  l.y = (int16_t)(l.y + 24);
  char ranges[48];
  PilotLog_FormatRanges(r.combat_completed[4], ranges, sizeof ranges);
  l.Add(10, 2, 51, "Bonus Historic Combat Missions (Completed %s", ranges);
  l.y = (int16_t)(l.y + kLineStep);
  Missions(r, 4, l, 50, false);
}

void Statistics(const KsPilotRecord& r, Layout& l) {
  PilotLogCategory categories[20];
  PilotLog_SortCategories(&r, categories);
  int victories = 0, captures = 0, n = 0;
  for (int t = 0; t < 24; ++t) {
    victories += r.victories_by_type[t];
    captures += r.captures_by_type[t];
  }
  for (const PilotLogCategory& c : categories)
    if (c.victories || c.captures) ++n;
  l.Add(0, 3, 2, "TOD Space Victories (Captured): \x02%d (%d)", victories, captures);
  const int16_t top = (int16_t)(l.y + l.heading_height + 8);
  const int first_column = (n + 1) / 2;
  int listed = 0;
  for (const PilotLogCategory& c : categories) {
    if (!c.victories && !c.captures) continue;
    int column = listed < first_column ? 0 : 1;
    l.y = (int16_t)(top + (column ? listed - first_column : listed) * kLineStep);
    l.Add((int16_t)(column * 240), 2, 51, "%s:  ", g_pilotLogCategoryNames[c.index]);
    int16_t width = xfont_Get_String_Width_0(2, l.lines[l.count - 1].text);
    l.Add((int16_t)(column * 240 + width), 2, 50, "\x02%d (%d)", (int)c.victories, (int)c.captures);
    ++listed;
  }
  l.y = (int16_t)(top + first_column * kLineStep + 32);
  l.Add(0, 3, 2, "TOD Surface Victories: \x02%d", (int)r.surface_victories);
  l.y = (int16_t)(l.y + 24);
  l.Add(0, 3, 2, "TOD Lasers Fired: \x02%ld", (long)r.lasers_fired);
  l.y = (int16_t)(l.y + 22);
  l.Add(20, 2, 50, "Craft Hits: \x02%ld (%ld%%)", (long)r.laser_hits,
        (long)PilotLog_Percent(r.laser_hits, r.lasers_fired));
  l.y = (int16_t)(l.y + kLineStep);
  l.Add(20, 2, 50, "Ground Hits: \x02%ld (%ld%%)", (long)r.laser_surface_hits,
        (long)PilotLog_Percent(r.laser_surface_hits, r.lasers_fired));
  l.y = (int16_t)(l.y + 40);
  l.Add(0, 3, 2, "TOD Homing Projectiles Fired: \x02%u", (unsigned)r.warheads_fired);
  l.y = (int16_t)(l.y + 22);
  l.Add(20, 2, 50, "Craft Hits: \x02%u (%ld%%)", (unsigned)r.warhead_hits,
        (long)PilotLog_Percent(r.warhead_hits, r.warheads_fired));
  l.y = (int16_t)(l.y + kLineStep);
  l.Add(20, 2, 50, "Ground Hits: \x02%u (%ld%%)", (unsigned)r.warhead_surface_hits,
        (long)PilotLog_Percent(r.warhead_surface_hits, r.warheads_fired));
  l.y = (int16_t)(l.y + 40);
  l.Add(0, 3, 2, "TOD Craft Lost: \x02%u", (unsigned)r.craft_lost);
}

void Tour(const KsPilotRecord& r, int tour, Layout& l) {
  l.Add(0, 3, 2, "Tour \x02%d\x01 %s", tour + 1, Pick(kTourStatuses, 4, r.tour_status[tour]));
  l.y = (int16_t)(l.y + 22);
  l.Add(10, 2, 51, "Scores for Each Operation");
  l.y = (int16_t)(l.y + kLineStep);
  // The count comes from the file: only operations the tour's table holds
  // are looked up.
  const TourOperation* table = g_tourOperationTables[tour];
  int done = r.tour_operations_done[tour];
  if (!table) return;
  if (done > g_tourOperationCounts[tour]) done = g_tourOperationCounts[tour];
  for (int i = 0; i < done; ++i) {
    const TourOperation& op = table[i];
    uint32_t best = op.first < PILOT_TOUR_MISSIONS ? r.tour_best[tour][op.first] : 0;
    if (op.second != 255 && op.second < PILOT_TOUR_MISSIONS && r.tour_best[tour][op.second] > best)
      best = r.tour_best[tour][op.second];
    l.Add(20, 2, 50, "Operation \x02%d\x01 with \x02%lu\x01 Points", i + 1, (unsigned long)best);
    l.y = (int16_t)(l.y + kLineStep);
  }
}

}  // namespace

int16_t PilotLog_PageCount(const KsPilotRecord* record) {
  int tours = 0;
  for (int t = 0; t < PILOT_TOUR_COUNT; ++t)
    if (record->tour_operations_done[t]) ++tours;
  return (int16_t)(tours ? 4 + tours : 3);
}

int PilotLog_PageTour(const KsPilotRecord* record, int page) {
  if (page < 4) return -1;
  for (int t = 0, k = 4; t < PILOT_TOUR_COUNT; ++t) {
    if (!record->tour_operations_done[t]) continue;
    if (k++ == page) return t;
  }
  return -1;
}

void PilotLog_FormatRanges(const uint8_t completed[6], char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  out[0] = '\0';
  size_t used = 0;
  bool any = false;
  for (int m = 0; m < 6;) {
    if (!completed[m]) {
      ++m;
      continue;
    }
    int end = m;
    while (end + 1 < 6 && completed[end + 1]) ++end;
    int written = end > m ? std::snprintf(out + used, capacity - used, "%s%d-%d", any ? ", " : "", m + 1, end + 1)
                          : std::snprintf(out + used, capacity - used, "%s%d", any ? ", " : "", m + 1);
    if (written > 0) used += (size_t)written;
    if (used >= capacity) used = capacity - 1;
    any = true;
    m = end + 1;
  }
  std::snprintf(out + used, capacity - used, "%s", any ? ")" : "None)");
}

int64_t PilotLog_Percent(uint32_t hits, uint32_t fired) {
  // Kept in 64 bits: a career's hit count times 100 passes 32 bits.
  return fired ? (int64_t)hits * 100 / fired : 0;
}

void PilotLog_SortCategories(const KsPilotRecord* record, PilotLogCategory out[20]) {
  for (int c = 0; c < 20; ++c) out[c] = {(int16_t)c, 0, 0};
  for (int t = 0; t < 24; ++t) {
    PilotLogCategory& c = out[g_pilotLogCraftCategoryMap[t]];
    c.victories += record->victories_by_type[t];
    c.captures += record->captures_by_type[t];
  }
  // An exchange sort of neighbours: equal entries keep their order.
  for (int pass = 0; pass < 20; ++pass)
    for (int i = 0; i + 1 < 20; ++i) {
      const PilotLogCategory &a = out[i], &b = out[i + 1];
      if (b.victories > a.victories || (b.victories == a.victories && b.captures > a.captures)) {
        PilotLogCategory swap = out[i];
        out[i] = out[i + 1];
        out[i + 1] = swap;
      }
    }
}

int PilotLog_PageLines(const KsPilotRecord* record, int page, int16_t left, int16_t top, int16_t heading_height,
                       PilotLogLine* lines, int capacity) {
  Layout l = {lines, capacity, 0, (int16_t)(left + 4), heading_height, (int16_t)(top + 48)};
  switch (page) {
    case 0: Training(*record, l); break;
    case 1: Historic(*record, l); break;
    case 2: Bonus(*record, l); break;
    case 3: Statistics(*record, l); break;
    default: {
      int tour = PilotLog_PageTour(record, page);
      if (tour >= 0) Tour(*record, tour, l);
      break;
    }
  }
  return l.count;
}

void PilotLog_HeaderTexts(uint16_t status_rank, const char* name, uint32_t points, char* first, char* second,
                          size_t capacity) {
  std::snprintf(first, capacity, "%s%s", Pick(kRanks, 6, status_rank >> 8), name ? name : "");
  std::snprintf(second, capacity, "%s with \x02%lu\x01 Tour of Duty points", Pick(kStatuses, 4, status_rank & 0xff),
                (unsigned long)points);
}

int16_t PilotLog_ExitScene(int scene) {
  switch (scene) {
    case 127: return 111;
    case 128: return 112;
    case 131: return 28;
    default: return -1;
  }
}

void PilotLog_TurnPage(int id) {
  if (g_pilotLogPageCount < 1) g_pilotLogPageCount = 1;
  if (id == 1) g_pilotLogPage = (int16_t)(g_pilotLogPage + 1 < g_pilotLogPageCount ? g_pilotLogPage + 1 : 0);
  else if (id == 0) g_pilotLogPage = (int16_t)(g_pilotLogPage > 0 ? g_pilotLogPage - 1 : g_pilotLogPageCount - 1);
}

int PilotLog_LoadPilotRecord(const char* path) {
  KsPilotRecord kept;
  std::memcpy(&kept, &g_RegisterPilotData, sizeof kept);
  int read = shipext_Load_Pilot(path, 0);
  if (read) std::memcpy(&g_pilotLogRecord, &g_RegisterPilotData, sizeof g_pilotLogRecord);
  std::memcpy(&g_RegisterPilotData, &kept, sizeof kept);
  return read;
}

// ---------------------------------------------------------------------------
// The scene

namespace {

const VarnelRect kPage = {14, 28, 430, 610};
int s_drawn_page = -1;

void DrawPage(void) {
  xpaint_Paint_Clipped_Rect(&kPage, 23);
  VarnelRect header = {kPage.top, kPage.left, (int16_t)(kPage.top + 44), kPage.right};
  xpaint_Paint_Clipped_Rect(&header, 27);
  char first[96], second[96];
  PilotLog_HeaderTexts(g_RegisterShellPilot.status_rank, g_RegisterShellPilot.name, g_pilotLogRecord.points, first,
                       second, sizeof first);
  VarnelRect line1 = {kPage.top, kPage.left, (int16_t)(kPage.top + 20), kPage.right};
  VarnelRect line2 = {(int16_t)(kPage.top + 20), kPage.left, (int16_t)(kPage.top + 40), kPage.right};
  xfont_Print_Centered_Text(first, &line1, 3, 14);
  xfont_Print_Centered_Text(second, &line2, 3, 14);
  PilotLogLine lines[PILOT_LOG_MAX_LINES];
  int count = PilotLog_PageLines(&g_pilotLogRecord, g_pilotLogPage, kPage.left, kPage.top,
                                 xfont_Get_FontID_Height(3), lines, PILOT_LOG_MAX_LINES);
  for (int i = 0; i < count; ++i) xfont_Print_Clipped_Text(lines[i].text, lines[i].x, lines[i].y, lines[i].font, lines[i].colour);
  char number[32];
  std::snprintf(number, sizeof number, "Page %d/%d", g_pilotLogPage + 1, g_pilotLogPageCount);
  VarnelRect field = {450, 216, 470, 400};
  xfont_Print_Centered_Text(number, &field, 2, 15);
  s_drawn_page = g_pilotLogPage;
}

const KsFilmFinish kFinish = [] {
  KsFilmFinish f = {};
  f.sfx = KS_SFX_RECHECK;
  f.view = KS_VIEW_ERASE;
  f.first_preset = -1;
  f.view_preset = -1;
  return f;
}();

}  // namespace

void PilotLog_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  uint16_t key = xio_Get_Key();
  if (key == SHELL_KEY_RIGHT || key == SHELL_KEY_DOWN) PilotLog_TurnPage(1);
  else if (key == SHELL_KEY_LEFT || key == SHELL_KEY_UP) PilotLog_TurnPage(0);
  else if (key && (key & 0xff) == 13) {
    int16_t exit = PilotLog_ExitScene(shellext_Get_Cur_Scene());
    if (exit >= 0) xerror_Set_Varnel_Exit(exit);
  }
  if (s_drawn_page != g_pilotLogPage) {
    DrawPage();
    xdirty_Dirty_Rect(&kPage);
  }
}

void PilotLog_Show(ShellContext* shell) {
  std::memset(&g_pilotLogRecord, 0, sizeof g_pilotLogRecord);
  char path[32];
  if (register_Pilot_File_Name(g_RegisterShellPilot.name, path, sizeof path)) PilotLog_LoadPilotRecord(path);
  g_pilotLogPage = 0;
  g_pilotLogPageCount = PilotLog_PageCount(&g_pilotLogRecord);
  s_drawn_page = -1;
  VarnelResFile* library = xres_Open_Resource("log640.vrf");
  if (!library) Ostrel_LogWarn("ks.frontend", "The pilot log library log640.vrf is missing");
  VarnelRect frame = {0, 0, 480, 640};
  VarnelFilm* film = library ? xfilm_Res_Film(library, "log_640", &frame, 0, 0, 0) : nullptr;
  if (film && shell) film->def_palette = shell->palette;
  xfont_Set_FontID_Bold_Color(2, 15);
  xfont_Set_FontID_Bold_Color(3, 15);
  xview_Set_View_Update_Function(PilotLog_end_View);
  xview_Disable_All_View_Erase();
  KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
