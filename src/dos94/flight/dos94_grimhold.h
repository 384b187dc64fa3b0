// The DOS flights' drawing of the battle station: its surface, seen in rings
// of blocks of decreasing detail around the eye (one flat rectangle per
// distant block, the towers and the placed guns and buildings on the nearest
// cells), and its trench, a corridor of wall and floor quadrilaterals in
// sections of halving length toward the eye, with its turrets. Everything
// goes to the sweep rasteriser through the emitters. Main thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos94_world.h"

enum : uint16_t {
  DOS94_SURFACE_TAG = 0x2000,
  DOS94_TRENCH_TAG = 4096,
  DOS94_TOWER_SLOT = 89,
  DOS94_TOWER_TAG = 0x5801,  // added to the draw tag while a tower is drawn
};

// The trench colours per section kind 0..5: left wall, floor, right wall.
extern const uint8_t Dos94_trenchSurfaceColors[6][3];

void Dos94_Grimhold_DrawSurfaceAndTrench(void);
void Dos94_Grimhold_DrawTrench(const Dos94StepTable* table);
// One section of `kind` (1..5) running two `direction`s from the section
// start `start` (the eye point of the floor line's top), alternation `bit`.
void Dos94_Grimhold_TrenchSection(const Dos94StepTable* table, const Dos94EyePoint& start,
                                  const Dos94EyePoint& direction, uint32_t kind, uint32_t bit);
