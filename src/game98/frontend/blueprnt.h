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

// ---------------------------------------------------------------------------
// What the DOS tech room shares with this one: its doors and their hint,
// its music and its sounds.

struct VarnelInput;
struct VarnelSound;
// The room's doors (their actors' second user word is the open request),
// the hint shown in place of the control panel while a door is hovered
// (its first user word the door's id), and the control panel.
extern VarnelActor* g_blueprintLeftDoorActor;
extern VarnelActor* g_blueprintRightDoorActor;
extern VarnelInput* g_blueprintDoorHintInput;
extern VarnelInput* g_blueprintControlsInput;
// The craft with components of their own (the others are shown whole).
extern int16_t g_blueprintDetailedShipCount;
extern VarnelSound* g_blueprintWaitingMusic;
extern VarnelSound* g_blueprintHallMarchMusic;

// A door hot spot (id 0 left, 1 right): keys are passed on; a release of
// either button chooses the door's scene (30, or 90 with mission outcome
// 16), any other pointer event marks it hovered; the door opens either way.
int16_t blueprnt_iupdate_Blueprint_Door(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                        uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
// Each frame: a chosen door leaves; a hovered one swaps the control panel
// for its hint; a door no longer hovered gives the panel back.
void blueprnt_iuser_Blueprint_Door(VarnelInput* input, int32_t view_time);
// The hint: "Enter Film Room" for the right door, else "Exit Tech Room".
void blueprnt_DrawDoorHint(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped, int16_t refresh);
// "waiting" (found, or loaded from "bpmusic.vrf" and started) kept, and
// "halmarch" kept while it plays as one instance; nothing with music off.
void blueprnt_OpenMusic(VarnelResFile* library, struct VarnelFilm* film);
// The shell effects 29 (door opens), 30 (door closes) and 40 (hum).
void blueprnt_LoadUiSounds(void);
// 1 plays 29, 2 plays 30, 3 plays 40, 4 fades 40 out over 120.
void blueprnt_HandleSoundAction(int action);
