// The flight-state snapshot: the whole state of a running flight as one flat
// byte image, and such an image put back into the running flight. It is the
// state part of every checkpoint and the start state of every film; the
// recording files write their header around it.
//
// The image: 80 fixed blocks (27,119 bytes: the object, mission-object,
// craft and guidance tables, the mission clocks, header, flight-group states
// and runtime record, the player's state, the camera and the flight's
// scalar variables), the 16 mission flight-group records (2,368 bytes), one
// model-flags byte per object type, and in the native layout the extension
// of snapshot_timing (extras, timing, roll). The legacy layout is the 1998
// edition's own checkpoint form: references are that edition's memory
// addresses and there is no extension.
//
// Applying runs the whole check first and refuses a bad image before any
// live state changes. Main thread only; nothing is kept between calls.
#pragma once
#include <cstdint>

#include "game98/flight/snapshot/snapshot_cursor.h"
#include "port/storage/game_version.h"

enum : uint32_t {
  SNAPSHOT_BLOCKS = 80,
  SNAPSHOT_BLOCK_BYTES = 27119,
  SNAPSHOT_GROUP_RECORD_BYTES = 148,
  SNAPSHOT_GROUPS_BYTES = 16 * SNAPSHOT_GROUP_RECORD_BYTES,
  SNAPSHOT_MODEL_FLAGS_OFFSET = SNAPSHOT_BLOCK_BYTES + SNAPSHOT_GROUPS_BYTES,  // 29,487
  SNAPSHOT_OBJECT_BYTES = 83,
  SNAPSHOT_MISSION_OBJECT_BYTES = 15,
  SNAPSHOT_CRAFT_BYTES = 462,
  SNAPSHOT_GUIDANCE_BYTES = 3,
  SNAPSHOT_PLAYER_BYTES = 180,
  SNAPSHOT_CAMERA_BYTES = 405,
  SNAPSHOT_RUNTIME_BYTES = 306,
};

extern const uint32_t g_ReplaySnapshotBlockSizes[SNAPSHOT_BLOCKS];
extern void* const g_ReplaySnapshotBlockPointers[SNAPSHOT_BLOCKS];
// The image offset of a block (0..80; 80 gives the blocks' total).
uint32_t Snapshot_BlockOffset(uint32_t block);

// Bytes of the image for an edition and layout (0 native... see above);
// 0 for an edition without a flight profile, layout 2 or more, or the
// legacy layout of an edition other than the 1998 one.
uint64_t KsReplaySnapshot_Size(KsEditionId edition, int32_t layout);
// The native image of the active flight, which must be of `edition`, into
// exactly KsReplaySnapshot_Size(edition, 1) bytes. 1 or 0 (the buffer's
// content then undefined).
int KsReplaySnapshot_Capture(uint8_t* buffer, uint64_t length, KsEditionId edition);
// Checks an image without touching live state. 1 or 0.
int KsReplaySnapshot_Check(const uint8_t* buffer, uint64_t length, KsEditionId edition, int32_t layout,
                           int32_t unlocked);
// Puts an image into the active flight of `edition`. A refused image (0)
// leaves the live flight as it was.
int KsReplaySnapshot_Apply(const uint8_t* buffer, uint64_t length, KsEditionId edition, int32_t layout,
                           int32_t unlocked);

// The walker over a whole image, and one block of it.
int Snapshot_Image(const uint8_t* buffer, uint64_t length, KsEditionId edition, int32_t layout, int32_t unlocked,
                   uint32_t direction, uint32_t dry);
int Snapshot_Block(SnapshotCursor* cursor, uint32_t block);
// The checks across records of a walked image (types, genera, the objects'
// craft references, the player's record, the header's counts, the camera,
// detail levels and every index the simulation takes from the image).
int Snapshot_CheckRecords(const uint8_t* image, KsEditionId edition, int legacy);

// The DOS engine's own state that steers a DOS flight's rules and lives
// outside the simulation's records: the cockpit's ion-exhaustion values,
// which ion fire sets when it finds no system left on the player's craft. A
// DOS flight's image carries them in the player record's two words that the
// simulation's record does not keep (image offsets 152 and 154); the 1998
// edition's images keep those words zero. The binder fills the pointers; a
// DOS image is refused (capture, check and apply) while they are missing.
struct KsSnapshotDosState {
  uint16_t* ion_exhausted_health;
  uint16_t* ion_exhausted_repair_timer;
};
void KsReplaySnapshot_BindDosState(const KsSnapshotDosState* state);

// The bytes of blocks 11-13 and the flight music's state of blocks 71-73,
// which no other part of the flight keeps: carried as stored.
extern uint16_t g_snapshotField62D12A, g_snapshotField62D0E2;
extern uint8_t g_snapshotField62D118;
extern uint8_t g_dynamicMusicState, g_dynamicMusicOutcomeLatched;
extern uint32_t g_dynamicMusicTrackRemainingMs;
