// Flight dynamics: once per flight frame every live craft of slots 0..27
// turns toward the attitude its orders ask for (the steering block of its
// craft state), banks into heading turns, and changes speed by its craft
// status; plus the three velocity operations that scale a per-second speed
// change to the frame, and the pull-out check of diving AI craft.
//
// Per-second amounts become the frame's amount by the step scale in native
// timing, or through the flight integration (channels 6 roll, 7 pitch,
// 8 heading, 9 bank, 10 speed) under unlocked timing.
#pragma once
#include <cstdint>

#include "port/world/flight_world.h"

enum : uint16_t {
  DYNAMIX_MAX_SPEED = 3600,
  DYNAMIX_LEVEL_PITCH = 0x4000,
};

// The definition of the craft being processed (read by the velocity change).
extern uint16_t g_dynamicsCraftTypeIndex;
// One over the engine count, 0..4.
extern const uint16_t g_engineAverageFactorQ16ByCount[5];

void dynamix_planedynamics(void);
void dynamix_addvelocity(uint16_t slot, uint16_t amount);
void dynamix_subvelocity(uint16_t slot, uint16_t amount);
// Moves the speed toward `target`: mode 1 also decelerates toward a lower
// target; `engineFactor` (0xffff all engines at full) scales acceleration.
void dynamix_adjustvelocity(uint16_t slot, uint16_t target, uint16_t mode, uint16_t engineFactor);
// The dive check of the AI craft in g_curCraft, object `slot`.
void dynamix_pulloutdive(uint16_t slot);
// The engine factor of a craft: the average of its engines' outputs, which
// it writes into the craft's engine output words; 0 with the engines out.
uint16_t dynamix_enginefactor(KsCraftState* craft, uint8_t engineCount);
