// The cockpit's instruments on the panel of the current pilot view: laser
// charge and readiness, gun sight, warheads, shields and hull, speed and
// throttle, power settings, mission clock, missile-lock warning, recording
// readouts, system status lamps and damage marks. Each instrument keeps the
// value it last drew and draws again only when it changes; a view change
// forgets them all and draws everything. Each also reports its state to the
// HUD capture as a widget. Main thread, inside the simulation step with the
// flight display locked.
#pragma once
#include <cstdint>

#include "game98/flight/cockpit/panel_files.h"

enum : uint16_t {
  PANEL_NOT_DRAWN = 0xFFFE,  // a cache entry that forces the next draw
};

enum : uint8_t {
  PANEL_WIDGET_SPRITE = 1,
  PANEL_WIDGET_SEGMENTS = 2,
  PANEL_WIDGET_CHARGE = 3,
  PANEL_WIDGET_THROTTLE = 4,
  PANEL_NO_PANE = 0xFF,
};

// The value each element last drew (0xFFFE: not drawn yet).
extern uint16_t g_hudElementStateCache[PANEL_ELEMENTS];
extern uint8_t g_hudFullRedrawInProgress;
// 1 while the lasers or the warhead lock put the gun sight on the target.
extern uint8_t g_targetLockActive;
// The recording readout: the share it last showed (0xFFFF after it was
// cleared, 0xFFFE not drawn) and whether it showed the step scale.
extern uint16_t g_replayHudRecordPercent;
extern uint8_t g_replayHudShowedSimStepScale;

// The per-frame update of every instrument of the view on screen; it begins
// with the target upkeep below.
void panel_updatepanel(void);
// The target upkeep: drops the player's current target once it is gone,
// destroyed or beyond a lost targeting computer. It changes the flight's
// state, so a frame that draws no panel (a film played back) runs it alone.
void panel_droplosttarget(void);
// Forgets what every instrument drew and draws them all again, with the
// status lamps and damage marks.
void panel_initpanel(void);
void panel_UpdateCraftSystemStatusIndicators(void);
void panel_updatecockpitdamage(void);
// Reports the widget, remembers the state and draws the element's sprite
// for it.
void panel_DrawSpriteElement(int element, uint16_t state);
// A number of `digits` digits at the pen: 0xFFFF writes zeros in the
// cockpit's dark colour; otherwise digits are written from the most
// significant, each capped at 9, blanks standing for leading zeros outside
// the last `minimum` positions.
void panelrts_outnum(uint16_t value, int digits, int minimum);
void panel_updatethrottle(void);
void Dos94_panel_updatethrottle(void);
// The simulation step readout, drawn by the frame while it is shown.
void panel_drawstepscale(uint16_t scale);
// The player's current target can still be shown (slot or mission object).
int panel_targetvalid(uint16_t target);
