// The radar scopes' projection for DOS-engine flights (an object's
// eye-space side, up and depth become a blip offset inside the scope's
// boundary) and the status number of a craft the cockpit and the command
// switch show. Main thread only.
#pragma once
#include <cstdint>

#include "game98/render/math2.h"  // g_radarProjectedX, g_radarProjectedY

enum : uint32_t { PANEL_RADAR_BOUNDARY = 37 };

// {x limit, y limit} by angle step.
extern const uint8_t g_radarBoundaryTable[PANEL_RADAR_BOUNDARY][2];

// The 1993 edition's own division and arctangent. Empty entries fall back
// to plain unsigned division and the flight's arctangent.
struct PanelRadarDos93 {
  uint32_t (*divide)(uint32_t value, uint32_t divisor);
  void (*arctan)(int32_t a, int32_t b, uint16_t* angle);
};
void panel_SetRadarDos93(const PanelRadarDos93* links);  // null: none
const PanelRadarDos93* panel_RadarDos93(void);           // null while unset

// Into g_radarProjectedX and g_radarProjectedY.
void Dos94_math2_getradarcoord(int32_t side, int32_t up, int32_t depth);

// A craft's status number, an index of the status texts: 2 disabled,
// 3 captured, 7 hull failing, 6 shields down, 8 waiting, 0 otherwise.
// Slots past the craft slots give 0.
int panel_getcraftstatus(uint16_t slot);
