// The pilot files as the DOS front end's screens read and change them. The
// record and its file are the 1998 front end's (one layout, one reader,
// one atomic writer); what this module adds is the screens' side:
// - the record bytes the screens use to pick a text from a table (rank,
//   status, current tour, tour status) are checked before use: a value
//   outside its table reads as -1, and the screen shows a blank or "?";
// - every write replaces the file whole through the storage layer or
//   leaves it as it was;
// - a new pilot never replaces a file that is already there, whatever it
//   holds;
// - a removal that fails says so, and the caller keeps the pilot.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/legacy/pilot_record.h"

enum : int {
  DOS94_PILOT_RANKS = 6,        // 0 cadet .. 5 general
  DOS94_PILOT_STATUSES = 3,     // 0 active, 1 captured, 2 killed
  DOS94_PILOT_TOURS = 8,        // tour slots 0..7
  DOS94_PILOT_TOUR_STATUSES = 4 // 0 inactive, 1 active, 2 incomplete, 3 complete
};

// The checked fields of a record: the value, or -1 when it lies outside its
// table (and for a null record).
int Dos94PilotFile_Rank(const KsPilotRecord* record);
int Dos94PilotFile_Status(const KsPilotRecord* record);
int Dos94PilotFile_Tour(const KsPilotRecord* record);
int Dos94PilotFile_TourStatus(const KsPilotRecord* record, int tour);
// 1 when the record's current tour is a valid slot whose status is 1.
int Dos94PilotFile_TourUnderWay(const KsPilotRecord* record);
// A table text by a checked index: the entry, or `fallback` for -1 or an
// index past `count`.
const char* Dos94PilotFile_Text(const char* const* table, int count, int index, const char* fallback);

// "NAME.PLT" for a name typing can produce: 1, or 0 with an empty `out`.
int Dos94PilotFile_Path(const char* name, char* out, size_t capacity);
// Reads the pilot `name` into `out` (untouched unless read): 1, or 0 when
// the file is missing, damaged or the name is no pilot's.
int Dos94PilotFile_Read(const char* name, KsPilotRecord* out);
// Writes `record` as the whole file of the pilot `name`, atomically: 1, or
// 0 with a message and the old file as it was.
int Dos94PilotFile_Write(const char* name, const KsPilotRecord* record, char* message, size_t capacity);
// Makes the file of a new pilot `name` (a new pilot's record): 1; 0 with a
// message when the name is no pilot's, when a file of that name is there
// already (it is kept as it is), or when the write failed.
int Dos94PilotFile_Create(const char* name, char* message, size_t capacity);
// Brings a captured or killed pilot back (the 1998 rule of reviving) and
// rewrites the file: 1; 0 with a message when it cannot be read or written.
int Dos94PilotFile_Revive(const char* name, char* message, size_t capacity);
// Removes the pilot's file: 1; 0 with a message when it is still there.
int Dos94PilotFile_Remove(const char* name, char* message, size_t capacity);
