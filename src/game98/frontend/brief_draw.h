// Drawing a briefing's state (brief_player.h): the tactical map with its
// grid, icons, closing highlight boxes and typed labels, the readout of a
// picked icon, and the paragraph texts of the text areas. The decisions
// (which grid lines, which frame of which icon set, which highlight frames,
// how a paragraph wraps) are plain functions; the drawers put them on the
// framework's canvas.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/frontend/brief_file.h"
#include "varnel/xactor.h"
#include "varnel/xrect.h"

extern const int16_t g_briefingMapDefaultIconColorGroups[25];
extern const char* const g_briefingIconResourceNames[3];
extern const char* const g_briefingSelectionTypeLabels[22];
extern const uint8_t g_briefingSelectionTextColors[3];

// What the drawers draw with: the three icon sets, the readout's pictures
// and the star backdrop (any may be null: that picture is left out), and
// the room's sound effects (null: silent).
struct BriefDrawAssets {
  VarnelActor* icons[3];
  VarnelActor* radar;
  VarnelActor* stars;
  int sound_effects_on;
  void (*play_effect)(int effect);
};

// Frame `frame` of an animation (none when out of its frames) with its
// origin at (x, y), or centred on (x, y) (its own offset and half its size).
void BriefDraw_AnimFrame(VarnelActor* anim, int frame, int x, int y, int centred);

// Grid line k (through map coordinate 256 k): 0 not drawn, 1 minor, 2 major.
// Major lines (k divisible by 4) always show; minor ones above zoom 15, all
// of them above 31, else only those with k mod 4 = 2.
int BriefDraw_GridLineKind(int k, int zoom);
// Background (surface: colour 24; space: 16 and the stars), frame and grid
// of a map rectangle around a centre at a zoom (pixels per 256 map units).
void BriefDraw_Grid(int map_style, const VarnelRect* rect, const VarnelRect* clip, int centre_x, int centre_y,
                    int zoom_x, int zoom_y, const BriefDrawAssets* assets);

// One frame of a highlight box: the rectangle and its colour, or a fill.
struct BriefHighlightFrame {
  VarnelRect rect;
  uint8_t colour;
  uint8_t fill;  // 1: painted, 0: framed
};
enum : int { BRIEF_HIGHLIGHT_MAX_FRAMES = 4 };
// The frames of a highlight around `box` at counter c (the box closing in
// over the first frames, then a filled box whose frame blinks up to 18).
int BriefDraw_HighlightFrames(const VarnelRect* box, int counter, BriefHighlightFrame out[BRIEF_HIGHLIGHT_MAX_FRAMES]);
// Draws them; at counter 2, while playing with effects on, effect 38 plays.
void BriefDraw_CraftIconHighlight(const VarnelRect* box, int counter, int playing, const BriefDrawAssets* assets);

// The icon set (0..2) and frame of an icon type and colour value at a
// zoom; 0 when the type is never drawn.
int BriefDraw_IconFrame(int type, int colour, int zoom_x, int* group, int* frame);
// The icon's colour group: the value - 1, or the type's default.
int BriefDraw_IconGroup(int type, int colour);

// The selection readout's first line ("CRS: NAME") and radar frame (-1:
// the last frame) of a selectable icon.
void BriefDraw_ReadoutLine(int type, int group, const char* name, char* out, size_t capacity, int* frame);
// The readout box: 136 x 84 at the map's top left, moved 142 pixels right
// while the pointer is left of x 140.
VarnelRect BriefDraw_ReadoutBox(const VarnelRect* map, int mouse_x);

// Typed text: the first min(L, count) characters, the newest up to three
// fading in, and a block cursor while characters are missing. A count with
// bit 15 set draws nothing; the double form types two characters per count
// and also draws nothing with bit 14 set.
void BriefDraw_ReadoutText(const char* text, int font, int x, int y, int count);
void BriefDraw_DoubleReadoutText(const char* text, int font, int x, int y, int count);

// One wrapped line of a paragraph: `length` characters from `start`.
struct BriefLine {
  int start;
  int length;
};
// Greedy word wrap: words join a line while its width stays below `width`,
// the line breaks at its last blank, "$" ends a line and NUL the text. A
// word too wide for a line of its own is broken at the width (so the wrap
// always advances). Returns the number of lines (at most `capacity`).
int BriefDraw_WrapLines(const char* text, int width, int (*measure)(const char* text, void* user), void* user,
                        BriefLine* lines, int capacity);
// A line rebuilt with run markers from its attributes: byte 2 before a
// highlighted run, 1 before a normal run (none before a leading normal run).
void BriefDraw_MarkRuns(const char* text, const uint8_t* attributes, const BriefLine* line, char* out,
                        size_t capacity);
// Draws a paragraph in font 3 (20-pixel lines). `indent` moves the left edge
// 65 pixels (text area 1 beside a shown map); lines starting with ">" are
// centred headings unless `flag` is set.
void BriefDraw_Paragraph(const VarnelRect* rect, const char* text, const uint8_t* attributes, int flag, int indent);
// The same in another font and line height, without the indent.
void BriefDraw_ParagraphInFont(const VarnelRect* rect, const char* text, const uint8_t* attributes, int flag,
                               int16_t font, int line_height);

// The map of a runtime inside `map` (screen pixels): grid, highlights, icons
// and labels.
void BriefDraw_Overlays(const BriefRuntime* r, const VarnelRect* map, const VarnelRect* clip,
                        const BriefDrawAssets* assets);
// The briefing room's text actor: on a redraw the text areas, then (when
// shown) the map and the readout of the selected icon (selected_plus_one).
void BriefDraw_ViewportAndSelection(const BriefRuntime* r, const VarnelRect* actor_rect, const VarnelRect* clip,
                                    int redraw, int selected_plus_one, int mouse_x, const BriefDrawAssets* assets);
