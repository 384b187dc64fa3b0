// The DOS flights' capital-ship damage and explosions: a component's health
// taken by a hit, and the explosion objects placed at the centres (or at
// vertices) of the ships' DOS shape components, turned by the ship's
// orientation. The simulation forwards its own routines of the same names
// here while a DOS flight runs. Main thread only.
#pragma once
#include <cstdint>

enum : uint16_t { DOS94_STARSHIP_NO_SLOT = 0xFFFF, DOS94_STARSHIP_CENTRE = 0xFFFF };

// Component `component` (1..16) of the ship takes `strength`; returns what
// is left over for the ship itself.
uint16_t Dos94_starship_damagecomponent(uint16_t ship, uint16_t component, uint16_t strength);
// One explosion on component `component` (0-based) at its centre
// (DOS94_STARSHIP_CENTRE) or at vertex `vertex`; its slot or
// DOS94_STARSHIP_NO_SLOT.
uint16_t Dos94_starship_makestarshipcompexplo(uint16_t ship, uint16_t component, uint16_t size, uint16_t vertex);
void Dos94_starship_createstarshipexplo__partial(uint16_t ship);
void Dos94_starship_createstarshipexplo(uint16_t ship);
