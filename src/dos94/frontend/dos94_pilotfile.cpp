/*
 * Puts checks and player messages around the shared pilot record and file routines. The field
 * readers all pass through Checked, so a bad byte becomes -1 and can be handed on to
 * Dos94PilotFile_Text. The changing calls first empty the message, then turn the name into a path,
 * and leave through Fail on an error. Create and Revive build a record locally and finish in
 * Dos94PilotFile_Write, so there is one place that saves.
 */
#include "dos94/frontend/dos94_pilotfile.h"

#include <cstdio>
#include <cstring>

#include "game98/frontend/pilot_file.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shipext.h"
#include "game98/world/pilot.h"
#include "ostrel/platform/log.h"
#include "port/legacy/pilot_record.h"
#include "port/storage/storage.h"

namespace {

// With 6 ranks, 5 stays 5 while 6 becomes -1.
int Checked(int value, int count) { return value >= 0 && value < count ? value : -1; }

// Leaves "<what> NAME: <why>" for the player and logs it.
int Fail(char* message, size_t capacity, const char* what, const char* name, const char* why) {
  // The buffer is optional and a long message is cut to fit it, but the log gets the full text
  // either way. The fixed result 0 lets callers return this call directly.
  if (message && capacity) std::snprintf(message, capacity, "%s %s: %s", what, name && name[0] ? name : "?", why);
  Ostrel_LogError("ks.files", "%s %s: %s", what, name ? name : "", why);
  return 0;
}

// Emptying the message at the start means that text left in it afterwards belongs to this call.
void Clear(char* message, size_t capacity) {
  if (message && capacity) message[0] = '\0';
}

}  // namespace

int Dos94PilotFile_Rank(const KsPilotRecord* record) { return record ? Checked(record->rank, DOS94_PILOT_RANKS) : -1; }
int Dos94PilotFile_Status(const KsPilotRecord* record) {
  return record ? Checked(record->status, DOS94_PILOT_STATUSES) : -1;
}
int Dos94PilotFile_Tour(const KsPilotRecord* record) {
  return record ? Checked(record->current_tour, DOS94_PILOT_TOURS) : -1;
}
int Dos94PilotFile_TourStatus(const KsPilotRecord* record, int tour) {
  // The slot is checked before it indexes tour_status, so a damaged current_tour cannot read past
  // the array.
  if (!record || Checked(tour, DOS94_PILOT_TOURS) < 0) return -1;
  return Checked(record->tour_status[tour], DOS94_PILOT_TOUR_STATUSES);
}
int Dos94PilotFile_TourUnderWay(const KsPilotRecord* record) {
  // An invalid current tour passes through as -1 and a null record does too; neither equals 1, so
  // the answer is 0.
  return Dos94PilotFile_TourStatus(record, Dos94PilotFile_Tour(record)) == 1;
}

const char* Dos94PilotFile_Text(const char* const* table, int count, int index, const char* fallback) {
  return table && index >= 0 && index < count ? table[index] : fallback;
}

int Dos94PilotFile_Path(const char* name, char* out, size_t capacity) {
  return register_Pilot_File_Name(name, out, capacity);
}

// Every outcome other than PILOT_FILE_READ becomes 0, so a caller that must tell a missing file
// from a damaged one has to use PilotFile_ReadPath, as Create does.
int Dos94PilotFile_Read(const char* name, KsPilotRecord* out) { return PilotFile_Read(name, out) == PILOT_FILE_READ; }

int Dos94PilotFile_Write(const char* name, const KsPilotRecord* record, char* message, size_t capacity) {
  Clear(message, capacity);
  char path[32];
  if (!record || !Dos94PilotFile_Path(name, path, sizeof path))
    return Fail(message, capacity, "Pilot", name, "no pilot of that name");
  if (!shipext_Save_Pilot(path, record, 1)) return Fail(message, capacity, "Pilot", name, "the file could not be written");
  return 1;
}

int Dos94PilotFile_Create(const char* name, char* message, size_t capacity) {
  Clear(message, capacity);
  char path[32];
  if (!Dos94PilotFile_Path(name, path, sizeof path))
    return Fail(message, capacity, "Pilot", name, "no pilot of that name");
  // Any file of that name, even one that does not read as a pilot, is
  // someone's pilot: it is kept, never zeroed over.
  if (PilotFile_ReadPath(path, nullptr) != PILOT_FILE_MISSING)
    return Fail(message, capacity, "Pilot", name, "a pilot file of that name is already there");
  KsPilotRecord record;
  KsPilotRecord_New(&record);
  return Dos94PilotFile_Write(name, &record, message, capacity);
}

int Dos94PilotFile_Revive(const char* name, char* message, size_t capacity) {
  Clear(message, capacity);
  KsPilotRecord record;
  if (!Dos94PilotFile_Read(name, &record)) return Fail(message, capacity, "Pilot", name, "the file could not be read");
  // Only the local copy is revived, so a failed write leaves the pilot on disk as before.
  pilot_Revive(&record, 0);
  return Dos94PilotFile_Write(name, &record, message, capacity);
}

// The file is not read first, so a damaged pilot can be removed as well; only the name has to be
// valid.
int Dos94PilotFile_Remove(const char* name, char* message, size_t capacity) {
  Clear(message, capacity);
  char path[32];
  if (!Dos94PilotFile_Path(name, path, sizeof path))
    return Fail(message, capacity, "Pilot", name, "no pilot of that name");
  // Storage answers 0 for a removed file.
  KsPilotRecord_ForgetUnsaved(path);
  if (KsStorage_Remove(path) != 0) return Fail(message, capacity, "Pilot", name, "the file could not be removed");
  return 1;
}
