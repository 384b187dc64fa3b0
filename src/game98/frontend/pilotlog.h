// The pilot log (scenes 127, 128 and 131): the current pilot's career on
// pages: training, historic combat, bonus missions, Tour of Duty statistics
// and one page per tour with progress. It reads the pilot file and writes
// nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/legacy/pilot_record.h"
#include "port/session/frontend.h"

extern KsPilotRecord g_pilotLogRecord;
extern int16_t g_pilotLogPage;
extern int16_t g_pilotLogPageCount;
extern const uint8_t g_pilotLogCraftCategoryMap[24];
extern const char* const g_pilotLogCategoryNames[20];

// 3 when no tour has a completed operation, else 4 + the tours that have one.
int16_t PilotLog_PageCount(const KsPilotRecord* record);
// The tour a page shows (pages 4 on), or -1.
int PilotLog_PageTour(const KsPilotRecord* record, int page);
// The completed missions 1-6 of six flags as ranges closed by ")":
// "1-3, 5)", or "None)".
void PilotLog_FormatRanges(const uint8_t completed[6], char* out, size_t capacity);
// hits x 100 / fired, 0 when nothing was fired.
int64_t PilotLog_Percent(uint32_t hits, uint32_t fired);

struct PilotLogCategory {
  int16_t index;  // into g_pilotLogCategoryNames
  int32_t victories;
  int32_t captures;
};
// The 20 categories, most victories first, ties by captures (stable).
void PilotLog_SortCategories(const KsPilotRecord* record, PilotLogCategory out[20]);

// One printed line of a page.
struct PilotLogLine {
  int16_t x, y;
  int16_t font;
  uint8_t colour;
  char text[96];
};
enum : int { PILOT_LOG_MAX_LINES = 64 };
// The lines of a page's content (below the header), laid out from the page's
// top left and the heading font's height. Returns the number of lines.
int PilotLog_PageLines(const KsPilotRecord* record, int page, int16_t left, int16_t top, int16_t heading_height,
                       PilotLogLine* lines, int capacity);
// The two header lines: rank and name, and status with the points.
void PilotLog_HeaderTexts(uint16_t status_rank, const char* name, uint32_t points, char* first, char* second,
                          size_t capacity);

// The scene the "Exit Pilot Log" button leaves to from a scene, or -1.
int16_t PilotLog_ExitScene(int scene);
// The page buttons: id 1 next, id 0 previous, both wrapping.
void PilotLog_TurnPage(int id);

// Reads the pilot's file into g_pilotLogRecord: 1, or 0 (a new pilot's
// record then) when it cannot be read.
int PilotLog_LoadPilotRecord(const char* pilot_name);
void PilotLog_Show(ShellContext* shell);
void PilotLog_end_View(int32_t view_time);

struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelInput;
struct VarnelRect;
struct VarnelResFile;

// The music "uniform": found and kept, or loaded, started and kept; freed when the log closes.
void PilotLog_OpenMusic(VarnelResFile* unused, VarnelFilm* film);
void PilotLog_CloseMusic(void);
int16_t KsPilotLog_RunView(VarnelResFile* library);
// Framework callbacks: every film actor rewound and made non-refreshable;
// the page buttons (ids 0 previous, 1 next), "Exit Pilot Log" (2) and the
// page number (3); the page itself.
int16_t PilotLog_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void PilotLog_iuser_Navigation(VarnelInput* input, int32_t view_time);
void PilotLog_idraw_Navigation(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                               int16_t refresh);
void PilotLog_idraw_Page(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped, int16_t refresh);
