// The DOS flights' special worlds, the battle station's side: the station's
// placement, health and destruction tables of the DOS edition, swapped into
// the simulation's table pointers for a DOS flight and back for a 1998 one;
// the component boxes, the trench cell key and the polygon hit test the
// simulation's station and course code asks of the DOS shapes; and the
// helpers the station's and the course's drawing place their pieces with (a
// step table of eye-space vectors, eye points, the visibility test, the
// damage records). Main thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_transform.h"
#include "game98/flight/mission/create.h"

enum : uint32_t { DOS94_WORLD_STEPS = 16 };  // steps of 1,024 world units

// Installs the DOS edition's tables (dos set) or the 1998 edition's, which
// the first call saves. Returns the DOS trench pattern index list.
const uint8_t* Dos94World_Select(int dos);
// The six bound words of the first shape of a component's LOD list, each
// halved; the shape, or null when the component has none (out untouched).
const Dos94Shape* Dos94World_Bounds(uint32_t slot, uint32_t component, int16_t out[6]);
// The shape the last successful Dos94World_Bounds gave (its caller's hit
// test follows on the same object), or null.
const Dos94Shape* Dos94World_BoundsShape(void);
uint32_t Dos94World_TrenchKey(uint16_t value);
// The simulation's collision segment against the shape's polygons, relative
// to the object at (x, y, z); `whole` hits the whole object. The crossing
// fraction (Q15, the hit offsets set), or 0.
int16_t Dos94World_Hit(const Dos94Shape* shape, int32_t x, int32_t y, int32_t z, int whole);
int32_t Dos94World_ClampDot(int32_t value);

// --- Drawing support -------------------------------------------------------
struct Dos94StepTable {
  Dos94EyePoint step[3][DOS94_WORLD_STEPS + 1];  // by world axis, k x 1,024 units (k = 0 zero)
};
void Dos94World_BuildSteps(Dos94StepTable* table);
Dos94EyePoint Dos94World_Step(const Dos94StepTable* table, uint32_t axis, uint32_t k);
// The eye-space point of a camera-relative world offset.
Dos94EyePoint Dos94World_Eye(const int32_t offset[3]);
// Stores point - eye in g_camRelWorldX.. and returns the z difference.
int32_t Dos94World_Position(const int32_t point[3]);
int Dos94World_Visible(const Dos94EyePoint& p, int32_t size);
// Draws the component's mesh of the detail the point's depth chooses; 1 when
// something was handed to the mesh drawer.
int Dos94World_DrawModel(uint32_t slot, uint32_t component, const Dos94EyePoint& p);
// The damage record with `key`, searched from record `start`, or null.
KsSurfaceCellDamage* Dos94World_Damage(uint8_t start, uint16_t key);
