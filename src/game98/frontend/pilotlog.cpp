/*
 * Shows the current pilot's career as pages of printed lines. PilotLog_Show loads the pilot's file
 * into g_pilotLogRecord, counts the pages from it and only then builds the inputs and starts the
 * view, so the record must be loaded before anything is counted or drawn. Buttons and keys both
 * change g_pilotLogPage through PilotLog_TurnPage and ask for a redraw; PilotLog_idraw_Page then
 * lays the page out afresh with PilotLog_PageLines and prints the result. The layout half draws
 * nothing, and it reaches the screen only through the array of lines it fills.
 */
#include "game98/frontend/pilotlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game98/frontend/pilot_file.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/uniform.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "game98/world/pilot.h"
#include "ostrel/platform/log.h"
#include "varnel/xactor.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

KsPilotRecord g_pilotLogRecord;
// Counts from 0, while the player sees it one higher: page 0 of 3 is printed as "Page 1/3".
int16_t g_pilotLogPage;
int16_t g_pilotLogPageCount = 3;
// Turns a craft type (0-23) into a category (0-19) for PilotLog_SortCategories, which uses the
// value as an index without a check, so each entry must stay below 20. Several types may share a
// category: types 17 to 20 all count as category 17, and 21 and 22 as 18.
const uint8_t g_pilotLogCraftCategoryMap[24] = {5,  6,  7,  0,  1,  2,  4,  8,  9,  10, 11, 12,
                                                13, 14, 15, 16, 3,  17, 17, 17, 17, 18, 18, 19};
// The order is that of the category numbers in the map above; moving a name here without changing
// the map puts kills under the wrong heading.
const char* const g_pilotLogCategoryNames[20] = {
    "VORR Fighter", "VORR Interceptor", "VORR Bomber", "VORR Advanced", "Assault Lancer", "Kestra",   "Palisk",
    "Teslin",       "Transport",        "Shuttle",     "Tug",           "Container",      "Freighter", "Marovian",
    "Quellan B",    "Corvette",         "Gravemast",   "Mine",          "Comm Sat",       "Space Probe"};

namespace {

// Each rank ends in a space because PilotLog_HeaderTexts joins it straight to the name. A rank
// outside the table then leaves the name alone, with no stray space before it.
const char* const kRanks[6] = {"Flight Cadet ", "Flight Officer ", "Lieutenant ", "Captain ", "Commander ", "General "};
const char* const kStatuses[4] = {"Alive", "Captured", "Rescued", "Dead"};
const char* const kTourStatuses[4] = {"is Inactive", "is Active", "is Incomplete", "is Complete"};
const char* const kCraft[5] = {"Kestra", "Palisk", "Teslin", "Dorvan", "Bonus"};

constexpr int16_t kLineStep = 14;

// The indices come from the pilot's file, so one outside the table gives an empty text instead of
// a read past the end.
const char* Pick(const char* const* table, int count, int index) {
  return index >= 0 && index < count ? table[index] : "";
}

// A print position moving down the page. Add writes at the current y and does not move it, so
// several pieces can share a row; the caller steps y when the row is done. The lines belong to the
// caller.
struct Layout {
  PilotLogLine* lines;
  int capacity;
  int count;
  int16_t left, heading_height;
  int16_t y;
  // The format attribute counts the hidden object pointer as argument 1, which makes the format
  // number 5 and its values start at 6. Text beyond 95 characters is cut, since the line holds 96
  // with its terminator.
  void Add(int16_t dx, int16_t font, uint8_t colour, const char* format, ...) __attribute__((format(printf, 5, 6))) {
    // A full array drops further lines silently; count never passes capacity.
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

// The record's course arrays are read one place up: craft 0 uses course_level[1] and
// course_best[1].
void Training(const KsPilotRecord& r, Layout& l) {
  l.Heading("Completed Training Levels");
  for (int craft = 0; craft < 4; ++craft) {
    // Skipped before y moves, so a craft that is not available leaves no gap.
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

// Prints one entry's six mission scores and leaves y below the block. In two columns missions 1-3
// stand at 20 and 4-6 at 240: mission 5 has m = 4, so column 1 and row 1, 14 pixels below the
// start. The block then takes 3 rows (42 pixels) instead of 6 (84).
void Missions(const KsPilotRecord& r, int entry, Layout& l, uint8_t colour, bool two_columns) {
  for (int m = 0; m < 6; ++m) {
    int column = two_columns && m >= 3 ? 1 : 0;
    int row = two_columns ? m % 3 : m;
    int16_t y = l.y;
    l.y = (int16_t)(y + row * kLineStep);
    l.Add((int16_t)(column ? 240 : 20), 2, colour, "Mission \x02%d\x01 with \x02%lu\x01 Points", m + 1,
          (unsigned long)r.combat_best[entry][m]);
    // Put back after each mission, because the row offset is counted from the block's top and
    // would otherwise add up.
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
    // The bracket opened here is closed by the text from PilotLog_FormatRanges, which ends in ")"
    // or "None)".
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

// Lists the categories in two columns, then the weapon figures below the longer one. With all 20
// categories in use it makes 49 lines, 40 of them for the table, which fits in
// PILOT_LOG_MAX_LINES.
void Statistics(const KsPilotRecord& r, Layout& l) {
  PilotLogCategory categories[20];
  PilotLog_SortCategories(&r, categories);
  int victories = 0, captures = 0, n = 0;
  for (int t = 0; t < 24; ++t) {
    victories += r.victories_by_type[t];
    captures += r.captures_by_type[t];
  }
  // Counted before anything is printed, because the column split depends on how many categories
  // will show.
  for (const PilotLogCategory& c : categories)
    if (c.victories || c.captures) ++n;
  l.Add(0, 3, 2, "TOD Space Victories (Captured): \x02%d (%d)", victories, captures);
  const int16_t top = (int16_t)(l.y + l.heading_height + 8);
  // Rounded up, so the first column takes the odd one: 5 categories give 3 on the left and 2 on
  // the right.
  const int first_column = (n + 1) / 2;
  int listed = 0;
  for (const PilotLogCategory& c : categories) {
    if (!c.victories && !c.captures) continue;
    int column = listed < first_column ? 0 : 1;
    l.y = (int16_t)(top + (column ? listed - first_column : listed) * kLineStep);
    l.Add((int16_t)(column * 240), 2, 51, "%s:  ", g_pilotLogCategoryNames[c.index]);
    // Measures the name just added, the last line in the array, so that the figures start where it
    // ends. Nothing may be added between the two calls.
    int16_t width = xfont_Get_String_Width_0(2, l.lines[l.count - 1].text);
    l.Add((int16_t)(column * 240 + width), 2, 50, "\x02%d (%d)", (int)c.victories, (int)c.captures);
    ++listed;
  }
  // Measured from the table's top and not from the last y, which may belong to the shorter right
  // column. With no category listed only the 32 pixel gap remains.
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
  // A tour without a table keeps its two heading lines and lists no operations.
  if (!table) return;
  if (done > g_tourOperationCounts[tour]) done = g_tourOperationCounts[tour];
  for (int i = 0; i < done; ++i) {
    const TourOperation& op = table[i];
    // An operation has one or two missions, with 255 in second for none, and shows the better
    // score: 1200 and 1500 give 1500. A mission number outside the record's table counts as no
    // score.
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
  // Pages 0-3 are fixed and tours start at 4. With no tour progress the count of 3 ends the log at
  // the bonus page, so the statistics page is not reached; two tours with progress give 6 pages.
  return (int16_t)(tours ? 4 + tours : 3);
}

int PilotLog_PageTour(const KsPilotRecord* record, int page) {
  if (page < 4) return -1;
  // k is the page the next tour with progress would have. If only tours 0 and 2 have progress,
  // page 4 gives tour 0, page 5 tour 2, and page 6 runs out and gives -1.
  for (int t = 0, k = 4; t < PILOT_TOUR_COUNT; ++t) {
    if (!record->tour_operations_done[t]) continue;
    if (k++ == page) return t;
  }
  return -1;
}

// Each pass takes one run of completed missions. For flags 1,1,1,0,1,0 the first run ends at index
// 2 and writes "1-3", index 3 is skipped, index 4 writes ", 5", and the closing bracket follows.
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
    // snprintf returns the length it wanted, not what fitted. Held at capacity - 1, the next write
    // still has room for its terminator: at capacity 8, "1-2" and ", 4-6" bring used to 8, which
    // becomes 7, and the bracket is dropped.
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
  // The index travels with its counts through the sort, which is how the name is still found
  // afterwards.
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
      // Swaps only when the lower entry is strictly better; accepting equal ones would lose the
      // stable order. Twenty passes are enough to carry an entry from one end of the 20 to the
      // other.
      if (b.victories > a.victories || (b.victories == a.victories && b.captures > a.captures)) {
        PilotLogCategory swap = out[i];
        out[i] = out[i + 1];
        out[i + 1] = swap;
      }
    }
}

int PilotLog_PageLines(const KsPilotRecord* record, int page, int16_t left, int16_t top, int16_t heading_height,
                       PilotLogLine* lines, int capacity) {
  // Lines start 4 pixels in from the left and 48 down, which clears the 44 pixel header drawn by
  // PilotLog_idraw_Page.
  Layout l = {lines, capacity, 0, (int16_t)(left + 4), heading_height, (int16_t)(top + 48)};
  switch (page) {
    case 0: Training(*record, l); break;
    case 1: Historic(*record, l); break;
    case 2: Bonus(*record, l); break;
    case 3: Statistics(*record, l); break;
    default: {
      int tour = PilotLog_PageTour(record, page);
      // A page that belongs to no tour yields no lines, so only the header is seen.
      if (tour >= 0) Tour(*record, tour, l);
      break;
    }
  }
  return l.count;
}

void PilotLog_HeaderTexts(uint16_t status_rank, const char* name, uint32_t points, char* first, char* second,
                          size_t capacity) {
  // The rank is in the high byte and the status in the low one: 0x0200 reads as "Lieutenant" and
  // "Alive".
  std::snprintf(first, capacity, "%s%s", Pick(kRanks, 6, status_rank >> 8), name ? name : "");
  std::snprintf(second, capacity, "%s with \x02%lu\x01 Tour of Duty points", Pick(kStatuses, 4, status_rank & 0xff),
                (unsigned long)points);
}

// Each scene that opens the log has its own way back; callers leave only when the answer is not
// negative.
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
  // With 3 pages, next from page 2 goes to 0 and previous from page 0 goes to 2. Other ids change
  // nothing.
  if (id == 1) g_pilotLogPage = (int16_t)(g_pilotLogPage + 1 < g_pilotLogPageCount ? g_pilotLogPage + 1 : 0);
  else if (id == 0) g_pilotLogPage = (int16_t)(g_pilotLogPage > 0 ? g_pilotLogPage - 1 : g_pilotLogPageCount - 1);
}

int PilotLog_LoadPilotRecord(const char* pilot_name) {
  // The refusing policy matters here: a pilot without a file is shown as a new one, and this copy
  // may not be saved as his first file.
  return PilotFile_Load(pilot_name, &g_pilotLogRecord, PILOT_FILE_REFUSE, nullptr, 0) == PILOT_FILE_READ;
}

// ---------------------------------------------------------------------------
// The scene

namespace {

// Brace order is top, left, bottom, right, unlike the left-first arguments of xrect_Set_Rect: the
// page spans 28 to 610 across and 14 to 430 down.
const VarnelRect kPage = {14, 28, 430, 610};
VarnelInput* s_pageInput;
VarnelInput* s_pageNumber;

// The page and its number are drawn again after a turn.
void RedrawPage(void) {
  // The page and its number are separate inputs, so refreshing one alone would leave the other
  // showing the former page.
  if (s_pageInput) xinpattr_Refresh_Input(s_pageInput);
  if (s_pageNumber) xinpattr_Refresh_Input(s_pageNumber);
}

void IgnoreSoundEvent(VarnelSound*, int32_t) {}

// Undoes what PilotLog_Show set up for the view: the update function is taken away, so that
// PilotLog_end_View does not run for a later screen, and erasing is turned on again.
VarnelTaskStepResult FinishScene(KsViewContinuation* state) {
  KsViewContinuation_CloseMusic(state->film);
  soundext_RecheckSfxPreference();
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  xio_Clear_Key_Buttons();
  xview_Clear_View_Update_Function();
  xview_Enable_All_View_Erase();
  return VARNEL_TASK_DONE;
}

// The inputs are only forgotten here; RedrawPage tests for null, so a late call does nothing.
void ReleaseScene(KsViewContinuation*) { s_pageInput = s_pageNumber = nullptr; }

const KsFilmFinish kFinish = [] {
  KsFilmFinish f = {};
  f.close_music = PilotLog_CloseMusic;
  f.first_preset = -1;
  f.view_preset = -1;
  f.finish = FinishScene;
  f.release = ReleaseScene;
  return f;
}();

VarnelInput* Input(VarnelInput* root, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id) {
  VarnelRect rect;
  xrect_Set_Rect(&rect, left, top, right, bottom);
  VarnelInput* input = xinput_Alloc_Dialog_Input(root, &rect, 0, 0);
  if (input) input->id = id;
  return input;
}

VarnelInput* Button(VarnelInput* root, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id,
                    const char* label, VarnelInputDrawFunction draw) {
  VarnelRect rect;
  xrect_Set_Rect(&rect, left, top, right, bottom);
  // All the buttons share one handler, which tells them apart by id.
  VarnelInput* button = xbtnpush_Alloc_Small_Button(root, &rect, 0, PilotLog_iuser_Navigation, label, id);
  if (button) button->draw_function = draw;
  return button;
}

}  // namespace

void PilotLog_OpenMusic(VarnelResFile*, VarnelFilm*) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  // A piece that is already loaded is kept without being started again; only one loaded here is
  // started.
  VarnelSound* music = xsound_Find_Gmid("uniform");
  if (!music) {
    VarnelResFile* library = shellext_OpenLibrary("unmusic.vrf");
    music = library ? xsound_Res_Music(library, "uniform") : nullptr;
    if (music) soundext_Start_Resource_Sound(music);
    if (library) xres_Close_Resource(library);
  }
  if (!music) return;
  xsound_Set_Sound_Keep(music);
  xsound_Set_Sound_User_Function(music, IgnoreSoundEvent);
}

// The same piece as the medal case's, closed the same way.
void PilotLog_CloseMusic(void) { Uniform_CloseMusic(); }

int16_t PilotLog_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  if (!object || object->kind != VARNEL_FILM_KIND_ACTOR || !object->object) return 0;
  xfilm_Rewind_Actor_Film(film, object, xfilm_Object_Script(object));
  xactor_Non_Refreshable_Actor(static_cast<VarnelActor*>(object->object));
  return 0;
}

void PilotLog_iuser_Navigation(VarnelInput* input, int32_t) {
  // The handler acts only on an input that is marked selected.
  if (!input || !xinpattr_Get_Input_Selected(input)) return;
  if (input->id == 0 || input->id == 1) {
    PilotLog_TurnPage(input->id);
    RedrawPage();
  } else if (input->id == 2) {
    int16_t exit = PilotLog_ExitScene(shellext_Get_Cur_Scene());
    if (exit >= 0) xerror_Set_Varnel_Exit(exit);
  }
}

void PilotLog_idraw_Navigation(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                               int16_t refresh) {
  if (!input || !refresh) return;
  // The page number must be handled first: it is a plain dialog input made by Input, and has no
  // button data for xbtnpush_Get_Button below.
  if (input->id == 3) {
    char number[32];
    std::snprintf(number, sizeof number, "Page %d/%d", g_pilotLogPage + 1, g_pilotLogPageCount);
    xstyle_Style_Paint_TextField(aligned);
    xfont_Print_Centered_Text(number, aligned, 2, 15);
    return;
  }
  const int16_t pressed = xbtnpush_Get_Button(input)->armed;
  xstyle_Style_Paint_Border(aligned, pressed);
  xstyle_Style_Draw_Centered_Icon(input->id == 0 ? 1 : 3, aligned, clipped, 0);
}

void PilotLog_idraw_Page(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!refresh) return;
  const VarnelRect& page = *aligned;
  xpaint_Paint_Clipped_Rect(&page, 23);
  // The shadow setting belongs to the font, which other drawing shares. It is noted before being
  // turned on, and turned off at the end only where it was off.
  const int16_t shadows[2] = {xfont_Is_FontID_Shadow(3), xfont_Is_FontID_Shadow(2)};
  xfont_Enable_FontID_Shadow(3);
  xfont_Enable_FontID_Shadow(2);
  xfont_Set_FontID_Bold_Color(2, 15);
  xfont_Set_FontID_Bold_Color(3, 15);
  VarnelRect header = {page.top, page.left, (int16_t)(page.top + 44), page.right};
  xpaint_Paint_Clipped_Rect(&header, 27);
  xpaint_Horiz_Clipped_Line(page.left, (int16_t)(page.top + 44), (int16_t)(page.right - page.left), 1);
  char first[96], second[96];
  // Name and rank come from the registration's entry, the points from the file read for the log.
  // If that file could not be read, the name stays and the points are a new pilot's.
  PilotLog_HeaderTexts(g_RegisterShellPilot.status_rank, g_RegisterShellPilot.name, g_pilotLogRecord.points, first,
                       second, sizeof first);
  VarnelRect line1 = {page.top, page.left, (int16_t)(page.top + 20), page.right};
  VarnelRect line2 = {(int16_t)(page.top + 20), page.left, (int16_t)(page.top + 40), page.right};
  xfont_Print_Centered_Text(first, &line1, 3, 14);
  xfont_Print_Centered_Text(second, &line2, 3, 14);
  PilotLogLine lines[PILOT_LOG_MAX_LINES];
  // Laid out again at each redraw from the record and the page number, so a page turn has no
  // stored lines to bring up to date.
  int count = PilotLog_PageLines(&g_pilotLogRecord, g_pilotLogPage, page.left, page.top,
                                 xfont_Get_FontID_Height(3), lines, PILOT_LOG_MAX_LINES);
  for (int i = 0; i < count; ++i)
    xfont_Print_Clipped_Text(lines[i].text, lines[i].x, lines[i].y, lines[i].font, lines[i].colour);
  if (!shadows[0]) xfont_Disable_FontID_Shadow(3);
  if (!shadows[1]) xfont_Disable_FontID_Shadow(2);
}

void PilotLog_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  // The arrow keys turn the pages and Enter leaves, as the buttons do; keys
  // do not act as buttons here, since no key puts the pointer on a button.
  uint16_t key = xio_Get_Free_Key();
  if (key == SHELL_KEY_RIGHT || key == SHELL_KEY_DOWN) {
    PilotLog_TurnPage(1);
    RedrawPage();
  } else if (key == SHELL_KEY_LEFT || key == SHELL_KEY_UP) {
    PilotLog_TurnPage(0);
    RedrawPage();
  } else if (key && (key & 0xff) == 13 && key < 0x100) {
    // Both tests together accept plain Enter only; an extended key whose low byte happens to be 13
    // is above 0xff and is left out.
    int16_t exit = PilotLog_ExitScene(shellext_Get_Cur_Scene());
    if (exit >= 0) xerror_Set_Varnel_Exit(exit);
  }
}

void PilotLog_Show(ShellContext* shell) {
  // The result is not needed: on failure the record is a new pilot's, and its pages can be counted
  // and drawn like any other.
  PilotLog_LoadPilotRecord(g_RegisterShellPilot.name);
  g_pilotLogPage = 0;
  g_pilotLogPageCount = PilotLog_PageCount(&g_pilotLogRecord);
  // Without its library the screen has no picture: its safe screen follows
  // with a box naming the file.
  VarnelResFile* library = shellext_OpenScreenLibrary("log640.vrf");
  if (!library) return;
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 640, 480);
  VarnelFilm* film =
      library ? xfilm_Res_Callback_Film(library, "log_640", &canvas, 0, 0, 0, PilotLog_film_Callback) : nullptr;
  if (film && shell) film->def_palette = shell->palette;

  VarnelInput* root = xinput_Alloc_Input(nullptr, &canvas, 0, 0);
  s_pageInput = root ? Input(root, kPage.left, kPage.top, kPage.right, kPage.bottom, 4) : nullptr;
  if (s_pageInput) {
    s_pageInput->mouse_mode = VARNEL_MOUSE_HOVER;
    s_pageInput->draw_function = PilotLog_idraw_Page;
  }
  if (root) {
    Button(root, 192, 450, 212, 470, 0, "\0", PilotLog_idraw_Navigation);
    Button(root, 406, 450, 426, 470, 1, "\0", PilotLog_idraw_Navigation);
    Button(root, 476, 450, 620, 470, 2, "Exit Pilot Log\0", AwardsUI_DrawTextButton);
    // Uses the arrows' draw function; id 3 selects the branch that prints the number.
    s_pageNumber = Input(root, 216, 450, 400, 470, 3);
    if (s_pageNumber) s_pageNumber->draw_function = PilotLog_idraw_Navigation;
  }

  xviewadd_Clear_View();
  // The page paints its own background, so the view need not erase; FinishScene turns erasing on
  // again.
  xview_Disable_All_View_Erase();
  xview_Set_View_Update_Function(PilotLog_end_View);
  PilotLog_OpenMusic(library, film);
  soundext_RecheckSfxPreference();
  KsPilotLog_RunView(library);
}

int16_t KsPilotLog_RunView(VarnelResFile* library) {
  // kFinish is passed by address and lasts as long as the program, so the view can still use it
  // after this call returns.
  return KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
