// The native snapshot's extension: what a flight needs beyond the 1998
// edition's own checkpoint to go on bit for bit here. Three blocks follow the
// model flags, walked by one cursor:
//  - extras, 1,363 bytes: random state, clocks, hyperspace and course state,
//    the mission file's name, the pilot roster and the recording's counters;
//  - timing, 14,255 bytes: the host's flight timing record, the integration
//    remainders of every object and craft, the reference motion, the player
//    control accumulators, the course recovery and the chase-camera stamps;
//  - roll, 20 bytes: the two roll channels of the player controls.
// Under native timing the timing block holds zeros but for the reference
// interval, and the roll block zeros.
#pragma once
#include <cstdint>

#include "game98/flight/snapshot/snapshot_cursor.h"
#include "port/world/flight_camera.h"
#include "port/world/flight_integration.h"
#include "port/world/flight_timing.h"
#include "port/world/player_timing.h"
#include "port/world/reference_motion.h"

enum : uint32_t {
  SNAPSHOT_EXTRA_BYTES = 1363,
  SNAPSHOT_TIMING_BYTES = 14255,
  SNAPSHOT_ROLL_BYTES = 20,
  SNAPSHOT_EXTENSION_BYTES = SNAPSHOT_EXTRA_BYTES + SNAPSHOT_TIMING_BYTES + SNAPSHOT_ROLL_BYTES,
  SNAPSHOT_INPUT_OFFSET_LIMIT = 13312,  // 1,024 records of 13 bytes
  SNAPSHOT_FRAME_LIMIT = 5162141,       // the largest film: 0x3FFFC00 bytes of records
  SNAPSHOT_MISSION_NAME_BYTES = 256,
};

// The host timing state as the timing block carries it.
struct SnapshotTimingState {
  KsFlightTimingState timing;
  KsFlightIntegrationState integration;
  KsReferenceMotionEntry motion[KS_FLIGHT_WORLD_OBJECTS];
  KsPlayerTimingRecord player;
  KsPlayerRecovery recovery;
  KsFlightCameraChase chase;
};

void Snapshot_Extra(SnapshotCursor* cursor);
// Walks the timing block into `state` (the live state's copy when
// capturing) and checks it; in the applying walk a valid block is restored.
// Nonzero when the block is valid (and restored).
int Snapshot_TimingState(SnapshotCursor* cursor, int32_t edition, uint32_t unlocked, SnapshotTimingState* state);
int Snapshot_Timing(SnapshotCursor* cursor, int32_t edition, uint32_t unlocked);
int Snapshot_Roll(SnapshotCursor* cursor, int32_t edition, uint32_t unlocked);

// A mission file name an image may carry: a bare file name, or one in the
// mission folders the program itself names (";mission\" or ";classic\"),
// NUL-terminated within `size` bytes. No other separator, no "..".
int Snapshot_MissionNameAccepted(const char* name, size_t size);
