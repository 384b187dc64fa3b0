/*
 * Projects an object's eye-space offset onto a radar scope and picks a craft's status number. The
 * projection divides side and up by depth, finds the angle of the pair and limits each by the
 * table row for that angle. Links set beforehand replace its division and arctangent only while
 * the 1993 edition is selected.
 */
#include "game98/flight/panel_radar.h"

#include "game98/flight/flightobj.h"
#include "game98/flight/species.h"
#include "game98/render/trig2.h"
#include "port/flight/flight_types.h"
#include "port/storage/game_version.h"

const uint8_t g_radarBoundaryTable[PANEL_RADAR_BOUNDARY][2] = {
    {0, 18},  {1, 18},  {2, 18},  {3, 18},  {4, 17},  {5, 17},  {6, 17},  {7, 17},  {8, 16},  {9, 16},
    {10, 16}, {10, 15}, {11, 15}, {12, 15}, {12, 14}, {13, 14}, {14, 14}, {14, 13}, {15, 13}, {15, 12},
    {16, 12}, {16, 11}, {17, 11}, {17, 10}, {18, 10}, {18, 9},  {18, 8},  {19, 8},  {19, 7},  {19, 6},
    {20, 6},  {20, 5},  {21, 4},  {21, 3},  {21, 2},  {21, 1},  {21, 0}};

namespace {

PanelRadarDos93 s_dos93 = {};
bool s_dos93Set = false;

// Negating as unsigned keeps the lowest int32_t from overflowing.
uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

}  // namespace

void panel_SetRadarDos93(const PanelRadarDos93* links) {
  s_dos93 = links ? *links : PanelRadarDos93{};
  s_dos93Set = links != nullptr;
}
const PanelRadarDos93* panel_RadarDos93(void) { return s_dos93Set ? &s_dos93 : nullptr; }

void Dos94_math2_getradarcoord(int32_t side, int32_t up, int32_t depth) {
  const bool dos93 = KsFlightTypes_Selected() == KS_EDITION_93;
  uint32_t a = Magnitude(side) * 8u, b = Magnitude(up) * 8u;
  // A depth of 0 (an object level with the eye) leaves both undivided in
  // either edition; the 1993 division would otherwise divide by zero.
  const uint32_t divisor = static_cast<uint32_t>(depth);
  // A negative depth becomes a huge divisor: side 1000 at depth -1000 gives a = 0 by plain
  // division.
  if (divisor != 0) {
    if (dos93 && s_dos93.divide) {
      a = s_dos93.divide(a, divisor);
      b = s_dos93.divide(b, divisor);
    } else {
      a /= divisor;
      b /= divisor;
    }
  }
  if (a > 0xffff) a = 0xffff;
  if (b > 0xffff) b = 0xffff;
  uint16_t angle = 0, index = 0;
  if (dos93 && s_dos93.arctan)
    s_dos93.arctan(static_cast<int32_t>(b), static_cast<int32_t>(a), &angle);
  else
    trig2_calcarctan(static_cast<int32_t>(a), static_cast<int32_t>(b), &angle, &index);
  const uint16_t m = static_cast<uint16_t>(0x4000 - angle);
  uint32_t x = 0, y = 0;
  // 16390 is the last m that scales to row 36, the table's end. An angle of 0x2000 gives m = 8192
  // and row 18, so a = b = 40 becomes x = 15, y = 13. An angle just past 0x4000 wraps m to a large
  // value and takes the other branch, where y stays 0.
  if (m <= 16390) {
    const uint32_t entry = (static_cast<uint32_t>(m) * 2367u) >> 20;
    const uint8_t* limits = g_radarBoundaryTable[entry < PANEL_RADAR_BOUNDARY ? entry : PANEL_RADAR_BOUNDARY - 1];
    x = a < limits[0] ? a : limits[0];
    y = b < limits[1] ? b : limits[1];
  } else {
    x = a < 21 ? a : 21;
  }
  g_radarProjectedX = static_cast<int16_t>(side < 0 ? -static_cast<int32_t>(x) : static_cast<int32_t>(x));
  g_radarProjectedY = static_cast<int16_t>(up < 0 ? -static_cast<int32_t>(y) : static_cast<int32_t>(y));
}

// The first match wins, so a disabled craft that is also captured gives 2.
int panel_getcraftstatus(uint16_t slot) {
  if (slot >= FLIGHTOBJ_CRAFT) return 0;
  const KsCraftState& craft = g_craftTable[slot];
  if (craft.ionSystemFlags == 0) return 2;
  if (craft.capturedBy != 0) return 3;
  const KsCraftTypeDef* def = craft.definition < SPECIES_CRAFT_DEFS ? &g_craftTypeDefs[craft.definition] : nullptr;
  if (def && craft.hullDamage >= static_cast<uint16_t>(def->systemFailureThreshold)) return 7;
  // A type without a front shield is never reported as shields down.
  if (def && def->frontShield != 0 && craft.shield[0] + craft.shield[1] == 0) return 6;
  if (craft.aiPlan == 66 || craft.aiPlan == 67) return 8;
  return 0;
}
