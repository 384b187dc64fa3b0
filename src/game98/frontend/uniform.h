// The medal case (scenes 125, 126, 130) and the award box (135, 136, 137):
// a pilot's decorations as the pilot file holds them, with a tooltip naming
// the decoration under the pointer and a keyboard focus over them. Both
// screens only look; they write nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/legacy/pilot_record.h"
#include "varnel/xrect.h"

enum : int { UNIFORM_HOTSPOT_COUNT = 36, AWARD_BOX_HOTSPOT_COUNT = 15, UNIFORM_TOOLTIP_LINES = 3 };

struct UniformHotspot {
  int16_t x, y;
};
extern const UniformHotspot g_uniformHotspots[UNIFORM_HOTSPOT_COUNT];
extern const UniformHotspot g_awardBoxHotspots[AWARD_BOX_HOTSPOT_COUNT];

// The two screens.
enum UniformScreen : int { UNIFORM_MEDAL_CASE, UNIFORM_AWARD_BOX };

// A decoration by its actor code: whether it shows and its frame (-1 the film's own).
struct UniformDecoration {
  int shown;
  int16_t frame;
};
UniformDecoration Uniform_Decoration(UniformScreen screen, const KsPilotRecord* record, int code);
// The hotspots a record makes available (UNIFORM_HOTSPOT_COUNT or
// AWARD_BOX_HOTSPOT_COUNT entries).
void Uniform_Availability(UniformScreen screen, const KsPilotRecord* record, uint8_t* available);
// The patch frames a patch actor draws, one per completed mission (at most 6): the count.
int Uniform_PatchFrames(UniformScreen screen, const KsPilotRecord* record, int code, int16_t frames[12]);

// The available hotspot nearest a point (max + min / 2 below 40; the lower
// index on a tie), or -1.
int Uniform_NearestHotspot(UniformScreen screen, const uint8_t* available, int16_t x, int16_t y);
// The tooltip lines of a hotspot: the count (0 for nothing to show).
int Uniform_TooltipLines(UniformScreen screen, const KsPilotRecord* record, int hotspot,
                         char lines[UNIFORM_TOOLTIP_LINES][48]);
// The tooltip's box for text `width` pixels wide and `count` lines at the
// pointer, kept within 4..632 x 4..460.
VarnelRect Uniform_TooltipBox(int16_t x, int16_t y, int16_t width, int count);
// The focus after an arrow key (+1 right or down, -1 left or up): steps over
// the passed-over indices once more without trying them; stays when the
// search comes back.
int Uniform_MoveFocus(UniformScreen screen, const uint8_t* available, int focus, int direction);
// The scene an exit action (1 exit, 2 switch) leads to from a scene, or -1.
int16_t Uniform_ExitScene(int scene, int action);
