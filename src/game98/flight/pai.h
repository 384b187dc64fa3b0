// The geometry the craft code shares with the rest of the flight: a local
// point turned by an object's orientation, and the bearing and distance
// between two object references. (The craft AI itself lives beside them.)
#pragma once
#include <cstdint>

#include "port/flight/flight_world.h"

extern int32_t g_rotatedX, g_rotatedY, g_rotatedZ;

// Rebuilds a stale orientation first, then turns the local point (x side,
// y up, z forward) into world axes in g_rotatedX, g_rotatedY, g_rotatedZ;
// each Q15 product is truncated on its own before the sum.
void pai_calcrotatedpoint(KsFlightObject* object, int32_t x, int32_t y, int32_t z);
// The vector from one reference (object slot, or 0x3800 + n a mission
// object) to another in polar form: g_trig2PolarDistance, g_trig2Yaw and
// g_trig2Pitch.
void pai_distancebetween(uint16_t from, uint16_t to);
