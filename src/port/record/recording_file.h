// Recording files: checkpoints ("+start.rpy", "+savegame.rpy") and films
// ("NAME.clp") in the user folder, the input spool "input.spl" in the
// working folder and the image of the input buffer "+rpybuff.tmp", read,
// checked and written through storage. Every failing operation except the
// two buffer-image ones leaves "NAME: reason" in the last error.
//
// The flight state inside a recording is the flight-state snapshot's: its
// size, capture, check and application come through the services, which
// lie with the flight code above this module. Every entry is filled (the
// program's binder fills them all, checked at start).
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/record/recording_image.h"

struct KsReplayFormatServices {
  uint64_t (*state_size)(KsEditionId edition, int32_t layout);  // 0: no snapshot for this edition
  int (*capture_state)(uint8_t* state, uint64_t length, KsEditionId edition);
  int (*check_state)(const uint8_t* state, uint64_t length, KsEditionId edition, int32_t layout, int32_t unlocked);
  int (*apply_state)(const uint8_t* state, uint64_t length, KsEditionId edition, int32_t layout, int32_t unlocked);
  void (*flush_textures)(void);  // after a checkpoint was applied
  void (*clear_messages)(void);  // the in-flight message queue
  // The recording's counters and buffer, kept with the flight code.
  uint32_t* frame_count;
  uint32_t* playback_index;
  uint8_t** buffer_start;  // KS_REPLAY_BUFFER_BYTES; the buffer is null until a flight allocates it
  uint8_t* spool_enabled;
  // The input spool's messages: an in-flight message, unless spooling shows
  // none; and the records waiting in the input buffer.
  void (*message)(int32_t number);
  uint8_t* messages_suppressed;
  uint32_t* buffer_index;
};
void KsReplayFormat_SetServices(const KsReplayFormatServices* services);  // copied; null: none
const KsReplayFormatServices* KsReplayFormat_Services(void);

// The seed of the recording or film (the low 16 bits are stored) and the
// name of the current film (at most 8 characters).
extern uint32_t g_ReplayRandomSeed;
extern char g_ReplayClipName[9];

extern const char* const g_ReplayStartFilename;     // "+start.rpy"
// The checkpoint of the live flight, kept while the in-flight screens or the
// replay screen run.
extern const char* const g_ReplaySaveGameFilename;  // "+savegame.rpy"

// 1 valid, 0 invalid (error set); info may be null.
struct KsReplayFileInfo {
  uint8_t classic;
  uint8_t convergence;
  uint32_t update_rate;  // 0 native, 1 unlocked
};
int KsReplayFormat_CheckFile(const char* path, uint32_t kind, KsEditionId edition, KsReplayFileInfo* info);
// The common reader: the whole file with full 1 (a headerless film widened),
// else only the header and state. The caller frees the image.
int KsReplayFormat_ReadFile(const char* path, uint32_t kind, KsEditionId edition, int full, KsReplayFileImage* out);

int KsReplayFormat_SaveCheckpoint(const char* path);
int KsReplayFormat_LoadCheckpoint(const char* path);
enum : int32_t { KS_REPLAY_FILM_SAVED = 77, KS_REPLAY_FILM_FAILED = 79 };
int32_t KsReplayFormat_SaveFilm(const char* path, const char* clip_name);
int KsReplayFormat_LoadFilm(void);
int KsReplayFormat_RefillInput(void);
int KsReplayFormat_SaveInputBuffer(void);
int KsReplayFormat_LoadInputBuffer(void);
// Removes the recording's work files (the start and resume checkpoints, the
// input buffer's image and the input spool): they serve the flight that
// runs and the in-flight screens around it, and nothing after the game ends.
void KsReplayFormat_RemoveWorkFiles(void);
int KsReplayFormat_RequireInputRecords(uint32_t count);
const char* KsReplayFormat_Error(void);
// The last error as the player is shown it: the file by its path in the
// user folder, then what is wrong ("<folder>/FLIGHT1.clp: <reason>").
// Written into `out`, which is returned.
const char* KsReplayFormat_ErrorInUserFolder(char* out, size_t capacity);
// After a KsReplayFormat_SaveCheckpoint that failed because its file could
// not be written (a full disk, a refused folder): the box that names the
// file, says why and then `kept` (what the player keeps); the player stays
// in the flight. Nothing when the last save did not fail that way.
void KsReplayFormat_CheckpointSaveFailureBox(const char* kept);

// The edition recordings are read and written for: the active flight's, or
// the pinned (or requested) mission's.
KsEditionId KsReplayFormat_Edition(void);
