// The DOS flights' forms of a craft's component set-up: the component
// health of the DOS models and the closed wings of a hyperspace arrival.
#pragma once
#include <cstdint>

#include "port/world/flight_world.h"

// Clears the component states and angles; components 0..15 indestructible,
// the rest none; the two heavier DOS craft's gun components get their health.
void Dos94_create_initcomponents(KsCraftState* craft, uint16_t dos_type);
// Closes the wings of DOS type 1 and of the expansion craft (type 118).
void Dos94_create_initclosedfolds(KsCraftState* craft, uint16_t dos_type);
// The component of corvette gun n: n + 5 on the 1993 assets, else 2n.
int32_t Dos94_corvetteguncomponent(int32_t n);
