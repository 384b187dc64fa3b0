/*
 * Shows the pilot log as a set of text pages with two arrows, a page label and an exit button.
 * Dos94_PilotLog_Show loads the record, builds the inputs and runs the view. To draw a page,
 * Dos94_PilotLog_idraw_Page has Dos94_PilotLog_PageLines lay the text out as a list of lines
 * through a Cursor and then prints them. The arrows change the shared page number and refresh the
 * page and label inputs, whose pointers ReleaseScene clears when the view finishes.
 */
#include "dos94/frontend/dos94_pilotlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dos94/frontend/dos94_pilotfile.h"
#include "dos94/frontend/dos94_screen.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "game98/world/pilot.h"
#include "ostrel/platform/log.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xrect.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

namespace {

// The first four entries follow the craft numbers; index 4 is the bonus missions' slot, which the
// combat arrays share.
const char* const kCraft[5] = {"Kestra", "Palisk", "Teslin", "Dorvan", "Bonus"};
const char* const kTourStatuses[DOS94_PILOT_TOUR_STATUSES] = {"is Inactive", "is Active", "is Incomplete",
                                                             "is Complete"};

// The cursor of a page: lines are laid out from the inset left edge, the
// cursor line moving down as the page is written.
struct Cursor {
  PilotLogLine* lines;
  int capacity;
  int count;
  int16_t left, y;
  // Text is placed at the current y, which stays put until Down or the caller changes it, so
  // several pieces can share a row. Once the list is full, further calls do nothing. The format
  // attribute counts the hidden object argument, which makes the format number 5.
  void At(int16_t x, int16_t font, uint8_t colour, const char* format, ...) __attribute__((format(printf, 5, 6))) {
    if (count >= capacity) return;
    PilotLogLine& line = lines[count++];
    line.x = x;
    line.y = y;
    line.font = font;
    line.colour = colour;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line.text, sizeof line.text, format, args);
    va_end(args);
    // A line that does not fit is left out rather than shown cut.
    if (n < 0 || (size_t)n >= sizeof line.text) --count;
  }
  void Down(int n) { y = (int16_t)(y + n); }
  void Heading(const char* text) { At(left, 0, 2, "%s", text); }
};

// The record's course arrays are read at craft + 1, so craft 0 uses entry 1. An unavailable craft
// is skipped before the cursor moves, which leaves no gap in the list.
void Training(const KsPilotRecord& r, Cursor& c) {
  c.Heading("Completed Training Levels");
  c.Down(2);
  for (int craft = 0; craft < 4; ++craft) {
    if (!shipext_IsShipAvailable(craft)) continue;
    c.Down(8);
    const unsigned level = r.course_level[craft + 1];
    // The hex escape ends before "level" because l is not a hex digit; a word starting with a to f
    // would be drawn into it.
    if (level) c.At((int16_t)(c.left + 20), 1, 51, "%s has completed \x02level %u", kCraft[craft], level);
    else c.At((int16_t)(c.left + 20), 1, 51, "%s has not completed any levels", kCraft[craft]);
  }
  c.Down(12);
  c.Heading("Training Best Scores");
  c.Down(2);
  for (int craft = 0; craft < 4; ++craft) {
    if (!shipext_IsShipAvailable(craft)) continue;
    c.Down(8);
    c.At((int16_t)(c.left + 20), 1, 51, "%s has a best score of \x02%lu", kCraft[craft],
         (unsigned long)r.course_best[craft + 1]);
  }
}

// A craft's (or the bonus missions') line and its six missions, 1-3 in the
// left column and 4-6 in the right one.
void Missions(const KsPilotRecord& r, int entry, Cursor& c, uint8_t title_colour, uint8_t colour) {
  char ranges[48];
  PilotLog_FormatRanges(r.combat_completed[entry], ranges, sizeof ranges);
  c.At((int16_t)(c.left + 10), 1, title_colour, "%s Historic Combat Missions (Completed %s", kCraft[entry], ranges);
  // The rows are counted from the title's y, so the second column can start again at the top.
  // Mission 5 (m = 4) lands in the right column 16 pixels down. The last mission leaves the cursor
  // 24 pixels below the title, where the caller goes on.
  const int16_t first = c.y;
  for (int m = 0; m < 6; ++m) {
    c.y = (int16_t)(first + 8 * (m % 3 + 1));
    c.At((int16_t)(c.left + (m < 3 ? 20 : 160)), 1, colour, "Mission \x02%d\x01 with \x02%lu\x01 Points", m + 1,
         (unsigned long)r.combat_best[entry][m]);
  }
}

void Historic(const KsPilotRecord& r, Cursor& c) {
  c.Heading("Best Scores for Historic Combat Mission");
  c.Down(12);
  for (int craft = 0; craft < 4; ++craft) {
    // The second and fourth craft take another pair of colours so that neighbouring blocks stand
    // apart.
    const bool alternate = craft == 1 || craft == 3;
    Missions(r, craft, c, alternate ? 61 : 51, alternate ? 62 : 50);
    c.Down(10);
  }
}

void Bonus(const KsPilotRecord& r, Cursor& c) {
  c.Heading("Best Scores for Historic Combat Mission");
  c.Down(12);
  Missions(r, 4, c, 51, 50);
}

// A weapon's craft and ground hits with their shares of the shots fired.
void Hits(Cursor& c, uint32_t craft, uint32_t ground, uint32_t fired) {
  // The casts make the arguments match %lu and %ld, whatever type uint32_t is on the platform.
  c.At((int16_t)(c.left + 20), 1, 51, "Craft Hits: \x02%lu (%ld%%)", (unsigned long)craft,
       (long)PilotLog_Percent(craft, fired));
  // This column starts at a fixed screen position and does not follow the page's left edge.
  c.At(180, 1, 51, "Ground Hits: \x02%lu (%ld%%)", (unsigned long)ground, (long)PilotLog_Percent(ground, fired));
}

void Statistics(const KsPilotRecord& r, Cursor& c) {
  PilotLogCategory categories[20];
  // The array starts uninitialised, so the sort must fill all 20 entries before the loops read
  // them. Its order is the order of the list; category.index still finds the right name.
  PilotLog_SortCategories(&r, categories);
  int victories = 0, captures = 0, n = 0;
  for (const PilotLogCategory& category : categories) {
    victories += category.victories;
    captures += category.captures;
    // Only categories with a victory or a capture get a row, and this count must use the same test
    // as the listing loop below.
    if (category.victories || category.captures) ++n;
  }
  c.At(c.left, 0, 2, "TOD Space Victories (Captured): \x02%d (%d)", victories, captures);
  const int16_t heading = c.y;
  const int16_t top = (int16_t)(heading + xfont_Get_FontID_Height(0) + 2);
  // Rounding up gives the left column the odd entry: 5 categories make 3 rows, with entries 0 to 2
  // on the left and 3 and 4 on the right.
  const int rows = (n + 1) / 2;
  int listed = 0;
  for (const PilotLogCategory& category : categories) {
    if (!category.victories && !category.captures) continue;
    const int column = listed < rows ? 0 : 1;
    c.y = (int16_t)(top + 7 * (column ? listed - rows : listed));
    const int16_t x = (int16_t)(c.left + (column ? 160 : 20));
    c.At(x, 1, 51, "%s:  ", g_pilotLogCategoryNames[category.index]);
    c.At((int16_t)(x + 64), 1, 50, "\x02%d (%d)", (int)category.victories, (int)category.captures);
    ++listed;
  }
  c.y = heading;
  c.Down(rows * 7 + 16);
  c.At(c.left, 0, 2, "TOD Surface Victories: \x02%d", (int)(int16_t)r.surface_victories);
  c.Down(12);
  c.At(c.left, 0, 2, "TOD Lasers Fired: \x02%ld", (long)r.lasers_fired);
  c.Down(10);
  Hits(c, r.laser_hits, r.laser_surface_hits, r.lasers_fired);
  c.Down(10);
  c.At(c.left, 0, 2, "TOD Homing Projectiles Fired: \x02%u", (unsigned)r.warheads_fired);
  c.Down(10);
  Hits(c, r.warhead_hits, r.warhead_surface_hits, r.warheads_fired);
  c.Down(10);
  c.At(c.left, 0, 2, "TOD Craft Lost: \x02%u", (unsigned)r.craft_lost);
}

// tour indexes the tables directly and must be a valid slot; the caller turns a page without a
// tour into slot 0.
void Tour(const KsPilotRecord& r, int tour, Cursor& c) {
  c.At(c.left, 0, 2, "Tour \x02%d\x01 %s", tour + 1,
       Dos94PilotFile_Text(kTourStatuses, DOS94_PILOT_TOUR_STATUSES, Dos94PilotFile_TourStatus(&r, tour), "?"));
  c.Down(12);
  c.At((int16_t)(c.left + 10), 1, 51, "Scores for Each Operation");
  // The count comes from the file: a tour without an operation table has
  // no rows, and no more rows than its table holds are read.
  const TourOperation* table = g_tourOperationTables[tour];
  int count = table ? r.tour_operations_done[tour] : 0;
  if (count > g_tourOperationCounts[tour]) count = g_tourOperationCounts[tour];
  const int first_column = (count + 1) / 2;
  const int16_t first = c.y;
  for (int k = 0; k < count; ++k) {
    const TourOperation& op = table[k];
    // An operation covers one or two missions, and 255 as the second means there is just one. The
    // better of the two scores is shown. Both indexes are checked against PILOT_TOUR_MISSIONS
    // before they touch tour_best.
    uint32_t best = op.first < PILOT_TOUR_MISSIONS ? r.tour_best[tour][op.first] : 0;
    if (op.second != 255 && op.second < PILOT_TOUR_MISSIONS && r.tour_best[tour][op.second] > best)
      best = r.tour_best[tour][op.second];
    // The left column takes the extra row: with 5 operations, k = 3 starts the right column at row
    // 0.
    const int row = k < first_column ? k : k - first_column;
    c.y = (int16_t)(first + 8 * (row + 1));
    c.At((int16_t)(c.left + 20 + (k < first_column ? 0 : 140)), 1, 50, "Operation \x02%d\x01 with \x02%lu\x01 Points",
         k + 1, (unsigned long)best);
  }
}

// Set while the screen is built and cleared by ReleaseScene, so a redraw after the view has
// finished finds null and does nothing.
VarnelInput *s_page, *s_label;

void ReleaseScene(KsViewContinuation*) { s_page = s_label = nullptr; }
// Dos94_PilotLog_Show passes this object by address, so it has static storage and outlives that
// call.
const KsFilmFinish kFinish = Dos94Screen_RoomFinish(Dos94_PilotLog_CloseMusic, KS_SFX_RECHECK, ReleaseScene);

void RedrawPage(void) {
  // A refresh is what makes Dos94_PilotLog_idraw_Page draw again, because it returns at once when
  // its refresh argument is 0.
  if (s_page) xinpattr_Refresh_Input(s_page);
  if (s_label) xinpattr_Refresh_Input(s_label);
}


// Adapts the text button's two-argument drawing to the signature an input's draw function needs.
void DrawExit(VarnelInput* button, const VarnelRect* aligned, const VarnelRect*, int16_t) {
  Dos94Screen_DrawTextButton(button, aligned);
}

VarnelInput* Button(VarnelInput* root, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id,
                    const char* label, VarnelInputDrawFunction draw) {
  VarnelRect rect;
  xrect_Set_Rect(&rect, left, top, right, bottom);
  VarnelInput* button = xbtnpush_Alloc_Small_Button(root, &rect, 0, Dos94_PilotLog_iuser_Navigation, label, id);
  // The button's own drawing is replaced, while its press handling stays with
  // Dos94_PilotLog_iuser_Navigation, which tells the buttons apart by id.
  if (button) button->draw_function = draw;
  return button;
}

}  // namespace

void Dos94_PilotLog_end_View(int32_t view_time) {
  // The cursor is looked at on the first frame only, and shown if it is hidden.
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
}

// The log can run under three scene numbers, and each returns to its own scene. Any other scene
// gives -1, on which the exit button does nothing.
int16_t Dos94_PilotLog_ExitScene(int scene) {
  switch (scene) {
    case 127: return 120;
    case 128: return 122;
    case 131: return 28;
    default: return -1;
  }
}

// The fallback keeps a negative slot from reaching the array accesses in Tour.
int Dos94_PilotLog_PageTour(const KsPilotRecord* record, int page) {
  const int tour = PilotLog_PageTour(record, page);
  return tour >= 0 ? tour : 0;
}

int Dos94_PilotLog_PageLines(const KsPilotRecord* record, int page, const VarnelRect* rect, PilotLogLine* lines,
                             int capacity) {
  if (!record || !rect) return 0;
  // The text starts 4 pixels in and 25 down, below the two header lines, which end at 21. For the
  // page input at (14, 6) that is x 18, y 31.
  Cursor c = {lines, capacity, 0, (int16_t)(rect->left + 4), (int16_t)(rect->top + 25)};
  switch (page) {
    case 0: Training(*record, c); break;
    case 1: Historic(*record, c); break;
    case 2: Bonus(*record, c); break;
    case 3: Statistics(*record, c); break;
    // Pages from 4 on are tours, and which slot such a page stands for depends on the record.
    default: Tour(*record, Dos94_PilotLog_PageTour(record, page), c); break;
  }
  return c.count;
}

void Dos94_PilotLog_CloseMusic(void) {
  // With music disabled, or no sound called "uniform" found, there is nothing to fade.
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* music = xsound_Find_Gmid("uniform");
  if (!music) return;
  soundext_SetPriority(music, 0);
  soundext_FadeVolume(music, 0, 300);
}

void Dos94_PilotLog_iuser_Navigation(VarnelInput* input, int32_t) {
  if (!input || !xinpattr_Get_Input_Selected(input)) return;
  // The ids of the two arrows double as the argument of PilotLog_TurnPage, so they cannot be
  // renumbered on their own.
  if (input->id == 0 || input->id == 1) {
    PilotLog_TurnPage(input->id);
    RedrawPage();
  } else if (input->id == 2) {
    const int16_t exit = Dos94_PilotLog_ExitScene(shellext_Get_Cur_Scene());
    if (exit >= 0) xerror_Set_Varnel_Exit(exit);
  }
}

void Dos94_PilotLog_idraw_Navigation(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                     int16_t) {
  if (!input) return;
  // The label and both arrows share this function. Id 3 is the label; otherwise the last argument
  // tells arrow 1 from arrow 0.
  if (input->id == 3) Dos94Screen_DrawPageLabel(aligned, g_pilotLogPage, g_pilotLogPageCount, 0);
  else Dos94Screen_DrawArrow(input, aligned, clipped, input->id == 1);
}

void Dos94_PilotLog_idraw_Page(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!refresh) return;
  const VarnelRect& page = *aligned;
  // The panel stays open until Dos94Screen_EndPanel below, so a return added in between would
  // leave it unclosed.
  const Dos94ScreenPanel panel = Dos94Screen_BeginPanel(&page);
  // The header's rank and status come from the registration's entry; a
  // value outside its table shows as nothing.
  char first[96], second[96];
  // One size is passed for both buffers, so first and second must stay equally long.
  PilotLog_HeaderTexts(g_RegisterShellPilot.status_rank, g_RegisterShellPilot.name, g_pilotLogRecord.points, first,
                       second, sizeof first);
  // VarnelRect's fields run top, left, bottom, right, unlike the argument order of xrect_Set_Rect.
  const VarnelRect line1 = {(int16_t)(page.top + 1), page.left, (int16_t)(page.top + 11), page.right};
  const VarnelRect line2 = {(int16_t)(page.top + 11), page.left, (int16_t)(page.top + 21), page.right};
  xfont_Print_Centered_Text(first, &line1, 0, 14);
  xfont_Print_Centered_Text(second, &line2, 0, 14);
  PilotLogLine lines[PILOT_LOG_MAX_LINES];
  const int count = Dos94_PilotLog_PageLines(&g_pilotLogRecord, g_pilotLogPage, &page, lines, PILOT_LOG_MAX_LINES);
  for (int i = 0; i < count; ++i)
    xfont_Print_Clipped_Text(lines[i].text, lines[i].x, lines[i].y, lines[i].font, lines[i].colour);
  Dos94Screen_EndPanel(panel);
}

int16_t Dos94_PilotLog_Show(ShellContext* shell) {
  // If the library does not open, the function returns before it has changed the record, the page
  // or the view.
  VarnelResFile* library = Dos94Screen_OpenLibrary("log.vrf");
  if (!library) return 0;
  // A pilot whose file does not read shows an all-zero record.
  std::memset(&g_pilotLogRecord, 0, sizeof g_pilotLogRecord);
  // The record is cleared again after a failed load, so anything the load had already written is
  // not shown.
  if (!PilotLog_LoadPilotRecord(g_RegisterShellPilot.name)) std::memset(&g_pilotLogRecord, 0, sizeof g_pilotLogRecord);
  g_pilotLogPage = 0;
  // The number of pages depends on the record, so the record must be loaded first.
  g_pilotLogPageCount = PilotLog_PageCount(&g_pilotLogRecord);
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  VarnelFilm* film = xfilm_Res_Callback_Film(library, "log", &canvas, 0, 0, 0, PilotLog_film_Callback);
  if (film && shell) xfilm_Set_Film_Def_Palette(film, shell->palette);
  // The page, label and buttons are children of this full-screen input. A failed allocation leaves
  // its part out and the screen still opens.
  if (VarnelInput* root = Dos94Screen_Input(nullptr, 0, 0, 320, 200)) {
    if ((s_page = Dos94Screen_Input(root, 14, 6, 306, 180))) {
      s_page->mouse_mode = VARNEL_MOUSE_HOVER;
      s_page->draw_function = Dos94_PilotLog_idraw_Page;
    }
    Button(root, 80, 183, 96, 199, 0, "\0", Dos94_PilotLog_idraw_Navigation);
    Button(root, 224, 183, 240, 199, 1, "\0", Dos94_PilotLog_idraw_Navigation);
    Button(root, 246, 183, 305, 199, 2, "Exit Pilot Log\0", DrawExit);
    if ((s_label = Dos94Screen_Input(root, 98, 184, 222, 198))) {
      // The id must be set to 3, since the shared draw function would otherwise take the label for
      // an arrow.
      s_label->id = 3;
      s_label->mouse_mode = VARNEL_MOUSE_NONE;
      s_label->draw_function = Dos94_PilotLog_idraw_Navigation;
    }
  }
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xview_Set_View_Update_Function(Dos94_PilotLog_end_View);
  xio_Set_Key_Buttons();
  // The music call receives both the library and the film, so it has to follow their creation.
  PilotLog_OpenMusic(library, film);
  soundext_RecheckSfxPreference();
  Ostrel_LogInfo("ks.frontend", "DOS pilot log open");
  // The finish record goes along with the library, so that the music fade and ReleaseScene run
  // when the view ends.
  return KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
