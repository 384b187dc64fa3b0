// The recording's file steps as the flight code and the flight tasks call
// them: checkpoint copies ("+start.rpy", "+savegame.rpy"), the input spool
// "input.spl" in the working folder that buffered records are appended to,
// and the image of the input buffer across a trip to the in-flight screens.
// The flight code's side (its messages, its buffer and counters) comes
// through the recording files' services.
#pragma once
#include <cstdint>

enum : int32_t {
  KS_REPLAY_MESSAGE_SPOOLING = 57,  // "Camera footage is being saved to disk"
  KS_REPLAY_MESSAGE_SPOOLED = 58,   // "Camera footage saved"
  KS_REPLAY_MESSAGE_FILE_ERROR = 79,  // "File Error!"
};

int KsReplayIo_CopyToSave(const char* name);    // a checkpoint of the live flight; 1 or 0
// The checkpoint the camera starts from (+start.rpy); 1, or 0 with a box
// where the file could not be written.
int KsReplayIo_SaveStartCheckpoint(void);
int KsReplayIo_CopyFromSave(const char* name);  // the flight put back to a checkpoint; 1 or 0
// Deletes the spool for a new recording (a missing spool is no error); 1.
int KsReplayIo_OpenInputFile(void);
// Appends the buffered records to the spool; 1 also when there is nothing
// to write or the spool is off, 0 (and "File Error!") when the open, a
// write or the close fails.
int KsReplayIo_SpoolInput(void);
int KsReplayIo_SaveBuffer(void);
int KsReplayIo_RestoreBuffer(void);
