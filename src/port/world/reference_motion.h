// Reference motion: each object's position at the last reference-period
// boundary, so that code written for native frames can ask how far an object
// moved over one reference interval whatever the frame rate.
#pragma once
#include <cstdint>

#include "port/world/flight_world.h"

struct KsReferenceMotionEntry {
  int32_t position[3];
  uint64_t movement_ticks;  // completed movement ticks when taken
  uint8_t valid;
};
static_assert(sizeof(KsReferenceMotionEntry) == 32, "reference motion entry layout");

void KsReferenceMotion_Clear(void);
void KsReferenceMotion_Reset(uint32_t object);
// Clears all; under unlocked timing records every object in use.
void KsReferenceMotion_SeedWorld(void);
// Unlocked timing, reference work due: records every object in use.
void KsReferenceMotion_CommitBoundary(void);
void KsReferenceMotion_Reposition(uint32_t object);
// The object's motion along axis 0..2 over one reference interval.
int32_t KsReferenceMotion_Axis(uint32_t object, uint32_t axis);

void KsReferenceMotion_Save(KsReferenceMotionEntry out[KS_FLIGHT_WORLD_OBJECTS]);
void KsReferenceMotion_Restore(const KsReferenceMotionEntry entries[KS_FLIGHT_WORLD_OBJECTS]);
