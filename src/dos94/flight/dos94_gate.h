// The DOS flights' training course: whether the player's path went through a
// gate's opening, which side of a gate two points lie on, the two course
// readouts of the DOS cockpit, and the drawing of a course object, whose
// parts (base, frame and panels, six guns) are handed to the rasteriser in
// an order that depends on where the eye stands against the gate. Main
// thread only.
#pragma once
#include <cstdint>

enum : uint16_t {
  DOS94_GATE_FINISH = 109,  // the single-frame gate of two parts
  DOS94_GATE_FIRST = 110,   // gates of up to ten parts, 110..117
  DOS94_GATE_LAST = 117,
  DOS94_GATE_ORDER = 11,
  DOS94_GATE_NO_PART = 0xFFFF,
  DOS94_GATE_TAG = 0x4000,  // draw tag of course object 0
};

// 1 when the simulation's path points (g_gateLocalEnd.., g_gateLocalStart..,
// in gate axes: x across, y from the gate plane, z up) cross the opening of
// a gate of `type`; the crossing goes to g_gateIntersectionX/Z.
int Dos94_gate_TestGatePlaneCollision(uint16_t type);
int Dos94_gate_PointsOnSameSide(uint16_t index, const int32_t a[3], const int32_t b[3]);
void Dos94_gate_trainingupdatecrt(int32_t x, int32_t y);
void Dos94_gate_updatebonuspoints(void);
// The drawing order of a gate's parts for the eye at (across, along) and
// `height` against it, all in world units shifted right by `shift`.
void Dos94_gate_Order(uint16_t type, int32_t across, int32_t along, int32_t height, int32_t shift,
                      uint16_t out[DOS94_GATE_ORDER]);
// Course object `index`; its eye position (g_objectViewX..) and rotation
// are the world frame's.
void Dos94_gate_DrawCourseObject(uint16_t index);
