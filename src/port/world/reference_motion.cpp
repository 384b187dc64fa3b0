/*
 * Keeps a position and a movement tick count for each object in s_history and derives from them
 * the motion per reference interval. Under unlocked timing SeedWorld fills the table and
 * CommitBoundary renews it when reference work is due; Axis measures from there to the present.
 * Under native timing the table is not consulted, and Axis subtracts the previous position
 * directly. In a tick that commits, Axis must be read before the commit, since afterwards no ticks
 * separate the entry from the present.
 */
#include "port/world/reference_motion.h"

#include <cstring>

#include "port/world/flight_timing.h"

static KsReferenceMotionEntry s_history[KS_FLIGHT_WORLD_OBJECTS];

// Does not check the index; callers keep it below KS_FLIGHT_WORLD_OBJECTS.
static void Record(uint32_t object) {
  KsReferenceMotionEntry& entry = s_history[object];
  std::memset(&entry, 0, sizeof entry);
  const KsFlightObject* item = KsFlightWorld_Object(object);
  for (uint32_t axis = 0; axis < 3; ++axis) entry.position[axis] = KsFlightWorld_Position(item, axis);
  entry.movement_ticks = KsFlightTiming_CompletedMovementTicks();
  entry.valid = 1;
}

static void RecordWorld(void) {
  for (uint32_t object = 0; object < KS_FLIGHT_WORLD_OBJECTS; ++object) {
    if (KsFlightWorld_InUse(object))
      Record(object);
    else
      KsReferenceMotion_Reset(object);
  }
}

void KsReferenceMotion_Clear(void) { std::memset(s_history, 0, sizeof s_history); }

void KsReferenceMotion_Reset(uint32_t object) {
  if (object < KS_FLIGHT_WORLD_OBJECTS) std::memset(&s_history[object], 0, sizeof s_history[object]);
}

void KsReferenceMotion_SeedWorld(void) {
  KsReferenceMotion_Clear();
  if (KsFlightTiming_IsUnlocked()) RecordWorld();
}

void KsReferenceMotion_CommitBoundary(void) {
  if (KsFlightTiming_IsUnlocked() && KsFlightTiming_ReferenceDue()) RecordWorld();
}

void KsReferenceMotion_Reposition(uint32_t object) {
  if (object >= KS_FLIGHT_WORLD_OBJECTS) return;
  // Starting the history at the new place keeps the jump from being counted as motion.
  if (KsFlightTiming_IsUnlocked() && KsFlightWorld_InUse(object))
    Record(object);
  else
    KsReferenceMotion_Reset(object);
}

int32_t KsReferenceMotion_Axis(uint32_t object, uint32_t axis) {
  if (object >= KS_FLIGHT_WORLD_OBJECTS || axis > 2) return 0;
  const KsFlightObject* item = KsFlightWorld_Object(object);
  if (!KsFlightTiming_IsUnlocked())
    return (int32_t)((int64_t)KsFlightWorld_Position(item, axis) - KsFlightWorld_Previous(item, axis));
  if (!KsFlightWorld_InUse(object)) {
    KsReferenceMotion_Reset(object);
    return 0;
  }
  const KsReferenceMotionEntry& entry = s_history[object];
  uint64_t now = KsFlightTiming_CompletedMovementTicks();
  // An entry taken at this very tick has no time span, so the motion is 0 and the division below
  // never divides by 0.
  if (!entry.valid || entry.movement_ticks >= now) return 0;
  int64_t moved = (int64_t)KsFlightWorld_Position(item, axis) - entry.position[axis];
  // Scales the measured span to one interval: 50 units in 5 ticks with an interval of 8 gives 80.
  int64_t scaled = moved * KsFlightTiming_ReferenceTicks() / (int64_t)(now - entry.movement_ticks);
  return scaled > INT32_MAX ? INT32_MAX : scaled < INT32_MIN ? INT32_MIN : (int32_t)scaled;
}

void KsReferenceMotion_Save(KsReferenceMotionEntry out[KS_FLIGHT_WORLD_OBJECTS]) {
  if (out) std::memcpy(out, s_history, sizeof s_history);
}

void KsReferenceMotion_Restore(const KsReferenceMotionEntry entries[KS_FLIGHT_WORLD_OBJECTS]) {
  if (entries) std::memcpy(s_history, entries, sizeof s_history);
}
