// The flight's sound effects: the bank of 79 sound slots and how loud an
// effect is heard from the flight camera. Slots 0..41 have their own full
// volume and attenuation range; later slots share 112 over 8,192 units.
#pragma once
#include <cstdint>

enum : int32_t {
  DOS94_FSFX_SLOT_COUNT = 79,
  DOS94_FSFX_TABLE_SLOTS = 42,
};

// The volume of `slot` heard from its full volume alone (no object).
uint32_t Dos94_fsfx_FullVolume(int32_t slot);
uint32_t Dos94_fsfx_AttenuationRange(int32_t slot);
// The volume of `slot` at rough distance `distance` from the camera:
// full within a short reach, falling to a quarter at the range, an eighth
// at twice and nothing at four times the range.
uint32_t Dos94_fsfx_DistanceVolume(int32_t slot, uint32_t distance);
// The rough 3D distance: the largest axis plus a quarter of each other.
uint32_t Dos94_fsfx_RoughDistance(int32_t dx, int32_t dy, int32_t dz);
