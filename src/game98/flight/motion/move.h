// Object movement: once per flight frame every live object of the table
// runs down its lifetime (expiring into an explosion or vanishing), keeps
// its previous position, rolls, homes on its target when it is a guided
// warhead, moves along its direction of motion by its speed, takes the
// decaying push of collisions when it is a craft, and stays inside the
// world's bounds. The player's cockpit eye is refreshed first.
#pragma once
#include <cstdint>

#include "port/world/flight_world.h"

enum : int32_t {
  MOVE_WORLD_LIMIT = 0x1000000,  // each coordinate is held within +-this
};
enum : uint16_t {
  MOVE_EXPLOSION_TYPE = 133,  // object type of the common explosion
  MOVE_HEAVY_WARHEAD_TYPE = 149,
  MOVE_LIGHT_WARHEAD_TYPE = 150,
  MOVE_TUMBLE_OWNER = 0x2000,  // genus 10 and 13 objects of this owner tumble
  MOVE_HOMING_TIERS = 7,
  MOVE_SLOW_PUSH_MANEUVER = 18,  // the maneuver during which push decays at 250 a second
};

extern KsFlightObject* g_movementCurrentObject;
// Turn rates of guided warheads by homing tier, angle units a second: row 0
// the heavy warhead, row 1 every other homing type.
extern const uint16_t g_warheadHomingAngularRateByTier[2][MOVE_HOMING_TIERS];
extern const int16_t g_playerCockpitOffsetSideByCraft[3];
extern const int16_t g_playerCockpitOffsetUpByCraft[3];
extern const int16_t g_playerCockpitOffsetForwardByCraft[3];

void move_moveobjects(void);
// Adds the frame's movement deltas to the object's position, holding each
// coordinate within MOVE_WORLD_LIMIT.
void move_updatexyz(KsFlightObject* object);
