// Recording images: the bytes of a checkpoint (one whole flight state) and of
// a film (the state when recording began and one 13-byte input record per
// simulated frame), checked and taken apart in memory. Nothing here touches
// files; the recording files module reads and writes them through storage.
//
// A recording written here starts with a 24-byte header. The 1998 edition's
// own recordings have none: a checkpoint is the bare state in its legacy
// layout, a film a 6-byte count and seed, the state and 8-byte records that
// a full read widens to 13 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/storage/game_version.h"

enum : uint32_t {
  KS_REPLAY_HEADER_BYTES = 24,
  KS_REPLAY_RECORD_BYTES = 13,
  KS_REPLAY_LEGACY_RECORD_BYTES = 8,
  KS_REPLAY_LEGACY_FILM_PREFIX = 6,
  KS_REPLAY_VERSION = 2,
  KS_REPLAY_KIND_CHECKPOINT = 1,
  KS_REPLAY_KIND_FILM = 2,
  KS_REPLAY_RECORD_LIMIT_BYTES = 0x3FFFC00,  // the most record bytes a film may hold
  KS_REPLAY_BUFFER_RECORDS = 1024,
  KS_REPLAY_BUFFER_BYTES = KS_REPLAY_BUFFER_RECORDS * KS_REPLAY_RECORD_BYTES,
  KS_REPLAY_BLOCK_RECORDS = 1023,  // records held in the buffer at a time
};

enum : uint16_t {
  KS_REPLAY_FLAG_CLASSIC = 1,
  KS_REPLAY_FLAG_LEGACY_LAYOUT = 2,
  KS_REPLAY_FLAG_UNLOCKED = 4,
  KS_REPLAY_FLAG_CONVERGENCE = 8,
  KS_REPLAY_FLAGS_KNOWN = 15,
};

enum : int32_t { KS_REPLAY_LAYOUT_LEGACY = 0, KS_REPLAY_LAYOUT_NATIVE = 1 };

// The header as it lies in the file (little-endian on disk; read and written
// field by field, never through this record's host order).
struct KsReplayHeader {
  char magic[4];  // "VKSR"
  uint16_t version;
  uint8_t kind;
  uint8_t edition;  // the edition's year minus 1900
  uint32_t state_length;
  uint32_t record_count;
  uint16_t random_seed;
  uint16_t record_size;
  uint16_t flags;
  uint16_t header_size;
};
static_assert(sizeof(KsReplayHeader) == 24, "the recording header is 24 bytes");
static_assert(offsetof(KsReplayHeader, version) == 4 && offsetof(KsReplayHeader, kind) == 6 &&
                  offsetof(KsReplayHeader, edition) == 7 && offsetof(KsReplayHeader, state_length) == 8 &&
                  offsetof(KsReplayHeader, record_count) == 12 && offsetof(KsReplayHeader, random_seed) == 16 &&
                  offsetof(KsReplayHeader, record_size) == 18 && offsetof(KsReplayHeader, flags) == 20 &&
                  offsetof(KsReplayHeader, header_size) == 22,
              "recording header layout");

// A recording in memory. The image owns data (malloc'd); state and records
// point inside it. records is null after a check-only read, which holds only
// the header and the state.
struct KsReplayFileImage {
  uint8_t* data;
  size_t data_length;
  uint8_t* state;
  uint8_t* records;
  uint64_t state_length;
  uint32_t record_count;
  uint16_t random_seed;
  uint16_t flags;
  uint16_t record_size;  // 13, or 8 for a headerless film (widened to 13 by a full read)
  int32_t layout;        // KS_REPLAY_LAYOUT_*
  int32_t unlocked;
  KsEditionId edition;
};
void KsReplayImage_Free(KsReplayFileImage* image);

// What the flight state's snapshot says about the state block: its length
// for an edition and layout (0: that edition has no snapshot) and whether a
// block is a state it can apply. classic is the current mission's classic
// flag, which a headerless recording takes.
struct KsReplayStateRules {
  uint64_t (*state_size)(KsEditionId edition, int32_t layout);
  int (*check_state)(const uint8_t* state, uint64_t length, KsEditionId edition, int32_t layout, int32_t unlocked);
  int classic;
};

// The most bytes a recording of this kind may have, and how many of them a
// check-only read needs.
uint64_t KsReplayImage_FileLimit(const KsReplayStateRules* rules, uint32_t kind);
uint64_t KsReplayImage_CheckLimit(const KsReplayStateRules* rules);

// Checks a recording of file_length bytes whose first `present` bytes are in
// data (all of them when full is 1; at least min(file_length, check limit)
// otherwise) as the expected kind for the expected edition. Takes data (a
// malloc'd block): on success the image owns it (a full read of a headerless
// film enlarges it and widens the records), on failure it is freed and the
// reason is written into message. 1 or 0.
int KsReplayImage_Parse(uint8_t* data, uint64_t file_length, uint64_t present, uint32_t kind, KsEditionId edition,
                        const KsReplayStateRules* rules, int full, KsReplayFileImage* out, char* message,
                        size_t capacity);

// Writes a header for an edition into 24 bytes.
void KsReplayImage_WriteHeader(uint8_t* out, uint32_t kind, KsEditionId edition, uint32_t state_length,
                               uint32_t record_count, uint16_t random_seed, uint16_t flags);
