// The tech room (scene 95): the game's craft as rotating holograms with
// pages of technical text. One pair of buttons steps through the craft,
// another through a craft's pages; a change of craft plays the hologram
// transition ("Accessing Holograms", then an expanding beam). The left door
// returns to the concourse (30), the right one opens the film room (90).
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"

struct VarnelActor;

enum : int {
  BLUEPRINT_MAX_SHIPS = 18,  // craft with a hologram
  BLUEPRINT_DETAILED_SHIPS = 8,
  BLUEPRINT_PAGE_LINES = 4,
};
enum BlueprintPhase : int16_t {
  BLUEPRINT_PHASE_START = 1,
  BLUEPRINT_PHASE_ACCESSING = 3,
  BLUEPRINT_PHASE_BEAM = 5,
  BLUEPRINT_PHASE_SHOWING = 6,
};

extern const char* const g_blueprintShipAnimationNames[BLUEPRINT_MAX_SHIPS];
extern uint8_t g_blueprintColorTable[1024];
extern VarnelHandle g_blueprintText;  // "bptxt640"
extern int16_t g_blueprintSelectedShip, g_blueprintSelectedComponent;
extern int16_t g_blueprintDisplayedShip, g_blueprintDisplayedComponent;
extern int16_t g_blueprintLoadedShipIndex;
extern int16_t g_blueprintDisplayPhase, g_blueprintPhaseTick;
extern int32_t g_blueprintTextRevealTick;
extern int16_t g_blueprintFocusIndex;
extern int16_t g_blueprintAnimating;

// Reads TABL "colors" of the library into the colour table: 1, or 0.
int blueprnt_LoadColorTable(VarnelResFile* library);
// The craft listed, at most the 18 that have a hologram.
int Blueprint_ShipCount(void);
// The pages of a craft: a detailed craft's page count, one for the others.
int Blueprint_PageCount(int ship);
// The button actions: the craft (page 0, and the transition as the room
// does it) and the page, both wrapping.
void Blueprint_StepShip(int direction);
void Blueprint_StepPage(int direction);
// The labels: the selected craft's name and the page title ("--" for a
// craft without pages).
void Blueprint_ShipLabel(char* out, size_t capacity);
void Blueprint_PageLabel(char* out, size_t capacity);
// The text box's lines of the displayed craft and page: `count` the lines
// shown (an empty line among them stays blank). Returns the count.
int Blueprint_TextLines(char lines[BLUEPRINT_PAGE_LINES][96], int* shown);
// The text box of the showing phase, growing with the reveal tick: for a
// detailed craft as tall as its `shown` lines, for another craft up to
// row 357.
struct VarnelRect;
void Blueprint_TextBox(int32_t reveal, int shown, VarnelRect* box);
// One view frame of the hologram: the phases and the loading.
void Blueprint_UpdatePhase(void);
// Where the hologram shows in the current phase: the beam as it opens
// (phase 5, rows 85-362 at most) or the whole display (phase 6), less its
// top and bottom rows; empty in the other phases.
void Blueprint_HologramWindow(VarnelRect* out);

void blueprnt_Blueprint(ShellContext* shell);
void blueprnt_end_Blueprint_View(int32_t view_time);
