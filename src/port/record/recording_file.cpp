#include "port/record/recording_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/config/profile.h"
#include "port/flight/flight_mode.h"
#include "port/input/flight_controls.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

uint32_t g_ReplayRandomSeed = 0;
char g_ReplayClipName[9] = "test";  // the film rooms' "last film" before any was played
const char* const g_ReplayStartFilename = "+start.rpy";
const char* const g_ReplaySaveGameFilename = "+savegame.rpy";

namespace {

KsReplayFormatServices s_services = {};
char s_lastError[256] = "";
// The last error's file and what is wrong with it, apart.
char s_lastFile[128] = "";
char s_lastReason[160] = "";
// The last checkpoint save failed in its write (a full disk, a refused
// folder), not in capturing the flight.
int s_checkpointWriteFailed = 0;

const char kSpoolName[] = "input.spl";
const char kBufferImageName[] = "+rpybuff.tmp";
const char kRecordingName[] = "Flight recording";
// 0x3FFFC00 / 13 without remainder: the most records a film may hold.
const uint32_t kFilmRecordLimit = KS_REPLAY_RECORD_LIMIT_BYTES / KS_REPLAY_RECORD_BYTES;

int SetError(const char* name, const char* text) {
  std::snprintf(s_lastError, sizeof s_lastError, "%.100s: %s", name ? name : "", text);
  std::snprintf(s_lastFile, sizeof s_lastFile, "%s", name ? name : "");
  std::snprintf(s_lastReason, sizeof s_lastReason, "%s", text);
  return 0;
}

KsReplayStateRules Rules() {
  KsReplayStateRules rules = {s_services.state_size, s_services.check_state, KsProfile_MissionClassic()};
  return rules;
}

uint64_t StateSize(KsEditionId edition, int32_t layout) { return s_services.state_size(edition, layout); }

// Opens a file and reads up to `want` of its bytes into a new block. Returns
// 1 with the block (the caller frees it), or 0: *opened 0 when it did not
// open or its length lay outside 1..limit, else 1 (a read, allocation or
// close failed).
int ReadFilePrefix(const char* path, uint64_t limit, uint64_t want, uint8_t** out, uint64_t* length,
                   uint64_t* got, int* opened) {
  *out = nullptr;
  *opened = 0;
  OstrelVfsFile* file = KsStorage_Open(path, "rb");
  if (!file) return 0;
  long size = KsFile_Length(file);
  if (size < 1 || (uint64_t)size > limit) {
    KsFile_Close(file);
    return 0;
  }
  *opened = 1;
  *length = (uint64_t)size;
  *got = std::min<uint64_t>((uint64_t)size, want);
  uint8_t* data = (uint8_t*)std::malloc((size_t)*got);
  int ok = data && KsFile_Read(data, 1, (size_t)*got, file) == *got;
  if (KsFile_Close(file) != 0) ok = 0;
  if (!ok) {
    std::free(data);
    return 0;
  }
  *out = data;
  return 1;
}

int ReadRecording(const char* path, uint32_t kind, KsEditionId edition, int full, KsReplayFileImage* out) {
  *out = {};
  KsReplayStateRules rules = Rules();
  uint64_t limit = KsReplayImage_FileLimit(&rules, kind);
  uint64_t want = full ? limit : KsReplayImage_CheckLimit(&rules);
  uint8_t* data;
  uint64_t length = 0, got = 0;
  int opened;
  if (!ReadFilePrefix(path, limit, want, &data, &length, &got, &opened))
    return SetError(path, opened ? "cannot read complete recording" : "missing, empty or oversized recording");
  char reason[128];
  if (!KsReplayImage_Parse(data, length, got, kind, edition, &rules, full, out, reason, sizeof reason))
    return SetError(path, reason);
  return 1;
}

}  // namespace

void KsReplayFormat_SetServices(const KsReplayFormatServices* services) {
  s_services = services ? *services : KsReplayFormatServices{};
}

const KsReplayFormatServices* KsReplayFormat_Services(void) { return &s_services; }

KsEditionId KsReplayFormat_Edition(void) {
  const KsFlightProfile* profile = KsProfile_HasActiveFlight() ? KsProfile_ActiveFlight() : KsProfile_MissionFlight();
  return (KsEditionId)profile->edition;
}

const char* KsReplayFormat_Error(void) { return s_lastError; }

const char* KsReplayFormat_ErrorInUserFolder(char* out, size_t capacity) {
  if (!out || capacity == 0) return out;
  char shown[1024];
  std::snprintf(out, capacity, "%s: %s", KsStorage_UserFilePath(s_lastFile, shown, sizeof shown), s_lastReason);
  return out;
}

int KsReplayFormat_ReadFile(const char* path, uint32_t kind, KsEditionId edition, int full, KsReplayFileImage* out) {
  return ReadRecording(path, kind, edition, full, out);
}

int KsReplayFormat_CheckFile(const char* path, uint32_t kind, KsEditionId edition, KsReplayFileInfo* info) {
  KsReplayFileImage image;
  if (!ReadRecording(path, kind, edition, 0, &image)) return 0;
  if (info) {
    info->classic = (image.flags & KS_REPLAY_FLAG_CLASSIC) ? 1 : 0;
    info->convergence = (image.flags & KS_REPLAY_FLAG_CONVERGENCE) ? 1 : 0;
    info->update_rate = (image.flags & KS_REPLAY_FLAG_UNLOCKED) ? 1 : 0;
  }
  KsReplayImage_Free(&image);
  return 1;
}

int KsReplayFormat_SaveCheckpoint(const char* path) {
  int classic = KsProfile_MissionClassic() != 0;
  int unlocked = KsProfile_ActiveFlightRate() == 1;
  int convergence = KsProfile_MissionLaserConvergence() != 0;
  KsEditionId edition = KsReplayFormat_Edition();
  uint64_t length = StateSize(edition, KS_REPLAY_LAYOUT_NATIVE);
  if (length == 0)
    return SetError(path, "checkpoint support is unavailable for the selected flight version");
  uint8_t* bytes = (uint8_t*)std::calloc(1, (size_t)(KS_REPLAY_HEADER_BYTES + length));
  if (!bytes) return SetError(path, "cannot allocate checkpoint");
  uint16_t flags = (uint16_t)(classic | unlocked * KS_REPLAY_FLAG_UNLOCKED | convergence * KS_REPLAY_FLAG_CONVERGENCE);
  KsReplayImage_WriteHeader(bytes, KS_REPLAY_KIND_CHECKPOINT, edition, (uint32_t)length, 0, 0, flags);
  s_checkpointWriteFailed = 0;
  int ok = s_services.capture_state(bytes + KS_REPLAY_HEADER_BYTES, length, edition);
  if (ok && !KsStorage_WriteAtomic(path, bytes, (size_t)(KS_REPLAY_HEADER_BYTES + length))) {
    ok = 0;
    s_checkpointWriteFailed = 1;
  }
  std::free(bytes);
  if (!ok) return SetError(path, "cannot save checkpoint");
  s_services.clear_messages();
  return 1;
}

void KsReplayFormat_CheckpointSaveFailureBox(const char* kept) {
  if (!s_checkpointWriteFailed) return;
  s_checkpointWriteFailed = 0;
  KsStorage_SaveFailureBox(s_lastFile, kept, "the flight");
}

int KsReplayFormat_LoadCheckpoint(const char* path) {
  KsEditionId edition = KsReplayFormat_Edition();
  KsReplayFileImage image;
  if (!ReadRecording(path, KS_REPLAY_KIND_CHECKPOINT, edition, 1, &image)) return 0;
  int classic = (image.flags & KS_REPLAY_FLAG_CLASSIC) ? 1 : 0;
  if (classic != (KsProfile_MissionClassic() != 0)) {
    KsReplayImage_Free(&image);
    return SetError(path, "checkpoint uses a different mission content selection");
  }
  // Applying stores the state's blocks into the live flight; a failure after
  // it would leave a half-restored flight. Restoring the convergence flag
  // can only fail without a pinned mission, so that is checked before the
  // state is touched.
  int ok = KsProfile_HasMission() &&
           s_services.apply_state(image.state, image.state_length, edition, image.layout, image.unlocked) &&
           KsProfile_RestoreMissionLaserConvergence((image.flags & KS_REPLAY_FLAG_CONVERGENCE) ? 1 : 0);
  KsReplayImage_Free(&image);
  if (!ok) return SetError(path, "cannot restore checkpoint");
  KsFlightControls_ResetThrottle();
  s_services.flush_textures();
  if (edition == KS_EDITION_94 || edition == KS_EDITION_93) {
    // A checkpoint is a state of the mission in hand: the models the flight
    // loaded, and the mission's marks of the models it needs, stay; only the
    // DOS renderer's cached state goes. Resetting the model slots here let
    // every model go and cleared those marks, so the models loaded again
    // after it were the resident ones alone: after the replay view, the
    // in-flight map or a film's start the mission's craft were drawn no more
    // (the classic picture left them out, the modern one ended the flight).
    KsFlightMode_DosCheckpointApplied();
  }
  s_services.clear_messages();
  return 1;
}

int32_t KsReplayFormat_SaveFilm(const char* path, const char* clip_name) {
  KsReplayFileImage start;
  if (!ReadRecording(g_ReplayStartFilename, KS_REPLAY_KIND_CHECKPOINT, KsReplayFormat_Edition(), 1, &start))
    return KS_REPLAY_FILM_FAILED;
  uint32_t count = *s_services.frame_count;
  int spool = *s_services.spool_enabled;
  uint8_t* bytes = nullptr;
  uint64_t record_bytes = (uint64_t)count * KS_REPLAY_RECORD_BYTES;
  uint64_t total = KS_REPLAY_HEADER_BYTES + start.state_length + record_bytes;
  int ok = count >= 1 && count <= kFilmRecordLimit && (spool || count <= KS_REPLAY_BLOCK_RECORDS);
  if (ok) ok = (bytes = (uint8_t*)std::malloc((size_t)total)) != nullptr;
  if (ok) {
    KsReplayImage_WriteHeader(bytes, KS_REPLAY_KIND_FILM, start.edition, (uint32_t)start.state_length, count,
                              (uint16_t)g_ReplayRandomSeed, start.flags);
    std::memcpy(bytes + KS_REPLAY_HEADER_BYTES, start.state, (size_t)start.state_length);
    uint8_t* records = bytes + KS_REPLAY_HEADER_BYTES + start.state_length;
    if (spool) {
      uint8_t* spooled;
      uint64_t length = 0, got = 0;
      int opened;
      ok = ReadFilePrefix(kSpoolName, UINT64_MAX, record_bytes, &spooled, &length, &got, &opened) && got == record_bytes;
      if (ok) std::memcpy(records, spooled, (size_t)record_bytes);
      if (opened) std::free(spooled);
    } else {
      ok = *s_services.buffer_start != nullptr;
      if (ok) std::memcpy(records, *s_services.buffer_start, (size_t)record_bytes);
    }
  }
  const int written = ok && KsStorage_WriteAtomic(path, bytes, (size_t)total);
  std::free(bytes);
  KsReplayImage_Free(&start);
  if (ok && !written) {
    // The disk full or the folder read-only: the player is told what failed
    // and why; the old film of that name stays whole and the recording
    // stays in the recorder, where a later save can still write it.
    KsStorage_SaveFailureBox(path, "The recording is kept in the flight recorder.", "the flight recorder");
    ok = 0;
  }
  if (!ok) {
    SetError(path, "cannot save complete film");
    return KS_REPLAY_FILM_FAILED;
  }
  std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "%s", clip_name ? clip_name : "");
  return KS_REPLAY_FILM_SAVED;
}

int KsReplayFormat_LoadFilm(void) {
  char name[16];
  std::snprintf(name, sizeof name, "%s.clp", g_ReplayClipName);
  KsReplayFileImage film;
  if (!ReadRecording(name, KS_REPLAY_KIND_FILM, KsReplayFormat_Edition(), 1, &film)) return 0;
  if (((film.flags & KS_REPLAY_FLAG_CLASSIC) != 0) != (KsProfile_MissionClassic() != 0)) {
    KsReplayImage_Free(&film);
    return SetError(name, "film uses a different mission content selection");
  }
  uint64_t checkpoint_length = KS_REPLAY_HEADER_BYTES + film.state_length;
  uint8_t* checkpoint = (uint8_t*)std::malloc((size_t)checkpoint_length);
  int ok = checkpoint != nullptr;
  if (ok) {
    KsReplayImage_WriteHeader(checkpoint, KS_REPLAY_KIND_CHECKPOINT, film.edition, (uint32_t)film.state_length, 0, 0,
                              film.flags);
    std::memcpy(checkpoint + KS_REPLAY_HEADER_BYTES, film.state, (size_t)film.state_length);
    ok = KsStorage_WriteAtomic(g_ReplayStartFilename, checkpoint, (size_t)checkpoint_length);
  }
  std::free(checkpoint);
  int spool = *s_services.spool_enabled;
  if (ok && spool) {
    ok = KsStorage_WriteAtomic(kSpoolName, film.records, (size_t)film.record_count * KS_REPLAY_RECORD_BYTES);
    if (ok) *s_services.frame_count = film.record_count;
  } else if (ok) {
    // Without the spool a film plays its first block only.
    uint32_t count = std::min<uint32_t>(film.record_count, KS_REPLAY_BLOCK_RECORDS);
    ok = *s_services.buffer_start != nullptr;
    if (ok) {
      std::memcpy(*s_services.buffer_start, film.records, (size_t)count * KS_REPLAY_RECORD_BYTES);
      *s_services.frame_count = count;
    }
  }
  if (ok) g_ReplayRandomSeed = film.random_seed;
  KsReplayImage_Free(&film);
  if (!ok) return SetError(name, "cannot prepare film playback");
  return 1;
}

int KsReplayFormat_RefillInput(void) {
  if (!*s_services.buffer_start)
    return SetError(kSpoolName, "cannot read complete input records");
  uint32_t count = *s_services.frame_count, position = *s_services.playback_index;
  if (position > count) return SetError(kSpoolName, "invalid playback position");
  // The byte offset must fit the file layer's signed 32-bit seek.
  if ((uint64_t)position * KS_REPLAY_RECORD_BYTES > (uint64_t)INT32_MAX)
    return SetError(kSpoolName, "cannot read complete input records");
  uint32_t records = std::min<uint32_t>(count - position, KS_REPLAY_BLOCK_RECORDS);
  uint8_t area[KS_REPLAY_BUFFER_BYTES] = {};
  OstrelVfsFile* file = KsStorage_Open(kSpoolName, "rb");
  int ok = file && KsFile_Seek(file, (int32_t)(position * KS_REPLAY_RECORD_BYTES), 0) == 0 &&
           KsFile_Read(area, KS_REPLAY_RECORD_BYTES, records, file) == records;
  if (file && KsFile_Close(file) != 0) ok = 0;
  if (!ok) return SetError(kSpoolName, "cannot read complete input records");
  std::memcpy(*s_services.buffer_start, area, sizeof area);
  return 1;
}

int KsReplayFormat_SaveInputBuffer(void) {
  if (!*s_services.buffer_start) return 0;
  return KsStorage_WriteAtomic(kBufferImageName, *s_services.buffer_start, KS_REPLAY_BUFFER_BYTES);
}

int KsReplayFormat_LoadInputBuffer(void) {
  if (!*s_services.buffer_start) return 0;
  uint8_t* data;
  uint64_t length = 0, got = 0;
  int opened;
  if (!ReadFilePrefix(kBufferImageName, KS_REPLAY_BUFFER_BYTES, KS_REPLAY_BUFFER_BYTES, &data, &length, &got, &opened))
    return 0;
  int ok = length == KS_REPLAY_BUFFER_BYTES;
  if (ok) std::memcpy(*s_services.buffer_start, data, KS_REPLAY_BUFFER_BYTES);
  std::free(data);
  return ok;
}

int KsReplayFormat_RequireInputRecords(uint32_t count) {
  uint32_t frames = *s_services.frame_count;
  uint32_t index = *s_services.playback_index;
  if (frames >= index && frames - index >= count) return 1;
  return SetError(kRecordingName, "truncated input or options records");
}

void KsReplayFormat_RemoveWorkFiles(void) {
  for (const char* name : {g_ReplayStartFilename, g_ReplaySaveGameFilename, kBufferImageName, kSpoolName})
    KsStorage_Remove(name);
}
