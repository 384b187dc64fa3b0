#include "game98/frontend/highscore.h"

#include <cstdio>
#include <cstring>

#include "ostrel/platform/log.h"
#include "port/storage/storage.h"
#include "varnel/host.h"
#include "varnel/xfile.h"

namespace {

const char kTrainPath[] = "Kestra Data\\train.hgh";
const char* const kDefaultNames[HIGH_SCORE_ENTRIES] = {"Ada", "Bram", "Cora", "Dane", "Eli", "Fenn", "Gale", "Hal"};

void Say(char* message, size_t capacity, const char* text, const char* path) {
  if (message && capacity) std::snprintf(message, capacity, "%s %s", text, path);
}

// A table that could not be written (a user folder that cannot be written,
// a full disk): the player is told where it happens, in the debriefing that
// records the score, with the system's reason; the file stays as it was.
int SaveFailed(const char* path, char* message, size_t capacity) {
  Say(message, capacity, "Cannot save the high scores", path);
  KsStorage_SaveFailureBox(path, "The high scores keep their earlier entries.", "the debriefing");
  return HIGH_SCORE_FAILED;
}

// A name field: at most 23 bytes kept, always terminated. A 24-byte field
// with no NUL in it would otherwise run into the next field.
void ReadName(const uint8_t* bytes, char out[HIGH_SCORE_NAME_SIZE]) {
  std::memcpy(out, bytes, HIGH_SCORE_NAME_SIZE);
  out[HIGH_SCORE_NAME_SIZE - 1] = '\0';
}
void CopyName(char out[HIGH_SCORE_NAME_SIZE], const char* name) {
  std::memset(out, 0, HIGH_SCORE_NAME_SIZE);
  if (name) std::strncpy(out, name, HIGH_SCORE_NAME_SIZE - 1);
}
bool SameName(const char a[HIGH_SCORE_NAME_SIZE], const char* b) {
  char key[HIGH_SCORE_NAME_SIZE];
  CopyName(key, b);
  return std::strncmp(a, key, HIGH_SCORE_NAME_SIZE) == 0;
}

uint32_t Long(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t Word(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
void PutLong(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> 8 * i);
}
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

void DecodeRecord(const uint8_t* b, KsHighScoreRecord* r) {
  ReadName(b, r->mission);
  for (int k = 0; k < HIGH_SCORE_ENTRIES; ++k) {
    const uint8_t* e = b + 24 + 30 * k;
    ReadName(e, r->entries[k].name);
    r->entries[k].score = Long(e + 24);
    r->entries[k].kills = Word(e + 28);
  }
}
void EncodeRecord(const KsHighScoreRecord& r, uint8_t* b) {
  std::memcpy(b, r.mission, HIGH_SCORE_NAME_SIZE);
  for (int k = 0; k < HIGH_SCORE_ENTRIES; ++k) {
    uint8_t* e = b + 24 + 30 * k;
    std::memcpy(e, r.entries[k].name, HIGH_SCORE_NAME_SIZE);
    PutLong(e + 24, r.entries[k].score);
    PutWord(e + 28, r.entries[k].kills);
  }
}

// Reads up to n bytes; a short file leaves the rest of the buffer as it was.
void ReadUpTo(void* file, uint8_t* buffer, size_t n) {
  if (n) varnel_host_file_read(buffer, 1, n, file);
}

// The length of an open file, or -1.
int32_t Length(void* file) {
  int32_t length = -1;
  if (xfile_Seek_File(file, 0, SEEK_END) == 0) length = xfile_Tell_File(file);
  return xfile_Seek_File(file, 0, SEEK_SET) == 0 ? length : -1;
}

// What a combat file held.
struct CombatFile {
  int count;  // records read
  int lost;   // whole records in the file past the limit, not read
};

// Reads the whole records a combat file holds, up to `limit`. The stored
// count is checked against the records really there: a count that does not
// match them (out of range, short, a record cut off) is damage, logged, and
// the records present are read all the same, so that the next write puts
// them back rather than dropping them.
CombatFile ReadCombatFile(const char* path, int limit, KsHighScoreRecord* records) {
  CombatFile result = {0, 0};
  void* file = xfile_Open_File(2, path, "rb");
  if (!file) return result;
  const int32_t length = Length(file);
  uint8_t count_bytes[2] = {0, 0};
  ReadUpTo(file, count_bytes, 2);
  // The count is unsigned: 65535 is 65535 records, not -1.
  const int stored = Word(count_bytes);
  const int32_t body = length >= 2 ? length - 2 : 0;
  const int present = (int)(body / HIGH_SCORE_RECORD_BYTES);
  const int cut = (int)(body % HIGH_SCORE_RECORD_BYTES);
  result.count = present < limit ? present : limit;
  result.lost = present - result.count;
  static uint8_t bytes[HIGH_SCORE_TOUR_LIMIT * HIGH_SCORE_RECORD_BYTES];
  std::memset(bytes, 0, sizeof bytes);
  ReadUpTo(file, bytes, (size_t)result.count * HIGH_SCORE_RECORD_BYTES);
  xfile_Close_File(file);
  for (int i = 0; i < result.count; ++i) DecodeRecord(bytes + i * HIGH_SCORE_RECORD_BYTES, &records[i]);
  if (length < 2 || stored != present || cut) {
    char shown[1024];
    Ostrel_LogWarn("ks.files",
                   "High scores %s are damaged: %d bytes, a count of %d for %d whole records%s; %d records kept",
                   KsStorage_UserFilePath(path, shown, sizeof shown), (int)length, stored, present,
                   cut ? " and a cut-off one" : "", result.count);
  }
  return result;
}

}  // namespace

int HighScore_CombatPath(int source, char* out, size_t capacity, int* limit) {
  if (source < 0 || !out || !capacity) return 0;
  if (source <= 5) {
    std::snprintf(out, capacity, "Kestra Data\\combat%d.hgh", source + 1);
    if (limit) *limit = HIGH_SCORE_COMBAT_LIMIT;
  } else {
    std::snprintf(out, capacity, "Kestra Data\\tour%d.hgh", source - 5);
    if (limit) *limit = HIGH_SCORE_TOUR_LIMIT;
  }
  return 1;
}

int HighScore_ReadCombat(int source, KsHighScoreRecord* records, int capacity) {
  char path[64];
  int limit = 0;
  if (!records || !HighScore_CombatPath(source, path, sizeof path, &limit)) return 0;
  if (limit > capacity) limit = capacity;
  std::memset(records, 0, sizeof *records * (size_t)(capacity > 0 ? capacity : 0));
  if (limit <= 0) return 0;
  return ReadCombatFile(path, limit, records).count;
}

const KsHighScoreRecord* HighScore_FindRecord(const KsHighScoreRecord* records, int count, const char* mission) {
  if (!records || !mission) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (!records[i].mission[0]) return nullptr;
    if (SameName(records[i].mission, mission)) return &records[i];
  }
  return nullptr;
}

int HighScore_RecordCombat(int source, const char* mission, const char* pilot, uint32_t score, uint16_t kills,
                           char* message, size_t capacity) {
  char path[64];
  int limit = 0;
  if (!HighScore_CombatPath(source, path, sizeof path, &limit) || !mission) {
    Say(message, capacity, "No high-score file for", mission ? mission : "(no mission)");
    return HIGH_SCORE_FAILED;
  }
  static KsHighScoreRecord records[HIGH_SCORE_TOUR_LIMIT];
  std::memset(records, 0, sizeof records);
  const CombatFile file = ReadCombatFile(path, limit, records);
  if (file.lost) {
    // Rewriting would drop the records past the limit: the file is kept.
    Say(message, capacity, "The high scores hold more records than they can take; kept as they are:", path);
    char shown[1024];
    Ostrel_LogError("ks.files", "High scores %s hold %d records past the limit of %d; not rewritten",
                    KsStorage_UserFilePath(path, shown, sizeof shown), file.lost, limit);
    return HIGH_SCORE_FAILED;
  }
  int count = file.count;
  int found = -1;
  for (int i = 0; i < limit && found < 0; ++i) {
    if (SameName(records[i].mission, mission)) found = i;
    else if (!records[i].mission[0]) {
      found = i;
      CopyName(records[i].mission, mission);
      if (i >= count) count = i + 1;
    }
  }
  if (found < 0) return HIGH_SCORE_NOT_RECORDED;  // every record belongs to another mission
  KsHighScoreRecord& r = records[found];
  int place = -1;
  for (int k = 0; k < HIGH_SCORE_ENTRIES && place < 0; ++k)
    if (r.entries[k].score < score) place = k;
  if (place < 0) return HIGH_SCORE_NOT_RECORDED;
  for (int k = HIGH_SCORE_ENTRIES - 1; k > place; --k) r.entries[k] = r.entries[k - 1];
  CopyName(r.entries[place].name, pilot);
  r.entries[place].score = score;
  r.entries[place].kills = kills;
  static uint8_t bytes[2 + HIGH_SCORE_TOUR_LIMIT * HIGH_SCORE_RECORD_BYTES];
  PutWord(bytes, (uint16_t)count);
  for (int i = 0; i < count; ++i) EncodeRecord(records[i], bytes + 2 + i * HIGH_SCORE_RECORD_BYTES);
  if (!KsStorage_WriteAtomic(path, bytes, 2 + (size_t)count * HIGH_SCORE_RECORD_BYTES))
    return SaveFailed(path, message, capacity);
  return HIGH_SCORE_RECORDED;
}

void HighScore_DefaultTrain(TrainHighScoreEntry table[HIGH_SCORE_ENTRIES]) {
  for (int k = 0; k < HIGH_SCORE_ENTRIES; ++k) {
    CopyName(table[k].name, kDefaultNames[k]);
    table[k].score = 100;
    table[k].level = 1;
  }
}

int HighScore_ReadTrain(TrainHighScoreEntry table[HIGH_SCORE_ENTRIES]) {
  void* file = xfile_Open_File(2, kTrainPath, "rb");
  if (!file) return 0;
  const int32_t length = Length(file);
  if (length != HIGH_SCORE_TRAIN_BYTES) {
    char shown[1024];
    Ostrel_LogWarn("ks.files", "High scores %s are damaged: %d bytes of %d; the whole entries there are kept",
                   KsStorage_UserFilePath(kTrainPath, shown, sizeof shown), (int)length, (int)HIGH_SCORE_TRAIN_BYTES);
  }
  uint8_t bytes[HIGH_SCORE_TRAIN_BYTES];
  // A short file leaves the rest of the table as it was.
  size_t got = varnel_host_file_read(bytes, 1, sizeof bytes, file);
  xfile_Close_File(file);
  for (int k = 0; k < HIGH_SCORE_ENTRIES && (size_t)(30 * k + 30) <= got; ++k) {
    const uint8_t* e = bytes + 30 * k;
    ReadName(e, table[k].name);
    table[k].score = (int32_t)Long(e + 24);
    table[k].level = Word(e + 28);
  }
  return 1;
}

int HighScore_RecordTrain(const char* pilot, int32_t score, uint16_t level, char* message, size_t capacity) {
  TrainHighScoreEntry table[HIGH_SCORE_ENTRIES];
  std::memset(table, 0, sizeof table);
  HighScore_ReadTrain(table);
  int place = -1;
  for (int k = 0; k < HIGH_SCORE_ENTRIES && place < 0; ++k)
    if (table[k].score < score) place = k;
  if (place < 0) return HIGH_SCORE_NOT_RECORDED;
  for (int k = HIGH_SCORE_ENTRIES - 1; k > place; --k) table[k] = table[k - 1];
  CopyName(table[place].name, pilot);
  table[place].score = score;
  table[place].level = level;
  uint8_t bytes[HIGH_SCORE_TRAIN_BYTES];
  for (int k = 0; k < HIGH_SCORE_ENTRIES; ++k) {
    uint8_t* e = bytes + 30 * k;
    std::memcpy(e, table[k].name, HIGH_SCORE_NAME_SIZE);
    PutLong(e + 24, (uint32_t)table[k].score);
    PutWord(e + 28, table[k].level);
  }
  if (!KsStorage_WriteAtomic(kTrainPath, bytes, sizeof bytes)) return SaveFailed(kTrainPath, message, capacity);
  return HIGH_SCORE_RECORDED;
}
