// The briefing player: turns a loaded BriefRuntime (brief_file.h) into the
// state the briefing shows (texts per area, highlighted icons, typed map
// labels, the map's centre and zoom), driven by each page's timed command
// words. One tick is one frame of the room's view. The in-flight map uses a
// reduced player (text commands only) on its own record.
#pragma once
#include <cstdint>

#include "game98/frontend/brief_file.h"

// What a step did that its caller acts on.
struct BriefStepResult {
  int16_t textChanged;    // a text command ran: the text areas need a redraw
  int16_t narrationPage;  // text shown in area 1 (its narration page), or -1
};

// The default briefing's record: strings and texts emptied, playing, no
// icons, one layout showing only a map of map_right x map_bottom, one page
// of 200 ticks that closes at 9999, page 0 current (nothing applied).
void BriefPlayer_DefaultBriefing(BriefRuntime* r, int16_t map_right, int16_t map_bottom);
// Writes the default one-page briefing (only the map area shown, text 1 in
// area 0, zoom 20) and applies its layout. The strings and texts are
// emptied.
void BriefPlayer_InitRuntime(BriefRuntime* r);

// One tick of a page's script. Commands at the page's tick run; commands
// passed over while seeking are skipped; the page stops at its word count
// even without a closing command.
BriefStepResult BriefPlayer_StepPage(BriefRuntime* r, int page, int seeking);
// Resets the page and the map and runs its tick-0 commands at once.
BriefStepResult BriefPlayer_RewindPage(BriefRuntime* r, int page);
// Makes a page current (wrapped into the page count), rebuilds it to one
// tick before where it was, and applies its layout. The result gathers the
// steps it ran (the last narration page asked for).
BriefStepResult BriefPlayer_SelectPage(BriefRuntime* r, int page);
// Skips a page to its next section: a section mark, a move or zoom of the
// map, or a text appearing. The result gathers the steps it ran.
BriefStepResult BriefPlayer_SeekPageSection(BriefRuntime* r, int page);
// The per-frame driver: steps the current page while its tick is below its
// duration, else rewinds it (a page loops), then eases the map. Nothing
// while stopped or at view time 0.
BriefStepResult BriefPlayer_Advance(BriefRuntime* r, int32_t view_time);
// Eases zoom, then centre, towards their targets and ages the highlights
// and labels.
void BriefPlayer_MoveDisplayMap(BriefRuntime* r);
// Copies a layout into the current areas, doubled to screen pixels: text
// area 0 is at least 40 pixels high, and a shown map sits below it with text
// area 1 below the map; without the map an area reaches down to 352 when
// the next one is disabled.
void BriefPlayer_ApplyLayout(BriefRuntime* r, int layout);
// Map units to screen pixels inside a map rectangle.
void BriefPlayer_MapToScreen(const BriefRuntime* r, const VarnelRect* rect, int x, int y, int* screen_x,
                             int* screen_y);
// The selectable icon (types 1..25) nearest a screen point, in the current
// page's position set: 1 and the icon when it lies within 16 pixels.
int BriefPlayer_FindShipOnScreen(const BriefRuntime* r, const VarnelRect* rect, int screen_x, int screen_y,
                                 int* icon);
// Moves value towards target by step without passing it.
int BriefPlayer_MoveToValue(int value, int target, int step);

// The in-flight map's player: text commands only, pages rebuilt rather
// than played, layouts copied without doubling or adjustment.
void BriefPlayer_InflightInit(BriefRuntime* r);
int BriefPlayer_InflightStepPage(BriefRuntime* r, int page);  // 1 when a text command ran
void BriefPlayer_InflightRewindPage(BriefRuntime* r, int page);
void BriefPlayer_InflightReseekPage(BriefRuntime* r, int page);
// Replaces a page's script with the empty one (its closing command only) and
// steps it.
void BriefPlayer_InflightClearPageCommands(BriefRuntime* r, int page);
void BriefPlayer_InflightApplyLayout(BriefRuntime* r, int layout);
