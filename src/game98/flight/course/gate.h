// The proving-ground course: a mission whose genus-14 mission objects are
// gates of three parts with up to six target components, and one finish
// gate. Flying through a gate part scores, skipping gates costs time and
// score, shooting targets scores and adds time, hitting a gate's structure
// sets the player back to a recorded recovery position, and the finish gate
// hands over to the course bonus count-up, which loads the next course.
//
// A course object keeps its component mask in the mission object's
// missionFrame (bit k: component k + 4 stands; bit 7: its guns are armed)
// and its part states in missionParts: part i (1..3) has its active bit at
// 2i - 2 and its resolved bit at 2i - 1, read as 0 idle, 1 active (the
// current gate), 2 missed, 3 passed.
//
// The collision test takes the collider's segment from its previous to its
// current position, which is the segment the collision pass probes for every
// object it hands here. During a DOS flight the same rules run with the DOS
// engine's dot products, boxes and plane test. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/world/flightobj.h"

enum : uint16_t {
  GATE_GENUS = 14,
  GATE_FINISH_TYPE = 202,
  GATE_FIRST_GATE_TYPE = 203,
  GATE_LAST_GATE_TYPE = 210,
  GATE_RECOVERY_ENTRIES = 4,
  GATE_DRAW_LIST = 11,
  GATE_NO_GATE = 0xFFFF,      // the current gate index before the course starts
  GATE_ALL_ACTIVE = 0x15,     // the active bits of the three parts
  GATE_ALL_RESOLVED = 0x2A,   // the resolved bits of the three parts
  GATE_ARMED = 0x80,          // component-mask bit: the object's guns fire
  GATE_SOUND_PASS = 36,
  GATE_EXPLOSION_TARGET = 133,  // and 134
  GATE_EXPLOSION_PLANE = 137,
};

// A mesh's box and centre in model axes.
struct GateMeshBox {
  int32_t min[3], max[3], centre[3];
};

// The player's last four recovery positions and attitudes, newest first.
extern int32_t g_gatePreviousX[GATE_RECOVERY_ENTRIES], g_gatePreviousY[GATE_RECOVERY_ENTRIES],
    g_gatePreviousZ[GATE_RECOVERY_ENTRIES];
extern uint16_t g_gatePreviousYaw[GATE_RECOVERY_ENTRIES], g_gatePreviousPitch[GATE_RECOVERY_ENTRIES],
    g_gatePreviousRoll[GATE_RECOVERY_ENTRIES];
// The draw.
extern uint8_t g_provingGroundsMeshDrawOrder[GATE_DRAW_LIST];
extern uint16_t g_provingGroundsCheckpointBlinkTicks;
extern uint8_t g_provingGroundsRenderCheckpointState;
// The plane test: the two points in the object's frame (end and start of
// the segment, each (side, up, forward)) and the crossing.
extern int32_t g_gateLocalEndX, g_gateLocalEndY, g_gateLocalEndZ;
extern int32_t g_gateLocalStartX, g_gateLocalStartY, g_gateLocalStartZ;
extern int32_t g_gateIntersectionX, g_gateIntersectionZ;

// Loads the course of the next level over the current one. A course that
// does not open or does not fit ends the flight through the flight mode's
// resource error.
void gate_LoadNextCourse(void);
// Tests the collider's segment against every course object: 1 the collider
// hit something (the player is set back by the caller; any other collider
// has become an explosion), 0 nothing, -1 a bonus count-up started (the
// caller suspends its pass and calls again later).
int gate_ProcessCourseCollision(uint16_t collider);
// 1 when the segment of the local points crosses the object's plane inside
// the window of its type.
int gate_TestGatePlaneCollision(uint16_t type);
// Draws one course object and reports its lit parts to the capture.
void gate_DrawCourseObject(uint16_t index);
// Records the player's recovery position (every frame, from the movement).
void gate_savegatelastpos(void);

// The course state: a course is flown; its number (0 when none).
int gate_CourseActive(void);
int gate_CourseNumber(void);
// A course object: genus 14 and a type.
int gate_IsCourseObject(uint16_t index);
// Mesh `mesh` of the type, from the 1998 models or the DOS engine's (whose
// centre is the middle of its box); all zero when there is none.
GateMeshBox gate_MeshBox(uint16_t type, int32_t mesh);
// A course object's frame, Q15: side, up and its forward vector negated.
struct GateFrame {
  int32_t side[3], up[3], forward[3];
};
GateFrame gate_ObjectFrame(uint16_t index);
// A point's component along a frame axis, saturated to Q15 (in a DOS flight
// the point is cut to 16 bits and the DOS engine clamps the product).
int32_t gate_Dot(const int32_t point[3], const int32_t axis[3]);
// The countdown and its penalty, as the collision applies them: adds
// seconds (a minute carried past 59), takes the 15-second penalty.
void gate_AddCountdownSeconds(uint8_t seconds);
void gate_Penalty(void);
// Back to the state of a fresh flight (the histories, the blink, the
// scratch points).
void gate_Reset(void);
