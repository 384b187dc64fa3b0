// Saving a recording as a named film from the replay screen: a name-entry
// task that edits a name of at most 8 characters in the message line, and a
// film-save task under it that asks before replacing an existing film and
// writes it through the recording files. The replay screen starts a save,
// waits while the two tasks run and shows their result; the port asks
// whether a save is pending. Main thread only.
#pragma once
#include <cstdint>

// The flight's display, text and keys the tasks reach come through the film
// viewer's services (KsReplayViewerServices).

enum : int32_t {
  KS_REPLAY_SAVE_RUNNING = 0,
  KS_REPLAY_MESSAGE_ENTER_NAME = 75,  // "Enter file name:"
  KS_REPLAY_MESSAGE_FILE_EXISTS = 76, // "File Exists! Replace it?"
  KS_REPLAY_MESSAGE_SAVED = 77,       // "Replay clip saved"
  KS_REPLAY_MESSAGE_NOT_SAVED = 78,   // "Replay clip not saved"
  KS_REPLAY_MESSAGE_SAVE_FAILED = 79, // "File Error!"
  KS_REPLAY_NAME_MAX = 8,
};

// 0 while a save is being set up or runs (the tasks are on the stack), else
// the finished result: 77, 78 or 79.
int32_t KsReplaySave_Run(void);
// Pushes the name entry at (x, y) over text (edited in place, at most
// maximum characters; text holds maximum + 1 bytes). 1, or 0 when the task
// stack is full.
int KsReplayEdit_Push(int16_t x, int16_t y, uint8_t maximum, char* text, uint8_t background);

// The replay screen's side of the save.
void KsReplayInput_WaitForSave(void);
int KsReplayInput_IsSavePending(void);
// Drops a pending save and any finished result; the offscreen surface is
// locked again.
void KsReplayInput_CancelSave(void);
// 0 no save is pending; 1 the save still runs; 2 it has finished and its
// message was shown with the clip name.
int KsReplayInput_ResumeSave(void);
