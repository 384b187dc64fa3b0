// The DOS tech room (scene 95): a hologram table on which the player
// browses the game's craft. The top row of the control panel steps through
// the craft, the bottom row through a detailed craft's components; the
// hologram builds up behind a scanning band while its palette shimmers,
// and a box below it reveals the component's description line by line.
// The left door returns to the concourse (30), the right one opens the
// film room (90). Doors, hint, music and sounds are the 1998 tech room's.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

enum : int { DOS94_BLUEPRINT_ROWS = 12 };

// A row of the hologram's frames: its base frame and the component that
// animates (-1 none). Rows 7..11 are the simple craft 2..6, one frame each.
struct Dos94BlueprintRow {
  int16_t base, animated;
};
extern const Dos94BlueprintRow g_dos94BlueprintRows[DOS94_BLUEPRINT_ROWS];

// The frame of "blueship" that shows component `component` of a detailed
// craft's row, the animated one stepping with the phase tick.
int16_t Dos94Blueprint_ComponentFrame(int row, int component, int phase_tick);
// The palette of a detailed craft's hologram at view time `t`: 0, 1, 2, 3,
// 3, 2, 1, 0 with t / 2.
int Dos94Blueprint_HologramPalette(int32_t t);
// 1 while the simple craft's palette ("picts") is on the screen.
int16_t Dos94Blueprint_SimplePaletteSet(void);

// The entry of scene 95: 1 when the room's tasks are on the stack.
int16_t Dos94_Blueprint(ShellContext* shell);
