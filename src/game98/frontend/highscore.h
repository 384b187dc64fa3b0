// The high-score files in the player's storage, shared by all pilots: one
// file per historic-combat source ("Kestra Data\combat<n>.hgh" for sources
// 0-5, "Kestra Data\tour<n>.hgh" for the tours flown from the historic-combat
// room, sources 6 on) and the proving ground's "Kestra Data\train.hgh".
// A combat file is a u16 record count N and N records of 264 bytes: the
// mission's base name (24 bytes) and eight entries of 30 bytes (name 24,
// u32 score, u16 kills). The training file is exactly eight entries of 30
// bytes (name 24, i32 score, u16 level). All numbers little-endian.
//
// The files are replaced whole through storage's atomic write, so a failed
// write keeps the old file; names are read into fixed fields that always end
// in a NUL, and compared within their 24 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int {
  HIGH_SCORE_NAME_SIZE = 24,
  HIGH_SCORE_ENTRIES = 8,
  HIGH_SCORE_RECORD_BYTES = 264,
  HIGH_SCORE_COMBAT_LIMIT = 16,  // records in a combat file
  HIGH_SCORE_TOUR_LIMIT = 25,    // records in a tour file
  HIGH_SCORE_TRAIN_BYTES = 240,
};

struct KsHighScoreEntry {
  char name[HIGH_SCORE_NAME_SIZE];  // empty: a free entry
  uint32_t score;
  uint16_t kills;
};
struct KsHighScoreRecord {
  char mission[HIGH_SCORE_NAME_SIZE];  // the key: the mission's base name
  KsHighScoreEntry entries[HIGH_SCORE_ENTRIES];
};
struct TrainHighScoreEntry {
  char name[HIGH_SCORE_NAME_SIZE];
  int32_t score;
  uint16_t level;  // the last proving-ground level reached, 1-based
};

// What an update did.
enum HighScoreResult : int {
  HIGH_SCORE_FAILED = -1,       // the file could not be written; the old one is kept
  HIGH_SCORE_NOT_RECORDED = 0,  // the result did not place (the file is untouched)
  HIGH_SCORE_RECORDED = 1,
};

// The combat file of a source and its record limit; 0 for a negative source.
int HighScore_CombatPath(int source, char* out, size_t capacity, int* limit);
// Reads a source's combat file into `records` (limit records, zero-filled
// first). Returns the records read: 0 for a missing file. A stored count
// that does not match the whole records in the file is damage: logged, and
// the records present (up to the limit) are read all the same.
int HighScore_ReadCombat(int source, KsHighScoreRecord* records, int capacity);
// The record of a mission among the first `count`, stopping at the first
// empty name; null when there is none.
const KsHighScoreRecord* HighScore_FindRecord(const KsHighScoreRecord* records, int count, const char* mission);
// Enters a historic-combat result: the mission's record (made when a free
// one is left), the score's place below every equal score, the file
// rewritten with every record it held. A file holding more records than
// the limit is not rewritten (HIGH_SCORE_FAILED). `message` (may be null)
// says why on failure.
int HighScore_RecordCombat(int source, const char* mission, const char* pilot, uint32_t score, uint16_t kills,
                           char* message, size_t capacity);

// The eight built-in training entries.
void HighScore_DefaultTrain(TrainHighScoreEntry table[HIGH_SCORE_ENTRIES]);
// Reads train.hgh over the table; 0 (table untouched) when it does not open.
int HighScore_ReadTrain(TrainHighScoreEntry table[HIGH_SCORE_ENTRIES]);
// Enters a training run (scores compared signed); a missing file counts as
// eight free entries.
int HighScore_RecordTrain(const char* pilot, int32_t score, uint16_t level, char* message, size_t capacity);
