// The HUD ship identifiers of the 1998 flight: per mission craft type the
// number of its picture among the cockpit's ship pictures (sprite record 8
// + identifier), which is also its icon class on the in-flight map and, less
// one, its statistics category. The flight session hands each craft type a
// mission may name to `hudship_assign` when a flight is prepared.
#pragma once
#include <cstdint>

#include "game98/flight/mission/species.h"

// Identifier by mission craft type (0 none).
extern const uint8_t g_hudShipIdByCraftType[SPECIES_MISSION_TYPES];

// Object type `type` takes the identifier of mission craft type `position`;
// a type or position past its table is ignored.
void hudship_assign(uint16_t type, uint16_t position);
