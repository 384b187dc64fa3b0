// The DOS briefing room's page player and map viewport. The player steps
// the pages of the loaded briefing (a BriefRuntime, game98/frontend/
// brief_file.h): map centre and zoom moves (zoom taken as the file gives
// it), text boxes, icon highlights, map labels, the caption and narration
// requests; it rewinds, selects and seeks pages. The viewport paints the
// 212x138 map window of the 320x200 room: text boxes with wrapped and
// highlighted words, the grid with the mission's icons, highlights and
// labels, and the box of the icon the player picked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/frontend/brief_draw.h"
#include "game98/frontend/brief_file.h"
#include "game98/frontend/brief_player.h"

struct VarnelActor;
struct VarnelRect;

// What a step (or a run of steps) did that the room acts on: a text command
// ran (the viewport repaints), and the narration page a text in box 1 asked
// for (-1 none).
typedef BriefStepResult Dos94BriefMapStep;

// The animation counters a step gives what it starts: complete at once for
// an instant step, from the start otherwise.
enum : int16_t { DOS94_BRIEFMAP_INSTANT_COUNTER = 64 };

// The runtime's defaults before a file is read: one page of 200 frames that
// ends at 9999, one layout showing only the map (0,0)-(212,138), zoom 20,
// text 1 in box 0; strings and texts emptied.
void Dos94BriefMap_Defaults(BriefRuntime* r);
// One step of a page: the commands at its frame run (an instant step shows
// what they start complete), then the frame advances. A walk never passes
// the page's command words; a command whose argument is out of range (a
// text, icon or string the record does not have, a zoom below 1) is passed
// over.
Dos94BriefMapStep Dos94BriefMap_StepPage(BriefRuntime* r, int page, int instant);
// Zoom 16, centre and caption cleared, frame and cursor 0, all slots
// cleared, then one instant step.
Dos94BriefMapStep Dos94BriefMap_RewindPage(BriefRuntime* r, int page);
// Makes page n current (wrapped into the page count), rebuilt instantly to
// the frame it had reached, and applies its layout.
Dos94BriefMapStep Dos94BriefMap_SelectPage(BriefRuntime* r, int page);
// The viewport's frame: nothing at view time 0 or while stopped; else the
// current page steps while its frame is below its length, or rewinds (a
// page loops), and the map eases toward its targets.
Dos94BriefMapStep Dos94BriefMap_Advance(BriefRuntime* r, int32_t view_time);
// The page label's seek: the current page rebuilt up to the next place
// worth stopping at past its frame (a pause, a text appearing, a map move
// or zoom), never past the page's length.
Dos94BriefMapStep Dos94BriefMap_Seek(BriefRuntime* r);

// The strip (0 green, 1 red, 2 blue) and state an icon of type t and colour
// word c shows at a zoom; -1 when the icon is not drawn.
int Dos94BriefMap_IconState(int type, int colour, int zoom, int* strip);
// The selection box's text ("CRS: NAME", upper case, at most 32
// characters), the preview's state (-1: the "bradar" picture) and the
// colour group of its text.
void Dos94BriefMap_SelectionText(int type, int colour, const char* name, char* out, size_t capacity, int* preview,
                                 int* group);
// The selection box: 70x40 at the map's top left, 142 pixels further right
// while the pointer's x is below 140.
VarnelRect Dos94BriefMap_SelectionBox(const VarnelRect* map, int pointer_x);

// One line of a text box: the characters with a run marker (2) where the
// highlighted characters start and (1) where they end, and whether it is a
// heading (a line that began with '>', which is dropped; printed centred).
enum : int { DOS94_BRIEFMAP_LINE_SIZE = 2 * BRIEF_TEXT_SIZE + 2, DOS94_BRIEFMAP_MAX_LINES = 16 };
struct Dos94BriefMapLine {
  char text[DOS94_BRIEFMAP_LINE_SIZE];
  int16_t heading;
};
// Wraps a text into lines no wider than `width` (as `measure` measures
// them): a line breaks at its last blank, at '$' or at the end; a word too
// wide for a line of its own is cut where it stops fitting. Returns the
// number of lines (at most `capacity`).
int Dos94BriefMap_WrapText(const char* text, const uint8_t* attributes, int width,
                           int (*measure)(const char* text, void* user), void* user, Dos94BriefMapLine* lines,
                           int capacity);

// What the viewport paints with (any may be null: left out).
struct Dos94BriefMapAssets {
  BriefDrawAssets base;  // the three icon strips, the preview "radar", the stars
  VarnelActor* bradar;   // the expansion's radar picture
};
// Paints the viewport whose top-left corner is the rectangle's.
void Dos94BriefMap_DrawViewport(const BriefRuntime* r, const VarnelRect* viewport, int selected_plus_one,
                                int pointer_x, const Dos94BriefMapAssets* assets);
