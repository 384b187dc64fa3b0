#include "port/record/replay_io.h"

#include "port/record/recording_file.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

namespace {

void Message(int32_t number) {
  const KsReplayFormatServices* flight = KsReplayFormat_Services();
  if (!*flight->messages_suppressed) flight->message(number);
}

// After "being saved to disk" the player is told that the footage was not
// saved: the recorder stops and drops the block, which would otherwise pass
// in silence.
int Failed(void) {
  Message(KS_REPLAY_MESSAGE_FILE_ERROR);
  return 0;
}

}  // namespace

int KsReplayIo_CopyToSave(const char* name) { return KsReplayFormat_SaveCheckpoint(name); }

int KsReplayIo_SaveStartCheckpoint(void) {
  if (KsReplayFormat_SaveCheckpoint(g_ReplayStartFilename)) return 1;
  // The camera starts from this checkpoint: where it cannot be written (a
  // full disk) the player is told so, not only the log.
  KsReplayFormat_CheckpointSaveFailureBox("The camera needs it to record: it does not start, and the flight goes on.");
  return 0;
}

int KsReplayIo_CopyFromSave(const char* name) { return KsReplayFormat_LoadCheckpoint(name); }

int KsReplayIo_OpenInputFile(void) {
  KsStorage_Remove("Kestra Data\\input.spl");
  return 1;
}

int KsReplayIo_SpoolInput(void) {
  const KsReplayFormatServices* format = KsReplayFormat_Services();
  const uint32_t count = *format->buffer_index;
  if (!*format->spool_enabled || count == 0) return 1;
  // The buffer never holds more than a block; a larger index is refused
  // rather than written from past the buffer's end.
  if (count > KS_REPLAY_BLOCK_RECORDS || !*format->buffer_start) return 0;
  Message(KS_REPLAY_MESSAGE_SPOOLING);
  OstrelVfsFile* file = KsStorage_Open("input.spl", "ab");
  if (!file) return Failed();
  // One write of the whole block; a short count is the first failing byte.
  const size_t bytes = (size_t)count * KS_REPLAY_RECORD_BYTES;
  int ok = KsFile_Write(*format->buffer_start, 1, bytes, file) == bytes;
  if (KsFile_Close(file) != 0) ok = 0;
  if (!ok) return Failed();
  Message(KS_REPLAY_MESSAGE_SPOOLED);
  return 1;
}

int KsReplayIo_SaveBuffer(void) { return KsReplayFormat_SaveInputBuffer(); }

int KsReplayIo_RestoreBuffer(void) { return KsReplayFormat_LoadInputBuffer(); }
