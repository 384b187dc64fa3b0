// The pilot file as every screen reads and writes it. Each screen keeps its
// own copy of the current pilot's record and reloads it when it opens; this
// module is the one place that fills such a copy and the one door through
// which a screen's copy goes back to disk.
//
// Three rules hold for every copy:
// - A copy never keeps another pilot's record: whenever the pilot's own file
//   is not read, the copy becomes a new pilot's record.
// - A file that is there but is not a pilot file (wrong size, short read) is
//   kept as it is, said in the log and in the caller's message, and never
//   written over.
// - A copy is saved only under the name it was loaded for, and only when its
//   load allowed it (the file was read, or there was none and the screen's
//   policy makes a new pilot).
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/legacy/pilot_record.h"

// What a screen does when the pilot has no file.
enum PilotFilePolicy : int {
  PILOT_FILE_NEW_PILOT = 0,  // start from a new pilot; saving the copy creates the file
  PILOT_FILE_REFUSE = 1,     // the copy shows a new pilot, and nothing may save it
};

// What the file of a pilot holds.
enum PilotFileStatus : int {
  PILOT_FILE_MISSING = 0,  // there is no file
  PILOT_FILE_READ = 1,     // a pilot file, read
  PILOT_FILE_DAMAGED = 2,  // a file is there, but not a pilot file
  PILOT_FILE_NO_NAME = 3,  // no name that typing can produce: nothing is looked up
};

// Reads the pilot file at `path` (in the user's storage) into `out` when it
// is a pilot file. Nothing is logged and `out` (may be null) is untouched
// unless the result is PILOT_FILE_READ.
int PilotFile_ReadPath(const char* path, KsPilotRecord* out);
// The same for a pilot's name ("NAME.PLT").
int PilotFile_Read(const char* name, KsPilotRecord* out);

// Fills a screen's copy from the file of the pilot `name`. Returns the
// file's status: READ leaves the pilot's record in the copy; any other
// status leaves a new pilot's record there. A missing file under
// PILOT_FILE_NEW_PILOT lets the copy be saved (it becomes the pilot's first
// file); a missing file under PILOT_FILE_REFUSE, a damaged file and a name
// that is no pilot's forbid saving it. Everything but READ is logged, and
// said in `message` (may be null) for the player.
int PilotFile_Load(const char* name, KsPilotRecord* copy, int policy, char* message, size_t capacity);
// Saves a copy as the file of the pilot `name`, in one or two copies (the
// two-copy form of a launch); the file is replaced whole or not at all.
// 1, or 0 with a message (logged) when the copy was not loaded for this
// pilot, its load forbade saving, the file on disk is damaged, or the write
// failed; the file on disk is then as it was.
int PilotFile_Save(const char* name, const KsPilotRecord* copy, int copies, char* message, size_t capacity);
// A pilot file that could not be saved where the player acts: a box that
// names the file by its path in the user folder, says why (`message`, from
// PilotFile_Save or the like) and what follows (`outcome`, one sentence),
// with the player staying in `safe_screen` ("the briefing room").
void PilotFile_ShowSaveRefusal(const char* name, const char* message, const char* outcome, const char* safe_screen);
// Forgets every copy's load: nothing can be saved until it is loaded again.
void PilotFile_Reset(void);
