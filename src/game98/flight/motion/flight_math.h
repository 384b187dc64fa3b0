// The flight's motion helpers: the converged direction of the player's
// laser bolts, the collision pass's prediction step and the hyperspace
// sequence's move of the player's craft.
#pragma once
#include <cstdint>

// A bolt's converged direction.
struct KsConvergedBolt {
  uint16_t pitch, yaw;
  int16_t direction[3];  // Q15
};

// Convergence applies while a flight runs with the mission's laser
// convergence on, to the player's bolts, toward a live target other than
// the player: the bolt from (x, y, z) is aimed at the point as far ahead of
// the shooter as the target is (held within 4,096..65,536). 0 when it does
// not apply.
int KsFlightMath_ConvergeLaser(uint16_t shooter, int32_t x, int32_t y, int32_t z, KsConvergedBolt* out);
// (step x component) >> 15, cut to 16 bits under a DOS flight.
int32_t KsFlightMath_PredictionStep(int16_t step, int32_t component);
// The player's craft rises by rate x the frame's ticks (under a DOS flight
// the product's magnitude is cut to 16 bits).
void KsFlightMath_MoveHyperspace(int32_t rate);
