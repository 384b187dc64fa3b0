// What the cockpit tells about other objects: the radar scopes (for both
// flight engines; the DOS engine's projection turns an object's eye-space
// side, up and depth into a blip offset inside the scope's boundary), the
// combat display, the target computer, the status number of a craft (also
// shown by the command switch) and the corner-style target box. Main
// thread, inside the simulation step with the flight display locked.
#pragma once
#include <cstdint>

#include "game98/maths/math2.h"  // g_radarProjectedX, g_radarProjectedY
#include "game98/render/rtsvga2_radar.h"

enum : uint32_t { PANEL_RADAR_BOUNDARY = 37 };

// {x limit, y limit} by angle step.
extern const uint8_t g_radarBoundaryTable[PANEL_RADAR_BOUNDARY][2];

// Into g_radarProjectedX and g_radarProjectedY; the 1993 edition takes the
// DOS engine's own division and arctangent.

void Dos94_math2_getradarcoord(int32_t side, int32_t up, int32_t depth);

// A craft's status number, an index of the status texts: 2 disabled,
// 3 captured, 7 hull failing, 6 shields down, 8 waiting, 0 otherwise.
// Slots past the craft slots give 0.
int panel_getcraftstatus(uint16_t slot);

// ---------------------------------------------------------------------------
// The radar scopes, the combat display (the target's name, picture,
// distance and status, or the reactor vent's distance over the battle
// station's trench), the target computer's cross and lock lamp, and the
// corner-style target box of the 3D view.

enum : uint32_t {
  PANEL_RADAR_CAPACITY = 48,
  PANEL_RADAR_MAX_BLIPS = 47,  // a blip past the 47th overwrites the 48th record and is not drawn
  PANEL_STATUS_TEXTS = 11,
  PANEL_BUOY_NAMES = 3,
};

// The blip lists: this frame's and last frame's of each scope, swapped by
// the parity every frame.
extern FlightRadarBlip g_radarFrontBlipsA[PANEL_RADAR_CAPACITY], g_radarFrontBlipsB[PANEL_RADAR_CAPACITY];
extern FlightRadarBlip g_radarRearBlipsA[PANEL_RADAR_CAPACITY], g_radarRearBlipsB[PANEL_RADAR_CAPACITY];
extern FlightRadarBlip* g_radarFrontBlips;
extern FlightRadarBlip* g_radarRearBlips;
extern FlightRadarBlip* g_radarPreviousFrontBlips;
extern FlightRadarBlip* g_radarPreviousRearBlips;
extern uint16_t g_radarFrontBlipCount, g_radarRearBlipCount;
extern uint16_t g_radarPreviousFrontBlipCount, g_radarPreviousRearBlipCount;
extern uint8_t g_radarBlipBufferParity;
extern uint16_t g_radarBlipColorIndex;
extern uint8_t g_radarTargetMarkerBackgroundSaved;

// The target computer: the marker the radar places (x -1 when the target
// is behind), the cross last drawn and the lock lamp's sprite.
extern int16_t g_targetComputerMarkerScreenX, g_targetComputerMarkerScreenY;
extern int16_t g_targetComputerPreviousCrossX, g_targetComputerPreviousCrossY;
extern uint8_t g_targetComputerCrossBackgroundSaved;
extern uint16_t g_targetComputerLockSpriteIndex, g_targetComputerCachedLockSpriteIndex;

// The combat display's memory: the target last shown (0xFFFF none; a value
// naming no object forces the box to be drawn again), the reactor-vent mode
// (1 up, 0xFF after a view change) and its port frame.
extern uint16_t g_hudCachedTargetObjectIdx;
extern uint8_t g_hudReactorVentDisplayMode;
extern uint16_t g_hudCachedReactorVentFrame;

extern const char g_ReplayStatusStrings[PANEL_STATUS_TEXTS][9];
extern const char g_hudBuoyNameStrings[PANEL_BUOY_NAMES][9];

// One frame of both scopes.
void panel_updateradar(void);
void panel_addbliptoradar(uint16_t object);
// The DOS engine's eye-space position of an object: 1 and the position, or
// 0 when it has none.
int Dos94_panel_getradareye(uint16_t object, int32_t* side, int32_t* up, int32_t* depth);
// The combat display, once a frame in the forward view.
void panel_updatecmd(void);
// The object's display name into the text scratch string.
void panel_buildobjectname(uint16_t object);
// The distance in two parts (whole and hundredths), each drawn when it
// changed.
void panel_outputdistance(uint32_t distance, int16_t x, int16_t y);
// Forgets the scopes' blips, the shown target and the vent display, so
// that the next frame draws them all.
void panel_resettargetdisplays(void);
// The four corners of a box in the 3D window (x, y relative to it).
void panel_DrawObjectBoxCorners(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour);
