// The radar scopes' projection for DOS-engine flights: an object's
// eye-space side, up and depth become a blip offset inside the scope's
// boundary. Main thread only.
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
