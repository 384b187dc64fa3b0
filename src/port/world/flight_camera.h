// The flight camera of both engines: chase view behind a target with a lag,
// object view from the target itself, or, without a target, a look-at view
// from the eye toward the player's craft. During replay viewing the replay
// computes the view instead.
//
// The chase view lags five reference intervals: natively five history
// entries (one per frame); under unlocked timing the 60-entry history is
// stamped with completed movement ticks and the view takes the newest entry
// at least five intervals old. The stamps go with flight snapshots.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/world/flight_world.h"

struct KsFlightCameraChase {
  uint64_t stamps[KS_CAMERA_HISTORY];  // completed movement ticks of each entry
  uint64_t advance_serial;             // at the last record
  uint64_t ticks;                      // at the last record
  uint16_t tracked;
  uint8_t valid;
};
static_assert(sizeof(KsFlightCameraChase) == 63 * 8, "chase timing is 63 words");
static_assert(offsetof(KsFlightCameraChase, tracked) == 496, "chase timing layout");

// Once per drawn frame, by either engine.
void KsFlightCamera_Update(void);
void KsFlightCamera_ResetChase(void);
void KsFlightCamera_ResetObject(uint16_t object);
void KsFlightCamera_SaveTiming(KsFlightCameraChase* out);
// The stamps come from a snapshot file: a valid flag other than 0 or 1, a
// tracked object beyond the object table, or a stamp later than the last
// record's ticks refuses them (0, the reason in `message`; nothing changes).
int KsFlightCamera_RestoreTiming(const KsFlightCameraChase* chase, char* message, size_t capacity);
// Fills the flight engine's trigonometry results with heading, pitch and
// distance of the vector.
void KsFlightCamera_CartesianToPolar(int32_t x, int32_t y, int32_t z);
