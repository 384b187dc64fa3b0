// The statistics panel of the DOS debriefing room: after a proving-ground
// run (scene 115) a one-page summary of the run; after a historic-combat or
// tour mission (116, 117) a header and up to thirteen result sections laid
// out over as many pages as they need. The results, the flight groups, the
// page state and the texts are the 1998 debriefing's
// (game98/frontend/debrief.h); the layout at 320x200 is this module's.
#pragma once
#include <cstdint>

#include "game98/frontend/debrief.h"

struct VarnelActor;
struct VarnelRect;

enum : int {
  DOS94_DEBRIEF_PAGE_ROWS = 115,  // a page holds sections while their heights stay below this
};

// Where the panel stands on the 320x200 canvas: (19,3)-(231,141).
extern const VarnelRect g_dos94DebriefStatsPanel;

// The height of a section (0-12) for the current results and groups, 0
// when it is absent.
int16_t Dos94_DebriefStats_SectionHeight(int section);
// Places the sections on pages: a section stays on the page while the
// running height plus its own stays below 115, else it opens the next
// page. Returns the page count.
int16_t Dos94_DebriefStats_PagesFromHeights(const int16_t heights[DEBRIEF_SECTIONS], int16_t pages[DEBRIEF_SECTIONS]);
// Fills g_debriefSectionPages from the current results: the page count.
int16_t Dos94_DebriefStats_BuildSectionPages(void);
// The lines the panel shows for the scene and page, laid out inside
// `panel` (a line with x < 0 is centred across the panel in the 10 rows
// from its y). Returns the count.
int Dos94_DebriefStats_PageLines(int scene, int page, const VarnelRect* panel, DebriefLine* lines, int capacity);
// The statistics actor's draw function: the panel of the current scene and
// page.
void Dos94_DebriefStats_Draw(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x, int16_t y,
                             int16_t refresh);
