#include "game98/flight/cockpit/hudship.h"

// Our own table: the 1998 program kept its identifiers in the executable.
// Each mission craft type takes the number of the model slot the DOS
// edition gives the same craft type, the numbering both editions' pictures
// and readers share: the seventeen craft kinds 1-17 (K-R .. V/A) are the
// statistics categories 0-16 with the in-flight map's abbreviations, the
// cargo carriers are 8, 9, 11, 12 and 15, the three buoys (types 70, 83 and
// 80) are 30, 31 and 32, and the mines 26 and 28.
// clang-format off
const uint8_t g_hudShipIdByCraftType[SPECIES_MISSION_TYPES] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
    26, 26, 28, 28, 30, 31, 32, 48, 33, 34, 35, 36, 37, 38, 38, 38, 49, 50, 51, 52, 53, 54, 55,
    56, 56, 56, 56, 56, 56, 56, 56, 63, 57, 58, 59, 60, 60, 60, 60, 60,
    109, 110, 111, 111, 112, 113, 113, 114, 115, 115, 116, 117, 117, 116, 117, 117, 116, 117, 117,
    109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110,
    109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110,
    0, 0, 0,
};
// clang-format on

void hudship_assign(uint16_t type, uint16_t position) {
  if (type >= SPECIES_TYPES || position >= SPECIES_MISSION_TYPES) return;
  g_objectTypeHudShipIds[type] = g_hudShipIdByCraftType[position];
}
